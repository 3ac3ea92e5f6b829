#pragma once
// Report files, and the identity and product list files that follow their
// conventions: single-byte Windows-1252 text, one record per line, every
// field followed by a separator ("|" when the system writes it). This is the
// one place that reads their lines, decodes and encodes their text, splits
// their fields, refuses text that they cannot hold and writes their records;
// the validator, the report forms, the applicator registry and the product
// list all go through it.
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Vezedad {
class FileWriter;
}

namespace Vezedad::ReportFile {

// ---- encodings --------------------------------------------------------------
//
// These files are Windows-1252 text, yet tools of today write UTF-8, with or
// without marks, and some write UTF-16 (refused: its lines would be
// mistaken). What a file means is decided once, by the rule below, and the
// same rule decides for every reader, for the check of each save (would the
// file read back as saved?) and for the validator: on the bytes a reader
// keeps, double quotes left out (every reader drops them).
//
// Each line (or a record's kept fields) is judged by its own bytes
// (LineKind): bytes that are well-made UTF-8 with sequences in them are
// UTF-8 as long as that reading is text a person writes. A UTF-8 mark before
// line 1 says the whole file is UTF-8. Without one, a file is UTF-8 unless
// one of its lines can only be Windows-1252; each line is then read as what
// it is, and where a line could mean two things the user is told, naming it
// (EncodingNotes).

enum class Encoding {
    Ascii,       // no byte above 0x7F (yet)
    Windows1252, // the files' own
    Utf8,
};

// What a line's bytes are by themselves.
enum class LineKind : quint8 {
    Ascii,    // no byte above 0x7F: the same either way
    NotUtf8,  // a byte above 0x7F in no well-made sequence: Windows-1252
    Unlikely, // well-made UTF-8, but of a character nobody writes in these
              // files (a control, a phonetic sign, a byte-order mark): the
              // Windows-1252 text that made it by chance ("JOSÉ’S")
    Paired,   // well-made UTF-8 whose every sequence is two bytes that
              // Windows-1252 reads as a capital before typographic
              // punctuation or a no-break space: "MUÑOZ" in UTF-8 and
              // "MUÃ‘OZ" in Windows-1252 are the same bytes
    Utf8,     // well-made UTF-8 with a sequence Windows-1252 text hardly
              // holds (three bytes, or a second byte that reads as a letter
              // or symbol: "MÜLLER", "JOÃO")
};

// The kind of one line's bytes, given in pieces as they are read (a
// sequence may run from one piece into the next).
class VEZEDAD_EXPORT Utf8Check {
public:
    // False from the first byte that breaks UTF-8 on (what follows is not
    // looked at: the line is NotUtf8).
    bool add(QByteArrayView bytes);
    // The kind of the bytes given so far, taken as a whole line: a sequence
    // left open breaks it.
    LineKind kind() const;
    // The first character of the UTF-8 reading that Windows-1252 cannot
    // hold ("Ł"), 0 for none; what a save of that reading stops at.
    char32_t foreign() const { return m_foreign; }
    void reset() { *this = Utf8Check(); }

private:
    void complete();

