// Accounting vouchers through whole cycles, in both phases: the source side is where
// the event lives, the target side the other company. The target's voucher sequence is
// moved ahead first, so a copied header shows whether it took the target's id.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/contabilidad_datos.h"
#include "support/escenario.h"
#include "support/por_fase.h"

using agente::Resultado;
using db::Value;
using engine::Fase;
using testing_support::comprobante;
using testing_support::ComprobantePrueba;
using testing_support::configurar;
using testing_support::contar;
using testing_support::error_de;
using testing_support::insertar_comprobante;
using testing_support::insertar_entrada;
using testing_support::insertar_evento;
using testing_support::lineas_comprobante;
using testing_support::mismas_columnas;
using testing_support::nombre_fase;
using testing_support::pendiente;
using testing_support::valor_secuencia;

namespace {

constexpr const char* kLibro = "COMPROBANTE_DETALLE";
constexpr const char* kNiif = "COMPROBANTE_DETALLE_NIIF";
constexpr const char* kBloqueo = "FECHA DE BLOQUEO";

// Compares two row sets position by position through mismas_columnas; `desde` skips the leading
// columns (column 0 holds the voucher id, which differs between source and target) and `salvo`
// names columns left out. A count mismatch is a fatal assertion, so it returns from this helper
// only and the calling test goes on.
void mismas_filas(const db::Rows& a, const db::Rows& b, std::size_t desde = 0,
                  const std::set<std::string>& salvo = {}) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) mismas_columnas(a, r, b, r, desde, salvo);
}

// Builds source-side data for the vouchers suites; every event is addressed to compania_destino(),
// so a cycle in either phase carries it to the other company.
class Contabilidad : public testing_support::EnFase {
 protected:
  // An event of type `tipo` for the voucher (or document) `iddoc`, registered at
  // 08:`minuto`.
  std::int64_t evento(std::int64_t iddoc, const std::string& oper = "I", int minuto = 0,
                      const std::string& codigo = "CE", const std::string& pref = "CO",
                      const std::string& numero = "000123", int tipo = 1) {
    // The time 08:`minuto` orders several events of one test: a smaller minute is handled first.
    // The defaults CE, CO and 000123 are the key that copia() and linea_error() look for.
    return insertar_evento(origen(), {.compania = compania_destino(),
                                      .tipo = tipo,
                                      .iddoc = iddoc,
                                      .pref = pref,
                                      .numero = numero,
                                      .codigo = codigo,
                                      .horareg = db::Time{8, minuto, 0, 0},
                                      .oper = oper});
  }
  // An event without a handler, after the others: stamped when the cycle gets there.
  std::int64_t evento_siguiente() {
    // Registered at 09:00, after every 08:xx event, so its being stamped shows the cycle went past
    // an earlier event that failed.
    return insertar_evento(origen(),
                           {.compania = compania_destino(), .horareg = db::Time{9, 0, 0, 0}});
  }
  // Clearing both replication stamps puts an already handled event back in the queue, so the next
  // cycle handles it again as a replay.
  void reabrir(std::int64_t id) {
    origen().execute(
        "UPDATE REPLICA_EVENTOS SET RPEV_FECREP = NULL, RPEV_HORAREP = NULL WHERE RPEV_ID = " +
        std::to_string(id));
  }
  // The next id the target's procedure gives, once its sequence is moved ahead.
  std::int64_t adelantar(const std::string& secuencia) {
    // Restarting at 1000 keeps target ids clear of the small consecutives used at the source. The
    // return is one more than the value read right after the restart, the id the first insert
    // takes; a second insert in the same test gets that value plus one.
    alterar(destino(), "ALTER SEQUENCE " + secuencia + " RESTART WITH 1000");
    return valor_secuencia(destino(), secuencia) + 1;
  }
  // Reads the target header with prefix CO and number 000123, the key that evento() gives by
  // default, for voucher type `tipo`.
  db::Rows copia(const std::string& tipo = "CE") {
    return comprobante(destino(), tipo, "CO", "000123");
  }
  // Every line of both ledgers in the target.
  std::int64_t lineas_destino() { return contar(destino(), kLibro) + contar(destino(), kNiif); }
  // The error-log line for an event built with evento()'s defaults: sello(), type 1, the key
  // CE\CO000123, operation I, an empty field, then the message flattened to one line. It matches
  // no other event.
  std::string linea_error(const std::string& mensaje) const {
    return sello() + ",1|CE\\CO000123,I,," + errors::una_linea(mensaje);
  }
};

