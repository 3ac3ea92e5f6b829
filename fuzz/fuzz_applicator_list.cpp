// Arbitrary bytes as a Form 26A file read by the applicator registry. What a
// read takes, written as Form 26A writes it (the indicator, then the four
// fields without the blanks at their ends, records of nothing but an
// indicator left out), reads back as the same records; or the write is
// refused with a message and the file is left as it was. Every question of
// the read is answered as a user who wants the file loaded would.
#include "fuzz_common.h"
#include "fuzz_reference.h"

#include "applicators/ApplicatorList.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Text.h"
#include "Vezedad/reportfile/ReportFile.h"
#include "Vezedad/ui/Ui.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using Dazozuvi::ApplicatorFields;
using Dazozuvi::ApplicatorList;

namespace {

// A record as Form 26A keeps it: whether applications were made, and the
// four fields without their blanks.
// meant, when given, holds each line of the file as its bytes mean it (see
// fuzz_reference.h): every field read must stand in its line so.
QList<QStringList> recordsOf(const QString& path, bool& whole, const QStringList* meant = nullptr) {
    QList<QStringList> records;
    const Vezedad::ReportFile::FileStamp stamp =
        ApplicatorList::ReadLines(path, [&](const ApplicatorFields& fields, qint64 line) {
            QStringList record{fields.appsDone ? QStringLiteral("0") : QStringLiteral("3")};
            bool empty = true;
            for (const QAnyStringView& text : fields.texts) {
                const QString field = text.toString();
                if (meant && !meant->value(line - 1).contains(field)) {
                    std::fprintf(stderr, "line %lld: \"%s\" is not what the line means: \"%s\"\n", (long long)line,
                                 qPrintable(field.left(100)), qPrintable(meant->value(line - 1).left(200)));
                    std::abort();
                }
                record << Vezedad::trimBlanks(QStringView(field)).toString();
                empty = empty && record.last().isEmpty();
            }
            if (!empty) records << record;
        });
    whole = !stamp.isNull();
    return records;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(none)");
    return file.readAll();
}

[[noreturn]] void fail(const char* what, const QList<QStringList>& before = {}, const QList<QStringList>& after = {}) {
    std::fprintf(stderr, "%s\n", what);
    for (qsizetype i = 0; i < before.size() || i < after.size(); ++i)
        if (before.value(i) != after.value(i)) {
            std::fprintf(stderr, "record %lld: \"%s\" became \"%s\"\n", (long long)i + 1,
                         qPrintable(before.value(i).join(u'|').left(300)),
                         qPrintable(after.value(i).join(u'|').left(300)));
            break;
        }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    fuzzSetUp();
    // Go on where the file's layout is in doubt; give up on a failed read.
    Vezedad::Ui::setMessageBoxHandler([](const Vezedad::Ui::MessageBoxCall& call) {
        return (call.buttons & 7) == Vezedad::Ui::vbAbortRetryIgnore ? qint32(Vezedad::Ui::vbAbort)
                                                                     : qint32(Vezedad::Ui::vbYes);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("A12345678.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    // Each line as its bytes mean it, by the rule of the encodings told in
    // the reference's own words: every line that holds a record is kept.
    FuzzReference::Decision decision;
    QList<QByteArray> lines;
    for (const QByteArray& line : FuzzReference::lines(bytes, &decision.marked)) {
        lines << FuzzReference::withoutQuotes(line);
        decision.add(FuzzReference::kindOf(lines.last()));
    }
    QStringList meant;
    for (const QByteArray& line : lines) meant << decision.text(line);
    bool whole = false;
    const QList<QStringList> read = recordsOf(path, whole, &meant);
    if (!whole) return 0;
    try {
        Vezedad::ReportFile::RecordWriter file(path, QStringLiteral("fuzz"));
        for (const QStringList& record : read) {
            for (const QString& f : record) file.field(f);
            file.endRecord();
        }
        if (!file.commit()) fail("the write was not committed");
    } catch (const Vezedad::ErrorInfo& e) {
        if (e.Description().isEmpty()) fail("a write failed without saying why");
        if (bytesOf(path) != bytes) fail("a refused write changed the file");
        return 0;
    }
    const QList<QStringList> again = recordsOf(path, whole);
    if (!whole) fail("the written file is not read whole");
    if (again != read) fail("the written file reads otherwise", read, again);
    return 0;
}
