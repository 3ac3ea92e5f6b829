/*
 * Shows a GridModel as a table whose public calls count columns and rows from 1, while the model
 * and Qt count from 0. The selection is kept as a list of blocks (whole grid, column span, row
 * span or cell rectangle) and copied into Qt's selection model for painting. Edits open only
 * through openEditor and write the model only in finishEdit, with editStarting and editMode
 * signals around them. Signal handlers may move the cursor, which m_cursorGeneration lets a move
 * in progress notice. HeardChange scopes gather cells' spoken state so that tellHeard can report
 * changes once the outermost scope ends.
 */
#include "grid/ReportGrid.h"

#include "grid/GridClipboard.h"
#include "grid/GridDelegate.h"
#include "grid/GridHeader.h"

#include "Vezedad/foundation/Text.h"
#include "Vezedad/ui/Ui.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <limits>
#include <utility>

namespace Dazozuvi {

namespace {

// Packs the modifiers into the bit mask sent with keyDown: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift
// gives 3.
int shiftState(Qt::KeyboardModifiers modifiers) {
    int state = 0;
    if (modifiers & Qt::ShiftModifier) state |= 1;
    if (modifiers & Qt::ControlModifier) state |= 2;
    if (modifiers & Qt::AltModifier) state |= 4;
    return state;
}

// Characters that reach keyPress: printable ones, Enter, Backspace and Esc.
bool isKeyPressCharacter(QChar c) { return c.isPrint() || c == u'\r' || c == u'\b' || c == QChar(27); }

} // namespace

// The model, header and delegate take the grid as parent, so they go with it.
ReportGrid::ReportGrid(QWidget* parent) : QTableView(parent) {
    m_model = new GridModel(this);
    setModel(m_model);
    m_header = new GridHeader(this);
    setHorizontalHeader(m_header);
    m_delegate = new GridDelegate(*this);
    setItemDelegate(m_delegate);
    // Qt's own edit triggers are off: an edit opens only through openEditor, which raises
    // editStarting first and can be refused.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(true);
    // Text dropped on a cell is pasted there (see dropEvent).
    setAcceptDrops(true);
    // Drag and drop events arrive at the viewport, not at the view itself.
    viewport()->setAcceptDrops(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    // The headers select whole columns and rows the grid's own way.
    for (QHeaderView* header : {static_cast<QHeaderView*>(m_header), verticalHeader()}) {
        // The old-style disconnect with a null slot drops every slot of the grid on the header's
        // press and enter signals, so Qt's own whole-row and whole-column selection no longer runs
        // next to the grid's.
        disconnect(header, SIGNAL(sectionPressed(int)), this, nullptr);
        disconnect(header, SIGNAL(sectionEntered(int)), this, nullptr);
        const Qt::Orientation orientation = header->orientation();
        connect(header, &QHeaderView::sectionPressed, this,
                [this, orientation](int section) { headerPressed(orientation, section); });
        connect(header, &QHeaderView::sectionEntered, this,
                [this, orientation](int section) { headerEntered(orientation, section); });
        // The filter gives the header viewports tooltips, right-click reports and click signals
        // (eventFilter).
        header->viewport()->installEventFilter(this);
    }
    // When Qt itself empties the selection, the block list is dropped too, so the two never
    // disagree; while syncSelectionModel writes the selection, the flag keeps this from firing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncingSelection && !selectionModel()->hasSelection()) m_blocks.clear();
    });
    // Row height comes from the font, so it is set once here and again on every font change.
    updateRowHeight();
}

ReportGrid::~ReportGrid() {
    // Children go after this: an open editor losing the focus then must not
    // end an edit on a grid that is half gone.
    m_editor = nullptr;
    blockSignals(true);
}

// ---- columns and headers -------------------------------------------------

int ReportGrid::widthForCharacters(double characters) const {
    // Width of the digit zero times the count, rounded, plus 8 pixels; 10 characters with a
    // 7-pixel zero give 78.
    return qRound(characters * fontMetrics().horizontalAdvance(QLatin1Char('0'))) + 8;
}

// Each column's width comes from its widthChars; called after the column count or the font
// changes.
void ReportGrid::applyColumnWidths() {
    for (int c = 0; c < m_model->columnCount(); ++c)
        horizontalHeader()->resizeSection(c, widthForCharacters(m_model->column(c).widthChars));
}

void ReportGrid::updateRowHeight() {
    // Font height plus 6; made the minimum as well, so rows cannot be dragged smaller.
    const int height = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void ReportGrid::setColumnCount(int columns) {
    // An open edit is committed first, since its cell may be among the columns removed.
    if (isEditing()) finishEdit(true);
    m_model->setColumnCount(columns);
    applyColumnWidths();
}

GridColumn ReportGrid::column(int col) const {
    // Out of range gives a default-made column definition.
    if (col < 1 || col > columnCount()) return {};
    return m_model->column(col - 1);
}

void ReportGrid::setColumn(int col, const GridColumn& definition) {
    // Out of range is ignored; otherwise the width is applied at once from widthChars.
    if (col < 1 || col > columnCount()) return;
    m_model->setColumn(col - 1, definition);
    horizontalHeader()->resizeSection(col - 1, widthForCharacters(definition.widthChars));
}

void ReportGrid::setColumns(const QList<GridColumn>& columns) {
    // The count is set first so every setColumn below is in range.
    setColumnCount(int(columns.size()));
    for (int c = 0; c < columns.size(); ++c) setColumn(c + 1, columns[c]);
}

void ReportGrid::setUpperHeaders(const QList<UpperHeader>& headers) {
    m_model->setUpperHeaders(headers);
    // The upper header row is painted; a screen reader hears it as the
    // grid's description.
    QStringList texts;
    for (const UpperHeader& header : headers) texts << header.text;
    // The descriptions are joined with "; ", one per upper header in order.
    setAccessibleDescription(texts.join(QStringLiteral("; ")));
    // The view lays out its header again and repaints its viewport, so the new upper headers show
    // at once.
    updateGeometries();
    m_header->viewport()->update();
}

bool ReportGrid::rowHeadersVisible() const { return !verticalHeader()->isHidden(); }

void ReportGrid::setRowHeadersVisible(bool visible) { verticalHeader()->setVisible(visible); }

void ReportGrid::setReadOnly(bool readOnly) {
    // Only a switch to read-only ends an open edit, which is committed.
    if (readOnly && isEditing()) finishEdit(true);
    m_model->setReadOnly(readOnly);
}

void ReportGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Row height and column widths both derive from font metrics, so both are redone.
    if (event->type() == QEvent::FontChange) {
        updateRowHeight();
        applyColumnWidths();
    }
}

