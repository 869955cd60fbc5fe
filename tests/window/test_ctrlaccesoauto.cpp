// The login on a sample installation: the server list, a login that fills the main
// window's company list, a wrong login, an unknown server and the keys.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "arranque/APUtilCrpt.h"
#include "control.h"
#include "db/connection.h"
#include "db/textos.h"
#include "engine/reloj.h"
#include "errors/bitacora.h"
#include "modal.h"
#include "schema/esquema.h"
#include "schema/muestra.h"
#include "shell/ctrlaccesoauto.h"
#include "shell/principalauto.h"

using shell::Tfaccesoauto;
namespace fs = std::filesystem;

class TestAcceso : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  fs::path raiz_;
  engine::RelojSistema reloj_;
  std::unique_ptr<errors::Bitacora> bitacora_;
  std::unique_ptr<db::Connection> general_;

  std::vector<std::string> erroresAcceso() {
    std::ifstream in(raiz_ / "logs" / "ERRORES.TXT");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  std::vector<std::string> erroresEnvio() {
    std::ifstream in(raiz_ / "logs" / "errorenvio.txt");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  // Logs in with these values and returns the message shown ("" when none).
  QString entrar(Tfaccesoauto& w, const QString& servidor, const QString& usuario,
                 const QString& clave = QStringLiteral("masterkey")) {
    w.Servidor->setEditText(servidor);
    w.Tusua->setText(usuario);
    w.TClave->setText(clave);
    QString texto;
    QPointer<QTimer> t = alAbrir<QMessageBox>([&](QMessageBox* b) {
      texto = b->text();
      b->accept();
    });
    w.entrar();
    olvidar(t);
    return texto;
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    raiz_ = fs::path(dir_.path().toStdString()) / "inst";
    schema::crear_muestra(raiz_);
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString((raiz_ / "xdg").string()));
    // The last line has no line end: it is offered too.
    std::ofstream(raiz_ / "logs" / "SERVIDORES.cfg", std::ios::binary)
        << raiz_.string() << "\r\notro:/srv/velmora";
    bitacora_ =
        std::make_unique<errors::Bitacora>([this] { return (raiz_ / "logs").string(); }, reloj_);
    general_ = std::make_unique<db::Connection>("DbGeneral");
  }

  void cleanup() {
    general_.reset();
    fs::remove_all(raiz_);
  }

  void laListaDeServidoresYLosControles() {
    Tfaccesoauto w(*general_, *bitacora_, 10);
    QCOMPARE(w.windowTitle(), QStringLiteral("Control de acceso"));
    QCOMPARE(w.Servidor->count(), 2);
    QCOMPARE(w.Servidor->currentText(), QString::fromStdString(raiz_.string()));
    QCOMPARE(w.Servidor->itemText(1), QStringLiteral("otro:/srv/velmora"));
    QVERIFY(w.Servidor->isEditable());
    QCOMPARE(w.TClave->echoMode(), QLineEdit::Password);
    QCOMPARE(w.Entrar->text(), QStringLiteral("F2: &Entrar"));
    QCOMPARE(w.Salir->text(), QStringLiteral("ESC: &Salir"));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::focusWidget(), w.Tusua);
    QVERIFY(!w.PanelConectando->isVisible());
    // Enter moves on instead of logging in.
    QTest::keyClick(w.Tusua, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.TClave);
    QVERIFY(!general_->connected());
    // Ctrl+F2 is not F2.
    QTest::keyClick(&w, Qt::Key_F2, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(!general_->connected());
    QVERIFY(w.isVisible());
    // Esc leaves.
    QTest::keyClick(w.TClave, Qt::Key_Escape);
    QCOMPARE(w.result(), int(QDialog::Rejected));
  }

  void elAccesoLlenaLaVentanaPrincipal() {
    shell::Tfprincipalauto p;
    alAbrir<Tfaccesoauto>([](Tfaccesoauto* w) {
      w->Tusua->setText(QStringLiteral("sysdba"));
      w->TClave->setText(QStringLiteral("masterkey"));
      QTest::keyClick(w->TClave, Qt::Key_F2);
    });
    p.show();
    QTRY_COMPARE_WITH_TIMEOUT(control<QComboBox>(&p, "SerOri1")->currentText(),
                              QString::fromStdString(raiz_.string()), 20000);
    QCOMPARE(control<QComboBox>(&p, "LCiaOri")->count(), 2);
    // The names are the suite's text: read in its code page.
    QCOMPARE(control<QComboBox>(&p, "LCiaOri")->itemText(0), QStringLiteral("Compañía Ñandú S.A."));
    QVERIFY(p.elegirCompania(QStringLiteral("002")));
    QCOMPARE(control<QComboBox>(&p, "LCiaOri")->currentText(),
             QStringLiteral("Distribuciones Peñalolén Ltda."));
    QCOMPARE(control<QComboBox>(&p, "CboAgencia")->itemText(0), QStringLiteral("Todas"));
    QCOMPARE(control<QComboBox>(&p, "CboAgencia")->count(), 3);
    QCOMPARE(control<QComboBox>(&p, "CboAgencia")->itemText(2),
             QStringLiteral("Bodega Camión Peñalolén"));
    QVERIFY(erroresAcceso().empty());
  }

  // After the login, a company whose database cannot be opened is told as a failed
  // login is; one that was open and whose link is lost later is opened again before the
  // next cycle, with one line when it goes and one when it comes back.
  void laCompaniaQueNoAbreSeAvisaComoElAccesoYSeReabreAntesDelCiclo() {
    shell::Tfprincipalauto p;
    alAbrir<Tfaccesoauto>([](Tfaccesoauto* w) {
      w->Tusua->setText(QStringLiteral("sysdba"));
      w->TClave->setText(QStringLiteral("masterkey"));
      QTest::keyClick(w->TClave, Qt::Key_F2);
    });
    p.show();
    QTRY_COMPARE_WITH_TIMEOUT(control<QComboBox>(&p, "LCiaOri")->count(), 2, 20000);
    const fs::path cia = schema::company_path(raiz_, "002");
    fs::rename(cia, cia.string() + ".aparte");
    QString texto;
    QPointer<QTimer> t = alAbrir<QMessageBox>([&](QMessageBox* b) {
      texto = b->text();
      b->accept();
    });
    QVERIFY(p.elegirCompania(QStringLiteral("002")));
    olvidar(t);
    QCOMPARE(texto, QStringLiteral("No se encontró el archivo o la ruta ") +
                        QString::fromStdString(cia.string()));
    std::vector<std::string> l = erroresAcceso();
    QCOMPARE(l.size(), std::size_t{1});
    QVERIFY2(l[0].find(",SYSDBA,I/O error") == 19, l[0].c_str());

    // Open, then lost: the next cycle opens it again, quietly, and logs the change.
    fs::rename(cia.string() + ".aparte", cia);
    QVERIFY(p.elegirCompania(QStringLiteral("001")));
    QVERIFY(p.agente().DbCia.connected());
    const fs::path cia1 = schema::company_path(raiz_, "001");
    p.agente().DbCia.disconnect();
    fs::rename(cia1, cia1.string() + ".aparte");
    QSignalSpy ciclos(&p, &shell::Tfprincipalauto::cicloTerminado);
    p.ejecutarCiclo();
    p.ejecutarCiclo();
    QCOMPARE(ciclos.count(), 2);
    QCOMPARE(ciclos.last().first().toInt(), int(agente::Resultado::Error));
    std::vector<std::string> e = erroresEnvio();
    QCOMPARE(e.size(), std::size_t{1});
    QVERIFY2(e[0].find(",,No se pudo conectar con " + cia1.string() + ": ") == 19, e[0].c_str());
    QVERIFY(
        control<QLabel>(&p, "Label8")->text().contains(QStringLiteral("No se pudo conectar con")));
    fs::rename(cia1.string() + ".aparte", cia1);
    p.ejecutarCiclo();
    QCOMPARE(ciclos.last().first().toInt(), int(agente::Resultado::Completo));
    e = erroresEnvio();
    QCOMPARE(e.size(), std::size_t{2});
    QCOMPARE(e[1].substr(19), ",," + db::textos::conexion_restablecida(cia1.string()));
    QCOMPARE(erroresAcceso().size(), std::size_t{1});
  }

  void unUsuarioDesconocidoEsUnAccesoIncorrecto() {
    Tfaccesoauto w(*general_, *bitacora_, 10);
    w.show();
    // The embedded engine lets any user in, and every user may read USUARIO; the
    // suite's USUARIO does not know this one. The quote stays a value of the query.
    {
      db::Connection g("general");
      g.set_params({schema::general_path(raiz_), schema::kUser, schema::kPassword, 10});
      g.execute("GRANT SELECT ON USUARIO TO PUBLIC");
    }
    QCOMPARE(entrar(w, QString::fromStdString(raiz_.string()), QStringLiteral("o'brien")),
             QStringLiteral("El nombre de Usuario o la clave son incorrectas."));
    QVERIFY(w.isVisible());
    QVERIFY(!general_->connected());
    QVERIFY(!w.PanelConectando->isVisible());
    std::vector<std::string> l = erroresAcceso();
    QCOMPARE(l.size(), std::size_t{1});
    QVERIFY2(l[0].find(",O'BRIEN,El usuario no est") == 19, l[0].c_str());
    // Another try with the right user goes in. The password goes to the server as the
    // bytes the command line gives: the suite's code page ("ñ" is F1).
    QCOMPARE(entrar(w, QString::fromStdString(raiz_.string()), QStringLiteral("sysdba"),
                    QStringLiteral("clave ñ")),
             QString());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.usuario(), std::string("SYSDBA"));
    QCOMPARE(general_->params().password, std::string("clave \xF1"));
    QCOMPARE(shell::desencriptar_clave(w.clave()), std::string("clave \xF1"));
  }

  void unServidorQueNoExiste() {
    Tfaccesoauto w(*general_, *bitacora_, 10);
    w.show();
    const QString texto = entrar(w, QStringLiteral("/no/existe"), QStringLiteral("sysdba"));
    QVERIFY2(texto.startsWith(QStringLiteral(
                 "No se encontró el archivo o la ruta /no/existe/datos/general.fdb")),
             qPrintable(texto));
    QCOMPARE(erroresAcceso().size(), std::size_t{1});
    QVERIFY(w.isVisible());
  }

  // Against a real server (set by the test command) a wrong password is refused by the
  // server itself.
  void unaClaveIncorrectaEnUnServidor() {
    const QByteArray servidor = qgetenv("ENVIO_E2E_SERVER");
    if (servidor.isEmpty()) QSKIP("ENVIO_E2E_SERVER not set: no Firebird server to test against");
    Tfaccesoauto w(*general_, *bitacora_, 10);
    w.show();
    w.Servidor->setEditText(QString::fromUtf8(servidor) + QStringLiteral(":") +
                            QString::fromStdString(raiz_.string()));
    w.Tusua->setText(QString::fromUtf8(qgetenv("ENVIO_E2E_USER")));
    w.TClave->setText(QStringLiteral("no-es-la-clave"));
    QString texto;
    alAbrir<QMessageBox>([&](QMessageBox* b) {
      texto = b->text();
      b->accept();
    });
    w.entrar();
    QCOMPARE(texto, QStringLiteral("El nombre de Usuario o la clave son incorrectas."));
    QCOMPARE(erroresAcceso().size(), std::size_t{1});
    QVERIFY(w.isVisible());
  }
};

QTEST_MAIN(TestAcceso)
#include "test_ctrlaccesoauto.moc"
