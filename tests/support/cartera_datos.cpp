/*
 * Builds receivables, cash and bank rows in Firebird test databases and implements the Tesoreria
 * fixture's methods. Values are bound through "?" parameters, while table and column names are
 * spliced as text. insertar_documento assembles a header's columns, fills the remaining
 * fixed-point ones and hands them to insertar_fila. insertar_linea fills a detail row after
 * reading the table's column types from an empty query. insertar_aplicable creates missing bare
 * tables on demand. Events are written on origen(), while sequence changes go to destino().
 */
#include "support/cartera_datos.h"

#include <map>

namespace testing_support {
namespace {

using db::Value;

// Copies the view into an owned string before wrapping it as a text value.
Value txt(std::string_view s) { return Value::text(std::string(s)); }

// The customer and supplier documents an application or a cash document can point at:
// table, id column, number column. 31 and 33 belong to the sales tables; a bare
// version of them is created when the database has none.
struct Aplicable {
  const char* tabla;
  const char* id;
  const char* numero;
};
// Looked up with map::at, so a code not listed here makes insertar_aplicable throw
// std::out_of_range before touching the database.
const std::map<int, Aplicable> kAplicables{
    {21, {"FACTURAS_COMPRA", "FACO_ID", "FACO_NUMERO"}},
    {24, {"DEVOLUCIONES_COMPRAS", "DVCO_ID", "DVCO_NUMERO"}},
    {31, {"FACTURAS", "FACT_ID", "FACT_NUMERO"}},
    {33, {"DEVOLUCIONES_VENTAS", "DEVT_ID", "DEVT_NUMERO"}},
    {41, {"NOTAS_DEBITO_CLIENTES", "NDCL_ID", "NDCL_NUMERO"}},
    {42, {"NOTAS_CREDITO_CLIENTES", "NCCL_ID", "NCCL_NUMERO"}},
    {45, {"ANTICIPOS_CLIENTE", "ANCL_ID", "ANCL_NUMERO"}},
    {51, {"NOTAS_DEBITO_PROVEEDOR", "NDPR_ID", "NDPR_NUMERO"}},
    {52, {"NOTAS_CREDITO_PROVEEDOR", "NCPR_ID", "NCPR_NUMERO"}},
    {55, {"ANTICIPOS_PROVEEDOR", "ANPR_ID", "ANPR_NUMERO"}},
    {11, {"ENTRADAS", "ENTR_ID", "ENTR_NUMERO"}},
};

// A non-empty result means the table exists. The name is compared as given, so it must match the
// stored name's case, as the upper-case names in kAplicables do.
bool existe_tabla(db::Connection& c, std::string_view tabla) {
  return !c.query("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + std::string(tabla) +
                  "'")
              .empty();
}

}  // namespace

// Names and markers are built in step, so the nth "?" binds the nth value. The first entry gets no
// leading comma.
void insertar_fila(db::Connection& c, std::string_view tabla, const Columnas& columnas) {
  std::string nombres, marcas;
  std::vector<Value> valores;
  for (const auto& [nombre, valor] : columnas) {
    nombres += (nombres.empty() ? "" : ", ") + nombre;
    marcas += marcas.empty() ? "?" : ", ?";
    valores.push_back(valor);
  }
  c.execute("INSERT INTO " + std::string(tabla) + " (" + nombres + ") VALUES (" + marcas + ")",
            valores);
}

// There is no column list, so the number and order of `valores` must match the table's columns
// exactly.
void insertar_valores(db::Connection& c, std::string_view tabla,
                      const std::vector<Value>& valores) {
  std::string marcas;
  for (std::size_t i = 0; i < valores.size(); ++i) marcas += i ? ", ?" : "?";
  c.execute("INSERT INTO " + std::string(tabla) + " VALUES (" + marcas + ")", valores);
}

// `primeras` is taken by value and extended. Column types come from a query that matches no rows,
// so it only yields metadata.
void insertar_linea(db::Connection& c, std::string_view tabla, std::vector<Value> primeras) {
  const std::vector<db::Column> cols =
      c.query("SELECT * FROM " + std::string(tabla) + " WHERE 1 = 0").columns();
  // The item is the second given value read as an integer, or 0 when fewer than two values are
  // given.
  const std::int64_t item = primeras.size() > 1 ? primeras[1].as_integer() : 0;
  for (std::size_t i = primeras.size(); i < cols.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    const db::Column& col = cols[i];
    // Worked example for item 2 at position 5: an integer becomes 25, a fixed-point value 205 at
    // scale -2 (2.05), a text "c5". Any other type gets the date 2026-12-05.
    if (col.is_integer())
      primeras.push_back(Value::integer(10 * item + n));
    else if (col.is_fixed())
      primeras.push_back(Value::fixed(100 * item + n, -2));
    else if (col.is_text())
      primeras.push_back(Value::text("c" + std::to_string(i)));
    else
      primeras.push_back(Value::date({2026, 12, 5}));
  }
  insertar_valores(c, tabla, primeras);
}

void insertar_documento(db::Connection& c, const TablaDoc& t, std::int64_t id,
                        std::string_view pref, std::string_view numero, const Columnas& extra) {
  const std::string p = t.p;
  Columnas cols{{p + "_ID", Value::integer(id)},
                {"TIDO_COD", Value::integer(t.tipo)},
                {t.prefijo, txt(pref)},
                {t.numero, txt(numero)},
                {p + "_FECHA", Value::date({2026, 12, 5})},
                {p + "_CONC", txt(std::string(t.tabla) + " " + std::to_string(id))},
                {p + "_VALOR", Value::fixed(123456 + 100 * id, -2)},
                {p + "_ANULADO", txt("N")},
                {p + "_TRANSMIT", txt("S")},
                {p + "_USUARIO", txt("TESORERO")},
                {p + "_FECHAREG", Value::timestamp({{2026, 12, 5}, {10, 30, 0, 0}})}};
  if (t.tercero) cols.push_back({"TERC_NIT", txt("900123456")});
  cols.insert(cols.end(), extra.begin(), extra.end());
  // Every other amount is filled too: a NULL amount arrives as 0.
  std::int64_t n = 0;
  // Adds every fixed-point column not yet named, in table order, each with its own value. For id 3
  // these are 30.01, 30.02 and so on. Names match only on exact text.
  const db::Rows vacia = c.query("SELECT * FROM " + std::string(t.tabla) + " WHERE 1 = 0");
  for (const db::Column& col : vacia.columns()) {
    bool dado = false;
    for (const auto& [nombre, valor] : cols) dado = dado || nombre == col.name;
    if (!dado && col.is_fixed()) cols.push_back({col.name, Value::fixed(1000 * id + ++n, -2)});
  }
  insertar_fila(c, t.tabla, cols);
}

void insertar_aplicable(db::Connection& c, int tipo, std::int64_t id, std::string_view pref,
                        std::string_view numero) {
  const Aplicable& a = kAplicables.at(tipo);
  // When the table is absent it creates a bare three-column one, with the id as INTEGER NOT NULL,
  // then PREF_PRE and the number as VARCHAR.
  if (!existe_tabla(c, a.tabla))
    c.execute("CREATE TABLE " + std::string(a.tabla) + " (" + a.id + " INTEGER NOT NULL, " +
              "PREF_PRE VARCHAR(4), " + a.numero + " VARCHAR(8))");
  insertar_fila(c, a.tabla,
                {{a.id, Value::integer(id)}, {"PREF_PRE", txt(pref)}, {a.numero, txt(numero)}});
}

db::Rows todo(db::Connection& c, std::string_view tabla) {
  return c.query("SELECT * FROM " + std::string(tabla) + " ORDER BY 1, 2");
}

// The first column's name is taken as the header id, so the detail table must start with it. ORDER
// BY 2 sorts by the item column that follows it.
db::Rows lineas_doc(db::Connection& c, std::string_view tabla, std::int64_t id) {
  const std::string t(tabla);
  const std::string id_col = c.query("SELECT * FROM " + t + " WHERE 1 = 0").columns().at(0).name;
  return c.query("SELECT * FROM " + t + " WHERE " + id_col + " = " + std::to_string(id) +
                 " ORDER BY 2");
}

// An empty `cuenta` leaves out the CUBA_COD filter. Bank documents pass an account because prefix
// and number alone may match more than one header.
db::Rows documento(db::Connection& c, const TablaDoc& t, std::string_view pref,
                   std::string_view numero, std::string_view cuenta) {
  std::string sql = "SELECT * FROM " + std::string(t.tabla) + " WHERE " + t.prefijo + " = ? AND " +
                    t.numero + " = ?";
  std::vector<Value> v{txt(pref), txt(numero)};
  if (!cuenta.empty()) {
    sql += " AND CUBA_COD = ?";
    v.push_back(txt(cuenta));
  }
  return c.query(sql, v);
}

// `desde` skips leading columns; desde 1, for instance, ignores ids that differ between the two
// sides.
void mismas_filas(const db::Rows& a, const db::Rows& b, std::size_t desde) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) mismas_columnas(a, r, b, r, desde);
}

