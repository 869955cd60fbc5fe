/*
 * Builds the article master-data cases for replication scenario tests and inserts their rows. Each
 * row is an INSERT template whose "{v}" markers con_version replaces with a version number, so the
 * same row written at two versions differs in every non-key column. The cases live in one
 * function-local static vector that caso_articulo searches by code. insertar_caso,
 * insertar_articulo and insertar_precio each substitute the version before executing on the given
 * connection. Text keys hold a quote, which the SQL literals double, as in 'AR''01'.
 */
#include "support/articulos_datos.h"

#include <stdexcept>
#include <utility>

#include "engine/sql.h"

namespace testing_support {
namespace {

// Every "{v}" of `sql` becomes the version.
std::string con_version(std::string sql, int version) {
  // The version's decimal digits replace each marker. For example, version 2 turns "'G{v}'" into
  // "'G2'" and "{v}500.25" into "2500.25". Version 12 widens the same number to "12500.25".
  const std::string v = std::to_string(version);
  // The next search starts at i, which now points at the inserted digits. Digits can never form
  // "{v}", so the search moves past them to the next marker.
  for (std::size_t i = sql.find("{v}"); i != std::string::npos; i = sql.find("{v}", i))
    sql.replace(i, 3, v);
  // `sql` was taken by value, so the caller's template keeps its markers and can be reused for
  // another version.
  return sql;
}

// The columns of ARTICULO in table order and the value each takes in version {v}.
const std::vector<std::pair<const char*, const char*>> kArticulo{
    {"ARTI_DES", "'Articulo {v}'"},
    {"GRUP_COD", "'G{v}'"},
    {"SUBG_COD", "'S{v}'"},
    {"MARC_COD", "'M{v}'"},
    {"FABR_COD", "'F{v}'"},
    {"ARTI_DESVAR", "'{v}'"},
    {"ARTI_TIPO", "'{v}'"},
    {"ARTI_EXIST", "'{v}'"},
    {"ARTI_FECHA", "'2026-0{v}-15'"},
    {"ARTI_UNIDAD", "'UND{v}'"},
    {"ARTI_PRECIO", "{v}500.25"},
    {"ARTI_CONSUMO", "{v}0.5"},
    {"ARTI_IMPBA", "{v}9"},
    {"ARTI_IMPUP", "{v}.5"},
    {"ARTI_ISVTA", "'{v}'"},
    {"ARTI_IMPOTRO", "{v}.25"},
    {"ARTI_PESO", "{v}.125"},
    {"ARTI_ANCHO", "{v}0.1"},
    {"ARTI_ALTO", "{v}1.2"},
    {"ARTI_LARGO", "{v}2.3"},
    {"ARTI_OBS", "'Observacion {v}'"},
    {"ARTI_FOTO", "'foto {v}'"},
    {"ARTI_PESOAUTO", "'{v}'"},
    {"ARTI_DECIMALES", "{v}"},
    {"ARTI_IMPLABF", "'{v}'"},
    {"ARTI_VIDAUTIL", "{v}80"},
    {"ARTI_UNIPVTA", "'CAJA{v}'"},
    {"ARTI_MAX", "{v}00"},
    {"ARTI_MIN", "{v}"},
    {"ARTI_DIAS", "{v}5"},
    {"ESAR_COD", "'E{v}'"},
    {"ARTI_USUARIO", "'USUARIO{v}'"},
    {"TAIV_COD", "'I{v}'"},
    {"ARTI_CLASE", "'{v}'"},
    {"ARTI_DIANALIS", "{v}0"},
    {"ARTI_DESCORTA", "'Corto {v}'"},
    {"ARTI_PRODCANT", "{v}.75"},
    {"ARTI_CICLO", "{v}"},
    {"ARTI_TIENDA", "'{v}'"},
    {"ARTI_ENSAMBLE", "'{v}'"},
    {"ARTI_VALORBONO", "{v}000.5"},
    {"ARTI_MERMA", "{v}.1"},
    {"ARTI_SOBRANTE", "'{v}'"},
    {"ARTI_PORCSOBR", "{v}.2"},
    {"ARTI_DEC2799", "'{v}'"},
    {"ARTI_TERCERO", "'90012345{v}'"},
    {"ARTI_INVIMA", "'INV-{v}'"},
    {"ARTI_INVIMAV", "'INVV-{v}'"},
    {"ARTI_INALC", "'{v}'"},
    {"ARTI_DTOMAX", "'{v}'"},
    {"ARTI_CUM", "'CUM-{v}'"},
    {"ARTI_POSARANCEL", "'3004.{v}0'"},
    {"ARTI_REUSOB", "'{v}'"},
    {"ARTI_MERMAENT", "'{v}'"},
    {"ARTI_MERMAPOR", "'{v}'"},
    {"ARTI_SOBTOT", "'{v}'"},
    {"ARTI_URL", "'https://tienda.example/a{v}'"},
    {"ARTI_MINDIAS", "{v}"},
    {"ARTI_MAXDIAS", "{v}0"},
    {"ARTI_NIVINS", "{v}"},
    {"ARTI_ENVASE", "'Envase {v}'"},
    {"ARTI_COSTOPROM", "{v}234.5"},
    {"ARTI_FECULTCOMPRA", "'2026-1{v}-01'"},
};

// The INSERT of an article with every column; `codigo` is an SQL literal.
std::string sql_articulo(const std::string& codigo) {
  // ARTI_COD always comes first. `codigo` is spliced as given, so it must already be an SQL
  // literal such as kArt or "'AR02'".
  std::string cols = "ARTI_COD", vals = codigo;
  // Each pair appends to both lists with the same separator, so the nth name lines up with the nth
  // value in kArticulo's table order.
  for (const auto& [c, v] : kArticulo) {
    cols += std::string(", ") + c;
    vals += std::string(", ") + v;
  }
  // The result still holds its "{v}" markers. insertar_articulo and insertar_caso replace them per
  // version, while the neighbour of case 101 is substituted once with version 1 when the cases are
  // built.
  return "INSERT INTO ARTICULO (" + cols + ") VALUES (" + vals + ")";
}

// Both name the key AR'01 with its quote doubled, the same key the cases carry unquoted in
// .codigo.
const std::string kArt = "'AR''01'";
const std::string kDondeArt = "ARTI_COD = 'AR''01'";

}  // namespace

void mismas_filas(const db::Rows& a, const db::Rows& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) mismas_columnas(a, r, b, r, 0);
}

