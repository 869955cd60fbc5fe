/*
 * Builds the agent's parts in their declared order, since later members take the clock, the log
 * and the error handler by reference; then passes the lock wait and worker count to the cycle and
 * routes log-write failures to the console and the window.
 */
#include "agente/agente.h"

#include <cstdio>

#include "handlers/registro.h"
#include "plataforma/pagina_codigos.h"

namespace agente {
namespace {

// Returns the settings' clock, or a workstation clock owned through `propio`; `reloj_propio_` is
// declared before `reloj_`, so it already exists when assigned here.
const engine::Reloj* reloj_de(const Ajustes& a, std::unique_ptr<engine::Reloj>& propio) {
  if (a.reloj) return a.reloj;
  propio = std::make_unique<engine::RelojSistema>();
  return propio.get();
}

}  // namespace

Agente::Agente(engine::VistaCiclo& vista, Ajustes a)
    : reloj_(reloj_de(a, reloj_propio_)),
      espera_bloqueo_(a.espera_bloqueo),
      bitacora_(std::move(a.directorio), *reloj_),
      errores_(bitacora_, DbCia, DBEnvio, std::move(a.campana)),
      tipos_(a.tipos ? std::move(*a.tipos) : handlers::tabla_completa()),
      ciclo_(DbCia, DBEnvio, vista, tipos_, bitacora_, errores_, *reloj_) {
  ciclo_.poner_espera_bloqueo(espera_bloqueo_);
  // The cycle clamps this to between 1 and kMaxTrabajadores, so 0 becomes 1 and 40 becomes 16.
  ciclo_.poner_trabajadores(a.trabajadores);
  // A log that cannot be written is told on the standard error and in the window's
  // last-error line, and replication goes on.
  bitacora_.poner_aviso([this, &vista](const std::string& fallo) {
    std::fprintf(stderr, "envioauto: %s\n", plataforma::para_consola(fallo).c_str());
    vista.ultimo_error(bitacora_.ultimo_error(fallo));
  });
}

void Agente::no_manejada(const std::exception& e) {
  // If the handler itself throws, its error goes to the standard error, and the view is still told
  // the original error.
  try {
    errores_.ENoManejada(e);
  } catch (const std::exception& e2) {
    std::fprintf(stderr, "envioauto: %s\n", plataforma::para_consola(e2.what()).c_str());
  }
  vista().error(e.what());
}

}  // namespace agente
