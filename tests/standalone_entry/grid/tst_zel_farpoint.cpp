/*
 * Checks the grid controller made by modGlobals::New_CZelFarpoint. It checks that only the factory
 * can create one, and how the controller checks cells and whole forms through its Validating
 * signal or an answer function: colours, rewritten values, the dirty flag, accessible
 * descriptions, the progress window for big grids and the error trail. It also covers the feedback
 * and save prompts with the exit dialog, and the paste, insert, clear, line-loading and list
 * commands. The Form helper builds a window with a grid and controller, answers and records each
 * Validating question from a column-to-field list, and checks a cell when an edit ends. UiScript
 * answers the boxes and modal dialogs the controller opens, in the order they are expected.
 */
#include "TestSupport.h"
#include "UiScript.h"
#include "WindowWalk.h"
#include "grid/CZelFarpoint.h"
#include "grid/ReportGrid.h"
#include "grid/frmExitOptions.h"
#include "modGlobals.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace Dazozuvi;
using TestSupport::UiScript;
using Vezedad::Ui::MessageBoxCall;

namespace {

// The title of every box the validation shows, checked in validateCell and validationFeedback.
const QString kCheckTitle = QStringLiteral("ZOV zAzeru Data Validation");

// A Form 26 grid's fields: ten checked columns, four the form judges itself.
const QList<qint32> kForm26Fields{14, 21, 22, 25, 11, 12, 9, 1, 20, 26, 27, 28, 29, 30};

// A report form as far as the grid controller sees it: a grid, the column
// map that answers Validating (checked columns, and the form's own verdict
// for the others), and the template's end-of-edit check.
struct Form {
    // The value recorded is the one Validating receives, which validateCell shows is trimmed and
    // upper-cased before the form is asked.
    QStringList checks; // "row,col=value" per Validating
    // Parent of the grid, so the grid is deleted with it.
    QWidget window;
    ReportGrid* grid = nullptr;
    // Declared after window, so it is destroyed first, while the grid it works on still exists.
    std::unique_ptr<CZelFarpoint> ctl;
    // The field number per column, index 0 for column 1. A -1 leaves a column without a field, and
    // then no verdict is applied, as validateCell_data shows.
    QList<qint32> fields;
    int checkedColumns = 0; // columns 1 .. this are checked by the validator
    bool ownVerdict = true; // the form's verdict on the other columns

    // The defaults give a Form 26 column map with its first ten columns checked.
    explicit Form(const QList<qint32>& fieldMap = kForm26Fields, int checked = 10,
                  qint32 formType = Vezedad::zfotForm26)
        : fields(fieldMap), checkedColumns(checked) {
        grid = new ReportGrid(&window);
        grid->setObjectName(QStringLiteral("fpZelForm"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        QList<GridColumn> columns;
        // Columns titled 'C1', 'C2' and so on. These titles are also the accessible names of empty
        // cells.
        for (int c = 0; c < fields.size(); ++c) columns << GridColumn{QStringLiteral("C%1").arg(c + 1), 8, {}};
        grid->setColumns(columns);
        grid->setRowCount(5);
        // The factory is the only way to get a controller, as onlyTheFactoryMakesOne checks.
        ctl = modGlobals::New_CZelFarpoint(formType, *grid);
        // Answers and records each question. A column outside the map leaves every out value as
        // the controller set it. A checked column names its field and lets the validator decide.
        // Any other column gets ownVerdict as its result.
        QObject::connect(ctl.get(), &CZelFarpoint::Validating, ctl.get(),
                         [this](qint32 r, qint32 c, QStringView v, bool& check, qint32& field, bool& result) {
                             checks << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(v);
                             if (c < 1 || c > fields.size()) return;
                             field = fields[c - 1];
                             check = c <= checkedColumns;
                             if (!check) result = ownVerdict;
                         });
        // Stands for a data form's end-of-edit check. Only an edit that ended (mode 0) with a
        // change is checked, with its box shown. A good value marks the controller dirty, and a
        // refused one puts the cursor back on the cell.
        QObject::connect(grid, &ReportGrid::editMode, grid, [this](int c, int r, int mode, bool changed) {
            if (mode != 0 || !changed) return;
            if (ctl->ValidateCell(r, c, true))
                ctl->setIsDirty(true);
            else
                grid->setActiveCell(c, r);
        });
        window.resize(800, 400);
    }

    // Leaves five empty rows past the data, as the controller keeps them. Every column of rows 1
    // to rows gets text(r, c).
    void fill(int rows, const std::function<QString(int, int)>& text) {
        grid->setRowCount(rows + 5);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= grid->columnCount(); ++c) grid->setText(c, r, text(r, c));
    }
    QStringList column(int col) const {
        QStringList texts;
        for (int r = 1; r <= grid->rowCount(); ++r) texts << grid->text(col, r);
        while (!texts.isEmpty() && texts.last().isEmpty()) texts.removeLast();
        return texts;
    }
    // Rows Validating was asked about, each once, in the order they were first asked.
    QList<int> checkedRows() const {
        QList<int> rows;
        for (const QString& c : checks) {
            const int row = c.section(u',', 0, 0).toInt();
            if (!rows.contains(row)) rows << row;
        }
        return rows;
    }
};

QWidget* topLevel(const QString& name) {
    // The visible top-level widget with this object name, or null once it is closed or hidden.
    // Used to see the progress window come and go.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// A click on a button that waits in the event queue until the next time
// window events are let through.
void postClick(QWidget* button) {
    // Press and release are posted, not sent, so the click is handled only when the controller
    // next lets events through during the check, not inside the Validating handler that posts it.
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    // NoButton on release, because no button is held after it.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// Types into the focused cell, its editor once the first key opened it, and
// ends the edit with Enter.
void typeInto(const QString& text) {
    // One key at a time with a pause between, because the first key opens an editor and the later
    // keys must reach that editor as the focus widget.
    for (const QChar c : text) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        TestSupport::letKeysArrive();
    }
    // Enter ends the edit, which makes the grid signal editMode and Form check the cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    TestSupport::letKeysArrive();
}

QPushButton* exitButton(QDialog& d, int i) {
    // Exit dialog buttons are named 'cmdExitOption(0)' to 'cmdExitOption(3)'.
    return d.findChild<QPushButton*>(QStringLiteral("cmdExitOption(%1)").arg(i));
}

} // namespace

class tst_zel_farpoint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Vezedad::Globals::ZelReport().setAllowPersistence(false);
        Vezedad::Globals::ZelReport().ChangeReportYear(2024);
    }
    // Each test starts with an empty clipboard, so a paste sees only what that test put there.
    void init() { QGuiApplication::clipboard()->clear(); }

    void onlyTheFactoryMakesOne() {
        // Constructing a controller directly, outside the factory, raises error 1002 with the
        // class as its source.
        const Vezedad::ErrorInfo direct = TestSupport::raisedBy([] { CZelFarpoint controller; });
        QCOMPARE(direct.Number(), 1002);
        QCOMPARE(direct.Description(), QStringLiteral("Client code did not call factory method for CZelFarpoint"));
        QCOMPARE(direct.Source(), QStringLiteral("Dazozuvi::CZelFarpoint"));

        ReportGrid grid;
        std::unique_ptr<CZelFarpoint> made = modGlobals::New_CZelFarpoint(Vezedad::zfotForm25, grid);
        QCOMPARE(made->FormType(), qint32(Vezedad::zfotForm25));
        QCOMPARE(made->Grid(), &grid);
        // A new controller starts clean.
        QVERIFY(!made->IsDirty());
        // The controller took the flag: the next direct creation fails again.
        QVERIFY(!modGlobals::InFactory());
        QCOMPARE(TestSupport::raisedBy([] { CZelFarpoint controller; }).Number(), 1002);
    }

