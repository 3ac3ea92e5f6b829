/*
 * Builds the outgoing metadata request as XML and reads the service's replies.
 * SubmitMetadataRequest puts a SubmissionMetadata and the report identity into the shared DOM, and
 * refuses to return the tree if any text in it cannot travel in XML. SubmitMetadataResponse takes
 * ticket and location from a reply. UploadFileResponse reads a receipt into locals and stores them
 * only when every field could be read. FileDescriptions keeps descriptions unique by case-folded
 * name, uses 1-based positions and records the names a reply repeated.
 */
#include "ZiverezUvaveded/Messages.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Numbers.h"
#include "ZiverezUvaveded/Globals.h"

#include <QTextStream>
#include <QVariant>
#include <limits>
#include <optional>

namespace VezirodEdovud {

using Vezedad::ErrorInfo;

namespace {

std::optional<double> numberIn(const QString& text) { return Vezedad::numericText(text); }

qint32 toLong(double value) { return Vezedad::roundedOrOverflow<qint32>(value, QString()); }

bool toBoolean(const QString& text) { return Vezedad::toBoolean(text, QString()); }

QString caseKey(const QString& name) { return name.toCaseFolded(); }

// The value of a text that is a whole number written in decimal digits alone
// (blanks around it allowed), or nothing.
std::optional<qint64> digitsIn(const QString& text) {
    // Example: " 42 " gives 42, while "", "4 2", "-3" and "1.5" give nothing.
    const QString digits = text.trimmed();
    if (digits.isEmpty()) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        // Stops once the value passes the 32-bit maximum and returns the qint64 maximum, so a long
        // run of digits can never overflow value. For "99999999999" this happens at the tenth
        // digit, 9999999999.
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint64>::max();
    }
    return value;
}

// A ticket is a whole number above 0 within 32 bits, written in digits.
// Anything else, a fraction or an exponent included, names no ticket:
// rounding it would give a number the service never gave.
std::optional<qint32> ticketIn(const QString& text) {
    const std::optional<qint64> value = digitsIn(text);
    // Example: "0" and "2147483648" give nothing, the latter because digitsIn returns the qint64
    // maximum; " 17 " gives 17.
    if (!value || *value < 1 || *value > std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint32(*value);
}

// A receipt's field that holds a number its type cannot take as it stands (a
// fraction, one beyond 32 bits) cannot be read; one that holds no number at
// all leaves the field as it was.
struct Unreadable {};

std::optional<qint32> wholeIn(const QString& text) {
    const std::optional<double> number = numberIn(text);
    if (!number) return std::nullopt;
    const std::optional<qint32> whole = Vezedad::roundedTo<qint32>(*number);
    // Example: "2024" gives 2024; "2024.5" rounds to a different value and throws; a text holding
    // no number gives nothing, so the caller keeps its default. A number that roundedTo cannot fit
    // also throws.
    if (!whole || double(*whole) != *number) throw Unreadable{};
    return whole;
}

// The position of the first character that XML cannot carry (control
// characters other than TAB, LF and CR, unpaired surrogates, U+FFFE and
// U+FFFF), or -1.
qsizetype firstUnsendable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r') return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return i;
            // A valid high-and-low pair is stepped over as one, so its low half is never seen
            // alone and flagged as unpaired.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return i;
        }
    }
    return -1;
}

// Refuses a record holding a value that XML cannot carry: the service would
// get a malformed record, or a value other than the one given.
void refuseUnsendable(const QDomElement& element) {
    // Walks every depth. Child elements are visited recursively and the values of all other child
    // nodes are checked.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            refuseUnsendable(child.toElement());
            continue;
        }
        const QString text = child.nodeValue();
        const qsizetype at = firstUnsendable(text);
        if (at < 0) continue;
        // The reported position is 1-based and the code point is hex, padded to four digits:
        // U+0001 at index 4 reads U+0001 at position 5, named by the element that directly holds
        // the text.
        throw ErrorInfo(Vezedad::errInvalidProcedureCall,
                        QStringLiteral("The value of %1 holds a character that cannot be sent (U+%2 at position %3); "
                                       "nothing was sent.")
                            .arg(element.tagName())
                            .arg(QString::number(text.at(at).unicode(), 16).toUpper().rightJustified(4, u'0'))
                            .arg(at + 1),
                        QString());
    }
}

} // namespace

