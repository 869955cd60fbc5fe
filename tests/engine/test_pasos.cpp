// The copy protocol's steps one at a time, where a whole cycle is too coarse to show
// what a step does: the operation test, statement slots, column copy, keyed row sets,
// the identifier fetch and the header undo.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/target_set.h"
#include "db/textos.h"
#include "engine/configuracion.h"
#include "engine/maestro.h"
#include "engine/protocolo.h"
#include "engine/sql.h"
#include "support/escenario.h"
#include "support/por_fase.h"

using db::Value;
using engine::Operacion;
using testing_support::contar;
using testing_support::filas;

namespace {

// A one-row event list held in memory, with the columns the steps read.
db::Rows evento_en_memoria(std::vector<std::pair<const char*, Value>> valores) {
  // Each pair becomes one column, with only its name set, and one value of the single row. The
  // pairs' order gives the column positions that position-based steps such as copiar_columnas and
  // the {fila:N} slots read.
  std::vector<db::Column> columnas;
  std::vector<Value> fila;
  for (auto& [nombre, v] : valores) {
    db::Column c;
    c.name = nombre;
    columnas.push_back(c);
    fila.push_back(std::move(v));
  }
  return db::Rows(std::move(columnas), {std::move(fila)});
}

// RPEV_PREF and RPEV_DATOS hold apostrophes so the quoting checks can see them doubled.
// RPEV_PREFDEST is NULL and RPEV_CODIGO is empty, and both later show as ''. The operation letter
// defaults to "I".
db::Rows evento_tipico(Value oper = Value::text("I")) {
  return evento_en_memoria({{"RPEV_ID", Value::integer(5)},
                            {"RPEV_TIPO", Value::integer(11)},
                            {"RPEV_IDDOC", Value::integer(7)},
                            {"RPEV_PREF", Value::text("E'N")},
                            {"RPEV_NUMERO", Value::text("000123")},
                            {"RPEV_CODIGO", Value::text("")},
                            {"RPEV_OPER", std::move(oper)},
                            {"RPEV_PREFDEST", Value()},
                            {"RPEV_DATOS", Value::text("UND 'X'")}});
}

// Collects the failures handed over by applies.
struct Fallos : db::ApplyErrorSink {
  // One entry per failure, in the order the applies report them; the tests check both the count
  // and the text.
  std::vector<std::string> mensajes;
  void apply_failed(const std::exception& e) override { mensajes.emplace_back(e.what()); }
};

// A handler's context on two connections, for one in-memory event.
struct Contexto {
  // The members are built in declaration order: lista first, then evento over row 0 of this->lista
  // (the parameter shadows the member), then the flags, lock text, sink and clock, and ctx last.
  // Reordering the fields would hand ctx members that are not yet built.
  Contexto(db::Connection& origen, db::Connection& destino, db::Rows lista = evento_tipico())
      : lista(std::move(lista)), evento(this->lista, 0), ctx{evento,   engine::Fase::Subida,
                                                             origen,   destino,
                                                             banderas, bloqueo,
                                                             fallos,   reloj} {}
  // Copying is refused because evento and ctx are built from this object's own members. `Contexto
  // c = contexto()` still compiles because C++17 constructs the returned object in place.
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;
  db::Rows lista;
  engine::Evento evento;
  engine::Banderas banderas;
  std::string bloqueo;
  Fallos fallos;
  // A fixed clock at kAhora keeps any time the steps read the same on every run.
  engine::RelojFijo reloj{testing_support::kAhora};
  engine::Contexto ctx;
};

}  // namespace

// ---- without a database --------------------------------------------------------------------

TEST(PruebaOperacion, OnlyTheLettersAHandlerTestsChooseABranch) {
  struct Caso {
    Value oper;
    const char* letras;
    Operacion esperada;
  };
  // prueba_operacion gives Borrar, Anular or Insertar only when the event's letter is one of the
  // handler's letters, compared case-sensitively. Any other letter, an empty text or NULL falls
  // back to Copiar.
  const Caso casos[] = {
      {Value::text("D"), "DA", Operacion::Borrar},
      {Value::text("A"), "DA", Operacion::Anular},
      {Value::text("I"), "DA", Operacion::Copiar},  // "I" not tested by this handler
      {Value::text("I"), "DAI", Operacion::Insertar},
      {Value::text("A"), "D", Operacion::Copiar},  // a handler without annul copies
      {Value::text("D"), "", Operacion::Copiar},
      {Value::text("d"), "DA", Operacion::Copiar},  // letters are compared exactly
      {Value::text("X"), "DAI", Operacion::Copiar},
      {Value::text(""), "DAI", Operacion::Copiar},
      {Value(), "DAI", Operacion::Copiar},
  };
  // Each case gets its own one-row list, so one case's letter cannot leak into the next. The
  // failure message names both the event letter and the handler letters.
  for (const Caso& c : casos) {
    db::Rows lista = evento_tipico(c.oper);
    engine::Evento e(lista, 0);
    EXPECT_EQ(engine::prueba_operacion(e, c.letras), c.esperada)
        << "'" << c.oper.as_text() << "' with " << c.letras;
  }
}

