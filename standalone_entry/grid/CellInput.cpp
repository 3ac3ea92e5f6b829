#include "grid/CellInput.h"

#include "Vezedad/reportfile/ReportFile.h"

#include <algorithm>
#include <cmath>

namespace Dazozuvi {

QString refusedCharacterMessage(QStringView text, qsizetype index) {
    if (text[index] == u'\t')
        return QStringLiteral("A cell holds one line of text: tabs and line breaks cannot be typed in it.");
    const qsizetype length = text[index].isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    const QString why = Vezedad::ReportFile::refusal(text.sliced(index, length), QStringLiteral("What was typed"));
    return why.isEmpty() ? why : why + QLatin1Char('.');
}

CellInputFilter::CellInputFilter(const CellType& type, std::function<void(const QString&)> onRefused, QObject* parent)
    : QValidator(parent), m_type(type), m_onRefused(std::move(onRefused)) {}

QValidator::State CellInputFilter::checkType(const CellType& type, QStringView input) {
    switch (type.kind) {
    case CellType::Text:
    case CellType::List:
    case CellType::Check: return Acceptable;
    case CellType::Digits:
        for (QChar c : input)
            if (c < u'0' || c > u'9') return Invalid;
        return Acceptable;
    case CellType::Date:
        for (QChar c : input)
            if (!((c >= u'0' && c <= u'9') || c == u'/' || c == u'-' || c == u'.' || c == u' ')) return Invalid;
        return Acceptable;
    case CellType::Number: {
        qsizetype i = 0;
        if (i < input.size() && input[i] == u'-') {
            if (type.minimum >= 0) return Invalid;
            ++i;
        }
        int before = 0;
        int after = 0;
        bool point = false;
        for (; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'.') {
                if (point || type.decimals <= 0) return Invalid;
                point = true;
            } else if (c >= u'0' && c <= u'9') {
                (point ? after : before) += 1;
            } else {
                return Invalid;
            }
        }
        if (after > type.decimals) return Invalid;
        if (before + after == 0) return input.isEmpty() ? Acceptable : Intermediate;
        bool ok = false;
        const double value = input.toDouble(&ok);
        if (!ok) return Intermediate;
        // A value beyond the range cannot grow back into it by typing more.
        if (value > type.maximum && value >= 0) return Invalid;
        if (value < type.minimum && value < 0) return Invalid;
        return value < type.minimum ? Intermediate : Acceptable;
    }
    }
    return Acceptable;
}

QValidator::State CellInputFilter::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    // A text the editor held before in this edit (it comes back by undo or
    // redo) was judged when it came: it is taken again, without a word about
    // a key nobody pressed.
    if (m_held.contains(heldKey(input))) return checkType(m_type, input) == Invalid ? Intermediate : Acceptable;

    // What changed: input between what it shares with the text before at
    // its start and at its end.
    const QStringView before(m_before);
    const qsizetype common = std::min(before.size(), input.size());
    qsizetype first = 0;
    while (first < common && before[first] == input[first]) ++first;
    qsizetype tail = 0;
    while (tail < common - first && before[before.size() - 1 - tail] == input[input.size() - 1 - tail]) ++tail;
    const qsizetype last = input.size() - tail; // the change is input[first, last)

    QString message;
    for (qsizetype i = first; i < last && message.isEmpty(); ++i) message = refusedCharacterMessage(input, i);
    if (!message.isEmpty()) {
        // The whole change is refused, so that the editor stays as it was,
        // undo history and all; the user is told once the key is done.
        if (m_onRefused)
            QMetaObject::invokeMethod(
                const_cast<CellInputFilter*>(this), [told = m_onRefused, message] { told(message); },
                Qt::QueuedConnection);
        return Invalid;
    }
    const State whole = checkType(m_type, input);
    if (whole != Invalid || checkType(m_type, before) != Invalid) return whole;
    // The rule refused the text before the change: the change is judged by
    // its own characters, so that the rest of the text is kept as it was.
    return checkType(m_type, QStringView(input).sliced(first, last - first)) == Invalid ? Invalid : Intermediate;
}

void CellInputFilter::shown(const QString& text) {
    m_before = text;
    m_held.insert(heldKey(text));
}

CellInputFilter::HeldKey CellInputFilter::heldKey(const QString& text) {
    // The length and a hash: a long cell is not copied at every key.
    return {text.size(), qHash(text)};
}

} // namespace Dazozuvi
