// The upload's workers reach the window only through the mailbox: every call on the
// window's own thread, each worker's calls in the order it made them, and the window's
// answers (options, a close request) back to the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agente/correo.h"
#include "support/escenario.h"

namespace testing_support {
namespace {

// A window that notes every call it takes from a thread other than the one that built it.
class VistaDeUnHilo : public VistaGrabadora {
 public:
  std::atomic<int> ajenas{0};

  engine::Opciones opciones() override {
    mirar();
    return VistaGrabadora::opciones();
  }
  void evento(const std::string& t) override {
    mirar();
    VistaGrabadora::evento(t);
  }
  void paso() override {
    mirar();
    VistaGrabadora::paso();
  }
  void procesar_mensajes() override {
    mirar();
    VistaGrabadora::procesar_mensajes();
  }
  bool cierre_pedido() override {
    mirar();
    return VistaGrabadora::cierre_pedido();
  }

 private:
  void mirar() {
    if (std::this_thread::get_id() != propio_) ++ajenas;
  }
  std::thread::id propio_ = std::this_thread::get_id();
};

TEST(Correo, WorkersCallsReachTheWindowOnItsThreadInOrderAndItsAnswersReachTheWorkers) {
  constexpr int kTrabajadores = 3, kEventos = 100;
  VistaDeUnHilo vista;
  vista.op.prefijo = "EN";
  // Once every event is shown the operator changes the prefix and closes the window.
  vista.al_procesar = [&] {
    if (vista.veces("evento") == kTrabajadores * kEventos) {
      vista.op.prefijo = "XY";
      vista.cierre = true;
    }
  };
  agente::Correo correo(vista);
  std::atomic<int> listos{0};
  std::vector<std::string> prefijo_visto(kTrabajadores);
  std::vector<std::thread> hilos;
  for (int k = 0; k < kTrabajadores; ++k)
    hilos.emplace_back([&, k] {
      agente::VistaTrabajador v(correo);
      for (int i = 0; i < kEventos; ++i) {
        v.evento(std::to_string(k) + ":" + std::to_string(i));
        v.paso();
      }
      const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!v.cierre_pedido() && std::chrono::steady_clock::now() < hasta)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      prefijo_visto[static_cast<std::size_t>(k)] = v.opciones().prefijo;
      ++listos;
      correo.despertar();
    });
  correo.atender([&] { return listos == kTrabajadores; });
  for (std::thread& h : hilos) h.join();

  EXPECT_EQ(vista.ajenas, 0);
  EXPECT_EQ(vista.veces("paso"), kTrabajadores * kEventos);
  std::vector<std::vector<int>> orden(kTrabajadores);
  for (const std::string& e : vista.de("evento")) {
    const std::size_t dos = e.find(':');
    orden.at(std::stoul(e.substr(0, dos))).push_back(std::stoi(e.substr(dos + 1)));
  }
  std::vector<int> esperado(kEventos);
  for (int i = 0; i < kEventos; ++i) esperado[static_cast<std::size_t>(i)] = i;
  for (int k = 0; k < kTrabajadores; ++k) {
    EXPECT_EQ(orden[static_cast<std::size_t>(k)], esperado) << "worker " << k;
    EXPECT_EQ(prefijo_visto[static_cast<std::size_t>(k)], "XY") << "worker " << k;
  }
}

}  // namespace
}  // namespace testing_support