// ---- FileDescription ----

void FileDescription::Deserialize(const QDomNode& node) {
    const QDomElement name = node.firstChildElement(QStringLiteral("Name"));
    if (!name.isNull()) m_name = name.text();
    const QDomElement length = node.firstChildElement(QStringLiteral("Length"));
    if (!length.isNull()) {
        try {
            const std::optional<double> number = numberIn(length.text());
            // With no Length element, m_length keeps its value. A text that is no number, or one
            // whose rounding throws, gives -1.
            m_length = number ? toLong(*number) : -1;
        } catch (...) {
            m_length = -1;
        }
    }
    const QDomElement compliant = node.firstChildElement(QStringLiteral("Compliant"));
    if (compliant.isNull()) {
        m_compliant = fcUndetermined;
    } else {
        // Compared after lowering case: TRUE is compliant, "yes" or an empty text is undetermined.
        const QString word = compliant.text().toLower();
        m_compliant = word == QLatin1String("true")    ? fcCompliant
                      : word == QLatin1String("false") ? fcNotCompliant
                                                       : fcUndetermined;
    }
}

// ---- FileDescriptions ----

qsizetype FileDescriptions::find(const QString& name) const {
    // A linear search on case-folded names that returns a 0-based index. The public methods turn
    // it into 1-based positions, with 0 for none.
    const QString key = caseKey(name);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (caseKey(m_items[i]->Name()) == key) return qsizetype(i);
    return -1;
}

qint32 FileDescriptions::Add(const FileDescriptionPtr& item) {
    // Returns the 1-based position. A null item gives 0. A name already present keeps its stored
    // item: with A and B held, Add of an item named b returns 2 and adds nothing.
    if (!item) return 0;
    const qsizetype existing = find(item->Name());
    if (existing >= 0) return qint32(existing + 1);
    m_items.push_back(item);
    return Count();
}

FileDescriptionPtr FileDescriptions::AddNew(const QString& fileName, qint32 fileLength, qint32 fileCompliant) {
    const qsizetype existing = find(fileName);
    // The held item is returned as it is, and fileLength and fileCompliant are ignored.
    if (existing >= 0) return m_items[size_t(existing)];
    auto item = std::make_shared<FileDescription>(fileName, fileLength, fileCompliant);
    m_items.push_back(item);
    return item;
}

void FileDescriptions::Clear() {
    m_items.clear();
    // Also forgets the names recorded as repeated by Deserialize.
    m_repeated.clear();
}

bool FileDescriptions::Exists(qint32 position) const { return position >= 1 && position <= Count(); }
bool FileDescriptions::Exists(const QString& name) const { return find(name) >= 0; }
bool FileDescriptions::Exists(const FileDescriptionPtr& item) const { return item && Exists(item->Name()); }

qint32 FileDescriptions::Index(const QString& fileName) const {
    const qsizetype i = find(fileName);
    return i < 0 ? 0 : qint32(i + 1);
}

FileDescriptionPtr FileDescriptions::Item(qint32 position) const {
    // Positions run from 1 to Count(), so 0 or anything beyond gives null.
    return Exists(position) ? m_items[size_t(position - 1)] : nullptr;
}

FileDescriptionPtr FileDescriptions::Item(const QString& name) const {
    const qsizetype i = find(name);
    return i < 0 ? nullptr : m_items[size_t(i)];
}

FileDescriptionPtr FileDescriptions::Item(const FileDescriptionPtr& item) const {
    return item ? Item(item->Name()) : nullptr;
}

void FileDescriptions::Remove(qint32 position) {
    // Later items move down one position.
    if (Exists(position)) m_items.erase(m_items.begin() + (position - 1));
}

void FileDescriptions::Remove(const QString& name) {
    const qsizetype i = find(name);
    if (i >= 0) m_items.erase(m_items.begin() + i);
}

void FileDescriptions::Remove(const FileDescriptionPtr& item) {
    if (item) Remove(item->Name());
}

