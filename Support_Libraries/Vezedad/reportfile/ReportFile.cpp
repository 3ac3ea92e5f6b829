#include "Vezedad/reportfile/ReportFile.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/LargeMemory.h"
#include "Vezedad/ui/Ui.h"

#include <QFileInfo>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Vezedad::ReportFile {

namespace {
const QString kSource = QStringLiteral("FileSystemObject");
} // namespace

// ---- encodings --------------------------------------------------------------

namespace {

// Whether the second byte of a two-byte sequence is what Windows-1252 text
// puts after a capital: one of the typographic marks ‚ „ … ‹ ‘ ’ “ ” • – —
// ™ ›, or a no-break space, which a paste from a web page or an office
// document leaves after a word ("IRMÃ", "PÅ").
bool followsCapital(unsigned char b) {
    switch (b) {
    case 0xA0:
    case 0x82:
    case 0x84:
    case 0x85:
    case 0x8B:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0x97:
    case 0x99:
    case 0x9B: return true;
    default: return false;
    }
}

// Letters of the names a business meets that Windows-1252 lacks (Polish,
// Czech, Romanian, Vietnamese, Greek, Cyrillic; accents written apart): what
// a UTF-8 file of such names holds. Any other character two bytes make
// (a phonetic sign, a spacing mark) is what Windows-1252 text such as
// "JOSÉ’S" makes by chance.
bool nameLetter(char32_t c) {
    return (c >= 0x0100 && c <= 0x017F) || c == 0x01A0 || c == 0x01A1 || c == 0x01AF || c == 0x01B0 ||
           (c >= 0x0218 && c <= 0x021B) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0386 && c <= 0x03CE) ||
           (c >= 0x0400 && c <= 0x045F);
}

// Characters nobody writes in these files: controls, format characters (a
// byte-order mark after line 1), private and unassigned ones.
bool unlikelyCharacter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return true;
    default: return false;
    }
}

bool fitsWindows1252(char32_t c) {
    if (c > 0xFFFF) return false;
    const char16_t u = char16_t(c);
    return Cp1252::canEncode(QStringView(&u, 1));
}

} // namespace

void Utf8Check::complete() {
    const char32_t c = m_code;
    if (unlikelyCharacter(c)) {
        m_unlikely = true;
        return;
    }
    const bool fits = fitsWindows1252(c);
    if (m_length > 2) {
        // Three or four bytes are what Windows-1252 text hardly makes: a
        // small letter with an accent before two symbols.
        m_strong = true;
    } else {
        // Windows-1252 reads two bytes as their lead's capital and the
        // second byte's character.
        if (!fits && !nameLetter(c)) {
            m_unlikely = true;
            return;
        }
        if (!followsCapital(static_cast<unsigned char>(0x80 | (c & 0x3F)))) m_strong = true;
    }
    if (!fits && m_foreign == 0) m_foreign = c;
}

bool Utf8Check::add(QByteArrayView bytes) {
    if (!m_ok) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_need > 0) {
            const unsigned char b = p[i++];
            if (b < m_low || b > m_top) return m_ok = false;
            m_code = m_code << 6 | (b & 0x3F);
            m_low = 0x80;
            m_top = 0xBF;
            if (--m_need == 0) complete();
            continue;
        }
        // Most of any file is ASCII: eight bytes a step between sequences.
        for (; i + 8 <= n; i += 8) {
            quint64 word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
        }
        if (i == n) break;
        const unsigned char b = p[i++];
        if (b < 0x80) continue;
        m_high = true;
        // The lead byte tells the length, and the range of the byte after
        // it shuts out the longer forms, the surrogates and what lies beyond
        // U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            m_need = 1;
            m_code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_need = 2;
            m_code = b & 0x0F;
            if (b == 0xE0) m_low = 0xA0;
            if (b == 0xED) m_top = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_need = 3;
            m_code = b & 0x07;
            if (b == 0xF0) m_low = 0x90;
            if (b == 0xF4) m_top = 0x8F;
        } else {
            return m_ok = false;
        }
        m_length = m_need + 1;
    }
    return true;
}

LineKind Utf8Check::kind() const {
    if (!m_high) return LineKind::Ascii;
    if (!m_ok || m_need > 0) return LineKind::NotUtf8;
    if (m_unlikely) return LineKind::Unlikely;
    return m_strong ? LineKind::Utf8 : LineKind::Paired;
}

LineKind kindOf(QByteArrayView bytes, char32_t* foreign) {
    Utf8Check check;
    check.add(bytes);
    if (foreign) *foreign = check.foreign();
    return check.kind();
}

void Decision::add(LineKind kind) {
    switch (kind) {
    case LineKind::Ascii: return;
    case LineKind::NotUtf8:
    case LineKind::Unlikely: m_windows = true; break;
    case LineKind::Paired:
    case LineKind::Utf8: break;
    }
    m_high = true;
}

Encoding Decision::encoding() const {
    if (!m_high) return Encoding::Ascii;
    return m_windows && !m_marked ? Encoding::Windows1252 : Encoding::Utf8;
}

