/*
 * Worker threads push view calls into a mutex-guarded deque and wake the cycle's thread. That
 * thread swaps the whole deque out under the lock, runs the calls on the real view, pumps the
 * window's messages, then refreshes the cached options and latches the close request.
 */
#include "agente/correo.h"

#include <utility>

namespace agente {

Correo::Correo(engine::VistaCiclo& vista)
    : vista_(vista), opciones_(vista.opciones()), cierre_(vista.cierre_pedido()) {}

void Correo::enviar(Llamada llamada) {
  {
    std::lock_guard<std::mutex> l(m_);
    cola_.push_back(std::move(llamada));
  }
  cv_.notify_one();
}

engine::Opciones Correo::opciones() const {
  std::lock_guard<std::mutex> l(m_);
  return opciones_;
}

void Correo::despertar() {
  {
    std::lock_guard<std::mutex> l(m_);
    aviso_ = true;
  }
  cv_.notify_one();
}

void Correo::entregar() {
  std::deque<Llamada> llegadas;
  {
    std::lock_guard<std::mutex> l(m_);
    llegadas.swap(cola_);
    aviso_ = false;
  }
  // Outside the lock: a call may open a box the operator has to close, and the workers
  // go on queueing meanwhile.
  for (Llamada& llamada : llegadas) llamada(vista_);
  vista_.procesar_mensajes();
  engine::Opciones op = vista_.opciones();
  {
    std::lock_guard<std::mutex> l(m_);
    opciones_ = std::move(op);
  }
  // Only ever set to true here, so once the window asks to close, every later worker read of
  // cierre() sees it.
  if (vista_.cierre_pedido()) cierre_ = true;
}

void Correo::atender(const std::function<bool()>& listos, std::chrono::milliseconds espera) {
  while (!listos()) {
    entregar();
    std::unique_lock<std::mutex> l(m_);
    // The predicate guards against spurious wakeups; a timeout also returns, so the window is
    // still pumped every `espera` when no worker sends anything.
    cv_.wait_for(l, espera, [this] { return !cola_.empty() || aviso_; });
  }
  entregar();
}

}  // namespace agente
