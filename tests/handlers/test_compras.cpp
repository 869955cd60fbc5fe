// Purchase documents (invoices 21, supplier delivery notes 22, purchase returns 24)
// through whole cycles, in either phase: the source side is where the event lives, the
// target side the other company. The purchase mode is company 001's setting in both
// phases. Every target sequence is moved ahead first, each to a range of its own, so a
// copied header shows which procedure gave its id.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/compras_datos.h"
#include "support/escenario.h"
#include "support/esquema_distinto.h"
#include "support/por_fase.h"

using agente::Resultado;
using db::Value;
using engine::Fase;
using testing_support::configurar;
using testing_support::contar;
using testing_support::error_de;
using testing_support::filas;
using testing_support::insertar_devolucion_compra;
using testing_support::insertar_entrada;
using testing_support::insertar_evento;
using testing_support::insertar_factura_compra;
using testing_support::insertar_remision_proveedor;
using testing_support::insertar_salida;
using testing_support::mismas_columnas;
using testing_support::nombre_fase;
using testing_support::pendiente;
using testing_support::valor_secuencia;

namespace {

// The name of the purchase setting that modo writes. The tests below show that only the exact text
// FACTURA keeps invoices and delivery notes in their own tables, while any other text, an empty
// one or no setting turns them into inventory movements.
constexpr std::string_view kModo = "ENVIAR FACTURA DE COMPRA COMO ENTRADA O COMO FACTURA";

// A source document of the scenarios and the event values that announce it.
struct Doc {
  // Event type code 21, 22 or 24; crear writes nothing for any other.
  int tipo;
  // The document's id at the source, which a converted copy keeps as its back-reference in
  // TIPOREF/IDREF.
  std::int64_t id;
  const char* pref;
  const char* numero;
  // Prefix and number joined: "CP" and "000123" give "CP000123", the text converted copies carry
  // in REFER and error lines carry after the type.
  std::string pref_numero() const { return std::string(pref) + numero; }
};
// The three scenario documents; factura, remision and devolucion below hard-code the same prefixes
// and numbers, so they have to change together.
const Doc kFac{21, 7, "CP", "000123"};
const Doc kRem{22, 8, "RP", "000456"};
const Doc kDev{24, 9, "DP", "000789"};
// Every event carries this destination prefix.
constexpr const char* kPrefDest = "EC";

// The fixture shared by every purchase suite: it reserves id ranges on the target, sets the mode,
// builds source documents and events, and reads both databases back. The phase comes from the
// derived class, either as a test parameter or as a value fixed in a constructor.
class ComprasBase : public testing_support::EnFase {
 protected:
  // Each target sequence starts from its own thousand, 1000 to 5000, so a header id shows which
  // procedure produced it: an id just above 1000 is an entry, one just above 3000 an invoice.
  void SetUp() override {
    id_entrada = reiniciar("SEQ_ENTRADAS", 1000);
    id_salida = reiniciar("SEQ_SALIDAS", 2000);
    id_factura = reiniciar("SEQ_FACTURAS_COMPRA", 3000);
    id_remision = reiniciar("SEQ_REMISION_PROVEEDOR", 4000);
    id_devolucion = reiniciar("SEQ_DEVOLUCIONES_COMPRAS", 5000);
  }
  // Moves a target sequence and returns the id its procedure gives next.
  std::int64_t reiniciar(const std::string& secuencia, int desde) {
    alterar(destino(), "ALTER SEQUENCE " + secuencia + " RESTART WITH " + std::to_string(desde));
    // The next id is the value the restart leaves plus one; tests compare header ids and later
    // sequence values with it, so a sequence still at id - 1 means that procedure never ran.
    return valor_secuencia(destino(), secuencia) + 1;
  }

  // The purchase mode, always company 001's setting.
  void modo(std::string_view valor) { configurar(bd1, "COMPRAS", "FACTURAS", kModo, valor); }

  // The source document, with `lineas` lines.
  void crear(const Doc& d, int lineas) {
    // Exactly one branch runs for 21, 22 or 24; with `lineas` = 0 the document is a header alone.
    if (d.tipo == 21) insertar_factura_compra(origen(), d.id, d.pref, d.numero, lineas);
    if (d.tipo == 22) insertar_remision_proveedor(origen(), d.id, d.pref, d.numero, lineas);
    if (d.tipo == 24) insertar_devolucion_compra(origen(), d.id, d.pref, d.numero, lineas);
  }
  std::int64_t anunciar(const Doc& d, const std::string& oper = "I") {
    // Every event goes to the target company with prefix EC; oper is "I" unless a test passes "D"
    // to delete or "A" to annul.
    return insertar_evento(origen(), {.compania = compania_destino(),
                                      .tipo = d.tipo,
                                      .iddoc = d.id,
                                      .pref = d.pref,
                                      .numero = d.numero,
                                      .oper = oper,
                                      .prefdest = kPrefDest});
  }
  // An event of a type without handler, queued after the others.
  std::int64_t otro_evento() {
    // Only the company and a registration time of 9:00 are set; the failure test checks that this
    // event is stamped after an earlier event failed.
    return insertar_evento(origen(),
                           {.compania = compania_destino(), .horareg = db::Time{9, 0, 0, 0}});
  }
  // Queues the event again, as the suite does when the document changes once more.
  void reabrir(std::int64_t ev) {
    // Clearing the replication date and time makes the event pending again, so the next cycle
    // handles it as a replay against whatever copy exists.
    origen().execute(
        "UPDATE REPLICA_EVENTOS SET RPEV_FECREP = NULL, RPEV_HORAREP = NULL WHERE RPEV_ID = " +
        std::to_string(ev));
  }

  db::Rows factura(db::Connection& c) {
    // Invoice kFac by prefix and number, on either side; the target's copy has another id, so the
    // id cannot be used.
    return filas(c,
                 "SELECT * FROM FACTURAS_COMPRA WHERE PREF_PRE = 'CP' AND FACO_NUMERO = '000123'");
  }
  db::Rows remision(db::Connection& c) {
    return filas(
        c, "SELECT * FROM REMISION_PROVEEDOR WHERE PREF_PRE = 'RP' AND REPR_NUMERO = '000456'");
  }
  // `numero` lets the re-linking test read each of several returns by its number.
  db::Rows devolucion(db::Connection& c, const std::string& numero = "000789") {
    return filas(c, "SELECT * FROM DEVOLUCIONES_COMPRAS WHERE PREF_PRE = 'DP' AND DVCO_NUMERO = '" +
                        numero + "'");
  }
  db::Rows lineas(db::Connection& c, const std::string& tabla, const std::string& id_col,
                  std::int64_t id) {
    // ORDER BY 2 sorts on the second column, so source and target rows line up for the
    // position-by-position comparisons.
    return filas(c, "SELECT * FROM " + tabla + " WHERE " + id_col + " = " + std::to_string(id) +
                        " ORDER BY 2");
  }
  db::Rows todo(db::Connection& c, const std::string& tabla) {
    // Sorted on the first two columns, so before and after snapshots compare row by row.
    return filas(c, "SELECT * FROM " + tabla + " ORDER BY 1, 2");
  }
  // The error line of an event, as the error handler writes it.
  std::string linea_error(const Doc& d, const std::string& oper, const std::string& mensaje) const {
    // For kFac, "I" and a message M this gives the stamp, then ",21|\CP000123,I,," and M on one
    // line; the failure tests expect the log to hold exactly this line.
    return sello() + "," + std::to_string(d.tipo) + "|\\" + d.pref_numero() + "," + oper + ",," +
           errors::una_linea(mensaje);
  }

  // What each target procedure gives first.
  std::int64_t id_entrada = 0, id_salida = 0, id_factura = 0, id_remision = 0, id_devolucion = 0;
};

// Every parameterized suite below derives from this, so each of its tests runs once per phase.
class Compras : public testing_support::EnCadaFase<ComprasBase> {};

// The same number of rows, then each pair of rows equal column by column from column 0, ids
// included.
void mismas_filas(const db::Rows& a, const db::Rows& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) mismas_columnas(a, r, b, r, 0);
}

// Each (target, source) pair of columns holds the same value.
using Pares = std::initializer_list<std::pair<const char*, const char*>>;
// For each pair, target column `td` of row fd must equal source column `so` of row fo; the source
// value must also be non-NULL, since two NULLs would match whether or not the mapping exists.
void mapeadas(const db::Rows& d, std::size_t fd, const db::Rows& o, std::size_t fo, Pares pares) {
  for (const auto& [td, so] : pares) {
    EXPECT_FALSE(o.at(fo, so).is_null()) << so << " is filled, so the check means something";
    EXPECT_EQ(d.at(fd, td), o.at(fo, so)) << td << " <- " << so;
  }
}

