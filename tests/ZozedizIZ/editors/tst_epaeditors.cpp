/*
 * Drives the product-list editor window and its product window the way a user would, then checks
 * the rows shown, the message boxes, where the focus is, what accessibility reports and what ends
 * up in the list file. Before each test, init writes two products ("111-1|Alpha" and "222-2|Beta")
 * to the file and reloads the shared list. A test registers the modal windows it expects with a
 * TestSupport::UiScript, as lambdas that act on the window, along with the answers its message
 * boxes should get. It then calls list().EditList(), which runs the editor modally while those
 * handlers do their work. The anonymous-namespace helpers find widgets by object name, read rows
 * as "number|name" and type the way a user does. One helper also compares the view's current and
 * selected rows with what the accessibility interfaces report.
 */
#include "support/TestSupport.h"
#include "support/UiScript.h"
#include "support/WindowWalk.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/validation/ValidationTypes.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeView>

using Vezedad::Ui::MessageBoxCall;
using ZozedizIZ::EpaDataList;

namespace {

// The two products as the file holds them, with "|" between number and name and CRLF line ends.
// init writes this, and tests that leave without saving compare the file with it to show nothing
// was written.
const QByteArray kTwoProducts = "111-1|Alpha\r\n222-2|Beta\r\n";

// EpaList.txt in the configured resource path. A test may leave a file or a directory here, so
// init removes both kinds before writing.
QString listPath() {
    return Vezedad::Globals::FSO().BuildPath(Vezedad::Globals::Configuration().ResourcePath(),
                                             QStringLiteral("EpaList.txt"));
}

// The shared list that the editor works on. Its Count and IsDirty carry over from one editor
// window to the next until the globals are released.
EpaDataList& list() { return ZozedizIZ::Globals::EpaList(); }

// The editor's lstData tree view. The helpers below use the result without a null check, so the
// editor must have this child.
QTreeView* view(QDialog& editor) { return editor.findChild<QTreeView*>(QStringLiteral("lstData")); }

// Each row as number "|" name, as the view shows it.
QStringList rows(QDialog& editor) {
    // Builds one string per model row from columns 0 and 1. For example, a row with 111-1 and
    // Alpha gives "111-1|Alpha".
    QStringList out;
    const QAbstractItemModel* model = view(editor)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString() + QLatin1Char('|') + model->index(row, 1).data().toString();
    return out;
}

// True as soon as any index is selected, whether or not it is a whole row.
bool anyRowSelected(QDialog& editor) { return view(editor)->selectionModel()->hasSelection(); }

void selectRow(QDialog& editor, int row) {
    QTreeView* v = view(editor);
    // Clicks the centre of the row's first cell in viewport coordinates, so the selection and the
    // current index change through the view's own mouse handling. A QVERIFY failure here marks the
    // test failed but only returns from this helper.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 0)).center());
    QVERIFY(anyRowSelected(editor));
}

void click(QDialog& window, const char* name) {
    // Checks that the button exists and is enabled before clicking, with its name as the failure
    // text. Without the check, a click on a disabled button would do nothing and the next step
    // would fail somewhere less clear.
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns null when no line edit has that object name; callers use the result directly.
QLineEdit* box(QDialog& window, const char* name) { return window.findChild<QLineEdit*>(QString::fromLatin1(name)); }

// The label where the product window shows why a value was refused.
QString message(QDialog& product) { return product.findChild<QLabel*>(QStringLiteral("lblValMessage"))->text(); }

// The window in front, so that the focus moves as it does for a user.
void activate(QDialog& window) {
    // Waits until the window is really active, so key clicks and Tab moves go where a user's keys
    // would.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Types a number and leaves its box with Tab; the box's check runs once the
// key has been handled.
void typeNumber(QDialog& product, const QString& number) {
    QLineEdit* numberBox = box(product, "txtEpaNumber");
    // Waits for the number box to get the focus, which the product window gives it on opening.
    // selectAll then lets the typed number replace what is there.
    QTRY_VERIFY(numberBox->hasFocus());
    numberBox->selectAll();
    QTest::keyClicks(numberBox, number);
    // Tab takes the focus out of the box, which runs its check. processEvents lets work queued by
    // the key run before the caller looks at the result.
    QTest::keyClick(numberBox, Qt::Key_Tab);
    QApplication::processEvents();
}

// Types a product into the product window as a user would: the number, Tab,
// the name.
void typeProduct(QDialog& product, const QString& number, const QString& name) {
    activate(product);
    typeNumber(product, number);
    QLineEdit* nameBox = box(product, "txtProductName");
    // The Tab typed by typeNumber should bring the focus here. It does not when the number was
    // refused.
    QTRY_VERIFY(nameBox->hasFocus());
    nameBox->selectAll();
    // Keys are typed; what no key gives comes in as pasted.
    bool typeable = true;
    // A name counts as typeable only if every UTF-16 unit is below 0x80. For example, "Ohm Ω"
    // contains U+03A9, so it is inserted whole instead of typed.
    for (QChar c : name) typeable = typeable && c.unicode() < 0x80;
    if (typeable)
        QTest::keyClicks(nameBox, name);
    else
        nameBox->insert(name);
}

// What the list shows as current and as chosen, by the view and as heard:
// the number of the one row that is both current and selected, or "" when
// no row is either. A row current but not selected (or selected but not
// current) gives a description of the mismatch.
QString shownAsChosen(QDialog& editor) {
    // Returns a row's number only when the view and the accessibility tree agree on it. Any other
    // result starts with "<", which the random-key test treats as failure.
    QTreeView* v = view(editor);
    const QModelIndexList selected = v->selectionModel()->selectedRows();
    const QModelIndex current = v->currentIndex();
    const auto rowTexts = [v](int row) {
        // The two cell texts of a row, number first. These are the only names a heard current cell
        // may carry, and exactly what the heard selection must be.
        return QStringList{v->model()->index(row, 0).data().toString(), v->model()->index(row, 1).data().toString()};
    };
    QStringList heardCurrent, heardSelected;
    // Asked afresh, as a screen reader that follows the list's changes
    // does: the cached rows are told of a refill only while a reader runs.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(v))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(v);
    // Walks every accessible child of the view. It skips header cells and collects the names of
    // cells reported as focused and as selected; a null list gives no children.
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface* cell = list->child(i);
        if (!cell || cell->role() == QAccessible::ColumnHeader) continue;
        if (cell->state().focused) heardCurrent << cell->text(QAccessible::Name);
        if (cell->state().selected) heardSelected << cell->text(QAccessible::Name);
    }
    // The number of the single selected row, or an empty string when zero or several rows are
    // selected.
    const QString chosen = selected.size() == 1 ? rowTexts(selected.first().row()).first() : QString();
    // The clauses are evaluated in order, and each later one is reached only when the earlier ones
    // hold. So selected.first() is called only with a non-empty selection, and
    // heardCurrent.first() only when exactly one focused cell was heard. Example: row 1 is current
    // and selected, one focused cell "222-2" is heard, and the heard selection is
    // {"222-2","Beta"}; all clauses hold and "222-2" is returned.
    const bool agree = selected.size() <= 1 && current.isValid() == !selected.isEmpty() &&
                       (!current.isValid() || current.row() == selected.first().row()) &&
                       heardCurrent.size() == (current.isValid() ? 1 : 0) &&
                       (!current.isValid() || rowTexts(current.row()).contains(heardCurrent.first())) &&
                       heardSelected == (selected.isEmpty() ? QStringList() : rowTexts(selected.first().row()));
    if (agree) return chosen;
    // Describes the disagreement. For example, "<current row 2, 0 selected, heard current Product
    // 3, heard selected >" is a row that is current but not selected.
    return QStringLiteral("<current row %1, %2 selected, heard current %3, heard selected %4>")
        .arg(current.isValid() ? current.row() : -1)
        .arg(selected.size())
        .arg(heardCurrent.join(u','), heardSelected.join(u','));
}

// Compares all three recorded fields of a message-box call. buttons is a combination of flags,
// such as vbQuestion | vbYesNoCancel.
void checkBox(const MessageBoxCall& call, const QString& title, const QString& prompt, qint32 buttons) {
    QCOMPARE(call.title, title);
    QCOMPARE(call.prompt, prompt);
    QCOMPARE(call.buttons, buttons);
}

} // namespace

class tst_epaeditors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Releases the globals before the file is touched.
        ZozedizIZ::Globals::Release();
        QFile::remove(listPath());
        // The failed-save tests put a directory at the list's path, so both a file and a directory
        // there are removed.
        QDir(listPath()).removeRecursively();
        TestSupport::writeFile(listPath(), kTwoProducts);
        // Released again after writing, so the list asked for next holds this file. The Count of 2
        // confirms it.
        ZozedizIZ::Globals::Release();
        QCOMPARE(list().Count(), 2);
    }

    // Releases the shared globals once all tests have run.
    void cleanupTestCase() { ZozedizIZ::Globals::Release(); }

    void showsTheListWithItsButtons() {
        TestSupport::UiScript ui;
        // The handler runs once the editor is showing modally. EditList returns only after cmdExit
        // closes it.
        ui.expectModal([&](QDialog& editor) {
            QCOMPARE(editor.objectName(), QStringLiteral("frmEPAEditor"));
            QCOMPARE(editor.windowTitle(), QStringLiteral("Edit Product List"));
            QCOMPARE(rows(editor), (QStringList{"111-1|Alpha", "222-2|Beta"}));
            // On opening, no row is selected until the user picks one.
            QVERIFY(!anyRowSelected(editor));
            const QAbstractItemModel* model = view(editor)->model();
            QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("EPA Reg. Number"));
            QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Product Name"));
            // cmdSave is the default button, so Enter in the list saves. The closing-question test
            // relies on this.
            QVERIFY(editor.findChild<QPushButton*>(QStringLiteral("cmdSave"))->isDefault());
            QCOMPARE(editor.findChild<QPushButton*>(QStringLiteral("cmdReload"))->toolTip(),
                     QStringLiteral("Ignore all edits; reload the file."));
            click(editor, "cmdExit");
        });
        list().EditList();
    }

    void editAndDeleteNeedASelectedRow_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        // The two prompts put "first" in different places. The test compares them word for word.
        QTest::newRow("Edit") << "cmdEdit"
                              << "You must select an item first before editing";
        QTest::newRow("Delete") << "cmdDelete"
                                << "You must first select an item before deleting";
    }

    void editAndDeleteNeedASelectedRow() {
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // Registered before the click, because the box is shown during the click.
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, button.toLatin1().constData());
            QCOMPARE(ui.boxes().size(), 1);
            // The box has an empty title and only an OK button.
            checkBox(ui.boxes().at(0), QString(), prompt, Vezedad::Ui::vbOKOnly);
            QCOMPARE(rows(editor).size(), 2);
            click(editor, "cmdExit");
        });
        list().EditList();
        // A refused Edit or Delete leaves the list unchanged, so leaving asks nothing.
        QVERIFY(!list().IsDirty());
    }

    // The row the list shows as current, and a screen reader hears as
    // current, is the one Edit and Delete act on, or no row is current:
    // whatever the keys do in the list (also as the focus comes back to it,
    // and after a delete), and Alt+E then edits exactly that product, or
    // says that none is selected. Random key runs from a fixed seed, so a
    // failure repeats.
    void theRowShownCurrentIsTheOneActedOn() {
        QByteArray file;
        // Eight lines of i*111, "-", i, "|Product ", i. For example, i = 3 gives "333-3|Product
        // 3".
        for (int i = 1; i <= 8; ++i)
            file += QByteArray::number(i * 111) + "-" + QByteArray::number(i) + "|Product " + QByteArray::number(i) +
                    "\r\n";
        TestSupport::writeFile(listPath(), file);
        // Released so the editor opens on these eight lines instead of init's two.
        ZozedizIZ::Globals::Release();
        TestSupport::UiScript ui;
        // A fixed seed, so the same run of keys comes out every time.
        QRandomGenerator random(20261212);
        // Thirteen actions. Besides keys, "Ctrl+click" clicks the current row, "away" tabs out of
        // the list and back, and "edit" and "delete" press Alt+E and Alt+D.
        const QStringList keyNames{"Down",       "Up",        "PgDn",       "PgUp", "Home", "End",   "Space",
                                   "Ctrl+Space", "Ctrl+Down", "Ctrl+click", "away", "edit", "delete"};
        // Set once a delete removes a row. Then leaving asks to save, and that question gets No
        // and the notice that follows gets OK.
        bool deleted = false;
        ui.expectModal([&](QDialog& editor) {
            activate(editor);
            QTreeView* v = view(editor);
            QTRY_VERIFY(v->hasFocus());
            // Before any key, no row is current or selected.
            QCOMPARE(shownAsChosen(editor), QString());
            const auto backToTheList = [&] {
                // Waits for the editor to be the active window again. Then it backtabs at most ten
                // times until the list has the focus, and fails if it never does.
                QTRY_COMPARE(QApplication::activeWindow(), &editor);
                for (int i = 0; i < 10 && !v->hasFocus(); ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                QVERIFY(v->hasFocus());
            };
            for (int step = 0; step < 150; ++step) {
                // bounded(n) yields 0 to n−1, so every action can come up.
                const QString key = keyNames[random.bounded(int(keyNames.size()))];
                const QString before = shownAsChosen(editor);
                // Failure context such as "step 4, Down after 333-3", which names the step, the
                // action and what was chosen before it.
                const QString where = QStringLiteral("step %1, %2 after %3").arg(step).arg(key, before);
                if (key == QStringLiteral("edit")) {
                    // Counts taken before the key, so a new box or window can be detected
                    // afterwards.
                    const qsizetype shown = ui.modalNames().size();
                    const qsizetype boxes = ui.boxes().size();
                    QString edited;
                    // With no row chosen, Alt+E should bring the "select an item" box. Otherwise
                    // it should open the product window on the chosen product.
                    if (before.isEmpty())
                        ui.expectBox(Vezedad::Ui::vbOK);
                    else
                        ui.expectModal([&](QDialog& product) {
                            // Records the number the product window opened with and closes the
                            // window without changes.
                            edited = box(product, "txtEpaNumber")->text();
                            product.reject();
                        });
                    // A mnemonic presses its button a moment later.
                    QTest::keyClick(&editor, Qt::Key_E, Qt::AltModifier);
                    if (before.isEmpty()) {
                        QTRY_COMPARE(ui.boxes().size(), boxes + 1);
                        QCOMPARE(ui.boxes().last().prompt,
                                 QStringLiteral("You must select an item first before editing"));
                    } else {
                        // The product window must have opened exactly once, on the same number the
                        // list showed as chosen.
                        QTRY_VERIFY2(ui.modalNames().size() == shown + 1, qPrintable(where));
                        QVERIFY2(edited == before, qPrintable(where + QStringLiteral(": edited ") + edited));
                    }
                    backToTheList();
                } else if (key == QStringLiteral("delete")) {
                    // With a row chosen, the count must drop by one and no row may start with the
                    // deleted number and "|". With none chosen, the box appears and the count
                    // stays the same.
                    const qsizetype count = rows(editor).size();
                    const qsizetype boxes = ui.boxes().size();
                    if (before.isEmpty()) ui.expectBox(Vezedad::Ui::vbOK);
                    QTest::keyClick(&editor, Qt::Key_D, Qt::AltModifier);
                    if (before.isEmpty()) {
                        QTRY_COMPARE(ui.boxes().size(), boxes + 1);
                        QCOMPARE(ui.boxes().last().prompt,
                                 QStringLiteral("You must first select an item before deleting"));
                    }
                    QTRY_COMPARE(rows(editor).size(), before.isEmpty() ? count : count - 1);
                    if (!before.isEmpty()) {
                        deleted = true;
                        for (const QString& row : rows(editor)) QVERIFY(!row.startsWith(before + u'|'));
                    }
                    backToTheList();
                    // After a delete or a refused delete, no row is shown or heard as chosen.
                    QVERIFY2(shownAsChosen(editor).isEmpty(),
                             qPrintable(where + QStringLiteral(": ") + shownAsChosen(editor)));
                } else if (key == QStringLiteral("away")) {
                    // Tab must take the focus out of the list; Backtab from the widget that got it
                    // brings it back.
                    QTest::keyClick(v, Qt::Key_Tab);
                    QVERIFY(!v->hasFocus());
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                } else if (key == QStringLiteral("Ctrl+click")) {
                    // Aims at the current row's centre. The action is skipped when no row is
                    // current, as there is then no cell to aim at.
                    if (v->currentIndex().isValid())
                        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                          v->visualRect(v->currentIndex()).center());
                } else {
                    // "Ctrl+" is five characters. For example, "Ctrl+Down" becomes Down with the
                    // Control modifier.
                    const bool ctrl = key.startsWith(QStringLiteral("Ctrl+"));
                    const QString name = ctrl ? key.mid(5) : key;
                    // Any name not listed, which here is only "Space", maps to Key_Space.
                    const Qt::Key qtKey = name == QStringLiteral("Down")   ? Qt::Key_Down
                                          : name == QStringLiteral("Up")   ? Qt::Key_Up
                                          : name == QStringLiteral("PgDn") ? Qt::Key_PageDown
                                          : name == QStringLiteral("PgUp") ? Qt::Key_PageUp
                                          : name == QStringLiteral("Home") ? Qt::Key_Home
                                          : name == QStringLiteral("End")  ? Qt::Key_End
                                                                           : Qt::Key_Space;
                    QTest::keyClick(v, qtKey, ctrl ? Qt::ControlModifier : Qt::NoModifier);
                }
                // After every action the list keeps the focus, and the view and accessibility
                // agree. A row number cannot start with "<", so any "<" result is a mismatch.
                QVERIFY2(v->hasFocus(), qPrintable(where));
                const QString after = shownAsChosen(editor);
                QVERIFY2(!after.startsWith(u'<'), qPrintable(where + QStringLiteral(": ") + after));
            }
            if (deleted) {
                ui.expectBox(Vezedad::Ui::vbNo);
                ui.expectBox(Vezedad::Ui::vbOK);
            }
            click(editor, "cmdExit");
        });
        list().EditList();
    }

    // Delete asks nothing; leaving with No keeps the change in the shared
    // list for the rest of the run, and the file as it was.
    void deleteAndLeaveWithoutSaving() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // Selects Alpha, the first row.
            selectRow(editor, 0);
            click(editor, "cmdDelete");
            QCOMPARE(rows(editor), QStringList{"222-2|Beta"});
            QVERIFY(!anyRowSelected(editor));
            // The delete removed the row without asking anything.
            QVERIFY(ui.boxes().isEmpty());
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectBox(Vezedad::Ui::vbOK);
            // The close box asks the same save question as Exit. No keeps the change unsaved, and
            // OK dismisses the notice.
            editor.close();
            QVERIFY(!editor.isVisible());
        });
        list().EditList();
        QCOMPARE(ui.boxes().size(), 2);
        checkBox(ui.boxes().at(0), QStringLiteral("Save Before Exiting?"),
                 QStringLiteral("EPA List has changed. Save it?"),
                 Vezedad::Ui::vbQuestion | Vezedad::Ui::vbYesNoCancel);
        checkBox(ui.boxes().at(1), QStringLiteral("Changes Not Saved"),
                 QStringLiteral("Any changes will remain available until you exit the application."),
                 Vezedad::Ui::vbInformation | Vezedad::Ui::vbOKOnly);
        // The file still holds both products.
        QCOMPARE(TestSupport::readFile(listPath()), kTwoProducts);

        // The second opening shows the deleted row is still gone in memory. Yes saves, and the
        // file then holds Beta alone.
        ui.expectModal([&](QDialog& editor) {
            QCOMPARE(rows(editor), QStringList{"222-2|Beta"});
            ui.expectBox(Vezedad::Ui::vbYes);
            click(editor, "cmdExit");
        });
        list().EditList();
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("222-2|Beta\r\n"));
        QVERIFY(!list().IsDirty());
    }

    void cancelAtTheClosingQuestionKeepsTheWindowOpen() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // Selects Beta, the second row, and deletes it so that leaving asks a question.
            selectRow(editor, 1);
            click(editor, "cmdDelete");
            // Cancel at the question from Exit keeps the window open. The same happens with the
            // close box below.
            ui.expectBox(Vezedad::Ui::vbCancel);
            click(editor, "cmdExit");
            QVERIFY(editor.isVisible());
            ui.expectBox(Vezedad::Ui::vbCancel);
            editor.close();
            QVERIFY(editor.isVisible());
            // Enter saves; then the window closes without a question.
            view(editor)->setFocus();
            QTest::keyClick(view(editor), Qt::Key_Return);
            QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Alpha\r\n"));
            click(editor, "cmdExit");
        });
        list().EditList();
        // Only the two cancelled closing questions were asked.
        QCOMPARE(ui.boxes().size(), 2);
    }

    void clearAsks_data() {
        QTest::addColumn<qint32>("answer");
        QTest::addColumn<int>("count");
        // The count is how many rows remain after the answer. OK clears both rows; Cancel keeps
        // them.
        QTest::newRow("OK") << qint32(Vezedad::Ui::vbOK) << 0;
        QTest::newRow("Cancel") << qint32(Vezedad::Ui::vbCancel) << 2;
        // 0 means no scripted answer. The real box is shown and Return picks its default.
        QTest::newRow("Enter") << qint32(0) << 2; // the box itself: Cancel is its default
    }

    void clearAsks() {
        QFETCH(qint32, answer);
        QFETCH(int, count);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            if (answer)
                ui.expectBox(answer);
            else
                ui.expectRealBox(Qt::Key_Return);
            click(editor, "cmdClear");
            QCOMPARE(rows(editor).size(), count);
            // Both answers are registered with the comma operator, only when clearing emptied the
            // list so that leaving asks to save.
            if (count == 0) ui.expectBox(Vezedad::Ui::vbNo), ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, "cmdExit");
        });
        list().EditList();
        // The first box is always the clear question, with the second button as default.
        checkBox(ui.boxes().at(0), QStringLiteral("Clear the EPA List?"),
                 QStringLiteral("This will remove all items from the EPA Product List.\r\n"
                                "This action can only be undone by Reloading the saved file."),
                 Vezedad::Ui::vbExclamation | Vezedad::Ui::vbOKCancel | Vezedad::Ui::vbDefaultButton2);
        // The shared list keeps the outcome after the window closes.
        QCOMPARE(list().Count(), count);
    }

    // Reload asks; Escape is Reload's key. After a reload nothing is asked on
    // the way out.
    void reloadAsks() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // A delete first, so there are changes for Reload to throw away.
            selectRow(editor, 0);
            click(editor, "cmdDelete");
            // No at the reload question keeps the one remaining row.
            ui.expectBox(Vezedad::Ui::vbNo);
            click(editor, "cmdReload");
            QCOMPARE(rows(editor).size(), 1);
            ui.expectBox(Vezedad::Ui::vbYes);
            // Escape in the list runs Reload and does not close the window. Yes brings back both
            // rows from the file.
            QTest::keyClick(view(editor), Qt::Key_Escape);
            QVERIFY(editor.isVisible());
            QCOMPARE(rows(editor), (QStringList{"111-1|Alpha", "222-2|Beta"}));
            click(editor, "cmdExit");
        });
        list().EditList();
        // Two boxes were shown: the delete asked nothing and the Exit after the reload asked
        // nothing. The second box was the question that got Yes.
        QCOMPARE(ui.boxes().size(), 2);
        checkBox(ui.boxes().at(1), QStringLiteral("Reload List"),
                 QStringLiteral("Reload the last-saved product list, losing any changes since then?"),
                 Vezedad::Ui::vbQuestion | Vezedad::Ui::vbYesNo | Vezedad::Ui::vbDefaultButton2);
    }

    void failedSavesAreShownWithTheirPlace_data() {
        QTest::addColumn<bool>("onExit");
        QTest::addColumn<QString>("location");
        // The place named in the error text, which depends on whether the save was started by the
        // Save button or by the closing question.
        QTest::newRow("Save button") << false << "In ZozedizIZ::frmEPAEditor.cmdSave_Click\n";
        QTest::newRow("closing question") << true << "In ZozedizIZ::frmEPAEditor.Form_QueryUnload\n";
    }

    // A save that fails on the way out is shown, and the window still closes
    // with the changes kept in memory.
    void failedSavesAreShownWithTheirPlace() {
        QFETCH(bool, onExit);
        QFETCH(QString, location);
        // A directory replaces the list file at the same path, so the save cannot write it. init
        // removes it before the next test.
        QVERIFY(QFile::remove(listPath()));
        QVERIFY(QDir().mkpath(listPath()));
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            selectRow(editor, 0);
            click(editor, "cmdDelete");
            // Leaving answers Yes to the save question and then OK to the error. The Save button
            // shows only the error.
            if (onExit) ui.expectBox(Vezedad::Ui::vbYes);
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, onExit ? "cmdExit" : "cmdSave");
            // The Save path leaves the window open. It is then closed with No and OK, since the
            // list is still changed.
            QCOMPARE(editor.isVisible(), !onExit);
            if (!onExit) ui.expectBox(Vezedad::Ui::vbNo), ui.expectBox(Vezedad::Ui::vbOK), editor.close();
        });
        list().EditList();
        // The error is the second box when it follows the closing question, and the first one
        // otherwise.
        const QString shown = ui.boxes().at(onExit ? 1 : 0).prompt;
        QVERIFY2(
            shown.startsWith(QStringLiteral("Error 75: The EPA Product List was not saved. Path/File access error: ")),
            qPrintable(shown));
        // After the place comes the chain of calls into the list's Save and the file-system layer.
        QVERIFY2(shown.contains(QStringLiteral("; nothing was saved.\n") + location +
                                QStringLiteral("-->ZozedizIZ::EpaDataList.Save\r\n-->FileSystemObject")),
                 qPrintable(shown));
        // The failed save leaves the one-row list changed in memory.
        QVERIFY(list().IsDirty());
        QCOMPARE(list().Count(), 1);
    }

    void skippedLinesAreToldOnceOnOpening() {
        // Of the three lines, only the first is kept as a product. The notice counts the other
        // two.
        TestSupport::writeFile(listPath(), "111-1|Alpha\r\nnonsense|Junk\r\n12|Short\r\n");
        list().Read();
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // The notice was already shown when the editor appeared. Its OK is registered after
            // the handler, because the script does not tie answers to the order of windows.
            QCOMPARE(ui.boxes().size(), 1);
            QVERIFY2(ui.boxes().at(0).prompt.startsWith(QStringLiteral("2 lines of the product list file")),
                     qPrintable(ui.boxes().at(0).prompt));
            QCOMPARE(rows(editor), QStringList{"111-1|Alpha"});
            click(editor, "cmdExit");
        });
        ui.expectBox(Vezedad::Ui::vbOK);
        list().EditList();
        // A second opening shows no notice; the box count stays at one.
        ui.expectModal([&](QDialog& editor) { click(editor, "cmdExit"); });
        list().EditList();
        QCOMPARE(ui.boxes().size(), 1);
    }

    // What a reload leaves out is told as on opening, and the list shows what
    // the next save writes.
    void reloadTellsWhatItLeavesOut_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a line without a valid number")
            << QByteArray("111-1|Alpha\r\nnonsense|Junk\r\n") << QStringLiteral("1 line of the product list file ")
            << QStringList{"111-1|Alpha"};
        QTest::newRow("text after the name")
            << QByteArray("111-1|Alpha|Spare|More\r\n222-2|Beta|\r\n333-3|Gamma| x\r\n")
            << QStringLiteral("2 lines of the product list file ")
            << QStringList{"111-1|Alpha", "222-2|Beta", "333-3|Gamma"};
        // A line with bytes outside ASCII. The notice says the file was read as UTF-8, and the row
        // shows the name decoded that way.
        QTest::newRow("UTF-8") << QByteArray("111-1|Caf\xC3\xA9\r\n")
                               << QStringLiteral(":\r\nIt is UTF-8 (Unicode) text and was read as such: line 1 "
                                                 "reads \"Caf\u00E9\"")
                               << QStringList{QStringLiteral("111-1|Caf\u00E9")};
    }
    void reloadTellsWhatItLeavesOut() {
        QFETCH(QByteArray, file);
        QFETCH(QString, told);
        QFETCH(QStringList, shown);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // init's file reads cleanly, so opening shows nothing.
            QVERIFY(ui.boxes().isEmpty());
            // The file is replaced while the editor is open. Yes to the reload question and OK to
            // the notice are registered before the click.
            TestSupport::writeFile(listPath(), file);
            ui.expectBox(Vezedad::Ui::vbYes);
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, "cmdReload");
            QCOMPARE(ui.boxes().size(), 2);
            const MessageBoxCall& notice = ui.boxes().at(1);
            QCOMPARE(notice.title, QStringLiteral("EPA Product List"));
            QCOMPARE(notice.buttons, qint32(Vezedad::Ui::vbExclamation | Vezedad::Ui::vbOKOnly));
            QVERIFY2(notice.prompt.contains(told), qPrintable(notice.prompt));
            QCOMPARE(rows(editor), shown);
            click(editor, "cmdExit");
        });
        list().EditList();
        // The same words as the first load of that file gives.
        list().Read();
        QCOMPARE(list().TakeReadNotice(), ui.boxes().at(1).prompt);
    }

    void addAProductThroughTheProductWindow() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            ui.expectModal([&](QDialog& product) {
                QCOMPARE(product.objectName(), QStringLiteral("frmEpaItemEditor"));
                QCOMPARE(product.windowTitle(), QStringLiteral("Product Info"));
                // A new product starts blank with no message, and OK stays disabled until the
                // input is accepted.
                QVERIFY(box(product, "txtEpaNumber")->text().isEmpty());
                QVERIFY(message(product).isEmpty());
                QPushButton* ok = product.findChild<QPushButton*>(QStringLiteral("cmdOK"));
                QVERIFY(!ok->isEnabled());
                // Typed with a space, the number is stored as "12345-67".
                typeProduct(product, QStringLiteral("12345 67"), QStringLiteral("Gamma"));
                QVERIFY(ok->isEnabled());
                click(product, "cmdOK");
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdAdd");
            // The new row sits among the others by number compared as text.
            QCOMPARE(rows(editor), (QStringList{"111-1|Alpha", "12345-67|Gamma", "222-2|Beta"}));
            QVERIFY(!anyRowSelected(editor));
            ui.expectBox(Vezedad::Ui::vbYes);
            click(editor, "cmdExit");
        });
        list().EditList();
        // Yes at Exit writes the three rows in the order shown.
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Alpha\r\n12345-67|Gamma\r\n222-2|Beta\r\n"));
    }

    // Leaving the number box puts the validator's form of the number into it;
    // a refused number keeps the focus, with the reason in the label, and a
    // click on OK meanwhile does nothing.
    void leavingTheNumberBox() {
        // The refusal text comes from the validator itself, so the checks below follow its
        // wording.
        const QString refusal =
            Vezedad::Globals::Validator().ValidateField(Vezedad::zrfEPANumber, QStringLiteral("12"), -1)->Message();
        QVERIFY(!refusal.isEmpty());
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            // Selects Alpha so that Edit opens it.
            selectRow(editor, 0);
            ui.expectModal([&](QDialog& product) {
                activate(product);
                QLineEdit* numberBox = box(product, "txtEpaNumber");
                // The box and the refusal say one rule, the one applied.
                const QString rule = QStringLiteral("separated by dashes, spaces or slashes");
                QVERIFY2(refusal.contains(rule), qPrintable(refusal));
                QVERIFY2(TestSupport::accessibleDescription(numberBox).contains(rule),
                         qPrintable(TestSupport::accessibleDescription(numberBox)));
                // The description before any refusal, expected back once a number is accepted.
                const QString toolTip = TestSupport::accessibleDescription(numberBox);
                // "12" is refused: the reason shows in the label, the focus stays in the box and
                // the text stays as typed.
                typeNumber(product, QStringLiteral("12"));
                QTRY_COMPARE(message(product), refusal);
                QVERIFY(numberBox->hasFocus());
                QCOMPARE(numberBox->text(), QStringLiteral("12"));
                // Heard from the box that keeps the focus, not only seen
                // beside it (the change is announced as it is made).
                QCOMPARE(TestSupport::accessibleDescription(numberBox), refusal);
                // A click on OK while the number is refused leaves the window open and shows no
                // box.
                QTest::mouseClick(product.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
                QApplication::processEvents();
                QVERIFY(product.isVisible());
                QVERIFY(numberBox->hasFocus());
                QVERIFY(ui.boxes().isEmpty());
                QCOMPARE(TestSupport::accessibleDescription(numberBox), refusal);

                // An accepted number moves the focus to the name box, with its space turned into a
                // dash.
                typeNumber(product, QStringLiteral("12345 67"));
                QTRY_VERIFY(box(product, "txtProductName")->hasFocus());
                QCOMPARE(numberBox->text(), QStringLiteral("12345-67"));
                QVERIFY(message(product).isEmpty());
                // Accepted, the box is described by its tool tip again.
                QCOMPARE(TestSupport::accessibleDescription(numberBox), toolTip);
                // Enter in the name box accepts, and the edited row shows the new number.
                QTest::keyClick(box(product, "txtProductName"), Qt::Key_Return);
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdEdit");
            QCOMPARE(rows(editor), (QStringList{"12345-67|Alpha", "222-2|Beta"}));
            // Leaving with the change unsaved answers No and then OK.
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, "cmdExit");
        });
        list().EditList();
    }

    // All by keyboard: Alt+A opens the product window from the list, Esc
    // closes it, and the list window has the keys again at once, on the
    // button that had them, so that Alt+X then closes it.
    void keysComeBackAfterTheProductWindow() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            activate(editor);
            auto* add = editor.findChild<QPushButton*>(QStringLiteral("cmdAdd"));
            // The focus starts on Add, so the test can check it comes back there.
            add->setFocus();
            ui.expectModal([&](QDialog& product) {
                activate(product);
                QTRY_VERIFY(box(product, "txtEpaNumber")->hasFocus());
                // Escape closes the product window without a change.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QVERIFY(!product.isVisible());
            });
            // A mnemonic presses its button a moment later, as a click shows.
            QTest::keyClick(&editor, Qt::Key_A, Qt::AltModifier);
            // Both the editor and the product window have been shown by now.
            QTRY_COMPARE(ui.modalNames().size(), 2);
            QTRY_COMPARE(QApplication::activeWindow(), &editor);
            // The focus is back on Add, in the editor, without the user moving it.
            QCOMPARE(QApplication::focusWidget(), add);
            // Alt+X presses Exit. Nothing changed, so the window closes without a question.
            QTest::keyClick(&editor, Qt::Key_X, Qt::AltModifier);
            QTRY_VERIFY(!editor.isVisible());
        });
        list().EditList();
        QVERIFY(!list().IsDirty());
    }

    // Cancel runs no check: the refused number it leaves behind says nothing.
    void cancelRunsNoCheck() {
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            selectRow(editor, 0);
            ui.expectModal([&](QDialog& product) {
                activate(product);
                QLineEdit* numberBox = box(product, "txtEpaNumber");
                QTRY_VERIFY(numberBox->hasFocus());
                numberBox->selectAll();
                // "12" is typed but no Tab follows, so the number box's check has not run when
                // Cancel is clicked.
                QTest::keyClicks(numberBox, QStringLiteral("12"));
                QTest::mouseClick(product.findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
                QApplication::processEvents();
                QVERIFY(!product.isVisible());
                QVERIFY(message(product).isEmpty());
            });
            click(editor, "cmdEdit");
            // Cancel left both rows unchanged and showed no box.
            QCOMPARE(rows(editor), (QStringList{"111-1|Alpha", "222-2|Beta"}));
            click(editor, "cmdExit");
        });
        list().EditList();
        QVERIFY(ui.boxes().isEmpty());
    }

    void editedProducts_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // Renaming keeps the number and the row's place.
        QTest::newRow("name only") << "111-1"
                                   << "Alpha Plus" << QStringList{"111-1|Alpha Plus", "222-2|Beta"};
        // A new number moves the row to its place by number.
        QTest::newRow("new number moves") << "333-3"
                                          << "Alpha" << QStringList{"222-2|Beta", "333-3|Alpha"};
        // The number of another product leaves one row, with the edited name.
        QTest::newRow("another product's number merges") << "222-2"
                                                         << "Merged" << QStringList{"222-2|Merged"};
    }

    void editedProducts() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            selectRow(editor, 0);
            ui.expectModal([&](QDialog& product) {
                // Edit opens with the selected row's values in the boxes.
                QCOMPARE(box(product, "txtEpaNumber")->text(), QStringLiteral("111-1"));
                QCOMPARE(box(product, "txtProductName")->text(), QStringLiteral("Alpha"));
                typeProduct(product, number, name);
                QTest::keyClick(box(product, "txtProductName"), Qt::Key_Return);
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdEdit");
            QCOMPARE(rows(editor), expected);
            // After the edit, no row is selected.
            QVERIFY(!anyRowSelected(editor));
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, "cmdExit");
        });
        list().EditList();
    }

    void cancellingTheProductWindowChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    // Also the close box: values never confirmed must not become a product.
    void cancellingTheProductWindowChangesNothing() {
        QFETCH(QString, how);
        // Leaves the product window by the Cancel button, by Escape in the name box or by the
        // close box. In each case the window is hidden afterwards.
        const auto leave = [&](QDialog& product) {
            if (how == QLatin1String("cancel"))
                click(product, "cmdCancel");
            else if (how == QLatin1String("escape"))
                QTest::keyClick(box(product, "txtProductName"), Qt::Key_Escape);
            else
                product.close();
            QVERIFY(!product.isVisible());
        };
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            ui.expectModal([&](QDialog& product) {
                // A new product is typed in full and then left.
                typeProduct(product, QStringLiteral("333-3"), QStringLiteral("Never"));
                leave(product);
            });
            click(editor, "cmdAdd");
            // Selects Beta, the second row, and edits it the same way before leaving.
            selectRow(editor, 1);
            ui.expectModal([&](QDialog& product) {
                typeProduct(product, QStringLiteral("444-4"), QStringLiteral("Never"));
                leave(product);
            });
            click(editor, "cmdEdit");
            QCOMPARE(rows(editor), (QStringList{"111-1|Alpha", "222-2|Beta"}));
            click(editor, "cmdExit");
        });
        list().EditList();
        // Neither way of leaving marked the list as changed.
        QVERIFY(!list().IsDirty());
    }

    void refusedNamesStayInTheirBox_data() {
        QTest::addColumn<QString>("name");
        // An empty value here is replaced by the validator's own message for that name.
        QTest::addColumn<QString>("expected"); // empty: the validator's own message
        QTest::newRow("digits only") << "12345"
                                     << "";
        QTest::newRow("a bar") << "Half|Half"
                               << "The product name holds \"|\", which separates the fields of the file.";
        QTest::newRow("outside the code page")
            << "Ohm \u03a9"
            << "The product name holds the character \"\u03a9\" (U+03A9), which the file cannot hold (only "
               "Western European characters can be saved).";
    }

    // The refusal shows in the label only, with no second box, and the name
    // box keeps the focus until the name is put right.
    void refusedNamesStayInTheirBox() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        if (expected.isEmpty())
            expected = Vezedad::Globals::Validator().ValidateField(Vezedad::zrfProductName, name, -1)->Message();
        QVERIFY(!expected.isEmpty());
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            ui.expectModal([&](QDialog& product) {
                typeProduct(product, QStringLiteral("333-3"), name);
                QLineEdit* nameBox = box(product, "txtProductName");
                // Enter with the refused name keeps the window open, shows the reason in the label
                // and leaves the focus in the name box.
                QTest::keyClick(nameBox, Qt::Key_Return);
                QVERIFY(product.isVisible());
                QCOMPARE(message(product), expected);
                QCOMPARE(product.focusWidget(), nameBox);
                // A valid name then lets Enter close the window and add the row.
                nameBox->clear();
                QTest::keyClicks(nameBox, QStringLiteral("Gamma"));
                QTest::keyClick(nameBox, Qt::Key_Return);
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdAdd");
            // 333-3 sorts after the two starting rows, at index 2.
            QCOMPARE(rows(editor).at(2), QStringLiteral("333-3|Gamma"));
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectBox(Vezedad::Ui::vbOK);
            click(editor, "cmdExit");
        });
        list().EditList();
    }

    // A name longer than the box lets one type is shown and kept whole.
    void longStoredNamesAreNotCut() {
        const QString longName = QStringLiteral("A product name from an older list that runs well past the limit");
        // The base name is 63 characters; with " of the box" added, the stored name is 74. That is
        // more than the 66 characters typing allows, as the check after typing shows.
        QVERIFY(longName.size() < 66);
        const QString longer = longName + QStringLiteral(" of the box");
        // Written as Latin-1 and read straight back into the shared list.
        TestSupport::writeFile(listPath(), "111-1|" + longer.toLatin1() + "\r\n");
        list().Read();
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& editor) {
            selectRow(editor, 0);
            ui.expectModal([&](QDialog& product) {
                // The stored name is shown whole in the name box.
                QCOMPARE(box(product, "txtProductName")->text(), longer);
                activate(product);
                // Tab from the number box accepts 111-1, and Enter in the name box accepts without
                // cutting the name.
                QTest::keyClick(box(product, "txtEpaNumber"), Qt::Key_Tab);
                QTRY_VERIFY(box(product, "txtProductName")->hasFocus());
                QTest::keyClick(box(product, "txtProductName"), Qt::Key_Return);
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdEdit");
            // Typed over, the name stops at the limit again.
            ui.expectModal([&](QDialog& product) {
                QLineEdit* name = box(product, "txtProductName");
                activate(product);
                name->setFocus();
                name->selectAll();
                // Typing the same name stops at 66 characters. Escape then discards the typing.
                QTest::keyClicks(name, longer);
                QCOMPARE(name->text(), longer.left(66));
                QTest::keyClick(name, Qt::Key_Escape);
                QVERIFY(!product.isVisible());
            });
            click(editor, "cmdEdit");
            click(editor, "cmdExit");
        });
        list().EditList();
        // The only product still holds the full 74-character name. Accepting it unchanged did not
        // mark the list as changed.
        QCOMPARE(list().Item(1)->ProductName(), longer);
        QVERIFY(!list().IsDirty());
    }
};

// Creates the application and runs each private slot, with init before each one. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_epaeditors)
#include "tst_epaeditors.moc"
