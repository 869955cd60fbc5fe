// Receivables and payables documents (41, 42, 43, 45, 51, 52, 53, 55) through whole
// cycles, in either phase: the source side is where the event lives, the target side
// the other company.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/cartera_datos.h"
#include "support/escenario.h"
#include "support/por_fase.h"

using agente::Resultado;
using db::Value;
using engine::Fase;
using namespace testing_support;

namespace {

// Shorthand for a text value, used for prefixes, numbers and expected texts below.
Value txt(const char* s) { return Value::text(s); }

// An application line: the applied document's type code (none: NULL), its id in the
// line's database, prefix and number; the value is 10 * item.
struct Aplicado {
  // Left empty, it writes NULL into the line's type column, the case the application test expects
  // to keep its id.
  std::optional<int> tipo;
  // The id as the source line holds it; the target may replace it with the id of its own copy of
  // the applied document.
  std::int64_t id;
  const char* pref;
  const char* numero;
};
// Writes one row per entry into the table's first detail table, in vector order, numbering items
// from 1. The value column gets 10 * item, so three lines carry 10, 20 and 30, which lets a check
// against 20 reject exactly the second line. The header id `id` is written as given, so it must be
// the id the header has in that same database.
void aplicar_lineas(db::Connection& c, const TablaDoc& t, std::int64_t id,
                    const std::vector<Aplicado>& lineas) {
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    const Aplicado& a = lineas[i];
    // Items are 1-based: the first entry is item 1, with value 10.
    const std::int64_t item = static_cast<std::int64_t>(i) + 1;
    // A positional insert, so this order must follow the detail table's columns: the header id
    // lands in column 0 and the applied id in column 3, which is where the tests read them back.
    insertar_valores(c, t.detalles.at(0),
                     {Value::integer(id), Value::integer(item),
                      a.tipo ? Value::integer(*a.tipo) : Value(), Value::integer(a.id), txt(a.pref),
                      txt(a.numero), Value::integer(1), Value::fixed(10 * item, 0),
                      Value::fixed(25, -2), Value::text("aplica " + std::to_string(item))});
  }
}

// All helpers come from Tesoreria; the instantiation below runs every test once for each phase
// that ambas_fases yields, named by nombre_fase.
class Cartera : public Tesoreria {};
INSTANTIATE_TEST_SUITE_P(Cartera, Cartera, testing_support::ambas_fases(), nombre_fase);

// Eight source documents get ids 7 to 14 in the order of `tipos`, so the k-th entry has id 7 + k.
// The number is "0000" followed by the id, which gives "00007" for id 7 but "000010" for id 10,
// and every lookup below builds it the same way.
TEST_P(Cartera, EveryTypeArrivesUnderTheIdOfItsProcedureAndCodes44And54AreOnlyStamped) {
  // The customer notes share one procedure: the credit note takes the debit notes' id.
  const std::int64_t notas = reiniciar(kNotaDebitoCliente, 1000);
  // Each table paired with the header id its copy must get at the target; every other type has a
  // range of its own, so a wrong procedure shows up as an id from another range.
  const std::vector<std::pair<const TablaDoc*, std::int64_t>> tipos{
      {&kNotaDebitoCliente, notas},
      {&kNotaCreditoCliente, notas + 1},
      {&kAplicacionCliente, reiniciar(kAplicacionCliente, 2000)},
      {&kAnticipoCliente, reiniciar(kAnticipoCliente, 3000)},
      {&kNotaDebitoProveedor, reiniciar(kNotaDebitoProveedor, 4000)},
      {&kNotaCreditoProveedor, reiniciar(kNotaCreditoProveedor, 5000)},
      {&kAplicacionProveedor, reiniciar(kAplicacionProveedor, 6000)},
      {&kAnticipoProveedor, reiniciar(kAnticipoProveedor, 7000)}};
  std::vector<std::int64_t> eventos;
  std::int64_t id = 7;
  for (const auto& [t, esperado] : tipos) {
    insertar_documento(
        origen(), *t, id, "CA", "0000" + std::to_string(id),
        {{std::string(t->p) + "_OBS", Value::blob("notas\nde " + std::string(t->tabla))}});
    // Only types with detail tables get lines; the rest arrive as headers alone.
    if (!t->detalles.empty())
      aplicar_lineas(origen(), *t, id, {{99, 500, "XX", "000001"}, {99, 501, "XX", "000002"}});
    // Events are queued in the order of `tipos`, which puts the debit note ahead of the credit
    // note on the shared sequence.
    eventos.push_back(anunciar(t->tipo, id, "CA", "0000" + std::to_string(id)));
    ++id;
  }
  // Codes 44 and 54 reuse the prefix and numbers of documents 7 and 11; they only have to be
  // stamped without an error, and the single header per table found below shows they added no
  // second copy there.
  const std::int64_t e44 = anunciar(44, 7, "CA", "00007"), e54 = anunciar(54, 11, "CA", "000011");

  // A single cycle has to handle all ten events.
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  id = 7;
  for (std::size_t k = 0; k < tipos.size(); ++k, ++id) {
    const auto& [t, esperado] = tipos[k];
    SCOPED_TRACE(t->tabla);
    // Found by prefix and number, because the copy's id differs from the source's.
    db::Rows h = documento(destino(), *t, "CA", "0000" + std::to_string(id));
    ASSERT_EQ(h.size(), 1u);
    // Column 0 is the header id: the procedure's id, not the source's 7 + k.
    EXPECT_EQ(h.at(0, 0), Value::integer(esperado));
    // Every other header column, from column 1 on, must match the source row.
    mismas_columnas(h, 0, documento(origen(), *t, "CA", "0000" + std::to_string(id)), 0, 1);
    for (const char* detalle : t->detalles) {
      // The lines are read under the target's header id, so a line left under the source id would
      // not be found.
      db::Rows l = lineas_doc(destino(), detalle, esperado);
      ASSERT_EQ(l.size(), 2u);
      for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l.at(i, 0), Value::integer(esperado));
      // From column 1 on, each line equals the source's, including the applied ids 500 and 501.
      mismas_filas(l, lineas_doc(origen(), detalle, id), 1);
      // Exactly two lines in the whole table: nothing was left behind under another id.
      EXPECT_EQ(contar(destino(), detalle), 2);
    }
    EXPECT_FALSE(pendiente(origen(), eventos[k]));
  }
  // The two customer notes took notas and notas + 1 from the same sequence, and it ends there.
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_NOTAS_CLIENTES"), notas + 1);
  EXPECT_FALSE(pendiente(origen(), e44));
  EXPECT_FALSE(pendiente(origen(), e54));
  EXPECT_TRUE(errores_log().empty());
}

