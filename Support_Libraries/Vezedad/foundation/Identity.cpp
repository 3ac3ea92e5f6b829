#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/reportfile/ReportFile.h"
#include "Vezedad/ui/Ui.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

namespace Vezedad {

struct Identity::Field {
    qint32 id;
    QString Identity::*member;
    const char* suffix;
    bool emptyWithoutCheck; // the three numbers: an empty text is always taken
    bool emptyAccepted;     // the two names: a value reported as empty is taken
};

namespace {

const QString kSource = QStringLiteral("Vezedad::Identity");
const QString kEndMark = QStringLiteral("ENDOFIDENTITY");

// A value that would break the one-line, "|"-separated identity file, that
// a later read would change (double quotes are dropped then), that holds a
// control character (no one means to type one, and many the submission's
// XML cannot carry) or that could not be written in the file's code page is
// refused before any rule runs. A file may hold control characters all the
// same: they are kept, and CheckPropertyValue still tells them.
void refuseUnsafeText(const QString& value, const QString& fieldName, const QString& source) {
    QString problem = ReportFile::refusal(value, fieldName);
    const auto control =
        std::find_if(value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!problem.isEmpty())
        problem += QLatin1Char('.');
    else if (control != value.cend())
        problem = fieldName + QStringLiteral(" may not contain the control character U+%1.")
                                  .arg(QString::number(control->unicode(), 16).toUpper().rightJustified(4, u'0'));
    if (!problem.isEmpty())
        throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, valcInvalidValue), problem,
                        source);
}

// What the identity file's line keeps: everything but double quotes. A tab,
// DEL or a byte Windows-1252 leaves undefined stays in its field and goes
// back into the file as it came, although a user cannot type it; the
// submission refuses, naming the field, only what its XML cannot carry.
QString cleanedLine(const QString& line) {
    QString cleaned = line;
    cleaned.remove(QLatin1Char('"'));
    return cleaned;
}

// The positions of the identity file's line that a read keeps, and the
// property each fills, in the order ParseLine stores them.
struct Place {
    qsizetype position;
    qint32 property;
};
constexpr Place kPlaces[] = {{0, idBusinessName},          {1, idBusRegNumber}, {2, idCertificationId},
                             {3, idCommercialSalesPermit}, {4, idPhone},        {5, idContactName},
                             {11, idApplicatorName},       {12, idEmail}};

// The values a line (its double quotes gone) gives, as ParseLine stores
// them: a short line gives those before the first position it lacks.
QStringList keptValues(const QString& cleaned) {
    QStringList parts;
    Utilities::ParseString(parts, cleaned);
    QStringList values;
    for (const Place& place : kPlaces) {
        if (place.position >= parts.size()) break;
        values << (place.property == idApplicatorName ? Utilities::NameFirstLast(parts[place.position])
                                                      : parts[place.position]);
    }
    return values;
}

// The bytes a read judges the identity file by: the values the identity
// keeps (double quotes gone), each ended as the file ends a field, never the
// fields and lines it drops; a save (which writes only those) then reads
// back the same. Windows-1252 text, as a read first decodes every byte.
QByteArray keptBytes(const QStringList& values) {
    QByteArray bytes;
    for (const QString& value : values) {
        Cp1252::append(value, bytes);
        bytes += '|';
    }
    return bytes;
}

// The first line of a file that holds text, as its bytes, double quotes
// dropped, with its number and whether the file begins with the mark of
// UTF-8; none for a file without one. Raises as a read that fails: a file
// in UTF-16, a line longer than maxLength, or no text in that many bytes.
struct FirstLine {
    QByteArray bytes;
    qint64 number = 0;
    bool marked = false;
};
std::optional<FirstLine> firstTextLine(const QString& path, qsizetype maxLength) {
    ReportFile::LineReader reader(path, ReportFile::LineReader::Reading::Text);
    reader.whileGathering([&](qint64) { return reader.gathered() <= maxLength; });
    const auto fail = [&](const QString& why) {
        raiseRuntimeError(rtPathFileAccessError, QStringLiteral("FileSystemObject"),
                          path + QStringLiteral(" (") + why + QStringLiteral(")"));
    };
    const auto tooLong = [&] { fail(QStringLiteral("its first line is longer than %1 characters").arg(maxLength)); };
    qint64 passed = 0;
    ReportFile::LineReader::Line line;
    while (reader.next(line)) {
        if (line.bytes.size() > maxLength) tooLong();
        if (!ReportFile::isBlank(line.bytes)) {
            QByteArray bytes = line.bytes.toByteArray();
            bytes.removeIf([](char c) { return c == '"'; });
            return FirstLine{bytes, line.number, reader.decision().marked()};
        }
        passed += line.bytes.size() + 1;
        if (passed > maxLength) fail(QStringLiteral("no line of its first %1 characters holds text").arg(maxLength));
    }
    if (reader.stopped()) tooLong();
    return std::nullopt;
}

} // namespace