// Traced: {iddoc} gives 7 unquoted, and {id} gives the 1001 passed as the third argument. The text
// slots come out quoted with doubled apostrophes, so "E'N" becomes 'E''N'. The NULL {prefdest} and
// the empty {codigo} both show as ''.
TEST(Sentencia, SlotsTakeTheEventsValuesQuotedAndNumbersAsText) {
  db::Connection a, b;
  Contexto c(a, b);
  EXPECT_EQ(engine::sentencia(c.ctx,
                              "select * from t where id = {iddoc} and x = {id} and p = {pref} and "
                              "n = {numero} and d = {prefdest} and c = {codigo} and u = {datos}",
                              1001)
                .shown(),
            "select * from t where id = 7 and x = 1001 and p = 'E''N' and n = '000123' and d = '' "
            "and c = '' and u = 'UND ''X'''");
  // Without the third argument, {id} shows as 0.
  EXPECT_EQ(engine::sentencia(c.ctx, "delete from entradas_detalle where entr_id = {id}").shown(),
            "delete from entradas_detalle where entr_id = 0");
  // A template without slots comes back unchanged.
  EXPECT_EQ(engine::sentencia(c.ctx, "select 1 from rdb$database").shown(),
            "select 1 from rdb$database");
  // The values travel beside the text, never in it.
  const db::Statement s = engine::sentencia(c.ctx, "p = {pref} and x = {id}", 1001);
  // shown() is only a readable form with the values written in. The statement's real text has a ?
  // with a CAST for each slot, and params() holds the values in slot order: the prefix text, then
  // 1001.
  EXPECT_EQ(s.sql(), "p = CAST(? AS CHAR(3) CHARACTER SET NONE) and x = CAST(? AS INTEGER)");
  EXPECT_EQ(s.params(), (std::vector<Value>{Value::text("E'N"), Value::integer(1001)}));
}

// {fila:N} reads column N of the row given by the pointer and index after the id. {clave:name}
// reads ctx.claves. A # asks for an unquoted number, so the text "15" under {clave#:tipo} comes
// out as 15.
TEST(Sentencia, SourceRowAndComputedKeySlotsAreQuotedUnlessAskedAsNumbers) {
  db::Connection a, b;
  Contexto c(a, b);
  db::Rows fila = evento_en_memoria({{"A", Value::text("O'K")}, {"B", Value::integer(42)}});
  c.ctx.claves["grupo"] = Value::text("G'1");
  c.ctx.claves["tipo"] = Value::text("15");
  EXPECT_EQ(engine::sentencia(c.ctx,
                              "x = {fila:0} and y = {fila#:1} and g = {clave:grupo} and t = "
                              "{clave#:tipo}",
                              0, &fila, 0)
                .shown(),
            "x = 'O''K' and y = 42 and g = 'G''1' and t = 15");
  // A row slot with no source row given, or a key name missing from ctx.claves, throws logic_error
  // rather than building a statement.
  EXPECT_THROW(engine::sentencia(c.ctx, "x = {fila:0}"), std::logic_error) << "no source row";
  EXPECT_THROW(engine::sentencia(c.ctx, "g = {clave:otro}"), std::logic_error);
}

