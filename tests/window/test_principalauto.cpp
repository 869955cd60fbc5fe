// What the operator sees in the main window before any cycle has run: the controls, their
// captions and defaults, which boxes accept typing, the company chooser and the progress
// panel.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "control.h"
#include "shell/principalauto.h"

using shell::Tfprincipalauto;

namespace {

// Three code and name pairs for llenarCompanias, in the order 001, 002, 010.
// elOperadorEligeConElTeclado relies on this order: two presses of Down from nothing land on 002.
// The popup test expects 010 in row 2. "01" is a prefix of "010", so it can test that codes are
// matched whole. The third name is the longest and has an accent, which makes it the width check
// for the popup's name column.
const std::vector<std::pair<QString, QString>> kCompanias = {
    {QStringLiteral("001"), QStringLiteral("Casa matriz")},
    {QStringLiteral("002"), QStringLiteral("Sucursal Norte")},
    {QStringLiteral("010"), QStringLiteral("Distribuidora Peñalara")},
};

// The label whose text is `texto`, or null.
QLabel* etiquetaCon(QWidget* ventana, const QString& texto) {
  // Searches every QLabel below the window, hidden ones too, and returns the first one whose text
  // matches exactly. If two labels share a text, the order findChildren gives decides which one is
  // returned.
  for (QLabel* l : ventana->findChildren<QLabel*>()) {
    if (l->text() == texto) return l;
  }
  return nullptr;
}

// Maps the widget's top-left corner into the window's coordinates and keeps the widget's size.
// Rectangles of widgets nested in different layouts can then be compared with each other and with
// the window's rect(). Example: a box at (5,5) inside a frame placed at (100,40) maps to a rect
// starting at (105,45).
QRect enVentana(QWidget* ventana, QWidget* w) {
  return QRect(w->mapTo(ventana, QPoint(0, 0)), w->size());
}

}  // namespace