const Identity::Field* Identity::fieldOf(qint32 property) {
    static const Field fields[] = {
        {idApplicatorName, &Identity::m_applicatorName, ".ApplicatorName", false, true},
        {idBusinessName, &Identity::m_businessName, ".BusinessName", false, true},
        {idBusRegNumber, &Identity::m_busRegNumber, ".BusRegNum", true, false},
        {idCertificationId, &Identity::m_certificationId, ".CertificationId", true, false},
        {idCommercialSalesPermit, &Identity::m_salesPermitNumber, ".SalesPermitNumber", true, false},
        {idContactName, &Identity::m_contactName, ".ContactName", false, false},
        {idPhone, &Identity::m_phone, ".Phone", false, false},
        {idEmail, &Identity::m_email, ".Email", false, false},
    };
    for (const Field& f : fields)
        if (f.id == property) return &f;
    return nullptr;
}

Identity::Identity() { modGlobals::requireFactory(QStringLiteral("Identity")); }

Identity::~Identity() = default;

void Identity::checkField(const Field& field, const QString& value) const {
    if (field.emptyWithoutCheck && value.isEmpty()) return;
    const QString source = kSource + QLatin1String(field.suffix);
    refuseUnsafeText(value, GetPropertyName(field.id), source);
    const ValidationResultPtr check = Globals::Validator().ValidateField(field.id, value, 0);
    const bool accepted = check->IsValid() || (field.emptyAccepted && check->Code() == valcEmpty);
    if (!accepted)
        throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, check->Severity(), check->Code()),
                        check->Message(), source);
    // A value that would keep the identity file from giving the identity
    // back; what the file gave already is told at the save. A clone never
    // writes the file.
    if (const QString why = m_canSave ? lineProblem(lineWith(field, value)) : QString();
        !why.isEmpty() && lineProblem(ToLine()).isEmpty())
        throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, valcInvalidValue), why, source);
}

const Identity::Field& Identity::knownField(qint32 property, const QString& procedure) {
    if (const Field* field = fieldOf(property)) return *field;
    throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetUsage, kvesSerious, errInvalidProcedureCall),
                    QStringLiteral("Unrecognized value (") + QString::number(property) +
                        QStringLiteral(") for Property parameter"),
                    kSource + procedure);
}

void Identity::setField(const Field& field, const QString& value) {
    QString& stored = this->*field.member;
    if (stored == value) return;
    checkField(field, value);
    stored = value;
    m_changed = true;
    NotifyChange(field.id, value);
}

void Identity::setApplicatorName(const QString& value) { setField(*fieldOf(idApplicatorName), value); }
void Identity::setBusinessName(const QString& value) { setField(*fieldOf(idBusinessName), value); }
void Identity::setBusRegNumber(const QString& value) { setField(*fieldOf(idBusRegNumber), value); }
void Identity::setCertificationId(const QString& value) { setField(*fieldOf(idCertificationId), value); }
void Identity::setContactName(const QString& value) { setField(*fieldOf(idContactName), value); }
void Identity::setEmail(const QString& value) { setField(*fieldOf(idEmail), value); }
void Identity::setPhone(const QString& value) { setField(*fieldOf(idPhone), value); }
void Identity::setSalesPermitNumber(const QString& value) { setField(*fieldOf(idCommercialSalesPermit), value); }

void Identity::NotifyChange(qint32 property, const QString& value) {
    Q_EMIT PropertyChanged(property, value);
    if (m_canSave && m_owner) m_owner->RaisePropertyChanged(GetPropertyName(property), value);
}

