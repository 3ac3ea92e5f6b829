// Every text box of the program edits as a plain text box does: typing,
// deleting, selecting, pasting and undo anywhere in the text, proved against
// a plain QLineEdit (or editable QComboBox) given the same keys
// (support/KeyDifferential.h), plus the cases users met.
#include "FormTest.h"
#include "ZozedizIZ/shell/IdentityFields.h"
#include "support/KeyDifferential.h"

#include "forms/Form25.h"
#include "forms/Form26.h"
#include "forms/Form26A.h"
#include "forms/Form27.h"
#include "grid/GridDelegate.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/Utilities.h"
#include "ZozedizIZ/shell/frmController.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeView>

using namespace FormTest;
using Dazozuvi::ReportForm;
using Dazozuvi::ReportGrid;
using TestSupport::TypedBox;
using TestSupport::TypingReport;

namespace {

// Drives the program's text boxes (the Control Center's and identity dialog's identity boxes, the
// product editor's boxes, a new report's header boxes and the grid's cell editors) by scripted
// keys and by long seeded key runs. Helpers set a full identity, open the window or cell editor,
// give the box focus with its cursor a third of the way in, and describe it as a TypedBox for
// TestSupport::runTyping: its limit, key filter, alphabet, rule and count of refusals told. The
// first tests replay the cases users met and check the identity, the grid and the saved files.
// Message boxes go through a UiScript, which must outlive any TypedBox whose told lambda reads it.
Vezedad::Identity& identity() { return *Vezedad::Globals::ZelReport().Identity(); }

// A filer with every field filled.
void fullIdentity() {
    // Sets the identity's fields, then the business name, so every identity box opens on text and
    // a cursor can stand inside it.
    TestSupport::setIdentity({QStringLiteral("12345"), QStringLiteral("C1234567"), QStringLiteral("R12345"),
                              QStringLiteral("AL ROE"), QStringLiteral("JO ROE"), QStringLiteral("555-0100"),
                              QStringLiteral("jo@example.com")});
    identity().setBusinessName(QStringLiteral("ACME PEST CONTROL"));
}

// Where no window manager activates a window shown (a bare X server), the
// test does, as the user's click would.
bool activate(QWidget& window) {
    // The wait ends false when the window never becomes active, and the callers' QVERIFY then
    // fails the test.
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Three rounds, so that events posted while earlier ones are handled also run before the test goes
// on.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The cursor inside the text, never at its end: a third of the way in.
void cursorInside(QLineEdit* box) {
    // Deselecting first keeps a selection from a focus change from making the next key replace
    // text instead of inserting it. Example: "1 MAIN ST" (9 characters) puts the cursor at 3;
    // "12345" puts it at 1, by integer division.
    box->deselect();
    box->setCursorPosition(int(box->text().size()) / 3);
}

// The seed of a row: its name, so that every row has its own sequence.
quint32 seedOf(const char* row) { return quint32(qHash(QByteArray(row))); }

// The identity boxes' key filters: the registration number takes digits,
// the permit number digits and "R" (either case, typed upper).
QString keyOfIdentityBox(const QString& box, QChar c) {
    // The digit test runs on the upper-case form, but the char returned is the one typed. The
    // check below 128 refuses digits outside ASCII. Example: '7' gives "7", 'r' in the permit box
    // gives "R", and 'x' gives an empty string, the key the filter drops.
    const QChar upper = c.toUpper();
    if (upper.isDigit() && upper.unicode() < 128) return QString(c);
    if (box == QLatin1String("txtPermitNumber") && upper == u'R') return QStringLiteral("R");
    return QString();
}

// The identity boxes and their typing limits.
const QList<QPair<const char*, int>> kIdentityBoxes{{"txtBusinessName", 0}, {"txtBusRegNum", 5}, {"txtPermitNumber", 6},
                                                    {"txtCertId", 8},       {"txtApplName", 0},  {"txtContact", 50},
                                                    {"txtPhone", 50},       {"txtEmail", 0}};

// Maps each box's object name to the identity property that GetPropertyValue and
// CheckPropertyValue read, so a test can compare the box with the stored value.
const QHash<QString, qint32> kIdentityFields{{QStringLiteral("txtBusinessName"), Vezedad::idBusinessName},
                                             {QStringLiteral("txtBusRegNum"), Vezedad::idBusRegNumber},
                                             {QStringLiteral("txtPermitNumber"), Vezedad::idCommercialSalesPermit},
                                             {QStringLiteral("txtCertId"), Vezedad::idCertificationId},
                                             {QStringLiteral("txtApplName"), Vezedad::idApplicatorName},
                                             {QStringLiteral("txtContact"), Vezedad::idContactName},
                                             {QStringLiteral("txtPhone"), Vezedad::idPhone},
                                             {QStringLiteral("txtEmail"), Vezedad::idEmail}};

// Only the registration and permit boxes get a key filter, and their alphabet mixes keys the
// filter takes (digits, r, R) with keys it drops (x, space, |), so runs hit both cases. told
// counts message boxes the script has seen so far. It holds ui by reference, so ui must outlive
// the returned box.
TypedBox identityBox(QLineEdit* line, const char* name, int limit, TestSupport::UiScript& ui) {
    TypedBox box;
    box.name = QLatin1String(name);
    box.line = line;
    box.limit = limit;
    const QString boxName = box.name;
    if (boxName == QLatin1String("txtBusRegNum") || boxName == QLatin1String("txtPermitNumber")) {
        box.keyTypes = [boxName](QChar c) { return keyOfIdentityBox(boxName, c); };
        box.alphabet = QStringLiteral("0123456789rRx |");
    }
    box.told = [&ui] { return int(ui.boxes().size()); };
    return box;
}

// Stands in for the report controller; the Control Center asks nothing of
// it while keys are typed.
struct Quiet : ZozedizIZ::frmControllerEvents {
    // Every handler does nothing, and the reference parameters are left as the caller passed them.
    void ChangeReportRoot() override {}
    void ChangeYear() override {}
    void DoValidation(qint32&) override {}
    void OpenExisting(qint32&, bool&) override {}
    void OpenNew(qint32&, bool&) override {}
    void QueryUnload(qint16&, qint16&) override {}
    void ShowAbout() override {}
    void Upload() override {}
    void Unloading() override {}
};

// quiet is declared before window, so it is built before the window subscribes it and destroyed
// after the window.
struct Center {
    Quiet quiet;
    ZozedizIZ::frmController window;
    Center() {
        window.Subscribe(&quiet);
        window.Initialize(nullptr, Vezedad::kvoOptionA);
    }
    // Same activation as activate(), for the Control Center window this struct owns.
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Returns null when the window has no line edit of that name. The cursor is placed only after
    // the events from the focus change have run, so they cannot move it afterwards.
    QLineEdit* focusBox(const char* name) {
        auto* box = window.findChild<QLineEdit*>(QLatin1String(name));
        if (!box) return nullptr;
        box->setFocus(Qt::MouseFocusReason);
        settle();
        cursorInside(box);
        return box;
    }
};

// The rules of the grid's column kinds for what is typed, as the report
// forms give them: digits; a date's digits and separators; a number in its
// range with at most four decimals.
bool digitsRule(const QString& text) {
    // An empty text passes, since the pattern allows zero digits.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    return digits.match(text).hasMatch();
}
bool dateRule(const QString& text) {
    // Takes digits, '/', '.', '-' and spaces in any order or number. Empty passes too.
    static const QRegularExpression date(QStringLiteral("^[0-9/.\\- ]*$"));
    return date.match(text).hasMatch();
}
std::function<bool(const QString&)> numberRule(double minimum, double maximum) {
    return [minimum, maximum](const QString& text) {
        static const QRegularExpression number(QStringLiteral("^(-?)[0-9]*(\\.[0-9]{0,4})?$"));
        const QRegularExpressionMatch m = number.match(text);
        if (!m.hasMatch() || (minimum >= 0 && !m.captured(1).isEmpty())) return false;
        bool ok = false;
        const double value = text.toDouble(&ok);
        return !ok || (value <= maximum && value >= minimum) || (value >= 0 && value < minimum);
    };
}

// Shows a new report of form F for the filer, with activity, a cell of
// each column filled from cells, and hands it to action.
template <class F>
void withNewReport(TestSupport::UiScript& ui, int row, const QStringList& cells,
                   const std::function<void(ReportForm&, ReportGrid&)>& action) {
    // The report opens with no file path. The identity is passed explicitly as the last argument.
    showForm<F>(
        ui, QString(),
        [&](F& form) {
            // Choosing a sales type and clearing any checked no-sales or no-applications box
            // leaves the grid open to rows.
            if (auto* sales = form.template findChild<QRadioButton*>(QStringLiteral("optSalesType(1)"))) click(sales);
            for (const char* none : {"chkNoSales", "chkNoApps"})
                if (auto* check = form.template findChild<QCheckBox*>(QLatin1String(none)); check && check->isChecked())
                    click(check);
            ReportGrid& grid = form.Grid();
            // The grid grows to at least five rows past row, and never shrinks.
            if (grid.rowCount() < row + 5) grid.setRowCount(row + 5);
            // cells[0] goes to column 1, so the list starts at the grid's first data column.
            for (int c = 0; c < cells.size(); ++c) grid.setText(c + 1, row, cells[c]);
            grid.setFocus();
            action(form, grid);
        },
        Vezedad::Globals::ZelReport().Identity());
}

// Opens the editor of the cell (col, row) by F2, its cursor inside the text.
QLineEdit* editCell(ReportGrid& grid, int col, int row) {
    // Returns null when F2 leaves the grid not editing, and callers QVERIFY the result.
    grid.setActiveCell(col, row);
    press(grid, Qt::Key_F2);
    if (!grid.isEditing()) return nullptr;
    QLineEdit* line = Dazozuvi::GridDelegate::lineEdit(grid.cellEditor());
    cursorInside(line);
    return line;
}

// Opens the product window by Edit on the one product of the list, hands it
// to edit, then hands the list window to edited and leaves it.
void withProductWindow(TestSupport::UiScript& ui, const std::function<void(QDialog&)>& edit,
                       const std::function<void(QDialog&)>& edited = {}) {
    // Writes a one-line list file in the resource folder, so the list window shows exactly one
    // product, at row 0.
    TestSupport::writeFile(Vezedad::Globals::FSO().BuildPath(Vezedad::Globals::Configuration().ResourcePath(),
                                                             QStringLiteral("EpaList.txt")),
                           "100-200|ROUNDUP WEED AND GRASS KILLER\r\n");
    ZozedizIZ::Globals::Release();
    // The list's modal is met first. Clicking Edit in it opens the item editor, which the second
    // expectation handles before that click returns, so edited sees the list after the edit.
    ui.expectModal([&](QDialog& products) {
        auto* view = products.findChild<QTreeView*>();
        QVERIFY(view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTest::mouseClick(products.findChild<QPushButton*>(QStringLiteral("cmdEdit")), Qt::LeftButton);
        if (edited) edited(products);
        ui.answerUnexpectedBoxes(Vezedad::Ui::vbNo); // the list file stays as it was
        QTest::mouseClick(products.findChild<QPushButton*>(QStringLiteral("cmdExit")), Qt::LeftButton);
    });
    ui.expectModal([&](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("frmEpaItemEditor"));
        QVERIFY(activate(dialog));
        edit(dialog);
    });
    // Opens the list window. Both expectations run inside this call.
    ZozedizIZ::Globals::EpaList().EditList();
}

// Presses keys on target: "Home", "End", "Left", "Right", "Backspace",
// "Delete", "Ctrl+Z", "Shift+Left", or any other text typed key by key.
void keys(QWidget* target, const QStringList& script) {
    // "Ctrl+V" is in the table too. A step that is not a key name is typed one character per
    // keyClicks call, so "NEW " becomes four key presses.
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named{
        {QStringLiteral("Home"), {Qt::Key_Home, {}}},
        {QStringLiteral("End"), {Qt::Key_End, {}}},
        {QStringLiteral("Left"), {Qt::Key_Left, {}}},
        {QStringLiteral("Right"), {Qt::Key_Right, {}}},
        {QStringLiteral("Backspace"), {Qt::Key_Backspace, {}}},
        {QStringLiteral("Delete"), {Qt::Key_Delete, {}}},
        {QStringLiteral("Ctrl+Z"), {Qt::Key_Z, Qt::ControlModifier}},
        {QStringLiteral("Ctrl+V"), {Qt::Key_V, Qt::ControlModifier}},
        {QStringLiteral("Shift+Left"), {Qt::Key_Left, Qt::ShiftModifier}}};
    for (const QString& step : script) {
        if (named.contains(step))
            QTest::keyClick(target, named.value(step).first, named.value(step).second);
        else
            for (const QChar c : step) QTest::keyClicks(target, QString(c));
    }
}

} // namespace

// Each private slot is a test, and each slot ending in _data fills the rows its namesake reads by
// QFETCH.
class tst_typing : public QObject {
    Q_OBJECT

private slots:
    // ---- what users met --------------------------------------------------

