#pragma once
// Scenarios seen from one phase: the source side is where the event lives (company 002
// going down, 001 going up), the target side the other company. EnFase gives the sides of
// the phase in `fase`; EnCadaFase<Base> runs a fixture once per phase, the phase being the
// test's parameter (instantiated with ambas_fases() and nombre_fase).

#include <gtest/gtest.h>

#include <string>

#include "support/escenario.h"

namespace testing_support {

class EnFase : public Escenario {
 protected:
  using Escenario::Escenario;

  bool subida() const { return fase == engine::Fase::Subida; }
  db::Connection& origen() { return subida() ? bd1 : bd2; }
  db::Connection& destino() { return subida() ? bd2 : bd1; }
  // The company the source's events are addressed to.
  std::string compania_destino() const { return subida() ? "002" : "001"; }

  // The phase the test runs; fixtures that run one phase set it before the test.
  engine::Fase fase = engine::Fase::Descarga;
};

// `Base`, an EnFase, run once per phase.
template <typename Base = EnFase>
class EnCadaFase : public Base, public ::testing::WithParamInterface<engine::Fase> {
 protected:
  EnCadaFase() { this->fase = GetParam(); }
};

// The values of a suite run once per phase, down first.
inline auto ambas_fases() {
  return ::testing::Values(engine::Fase::Descarga, engine::Fase::Subida);
}

// A scenario run once per phase that queues its events itself.
class EscenarioPorFase : public EnCadaFase<> {
 protected:
  // Queues `e` on the source side, addressed to the target company.
  std::int64_t anunciar(EventoPrueba e) {
    e.compania = compania_destino();
    return insertar_evento(origen(), e);
  }
  // Queues the event again with letter `oper`, as the suite does when the row changes
  // once more.
  void reabrir(std::int64_t ev, const std::string& oper = "I") {
    origen().execute(
        "UPDATE REPLICA_EVENTOS SET RPEV_FECREP = NULL, RPEV_HORAREP = NULL, "
        "RPEV_OPER = '" +
        oper + "' WHERE RPEV_ID = " + std::to_string(ev));
  }
};

}  // namespace testing_support