// The customer application resolves only customer-side codes (31, 33, 41, 42, 45) and the supplier
// application only supplier-side ones (21, 24, 51, 52, 55); a matching document of the other side,
// another code or a NULL code leaves the source id in place.
TEST_P(Cartera, ApplicationLinesPointAtTheTargetsDocumentsOfTheirOwnSideOnly) {
  // The target's documents, under ids of its own; 31 and 33 live in the sales tables.
  const std::vector<int> clientes{31, 33, 41, 42, 45}, proveedores{21, 24, 51, 52, 55};
  // Every target document has number "000001" under one prefix per side, so only the code and the
  // side decide what a line resolves to; the ids 501 + i and 601 + i show which document was
  // found.
  for (std::size_t i = 0; i < 5; ++i) {
    insertar_aplicable(destino(), clientes[i], 501 + i, "DC", "000001");
    insertar_aplicable(destino(), proveedores[i], 601 + i, "DP", "000001");
  }
  insertar_aplicable(destino(), 11, 701, "DC", "000001");
  // The target ids the two application headers must get; their lines are read back under them.
  const std::int64_t cli = reiniciar(kAplicacionCliente, 2000);
  const std::int64_t prov = reiniciar(kAplicacionProveedor, 6000);
  insertar_documento(origen(), kAplicacionCliente, 8, "AC", "000008");
  // The source ids 1 to 8 equal the item numbers, so an unresolved line stands out.
  aplicar_lineas(origen(), kAplicacionCliente, 8,
                 {{31, 1, "DC", "000001"},
                  {33, 2, "DC", "000001"},
                  {41, 3, "DC", "000001"},
                  {42, 4, "DC", "000001"},
                  {45, 5, "DC", "000001"},
                  {51, 6, "DP", "000001"},  // a supplier's note
                  {11, 7, "DC", "000001"},  // an inventory entry
                  {std::nullopt, 8, "DC", "000001"}});
  insertar_documento(origen(), kAplicacionProveedor, 9, "AP", "000009");
  aplicar_lineas(origen(), kAplicacionProveedor, 9,
                 {{21, 1, "DP", "000001"},
                  {24, 2, "DP", "000001"},
                  {51, 3, "DP", "000001"},
                  {52, 4, "DP", "000001"},
                  {55, 5, "DP", "000001"},
                  {41, 6, "DC", "000001"}});  // a customer's note
  const std::int64_t e43 = anunciar(43, 8, "AC", "000008"), e53 = anunciar(53, 9, "AP", "000009");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // Column 3 of each line, in item order: the applied document's id after the copy.
  auto aplicados = [&](const char* tabla, std::int64_t id) {
    std::vector<Value> v;
    db::Rows l = lineas_doc(destino(), tabla, id);
    for (std::size_t i = 0; i < l.size(); ++i) v.push_back(l.at(i, 3));
    return v;
  };
  const auto i = [](std::int64_t n) { return Value::integer(n); };
  EXPECT_EQ(aplicados("APLICACION_CLIENTE_DETALLE", cli),
            (std::vector<Value>{i(501), i(502), i(503), i(504), i(505), i(6), i(7), i(8)}))
      << "another side's document, a code of no customer document and a NULL code keep the "
         "line's id";
  EXPECT_EQ(aplicados("APLICACION_PROVEEDOR_DETALLE", prov),
            (std::vector<Value>{i(601), i(602), i(603), i(604), i(605), i(6)}));
  EXPECT_FALSE(pendiente(origen(), e43));
  EXPECT_FALSE(pendiente(origen(), e53));
  EXPECT_TRUE(errores_log().empty());
}

