/*
 * Gives an applicator its fields, in three ways. The setters pass each value through the shared
 * validator. LoadFromIdentity copies the filer's own details. LoadLine cuts one Form 26A line and
 * stores its fields unchecked. Cutting has two entry points: CutLine on decoded text with any
 * separator, and CutLine on ASCII bytes with a one-byte separator. Both hand the shared cut
 * template a callback that finds the next separator. RecordOf, FieldsOf and StartsWithIndicator
 * decide where a line's record starts and which layout a reader applies before cutting.
 */
#include "applicators/Applicator.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/validation/Validator.h"

#include <QStringList>

namespace Dazozuvi {

namespace {

// Stores the validator's form of the value when it passes; keeps the old
// value otherwise.
void setChecked(QString& field, qint32 fieldId, const QString& value) {
    const Vezedad::ValidationResultPtr result = Vezedad::Globals::Validator().ValidateField(fieldId, value, 0);
    if (result->IsValid()) field = result->Value();
}

} // namespace

void Applicator::setBusinessRegNumber(const QString& strValue) {
    setChecked(m_businessRegNumber, Vezedad::zrfBusinessRegNum, strValue);
}

void Applicator::setCertificationID(const QString& strValue) {
    setChecked(m_certificationId, Vezedad::zrfCertificationId, strValue);
}

void Applicator::setFirstName(const QString& strValue) { setChecked(m_firstName, Vezedad::zrfFirstName, strValue); }

void Applicator::setLastName(const QString& strValue) { setChecked(m_lastName, Vezedad::zrfLastName, strValue); }

QString Applicator::FullName() const {
    const QString first = m_firstName.trimmed();
    const QString last = m_lastName.trimmed();
    if (first.isEmpty()) return last;
    if (last.isEmpty()) return first;
    return first + QLatin1Char(' ') + last;
}

void Applicator::LoadFromIdentity() {
    const Vezedad::IdentityPtr identity = Vezedad::Globals::ZelReport().Identity();
    m_certificationId = identity->CertificationId();
    // The first element becomes the last name and the final one the first name; with a single
    // element both names take the same text.
    const QStringList names = Vezedad::Utilities::NameArray(identity->ApplicatorName());
    m_lastName = names.first().trimmed();
    m_firstName = names.last().trimmed();
    m_businessRegNumber = identity->BusRegNumber();
    // The filer always counts as having made applications.
    m_appsDone = true;
}

namespace {

// The fields as Utilities::ParseString cuts them: a line that ends in the
// separator has no empty field after it. next(from) finds the separator.
template <class View, class Next>
ApplicatorFields cut(View line, qsizetype separatorSize, bool closed, bool fiveColumns, Next&& next) {
    ApplicatorFields fields;
    const qsizetype expected = fiveColumns ? 5 : 4;
    qsizetype from = 0;
    // Takes at most five fields with the indicator column and four without, so given never exceeds
    // four.
    for (qsizetype i = 0; i < expected; ++i) {
        const qsizetype at = next(from);
        // Past the last separator only a line that does not end in one has a
        // field.
        if (at < 0 && closed) break;
        const View field = line.mid(from, (at < 0 ? line.size() : at) - from);
        if (fiveColumns && i == 0) {
            // Only an indicator of exactly "0" means applications were made; "00", "3" or an empty
            // field all leave appsDone false.
            fields.appsDone = field.size() == 1 && field.front() == u'0';
            fields.hasIndicator = true;
            fields.indicator = field;
        } else {
            fields.texts[size_t(fields.given++)] = field;
            if (!field.isEmpty() && (field.front() == u' ' || field.back() == u' ')) fields.blanks = true;
        }
        if (at < 0) return fields;
        from = at + separatorSize;
    }
    // Whatever follows the layout's last field: more fields, dropped unless
    // they hold nothing but blanks.
    for (qsizetype i = from; i < line.size();) {
        // next(i) == i means a separator starts at i. Blanks and separators are stepped over, and
        // the first other character marks text beyond the layout, as "E" does in "A|B|C|D|E" read
        // in four columns.
        if (line[i] == u' ') {
            ++i;
        } else if (next(i) == i) {
            i += separatorSize;
        } else {
            fields.beyond = true;
            break;
        }
    }
    return fields;
}

} // namespace

ApplicatorFields Applicator::CutLine(QStringView line, QStringView separator, bool fiveColumns) {
    // An empty separator is "|".
    if (separator.isEmpty()) separator = u"|";
    // Fields are short: a one-character separator is looked for in place.
    const char16_t bar = separator.size() == 1 ? separator.front().unicode() : 0;
    // Scans the UTF-16 units directly for a one-character separator; a longer separator falls back
    // to indexOf.
    const char16_t* const text = reinterpret_cast<const char16_t*>(line.utf16());
    ApplicatorFields fields =
        cut(line, separator.size(), line.endsWith(separator), fiveColumns, [&](qsizetype from) -> qsizetype {
            if (!bar) return line.indexOf(separator, from);
            for (qsizetype i = from; i < line.size(); ++i)
                if (text[i] == bar) return i;
            return -1;
        });
    // Judged on the whole line's record, not the cut part. With the indicator column the first
    // field already is the indicator, so the flag stays false.
    fields.indicatorFirst = !fiveColumns && StartsWithIndicator(RecordOf(line), separator);
    return fields;
}

ApplicatorFields Applicator::CutLine(QLatin1StringView line, char separator, bool fiveColumns) {
    const char* const text = line.data();
    const bool closed = !line.isEmpty() && text[line.size() - 1] == separator;
    ApplicatorFields fields = cut(line, 1, closed, fiveColumns, [&](qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < line.size(); ++i)
            if (text[i] == separator) return i;
        return -1;
    });
    fields.indicatorFirst = !fiveColumns && StartsWithIndicator(RecordOf(line), separator);
    return fields;
}