// Runs each test once per phase (ambas_fases) with the voucher sequence already moved ahead.
class ContabilidadFases : public testing_support::EnCadaFase<Contabilidad> {
 protected:
  // The sequence is moved before any voucher is written, so a copied header with ENCO_CONSEC equal
  // to primer_id cannot be the source's consecutive carried over.
  void SetUp() override { primer_id = adelantar("SEQ_COMPROBANTES"); }
  std::int64_t primer_id = 0;
};

INSTANTIATE_TEST_SUITE_P(Contabilidad, ContabilidadFases, testing_support::ambas_fases(),
                         nombre_fase);

// ---- copy ------------------------------------------------------------------------------

TEST_P(ContabilidadFases, AnnulEventCopiesTheVoucherUnderTheTargetsIdWithBothLedgers) {
  // Source voucher 7 with tipo_origen 26 and id_origen 55; the relink check below expects 0 for
  // it.
  insertar_comprobante(origen(), {.consec = 7, .tipo_origen = 26, .id_origen = 55});
  // An "A" event: for a voucher it brings the whole voucher across rather than only marking an
  // existing copy.
  std::int64_t ev = evento(7, "A");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = copia();
  ASSERT_EQ(h.size(), 1u);
  // The header takes the target's id, not the source's consecutive 7.
  EXPECT_EQ(h.at(0, "ENCO_CONSEC"), Value::integer(primer_id));
  db::Rows fuente = comprobante(origen(), "CE", "CO", "000123");
  // Every column after the id matches the source except ENCO_IDDOC, which is looked up again in
  // the target and checked next.
  mismas_columnas(h, 0, fuente, 0, 1, {"ENCO_IDDOC"});
  // The header travels as plain values: six decimals stay six.
  EXPECT_EQ(h.at(0, "ENCO_TASACAMBIO").as_text(), "4012.123456");
  EXPECT_EQ(h.at(0, "ENCO_IDDOC"), Value::integer(0)) << "type 26 has no lookup";

  // Both ledgers are checked with the line counts that insertar_comprobante gives by default: 3 in
  // the main ledger and 2 in the NIIF one.
  for (auto [libro, cantidad, n] :
       {std::tuple{kLibro, "CODE_CANTIDAD", 3u}, std::tuple{kNiif, "CDNI_CANTIDAD", 2u}}) {
    SCOPED_TRACE(libro);
    db::Rows l = lineas_comprobante(destino(), libro, primer_id);
    db::Rows lf = lineas_comprobante(origen(), libro, 7);
    ASSERT_EQ(l.size(), n);
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Column 0 of each line is the voucher id, so every line must point to the new header and
      // not to 7.
      EXPECT_EQ(l.at(i, 0), Value::integer(primer_id));
      // The quantity is left out here because its text form differs from the source's; it is
      // checked just below.
      mismas_columnas(l, i, lf, i, 1, {cantidad});
      // Lines take the money form: four decimals.
      EXPECT_EQ(l.at(i, cantidad).as_text(), "2.123500");
    }
  }
  // The copy completed: the event is stamped, has no stored error, and nothing reached the error
  // log.
  EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_FALSE(error_de(origen(), ev).has_value());
  EXPECT_TRUE(errores_log().empty());
}