Encoding Decision::readAs(LineKind kind) const {
    switch (kind) {
    case LineKind::Ascii: return Encoding::Ascii;
    case LineKind::NotUtf8: return Encoding::Windows1252;
    case LineKind::Unlikely: return m_marked ? Encoding::Utf8 : Encoding::Windows1252;
    case LineKind::Paired: return m_windows && !m_marked ? Encoding::Windows1252 : Encoding::Utf8;
    case LineKind::Utf8: return Encoding::Utf8;
    }
    return Encoding::Windows1252;
}

namespace {

// Bytes known to be UTF-8 into text (sized to them already). Should the file
// have changed since it was checked, a byte that begins no whole sequence
// reads as Windows-1252, never as nothing.
void decodeUtf8(QByteArrayView bytes, QString& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    text.resize(n); // never more characters than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        char32_t c = b & (0x7F >> length);
        bool whole = length > 0 && i + length <= n;
        for (int k = 1; whole && k < length; ++k) {
            whole = (p[i + k] & 0xC0) == 0x80;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        whole = whole && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (!whole) {
            out[o++] = Cp1252::decodeByte(b);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out[o++] = QChar::highSurrogate(c);
            out[o++] = QChar::lowSurrogate(c);
        } else {
            out[o++] = char16_t(c);
        }
        i += length;
    }
    text.resize(o);
}

QString utf8Text(QByteArrayView bytes) {
    QString text;
    decodeUtf8(bytes, text);
    return text;
}

// The word of a line that shows how it reads: the field around its first
// byte above 0x7F, without its blanks, at most some sixty bytes of it, cut
// only beside ASCII bytes so that no sequence is cut.
QByteArray wordOf(QByteArrayView bytes) {
    qsizetype high = 0;
    while (high < bytes.size() && static_cast<unsigned char>(bytes[high]) < 0x80) ++high;
    if (high == bytes.size()) return QByteArray();
    const auto separator = [&](qsizetype i) { return bytes[i] == '|' || bytes[i] == ',' || bytes[i] == '\t'; };
    const auto ascii = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]) < 0x80; };
    qsizetype from = high, to = high;
    while (from > 0 && !separator(from - 1) && high - from < 30) --from;
    while (from < high && !ascii(from)) ++from; // never inside a sequence
    while (to < bytes.size() && !separator(to) && (to - high < 30 || !ascii(to))) ++to;
    while (from < to && bytes[from] == ' ') ++from;
    while (to > from && bytes[to - 1] == ' ') --to;
    return bytes.sliced(from, to - from).toByteArray();
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString characterNamed(char32_t c) {
    return quoted(QString::fromUcs4(&c, 1)) +
           QStringLiteral(" (U+%1)").arg(QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

QString namedLines(qint64 count, const QList<qint64>& numbers) {
    QStringList items;
    for (qint64 n : numbers) items << QString::number(n);
    const QString joined = items.size() < 2 ? items.value(0)
                                            : QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" and ") + items.last();
    return (numbers.size() > 1 ? QStringLiteral("lines ") : QStringLiteral("line ")) + joined +
           (count > numbers.size() ? QStringLiteral(" among them") : QString());
}

void EncodingNotes::add(qint64 line, LineKind kind, char32_t foreign, QByteArrayView bytes) {
    if (kind == LineKind::Ascii) return;
    constexpr qsizetype kNamed = 5;
    const auto note = [&](Lines& lines) {
        if (lines.count++ == 0) lines.word = wordOf(bytes);
        if (lines.numbers.size() < kNamed) lines.numbers << line;
    };
    note(m_kinds[int(kind)]);
    if (foreign == 0) return;
    // Told only where the line is read as UTF-8 (see text).
    Lines& lines = m_foreignBy[int(kind)];
    if (lines.count == 0) m_characters[int(kind)] = foreign;
    note(lines);
}

bool EncodingNotes::isEmpty() const {
    for (const Lines& lines : m_kinds)
        if (lines.count > 0) return false;
    return true;
}

QString EncodingNotes::text(const Decision& decision, const QString& fileName, const QString& saving) const {
    const Encoding file = decision.encoding();
    if (file == Encoding::Ascii) return QString();
    const auto one = [](const Lines& lines) { return lines.count == 1; };
    // How a line's word reads one way, and would read the other.
    const auto readings = [](const Lines& lines, bool asUtf8) {
        const QString utf8 = quoted(utf8Text(lines.word)), windows = quoted(Cp1252::decode(lines.word));
        return QStringLiteral("line ") + QString::number(lines.numbers.value(0)) + QStringLiteral(" reads ") +
               (asUtf8 ? utf8 : windows) + QStringLiteral(", which as ") +
               (asUtf8 ? QStringLiteral("Windows-1252 text would be ") : QStringLiteral("UTF-8 text would be ")) +
               (asUtf8 ? windows : utf8);
    };
    const auto of = [this](LineKind kind) -> const Lines& { return m_kinds[int(kind)]; };
    const Encoding pairedAs = decision.readAs(LineKind::Paired);
    QStringList parts;
    if (file == Encoding::Utf8) {
        // The line to show: one that could mean two things, else the first.
        const Lines& shown = of(LineKind::Paired).count > 0 ? of(LineKind::Paired)
                             : of(LineKind::Utf8).count > 0 ? of(LineKind::Utf8)
                                                            : of(LineKind::Unlikely);
        QString text = QStringLiteral("It is UTF-8 (Unicode) text") +
                       (decision.marked() ? QStringLiteral(", as the mark it begins with says,") : QString()) +
                       QStringLiteral(" and was read as such");
        if (shown.count > 0) text += QStringLiteral(": ") + readings(shown, true);
        parts << text + QLatin1Char('.');
        const Lines& other = of(LineKind::NotUtf8);
        if (other.count > 0)
            parts << capitalised(namedLines(other.count, other.numbers)) +
                         (one(other) ? QStringLiteral(" is not UTF-8 and was")
                                     : QStringLiteral(" are not UTF-8 and were")) +
                         QStringLiteral(" read as Windows-1252 (\"ANSI\") text: ") + readings(other, false) +
                         QLatin1Char('.');
        parts << fileName + QStringLiteral(" are Windows-1252 (\"ANSI\") text: ") + saving +
                     QStringLiteral(" writes it so.");
    } else {
        const Lines& utf8 = of(LineKind::Utf8);
        if (utf8.count > 0)
            parts << capitalised(namedLines(utf8.count, utf8.numbers)) +
                         (one(utf8) ? QStringLiteral(" is") : QStringLiteral(" are")) +
                         QStringLiteral(" UTF-8 (Unicode) text among lines of Windows-1252 (\"ANSI\") text, and ") +
                         (one(utf8) ? QStringLiteral("was") : QStringLiteral("were")) +
                         QStringLiteral(" read as UTF-8: ") + readings(utf8, true) + QStringLiteral(". ") + fileName +
                         QStringLiteral(" are Windows-1252 text: ") + saving + QStringLiteral(" writes ") +
                         (one(utf8) ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" so.");
        const Lines& paired = of(LineKind::Paired);
        if (paired.count > 0 && pairedAs == Encoding::Windows1252)
            parts << capitalised(namedLines(paired.count, paired.numbers)) +
                         QStringLiteral(" could be UTF-8 (Unicode) text as well; among lines of Windows-1252 "
                                        "(\"ANSI\") text ") +
                         (one(paired) ? QStringLiteral("it was") : QStringLiteral("they were")) +
                         QStringLiteral(" read as Windows-1252: ") + readings(paired, false) + QStringLiteral(". ") +
                         capitalised(saving) + QStringLiteral(" keeps ") +
                         (one(paired) ? QStringLiteral("it") : QStringLiteral("them")) +
                         QStringLiteral(" so: correct ") +
                         (one(paired) ? QStringLiteral("it") : QStringLiteral("them")) +
                         QStringLiteral(" if that is not what ") +
                         (one(paired) ? QStringLiteral("it means.") : QStringLiteral("they mean."));
    }
    // The characters a save of what was read as UTF-8 cannot write.
    Lines foreign;
    char32_t character = 0;
    for (int k = 0; k < 5; ++k) {
        const Lines& lines = m_foreignBy[k];
        if (lines.count == 0 || decision.readAs(LineKind(k)) != Encoding::Utf8) continue;
        if (foreign.count == 0 || lines.numbers.value(0) < foreign.numbers.value(0)) character = m_characters[k];
        foreign.count += lines.count;
        foreign.numbers += lines.numbers;
    }
    if (foreign.count > 0) {
        std::sort(foreign.numbers.begin(), foreign.numbers.end());
        foreign.numbers = foreign.numbers.mid(0, 5);
        parts << capitalised(namedLines(foreign.count, foreign.numbers)) +
                     (one(foreign) ? QStringLiteral(" holds ") : QStringLiteral(" hold characters such as ")) +
                     characterNamed(character) + QStringLiteral(", which Windows-1252 cannot hold: ") + saving +
                     QStringLiteral(" names where such a character stands and stops until it is replaced.");
    }
    return parts.join(QLatin1Char(' '));
}

Decision decisionOf(QByteArrayView bytes) {
    Decision decision;
    if (byteOrderMark(bytes) > 0) decision.setMarked();
    LineSplitter lines(bytes);
    QByteArrayView line;
    while (lines.next(line)) decision.add(kindOf(line));
    return decision;
}

Encoding encodingOf(QByteArrayView bytes) { return decisionOf(bytes).encoding(); }

QString textOf(QByteArrayView bytes, const Decision& decision, qsizetype from) {
    QString text, piece;
    text.reserve(bytes.size() - from);
    LineSplitter lines(bytes, from);
    qsizetype at = lines.position();
    QByteArrayView line;
    while (lines.next(line)) {
        decode(line, piece, decision.readAs(kindOf(line)));
        text += piece;
        // The line's end as the bytes hold it.
        text += QLatin1StringView(bytes.data() + at + line.size(), lines.position() - at - line.size());
        at = lines.position();
    }
    return text;
}

QString asUtf8(QStringView text) {
    QByteArray bytes;
    if (!Cp1252::append(text, bytes)) return text.toString();
    return utf8Text(bytes);
}

QString misreadRefusal(QStringView text, const QString& subject) {
    return subject + QStringLiteral(" holds \"%1\", which a later read would take for UTF-8 text and give back as "
                                    "\"%2\" (the file is saved as Windows-1252, \"ANSI\")")
                         .arg(text.toString(), asUtf8(text));
}

namespace {

// Without a mark, UTF-16 of the text these files hold (digits, letters and
// separators, nearly all ASCII) shows as a NUL beside every other byte: on
// the odd offsets in little-endian, on the even ones in big-endian. Text in
// Windows-1252 holds no NUL at all, so three pairs in four of that pattern
// in the first bytes tell it; a file of NULs alone (a damaged one) is no
// text of either kind and is read as it stands.
QString unmarkedUtf16(QByteArrayView start) {
    const qsizetype pairs = qMin<qsizetype>(start.size(), kUtf16Look) / 2;
    qsizetype little = 0, big = 0;
    for (qsizetype k = 0; k < pairs; ++k) {
        const bool first = start[2 * k] == 0, second = start[2 * k + 1] == 0;
        if (second && !first) ++little;
        if (first && !second) ++big;
    }
    if (pairs == 0) return QString();
    if (little * 4 >= pairs * 3) return QStringLiteral("little-endian, without a byte-order mark");
    if (big * 4 >= pairs * 3) return QStringLiteral("big-endian, without a byte-order mark");
    return QString();
}

} // namespace

void refuseUtf16(QByteArrayView start, const QString& path) {
    const QString order = start.startsWith("\xFF\xFE")   ? QStringLiteral("little-endian")
                          : start.startsWith("\xFE\xFF") ? QStringLiteral("big-endian")
                                                         : unmarkedUtf16(start);
    if (order.isEmpty()) return;
    throw ErrorInfo(rtInvalidFileFormat,
                    QStringLiteral("The file %1 is Unicode text (UTF-16, %2), which cannot be read: report, identity "
                                   "and list files are Windows-1252 text. Open it in a text editor, save it with "
                                   "Save As choosing the encoding \"ANSI\" (Windows-1252), and open it again.")
                        .arg(path, order),
                    kSource);
}

// ---- lines ----------------------------------------------------------------

qsizetype lineEnd(const char* data, qsizetype pos, qsizetype len) {
#ifdef __SSE2__
    // Most lines are short: sixteen bytes a step, looking for both ends at
    // once, find their end sooner than two calls to the library.
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const qsizetype shortEnd = qMin(len, pos + 256);
    for (; pos + 16 <= shortEnd; pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, crs), _mm_cmpeq_epi8(chunk, lfs))));
        if (mask) return pos + std::countr_zero(mask);
    }
    if (len - pos < 16) {
        for (; pos < len; ++pos)
            if (data[pos] == '\r' || data[pos] == '\n') return pos;
        return len;
    }