    bool m_ok = true;
    bool m_high = false;
    bool m_unlikely = false;
    bool m_strong = false;
    char32_t m_foreign = 0;
    int m_need = 0;                           // continuation bytes still to come
    int m_length = 0;                         // of the sequence under way
    unsigned char m_low = 0x80, m_top = 0xBF; // the range of the next one
    char32_t m_code = 0;
};

// The kind of one whole line's bytes; foreign, when given, receives
// Utf8Check::foreign().
VEZEDAD_EXPORT LineKind kindOf(QByteArrayView bytes, char32_t* foreign = nullptr);

// A file's encoding from the kinds of the lines a reader keeps, and how each
// line of it is read.
class VEZEDAD_EXPORT Decision {
public:
    // The file starts with a UTF-8 mark: it is UTF-8, whatever its lines.
    void setMarked() { m_marked = true; }
    bool marked() const { return m_marked; }
    void add(LineKind kind);
    // Ascii while no line beyond ASCII was added; Windows1252 once a line
    // only Windows-1252 reads was (and no mark); else Utf8.
    Encoding encoding() const;
    // How a line of that kind reads in this file: a line of Paired bytes
    // reads as UTF-8 in a file of UTF-8 and as Windows-1252 among lines of
    // Windows-1252; the others always as what they are (Ascii for Ascii).
    Encoding readAs(LineKind kind) const;
    // No line added later can change how a line reads.
    bool settled() const { return m_marked || m_windows; }

private:
    bool m_marked = false;
    bool m_windows = false;
    bool m_high = false;
};

// What the user is to hear of how a reader read a file's text: its lines
// read as UTF-8, lines read in another encoding than the file's, lines that
// could mean two things, characters that a save cannot write. A reader adds
// each line it keeps that holds a byte above 0x7F; the first few of each
// sort are named, with a word of theirs as read and as the other encoding
// would read it.
class VEZEDAD_EXPORT EncodingNotes {
public:
    // A line the reader keeps, by its number in the file, with its kind, the
    // character a save cannot write (Utf8Check::foreign) and its bytes as
    // the reader took them (double quotes dropped).
    void add(qint64 line, LineKind kind, char32_t foreign, QByteArrayView bytes);
    // The notice for a file so decided, "" when there is nothing to tell
    // (ASCII, or Windows-1252 alone). fileName names the kind of file
    // ("Report files"), saving what saves it ("saving this report").
    QString text(const Decision& decision, const QString& fileName, const QString& saving) const;
    bool isEmpty() const;

private:
    struct Lines {
        qint64 count = 0;
        QList<qint64> numbers;
        QByteArray word; // of the first of them
    };
    Lines m_kinds[5]; // by LineKind
    // Lines whose UTF-8 reading holds a character Windows-1252 lacks, by
    // kind, and the first such character of each.
    Lines m_foreignBy[5];
    char32_t m_characters[5] = {};
};

// "line 4", "lines 2, 3 and 4", "lines 2, 3, 4, 5 and 6 among them": how
// count lines whose first few numbers are given are named in a sentence.
VEZEDAD_EXPORT QString namedLines(qint64 count, const QList<qint64>& numbers);

// The decision on a whole text's bytes, each of its lines kept, and its
// encoding.
VEZEDAD_EXPORT Decision decisionOf(QByteArrayView bytes);
VEZEDAD_EXPORT Encoding encodingOf(QByteArrayView bytes);
// A text's bytes from byte from on as text: from the start, the marks before
// line 1 dropped; each line read as the decision reads it, line ends kept.
VEZEDAD_EXPORT QString textOf(QByteArrayView bytes, const Decision& decision, qsizetype from = 0);

// Windows-1252 text (as a read decodes every byte) read as UTF-8 instead; a
// byte that begins no whole sequence stays as it was.
VEZEDAD_EXPORT QString asUtf8(QStringView text);

// Why text, saved as subject, would not be given back: a read would take it
// for UTF-8; without a full stop.
VEZEDAD_EXPORT QString misreadRefusal(QStringView text, const QString& subject);

// How many of a file's first bytes tell UTF-16 without a mark.
constexpr qsizetype kUtf16Look = 512;

// Raises "Invalid file format" (321), naming the encoding and its byte order
// and how to save the file as Windows-1252 ("ANSI"), when a file's first
// bytes are a UTF-16 mark, or when its first kUtf16Look bytes (start may hold
// more) are UTF-16 without one: a NUL beside nearly every other byte.
VEZEDAD_EXPORT void refuseUtf16(QByteArrayView start, const QString& path);

// ---- lines ----------------------------------------------------------------
//
// The one line-end rule: CR LF, LF and a lone CR each end a line, and the
// last line needs no end. A line is handed out whole, whatever its length.
//
// Editors that save "UTF-8" put a byte-order mark (EF BB BF) before line 1,
// one more each time the file passes through such a tool. They are never
// data: every reader drops all the marks at the start of a file.

// The length of the marks that data starts with: 3 a mark, 0 for none.
VEZEDAD_EXPORT qsizetype byteOrderMark(QByteArrayView data);

// Where the line that starts at pos ends: its first CR or LF, or len.
VEZEDAD_EXPORT qsizetype lineEnd(const char* data, qsizetype pos, qsizetype len);

// The lines of a file's bytes held in memory, from byte from on; from the
// start, the byte-order marks before line 1 are dropped.
class VEZEDAD_EXPORT LineSplitter {
public:
    explicit LineSplitter(QByteArrayView data = {}, qsizetype from = 0)
        : m_data(data), m_pos(from == 0 ? byteOrderMark(data) : from) {}
    // The next line without its end; false after the last.
    bool next(QByteArrayView& line);
    bool atEnd() const { return m_pos >= m_data.size(); }
    // Bytes of data taken so far, line ends included.
    qsizetype position() const { return m_pos; }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Sums up bytes, whatever pieces they come in, into a 64-bit value that
// tells one file's bytes from another's.
class VEZEDAD_EXPORT Digest {
public:
    void add(QByteArrayView bytes);
    quint64 value() const;

private:
    void mix(quint64 word);
    quint64 m_state = 0x9E3779B97F4A7C15ull;
    quint64 m_length = 0;
    unsigned char m_pending[8] = {};
    int m_pendingSize = 0;
};

// The lines of a file, read in large blocks: a large file costs one block of
// memory, not a string per line; only a line longer than a block is
// gathered in memory of its own.
class VEZEDAD_EXPORT LineReader {
public:
    static constexpr qsizetype kBlock = 256 * 1024;