    // A saved report's cell edited where the user puts the cursor, as the
    // keys say, and saved so.
    void cellEditedInsideIsSaved_data() {
        // Traced on "1 MAIN ST": Home, Right, Right puts the cursor after "1 ". Backspace then
        // removes the space and Delete removes "M", leaving "1AIN ST". The last row expects one
        // Ctrl+Z to take back all four typed keys.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("saved");
        QTest::newRow("typed at the start") << QStringList{"Home", "NEW "} << QStringLiteral("NEW 1 MAIN ST");
        QTest::newRow("deleted in the middle")
            << QStringList{"Home", "Right", "Right", "Backspace", "Delete"} << QStringLiteral("1AIN ST");
        QTest::newRow("typed in the middle, then more at the start")
            << QStringList{"Home", "Right", "Right", "OLD ", "Home", "NO "} << QStringLiteral("NO 1 OLD MAIN ST");
        QTest::newRow("typing undone") << QStringList{"Home", "NEW ", "Ctrl+Z"} << QStringLiteral("1 MAIN ST");
    }
    void cellEditedInsideIsSaved() {
        QFETCH(QStringList, script);
        QFETCH(QString, saved);
        Folder folder;
        // The fixture is written under a filer-style name, and the form opens that file.
        const QString path = folder.write(QStringLiteral("SR1234500.txt"), fixture(QStringLiteral("form27.txt")));
        UiScript ui;
        ui.expectBox(); // the verdict on the file
        showForm<Dazozuvi::Form27>(ui, path, [&](Dazozuvi::Form27& form) {
            ReportGrid& grid = form.Grid();
            grid.setFocus();
            // Column 7 of row 1 is the address cell, "1 MAIN ST" in the fixture.
            grid.setActiveCell(7, 1);
            QCOMPARE(grid.text(7, 1), QStringLiteral("1 MAIN ST"));
            press(grid, Qt::Key_F2);
            QVERIFY(grid.isEditing());
            // Keys go to keyTarget(grid), the widget that receives keys while the cell editor is
            // open, not to the grid.
            keys(keyTarget(grid), script);
            // Return ends the edit and writes the editor's text into the cell, which the next
            // check reads.
            press(grid, Qt::Key_Return);
            QCOMPARE(grid.text(7, 1), saved);
            // Marks the form changed before saving.
            form.GridController()->setIsDirty(true);
            save(ui, form, QString(), true);
        });
        const QByteArray file = TestSupport::readFile(path);
        // The saved row's fields, in order: a leading 0, permit, EPA number, product, quantity,
        // units, date, a code, then the address as typed, then the city. The whole file is shown
        // when the check fails.
        QVERIFY2(file.startsWith("0|R12345|100-200|ROUNDUP|2.5|GL|06/15/2023|01|" + saved.toLatin1() + "|ALBANY|"),
                 file.constData());
    }