// ---- rows and cells ------------------------------------------------------

QModelIndex ReportGrid::cell(int col, int row) const {
    // Maps 1-based column and row to a model index; any coordinate outside the grid gives an
    // invalid index.
    if (col < 1 || row < 1 || col > m_model->columnCount() || row > m_model->rowCount()) return {};
    return m_model->index(row - 1, col - 1);
}

void ReportGrid::setRowCount(int rows) { m_model->setRows(rows); }

QString ReportGrid::text(int col, int row) const {
    // Outside the grid the text is empty.
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return {};
    return m_model->text(row - 1, col - 1);
}

void ReportGrid::setText(int col, int row, const QString& text) { m_model->setText(row - 1, col - 1, text); }

void ReportGrid::setRowTexts(int row, int firstCol, const QList<QStringView>& texts) {
    // The views are handed over as a pointer and a count; the model gets 0-based row and first
    // column.
    m_model->setCells(row - 1, firstCol - 1, texts.constData(), texts.size());
}

quint32 ReportGrid::cellColour(int col, int row) const {
    // Outside the grid a cell counts as white.
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return CellColour::White;
    return m_model->colour(row - 1, col - 1);
}

void ReportGrid::setCellColour(int col, int row, quint32 bgr) { m_model->setColour(row - 1, col - 1, bgr); }

// The 1-based row is turned into the model's 0-based one; the same holds for the two calls below.
void ReportGrid::insertRows(int row, int count) { m_model->insertRowsAt(row - 1, count); }

void ReportGrid::deleteRows(int row, int count) { m_model->deleteRowsKeepingCount(row - 1, count); }

void ReportGrid::copyRows(int fromRow, int count, int toRow) { m_model->copyRows(fromRow - 1, count, toRow - 1); }

void ReportGrid::clearBlock(const GridBlock& block) {
    // The active cell emptied by Delete is heard as if its text was typed
    // away, a tick box as unticked.
    HeardChange heard(*this);
    const QModelIndex active = currentIndex();
    // Only the active cell is recorded for a screen reader; the block's 1-based corners are
    // compared against the 0-based current index plus one.
    if (active.isValid() && block.contains(active.column() + 1, active.row() + 1)) hearBefore(active);
    m_model->clearBlock(block.row1 - 1, block.col1 - 1, block.row2 - 1, block.col2 - 1);
}

// ---- active cell and selection -------------------------------------------

int ReportGrid::activeCol() const { return currentIndex().isValid() ? currentIndex().column() + 1 : 0; }

// 0 when there is no current cell; likewise activeCol above.
int ReportGrid::activeRow() const { return currentIndex().isValid() ? currentIndex().row() + 1 : 0; }

void ReportGrid::setActiveCell(int col, int row) {
    const QModelIndex target = cell(col, row);
    if (!target.isValid()) return;
    // A programmatic move raises no leaveCell, but the generation step tells any user move in
    // progress (userMoveTo, navigate) that the cursor was moved under it.
    ++m_cursorGeneration;
    // An edit on another cell is committed; an edit on the target cell stays open.
    if (isEditing() && target != m_editIndex) finishEdit(true);
    placeCursor(target);
}

// Clears the block list, so the selection model is emptied too, then makes the target current with
// NoUpdate so Qt does not select it.
void ReportGrid::placeCursor(const QModelIndex& target) {
    m_blocks.clear();
    syncSelectionModel();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    viewport()->update();
}

// Turns a block into 1-based corners: whole-grid and column blocks reach down to lastDataRow, not
// rowCount. Columns 1..2 (0-based) with last data row 40 give {2,1,3,40}. A row or cell block
// whose persistent indexes died gives {1,1,0,0}, whose last column and row lie before its first.
GridBlock ReportGrid::mapped(const Block& block) const {
    const int columns = columnCount();
    const int lastData = lastDataRow();
    switch (block.kind) {
    case BlockKind::All: return GridBlock{1, 1, columns, lastData};
    case BlockKind::Columns: return GridBlock{block.firstColumn + 1, 1, block.lastColumn + 1, lastData};
    case BlockKind::Rows:
        if (!block.first.isValid() || !block.last.isValid()) return GridBlock{1, 1, 0, 0};
        return GridBlock{1, block.first.row() + 1, columns, block.last.row() + 1};
    case BlockKind::Cells:
        if (!block.first.isValid() || !block.last.isValid()) return GridBlock{1, 1, 0, 0};
        return GridBlock{block.first.column() + 1, block.first.row() + 1, block.last.column() + 1,
                         block.last.row() + 1};
    }
    return GridBlock{1, 1, 0, 0};
}

GridBlock ReportGrid::firstSelectedBlock() const {
    // With blocks, the first one counts; without any, the active cell alone; with neither, the
    // block whose ends lie before its start.
    if (!m_blocks.isEmpty()) return mapped(m_blocks.first());
    const QModelIndex active = currentIndex();
    if (!active.isValid()) return GridBlock{1, 1, 0, 0};
    return GridBlock{active.column() + 1, active.row() + 1, active.column() + 1, active.row() + 1};
}

bool ReportGrid::isCellSelected(int col, int row) const {
    // Each block is mapped to 1-based corners and tested in turn; col and row are 1-based.
    for (const Block& block : m_blocks)
        if (mapped(block).contains(col, row)) return true;
    return false;
}