    // Bytes: lines as the file holds them (the validator's). Text: the
    // lines are also read as text (decode), and a UTF-16 file is refused at
    // once (refuseUtf16).
    enum class Reading { Bytes, Text };

    // Reads an open file from where it stands (from its start: past the
    // byte-order marks).
    explicit LineReader(QFile& file, Reading reading = Reading::Bytes);
    // Opens path for reading: a regular file only, with the file-system
    // object's errors (53 missing, 75 no regular file, 70 refused).
    explicit LineReader(const QString& path, Reading reading = Reading::Bytes);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    struct Line {
        QByteArrayView bytes; // without its end; valid until the next call
        qint64 offset = 0;    // of its first byte in the file
        qint64 number = 0;    // its line number in the file, from 1, empty lines counted
    };
    // The next line; false at the end of the file, or when the gathering of
    // a long line was stopped (see whileGathering). A failed read raises 75.
    bool next(Line& line);

    // The caller is done with the line handed out last: a long line's memory
    // is given back at once rather than at the next line.
    void release();
    // The line handed out last as bytes of the caller's own: a long line's
    // memory is handed over, a short one copied.
    QByteArray takeLine(const Line& line);

    // The text of the line handed out last, as the rule reads it: bytes
    // are its bytes, or a copy of them with some ASCII characters dropped
    // (its double quotes). Reading Text only.
    //
    // The first line decoded that holds a byte above 0x7F decides the
    // encoding of the whole file, by one look at the lines the caller keeps
    // (see keepOnly) from that line to the end of the file (a look that
    // stops at the first line only Windows-1252 reads); every line before
    // it is ASCII, which reads the same either way. Each line is then read
    // as its own kind reads in that file. So a caller decodes every line
    // that holds such a byte (a line it takes as bytes is ASCII), and a file
    // of ASCII costs nothing.
    void decode(const Line& line, QByteArrayView bytes, QString& text);
    void decode(const Line& line, QString& text) { decode(line, line.bytes, text); }
    // The lines whose bytes decide the file's encoding: those keep says yes
    // to, given the first bytes of a line (up to kKeptLook, double quotes
    // dropped); every line without it. A reader that leaves lines out (a
    // report form's lines that are no records of it) decides on what it
    // keeps, as the next read of what it saves will. Set before the first
    // line beyond ASCII is decoded.
    static constexpr qsizetype kKeptLook = 4096;
    void keepOnly(std::function<bool(QByteArrayView start)> keep) { m_keep = std::move(keep); }
    // The file's encoding as decided so far: Ascii until a line decoded held
    // a byte above 0x7F (at the end, the file is ASCII).
    Encoding encoding() const { return m_decided ? m_decision.encoding() : Encoding::Ascii; }
    const Decision& decision() const { return m_decision; }
    // The kind of the line decoded last, and the first character of its
    // UTF-8 reading that Windows-1252 cannot hold (0 for none).
    LineKind lastKind() const { return m_lastKind; }
    char32_t lastForeign() const { return m_lastForeign; }

