#pragma once
// One of the upload's workers: what a lane needs that the cycle's own lane borrows from
// the agent. Its own attachment to the company database and its own partner attachment,
// both kept open from one cycle to the next (their statements stay prepared); its own
// error handler and log, whose current event and last failure are this worker's; and the
// view it reports through, the cycle's mailbox. Only the cycle's thread touches it while
// its thread is not running.

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "agente/carril.h"
#include "agente/correo.h"
#include "db/connection.h"
#include "engine/reloj.h"
#include "errors/bitacora.h"
#include "errors/manejador.h"

namespace agente {

class Trabajador {
 public:
  // Partner attachments a worker keeps open from one cycle to the next.
  static constexpr std::size_t kSocios = 2;

  // `numero` names its attachments; `campana` is the agent's beep, sounded on the
  // cycle's thread.
  Trabajador(int numero, const engine::Reloj& reloj, std::function<void()> campana);
  Trabajador(const Trabajador&) = delete;
  Trabajador& operator=(const Trabajador&) = delete;

  // Before the cycle hands it addressees: the company database's parameters, the log
  // directory (resolved once on the cycle's thread), the mailbox of this upload, the
  // partners the cycle already found unreachable and the flag that stops every lane.
  void preparar(const db::ConnectParams& local, std::string directorio, Correo& correo,
                const std::set<std::string>& inalcanzables, const std::atomic<bool>& abortar);
  Carril& carril() { return carril_; }
  // The addressees it served last, newest first (at most kSocios).
  std::deque<std::string>& recientes() { return recientes_; }
  // After the upload: the mailbox is gone, nothing may reach it.
  void soltar();
  // Ends the read transactions of its attachments, as the cycle does with its own.
  void terminar_lecturas();

 private:
  void avisar(const std::string& fallo);
  // The attachment for the partner database at `ruta`: the one already there, else the
  // one used least recently.
  db::Connection* elegir(const std::string& ruta);

  db::Connection local_;
  std::array<db::Connection, kSocios> socios_;
  std::array<unsigned, kSocios> usos_{};
  unsigned turno_ = 0;
  std::deque<std::string> recientes_;
  std::function<void()> campana_;
  std::string directorio_;
  Correo* correo_ = nullptr;
  errors::Bitacora bitacora_;
  errors::ManejadorErrores errores_;
  std::optional<VistaTrabajador> vista_;
  Carril carril_;
};

}  // namespace agente
