#pragma once
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace Dazozuvi {

class GridModel;

// Grid cells as clipboard text: cells separated by TAB, each row ended by
// CR LF. Reading ends a row at CR LF, LF or a lone CR (the line ends of
// every system, as the report files are read); a last row without a line
// end still counts, an empty text holds no rows. Empty lines at the end of a
// text are not rows: one line end at the end ends the last row.
namespace GridClipboard {

// Rows row1 .. row2 and columns col1 .. col2 of a model (0-based, inclusive).
QString blockText(const GridModel& model, int row1, int col1, int row2, int col2);

// The number of rows a clipboard text holds: its line ends, plus one when it
// does not end with one.
int rowCount(QStringView text);

// Whether a clipboard text holds more than one cell: a TAB, or a line end
// before its end. A single line ending in a line end is one cell.
bool holdsBlock(QStringView text);

// A text of one cell without the line end at its end.
QStringView withoutLineEnd(QStringView text);

// Reads a clipboard text row by row; the cells are views into the text.
class Rows {
public:
    explicit Rows(QStringView text);
    bool next(QVarLengthArray<QStringView, 32>& cells);

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace GridClipboard

} // namespace Dazozuvi