TEST_P(Cartera, ApplicationAfterItsNoteInTheSameCycleFindsTheNotesCopy) {
  const std::int64_t nota = reiniciar(kNotaDebitoCliente, 1000);
  const std::int64_t apl = reiniciar(kAplicacionCliente, 2000);
  insertar_documento(origen(), kNotaDebitoCliente, 7, "ND", "000007");
  insertar_documento(origen(), kNotaCreditoCliente, 9, "NC", "000009");  // never sent
  insertar_documento(origen(), kAplicacionCliente, 8, "AC", "000008");
  aplicar_lineas(origen(), kAplicacionCliente, 8,
                 {{41, 7, "ND", "000007"}, {42, 9, "NC", "000009"}});
  // The note's event comes first, so the note is copied in the same cycle before the application's
  // lines look for it.
  const std::int64_t e41 = anunciar(41, 7, "ND", "000007"), e43 = anunciar(43, 8, "AC", "000008");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows l = lineas_doc(destino(), "APLICACION_CLIENTE_DETALLE", apl);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l.at(0, 3), Value::integer(nota)) << "the note copied just before";
  EXPECT_EQ(l.at(1, 3), Value::integer(9)) << "a note the target does not hold keeps the id";
  EXPECT_FALSE(pendiente(origen(), e41));
  EXPECT_FALSE(pendiente(origen(), e43));
}