    void validateCell_data() {
        QTest::addColumn<int>("col"); // of the Form 26 map; 15 has no field, the form answers -1
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("showMsg");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("message"); // the box with showMsg, "" for none

        // The colours as the grid stores them. The test paints the cell pale yellow first so that
        // each verdict's colour shows.
        const quint32 white = CellColour::White, yellow = CellColour::PaleYellow, pink = CellColour::PalePink;
        // A lone double quote is refused with its own message and kept as typed.
        QTest::newRow("ditto mark") << 2 << "\"" << true << false << pink << "\"" << false
                                    << "Must enter data in cell, not just a 'ditto' mark.";
        // With showMsg false the same refusal comes with no box, and the blanks stay.
        QTest::newRow("ditto mark, quietly") << 2 << " \" " << false << false << pink << " \" " << false << "";
        // Column 4 is trimmed and upper-cased to 'LB'. The text changes, so the controller becomes
        // dirty.
        QTest::newRow("upper-cased and trimmed") << 4 << " lb " << true << true << white << "LB" << true << "";
        // Column 5's rule writes the date in its own form, so '2/8/2024' becomes '02/08/2024'.
        QTest::newRow("rule's own form") << 5 << "2/8/2024" << true << true << white << "02/08/2024" << true << "";
        // A value already in stored form is valid but leaves the controller clean: only a rewrite
        // marks it dirty.
        QTest::newRow("already as stored") << 4 << "LB" << true << true << white << "LB" << false << "";
        // A refusal leaves the text exactly as typed, blanks included. '*' accepts any non-empty
        // prompt.
        QTest::newRow("error keeps the typing") << 2 << " 123 " << true << false << pink << " 123 " << false << "*";
        QTest::newRow("error, quietly") << 5 << "soon" << false << false << pink << "soon" << false << "";
        // Column 11 is past the ten checked ones. The form's verdict paints the cell white, but
        // the text is not rewritten.
        QTest::newRow("form's verdict: good, not normalised")
            << 11 << " low " << true << true << white << " low " << false << "";
        // Column 15 maps to -1, so no verdict is applied. The pale yellow stays and the cell
        // counts as valid.
        QTest::newRow("column never checked") << 15 << "junk" << true << true << yellow << "junk" << false << "";
    }

    void validateCell() {
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(bool, showMsg);
        QFETCH(bool, valid);
        QFETCH(quint32, colour);
        QFETCH(QString, after);
        QFETCH(bool, dirty);
        QFETCH(QString, message);
        QList<qint32> fields = kForm26Fields;
        fields << -1; // a fifteenth column the form never checks
        Form form(fields);
        form.grid->setText(col, 2, text);
        form.grid->setCellColour(col, 2, CellColour::PaleYellow);
        // Column 1, row 4 is active, so any move to the checked cell would show.
        form.grid->setActiveCell(1, 4);
        UiScript ui;
        // A box is expected only when a message is, answered with vbOK.
        if (!message.isEmpty()) ui.expectBox(Vezedad::Ui::vbOK);
        QCOMPARE(form.ctl->ValidateCell(2, col, showMsg), valid);
        QCOMPARE(form.grid->cellColour(col, 2), colour);
        QCOMPARE(form.grid->text(col, 2), after);
        QCOMPARE(form.ctl->IsDirty(), dirty);
        // Exactly one question, carrying the trimmed, upper-cased text, even where the cell keeps
        // what was typed.
        QCOMPARE(form.checks, QStringList{QStringLiteral("2,%1=%2").arg(col).arg(text.trimmed().toUpper())});
        // The cell is addressed, never made the active cell.
        QCOMPARE(form.grid->activeRow(), 4);
        QCOMPARE(form.grid->activeCol(), 1);
        if (!message.isEmpty()) {
            const MessageBoxCall box = ui.boxes().value(0);
            QCOMPARE(box.title, kCheckTitle);
            // Validation boxes offer OK alone.
            QCOMPARE(box.buttons, qint32(Vezedad::Ui::vbOKOnly));
            if (message != u"*")
                QCOMPARE(box.prompt, message);
            else
                QVERIFY(!box.prompt.isEmpty());
        }
    }

