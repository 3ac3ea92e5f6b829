#pragma once
#include "grid/GridTypes.h"

#include <QSet>
#include <QValidator>

#include <functional>
#include <utility>

namespace Dazozuvi {

// Whether a character may be typed into a cell. "|" separates the fields of a
// report file, TAB, CR and LF would split its records, and a character that
// Windows-1252 cannot hold could not be saved. Returns the short message for
// the user, or an empty text when the character at index is fine.
QString refusedCharacterMessage(QStringView text, qsizetype index);

// Restricts what is typed into a cell's editor: refuses a change that brings
// in a refused character (telling onRefused why once the change is done,
// never from inside validate) and holds the column type's rules.
// Text already in a cell is never judged: only what the user changes is.
// The filter compares each new text with the text the editor showed before
// it (given by shown, connected to the editor's textChanged): the characters
// that came in are judged, and a character the editor already showed (a TAB
// in a stored name) stays, wherever the user types. A text the type's rule
// refused before the change (a stored or pasted "12203-1234" in a column of
// five digits) takes a change whose own characters the rule allows.
class CellInputFilter : public QValidator {
    Q_OBJECT

public:
    CellInputFilter(const CellType& type, std::function<void(const QString&)> onRefused, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The text the editor shows now, the one the next change is judged from.
    void shown(const QString& text);

    // The column type's rule alone, without the refused characters.
    static State checkType(const CellType& type, QStringView input);

private:
    CellType m_type;
    std::function<void(const QString&)> m_onRefused;
    QString m_before;
    // Every text the editor has shown in this edit.
    using HeldKey = std::pair<qsizetype, size_t>;
    static HeldKey heldKey(const QString& text);
    QSet<HeldKey> m_held;
};

} // namespace Dazozuvi
