// The installation directory: the "Directorio" value of the system settings file
// (the registry on Windows, read the same way through QSettings).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "arranque/linea_comandos.h"
#include "plataforma/pagina_codigos.h"
#include "servicio/instalacion.h"
#include "support/temp.h"

TEST(Directorio, ReadFromTheSystemSettingsFileAndMissingKeyToldOnce) {
  testing_support::TempDir d;
  std::filesystem::create_directories(d / "Lyr");
  std::ofstream(d / "Lyr" / "Velmora2026.conf") << "[General]\nDirectorio=/srv/velmora/app\n";
  // On Unix, QSettings looks for the system-scope file under XDG_CONFIG_DIRS, so the test points
  // it at the temporary directory.
  testing_support::Entorno entorno({{"XDG_CONFIG_DIRS", d.path().string()}});
  int argc = 1;
  char nombre[] = "pruebas";
  char* argv[] = {nombre, nullptr};
  // Each test builds its own application object; argc and argv are locals that outlive it, as
  // QCoreApplication requires.
  QCoreApplication app(argc, argv);
  std::vector<std::string> avisos;
  auto avisar = [&](const std::string& m) { avisos.push_back(m); };
  EXPECT_EQ(shell::diraplicacion(avisar), "/srv/velmora/app");
  EXPECT_TRUE(avisos.empty());

  // The file is read again on each call, so once Directorio is gone the result is empty and a
  // single warning is given.
  std::ofstream(d / "Lyr" / "Velmora2026.conf", std::ios::trunc) << "[General]\nOtro=1\n";
  EXPECT_EQ(shell::diraplicacion(avisar), "");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0],
            "No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\Lyr\\Velmora2026\\Directorio");
}

TEST(PaginaCodigos, TheOptionWinsOverTheSettingBesideDirectorioWhichWinsOverWindows1252) {
  testing_support::TempDir d;
  std::filesystem::create_directories(d / "Lyr");
  std::ofstream(d / "Lyr" / "Velmora2026.conf")
      << "[General]\nDirectorio=/srv/velmora/app\nPaginaCodigos=ISO-8859-15\n";
  testing_support::Entorno entorno({{"XDG_CONFIG_DIRS", d.path().string()}});
  int argc = 1;
  char nombre[] = "pruebas";
  char* argv[] = {nombre, nullptr};
  QCoreApplication app(argc, argv);
  auto en_vigor = [] { return plataforma::pagina_suite().nombre(); };

  // An empty option takes the page from the setting; an empty return means the page was accepted.
  EXPECT_EQ(shell::elegir_pagina_codigos(""), "");
  EXPECT_EQ(en_vigor(), "ISO-8859-15");
  const shell::LineaComandos l =
      shell::analizar_linea({"--pagina-codigos=CP850", "s", "u", "c", "001"});
  ASSERT_TRUE(l.error.empty()) << l.error;
  EXPECT_EQ(shell::elegir_pagina_codigos(l.pagina_codigos), "");
  EXPECT_EQ(en_vigor(), "CP850");
  // An unknown name returns its message and leaves the page in effect unchanged.
  EXPECT_EQ(shell::elegir_pagina_codigos("NO-EXISTE-9"),
            plataforma::textos::pagina_desconocida("NO-EXISTE-9"));
  EXPECT_EQ(en_vigor(), "CP850") << "a name refused changes nothing";
  EXPECT_FALSE(shell::analizar_linea({"--pagina-codigos="}).error.empty());

  // Without the setting the default page applies.
  std::ofstream(d / "Lyr" / "Velmora2026.conf", std::ios::trunc) << "[General]\nOtro=1\n";
  EXPECT_EQ(shell::elegir_pagina_codigos(""), "");
  EXPECT_EQ(en_vigor(), plataforma::kPaginaPorDefecto);
}

TEST(Trabajadores, TheOptionWinsOverTheKeyBesideDirectorioWhichWinsOverTheDefault) {
  testing_support::TempDir d;
  std::filesystem::create_directories(d / "Lyr");
  std::ofstream(d / "Lyr" / "Velmora2026.conf") << "[General]\nDirectorio=/a\nTrabajadores=7\n";
  testing_support::Entorno entorno({{"XDG_CONFIG_DIRS", d.path().string()}});
  int argc = 1;
  char nombre[] = "pruebas";
  char* argv[] = {nombre, nullptr};
  QCoreApplication app(argc, argv);
  std::vector<std::string> avisos;

  // An option of 0 means none was given, so the key's 7 wins; a given 2 wins over the key.
  EXPECT_EQ(shell::elegir_trabajadores(0, 4, avisos), 7);
  EXPECT_EQ(shell::elegir_trabajadores(2, 4, avisos), 2);
  EXPECT_TRUE(avisos.empty());

  std::ofstream(d / "Lyr" / "Velmora2026.conf", std::ios::trunc)
      << "[General]\nDirectorio=/a\nTrabajadores=99\n";
  EXPECT_EQ(shell::elegir_trabajadores(0, 4, avisos), 4);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], shell::trabajadores_fuera_de_rango(shell::kClaveTrabajadores, "99"));

  // With no key the default is used silently, so the warning count stays at one.
  std::ofstream(d / "Lyr" / "Velmora2026.conf", std::ios::trunc) << "[General]\nDirectorio=/a\n";
  EXPECT_EQ(shell::elegir_trabajadores(0, 4, avisos), 4);
  EXPECT_EQ(avisos.size(), 1u);
}
