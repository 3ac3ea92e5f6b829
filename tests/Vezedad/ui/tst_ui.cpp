#include "support/KeyDifferential.h"
#include "support/TestSupport.h"
#include "support/UiScript.h"
#include "support/WindowWalk.h"

#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/ui/Ui.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <stdexcept>

using Vezedad::ErrorInfo;
namespace Ui = Vezedad::Ui;

class tst_ui : public QObject {
    Q_OBJECT

private slots:
    // A program linked to this library alone opens the documentation links:
    // the desktop's opener is in place before anyone sets one.
    void documentationOpensThroughTheDesktop() {
        const Vezedad::Documentation::ShellOpener opener = Vezedad::Documentation::shellOpener();
        QVERIFY(opener);
        // What is no address is refused without asking the desktop.
        QCOMPARE(opener(QStringLiteral("http://[no address"), false), qint32(Vezedad::sysNoAssociation));
    }

    // A failing slot body reaches the user in the layout its caller names,
    // whatever was thrown, and never escapes the guard.
    void guardShowsEveryFailureInItsLayout() {
        TestSupport::UiScript ui;
        ui.expectBox();
        ui.expectBox();
        ui.expectBox();
        Ui::GuardShowError(QStringLiteral("ZozedizIZ::frmController.cmdOpen_Click"), [] {
            throw ErrorInfo(380, QStringLiteral("Invalid property value"), QStringLiteral("X.Y"));
        });
        Ui::GuardShowProcedureError(QStringLiteral("Form_Load"), Ui::OwnerKind::Form, QStringLiteral("frmInfo"),
                                    [] { throw std::runtime_error("bad"); });
        Ui::GuardShowError(QStringLiteral("Here"), [] { throw 42; });
        bool ran = false;
        Ui::GuardShowError(QStringLiteral("Quiet"), [&] { ran = true; });
        QVERIFY(ran);
        QCOMPARE(ui.boxes().size(), 3);
        QCOMPARE(
            ui.boxes().at(0).prompt,
            QStringLiteral("Error 380: Invalid property value\nIn ZozedizIZ::frmController.cmdOpen_Click\n-->X.Y"));
        QVERIFY(ui.boxes().at(1).prompt.contains(QStringLiteral("\nIn procedure Form_Load of Form frmInfo\n")));
        QVERIFY(ui.boxes().at(1).prompt.contains(QStringLiteral("bad")));
        QVERIFY(ui.boxes().at(2).prompt.startsWith(QStringLiteral("Error ")));
    }

    // The cursor comes back on every path out, an error included, and nested
    // hourglasses restore in order.
    void hourglassRestoresOnEveryPath() {
        QWidget window;
        window.setCursor(Qt::IBeamCursor);
        try {
            Ui::Hourglass outer(&window);
            QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
            {
                Ui::Hourglass inner(&window);
                QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
            }
            QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
            throw ErrorInfo(5, QStringLiteral("x"), QStringLiteral("y"));
        } catch (const ErrorInfo&) {
        }
        QCOMPARE(window.cursor().shape(), Qt::IBeamCursor);

        QWidget plain;
        { Ui::Hourglass busy(&plain); }
        QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);

        QVERIFY(!QApplication::overrideCursor());
        try {
            Ui::Hourglass busy;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw 1;
        } catch (int) {
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // The handler runs once, after the window is up, however often the
    // window is shown or activated again.
    void firstActivationRunsOnce() {
        QWidget window;
        int calls = 0;
        bool visibleWhenCalled = false;
        Ui::OnFirstActivation(window, [&] {
            ++calls;
            visibleWhenCalled = window.isVisible();
        });
        QCOMPARE(calls, 0);
        window.show();
        QTRY_COMPARE(calls, 1);
        QVERIFY(visibleWhenCalled);
        window.activateWindow();
        window.hide();
        window.show();
        QTest::qWait(20);
        QCOMPARE(calls, 1);
    }

    // A printout goes where the user chooses in the print dialog, which is
    // asked every time, printer or none: a PDF file named there, nowhere on
    // Cancel (the printer as it was), an error when the dialog fails or when
    // nothing was chosen that can print. The dialog starts on the printer's
    // page (landscape here) and the answer keeps it.
    void printingAsksWhereTheOutputGoes_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("prints");
        QTest::addColumn<qint32>("error");
        QTest::newRow("a PDF file") << "pdf" << true << 0;
        QTest::newRow("cancelled") << "cancel" << false << 0;
        QTest::newRow("the dialog fails") << "fail" << false << qint32(4108);
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            QTest::newRow("OK on no printer at all") << "shown" << false << qint32(Vezedad::rtPrinterError);
    }