// `salvo` defaults to npos, so every row is inserted. Any valid index skips exactly that row: for
// the Contabilidad case, salvo 1 inserts only warehouses '01' and '03'. Rows run in vector order,
// each after version substitution.
void insertar_caso(db::Connection& c, const CasoMaestro& caso, int version, std::size_t salvo) {
  for (std::size_t i = 0; i < caso.filas.size(); ++i)
    if (i != salvo) c.execute(con_version(caso.filas[i], version));
}

// The code goes through db::quoted rather than being spliced raw. Version substitution then runs
// over the whole statement, the quoted key included.
void insertar_articulo(db::Connection& c, std::string_view codigo, int version) {
  c.execute(con_version(sql_articulo(db::quoted(codigo)), version));
}

// The statement has no column list, so values must follow PRECIOS_ARTICULO's column order: list
// first, article second. With version 3 the first amount is 3000.25 and the stamp is '2026-03-01
// 08:00:00'. The date literals form a two-digit month only for single-digit versions.
void insertar_precio(db::Connection& c, int lista, std::string_view articulo, int version) {
  c.execute(con_version(
      "INSERT INTO PRECIOS_ARTICULO VALUES (" + std::to_string(lista) + ", " +
          db::quoted(articulo) +
          ", {v}000.25, {v}.5, {v}.75, '{v}', {v}0.5, {v}.1, {v}00.5, {v}, {v}.2, NULL, {v}.3, "
          "{v}, '{v}', 'USUARIO{v}', '2026-0{v}-01 08:00:00')",
      version));
}