    // A refusal is said once, in its box; afterwards the cell's description
    // says it was refused and why, in the box's words (or that it was
    // warned, and why), for as long as the cell shows it, however the
    // verdict came: typed, checked by the program, a whole-form check.
    // Mended, the cell says nothing more. A typed change sends the cell's
    // new name, value and description.
    void refusalIsHeardUntilMended() {
        // Columns 1 and 2 share field 4 and are checked. Column 3 maps to -1.
        Form form({4, 4, -1});
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // The grid's accessible table. Its cells are 0-based, so described(col, row) shifts both
        // by one.
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(form.grid)->tableInterface();
        const auto described = [cells](int col, int row) {
            return cells->cellAt(row - 1, col - 1)->text(QAccessible::Description);
        };
        // The validator's own message for field 4, with its blanks and line breaks simplified, to
        // compare with what a cell describes.
        const auto words = [](const char* value) {
            return Vezedad::Globals::Validator()
                .ValidateField(4, QString::fromLatin1(value), 1)
                ->Message()
                .simplified();
        };
        // 'X1234567' is refused and 'P1234567' only warned, as warningsAreYellow also shows.
        const QString refused = words("X1234567");
        const QString warned = words("P1234567");
        QVERIFY(!refused.isEmpty() && !warned.isEmpty());

        // Row 1, column 2 in the grid's 1-based terms.
        QAccessibleInterface* cell = cells->cellAt(0, 1);
        // An empty cell's accessible name is its column title.
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("C2"));
        QCOMPARE(described(2, 1), QString());
        UiScript ui;
        // Records accessibility events from here on.
        TestSupport::AccessibleEvents events;
        form.grid->setFocus();
        form.grid->setActiveCell(2, 1);
        ui.expectBox(Vezedad::Ui::vbOK);
        // Typing goes through Form's end-of-edit check, which shows the one box.
        typeInto(QStringLiteral("X1234567"));
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).prompt.simplified(), refused);
        QCOMPARE(described(2, 1), QStringLiteral("Refused: ") + refused);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("X1234567"));
        // Sent events are counted only when the recorder receives them live. Otherwise only the
        // descriptions are checked.
        if (events.live()) {
            QCOMPARE(events.about(cell, QAccessible::NameChanged).size(), 1);
            QCOMPARE(events.about(cell, QAccessible::DescriptionChanged).size(), 1);
            QCOMPARE(events.description(events.pathOf(cell)), QStringLiteral("Refused: ") + refused);
        }

        // A warning from the whole-form check; the refusal stays.
        form.grid->setText(1, 1, QStringLiteral("p1234567"));
        // Two: the new warning and the refusal typed before both count.
        QCOMPARE(form.ctl->ValidateForm(false), 2);
        QCOMPARE(described(1, 1), QStringLiteral("Warning: ") + warned);
        QCOMPARE(described(2, 1), QStringLiteral("Refused: ") + refused);
        // Mended by typing: the description goes, and that is sent.
        events.clear();
        form.grid->setActiveCell(2, 1);
        typeInto(QStringLiteral("C1234567"));
        // A good value shows no box, so the count stays 1.
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(described(2, 1), QString());
        if (events.live()) {
            QCOMPARE(events.about(cell, QAccessible::DescriptionChanged).size(), 1);
            QCOMPARE(events.about(cell, QAccessible::NameChanged).size(), 1);
            QCOMPARE(events.description(events.pathOf(cell)), QString());
        }
        // Mended by the program's check.
        form.grid->setText(1, 1, QStringLiteral("T1234567"));
        // ValidateCell clears the warning once the value passes, with no box shown.
        QVERIFY(form.ctl->ValidateCell(1, 1, false));
        QCOMPARE(described(1, 1), QString());
        // A colour no check gave is no verdict.
        form.grid->setText(3, 1, QStringLiteral("junk"));
        form.grid->setCellColour(3, 1, CellColour::PalePink);
        QCOMPARE(described(3, 1), QString());
    }

    void warningsAreYellow() {
        // A private applicator's certification number is only a warning.
        Form form({4, 4});
        form.grid->setText(1, 1, QStringLiteral("p1234567"));
        form.grid->setText(2, 1, QStringLiteral("X1234567"));
        // Both cells count, the warned one as well as the refused one.
        QCOMPARE(form.ctl->ValidateForm(false), 2);
        QCOMPARE(form.grid->cellColour(1, 1), CellColour::PaleYellow);
        QCOMPARE(form.grid->cellColour(2, 1), CellColour::PalePink);
        // A warned value is not rewritten; it stays lower-case.
        QCOMPARE(form.grid->text(1, 1), QStringLiteral("p1234567"));
    }

    // The whole-grid check takes a quicker road through the validator than a
    // single cell's: both must colour, rewrite and count alike.
    void wholeGridCheckAgreesWithCellChecks() {
        // Fourteen fields, all checked because the second Form argument is 14.
        const QList<qint32> fields{14, 21, 22, 25, 11, 12, 9, 1, 20, 26, 4, 3, 5, 23};
        // A list of values per column: good ones, bad ones, and ones the check rewrites, with
        // blanks, quotes, empty and non-ASCII text.
        const QList<QStringList> values{
            {"100-1", "100-1 /2", "100--12", "abc", "524-475", " 1000 - 12 ", "\"", ""},
            {"roundup", "123", "", "Sevin SL", "caf\u00e9 \u00b5g"},
            {"2.5", "1,000", "0", "-5", "x", "12345678901234567"},
            {"lb", "lbs", "Liter", "GL", "\u00b5g", ""},
            {"2/8/2024", "03/05/2024", "13/02/2024", "2024-03-05", "soon", "3/5/23", ""},
            {"", "03/05/2024", "3/5", "bad"},
            {"5", "05", "63", "99", "2.5", "x"},
            {"9 main st", "123", ""},
            {"kingston", "", "12"},
            {"1234", "12345", "12345-6789", "00000", "x"},
            {"c-123 4567", "P1234567", "C1234567", "x"},
            {"42", "12345", "123456", ""},
            {"r12345", "R12345", "Q1"},
            {"-5", "3", "0.0"},
        };
        // Each column cycles through its list with an offset. Row 1, column 1 gives index (1+1) %
        // 8 = 2, which is '100--12'.
        const auto text = [&](int r, int c) {
            const QStringList& v = values[c - 1];
            return v[(r + c) % v.size()];
        };
        // Two identical forms: one is checked whole, the other cell by cell.
        Form whole(fields, 14);
        Form cells(fields, 14);
        whole.fill(60, text);
        cells.fill(60, text);
        const qint32 errors = whole.ctl->ValidateForm(false);
        qint32 cellErrors = 0;
        for (int r = 1; r <= 60; ++r)
            for (int c = 1; c <= 14; ++c) cellErrors += cells.ctl->ValidateCell(r, c, false) ? 0 : 1;
        QVERIFY(errors > 0);
        QCOMPARE(errors, cellErrors);
        for (int r = 1; r <= 60; ++r) {
            for (int c = 1; c <= 14; ++c) {
                QCOMPARE(whole.grid->text(c, r), cells.grid->text(c, r));
                QCOMPARE(whole.grid->cellColour(c, r), cells.grid->cellColour(c, r));
            }
        }
        QCOMPARE(whole.ctl->IsDirty(), cells.ctl->IsDirty());
        QVERIFY(whole.ctl->IsDirty());
        // Even the questions match in the same order, so the whole-grid check asks row by row and
        // column by column, as the loop above does.
        QCOMPARE(whole.checks, cells.checks);
    }

    void validateFormWithoutProgress() {
        Form form({21}, 1);
        // An empty grid gives 0 with true and -1 with false, and no question is asked.
        // validationFeedback reads -1 as no data entered.
        QCOMPARE(form.ctl->ValidateForm(true), 0);
        QCOMPARE(form.ctl->ValidateForm(false), -1);
        QVERIFY(form.checks.isEmpty());
        // Exactly 500 rows are checked without the progress window (an
        // unexpected window fails the test), every column of every row.
        form.fill(500, [](int r, int) { return r % 7 == 0 ? QStringLiteral("123") : QStringLiteral("roundup"); });
        // Every seventh row holds '123', which column 1's field refuses: 500 / 7 gives 71 rows.
        QCOMPARE(form.ctl->ValidateForm(false), 71);
        QCOMPARE(form.checks.size(), 500);
        // Accepted values are rewritten upper-case.
        QCOMPARE(form.grid->text(1, 1), QStringLiteral("ROUNDUP"));
    }

    // A form whose answer depends on the column (and an empty value) alone
    // is asked twice a column by a check of many rows, and a value the same
    // as the row before's takes its verdict, with the same outcome; someone
    // else listening to Validating is asked for every cell.
    void answerByColumnIsAskedOnceAColumn() {
        // Builds a 200-row form, checks it, and returns the error count with every cell's text and
        // colour. byColumn and listened choose how the controller asks, and asked and heard count
        // the questions.
        const auto run = [](bool byColumn, bool listened, int& asked, int& heard) {
            Form form({21, 22, 25}, 3);
            // Drops Form's own handler, so only the answer function answers, plus the counter
            // below when listened is set.
            QObject::disconnect(form.ctl.get(), &CZelFarpoint::Validating, nullptr, nullptr);
            asked = heard = 0;
            // The answer function stands in for Validating. byColumn tells the controller that the
            // answer rests only on the column and on whether the value is empty.
            form.ctl->setValidatingAnswer(
                [&asked](qint32, qint32 col, QStringView value, bool& check, qint32& field, bool& result) {
                    ++asked;
                    field = QList<qint32>{21, 22, 25}.value(col - 1, -1);
                    // An empty unit is the form's to judge: accepted.
                    check = !(col == 3 && value.isEmpty());
                    if (!check) result = true;
                },
                byColumn);
            // Any listener on Validating makes the controller ask about every cell again, the
            // answer function included.
            if (listened)
                QObject::connect(form.ctl.get(), &CZelFarpoint::Validating, form.ctl.get(),
                                 [&heard](qint32, qint32, QStringView, bool&, qint32&, bool&) { ++heard; });
            form.fill(200, [](int r, int c) {
                // Column 1 holds '42' on every ninth row, which is refused: 22 rows of 200 (9, 18,
                // and so on up to 198).
                if (c == 1) return r % 9 ? QStringLiteral("roundup") : QStringLiteral("42");
                // Column 3 is empty on every fifth row, and the form accepts that.
                if (c == 3) return r % 5 ? QStringLiteral("lb") : QString();
                // Runs of the same value, one the check writes in another
                // form.
                return (r / 3) % 2 ? QStringLiteral("1,000") : QStringLiteral("2.5");
            });
            const qint32 errors = form.ctl->ValidateForm(false);
            QStringList cells;
            for (int r = 1; r <= 200; ++r)
                for (int c = 1; c <= 3; ++c)
                    cells << form.grid->text(c, r) + QString::number(form.grid->cellColour(c, r), 16);
            return std::make_pair(errors, cells);
        };
        int asked = 0, heard = 0;
        const auto everyCell = run(false, false, asked, heard);
        // Asked for each cell: 200 rows by 3 columns.
        QCOMPARE(asked, 600);
        // Only the 22 rows holding '42' fail.
        QCOMPARE(everyCell.first, 22);
        // '1,000' is stored as '1000' and counted as valid.
        QVERIFY(everyCell.second.contains(QStringLiteral("1000ffffff")));
        QCOMPARE(run(true, false, asked, heard), everyCell);
        // Twice a column: 3 columns give 6 questions, with the same outcome.
        QCOMPARE(asked, 6);
        QCOMPARE(run(true, true, asked, heard), everyCell);
        QCOMPARE(asked, 600);
        // The listener hears every cell too.
        QCOMPARE(heard, 600);
    }

    // In a check of many rows a value met again, also rows apart, takes the
    // verdict it had; with values that recur (names), that never recur (a
    // column soon no longer looked up) and that the check rewrites, the
    // outcome is that of asking about every cell.
    void valuesMetAgainKeepTheirVerdicts() {
        // Like the run in answerByColumnIsAskedOnceAColumn, but with 3000 rows, so the progress
        // window opens. byColumn chooses between asking per cell and asking by column.
        const auto run = [](bool byColumn) {
            Form form({21, 22, 25}, 3);
            QObject::disconnect(form.ctl.get(), &CZelFarpoint::Validating, nullptr, nullptr);
            form.ctl->setValidatingAnswer(
                [](qint32, qint32 col, QStringView, bool& check, qint32& field, bool&) {
                    field = QList<qint32>{21, 22, 25}.value(col - 1, -1);
                    check = true;
                },
                byColumn);
            const QStringList units{"lb", "lbs", "GL", "Liter", "", "bad unit", "oz"};
            form.fill(3000, [&units](int r, int c) {
                // 150 names, every third one numeric (refused), met again in
                // an order that is not the rows'.
                const int name = (r * 37) % 150;
                // 37 and 150 share no factor, so rows 1 to 150 meet each name once in a shuffled
                // order, and the order then repeats. Every name divisible by 3 is a bare number:
                // 50 names, or 1000 rows.
                if (c == 1) return name % 3 ? QStringLiteral("name %1").arg(name) : QString::number(name);
                // Column 2 holds a thousands-separated number unique to each row: row 1000 gives
                // '2,000', which is rewritten to '2000'. Every seventh row gets a value such as
                // '7x' that never recurs.
                if (c == 2)
                    return r % 7 ? QStringLiteral("%1,%2").arg(r / 1000 + 1).arg(r % 1000, 3, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1x").arg(r);
                // Column 3 cycles through seven units, an empty one and a bad one among them.
                return units[(r * 3) % units.size()];
            });
            UiScript ui;
            // The progress window is let come and go.
            ui.expectModal([](QDialog&) {});
            const qint32 errors = form.ctl->ValidateForm(false);
            QStringList cells;
            for (int r = 1; r <= 3000; ++r)
                for (int c = 1; c <= 3; ++c)
                    cells << form.grid->text(c, r) + QString::number(form.grid->cellColour(c, r), 16);
            return std::make_pair(errors, cells);
        };
        const auto everyCell = run(false);
        // More than 1000 errors: the 1000 numeric names alone, plus refusals in columns 2 and 3.
        QVERIFY(everyCell.first > 1000);
        QVERIFY(everyCell.second.contains(QStringLiteral("2000ffffff"))); // "2,000" as stored
        QVERIFY(everyCell.second.contains(QStringLiteral("NAME 1ffffff")));
        QCOMPARE(run(true), everyCell);
    }

    // Loaded rows of upper-case ASCII are checked on their records' bytes,
    // any other row as text; rows of each kind, mixed, with values of each
    // kind met again across them, end as when every cell is checked as text
    // (someone listening to Validating), also across the progress window's
    // reports.
    void rowsOfEveryKindMixed() {
        // Sixteen fields. Columns 15 and 16 are handled by the answer below.
        const QList<qint32> fields{14, 21, 22, 25, 11, 12, 9, 1, 20, 26, 4, 3, 5, 23, 21, 21};
        // A 300-character value, longer than 255.
        const QString longName(300, u'A');
        // Each kind is one row's cells joined by '|', with %1 for a varying quantity. The last
        // kind is empty and leaves its rows blank.
        const QStringList kinds{
            // Plain: pass; fail and warn; written in another form.
            "100-200|ROUNDUP|%1|GL|03/05/2024||05|9 MAIN ST|KINGSTON|12345|C1234567|12345|R12345|-5|X|Y",
            "ABC|123|0|XX|13/13/2024|BAD|63|\"|12|00000|P1234567|123456|R00000|0||",
            "100 200|ROUNDUP|1,%1|GLS|3/5/2024||5|9 MAIN ST|KINGSTON|1234|C-1234567|123|R12345|1,000|X|",
            // A small letter, a Latin-1 letter, one beyond Latin-1.
            "100-200|roundup|%1|gl|03/05/2024||05|9 main st|kingston|12345|c1234567|12345|r12345|-5|X|Y",
            "100-200|CAF\u00c9|%1|GL|03/05/2024||05|9 MAIN ST|caf\u00e9|12345|C1234567|12345|R12345|-5|X|Y",
            "100-200|ROUNDUP \u20ac|%1|GL|03/05/2024||05|9 MAIN ST|KINGSTON|12345|C1234567|12345|R12345|-5||",
            // A cell longer than 255, a line break and blanks in values.
            "100-200|ROUNDUP|%1|GL|03/05/2024||05|" + longName + "|KINGSTON|12345|C1234567|12345|R12345|-5|X|Y",
            "100-200|ROUND\r\nUP|%1|GL|03/05/2024||05|9 MAIN ST|KINGSTON|12345|P1234567|12345|R12345|-5|X|Y",
            "100-200| ROUNDUP |%1|GL|03/05/2024||05|9 MAIN ST|KINGSTON |12345|C1234567|12345|R12345|-5|X|Y",
            "",
        };
        // Builds the 1200-row form and checks it. It returns the errors, each cell as text plus
        // its colour in hex, and the dirty flag. listened adds an empty listener, which makes
        // every cell be asked as text.
        const auto run = [&](bool listened) {
            Form form(fields, 14);
            QObject::disconnect(form.ctl.get(), &CZelFarpoint::Validating, nullptr, nullptr);
            form.ctl->setValidatingAnswer(
                [&fields](qint32, qint32 col, QStringView value, bool& check, qint32& field, bool& result) {
                    // Column 15 is never checked; 16 the form judges itself.
                    field = col == 15 ? -1 : fields.value(col - 1, -1);
                    check = col <= 14;
                    // Column 16 is judged by the form: an empty value fails and anything else
                    // passes.
                    if (!check) result = !value.isEmpty();
                },
                true);
            if (listened)
                QObject::connect(form.ctl.get(), &CZelFarpoint::Validating, form.ctl.get(),
                                 [](qint32, qint32, QStringView, bool&, qint32&, bool&) {});
            const int rows = 1200;
            form.grid->setRowCount(rows + 5);
            for (int r = 1; r <= rows; ++r) {
                // The kinds in runs, and in an order that is not the rows'.
                const QString line = kinds[(r / 3 * 7) % kinds.size()];
                // %1 gets 1 to 40 from the row number.
                const QStringList cells = line.contains(u'%') ? line.arg(r % 40 + 1).split(u'|') : line.split(u'|');
                // An empty kind leaves the row's cells as they were, empty.
                for (int c = 0; c < cells.size() && !line.isEmpty(); ++c) form.grid->setText(c + 1, r, cells[c]);
                // Colours left by an earlier check: a row all of one colour
                // (the check's or another), or of several.
                for (int c = 1; c <= fields.size() && r % 5 != 0; ++c)
                    form.grid->setCellColour(c, r,
                                             r % 5 == 1   ? CZelFarpoint::ColourInvalid
                                             : r % 5 == 2 ? CZelFarpoint::ColourWarning
                                             : r % 5 == 3
                                                 ? (c % 4 ? CZelFarpoint::ColourValid : CZelFarpoint::ColourInvalid)
                                                 : 0x00FF00u);
            }
            UiScript ui;
            ui.expectModal([](QDialog&) {});
            const qint32 errors = form.ctl->ValidateForm(false);
            QStringList cells;
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= fields.size(); ++c)
                    cells << form.grid->text(c, r) + u' ' + QString::number(form.grid->cellColour(c, r), 16);
            return std::make_tuple(errors, cells, form.ctl->IsDirty());
        };
        const auto asRun = run(false);
        const auto asText = run(true);
        QVERIFY(std::get<0>(asRun) > 1000);
        // Spot checks that the run met a warned value, accepted ones, and the rewrite of '1,000'
        // to '1000'. The comparisons below then demand the same errors, cells and dirty flag from
        // both runs.
        QVERIFY(std::get<1>(asRun).contains(QStringLiteral("P1234567 96ffff")));
        QVERIFY(std::get<1>(asRun).contains(QStringLiteral("C1234567 ffffff")));
        QVERIFY(std::get<1>(asRun).contains(QStringLiteral("ROUNDUP ffffff")));
        QVERIFY(std::get<1>(asRun).contains(QStringLiteral("1000 ffffff")));
        QCOMPARE(std::get<0>(asRun), std::get<0>(asText));
        QCOMPARE(std::get<1>(asRun), std::get<1>(asText));
        QCOMPARE(std::get<2>(asRun), std::get<2>(asText));
    }

    void validateFormUnderProgress_data() {
        QTest::addColumn<int>("stopAtRow"); // 0: never
        QTest::addColumn<int>("errors");
        QTest::addColumn<QStringList>("statuses");
        // Reports come at every 100th row once the last one has been up for
        // a while (slowRows makes the check take its time there).
        QTest::newRow("whole grid") << 0 << 1
                                    << QStringList{"Checked 100 rows. Found 1 error so far.",
                                                   "Checked 500 rows. Found 1 error so far."};
        // Stop is seen at the next report, after row 200.
        QTest::newRow("stopped") << 150 << 1 << QStringList{"Checked 100 rows. Found 1 error so far."};
    }

    void validateFormUnderProgress() {
        QFETCH(int, stopAtRow);
        QFETCH(int, errors);
        QFETCH(QStringList, statuses);
        Form form({21}, 1);
        // 501 rows, one more than validateFormWithoutProgress checks without the window, so the
        // progress window is used. Only row 1 holds the refused '123'.
        form.fill(501, [](int r, int) { return r == 1 ? QStringLiteral("123") : QStringLiteral("roundup"); });
        QStringList seen;
        QString operation;
        // Runs inside the check. It reads the progress window's labels while it is up, keeps each
        // new status, and posts Stop at stopAtRow. On rows ending in 50 it sleeps past the report
        // interval, so that a report is due at the next hundredth row.
        QObject::connect(form.ctl.get(), &CZelFarpoint::Validating, form.ctl.get(),
                         [&](qint32 r, qint32, QStringView, bool&, qint32&, bool&) {
                             QWidget* window = topLevel(QStringLiteral("frmProgress"));
                             if (!window) return;
                             operation = window->findChild<QLabel*>(QStringLiteral("lblOperation"))->toolTip();
                             const QString status = window->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
                             if (!status.isEmpty() && !seen.contains(status)) seen << status;
                             if (r == stopAtRow) postClick(window->findChild<QPushButton*>(QStringLiteral("cmdStop")));
                             if (r % 100 == 50) QTest::qSleep(CZelFarpoint::ReportIntervalMs + 10);
                         });
        UiScript ui;
        ui.expectModal([](QDialog&) {}); // the check runs as the window comes up
        QCOMPARE(form.ctl->ValidateForm(false), errors);
        QCOMPARE(ui.modalNames(), QStringList{QStringLiteral("frmProgress")});
        // lblOperation carries the full operation text as its tool tip.
        QCOMPARE(operation, QStringLiteral("Validating data entry for 501 rows"));
        QCOMPARE(seen.first(), statuses.first());
        QCOMPARE(seen.last(), statuses.last());
        // 200 rows are checked with a stop at 150, and all 501 without one.
        QCOMPARE(form.checkedRows().size(), stopAtRow ? 200 : 501);
        // The window is gone afterwards.
        QVERIFY(!topLevel(QStringLiteral("frmProgress")));
    }

    // A failure during the check reaches the caller with the check's place in
    // its trail, also from inside the progress window, which then closes.
    void validateFormPassesErrorsOn() {
        Form form({21}, 1);
        form.fill(501, [](int, int) { return QStringLiteral("roundup"); });
        QObject::connect(form.ctl.get(), &CZelFarpoint::Validating, form.ctl.get(),
                         [](qint32 r, qint32, QStringView, bool&, qint32&, bool&) {
                             // Fails at row 250, while the progress window is up for 501 rows.
                             if (r == 250)
                                 throw Vezedad::ErrorInfo(
                                     5, QStringLiteral("Invalid procedure call or argument"),
                                     QStringLiteral("Dazozuvi::Form26.mobjZelFarpoint_Validating"));
                         });
        UiScript ui;
        ui.expectModal([](QDialog&) {});
        const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { form.ctl->ValidateForm(false); });
        QCOMPARE(error.Number(), 5);
        // The controller puts its own place and '\r\n-->' ahead of the handler's source. The error
        // number stays 5.
        QCOMPARE(error.Source(), QStringLiteral("Dazozuvi::CZelFarpoint.ValidateForm\r\n-->"
                                                "Dazozuvi::Form26.mobjZelFarpoint_Validating"));
        QVERIFY(!topLevel(QStringLiteral("frmProgress")));

        // Without its grid (the form is gone) the controller says so.
        auto* grid = new ReportGrid;
        // The grid is deleted while the controller lives, and the next check raises error 91.
        std::unique_ptr<CZelFarpoint> orphan = modGlobals::New_CZelFarpoint(Vezedad::zfotForm25, *grid);
        delete grid;
        const Vezedad::ErrorInfo gone = TestSupport::raisedBy([&] { orphan->ValidateForm(false); });
        QCOMPARE(gone.Number(), 91);
        QVERIFY(gone.Source().startsWith(QStringLiteral("Dazozuvi::CZelFarpoint.ValidateForm\r\n-->")));
    }

    void validationFeedback_data() {
        QTest::addColumn<int>("formType");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // %1 names the form's activity: 'Sales', 'Applications' or 'Activity'.
        const QString none = QStringLiteral("No data has been entered and the 'No %1' indicator is not selected.\r\n"
                                            "If you wish to report no %1, then select the 'No %1' indicator.");
        // Form type 8 with no errors gets the plain message and buttons value 0.
        QTest::newRow("no errors") << 8 << 0 << "There were no errors." << 0;
        // -1 means no data. Form type 2 (Form 26A) treats that as no errors.
        QTest::newRow("empty Form 26A") << 2 << -1 << "There were no errors." << 0;
        // Types 8 and 4 speak of Sales, type 1 of Applications and any other type of Activity, all
        // with buttons value 16.
        QTest::newRow("empty Form 25") << 8 << -1 << none.arg("Sales") << 16;
        QTest::newRow("empty Form 27") << 4 << -1 << none.arg("Sales") << 16;
        QTest::newRow("empty Form 26") << 1 << -1 << none.arg("Applications") << 16;
        QTest::newRow("empty other form") << 0 << -1 << none.arg("Activity") << 16;
        // One error has its own wording, while several give their count.
        QTest::newRow("one error") << 1 << 1 << "There was one error." << 16;
        QTest::newRow("three errors") << 1 << 3 << "There were 3 errors." << 16;
    }

    void validationFeedback() {
        QFETCH(int, formType);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(int, icon);
        Form form(kForm26Fields, 10, formType);
        UiScript ui;
        ui.expectBox();
        form.ctl->ValidationFeedback(count);
        QCOMPARE(ui.boxes().value(0).prompt, text);
        QCOMPARE(ui.boxes().value(0).title, kCheckTitle);
        QCOMPARE(ui.boxes().value(0).buttons, icon);
    }

    void presaveForm_data() {
        QTest::addColumn<bool>("unloading");
        QTest::addColumn<bool>("shouldHaveData");
        QTest::addColumn<int>("dataRows"); // 0 empty; else rows, of which three invalid when bad
        QTest::addColumn<bool>("bad");
        QTest::addColumn<int>("choice"); // the exit dialog's button, -1: its close box, -2: not shown
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("permissions"); // "save,validate" of the exit dialog
        QTest::addColumn<QStringList>("boxes");   // title: prompt

        const QString ask = QStringLiteral("Validate Date?: Would you like to validate your data before saving it?");
        // %1 is empty on a plain save and reads ' and exit the form' when the form is closing.
        const QString errs = QStringLiteral(
            "ZOV Data Contains Errors: There were 3 errors, indicated by the highlighted cells.\r\n"
            "To make corrections without saving, click Cancel.\r\nTo save the data%1 without making corrections, "
            "click OK.");
        // The empty-form box has an empty title, so its record begins with ': '.
        const QString empty = QStringLiteral(": The data form is empty, so there is nothing to save.");
        using L = QList<int>;
        const int yes = Vezedad::Ui::vbYes, no = Vezedad::Ui::vbNo, cancel = Vezedad::Ui::vbCancel,
                  ok = Vezedad::Ui::vbOK;
        // A save with data asks whether to validate first. Yes with no errors saves, and the
        // action is 1.
        QTest::newRow("save: validate, clean")
            << false << true << 4 << false << -2 << L{yes} << 1 << "" << QStringList{ask};
        // With errors, OK still saves (1), while Cancel on the next row returns 0.
        QTest::newRow("save: validate, errors, OK")
            << false << true << 4 << true << -2 << L{yes, ok} << 1 << "" << QStringList{ask, errs.arg("")};
        QTest::newRow("save: validate, errors, Cancel")
            << false << true << 4 << true << -2 << L{yes, cancel} << 0 << "" << QStringList{ask, errs.arg("")};
        // No to the question saves without checking, bad rows and all.
        QTest::newRow("save: no check") << false << true << 4 << true << -2 << L{no} << 1 << "" << QStringList{ask};
        QTest::newRow("save: cancelled") << false << true << 4 << false << -2 << L{cancel} << 0 << ""
                                         << QStringList{ask};
        // An empty grid cannot be saved: one box, and 0.
        QTest::newRow("save: empty grid")
            << false << true << 0 << false << -2 << L{ok} << 0 << "" << QStringList{empty};
        // With shouldHaveData false the data is saved with no question, even though three rows are
        // bad.
        QTest::newRow("save: no activity") << false << false << 4 << true << -2 << L{} << 1 << "" << QStringList{};
        // Closing with no activity expected opens the exit dialog with Save allowed and Validate
        // not ('1,0'). Button 1 gives 1.
        QTest::newRow("close: no activity, empty")
            << true << false << 0 << false << 1 << L{} << 1 << "1,0" << QStringList{};
        // Button 3 closes without saving, and the action is 3.
        QTest::newRow("close: no activity, data, drop")
            << true << false << 4 << false << 3 << L{} << 3 << "1,0" << QStringList{};
        // Activity expected but the grid empty: both buttons are off ('0,0'), and the close box
        // gives 0.
        QTest::newRow("close: activity, empty, close box")
            << true << true << 0 << false << -1 << L{} << 0 << "0,0" << QStringList{};
        // Button 0 keeps the form open, giving 0.
        QTest::newRow("close: keep open") << true << true << 4 << false << 0 << L{} << 0 << "1,1" << QStringList{};
        QTest::newRow("close: validate, clean")
            << true << true << 4 << false << 2 << L{} << 1 << "1,1" << QStringList{};
        // Validating with errors shows the error box with ' and exit the form'. OK saves and
        // closes.
        QTest::newRow("close: validate, errors, OK")
            << true << true << 4 << true << 2 << L{ok} << 1 << "1,1" << QStringList{errs.arg(" and exit the form")};
        QTest::newRow("close: validate, errors, Cancel")
            << true << true << 4 << true << 2 << L{cancel} << 0 << "1,1" << QStringList{errs.arg(" and exit the form")};
        // Save and Close saves without checking.
        QTest::newRow("close: save") << true << true << 4 << true << 1 << L{} << 1 << "1,1" << QStringList{};
    }

    void presaveForm() {
        QFETCH(bool, unloading);
        QFETCH(bool, shouldHaveData);
        QFETCH(int, dataRows);
        QFETCH(bool, bad);
        QFETCH(int, choice);
        QFETCH(QList<int>, answers);
        QFETCH(int, action);
        QFETCH(QString, permissions);
        QFETCH(QStringList, boxes);
        Form form({21}, 1);
        // When bad, rows 1 to 3 hold '123', giving three refusals; every other row is valid.
        form.fill(dataRows,
                  [&](int r, int) { return bad && r <= 3 ? QStringLiteral("123") : QStringLiteral("ROUNDUP"); });
        UiScript ui;
        QString seenPermissions;
        // -2 means no exit dialog is expected.
        if (choice != -2) {
            ui.expectModal([&](QDialog& d) {
                // Records whether Save and Validate are enabled, as '1' or '0'.
                seenPermissions = QStringLiteral("%1,%2")
                                      .arg(int(exitButton(d, 1)->isEnabled()))
                                      .arg(int(exitButton(d, 2)->isEnabled()));
                if (choice == -1)
                    d.close();
                else
                    QTest::mouseClick(exitButton(d, choice), Qt::LeftButton);
            });
        }
        // Boxes are answered in order with the listed buttons.
        for (int a : answers) ui.expectBox(a);
        QCOMPARE(form.ctl->PresaveForm(unloading, shouldHaveData), action);
        QCOMPARE(seenPermissions, permissions);
        QStringList seen;
        // Each box is kept as 'title: prompt', as the data rows list them.
        for (const MessageBoxCall& b : ui.boxes()) seen << b.title + QStringLiteral(": ") + b.prompt;
        QCOMPARE(seen, boxes);
        // The question before a save offers Yes, No and Cancel with a question icon.
        if (!ui.boxes().isEmpty() && ui.boxes().first().title == u"Validate Date?")
            QCOMPARE(ui.boxes().first().buttons, qint32(Vezedad::Ui::vbYesNoCancel | Vezedad::Ui::vbQuestion));
    }

    void exitChoices() {
        frmExitOptions dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZOV zAzeru: Save Data On Exit?"));
        QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("txtCaption"))->toPlainText(),
                 QStringLiteral("Data has changed.\nWhat would you like to do?\n"));
        // Button i has caption i, with '&' marking its Alt key.
        const QStringList captions{"Keep Form &Open", "&Save and Close", "&Validate, Save, Close",
                                   "&Close Without Saving"};
        for (int i = 0; i < 4; ++i) QCOMPARE(exitButton(dialog, i)->text(), captions[i]);
        // Validate is off, while Save is still allowed.
        dialog.setAllowValidate(false);
        QVERIFY(dialog.AllowSave());
        QVERIFY(!dialog.AllowValidate());
        UiScript ui;
        // A disabled button cannot be clicked; Esc keeps the form open.
        ui.expectModal([](QDialog& d) {
            QTest::mouseClick(exitButton(d, 2), Qt::LeftButton);
            QVERIFY(d.isVisible());
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        // Esc gives 0, keeping the form open.
        QCOMPARE(dialog.ShowDialog(), 0);
        // Each button gives its index; Alt and the mnemonic press it.
        ui.expectModal([](QDialog& d) {
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            // Alt+C presses '&Close Without Saving', index 3.
            QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
            QTRY_VERIFY(!d.isVisible()); // a mnemonic's click is animated
        });
        QCOMPARE(dialog.ShowDialog(), 3);
        QCOMPARE(dialog.SelectedOption(), 3);
        ui.expectModal([](QDialog& d) { QTest::mouseClick(exitButton(d, 1), Qt::LeftButton); });
        QCOMPARE(dialog.ShowDialog(), 1);
        // Enter keeps the form open.
        ui.expectModal([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
        QCOMPARE(dialog.ShowDialog(), 0);
    }

    void paste_data() {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("activeRow");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("column1");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<int>("rowCount");
        using L = QList<int>;
        // Six rows R1 to R6 plus five empty rows, 11 in all. Two clipboard lines are inserted at
        // row 4, pushing R4 to R6 down. The trailing line break makes no third row, so 11 + 2 = 13
        // rows.
        QTest::newRow("insert at row 4") << true << 4 << "p1\tx\r\np2\r\n"
                                         << QStringList{"R1", "R2", "R3", "P1", "P2", "R4", "R5", "R6"} << L{4, 5}
                                         << 13;
        // Overwrite replaces rows 4 and 5 and leaves R6, and the count stays 11.
        QTest::newRow("overwrite at row 4") << false << 4 << "p1\tx\r\np2\r\n"
                                            << QStringList{"R1", "R2", "R3", "P1", "P2", "R6"} << L{4, 5} << 11;
        // Three lines pasted at row 11, past the data, give 13 data rows plus 5, which is 18.
        QTest::newRow("overwrite past the last row")
            << false << 11 << "p1\np2\np3"
            << QStringList{"R1", "R2", "R3", "R4", "R5", "R6", "", "", "", "", "P1", "P2", "P3"} << L{11, 12, 13} << 18;
        // An insert at row 11 makes the data end at row 12, and 12 + 5 = 17.
        QTest::newRow("insert at the last row")
            << true << 11 << "p1\r\np2\r\n"
            << QStringList{"R1", "R2", "R3", "R4", "R5", "R6", "", "", "", "", "P1", "P2"} << L{11, 12} << 17;
        // Nothing pasted: no rows, no checks, and not dirty.
        QTest::newRow("nothing on the clipboard")
            << true << 2 << "" << QStringList{"R1", "R2", "R3", "R4", "R5", "R6"} << L{} << 11;
    }

    void paste() {
        QFETCH(bool, insert);
        QFETCH(int, activeRow);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, column1);
        QFETCH(QList<int>, checked);
        QFETCH(int, rowCount);
        // Two checked columns that share field 21, which refuses an empty cell.
        Form form({21, 21}, 2);
        form.fill(6, [](int r, int c) { return c == 1 ? QStringLiteral("R%1").arg(r) : QStringLiteral("N"); });
        // Marks row 4's first cell, to see it move down with an insert.
        form.grid->setCellColour(1, 4, CellColour::PaleYellow);
        if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
        form.grid->setActiveCell(1, activeRow);
        if (insert)
            form.ctl->PasteInsert();
        else
            form.ctl->PasteOverwrite();
        QCOMPARE(form.column(1), column1);
        QCOMPARE(form.checkedRows(), checked);
        QCOMPARE(form.grid->rowCount(), rowCount);
        // Only a paste that happened marks the controller dirty.
        QCOMPARE(form.ctl->IsDirty(), !clipboard.isEmpty());
        // The active cell stays on the row pasted to.
        QCOMPARE(form.grid->activeRow(), activeRow);
        QVERIFY(!form.grid->isRepaintSuspended());
        if (!clipboard.isEmpty()) {
            // Pasted rows are checked: an inserted row's empty cell is refused,
            // an overwritten row keeps the cells the paste did not reach.
            QCOMPARE(form.grid->text(1, activeRow), QStringLiteral("P1"));
            // Row activeRow + 1: an inserted 'p2' has an empty column 2, which is refused, while
            // an overwritten row keeps its 'N', which is accepted.
            QCOMPARE(form.grid->cellColour(2, activeRow + 1),
                     form.grid->text(2, activeRow + 1).isEmpty() ? CellColour::PalePink : CellColour::White);
        }
        if (!insert && activeRow == 4) QCOMPARE(form.grid->text(2, 5), QStringLiteral("N"));
        // Inserting at row 4 moved the yellow cell two rows down, to row 6.
        if (insert && activeRow == 4) QCOMPARE(form.grid->cellColour(1, 6), CellColour::PaleYellow);
    }

    void clearAndInsertRows() {
        Form form({21, 21}, 2);
        form.fill(6, [](int r, int c) { return QStringLiteral("R%1C%2").arg(r).arg(c); });
        // Rows 3 to 5 selected: three new rows appear as rows 6 to 8.
        form.grid->selectRows(3, 5);
        // Adds as many empty rows as are selected, right after the selection. No cell is checked.
        form.ctl->InsertRows();
        QCOMPARE(form.column(1), (QStringList{"R1C1", "R2C1", "R3C1", "R4C1", "R5C1", "", "", "", "R6C1"}));
        // At least five empty rows stay past the data.
        QVERIFY(form.grid->rowCount() >= 9 + 5);
        QVERIFY(form.ctl->IsDirty());
        QVERIFY(form.checks.isEmpty());

        // Clearing a block keeps the other cells and checks its rows again.
        form.ctl->setIsDirty(false);
        // Column 2, rows 2 to 3.
        form.grid->selectBlock(GridBlock{2, 2, 2, 3});
        form.ctl->ClearRange();
        QCOMPARE(form.grid->text(1, 2), QStringLiteral("R2C1"));
        QCOMPARE(form.grid->text(2, 2), QString());
        QCOMPARE(form.grid->text(2, 4), QStringLiteral("R4C2"));
        // Column 2 of row 3 is now empty and refused, since rows 2 and 3 were checked again.
        QCOMPARE(form.grid->cellColour(2, 3), CellColour::PalePink);
        QCOMPARE(form.checkedRows(), (QList<int>{2, 3}));
        QVERIFY(form.ctl->IsDirty());

        // A whole column is rows 1 to the last data row; nothing selected is
        // the active cell.
        form.checks.clear();
        // Whole column 1 is cleared from row 1 to row 9, the last data row. That stays 9 because
        // column 2 still has data there.
        form.grid->selectColumns(1, 1);
        form.ctl->ClearRange();
        QCOMPARE(form.grid->lastDataRow(), 9);
        QCOMPARE(form.checkedRows().size(), 9);
        form.grid->setActiveCell(2, 4);
        // With the active cell at column 2, row 4, one empty row goes in after it, moving R6C2
        // from row 9 to row 10.
        form.ctl->InsertRows();
        QCOMPARE(form.grid->text(2, 4), QStringLiteral("R4C2"));
        QCOMPARE(form.grid->text(2, 5), QString());
        QCOMPARE(form.grid->lastDataRow(), 10);
        QCOMPARE(form.grid->text(2, 10), QStringLiteral("R6C2"));
    }

    void loadLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QStringList>("cells");
        // Quotes go and the line's outer blanks are trimmed, written back into the caller's
        // string. Each field is trimmed and upper-cased into its column, and column 4 keeps 'keep'
        // because only three fields come.
        QTest::newRow("quotes and blanks go, fields upper-cased")
            << "  \"100-1\" | round\"up\" | 2.5 |  "
            << "|"
            << "100-1 | roundup | 2.5 |" << QStringList{"100-1", "ROUNDUP", "2.5", "keep"};
        // The closing '|' starts no third field, so column 4's 'keep' survives.
        QTest::newRow("a closing separator starts no field") << "a|b|"
                                                             << "|"
                                                             << "a|b|" << QStringList{"A", "B", "", "keep"};
        // Six fields meet four columns: the fourth overwrites 'keep', and e and f are dropped.
        QTest::newRow("fields beyond the last column are dropped") << "a,b,c,d,e,f"
                                                                   << ","
                                                                   << "a,b,c,d,e,f" << QStringList{"A", "B", "C", "D"};
        // An empty separator splits on '|'.
        QTest::newRow("no separator given is a bar") << "a|b"
                                                     << ""
                                                     << "a|b" << QStringList{"A", "B", "", "keep"};
    }

    void loadLine() {
        QFETCH(QString, line);
        QFETCH(QString, separator);
        QFETCH(QString, cleaned);
        QFETCH(QStringList, cells);
        Form form({21, 21, 21, 21}, 4);
        // Row 3 is the last row, so loading it grows the grid to 3 + 5 = 8.
        form.grid->setRowCount(3);
        form.grid->setText(4, 3, QStringLiteral("keep"));
        QString text = line;
        form.ctl->LoadLine(text, separator, 3);
        QCOMPARE(text, cleaned);
        QStringList got;
        for (int c = 1; c <= 4; ++c) got << form.grid->text(c, 3);
        QCOMPARE(got, cells);
        QCOMPARE(form.grid->rowCount(), 8);
        // Loading neither checks cells nor marks the controller dirty.
        QVERIFY(form.checks.isEmpty());
        QVERIFY(!form.ctl->IsDirty());
    }

    void aLoadReachesTheViewOnce() {
        Form form({21, 21}, 2);
        // Starts empty, so the loads add every row.
        form.grid->setRowCount(0);
        GridModel& model = form.grid->gridModel();
        // Spies on the model the view reads.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (int row = 1; row <= 300; ++row) {
            QString line = QStringLiteral("a%1|b").arg(row);
            form.ctl->LoadLine(line, QStringLiteral("|"), row);
        }
        // No row insertion reaches the view during the loads.
        QCOMPARE(inserted.size(), 0);
        // The rows are there for every call at once.
        QCOMPARE(form.grid->lastDataRow(), 300);
        QCOMPARE(form.grid->text(1, 300), QStringLiteral("A300"));
        // Lets the deferred notice go out: one insertion for all 300 rows.
        QCoreApplication::processEvents();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 301); // 5 past the row that reached the end
        QCOMPARE(changed.size(), 0);     // rows the view has just been told of are read afresh
        // The row count grows only when a row reaches the end.
        QString line = QStringLiteral("x");
        form.ctl->LoadLine(line, QStringLiteral("|"), 2);
        QCOMPARE(form.grid->rowCount(), 301);
        form.ctl->setIsDirty(false); // the form's end of a load: the view hears now
        QCOMPARE(changed.size(), 1);
    }

    void hasData() {
        Form form({21, 21}, 2);
        QVERIFY(!form.ctl->HasData());
        // Blanks only: the row counts for lastDataRow but not as data.
        form.grid->setText(2, 3, QStringLiteral("   "));
        QCOMPARE(form.grid->lastDataRow(), 3);
        QVERIFY(!form.ctl->HasData());
        // A visible character in column 1 is data.
        form.grid->setText(1, 3, QStringLiteral(" x"));
        QVERIFY(form.ctl->HasData());
        form.ctl->setIsDirty(true);
        QVERIFY(form.ctl->IsDirty());
    }

    void productPickList() {
        // The shared product list, cleared so that it holds only the two entries below.
        ZozedizIZ::EpaDataList& products = ZozedizIZ::Globals::EpaList();
        products.Clear();
        products.Add(QStringLiteral("524-475"), QStringLiteral("Roundup Pro"));
        products.Add(QStringLiteral("100-1"), QStringLiteral("Merit 75 WP"));
        Form form;
        ReportGrid list;
        list.setColumns({{QStringLiteral("EPA Number"), 12, {}}, {QStringLiteral("Product Name"), 30, {}}});
        list.setRowCount(9);
        // The list grid is resized to the entries, from 9 rows to 2, with the number in column 1
        // and the name in column 2. The second-added entry comes first.
        form.ctl->FillEPAListBox(list);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.text(1, 1), QStringLiteral("100-1"));
        QCOMPARE(list.text(2, 1), QStringLiteral("Merit 75 WP"));
        QCOMPARE(list.text(1, 2), QStringLiteral("524-475"));
        QCOMPARE(list.text(2, 2), QStringLiteral("Roundup Pro"));
        products.Clear();
        // An empty product list leaves no rows.
        form.ctl->FillEPAListBox(list);
        QCOMPARE(list.rowCount(), 0);
    }

    // A cell being edited is committed, and checked by the form as when the
    // user leaves it, before any command reads the grid.
    void editsAreCommittedFirst_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("validate") << "validate";
        QTest::newRow("save") << "save";
        QTest::newRow("paste") << "paste";
        QTest::newRow("insert rows") << "insert";
        QTest::newRow("clear") << "clear";
    }

    void editsAreCommittedFirst() {
        QFETCH(QString, command);
        // Column 1 has field 25 and column 2 field 21, and both are checked.
        Form form({25, 21}, 2);
        form.fill(2, [](int, int c) { return c == 1 ? QStringLiteral("GL") : QStringLiteral("ROUNDUP"); });
        // Row 2, column 1 is emptied, then 'lb' is typed into it, leaving the editor open.
        form.grid->setText(1, 2, QString());
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.grid->setFocus();
        form.grid->setActiveCell(1, 2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("l"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
        QVERIFY(form.grid->isEditing());
        UiScript ui;
        // Zero errors, because the committed 'LB' is valid.
        if (command == u"validate") QCOMPARE(form.ctl->ValidateForm(false), 0);
        // shouldHaveData false saves with no question, so the result is 1 with no box.
        if (command == u"save") QCOMPARE(form.ctl->PresaveForm(false, false), 1);
        if (command == u"paste") {
            // 'gl' is pasted over the same cell, after the commit.
            QGuiApplication::clipboard()->setText(QStringLiteral("gl"));
            form.ctl->PasteOverwrite();
        }
        if (command == u"insert") form.ctl->InsertRows();
        if (command == u"clear") form.ctl->ClearRange();
        QVERIFY(!form.grid->isEditing());
        QVERIFY(form.ctl->IsDirty());
        // The form's own check of the edited cell came first.
        QCOMPARE(form.checks.value(0), QStringLiteral("2,1=LB"));
        // Paste leaves its own 'GL', clear empties the cell, and the others keep the committed
        // 'LB'.
        const QString expected = command == u"paste"   ? QStringLiteral("GL")
                                 : command == u"clear" ? QString()
                                                       : QStringLiteral("LB");
        QCOMPARE(form.grid->text(1, 2), expected);
    }

    // The form's key table (Delete, Shift+Delete, Shift+Insert, Ctrl+V,
    // Ctrl+C, Ctrl+Insert, Ctrl+X, exact modifiers only): each key acts once,
    // the grid adds nothing of its own.
    void keyTableActsOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("action");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "clear";
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "cut";
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "paste";
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << "paste";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "copy";
        QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << "copy";
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << "cut";
        // Ctrl+Shift and Alt match no entry, so the key does nothing.
        QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
        QTest::newRow("Alt+Delete") << int(Qt::Key_Delete) << int(Qt::AltModifier) << "";
    }

    void keyTableActsOnce() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, action);
        Form form({21, 21}, 2);
        form.fill(3, [](int r, int c) { return QStringLiteral("R%1C%2").arg(r).arg(c); });
        QStringList acted;
        // Stands for a form's key table. shift is 0 for no modifier, 1 for Shift and 2 for Ctrl,
        // as the data rows pair them. Each action sets code to 0 so the grid does nothing more
        // with the key.
        QObject::connect(form.grid, &ReportGrid::keyDown, form.grid, [&](int& code, int shift) {
            const auto act = [&](const QString& name, const std::function<void()>& body) {
                acted << name;
                body();
                code = 0;
            };
            if (shift == 0 && code == Qt::Key_Delete) act("clear", [&] { form.ctl->ClearRange(); });
            if (shift == 1 && code == Qt::Key_Delete) act("cut", [&] { form.grid->clipboardCut(); });
            if ((shift == 1 && code == Qt::Key_Insert) || (shift == 2 && code == Qt::Key_V))
                act("paste", [&] { form.ctl->PasteOverwrite(); });
            if (shift == 2 && (code == Qt::Key_C || code == Qt::Key_Insert))
                act("copy", [&] { form.grid->clipboardCopy(); });
            if (shift == 2 && code == Qt::Key_X) act("cut", [&] { form.grid->clipboardCut(); });
        });
        form.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.grid->setFocus();
        // A clipboard of one row, 'P' and 'Q'.
        QGuiApplication::clipboard()->setText(QStringLiteral("P\tQ\r\n"));
        form.grid->setActiveCell(1, 2);
        // One key with exactly these modifiers, sent straight to the grid.
        QTest::keyClick(form.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one action, or none for the unlisted combinations.
        QCOMPARE(acted, action.isEmpty() ? QStringList{} : QStringList{action});
        // No key here leaves an editor open.
        QVERIFY(!form.grid->isEditing());
        const QString cell = form.grid->text(1, 2);
        if (action == u"paste") {
            QCOMPARE(cell, QStringLiteral("P"));
            // A paste checks its row, 2.
            QCOMPARE(form.checkedRows(), QList<int>{2});
        } else if (action == u"clear" || action == u"cut") {
            QCOMPARE(cell, QString());
        } else {
            QCOMPARE(cell, QStringLiteral("R2C1"));
        }
        // Copy and cut put the active cell's 'R2C1' and a line break on the clipboard. Every other
        // key leaves the test's text there.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 action == u"copy" || action == u"cut" ? QStringLiteral("R2C1\r\n") : QStringLiteral("P\tQ\r\n"));
    }
};

// Supplies a main that runs each private slot, with every _data slot feeding its test's rows.
QTEST_MAIN(tst_zel_farpoint)
#include "tst_zel_farpoint.moc"