// alterar disconnects the open connections before the DDL runs. The current value is then read
// without advancing it, and one is added to give the id the procedure draws next.
std::int64_t Tesoreria::reiniciar(const TablaDoc& t, int desde) {
  alterar(destino(),
          "ALTER SEQUENCE " + std::string(t.secuencia) + " RESTART WITH " + std::to_string(desde));
  return valor_secuencia(destino(), t.secuencia) + 1;
}

std::int64_t Tesoreria::anunciar(int tipo, std::int64_t iddoc, std::string_view pref,
                                 std::string_view numero, std::string_view oper,
                                 std::string_view codigo) {
  // Each call takes the next minute, so events register at 08:00, 08:01 and so on in call order.
  // The counter restarts at 0 with each fixture.
  const int m = minuto_++;
  return insertar_evento(origen(), {.compania = compania_destino(),
                                    .tipo = tipo,
                                    .iddoc = iddoc,
                                    .pref = std::string(pref),
                                    .numero = std::string(numero),
                                    .codigo = std::string(codigo),
                                    .horareg = db::Time{8, m, 0, 0},
                                    .oper = std::string(oper)});
}

// Unlike EscenarioMaestro::reabrir, this also clears RPEV_ERROR, so an event that failed is queued
// again with no error left on it.
void Tesoreria::reabrir(std::int64_t ev) {
  origen().execute(
      "UPDATE REPLICA_EVENTOS SET RPEV_FECREP = NULL, RPEV_HORAREP = NULL, RPEV_ERROR = NULL "
      "WHERE RPEV_ID = " +
      std::to_string(ev));
}

}  // namespace testing_support