// The number slots accept only whole numbers. For example, 420000 at scale -4 is 42.0000 and
// prints as 42, while 425 at scale -1 is 42.5 and is refused. Text such as "7 OR 1 = 1", a NULL,
// and a key holding "15) OR (1 = 1" are all refused with ConversionError. The last argument of
// no_es_numero_en is true only for the NULL case.
TEST(Sentencia, ANumberSlotTakesOnlyAWholeNumberAndRefusesAnythingElseClearly) {
  db::Connection a, b;
  Contexto c(a, b);
  db::Rows fila = evento_en_memoria({{"N", Value::fixed(420000, -4)},
                                     {"T", Value::text("7 OR 1 = 1")},
                                     {"F", Value::fixed(425, -1)},
                                     {"V", Value()}});
  EXPECT_EQ(engine::sentencia(c.ctx, "y = {fila#:0}", 0, &fila, 0).shown(), "y = 42");
  // rechazo returns the conversion message, or "spliced" when nothing was thrown, so a slot that
  // gets accepted shows up as a plain mismatch.
  auto rechazo = [&](const std::string& plantilla) {
    try {
      engine::sentencia(c.ctx, plantilla, 0, &fila, 0);
    } catch (const db::ConversionError& e) {
      return std::string(e.what());
    }
    return std::string("spliced");
  };
  EXPECT_EQ(rechazo("y = {fila#:1}"),
            db::textos::no_es_numero_en("El campo T", "7 OR 1 = 1", false));
  EXPECT_EQ(rechazo("y = {fila#:2}"), db::textos::no_es_numero_en("El campo F", "42.5", false));
  EXPECT_EQ(rechazo("y = {fila#:3}"), db::textos::no_es_numero_en("El campo V", "", true));
  c.ctx.claves["tipo"] = Value::text("15) OR (1 = 1");
  EXPECT_EQ(rechazo("t = {clave#:tipo}"),
            db::textos::no_es_numero_en("La clave tipo", "15) OR (1 = 1", false));
}

TEST(Sentencia, EventWithoutDocumentIdReadsNothing) {
  db::Connection a, b;
  // The event holds only the two columns the template needs, so sentencia reads only the slots a
  // template names.
  Contexto c(a, b, evento_en_memoria({{"RPEV_IDDOC", Value()}, {"RPEV_PREF", Value::text("EN")}}));
  // A NULL id is written as NULL, and in SQL `= NULL` matches no row, so the read finds nothing.
  EXPECT_EQ(engine::sentencia(c.ctx, "select * from entradas where entr_id = {iddoc}").shown(),
            "select * from entradas where entr_id = NULL");
}

// An unknown slot, a slot in the wrong case and an unclosed brace all throw logic_error instead of
// reaching the database. The message quotes the bad slot.
TEST(Sentencia, MisspelledSlotsThrowInsteadOfRunning) {
  db::Connection a, b;
  Contexto c(a, b);
  try {
    engine::sentencia(c.ctx, "select * from entradas where entr_id = {idoc}");
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("{idoc}"), std::string::npos) << e.what();
  }
  EXPECT_THROW(engine::sentencia(c.ctx, "select * from entradas where entr_id = {ID}"),
               std::logic_error);
  EXPECT_THROW(engine::sentencia(c.ctx, "select * from entradas where entr_id = {iddoc"),
               std::logic_error);
}

// ---- against the databases ---------------------------------------------------------------

class Pasos : public testing_support::Escenario {
 protected:
  // bd1 is the source side, bd2 the target side.
  Contexto contexto() { return Contexto(bd1, bd2); }
};

// Target column i takes source column i; the extra source column F is ignored. Money is rounded to
// four decimals, so 1234567 at scale -6 (1.234567) becomes 1.2346 and NUMERIC(18,6) shows
// 1.234600. The double is copied exactly. The NULL in E lands in CANT as 0.00.
TEST_F(Pasos, ColumnCopyTakesPositionsFromTheTargetAndMoneyWithFourDecimals) {
  bd2.execute(
      "CREATE TABLE COPIA (ID INTEGER NOT NULL, NOMBRE VARCHAR(10), MONTO NUMERIC(18,6), PESO "
      "DOUBLE PRECISION, CANT NUMERIC(9,2))");
  db::Rows o = evento_en_memoria({{"A", Value::integer(1)},
                                  {"B", Value::text("uno")},
                                  {"C", Value::fixed(1234567, -6)},
                                  {"D", Value::floating(1.23456789)},
                                  {"E", Value()},
                                  {"F", Value::text("de mas")}});
  db::TargetSet t = bd2.open("SELECT * FROM COPIA");

  std::size_t r = t.append();
  engine::copiar_columnas(t, r, o, 0, 0);
  EXPECT_EQ(t.value(r, "ID"), Value::integer(1));
  EXPECT_EQ(t.value(r, "NOMBRE"), Value::text("uno"));
  EXPECT_EQ(t.value(r, "MONTO").as_text(), "1.234600");
  EXPECT_EQ(t.value(r, "PESO"), Value::floating(1.23456789));
  EXPECT_EQ(t.value(r, "CANT").as_text(), "0.00") << "an empty amount becomes zero";

  std::size_t r2 = t.append();
  // A start of 2 skips target columns 0 and 1 but still pairs target column 2 with source column
  // 2, so MONTO again takes C.
  engine::copiar_columnas(t, r2, o, 0, 2);
  EXPECT_TRUE(t.value(r2, "ID").is_null()) << "columns before the start are left alone";
  EXPECT_TRUE(t.value(r2, "NOMBRE").is_null());
  EXPECT_EQ(t.value(r2, "MONTO").as_text(), "1.234600");

  // A source with fewer columns than the target cannot fill it.
  db::Rows corta = evento_en_memoria({{"A", Value::integer(1)}, {"B", Value::text("x")}});
  std::size_t r3 = t.append();
  try {
    // The two-column source runs out at index 2, the first target column it cannot fill, and the
    // error names that index.
    engine::copiar_columnas(t, r3, corta, 0, 0);
    FAIL() << "expected out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(e.what(), db::textos::indice_fuera_de_rango(2));
  }
}

