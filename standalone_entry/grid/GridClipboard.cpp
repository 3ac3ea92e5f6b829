#include "grid/GridClipboard.h"

#include "grid/GridModel.h"

namespace Dazozuvi::GridClipboard {

QString blockText(const GridModel& model, int row1, int col1, int row2, int col2) {
    QString out;
    for (int r = row1; r <= row2; ++r) {
        for (int c = col1; c <= col2; ++c) {
            if (c > col1) out += QLatin1Char('\t');
            out += model.text(r, c);
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

namespace {

// Where the line end at or after from starts (the text's size when there is
// none), and where the text after it starts.
qsizetype lineEnd(QStringView text, qsizetype from, qsizetype& next) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        if (p[i] == u'\n') {
            next = i + 1;
            return i;
        }
        if (p[i] == u'\r') {
            next = i + 1 < n && p[i + 1] == u'\n' ? i + 2 : i + 1;
            return i;
        }
    }
    next = n;
    return n;
}

// The part of a clipboard text that holds its rows: up to the line end of
// its last line that holds anything. Programs that copy a row with a line
// end after it and an empty line besides mean no empty row below it, which
// would clear the cells it lands on. A text of nothing but line ends is one
// empty row, as a copied empty cell is.
QStringView rowsPart(QStringView text) {
    qsizetype last = text.size() - 1;
    while (last >= 0 && (text[last] == u'\n' || text[last] == u'\r')) --last;
    qsizetype next = 0;
    lineEnd(text, last + 1, next);
    return text.first(next);
}

} // namespace

int rowCount(QStringView text) {
    text = rowsPart(text);
    int rows = 0;
    for (qsizetype at = 0; at < text.size(); ++rows) lineEnd(text, at, at);
    return rows;
}

bool holdsBlock(QStringView text) { return text.contains(QLatin1Char('\t')) || rowCount(text) > 1; }

QStringView withoutLineEnd(QStringView text) {
    text = rowsPart(text);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

Rows::Rows(QStringView text) : m_text(rowsPart(text)) {}

bool Rows::next(QVarLengthArray<QStringView, 32>& cells) {
    cells.clear();
    if (m_pos >= m_text.size()) return false;
    qsizetype next = 0;
    const qsizetype end = lineEnd(m_text, m_pos, next);
    QStringView line = m_text.sliced(m_pos, end - m_pos);
    m_pos = next;
    for (;;) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) break;
        cells.append(line.first(tab));
        line = line.sliced(tab + 1);
    }
    cells.append(line);
    return true;
}

} // namespace Dazozuvi::GridClipboard