// Rebuilds Qt's selection from the block list; whole-grid and column blocks are highlighted down
// to the last row, while mapped stops them at the last data row. An empty grid selects nothing at
// all.
void ReportGrid::syncSelectionModel() {
    QItemSelection selection;
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    for (const Block& block : m_blocks) {
        if (rows == 0 || columns == 0) break;
        switch (block.kind) {
        case BlockKind::All: selection.select(m_model->index(0, 0), m_model->index(rows - 1, columns - 1)); break;
        case BlockKind::Columns:
            selection.select(m_model->index(0, block.firstColumn), m_model->index(rows - 1, block.lastColumn));
            break;
        case BlockKind::Rows:
            // A row or cell block whose persistent indexes went stale with their rows is left out.
            if (block.first.isValid() && block.last.isValid())
                selection.select(m_model->index(block.first.row(), 0), m_model->index(block.last.row(), columns - 1));
            break;
        case BlockKind::Cells:
            if (block.first.isValid() && block.last.isValid()) selection.select(block.first, block.last);
            break;
        }
    }
    m_syncingSelection = true;
    // ClearAndSelect replaces whatever Qt held, so only the blocks show.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

void ReportGrid::setBlocks(const QList<Block>& blocks) {
    m_blocks = blocks;
    syncSelectionModel();
    viewport()->update();
}

void ReportGrid::selectBlock(const GridBlock& block) {
    // Both corners must lie in the grid; otherwise the selection stays as it was.
    const QModelIndex first = cell(block.col1, block.row1);
    const QModelIndex last = cell(block.col2, block.row2);
    if (!first.isValid() || !last.isValid()) return;
    setBlocks({Block{BlockKind::Cells, first, last, 0, 0}});
}

void ReportGrid::selectColumns(int firstCol, int lastCol) {
    // The ends may come in either order and are clamped to the grid; (5, 0) with 3 columns selects
    // columns 1 to 3. The block stores them 0-based.
    if (firstCol > lastCol) std::swap(firstCol, lastCol);
    firstCol = std::max(firstCol, 1);
    lastCol = std::min(lastCol, columnCount());
    if (firstCol > lastCol) return;
    setBlocks({Block{BlockKind::Columns, {}, {}, firstCol - 1, lastCol - 1}});
}

void ReportGrid::selectRows(int firstRow, int lastRow) {
    if (firstRow > lastRow) std::swap(firstRow, lastRow);
    // Rows are clamped the same way; with no columns, cell() gives invalid indexes and nothing is
    // selected.
    const QModelIndex first = cell(1, std::max(firstRow, 1));
    const QModelIndex last = cell(1, std::min(lastRow, rowCount()));
    if (!first.isValid() || !last.isValid()) return;
    setBlocks({Block{BlockKind::Rows, first, last, 0, 0}});
}

void ReportGrid::selectAll() {
    // The edit is committed so the selection does not sit under an open editor.
    if (isEditing()) finishEdit(true);
    setBlocks({Block{BlockKind::All, {}, {}, 0, 0}});
}

void ReportGrid::clearSelectedBlocks() { setBlocks({}); }

void ReportGrid::extendSelection(const QModelIndex& from, const QModelIndex& to) {
    if (!from.isValid() || !to.isValid()) return;
    // The corners are put in order: from row 4, column 2 to row 1, column 5 gives first (1, 2) and
    // last (4, 5).
    const QModelIndex first = m_model->index(std::min(from.row(), to.row()), std::min(from.column(), to.column()));
    const QModelIndex last = m_model->index(std::max(from.row(), to.row()), std::max(from.column(), to.column()));
    QList<Block> blocks = m_blocks;
    const Block block{BlockKind::Cells, first, last, 0, 0};
    // During a drag that continues a Ctrl block, only the last block is replaced; otherwise the
    // new rectangle is the sole block.
    if (m_extendLastBlock && !blocks.isEmpty())
        blocks.last() = block;
    else
        blocks = {block};
    // The moving corner is kept so that Shift+arrow can keep growing the same block.
    m_selectionEnd = to;
    setBlocks(blocks);
}

// ---- moving the active cell ---------------------------------------------

bool ReportGrid::userMoveTo(const QModelIndex& requested) {
    // A persistent index, because the handlers called below may insert or delete rows.
    const QPersistentModelIndex target(requested);
    if (!target.isValid()) return false;
    if (isEditing()) {
        const quint64 generation = m_cursorGeneration;
        // If a handler of the edit's end moved the cursor itself, the user's move is dropped.
        finishEdit(true);
        if (generation != m_cursorGeneration || !target.isValid()) return false;
    }
    const QModelIndex from = currentIndex();
    if (from.isValid() && from != target) {
        bool cancel = false;
        const quint64 generation = m_cursorGeneration;
        // leaveCell carries the 1-based cells left and entered; a handler can refuse by setting
        // cancel or by moving the cursor.
        emit leaveCell(from.column() + 1, from.row() + 1, target.column() + 1, target.row() + 1, cancel);
        if (cancel || generation != m_cursorGeneration || !target.isValid()) return false;
    }
    placeCursor(target);
    return true;
}

ReportGrid::Step ReportGrid::navigate(Move move, bool edges) {
    // An open edit is committed before moving; a handler that moves the cursor meanwhile wins and
    // the step counts as kept.
    if (isEditing()) {
        const quint64 generation = m_cursorGeneration;
        finishEdit(true);
        if (generation != m_cursorGeneration) return Step::Kept;
    }
    const QModelIndex current = currentIndex();
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (rows == 0 || columns == 0) return Step::Kept;
    // With no current cell, any move goes to the first cell.
    if (!current.isValid()) return userMoveTo(m_model->index(0, 0)) ? Step::Moved : Step::Kept;
    int r = current.row();
    int c = current.column();
    // Left or Up go past the start only from the very first cell, Right or Down past the end only
    // from the very last; elsewhere at an edge they stay put.
    const bool first = r == 0 && c == 0;
    const bool last = r == rows - 1 && c == columns - 1;
    Step edge = Step::Kept;
    switch (move) {
    case Move::Left:
        if (c > 0)
            --c;
        else if (first)
            edge = Step::PastStart;
        break;
    case Move::Right:
        if (c < columns - 1)
            ++c;
        else if (last)
            edge = Step::PastEnd;
        break;
    case Move::Up:
        if (r > 0)
            --r;
        else if (first)
            edge = Step::PastStart;
        break;
    case Move::Down:
        if (r < rows - 1)
            ++r;
        else if (last)
            edge = Step::PastEnd;
        break;
    case Move::Next:
        // Next wraps to the start of the following row: at the last column of row 2 (0-based) it
        // moves to column 0 of row 3.
        if (c < columns - 1) {
            ++c;
        } else if (r < rows - 1) {
            ++r;
            c = 0;
        } else {
            edge = Step::PastEnd;
        }
        break;
    case Move::Previous:
        if (c > 0) {
            --c;
        } else if (r > 0) {
            --r;
            c = columns - 1;
        } else {
            edge = Step::PastStart;
        }
        break;
    }
    // A move that stayed put reports the edge only when edges is asked for.
    if (r == current.row() && c == current.column()) return edges ? edge : Step::Kept;
    // userMoveTo can be refused by a leaveCell handler, which counts as kept.
    return userMoveTo(m_model->index(r, c)) ? Step::Moved : Step::Kept;
}

// Moves for Tab, Shift+Tab and arrows; past the grid's ends it raises
// advance. Returns false when the focus should move on to the next control.
bool ReportGrid::moveOrAdvance(Move move) {
    const bool tab = move == Move::Next || move == Move::Previous;
    // A list (read-only) is one stop of the Tab order, and a grid without
    // rows or columns has no cell to move to: Tab goes on at once.
    if (tab && (isReadOnly() || m_model->rowCount() == 0 || m_model->columnCount() == 0)) return !hasFocus();
    const Step step = navigate(move, true);
    // A move made or refused inside the grid keeps the key here.
    if (step != Step::PastStart && step != Step::PastEnd) return true;
    // advance is true past the end and false past the start. Arrows stay in the grid; Tab goes on
    // unless the handler already moved the focus away.
    emit advance(step == Step::PastEnd);
    return !(tab && hasFocus());
}

// ---- editing -------------------------------------------------------------

bool ReportGrid::startEdit() { return openEditor(currentIndex(), EditStart::Program); }

void ReportGrid::endEdit(bool commit) { finishEdit(commit); }

bool ReportGrid::openEditor(const QModelIndex& requested, EditStart start, QKeyEvent* firstKey) {
    // While an edit is open, only a request for the same cell succeeds; no second editor is
    // opened.
    if (isEditing()) return requested == m_editIndex;
    const QPersistentModelIndex index(requested);
    if (!index.isValid() || isReadOnly()) return false;
    // Tick boxes never get an editor; toggleCheck changes them.
    if (m_model->column(index.column()).type.kind == CellType::Check) return false;
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    bool cancel = false;
    emit editStarting(col, row, cancel);
    // The handler may refuse, delete the row, or move the cursor; in each case no edit opens.
    if (cancel || !index.isValid() || index != currentIndex()) return false;
    // The starting text is what Esc restores and what finishEdit compares against to tell a
    // change.
    m_editStartText = m_model->text(index.row(), index.column());
    m_editIndex = index;
    // AllEditTriggers bypasses the view's NoEditTriggers; an edit that left no editor in m_editor
    // counts as failed and is undone.
    if (!QTableView::edit(index, QAbstractItemView::AllEditTriggers, nullptr) || !m_editor) {
        m_editIndex = QPersistentModelIndex();
        m_editor = nullptr;
        return false;
    }
    // The flag holds only while editMode is being emitted, so its handlers can tell an edit
    // started by a typed key.
    m_startedByTyping = start == EditStart::Typing;
    emit editMode(col, row, 1, false);
    m_startedByTyping = false;
    // A handler of editMode may already have ended the edit.
    if (!m_editor) return false;
    // Every kind of cell alike, the drop-down lists included: a list's line
    // edit is not where Qt's own item views select the text.
    if (QLineEdit* line = GridDelegate::lineEdit(m_editor)) {
        // F2 and a double click keep the text with the caret at its end; typing and a program
        // start select it all, so the first key replaces it.
        if (start == EditStart::InPlace) {
            line->deselect();
            line->end(false);
        } else {
            line->selectAll();
        }
    }
    if (firstKey) {
        QWidget* target = m_editor->focusProxy() ? m_editor->focusProxy() : m_editor.data();
        // The key that started the edit is sent on to the editor, or its focus proxy, so the typed
        // character lands in it.
        QCoreApplication::sendEvent(target, firstKey);
    }
    return isEditing();
}

void ReportGrid::finishEdit(bool commit) {
    // Without an editor there is nothing to write; only the cell index is dropped.
    if (!m_editor) {
        m_editIndex = QPersistentModelIndex();
        return;
    }
    QWidget* editor = m_editor;
    const QPersistentModelIndex index = m_editIndex;
    // The text is read before the editor is closed, since it is gone after.
    const QString text = commit ? GridDelegate::editorText(editor) : m_editStartText;
    // The edit state is cleared before Qt closes the editor, so the closeEditor override, called
    // back meanwhile, just passes it through.
    m_editor = nullptr;
    m_editIndex = QPersistentModelIndex();
    m_closingEditor = true;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_closingEditor = false;
    // If the row was deleted during the edit, nothing is written and no editMode is sent.
    if (!index.isValid()) return;
    const bool changed = commit && text != m_editStartText;
    // Heard once the form's check of the new text has given its verdict.
    HeardChange heard(*this);
    if (changed) {
        hearBefore(index);
        m_model->setText(index.row(), index.column(), text);
    }
    // editMode 0 ends every edit, with changed true only when a committed text differs from the
    // starting one.
    emit editMode(index.column() + 1, index.row() + 1, 0, changed);
}

// Left empty so Qt never writes the editor's text into the model while the edit is open.
void ReportGrid::commitData(QWidget* editor) {
    // The text is written when the edit ends (finishEdit).
    Q_UNUSED(editor);
}

void ReportGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The grid's own close, or an editor not its own, goes straight to Qt with NoHint, so Qt
    // neither moves the cursor nor opens another editor.
    if (m_closingEditor || editor != m_editor) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    // Qt closes the editor on its own (the current cell moved): the edit ends.
    finishEdit(hint != QAbstractItemDelegate::RevertModelCache);
}

