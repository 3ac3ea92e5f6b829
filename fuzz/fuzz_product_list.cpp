// Arbitrary bytes as the product list file. Every name a read gives is what
// a line of the file means by a decoder of the target's own
// (fuzz_reference.h). What a read takes, a save writes so that a read gives
// it back: the same numbers and names in the same order, or the save is
// refused with a message and the file is left as it was. A file the read
// does not take is never replaced.
#include "fuzz_common.h"
#include "fuzz_reference.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString listPath() {
    return Vezedad::Globals::FSO().BuildPath(Vezedad::Globals::Configuration().ResourcePath(),
                                             QStringLiteral("EpaList.txt"));
}

QStringList productsOf(const ZozedizIZ::EpaDataList& list) {
    QStringList products;
    for (const ZozedizIZ::EpaDataItemPtr& item : list) products << item->EpaRegNumber() << item->ProductName();
    return products;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(none)");
    return file.readAll();
}

[[noreturn]] void fail(const char* what, const QStringList& before = {}, const QStringList& after = {}) {
    std::fprintf(stderr, "%s\n", what);
    for (qsizetype i = 0; i < before.size() || i < after.size(); ++i)
        if (before.value(i) != after.value(i)) {
            std::fprintf(stderr, "at %lld: \"%s\" became \"%s\"\n", (long long)i, qPrintable(before.value(i).left(200)),
                         qPrintable(after.value(i).left(200)));
            break;
        }
    std::abort();
}

// The names the file's lines can mean, double quotes dropped: the second
// field of each line, as Windows-1252 where the rule lets its line be that,
// and as UTF-8 where it lets it be that (a line that could be either reads
// as the lines the list keeps decide).
QSet<QString> meantNames(const QByteArray& bytes) {
    bool marked = false;
    QSet<QString> names;
    for (const QByteArray& line : FuzzReference::lines(bytes, &marked)) {
        const QList<QByteArray> fields = FuzzReference::withoutQuotes(line).split('|');
        const QByteArray kept = fields.value(0) + '|' + fields.value(1);
        const FuzzReference::Kind kind = FuzzReference::kindOf(kept);
        const bool windows = kind == FuzzReference::Kind::NotUtf8 || kind == FuzzReference::Kind::Paired ||
                             kind == FuzzReference::Kind::Ascii || (kind == FuzzReference::Kind::Unlikely && !marked);
        const bool utf8 = kind == FuzzReference::Kind::Utf8 || kind == FuzzReference::Kind::Paired ||
                          (kind == FuzzReference::Kind::Unlikely && marked);
        if (windows) names << FuzzReference::windows1252(fields.value(1));
        if (utf8) names << *FuzzReference::utf8(fields.value(1));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzInMemory();
    fuzzSetUp();
    QDir().mkpath(Vezedad::Globals::Configuration().ResourcePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = listPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    ZozedizIZ::EpaDataList& list = ZozedizIZ::Globals::EpaList();
    list.Read();
    (void)list.TakeReadNotice();
    const QStringList read = productsOf(list);
    const QSet<QString> meant = meantNames(bytes);
    for (qsizetype i = 1; i < read.size(); i += 2)
        if (!meant.contains(read[i])) fail("a name read is not what any line of the file means", {}, {read[i]});
    list.setIsDirty(true);
    try {
        list.Save();
    } catch (const Vezedad::ErrorInfo& e) {
        if (!e.Description().startsWith(QLatin1String("The EPA Product List was not saved. ")))
            fail(qPrintable(QStringLiteral("a save failed without saying why: ") + e.Description()));
        if (bytesOf(path) != bytes) fail("a refused save changed the file");
        if (!list.ReadFailed() && read.isEmpty()) fail("an empty list was refused");
        return 0;
    }
    if (list.ReadFailed()) fail("a file that could not be read was replaced");
    list.Read();
    if (list.ReadFailed() || list.SkippedLines() != 0 || list.ExtraFieldLines() != 0)
        fail("the saved list is not read whole");
    const QStringList again = productsOf(list);
    if (again != read) fail("the saved list reads otherwise", read, again);
    const QByteArray saved = bytesOf(path);
    list.setIsDirty(true);
    list.Save();
    if (bytesOf(path) != saved) fail("a second save writes other bytes");
    return 0;
}
