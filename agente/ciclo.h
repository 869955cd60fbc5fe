#pragma once
// One replication cycle: purge, download phase from the first active partner,
// upload phase per addressee, re-arm. Runs on the window's thread and talks to the
// window only through engine::VistaCiclo.

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agente/carril.h"
#include "agente/trabajador.h"
#include "db/connection.h"
#include "db/error.h"
#include "engine/contexto.h"
#include "engine/reloj.h"
#include "engine/tipos.h"
#include "engine/vista.h"
#include "errors/bitacora.h"
#include "errors/manejador.h"

namespace agente {

enum class Resultado {
  Completo,      // the cycle reached its end
  SinCompania,   // no local company chosen: nothing was done
  Error,         // an error ended the cycle early (logged; the timer is re-armed)
  Interrumpido,  // the window was closed: the cycle stopped after the current event
  EnCurso,       // a cycle was already running: the request was ignored
};

inline constexpr const char* kSinCompania = "Debe indicar la compañía de origen.";

// How many addressees the upload serves at once unless told otherwise, and the most it
// takes.
inline constexpr int kTrabajadoresPorDefecto = 4;
inline constexpr int kMaxTrabajadores = 16;

class Ciclo {
 public:
  Ciclo(db::Connection& local, db::Connection& socio, engine::VistaCiclo& vista,
        const engine::TablaTipos& tipos, errors::Bitacora& bitacora,
        errors::ManejadorErrores& errores, const engine::Reloj& reloj);

  Resultado ejecutar();
  bool en_curso() const { return en_curso_; }
  // The view the cycle reports to from now on (the console wraps the window unattended).
  void poner_vista(engine::VistaCiclo& v) {
    vista_ = &v;
    propio_.vista = &v;
  }
  engine::VistaCiclo& vista() const { return *vista_; }

  // RPEV_ID of the newest stamped local event, refreshed by every cycle.
  const std::string& ultimo_enviado() const { return propio_.ultimo_enviado; }
  const engine::Banderas& banderas() const { return banderas_; }
  // How long partner statements wait on a lock held elsewhere.
  void poner_espera_bloqueo(int segundos) { espera_bloqueo_ = segundos; }
  // How long a partner's link may stay silent during a call; 0: the lock wait plus one
  // minute.
  void poner_limite_operacion(int segundos) { limite_operacion_ = segundos; }
  // How many addressees the upload serves at once, each on a worker thread with its own
  // attachments; 1: the cycle serves them itself, one after another.
  void poner_trabajadores(int n) { trabajadores_ = std::clamp(n, 1, kMaxTrabajadores); }

 private:
  void pasos(const engine::Opciones& op);
  void ultimo_envio(Carril& c);
  void purgar();
  bool descarga(const engine::Opciones& op);
  bool descargar(const engine::Opciones& op);
  // Partners whose RPCO_ACTIVA says neither yes nor no are logged (they are not used).
  void avisar_socios_dudosos();
  bool subida();
  // The addressees still to serve in this upload, handed out one at a time.
  struct Reparto {
    std::mutex m;
    std::deque<std::string> codigos;
    // An error ended the cycle in one lane: the others stop before their next event.
    std::atomic<bool> abortar{false};
    // The next addressee: the first of `preferidos` still to serve, else the first.
    bool tomar(std::string& codigo, const std::deque<std::string>& preferidos);
  };
  // Serves addressees from `r` on one lane until none is left; false when the window
  // asked to close. `recientes`: the addressees a worker served last, taken first.
  bool trabajar(Carril& c, Reparto& r, std::deque<std::string>* recientes);
  // The upload on `n` workers, the cycle's thread delivering their view calls meanwhile.
  bool en_paralelo(Reparto& r, std::size_t n);
  // One addressee, start to end: its list, a lost link that ends it, and the lane left
  // ready for the next addressee. False when the window asked to close; any error but a
  // lost partner link is thrown and ends the cycle.
  bool servir(Carril& c, const std::string& codigo);
  // One addressee's list; false when the window asked to close.
  bool enviar_a(Carril& c, const std::string& codigo);
  // A lost partner link is logged and ends that partner's list only; false for any
  // other error, which ends the cycle.
  bool socio_perdido(Carril& c, const db::Error& e);
  void leer_banderas();
  // `raiz` in UTF-8 (decoded when it came from the database), `codigo` as the suite holds it.
  bool conectar_socio(Carril& c, const std::string& raiz, const std::string& codigo);
  // Opens the partner's database with the parameters it has; a failure is logged.
  bool abrir_socio(Carril& c);
  // After the partner's link was lost in a list: opens it again, once per list
  // (`reabierto`), unless the program or the window is ending; false when the list ends.
  bool reabrir_socio(Carril& c, bool& reabierto);
  // Processes one event list; false when the window asked to close. No transaction is
  // held once it returns or throws.
  bool recorrer(Carril& c, engine::Fase fase, const db::Rows& lista, const std::string& sql);
  bool recorrer_eventos(Carril& c, engine::Fase fase, const db::Rows& lista,
                        const std::string& sql);
  // The window was closed or the program is ending: the cycle stops after the event in
  // progress.
  bool parar(const Carril& c) const;
  // Logs a failure (and, `en_evento`, records it on the current event, which stays
  // pending) and lets the cycle go on; never throws.
  void fallido(Carril& c, const std::exception& e, bool en_evento);
  // Options are read where they are used: Minut at the re-arm, NroOp per addressee,
  // Pref per event.
  void rearmar();

  db::Connection& local_;
  db::Connection& socio_;
  engine::VistaCiclo* vista_;
  const engine::TablaTipos& tipos_;
  errors::Bitacora& bitacora_;
  errors::ManejadorErrores& errores_;
  const engine::Reloj& reloj_;

  bool en_curso_ = false;
  engine::Banderas banderas_;
  int espera_bloqueo_ = 60;
  int limite_operacion_ = 0;
  // The download's list and the addressees the cycle serves itself.
  Carril propio_;
  int trabajadores_ = 1;
  // Created by the first upload that needs them; kept for the agent's life.
  std::vector<std::unique_ptr<Trabajador>> carriles_;
  // Counts the lanes' readings of the newest stamp, to tell which is the latest.
  std::atomic<unsigned> lecturas_{0};
  // A lane's error ended the cycle; it is already in the log.
  bool error_de_carril_ = false;
};

}  // namespace agente