// Traced from the expectations below: kInserta columns are written only on a new row, and
// kDescarga columns only in the Descarga phase. A flagged column is written on a new row, or on an
// existing row when banderas.estado_articulo is set. An unmasked column is always written, so
// DINERO's stored 7 becomes 0.0000 from the NULL.
TEST_F(Pasos, MappedColumnsTakePartOnlyInTheWritesTheirMasksName) {
  bd2.execute(
      "CREATE TABLE MAPEO (K INTEGER NOT NULL PRIMARY KEY, SOLO_INSERTA VARCHAR(10), "
      "SOLO_BAJANDO VARCHAR(10), CON_BANDERA VARCHAR(10), DINERO NUMERIC(18,4))");
  bd2.execute("INSERT INTO MAPEO VALUES (1, 'viejo', 'viejo', 'viejo', 7)");
  db::Rows o = evento_en_memoria({{"V", Value::text("nuevo")}, {"M", Value()}});
  const std::vector<engine::Campo> campos = {
      engine::solo(engine::columna("SOLO_INSERTA", "V"), engine::kInserta),
      engine::solo(engine::columna("SOLO_BAJANDO", "V"), engine::kDescarga),
      engine::con_bandera(engine::columna("CON_BANDERA", "V"), &engine::Banderas::estado_articulo),
      engine::columna("DINERO", "M", engine::Forma::Dinero),
  };
  // The row after one write, as "SOLO_INSERTA,SOLO_BAJANDO,CON_BANDERA,DINERO".
  auto tras = [&](engine::Fase f, bool nuevo, bool bandera) {
    Contexto c = contexto();
    c.ctx.fase = f;
    c.banderas.estado_articulo = bandera;
    // Nothing here applies the set, so every call starts again from the stored row holding 'viejo'
    // and 7.
    db::TargetSet t = bd2.open("SELECT * FROM MAPEO WHERE K = 1");
    // A new row is appended to the set; otherwise row 0, the stored K = 1, is edited.
    std::size_t fila = nuevo ? t.append() : 0;
    engine::mapear(c.ctx, t, fila, o, 0, campos, nuevo);
    std::string out;
    for (const char* col : {"SOLO_INSERTA", "SOLO_BAJANDO", "CON_BANDERA", "DINERO"})
      out += (out.empty() ? "" : ",") + t.value(fila, col).as_text();
    return out;
  };
  using engine::Fase;
  EXPECT_EQ(tras(Fase::Subida, true, false), "nuevo,,nuevo,0.0000") << "a NULL in money form is 0";
  EXPECT_EQ(tras(Fase::Descarga, true, false), "nuevo,nuevo,nuevo,0.0000");
  EXPECT_EQ(tras(Fase::Subida, false, false), "viejo,viejo,viejo,0.0000");
  EXPECT_EQ(tras(Fase::Descarga, false, false), "viejo,nuevo,viejo,0.0000");
  EXPECT_EQ(tras(Fase::Subida, false, true), "viejo,viejo,nuevo,0.0000");
}

