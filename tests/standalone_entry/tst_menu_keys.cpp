// Menus opened by their Alt keys, in the Control Center and in a report form,
// and the keys' window after each dialog the Control Center opens, driven
// through the real program objects. Where it can, the test presses its keys
// through the X server (XTest): they reach the window the X input focus and
// the program's grabs pick, and a window manager (the _wm run, under
// openbox) sees them as a user's and moves the activation in its own time.
// Elsewhere (offscreen) Qt key events stand in.
//
// A window manager sends the program a window activation whenever it sees
// fit: while a menu is open, or while the menu bar has the keys after Alt.
// The test also delivers one at each of those moments, so that they are met
// on every run and not only when the window manager's timing happens to
// bring them.
#include "ProgramFiler.h"
#include "XKeys.h"
#include "standalone_entry/forms/FormTest.h"
#include "support/FilingService.h"

#include "Startup.h"
#include "forms/Form27.h"
#include "forms/ReportForm.h"
#include "modGlobals.h"

#include "Vezedad/foundation/ZelReport.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <memory>

using namespace FormTest;
namespace modGlobals = Dazozuvi::modGlobals;
using ProgramFiler::controlCenter;
using TestSupport::FilingService;

namespace {

constexpr int kTries = 50;

QString describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("nothing");
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

// Where Qt would deliver a key pressed now: the open menu, else the focus.
QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

// A key on its own (Escape, a letter), as the user presses it.
void press(Qt::Key key) {
    if (XKeys::available()) {
        XKeys::chord({key});
        return;
    }
    if (QWidget* target = keyTarget()) QTest::keyClick(target, key);
}

// Alt and a letter together.
void pressAlt(QWidget& window, Qt::Key key) {
    if (XKeys::available()) {
        XKeys::chord({Qt::Key_Alt, key});
        return;
    }
    QTest::keyClick(&window, key, Qt::AltModifier);
}

// Alt alone: the menu bar takes the keys.
void tapAlt(QWidget& window) {
    if (XKeys::available()) {
        XKeys::chord({Qt::Key_Alt});
        return;
    }
    QTest::keyPress(&window, Qt::Key_Alt);
    QTest::keyRelease(&window, Qt::Key_Alt, Qt::AltModifier);
}

// Lets the X server, the window manager and the program have their say on
// what has just happened: a few round trips with the events they bring.
void settle() {
    if (!XKeys::available()) {
        // Nothing outside the program to wait for.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return;
    }
    // Without a window manager only the server answers, and it has once the
    // round trip is back; a window manager acts in its own time.
    const int pause = XKeys::windowManaged() ? 10 : 1;
    for (int i = 0; i < 3; ++i) {
        XKeys::sync();
        QTest::qWait(pause);
    }
}

// Waits, five seconds at the most, until cond holds, in steps shorter than
// QTRY's: each of the hundreds of tries waits for the window system several
// times.
#define WAIT_VERIFY2(cond, message) QVERIFY2(QTest::qWaitFor([&] { return bool(cond); }, 5000), message)

// The window system tells window that it is the active window, as a window
// manager does when it sees fit, and the program acts on it.
void activationArrives(QWidget& window) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    settle();
}

// A letter that is no menu title's key in bar: typed while the menu bar has
// the keys, it goes nowhere.
Qt::Key noTitleKey(const QMenuBar& bar) {
    QString keys;
    for (const QAction* action : bar.actions()) {
        const qsizetype amp = action->text().indexOf(u'&');
        if (amp >= 0 && amp + 1 < action->text().size()) keys += action->text().at(amp + 1).toLower();
    }
    for (const char c : {'q', 'j', 'k', 'z'})
        if (!keys.contains(QLatin1Char(c))) return Qt::Key(Qt::Key_A + (c - 'a'));
    return Qt::Key_unknown;
}

struct Box {
    QLineEdit* box;
    QString text;
    int cursor;
};

// The box as it was before the keys: same text, and the keys back in it at
// the same place.
QString changedFrom(const Box& before) {
    if (before.box->text() != before.text)
        return QStringLiteral("the box holds \"%1\", it held \"%2\"").arg(before.box->text(), before.text);
    if (QApplication::focusWidget() != before.box)
        return QStringLiteral("the focus is on ") + describe(QApplication::focusWidget());
    if (before.box->cursorPosition() != before.cursor)
        return QStringLiteral("the cursor is at %1, it was at %2").arg(before.box->cursorPosition()).arg(before.cursor);
    return QString();
}