QStringView Applicator::RecordOf(QStringView line) {
    // U+FEFF, or the three characters Windows-1252 makes of its UTF-8 bytes.
    static constexpr char16_t kMarkAsRead[] = {0x00EF, 0x00BB, 0x00BF};
    const QStringView markAsRead(kMarkAsRead, 3);
    for (;;) {
        if (line.startsWith(u' ') || line.startsWith(QChar(0xFEFF)))
            line = line.sliced(1);
        else if (line.startsWith(markAsRead))
            line = line.sliced(3);
        else
            return line;
    }
}

QLatin1StringView Applicator::RecordOf(QLatin1StringView line) {
    while (line.startsWith(u' ')) line = line.sliced(1);
    return line;
}

namespace {
template <class View> View blanksKept(View line, View record) {
    qsizetype start = line.size() - record.size();
    while (start > 0 && QChar(line[start - 1]) == u' ') --start;
    return line.sliced(start);
}
} // namespace

QStringView Applicator::FieldsOf(QStringView line, bool fiveColumns) {
    const QStringView record = RecordOf(line);
    return fiveColumns || record.isEmpty() ? record : blanksKept(line, record);
}

QLatin1StringView Applicator::FieldsOf(QLatin1StringView line, bool fiveColumns) {
    const QLatin1StringView record = RecordOf(line);
    return fiveColumns || record.isEmpty() ? record : blanksKept(line, record);
}

bool Applicator::StartsWithIndicator(QStringView record, QStringView separator) {
    // With an empty separator, startsWith always succeeds, so any leading digit counts.
    return !record.isEmpty() && record.front() >= u'0' && record.front() <= u'9' &&
           record.sliced(1).startsWith(separator);
}

bool Applicator::StartsWithIndicator(QLatin1StringView record, char separator) {
    const char* const text = record.data();
    return record.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] == separator;
}

void Applicator::LoadFields(const ApplicatorFields& fields) {
    m_appsDone = fields.appsDone;
    // Same order as the cut fields. Properties past given keep their old values, which is how
    // missing trailing fields leave things as they were.
    QString* const properties[] = {&m_certificationId, &m_businessRegNumber, &m_firstName, &m_lastName};
    for (int i = 0; i < fields.given; ++i) *properties[i] = fields.texts[size_t(i)].toString();
}

void Applicator::LoadLine(const QString& strLine, const QString& strSep, bool blnFiveColumns) {
    // The cut fields are views into strLine, which lives through the whole call, so LoadFields
    // copies them while they are still valid.
    Vezedad::trapArrow(QStringLiteral("Dazozuvi::Applicator.LoadLine"),
                       [&] { LoadFields(CutLine(strLine, strSep, blnFiveColumns)); });
}

} // namespace Dazozuvi
