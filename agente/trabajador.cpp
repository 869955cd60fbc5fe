#include "agente/trabajador.h"

#include <cstdio>
#include <utility>

#include "plataforma/pagina_codigos.h"

namespace agente {

Trabajador::Trabajador(int numero, const engine::Reloj& reloj, std::function<void()> campana)
    : local_("DbCia#" + std::to_string(numero)),
      socios_{db::Connection("DBEnvio#" + std::to_string(numero) + "a"),
              db::Connection("DBEnvio#" + std::to_string(numero) + "b")},
      campana_(std::move(campana)),
      bitacora_([this] { return directorio_; }, reloj),
      // Its lists are uploads: their events live in the company's queue, never in the
      // partner's, so which partner attachment the handler is given does not matter.
      errores_(bitacora_, local_, socios_[0],
               [this] {
                 if (correo_ && campana_)
                   correo_->enviar([c = campana_](engine::VistaCiclo&) { c(); });
               }),
      carril_{local_,
              &socios_[0],
              nullptr,
              errores_,
              bitacora_,
              {},
              false,
              {},
              {},
              false,
              0,
              nullptr,
              [this](const std::string& ruta) { return elegir(ruta); }} {
  bitacora_.poner_aviso([this](const std::string& fallo) { avisar(fallo); });
}

void Trabajador::avisar(const std::string& fallo) {
  // As the agent's own log does: the standard error at once, the window's last-error
  // line through the mailbox.
  std::fprintf(stderr, "envioauto: %s\n", plataforma::para_consola(fallo).c_str());
  if (correo_)
    correo_->enviar(
        [t = bitacora_.ultimo_error(fallo)](engine::VistaCiclo& v) { v.ultimo_error(t); });
}

void Trabajador::preparar(const db::ConnectParams& local, std::string directorio, Correo& correo,
                          const std::set<std::string>& inalcanzables,
                          const std::atomic<bool>& abortar) {
  // A link lost in an earlier cycle is opened again at this cycle's first statement.
  if (local_.perdida()) local_.disconnect();
  local_.set_params(local);
  directorio_ = std::move(directorio);
  correo_ = &correo;
  vista_.emplace(correo);
  carril_.vista = &*vista_;
  carril_.fecha_bloqueo.clear();
  carril_.perdida_anotada = false;
  carril_.inalcanzables = inalcanzables;
  carril_.ultimo_enviado.clear();
  carril_.interrumpido = false;
  carril_.lectura = 0;
  carril_.abortar = &abortar;
}

db::Connection* Trabajador::elegir(const std::string& ruta) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < kSocios; ++i) {
    if (socios_[i].params().database == ruta) {
      k = i;
      break;
    }
    if (usos_[i] < usos_[k]) k = i;
  }
  usos_[k] = ++turno_;
  return &socios_[k];
}

void Trabajador::terminar_lecturas() {
  local_.end_reads();
  for (db::Connection& s : socios_) s.end_reads();
}

void Trabajador::soltar() {
  carril_.vista = nullptr;
  carril_.abortar = nullptr;
  vista_.reset();
  correo_ = nullptr;
}

}  // namespace agente
