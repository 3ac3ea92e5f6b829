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
    // What changed: input between what it shares with the text before at
    // its start and at its end.
    const QStringView before(m_before);
    const qsizetype common = std::min(before.size(), input.size());
    qsizetype first = 0;
    while (first < common && before[first] == input[first]) ++first;
    qsizetype tail = 0;
    while (tail < common - first && before[before.size() - 1 - tail] == input[input.size() - 1 - tail]) ++tail;
    qsizetype last = input.size() - tail; // the change is input[first, last)

    QString message;
    for (qsizetype i = first; i < last && message.isEmpty(); ++i) message = refusedCharacterMessage(input, i);
    if (!message.isEmpty()) {
        QString kept;
        kept.reserve(input.size());
        kept.append(QStringView(input).first(first));
        int newPos = pos;
        for (qsizetype i = first; i < last; ++i) {
            if (refusedCharacterMessage(input, i).isEmpty()) {
                kept.append(input[i]);
            } else if (i < pos) {
                --newPos;
            }
        }
        const qsizetype keptChange = kept.size() - first;
        kept.append(QStringView(input).sliced(last));
        input = kept;
        pos = newPos;
        last = first + keptChange;
        if (m_onRefused) m_onRefused(message);
    }
    const State whole = checkType(m_type, input);
    if (whole != Invalid || checkType(m_type, before) != Invalid) return whole;
    // The rule refused the text before the change: the change is judged by
    // its own characters, so that the rest of the text is kept as it was.
    return checkType(m_type, QStringView(input).sliced(first, last - first)) == Invalid ? Invalid : Intermediate;
}

} // namespace Dazozuvi