    // Bytes read from the file so far.
    qint64 position() const { return m_blockStart + m_len; }
    // Bytes gathered so far of a line longer than a block, while it is
    // gathered (see whileGathering).
    qsizetype gathered() const { return m_carry.size(); }
    // Called with position() after each block that a line longer than a
    // block takes in, so that one very long line can be followed and
    // stopped; false stops the reading.
    void whileGathering(std::function<bool(qint64)> onBlock) { m_onBlock = std::move(onBlock); }
    bool stopped() const { return m_stopped; }
    // Every block read is added to digest, which must outlive the reader.
    void addTo(Digest* digest) { m_digest = digest; }

private:
    bool refill();
    void refuseAtStart();
    void decide(const Line& line);
    // Raises the failed read's error (75), naming the file.
    [[noreturn]] void failedRead(const QString& why = QString());

    std::unique_ptr<QFile> m_own;
    QFile& m_file;
    // For messages: a file the file-system object opened by its descriptor
    // no longer tells its name.
    QString m_name;
    QByteArray m_block;
    QByteArray m_carry;
    qint64 m_blockStart = 0;
    qsizetype m_pos = 0;
    qsizetype m_len = 0;
    qint64 m_number = 0;
    bool m_pendingCr = false;
    bool m_atStart = false; // the next block read is the file's first
    bool m_stopped = false;
    bool m_text = false;
    bool m_decided = false;
    bool m_marked = false; // the file begins with the mark of UTF-8
    Decision m_decision;
    LineKind m_lastKind = LineKind::Ascii;
    char32_t m_lastForeign = 0;
    std::function<bool(QByteArrayView)> m_keep;
    std::function<bool(qint64)> m_onBlock;
    Digest* m_digest = nullptr;
};

// The error of a failed read of an open file (75, naming the file).
[[noreturn]] VEZEDAD_EXPORT void raiseReadError(const QFile& file);

// A file as it stands on disk: its size and a digest of its bytes. Two
// stamps differ when the file's bytes were changed in between; a new time
// alone (a touch, a backup or sync tool) is no change.
struct VEZEDAD_EXPORT FileStamp {
    qint64 size = -1; // -1: no file
    quint64 digest = 0;