// Adds to what is already held without clearing it, so a name found here or in an earlier reply
// counts as repeated.
void FileDescriptions::Deserialize(const QDomNode& node) {
    for (QDomElement child = node.firstChildElement(QStringLiteral("FileDescription")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("FileDescription"))) {
        auto item = std::make_shared<FileDescription>();
        item->Deserialize(child);
        const qint32 before = Count();
        Add(item);
        // Add leaves Count unchanged only when the name was already held, so this notes each
        // duplicate once per occurrence.
        if (Count() == before) m_repeated.append(item->Name());
    }
}

// ---- SubmissionMetadata ----

SubmissionMetadata::SubmissionMetadata()
    : m_channel(QStringLiteral("ZelReportService")), m_reportYear(modGlobals::CurrentReportYear()) {}

void SubmissionMetadata::setClient(const QString& value) {
    m_client = value;
    m_clientOption = Vezedad::kvoUnknown;
    // Tries each option's unspaced name, then its spaced name, ignoring case. With no match the
    // option stays kvoUnknown, but the text given is still kept.
    for (qint32 option : {Vezedad::kvoOptionA, Vezedad::kvoOptionB, Vezedad::kvoOptionC})
        for (bool spaced : {false, true})
            if (value.compare(Vezedad::Globals::GetOptionName(option, spaced), Qt::CaseInsensitive) == 0) {
                m_clientOption = option;
                return;
            }
}

void SubmissionMetadata::setClientOption(qint32 value) {
    m_clientOption = value;
    // The client text is always replaced by the unspaced option name.
    m_client = Vezedad::Globals::GetOptionName(value, false);
}

QDomElement SubmissionMetadata::Serialize() const {
    // Created in the shared document but not attached to anything; the caller appends it. The
    // child order here is the order written.
    QDomElement metadata = modGlobals::GetDom().createElement(QStringLiteral("Metadata"));
    modGlobals::AppendTextElement(metadata, QStringLiteral("ReportYear"), QString::number(m_reportYear));
    modGlobals::AppendTextElement(metadata, QStringLiteral("Client"), m_client);
    modGlobals::AppendTextElement(metadata, QStringLiteral("ClientVersion"), m_clientVersion);
    modGlobals::AppendTextElement(metadata, QStringLiteral("ClientOS"), m_clientOS);
    modGlobals::AppendTextElement(metadata, QStringLiteral("Channel"), m_channel);
    modGlobals::AppendTextElement(metadata, QStringLiteral("Comment"), m_comment);
    return metadata;
}

// ---- SubmitMetadataRequest ----

SubmitMetadataRequest::SubmitMetadataRequest()
    : m_metadata(new SubmissionMetadata), m_identity(modGlobals::ReportIdentity()) {}

SubmitMetadataRequest::~SubmitMetadataRequest() {
    m_metadata.reset();
    m_identity.reset();
}

QDomElement SubmitMetadataRequest::Serialize() const {
    return Vezedad::trap(
        Vezedad::TrailForm::Bracket, QStringLiteral("VezirodEdovud2:SubmitMetadataRequest.Serialize"), [&] {
            QDomElement request = modGlobals::GetDom().createElement(QStringLiteral("SubmitMetadataRequest"));
            request.appendChild(m_metadata->Serialize());
            // Raised after the metadata is already appended, so the partly built element is
            // dropped.
            if (!m_identity) Vezedad::raiseRuntimeError(Vezedad::rtObjectNotSet, QString());
            request.appendChild(m_identity->Serialize());
            // Runs on the whole tree, metadata and identity together, so a bad character in either
            // one throws ErrorInfo and no request is returned.
            refuseUnsendable(request);
            return request;
        });
}

QString SubmitMetadataRequest::XmlText() const {
    QString text;
    QTextStream stream(&text);
    // Indent -1 writes the tree with no added whitespace or line breaks.
    Serialize().save(stream, -1);
    return text;
}

// ---- SubmitMetadataResponse ----