TEST_F(Pasos, KeyedRowSetTriesEveryRowAndAFailureAnywhereKeepsTheFlagSet) {
  const char* ddl = "CREATE TABLE CLAVES (COD VARCHAR(5) NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))";
  bd1.execute(ddl);
  bd2.execute(ddl);
  bd2.execute("ALTER TABLE CLAVES ADD CONSTRAINT CK_PRUEBA_NOMBRE CHECK (NOMBRE <> 'MALO')");
  bd1.execute("INSERT INTO CLAVES VALUES ('A', 'uno')");
  bd1.execute("INSERT INTO CLAVES VALUES ('B', 'MALO')");
  bd1.execute("INSERT INTO CLAVES VALUES ('C', 'tres')");
  bd2.execute("INSERT INTO CLAVES VALUES ('C', 'viejo')");
  // The source is read with lectura. Then busqueda runs on the target once per source row, with
  // {fila:0} taking that row's COD.
  const engine::Maestro claves{.lectura = "select * from claves order by cod",
                               .busqueda = "SELECT * FROM CLAVES WHERE COD = {fila:0}",
                               .filas = engine::Filas::PorClave};

  Contexto c = contexto();
  engine::protocolo_maestro(c.ctx, claves);

  // The middle row failed; the rows after it were still written.
  db::Rows t = filas(bd2, "SELECT COD, NOMBRE FROM CLAVES ORDER BY COD");
  // Row B broke the target's check and is absent. C existed on the target and was rewritten from
  // the source.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at(0, 0).as_text(), "A");
  EXPECT_EQ(t.at(1, 0).as_text(), "C");
  EXPECT_EQ(t.at(1, 1).as_text(), "tres") << "an existing row is refreshed";
  ASSERT_EQ(c.fallos.mensajes.size(), 1u);
  EXPECT_NE(c.fallos.mensajes[0].find("CK_PRUEBA_NOMBRE"), std::string::npos);
  // The last row succeeded, yet the flag stays set: the event stays pending and the
  // whole set is sent again.
  EXPECT_TRUE(c.ctx.fallo);

  // Once every row goes through, the flag is clear; a failure earlier in the same
  // event (a header the set belongs to) stays.
  bd1.execute("UPDATE CLAVES SET NOMBRE = 'dos' WHERE COD = 'B'");
  Contexto d = contexto();
  engine::protocolo_maestro(d.ctx, claves);
  EXPECT_FALSE(d.ctx.fallo);
  EXPECT_EQ(contar(bd2, "CLAVES"), 3);
  EXPECT_TRUE(d.fallos.mensajes.empty());
  // Setting the flag by hand stands for a failure earlier in the same event; a clean run of the
  // set does not clear it.
  d.ctx.fallo = true;
  engine::protocolo_maestro(d.ctx, claves);
  EXPECT_TRUE(d.ctx.fallo);

  // A failure of the first row alone also keeps it set.
  bd1.execute("UPDATE CLAVES SET NOMBRE = 'MALO' WHERE COD = 'A'");
  Contexto e = contexto();
  engine::protocolo_maestro(e.ctx, claves);
  EXPECT_TRUE(e.ctx.fallo);
  EXPECT_EQ(e.fallos.mensajes.size(), 1u);
}