    bool isNull() const { return size < 0; }
    bool operator==(const FileStamp&) const = default;
    // Reads the file whole; a file that is not there (or cannot be read)
    // gives the null stamp.
    static FileStamp of(const QString& path);
    // Size of path, with a digest already made of its bytes.
    static FileStamp withDigest(const QString& path, quint64 digest);
};

// Replaces a file that the caller read, or last wrote, as known (the null
// stamp: no file was there), unless another program or copy of this one
// changed it since. write makes the whole new copy and commits it with the
// check it is handed (RecordWriter::commit, FileWriter::commit); it returns
// the stamp of what it wrote, or none when it wrote nothing.
//
// The check compares the file with known under the file's lock, right before
// the replacement. When it differs the new copy is thrown away and the lock
// let go, and only then is confirm asked: a question held under the lock
// would keep every other copy's save of the file waiting, and on a share
// without working locks another machine would take the lock over meanwhile.
// On yes the file is written again, its check comparing once more with the
// file the user was asked about (a file changed yet again asks again); on no
// nothing is written and the result is none. A file removed since holds
// nothing that a save could lose: it is written without a question. Without
// a known stamp (a file the caller never read) there is no check.
//
// A file with other names (hard links) keeps its old text under them once
// it is replaced: before anything is written, confirmLinks is asked with
// those names said for the user (FileWriter::otherNamesText), and write is
// then handed breakLinks true. Without confirmLinks, or after a no, the
// writer refuses such a file and names its other names.
using CheckedWrite = std::function<std::optional<FileStamp>(const std::function<bool()>& check, bool breakLinks)>;
VEZEDAD_EXPORT std::optional<FileStamp>
replaceChecked(const QString& path, const std::optional<FileStamp>& known, const CheckedWrite& write,
               const std::function<bool()>& confirm,
               const std::function<bool(const QString& otherNames)>& confirmLinks = {});
// The question confirmLinks asks, through the seam: Yes or No, No the
// default, under the caller's title.
VEZEDAD_EXPORT bool otherNamesReplaceAsked(const QString& path, const QString& otherNames, const QString& title,
                                           QWidget* parent = nullptr);

// ---- text and fields --------------------------------------------------------

// Decodes a line into text, reusing the text's memory (see Cp1252); true
// when a byte was above 0x7F.
VEZEDAD_EXPORT bool decode(QByteArrayView bytes, QString& text);
// The same in an encoding (Ascii and Windows1252 alike as Windows-1252); a
// line of ASCII costs no more than in Windows-1252.
VEZEDAD_EXPORT void decode(QByteArrayView bytes, QString& text, Encoding encoding);

using FieldViews = QVarLengthArray<QStringView, 32>;

// The fields of a line at separator: a separator ends a field, and one at
// the end of the line starts none, so "0|R1|" holds two fields and "" none.
VEZEDAD_EXPORT void splitFields(QStringView line, QStringView separator, FieldViews& fields);
// Field i of a line (from 0), empty when the line has fewer.
VEZEDAD_EXPORT QStringView field(QStringView line, QStringView separator, int i);
// The same in a line of bytes with a one-byte separator, its separators
// found sixteen bytes at a time.
VEZEDAD_EXPORT QByteArrayView field(QByteArrayView line, char separator, int i);

// Whether a line holds nothing but blanks (an empty line included): such a
// line is no record.
VEZEDAD_EXPORT bool isBlank(QByteArrayView line);
VEZEDAD_EXPORT bool isBlank(QStringView line);

// ---- text these files cannot hold -------------------------------------------

// Where text holds the first character that a field of these files cannot
// hold ("|", which separates fields; CR or LF, which end records; a double
// quote, which every read drops; anything outside Windows-1252), or -1 when
// it can be written.
VEZEDAD_EXPORT qsizetype refusedAt(QStringView text);
// Why: subject + " holds ..." naming that character and why the file cannot
// hold it, without a full stop; empty when text can be written.
VEZEDAD_EXPORT QString refusal(QStringView text, const QString& subject);

// ---- writing ----------------------------------------------------------------

// Writes records, each field followed by "|" and each record by CR LF, in
// Windows-1252, in batches straight to a file that replaces the old one on
// commit (FileWriter: a failure anywhere leaves the old file as it was).
// A field holding text the file cannot hold raises 380 with refusal's
// message and leaves the old file; refusedRecord and refusedField then say
// where it was. So does commit when a read of the new file, deciding by the
// rule of the encodings, would take a record's bytes for UTF-8 and give back
// other text, naming the field, or when the file would begin with what a
// read takes for the mark of UTF-8 or UTF-16.
class VEZEDAD_EXPORT RecordWriter {
public:
    // Report files end every field with "|"; the product list only
    // separates them.
    enum class Bars { AfterEveryField, BetweenFields };
    // breakLinks: the user agreed that other names of the file keep its old
    // text (see replaceChecked); otherwise such a file is refused.
    RecordWriter(const QString& path, const QString& source, Bars bars = Bars::AfterEveryField,
                 bool breakLinks = false);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void field(QStringView text);
    void emptyFields(int count);
    void endRecord();

    // Puts the file in place; its stamp afterwards. beforeReplacing, when
    // given, runs under the file's lock right before it is replaced (see
    // FileWriter::commit); when it says no, nothing is replaced and there is
    // no stamp.
    std::optional<FileStamp> commit(const std::function<bool()>& beforeReplacing = {});
    void cancel();
    // The stamp of what it wrote once the new file took the file's place,
    // also when commit then raised (the folder's sync failed): the file is
    // the program's own, and the next save must not ask about it. None while
    // the file was not replaced.
    const std::optional<FileStamp>& placed() const { return m_placed; }

    // Records ended so far.
    qint64 records() const { return m_records; }
    // The record (from 1) and its field (from 1) that held refused text; 0
    // when none did.
    qint64 refusedRecord() const { return m_refusedRecord; }
    int refusedField() const { return m_refusedField; }

private:
    QString m_path;
    QString m_source;
    Bars m_bars;
    std::unique_ptr<FileWriter> m_file;
    Digest m_digest;
    // How a read would decide the file, and the first record of each kind
    // that a read could take for UTF-8, kept to name the field at commit.
    Decision m_decision;
    QByteArray m_utf8Record, m_pairedRecord;
    qint64 m_utf8Number = 0, m_pairedNumber = 0;
    QByteArray m_start; // the file's first bytes, which may read as a mark
    std::optional<FileStamp> m_placed;
    QByteArray m_record;
    qint64 m_records = 0;
    int m_fields = 0;
    qint64 m_refusedRecord = 0;
    int m_refusedField = 0;
};

} // namespace Vezedad::ReportFile