// Each voucher's generating document is looked up afresh in the target: the entry
// copied earlier in the same cycle is found under its target id; a type without a
// lookup, out of the range, NULL, or a document the target lacks gives 0, though each
// of those vouchers names the same prefix and number as the entry.
TEST_P(ContabilidadFases, SourceDocumentIsRelinkedToItsCopyOrSetToZero) {
  // The id the source entry will get in the target when it is copied in this same cycle; only the
  // voucher whose tipo_origen is 11 should point to it.
  const std::int64_t entrada = adelantar("SEQ_ENTRADAS");
  insertar_entrada(origen(), 7, "EN", "000123", 1);
  // Type 11 at 08:00 with an empty code: the entry's event comes before every voucher event (08:01
  // to 08:05), so the entry exists in the target by the time the vouchers are copied.
  std::int64_t ev_entrada = evento(7, "I", 0, "", "EN", "000123", 11);
  struct Caso {
    const char* tipo;
    std::optional<int> tipo_origen;
    std::int64_t esperado;
  };
  // Each case has its own voucher type, so comprobante(destino, tipo, "EN", "000123") finds
  // exactly one header per case although all share prefix and number.
  const std::vector<Caso> casos{
      {"CE", 11, entrada}, {"NC", 26, 0}, {"ND", 80, 0}, {"NX", std::nullopt, 0}, {"CS", 12, 0}};
  std::vector<std::int64_t> eventos;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    // Consecutives 20 to 24 keep the vouchers apart from the entry's id 7, which every voucher
    // names as its id_origen.
    const std::int64_t consec = 20 + static_cast<std::int64_t>(i);
    insertar_comprobante(origen(), {.consec = consec,
                                    .tipo = casos[i].tipo,
                                    .pref = "EN",
                                    .tipo_origen = casos[i].tipo_origen,
                                    .id_origen = 7,
                                    .lineas = 1,
                                    .lineas_niif = 0});
    // Minutes 1 to 5 put the voucher events after the entry's event, in the order of `casos`.
    eventos.push_back(evento(consec, "I", 1 + static_cast<int>(i), casos[i].tipo, "EN"));
  }

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_FALSE(pendiente(origen(), ev_entrada));
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].tipo);
    db::Rows h = comprobante(destino(), casos[i].tipo, "EN", "000123");
    ASSERT_EQ(h.size(), 1u);
    // Only the type 11 case yields the entry's target id; every other case yields 0.
    EXPECT_EQ(h.at(0, "ENCO_IDDOC"), Value::integer(casos[i].esperado));
    EXPECT_FALSE(pendiente(origen(), eventos[i]));
  }
  EXPECT_TRUE(errores_log().empty());
}