// A tick gets the same signal sequence as a text edit: editStarting, which can refuse, editMode 1,
// the change, then editMode 0 with whether the text changed.
void ReportGrid::toggleCheck(const QModelIndex& index) {
    if (!index.isValid() || isReadOnly()) return;
    const QPersistentModelIndex cellIndex(index);
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    bool cancel = false;
    emit editStarting(col, row, cancel);
    if (cancel || !cellIndex.isValid()) return;
    const QString before = m_model->text(cellIndex.row(), cellIndex.column());
    emit editMode(col, row, 1, false);
    // A handler of editMode 1 may have removed the row.
    if (!cellIndex.isValid()) return;
    HeardChange heard(*this);
    hearBefore(cellIndex);
    const QString after =
        isTicked(m_model->text(cellIndex.row(), cellIndex.column())) ? QStringLiteral("0") : QStringLiteral("1");
    m_model->setText(cellIndex.row(), cellIndex.column(), after);
    emit editMode(col, row, 0, after != before);
}

QAccessibleInterface* ReportGrid::accessibleCell(const QModelIndex& index) {
    // Only while a screen reader listens: Qt keeps its answers for cells up
    // to date only then, and an answer made before would go stale.
    if (!QAccessible::isActive() || !index.isValid()) return nullptr;
    // The table's accessible interface supplies the cell's, by 0-based row and column.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    return cells ? cells->cellAt(index.row(), index.column()) : nullptr;
}

// Scopes nest: with two open the count goes 1 then 2; the inner one ending brings it back to 1 and
// tells nothing; only the outer one ending at 0 calls tellHeard.
ReportGrid::HeardChange::HeardChange(ReportGrid& grid) : m_grid(grid) { ++grid.m_heardChanges; }

ReportGrid::HeardChange::~HeardChange() {
    if (--m_grid.m_heardChanges == 0) m_grid.tellHeard();
}

// Records a cell given by 1-based column and row; outside the grid the index is invalid and
// nothing is recorded.
void ReportGrid::HeardChange::reaches(int col, int row) { m_grid.hearBefore(m_grid.cell(col, row)); }

