// A statement carries its values beside its text: the text the server prepares holds
// a marker typed after each value's literal, and the text the operator reads shows
// each value as that literal.
#include <gtest/gtest.h>

#include "db/statement.h"

using db::Statement;
using db::Value;

TEST(Statement, ValuesTravelBesideTheTextTypedAsTheirLiteralsAndShowAsThem) {
  Statement s("UPDATE T SET F = ");
  s.date({2026, 12, 9}).append(", H = ").time({7, 3, 9, 1234}).append(", N = ").integer(7);
  s.append(" WHERE ID = ").integer(3000000000LL).append(" AND C <> ").text("o'k");
  s.append(" AND E = ").text("").append(" AND Q = ").number({-15000, -4});
  Statement marcas("SELECT 1 FROM T WHERE X = ?", {Value::text("x")});
  marcas.append(" AND Y = ").integer(-2);
  s.append(" AND EXISTS (") += marcas;
  s += ")";
  EXPECT_EQ(s.sql(),
            "UPDATE T SET F = CAST(? AS CHAR(10) CHARACTER SET NONE), H = CAST(? AS CHAR(8) "
            "CHARACTER SET NONE), N = CAST(? AS INTEGER) WHERE ID = CAST(? AS BIGINT) AND C <> "
            "CAST(? AS CHAR(3) CHARACTER SET NONE) AND E = '' AND Q = CAST(? AS NUMERIC(18, 4)) "
            "AND EXISTS (SELECT 1 FROM T WHERE X = ? AND Y = CAST(? AS INTEGER))");
  EXPECT_EQ(s.params(),
            (std::vector<Value>{Value::text("2026-12-09"), Value::text("07:03:09"),
                                Value::integer(7), Value::integer(3000000000LL), Value::text("o'k"),
                                Value::fixed(-15000, -4), Value::text("x"), Value::integer(-2)}));
  // What the operator reads: the literals as they would have been written; the
  // statement's own markers stay markers.
  EXPECT_EQ(s.shown(),
            "UPDATE T SET F = '2026-12-09', H = '07:03:09', N = 7 WHERE ID = 3000000000 AND C "
            "<> 'o''k' AND E = '' AND Q = -1.5000 AND EXISTS (SELECT 1 FROM T WHERE X = ? AND Y "
            "= -2)");
  // A value where its place gives the type (FIRST) shows the same way.
  EXPECT_EQ(Statement("select first ").value(Value::integer(80)).append(" * from T").shown(),
            "select first 80 * from T");
  // Only data statements are kept prepared.
  EXPECT_TRUE(db::reusable(" select 1 from rdb$database"));
  EXPECT_TRUE(db::reusable("WITH X AS (SELECT 1 FROM T) SELECT * FROM X"));
  EXPECT_FALSE(db::reusable("EXECUTE BLOCK AS BEGIN END"));
  EXPECT_FALSE(db::reusable("CREATE TABLE T (C CHAR(1))"));
}