IdentityPtr Identity::Clone() const {
    return trapArrow(kSource + QStringLiteral(".Clone"), [&] {
        IdentityPtr copy = modGlobals::New_Identity();
        copy->CopyRecord(*this);
        copy->m_owner = m_owner;
        return copy;
    });
}

void Identity::CopyRecord(const Identity& other) {
    m_applicatorName = other.m_applicatorName;
    m_businessName = other.m_businessName;
    m_busRegNumber = other.m_busRegNumber;
    m_certificationId = other.m_certificationId;
    m_contactName = other.m_contactName;
    m_email = other.m_email;
    m_phone = other.m_phone;
    m_salesPermitNumber = other.m_salesPermitNumber;
}

QString Identity::GetPropertyName(qint32 property) const {
    if (property == idAll) return QStringLiteral("All");
    return Globals::Validator().FieldName(property);
}

QString Identity::GetPropertyValue(qint32 property) const {
    if (property == idAll) return ToLine();
    if (const Field* field = fieldOf(property)) return this->*field->member;
    return QString();
}

void Identity::SetPropertyValue(qint32 property, QString& newValue) {
    if (property == idAll) {
        newValue = cleanedLine(newValue);
        ParseLine(newValue);
        m_changed = true;
        return;
    }
    setField(knownField(property, QStringLiteral(".SetPropertyValue")), newValue);
}

void Identity::CheckPropertyValue(qint32 property, const QString& value) const {
    checkField(knownField(property, QStringLiteral(".CheckPropertyValue")), value);
}

void Identity::TakeEnteredValue(qint32 property, const QString& value) {
    const Field& field = knownField(property, QStringLiteral(".TakeEnteredValue"));
    QString& stored = this->*field.member;
    if (stored == value) return;
    // What the entry adds to the field: a character the field held already
    // (a tab read from the file) stays where it is as the user types around it.
    QHash<QChar, qsizetype> held;
    for (const QChar c : stored) ++held[c];
    QString added;
    for (const QChar c : value)
        if (held.value(c) > 0)
            --held[c];
        else
            added += c;
    const QString source = kSource + QLatin1String(field.suffix);
    refuseUnsafeText(added, GetPropertyName(field.id), source);
    // A value the identity file would give back as other text is refused
    // as it comes, not at the save that would meet it; what the file gave
    // already is told at that save. A read puts a name written "last,
    // first" first name first: typed so, it would come back otherwise.
    QString why = lineProblem(lineWith(field, value));
    if (!why.isEmpty() && !lineProblem(ToLine()).isEmpty()) why.clear();
    if (why.isEmpty() && field.id == idApplicatorName && value.contains(QLatin1Char(',')))
        why = GetPropertyName(idApplicatorName) +
              QStringLiteral(" may not hold a comma: a read of the identity file takes \"%1\" for last name, first "
                             "name and gives it back as \"%2\". Write the name first name first, without a comma.")
                  .arg(value, Utilities::NameFirstLast(value));
    if (!why.isEmpty())
        throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, valcInvalidValue), why, source);
    stored = value;
    m_changed = true;
    NotifyChange(field.id, value);
}

void Identity::SetPropertyValue(qint32 property, const QString& newValue) {
    QString copy = newValue;
    SetPropertyValue(property, copy);
}

QString Identity::ToLine() const { return lineWith(*fieldOf(idBusinessName), m_businessName); }

void Identity::ParseLine(const QString& line) {
    const QString cleaned = cleanedLine(line);
    QStringList parts;
    QString delimiter = Globals::DefaultDelimiter();
    Utilities::ParseString(parts, cleaned, delimiter);
    // A short line stops at the first position it lacks: what was read so far
    // stays, and nothing is announced.
    const struct {
        qsizetype position;
        QString Identity::*member;
    } places[] = {{0, &Identity::m_businessName},    {1, &Identity::m_busRegNumber},
                  {2, &Identity::m_certificationId}, {3, &Identity::m_salesPermitNumber},
                  {4, &Identity::m_phone},           {5, &Identity::m_contactName},
                  {11, &Identity::m_applicatorName}, {12, &Identity::m_email}};
    for (const auto& place : places) {
        if (place.position >= parts.size()) return;
        QString value = parts[place.position];
        if (place.member == &Identity::m_applicatorName) value = Utilities::NameFirstLast(value);
        this->*place.member = value;
    }
    Q_EMIT PropertyChanged(idAll, cleaned);
}

