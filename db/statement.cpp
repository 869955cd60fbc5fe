/*
 * Builds statement text while recording where each appended value's marker expression sits, so the
 * same statement can be rendered for reading with its values inlined. Typed appenders wrap the
 * marker in a CAST that gives it the type of the literal it replaces. Two free helpers decide
 * whether a statement is worth keeping prepared and quote text as a literal.
 */
#include "db/statement.h"

#include <cctype>
#include <limits>

namespace db {
namespace {

constexpr std::size_t kMaxChar = 32767;  // the longest CHAR, in bytes

}  // namespace

Statement& Statement::operator+=(const Statement& other) {
  // Marks of the appended statement shift by the current sizes: with 10 characters and 2 values
  // already here, its mark at 3 for value 0 becomes 13 for value 2.
  const std::size_t base = sql_.size(), first = params_.size();
  sql_ += other.sql_;
  params_.insert(params_.end(), other.params_.begin(), other.params_.end());
  for (Mark m : other.marks_) {
    m.pos += base;
    m.param += first;
    marks_.push_back(m);
  }
  return *this;
}

Statement& Statement::literal(std::string_view marker, Value v) {
  marks_.push_back({sql_.size(), marker.size(), params_.size()});
  sql_ += marker;
  params_.push_back(std::move(v));
  return *this;
}

Statement& Statement::text(std::string_view v) {
  if (v.empty()) {
    sql_ += "''";
    return *this;
  }
  // Longer than any CHAR: the server gives the marker the type its place asks for.
  if (v.size() > kMaxChar) return value(Value::text(std::string(v)));
  // For "abc" the marker is CAST(? AS CHAR(3) CHARACTER SET NONE).
  return literal("CAST(? AS CHAR(" + std::to_string(v.size()) + ") CHARACTER SET NONE)",
                 Value::text(std::string(v)));
}

Statement& Statement::integer(std::int64_t v) {
  const bool small = v >= std::numeric_limits<std::int32_t>::min() &&
                     v <= std::numeric_limits<std::int32_t>::max();
  return literal(small ? "CAST(? AS INTEGER)" : "CAST(? AS BIGINT)", Value::integer(v));
}

Statement& Statement::number(Decimal d) {
  // Scale is stored as a negative exponent: scale -2 gives NUMERIC(18, 2).
  return literal("CAST(? AS NUMERIC(18, " + std::to_string(-d.scale) + "))",
                 Value::fixed(d.units, d.scale));
}

Statement& Statement::date(Date d) { return text(format_date(d)); }
Statement& Statement::time(Time t) { return text(format_time(t)); }

std::string Statement::shown() const {
  std::string out;
  out.reserve(sql_.size());
  std::size_t p = 0;
  for (const Mark& m : marks_) {
    // Marks are appended in text order, operator+= included, so copying the text between
    // consecutive marks rebuilds it in sequence.
    out.append(sql_, p, m.pos - p);
    const Value& v = params_[m.param];
    const bool numero = v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Fixed;
    out += numero ? v.as_text() : quoted(v.as_text());
    p = m.pos + m.len;
  }
  out.append(sql_, p);
  return out;
}

bool reusable(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::size_t e = i;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  std::string w;
  for (std::size_t k = i; k < e; ++k)
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[k])));
  // Only the leading run of letters counts, case-folded: "  select*" reads as SELECT.
  return w == "SELECT" || w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "WITH";
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace db