void ReportGrid::hearBefore(const QModelIndex& index) {
    QAccessibleInterface* cell = accessibleCell(index);
    // Without an active screen reader nothing is recorded.
    if (!cell) return;
    // What the cell was heard as before the first change counts.
    for (const Heard& heard : std::as_const(m_heard))
        if (heard.cell == index) return;
    // Name, description and tick state are kept for comparison once the change is done.
    m_heard << Heard{index, cell->text(QAccessible::Name), cell->text(QAccessible::Description),
                     bool(cell->state().checked)};
}

void ReportGrid::tellHeard() {
    // Qt says only that the table's data changed, which a screen reader
    // passes over: a cell met empty would still be heard as empty, and a
    // tick box's state not at all. A screen reader speaks of the object
    // that has the focus: while another window is up (one the change
    // opened), the grid tells when it has the focus again.
    if (m_heardChanges > 0 || m_heard.isEmpty()) return;
    // The recorded cells are kept; the queued call from focusInEvent tells them once the grid has
    // the focus again.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window()) return;
    focusOnCell();
    // The list is emptied before the events go out, so changes made by their receivers are
    // gathered afresh.
    const QList<Heard> heard = std::exchange(m_heard, {});
    for (const Heard& before : heard) {
        QAccessibleInterface* cell = accessibleCell(before.cell);
        if (!cell) continue;
        if (bool(cell->state().checked) != before.checked) {
            QAccessible::State changed;
            // Only the checked flag is marked, saying which part of the state moved.
            changed.checked = true;
            QAccessibleStateChangeEvent ticked(cell, changed);
            QAccessible::updateAccessibility(&ticked);
        }
        // A cell's name is its text: the bridge to the bus passes no value
        // change for a cell.
        if (cell->text(QAccessible::Name) != before.name) {
            QAccessibleEvent named(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        if (cell->text(QAccessible::Description) != before.description) {
            QAccessibleEvent described(cell, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
    }
}

void ReportGrid::focusOnCell() {
    // Qt tells a screen reader that the grid took the focus, not which cell
    // it is on: a refusal then arrives on a cell that is not the focused
    // object, and goes unheard. The active cell is told after Qt's word.
    // When a window the grid's window opened has just closed, the window
    // system hands the keys back a moment later, and Qt says nothing till
    // then: a change told meanwhile is told on the cell the keys come back
    // to, before the cursor may move on.
    const bool toldOfGrid = std::exchange(m_focusOnGrid, false) && hasFocus();
    // The keys are coming back when the grid's window is not active yet the grid is still its
    // focus widget.
    const bool keysComingBack = !isActiveWindow() && window()->focusWidget() == this;
    // While editing, the editor holds the focus and no cell is told.
    if ((!toldOfGrid && !keysComingBack) || isEditing()) return;
    if (QAccessibleInterface* cell = accessibleCell(currentIndex())) {
        QAccessibleEvent focused(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

// Keys the editor hands up: Esc reverts the edit; Enter, Up and Down commit it through navigate
// and move the cursor.
void ReportGrid::editorKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: finishEdit(false); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: navigate(Move::Down, false); break;
    case Qt::Key_Up: navigate(Move::Up, false); break;
    case Qt::Key_Down: navigate(Move::Down, false); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Backtab and Shift+Tab both count as previous.
        const bool next = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        // When the grid lets the key go, the focus moves to the next or previous control.
        if (!moveOrAdvance(next ? Move::Next : Move::Previous)) QWidget::focusNextPrevChild(next);
        break;
    }
    default: break;
    }
}

void ReportGrid::editorPaste(int key, Qt::KeyboardModifiers modifiers) {
    if (!m_editor) return;
    const QString text = QGuiApplication::clipboard()->text();
    // Text with no block in it is inserted whole, without its line end, into the editor.
    if (!GridClipboard::holdsBlock(text)) {
        insertWhole(GridClipboard::withoutLineEnd(text));
        return;
    }
    // The editor would drop the TABs and line breaks and run the fields
    // together: the key goes to the key table, whose paste leaves edit mode
    // first. Where nobody answers it, nothing is pasted.
    emit keyDown(key, shiftState(modifiers));
}

// Text pasted into the editor some other way than by key: a single field goes in whole, a block
// goes to the cells.
void ReportGrid::editorPasteText(const QString& text) {
    if (!m_editor) return;
    if (!GridClipboard::holdsBlock(text)) {
        insertWhole(GridClipboard::withoutLineEnd(text));
        return;
    }
    // A block goes into cells from the cell being edited, as the paste keys
    // put it; after the mouse's event, since the paste may have to tell the
    // user something in a box.
    QMetaObject::invokeMethod(
        this, [this, text] { emit pasteText(text); }, Qt::QueuedConnection);
}

// Needs a line edit inside the editor; empty text changes nothing.
void ReportGrid::insertWhole(QStringView text) {
    QLineEdit* line = m_editor ? GridDelegate::lineEdit(m_editor) : nullptr;
    if (!line || text.isEmpty()) return;
    // The typing limit and the filter judge keys: text that arrives whole
    // goes in whole, and the check judges it when the edit ends.
    Vezedad::Ui::InsertWhole(*line, text.toString());
}

void ReportGrid::editorRefused(const QString& message) {
    if (!m_editor || !m_editIndex.isValid()) return;
    // The tip shows at the editor's lower left corner, and inputRefused carries the edited cell
    // 1-based.
    QToolTip::showText(m_editor->mapToGlobal(QPoint(0, m_editor->height())), message, m_editor);
    emit inputRefused(m_editIndex.column() + 1, m_editIndex.row() + 1, message);
}

// ---- keyboard ------------------------------------------------------------

void ReportGrid::keyPressEvent(QKeyEvent* event) {
    if (isEditing()) {
        // A key the editor did not take goes on to the window; the editor
        // gets back a key that reached the grid while it lacked the focus.
        QWidget* focus = QApplication::focusWidget();
        if (m_forwardingKey || (focus && m_editor->isAncestorOf(focus)) || focus == m_editor) {
            event->ignore();
            return;
        }
        // The flag lets the forwarded key, should it come back to the grid, pass on to the window
        // instead of going round again.
        m_forwardingKey = true;
        m_editor->setFocus();
        QWidget* target = m_editor->focusProxy() ? m_editor->focusProxy() : m_editor.data();
        QCoreApplication::sendEvent(target, event);
        m_forwardingKey = false;
        return;
    }
    int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // A handler may set key to 0, which swallows the key; nothing further is done with it.
    emit keyDown(key, shiftState(modifiers));
    if (key == 0) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    // Only a key without Ctrl or Alt whose first character is printable, Enter, Backspace or Esc
    // reaches keyPress; a handler setting the code to 0 swallows the key.
    if (!typed.isEmpty() && !chord && isKeyPressCharacter(typed[0])) {
        int ascii = typed[0].unicode();
        emit keyPress(ascii);
        if (ascii == 0) {
            event->accept();
            return;
        }
    }
    const QModelIndex current = currentIndex();
    const bool shift = modifiers & Qt::ShiftModifier;
    event->accept();
    switch (event->key()) {
    case Qt::Key_Tab:
        // Tab with Shift counts as previous; a key the grid lets go is ignored, so Qt moves the
        // focus on.
        if (!moveOrAdvance(shift ? Move::Previous : Move::Next)) event->ignore();
        return;
    case Qt::Key_Backtab:
        if (!moveOrAdvance(Move::Previous)) event->ignore();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const Move move = event->key() == Qt::Key_Left    ? Move::Left
                          : event->key() == Qt::Key_Right ? Move::Right
                          : event->key() == Qt::Key_Up    ? Move::Up
                                                          : Move::Down;
        // Shift+arrow grows the block from the active cell to a moving end, which continues from
        // m_selectionEnd while blocks exist and is clamped to the grid. From active row 2, column
        // 2 with the end at column 4, Shift+Right ends the block at column 5; the active cell
        // stays put.
        if (shift && current.isValid()) {
            QModelIndex end = m_selectionEnd.isValid() && !m_blocks.isEmpty() ? QModelIndex(m_selectionEnd) : current;
            const int r = std::clamp(end.row() + (move == Move::Down) - (move == Move::Up), 0, m_model->rowCount() - 1);
            const int c =
                std::clamp(end.column() + (move == Move::Right) - (move == Move::Left), 0, m_model->columnCount() - 1);
            m_extendLastBlock = false;
            extendSelection(current, m_model->index(r, c));
            scrollTo(m_model->index(r, c));
        } else if (!chord) {
            moveOrAdvance(move);
        }
        return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        const CursorAction action = event->key() == Qt::Key_PageUp     ? MovePageUp
                                    : event->key() == Qt::Key_PageDown ? MovePageDown
                                    : event->key() == Qt::Key_Home     ? MoveHome
                                                                       : MoveEnd;
        // Qt's moveCursor works out the page or end target; userMoveTo then raises leaveCell and
        // can refuse it.
        userMoveTo(moveCursor(action, modifiers));
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: navigate(Move::Down, false); return;
    case Qt::Key_F2: openEditor(current, EditStart::InPlace); return;
    case Qt::Key_Menu: keyboardContextMenu(); return;
    case Qt::Key_F10:
        // Only Shift+F10 exactly opens the menu; other F10 chords fall through.
        if (modifiers == Qt::ShiftModifier) {
            keyboardContextMenu();
            return;
        }
        break;
    case Qt::Key_A:
        if (modifiers == Qt::ControlModifier) {
            selectAll();
            return;
        }
        break;
    case Qt::Key_Space:
        // Space toggles a tick box only without Ctrl or Alt.
        if (current.isValid() && m_model->column(current.column()).type.kind == CellType::Check && !chord) {
            toggleCheck(current);
            return;
        }
        break;
    default: break;
    }
    // A printable key or Backspace on a cell starts an edit and is passed on to the editor.
    if (!typed.isEmpty() && !chord && (typed[0].isPrint() || typed[0] == u'\b') && current.isValid()) {
        openEditor(current, EditStart::Typing, event);
        return;
    }
    // Any other key goes to the parent widget.
    event->ignore();
}

void ReportGrid::focusInEvent(QFocusEvent* event) {
    // Focus that arrives other than by mouse goes to the open editor; a mouse click gets Qt's
    // usual handling, which may close the edit.
    if (isEditing() && event->reason() != Qt::MouseFocusReason) {
        m_editor->setFocus(event->reason());
        return;
    }
    QTableView::focusInEvent(event);
    if (!QAccessible::isActive()) return;
    // Qt's word on the grid's focus comes once this returns: the active
    // cell follows it when the events are next processed, or before the
    // next change a screen reader is told of, whichever is first.
    m_focusOnGrid = true;
    // The queued call runs inside Vezedad::Ui::GuardShowError with the window, named after this
    // handler.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Vezedad::Ui::GuardShowError(
                QStringLiteral("Dazozuvi::ReportGrid.focusInEvent"),
                [this] {
                    focusOnCell();
                    tellHeard();
                },
                window());
        },
        Qt::QueuedConnection);
}

void ReportGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Where the grid has the focus, Qt tells a screen reader of the new
    // cell itself.
    if (current.isValid() && hasFocus()) m_focusOnGrid = false;
}

