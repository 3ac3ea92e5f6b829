// Arbitrary bytes as the identity file. A read gives the values the bytes
// mean, as a decoder of the test's own reads the kept fields (fuzz_reference.h).
// What a read takes, a save writes so that a read gives it back: the same
// eight values, or the save is refused with a message and the file is left
// as it was. A file the read does not take is never the identity.
#include "fuzz_common.h"
#include "fuzz_reference.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Vezedad;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzInMemory();
    fuzzSetUp();
    return 0;
}

namespace {

const qint32 kProperties[] = {idBusinessName, idBusRegNumber, idCertificationId, idCommercialSalesPermit,
                              idPhone,        idContactName,  idApplicatorName,  idEmail};

QStringList valuesOf(const Identity& identity) {
    QStringList values;
    for (qint32 p : kProperties) values << identity.GetPropertyValue(p);
    return values;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(none)");
    return file.readAll();
}

[[noreturn]] void fail(const char* what, const QStringList& before = {}, const QStringList& after = {}) {
    std::fprintf(stderr, "%s\n", what);
    for (qsizetype i = 0; i < before.size() || i < after.size(); ++i)
        if (before.value(i) != after.value(i))
            std::fprintf(stderr, "value %lld: \"%s\" became \"%s\"\n", (long long)i,
                         qPrintable(before.value(i).left(200)), qPrintable(after.value(i).left(200)));
    std::abort();
}

// The values the identity file's bytes mean, in the order of kProperties:
// its first line that holds more than blanks, double quotes dropped, split
// at "|"; a short line gives those before the first position it lacks. The
// line reads as one line of the rule, on the fields the identity keeps.
QStringList meant(const QByteArray& bytes) {
    bool marked = false;
    QByteArray line;
    for (const QByteArray& l : FuzzReference::lines(bytes, &marked))
        if (l.count(' ') != l.size()) {
            line = FuzzReference::withoutQuotes(l);
            break;
        }
    if (!line.endsWith('|')) line += '|';
    const QList<QByteArray> parts = line.split('|');
    const int positions[] = {0, 1, 2, 3, 4, 5, 11, 12};
    QList<QByteArray> kept;
    for (int p : positions) {
        if (p >= parts.size()) break;
        kept << parts[p];
    }
    FuzzReference::Decision decision;
    decision.marked = marked;
    const FuzzReference::Kind kind = FuzzReference::kindOf(kept.join('|') + '|');
    decision.add(kind);
    QStringList values;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString text =
            decision.readsUtf8(kind) ? *FuzzReference::utf8(kept[i]) : FuzzReference::windows1252(kept[i]);
        values << (positions[i] == 11 ? Vezedad::Utilities::NameFirstLast(text) : text);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("identity.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    IdentityPtr identity = Globals::ZelReport().Identity();
    // Values no file of the input's gives, so that a read that keeps some of
    // them (a short line) is told apart.
    const QString other = QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|ENDOFIDENTITY|");
    identity->SetPropertyValue(idAll, other);
    const QStringList before = valuesOf(*identity);
    if (!identity->Read(folder.path())) {
        // Not taken: the identity is as it was.
        if (valuesOf(*identity) != before) fail("a read that failed changed the identity", before, valuesOf(*identity));
        return 0;
    }
    (void)identity->TakeReadNotice();
    const QStringList read = valuesOf(*identity);
    // kProperties and the line's positions stand in the same order.
    const QStringList expected = meant(bytes);
    if (read.mid(0, expected.size()) != expected)
        fail("the read gives other values than the file means", expected, read);
    try {
        identity->Save(folder.path());
    } catch (const ErrorInfo& e) {
        if (!e.Description().startsWith(QLatin1String("The identity was not saved. ")))
            fail(qPrintable(QStringLiteral("a save failed without saying why: ") + e.Description()));
        if (bytesOf(path) != bytes) fail("a refused save changed the file");
        return 0;
    }
    identity->SetPropertyValue(idAll, other);
    if (!identity->Read(folder.path())) fail("the saved identity is not read");
    const QStringList again = valuesOf(*identity);
    if (again != read) fail("the saved identity reads otherwise", read, again);
    // A second save writes the same bytes.
    const QByteArray saved = bytesOf(path);
    identity->Save(folder.path());
    if (bytesOf(path) != saved) fail("a second save writes other bytes");
    return 0;
}