TEST_P(ContabilidadFases, ReplayReplacesTheVoucherUnderANewIdWithItsNewLines) {
  // Three main-ledger lines and two NIIF lines, the same counts as the defaults, set out so the
  // edits below can be traced.
  insertar_comprobante(origen(), {.consec = 7, .lineas = 3, .lineas_niif = 2});
  std::int64_t ev = evento(7);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  ASSERT_EQ(copia().size(), 1u);

  origen().execute(
      "UPDATE COMPROBANTE_ENCABEZADO SET ENCO_CONC = 'Corregido' WHERE ENCO_CONSEC = 7");
  origen().execute("DELETE FROM COMPROBANTE_DETALLE WHERE CODE_ITEM = 2");
  origen().execute("UPDATE COMPROBANTE_DETALLE SET CODE_DEBITO = 77 WHERE CODE_ITEM = 3");
  origen().execute("DELETE FROM COMPROBANTE_DETALLE_NIIF WHERE CDNI_ITEM = 1");
  reabrir(ev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = copia();
  ASSERT_EQ(h.size(), 1u);
  // The replay deletes the old copy and inserts a new header, which draws the next id: primer_id +
  // 1.
  EXPECT_EQ(h.at(0, "ENCO_CONSEC"), Value::integer(primer_id + 1)) << "written anew";
  EXPECT_EQ(h.at(0, "ENCO_CONC"), Value::text("Corregido"));
  // Quantities take the money form (the first case above); the rest arrives as it is.
  for (auto [libro, cantidad] :
       {std::pair{kLibro, "CODE_CANTIDAD"}, std::pair{kNiif, "CDNI_CANTIDAD"}}) {
    SCOPED_TRACE(libro);
    // Compared from column 1 on, since column 0 is the voucher id, which differs between the
    // sides.
    mismas_filas(lineas_comprobante(destino(), libro, primer_id + 1),
                 lineas_comprobante(origen(), libro, 7), 1, {cantidad});
  }
  // 2 main lines plus 1 NIIF line; the five lines of the first copy are gone.
  EXPECT_EQ(lineas_destino(), 3) << "the old lines are gone";
  EXPECT_FALSE(pendiente(origen(), ev));
}

// The old copy's removal commits with the new header or not at all.
TEST_P(ContabilidadFases, RefusedHeaderDuringAReplayLeavesTheOldVoucherWhole) {
  insertar_comprobante(origen(), {.consec = 7});
  std::int64_t ev = evento(7);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  // Snapshots of the first copy, compared in full (from column 0) after the failed replay.
  db::Rows antes = copia();
  ASSERT_EQ(antes.size(), 1u);
  db::Rows antes_libro = lineas_comprobante(destino(), kLibro, primer_id);
  db::Rows antes_niif = lineas_comprobante(destino(), kNiif, primer_id);

  // The target now refuses a header whose concept is 'Rechazado', so the replay's header insert
  // fails.
  alterar(destino(),
          "ALTER TABLE COMPROBANTE_ENCABEZADO ADD CONSTRAINT CK_PRUEBA_CONC CHECK (ENCO_CONC <> "
          "'Rechazado')");
  origen().execute(
      "UPDATE COMPROBANTE_ENCABEZADO SET ENCO_CONC = 'Rechazado' WHERE ENCO_CONSEC = 7");
  // Removing a source line as well means that a replay which deleted the old copy before failing
  // would leave fewer lines than the snapshot.
  origen().execute("DELETE FROM COMPROBANTE_DETALLE WHERE CODE_ITEM = 1");
  reabrir(ev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  mismas_filas(copia(), antes);
  mismas_filas(lineas_comprobante(destino(), kLibro, primer_id), antes_libro);
  mismas_filas(lineas_comprobante(destino(), kNiif, primer_id), antes_niif);
  // The failed replay leaves the event pending with the constraint's name in its stored error.
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("CK_PRUEBA_CONC"), std::string::npos) << *error;
}

TEST_P(ContabilidadFases, MissingSourceVoucherIsStampedWithoutCopy) {
  // Voucher 999 does not exist at the source.
  std::int64_t ev = evento(999);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // No header is written, yet the event is stamped rather than left pending.
  EXPECT_EQ(contar(destino(), "COMPROBANTE_ENCABEZADO"), 0);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// ---- a rejected line -------------------------------------------------------------------

struct Rechazo {
  // The phase this case runs in; SetUp copies it into the fixture.
  Fase fase;
  const char* libro;
  const char* item;
  int rechazado;  // the item the target refuses
};

// Lets gtest print a case as its table and item column.
void PrintTo(const Rechazo& r, std::ostream* os) { *os << r.libro << " " << r.item; }

// Takes its phase from the parameter instead of EnCadaFase and does not move the voucher sequence,
// since these tests only check that nothing remains.
class ContabilidadRechazo : public Contabilidad, public ::testing::WithParamInterface<Rechazo> {
 protected:
  void SetUp() override { fase = GetParam().fase; }
};

// Each ledger in each phase. The main ledger refuses item 2 of 3; the NIIF ledger refuses item 3,
// its last line, so all main lines and two NIIF lines are written before the failure.
INSTANTIATE_TEST_SUITE_P(Contabilidad, ContabilidadRechazo,
                         ::testing::Values(Rechazo{Fase::Descarga, kLibro, "CODE_ITEM", 2},
                                           Rechazo{Fase::Subida, kLibro, "CODE_ITEM", 2},
                                           Rechazo{Fase::Descarga, kNiif, "CDNI_ITEM", 3},
                                           Rechazo{Fase::Subida, kNiif, "CDNI_ITEM", 3}),
                         [](const ::testing::TestParamInfo<Rechazo>& p) {
                           // Pointer comparison with kLibro works because every case takes its
                           // table name from the same constant.
                           return std::string(p.param.libro == kLibro ? "Libro" : "Niif") + "_" +
                                  testing_support::nombre_de(p.param.fase);
                         });

TEST_P(ContabilidadRechazo, RejectedLineRemovesTheHeaderAndEveryLineAndLeavesTheEventPending) {
  const Rechazo& r = GetParam();
  // Builds a CHECK on the item column of the chosen ledger, e.g. CODE_ITEM <> 2 for the main
  // ledger.
  alterar(destino(), "ALTER TABLE " + std::string(r.libro) + " ADD CONSTRAINT CK_PRUEBA_LINEA " +
                         "CHECK (" + r.item + " <> " + std::to_string(r.rechazado) + ")");
  // Three lines in each ledger, so the refused item always has written lines before it.
  insertar_comprobante(origen(), {.consec = 7, .lineas = 3, .lineas_niif = 3});
  std::int64_t ev = evento(7);
  std::int64_t siguiente = evento_siguiente();

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // No header and no line of either ledger remain, whichever ledger failed.
  EXPECT_EQ(contar(destino(), "COMPROBANTE_ENCABEZADO"), 0);
  EXPECT_EQ(lineas_destino(), 0) << "the lines written before the failure went too";
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("CK_PRUEBA_LINEA"), std::string::npos) << *error;
  // Exactly one error-log line, for this event and carrying the stored message.
  EXPECT_EQ(errores_log(), std::vector<std::string>{linea_error(*error)});
  EXPECT_FALSE(pendiente(origen(), siguiente)) << "the next event proceeds";
}

// A statement the server rejects between the two ledgers (the second one cannot be read
// at the source) leaves no header over the first ledger's lines and the event pending
// with the error; once the source reads again, the next cycle copies the voucher once,
// whole.
TEST_P(ContabilidadFases, ErrorBetweenTheTwoLedgersLeavesNoPartOfTheVoucherAndARerunCopiesItOnce) {
  insertar_comprobante(origen(), {.consec = 7, .lineas = 3, .lineas_niif = 2});
  // A computed column that divides by zero makes reading the source NIIF lines fail after the
  // header and main lines have been written in the target.
  alterar(origen(), "ALTER TABLE COMPROBANTE_DETALLE_NIIF ADD PRUEBA_ROTA COMPUTED BY (1 / 0)");
  std::int64_t ev = evento(7);
  std::int64_t siguiente = evento_siguiente();

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(contar(destino(), "COMPROBANTE_ENCABEZADO"), 0);
  // With the NIIF read failing, neither the header nor the main ledger's lines stay in the target.
  EXPECT_EQ(lineas_destino(), 0) << "the first ledger's lines went with the header";
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(errores_log(), std::vector<std::string>{linea_error(*error)});
  EXPECT_FALSE(pendiente(origen(), siguiente)) << "the next event proceeds";

  // Dropping the column lets the source read again; the next cycle retries the pending event.
  alterar(origen(), "ALTER TABLE COMPROBANTE_DETALLE_NIIF DROP PRUEBA_ROTA");
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_EQ(contar(destino(), "COMPROBANTE_ENCABEZADO"), 1);
  db::Rows c = copia();
  ASSERT_EQ(c.size(), 1u);
  // Column 0 of the header is its id, which the lines of both ledgers are read under.
  const std::int64_t id = c.at(0, 0).as_integer();
  for (auto [libro, cantidad] :
       {std::pair{kLibro, "CODE_CANTIDAD"}, std::pair{kNiif, "CDNI_CANTIDAD"}}) {
    SCOPED_TRACE(libro);
    mismas_filas(lineas_comprobante(destino(), libro, id), lineas_comprobante(origen(), libro, 7),
                 1, {cantidad});
  }
  // 3 main lines plus 2 NIIF lines, each once: none left from the failed attempt.
  EXPECT_EQ(lineas_destino(), 5) << "each line once";
}

// ---- delete ----------------------------------------------------------------------------

TEST_P(ContabilidadFases, DeleteRemovesTheVoucherOfThatTypeWithBothLedgersAndAnAbsentOneIsStamped) {
  // Target voucher 50 of the default type CE (3 + 2 lines) and voucher 51 of type NC with the same
  // prefix and number (1 + 1 lines).
  insertar_comprobante(destino(), {.consec = 50});
  insertar_comprobante(destino(), {.consec = 51, .tipo = "NC", .lineas = 1, .lineas_niif = 1});
  // The event names source voucher 7; the target copy is 50, so the delete finds it by type,
  // prefix and number, not by id.
  std::int64_t borrar = evento(7, "D");
  // A delete for number 000999, which the target lacks.
  std::int64_t ausente = evento(7, "D", 1, "CE", "CO", "000999");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(copia().size(), 0u);
  EXPECT_EQ(lineas_comprobante(destino(), kLibro, 50).size(), 0u);
  EXPECT_EQ(lineas_comprobante(destino(), kNiif, 50).size(), 0u);
  EXPECT_EQ(copia("NC").size(), 1u) << "same prefix and number, another type";
  // Only voucher NC's two lines remain.
  EXPECT_EQ(lineas_destino(), 2);
  EXPECT_FALSE(pendiente(origen(), borrar));
  EXPECT_FALSE(pendiente(origen(), ausente));
  EXPECT_TRUE(errores_log().empty());
}

// The lines and the header go in one transaction: a header the target refuses to
// delete keeps its lines.
TEST_P(ContabilidadFases, DeleteRefusedByTheTargetKeepsTheVoucherWholeAndTheEventPending) {
  // A target voucher with the default 3 + 2 lines.
  insertar_comprobante(destino(), {.consec = 50});
  // A trigger raising this exception before any header delete makes the target refuse the
  // deletion.
  alterar(destino(), "CREATE EXCEPTION E_PRUEBA_BORRADO 'comprobante cerrado'");
  alterar(destino(),
          "CREATE TRIGGER PRUEBA_NO_BORRAR FOR COMPROBANTE_ENCABEZADO BEFORE DELETE AS BEGIN "
          "EXCEPTION E_PRUEBA_BORRADO; END");
  std::int64_t ev = evento(7, "D");
  std::int64_t siguiente = evento_siguiente();

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(copia().size(), 1u);
  // All five lines stay: their removal was undone with the refused header delete.
  EXPECT_EQ(lineas_destino(), 5);
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("comprobante cerrado"), std::string::npos) << *error;
  EXPECT_FALSE(pendiente(origen(), siguiente));
}