QString Identity::lineProblem(const QString& line) const {
    QByteArray bytes;
    if (!Cp1252::append(line, bytes)) return QString(); // refused where it is encoded, naming the character
    if (bytes.size() > MaxLineLength)
        return QStringLiteral("Its line in the identity file would be %1 characters long, and a read takes no line "
                              "longer than %2 (the registration, permit and certification numbers are written "
                              "twice): shorten the longest of them.")
            .arg(bytes.size())
            .arg(MaxLineLength);
    // A file's first bytes may mark it as other text: a read would drop a
    // UTF-8 mark and refuse a UTF-16 one.
    const QString name = GetPropertyName(idBusinessName);
    if (ReportFile::byteOrderMark(bytes) > 0)
        return name + QStringLiteral(" begins with \"%1\", the mark of UTF-8 text at the start of a file, which a "
                                     "read of the identity file would drop: change the start of it.")
                          .arg(line.left(3));
    try {
        ReportFile::refuseUtf16(QByteArrayView(bytes).first(qMin(bytes.size(), ReportFile::kUtf16Look)), QString());
    } catch (const ErrorInfo&) {
        return name + QStringLiteral(" begins with \"%1\", which at the start of a file marks it as UTF-16 text, so "
                                     "the identity file could not be read again: change the start of it.")
                          .arg(line.left(2));
    }
    // A read decides on the values it keeps, as it finds them in the line.
    QString cleaned = line;
    cleaned.remove(QLatin1Char('"'));
    const QStringList values = keptValues(cleaned);
    ReportFile::Decision decision;
    const ReportFile::LineKind kind = ReportFile::kindOf(keptBytes(values));
    decision.add(kind);
    if (decision.readAs(kind) != ReportFile::Encoding::Utf8) return QString();
    // The value that a read would change.
    for (qsizetype i = 0; i < values.size(); ++i)
        if (ReportFile::kindOf(keptBytes({values[i]})) != ReportFile::LineKind::Ascii)
            return ReportFile::misreadRefusal(values[i], GetPropertyName(kPlaces[i].property)) +
                   QStringLiteral(": change it.");
    return QString();
}

QString Identity::lineWith(const Field& field, const QString& value) const {
    // The line as ToLine builds it, with the one field changed.
    const auto of = [&](const QString Identity::*member) -> const QString& {
        return member == field.member ? value : this->*member;
    };
    const QString d = Globals::DefaultDelimiter();
    const QString fields[] = {of(&Identity::m_businessName),
                              of(&Identity::m_busRegNumber),
                              of(&Identity::m_certificationId),
                              of(&Identity::m_salesPermitNumber),
                              of(&Identity::m_phone),
                              of(&Identity::m_contactName),
                              QString(),
                              QString(),
                              QString(),
                              QString(),
                              of(&Identity::m_busRegNumber) + of(&Identity::m_salesPermitNumber) +
                                  of(&Identity::m_certificationId),
                              of(&Identity::m_applicatorName),
                              of(&Identity::m_email),
                              kEndMark};
    QString line;
    for (const QString& f : fields) line += f + d;
    return line;
}

bool Identity::resolvePath(QString& strPath, QString& strFile) const {
    if (strFile.isEmpty()) strFile = Globals::IdentityFileName();
    if (strPath.isEmpty()) {
        if (!m_owner) return false;
        strPath = m_owner->ReportPath();
    }
    return true;
}

namespace {
QString absolutePath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
} // namespace