    // The Control Center's identity box edited inside its text: the
    // identity holds what the box shows, and its file gets it.
    void identityEditedInsideIsKept_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("kept");
        // Traced on "ACME PEST CONTROL": Home and four Rights put the cursor after "ACME", and "
        // &" goes in there, giving "ACME & PEST CONTROL".
        QTest::newRow("typed at the start") << QStringList{"Home", "NEW "} << QStringLiteral("NEW ACME PEST CONTROL");
        QTest::newRow("typed in the middle")
            << QStringList{"Home", "Right", "Right", "Right", "Right", " &"} << QStringLiteral("ACME & PEST CONTROL");
        QTest::newRow("typing undone") << QStringList{"Home", "NEW ", "Ctrl+Z"} << QStringLiteral("ACME PEST CONTROL");
    }
    void identityEditedInsideIsKept() {
        QFETCH(QStringList, script);
        QFETCH(QString, kept);
        Folder folder;
        // The identity is filled before the Control Center is built, so its boxes open on these
        // values.
        fullIdentity();
        Center c;
        QVERIFY(c.show());
        QLineEdit* box = c.focusBox("txtBusinessName");
        QVERIFY(box);
        keys(box, script);
        QCOMPARE(box->text(), kept);
        // The identity must already hold the typed text before any save, not only what the box
        // shows.
        QCOMPARE(identity().BusinessName(), kept);
        identity().Save();
        // The business name is the first field of identity.txt, so the file must start with it and
        // a '|'.
        const QByteArray file = TestSupport::readFile(Vezedad::Globals::ZelReport().ReportPath() + "/identity.txt");
        QVERIFY2(file.startsWith(kept.toLatin1() + '|'), file.constData());
    }