void SubmitMetadataResponse::Deserialize(const QDomDocument& reply) {
    // Searches the whole reply at any depth for Ticket elements.
    const QDomNodeList tickets = reply.elementsByTagName(QStringLiteral("Ticket"));
    // Every ticket the reply names, each once: a reply that names two gives
    // no number the files could go under.
    for (int i = 0; i < tickets.size(); ++i) {
        const QString text = tickets.at(i).toElement().text().trimmed();
        if (!m_tickets.contains(text)) m_tickets.append(text);
    }
    if (!tickets.isEmpty())
        if (const std::optional<qint32> ticket = ticketIn(tickets.at(0).toElement().text())) {
            m_ticket = *ticket;
            // m_ticket comes from the first Ticket when it is a valid number, but m_hasTicket
            // holds only if one distinct text was seen. Example: "12","12" gives true, while
            // "12","13" gives false with m_ticket still 12.
            m_hasTicket = m_tickets.size() == 1;
        }
    const QDomNodeList locations = reply.elementsByTagName(QStringLiteral("Location"));
    // Only the first Location anywhere in the reply is taken.
    if (!locations.isEmpty()) m_location = locations.at(0).toElement().text();
}

// ---- UploadFileResponse ----

UploadFileResponse::UploadFileResponse() : m_files(std::make_shared<FileDescriptions>()) {}

void UploadFileResponse::Deserialize(const QDomDocument& reply) {
    const QDomElement root = reply.documentElement();
    // A reply with a different root changes nothing, and m_receiptRead is not set.
    if (root.isNull() || root.tagName() != QLatin1String("UploadFileResponse")) return;
    // Read whole or not at all: a receipt with a field that cannot be read
    // is no receipt whose number or files the user could rely on.
    qint32 year = 0;
    qint32 ticket = 0;
    bool compliant = false;
    auto files = std::make_shared<FileDescriptions>();
    QStringList tickets;
    // Only direct children of the root are collected, trimmed and kept once each, unlike the
    // search over the whole document in SubmitMetadataResponse.
    for (QDomElement t = root.firstChildElement(QStringLiteral("Ticket")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("Ticket")))
        if (const QString text = t.text().trimmed(); !tickets.contains(text)) tickets.append(text);
    try {
        const QDomElement yearElement = root.firstChildElement(QStringLiteral("Year"));
        if (!yearElement.isNull())
            if (const std::optional<qint32> whole = wholeIn(yearElement.text())) year = *whole;
        const QDomElement ticketElement = root.firstChildElement(QStringLiteral("Ticket"));
        if (!ticketElement.isNull()) {
            // 0 names no ticket; a number written otherwise (a fraction, a
            // sign, an exponent, beyond 32 bits) cannot be read.
            const QString text = ticketElement.text();
            // Example: "0" leaves ticket 0, "2147483648" cannot be read, "12.5" or "-3" are
            // numbers but not plain digits so cannot be read, and "abc" leaves ticket 0.
            if (const std::optional<qint64> digits = digitsIn(text)) {
                if (*digits > std::numeric_limits<qint32>::max()) throw Unreadable{};
                ticket = qint32(*digits);
            } else if (numberIn(text)) {
                throw Unreadable{};
            }
        }
        const QDomElement compliantElement = root.firstChildElement(QStringLiteral("Compliant"));
        if (!compliantElement.isNull() && !compliantElement.text().isEmpty())
            compliant = toBoolean(compliantElement.text());
        const QDomElement filesElement = root.firstChildElement(QStringLiteral("Files"));
        // Read into a fresh collection, so a receipt that fails leaves m_files untouched.
        if (!filesElement.isNull()) files->Deserialize(filesElement);
    } catch (const Unreadable&) {
        return;
    } catch (const ErrorInfo&) {
        return; // a compliance that is neither a Boolean word nor a number
    }
    // Reached only when every field was read; all members are then replaced together.
    m_receiptRead = true;
    m_reportYear = year;
    m_ticket = ticket;
    m_tickets = tickets;
    m_compliant = compliant;
    m_files = files;
}

void UploadFileResponse::setSentUnder(qint32 ticket, qint32 reportYear) {
    // Overwrites only the ticket and year. m_receiptRead and the other fields keep their values.
    m_ticket = ticket;
    m_reportYear = reportYear;
}

} // namespace VezirodEdovud