// Opens the menu titled by key in window, the focus in the box, 50 times:
// by Alt and the key together, or Alt alone and then the key. Each time the
// menu opens and stays open, also when an activation arrives while it is
// open or while the menu bar has the keys before it or after Esc; a letter
// meant for the menus never reaches the box; Esc twice gives the keys back
// to the box as it was.
void opensAndStaysOpen(QWidget& window, QMenuBar& bar, Qt::Key key, const QString& menuName, const Box& before) {
    const Qt::Key stray = noTitleKey(bar);
    QVERIFY(stray != Qt::Key_unknown);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString where = QStringLiteral("%1, try %2: ").arg(menuName).arg(attempt);
        WAIT_VERIFY2(
            QApplication::activeWindow() == &window,
            qPrintable(where + QStringLiteral("the window is not active; ") + describe(QApplication::activeWindow())));
        QVERIFY2(changedFrom(before).isEmpty(), qPrintable(where + changedFrom(before)));
        const bool alone = attempt % 2 == 1;
        if (alone) {
            tapAlt(window);
            WAIT_VERIFY2(
                QApplication::focusWidget() == &bar && bar.activeAction(),
                qPrintable(where + QStringLiteral("Alt left the keys with ") + describe(QApplication::focusWidget())));
            activationArrives(window);
            QVERIFY2(QApplication::focusWidget() == &bar && bar.activeAction(),
                     qPrintable(where + QStringLiteral("after an activation the keys went to ") +
                                describe(QApplication::focusWidget())));
            press(key);
        } else {
            pressAlt(window, key);
        }
        WAIT_VERIFY2(QApplication::activePopupWidget() && QApplication::activePopupWidget()->objectName() == menuName,
                     qPrintable(where + QStringLiteral("the open menu is ") +
                                describe(QApplication::activePopupWidget()) + QStringLiteral("; ") +
                                changedFrom(before)));
        QWidget* menu = QApplication::activePopupWidget();
        settle();
        activationArrives(window);
        QVERIFY2(QApplication::activePopupWidget() == menu && menu->isVisible(),
                 qPrintable(where + QStringLiteral("the menu closed by itself; the open one is ") +
                            describe(QApplication::activePopupWidget())));
        QVERIFY2(before.box->text() == before.text, qPrintable(where + changedFrom(before)));

        // Esc closes the menu; the menu bar keeps the keys, highlighted.
        press(Qt::Key_Escape);
        WAIT_VERIFY2(!QApplication::activePopupWidget(), qPrintable(where + QStringLiteral("Esc left the menu open")));
        activationArrives(window);
        press(stray);
        settle();
        QVERIFY2(before.box->text() == before.text, qPrintable(where + changedFrom(before)));
        if (QApplication::focusWidget() == &bar) press(Qt::Key_Escape);
        WAIT_VERIFY2(changedFrom(before).isEmpty(), qPrintable(where + changedFrom(before)));
    }
}

} // namespace

