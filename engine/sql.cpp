/*
 * Turns a value into a whole number by reading its text as a decimal, and refuses NULL,
 * non-numbers and fractions with a message naming the value's origin.
 */
#include "engine/sql.h"

#include "db/error.h"
#include "db/textos.h"

namespace engine {

std::int64_t entero(std::string_view que, const db::Value& v) {
  if (v.is_null()) throw db::ConversionError(db::textos::no_es_numero_en(que, "", true));
  const std::string texto = v.as_text();
  try {
    const db::Decimal d = db::parse_decimal(texto);
    const db::Decimal n = db::rescale(d, 0);
    // Only a value without a fraction survives the round trip to scale 0 and back: "12.00" gives
    // 12, but "12.50" comes back as a different amount and is refused.
    if (db::rescale(n, d.scale) == d) return n.units;
  } catch (const db::ConversionError&) {
  }
  throw db::ConversionError(db::textos::no_es_numero_en(que, texto, false));
}

}  // namespace engine