// The line mapping of invoices and delivery notes into ENTRADAS_DETALLE; `p` is the
// source lines' column prefix.
void lineas_de_entrada(const db::Rows& l, const db::Rows& lf, const std::string& p,
                       std::int64_t id) {
  // Both sides hold the same number of lines, at most three because the expected costs below list
  // only three values.
  ASSERT_EQ(l.size(), lf.size());
  ASSERT_LE(l.size(), 3u);
  for (std::size_t i = 0; i < l.size(); ++i) {
    // A failure names the line, counted from 1.
    SCOPED_TRACE("line " + std::to_string(i + 1));
    // Every line hangs from the entry's id, not from the source document's.
    EXPECT_EQ(l.at(i, "ENTR_ID"), Value::integer(id));
    // Source column names for prefix p: "FCDE" gives "FCDE_CANT". They live until the end of the
    // iteration, so the c_str pointers passed to mapeadas stay valid.
    const std::string item = p + "_ITEM", cant = p + "_CANT", unidad = p + "_UNIDAD",
                      lote = p + "_LOTE", factor = p + "_FACTOR", desc = p + "_DESC",
                      obs = p + "_OBS", ivaporc = p + "_IVAPORC", ivamonto = p + "_IVAMONTO",
                      consumo = p + "_CONSUMO", codbar = p + "_CODBAR", anulado = p + "_ANULADO",
                      prunit = p + "_PRUNIT", total = p + "_TOTAL", dtoporc = p + "_DTOPORC",
                      dtomonto = p + "_DTOMONTO";
    // ENDE_COSTO takes the source unit price (_PRUNIT); every other pair keeps its suffix.
    mapeadas(l, i, lf, i,
             {{"ENDE_ITEM", item.c_str()},
              {"ARTI_COD", "ARTI_COD"},
              {"BODE_COD", "BODE_COD"},
              {"ENDE_CANT", cant.c_str()},
              {"ENDE_UNIDAD", unidad.c_str()},
              {"ENDE_LOTE", lote.c_str()},
              {"ENDE_FACTOR", factor.c_str()},
              {"ENDE_DESC", desc.c_str()},
              {"ENDE_OBS", obs.c_str()},
              {"ENDE_IVAPORC", ivaporc.c_str()},
              {"ENDE_IVAMONTO", ivamonto.c_str()},
              {"ENDE_CONSUMO", consumo.c_str()},
              {"ENDE_CODBAR", codbar.c_str()},
              {"ENDE_ANULADO", anulado.c_str()},
              {"ENDE_COSTO", prunit.c_str()},
              {"ENDE_TOTAL", total.c_str()},
              {"ENDE_DTOPORC", dtoporc.c_str()},
              {"ENDE_DTOMONTO", dtomonto.c_str()}});
    const char* const costos[] = {"1000.2500", "2000.5000", "3000.7500"};
    EXPECT_EQ(l.at(i, "ENDE_COSTO").as_text(), costos[i]) << "the unit price";
    // Each line carries a 5 percent discount.
    EXPECT_EQ(l.at(i, "ENDE_DTOPORC").as_text(), "5.0000");
    EXPECT_EQ(l.at(i, "ENDE_DTOMONTO").as_text(), std::to_string(50 * (i + 1)) + ".00");
  }
}

}  // namespace

// ---- the purchase mode ---------------------------------------------------------------------

class ComprasModo : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasModo, testing_support::ambas_fases(), nombre_fase);