#endif
    // A long line: memchr scans far faster than a byte loop, and most lines
    // end in CR LF, so the CR search before the LF stays short.
    const void* lf = std::memchr(data + pos, '\n', size_t(len - pos));
    const qsizetype lfAt = lf ? static_cast<const char*>(lf) - data : len;
    const void* cr = std::memchr(data + pos, '\r', size_t(lfAt - pos));
    return cr ? static_cast<const char*>(cr) - data : lfAt;
}

qsizetype byteOrderMark(QByteArrayView data) {
    // A file saved "as UTF-8" by more than one tool in turn carries a mark
    // for each of them.
    qsizetype marks = 0;
    while (data.sliced(marks).startsWith("\xEF\xBB\xBF")) marks += 3;
    return marks;
}

bool LineSplitter::next(QByteArrayView& line) {
    const qsizetype size = m_data.size();
    if (m_pos >= size) return false;
    const char* d = m_data.data();
    qsizetype end = lineEnd(d, m_pos, size);
    line = QByteArrayView(d + m_pos, end - m_pos);
    if (end < size) {
        if (d[end] == '\r' && end + 1 < size && d[end + 1] == '\n') ++end;
        ++end;
    }
    m_pos = end;
    return true;
}

void raiseReadError(const QFile& file) {
    raiseRuntimeError(rtPathFileAccessError, kSource,
                      file.fileName() + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
}

namespace {

// Brings a long line's room in by huge pages as it is written, not by a page
// fault every four kilobytes. The advice covers the whole run of pages the
// heap mapped for the room, never a part of it: the run then stays one
// piece that the heap can grow where it stands (the system moves its pages)
// instead of copying the line into a larger one at every doubling.
void adviseHugePages(QByteArray& room) {
#if defined(__GLIBC__)
    // The heap maps a large block as a run of pages of its own, two words
    // before the block itself; what it tells of the block's size then
    // reaches to the run's end. Room from anywhere else goes unadvised.
    char* const block = reinterpret_cast<char*>(room.data_ptr().d_ptr());
    if (!block) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block) - 2 * sizeof(size_t);
    const size_t length = malloc_usable_size(block) + 2 * sizeof(size_t);
    if (start % page == 0 && length % page == 0 && length >= LargeMemory::kThreshold)
        ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#else
    LargeMemory::advise(room.data() + room.size(), size_t(room.capacity() - room.size()));
#endif
}

} // namespace