// A replay must reuse the header's target id and leave the lines exactly as the source's current
// lines.
TEST_P(Cartera, ApplicationReplayKeepsItsIdAndReplacesItsLines) {
  const std::int64_t apl = reiniciar(kAplicacionProveedor, 6000);
  insertar_documento(origen(), kAplicacionProveedor, 9, "AP", "000009");
  aplicar_lineas(origen(), kAplicacionProveedor, 9,
                 {{99, 1, "X", "1"}, {99, 2, "X", "2"}, {99, 3, "X", "3"}});
  const std::int64_t ev = anunciar(53, 9, "AP", "000009");
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  // Three lines after the first cycle, so the later count of two shows that a line was removed.
  ASSERT_EQ(contar(destino(), "APLICACION_PROVEEDOR_DETALLE"), 3);

  // The source now holds items 1 and 3.
  origen().execute("DELETE FROM APLICACION_PROVEEDOR_DETALLE WHERE APPR_ID = 9 AND APPD_ITEM = 2");
  // Item 3's value moves from 30 to 77, so the replay must rewrite the lines, not only add missing
  // ones.
  origen().execute("UPDATE APLICACION_PROVEEDOR_DETALLE SET APPD_VALOR = 77 WHERE APPD_ITEM = 3");
  origen().execute("UPDATE APLICACION_PROVEDOR SET APPR_CONC = 'Corregida' WHERE APPR_ID = 9");
  // Queues the same event again; the second cycle replays it against the copy already there.
  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = documento(destino(), kAplicacionProveedor, "AP", "000009");
  ASSERT_EQ(h.size(), 1u);
  // The same id as the first copy: no new header.
  EXPECT_EQ(h.at(0, 0), Value::integer(apl));
  EXPECT_EQ(h.at(0, "APPR_CONC"), txt("Corregida"));
  db::Rows l = lineas_doc(destino(), "APLICACION_PROVEEDOR_DETALLE", apl);
  // Items 1 and 3, item 3 with value 77, compared from column 1 on.
  mismas_filas(l, lineas_doc(origen(), "APLICACION_PROVEEDOR_DETALLE", 9), 1);
  // The table holds just these two, so item 2 and the old item 3 are gone.
  EXPECT_EQ(contar(destino(), "APLICACION_PROVEEDOR_DETALLE"), 2);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// A line the target refuses leaves the event pending with the database error and takes away
// everything written for it.
TEST_P(Cartera, RejectedApplicationLineTakesTheHeaderAndTheLinesAlreadyWritten) {
  // Refuses value 20, which aplicar_lineas gives to item 2 only.
  alterar(destino(),
          "ALTER TABLE APLICACION_CLIENTE_DETALLE ADD CONSTRAINT CK_PRUEBA_VALOR "
          "CHECK (APCD_VALOR <> 20)");
  const std::int64_t apl = reiniciar(kAplicacionCliente, 2000);
  insertar_documento(origen(), kAplicacionCliente, 8, "AC", "000008");
  aplicar_lineas(origen(), kAplicacionCliente, 8,
                 {{99, 1, "X", "1"}, {99, 2, "X", "2"}, {99, 3, "X", "3"}});
  const std::int64_t ev = anunciar(43, 8, "AC", "000008");

  // The cycle still completes; the failure is recorded on the event instead.
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(contar(destino(), "APLICACION_CLIENTE"), 0);
  EXPECT_EQ(contar(destino(), "APLICACION_CLIENTE_DETALLE"), 0)
      << "line 1 was written before line 2 failed";
  // Still pending, so the next cycle retries it.
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("CK_PRUEBA_VALOR"), std::string::npos) << *error;
  // The failure leaves the source lines untouched.
  EXPECT_EQ(contar(origen(), "APLICACION_CLIENTE_DETALLE"), 3);

  alterar(destino(), "ALTER TABLE APLICACION_CLIENTE_DETALLE DROP CONSTRAINT CK_PRUEBA_VALOR");
  // With the constraint gone, the pending event is retried without being queued again.
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = documento(destino(), kAplicacionCliente, "AC", "000008");
  ASSERT_EQ(h.size(), 1u);
  // The failed attempt had already taken apl, so the retry draws apl + 1.
  EXPECT_EQ(h.at(0, 0), Value::integer(apl + 1)) << "inserted afresh";
  EXPECT_EQ(lineas_doc(destino(), "APLICACION_CLIENTE_DETALLE", apl + 1).size(), 3u);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// An advance's receipt or expense reference is rewritten to the target's copy of that cash
// document when one was copied; otherwise the source value stays.
TEST_P(Cartera, AdvancesPointAtTheTargetsCopyOfTheCashDocumentThatPaidThem) {
  // The target ids expected for the receipt, the expense and the first advance.
  const std::int64_t recibo = reiniciar(kReciboCaja, 8000);
  const std::int64_t egreso = reiniciar(kEgreso, 9000);
  const std::int64_t anticipo = reiniciar(kAnticipoCliente, 3000);
  insertar_documento(origen(), kReciboCaja, 20, "RC", "000020");
  // Never announced, so the target holds no copy of receipt 24.
  insertar_documento(origen(), kReciboCaja, 24, "RC", "000024");  // never sent
  insertar_documento(origen(), kEgreso, 30, "CE", "000030");
  // The extra header column of a customer advance: the receipt id, or NULL when empty.
  const auto con_recibo = [](std::optional<std::int64_t> id) {
    return Columnas{{"RECA_ID", id ? Value::integer(*id) : Value()}};
  };
  insertar_documento(origen(), kAnticipoCliente, 21, "AN", "000021", con_recibo(20));
  // 99 is a receipt the source does not hold either.
  insertar_documento(origen(), kAnticipoCliente, 22, "AN", "000022", con_recibo(99));
  insertar_documento(origen(), kAnticipoCliente, 23, "AN", "000023", con_recibo(24));
  insertar_documento(origen(), kAnticipoCliente, 25, "AN", "000025", con_recibo(std::nullopt));
  // The supplier advance points at expense 30 through EGRE_ID.
  insertar_documento(origen(), kAnticipoProveedor, 31, "AP", "000031",
                     {{"EGRE_ID", Value::integer(30)}});
  // Pins RECA_ID at column 23 and EGRE_ID at column 22 of the source tables, so a schema that
  // moves them fails here before the cycle runs.
  ASSERT_EQ(filas(origen(), "SELECT * FROM ANTICIPOS_CLIENTE").columns()[23].name, "RECA_ID");
  ASSERT_EQ(filas(origen(), "SELECT * FROM ANTICIPOS_PROVEEDOR").columns()[22].name, "EGRE_ID");
  // The cash documents are announced first, so their copies exist when the advances are handled in
  // the same cycle.
  const std::vector<std::int64_t> eventos{
      anunciar(61, 20, "RC", "000020"), anunciar(62, 30, "CE", "000030"),
      anunciar(45, 21, "AN", "000021"), anunciar(45, 22, "AN", "000022"),
      anunciar(45, 23, "AN", "000023"), anunciar(45, 25, "AN", "000025"),
      anunciar(55, 31, "AP", "000031")};

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // The RECA_ID of a customer advance's copy, found by prefix and number.
  auto pago = [&](const char* numero) {
    return documento(destino(), kAnticipoCliente, "AN", numero).at(0, "RECA_ID");
  };
  EXPECT_EQ(pago("000021"), Value::integer(recibo)) << "the receipt copied just before";
  EXPECT_EQ(pago("000022"), Value::integer(99)) << "a receipt the source does not hold";
  EXPECT_EQ(pago("000023"), Value::integer(24)) << "a receipt the target does not hold";
  EXPECT_EQ(pago("000025"), Value()) << "no receipt";
  EXPECT_EQ(documento(destino(), kAnticipoProveedor, "AP", "000031").at(0, "EGRE_ID"),
            Value::integer(egreso));
  for (std::int64_t ev : eventos) EXPECT_FALSE(pendiente(origen(), ev));

  // A replay re-links again: the update brought the source's id.
  origen().execute("UPDATE ANTICIPOS_CLIENTE SET ANCL_CONC = 'Otra vez' WHERE ANCL_ID = 21");
  // eventos[2] is advance 21's event.
  reabrir(eventos[2]);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  db::Rows h = documento(destino(), kAnticipoCliente, "AN", "000021");
  // The replay keeps the advance's target id.
  EXPECT_EQ(h.at(0, 0), Value::integer(anticipo));
  EXPECT_EQ(h.at(0, "ANCL_CONC"), txt("Otra vez"));
  // Still the receipt's target id, not the source's 20.
  EXPECT_EQ(h.at(0, "RECA_ID"), Value::integer(recibo));
  EXPECT_TRUE(errores_log().empty());
}

// Annul and delete act on the target document with the event's prefix and number and leave lines
// and look-alikes alone; events for absent numbers change nothing but are still stamped.
TEST_P(Cartera, AnnulMarksAndDeleteRemovesOnlyTheHeaderOfTheDocumentFound) {
  // Under target id 50 with one line; number 000008 matches the annul event.
  insertar_documento(destino(), kAplicacionCliente, 50, "AC", "000008");
  aplicar_lineas(destino(), kAplicacionCliente, 50, {{99, 1, "X", "1"}});
  insertar_documento(destino(), kAplicacionCliente, 51, "AC", "000009");
  insertar_documento(destino(), kAnticipoProveedor, 52, "AP", "000031");
  // The same number as 52 under prefix AX, so a delete matching on the number alone would take it
  // too.
  insertar_documento(destino(), kAnticipoProveedor, 53, "AX", "000031");
  // A snapshot ordered by the first two columns, compared row by row after the cycle.
  db::Rows antes = todo(destino(), "APLICACION_CLIENTE");
  // The sources are not read; absent documents change nothing.
  const std::vector<std::int64_t> eventos{
      anunciar(43, 8, "AC", "000008", "A"), anunciar(55, 31, "AP", "000031", "D"),
      anunciar(43, 8, "AC", "000777", "A"), anunciar(55, 31, "AP", "000777", "D")};

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows despues = todo(destino(), "APLICACION_CLIENTE");
  ASSERT_EQ(despues.size(), 2u);
  // Row 0 is id 50, now marked annulled.
  EXPECT_EQ(despues.at(0, "APCL_ANULADO"), txt("S"));
  // Every other column of 50 is as before.
  mismas_columnas(despues, 0, antes, 0, 0, {"APCL_ANULADO"});
  // Application 51, with another number, is untouched.
  mismas_columnas(despues, 1, antes, 1, 0);
  // Annulling keeps the application's line.
  EXPECT_EQ(contar(destino(), "APLICACION_CLIENTE_DETALLE", "APCL_ID = 50"), 1);
  // The delete took advance 52.
  EXPECT_EQ(contar(destino(), "ANTICIPOS_PROVEEDOR", "ANPR_ID = 52"), 0);
  // Advance 53, same number but prefix AX, stays.
  EXPECT_EQ(contar(destino(), "ANTICIPOS_PROVEEDOR", "ANPR_ID = 53"), 1);
  for (std::int64_t ev : eventos) EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

}  // namespace