const std::vector<CasoMaestro>& casos_articulos() {
  // The vector is built on the first call and kept for the process, so references from
  // caso_articulo stay valid. .filas keep their markers, while each .vecina is literal and
  // identical across versions. It shares the first table but differs in a key (AR02, list 3, item
  // 1, warehouse 3, id 41, ...), so a test can check it is left alone. Only 101 and 126 set
  // por_nombre, and only Contabilidad leaves .borra empty.
  static const std::vector<CasoMaestro> casos{
      {.tipo = 101,
       .nombre = "Articulo",
       .borra = "D",
       .codigo = "AR'01",
       .tablas = {{"ARTICULO", kDondeArt}},
       .filas = {sql_articulo(kArt)},
       .vecina = con_version(sql_articulo("'AR02'"), 1),
       .por_nombre = true},
      {.tipo = 124,
       .nombre = "Unidad",
       .borra = "D",
       .codigo = "AR'01",
       .datos = "CA'JA",
       .tablas = {{"UNIDAD_ARTICULO", kDondeArt + " AND UNAR_UNIDAD = 'CA''JA'"}},
       .filas = {"INSERT INTO UNIDAD_ARTICULO VALUES (" + kArt +
                 ", 'CA''JA', 1{v}, {v}200.5, {v}.25, '{v}', 'N')"},
       .vecina = "INSERT INTO UNIDAD_ARTICULO VALUES (" + kArt + ", 'UND', 1, 100, 0.1, 'S', 'S')"},
      {.tipo = 125,
       .nombre = "Barras",
       .borra = "D",
       .codigo = "AR'01",
       .datos = "7701'234",
       .tablas = {{"BARRAS_ARTICULO", kDondeArt + " AND COBA_COD = '7701''234'"}},
       .filas = {"INSERT INTO BARRAS_ARTICULO VALUES (" + kArt +
                 ", '7701''234', 'UND{v}', {v}, '{v}')"},
       .vecina = "INSERT INTO BARRAS_ARTICULO VALUES (" + kArt + ", '7709999', 'UND', 1, 'S')"},
      {.tipo = 126,
       .nombre = "Precio",
       .borra = "D",
       .codigo = "AR'01",
       .iddoc = 2,
       .tablas = {{"PRECIOS_ARTICULO", kDondeArt + " AND LIPR_COD = 2"}},
       .filas = {"INSERT INTO PRECIOS_ARTICULO (LIPR_COD, ARTI_COD, PRAR_FIJO) VALUES (2, " + kArt +
                 ", {v}000)"},
       .vecina = "INSERT INTO PRECIOS_ARTICULO (LIPR_COD, ARTI_COD, PRAR_FIJO) VALUES (3, " + kArt +
                 ", 5)",
       .por_nombre = true},
      // Three warehouses of one article: a set of rows, each found by its own warehouse.
      {.tipo = 127,
       .nombre = "Contabilidad",
       .codigo = "AR'01",
       .tablas = {{"CONTABIL_ARTICULO", kDondeArt}},
       .filas = {"INSERT INTO CONTABIL_ARTICULO VALUES (" + kArt +
                     ", '01', '1435{v}1', '6135{v}1', '4135{v}1', '4175{v}1', '1435{v}9', "
                     "'2408{v}1', '2408{v}2', 'C{v}')",
                 "INSERT INTO CONTABIL_ARTICULO VALUES (" + kArt +
                     ", '02', '1435{v}2', '6135{v}2', '4135{v}2', '4175{v}2', '1435{v}9', "
                     "'2408{v}1', '2408{v}2', 'C{v}')",
                 "INSERT INTO CONTABIL_ARTICULO VALUES (" + kArt +
                     ", '03', '1435{v}3', '6135{v}3', '4135{v}3', '4175{v}3', '1435{v}9', "
                     "'2408{v}1', '2408{v}2', 'C{v}')"},
       .vecina = "INSERT INTO CONTABIL_ARTICULO VALUES ('AR02', '01', '143501', '613501', "
                 "'413501', '417501', '143509', '240801', '240802', 'C')"},
      {.tipo = 128,
       .nombre = "Producto",
       .borra = "D",
       .codigo = "AR'01",
       .iddoc = 2,
       .tablas = {{"ARTICULOS_PRODUCTO", kDondeArt + " AND ARPR_ITEM = 2"}},
       .filas = {"INSERT INTO ARTICULOS_PRODUCTO VALUES (" + kArt +
                 ", 2, 'COMP{v}', {v}.5, 'UND{v}', {v}10.25, 'Componente {v}')"},
       .vecina = "INSERT INTO ARTICULOS_PRODUCTO VALUES (" + kArt +
                 ", 1, 'COMP', 1, 'UND', 10, 'Otro componente')"},
      {.tipo = 129,
       .nombre = "Marca",
       .borra = "D",
       .codigo = "MA'1",
       .tablas = {{"MARCAS", "MARC_COD = 'MA''1'"}},
       .filas = {"INSERT INTO MARCAS VALUES ('MA''1', 'Marca {v}', '{v}')"},
       .vecina = "INSERT INTO MARCAS VALUES ('MA2', 'Otra marca', 'S')"},
      {.tipo = 149,
       .nombre = "Fabricante",
       .borra = "D",
       .codigo = "FA'1",
       .tablas = {{"FABRICANTES", "FABR_COD = 'FA''1'"}},
       .filas = {"INSERT INTO FABRICANTES VALUES ('FA''1', 'Fabricante {v}', '90000000{v}', "
                 "'Pais {v}')"},
       .vecina = "INSERT INTO FABRICANTES VALUES ('FA2', 'Otro fabricante', NULL, NULL)"},
      {.tipo = 201,
       .nombre = "Grupo",
       .borra = "D",
       .codigo = "G'1",
       .tablas = {{"GRUPO", "GRUP_COD = 'G''1'"}},
       .filas = {"INSERT INTO GRUPO VALUES ('G''1', 'Grupo {v}', {v}0.5, '{v}')"},
       .vecina = "INSERT INTO GRUPO VALUES ('G2', 'Otro grupo', 1, 'S')"},
      {.tipo = 202,
       .nombre = "Subgrupo",
       .borra = "D",
       .codigo = "G'1|S'1",
       .tablas = {{"SUBGRUPO", "GRUP_COD = 'G''1' AND SUBG_COD = 'S''1'"}},
       .filas = {"INSERT INTO SUBGRUPO VALUES ('G''1', 'S''1', 'Subgrupo {v}', {v}.5, '{v}')"},
       .vecina = "INSERT INTO SUBGRUPO VALUES ('G''1', 'S2', 'Otro subgrupo', 1, 'S')"},
      {.tipo = 203,
       .nombre = "ArticuloSucursal",
       .borra = "D",
       .codigo = "AR'01",
       .iddoc = 2,
       .tablas = {{"ARTICULOS_SUCURSAL", kDondeArt + " AND SUCU_ID = 2"}},
       .filas = {"INSERT INTO ARTICULOS_SUCURSAL VALUES (" + kArt +
                 ", 2, {v}900, {v}, {v}00, 'P{v}-E3', '{v}')"},
       .vecina = "INSERT INTO ARTICULOS_SUCURSAL VALUES (" + kArt + ", 3, 900, 1, 100, 'P', 'S')"},
      {.tipo = 229,
       .nombre = "Descuento",
       .borra = "D",
       .iddoc = 40,
       .tablas = {{"DESCUENTOS_PRECIOS", "DCTP_ID = 40"}},
       .filas = {"INSERT INTO DESCUENTOS_PRECIOS VALUES (40, 'Descuento {v}', '2026-0{v}-01', "
                 "'2026-0{v}-28', {v}.5, {v}, {v}, '{v}')"},
       .vecina = "INSERT INTO DESCUENTOS_PRECIOS VALUES (41, 'Otro descuento', NULL, NULL, 1, 1, "
                 "1, 'S')"},
      {.tipo = 1125,
       .nombre = "PrecioFuturo",
       .borra = "D",
       .iddoc = 50,
       .tablas = {{"PRECIOS_FUTUROS", "PRFU_ID = 50"}},
       .filas = {"INSERT INTO PRECIOS_FUTUROS VALUES (50, '2027-0{v}-01', 'Cambio {v}', {v}, "
                 "'{v}', 'USUARIO{v}')"},
       .vecina = "INSERT INTO PRECIOS_FUTUROS VALUES (51, '2027-06-01', 'Otro', 1, 'N', 'U')"},
      {.tipo = 1126,
       .nombre = "PrecioFuturoArticulo",
       .borra = "D",
       .codigo = "AR'01",
       .iddoc = 50,
       .tablas = {{"PRECIOS_FUTUROS_ARTICULOS", "PRFU_ID = 50 AND " + kDondeArt}},
       .filas = {"INSERT INTO PRECIOS_FUTUROS_ARTICULOS VALUES (50, " + kArt +
                 ", {v}100, {v}000, {v}.5)"},
       .vecina = "INSERT INTO PRECIOS_FUTUROS_ARTICULOS VALUES (50, 'AR02', 100, 90, 1)"},
      // "A" deletes a discount line; "D" copies it.
      {.tipo = 2291,
       .nombre = "DescuentoArticulo",
       .borra = "A",
       .codigo = "AR'01",
       .iddoc = 40,
       .tablas = {{"DESCUENTOS_PRECIOS_DET", "DCTP_ID = 40 AND " + kDondeArt}},
       .filas = {"INSERT INTO DESCUENTOS_PRECIOS_DET VALUES (40, " + kArt +
                 ", {v}.25, {v}800, {v})"},
       .vecina = "INSERT INTO DESCUENTOS_PRECIOS_DET VALUES (40, 'AR02', 1, 800, 1)"},
  };
  return casos;
}

// Searches linearly and returns the first case with that code. An unknown code, such as 999,
// throws std::out_of_range naming it.
const CasoMaestro& caso_articulo(int tipo) {
  for (const CasoMaestro& c : casos_articulos())
    if (c.tipo == tipo) return c;
  throw std::out_of_range("no case for code " + std::to_string(tipo));
}

}  // namespace testing_support
