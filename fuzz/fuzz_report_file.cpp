// Arbitrary bytes as a whole report file of each form. A file run decides
// most lines on their bytes: line by line it must find what a record run
// finds in the decoded line, down to values and messages. Read as text, each
// line is what its bytes mean by a decoder of the target's own
// (fuzz_reference.h): Qt's UTF-8 or the code page's table, as the rule of
// the encodings says.
#include "FileRunOracle.h"
#include "fuzz_common.h"
#include "fuzz_reference.h"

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
    // the encoding is decided without them: each line is judged by the
    // reference's own words, and reads as its kind reads in the file.
    FuzzReference::Decision decision;
    QList<QByteArray> unquoted;
    for (const QByteArray& line : FuzzReference::lines(bytes, &decision.marked)) {
        unquoted << FuzzReference::withoutQuotes(line);
        decision.add(FuzzReference::kindOf(unquoted.last()));
    }
    ReportFile::LineReader::Line line;
    QString text;
    bool high = false;
    qsizetype n = 0;
    while (reader->next(line)) {
        const QByteArray& expectedBytes = unquoted.value(n++);
        QByteArray bytesRead = line.bytes.toByteArray();
        bytesRead.removeIf([](char c) { return c == '"'; });
        if (bytesRead != expectedBytes) {
            std::fprintf(stderr, "line %lld is not the line the bytes hold\n", (long long)line.number);
            std::abort();
        }
        reader->decode(line, bytesRead, text);
        high = high || FuzzReference::kindOf(bytesRead) != FuzzReference::Kind::Ascii;
        if (text != decision.text(bytesRead)) {
            std::fprintf(stderr, "line %lld read as text differs from what its bytes mean\n", (long long)line.number);
            std::abort();
        }
    }
    const ReportFile::Encoding expected = !high                                  ? ReportFile::Encoding::Ascii
                                          : decision.windows && !decision.marked ? ReportFile::Encoding::Windows1252
                                                                                 : ReportFile::Encoding::Utf8;
    if (reader->encoding() != expected) {
        std::fprintf(stderr, "the file's encoding is not what the rule finds\n");
        std::abort();
    }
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
        // UTF-16 is told as a whole, none of its records checked.
        if (isUtf16(bytes)) {
            if (file->RecordCount() != 0 || file->Severity() != kvesTerminal) std::abort();
            continue;
        }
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
