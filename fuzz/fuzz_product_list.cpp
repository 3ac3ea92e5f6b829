// Arbitrary bytes as the product list file. What a read takes, a save writes
// so that a read gives it back: the same numbers and names in the same
// order, or the save is refused with a message and the file is left as it
// was. A file the read does not take is never replaced.
#include "fuzz_common.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QDir>
#include <QFile>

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