LineReader::LineReader(QFile& file, Reading reading)
    : m_file(file), m_name(file.fileName()), m_block(kBlock, Qt::Uninitialized), m_atStart(file.pos() == 0),
      m_text(reading == Reading::Text) {
    refuseAtStart();
}

LineReader::LineReader(const QString& path, Reading reading)
    : m_own(std::make_unique<QFile>()), m_file(*m_own), m_name(path), m_block(kBlock, Qt::Uninitialized),
      m_atStart(true), m_text(reading == Reading::Text) {
    Globals::FSO().OpenForReading(*m_own, path, QIODevice::Unbuffered);
    refuseAtStart();
}

void LineReader::refuseAtStart() {
    // Told before any line is read, so that a caller shows the refusal as it
    // shows a file that cannot be opened.
    if (!m_text || !m_atStart) return;
    char start[kUtf16Look];
    const qint64 read = m_file.read(start, sizeof start);
    if (read < 0 || !m_file.seek(0)) failedRead();
    refuseUtf16(QByteArrayView(start, read), m_name);
}

LineReader::~LineReader() = default;

bool LineReader::next(Line& line) {
    if (m_stopped) return false;
    if (!m_carry.isEmpty()) m_carry.clear();
    bool started = false;
    for (;;) {
        if (m_pos == m_len) {
            if (started && m_onBlock && !m_onBlock(position())) {
                m_stopped = true;
                return false;
            }
            if (!refill()) {
                if (!started) return false;
                line.bytes = QByteArrayView(m_carry);
                line.number = ++m_number;
                return true;
            }
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            if (m_block[m_pos] == '\n' && ++m_pos == m_len) continue;
        }
        if (!started) line.offset = m_blockStart + m_pos;
        started = true;
        const char* data = m_block.constData();
        qsizetype end = lineEnd(data, m_pos, m_len);
        if (end < m_len) {
            if (m_carry.isEmpty()) {
                line.bytes = QByteArrayView(data + m_pos, end - m_pos);
            } else {
                m_carry.append(data + m_pos, end - m_pos);
                line.bytes = QByteArrayView(m_carry);
            }
            if (data[end] == '\r') {
                if (end + 1 < m_len) {
                    if (data[end + 1] == '\n') ++end;
                } else {
                    m_pendingCr = true;
                }
            }
            m_pos = end + 1;
            line.number = ++m_number;
            return true;
        }
        if (!m_carry.isEmpty() && m_carry.capacity() - m_carry.size() < end - m_pos) {
            // A line longer than a block: its room doubles as it grows, so it
            // is moved a few times at most and takes room in proportion to
            // itself, never to the rest of the file.
            constexpr qsizetype kMost = std::numeric_limits<qsizetype>::max() / 2;
            const qsizetype needed = m_carry.size() + (end - m_pos);
            m_carry.reserve(qMax(needed, m_carry.capacity() < kMost / 2 ? 2 * m_carry.capacity() : kMost));
            adviseHugePages(m_carry);
        }
        m_carry.append(data + m_pos, end - m_pos);
        m_pos = end;
    }
}

