// Arbitrary bytes as a settings file, the user's or the machine's (the first
// byte chooses). What a read gives, a save of the file and a read again give
// back; a setting the program saves reads back as the value saved; a damaged
// file, or one that holds what cannot be read, is kept beside the new one
// byte for byte, and no file is written over with a setting dropped.
// Anything else must have been told in the "Settings" box.
#include "fuzz_common.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/ui/Ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Vezedad;
using namespace Vezedad::RegAPI;

namespace {

QStringList gBoxes;

const QStringList kKnownNames = {"BaseAddress",
                                 "BackColor",
                                 "CountySelectorBehavior",
                                 "CountySelectorDefault",
                                 "CountySelectorSorting",
                                 "Host",
                                 "OptionAVersion",
                                 "OptionBVersion",
                                 "OptionCVersion",
                                 "ResourcePath",
                                 "ShowPrompt",
                                 "ReportRoot",
                                 "ReportYear",
                                 "FuzzProbe"};

// A name of the file that is none of the program's own, for a setting of
// any other name; "Notes" when there is none.
QString dynamicName(const QStringList& names) {
    for (const QString& name : names)
        if (!kKnownNames.contains(name, Qt::CaseInsensitive)) return name;
    return QStringLiteral("Notes");
}

[[noreturn]] void fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "settings oracle: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Every setting as the program reads it: its value, or the error its read
// raises (a text that is no number in a number setting).
using Snapshot = QMap<QString, QString>;

QString outcome(const std::function<QString()>& read) {
    try {
        return read();
    } catch (const ErrorInfo& e) {
        return QStringLiteral("raises %1").arg(e.Number());
    }
}

// The names the file holds under the program's key, as a JSON reader of
// its own finds them.
QStringList namesIn(const QByteArray& bytes) {
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key().compare(Configuration::RegistryKey, Qt::CaseInsensitive) == 0) return it->toObject().keys();
    return {};
}

Snapshot snapshot(const QStringList& dynamicNames) {
    Configuration& c = Globals::Configuration();
    c.Clear();
    Snapshot s;
    s[QStringLiteral("BaseAddress")] = outcome([&] { return c.BaseAddress(); });
    s[QStringLiteral("BackColor")] = outcome([&] { return QString::number(c.BackColor()); });
    s[QStringLiteral("CountySelectorBehavior")] = outcome([&] { return QString::number(c.CountySelectorBehavior()); });
    s[QStringLiteral("CountySelectorDefault")] = outcome([&] { return c.CountySelectorDefault(); });
    s[QStringLiteral("CountySelectorSorting")] = outcome([&] { return QString::number(c.CountySelectorSorting()); });
    s[QStringLiteral("Host")] = outcome([&] { return c.Host(); });
    s[QStringLiteral("OptionAVersion")] = outcome([&] { return c.OptionAVersion(); });
    s[QStringLiteral("OptionBVersion")] = outcome([&] { return c.OptionBVersion(); });
    s[QStringLiteral("OptionCVersion")] = outcome([&] { return c.OptionCVersion(); });
    s[QStringLiteral("ResourcePath")] = outcome([&] { return c.ResourcePath(); });
    s[QStringLiteral("ShowPrompt")] = outcome([&] { return QString::number(c.ShowPrompt()); });
    s[QStringLiteral("ReportRoot")] = outcome([&] { return c.ReportRoot(); });
    s[QStringLiteral("ReportYear")] = outcome([&] { return QString::number(c.ReportYear()); });
    for (const QString& name : dynamicNames)
        s[QStringLiteral("dynamic ") + name] = outcome([&] { return c.GetDynamicSetting(name); });
    c.Clear();
    return s;
}

void compare(const Snapshot& before, const Snapshot& after, const char* step) {
    if (before == after) return;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            fail(step, it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" -> ") + after.value(it.key()));
    fail(step, QStringLiteral("different names"));
}

