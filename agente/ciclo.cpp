#include "agente/ciclo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <thread>
#include <utility>

#include "agente/estado.h"
#include "db/error.h"
#include "db/textos.h"
#include "engine/cola.h"
#include "engine/configuracion.h"
#include "engine/rutas.h"
#include "engine/sql.h"
#include "plataforma/pagina_codigos.h"

namespace agente {

using engine::Contexto;
using engine::Evento;
using engine::Fase;
using engine::Manejador;
using engine::Opciones;
using plataforma::desde_suite;

namespace {

constexpr const char* kPrimerSocio =
    "select first 1 rpco_servidor, rpco_cod from replica_compania r WHERE rpco_activa = 'S'";
constexpr const char* kSociosDudosos =
    "select rpco_cod, rpco_activa from replica_compania where rpco_activa is null or "
    "rpco_activa not in ('S', 'N')";
constexpr const char* kFechaBloqueo =
    "select CONF_VALOR from CONFIGURACION where CONF_MODULO = 'CONTABILIDAD' and CONF_CATEGORIA = "
    "'GENERAL' and CONF_PROPIEDAD = 'FECHA DE BLOQUEO'";
constexpr const char* kPorDefecto = "80";

// Marks the cycle as running for as long as it lives.
struct EnCurso {
  explicit EnCurso(bool& b) : b_(b) { b_ = true; }
  ~EnCurso() { b_ = false; }
  bool& b_;
};

// A whole number of at most `maximo` written in digits only; anything else (a sign, a
// blank, a value a statement or the timer cannot take) is refused as not a number.
long long acotado(const std::string& texto, long long maximo) {
  long long n = 0;
  bool bien = !texto.empty() && texto.size() <= 18 &&
              texto.find_first_not_of("0123456789") == std::string::npos;
  if (bien) {
    n = std::stoll(texto);
    bien = n <= maximo;
  }
  if (!bien) throw std::invalid_argument(db::textos::no_es_entero(texto));
  return n;
}

// Minutes as whole number of milliseconds.
int intervalo_ms(const std::string& minutos) {
  return static_cast<int>(acotado(minutos, engine::kMaxMinutos) * 60000LL);
}

// The count of events a list takes, checked before it goes into the statement.
std::string cuenta(const std::string& texto) {
  return std::to_string(acotado(texto, engine::kMaxEventos));
}

// Gives the claimed event back when its processing ends without a commit: what it did
// in the held transaction is undone and the transaction ends.
struct Reserva {
  explicit Reserva(db::Connection& c) : c_(c) {}
  ~Reserva() {
    if (!terminada_) c_.release_hold(false);
  }
  // The stamp (or the error text) and the end of the claim commit together; the held
  // transaction goes on for the next event of the list.
  void terminar() {
    c_.commit_hold();
    terminada_ = true;
  }
  db::Connection& c_;
  bool terminada_ = false;
};

// Ends the list's held transaction whichever way the list ends; an event left
// unfinished by an error is undone with it.
struct FinDeLista {
  explicit FinDeLista(db::Connection& c) : c_(c) {}
  ~FinDeLista() { c_.release_hold(false); }
  db::Connection& c_;
};

// The code is in the type table for this phase.
bool conocido(int codigo, Fase fase) {
  const engine::TipoDocumento* t = engine::buscar_tipo(codigo);
  return t && (fase == Fase::Descarga ? t->descarga : t->subida);
}

}  // namespace

Ciclo::Ciclo(db::Connection& local, db::Connection& socio, engine::VistaCiclo& vista,
             const engine::TablaTipos& tipos, errors::Bitacora& bitacora,
             errors::ManejadorErrores& errores, const engine::Reloj& reloj)
    : local_(local),
      socio_(socio),
      vista_(&vista),
      tipos_(tipos),
      bitacora_(bitacora),
      errores_(errores),
      reloj_(reloj),
      propio_{local, &socio, &vista, errores, bitacora, {}, false, {}, {}, false, 0, nullptr, {}} {}

Resultado Ciclo::ejecutar() {
  if (en_curso_) return Resultado::EnCurso;
  EnCurso marca(en_curso_);
  Opciones op = vista_->opciones();
  if (op.compania.empty()) {
    vista_->mensaje(kSinCompania);
    return Resultado::SinCompania;
  }
  propio_.interrumpido = false;
  propio_.inalcanzables.clear();
  error_de_carril_ = false;
  // A link lost in an earlier cycle is opened again at this cycle's first statement.
  if (local_.perdida()) local_.disconnect();
  banderas_.compra_como_factura = false;
  banderas_.venta_como_factura = false;
  propio_.fecha_bloqueo.clear();
  Resultado r = Resultado::Completo;
  auto informar = [&](auto&& manejar) {
    r = Resultado::Error;
    try {
      manejar();
    } catch (const std::exception& e2) {
      // The handler itself failed (the log cannot be written, the event's database
      // is gone): nothing is left to record it in but the standard error stream.
      std::fprintf(stderr, "envioauto: %s\n", e2.what());
    }
  };
  try {
    pasos(op);
  } catch (const db::ClientError& e) {
    informar([&] { errores_.ManejarClientError(e); });
  } catch (const std::exception& e) {
    informar([&] { errores_.ENoManejada(e); });
  }
  if (error_de_carril_) r = Resultado::Error;
  errores_.cerrar_lista(Fase::Descarga);
  errores_.cerrar_lista(Fase::Subida);
  local_.end_reads();
  socio_.end_reads();
  if (propio_.interrumpido) return Resultado::Interrumpido;
  try {
    rearmar();
  } catch (const std::exception& e) {
    informar([&] { errores_.ENoManejada(e); });
    vista_->armar_temporizador(60000);
  }
  // What --estado reads: when this company's last cycle reached its end.
  if (r == Resultado::Completo) anotar_fin_de_ciclo(bitacora_, op);
  return r;
}

void Ciclo::pasos(const Opciones& op) {
  ultimo_envio(propio_);
  purgar();
  // The flags hold for both phases of this cycle, whatever the partners are.
  leer_banderas();
  if (!descarga(op)) return;
  subida();
}

void Ciclo::ultimo_envio(Carril& c) {
  db::Rows r = c.local.read(engine::kUltimoSello);
  c.ultimo_enviado = r.empty() ? std::string() : r.at(0, "RPEV_ID").as_text();
  c.lectura = ++lecturas_;
  if (!r.empty() && !r.at(0, "RPEV_FECREP").is_null())
    c.vista->ultimo_envio(r.at(0, "RPEV_FECREP").as_text() + " - " +
                          r.at(0, "RPEV_HORAREP").as_text());
  else
    c.vista->ultimo_envio("Sin envios hasta ahora.");
}

void Ciclo::purgar() {
  vista_->panel("Borrando información procesada...");
  db::Date limite = engine::dias_antes(reloj_.ahora().date, 7);
  engine::purgar(local_, limite);
}

void Ciclo::leer_banderas() { banderas_ = engine::leer_banderas(local_); }

bool Ciclo::conectar_socio(Carril& c, const std::string& raiz, const std::string& codigo) {
  engine::Credenciales cred = engine::credenciales_socio(c.local);
  std::string ruta = engine::ruta_socio(raiz, desde_suite(codigo));
  // A partner whose link was lost and could not be opened again in this cycle waits for
  // the next one: trying again at once would cost another connect timeout.
  if (c.inalcanzables.count(ruta)) return false;
  if (c.elegir_socio) c.socio = c.elegir_socio(ruta);
  c.socio->set_params(
      db::ConnectParams{ruta, cred.usuario, cred.clave, espera_bloqueo_, 15, limite_operacion_});
  return abrir_socio(c);
}

bool Ciclo::abrir_socio(Carril& c) {
  const std::string& ruta = c.socio->params().database;
  try {
    c.socio->connect();
  } catch (const std::exception& e) {
    c.bitacora.conexion_fallida(ruta, e.what());
    c.vista->ultimo_error(c.bitacora.ultimo_error("No se pudo conectar con el servidor " + ruta));
  }
  return c.socio->connected();
}

void Ciclo::avisar_socios_dudosos() {
  db::Rows r = local_.read(kSociosDudosos);
  for (std::size_t i = 0; i < r.size(); ++i)
    bitacora_.error("", "La compañía socia " +
                            desde_suite(engine::sin_blancos(r.at(i, 0).as_text())) +
                            " tiene RPCO_ACTIVA = '" + desde_suite(r.at(i, 1).as_text()) +
                            "', que no es S ni N: se trata como inactiva.");
}

bool Ciclo::descarga(const Opciones& op) {
  try {
    return descargar(op);
  } catch (const db::Error& e) {
    if (!socio_perdido(propio_, e)) throw;
    errores_.cerrar_lista(Fase::Descarga);
    return true;
  }
}

bool Ciclo::descargar(const Opciones& op) {
  vista_->panel("Descargando información del servidor ...");
  avisar_socios_dudosos();
  db::Rows socio = local_.read(kPrimerSocio);
  if (socio.empty()) return true;
  if (engine::sin_blancos(socio.at(0, 0).as_text()).empty()) {
    bitacora_.error("", "La compañía socia " +
                            desde_suite(engine::sin_blancos(socio.at(0, 1).as_text())) +
                            " está activa pero no tiene servidor (RPCO_SERVIDOR vacío): no se "
                            "descarga de ella.");
    return true;
  }
  // A root from the database is the suite's text; the client takes paths in UTF-8.
  std::string raiz =
      op.servidor_socios.empty() ? desde_suite(socio.at(0, 0).as_text()) : op.servidor_socios;
  std::string codigo = engine::sin_blancos(socio.at(0, 1).as_text());
  if (!conectar_socio(propio_, raiz, codigo)) return true;

  db::Rows ultimo = socio_.read(engine::kUltimoSello);
  if (!ultimo.empty() && !ultimo.at(0, "RPEV_FECREP").is_null())
    vista_->ultima_descarga(ultimo.at(0, "RPEV_FECREP").as_text() + " - " +
                            ultimo.at(0, "RPEV_HORAREP").as_text());
  else
    vista_->ultima_descarga("Sin descargas hasta ahora.");
  vista_->procesar_mensajes();
  if (parar(propio_)) {
    propio_.interrumpido = true;
    return false;
  }

  // The operator may have changed the options while the window reacted.
  const Opciones ahora = vista_->opciones();
  std::string traer = ahora.traer;
  if (traer.empty()) {
    traer = kPorDefecto;
    vista_->poner_traer(traer);
  }
  const engine::Pendientes pedido{.cuantos = cuenta(traer),
                                  .compania = op.compania,
                                  .sin_reintentar = ahora.sin_reintentar,
                                  .reciente_primero = ahora.reciente_primero};
  const std::string sql = engine::lista_pendientes(pedido, false).shown();
  db::Rows lista = socio_.read(engine::lista_pendientes(pedido, true));
  errores_.abrir_lista(Fase::Descarga);
  vista_->progreso(static_cast<int>(lista.size()));
  vista_->apagar_temporizador();
  vista_->mostrar_evento(true);
  bool seguir = recorrer(propio_, Fase::Descarga, lista, sql);
  errores_.cerrar_lista(Fase::Descarga);
  return seguir;
}

bool Ciclo::Reparto::tomar(std::string& codigo, const std::deque<std::string>& preferidos) {
  std::lock_guard<std::mutex> l(m);
  if (codigos.empty()) return false;
  auto i = std::find_first_of(codigos.begin(), codigos.end(), preferidos.begin(), preferidos.end());
  if (i == codigos.end()) i = codigos.begin();
  codigo = std::move(*i);
  codigos.erase(i);
  return true;
}

bool Ciclo::subida() {
  db::Rows destinatarios = local_.read(engine::kDestinatarios);
  vista_->apagar_temporizador();
  Reparto reparto;
  for (std::size_t d = 0; d < destinatarios.size(); ++d)
    reparto.codigos.push_back(engine::sin_blancos(destinatarios.at(d, 0).as_text()));
  const std::size_t n = std::min<std::size_t>(trabajadores_, reparto.codigos.size());
  if (n <= 1) return trabajar(propio_, reparto, nullptr);
  return en_paralelo(reparto, n);
}

bool Ciclo::trabajar(Carril& c, Reparto& r, std::deque<std::string>* recientes) {
  static const std::deque<std::string> ninguno;
  std::string codigo;
  while ((!c.abortar || !*c.abortar) && r.tomar(codigo, recientes ? *recientes : ninguno)) {
    if (parar(c)) {
      c.interrumpido = true;
      return false;
    }
    if (recientes) {
      // The addressees this lane served last, whose attachments it still holds, are the
      // ones it takes first next cycle.
      std::erase(*recientes, codigo);
      recientes->push_front(codigo);
      if (recientes->size() > Trabajador::kSocios) recientes->pop_back();
    }
    if (!servir(c, codigo)) return false;
  }
  return true;
}

bool Ciclo::en_paralelo(Reparto& r, std::size_t n) {
  // A count that is not a number ends the cycle once, as the first addressee would end
  // it, not once in each worker.
  if (const Opciones op = vista_->opciones(); !op.enviar.empty()) cuenta(op.enviar);
  Correo correo(*vista_);
  // The directory is asked for here, on the window's thread: asking may tell the
  // operator something.
  const std::string directorio = bitacora_.directorio();
  while (carriles_.size() < n)
    carriles_.push_back(std::make_unique<Trabajador>(static_cast<int>(carriles_.size()) + 1, reloj_,
                                                     errores_.campana()));
  std::vector<char> con_error(n, 0);
  std::atomic<std::size_t> activos{0};
  std::vector<std::thread> hilos;
  // A lane whose error ends the cycle handles it with its own handler, as ejecutar()
  // does with the cycle's, while the list's event is still its current one.
  auto lane = [&](std::size_t k) {
    Carril& c = carriles_[k]->carril();
    auto informar = [&](auto&& manejar) {
      con_error[k] = 1;
      r.abortar = true;
      try {
        manejar();
      } catch (const std::exception& e2) {
        std::fprintf(stderr, "envioauto: %s\n", e2.what());
      }
    };
    try {
      trabajar(c, r, &carriles_[k]->recientes());
    } catch (const db::ClientError& e) {
      informar([&] { c.errores.ManejarClientError(e); });
    } catch (const std::exception& e) {
      informar([&] { c.errores.ENoManejada(e); });
    }
    c.errores.cerrar_lista(Fase::Subida);
    --activos;
    correo.despertar();
  };
  std::exception_ptr fallo;
  try {
    for (std::size_t k = 0; k < n; ++k) {
      carriles_[k]->preparar(local_.params(), directorio, correo, propio_.inalcanzables, r.abortar);
      ++activos;
      try {
        hilos.emplace_back(lane, k);
      } catch (...) {
        --activos;
        throw;
      }
    }
    correo.atender([&] { return activos == 0; });
  } catch (...) {
    // No thread could be started, or a call on the window failed: the lanes stop after
    // their current event and the failure ends the cycle once they have.
    fallo = std::current_exception();
    r.abortar = true;
  }
  for (std::thread& h : hilos) h.join();
  unsigned ultima = 0;
  for (std::size_t k = 0; k < hilos.size(); ++k) {
    Trabajador& t = *carriles_[k];
    Carril& c = t.carril();
    t.soltar();
    propio_.inalcanzables.insert(c.inalcanzables.begin(), c.inalcanzables.end());
    if (c.interrumpido) propio_.interrumpido = true;
    if (con_error[k]) error_de_carril_ = true;
    if (c.lectura > ultima) {
      ultima = c.lectura;
      propio_.ultimo_enviado = c.ultimo_enviado;
    }
    t.terminar_lecturas();
  }
  if (fallo) std::rethrow_exception(fallo);
  return !propio_.interrumpido && !error_de_carril_;
}

bool Ciclo::servir(Carril& c, const std::string& codigo) {
  bool seguir = true;
  try {
    seguir = enviar_a(c, codigo);
  } catch (const db::Error& e) {
    if (!socio_perdido(c, e)) throw;
  }
  c.vista->mostrar_evento(false);
  c.errores.cerrar_lista(Fase::Subida);
  c.fecha_bloqueo.clear();
  return seguir;
}

bool Ciclo::enviar_a(Carril& c, const std::string& codigo) {
  const Opciones ahora = c.vista->opciones();
  c.vista->panel("Enviando información al servidor " + desde_suite(codigo));
  db::Rows servidor =
      c.local.read(db::Statement("select RPCO_SERVIDOR from REPLICA_COMPANIA where RPCO_COD = ")
                       .text(codigo)
                       .append(" AND RPCO_ACTIVA = 'S'"));
  if (servidor.empty() || servidor.at(0, 0).as_text().empty()) return true;
  std::string raiz = ahora.servidor_socios.empty() ? desde_suite(servidor.at(0, 0).as_text())
                                                   : ahora.servidor_socios;
  if (!conectar_socio(c, raiz, codigo)) return true;

  std::string enviar = ahora.enviar;
  if (enviar.empty()) {
    enviar = kPorDefecto;
    c.vista->poner_enviar(enviar);
  }
  const engine::Pendientes pedido{.cuantos = cuenta(enviar),
                                  .compania = codigo,
                                  .subida = true,
                                  .sin_reintentar = ahora.sin_reintentar,
                                  .reciente_primero = ahora.reciente_primero};
  const std::string sql = engine::lista_pendientes(pedido, false).shown();
  db::Rows lista = c.local.read(engine::lista_pendientes(pedido, true));
  c.errores.abrir_lista(Fase::Subida);
  c.vista->progreso(static_cast<int>(lista.size()));
  db::Rows bloqueo = c.socio->read(kFechaBloqueo);
  c.fecha_bloqueo = bloqueo.empty() ? std::string() : bloqueo.at(0, 0).as_text();
  c.vista->mostrar_evento(true);
  if (!recorrer(c, Fase::Subida, lista, sql)) return false;
  // Both attachments, and the statements they keep prepared, serve the next addressee:
  // a partner on another database is reached by conectar_socio.
  ultimo_envio(c);
  return true;
}

bool Ciclo::socio_perdido(Carril& c, const db::Error& e) {
  // Only the partner's link: without the company's own database the cycle cannot go on.
  if (!e.is_connection_lost() || !c.local.connected()) return false;
  if (!std::exchange(c.perdida_anotada, false)) fallido(c, e, false);
  c.vista->ultimo_error(c.bitacora.ultimo_error(e.what()));
  c.socio->disconnect();
  return true;
}

bool Ciclo::recorrer(Carril& c, Fase fase, const db::Rows& lista, const std::string& sql) {
  db::Connection& origen = fase == Fase::Subida ? c.local : *c.socio;
  FinDeLista fin(origen);
  const bool seguir = recorrer_eventos(c, fase, lista, sql);
  // Everything was committed event by event: this only ends the transaction, so that
  // none stays open while the cycle goes on elsewhere or waits for the next one.
  origen.release_hold(true);
  return seguir;
}

bool Ciclo::recorrer_eventos(Carril& c, Fase fase, const db::Rows& lista, const std::string& sql) {
  const bool subiendo = fase == Fase::Subida;
  db::Connection& origen = subiendo ? c.local : *c.socio;
  db::Connection& destino = subiendo ? *c.socio : c.local;
  bool reabierto = false;  // the partner's link was lost once and opened again
  for (std::size_t i = 0; i < lista.size(); ++i) {
    Evento e(lista, i);
    c.errores.evento_actual(fase, e);
    c.vista->evento(e.resumen());
    c.vista->procesar_mensajes();
    if (parar(c)) {
      c.interrumpido = true;
      return false;
    }
    if (c.abortar && *c.abortar) return false;
    c.bitacora.auditoria(e.id_texto(), e.tipo_texto(), e.pref() + e.numero() + e.codigo(), sql);
    c.vista->paso();
    const Opciones ahora = c.vista->opciones();
    if (subiendo) {
      const std::string prefijo = engine::sin_blancos(ahora.prefijo);
      const std::string pref = engine::sin_blancos(e.pref());
      if (!prefijo.empty() && !pref.empty() && pref != prefijo) continue;
    }
    const Manejador* m = tipos_.manejador(e.tipo(), fase);
    // A code the replication knows but whose handler is not there waits, untouched,
    // for the version of the agent that copies it; unknown codes are stamped.
    if (!m && conocido(e.tipo(), fase)) continue;
    if (!engine::reclamar(origen, e.id(), ahora.sin_reintentar)) continue;
    Reserva reserva(origen);
    Contexto ctx{e, fase, origen, destino, banderas_, c.fecha_bloqueo, c.errores, reloj_, c.vista};
    try {
      if (m) (*m)(ctx);
      if (!ctx.fallo) engine::sellar(origen, e.id_texto(), reloj_.ahora());
    } catch (const db::Error& err) {
      if (!err.is_connection_lost()) {
        fallido(c, err, true);
        ctx.fallo = true;
      } else {
        // The partner's link was lost or cut in the middle of this event's copy (without
        // the company's own database nothing goes on, and a cut made because the program
        // ends is not the event's failure). Uploading, the event lives in the
        // local queue: the reason is recorded there like any failure, so that the event
        // sorts behind those without an error and never starves them.
        if (!c.local.connected() || parar(c)) throw;
        if (subiendo) {
          fallido(c, err, true);
          reserva.terminar();
        }
        if (!reabrir_socio(c, reabierto)) {
          c.perdida_anotada = subiendo;
          throw;  // ends this partner's list
        }
        // Downloading, the claim went with the lost attachment; the reason is recorded
        // through the new one.
        if (!subiendo) fallido(c, err, true);
        continue;
      }
    } catch (const std::exception& err) {
      fallido(c, err, true);
      ctx.fallo = true;
    }
    reserva.terminar();
  }
  return true;
}

bool Ciclo::reabrir_socio(Carril& c, bool& reabierto) {
  // The partner may only have been slow once: its link is opened again, once per list,
  // and the list goes on. A partner that cannot be reached waits for the next cycle, and
  // so does everything once the program is ending.
  if (reabierto || parar(c) || !abrir_socio(c)) {
    c.inalcanzables.insert(c.socio->params().database);
    return false;
  }
  reabierto = true;
  return true;
}

bool Ciclo::parar(const Carril& c) const { return c.vista->cierre_pedido() || db::fin_pedido(); }

void Ciclo::fallido(Carril& c, const std::exception& e, bool en_evento) {
  try {
    c.errores.ManejarError(e, en_evento);
  } catch (const std::exception& e2) {
    std::fprintf(stderr, "envioauto: %s\n", e2.what());
  }
}

void Ciclo::rearmar() {
  vista_->mostrar_evento(false);
  vista_->ocultar_panel();
  vista_->armar_temporizador(intervalo_ms(vista_->opciones().frecuencia));
}

}  // namespace agente