void LineReader::decode(const Line& line, QByteArrayView bytes, QString& text) {
    m_lastForeign = 0;
    if (!Cp1252::decodeInto(bytes, text)) {
        m_lastKind = LineKind::Ascii;
        return;
    }
    if (!m_decided) decide(line);
    Utf8Check check;
    check.add(bytes);
    m_lastKind = check.kind();
    m_lastForeign = check.foreign();
    if (m_decision.readAs(m_lastKind) == Encoding::Utf8) decodeUtf8(bytes, text);
}

namespace {

// The lines of bytes handed in pieces, each judged as a whole (its double
// quotes left out, as every reader drops them) and, when the reader keeps
// it, added to a decision.
class LineLook {
public:
    LineLook(const std::function<bool(QByteArrayView)>& keep, Decision& decision)
        : m_keep(keep), m_decision(decision) {}

    // Bytes of the line under way, without a line end.
    void part(QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const void* quote = std::memchr(bytes.data(), '"', size_t(bytes.size()));
            const qsizetype run = quote ? static_cast<const char*>(quote) - bytes.data() : bytes.size();
            const QByteArrayView piece = bytes.first(run);
            m_check.add(piece);
            if (m_keep && m_head.size() < LineReader::kKeptLook)
                m_head += piece.first(qMin(piece.size(), LineReader::kKeptLook - m_head.size()));
            bytes = bytes.sliced(qMin(run + 1, bytes.size()));
        }
    }
    // The line under way ends; false once no later line can change the
    // decision.
    bool endLine() {
        const LineKind kind = m_check.kind();
        if (kind != LineKind::Ascii && (!m_keep || m_keep(m_head))) m_decision.add(kind);
        m_check.reset();
        m_head.resize(0);
        return !m_decision.settled();
    }
    // Bytes that may hold line ends; false once the decision is settled.
    bool feed(QByteArrayView bytes) {
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            const qsizetype end = lineEnd(bytes.data(), pos, bytes.size());
            part(bytes.sliced(pos, end - pos));
            if (end == bytes.size()) break;
            if (!endLine()) return false;
            pos = end + 1;
        }
        return true;
    }

