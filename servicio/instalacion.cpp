/*
 * Reads the suite's installation settings and lists companies and branches from its databases.
 * leer_valor is the one reader of the installation key, used for the directory, the code page and
 * the worker count, each with its own fallback when the value is absent.
 */
#include "servicio/instalacion.h"

#include <QSettings>
#include <stdexcept>

#include "agente/ciclo.h"
#include "arranque/linea_comandos.h"
#include "plataforma/pagina_codigos.h"

namespace shell {

namespace {

// A value of the installation's key, as text (UTF-8); nothing when it is not there.
std::optional<std::string> leer_valor(const char* nombre) {
#ifdef Q_OS_WIN  // the registry formats exist only there
  // Registry32Format reads the 32-bit view of the registry.
  QSettings s(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Lyr\\Velmora2026"),
              QSettings::Registry32Format);
#else
  QSettings s(QSettings::NativeFormat, QSettings::SystemScope, kOrganizacion, kAplicacion);
#endif
  const QString clave = QString::fromLatin1(nombre);
  // Checked first, so an absent value gives nothing while an empty one gives empty text.
  if (!s.contains(clave)) return std::nullopt;
  return s.value(clave).toString().toStdString();
}

}  // namespace

std::optional<std::string> leer_directorio() { return leer_valor("Directorio"); }

std::optional<std::string> leer_pagina_codigos() { return leer_valor(kClavePagina); }

std::string elegir_pagina_codigos(const std::string& opcion) {
  std::string nombre = opcion;
  // An empty option falls back to the installation's value, then to plataforma::kPaginaPorDefecto.
  if (nombre.empty()) nombre = leer_pagina_codigos().value_or(plataforma::kPaginaPorDefecto);
  try {
    plataforma::elegir_pagina_suite(nombre);
  } catch (const std::invalid_argument& e) {
    // An unknown name comes back as a message instead of propagating.
    return e.what();
  }
  return {};
}

// Keeps the limit used in this header equal to the agent's.
static_assert(kMaxTrabajadores == agente::kMaxTrabajadores);

int elegir_trabajadores(int opcion, int por_defecto, std::vector<std::string>& avisos) {
  if (opcion > 0) return opcion;
  const std::optional<std::string> v = leer_valor(kClaveTrabajadores);
  if (!v) return por_defecto;
  // A zero from leer_trabajadores rejects the value: it goes to avisos and por_defecto is used.
  if (int n = leer_trabajadores(*v)) return n;
  avisos.push_back(trabajadores_fuera_de_rango(kClaveTrabajadores, *v));
  return por_defecto;
}

std::string diraplicacion(const std::function<void(const std::string&)>& avisar) {
  if (std::optional<std::string> d = leer_directorio()) return *d;
  if (avisar) avisar(kSinClave);
  return {};
}

std::vector<Compania> listar_companias(db::Connection& general) {
  db::Rows r = general.read("SELECT * FROM COMPANIA");
  std::vector<Compania> out;
  for (std::size_t i = 0; i < r.size(); ++i)
    out.push_back({r.at(i, "COMP_COD").as_text(), r.at(i, "COM_NOMBRE").as_text()});
  return out;
}

std::vector<std::string> listar_sucursales(db::Connection& cia) {
  db::Rows r =
      cia.read("SELECT SUCU_ID, SUCU_NOMBRE, SUCU_DIRECCION, SUCU_TELEFONOS FROM SUCURSALES");
  std::vector<std::string> out;
  // The query reads four columns, but only the name is kept.
  for (std::size_t i = 0; i < r.size(); ++i) out.push_back(r.at(i, "SUCU_NOMBRE").as_text());
  return out;
}

}  // namespace shell