class tst_menu_keys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_service = std::make_unique<FilingService>();
        m_service->setClientVersion(QStringLiteral("OptionA"), QStringLiteral("0.0.0.0"));
        m_root = std::make_unique<YearFolder::Root>();
        m_service->useForThisThread();
        qInfo("Keys go %s.", XKeys::available() ? "through the X server" : "to Qt's event queue");
        UiScript ui;
        QVERIFY(modGlobals::Main());
        controlCenter().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&controlCenter()));
        ProgramFiler::typeIdentity();
        QCOMPARE(Vezedad::Globals::ZelReport().Identity()->Email(), QStringLiteral("jo@example.com"));
    }

    void cleanupTestCase() {
        UiScript ui;
        controlCenter().close();
        modGlobals::End();
        m_root.reset();
        m_service.reset();
    }

    // The Control Center's menus, the focus in the e-mail box with the
    // cursor inside its text.
    void controlCenterMenus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("File") << int(Qt::Key_F) << "mnuFile";
        QTest::newRow("Tools") << int(Qt::Key_T) << "mnuTools";
        QTest::newRow("Validate") << int(Qt::Key_V) << "mnuValidate";
        QTest::newRow("Help") << int(Qt::Key_H) << "mnuHelp";
    }
    void controlCenterMenus() {
        QFETCH(int, key);
        QFETCH(QString, menu);
        UiScript ui;
        const Box email = emailBox();
        opensAndStaysOpen(controlCenter(), *controlCenter().menuBar(), Qt::Key(key), menu, email);
        QCOMPARE(Vezedad::Globals::ZelReport().Identity()->Email(), email.text);
    }

    // A report form's File menu, the focus in a header box with the cursor
    // inside its text, the Control Center behind the form.
    void formFileMenu() {
        UiScript ui;
        emailBox();
        bool ran = false;
        showForm<Dazozuvi::Form27>(ui, QString(), [&](Dazozuvi::Form27& form) {
            // The form's own first activation has put the keys in its grid.
            settle();
            auto* permit = child<QLineEdit>(form, QStringLiteral("txtPermitNumber"));
            QVERIFY(permit && permit->isEnabled() && permit->text().size() > 2);
            permit->setFocus(Qt::MouseFocusReason);
            permit->setCursorPosition(2);
            QTRY_COMPARE(QApplication::focusWidget(), permit);
            const Box before{permit, permit->text(), 2};
            opensAndStaysOpen(form, *child<QMenuBar>(form, QStringLiteral("mnuBar")), Qt::Key_F,
                              QStringLiteral("mnuFile"), before);
            ran = true;
        });
        QVERIFY(ran);
    }

    // After every dialog the Control Center opens from its menus, closed by
    // its keys, the Control Center is the active window again and the keys
    // are back in the box they came from, at the same place: what is typed
    // next goes there. Each dialog several times over, as the window
    // system's order of events varies.
    void theKeysComeBackAfterEachDialog_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("dialog"); // "real" for Qt's own file dialog, else the window's name
        QTest::addColumn<int>("close");      // the key that closes it
        QTest::newRow("Change Report Root, a folder chosen")
            << int(Qt::Key_T) << int(Qt::Key_R) << "real" << int(Qt::Key_Return);
        QTest::newRow("Change Report Root, Esc") << int(Qt::Key_T) << int(Qt::Key_R) << "real" << int(Qt::Key_Escape);
        QTest::newRow("Change Year, Esc") << int(Qt::Key_T) << int(Qt::Key_Y) << "frmChangeYear" << int(Qt::Key_Escape);
        QTest::newRow("Validate, File, Esc") << int(Qt::Key_V) << int(Qt::Key_F) << "real" << int(Qt::Key_Escape);
        QTest::newRow("Help, About, Esc") << int(Qt::Key_H) << int(Qt::Key_A) << "frmAbout" << int(Qt::Key_Escape);
    }
    void theKeysComeBackAfterEachDialog() {
        QFETCH(int, menu);
        QFETCH(int, item);
        QFETCH(QString, dialog);
        QFETCH(int, close);
        Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
        const QString oldRoot = report.ReportRootPath();
        const auto restore = qScopeGuard([&] { report.setReportRootPath(oldRoot); });
        const Box email = emailBox();
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString where = QStringLiteral("try %1: ").arg(attempt);
            // A folder of its own each time, with no identity in it to take.
            const QString folder = m_root->path() + QStringLiteral("/Root%1").arg(++m_folders);
            QVERIFY(QDir().mkpath(folder));
            UiScript ui;
            bool shown = false;
            const auto answer = [&](QDialog& d) {
                if (auto* files = qobject_cast<QFileDialog*>(&d); files && close == Qt::Key_Return)
                    files->setDirectory(folder);
                // A window manager activates a new window by itself; a bare
                // X server or the offscreen platform leaves it to the program.
                if (!XKeys::available() || !QTest::qWaitForWindowActive(&d, 300)) d.activateWindow();
                WAIT_VERIFY2(QApplication::activeWindow() == &d,
                             qPrintable(where + QStringLiteral("the dialog is not active")));
                shown = true;
                press(Qt::Key(close));
                WAIT_VERIFY2(!d.isVisible(), qPrintable(where + QStringLiteral("the dialog is still open")));
            };
            if (dialog == QLatin1String("real"))
                ui.expectRealDialog(answer);
            else
                ui.expectModal([&](QDialog& d) {
                    QCOMPARE(d.objectName(), dialog);
                    answer(d);
                });
            pressAlt(controlCenter(), Qt::Key(menu));
            WAIT_VERIFY2(QApplication::activePopupWidget(), qPrintable(where + QStringLiteral("no menu")));
            press(Qt::Key(item));
            WAIT_VERIFY2(shown, qPrintable(where + QStringLiteral("no dialog")));
            if (close == Qt::Key_Return) QTRY_COMPARE(report.ReportRootPath(), QDir::toNativeSeparators(folder));
            WAIT_VERIFY2(
                QApplication::activeWindow() == &controlCenter(),
                qPrintable(where + QStringLiteral("the active window is ") + describe(QApplication::activeWindow())));
            WAIT_VERIFY2(changedFrom(email).isEmpty(), qPrintable(where + changedFrom(email)));
            // The next key, at a user's pace (the window manager has finished
            // handing the window over), goes where the keys were.
            settle();
            press(Qt::Key_M);
            WAIT_VERIFY2(email.box->text() == QString(email.text).insert(email.cursor, u'm'),
                         qPrintable(where + QStringLiteral("the key went elsewhere: ") + changedFrom(email)));
            email.box->setText(email.text);
            email.box->setCursorPosition(email.cursor);
        }
    }

private:
    // The e-mail box with the keys, the cursor inside its text.
    Box emailBox() {
        controlCenter().activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&controlCenter())); }();
        auto* box = child<QLineEdit>(controlCenter(), QStringLiteral("txtEmail"));
        box->setFocus(Qt::MouseFocusReason);
        box->setCursorPosition(3);
        return Box{box, box->text(), 3};
    }

    std::unique_ptr<FilingService> m_service;
    std::unique_ptr<YearFolder::Root> m_root;
    int m_folders = 0;
};

QTEST_MAIN(tst_menu_keys)
#include "tst_menu_keys.moc"