private:
    const std::function<bool(QByteArrayView)>& m_keep;
    Decision& m_decision;
    Utf8Check m_check;
    QByteArray m_head;
};

} // namespace

void LineReader::decide(const Line& line) {
    // The lines before this one are ASCII: the file's lines from this one on
    // decide, looked at once, the file read on from where the reader stands
    // and put back there. A file in Windows-1252 is told at its first such
    // line, nearly always; only a file in UTF-8 is read to its end. A file
    // that begins with the mark of UTF-8 needs no look.
    m_decided = true;
    if (m_decision.settled()) {
        m_decision.add(kindOf(line.bytes));
        return;
    }
    LineLook look(m_keep, m_decision);
    look.part(line.bytes);
    if (!look.endLine() || !look.feed(QByteArrayView(m_block.constData() + m_pos, m_len - m_pos))) return;
    const qint64 back = m_file.pos();
    QByteArray piece(kBlock, Qt::Uninitialized);
    qint64 read = 0;
    for (;;) {
        read = m_file.read(piece.data(), piece.size());
        if (read <= 0 || !look.feed(QByteArrayView(piece.constData(), read))) break;
    }
    if (read == 0) look.endLine();
    // Put back also after a failed read, so that a retry reads on from the
    // same place.
    const QString why = m_file.errorString();
    if (!m_file.seek(back) || read < 0) {
        m_decided = false;
        m_decision = Decision();
        if (m_marked) m_decision.setMarked();
        failedRead(read < 0 ? why : m_file.errorString());
    }
}

void LineReader::failedRead(const QString& why) {
    raiseRuntimeError(rtPathFileAccessError, kSource,
                      m_name + QStringLiteral(" (") + (why.isNull() ? m_file.errorString() : why) +
                          QStringLiteral(")"));
}

void LineReader::release() {
    if (m_carry.capacity() > kBlock) m_carry = QByteArray();
}

QByteArray LineReader::takeLine(const Line& line) {
    if (!m_carry.isEmpty() && line.bytes.data() == m_carry.constData()) return std::exchange(m_carry, QByteArray());
    return line.bytes.toByteArray();
}

bool LineReader::refill() {
    m_blockStart += m_len;
    const qint64 read = m_file.read(m_block.data(), kBlock);
    if (read < 0) failedRead();
    m_pos = 0;
    m_len = qsizetype(read);
    if (m_digest) m_digest->add(QByteArrayView(m_block.constData(), m_len));
    // A block holds far more than the marks any file carries, so the first
    // one holds them whole.
    if (m_atStart) {
        m_atStart = false;
        m_pos = byteOrderMark(QByteArrayView(m_block.constData(), m_len));
        if (m_pos > 0) {
            m_marked = true;
            m_decision.setMarked();
        }
        if (m_pos == m_len) return refill();
    }
    return m_len > 0;
}

// ---- digest and stamp -------------------------------------------------------

void Digest::mix(quint64 word) {
    // A multiply and a rotation per eight bytes: fast enough to run beside
    // every read and write of a report file.
    m_state ^= word * 0x87C37B91114253D5ull;
    m_state = (m_state << 31 | m_state >> 33) * 0x4CF5AD432745937Full;
}

void Digest::add(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype n = bytes.size();
    m_length += quint64(n);
    while (m_pendingSize > 0 && m_pendingSize < 8 && n > 0) {
        m_pending[m_pendingSize++] = *p++;
        --n;
    }
    if (m_pendingSize == 8) {
        quint64 word;
        std::memcpy(&word, m_pending, 8);
        mix(word);
        m_pendingSize = 0;
    }
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    for (; n > 0; --n) m_pending[m_pendingSize++] = *p++;
}