// ---- the lock date -----------------------------------------------------------------------

enum class Suerte { Copiado, Omitido, Retenido };

// One lock-date case: the gtest name, the setting's text and the expected outcome.
struct Bloqueo {
  const char* nombre;
  const char* valor;  // the partner's "FECHA DE BLOQUEO"; the voucher is dated 2026-12-01
  Suerte suerte;
};

// Quotes the value so empty and blank cases stay visible in gtest output.
void PrintTo(const Bloqueo& b, std::ostream* os) { *os << "'" << b.valor << "'"; }

// Upload only; the download counterpart is DownloadCopiesVouchersOfAnyDate.
class ContabilidadBloqueo : public Contabilidad, public ::testing::WithParamInterface<Bloqueo> {
 protected:
  void SetUp() override { fase = Fase::Subida; }
};

// Against a voucher dated 2026-12-01: empty or blank values copy; a lock date on or before that
// day copies; a later one skips. A time part does not change the day compared (01/12/2026 23:59:59
// copies, 2026-12-02 00:00:00 skips). Text, an impossible day and a two-digit year hold the
// voucher back.
INSTANTIATE_TEST_SUITE_P(
    Contabilidad, ContabilidadBloqueo,
    ::testing::Values(Bloqueo{"Vacia", "", Suerte::Copiado},
                      Bloqueo{"Blancos", "   ", Suerte::Copiado},
                      Bloqueo{"DiaAnterior", "2026-11-30", Suerte::Copiado},
                      Bloqueo{"MismoDia", "2026-12-01", Suerte::Copiado},
                      Bloqueo{"DiaSiguiente", "2026-12-02", Suerte::Omitido},
                      // Day first: as text "30/11/2026" sorts after "2026-12-01".
                      Bloqueo{"DiaPrimeroAnterior", "30/11/2026", Suerte::Copiado},
                      Bloqueo{"DiaPrimeroSiguiente", "02/12/2026", Suerte::Omitido},
                      Bloqueo{"PuntosMismoDia", "1.12.2026", Suerte::Copiado},
                      Bloqueo{"ConHoraSiguiente", "2026-12-02 00:00:00", Suerte::Omitido},
                      Bloqueo{"ConHoraMismoDia", "01/12/2026 23:59:59", Suerte::Copiado},
                      Bloqueo{"Texto", "fin de mes", Suerte::Retenido},
                      Bloqueo{"DiaImposible", "31/02/2026", Suerte::Retenido},
                      Bloqueo{"AnoDeDosCifras", "02/12/26", Suerte::Retenido}),
    [](const ::testing::TestParamInfo<Bloqueo>& p) { return std::string(p.param.nombre); });