// In mode FACTURA invoices and delivery notes keep their kind in both phases; a return keeps it
// only going up and becomes an exit going down.
TEST_P(ComprasModo, FacturaCopiesInvoicesAndNotesAsThemselvesAndReturnsOnlyGoingUp) {
  modo("FACTURA");
  crear(kFac, 2);
  crear(kRem, 2);
  crear(kDev, 2);
  const std::int64_t e21 = anunciar(kFac), e22 = anunciar(kRem), e24 = anunciar(kDev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(factura(destino()).size(), 1u);
  // Lines are counted under the target ids the procedures gave, so lines still under source ids
  // would not count.
  EXPECT_EQ(
      contar(destino(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID = " + std::to_string(id_factura)), 2);
  EXPECT_EQ(remision(destino()).size(), 1u);
  EXPECT_EQ(contar(destino(), "REMISION_PROVEEDOR_DET", "REPR_ID = " + std::to_string(id_remision)),
            2);
  // In neither phase was any document turned into an entry.
  EXPECT_EQ(contar(destino(), "ENTRADAS"), 0);
  if (subida()) {
    EXPECT_EQ(devolucion(destino()).size(), 1u);
    EXPECT_EQ(
        contar(destino(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID = " + std::to_string(id_devolucion)),
        2);
    EXPECT_EQ(contar(destino(), "SALIDAS"), 0);
  } else {
    EXPECT_EQ(contar(destino(), "DEVOLUCIONES_COMPRAS"), 0) << "a return going down converts";
    // The exit carries the return's type and source id as back-reference, under the destination
    // prefix EC.
    EXPECT_EQ(
        contar(destino(), "SALIDAS", "SALI_TIPOREF = 24 AND SALI_IDREF = 9 AND PREF_PRE = 'EC'"),
        1);
    // The return's two lines, under the exit's id.
    EXPECT_EQ(contar(destino(), "SALIDAS_DETALLE", "SALI_ID = " + std::to_string(id_salida)), 2);
  }
  for (std::int64_t ev : {e21, e22, e24}) EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

// Mode ENTRADA: the invoice and the note become entries and the return an exit; none lands in its
// own table.
TEST_P(ComprasModo, ConversionTurnsEveryPurchaseDocumentIntoAnInventoryMovement) {
  modo("ENTRADA");
  crear(kFac, 2);
  crear(kRem, 3);
  crear(kDev, 1);
  const std::int64_t e21 = anunciar(kFac), e22 = anunciar(kRem), e24 = anunciar(kDev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(contar(destino(), "FACTURAS_COMPRA"), 0);
  EXPECT_EQ(contar(destino(), "REMISION_PROVEEDOR"), 0);
  EXPECT_EQ(contar(destino(), "DEVOLUCIONES_COMPRAS"), 0);
  // One entry per converted document, found by its back-reference, with its own lines.
  for (const auto& [tiporef, idref, n] : {std::tuple{21, 7, 2}, std::tuple{22, 8, 3}}) {
    // The entry is found by type, source id and prefix, not by its own id.
    db::Rows e = filas(
        destino(), "SELECT ENTR_ID FROM ENTRADAS WHERE ENTR_TIPOREF = " + std::to_string(tiporef) +
                       " AND ENTR_IDREF = " + std::to_string(idref) + " AND PREF_PRE = 'EC'");
    ASSERT_EQ(e.size(), 1u) << tiporef;
    const std::int64_t id = e.at(0, 0).as_integer();
    // Both entries come from one sequence and the order they are handled in is not checked, so
    // either may take id_entrada or id_entrada + 1.
    EXPECT_TRUE(id == id_entrada || id == id_entrada + 1) << id;
    // Each entry holds its own document's lines: 2 for the invoice, 3 for the note.
    EXPECT_EQ(contar(destino(), "ENTRADAS_DETALLE", "ENTR_ID = " + std::to_string(id)), n);
  }
  EXPECT_EQ(contar(destino(), "ENTRADAS"), 2);
  // The exit has the first exit id and type 24 as its back-reference.
  EXPECT_EQ(contar(destino(), "SALIDAS",
                   "SALI_ID = " + std::to_string(id_salida) + " AND SALI_TIPOREF = 24"),
            1);
  EXPECT_EQ(contar(destino(), "SALIDAS_DETALLE"), 1);
  for (std::int64_t ev : {e21, e22, e24}) EXPECT_FALSE(pendiente(origen(), ev));
  // The document sequences still stand at their restart value, one below the id they would give:
  // their procedures never ran.
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_FACTURAS_COMPRA"), id_factura - 1);
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_REMISION_PROVEEDOR"), id_remision - 1);
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_DEVOLUCIONES_COMPRAS"), id_devolucion - 1);
}

// Only the exact text FACTURA keeps invoices as invoices.
TEST_P(ComprasModo, OnlyTheExactTextFacturaSelectsTheSameTable) {
  crear(kFac, 1);
  const std::int64_t ev = anunciar(kFac);
  // No setting at all, then three near misses: each cycle refreshes the same entry.
  for (std::optional<std::string> valor :
       {std::optional<std::string>(), std::optional<std::string>("factura"),
        std::optional<std::string>("FACTURAS"), std::optional<std::string>("")}) {
    // The trace quotes the value, so the empty string shows as ''.
    SCOPED_TRACE(valor ? "'" + *valor + "'" : "no setting");
    // With no setting the first cycle handles the event as first queued; each later value sets the
    // mode and queues the event again.
    if (valor) {
      modo(*valor);
      reabrir(ev);
    }
    ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
    EXPECT_FALSE(pendiente(origen(), ev));
    EXPECT_EQ(contar(destino(), "FACTURAS_COMPRA"), 0);
    // Still one entry, under id_entrada: each pass refreshes the first entry instead of adding
    // another.
    EXPECT_EQ(contar(destino(), "ENTRADAS",
                     "ENTR_TIPOREF = 21 AND ENTR_ID = " + std::to_string(id_entrada)),
              1);
    EXPECT_EQ(contar(destino(), "ENTRADAS"), 1);
  }
}

// ---- type 21, purchase invoices ---------------------------------------------------------

class ComprasFactura : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasFactura, testing_support::ambas_fases(), nombre_fase);

// A same-table invoice copy gets the target's next id and the source's columns, except each line's
// returned quantity, which starts at zero.
TEST_P(ComprasFactura, SameTableCopyTakesTheTargetsIdAndClearsTheReturnedQuantity) {
  modo("FACTURA");
  crear(kFac, 3);
  const std::int64_t ev = anunciar(kFac);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = factura(destino());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.at(0, "FACO_ID"), Value::integer(id_factura));
  // The sequence moved exactly once.
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_FACTURAS_COMPRA"), id_factura) << "one id asked for";
  // Every other column, NUMOK included, is the source's: a same-table copy does not
  // write NUMOK itself.
  mismas_columnas(h, 0, factura(origen()), 0, 1);
  EXPECT_EQ(h.at(0, "NUMOK"), Value::text("S"));

  // Target lines under the new id and source lines under 7, both in item order.
  db::Rows l = lineas(destino(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID", id_factura);
  db::Rows lf = lineas(origen(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID", kFac.id);
  ASSERT_EQ(l.size(), 3u);
  // Pins column 18 to FCDE_DEVUELTO, because the line checks read it by position.
  ASSERT_EQ(l.columns()[18].name, "FCDE_DEVUELTO");
  for (std::size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l.at(i, 0), Value::integer(id_factura));
    // The source lines have returned 1, 2 and 3 units, so a copied value would show.
    EXPECT_EQ(lf.at(i, 18).as_text(), std::to_string(i + 1) + ".0000");
    EXPECT_EQ(l.at(i, 18).as_text(), "0.0000") << "nothing is returned against the copy yet";
    // All other columns from column 1 on are the source's.
    mismas_columnas(l, i, lf, i, 1, {"FCDE_DEVUELTO"});
  }
  // No lines anywhere else in the table.
  EXPECT_EQ(contar(destino(), "FACTURAS_COMPRAS_DETALLE"), 3);
  EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

// A second pass of the same event refreshes the copy under its first id.
TEST_P(ComprasFactura, SameTableReplayKeepsTheIdAndReplacesTheLines) {
  modo("FACTURA");
  crear(kFac, 3);
  const std::int64_t ev = anunciar(kFac);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // The header concept changes and item 2 disappears at the source.
  origen().execute("UPDATE FACTURAS_COMPRA SET FACO_CONC = 'Corregida' WHERE FACO_ID = 7");
  origen().execute("DELETE FROM FACTURAS_COMPRAS_DETALLE WHERE FACO_ID = 7 AND FCDE_ITEM = 2");
  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = factura(destino());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.at(0, "FACO_ID"), Value::integer(id_factura));
  EXPECT_EQ(h.at(0, "FACO_CONC"), Value::text("Corregida"));
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_FACTURAS_COMPRA"), id_factura) << "no new id";
  db::Rows l = lineas(destino(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID", id_factura);
  // Items 1 and 3 remain.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l.at(0, "FCDE_ITEM"), Value::integer(1));
  EXPECT_EQ(l.at(1, "FCDE_ITEM"), Value::integer(3));
  // The returned quantity is cleared again on replace.
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l.at(i, 18).as_text(), "0.0000");
  EXPECT_EQ(contar(destino(), "FACTURAS_COMPRAS_DETALLE"), 2) << "the old lines are gone";
  EXPECT_FALSE(pendiente(origen(), ev));
}

// The entry keeps the invoice's type and source id as back-reference and maps a fixed set of
// header columns.
TEST_P(ComprasFactura, ConvertedInvoiceBecomesAnEntryThatPointsBackAtIt) {
  modo("ENTRADA");
  crear(kFac, 2);
  const std::int64_t ev = anunciar(kFac);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows e = filas(destino(), "SELECT * FROM ENTRADAS");
  ASSERT_EQ(e.size(), 1u);
  db::Rows f = factura(origen());
  EXPECT_EQ(e.at(0, "ENTR_ID"), Value::integer(id_entrada));
  // One id from entries, none from invoices.
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_ENTRADAS"), id_entrada);
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_FACTURAS_COMPRA"), id_factura - 1);
  // Entries made from purchase documents get document type 11.
  EXPECT_EQ(e.at(0, "TIDO_COD"), Value::integer(11));
  EXPECT_EQ(e.at(0, "PREF_PRE"), Value::text("EC")) << "filed under the destination prefix";
  EXPECT_EQ(e.at(0, "ENTR_TIPOREF"), Value::integer(21));
  EXPECT_EQ(e.at(0, "ENTR_IDREF"), Value::integer(7)) << "the invoice's id at the source";
  EXPECT_EQ(e.at(0, "ENTR_REFER"), Value::text("CP000123"));
  // Going up the concept has a blank between FC and the prefix and number; going down it has none.
  EXPECT_EQ(e.at(0, "ENTR_CONC"), Value::text(subida() ? "FC CP000123" : "FCCP000123"));
  // "N" although the source invoice carries "S", as the same-table test shows.
  EXPECT_EQ(e.at(0, "NUMOK"), Value::text("N"));
  mapeadas(e, 0, f, 0,
           {{"BODE_COD", "BODE_COD"},
            {"ENTR_NUMERO", "FACO_NUMERO"},
            {"ENTR_FECHA", "FACO_FECHA"},
            {"ENTR_IMPTOS", "FACO_IMPTOS"},
            {"ENTR_NOMTERC", "TERC_NIT"},
            {"ENTR_ANULADO", "FACO_ANULADO"},
            {"ENTR_TRANSMIT", "FACO_TRANSMIT"},
            {"TERC_NIT", "TERC_NIT"},
            {"ENTR_USUARIO", "FACO_USUARIO"}});
  // The source observations, line break included, land in ENTR_OBS.
  EXPECT_EQ(e.at(0, "ENTR_OBS").as_text(), "observaciones\nde la compra 7");
  // No purchase order: empty text and id 0.
  EXPECT_EQ(e.at(0, "ENTR_ORDEN"), Value::text(""));
  EXPECT_EQ(e.at(0, "ENTR_ORDENID"), Value::integer(0));
  // None of these has a source mapping, so each stays NULL on a new entry.
  for (const char* sin_valor : {"ENTR_HORA", "ENTR_SUBTOTAL", "ENTR_IVA", "ENTR_TOTAL",
                                "ENTR_TASACAMBIO", "ENTR_PESO", "ENTR_FECHAREG"})
    EXPECT_TRUE(e.at(0, sin_valor).is_null()) << sin_valor << " is not mapped";

  // Lines mapped from the FCDE columns onto the entry's id.
  lineas_de_entrada(lineas(destino(), "ENTRADAS_DETALLE", "ENTR_ID", id_entrada),
                    lineas(origen(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID", 7), "FCDE", id_entrada);
  EXPECT_EQ(contar(destino(), "ENTRADAS_DETALLE"), 2);
  EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

// Without any purchase setting the invoice converts; a replay must update the same entry and keep
// what the target changed in columns the conversion does not write.
TEST_P(ComprasFactura, ConvertedInvoiceReplayKeepsTheEntryAndRenamesItsConcept) {
  crear(kFac, 3);  // no purchase setting: conversion
  const std::int64_t ev = anunciar(kFac);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  // The first cycle made the entry under id_entrada.
  ASSERT_EQ(contar(destino(), "ENTRADAS", "ENTR_ID = " + std::to_string(id_entrada)), 1);

  // The target has worked on its entry since: a total of its own, NUMOK confirmed.
  destino().execute("UPDATE ENTRADAS SET ENTR_TOTAL = 555, NUMOK = 'S' WHERE ENTR_ID = " +
                    std::to_string(id_entrada));
  // The concept and warehouse change at the source, and item 2 goes.
  origen().execute(
      "UPDATE FACTURAS_COMPRA SET FACO_CONC = 'Corregida', BODE_COD = '04' WHERE FACO_ID = 7");
  origen().execute("DELETE FROM FACTURAS_COMPRAS_DETALLE WHERE FACO_ID = 7 AND FCDE_ITEM = 2");
  reabrir(ev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows e = filas(destino(), "SELECT * FROM ENTRADAS");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at(0, "ENTR_ID"), Value::integer(id_entrada)) << "the entry keeps its id";
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_ENTRADAS"), id_entrada) << "no new id";
  // Going down the entry takes the invoice's concept; going up it is named after the
  // invoice's own prefix and number, without the blank of a new entry.
  EXPECT_EQ(e.at(0, "ENTR_CONC"), Value::text(subida() ? "FCCP000123" : "Corregida"));
  // The warehouse follows the source.
  EXPECT_EQ(e.at(0, "BODE_COD"), Value::text("04"));
  EXPECT_EQ(e.at(0, "NUMOK"), Value::text("N")) << "written on replace too";
  // ENTR_TOTAL is not mapped, so the target's 555 survives the replace.
  EXPECT_EQ(e.at(0, "ENTR_TOTAL").as_text(), "555.00") << "columns not mapped keep their values";
  EXPECT_EQ(e.at(0, "ENTR_TIPOREF"), Value::integer(21));
  db::Rows l = lineas(destino(), "ENTRADAS_DETALLE", "ENTR_ID", id_entrada);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l.at(0, "ENDE_ITEM"), Value::integer(1));
  EXPECT_EQ(l.at(1, "ENDE_ITEM"), Value::integer(3));
  // Row 1 is now item 3, with the third unit price.
  EXPECT_EQ(l.at(1, "ENDE_COSTO").as_text(), "3000.7500");
  EXPECT_EQ(contar(destino(), "ENTRADAS_DETALLE"), 2) << "the old lines are gone";
  EXPECT_FALSE(pendiente(origen(), ev));
}

// ---- type 22, supplier delivery notes ------------------------------------------------------

class ComprasRemision : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasRemision, testing_support::ambas_fases(), nombre_fase);

// As with the invoice: a new target id, the source's columns, and the returned quantity cleared.
TEST_P(ComprasRemision, SameTableCopyTakesTheTargetsIdAndClearsTheReturnedQuantity) {
  modo("FACTURA");
  crear(kRem, 2);
  const std::int64_t ev = anunciar(kRem);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = remision(destino());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.at(0, "REPR_ID"), Value::integer(id_remision));
  mismas_columnas(h, 0, remision(origen()), 0, 1);
  EXPECT_EQ(h.at(0, "NUMOK"), Value::text("S"));
  db::Rows l = lineas(destino(), "REMISION_PROVEEDOR_DET", "REPR_ID", id_remision);
  db::Rows lf = lineas(origen(), "REMISION_PROVEEDOR_DET", "REPR_ID", kRem.id);
  ASSERT_EQ(l.size(), 2u);
  for (std::size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l.at(i, 0), Value::integer(id_remision));
    // The source's returned quantities are 1 and 2, read by name.
    EXPECT_EQ(lf.at(i, "RPVD_DEVUELTO").as_text(), std::to_string(i + 1) + ".0000");
    EXPECT_EQ(l.at(i, "RPVD_DEVUELTO").as_text(), "0.0000");
    mismas_columnas(l, i, lf, i, 1, {"RPVD_DEVUELTO"});
  }
  EXPECT_FALSE(pendiente(origen(), ev));
}

// The two phases clear the returned quantity in different ways, and moving the column on the
// target makes the difference visible.
TEST_P(ComprasRemision, ReturnedQuantityIsResetByPositionGoingDownAndByNameGoingUp) {
  if (testing_support::EsquemaDistinto::activo())
    GTEST_SKIP() << "reads where the columns stand, which the other schema's reads hide";
  // In the target the returned quantity now stands behind the observations, so line
  // column 18 is RPVD_OBS there. The copy by position then swaps the two values.
  alterar(destino(), "ALTER TABLE REMISION_PROVEEDOR_DET ALTER COLUMN RPVD_DEVUELTO POSITION 20");
  modo("FACTURA");
  crear(kRem, 1);
  // A numeric text, so going down it can land in the numeric returned-quantity column as 7.5000.
  origen().execute("UPDATE REMISION_PROVEEDOR_DET SET RPVD_OBS = '7.5' WHERE REPR_ID = 8");
  const std::int64_t ev = anunciar(kRem);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows l = lineas(destino(), "REMISION_PROVEEDOR_DET", "REPR_ID", id_remision);
  ASSERT_EQ(l.size(), 1u);
  // Confirms the move: column 18 is now the observations on the target.
  ASSERT_EQ(l.columns()[18].name, "RPVD_OBS");
  if (subida()) {
    EXPECT_EQ(l.at(0, "RPVD_DEVUELTO").as_text(), "0.0000") << "reset by name";
    EXPECT_EQ(l.at(0, "RPVD_OBS"), Value::text("1.0000")) << "the source's column 18";
  } else {
    EXPECT_EQ(l.at(0, "RPVD_OBS"), Value::text("0")) << "reset by position";
    EXPECT_EQ(l.at(0, "RPVD_DEVUELTO").as_text(), "7.5000") << "the source's column 19";
  }
  EXPECT_FALSE(pendiente(origen(), ev));
}

// Unlike the invoice, the converted note takes its concept straight from REPR_CONC.
TEST_P(ComprasRemision, ConvertedNoteBecomesAnEntryWithAllItsLinesAndDiscounts) {
  modo("ENTRADA");
  crear(kRem, 3);
  const std::int64_t ev = anunciar(kRem);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows e = filas(destino(), "SELECT * FROM ENTRADAS");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at(0, "ENTR_ID"), Value::integer(id_entrada));
  // The note procedure never ran.
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_REMISION_PROVEEDOR"), id_remision - 1);
  EXPECT_EQ(e.at(0, "TIDO_COD"), Value::integer(11));
  EXPECT_EQ(e.at(0, "PREF_PRE"), Value::text("EC"));
  EXPECT_EQ(e.at(0, "ENTR_TIPOREF"), Value::integer(22));
  EXPECT_EQ(e.at(0, "ENTR_IDREF"), Value::integer(8));
  EXPECT_EQ(e.at(0, "ENTR_REFER"), Value::text("RP000456"));
  EXPECT_EQ(e.at(0, "NUMOK"), Value::text("N"));
  mapeadas(e, 0, remision(origen()), 0,
           {{"BODE_COD", "BODE_COD"},
            {"ENTR_NUMERO", "REPR_NUMERO"},
            {"ENTR_FECHA", "REPR_FECHA"},
            {"ENTR_CONC", "REPR_CONC"},
            {"ENTR_IMPTOS", "REPR_IMPTOS"},
            {"ENTR_NOMTERC", "TERC_NIT"},
            {"ENTR_ANULADO", "REPR_ANULADO"},
            {"ENTR_TRANSMIT", "REPR_TRANSMIT"},
            {"TERC_NIT", "TERC_NIT"},
            {"ENTR_USUARIO", "REPR_USUARIO"}});
  EXPECT_EQ(e.at(0, "ENTR_OBS").as_text(), "observaciones\nde la remision 8");
  EXPECT_EQ(e.at(0, "ENTR_ORDEN"), Value::text(""));
  EXPECT_EQ(e.at(0, "ENTR_ORDENID"), Value::integer(0));
  // REPR_HORA is left out, so the hour stays NULL.
  EXPECT_TRUE(e.at(0, "ENTR_HORA").is_null()) << "REPR_HORA is not mapped";
  EXPECT_TRUE(e.at(0, "ENTR_TOTAL").is_null());
  lineas_de_entrada(lineas(destino(), "ENTRADAS_DETALLE", "ENTR_ID", id_entrada),
                    lineas(origen(), "REMISION_PROVEEDOR_DET", "REPR_ID", 8), "RPVD", id_entrada);
  EXPECT_FALSE(pendiente(origen(), ev));

  // The concept follows the note's in both phases, new or existing.
  origen().execute("UPDATE REMISION_PROVEEDOR SET REPR_CONC = 'Corregida' WHERE REPR_ID = 8");
  // Queued again after the concept change.
  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  e = filas(destino(), "SELECT * FROM ENTRADAS");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at(0, "ENTR_ID"), Value::integer(id_entrada));
  // In either phase the refreshed entry takes the new concept.
  EXPECT_EQ(e.at(0, "ENTR_CONC"), Value::text("Corregida"));
  // All three lines, refreshed under the same entry.
  EXPECT_EQ(contar(destino(), "ENTRADAS_DETALLE"), 3);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// ---- type 24, purchase returns ---------------------------------------------------------------

class ComprasDevolucion : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasDevolucion, testing_support::ambas_fases(), nombre_fase);

// A converted return becomes an exit of type 12 whose concept is built from "DC" and the return's
// prefix and number in both phases; its lines carry no discount.
TEST_P(ComprasDevolucion, ConvertedReturnBecomesAnExitWithoutDiscounts) {
  modo("ENTRADA");
  crear(kDev, 2);
  const std::int64_t ev = anunciar(kDev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows s = filas(destino(), "SELECT * FROM SALIDAS");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.at(0, "SALI_ID"), Value::integer(id_salida));
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_SALIDAS"), id_salida);
  EXPECT_EQ(s.at(0, "TIDO_COD"), Value::integer(12));
  EXPECT_EQ(s.at(0, "PREF_PRE"), Value::text("EC"));
  // Unlike an invoice's entry, the exit's concept has the blank in both phases.
  EXPECT_EQ(s.at(0, "SALI_CONC"), Value::text("DC DP000789"));
  EXPECT_EQ(s.at(0, "SALI_REFER"), Value::text("DP000789"));
  EXPECT_EQ(s.at(0, "SALI_TIPOREF"), Value::integer(24));
  EXPECT_EQ(s.at(0, "SALI_IDREF"), Value::integer(9));
  // No reservation: empty text and id 0.
  EXPECT_EQ(s.at(0, "SALI_RESERVA"), Value::text(""));
  EXPECT_EQ(s.at(0, "SALI_RESEID"), Value::integer(0));
  EXPECT_EQ(s.at(0, "NUMOK"), Value::text("N"));
  mapeadas(s, 0, devolucion(origen()), 0,
           {{"BODE_COD", "BODE_COD"},
            {"SALI_NUMERO", "DVCO_NUMERO"},
            {"SALI_FECHA", "DVCO_FECHA"},
            {"SALI_IMPTOS", "DVCO_IMPTOS"},
            {"SALI_NOMTERC", "TERC_NIT"},
            {"SALI_ANULADO", "DVCO_ANULADO"},
            {"SALI_TRANSMIT", "DVCO_TRANSMIT"},
            {"TERC_NIT", "TERC_NIT"},
            {"SALI_USUARIO", "DVCO_USUARIO"}});
  EXPECT_EQ(s.at(0, "SALI_OBS").as_text(), "observaciones\nde la devolucion 9");
  EXPECT_TRUE(s.at(0, "SALI_TOTAL").is_null()) << "the return's total is not mapped";

  db::Rows l = lineas(destino(), "SALIDAS_DETALLE", "SALI_ID", id_salida);
  db::Rows lf = lineas(origen(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID", 9);
  ASSERT_EQ(l.size(), 2u);
  for (std::size_t i = 0; i < l.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(l.at(i, "SALI_ID"), Value::integer(id_salida));
    // The same line mapping as for entries, with the cost from DVCD_PRUNIT, but without the two
    // discount columns.
    mapeadas(l, i, lf, i,
             {{"SADE_ITEM", "DVCD_ITEM"},
              {"ARTI_COD", "ARTI_COD"},
              {"BODE_COD", "BODE_COD"},
              {"SADE_CANT", "DVCD_CANT"},
              {"SADE_UNIDAD", "DVCD_UNIDAD"},
              {"SADE_LOTE", "DVCD_LOTE"},
              {"SADE_FACTOR", "DVCD_FACTOR"},
              {"SADE_DESC", "DVCD_DESC"},
              {"SADE_OBS", "DVCD_OBS"},
              {"SADE_IVAPORC", "DVCD_IVAPORC"},
              {"SADE_IVAMONTO", "DVCD_IVAMONTO"},
              {"SADE_CONSUMO", "DVCD_CONSUMO"},
              {"SADE_CODBAR", "DVCD_CODBAR"},
              {"SADE_ANULADO", "DVCD_ANULADO"},
              {"SADE_COSTO", "DVCD_PRUNIT"},
              {"SADE_TOTAL", "DVCD_TOTAL"}});
    // The source has a discount, so the NULLs below come from the mapping, not from the data.
    EXPECT_EQ(lf.at(i, "DVCD_DTOPORC").as_text(), "5.0000");
    EXPECT_TRUE(l.at(i, "SADE_DTOPORC").is_null()) << "no discount is written";
    EXPECT_TRUE(l.at(i, "SADE_DTOMONTO").is_null());
  }
  EXPECT_FALSE(pendiente(origen(), ev));

  // A replay refreshes the same exit, NUMOK included, and keeps its concept.
  destino().execute("UPDATE SALIDAS SET NUMOK = 'S', SALI_TOTAL = 77 WHERE SALI_ID = " +
                    std::to_string(id_salida));
  // The source concept changes and item 1 goes; the exit's concept must not follow.
  origen().execute("UPDATE DEVOLUCIONES_COMPRAS SET DVCO_CONC = 'Corregida' WHERE DVCO_ID = 9");
  origen().execute("DELETE FROM DEVOLUCIONES_COMPRAS_DET WHERE DVCO_ID = 9 AND DVCD_ITEM = 1");
  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  s = filas(destino(), "SELECT * FROM SALIDAS");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.at(0, "SALI_ID"), Value::integer(id_salida));
  // Still built from the return's prefix and number.
  EXPECT_EQ(s.at(0, "SALI_CONC"), Value::text("DC DP000789"));
  EXPECT_EQ(s.at(0, "NUMOK"), Value::text("N"));
  // The target's own total survives.
  EXPECT_EQ(s.at(0, "SALI_TOTAL").as_text(), "77.00");
  l = lineas(destino(), "SALIDAS_DETALLE", "SALI_ID", id_salida);
  ASSERT_EQ(l.size(), 1u);
  // Only item 2 is left.
  EXPECT_EQ(l.at(0, "SADE_ITEM"), Value::integer(2));
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_SALIDAS"), id_salida);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// Same-table returns exist going up only; their new copies are re-linked to the
// target's copy of the returned invoice.
class ComprasDevolucionSubida : public ComprasBase {
 protected:
  // Sets the phase before SetUp runs; these tests run once, going up only.
  ComprasDevolucionSubida() { fase = Fase::Subida; }
};

// Going up, a same-table return keeps its lines exactly, column 18 included, unlike invoices and
// notes, whose returned quantity is cleared.
TEST_F(ComprasDevolucionSubida, SameTableReturnTakesTheTargetsIdAndKeepsItsLinesAsTheyAre) {
  modo("FACTURA");
  crear(kDev, 2);
  const std::int64_t ev = anunciar(kDev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = devolucion(destino());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.at(0, "DVCO_ID"), Value::integer(id_devolucion));
  EXPECT_EQ(valor_secuencia(destino(), "SEQ_DEVOLUCIONES_COMPRAS"), id_devolucion);
  mismas_columnas(h, 0, devolucion(origen()), 0, 1);
  EXPECT_EQ(h.at(0, "NUMOK"), Value::text("S"));
  // The header matches the source from column 1 on, so the source's FACTID is 0 too, and 0 means
  // no re-linking, as case 36 below shows.
  EXPECT_EQ(h.at(0, "DVCO_FACTID"), Value::integer(0));
  db::Rows l = lineas(destino(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID", id_devolucion);
  db::Rows lf = lineas(origen(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID", kDev.id);
  ASSERT_EQ(l.size(), 2u);
  for (std::size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l.at(i, 0), Value::integer(id_devolucion));
    mismas_columnas(l, i, lf, i, 1);  // column 18, the observations, included
  }
  EXPECT_EQ(contar(destino(), "SALIDAS"), 0);
  EXPECT_FALSE(pendiente(origen(), ev));
}

TEST_F(ComprasDevolucionSubida, NewReturnIsReLinkedToTheTargetsCopyOfTheReturnedInvoice) {
  modo("FACTURA");
  // The target's copies of the returned invoices, under ids of its own.
  insertar_factura_compra(destino(), 1500, "FCAB", "000123", 0);
  // Prefixes of four, two and no characters, each with a six-digit number.
  insertar_factura_compra(destino(), 1501, "FC", "000124", 0);
  insertar_factura_compra(destino(), 1502, "", "000125", 0);
  // One return per case: its source reference text and invoice id, and the FACTID expected on its
  // copy.
  struct Caso {
    std::int64_t id;
    const char* numero;
    std::optional<std::string> factura;
    std::optional<std::int64_t> factid;  // at the source
    std::optional<std::int64_t> esperado;
    const char* por_que;
  };
  // For example, "FCAB000123" splits into prefix FCAB and number 000123 and finds 1500, "FC000124"
  // into FC and 000124 and finds 1501, and "000125" into an empty prefix and 000125 and finds
  // 1502.
  const std::vector<Caso> casos{
      {31, "000001", "FCAB000123", 7, 1500, "ten characters: four of prefix, six of number"},
      {32, "000002", "FC000124", 8, 1501, "a shorter prefix"},
      {33, "000003", "000125", 9, 1502, "six characters: an empty prefix"},
      {34, "000004", "FCAB999999", 7, 0, "an invoice the target does not have"},
      {35, "000005", std::nullopt, 7, 0, "no reference: nothing to find"},
      {36, "000006", "FCAB000123", 0, 0, "no returned invoice: no lookup"},
      {37, "000007", "FCAB000123", std::nullopt, std::nullopt, "an empty id counts as none"},
  };
  std::vector<std::int64_t> eventos;
  for (const Caso& c : casos) {
    // Each return has one line, its reference text and its source invoice id.
    insertar_devolucion_compra(origen(), c.id, "DP", c.numero, 1, c.factura, c.factid);
    eventos.push_back(insertar_evento(origen(), {.compania = "002",
                                                 .tipo = 24,
                                                 .iddoc = c.id,
                                                 .pref = "DP",
                                                 .numero = c.numero,
                                                 .prefdest = kPrefDest}));
  }

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE(c.por_que);
    db::Rows h = devolucion(destino(), c.numero);
    ASSERT_EQ(h.size(), 1u);
    // NULL where esperado is empty, otherwise the target invoice's id or 0.
    EXPECT_EQ(h.at(0, "DVCO_FACTID"), c.esperado ? Value::integer(*c.esperado) : Value());
    // The reference text itself arrives unchanged.
    EXPECT_EQ(h.at(0, "DVCO_FACTURA"), c.factura ? Value::text(*c.factura) : Value());
    // Each copy has exactly its one line, under its own target id.
    EXPECT_EQ(
        contar(destino(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID = " + h.at(0, "DVCO_ID").as_text()),
        1);
    EXPECT_FALSE(pendiente(origen(), eventos[i]));
  }
  EXPECT_TRUE(errores_log().empty());
}

// A replay of a re-linked return must re-link again, since the source still holds invoice id 7.
TEST_F(ComprasDevolucionSubida, ReplacedReturnIsReLinkedToTheTargetsInvoice) {
  modo("FACTURA");
  insertar_factura_compra(destino(), 1500, "FCAB", "000123", 0);
  insertar_devolucion_compra(origen(), kDev.id, kDev.pref, kDev.numero, 1, "FCAB000123", 7);
  const std::int64_t ev = anunciar(kDev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  // After the first cycle the return points at 1500.
  ASSERT_EQ(devolucion(destino()).at(0, "DVCO_FACTID"), Value::integer(1500));

  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = devolucion(destino());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.at(0, "DVCO_ID"), Value::integer(id_devolucion));
  EXPECT_EQ(h.at(0, "DVCO_FACTID"), Value::integer(1500)) << "never the source database's id";
  EXPECT_FALSE(pendiente(origen(), ev));
}

// ---- documents without lines ------------------------------------------------------------------

class ComprasSinLineas : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasSinLineas, testing_support::ambas_fases(), nombre_fase);

// Zero-line documents arrive as headers alone in either mode, and no detail table gets a row.
TEST_P(ComprasSinLineas, DocumentsWithoutLinesArriveAsHeadersAlone) {
  crear(kFac, 0);
  crear(kRem, 0);
  crear(kDev, 0);
  // The mode only has to be in place before the cycle.
  modo("FACTURA");
  const std::vector<std::int64_t> eventos{anunciar(kFac), anunciar(kRem), anunciar(kDev)};
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(factura(destino()).size(), 1u);
  EXPECT_EQ(remision(destino()).size(), 1u);
  // Going down the return still becomes an exit.
  EXPECT_EQ(contar(destino(), subida() ? "DEVOLUCIONES_COMPRAS" : "SALIDAS"), 1);
  for (std::int64_t ev : eventos) EXPECT_FALSE(pendiente(origen(), ev));

  // Other documents, converted (the copies above keep their kind).
  modo("ENTRADA");
  // New ids and numbers, so the converted copies do not meet the earlier ones.
  const std::vector<Doc> otros{
      {21, 17, "CP", "000223"}, {22, 18, "RP", "000556"}, {24, 19, "DP", "000889"}};
  std::vector<std::int64_t> otros_eventos;
  for (const Doc& d : otros) {
    crear(d, 0);
    otros_eventos.push_back(anunciar(d));
  }
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // Both entries, one from invoice 17 and one from note 18.
  EXPECT_EQ(contar(destino(), "ENTRADAS", "ENTR_TIPOREF IN (21, 22)"), 2);
  EXPECT_EQ(contar(destino(), "SALIDAS", "SALI_TIPOREF = 24 AND SALI_IDREF = 19"), 1);
  // Not a single line anywhere, from either mode.
  for (const char* tabla : {"FACTURAS_COMPRAS_DETALLE", "REMISION_PROVEEDOR_DET",
                            "DEVOLUCIONES_COMPRAS_DET", "ENTRADAS_DETALLE", "SALIDAS_DETALLE"})
    EXPECT_EQ(contar(destino(), tabla), 0) << tabla;
  for (std::int64_t ev : otros_eventos) EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

// ---- delete and annul ----------------------------------------------------------------------

class ComprasBorrarAnular : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasBorrarAnular, testing_support::ambas_fases(), nombre_fase);

// Delete and annul find nothing among these look-alikes, so every table stays as it was, row for
// row, in both modes, and every event is stamped without an error.
TEST_P(ComprasBorrarAnular, DeleteAndAnnulOfAbsentDocumentsStampAndChangeNothing) {
  // The target holds look-alikes only: other numbers, other destination prefixes.
  insertar_factura_compra(destino(), 60, "CP", "000999", 1);
  insertar_remision_proveedor(destino(), 61, "RP", "000999", 1);
  insertar_devolucion_compra(destino(), 62, "DP", "000999", 1);
  // Entries carrying the invoice's and the note's back-references, but under prefix XX instead of
  // EC.
  insertar_entrada(destino(), 63, "XX", "000123", 1);
  destino().execute("UPDATE ENTRADAS SET ENTR_TIPOREF = 21, ENTR_IDREF = 7 WHERE ENTR_ID = 63");
  insertar_entrada(destino(), 64, "XX", "000456", 1);
  destino().execute("UPDATE ENTRADAS SET ENTR_TIPOREF = 22, ENTR_IDREF = 8 WHERE ENTR_ID = 64");
  // An exit pointing back at return 9, also under XX.
  insertar_salida(destino(), 65, "XX", "000789", 24, 9, 1);
  // The sources exist but are not read.
  crear(kFac, 1);
  crear(kRem, 1);
  crear(kDev, 1);
  const std::vector<std::string> tablas{"FACTURAS_COMPRA",
                                        "FACTURAS_COMPRAS_DETALLE",
                                        "REMISION_PROVEEDOR",
                                        "REMISION_PROVEEDOR_DET",
                                        "DEVOLUCIONES_COMPRAS",
                                        "DEVOLUCIONES_COMPRAS_DET",
                                        "ENTRADAS",
                                        "ENTRADAS_DETALLE",
                                        "SALIDAS",
                                        "SALIDAS_DETALLE"};
  std::vector<db::Rows> antes;
  // A snapshot of all ten target tables.
  for (const std::string& t : tablas) antes.push_back(todo(destino(), t));

  // Runs once in each mode, with fresh events each time.
  for (const char* valor : {"FACTURA", "ENTRADA"}) {
    SCOPED_TRACE(valor);
    modo(valor);
    std::vector<std::int64_t> eventos;
    // Six events per mode: a delete and an annul for each document.
    for (const Doc* d : {&kFac, &kRem, &kDev})
      for (const char* oper : {"D", "A"}) eventos.push_back(anunciar(*d, oper));

    ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

    for (std::int64_t ev : eventos) EXPECT_FALSE(pendiente(origen(), ev));
    for (std::size_t i = 0; i < tablas.size(); ++i) {
      SCOPED_TRACE(tablas[i]);
      // Each table, row for row, as before.
      mismas_filas(todo(destino(), tablas[i]), antes[i]);
    }
  }
  EXPECT_TRUE(errores_log().empty());
}

// Converted copies are found by prefix EC, type, source id and REFER together; a row that differs
// in any one of these stays.
TEST_P(ComprasBorrarAnular, ConvertedCopiesAreFoundByTheirBackReference) {
  modo("ENTRADA");
  // The entry of invoice 7 under the destination prefix, and three that differ in one
  // part of the back-reference each.
  const std::vector<std::tuple<std::int64_t, const char*, int, int>> entradas{
      {70, "EC", 21, 7}, {71, "XX", 21, 7}, {72, "EC", 22, 7}, {73, "EC", 21, 8}};
  // Entries 71 to 73 each differ from 70 in prefix, type or source id; all carry REFER CP000123.
  for (const auto& [id, pref, tiporef, idref] : entradas) {
    insertar_entrada(destino(), id, pref, "000123", 1);
    destino().execute("UPDATE ENTRADAS SET ENTR_TIPOREF = " + std::to_string(tiporef) +
                      ", ENTR_IDREF = " + std::to_string(idref) + ", ENTR_REFER = '" +
                      kFac.pref_numero() + "' WHERE ENTR_ID = " + std::to_string(id));
  }
  // The sender's prefix and number the conversion writes into REFER are part of it: the
  // same id from another sender (another REFER) is not this copy.
  insertar_entrada(destino(), 74, "EC", "000123", 1);
  destino().execute(
      "UPDATE ENTRADAS SET ENTR_TIPOREF = 21, ENTR_IDREF = 7, ENTR_REFER = "
      "'OT000123' WHERE ENTR_ID = 74");
  // Exit 80 matches the return in everything, 81 differs in prefix, and 82 gets another REFER
  // below.
  insertar_salida(destino(), 80, "EC", "000789", 24, 9, 2);
  insertar_salida(destino(), 81, "XX", "000789", 24, 9, 1);
  insertar_salida(destino(), 82, "EC", "000790", 24, 9, 1);
  destino().execute("UPDATE SALIDAS SET SALI_REFER = '" + kDev.pref_numero() +
                    "' WHERE SALI_ID IN (80, 81)");
  destino().execute("UPDATE SALIDAS SET SALI_REFER = 'OT000789' WHERE SALI_ID = 82");
  db::Rows antes = todo(destino(), "ENTRADAS");
  // Annuls the invoice and deletes the return.
  const std::int64_t anular = anunciar(kFac, "A"), borrar = anunciar(kDev, "D");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows despues = todo(destino(), "ENTRADAS");
  // The annul removed no entry.
  ASSERT_EQ(despues.size(), 5u);
  // Row 0 is entry 70, the only match.
  EXPECT_EQ(despues.at(0, "ENTR_ANULADO"), Value::text("S"));
  mismas_columnas(despues, 0, antes, 0, 0, {"ENTR_ANULADO"});
  // Entries 71 to 74 are unchanged.
  for (std::size_t i = 1; i < 5; ++i) mismas_columnas(despues, i, antes, i, 0);
  EXPECT_EQ(contar(destino(), "SALIDAS", "SALI_ID = 80"), 0);
  EXPECT_EQ(contar(destino(), "SALIDAS", "SALI_ID IN (81, 82)"), 2);
  EXPECT_EQ(contar(destino(), "SALIDAS_DETALLE", "SALI_ID = 80"), 2)
      << "the lines are left to the target";
  EXPECT_FALSE(pendiente(origen(), anular));
  EXPECT_FALSE(pendiente(origen(), borrar));
}

// Same-table copies match by prefix and number: invoice 60 is annulled, 61 with the next number is
// left alone, and note 62 is deleted.
TEST_P(ComprasBorrarAnular, SameTableCopiesAreFoundByPrefixAndNumber) {
  modo("FACTURA");
  insertar_factura_compra(destino(), 60, "CP", "000123", 1);
  insertar_factura_compra(destino(), 61, "CP", "000124", 1);
  insertar_remision_proveedor(destino(), 62, "RP", "000456", 2);
  db::Rows antes = todo(destino(), "FACTURAS_COMPRA");
  const std::int64_t anular = anunciar(kFac, "A"), borrar = anunciar(kRem, "D");

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows despues = todo(destino(), "FACTURAS_COMPRA");
  ASSERT_EQ(despues.size(), 2u);
  EXPECT_EQ(despues.at(0, "FACO_ANULADO"), Value::text("S"));
  mismas_columnas(despues, 0, antes, 0, 0, {"FACO_ANULADO"});
  mismas_columnas(despues, 1, antes, 1, 0);
  EXPECT_EQ(contar(destino(), "REMISION_PROVEEDOR"), 0);
  // Its two lines stay behind.
  EXPECT_EQ(contar(destino(), "REMISION_PROVEEDOR_DET", "REPR_ID = 62"), 2);
  EXPECT_FALSE(pendiente(origen(), anular));
  EXPECT_FALSE(pendiente(origen(), borrar));
}

// ---- the kind a copy keeps ---------------------------------------------------------------
//
// Each company's agent reads its own purchase mode, and either may copy a document first:
// the owner's going up, the addressee's going down. Here the mode changes between two
// copies of the same documents, as the other agent's setting would differ: the later
// copy, and a later delete, find the first whatever its kind, so each document exists
// once on the target.

class ComprasForma : public ComprasBase,
                     public ::testing::WithParamInterface<std::tuple<Fase, bool>> {
 protected:
  // The first parameter gives the phase, set in the constructor before SetUp.
  ComprasForma() { fase = std::get<0>(GetParam()); }
  // The second parameter picks the mode the first cycle uses.
  bool primero_factura() const { return std::get<1>(GetParam()); }

  // Headers and lines of `d` on the target, as the same document and as an inventory
  // movement.
  struct Copias {
    std::int64_t documento, lineas_documento, movimiento, lineas_movimiento;
  };
  // The same kind is counted by prefix and number and the movement by back-reference; for kDev
  // that is SALIDAS with SALI_TIPOREF = 24 AND SALI_IDREF = 9, and lines are counted through a
  // subquery on the matching headers.
  Copias copias(const Doc& d) {
    struct Tablas {
      const char *tabla, *pref, *numero, *detalle, *id;
    };
    // Any type other than 21 or 22 takes the return's tables.
    const Tablas t = d.tipo == 21   ? Tablas{"FACTURAS_COMPRA", "PREF_PRE", "FACO_NUMERO",
                                           "FACTURAS_COMPRAS_DETALLE", "FACO_ID"}
                     : d.tipo == 22 ? Tablas{"REMISION_PROVEEDOR", "PREF_PRE", "REPR_NUMERO",
                                             "REMISION_PROVEEDOR_DET", "REPR_ID"}
                                    : Tablas{"DEVOLUCIONES_COMPRAS", "PREF_PRE", "DVCO_NUMERO",
                                             "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID"};
    const std::string donde =
        std::string(t.pref) + " = '" + d.pref + "' AND " + t.numero + " = '" + d.numero + "'";
    const bool salida = d.tipo == 24;
    const std::string mov = salida ? "SALIDAS" : "ENTRADAS", col = salida ? "SALI" : "ENTR";
    const std::string ref = col + "_TIPOREF = " + std::to_string(d.tipo) + " AND " + col +
                            "_IDREF = " + std::to_string(d.id);
    return {contar(destino(), t.tabla, donde),
            contar(destino(), t.detalle,
                   std::string(t.id) + " IN (SELECT " + t.id + " FROM " + t.tabla + " WHERE " +
                       donde + ")"),
            contar(destino(), mov, ref),
            contar(destino(), mov + "_DETALLE",
                   col + "_ID IN (SELECT " + col + "_ID FROM " + mov + " WHERE " + ref + ")")};
  }
  // Whether the first copy of `d` is the document itself (else a movement).
  bool como_documento(const Doc& d) const {
    // Going down a return always converts, so even with FACTURA first, kDev going down counts as
    // an exit.
    return primero_factura() && (d.tipo != 24 || subida());
  }
};
// Four instances, each phase with each first mode, named by the phase plus _PrimeroFactura or
// _PrimeroEntrada.
INSTANTIATE_TEST_SUITE_P(Compras, ComprasForma,
                         ::testing::Combine(testing_support::ambas_fases(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Fase, bool>>& p) {
                           return testing_support::nombre_de(std::get<0>(p.param)) +
                                  (std::get<1>(p.param) ? "_PrimeroFactura" : "_PrimeroEntrada");
                         });

TEST_P(ComprasForma, ALaterCopyAndADeleteFindTheFirstCopyWhateverItsKind) {
  modo(primero_factura() ? "FACTURA" : "ENTRADA");
  const Doc docs[] = {kFac, kRem, kDev};
  std::vector<std::int64_t> eventos;
  for (const Doc& d : docs) {
    // Three lines each, so the later count of two shows the replay rewrote the first copy's lines.
    crear(d, 3);
    eventos.push_back(anunciar(d));
  }
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  // The documents lose their third line and the mode flips.
  origen().execute("DELETE FROM FACTURAS_COMPRAS_DETALLE WHERE FCDE_ITEM = 3");
  origen().execute("DELETE FROM REMISION_PROVEEDOR_DET WHERE RPVD_ITEM = 3");
  origen().execute("DELETE FROM DEVOLUCIONES_COMPRAS_DET WHERE DVCD_ITEM = 3");
  modo(primero_factura() ? "ENTRADA" : "FACTURA");
  // All three events replay under the flipped mode.
  for (std::int64_t ev : eventos) reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  for (const Doc& d : docs) {
    const Copias c = copias(d);
    const bool doc = como_documento(d);
    // One copy of each document, in the kind the first cycle chose, with two lines; the other kind
    // is empty.
    EXPECT_EQ(c.documento, doc ? 1 : 0) << d.tipo;
    EXPECT_EQ(c.lineas_documento, doc ? 2 : 0) << d.tipo;
    EXPECT_EQ(c.movimiento, doc ? 0 : 1) << d.tipo;
    EXPECT_EQ(c.lineas_movimiento, doc ? 0 : 2) << d.tipo;
  }
  for (std::int64_t ev : eventos) EXPECT_FALSE(pendiente(origen(), ev));

  // Deleted at the source: the copy goes, whatever its kind.
  std::vector<std::int64_t> borrados;
  // Delete events for all three, in one cycle.
  for (const Doc& d : docs) borrados.push_back(anunciar(d, "D"));
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  for (const Doc& d : docs) {
    const Copias c = copias(d);
    // Neither kind remains.
    EXPECT_EQ(c.documento + c.movimiento, 0) << d.tipo;
  }
  for (std::int64_t ev : borrados) EXPECT_FALSE(pendiente(origen(), ev));
  EXPECT_TRUE(errores_log().empty());
}

// Going down a return always becomes an exit; a return the owner's agent sent up as a
// return (its company in mode "FACTURA") is refreshed as that return instead.
class ComprasDevolucionDescarga : public ComprasBase {
 protected:
  // Sets the phase to going down before SetUp.
  ComprasDevolucionDescarga() { fase = Fase::Descarga; }
};

// The target already holds return 60 with the source's prefix and number and one line; no mode is
// set, yet the event refreshes that return instead of making an exit.
TEST_F(ComprasDevolucionDescarga, AReturnTheOwnerSentAsAReturnIsRefreshedAsOne) {
  insertar_devolucion_compra(destino(), 60, kDev.pref, kDev.numero, 1);
  crear(kDev, 2);
  const std::int64_t ev = anunciar(kDev);

  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(devolucion(destino()).size(), 1u);
  // Its lines are replaced by the source's two, under the target's id 60.
  EXPECT_EQ(contar(destino(), "DEVOLUCIONES_COMPRAS_DET", "DVCO_ID = 60"), 2);
  EXPECT_EQ(contar(destino(), "SALIDAS"), 0);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// ---- failures ----------------------------------------------------------------------------

class ComprasFallos : public Compras {};
INSTANTIATE_TEST_SUITE_P(Compras, ComprasFallos, testing_support::ambas_fases(), nombre_fase);

// A line the target refuses leaves the event pending with the error, and the partial copy is taken
// away by annulling the header and then deleting it.
TEST_P(ComprasFallos, RejectedInvoiceLineAnnulsTheHeaderBeforeDeletingIt) {
  // The target refuses a quantity of 2 and remembers how every deleted invoice looked.
  alterar(
      destino(),
      "ALTER TABLE FACTURAS_COMPRAS_DETALLE ADD CONSTRAINT CK_PRUEBA_CANT CHECK (FCDE_CANT <> 2)");
  // Records each deleted invoice's id and annulled flag through the trigger below.
  alterar(destino(), "CREATE TABLE PRUEBA_BORRADAS (FACO_ID INTEGER, FACO_ANULADO CHAR(1))");
  alterar(destino(),
          "CREATE TRIGGER PRUEBA_AL_BORRAR FOR FACTURAS_COMPRA AFTER DELETE AS BEGIN "
          "INSERT INTO PRUEBA_BORRADAS VALUES (OLD.FACO_ID, OLD.FACO_ANULADO); END");
  // And how many lines an invoice had when it was annulled (what reverses stock sees).
  alterar(destino(), "CREATE TABLE PRUEBA_ANULADAS (FACO_ID INTEGER, LINEAS INTEGER)");
  // Records how many lines an invoice had when it was marked annulled.
  alterar(destino(),
          "CREATE TRIGGER PRUEBA_AL_ANULAR FOR FACTURAS_COMPRA AFTER UPDATE AS BEGIN "
          "IF (NEW.FACO_ANULADO = 'S') THEN INSERT INTO PRUEBA_ANULADAS SELECT NEW.FACO_ID, "
          "COUNT(*) FROM FACTURAS_COMPRAS_DETALLE WHERE FACO_ID = NEW.FACO_ID; END");
  modo("FACTURA");
  crear(kFac, 3);
  const std::int64_t ev = anunciar(kFac);
  // Queued after the failing event, to show that the cycle moves on.
  const std::int64_t siguiente = otro_evento();

  // The failure does not stop the cycle.
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(contar(destino(), "FACTURAS_COMPRA"), 0) << "header undone";
  db::Rows borradas = filas(destino(), "SELECT * FROM PRUEBA_BORRADAS");
  ASSERT_EQ(borradas.size(), 1u);
  // The deleted header was the copy under id_factura.
  EXPECT_EQ(borradas.at(0, 0), Value::integer(id_factura));
  EXPECT_EQ(borradas.at(0, 1), Value::text("S")) << "annulled before it was deleted";
  EXPECT_EQ(filas(destino(), "SELECT LINEAS FROM PRUEBA_ANULADAS").at(0, 0), Value::integer(1))
      << "annulled while the line already written was still there";
  // The undo does not annul the source invoice.
  EXPECT_EQ(factura(origen()).at(0, "FACO_ANULADO"), Value::text("N"));
  // Line 1 was written before line 2 failed; the undo takes it away with the header.
  EXPECT_EQ(contar(destino(), "FACTURAS_COMPRAS_DETALLE"), 0);
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("CK_PRUEBA_CANT"), std::string::npos) << *error;
  // Exactly one log line, built from the event and the stored error.
  EXPECT_EQ(errores_log(), std::vector<std::string>{linea_error(kFac, "I", *error)});
  EXPECT_FALSE(pendiente(origen(), siguiente)) << "the next event proceeds";

  alterar(destino(), "ALTER TABLE FACTURAS_COMPRAS_DETALLE DROP CONSTRAINT CK_PRUEBA_CANT");
  // The still-pending event is retried without being queued again.
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows h = factura(destino());
  ASSERT_EQ(h.size(), 1u);
  // The failed attempt took id_factura, so the new header gets the next id.
  EXPECT_EQ(h.at(0, "FACO_ID"), Value::integer(id_factura + 1)) << "inserted afresh";
  EXPECT_EQ(h.at(0, "FACO_ANULADO"), Value::text("N"));
  EXPECT_EQ(lineas(destino(), "FACTURAS_COMPRAS_DETALLE", "FACO_ID", id_factura + 1).size(), 3u);
  EXPECT_FALSE(pendiente(origen(), ev));
}

// When a converted replay fails on a line, the exit already on the target is removed as well, and
// only the next cycle brings it back.
TEST_P(ComprasFallos, RejectedLineOfAConvertedReplayRemovesTheExitUntilTheNextCycle) {
  modo("ENTRADA");
  crear(kDev, 2);
  const std::int64_t ev = anunciar(kDev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);
  ASSERT_EQ(contar(destino(), "SALIDAS_DETALLE", "SALI_ID = " + std::to_string(id_salida)), 2);

  // Line 2 costs 2000.50: the target refuses it from now on.
  alterar(destino(),
          "ALTER TABLE SALIDAS_DETALLE ADD CONSTRAINT CK_PRUEBA_COSTO CHECK (SADE_COSTO < 2000)");
  reabrir(ev);
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  EXPECT_EQ(contar(destino(), "SALIDAS"), 0) << "the exit that was there is undone as well";
  EXPECT_EQ(contar(destino(), "SALIDAS_DETALLE"), 0)
      << "the old lines went with the replace, line 1 with the undo";
  EXPECT_TRUE(pendiente(origen(), ev));
  std::optional<std::string> error = error_de(origen(), ev);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("CK_PRUEBA_COSTO"), std::string::npos) << *error;
  // One log line, for the return's event.
  EXPECT_EQ(errores_log(), std::vector<std::string>{linea_error(kDev, "I", *error)});

  alterar(destino(), "ALTER TABLE SALIDAS_DETALLE DROP CONSTRAINT CK_PRUEBA_COSTO");
  ASSERT_EQ(ciclo.ejecutar(), Resultado::Completo);

  db::Rows s = filas(destino(), "SELECT * FROM SALIDAS");
  ASSERT_EQ(s.size(), 1u);
  // The first exit took id_salida and was undone, so the retry's new header gets the next id.
  EXPECT_EQ(s.at(0, "SALI_ID"), Value::integer(id_salida + 1)) << "inserted under a new id";
  // The concept is again built from the return's prefix and number.
  EXPECT_EQ(s.at(0, "SALI_CONC"), Value::text("DC DP000789"));
  EXPECT_EQ(lineas(destino(), "SALIDAS_DETALLE", "SALI_ID", id_salida + 1).size(), 2u);
  EXPECT_FALSE(pendiente(origen(), ev));
}
