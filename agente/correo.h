#pragma once
// How the upload's workers talk to the window. A worker never calls the window: each of
// its view calls is queued here, and the thread that runs the cycle (the window's) makes
// them on the real view, in the order each worker made them, while it waits for the
// workers. What a worker asks of the view (the options, whether the window was closed)
// is answered from what the cycle's thread last read there.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "engine/vista.h"

namespace agente {

class Correo {
 public:
  using Llamada = std::function<void(engine::VistaCiclo&)>;

  // Built on the cycle's thread, which then reads the view's options and close request.
  explicit Correo(engine::VistaCiclo& vista);
  Correo(const Correo&) = delete;
  Correo& operator=(const Correo&) = delete;

  // From a worker.
  void enviar(Llamada llamada);
  engine::Opciones opciones() const;
  bool cierre() const { return cierre_; }
  // Wakes the cycle's thread without a call (a worker ended, or wants the window to react).
  void despertar();

  // On the cycle's thread: makes the calls queued so far, lets the window react, and reads
  // its options and close request again; then waits up to `espera` for the next call,
  // over and over until `listos` says the workers are done. The calls queued before that
  // are made too.
  void atender(const std::function<bool()>& listos,
               std::chrono::milliseconds espera = std::chrono::milliseconds(50));

 private:
  void entregar();

  engine::VistaCiclo& vista_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Llamada> cola_;
  bool aviso_ = false;
  engine::Opciones opciones_;
  std::atomic<bool> cierre_{false};
};

// The view a worker is given: every call goes through the mailbox.
class VistaTrabajador : public engine::VistaCiclo {
 public:
  explicit VistaTrabajador(Correo& correo) : correo_(correo) {}

  engine::Opciones opciones() override { return correo_.opciones(); }
  bool cierre_pedido() override { return correo_.cierre(); }
  void procesar_mensajes() override { correo_.despertar(); }

  void poner_traer(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.poner_traer(t); });
  }
  void poner_enviar(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.poner_enviar(t); });
  }
  void mensaje(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.mensaje(t); });
  }
  void panel(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.panel(t); });
  }
  void ocultar_panel() override {
    enviar([](engine::VistaCiclo& v) { v.ocultar_panel(); });
  }
  void progreso(int n) override {
    enviar([n](engine::VistaCiclo& v) { v.progreso(n); });
  }
  void paso() override {
    enviar([](engine::VistaCiclo& v) { v.paso(); });
  }
  void evento(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.evento(t); });
  }
  void mostrar_evento(bool b) override {
    enviar([b](engine::VistaCiclo& v) { v.mostrar_evento(b); });
  }
  void ultimo_envio(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.ultimo_envio(t); });
  }
  void ultima_descarga(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.ultima_descarga(t); });
  }
  void ultimo_error(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.ultimo_error(t); });
  }
  void apagar_temporizador() override {
    enviar([](engine::VistaCiclo& v) { v.apagar_temporizador(); });
  }
  void armar_temporizador(int ms) override {
    enviar([ms](engine::VistaCiclo& v) { v.armar_temporizador(ms); });
  }
  void error(const std::string& t) override {
    enviar([t](engine::VistaCiclo& v) { v.error(t); });
  }

 private:
  void enviar(Correo::Llamada l) { correo_.enviar(std::move(l)); }
  Correo& correo_;
};

}  // namespace agente