// Rows that share a key no column of theirs completes: the target's rows of the key
// become the source's, in one apply. With a primary key a row is found by it and
// written in the columns that changed only (a row that did not change fires no trigger);
// without one a row equal to a source row stays and the others are deleted and inserted
// (two rows that differ in a blob alone go together). A rejected row leaves them all
// as they were, and the rows of other keys are never touched.
TEST_F(Pasos, KeyedRowSetMakesTheTargetsRowsOfTheKeyTheSourcesInOneApply) {
  // The same scenario runs once with a primary key and once without, each on its own table.
  for (bool llave : {true, false}) {
    SCOPED_TRACE(llave ? "con llave primaria" : "sin llave primaria");
    const std::string t = llave ? "CON_LLAVE" : "SIN_LLAVE";
    const std::string ddl = "CREATE TABLE " + t +
                            " (GRUPO INTEGER NOT NULL, ITEM INTEGER NOT NULL, NOMBRE "
                            "VARCHAR(20), NOTA BLOB SUB_TYPE TEXT" +
                            (llave ? ", PRIMARY KEY (GRUPO, ITEM))" : ")");
    bd1.execute(ddl);
    bd2.execute(ddl);
    bd2.execute("CREATE TABLE CAMBIOS_" + t + " (OP VARCHAR(3))");
    // The trigger logs each write as its letter plus the item, so updating item 2 logs U2.
    bd2.execute("CREATE TRIGGER " + t + "_AIUD FOR " + t +
                " AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO CAMBIOS_" + t +
                " VALUES (IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')) || COALESCE(NEW.ITEM, "
                "OLD.ITEM)); END");
    // fila inserts through bound parameters, so the NOTA text goes in as a blob.
    auto fila = [&](db::Connection& c, int grupo, int item, const char* nombre, const char* nota) {
      c.execute(
          "INSERT INTO " + t + " VALUES (?, ?, ?, ?)",
          {Value::integer(grupo), Value::integer(item), Value::text(nombre), Value::blob(nota)});
    };
    fila(bd1, 1, 1, "uno", "n");
    fila(bd1, 1, 2, "dos nuevo", "n");
    fila(bd1, 1, 4, "cuatro", "n");
    fila(bd1, 2, 1, "de otro grupo", "n");
    fila(bd2, 1, 1, "uno", "n");
    fila(bd2, 1, 2, "dos", "n");
    fila(bd2, 1, 3, "tres", "n");
    fila(bd2, 2, 9, "ajeno", "n");
    // Only the keyless table gets item 5: one source row 'a', and two target rows differing only
    // in NOTA.
    if (!llave) {
      fila(bd1, 1, 5, "cinco", "a");
      fila(bd2, 1, 5, "cinco", "a");
      fila(bd2, 1, 5, "cinco", "b");
    }
    const std::string lectura = "select * from " + t + " where grupo = 1";
    const std::string busqueda = "SELECT * FROM " + t + " WHERE GRUPO = 1";
    const engine::Maestro m{.lectura = engine::PorFase(std::string_view(lectura)),
                            .busqueda = engine::PorFase(std::string_view(busqueda)),
                            .filas = engine::Filas::Conjunto};
    auto grupo = [&](int g) {
      db::Rows r = filas(bd2, "SELECT ITEM, NOMBRE, NOTA FROM " + t +
                                  " WHERE GRUPO = " + std::to_string(g) + " ORDER BY ITEM, NOTA");
      std::string out;
      for (std::size_t i = 0; i < r.size(); ++i)
        out += r.at(i, 0).as_text() + " " + r.at(i, 1).as_text() + " " + r.at(i, 2).as_text() + ";";
      return out;
    };
    // The log is sorted and then emptied, so each check sees only the writes since the previous
    // one.
    auto cambios = [&] {
      db::Rows r = filas(bd2, "SELECT OP FROM CAMBIOS_" + t + " ORDER BY OP");
      std::string out;
      for (std::size_t i = 0; i < r.size(); ++i) out += r.at(i, 0).as_text() + " ";
      bd2.execute("DELETE FROM CAMBIOS_" + t);
      return out;
    };
    const std::string copia =
        llave ? "1 uno n;2 dos nuevo n;4 cuatro n;" : "1 uno n;2 dos nuevo n;4 cuatro n;5 cinco a;";
    // This clears the entries the target's setup inserts logged.
    cambios();

    Contexto c = contexto();
    // The count matches the source's rows of group 1: items 1, 2 and 4, plus 5 without a key. With
    // a key, item 1 is unchanged and logs nothing, 2 is updated, 3 deleted and 4 inserted. Without
    // a key, 2 is deleted and reinserted, and both target rows of item 5 are deleted for one
    // insert.
    EXPECT_EQ(engine::protocolo_maestro(c.ctx, m), llave ? 3u : 4u);
    EXPECT_FALSE(c.ctx.fallo);
    EXPECT_EQ(grupo(1), copia);
    // Group 2's row is outside the key and stays.
    EXPECT_EQ(grupo(2), "9 ajeno n;");
    EXPECT_EQ(cambios(), llave ? "D3 I4 U2 " : "D2 D3 D5 D5 I2 I4 I5 ");

    // The same rows again write nothing.
    Contexto d = contexto();
    // This run finds every row equal and writes nothing.
    engine::protocolo_maestro(d.ctx, m);
    EXPECT_EQ(cambios(), "");

    // The check is added only now, so the rows copied above still satisfy it.
    bd2.execute("ALTER TABLE " + t + " ADD CONSTRAINT CK_" + t + " CHECK (NOMBRE <> 'MALO')");
    bd1.execute("UPDATE " + t + " SET NOMBRE = 'uno otra vez' WHERE GRUPO = 1 AND ITEM = 1");
    bd1.execute("UPDATE " + t + " SET NOMBRE = 'MALO' WHERE GRUPO = 1 AND ITEM = 4");
    Contexto e = contexto();
    // Item 1 is a valid change and item 4 breaks the check. Group 1 keeps its earlier contents and
    // the log stays empty, so the valid change was not written either.
    engine::protocolo_maestro(e.ctx, m);
    EXPECT_TRUE(e.ctx.fallo);
    ASSERT_EQ(e.fallos.mensajes.size(), 1u);
    EXPECT_NE(e.fallos.mensajes[0].find("CK_" + t), std::string::npos);
    EXPECT_EQ(grupo(1), copia);
    EXPECT_EQ(cambios(), "");
  }
}

