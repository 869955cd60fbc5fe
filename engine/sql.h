#pragma once
// Statements as the agent builds them: text, with every value carried beside it
// (db::Statement), never spliced into it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/statement.h"
#include "db/value.h"

namespace engine {

// A code read from a fixed-width (CHAR) column without the blanks that pad it: codes,
// flags and prefixes are compared, and spliced into paths, in this form.
inline std::string sin_blancos(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A value carried into a statement as a whole number: an integer, a fixed-point number
// without a fraction, text that reads so. NULL, text that is not a number and a
// fraction are refused with a clear message (db::ConversionError) naming `que`, the
// value's origin.
std::int64_t entero(std::string_view que, const db::Value& v);

// Fills a template into `out` (a db::Statement, or plain text): the text between the
// slots is appended as it stands, and every "{name}" is handed to `lookup(name, out)`,
// which appends what stands for it (a value, or text). Unknown names are the lookup's
// to refuse (std::logic_error), so a typo in a statement table fails the first test
// that uses it.
template <typename Salida, typename Lookup>
void fill(std::string_view tpl, Salida& out, Lookup&& lookup) {
  std::size_t i = 0;
  while (i < tpl.size()) {
    std::size_t open = tpl.find('{', i);
    if (open == std::string_view::npos) {
      out += tpl.substr(i);
      break;
    }
    std::size_t close = tpl.find('}', open);
    if (close == std::string_view::npos)
      throw std::logic_error("unclosed statement slot in: " + std::string(tpl));
    out += tpl.substr(i, open - i);
    lookup(tpl.substr(open + 1, close - open - 1), out);
    i = close + 1;
  }
}

}  // namespace engine
