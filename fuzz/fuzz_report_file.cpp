// Arbitrary bytes as a whole report file of each form. A file run decides
// most lines on their bytes: line by line it must find what a record run
// finds in the decoded line, down to values and messages. Read as text, the
// lines are what Qt's own decoder makes of UTF-8 that Windows-1252 can hold
// and that holds more than a capital before a typographic mark or a
// no-break space makes, or Windows-1252.
#include "FileRunOracle.h"
#include "fuzz_common.h"

#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/reportfile/ReportFile.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Vezedad;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetUp();
    return 0;
}

namespace {

// UTF-16 with a mark, or without one: of the first 256 pairs of bytes,
// three in four hold a NUL on the same side and a byte that is none beside.
bool isUtf16(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return true;
    const QByteArrayView start = bytes.first(qMin<qsizetype>(bytes.size(), 512));
    const qsizetype pairs = start.size() / 2;
    for (int side = 0; side < 2 && pairs > 0; ++side) {
        qsizetype matching = 0;
        for (qsizetype k = 0; k < pairs; ++k) matching += start[2 * k + 1 - side] == 0 && start[2 * k + side] != 0;
        if (4 * matching >= 3 * pairs) return true;
    }
    return false;
}

void checkText(const QString& path, QByteArrayView bytes) {
    const bool utf16 = isUtf16(bytes);
    std::unique_ptr<ReportFile::LineReader> reader;
    try {
        reader = std::make_unique<ReportFile::LineReader>(path, ReportFile::LineReader::Reading::Text);
    } catch (const ErrorInfo&) {
        if (!utf16) std::abort();
        return;
    }
    if (utf16) std::abort();
    // Every reader drops the double quotes before it decodes a line, and
    // the encoding is decided without them.
    QByteArray body = bytes.sliced(ReportFile::byteOrderMark(bytes)).toByteArray();
    body.removeIf([](char c) { return c == '"'; });
    const ReportFile::Encoding encoding = ReportFile::encodingOf(body);
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = whole.decode(body);
    // UTF-8 only where Qt's decoder reads it whole, Windows-1252 can hold all
    // it reads, and some character is more than a capital before a
    // typographic mark or a no-break space would make.
    bool utf8 = !whole.hasError() && Cp1252::canEncode(decoded);
    const QByteArrayView kTypographic("\x82\x84\x85\x8B\x91\x92\x93\x94\x95\x96\x97\x99\x9B\xA0");
    bool evidence = false;
    for (QChar c : decoded) {
        const char16_t u = c.unicode();
        if (u < 0x80) continue;
        const unsigned char second = static_cast<unsigned char>(0x80 | (u & 0x3F));
        if (u > 0x7FF || !kTypographic.contains(char(second))) evidence = true;
    }
    utf8 = utf8 && evidence;
    if (utf8 != (encoding == ReportFile::Encoding::Utf8)) {
        std::fprintf(stderr, "the file's encoding is not what the rule finds\n");
        std::abort();
    }
    ReportFile::LineReader::Line line;
    QString text;
    while (reader->next(line)) {
        QByteArray unquoted = line.bytes.toByteArray();
        unquoted.removeIf([](char c) { return c == '"'; });
        reader->decode(line, unquoted, text);
        QStringDecoder one(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString expected =
            encoding == ReportFile::Encoding::Utf8 ? QString(one.decode(unquoted)) : Cp1252::decode(unquoted);
        if (text != expected) {
            std::fprintf(stderr, "line %lld read as text differs\n", (long long)line.number);
            std::abort();
        }
    }
    if (reader->encoding() != encoding) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("P1.txt"));
    const QByteArrayView bytes(data, qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes.data(), bytes.size());
    }
    checkText(path, bytes);
    Validator& v = Globals::Validator();
    const QStringList records = FileRunOracle::recordsOf(bytes);
    for (qint32 form : {1, 2, 4, 8}) {
        // A limit stops a run early; without one every record is checked.
        if (form == 1) {
            const FileValidationResultPtr limited = v.ValidateFile(path, form, 3);
            for (const RecordValidationResultPtr& record : limited->Items()) (void)record->ToString();
        }
        const FileValidationResultPtr file = v.ValidateFile(path, form, 0);
        const QString delimiter = v.GetColumnStructure(records.value(0)).Delimiter;
        // Without a separator the run stops at the first record, unchecked.
        if (file->RecordCount() != (delimiter.isEmpty() ? qMin<qsizetype>(records.size(), 1) : records.size()))
            std::abort();
        // A listing gives each record's text as the record's ToString does,
        // whether the record is held whole or read back from the file.
        const RecordListing listing(*file);
        for (qsizetype i = 0; i < listing.size(); ++i) {
            QByteArray text, expected;
            listing.AppendText(i, text);
            if (!Cp1252::encode(listing.Item(i)->ToString(), expected) || text != expected) {
                std::fprintf(stderr, "form %d record %d: the listing's text differs\n", form, listing.Key(i));
                std::abort();
            }
        }
        if (delimiter.isEmpty()) continue;
        for (qsizetype n = 1; n <= records.size(); ++n) {
            const QString fromFile = FileRunOracle::described(file->Item(qint32(n)));
            const QString fromRecord =
                FileRunOracle::described(v.ValidateRecord(records[n - 1], delimiter, qint32(n), form));
            if (fromFile != fromRecord) {
                std::fprintf(stderr, "form %d record %lld\nfile:   %s\nrecord: %s\n", form, (long long)n,
                             qPrintable(fromFile), qPrintable(fromRecord));
                std::abort();
            }
        }
    }
    return 0;
}