// Maestro leaves .filas unset here, which is the one-row copy. The busqueda finds whether the row
// exists on the target, and it is inserted or refreshed.
TEST_F(Pasos, KeyedRowCopyInsertsOrRefreshesFromTheGivenColumn) {
  const char* ddl =
      "CREATE TABLE MAESTRO (COD VARCHAR(5) NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), SALDO "
      "NUMERIC(18,2))";
  bd1.execute(ddl);
  bd2.execute(ddl);
  bd1.execute("INSERT INTO MAESTRO VALUES ('M1', 'nuevo', 10.5)");
  bd1.execute("INSERT INTO MAESTRO VALUES ('M2', 'cambiado', 3)");
  bd2.execute("INSERT INTO MAESTRO VALUES ('M2', 'anterior', 1)");

  Contexto c = contexto();
  engine::protocolo_maestro(c.ctx, {.lectura = "select * from maestro where cod = 'M1'",
                                    .busqueda = "SELECT * FROM MAESTRO WHERE COD = 'M1'"});
  EXPECT_FALSE(c.ctx.fallo);
  // With .desde = 1 the copy starts at NOMBRE, so M2's COD on the target is left as found.
  engine::protocolo_maestro(c.ctx, {.lectura = "select * from maestro where cod = 'M2'",
                                    .busqueda = "SELECT * FROM MAESTRO WHERE COD = 'M2'",
                                    .desde = 1});
  EXPECT_FALSE(c.ctx.fallo);
  engine::protocolo_maestro(c.ctx, {.lectura = "select * from maestro where cod = 'M9'",
                                    .busqueda = "SELECT * FROM MAESTRO WHERE COD = 'M9'"});
  // One context serves all three calls, and the flag is still clear after the last.
  EXPECT_FALSE(c.ctx.fallo) << "an absent source row is nothing to do";

  db::Rows t = filas(bd2, "SELECT * FROM MAESTRO ORDER BY COD");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at(0, "NOMBRE").as_text(), "nuevo");
  // The source's 10.5 reads back as 10.50 in NUMERIC(18,2).
  EXPECT_EQ(t.at(0, "SALDO").as_text(), "10.50");
  EXPECT_EQ(t.at(1, "NOMBRE").as_text(), "cambiado");
  EXPECT_EQ(t.at(1, "SALDO").as_text(), "3.00");
}

TEST_F(Pasos, HeaderInsertKeepsTheSourceIdWhenTheProcedureGivesNone) {
  // The procedure never reaches SUSPEND, so it returns no row.
  bd2.execute(
      "CREATE PROCEDURE CAMBIE_ID_NINGUNO RETURNS (ID INTEGER) AS BEGIN IF (1 = 0) THEN SUSPEND; "
      "END");
  testing_support::insertar_entrada(bd1, 7, "EN", "000123", 0);
  testing_support::insertar_entrada(bd1, 8, "EN", "000124", 0);
  testing_support::insertar_entrada(bd2, 8, "XX", "000001", 0);  // holds id 8 already
  const engine::Identificador ninguno{
      .procedimiento = "cambie_id_ninguno", .columna = "ENTR_ID", .numok = true};
  // The inner lambda holds a reference to the caller's Rows, so siete and ocho must outlive the
  // insert that calls it.
  auto desde_origen = [&](const db::Rows& o) {
    return [&o](db::TargetSet& t, std::size_t fila) { engine::copiar_columnas(t, fila, o, 0, 0); };
  };

  Contexto c = contexto();
  db::Rows siete = filas(bd1, "select * from entradas where entr_id = 7");
  db::TargetSet t =
      bd2.open("SELECT * FROM ENTRADAS WHERE PREF_PRE = 'EN' AND ENTR_NUMERO = '000123'");
  const engine::EnDestino escrita =
      engine::insertar_encabezado(c.ctx, t, desde_origen(siete), ninguno);
  // With no id from the procedure, the header keeps the source's id 7, and with .numok set the
  // stored NUMOK reads 'N'.
  EXPECT_EQ(escrita.id, 7);
  EXPECT_TRUE(escrita.escrito);
  EXPECT_FALSE(c.ctx.fallo);
  EXPECT_EQ(filas(bd2, "SELECT NUMOK FROM ENTRADAS WHERE ENTR_ID = 7").at(0, 0).as_text(), "N");

  // With the source's id taken on the target side the insert collides.
  Contexto d = contexto();
  db::Rows ocho = filas(bd1, "select * from entradas where entr_id = 8");
  db::TargetSet t2 =
      bd2.open("SELECT * FROM ENTRADAS WHERE PREF_PRE = 'EN' AND ENTR_NUMERO = '000124'");
  const engine::EnDestino rechazada =
      engine::insertar_encabezado(d.ctx, t2, desde_origen(ocho), ninguno);
  // On a rejected insert the result carries id 0 and escrito false, the flag is set, and the
  // failure goes to the sink.
  EXPECT_EQ(rechazada.id, 0);
  EXPECT_FALSE(rechazada.escrito);
  EXPECT_TRUE(d.ctx.fallo);
  ASSERT_EQ(d.fallos.mensajes.size(), 1u);
  EXPECT_NE(d.fallos.mensajes[0].find("PK_ENTRADAS"), std::string::npos) << d.fallos.mensajes[0];
  // The target's existing row holding id 8 is left as it was.
  EXPECT_EQ(contar(bd2, "ENTRADAS", "PREF_PRE = 'XX'"), 1);
}