quint64 Digest::value() const {
    Digest last = *this;
    quint64 word = 0;
    std::memcpy(&word, m_pending, size_t(m_pendingSize));
    last.mix(word ^ (m_length << 3));
    quint64 h = last.m_state;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

FileStamp FileStamp::withDigest(const QString& path, quint64 digest) {
    const QFileInfo info(path);
    FileStamp stamp;
    if (!info.isFile()) return stamp;
    stamp.size = info.size();
    stamp.digest = digest;
    return stamp;
}

FileStamp FileStamp::of(const QString& path) {
    try {
        QFile file;
        Globals::FSO().OpenForReading(file, path, QIODevice::Unbuffered);
        QByteArray block(LineReader::kBlock, Qt::Uninitialized);
        Digest digest;
        for (;;) {
            const qint64 read = file.read(block.data(), block.size());
            if (read < 0) return FileStamp();
            if (read == 0) break;
            digest.add(QByteArrayView(block.constData(), read));
        }
        return withDigest(path, digest.value());
    } catch (const ErrorInfo&) {
        return FileStamp();
    }
}

std::optional<FileStamp> replaceChecked(const QString& path, const std::optional<FileStamp>& known,
                                        const CheckedWrite& write, const std::function<bool()>& confirm,
                                        const std::function<bool(const QString&)>& confirmLinks) {
    // Asked before anything is written or locked: a question never holds
    // the lock. A name made after it still meets the writer's refusal.
    bool breakLinks = false;
    if (confirmLinks) {
        const QString others = FileWriter::otherNamesText(path);
        if (!others.isEmpty()) {
            if (!confirmLinks(others)) return std::nullopt;
            breakLinks = true;
        }
    }
    if (!known) return write({}, breakLinks);
    FileStamp expected = *known;
    for (;;) {
        FileStamp found;
        bool changed = false;
        const std::optional<FileStamp> stamp = write(
            [&] {
                const QFileInfo info(path);
                if (!info.exists() && !info.isSymLink()) return true;
                found = FileStamp::of(path);
                changed = !(found == expected);
                return !changed;
            },
            breakLinks);
        if (stamp || !changed) return stamp;
        // The other copy's save is the rare case: the new copy is simply
        // written again after a yes, rather than kept under no lock.
        if (!confirm()) return std::nullopt;
        expected = found;
    }
}

bool otherNamesReplaceAsked(const QString& path, const QString& otherNames, const QString& title, QWidget* parent) {
    return Ui::MsgBox(QStringLiteral("The file ") + path + QStringLiteral(" also has ") + otherNames +
                          QStringLiteral(" (a hard link). A save gives ") + path +
                          QStringLiteral(" the new text; the other name keeps the old text.\r\nSave it anyway?"),
                      Ui::vbYesNo | Ui::vbExclamation | Ui::vbDefaultButton2, title, parent) == Ui::vbYes;
}

// ---- text and fields --------------------------------------------------------

bool decode(QByteArrayView bytes, QString& text) { return Cp1252::decodeInto(bytes, text); }

void decode(QByteArrayView bytes, QString& text, Encoding encoding) {
    if (Cp1252::decodeInto(bytes, text) && encoding == Encoding::Utf8) decodeUtf8(bytes, text);
}

void splitFields(QStringView line, QStringView separator, FieldViews& fields) {
    fields.clear();
    if (separator.isEmpty()) separator = u"|";
    if (line.endsWith(separator)) line.chop(separator.size());
    if (line.isEmpty()) return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = line.indexOf(separator, start);
        if (at < 0) {
            fields.append(line.sliced(start));
            return;
        }
        fields.append(line.sliced(start, at - start));
        start = at + separator.size();
    }
}

QStringView field(QStringView line, QStringView separator, int i) {
    if (separator.isEmpty()) separator = u"|";
    qsizetype start = 0;
    for (int k = 0; k < i; ++k) {
        const qsizetype at = line.indexOf(separator, start);
        if (at < 0) return {};
        start = at + separator.size();
    }
    if (start > line.size()) return {};
    const qsizetype end = line.indexOf(separator, start);
    return end < 0 ? line.sliced(start) : line.sliced(start, end - start);
}

QByteArrayView field(QByteArrayView line, char separator, int i) {
    const char* p = line.data();
    const qsizetype n = line.size();
    // Where field i starts: past the i-th separator.
    qsizetype start = 0, at = 0;
    int passed = 0;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(separator);
    for (; passed < i && at + 16 <= n; at += 16) {
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), wanted)));
        for (; mask && passed < i; mask &= mask - 1, ++passed) start = at + std::countr_zero(mask) + 1;
        if (passed == i) break;
    }
#endif
    for (; passed < i && at < n; ++at)
        if (p[at] == separator) {
            ++passed;
            start = at + 1;
        }
    if (passed < i) return {};
    const void* end = std::memchr(p + start, separator, size_t(n - start));
    return QByteArrayView(p + start, (end ? static_cast<const char*>(end) - p : n) - start);
}

bool isBlank(QByteArrayView line) {
    for (char c : line)
        if (c != ' ') return false;
    return true;
}

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (c != u' ') return false;
    return true;
}

// ---- text these files cannot hold -------------------------------------------

qsizetype refusedAt(QStringView text) {
    qsizetype bad = -1;
    const bool encodable = Cp1252::canEncode(text, &bad);
    const qsizetype limit = encodable ? text.size() : bad;
    for (qsizetype i = 0; i < limit; ++i) {
        const QChar c = text[i];
        if (c == u'|' || c == u'\r' || c == u'\n' || c == u'"') return i;
    }
    return encodable ? -1 : bad;
}