void removeAll(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every input writes the files many times: on a memory file system where
    // there is one, the private folder costs no disk.
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    fuzzSetUp();
    // What is checked is what the files hold, not that they reach the disk:
    // a sync of each of the many writes would make a run crawl.
    FileWriter::setSyncCall([](int) { return 0; });
    FileWriter::setFolderSyncCall([](int) { return 0; });
    Ui::setMessageBoxHandler([](const Ui::MessageBoxCall& call) {
        gBoxes << call.prompt;
        return qint32(Ui::vbOK);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const HKEY hive = (data[0] & 1) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString user = hiveFile(HKEY_CURRENT_USER), machine = hiveFile(HKEY_LOCAL_MACHINE);
    // Each input starts from nothing: the copies of damaged files would
    // otherwise pile up from one input to the next.
    for (const QString& file : {user, machine}) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        removeAll(QFileInfo(file).absolutePath());
    }
    gBoxes.clear();
    const QString path = hiveFile(hive);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) fail("cannot write", path);
    }
    // A few of the file's names stand for all: each read of a setting reads
    // the files anew.
    const QStringList names = namesIn(bytes).mid(0, 6);
    const Snapshot first = snapshot(names);

    // A change of the file (another setting stored in it) writes it again
    // from what was read: every setting reads as before.
    const bool damaged = !bytes.trimmed().isEmpty() && !QJsonDocument::fromJson(bytes).isObject();
    modRegistry::SetValueEx(hive, Configuration::RegistryKey, QStringLiteral("FuzzProbe"), REG_SZ,
                            QStringLiteral("probe"), true);
    const QString aside = path + QStringLiteral(".damaged");
    if (damaged && !QFileInfo::exists(aside)) fail("damaged file not kept");
    if (QFileInfo::exists(aside)) {
        // Kept beside it byte for byte, and the user told where: a damaged
        // file, or one holding what cannot be read.
        QFile copy(aside);
        if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != bytes) fail("the file kept is not the file");
        if (gBoxes.size() != 1 || !gBoxes.at(0).contains(aside)) fail("the file kept is not told", gBoxes.join(u'|'));
    } else {
        // Written over without a copy, the file lost none of its settings.
        QFile now(path);
        if (!now.open(QIODevice::ReadOnly)) fail("the file is gone");
        const QStringList kept = namesIn(now.readAll());
        for (const QString& name : namesIn(bytes))
            if (!kept.contains(name, Qt::CaseInsensitive)) fail("a setting was dropped without a copy kept", name);
    }
    Snapshot second = snapshot(names);
    second.remove(QStringLiteral("dynamic FuzzProbe"));
    Snapshot expected = first;
    expected.remove(QStringLiteral("dynamic FuzzProbe"));
    compare(expected, second, "the file written again reads otherwise:");

    // Each setting the program changes and saves reads back as saved, from
    // the machine's file, which the program writes first, and from the
    // user's, where the machine's cannot be written.
    Configuration& c = Globals::Configuration();
    const qint32 number =
        size >= 5 ? qint32(quint32(data[1]) | quint32(data[2]) << 8 | quint32(data[3]) << 16 | quint32(data[4]) << 24)
                  : qint32(size);
    const QString text = QString::fromUtf8(bytes.left(64));
    c.Clear();
    c.setBackColor(number);
    c.setCountySelectorDefault(text);
    c.setOptionBVersion(text);
    c.setShowPrompt(number & 1);
    const QString other = dynamicName(names);
    c.SetDynamicSetting(other, text);
    c.setReportRoot(text);
    c.setReportYear(qint16(number));
    c.SaveAllSettings();
    const qsizetype boxes = gBoxes.size();
    c.Clear();
    const auto check = [&](const char* what, const QString& got, const QString& want) {
        if (got != want) fail(what, got + QStringLiteral(" != ") + want);
    };
    if (boxes == (QFileInfo::exists(aside) ? 1 : 0)) {
        check("BackColor", outcome([&] { return QString::number(c.BackColor()); }), QString::number(number));
        check("CountySelectorDefault", c.CountySelectorDefault(), text);
        check("OptionBVersion", c.OptionBVersion(), text);
        check("ShowPrompt", outcome([&] { return QString::number(c.ShowPrompt()); }), QString::number(number & 1));
        check("dynamic", c.GetDynamicSetting(other), text);
        check("ReportRoot", c.ReportRoot(), text);
        check("ReportYear", QString::number(c.ReportYear()), QString::number(qint16(number)));
    }
    c.Clear();
    return 0;
}