// Going up, a voucher dated before the partner's lock date is stamped without a copy;
// a lock date that is not a date holds the voucher back with the reason.
TEST_P(ContabilidadBloqueo, VoucherIsCopiedSkippedOrHeldByThePartnersLockDate) {
  const Bloqueo& b = GetParam();
  // The lock date is set on bd2, the partner side.
  configurar(bd2, "CONTABILIDAD", "GENERAL", kBloqueo, b.valor);
  insertar_comprobante(origen(), {.consec = 7});
  std::int64_t ev = evento(7);
  std::int64_t siguiente = evento_siguiente();

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // A copy brings the header and its five default lines; skipped and held vouchers bring neither.
  EXPECT_EQ(copia().size(), b.suerte == Suerte::Copiado ? 1u : 0u);
  EXPECT_EQ(lineas_destino(), b.suerte == Suerte::Copiado ? 5 : 0);
  // Only a held voucher stays pending; a skipped one is stamped like a copied one.
  EXPECT_EQ(pendiente(origen(), ev), b.suerte == Suerte::Retenido);
  EXPECT_FALSE(pendiente(origen(), siguiente));
  // Copied and skipped vouchers log nothing; only the held case goes on to check the error.
  if (b.suerte != Suerte::Retenido) {
    EXPECT_TRUE(errores_log().empty());
    return;
  }
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  // The stored error quotes the raw setting between parentheses, e.g. "(fin de mes)".
  EXPECT_NE(error->find(std::string("(") + b.valor + ")"), std::string::npos) << *error;
  EXPECT_EQ(errores_log(), std::vector<std::string>{linea_error(*error)});
}

TEST_F(Contabilidad, DownloadCopiesVouchersOfAnyDate) {
  // A lock date of 2026-12-31 on both sides, later than the voucher's date: uploading it would
  // skip the voucher, downloading still copies it.
  configurar(bd1, "CONTABILIDAD", "GENERAL", kBloqueo, "2026-12-31");
  configurar(bd2, "CONTABILIDAD", "GENERAL", kBloqueo, "2026-12-31");
  insertar_comprobante(origen(), {.consec = 7});
  std::int64_t ev = evento(7);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(copia().size(), 1u);
  EXPECT_FALSE(pendiente(origen(), ev));
}

}  // namespace
