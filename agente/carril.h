#pragma once
// What one addressee's list needs while the cycle works on it: the two attachments it
// reads and writes through, the view it reports to, the error handler whose current event
// is this list's, and the state the list keeps between its events. The cycle has one of
// its own for the download and for the addressees it serves itself.

#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "db/connection.h"
#include "engine/vista.h"
#include "errors/bitacora.h"
#include "errors/manejador.h"

namespace agente {

struct Carril {
  db::Connection& local;  // the company's own database
  // The partner the list is copied to or from; never null.
  db::Connection* socio;
  engine::VistaCiclo* vista;
  errors::ManejadorErrores& errores;  // over `local` and `socio`
  errors::Bitacora& bitacora;

  // The partner's accounting lock date, read when its list starts.
  std::string fecha_bloqueo;
  // The loss that ends a partner's list is already in the log with its event.
  bool perdida_anotada = false;
  // Partners whose link was lost in this cycle and could not be opened again.
  std::set<std::string> inalcanzables;
  // RPEV_ID of the newest stamped local event, as the lane last read it.
  std::string ultimo_enviado;
  // The window was closed or the program is ending: the list stopped before an event.
  bool interrumpido = false;
  // When the lane last read `ultimo_enviado`, among all lanes of the cycle (0: never).
  unsigned lectura = 0;
  // Set by another lane whose error ends the cycle: this list stops before its next
  // event, as on a close request, but the cycle is not interrupted. None on the cycle's
  // own lane.
  const std::atomic<bool>* abortar = nullptr;
  // Picks the attachment for the partner database at a path (a worker keeps a few, so
  // that the partners it served last cycle cost no attach); none: always `socio`.
  std::function<db::Connection*(const std::string& ruta)> elegir_socio;
};

}  // namespace agente
