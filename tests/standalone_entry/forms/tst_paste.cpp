// Every way text arrives in a report grid whole (the paste keys, the menus,
// the middle button's X selection, a drop), into a closed cell or an open
// cell editor, on every form: what the user pasted is what the report file
// holds, or the user is told what was not taken.
#include "FormTest.h"

#include "forms/Form25.h"
#include "forms/Form26.h"
#include "forms/Form26A.h"
#include "forms/Form27.h"
#include "grid/GridDelegate.h"

#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QToolTip>

using Dazozuvi::ReportForm;
using Dazozuvi::ReportGrid;
using namespace FormTest;

namespace {

// A report folder whose filer may open every form.
class Filer : public Folder {
public:
    Filer() { YearFolder::setFiler(QStringLiteral("C1234567"), QStringLiteral("Al Roe"), QStringLiteral("12345")); }
};

// Where each form takes a paste: the row pasted on, a text column for a
// line (with its typing limit), a column whose typing filter refuses part
// of a value, and two columns for a block of two rows.
struct Spot {
    int row = 1;
    int lineCol = 2;
    int limit = 32000;
    int refusedCol = 0;
    QString refused;
    QStringList block; // cells of a row joined by TAB, pasted at column 1
    QString before;    // the row as it is before the paste, cells joined by "|"
};

Spot spotOf(const QString& name) {
    const QStringList products{QStringLiteral("100-200\tROUNDUP"), QStringLiteral("2345-2345-2345\tNAME FROM LABEL")};
    if (name == QLatin1String("Form25")) return {1, 2, 32000, 3, QStringLiteral("1,000"), products, {}};
    if (name == QLatin1String("Form26")) return {1, 2, 65, 10, QStringLiteral("12203-1234"), products, {}};
    if (name == QLatin1String("Form27")) return {1, 2, 65, 5, QStringLiteral("JANUARY 5, 2025"), products, {}};
    // Row 1 of a new list is the filer; row 2 an applicator without a last
    // name and without the tick.
    return {2,
            4,
            32000,
            5,
            QStringLiteral("N"),
            {QStringLiteral("T3456789\t12345"), QStringLiteral("D4567890\t12345")},
            QStringLiteral("B2345678|12345|BO||")};
}

// Shows a new report of the form named for the filer, with activity, and
// hands it to action.
void withForm(UiScript& ui, const QString& name, const std::function<void(ReportForm&)>& action) {
    const Vezedad::IdentityPtr filer = Vezedad::Globals::ZelReport().Identity();
    auto run = [&](auto* tag, const std::function<void(ReportForm&)>& activity) {
        using F = std::remove_pointer_t<decltype(tag)>;
        showForm<F>(
            ui, QString(),
            [&](F& form) {
                activity(form);
                action(form);
            },
            filer);
    };
    auto checkBoxOff = [](const char* box) {
        return [box](ReportForm& form) {
            auto* check = child<QCheckBox>(form, QLatin1String(box));
            if (check->isChecked()) click(check);
        };
    };
    if (name == QLatin1String("Form25"))
        run(static_cast<Dazozuvi::Form25*>(nullptr),
            [](ReportForm& form) { click(child<QRadioButton>(form, QStringLiteral("optSalesType(1)"))); });
    else if (name == QLatin1String("Form26"))
        run(static_cast<Dazozuvi::Form26*>(nullptr), checkBoxOff("chkNoApps"));
    else if (name == QLatin1String("Form27"))
        run(static_cast<Dazozuvi::Form27*>(nullptr), checkBoxOff("chkNoSales"));
    else
        run(static_cast<Dazozuvi::Form26A*>(nullptr), [](ReportForm&) {});
}

// Drops text at pos of widget as the window system delivers a drop: the
// drag enters, moves and drops on the widget found there.
void dropText(QWidget* widget, const QPoint& pos, const QString& text) {
    QWidget* target = widget->childAt(pos);
    if (!target) target = widget;
    const QPoint at = target->mapFrom(widget, pos);
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Chooses Paste by its key in the menu that has just popped up.
void choosePaste() {
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// Pastes text on the active cell by way, with its editor open (opened by F2)
// or closed.
void pasteBy(ReportForm& form, const QString& way, bool open, const QString& text) {
    ReportGrid& grid = form.Grid();
    const QModelIndex cell = grid.model()->index(grid.activeRow() - 1, grid.activeCol() - 1);
    grid.scrollTo(cell);
    const QPoint centre = grid.visualRect(cell).center();
    if (way == QLatin1String("middle click"))
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    else if (way != QLatin1String("drop"))
        QGuiApplication::clipboard()->setText(text);
    if (open) {
        press(grid, Qt::Key_F2);
        QVERIFY(grid.isEditing());
    }
    QWidget* const at = open ? keyTarget(grid) : grid.viewport();
    const QPoint point = open ? QPoint(2, at->height() / 2) : centre;
    if (way == QLatin1String("Ctrl+V")) {
        QTest::keyClick(keyTarget(grid), Qt::Key_V, Qt::ControlModifier);
    } else if (way == QLatin1String("Shift+Insert")) {
        QTest::keyClick(keyTarget(grid), Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == QLatin1String("Edit menu")) {
        QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
        choosePaste();
    } else if (way == QLatin1String("context menu")) {
        // Closed: the grid's own menu, the Edit menu; open: the editor's,
        // which the window system asks for after the right button's press.
        QTest::mouseClick(at, Qt::RightButton, {}, point);
        if (open) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, point, at->mapToGlobal(point));
            QCoreApplication::sendEvent(at, &event);
        }
        choosePaste();
    } else if (way == QLatin1String("middle click")) {
        QTest::mouseClick(at, Qt::MiddleButton, {}, point);
    } else {
        dropText(at, point, text);
    }
    // A block pasted by the mouse goes in once the mouse's event is over.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The saved report's lines.
QStringList savedLines(const QString& path) {
    return QString::fromLatin1(TestSupport::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The field of a record that grid column col is written to.
QString savedCell(const ReportForm& form, const QStringList& lines, int row, int col) {
    const QStringList fields = lines.value(row - 1).split(u'|');
    if (form.Params().name == QLatin1String("Form26A")) return fields.value(col == 5 ? 0 : col);
    return fields.value(form.Params().leadingFields + col - 1);
}

} // namespace

class tst_paste : public QObject {
    Q_OBJECT

private slots:
    // Every way to paste, crossed with every kind of text, the cell's editor
    // open and closed, on every form. Each row compares the saved record's
    // fields with what was pasted, or expects the message that tells what
    // was not taken: a typing limit or a character filter never cuts or
    // drops a pasted text, a block never runs into one cell, a lone CR ends
    // a row, empty lines at the end of a text clear no row below, and a
    // tick box takes only what means a tick or none.
    void everyWayToPasteKeepsTheTextOrTells_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("open");
        const QStringList ways{QStringLiteral("Ctrl+V"),       QStringLiteral("Shift+Insert"),
                               QStringLiteral("Edit menu"),    QStringLiteral("context menu"),
                               QStringLiteral("middle click"), QStringLiteral("drop")};
        for (const char* name : {"Form25", "Form26", "Form27", "Form26A"}) {
            QStringList kinds{QStringLiteral("one line"),
                              QStringLiteral("block"),
                              QStringLiteral("CR alone"),
                              QStringLiteral("too long"),
                              QStringLiteral("refused"),
                              QStringLiteral("a bar"),
                              QStringLiteral("a line, empty lines after"),
                              QStringLiteral("a row, empty lines after")};
            if (QLatin1String(name) == QLatin1String("Form26A")) kinds << QStringLiteral("a blank tick");
            for (const QString& way : ways)
                for (const QString& kind : kinds)
                    for (const bool open : {false, true})
                        QTest::addRow("%s: %s, %s, editor %s", name, qPrintable(way), qPrintable(kind),
                                      open ? "open" : "closed")
                            << QString::fromLatin1(name) << way << kind << open;
        }
    }
    void everyWayToPasteKeepsTheTextOrTells() {
        QFETCH(QString, name);
        QFETCH(QString, way);
        QFETCH(QString, kind);
        QFETCH(bool, open);
        if (way == QLatin1String("middle click") && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("This platform has no X selection; the test runs again on X.");
        Filer folder;
        const Spot spot = spotOf(name);
        const QString path = folder.file(QStringLiteral("pasted.txt"));
        const bool list = name == QLatin1String("Form26A");
        // What is pasted and on which column, the cells the saved report
        // must hold (row, column, text) and the message that must come.
        int col = spot.lineCol;
        QString text;
        QList<std::tuple<int, int, QString>> cells;
        QList<std::pair<int, QString>> below; // what the row below holds before (column, text)
        QString told;                         // the message of the paste
        QString refusal;                      // a part of the message that refuses the save
        bool line = true;                     // one line, without a TAB
        if (kind == QLatin1String("one line")) {
            text = QStringLiteral("NEW NAME\r\n");
            cells = {{spot.row, col, QStringLiteral("NEW NAME")}};
        } else if (kind == QLatin1String("block") || kind == QLatin1String("CR alone")) {
            const QString end = kind == QLatin1String("block") ? QStringLiteral("\r\n") : QStringLiteral("\r");
            col = 1;
            line = false;
            text = spot.block.join(end) + end;
            for (int r = 0; r < spot.block.size(); ++r)
                for (int c = 0; c < 2; ++c) cells.append({spot.row + r, 1 + c, spot.block[r].section(u'\t', c, c)});
        } else if (kind.endsWith(QLatin1String("empty lines after"))) {
            // As some programs copy a row: the empty line after it is no
            // row, and clears nothing below.
            if (kind.startsWith(QLatin1String("a line"))) {
                text = QStringLiteral("NEW NAME\r\n\r\n");
                below = {{col, QStringLiteral("OLD NAME")}};
                cells = {{spot.row, col, QStringLiteral("NEW NAME")}};
            } else {
                col = 1;
                line = false;
                text = spot.block[0] + QStringLiteral("\r\n\r\n");
                for (int c = 0; c < 2; ++c) {
                    below.append({1 + c, spot.block[1].section(u'\t', c, c)});
                    cells.append({spot.row, 1 + c, spot.block[0].section(u'\t', c, c)});
                }
            }
            for (const auto& [c, kept] : below) cells.append({spot.row + 1, c, kept});
        } else if (kind == QLatin1String("too long")) {
            text = QString(spot.limit + 15, u'W');
            cells = {{spot.row, col, text}};
        } else if (kind == QLatin1String("refused") && !list) {
            col = spot.refusedCol;
            text = spot.refused;
            cells = {{spot.row, col, text}};
        } else if (kind == QLatin1String("a bar")) {
            text = QStringLiteral("A|B");
            refusal = QStringLiteral("holds \"|\"");
        } else {
            // A tick box of the list takes "1", "0", nothing or blanks. A
            // tick box has no editor: with the editor open the mark comes
            // in a block from the last name on.
            const QString mark = kind == QLatin1String("refused") ? QStringLiteral("N") : QStringLiteral(" ");
            col = open ? 4 : 5;
            line = !open;
            text = open ? QStringLiteral("LEE\t") + mark : mark;
            cells = {{spot.row, 5, QStringLiteral("0")}};
            if (open) cells.append({spot.row, 4, QStringLiteral("LEE")});
            if (kind == QLatin1String("refused"))
                told = QStringLiteral("1 pasted text (row 2: \"N\") was not taken in the tick box column \"No "
                                      "Applications\": \"1\" ticks it; \"0\", nothing or blanks leave it unticked. "
                                      "That cell was left as before.") +
                       (open ? QStringLiteral(" The rest was pasted.") : QString());
        }
        UiScript ui;
        withForm(ui, name, [&](ReportForm& form) {
            ReportGrid& grid = form.Grid();
            if (grid.rowCount() < spot.row + 5) grid.setRowCount(spot.row + 5);
            const QStringList before = spot.before.split(u'|');
            for (int c = 0; c < before.size() && !spot.before.isEmpty(); ++c) grid.setText(c + 1, spot.row, before[c]);
            for (const auto& [c, kept] : below) grid.setText(c, spot.row + 1, kept);
            grid.setFocus();
            grid.setActiveCell(col, spot.row);
            if (!told.isEmpty()) ui.expectBox();
            pasteBy(form, way, open, text);
            if (!told.isEmpty()) {
                QCOMPARE(ui.boxes().size(), 1);
                QCOMPARE(ui.boxes().at(0).prompt, told);
            }
            if (grid.isEditing()) {
                // A line went into the editor; the edit ends as the user
                // ends it, with the check's message when the value fails.
                QVERIFY(line);
                const qint32 field = form.Params().fields.value(col - 1);
                const QString value = Dazozuvi::GridDelegate::editorText(grid.cellEditor()).toUpper().trimmed();
                if (!Vezedad::Globals::Validator().ValidateField(field, value, spot.row)->IsValid()) ui.expectBox();
                press(grid, Qt::Key_Return);
            }
            QVERIFY(!grid.isEditing());
            QVERIFY(form.IsDirty());
            const qsizetype boxes = ui.boxes().size();
            ui.expectBox(Vezedad::Ui::vbNo); // validate first?
            ui.expectFile(path);
            if (!refusal.isEmpty()) ui.expectBox();
            trigger(form, QStringLiteral("mnuFileSave"));
            if (!refusal.isEmpty()) {
                QVERIFY(!QFile::exists(path));
                QVERIFY2(ui.boxes().last().prompt.contains(refusal), qPrintable(ui.boxes().last().prompt));
                QVERIFY(ui.boxes().size() == boxes + 2);
                return;
            }
            const QStringList lines = savedLines(path);
            for (auto [row, column, expected] : cells) {
                // A value the check takes is kept in its stored form ("1,000"
                // a quantity of "1000").
                const qint32 field = form.Params().fields.value(column - 1);
                if (!(list && column == 5)) {
                    const auto check = Vezedad::Globals::Validator().ValidateField(field, expected, row);
                    if (check->IsValid()) expected = check->Value();
                }
                const QString saved = savedCell(form, lines, row, column);
                QVERIFY2(saved == expected, qPrintable(QStringLiteral("row %1, column %2 saved \"%3\", pasted \"%4\"")
                                                           .arg(row)
                                                           .arg(column)
                                                           .arg(saved.left(100), expected.left(100))));
            }
        });
    }

    // What a cell already holds is never judged by the typing filter: a
    // character it refuses for typing (a TAB in a stored name) or a value
    // its rule refuses (a zip code with a dash) stays while the user types
    // or deletes elsewhere in the cell; what the user types is judged.
    void typingJudgesTheKeysNotTheStoredText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("keys"); // typed at the end; "\b" is Backspace
        QTest::addColumn<QString>("kept");
        QTest::newRow("Form 25: a TAB in the product name, a letter typed") << "Form25" << 2 << "ROUND\tUP"
                                                                            << "S"
                                                                            << "ROUND\tUPS";
        QTest::newRow("Form 25: a TAB in the product name, Backspace") << "Form25" << 2 << "ROUND\tUP"
                                                                       << "\b"
                                                                       << "ROUND\tU";
        QTest::newRow("Form 25: a TAB in the product name, a refused key") << "Form25" << 2 << "ROUND\tUP"
                                                                           << "|"
                                                                           << "ROUND\tUP";
        QTest::newRow("Form 27: a date in words, a digit typed") << "Form27" << 5 << "JAN 5"
                                                                 << "6"
                                                                 << "JAN 56";
        QTest::newRow("Form 26: a zip code with a dash, Backspace") << "Form26" << 10 << "12203-1234"
                                                                    << "\b"
                                                                    << "12203-123";
        QTest::newRow("Form 26: a zip code with a dash, a letter typed") << "Form26" << 10 << "12203-1234"
                                                                         << "X"
                                                                         << "12203-1234";
        QTest::newRow("Form 27: a spelled-out date, Backspace") << "Form27" << 5 << "JANUARY 5, 2025"
                                                                << "\b"
                                                                << "JANUARY 5, 202";
        QTest::newRow("Form 27: a product name longer than the limit, a letter typed")
            << "Form27" << 2 << QString(80, u'W') << "X" << QString(80, u'W');
        QTest::newRow("Form 26A: a TAB in a last name, a letter typed") << "Form26A" << 4 << "LEE\tJR"
                                                                        << "S"
                                                                        << "LEE\tJRS";
    }
    void typingJudgesTheKeysNotTheStoredText() {
        QFETCH(QString, name);
        QFETCH(int, col);
        QFETCH(QString, stored);
        QFETCH(QString, keys);
        QFETCH(QString, kept);
        Filer folder;
        UiScript ui;
        withForm(ui, name, [&](ReportForm& form) {
            ReportGrid& grid = form.Grid();
            grid.setText(col, 2, stored);
            grid.setFocus();
            grid.setActiveCell(col, 2);
            press(grid, Qt::Key_F2);
            QVERIFY(grid.isEditing());
            for (const QChar key : keys) {
                if (key == u'\b')
                    press(grid, Qt::Key_Backspace);
                else
                    QTest::keyClicks(keyTarget(grid), QString(key));
            }
            QCOMPARE(Dazozuvi::GridDelegate::editorText(grid.cellEditor()), kept);
            press(grid, Qt::Key_Escape);
        });
    }

    // A double quote, which every read of the file drops (`ROUNDUP "PRO" MAX`
    // would come back as `ROUNDUP PRO MAX`), is refused as it is typed into
    // a cell, inside its text, with the reason; the text stays as it was.
    void doubleQuoteIsRefusedAsTyped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("at"); // the cursor's place in the text
        QTest::newRow("Form 25, product name") << "Form25" << 2 << "ROUNDUP PRO MAX" << 8;
        QTest::newRow("Form 26, product name") << "Form26" << 2 << "2 DEEP" << 1;
        QTest::newRow("Form 26A, last name") << "Form26A" << 4 << "O NEAL" << 1;
    }
    void doubleQuoteIsRefusedAsTyped() {
        QFETCH(QString, name);
        QFETCH(int, col);
        QFETCH(QString, stored);
        QFETCH(int, at);
        Filer folder;
        UiScript ui;
        withForm(ui, name, [&](ReportForm& form) {
            ReportGrid& grid = form.Grid();
            grid.setText(col, 2, stored);
            grid.setFocus();
            grid.setActiveCell(col, 2);
            press(grid, Qt::Key_F2);
            QVERIFY(grid.isEditing());
            press(grid, Qt::Key_Home);
            for (int i = 0; i < at; ++i) press(grid, Qt::Key_Right);
            QTest::keyClicks(keyTarget(grid), QStringLiteral("\""));
            QCOMPARE(Dazozuvi::GridDelegate::editorText(grid.cellEditor()), stored);
            // The refused key leaves the cursor where it was, and the message
            // comes once the key is done.
            QCOMPARE(Dazozuvi::GridDelegate::lineEdit(grid.cellEditor())->cursorPosition(), at);
            QTRY_VERIFY2(QToolTip::text().contains(QStringLiteral("holds a double quote (\"), which a read of the file "
                                                                  "drops")),
                         qPrintable(QToolTip::text()));
            press(grid, Qt::Key_Escape);
        });
    }
};

QTEST_MAIN(tst_paste)
#include "tst_paste.moc"