// ---- mouse ---------------------------------------------------------------

void ReportGrid::mousePressEvent(QMouseEvent* event) {
    // A right click only reports the 1-based cell, or -1 and -1 off the cells, with the screen
    // position; the cursor does not move.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        emit rightClick(1, index.isValid() ? index.column() + 1 : -1, index.isValid() ? index.row() + 1 : -1,
                        event->globalPosition().toPoint());
        event->accept();
        return;
    }
    event->accept();
    // The middle button remembers its cell; the paste happens on release over the same cell.
    if (event->button() == Qt::MiddleButton) m_middlePressed = index;
    if (event->button() != Qt::LeftButton) return;
    m_pressedIndex = index;
    m_dragging = false;
    // A left click off the cells commits any open edit.
    if (!index.isValid()) {
        if (isEditing()) finishEdit(true);
        return;
    }
    const QModelIndex current = currentIndex();
    // Shift+click extends from the active cell and starts a drag that keeps growing that block.
    if ((event->modifiers() & Qt::ShiftModifier) && current.isValid()) {
        if (isEditing()) finishEdit(true);
        m_anchor = current;
        m_extendLastBlock = false;
        extendSelection(current, index);
        m_dragging = true;
        return;
    }
    // Ctrl+click adds a one-cell block and keeps the earlier ones; the flag set afterwards makes a
    // following drag reshape only this new block.
    if (event->modifiers() & Qt::ControlModifier) {
        if (isEditing()) finishEdit(true);
        m_anchor = index;
        m_extendLastBlock = false;
        QList<Block> blocks = m_blocks;
        blocks.append(Block{BlockKind::Cells, index, index, 0, 0});
        setBlocks(blocks);
        m_extendLastBlock = true;
        m_dragging = true;
        return;
    }
    // A move refused by a handler, or by the edit's end, leaves no drag.
    if (index != current && !userMoveTo(index)) return;
    // Clicking the active cell drops the block selection.
    if (index == current) clearSelectedBlocks();
    m_anchor = index;
    m_extendLastBlock = false;
    m_dragging = true;
    // A tick box toggles on the press that lands on it, whether the click moved there or it was
    // already current.
    if (currentIndex() == index && m_model->column(index.column()).type.kind == CellType::Check) toggleCheck(index);
}

void ReportGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !m_anchor.isValid()) return;
    const QPoint pos = event->position().toPoint();
    // Dragging past the edge scrolls, one row or column per move.
    if (pos.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (pos.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QPoint inside(std::clamp(pos.x(), 0, viewport()->width() - 1),
                        std::clamp(pos.y(), 0, viewport()->height() - 1));
    const QModelIndex index = indexAt(inside);
    if (!index.isValid()) return;
    // A click that has not left its cell, with no blocks yet, makes no one-cell block.
    if (index == m_anchor && m_blocks.isEmpty()) return;
    extendSelection(m_anchor, index);
    // Later moves replace the block this move made rather than adding blocks.
    m_extendLastBlock = true;
}

void ReportGrid::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton) {
        // The X selection is pasted on the cell clicked, as a paste key
        // pastes the clipboard on the active cell.
        const bool same = index.isValid() && index == m_middlePressed;
        m_middlePressed = QPersistentModelIndex();
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The paste needs press and release on the same cell, an editable grid, and a platform
        // clipboard with a selection.
        if (!same || isReadOnly() || !clipboard->supportsSelection()) return;
        const QString text = clipboard->text(QClipboard::Selection);
        // The cell must become current first; a refused move pastes nothing.
        if (text.isEmpty() || (index != currentIndex() && !userMoveTo(index))) return;
        emit pasteText(text);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // click is sent only when the left button is released on the cell it was pressed on.
    if (index.isValid() && index == m_pressedIndex) emit click(index.column() + 1, index.row() + 1);
}

void ReportGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || (index != currentIndex() && !userMoveTo(index))) return;
    // Tick boxes were already toggled by the press, so they open no editor.
    if (m_model->column(index.column()).type.kind == CellType::Check) return;
    openEditor(index, EditStart::InPlace);
}

void ReportGrid::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // A mouse right click was reported when the button went down.
    if (event->reason() == QContextMenuEvent::Keyboard) keyboardContextMenu();
}

QModelIndex ReportGrid::dropTarget(const QPoint& pos, const QMimeData* data) const {
    // A drop needs an editable grid and text; the target is the cell under the position, invalid
    // between cells.
    if (isReadOnly() || !data || !data->hasText()) return {};
    return indexAt(pos);
}

void ReportGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Accepted as a copy before the position is known; dragMoveEvent then refuses spots with no
    // cell.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ReportGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (!dropTarget(event->position().toPoint(), event->mimeData()).isValid()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ReportGrid::dropEvent(QDropEvent* event) {
    // A persistent index, because the model may change before the queued paste runs.
    const QPersistentModelIndex index = dropTarget(event->position().toPoint(), event->mimeData());
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Text dropped on a cell is pasted there, whole rows and all, once the
    // drop is over: the paste may tell the user something in a box.
    const QString text = event->mimeData()->text();
    QMetaObject::invokeMethod(
        this,
        [this, index, text] {
            if (!index.isValid() || (index != currentIndex() && !userMoveTo(index))) return;
            emit pasteText(text);
        },
        Qt::QueuedConnection);
}

// The menu is reported at the centre of the active cell, scrolled into view, or at the viewport's
// top left without one.
void ReportGrid::keyboardContextMenu() {
    // The window system may send the context-menu key both as a key and as
    // a context-menu event: the menu the first opened is still up.
    if (QApplication::activePopupWidget()) return;
    const QModelIndex current = currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        scrollTo(current);
        at = visualRect(current).center();
    }
    emit rightClick(1, activeCol(), activeRow(), viewport()->mapToGlobal(at));
}

// ---- headers -------------------------------------------------------------

void ReportGrid::headerPressed(Qt::Orientation orientation, int section) {
    // A press commits any open edit; Shift extends from the anchor only when it lies on the same
    // header.
    if (isEditing()) finishEdit(true);
    const bool extend = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && m_headerAnchor >= 0 &&
                        m_headerAnchorOrientation == orientation;
    if (!extend) {
        m_headerAnchor = section;
        m_headerAnchorOrientation = orientation;
    }
    // Pressing section 1, then Shift-pressing section 4, selects columns 2 to 5 through
    // headerEntered.
    headerEntered(orientation, section);
}

void ReportGrid::headerEntered(Qt::Orientation orientation, int section) {
    // Without an anchor (negative), or on the other header, dragging over sections selects
    // nothing.
    if (m_headerAnchor < 0 || m_headerAnchorOrientation != orientation) return;
    if (orientation == Qt::Horizontal)
        selectColumns(m_headerAnchor + 1, section + 1);
    else
        selectRows(m_headerAnchor + 1, section + 1);
}

bool ReportGrid::fetchTip(int col, int row, const QPoint& globalPos) {
    int multiLine = 0;
    int tipWidth = 0;
    QString tipText;
    bool showTip = false;
    // A textTipFetch handler fills in text, width, whether it spans lines and whether to show it;
    // an empty text shows no tip.
    emit textTipFetch(col, row, multiLine, tipWidth, tipText, showTip);
    if (!showTip || tipText.isEmpty()) return false;
    QString shown = tipText;
    if (multiLine) {
        // Rich text wraps at word boundaries.
        const QString width = tipWidth > 0 ? QStringLiteral(" width='%1'").arg(tipWidth) : QString();
        // The text is escaped and its line breaks become <br>, so "a<b\nc" shows as a, <, b on one
        // line and c on the next.
        shown = QStringLiteral("<table%1><tr><td>").arg(width) + tipText.toHtmlEscaped().replace(u'\n', "<br>") +
                QStringLiteral("</td></tr></table>");
    }
    QToolTip::showText(globalPos, shown, this);
    return true;
}