    void printingAsksWhereTheOutputGoes() {
        QFETCH(QString, answer);
        QFETCH(bool, prints);
        QFETCH(qint32, error);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("Out.pdf"));
        const QString earlier = folder.filePath(QStringLiteral("Earlier.pdf"));
        TestSupport::UiScript ui;
        if (answer == u"pdf") ui.expectPrintToPdf(pdf);
        if (answer == u"cancel") ui.expectDialogCancel();
        if (answer == u"fail") ui.expectDialogFailure(error);
        if (answer == u"shown")
            ui.expectDialog(Ui::DialogKind::Print, [](Ui::DialogRequest& r) { return Ui::AcceptAsShown(r); });
        QPrinter printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        if (answer == u"cancel") {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(earlier);
        }
        bool prepared = false;
        if (error != 0) {
            const ErrorInfo raised = TestSupport::raisedBy([&] { prepared = Ui::PreparePrinter(printer); });
            QCOMPARE(raised.Number(), error);
        } else {
            prepared = Ui::PreparePrinter(printer);
        }
        QCOMPARE(prepared, prints);
        QCOMPARE(ui.dialogs().size(), 1);
        QCOMPARE(ui.dialogs().at(0).kind, Ui::DialogKind::Print);
        QCOMPARE(ui.dialogs().at(0).print.orientation, 2);
        QVERIFY(ui.dialogs().at(0).print.showPrintToFile && ui.dialogs().at(0).print.enablePrintToFile);
        if (answer == u"pdf") {
            QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
            QCOMPARE(printer.outputFileName(), pdf);
            QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        }
        if (answer == u"cancel") QCOMPARE(printer.outputFileName(), earlier);
    }

    // A box that the test did not expect fails it and is answered with
    // Cancel; one that it expects gets the scripted answer.
    void scriptedBoxesAnswer() {
        TestSupport::UiScript ui;
        ui.expectBox(Ui::vbNo);
        QCOMPARE(Ui::MsgBox(QStringLiteral("Save?"), Ui::vbYesNoCancel, QStringLiteral("Warning")), qint32(Ui::vbNo));
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Warning"));
    }

    // Enter presses the button the caller made the default, the first one
    // unless told otherwise.
    void realBoxDefaultButton_data() {
        QTest::addColumn<qint32>("buttons");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("first unless told") << qint32(Ui::vbYesNo) << qint32(Ui::vbYes);
        QTest::newRow("second") << qint32(Ui::vbYesNo | Ui::vbDefaultButton2) << qint32(Ui::vbNo);
        QTest::newRow("third") << qint32(Ui::vbAbortRetryIgnore | Ui::vbDefaultButton3) << qint32(Ui::vbIgnore);
        QTest::newRow("beyond the buttons") << qint32(Ui::vbOKOnly | Ui::vbDefaultButton3) << qint32(Ui::vbOK);
    }

    void realBoxDefaultButton() {
        QFETCH(qint32, buttons);
        QFETCH(qint32, expected);
        Ui::setMessageBoxHandler({});
        QTimer pressEnter;
        int tries = 0;
        QObject::connect(&pressEnter, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->isVisible()) {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (++tries > 500) {
                // Never hang: the box did not come.
                pressEnter.stop();
            }
        });
        pressEnter.start(10);
        const qint32 answer = Ui::MsgBox(QStringLiteral("Go on?"), buttons, QStringLiteral("Question"));
        pressEnter.stop();
        TestSupport::UiScript::installRefusingHandlers();
        QCOMPARE(answer, expected);
    }

    // A coloured check box or option button shows the window's colour across
    // its whole width, not a band of the button colour.
    void backColorFillsCheckBoxesAndOptions_data() {
        QTest::addColumn<bool>("option");
        QTest::newRow("check box") << false;
        QTest::newRow("option button") << true;
    }

    void backColorFillsCheckBoxesAndOptions() {
        QFETCH(bool, option);
        std::unique_ptr<QAbstractButton> button;
        if (option)
            button = std::make_unique<QRadioButton>(QStringLiteral("Yes"));
        else
            button = std::make_unique<QCheckBox>(QStringLiteral("Yes"));
        QPalette grey = button->palette();
        grey.setColor(QPalette::Button, QColor(128, 128, 128));
        button->setPalette(grey);
        button->resize(200, 30);
        Ui::SetBackColor(*button);
        const QColor expected = button->palette().color(QPalette::Window);
        QVERIFY(expected != QColor(128, 128, 128));
        const QImage image = button->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() / 2).rgb(), expected.rgb());
    }

    // Windows are tested in the font that stands in for a missing Arial,
    // wider than Arial itself, so that a text cut by a narrow layout shows.
    void windowsAreTestedInTheWideStandInFont() {
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(QFontInfo(Ui::NamedFont(QStringLiteral("Arial"), 9.75)).family(),
                 QFontDatabase::hasFamily(QStringLiteral("Arial")) ? QStringLiteral("Arial")
                                                                   : QStringLiteral("DejaVu Sans"));
    }

    // A window asking for Arial gets Arial's widths wherever a family drawn
    // to them is installed, whatever that family is called on this machine:
    // Arial, or where it is missing one of its metric twins, not the
    // application's wider font; text naming Arial (a printout's mark-up) gets
    // them too. A family without substitutes falls back to the application's.
    void arialGetsItsMetricTwin() {
        const TestSupport::ArialFont twins(true);
        // Qt keeps them in lower case.
        QCOMPARE(QFont::substitutes(QStringLiteral("Arial")).join(u',').toLower(),
                 QStringLiteral("liberation sans,arimo,nimbus sans"));
        const QStringList families = QFontDatabase::families();
        const bool anyInstalled = std::any_of(families.cbegin(), families.cend(), [](const QString& family) {
            return TestSupport::hasArialMetrics(QFont(family));
        });
        if (!anyInstalled) QSKIP("No family drawn to Arial's widths is installed");
        QVERIFY(!TestSupport::hasArialMetrics(QApplication::font())); // the check tells them apart
        const QFont font = Ui::NamedFont(QStringLiteral("Arial"), 9.75, true);
        QVERIFY2(TestSupport::hasArialMetrics(font), qPrintable(QFontInfo(font).family()));
        QCOMPARE(font.pointSizeF(), 9.75);
        QVERIFY(font.bold());
        QVERIFY2(TestSupport::hasArialMetrics(QFont(QStringLiteral("Arial"), 9)),
                 qPrintable(QFontInfo(QFont(QStringLiteral("Arial"), 9)).family()));
        QCOMPARE(QFontInfo(Ui::NamedFont(QStringLiteral("No Such Family"), 9)).family(), QStringLiteral("DejaVu Sans"));
    }

    // A named list is announced by its name, its current text being its
    // value, also when a screen reader asked it before it was named.
    void namedComboBoxIsHeardByItsName() {
        QComboBox year;
        year.addItems({QStringLiteral("2025"), QStringLiteral("2024")});
        QAccessibleInterface* before = QAccessible::queryAccessibleInterface(&year);
        QCOMPARE(before->text(QAccessible::Name), QStringLiteral("2025"));
        Ui::SetAccessibleName(year, QStringLiteral("Report Year"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&year);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Report Year"));
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("2025"));
        year.setCurrentIndex(1);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("2024"));
        QCOMPARE(face->childCount(), 1);
        QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        QLineEdit box;
        Ui::SetAccessibleName(box, QStringLiteral("Contact Person Name"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name),
                 QStringLiteral("Contact Person Name"));
    }

    // A dialog opened from another dialog: when it closes, the one that
    // opened it is the active window again and its control has the keys,
    // whether the inner window ran its own loop or the test's script, and
    // for a message box too.
    void closingGivesTheKeysBack_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("modal window, own loop") << 0;
        QTest::newRow("modal window, scripted") << 1;
        QTest::newRow("message box") << 2;
    }

    void closingGivesTheKeysBack() {
        QFETCH(int, kind);
        QDialog outer;
        outer.setObjectName(QStringLiteral("outer"));
        outer.setWindowTitle(QStringLiteral("Outer"));
        auto* first = new QLineEdit(&outer);
        auto* second = new QLineEdit(&outer);
        first->setAccessibleName(QStringLiteral("First"));
        second->setAccessibleName(QStringLiteral("Second"));
        auto* layout = new QVBoxLayout(&outer);
        layout->addWidget(first);
        layout->addWidget(second);
        QWidget* activeAfter = nullptr;
        QWidget* focusAfter = nullptr;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog&) {
            outer.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &outer);
            second->setFocus();
            QDialog inner(&outer);
            inner.setWindowTitle(QStringLiteral("Inner"));
            auto* ok = new QPushButton(QStringLiteral("OK"), &inner);
            (new QVBoxLayout(&inner))->addWidget(ok);
            connect(ok, &QPushButton::clicked, &inner, &QDialog::accept);
            if (kind == 0) {
                Ui::setModalHandler({});
                QTimer::singleShot(0, &inner, [&] {
                    inner.activateWindow();
                    QTRY_COMPARE(QApplication::activeWindow(), &inner);
                    QTest::keyClick(ok, Qt::Key_Space);
                });
                Ui::ExecModal(inner);
            } else if (kind == 1) {
                TestSupport::UiScript innerScript;
                innerScript.expectModal([&](QDialog& d) {
                    d.activateWindow();
                    QTRY_COMPARE(QApplication::activeWindow(), &d);
                    QTest::keyClick(ok, Qt::Key_Space);
                });
                Ui::ExecModal(inner);
            } else {
                Ui::setMessageBoxHandler([&](const Ui::MessageBoxCall&) {
                    inner.show();
                    inner.activateWindow();
                    const bool active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &inner; });
                    if (!active) QTest::qFail("the inner window never became active", __FILE__, __LINE__);
                    inner.hide();
                    return qint32(Ui::vbOK);
                });
                Ui::MsgBox(QStringLiteral("Saved."));
            }
            QTRY_COMPARE(QApplication::activeWindow(), &outer);
            activeAfter = QApplication::activeWindow();
            focusAfter = QApplication::focusWidget();
            if (focusAfter) QTest::keyClicks(focusAfter, QStringLiteral("typed"));
            outer.accept();
        });
        Ui::ExecModal(outer);
        QCOMPARE(activeAfter, &outer);
        QCOMPARE(focusAfter, second);
        QCOMPARE(second->text(), QStringLiteral("typed"));
    }

    // The keys come back to the window that had them in whatever order the
    // window system's activations arrive: a window opened while the one a
    // box handed them back to is not active yet, a window whose own
    // activation comes after it closed, a box in a window that closes as the
    // box does.
    // Nothing else hands them on: no window manager, the pointer on no
    // window.
    void keysComeBackWhateverTheOrder_data() {
        QTest::addColumn<QString>("order");
        QTest::newRow("a window right after a box") << "box, window";
        QTest::newRow("a window whose activation comes after it closed") << "activation after the window closed";
        QTest::newRow("a box, then its window closes") << "box in window";
    }

    void keysComeBackWhateverTheOrder() {
        QFETCH(QString, order);
        QWidget outer;
        outer.setObjectName(QStringLiteral("outer"));
        outer.setWindowTitle(QStringLiteral("Outer"));
        auto* first = new QLineEdit(&outer);
        auto* second = new QLineEdit(&outer);
        auto* layout = new QVBoxLayout(&outer);
        layout->addWidget(first);
        layout->addWidget(second);
        outer.show();
        QCursor::setPos(outer.screen()->geometry().bottomRight());
        outer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&outer));
        second->setFocus();
        TestSupport::UiScript ui;
        Ui::setModalHandler({});
        QDialog inner(&outer);
        inner.setWindowTitle(QStringLiteral("Inner"));
        (new QVBoxLayout(&inner))->addWidget(new QLineEdit(&inner));
        if (order == QStringLiteral("box, window")) {
            ui.expectRealBox();
            Ui::MsgBox(QStringLiteral("There were no errors."));
            QTimer::singleShot(0, &inner, [&] {
                if (!QTest::qWaitForWindowActive(&inner))
                    QTest::qFail("the window never became active", __FILE__, __LINE__);
                inner.reject();
            });
        } else if (order == QStringLiteral("activation after the window closed")) {
            // Asked for while it is on screen, it comes once it is gone,
            // as a picker's does when the picker closes at once.
            Ui::setModalHandler([](QDialog& d) {
                d.show();
                if (!QTest::qWaitForWindowExposed(&d)) QTest::qFail("the window was never shown", __FILE__, __LINE__);
                d.activateWindow();
                d.hide();
                return int(QDialog::Rejected);
            });
        } else {
            ui.expectRealBox(Qt::Key_Y, Qt::AltModifier);
            QTimer::singleShot(0, &inner, [&] {
                if (!QTest::qWaitForWindowActive(&inner))
                    QTest::qFail("the window never became active", __FILE__, __LINE__);
                if (Ui::MsgBox(QStringLiteral("Replace it?"), Ui::vbYesNo | Ui::vbDefaultButton2) == Ui::vbYes)
                    inner.accept();
            });
        }
        Ui::ExecModal(inner);
        QTRY_COMPARE(QApplication::activeWindow(), &outer);
        QCOMPARE(QApplication::focusWidget(), second);
    }

    // A box with a typing limit and a check that refuses a character (told
    // after the key) edits as a plain box with that limit does; pastes go
    // in whole, and a refusal leaves no trace.
    void typingLimitAndRefusalsEditAsAPlainBox_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("a limit") << 8;
        QTest::newRow("no limit") << 0;
    }
    void typingLimitAndRefusalsEditAsAPlainBox() {
        QFETCH(int, limit);
        // Refuses "|" and tells it once the change is done.
        class BarRefused : public QValidator {
        public:
            int told = 0;
            State validate(QString& input, int&) const override {
                if (!input.contains(u'|')) return Acceptable;
                QMetaObject::invokeMethod(
                    const_cast<BarRefused*>(this), [this] { ++const_cast<BarRefused*>(this)->told; },
                    Qt::QueuedConnection);
                return Invalid;
            }
        };
        QWidget window;
        auto* box = new QLineEdit(&window);
        BarRefused check;
        box->setValidator(&check);
        Ui::SetTypingLimit(*box, limit);
        QCOMPARE(Ui::TypingLimit(*box), limit);
        Ui::ShowWhole(*box, QStringLiteral("ABC DEF"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        box->setCursorPosition(3);
        TestSupport::TypedBox typed;
        typed.name = QStringLiteral("box");
        typed.line = box;
        typed.limit = limit;
        typed.refusable = QStringLiteral("|");
        typed.told = [&check] { return check.told; };
        const TestSupport::TypingReport report =
            TestSupport::runTyping(typed, 7 + quint32(limit), TestSupport::typingSteps(3000));
        if (QTest::currentTestFailed()) return;
        if (TestSupport::typingSteps(8) == 8) {
            QVERIFY(report.toldRefusals > 0);
            QVERIFY(report.undoneAlike > 0);
            if (limit > 0) QVERIFY(report.wholePastes > 0 && report.limitStops > 0);
        }
    }

    // A stored value longer than the typing limit is shown whole; keys add
    // nothing to it until the user's text is within the limit again.
    void storedValueLongerThanTheLimit() {
        QWidget window;
        auto* box = new QLineEdit(&window);
        Ui::SetTypingLimit(*box, 5);
        Ui::ShowWhole(*box, QStringLiteral("1234567"));
        QCOMPARE(box->text(), QStringLiteral("1234567"));
        box->setCursorPosition(3);
        QTest::keyClicks(box, QStringLiteral("9"));
        QCOMPARE(box->text(), QStringLiteral("1234567"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->text(), QStringLiteral("12567"));
        QTest::keyClicks(box, QStringLiteral("9"));
        QCOMPARE(box->text(), QStringLiteral("12567"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("89"));
        QCOMPARE(box->text(), QStringLiteral("18567"));
        // Undo goes back through all of it; the same value shown again keeps
        // the cursor and the history.
        Ui::ShowWhole(*box, QStringLiteral("18567"));
        QCOMPARE(box->cursorPosition(), 2);
        QVERIFY(box->isUndoAvailable());
        while (box->isUndoAvailable()) box->undo();
        QCOMPARE(box->text(), QStringLiteral("1234567"));
    }
};

QTEST_MAIN(tst_ui)
#include "tst_ui.moc"