QString refusal(QStringView text, const QString& subject) {
    const qsizetype at = refusedAt(text);
    if (at < 0) return QString();
    const QChar c = text[at];
    if (c == u'|') return subject + QStringLiteral(" holds \"|\", which separates the fields of the file");
    if (c == u'\r' || c == u'\n') return subject + QStringLiteral(" holds a line break, which would end its record");
    if (c == u'"')
        return subject +
               QStringLiteral(" holds a double quote (\"), which a read of the file drops: write it otherwise "
                              "(two single quotes, or \"in\" for inches)");
    const bool pair = c.isHighSurrogate() && at + 1 < text.size();
    const uint code = pair ? QChar::surrogateToUcs4(c, text[at + 1]) : c.unicode();
    return subject +
           QStringLiteral(" holds the character \"%1\" (U+%2), which the file cannot hold (only Western European "
                          "characters can be saved)")
               .arg(pair ? text.sliced(at, 2).toString() : QString(c),
                    QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// ---- writing ----------------------------------------------------------------

RecordWriter::RecordWriter(const QString& path, const QString& source, Bars bars, bool breakLinks)
    : m_path(path), m_source(source), m_bars(bars),
      m_file(std::make_unique<FileWriter>(path, source,
                                          breakLinks ? FileWriter::Links::Break : FileWriter::Links::Refuse)) {}

RecordWriter::~RecordWriter() = default;

void RecordWriter::field(QStringView text) {
    if (m_bars == Bars::BetweenFields && m_fields > 0) m_record += '|';
    ++m_fields;
    const qsizetype at = m_record.size();
    // Plain text, nearly every field, is checked for the three bytes that
    // would break a record as it is encoded.
    if (Cp1252::append(text, m_record)) {
        const char* p = m_record.constData() + at;
        const size_t n = size_t(m_record.size() - at);
        if (!std::memchr(p, '|', n) && !std::memchr(p, '\r', n) && !std::memchr(p, '\n', n) &&
            !std::memchr(p, '"', n)) {
            if (m_bars == Bars::AfterEveryField) m_record += '|';
            return;
        }
    }
    m_refusedRecord = m_records + 1;
    m_refusedField = m_fields;
    cancel();
    throw ErrorInfo(errInvalidPropertyValue,
                    refusal(text, QStringLiteral("Record %1, field %2").arg(m_refusedRecord).arg(m_refusedField)),
                    m_source);
}

void RecordWriter::emptyFields(int count) {
    for (int i = 0; i < count; ++i) field(QStringView());
}

void RecordWriter::endRecord() {
    // A record holds no double quote (field refuses one): a read takes its
    // bytes as they stand, and judges them as this does.
    const LineKind kind = kindOf(m_record);
    m_record += "\r\n";
    m_digest.add(m_record);
    if (m_start.size() < kUtf16Look)
        m_start += QByteArrayView(m_record).first(qMin(m_record.size(), kUtf16Look - m_start.size()));
    m_decision.add(kind);
    if (kind == LineKind::Utf8 && m_utf8Number == 0) {
        m_utf8Number = m_records + 1;
        m_utf8Record = m_record;
    } else if (kind == LineKind::Paired && m_pairedNumber == 0) {
        m_pairedNumber = m_records + 1;
        m_pairedRecord = m_record;
    }
    m_file->writeBytes(m_record);
    m_record.resize(0);
    m_fields = 0;
    ++m_records;
}

std::optional<FileStamp> RecordWriter::commit(const std::function<bool()>& beforeReplacing) {
    // A file's first bytes may mark it as other text: a read drops a UTF-8
    // mark and refuses UTF-16.
    bool utf16 = false;
    try {
        refuseUtf16(m_start, m_path);
    } catch (const ErrorInfo&) {
        utf16 = true;
    }
    if (utf16 || byteOrderMark(m_start) > 0) {
        cancel();
        throw ErrorInfo(errInvalidPropertyValue,
                        QStringLiteral("The file would begin with \"%1\", which marks the start of a file as %2 text, "
                                       "so a read would not give back what is saved: change the first record")
                            .arg(Cp1252::decode(QByteArrayView(m_start).first(utf16 ? 2 : 3)),
                                 utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8")),
                        m_source);
    }
    // The first record a read would take for UTF-8 (and so give back as
    // other text), if any: one of UTF-8 bytes always, one of paired bytes
    // when the file has no line only Windows-1252 reads.
    const bool pairedMisread = m_pairedNumber > 0 && m_decision.readAs(LineKind::Paired) == Encoding::Utf8;
    if (m_utf8Number > 0 || pairedMisread) {
        const bool utf8First = m_utf8Number > 0 && (!pairedMisread || m_utf8Number < m_pairedNumber);
        const QByteArray& misread = utf8First ? m_utf8Record : m_pairedRecord;
        LineSplitter lines(misread);
        QByteArrayView record;
        lines.next(record);
        // Its field that a read would change.
        int number = 0;
        QString text;
        for (const QByteArray& piece : record.toByteArray().split('|')) {
            ++number;
            text = Cp1252::decode(piece);
            if (kindOf(piece) != LineKind::Ascii) break;
        }
        m_refusedRecord = utf8First ? m_utf8Number : m_pairedNumber;
        m_refusedField = number;
        cancel();
        throw ErrorInfo(errInvalidPropertyValue,
                        misreadRefusal(text, QStringLiteral("Record %1, field %2").arg(m_refusedRecord).arg(number)),
                        m_source);
    }
    // What was written, not what the disk holds once the lock is let go:
    // another copy may already be replacing it.
    const FileStamp written{m_file->size(), m_digest.value()};
    try {
        if (!m_file->commit(beforeReplacing)) return std::nullopt;
    } catch (...) {
        if (m_file->isInPlace()) m_placed = written;
        throw;
    }
    m_placed = written;
    return written;
}

void RecordWriter::cancel() { m_file->cancel(); }

} // namespace Vezedad::ReportFile
