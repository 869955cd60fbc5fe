/*
 * Reads single values from the CONFIGURACION table, each keyed by module, category and property,
 * and builds from them the cycle's flags and the partner credentials. leer_configuracion runs the
 * lookup and keeps a missing row apart from a present one. valor_configuracion and configuracion
 * both turn a missing row into an empty string, and configuracion can also tell the caller through
 * avisar. leer_banderas walks a fixed table in which each entry names its key, the value that
 * switches it on and the Banderas member it sets.
 */
#include "engine/configuracion.h"

#include "engine/sql.h"

namespace engine {

std::optional<std::string> leer_configuracion(db::Connection& conn, std::string_view modulo,
                                              std::string_view categoria,
                                              std::string_view propiedad) {
  db::Statement s("select conf_valor from configuracion where conf_modulo = ");
  s.text(modulo);
  s += " and conf_categoria = ";
  s.text(categoria);
  s += " and conf_propiedad = ";
  s.text(propiedad);
  db::Rows r = conn.read(s);
  if (r.empty()) return std::nullopt;
  // When several rows match the key, only the first one returned is read.
  return r.at(0, 0).as_text();
}

std::string valor_configuracion(db::Connection& conn, std::string_view modulo,
                                std::string_view categoria, std::string_view propiedad) {
  // A property with no row and one stored as an empty value both come back as "" here.
  return leer_configuracion(conn, modulo, categoria, propiedad).value_or("");
}

std::string configuracion(db::Connection& socio, std::string_view modulo,
                          std::string_view categoria, std::string_view propiedad,
                          const std::function<void(const std::string&)>& avisar) {
  // Reads from whichever connection the caller passes. A null avisar skips the notice, and the
  // result is "" either way.
  if (std::optional<std::string> v = leer_configuracion(socio, modulo, categoria, propiedad))
    return *v;
  if (avisar) avisar("No se encontró la configuración " + std::string(propiedad));
  return {};
}

namespace {

// The flags of CONFIGURACION the cycle reads, and the value that switches each on.
struct Bandera {
  const char* modulo;
  const char* categoria;
  const char* propiedad;
  const char* valor;
  // A pointer to a Banderas member, so a single loop can set every flag.
  bool Banderas::*campo;
};
constexpr Bandera kBanderas[] = {
    {"INVENTARIO", "ARTICULOS", "ENVIAR ESTADO DEL ARTICULO EN REPLICA Y ENVIO AUTOMATICO", "SI",
     &Banderas::estado_articulo},
    {"COMPRAS", "FACTURAS", "ENVIAR FACTURA DE COMPRA COMO ENTRADA O COMO FACTURA", "FACTURA",
     &Banderas::compra_como_factura},
    {"FACTURACION", "FACTURAS", "ENVIAR FACTURA DE VENTA COMO ENTRADA O COMO FACTURA", "FACTURA",
     &Banderas::venta_como_factura},
    {"INVENTARIO", "TRASLADOS",
     "REPLICAR TRASLADO COMO ENTRADA EN COMPANIA ASOCIADA A BODEGA DE DESTINO", "SI",
     &Banderas::traslado_como_entrada},
    {"INVENTARIO", "TRASLADOS", "REPLICAR TRASLADO A ULTIMO COSTO", "SI",
     &Banderas::traslado_ultimo_costo},
};

}  // namespace

Banderas leer_banderas(db::Connection& local) {
  Banderas b;
  // The flag is true only when the value, after sin_blancos, equals x.valor exactly. For example,
  // "SI" sets estado_articulo, while "NO", "si" or a missing row leaves it false.
  for (const Bandera& x : kBanderas)
    b.*x.campo =
        sin_blancos(valor_configuracion(local, x.modulo, x.categoria, x.propiedad)) == x.valor;
  return b;
}

// The user name comes first, then the key. Either one is empty when its row is missing.
Credenciales credenciales_socio(db::Connection& local) {
  return {valor_configuracion(local, "INVENTARIO", "ARTICULOS",
                              "NOMBRE DE USUARIO PARA REPLICACION DE ARTICULOS"),
          valor_configuracion(local, "INVENTARIO", "ARTICULOS",
                              "CLAVE DE USUARIO PARA REPLICACION DE ARTICULOS")};
}

}  // namespace engine
