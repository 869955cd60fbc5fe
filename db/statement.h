#pragma once
// A statement and the values it carries: the text has a marker ("?") where each value
// goes, and the values travel beside it, in the order of their markers. The server
// prepares the text alone, so statements that differ only in their values share one
// prepared statement, and no value is ever part of the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace db {

class Statement {
 public:
  Statement() = default;
  // Text written with its own markers, and their values (none: a statement without
  // values). The markers are bound as the server describes them.
  explicit Statement(std::string sql, std::vector<Value> params = {})
      : sql_(std::move(sql)), params_(std::move(params)) {}

  // Appends text of the statement itself (keywords, names, constants; never a value).
  Statement& append(std::string_view sql) {
    sql_ += sql;
    return *this;
  }
  Statement& operator+=(std::string_view sql) { return append(sql); }
  // Appends another statement with its values.
  Statement& operator+=(const Statement& other);

  // A value where a literal would stand, with the literal's own type, so that the
  // statement compares and assigns as that literal would: text is CHAR of its length
  // in the connection's character set (NONE), a whole number an INTEGER (a BIGINT
  // beyond it). An empty text is the constant '' (a CHAR of no length cannot be
  // declared).
  Statement& text(std::string_view v);
  Statement& integer(std::int64_t v);
  // A fixed-point number, as an exact NUMERIC of its scale.
  Statement& number(Decimal d);
  // A day and a time of day as their ISO text ('2026-12-09', '09:16:45'), which the
  // server reads back unambiguously wherever a date or a time is expected.
  Statement& date(Date d);
  Statement& time(Time t);
  // A value whose marker takes the type its place asks for (FIRST, a column it is
  // assigned to), shown like the others.
  Statement& value(Value v) { return literal("?", std::move(v)); }

  const std::string& sql() const { return sql_; }
  const std::vector<Value>& params() const { return params_; }
  // The statement as the operator reads it: every value appended through the methods
  // above in place of its marker, written as a literal ('text' with its quotes doubled,
  // numbers in digits). Markers of the text as written stay markers.
  std::string shown() const;

  bool operator==(const Statement&) const = default;

 private:
  // Where a value appended as a literal stands in the text.
  struct Mark {
    std::size_t pos = 0;    // first character of its marker expression
    std::size_t len = 0;    // length of that expression
    std::size_t param = 0;  // its value in params_
    bool operator==(const Mark&) const = default;
  };
  Statement& literal(std::string_view marker, Value v);

  std::string sql_;
  std::vector<Value> params_;
  std::vector<Mark> marks_;
};

// A data statement (SELECT, INSERT, UPDATE, DELETE, WITH): worth keeping prepared.
bool reusable(std::string_view sql);

// 'text' with every embedded quote doubled: how a text value reads as a literal.
std::string quoted(std::string_view text);

}  // namespace db