bool Identity::Read(QString& strPath, QString& strFile) {
    QString path;
    try {
        if (!resolvePath(strPath, strFile)) return false;
        FileSystemObject& fso = Globals::FSO();
        path = absolutePath(fso.BuildPath(strPath, strFile));
        m_unread.removeIf([&](const Unread& u) { return u.path == path; });
        m_known.remove(path);
        m_readNotice.clear();
        if (!fso.FileExists(path)) {
            // Another copy may make it before this identity is saved there.
            m_known.insert(path, ReportFile::FileStamp());
            return false;
        }
        // Stamped before it is read: a change that comes in between then
        // makes the next save ask, rather than pass unseen.
        m_known.insert(path, ReportFile::FileStamp::of(path));
        const std::optional<FirstLine> first = firstTextLine(path, MaxLineLength);
        if (!first) return false;
        // The one rule of the encodings, on the values the identity keeps.
        const QByteArray kept = keptBytes(keptValues(Cp1252::decode(first->bytes)));
        ReportFile::Decision decision;
        if (first->marked) decision.setMarked();
        char32_t foreign = 0;
        const ReportFile::LineKind kind = ReportFile::kindOf(kept, &foreign);
        decision.add(kind);
        QString line;
        ReportFile::decode(first->bytes, line, decision.readAs(kind));
        ParseLine(line);
        m_changed = false;
        ReportFile::EncodingNotes notes;
        notes.add(first->number, kind, foreign, kept);
        const QString told =
            notes.text(decision, QStringLiteral("Identity files"),
                       QStringLiteral("the next save of the identity (also the one when the report year changes or "
                                      "the program ends)"));
        if (!told.isEmpty())
            m_readNotice =
                QStringLiteral("The identity file ") + QDir::toNativeSeparators(path) + QStringLiteral(":\r\n") + told;
        return true;
    } catch (...) {
        m_known.remove(path);
        // What the file holds is not known, so a save must not simply
        // replace it (the identity in memory may be empty).
        const QFileInfo info(path);
        if (!path.isEmpty() && info.isFile()) {
            const QString why = ErrorInfo::fromCurrentException().Description();
            m_unread.append(Unread{path, why, info.size(), info.lastModified().toMSecsSinceEpoch()});
            // Empty boxes with no reason would pass for a lost identity.
            m_readNotice = QStringLiteral("The identity file ") + QDir::toNativeSeparators(path) +
                           QStringLiteral(" could not be read, so the identity was not taken from it:\r\n") + why +
                           QStringLiteral("\r\nThe file is kept as it is: no save replaces it unless you say so "
                                          "when asked.");
        }
        return false;
    }
}

bool Identity::Read(const QString& strPath, const QString& strFile) {
    QString path = strPath;
    QString file = strFile;
    return Read(path, file);
}

void Identity::Save(QString& strPath, QString& strFile) {
    if (!m_canSave) return;
    trapArrow(kSource + QStringLiteral(".Save"), [&] {
        const QString line = ToLine();
        if (!resolvePath(strPath, strFile))
            throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetUsage, kvesSerious, errPathNotFound),
                            QStringLiteral("The identity has no report folder to be saved in."), kSource);
        FileSystemObject& fso = Globals::FSO();
        const QString path = fso.BuildPath(strPath, strFile);
        if (!mayReplace(path)) return;
        // A value read from a file in UTF-8 may hold a letter the file's
        // code page lacks: the save names it, and the file stays.
        QByteArray bytes;
        if (!Cp1252::encode(line, bytes)) {
            QString why;
            for (const Place& place : kPlaces)
                if (why.isEmpty())
                    why = ReportFile::refusal(GetPropertyValue(place.property), GetPropertyName(place.property));
            throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, valcInvalidValue),
                            QStringLiteral("The identity was not saved. ") + why + QStringLiteral(": change it."),
                            kSource);
        }
        bytes += "\r\n";
        if (const QString why = lineProblem(line); !why.isEmpty())
            throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, valcInvalidValue),
                            QStringLiteral("The identity was not saved. ") + why, kSource);
        const QString absolute = absolutePath(path);
        const auto known = m_known.constFind(absolute);
        const std::optional<ReportFile::FileStamp> stamp = ReportFile::replaceChecked(
            path, known == m_known.cend() ? std::nullopt : std::optional<ReportFile::FileStamp>(*known),
            [&](const std::function<bool()>& check, bool breakLinks) -> std::optional<ReportFile::FileStamp> {
                FileWriter file(path, QStringLiteral("FileSystemObject"),
                                breakLinks ? FileWriter::Links::Break : FileWriter::Links::Refuse);
                file.writeBytes(bytes);
                ReportFile::Digest digest;
                digest.add(bytes);
                const ReportFile::FileStamp written{bytes.size(), digest.value()};
                try {
                    if (!file.commit(check)) return std::nullopt;
                } catch (...) {
                    // In place before a later step failed (the folder's
                    // sync): the file is the identity's own.
                    if (file.isInPlace()) m_known.insert(absolute, written);
                    throw;
                }
                return written;
            },
            [&] {
                // Unchanged, the identity holds nothing of the user's that
                // the other copy's file would lose: that file stays.
                if (!m_changed) return false;
                return Ui::MsgBox(QStringLiteral("The identity file ") + path +
                                      QStringLiteral(" has changed since it was read or last saved, perhaps in "
                                                     "another program or another copy of this program.\r\nReplace "
                                                     "it with the identity entered now? What was saved there will "
                                                     "be lost.\r\nChoose No to keep the file as it is; the identity "
                                                     "is then not saved in it."),
                                  Ui::vbYesNo | Ui::vbExclamation | Ui::vbDefaultButton2,
                                  QStringLiteral("Identity Information")) == Ui::vbYes;
            },
            [&](const QString& others) {
                return ReportFile::otherNamesReplaceAsked(path, others, QStringLiteral("Identity Information"));
            });
        if (!stamp) return;
        m_known.insert(absolute, *stamp);
        m_changed = false;
    });
}