    // A product renamed by typing inside the name the product window shows.
    void productEditedInsideIsKept() {
        Folder folder;
        TestSupport::UiScript ui;
        // The list's name plus "NEW " at the start and "S" at the end, as the keys below type it.
        const QString renamed = QStringLiteral("NEW ROUNDUP WEED AND GRASS KILLERS");
        withProductWindow(
            ui,
            [&](QDialog& dialog) {
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("txtProductName"));
                name->setFocus(Qt::MouseFocusReason);
                settle();
                keys(name, {"Home", "NEW ", "End", "S"});
                QCOMPARE(name->text(), renamed);
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            },
            [&](QDialog& products) {
                // Column 1 of the list's only row shows the product name after the editor's OK.
                QCOMPARE(products.findChild<QTreeView*>()->model()->index(0, 1).data().toString(), renamed);
            });
    }

    // A line longer than the cell's typing limit pasted over a selection in
    // the open editor replaces the selection whole; the check tells, when
    // the edit ends, what it says of the length.
    void longPasteOverASelectionInAnOpenCell_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+V") << QStringLiteral("Ctrl+V");
        QTest::newRow("Shift+Insert") << QStringLiteral("Shift+Insert");
        QTest::newRow("context menu") << QStringLiteral("context menu");
    }
    void longPasteOverASelectionInAnOpenCell() {
        QFETCH(QString, way);
        Folder folder;
        UiScript ui;
        // 66 characters, so "TEST " plus it makes 71, past the 65 the product-name column takes by
        // typing.
        const QString pasted = QStringLiteral("GREENLAWN SUPER TURF BUILDER LAWN FOOD WITH CRABGRASS PREVENTER XL");
        const QString expected = QStringLiteral("TEST ") + pasted;
        QVERIFY(expected.size() > 65);
        withNewReport<Dazozuvi::Form27>(ui, 1, {"100-200", "TEST PRODUCT"}, [&](ReportForm& form, ReportGrid& grid) {
            grid.setActiveCell(2, 1);
            press(grid, Qt::Key_F2);
            QVERIFY(grid.isEditing());
            QWidget* target = keyTarget(grid);
            // From the end of "TEST PRODUCT", seven Shift+Lefts select "PRODUCT" exactly, so the
            // paste must keep "TEST ".
            keys(target, {"End", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left",
                          "Shift+Left"});
            QGuiApplication::clipboard()->setText(pasted);
            if (way == QLatin1String("Ctrl+V")) {
                QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            } else if (way == QLatin1String("Shift+Insert")) {
                QTest::keyClick(target, Qt::Key_Insert, Qt::ShiftModifier);
            } else {
                QLineEdit* line = Dazozuvi::GridDelegate::lineEdit(grid.cellEditor());
                // A keyboard-reason context menu opens at a fixed point inside the editor. P then
                // chooses Paste by its accelerator in the line edit's standard menu.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), line->mapToGlobal(QPoint(4, 4)));
                QCoreApplication::sendEvent(line, &event);
                QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);
                QTRY_VERIFY(!QApplication::activePopupWidget());
            }
            QLineEdit* line = Dazozuvi::GridDelegate::lineEdit(grid.cellEditor());
            QCOMPARE(line->text(), expected);
            // The cursor ends after the whole pasted text, at 71, proving none of it was cut at
            // the limit.
            QCOMPARE(line->cursorPosition(), int(expected.size()));
            // One undo takes the paste back, selection and all.
            QTest::keyClick(keyTarget(grid), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(line->text(), QStringLiteral("TEST PRODUCT"));
            QTest::keyClick(keyTarget(grid), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(line->text(), expected);
            // The field at index 1 of the form's parameters is checked the way the form checks it.
            // A failing check means a message box on Return, which the script expects.
            const qint32 field = form.Params().fields.value(1);
            if (!Vezedad::Globals::Validator().ValidateField(field, expected, 1)->IsValid()) ui.expectBox();
            press(grid, Qt::Key_Return);
            QCOMPARE(grid.text(2, 1), expected);
        });
    }

    // Text pasted into an identity box past its typing limit is kept whole
    // where the cursor is, and the identity holds it; no key adds to it;
    // leaving the box tells what the field's rule says.
    void identityPasteKeptWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("expected");
        // The cases must use the cursor positions focusBox sets. "555-0100" has its cursor at 2,
        // so the text pasted inside lands after "55", before "5-0100". "12345" has its cursor at
        // 1, so "67" gives "1672345". The first phone case pastes 63 characters over a box limited
        // to 50, and the seven digits paste over a box limited to 5.
        const QString phone = QStringLiteral("555-0100 EXT 12 (ASK FOR THE PESTICIDE REPORTING OFFICE, ROOM 9)");
        QTest::newRow("a 63-character phone over the whole box")
            << "txtPhone" << phone.left(63) << true << phone.left(63);
        QTest::newRow("a long phone inside the box")
            << "txtPhone" << phone.mid(8, 50) << false << QStringLiteral("55") + phone.mid(8, 50) + "5-0100";
        QTest::newRow("seven digits over the registration number") << "txtBusRegNum"
                                                                   << "1234567" << true << "1234567";
        QTest::newRow("two digits inside the registration number") << "txtBusRegNum"
                                                                   << "67" << false << "1672345";
    }
    void identityPasteKeptWhole() {
        QFETCH(QString, name);
        QFETCH(QString, pasted);
        QFETCH(bool, all);
        QFETCH(QString, expected);
        Folder folder;
        fullIdentity();
        Center c;
        QVERIFY(c.show());
        QLineEdit* box = c.focusBox(qPrintable(name));
        QVERIFY(box);
        // Without a selection the paste goes in at the cursor cursorInside set.
        if (all) box->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        {
            // The script lives only for the paste and the leave, so its message-box count starts
            // at zero here.
            UiScript ui;
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            settle();
            QCOMPARE(box->text(), expected);
            QCOMPARE(identity().GetPropertyValue(kIdentityFields.value(name)), expected);
            // The limit stops keys while the text is past it.
            QTest::keyClicks(box, QStringLiteral("9"));
            QCOMPARE(box->text(), expected);
            QString refusal;
            // Asks the identity's own check what it says of the pasted value. An error's
            // description is the prompt expected when the box is left. No error means no message
            // box may appear.
            Vezedad::Ui::Guard([&] { identity().CheckPropertyValue(kIdentityFields.value(name), expected); },
                               [&](const Vezedad::ErrorInfo& e) { refusal = e.Description(); });
            if (!refusal.isEmpty()) ui.expectBox();
            // Tab leaves the box, the moment the field's rule is told.
            QTest::keyClick(box, Qt::Key_Tab);
            settle();
            QCOMPARE(ui.boxes().size(), refusal.isEmpty() ? 0 : 1);
            if (!refusal.isEmpty()) QCOMPARE(ui.boxes().at(0).prompt, refusal);
        }
        // Leaving the box, refused or not, keeps the pasted value in the identity.
        QCOMPARE(identity().GetPropertyValue(kIdentityFields.value(name)), expected);
    }

    // ---- the differential table ------------------------------------------

    // ---- the differential table ------------------------------------------

    void controlCenterIdentityBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        // One row per identity box, tagged by its object name, which also seeds the run.
        for (const auto& [name, limit] : kIdentityBoxes) QTest::newRow(name) << QString::fromLatin1(name) << limit;
    }
    void controlCenterIdentityBoxes() {
        QFETCH(QString, name);
        QFETCH(int, limit);
        Folder folder;
        fullIdentity();
        Center c;
        QVERIFY(c.show());
        QLineEdit* line = c.focusBox(qPrintable(name));
        QVERIFY(line);
        QVERIFY(!line->text().isEmpty());
        TestSupport::UiScript ui;
        // Any message box the run raises is answered, and told counts it.
        ui.answerUnexpectedBoxes();
        const TypingReport report =
            TestSupport::runTyping(identityBox(line, qPrintable(name), limit, ui), seedOf(QTest::currentDataTag()),
                                   TestSupport::typingSteps(2000));
        // After a failed run the checks below would only repeat the failure.
        if (QTest::currentTestFailed()) return;
        // The box is the identity's value, whatever the keys did.
        QCOMPARE(identity().GetPropertyValue(kIdentityFields.value(name)), line->text());
        // Refusals are required only where typingSteps(8) returns 8 unchanged, and never for the
        // two boxes that have a key filter.
        if (TestSupport::typingSteps(8) == 8 && name != QLatin1String("txtBusRegNum") &&
            name != QLatin1String("txtPermitNumber"))
            QVERIFY(report.toldRefusals > 0);
    }

    // Same rows as the Control Center test, run in the identity dialog.
    void identityDialogBoxes_data() { controlCenterIdentityBoxes_data(); }
    void identityDialogBoxes() {
        QFETCH(QString, name);
        QFETCH(int, limit);
        Folder folder;
        fullIdentity();
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("frmIdentity"));
            QVERIFY(activate(dialog));
            auto* line = dialog.findChild<QLineEdit*>(name);
            QVERIFY(line);
            line->setFocus(Qt::MouseFocusReason);
            settle();
            cursorInside(line);
            ui.answerUnexpectedBoxes();
            // The seed is one past the row's own seed, so the dialog's run differs from the
            // Control Center's run for the same box.
            TestSupport::runTyping(identityBox(line, qPrintable(name), limit, ui), seedOf(QTest::currentDataTag()) + 1,
                                   TestSupport::typingSteps(600));
            // The dialog closes only on an identity the form may use.
            fullIdentity();
            dialog.done(QDialog::Rejected);
        });
        // Opens the identity dialog that the expectation above handles. The call returns once the
        // dialog is rejected.
        ZozedizIZ::Globals::Utilities().EditIdentity(Vezedad::zfotForm26, QStringLiteral("Please check."));
    }

    void productEditorBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        // Typing limits of the product editor's two boxes. runTyping is given no told count and no
        // rule for them.
        QTest::newRow("txtEpaNumber") << QStringLiteral("txtEpaNumber") << 20;
        QTest::newRow("txtProductName") << QStringLiteral("txtProductName") << 66;
    }
    void productEditorBoxes() {
        QFETCH(QString, name);
        QFETCH(int, limit);
        Folder folder;
        TestSupport::UiScript ui;
        withProductWindow(ui, [&](QDialog& dialog) {
            auto* line = dialog.findChild<QLineEdit*>(name);
            QVERIFY(line);
            line->setFocus(Qt::MouseFocusReason);
            settle();
            cursorInside(line);
            TypedBox box;
            box.name = name;
            box.line = line;
            box.limit = limit;
            // Rejecting the dialog discards whatever the keys left.
            TestSupport::runTyping(box, seedOf(QTest::currentDataTag()), TestSupport::typingSteps(2000));
            dialog.reject();
        });
    }

    // The header boxes a new report without an identity lets the user type.
    void reportHeaderBoxes_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        // Form codes: 25, 26 and 27 as named, and 261 for Form 26A.
        QTest::newRow("Form 25 permit") << 25 << QStringLiteral("txtPermitNumber");
        QTest::newRow("Form 25 business") << 25 << QStringLiteral("txtBusinessName");
        QTest::newRow("Form 26 certification id") << 26 << QStringLiteral("txtCertId");
        QTest::newRow("Form 26 applicator") << 26 << QStringLiteral("txtName");
        QTest::newRow("Form 26 registration number") << 26 << QStringLiteral("txtBusRegNum");
        QTest::newRow("Form 26A registration number") << 261 << QStringLiteral("txtBusRegNum");
        QTest::newRow("Form 26A business") << 261 << QStringLiteral("txtBusinessName");
        QTest::newRow("Form 27 permit") << 27 << QStringLiteral("txtPermitNumber");
        QTest::newRow("Form 27 business") << 27 << QStringLiteral("txtBusinessName");
    }
    void reportHeaderBoxes() {
        QFETCH(int, form);
        QFETCH(QString, name);
        Folder folder;
        fullIdentity();
        UiScript ui;
        const auto run = [&](ReportForm& f) {
            auto* line = f.findChild<QLineEdit*>(name);
            QVERIFY(line);
            QVERIFY2(line->isEnabled(), "a new report without an identity lets its header be typed");
            line->setFocus(Qt::MouseFocusReason);
            settle();
            cursorInside(line);
            TypedBox box;
            box.name = name;
            box.line = line;
            // The limit is read from the box itself, not from the table.
            box.limit = Vezedad::Ui::TypingLimit(*line);
            box.told = [&ui] { return int(ui.boxes().size()); };
            TestSupport::runTyping(box, seedOf(QTest::currentDataTag()), TestSupport::typingSteps(1000));
            // The form's later message boxes, such as checks when it closes, get OK.
            ui.answerUnexpectedBoxes(Vezedad::Ui::vbOK);
        };
        // tag is a null pointer used only to carry the form type into showForm.
        const auto open = [&](auto* tag) {
            using F = std::remove_pointer_t<decltype(tag)>;
            showForm<F>(ui, QString(), [&](F& f) { run(f); });
        };
        if (form == 25) open(static_cast<Dazozuvi::Form25*>(nullptr));
        if (form == 26) open(static_cast<Dazozuvi::Form26*>(nullptr));
        if (form == 261) open(static_cast<Dazozuvi::Form26A*>(nullptr));
        if (form == 27) open(static_cast<Dazozuvi::Form27*>(nullptr));
    }

    // Each column kind of the forms' grids, in its cell editor opened by F2.
    void cellEditors_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("limit");
        // Limit 0 rows have no paste-past-limit check at the end. The list column is given no rule
        // and no refusal check.
        QTest::newRow("Form 27 EPA number, text") << 27 << 1 << "text" << 19;
        QTest::newRow("Form 27 product name, text") << 27 << 2 << "text" << 65;
        QTest::newRow("Form 27 quantity, number") << 27 << 3 << "number" << 0;
        QTest::newRow("Form 27 units, list") << 27 << 4 << "list" << 0;
        QTest::newRow("Form 27 date sold, date") << 27 << 5 << "date" << 10;
        QTest::newRow("Form 27 address, text") << 27 << 7 << "text" << 50;
        QTest::newRow("Form 27 zip code, digits") << 27 << 9 << "digits" << 5;
        QTest::newRow("Form 25 containers sold, signed number") << 25 << 5 << "signed" << 0;
        QTest::newRow("Form 26A certification id, text") << 261 << 1 << "text" << 0;
    }
    void cellEditors() {
        QFETCH(int, form);
        QFETCH(int, col);
        QFETCH(QString, kind);
        QFETCH(int, limit);
        Folder folder;
        fullIdentity();
        UiScript ui;
        // A row whose cells the kinds take, so that each editor opens on
        // text it holds.
        // Row 1 of an applicator list is the filer's own.
        const int row = form == 261 ? 2 : 1;
        // Cells of each form in column order, valid for their kinds, so each editor opens on text.
        const QStringList cells = form == 27   ? QStringList{"100-200", "ROUNDUP",   "2.5",    "GL",   "06/15/2023",
                                                           "01",      "1 MAIN ST", "ALBANY", "12207"}
                                  : form == 25 ? QStringList{"100-200", "ROUNDUP", "2.5", "GL", "12"}
                                               : QStringList{"T3456789", "12345", "LEE"};
        const auto run = [&](ReportForm&, ReportGrid& grid) {
            int refusals = 0;
            // Counts the grid's inputRefused signals. told reads this count.
            QObject::connect(&grid, &ReportGrid::inputRefused, &grid, [&refusals] { ++refusals; });
            QLineEdit* line = editCell(grid, col, row);
            QVERIFY(line);
            QVERIFY(!line->text().isEmpty());
            TypedBox box;
            box.name = QString::fromLatin1(QTest::currentDataTag());
            box.line = line;
            // Null for editors that are not combo boxes. For the list column it is the combo whose
            // line edit is typed.
            box.combo = qobject_cast<QComboBox*>(grid.cellEditor());
            box.limit = limit;
            // Pastes may leave text that breaks the rule, so such texts are allowed after a paste.
            box.pastesPastRule = true;
            box.told = [&refusals] { return refusals; };
            if (kind == QLatin1String("digits")) {
                box.rule = digitsRule;
                // Each alphabet mixes the keys the rule takes with ones it refuses, 'a', '-' and
                // '|' here, so runs meet both.
                box.alphabet = QStringLiteral("0123456789a-|");
            } else if (kind == QLatin1String("date")) {
                box.rule = dateRule;
                box.alphabet = QStringLiteral("0123456789/-. a|");
            } else if (kind == QLatin1String("number") || kind == QLatin1String("signed")) {
                box.rule = kind == QLatin1String("number") ? numberRule(0, 99999999.99)
                                                           : numberRule(-99999999.99, 99999999.99);
                // The signed column uses a negative minimum, so there a leading '-' passes the
                // rule.
                box.alphabet = QStringLiteral("0123456789..-a|");
            } else if (kind == QLatin1String("list")) {
                // Unit letters, a space, and a non-ASCII character, for the list editor.
                box.alphabet = QStringLiteral("GLOZ lbq|\u03a9");
            }
            const TypingReport report =
                TestSupport::runTyping(box, seedOf(QTest::currentDataTag()), TestSupport::typingSteps(3000));
            // The cell's check tells what the keys left when the form closes.
            ui.answerUnexpectedBoxes(Vezedad::Ui::vbOK);
            if (QTest::currentTestFailed()) return;
            // The keys were the ones that matter: refusals and pastes past the
            // limit came up.
            if (kind != QLatin1String("list") && TestSupport::typingSteps(8) == 8) {
                // A full run must have met at least one refusal, told or by rule. Limited columns
                // must also have taken a paste past their limit whole.
                QVERIFY(report.toldRefusals + report.ruleRefusals > 0);
                if (limit > 0) QVERIFY(report.wholePastes > 0);
            }
            // Escape closes the editor without writing its text into the cell.
            press(grid, Qt::Key_Escape);
            QVERIFY(!grid.isEditing());
        };
        // Only forms 25, 27 and 26A are rows here. Each opens a new report with the row filled.
        if (form == 25) withNewReport<Dazozuvi::Form25>(ui, row, cells, run);
        if (form == 27) withNewReport<Dazozuvi::Form27>(ui, row, cells, run);
        if (form == 261) withNewReport<Dazozuvi::Form26A>(ui, row, cells, run);
    }
};

// Builds a QApplication and runs every test slot of tst_typing with its rows.
QTEST_MAIN(tst_typing)
#include "tst_typing.moc"