TEST_F(Pasos, IdentifierFetchTakesTheFirstColumnOfTheFirstRow) {
  // Restarting the sequence gives it a known value before the procedure reads the next one.
  bd2.execute("ALTER SEQUENCE SEQ_ENTRADAS RESTART WITH 40");
  const std::int64_t siguiente = testing_support::valor_secuencia(bd2, "SEQ_ENTRADAS") + 1;
  bd2.execute(
      "CREATE PROCEDURE CAMBIE_ID_VARIOS RETURNS (A INTEGER, B INTEGER) AS BEGIN A = 5; B = 6; "
      "SUSPEND; A = 7; SUSPEND; END");
  Contexto c = contexto();
  // cambie_id_entrada gives the target sequence's next value. From a procedure with several
  // columns and rows, only A of the first row, 5, is taken.
  EXPECT_EQ(engine::traer_identificador(c.ctx, "cambie_id_entrada"), Value::integer(siguiente));
  EXPECT_EQ(engine::traer_identificador(c.ctx, "cambie_id_varios"), Value::integer(5));
  EXPECT_EQ(testing_support::valor_secuencia(bd1, "SEQ_ENTRADAS"), 0)
      << "asked of the target side only";
}

TEST_F(Pasos, HeaderUndoRunsOnlyWhenTheFlagIsSet) {
  // Afterwards ENTRADAS and ENTRADAS_DETALLE hold one row each, as the counts below show.
  testing_support::insertar_entrada(bd2, 30, "EN", "000030", 1);
  const std::vector<engine::Sentencia> deshacer = {
      "DELETE FROM ENTRADAS_DETALLE WHERE ENTR_ID = {id}",
      "DELETE FROM ENTRADAS WHERE ENTR_ID = {id}"};

  Contexto c = contexto();
  // With the flag clear, both statements are skipped and both rows remain.
  engine::deshacer_encabezado(c.ctx, deshacer, 30);
  EXPECT_EQ(contar(bd2, "ENTRADAS"), 1);
  EXPECT_EQ(contar(bd2, "ENTRADAS_DETALLE"), 1);

  c.ctx.fallo = true;
  // With the flag set, the statements run in list order with {id} as 30, detail rows before the
  // header.
  engine::deshacer_encabezado(c.ctx, deshacer, 30);
  EXPECT_EQ(contar(bd2, "ENTRADAS"), 0);
  EXPECT_EQ(contar(bd2, "ENTRADAS_DETALLE"), 0);
}

TEST_F(Pasos, ConfiguracionReadsThePartnersSettingOrTellsItIsMissing) {
  // A setting is found by its three names and the value is read from the connection passed in.
  testing_support::configurar(bd2, "FACTURACION", "FACTURAS",
                              "ENVIAR DETALLE DE FORMAS DE PAGO DE CONTADO", "SI");
  testing_support::configurar(bd2, "X", "Y", "O'REILLY", "con comilla");
  std::vector<std::string> avisos;
  auto avisar = [&](const std::string& m) { avisos.push_back(m); };
  EXPECT_EQ(engine::configuracion(bd2, "FACTURACION", "FACTURAS",
                                  "ENVIAR DETALLE DE FORMAS DE PAGO DE CONTADO", avisar),
            "SI");
  // The name containing an apostrophe is still found.
  EXPECT_EQ(engine::configuracion(bd2, "X", "Y", "O'REILLY", avisar), "con comilla");
  EXPECT_TRUE(avisos.empty());
  // A missing setting returns an empty text, and avisar is called once with a message naming the
  // setting.
  EXPECT_EQ(engine::configuracion(bd2, "FACTURACION", "FACTURAS", "NO EXISTE", avisar), "");
  EXPECT_EQ(avisos, std::vector<std::string>{"No se encontró la configuración NO EXISTE"});
}