bool Identity::mayReplace(const QString& path) {
    if (m_unread.isEmpty()) return true;
    const QString absolute = absolutePath(path);
    const auto it = std::find_if(m_unread.begin(), m_unread.end(), [&](const Unread& u) { return u.path == absolute; });
    if (it == m_unread.end()) return true;
    const QFileInfo info(absolute);
    // Gone since: nothing is there to lose.
    if (!info.exists()) {
        m_unread.erase(it);
        return true;
    }
    // Changed since: what it holds now is not known either, and the user has
    // not said anything about it yet.
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    if (info.size() != it->size || modified != it->modified) *it = Unread{absolute, it->why, info.size(), modified};
    // Asked at every save into it: after a No the identity is still unsaved,
    // and a later save that went by without a word would lose it at exit.
    const qint32 answer = Ui::MsgBox(
        QStringLiteral("The identity file could not be read:\r\n") + it->why +
            QStringLiteral("\r\n\r\nReplace it with the identity entered now? What the file holds will be "
                           "lost.\r\nChoose No to keep the file as it is; the identity is then not saved in it."),
        Ui::vbYesNo | Ui::vbExclamation | Ui::vbDefaultButton2, QStringLiteral("Identity Information"));
    if (answer != Ui::vbYes) return false;
    m_unread.erase(it);
    return true;
}

void Identity::knowFileAs(const Identity& reader, const QString& folder) {
    const QString path = absolutePath(Globals::FSO().BuildPath(folder, Globals::IdentityFileName()));
    const auto known = reader.m_known.constFind(path);
    if (known != reader.m_known.cend()) m_known.insert(path, *known);
}

QString Identity::TakeReadNotice() { return std::exchange(m_readNotice, QString()); }

void Identity::Save(const QString& strPath, const QString& strFile) {
    QString path = strPath;
    QString file = strFile;
    Save(path, file);
}

QDomElement Identity::Serialize() const {
    QDomDocument& doc = Globals::Dom();
    QDomElement element = doc.createElement(QStringLiteral("Identity"));
    const std::pair<const char*, const QString*> children[] = {{"BusinessName", &m_businessName},
                                                               {"BusRegNumber", &m_busRegNumber},
                                                               {"SalesPermitNumber", &m_salesPermitNumber},
                                                               {"CertificationId", &m_certificationId},
                                                               {"ApplicatorName", &m_applicatorName},
                                                               {"ContactName", &m_contactName},
                                                               {"Email", &m_email},
                                                               {"Phone", &m_phone}};
    for (const auto& child : children) modGlobals::AppendElement(element, QLatin1String(child.first), *child.second);
    return element;
}

namespace modGlobals {

IdentityPtr Identity(ZelReport& owner) {
    IdentityPtr created(createThroughFactory<Vezedad::Identity>(
        factoryModule(), factoryFailure(QStringLiteral("Identity"), QStringLiteral("Identity"))));
    created->m_owner = &owner;
    created->Read();
    return created;
}

IdentityPtr New_Identity() {
    IdentityPtr created(createThroughFactory<Vezedad::Identity>(
        factoryModule(), factoryFailure(QStringLiteral("New_Identity"), QStringLiteral("Identity"))));
    created->m_canSave = false;
    return created;
}

} // namespace modGlobals

} // namespace Vezedad