bool ReportGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Off the cells or without a tip, any shown tip is hidden; the event is always taken.
        if (!index.isValid() || !fetchTip(index.column() + 1, index.row() + 1, help->globalPos())) QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool ReportGrid::eventFilter(QObject* watched, QEvent* event) {
    const bool columnHeader = watched == horizontalHeader()->viewport();
    const bool rowHeader = watched == verticalHeader()->viewport();
    if (!columnHeader && !rowHeader) return QTableView::eventFilter(watched, event);
    QHeaderView* header = columnHeader ? horizontalHeader() : verticalHeader();
    // Maps a position to a 1-based column on the column header or a 1-based row on the row header,
    // the other coordinate 0; false between or past the sections.
    auto place = [&](const QPoint& pos, int& col, int& row) {
        const int section = header->logicalIndexAt(pos);
        col = columnHeader ? section + 1 : 0;
        row = columnHeader ? 0 : section + 1;
        return section >= 0;
    };
    int col = 0;
    int row = 0;
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!place(help->pos(), col, row) || !fetchTip(col, row, help->globalPos())) QToolTip::hideText();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        if (!place(mouse->position().toPoint(), col, row)) col = row = -1;
        // A right click on a header reports (column, 0) or (0, row), with -1 off the sections, and
        // is swallowed.
        emit rightClick(1, columnHeader ? col : 0, columnHeader ? 0 : row, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Returns false so the header still handles the release after the click is sent.
        if (mouse->button() == Qt::LeftButton && place(mouse->position().toPoint(), col, row)) emit click(col, row);
        return false;
    }
    // The right click was reported on press, so no context menu follows it.
    case QEvent::ContextMenu: event->accept(); return true;
    default: return false;
    }
}

// ---- repaint, clipboard, printing ---------------------------------------

void ReportGrid::setRepaintSuspended(bool suspended) {
    // Updates are switched off on the cells and on both headers; switching back on repaints all
    // three.
    if (suspended == m_repaintSuspended) return;
    m_repaintSuspended = suspended;
    viewport()->setUpdatesEnabled(!suspended);
    horizontalHeader()->viewport()->setUpdatesEnabled(!suspended);
    verticalHeader()->viewport()->setUpdatesEnabled(!suspended);
    if (!suspended) refresh();
}

void ReportGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // The upper header's texts follow the part of their span in view.
    if (dx != 0 && m_header->hasUpperRow()) m_header->viewport()->update();
}

void ReportGrid::refresh() {
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void ReportGrid::clipboardCopy() {
    // The edit is committed first so the text just typed is copied; only the first block is
    // copied, with 0-based inclusive corners.
    if (isEditing()) finishEdit(true);
    const GridBlock block = firstSelectedBlock();
    if (block.isEmpty()) return;
    QGuiApplication::clipboard()->setText(
        GridClipboard::blockText(*m_model, block.row1 - 1, block.col1 - 1, block.row2 - 1, block.col2 - 1));
}

void ReportGrid::clipboardCut() {
    if (isEditing()) finishEdit(true);
    const GridBlock block = firstSelectedBlock();
    if (block.isEmpty()) return;
    // The text is on the clipboard before the cells are cleared, under a HeardChange scope in
    // clearBlock.
    clipboardCopy();
    clearBlock(block);
}

int ReportGrid::clipboardPaste() {
    // The left-out counts are thrown away; the number of rows pasted is returned.
    qint64 fields = 0, rows = 0;
    return clipboardPaste(fields, rows);
}

int ReportGrid::clipboardPaste(qint64& fieldsLeftOut, qint64& rowsLeftOut) {
    const PasteOutcome outcome = paste(QGuiApplication::clipboard()->text());
    fieldsLeftOut = outcome.fieldsLeftOut;
    rowsLeftOut = outcome.rowsLeftOut;
    return outcome.rows;
}

// Pastes from the active cell, or the top left without one, growing the rows to fit; all writes
// run inside one GridModel::BulkUpdate. Fields past the last column are counted as left out when
// not blank: with 4 columns pasted from column index 2, room is 2, so a row of 5 fields with its
// last three filled leaves 3 out and counts 1 row.
ReportGrid::PasteOutcome ReportGrid::paste(const QString& text) {
    constexpr int kNamed = 5;
    PasteOutcome outcome;
    const int rows = GridClipboard::rowCount(text);
    // Text with no rows pastes nothing and leaves an open edit alone.
    if (rows == 0) return outcome;
    if (isEditing()) finishEdit(true);
    const QModelIndex current = currentIndex();
    const int firstRow = current.isValid() ? current.row() : 0;
    const int firstCol = current.isValid() ? current.column() : 0;
    GridModel::BulkUpdate bulk(*m_model);
    if (m_model->rows() < firstRow + rows) m_model->setRows(firstRow + rows);
    GridClipboard::Rows reader(text);
    QVarLengthArray<QStringView, 32> cells;
    const qsizetype room = std::max(m_model->columnCount() - firstCol, 0);
    // Tick boxes among the columns pasted into: only a text that means a
    // tick or none goes into one.
    QList<int> ticks;
    for (int c = firstCol; c < m_model->columnCount(); ++c)
        if (m_model->column(c).type.kind == CellType::Check) ticks << c;
    // The text a tick box keeps, while its row is written: the views into
    // it stay valid as the list grows, since a string's text never moves.
    QList<QString> was;
    for (int r = firstRow; reader.next(cells); ++r) {
        was.clear();
        for (int c : ticks) {
            const qsizetype i = c - firstCol;
            // Tick columns ascend, so once one lies past this row's fields all later ones do.
            if (i >= cells.size()) break;
            const QStringView mark = Vezedad::trimBlanks(cells[i]);
            // A blank, "0" or "1" goes in trimmed; any other text is counted, the last such column
            // is remembered 1-based, at most five are named with their 1-based row, and the cell
            // keeps its old text.
            if (mark.isEmpty() || mark == u"0" || mark == u"1") {
                cells[i] = mark;
                continue;
            }
            ++outcome.notTicks;
            outcome.notTickColumn = c + 1;
            if (outcome.notTicksNamed.size() < kNamed) outcome.notTicksNamed.append({r + 1, cells[i].toString()});
            was.append(m_model->text(r, c));
            cells[i] = was.last();
        }
        m_model->setCells(r, firstCol, cells.data(), cells.size());
        qint64 leftOut = 0;
        for (qsizetype i = room; i < cells.size(); ++i)
            if (!Vezedad::trimBlanks(cells[i]).isEmpty()) ++leftOut;
        outcome.fieldsLeftOut += leftOut;
        outcome.rowsLeftOut += leftOut > 0 ? 1 : 0;
    }
    // The count is the clipboard's rows, including rows whose fields were left out.
    outcome.rows = rows;
    return outcome;
}

GridBlock ReportGrid::printedCells() const {
    // A print block is clamped to the grid: {0, 3, 9, 50} on 4 columns and 20 rows gives {1, 3, 4,
    // 20}; any other range prints the whole grid.
    if (m_printRange == PrintRange::Block) {
        GridBlock block = m_printBlock;
        block.col1 = std::max(block.col1, 1);
        block.row1 = std::max(block.row1, 1);
        block.col2 = std::min(block.col2, columnCount());
        block.row2 = std::min(block.row2, rowCount());
        return block;
    }
    return GridBlock{1, 1, columnCount(), rowCount()};
}

} // namespace Dazozuvi