// init builds a fresh window before each test slot and cleanup destroys it afterwards, so choices
// and typed text never carry from one test to the next. The configuration folder is prepared once
// for the whole run in initTestCase.
class TestPrincipalauto : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir instalacion_;
  // The window under test. It is null between test functions.
  std::unique_ptr<Tfprincipalauto> w;

  // Looks the line edit up by object name, searching recursively. It returns null when no box has
  // that name.
  QLineEdit* edit(const char* nombre) { return w->findChild<QLineEdit*>(QLatin1String(nombre)); }

  // Every shown control lies inside the window and its caption is not cut.
  void compruebaQueTodoCabe() {
    // The window's own rectangle starts at (0,0), which is the space enVentana maps into. Every
    // checked control must lie inside it.
    const QRect area = w->rect();
    for (QWidget* c : w->findChildren<QWidget*>()) {
      // Skips hidden widgets and widgets whose top-level window is another one, such as a popup,
      // because their coordinates do not belong to this window.
      if (!c->isVisible() || c->window() != w.get()) continue;
      // Only controls an operator reads or types in are measured; frames and layout containers are
      // skipped.
      if (!qobject_cast<QPushButton*>(c) && !qobject_cast<QLineEdit*>(c) &&
          !qobject_cast<QComboBox*>(c) && !qobject_cast<QCheckBox*>(c) &&
          !qobject_cast<QLabel*>(c) && !qobject_cast<QProgressBar*>(c))
        continue;
      const QRect r = enVentana(w.get(), c);
      QVERIFY2(area.contains(r),
               qPrintable(c->objectName() + QLatin1String(" sale de la ventana")));
      // An empty rect counts as contained in any area, so a control collapsed to zero width or
      // height is caught by this separate check.
      QVERIFY2(r.width() > 0 && r.height() > 0, qPrintable(c->objectName()));
      QString texto;
      if (auto* b = qobject_cast<QPushButton*>(c)) texto = b->text();
      if (auto* k = qobject_cast<QCheckBox*>(c)) texto = k->text();
      // Labels that wrap are left out of the width check because their text may span several
      // lines. duranteUnCicloTambienCabe checks the wrapping error label on its own.
      if (auto* l = qobject_cast<QLabel*>(c); l && !l->wordWrap()) texto = l->text();
      if (!texto.isEmpty()) {
        // The caption's advance in the control's own font must fit in the whole widget width. For
        // buttons and check boxes this ignores padding and the indicator, so it is a lower bound.
        QVERIFY2(c->width() >= c->fontMetrics().horizontalAdvance(texto),
                 qPrintable(texto + QLatin1String(" aparece cortado")));
      }
    }
  }

 private slots:
  // The installation directory points at a folder of the test's own, so the error
  // logs of choosing a company that has no database land there and no box asks
  // for a click.
  void initTestCase() {
    QVERIFY(instalacion_.isValid());
    // QFile does not create directories, so the nested folder must exist before the settings file
    // is opened for writing.
    QDir(instalacion_.path()).mkpath(QStringLiteral("xdg/Lyr"));
    QFile conf(instalacion_.filePath(QStringLiteral("xdg/Lyr/Velmora2026.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // An INI file whose General group points the directory key at the temporary folder itself,
    // written as UTF-8.
    conf.write("[General]\nDirectorio=" + instalacion_.path().toUtf8() + "\n");
    conf.close();
    // Set once, before init creates the first window, so every window in the run looks for its
    // configuration under the temporary folder.
    qputenv("XDG_CONFIG_DIRS", instalacion_.filePath(QStringLiteral("xdg")).toUtf8());
  }

  void init() {
    w = std::make_unique<Tfprincipalauto>();
    w->ponerAcceso({});  // no login: the window as it opens
    w->show();
    // Waits until the window is actually exposed, so geometry, visibility and focus checks see the
    // laid-out state.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }

  // Destroys the window after each test, so the next test starts from the constructor's defaults.
  void cleanup() { w.reset(); }

  void titulo() { QCOMPARE(w->windowTitle(), QStringLiteral("Envío de información")); }

  void cadaControlExisteConSuNombreYClase_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("clase");
    // Object name and expected class. The test fails on a missing name and also on a duplicated
    // one, because it demands exactly one match.
    const char* const filas[][2] = {
        {"SerOri1", "QComboBox"},
        {"LCiaOri", "QComboBox"},
        {"CboAgencia", "QComboBox"},
        {"Pref", "QLineEdit"},
        {"Minut", "QLineEdit"},
        {"Edit2", "QLineEdit"},
        {"NroOp", "QLineEdit"},
        {"ckreciente", "QCheckBox"},
        {"CkError", "QCheckBox"},
        {"EUltdesc", "QLineEdit"},
        {"EUltenvio", "QLineEdit"},
        {"Label8", "QLabel"},
        {"SpeedButton1", "QPushButton"},
        {"SpeedButton2", "QPushButton"},
        {"PngSpeedButton1", "QPushButton"},
        {"PngSpeedButton2", "QPushButton"},
        {"PngSpeedButton3", "QPushButton"},
        {"PngSpeedButton4", "QPushButton"},
        {"PngSpeedButton5", "QPushButton"},
        {"Edit1", "QLineEdit"},
        {"Panel3", "QFrame"},
        {"ProgressBar1", "QProgressBar"},
        {"Label5", "QLabel"},
        {"Timer1", "QTimer"},
    };
    for (const auto& f : filas) {
      QTest::newRow(f[0]) << QString::fromLatin1(f[0]) << QString::fromLatin1(f[1]);
    }
  }

  void cadaControlExisteConSuNombreYClase() {
    QFETCH(QString, nombre);
    QFETCH(QString, clase);
    // Searches with QObject rather than QWidget because one entry, Timer1, is not a widget.
    const QList<QObject*> hallados = w->findChildren<QObject*>(nombre);
    QCOMPARE(hallados.size(), 1);
    // inherits() accepts subclasses, so a widget derived from the named Qt class passes. On
    // failure the message shows the actual class.
    QVERIFY2(hallados.front()->inherits(qPrintable(clase)),
             hallados.front()->metaObject()->className());
  }

  void laBarraDeProgresoVaEnElPanel() {
    // The bar must sit somewhere inside the panel, at any depth, so showing or hiding Panel3
    // carries the bar with it.
    QVERIFY(control<QFrame>(w.get(), "Panel3")
                ->isAncestorOf(control<QProgressBar>(w.get(), "ProgressBar1")));
  }

  void captionsDeLosBotones_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("texto");
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QStringLiteral("Enviar");
    QTest::newRow("SpeedButton2") << "SpeedButton2" << QStringLiteral("Cancelar");
    QTest::newRow("PngSpeedButton1") << "PngSpeedButton1" << QStringLiteral("Mensajes error");
    QTest::newRow("PngSpeedButton2") << "PngSpeedButton2" << QStringLiteral("Compañías");
    QTest::newRow("PngSpeedButton4") << "PngSpeedButton4" << QStringLiteral("Conf. Documentos");
    QTest::newRow("PngSpeedButton3") << "PngSpeedButton3" << QStringLiteral("Pendientes descarga");
    QTest::newRow("PngSpeedButton5") << "PngSpeedButton5" << QStringLiteral("Pendiente envio");
  }

  void captionsDeLosBotones() {
    QFETCH(QString, nombre);
    QFETCH(QString, texto);
    auto* b = w->findChild<QPushButton*>(nombre);
    QVERIFY(b);
    QCOMPARE(b->text(), texto);
    // Each button must also be shown and enabled in the opening state, with no login given.
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());
  }

  void valoresIniciales() {
    QCOMPARE(edit("Minut")->text(), QStringLiteral("1"));
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("500"));
    QCOMPARE(edit("NroOp")->text(), QStringLiteral("500"));
    QCOMPARE(edit("Pref")->text(), QString());
    QCOMPARE(edit("EUltdesc")->text(), QString());
    QCOMPARE(edit("EUltenvio")->text(), QString());
    QCOMPARE(edit("Edit1")->text(), QString());

    auto* reciente = w->findChild<QCheckBox*>("ckreciente");
    QCOMPARE(reciente->text(), QStringLiteral("Enviar lo más reciente primero"));
    QVERIFY(!reciente->isChecked());
    auto* error = w->findChild<QCheckBox*>("CkError");
    QCOMPARE(error->text(), QStringLiteral("No reintentar errores"));
    QVERIFY(!error->isChecked());

    QCOMPARE(w->findChild<QLabel*>("Label8")->text(), QStringLiteral("Ultimo error:"));
    QCOMPARE(w->findChild<QLabel*>("Label5")->text(), QStringLiteral("Rev:2026/03/04"));

    // All three combos start non-editable and with nothing current.
    for (const char* nombre : {"SerOri1", "LCiaOri", "CboAgencia"}) {
      auto* c = w->findChild<QComboBox*>(nombre);
      QVERIFY2(!c->isEditable(), nombre);
      QVERIFY2(c->currentText().isEmpty(), nombre);
    }
    // The server and agency lists start with no entries. The company list's count is left to the
    // tests that fill it.
    QCOMPARE(w->findChild<QComboBox*>("SerOri1")->count(), 0);
    QCOMPARE(w->findChild<QComboBox*>("CboAgencia")->count(), 0);
    QCOMPARE(w->companiaElegida(), QString());
  }

  void cadaCajaTieneSuEtiqueta_data() {
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("control");
    QTest::newRow("agencia") << "Agencia:"
                             << "CboAgencia";
    QTest::newRow("prefijo") << "Prefijo a enviar:"
                             << "Pref";
    QTest::newRow("frecuencia") << "Frecuencia:"
                                << "Minut";
    QTest::newRow("traer") << "Operaciones a traer:"
                           << "Edit2";
    QTest::newRow("enviar") << "Operaciones a enviar:"
                            << "NroOp";
    QTest::newRow("descarga") << "Ultima descarga:"
                              << "EUltdesc";
    QTest::newRow("envio") << "Ultimo envio:"
                           << "EUltenvio";
  }

  void cadaCajaTieneSuEtiqueta() {
    QFETCH(QString, etiqueta);
    QFETCH(QString, control);
    QLabel* l = etiquetaCon(w.get(), etiqueta);
    QVERIFY2(l, qPrintable(etiqueta));
    auto* c = w->findChild<QWidget*>(control);
    // The buddy links the label's mnemonic to the box, so this checks focus wiring and not only
    // placement.
    QCOMPARE(l->buddy(), c);
    QVERIFY(l->isVisible());
    // Read left to right: the label comes before its box, on the same line.
    const QRect rl = enVentana(w.get(), l);
    const QRect rc = enVentana(w.get(), c);
    // The label must end strictly before its box begins. The next pair of comparisons is an
    // overlap test: the two only need to share some rows, not be aligned.
    QVERIFY(rl.right() < rc.left());
    QVERIFY(rl.top() < rc.bottom() && rc.top() < rl.bottom());
  }

  void lasMinutosSeLeenDetrasDeLaFrecuencia() {
    QLabel* min = etiquetaCon(w.get(), QStringLiteral("min."));
    QVERIFY(min);
    QVERIFY(min->isVisible());
    const QRect rm = enVentana(w.get(), min);
    const QRect rc = enVentana(w.get(), edit("Minut"));
    QVERIFY(rc.right() < rm.left());
    QVERIFY(rm.top() < rc.bottom() && rc.top() < rm.bottom());
  }

  void lasPiezasDelCicloEstanOcultasAlEmpezar() {
    QVERIFY(!w->findChild<QLineEdit*>("Edit1")->isVisible());
    QVERIFY(!w->findChild<QFrame*>("Panel3")->isVisible());
    QVERIFY(w->findChild<QLabel*>("Label8")->isVisible());
    QVERIFY(w->findChild<QLineEdit*>("EUltdesc")->isVisible());
  }

  void lasCajasDeEstadoNoAdmitenEscritura() {
    // Each status box must be read-only. Typing "abc" after focusing it must still leave it empty.
    for (const char* nombre : {"EUltdesc", "EUltenvio", "Edit1"}) {
      QLineEdit* e = edit(nombre);
      QVERIFY2(e->isReadOnly(), nombre);
      e->setFocus();
      QTest::keyClicks(e, QStringLiteral("abc"));
      QCOMPARE(e->text(), QString());
    }
    // The prefix, by contrast, takes any text.
    QTest::keyClicks(edit("Pref"), QStringLiteral("FV-1"));
    QCOMPARE(edit("Pref")->text(), QStringLiteral("FV-1"));
  }

  void lasCantidadesSoloAdmitenDigitos_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("queda");
    // Four rows per box. In each one the non-digits are dropped and the digits around them stay;
    // for example "5;drop" leaves "5", and "-3" leaves "3" because the minus is refused.
    for (const char* nombre : {"Edit2", "NroOp", "Minut"}) {
      const QString n = QString::fromLatin1(nombre);
      QTest::newRow(qPrintable(n + " letra")) << n << "12a"
                                              << "12";
      QTest::newRow(qPrintable(n + " inyeccion")) << n << "5;drop"
                                                  << "5";
      QTest::newRow(qPrintable(n + " numero")) << n << "80"
                                               << "80";
      QTest::newRow(qPrintable(n + " signo")) << n << "-3"
                                              << "3";
    }
  }

  void lasCantidadesSoloAdmitenDigitos() {
    QFETCH(QString, nombre);
    QFETCH(QString, tecleado);
    QFETCH(QString, queda);
    QLineEdit* e = edit(qPrintable(nombre));
    e->setFocus();
    // Selecting all and pressing Backspace clears whatever default the box holds (1 or 500) before
    // the row's text is typed.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QString());
    QVERIFY(e->hasAcceptableInput());  // an empty box is allowed
    QTest::keyClicks(e, tecleado);
    QCOMPARE(e->text(), queda);
  }

  void laCompaniaSeEligePorSuCodigo() {
    // The spy exists before the list is filled, so a selection made by the fill itself would be
    // counted.
    QSignalSpy cambios(control<QComboBox>(w.get(), "LCiaOri"), &QComboBox::currentTextChanged);
    w->llenarCompanias(kCompanias);
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->count(), 3);
    // Filling the list does not choose a company for the operator.
    QCOMPARE(cambios.count(), 0);
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(), QString());
    QCOMPARE(w->companiaElegida(), QString());

    // Succeeds only on an exact code match. The combo then shows the name, not the code, and emits
    // exactly one text change.
    QVERIFY(w->elegirCompania(QStringLiteral("002")));
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(),
             QStringLiteral("Sucursal Norte"));
    QCOMPARE(w->companiaElegida(), QStringLiteral("002"));
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(cambios.takeFirst().at(0).toString(), QStringLiteral("Sucursal Norte"));

    QVERIFY(w->elegirCompania(QStringLiteral("010")));
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(),
             QStringLiteral("Distribuidora Peñalara"));
    QCOMPARE(w->companiaElegida(), QStringLiteral("010"));
  }

  void unCodigoInexistenteNoEligeNada() {
    w->llenarCompanias(kCompanias);
    QVERIFY(w->elegirCompania(QStringLiteral("001")));
    // A failed choice also drops the earlier 001, as the next two comparisons show.
    QVERIFY(!w->elegirCompania(QStringLiteral("999")));
    QCOMPARE(w->companiaElegida(), QString());
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(), QString());
    // Codes are compared whole: a name or a part of a code is not a code.
    QVERIFY(!w->elegirCompania(QStringLiteral("Casa matriz")));
    QVERIFY(!w->elegirCompania(QStringLiteral("01")));
    QVERIFY(!w->elegirCompania(QString()));
    QCOMPARE(w->companiaElegida(), QString());
  }

  void sinListaNoHayCompania() {
    // With no list filled, no code can match.
    QVERIFY(!w->elegirCompania(QStringLiteral("001")));
    QCOMPARE(w->companiaElegida(), QString());
  }

  void rellenarLaListaAnulaLaEleccion() {
    w->llenarCompanias(kCompanias);
    QVERIFY(w->elegirCompania(QStringLiteral("002")));
    // Attached after the first choice, so only the refill's signals are counted.
    QSignalSpy cambios(control<QComboBox>(w.get(), "LCiaOri"), &QComboBox::currentTextChanged);
    // The new list still holds 002, yet the refill clears the choice, announcing it as a single
    // empty text.
    w->llenarCompanias({{QStringLiteral("002"), QStringLiteral("Sucursal Norte")}});
    QCOMPARE(w->companiaElegida(), QString());
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(), QString());
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->count(), 1);
    // Only the loss of the old choice is announced, as an empty text.
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(cambios.takeFirst().at(0).toString(), QString());
  }

  void elOperadorEligeConElTeclado() {
    w->llenarCompanias(kCompanias);
    control<QComboBox>(w.get(), "LCiaOri")->setFocus();
    // With nothing current, the first Down selects row 0 (001) and the second row 1 (002),
    // following kCompanias.
    QTest::keyClick(control<QComboBox>(w.get(), "LCiaOri"), Qt::Key_Down);
    QCOMPARE(w->companiaElegida(), QStringLiteral("001"));
    QTest::keyClick(control<QComboBox>(w.get(), "LCiaOri"), Qt::Key_Down);
    QCOMPARE(w->companiaElegida(), QStringLiteral("002"));
    QCOMPARE(control<QComboBox>(w.get(), "LCiaOri")->currentText(),
             QStringLiteral("Sucursal Norte"));
  }

  void laListaDeCompaniasMuestraCodigoYNombre() {
    w->llenarCompanias(kCompanias);
    control<QComboBox>(w.get(), "LCiaOri")->showPopup();
    // The combo's drop-down must be a table view, with a visible header naming the two columns.
    auto* tabla = qobject_cast<QTableView*>(control<QComboBox>(w.get(), "LCiaOri")->view());
    QVERIFY(tabla);
    // Waits, because the popup can become visible only after events are processed.
    QTRY_VERIFY(tabla->isVisible());
    QVERIFY(tabla->horizontalHeader()->isVisible());
    const QAbstractItemModel* m = tabla->model();
    QCOMPARE(m->columnCount(), 2);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
    QCOMPARE(m->index(2, 0).data().toString(), QStringLiteral("010"));
    QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral("Distribuidora Peñalara"));
    for (int col = 0; col < 2; ++col) {
      QVERIFY(!tabla->isColumnHidden(col));
      QVERIFY(tabla->columnWidth(col) > 0);
    }
    // The names are wide enough to be read whole.
    QVERIFY(tabla->columnViewportPosition(1) + tabla->columnWidth(1) <= tabla->viewport()->width());
    // The name column must be at least as wide as the longest name in kCompanias.
    QVERIFY(tabla->columnWidth(1) >=
            tabla->fontMetrics().horizontalAdvance(QStringLiteral("Distribuidora Peñalara")));

    // Clicking a row chooses that company.
    const QRect fila = tabla->visualRect(m->index(1, 0));
    // Clicks the centre of row 1. The popup must close and the choice must become 002.
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, fila.center());
    QTRY_VERIFY(!tabla->isVisible());
    QCOMPARE(w->companiaElegida(), QStringLiteral("002"));
  }

  void elPanelDeProgresoMuestraLaFase() {
    const QString fase = QStringLiteral("Descargando información del servidor ...");
    w->setPanelCaption(fase);
    QCOMPARE(w->panelCaption(), fase);
    QLabel* leyenda = nullptr;
    // The caption has to be on a label inside Panel3 itself. If several labels match, the last one
    // found is kept.
    for (QLabel* l : control<QFrame>(w.get(), "Panel3")->findChildren<QLabel*>()) {
      if (l->text() == fase) leyenda = l;
    }
    QVERIFY(leyenda);
    // Panel3 starts hidden, as lasPiezasDelCicloEstanOcultasAlEmpezar checks, so it is shown here
    // before its contents are tested for visibility.
    control<QFrame>(w.get(), "Panel3")->show();
    QVERIFY(leyenda->isVisible());
    QVERIFY(control<QProgressBar>(w.get(), "ProgressBar1")->isVisible());
  }

  void laBarraAvanzaDeUnoEnUno() {
    QProgressBar* barra = control<QProgressBar>(w.get(), "ProgressBar1");
    // With the range 0 to 3, three steps fill the bar. The fourth step, taken at the maximum, must
    // not push past 3.
    barra->setRange(0, 3);
    barra->setValue(0);
    w->stepProgress();
    QCOMPARE(barra->value(), 1);
    w->stepProgress();
    QCOMPARE(barra->value(), 2);
    w->stepProgress();
    QCOMPARE(barra->value(), 3);
    w->stepProgress();  // a full bar stays full
    QCOMPARE(barra->value(), 3);
  }

  void elTemporizadorArrancaConMediaHora() {
    auto* t = w->findChild<QTimer*>("Timer1");
    QVERIFY(t);
    // 1,800,000 ms is thirty minutes. The timer is already running right after construction.
    QCOMPARE(t->interval(), 1800000);
    QVERIFY(t->isActive());
  }

  void laVentanaAbreEn560x420YTodoSeVe() {
    QCOMPARE(w->size(), QSize(560, 420));
    QTest::qWait(50);  // the nested layouts settle over several rounds of the event loop
    compruebaQueTodoCabe();
    if (QTest::currentTestFailed()) return;
  }

  // The progress pieces appear inside the window as it is: it neither grows nor cuts.
  void duranteUnCicloTambienCabe() {
    auto* evento = control<QLineEdit>(w.get(), "Edit1");
    auto* error = control<QLabel>(w.get(), "Label8");
    auto* descarga = control<QLineEdit>(w.get(), "EUltdesc");
    auto* envio = control<QLineEdit>(w.get(), "EUltenvio");
    // Shows the pieces that start hidden and fills them with long texts, so the layout is checked
    // at its fullest.
    evento->show();
    control<QFrame>(w.get(), "Panel3")->show();
    evento->setText(QStringLiteral("11,I,EN12345,ART-0001"));
    w->setPanelCaption(QStringLiteral("Enviando información al servidor 002"));
    descarga->setText(QStringLiteral("Sin descargas hasta ahora."));
    envio->setText(QStringLiteral("09/12/2026 - 09:16:45"));
    error->setText(
        QStringLiteral("Ult. error:09/12/2026:09:16:45 No se pudo conectar con el servidor "
                       "servidor02:C:\\Velmora\\datos\\003\\velmora.fdb"));
    QTest::qWait(50);  // the nested layouts settle over several rounds of the event loop
    // Filling the progress pieces must not change the fixed size.
    QCOMPARE(w->size(), QSize(560, 420));
    compruebaQueTodoCabe();
    if (QTest::currentTestFailed()) return;
    // The whole connection error can be read, wrapped over several lines if need be.
    QVERIFY(error->height() >= error->heightForWidth(error->width()));
    // Measures the text wrapped at the label's width inside a 1000-pixel-tall box, so only the
    // width is constrained. The result exceeds the label only if a single word is wider than the
    // label.
    const QRect ocupa = error->fontMetrics().boundingRect(QRect(0, 0, error->width(), 1000),
                                                          Qt::TextWordWrap, error->text());
    QVERIFY(ocupa.width() <= error->width());
    // The two date boxes must be strictly wider than their text's advance.
    for (QLineEdit* e : {descarga, envio}) {
      QVERIFY2(e->width() > e->fontMetrics().horizontalAdvance(e->text()), qPrintable(e->text()));
    }
  }
};

// Creates the application object that widgets need, then runs each private slot in declaration
// order, with init and cleanup around each one.
QTEST_MAIN(TestPrincipalauto)
#include "test_principalauto.moc"
