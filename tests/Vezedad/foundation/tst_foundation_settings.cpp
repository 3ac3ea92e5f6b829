#include "TestSupport.h"
#include "UiScript.h"
#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Registry.h"
#include "tst_foundation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace Vezedad;
using namespace Vezedad::RegAPI;

namespace {
const QString kKey = Configuration::RegistryKey;

QVariant stored(HKEY hive, const QString& name) { return modRegistry::QueryValueEx(hive, kKey, name, false); }

void store(HKEY hive, const QString& name, const QVariant& value) {
    const quint32 type = value.typeId() == QMetaType::QString ? REG_SZ : REG_DWORD;
    modRegistry::SetValueEx(hive, kKey, name, type, value, true);
}

QByteArray hiveBytes(HKEY hive) {
    QFile f(hiveFile(hive));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void tst_foundation::registryKeepsTypesApart() {
    store(HKEY_CURRENT_USER, QStringLiteral("Text"), QStringLiteral("42"));
    store(HKEY_CURRENT_USER, QStringLiteral("Number"), 42);
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("Text")).typeId(), int(QMetaType::QString));
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("Number")).typeId(), int(QMetaType::Int));
    // Value names are found without regard to case, as in the registry.
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("NUMBER")), QVariant(42));
    QVERIFY(!stored(HKEY_LOCAL_MACHINE, QStringLiteral("Number")).isValid());
}

void tst_foundation::registryResultCodes() {
    HKEY key = 0;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, KEY_QUERY_VALUE, key), ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, KEY_ALL_WRITE, key), ERROR_SUCCESS);
    quint32 type = 0;
    QByteArray data;
    QCOMPARE(RegQueryValueEx(key, QStringLiteral("Missing"), type, data), ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegDeleteValue(key, QStringLiteral("Missing")), ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    QCOMPARE(RegCloseKey(key), ERROR_INVALID_HANDLE);
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("software\\zidivo"), KEY_QUERY_VALUE, key), ERROR_SUCCESS);
    RegCloseKey(key);
    TestSupport::blockMachineSettings();
    QCOMPARE(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_WRITE, key), ERROR_ACCESS_DENIED);
}

// Opening a key that is there, or storing the value already stored,
// leaves the hive file as it is (a hand-made file keeps its own layout).
void tst_foundation::unchangedHiveIsNotRewritten() {
    QDir().mkpath(TestSupport::userConfigDir());
    const QByteArray compact = R"({"SOFTWARE\\ZIDIVO":{"Host":{"type":1,"data":"h"}}})";
    TestSupport::writeFile(hiveFile(HKEY_CURRENT_USER), compact);
    HKEY key = 0;
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, KEY_ALL_WRITE, key), ERROR_SUCCESS);
    RegCloseKey(key);
    store(HKEY_CURRENT_USER, QStringLiteral("Host"), QStringLiteral("h"));
    QCOMPARE(hiveBytes(HKEY_CURRENT_USER), compact);
    store(HKEY_CURRENT_USER, QStringLiteral("Host"), QStringLiteral("other"));
    QVERIFY(hiveBytes(HKEY_CURRENT_USER) != compact);
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("Host")), QVariant(QStringLiteral("other")));
}

void tst_foundation::wrappersRaiseTheResult() {
    const ErrorInfo e =
        TestSupport::raisedBy([&] { modRegistry::QueryValueEx(HKEY_CURRENT_USER, kKey, QStringLiteral("X"), true); });
    QCOMPARE(e.Number(), ERROR_FILE_NOT_FOUND);
    QCOMPARE(e.Source(), QStringLiteral("RegAPI::OpenKey"));
    QCOMPARE(e.Description(), QStringLiteral("The system cannot find the file specified.\r\n"));
}

void tst_foundation::defaultsWriteNothing() {
    Configuration& c = Globals::Configuration();
    QCOMPARE(c.BackColor(), 16777120);
    QCOMPARE(c.ShowPrompt(), true);
    QCOMPARE(c.OptionBVersion(), QStringLiteral("0.0.0"));
    QCOMPARE(c.CountySelectorDefault(), QString());
    QCOMPARE(c.BaseAddress(), QStringLiteral("/Report.svc/"));
    QCOMPARE(c.Host(), Configuration::DefaultHost());
    QCOMPARE(c.ReportRoot(), Configuration::DefaultReportRoot());
    QCOMPARE(c.ReportYear(), qint16(0));
    QVERIFY(QDir(c.ResourcePath()).exists());
    QVERIFY(c.ResourcePath().startsWith(TestSupport::home()));
    c.SaveAllSettings();
    QVERIFY(!QFile::exists(hiveFile(HKEY_CURRENT_USER)));
    QVERIFY(!QFile::exists(hiveFile(HKEY_LOCAL_MACHINE)));
}

void tst_foundation::userHiveHidesMachineHive() {
    store(HKEY_LOCAL_MACHINE, QStringLiteral("Host"), QStringLiteral("machine.example"));
    store(HKEY_CURRENT_USER, QStringLiteral("Host"), QStringLiteral("user.example"));
    QCOMPARE(Globals::Configuration().Host(), QStringLiteral("user.example"));
    Globals::Release();
    // An empty text is a value too: it hides the machine's.
    store(HKEY_CURRENT_USER, QStringLiteral("Host"), QString());
    QCOMPARE(Globals::Configuration().Host(), QString());
}

void tst_foundation::machineWriteRemovesUserValue() {
    store(HKEY_CURRENT_USER, QStringLiteral("BackColor"), 1);
    Configuration& c = Globals::Configuration();
    QCOMPARE(c.BackColor(), 1);
    c.setBackColor(2);
    c.SaveAllSettings();
    QCOMPARE(stored(HKEY_LOCAL_MACHINE, QStringLiteral("BackColor")), QVariant(2));
    QVERIFY(!stored(HKEY_CURRENT_USER, QStringLiteral("BackColor")).isValid());
}

void tst_foundation::unchangedValueStaysClean() {
    Configuration& c = Globals::Configuration();
    c.setBackColor(c.BackColor());
    c.SaveAllSettings();
    QVERIFY(!QFile::exists(hiveFile(HKEY_LOCAL_MACHINE)));
}

void tst_foundation::showPromptIsStoredAsText() {
    Globals::Configuration().setShowPrompt(false);
    Globals::Configuration().SaveAllSettings();
    QCOMPARE(stored(HKEY_LOCAL_MACHINE, QStringLiteral("ShowPrompt")), QVariant(QStringLiteral("False")));
    Globals::Release();
    QCOMPARE(Globals::Configuration().ShowPrompt(), false);
}

void tst_foundation::resetAndClear() {
    Configuration& c = Globals::Configuration();
    const qint32 loaded = c.BackColor();
    c.setBackColor(5);
    c.Reset(wsBackColor);
    QCOMPARE(c.BackColor(), loaded);
    c.setBackColor(6);
    c.Reset(12); // not a writable setting: nothing happens
    QCOMPARE(c.BackColor(), 6);
    c.Clear();
    QCOMPARE(c.BackColor(), loaded);
    c.SaveAllSettings();
    QVERIFY(!QFile::exists(hiveFile(HKEY_LOCAL_MACHINE)));
}

void tst_foundation::otherRegistryTypesCountAsMissing() {
    HKEY key = 0;
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, KEY_ALL_WRITE, key), ERROR_SUCCESS);
    QCOMPARE(RegSetValueEx(key, QStringLiteral("Host"), REG_BINARY, QByteArray("\x01\x02", 2)), ERROR_SUCCESS);
    RegCloseKey(key);
    QCOMPARE(Globals::Configuration().Host(), Configuration::DefaultHost());
}

// Settings hold any text: a report root under a name that the report files'
// code page cannot hold is kept like any other.
void tst_foundation::anyTextIsStored_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("code page") << QStringLiteral("LastFolder") << QStringLiteral("/data/r\u00e9ports");
    QTest::newRow("root beyond the code page")
        << QStringLiteral("ReportRoot") << QStringLiteral("/home/\u0142ukasz/ZOV");
    QTest::newRow("beyond 16 bits") << QStringLiteral("Comment") << QStringLiteral("snow \u2603 \U0001F600");
}

void tst_foundation::anyTextIsStored() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    Configuration& c = Globals::Configuration();
    c.SetDynamicSetting(name, value);
    c.SaveAllSettings();
    QCOMPARE(stored(HKEY_LOCAL_MACHINE, name), QVariant(value));
    Globals::Release();
    QCOMPARE(Globals::Configuration().GetDynamicSetting(name), value);
}

void tst_foundation::reportYearIsWrittenAtOnce() {
    Configuration& c = Globals::Configuration();
    c.setReportYear(2024);
    QCOMPARE(stored(HKEY_LOCAL_MACHINE, QStringLiteral("ReportYear")), QVariant(2024));
}

// A settings file of valid JSON that holds a value the program cannot read
// (stored without its kind, data of another kind, a year that is no number,
// a color that is none, a prompt neither shown nor hidden) is told at start,
// naming the file and the setting: the file is kept as it was beside it, a
// new file holds the settings that could be read, and the setting reads as
// its built-in value, without an error at every read.
void tst_foundation::unreadableSettingsAreToldAtStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("told"); // the setting, as the box names it
    const auto hive = [](const QByteArray& values) {
        return "{\"SOFTWARE\\\\ZIDIVO\":{\"Host\":{\"type\":1,\"data\":\"h\"}," + values + "}}";
    };
    QTest::newRow("a year without its kind")
        << hive("\"ReportYear\":2023")
        << QStringLiteral("\"ReportYear\" (stored as 2023, which is not a value of a kind the settings hold)");
    QTest::newRow("a number stored as text")
        << hive("\"ReportYear\":{\"type\":4,\"data\":\"2023\"}")
        << QStringLiteral("\"ReportYear\" (stored as {\"data\":\"2023\",\"type\":4}, which is not a value of a kind "
                          "the settings hold)");
    QTest::newRow("a kind the settings do not know")
        << hive("\"BackColor\":{\"type\":\"4\",\"data\":7}") << QStringLiteral("\"BackColor\" (stored as");
    QTest::newRow("a year in words") << hive("\"ReportYear\":{\"type\":1,\"data\":\"twenty\"}")
                                     << QStringLiteral("\"ReportYear\" (\"twenty\" is no report year)");
    QTest::newRow("a year beyond 16 bits") << hive("\"ReportYear\":{\"type\":4,\"data\":70000}")
                                           << QStringLiteral("\"ReportYear\" (70000 is no report year)");
    QTest::newRow("a color as text") << hive("\"BackColor\":{\"type\":1,\"data\":\"blue\"}")
                                     << QStringLiteral("\"BackColor\" (\"blue\" is no whole number)");
    QTest::newRow("a color beyond 32 bits") << hive("\"backcolor\":{\"type\":1,\"data\":\"3e9\"}")
                                            << QStringLiteral("\"backcolor\" (\"3e9\" is no whole number)");
    QTest::newRow("a color as infinity") << hive("\"BackColor\":{\"type\":1,\"data\":\"inf\"}")
                                         << QStringLiteral("\"BackColor\" (\"inf\" is no whole number)");
    QTest::newRow("a prompt neither shown nor hidden")
        << hive("\"ShowPrompt\":{\"type\":1,\"data\":\"maybe\"}")
        << QStringLiteral("\"ShowPrompt\" (\"maybe\" is neither True nor False)");
    // A name is read in its first spelling: the other spelling of one that
    // cannot be read does not come to light once the file is put aside.
    QTest::newRow("two spellings, the one read unreadable")
        << hive("\"REPORTYEAR\":2023,\"ReportYear\":{\"type\":4,\"data\":2019}")
        << QStringLiteral("\"REPORTYEAR\" (stored as 2023");
    QTest::newRow("a key that holds no settings")
        << QByteArray("{\"SOFTWARE\\\\ZIDIVO\":[1,2],\"Other\":{\"Host\":{\"type\":1,\"data\":\"h\"}}}")
        << QStringLiteral("the key \"SOFTWARE\\ZIDIVO\" ([1,2], which holds no settings)");
}
void tst_foundation::unreadableSettingsAreToldAtStart() {
    QFETCH(QByteArray, file);
    QFETCH(QString, told);
    const QString path = hiveFile(HKEY_CURRENT_USER);
    QDir().mkpath(TestSupport::userConfigDir());
    TestSupport::writeFile(path, file);
    Globals::Release();
    {
        TestSupport::UiScript ui;
        ui.expectBox();
        Configuration& c = Globals::Configuration();
        QCOMPARE(c.ReportYear(), qint16(0));
        QCOMPARE(c.BackColor(), 16777120);
        QVERIFY(c.ShowPrompt());
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Settings"));
        const QString prompt = ui.boxes().at(0).prompt;
        QVERIFY2(prompt.startsWith(QStringLiteral("The settings file ") + path +
                                   QStringLiteral(" holds a setting that could not be read: ")) &&
                     prompt.contains(told) &&
                     prompt.endsWith(QStringLiteral(" kept as ") + path + QStringLiteral(".damaged.")),
                 qPrintable(prompt));
    }
    // Kept whole; the new file holds what could be read.
    QCOMPARE(TestSupport::readFile(path + QStringLiteral(".damaged")), file);
    const QByteArray now = hiveBytes(HKEY_CURRENT_USER);
    QVERIFY2(now.contains("\"h\"") && !now.contains("2023") && !now.contains("2019") && !now.contains("maybe") &&
                 !now.contains("blue"),
             now.constData());
    // A change now replaces the sound file only; the next start says nothing.
    Globals::Configuration().setReportYear(2021);
    QCOMPARE(TestSupport::readFile(path + QStringLiteral(".damaged")), file);
    Globals::Release();
    TestSupport::UiScript quiet;
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(2021));
}

// A settings file that exists but cannot be read (a folder in its place,
// a file of another user that only that user may read) is told at start,
// naming it and why; it is put aside under the damaged file's name, never
// written over, and a new file takes the run's settings.
void tst_foundation::unreadableSettingsFileIsPutAside_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder in its place") << true;
    QTest::newRow("another user's file") << false;
}
void tst_foundation::unreadableSettingsFileIsPutAside() {
    QFETCH(bool, folder);
    const QString path = hiveFile(HKEY_CURRENT_USER);
    QDir().mkpath(TestSupport::userConfigDir());
    const QByteArray other = R"({"SOFTWARE\\ZIDIVO":{"ReportYear":{"type":4,"data":2019}}})";
    if (folder) {
        QVERIFY(QDir().mkpath(path));
        TestSupport::writeFile(path + QStringLiteral("/inside.txt"), "kept");
    } else {
        TestSupport::writeFile(path, other);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    Globals::Configuration(); // its resource folder made as the test's own user
    QVERIFY(QFile::setPermissions(TestSupport::userConfigDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                    QFile::ReadOther | QFile::WriteOther |
                                                                    QFile::ExeOther));
    auto restore = qScopeGuard([] {
        QFile::setPermissions(TestSupport::userConfigDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    std::unique_ptr<TestSupport::AnotherUser> user;
    if (!folder) {
        user = std::make_unique<TestSupport::AnotherUser>();
        if (!user->ok()) QSKIP("needs root to act as a user who may not read the file");
    }
    Globals::Release();
    {
        TestSupport::UiScript ui;
        ui.expectBox();
        QCOMPARE(Globals::Configuration().ReportYear(), qint16(0));
        QCOMPARE(ui.boxes().size(), 1);
        const QString prompt = ui.boxes().at(0).prompt;
        QVERIFY2(prompt.startsWith(QStringLiteral("The settings file ") + path + QStringLiteral(" cannot be read (")) &&
                     prompt.endsWith(QStringLiteral("It is put aside as ") + path +
                                     QStringLiteral(".damaged, and a new settings file takes its place.")),
                 qPrintable(prompt));
        Globals::Configuration().setReportYear(2022);
        QCOMPARE(ui.boxes().size(), 1);
    }
    Globals::Release();
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(2022));
    Globals::Release();
    user.reset();
    if (folder)
        QCOMPARE(TestSupport::readFile(path + QStringLiteral(".damaged/inside.txt")), QByteArray("kept"));
    else
        QCOMPARE(TestSupport::readFile(path + QStringLiteral(".damaged")), other);
}

void tst_foundation::refusedEverywhereStaysPending() {
    Configuration& c = Globals::Configuration();
    c.setBackColor(77);
    TestSupport::blockMachineSettings();
    // The per-user hive refuses too: its folder is a plain file.
    QDir(TestSupport::userConfigDir()).removeRecursively();
    QFile blocker(TestSupport::userConfigDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        TestSupport::UiScript ui;
        ui.expectBox(); // what was not kept
        c.SaveAllSettings();
    }
    QFile::remove(TestSupport::userConfigDir());
    TestSupport::unblockMachineSettings();
    c.SaveAllSettings(); // the change is still pending and reaches the machine hive now
    QCOMPARE(stored(HKEY_LOCAL_MACHINE, QStringLiteral("BackColor")), QVariant(77));
}

// A setting that reaches neither hive (the user's settings folder is a
// plain file, the machine's cannot be written) is told at once, naming what
// was not kept and why; it stays in use and pending. A retry that fails
// again (as the one at exit) tells nothing more; another setting's failure
// names that setting alone. Once the hive can be written it is saved.
void tst_foundation::unsavedSettingIsToldOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("report year") << QStringLiteral("ReportYear") << QStringLiteral("the report year 2025");
    QTest::newRow("report folder") << QStringLiteral("ReportRoot") << QStringLiteral("the report folder /data/reports");
    QTest::newRow("background color") << QStringLiteral("BackColor") << QStringLiteral("the background color");
}

void tst_foundation::unsavedSettingIsToldOnce() {
    QFETCH(QString, name);
    QFETCH(QString, said);
    Configuration& c = Globals::Configuration();
    TestSupport::blockMachineSettings();
    QDir(TestSupport::userConfigDir()).removeRecursively();
    TestSupport::writeFile(TestSupport::userConfigDir(), QByteArray());
    auto unblock = qScopeGuard([] { QFile::remove(TestSupport::userConfigDir()); });
    const auto current = [&]() -> QString {
        Configuration& now = Globals::Configuration();
        if (name == QLatin1String("ReportYear")) return QString::number(now.ReportYear());
        if (name == QLatin1String("ReportRoot")) return now.ReportRoot();
        return QString::number(now.BackColor());
    };
    const QString value = name == QLatin1String("ReportYear")   ? QStringLiteral("2025")
                          : name == QLatin1String("ReportRoot") ? QStringLiteral("/data/reports")
                                                                : QString::number(0x123456);
    {
        TestSupport::UiScript ui;
        ui.expectBox();
        if (name == QLatin1String("ReportYear")) {
            c.setReportYear(2025);
        } else if (name == QLatin1String("ReportRoot")) {
            c.setReportRoot(value);
        } else {
            c.setBackColor(0x123456);
            c.SaveAllSettings();
        }
        QCOMPARE(ui.boxes().size(), 1);
        const Ui::MessageBoxCall box = ui.boxes().at(0);
        QCOMPARE(box.title, QStringLiteral("Settings"));
        QCOMPARE(box.buttons, qint32(Ui::vbExclamation | Ui::vbOKOnly));
        QVERIFY2(box.prompt.startsWith(QStringLiteral("The settings could not be saved: ") + said +
                                       QStringLiteral(" will not be there when the program starts next time.\r\n") +
                                       TestSupport::userConfigDir() + QStringLiteral(" cannot be made (")),
                 qPrintable(box.prompt));
        QVERIFY2(box.prompt.endsWith(QStringLiteral(
                     "\r\nThis run goes on with it, and the program tries to save it again when it ends.")),
                 qPrintable(box.prompt));
        QCOMPARE(current(), value);

        c.SaveAllSettings();
        QCOMPARE(ui.boxes().size(), 1);

        ui.expectBox();
        c.setShowPrompt(false);
        c.SaveAllSettings();
        QCOMPARE(ui.boxes().size(), 2);
        QVERIFY2(ui.boxes().at(1).prompt.startsWith(
                     QStringLiteral("The settings could not be saved: hiding the input prompts will not be there")),
                 qPrintable(ui.boxes().at(1).prompt));
    }
    unblock.dismiss();
    QFile::remove(TestSupport::userConfigDir());
    c.SaveAllSettings();
    QCOMPARE(TestSupport::storedSetting(name), value);
    Globals::Release();
    QCOMPARE(current(), value);
}

void tst_foundation::machineRefusalFallsBackToUser() {
    TestSupport::blockMachineSettings();
    Configuration& c = Globals::Configuration();
    c.setOptionAVersion(QStringLiteral("1.2.3"));
    c.SaveAllSettings();
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("OptionAVersion")), QVariant(QStringLiteral("1.2.3")));
}

// A damaged hive reads as empty. Found at start (the first read), or by the
// write that replaces it later, it is kept beside the new one and the user
// is told once where; a later damage is kept too, without destroying the
// first copy.
void tst_foundation::damagedHiveFileReadsAsEmpty() {
    QDir().mkpath(TestSupport::userConfigDir());
    const QString hive = hiveFile(HKEY_CURRENT_USER);
    TestSupport::UiScript ui;
    for (const QByteArray& damage : {QByteArray("{ not json"), QByteArray("[ \"other\", damage")}) {
        TestSupport::writeFile(hive, damage);
        Globals::Configuration().Clear();
        ui.expectBox();
        QCOMPARE(Globals::Configuration().BackColor(), 16777120);
        store(HKEY_CURRENT_USER, QStringLiteral("BackColor"), 3);
        store(HKEY_CURRENT_USER, QStringLiteral("BackColor"), 4); // a sound hive: nothing more to tell
        QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("BackColor")), QVariant(4));
        QVERIFY(hiveBytes(HKEY_CURRENT_USER).startsWith("{"));
    }
    const QString first = hive + QStringLiteral(".damaged"), second = hive + QStringLiteral(".damaged-2");
    QCOMPARE(TestSupport::readFile(first), QByteArray("{ not json"));
    QCOMPARE(TestSupport::readFile(second), QByteArray("[ \"other\", damage"));
    QCOMPARE(ui.boxes().size(), 2);
    QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("The settings file ") + hive +
                                          QStringLiteral(" was damaged and could not be read, so its settings were "
                                                         "not used. A new settings file takes its place now; the "
                                                         "damaged file is kept as ") +
                                          first + QLatin1Char('.'));
    QVERIFY2(ui.boxes().at(1).prompt.endsWith(second + QLatin1Char('.')), qPrintable(ui.boxes().at(1).prompt));
}

// Values of the wrong JSON shape, as a hand-edited hive may hold them, are
// told at start, and read as missing: the other file's value holds.
void tst_foundation::malformedValuesCountAsMissing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("number as text data") << QStringLiteral("BackColor") << QByteArray(R"({"type":4,"data":"12"})");
    QTest::newRow("fraction") << QStringLiteral("BackColor") << QByteArray(R"({"type":4,"data":1.5})");
    QTest::newRow("beyond 32 bits") << QStringLiteral("BackColor") << QByteArray(R"({"type":4,"data":1e20})");
    QTest::newRow("text as number") << QStringLiteral("Host") << QByteArray(R"({"type":1,"data":5})");
    QTest::newRow("text as null") << QStringLiteral("Host") << QByteArray(R"({"type":1,"data":null})");
    QTest::newRow("no object") << QStringLiteral("Host") << QByteArray(R"("plain")");
    QTest::newRow("type as text") << QStringLiteral("Host") << QByteArray(R"({"type":"1","data":"x"})");
}
void tst_foundation::malformedValuesCountAsMissing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, value);
    store(HKEY_LOCAL_MACHINE, QStringLiteral("BackColor"), 7);
    store(HKEY_LOCAL_MACHINE, QStringLiteral("Host"), QStringLiteral("machine.example"));
    QDir().mkpath(TestSupport::userConfigDir());
    QFile f(hiveFile(HKEY_CURRENT_USER));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"SOFTWARE\\\\ZIDIVO\": {\"" + name.toLatin1() + "\": " + value + "}}");
    f.close();
    QVERIFY(!stored(HKEY_CURRENT_USER, name).isValid());
    TestSupport::UiScript ui;
    ui.expectBox();
    Configuration& c = Globals::Configuration();
    if (name == QLatin1String("Host"))
        QCOMPARE(c.Host(), QStringLiteral("machine.example"));
    else
        QCOMPARE(c.BackColor(), 7);
    QVERIFY2(ui.boxes().value(0).prompt.contains(QLatin1Char('"') + name + QStringLiteral("\" (stored as ")),
             qPrintable(ui.boxes().value(0).prompt));
}

// A settings file that is no regular file reads as unreadable at once: the
// built-in defaults hold, it is put aside, told, and nothing is written
// over it.
void tst_foundation::hiveThatIsNoFileIsNotWaitedOn() {
    QDir().mkpath(TestSupport::userConfigDir());
    const QString hive = hiveFile(HKEY_CURRENT_USER);
    TestSupport::makeFifo(hive);
    QString host;
    TestSupport::UiScript ui;
    ui.expectBox();
    QVERIFY(TestSupport::endsWithoutWaiting([&] { host = Globals::Configuration().Host(); }, hive));
    QCOMPARE(host, Configuration::DefaultHost());
    QTRY_COMPARE(ui.boxes().size(), 1); // told on the thread of the windows
    QVERIFY2(ui.boxes().value(0).prompt.contains(QStringLiteral("It is put aside as ") + hive),
             qPrintable(ui.boxes().value(0).prompt));
    const QString aside = hive + QStringLiteral(".damaged");
    QVERIFY(QFileInfo(aside).exists() && !QFileInfo(aside).isFile());
    TestSupport::blockMachineSettings();
    store(HKEY_CURRENT_USER, QStringLiteral("Host"), QStringLiteral("h"));
    QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("Host")), QVariant(QStringLiteral("h")));
    QVERIFY(QFileInfo(aside).exists() && !QFileInfo(aside).isFile());
    QFile::remove(aside);
}

// Writers on other threads (and, through the lock file, in other
// processes) each read, change and replace the hive; none may lose
// another's value.
void tst_foundation::concurrentWritersLoseNothing() {
    constexpr int kThreads = 4, kValues = 15;
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < kValues; ++i)
                modRegistry::SetValueEx(HKEY_CURRENT_USER, kKey, QStringLiteral("V%1_%2").arg(t).arg(i), REG_DWORD, i,
                                        true);
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i)
            QCOMPARE(stored(HKEY_CURRENT_USER, QStringLiteral("V%1_%2").arg(t).arg(i)), QVariant(i));
}

// A damaged settings file, the user's or the machine's, is told at start,
// before the first setting is read from it, naming it and the copy kept of
// it; the file is replaced by a sound one, so the next start says nothing.
void tst_foundation::damagedHiveIsToldAtStart_data() {
    QTest::addColumn<bool>("machine");
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("user's, cut") << false
                                 << QByteArray("{\"SOFTWARE\\\\ZIDIVO\": {\"ReportYear\": {\"type\": 4, \"data\": 20");
    QTest::newRow("user's, random bytes") << false << QByteArray("\x8f\x00\xff\xfe{\x01\x9d", 7);
    QTest::newRow("user's, a list") << false << QByteArray("[1, 2]");
    QTest::newRow("machine's, cut") << true << QByteArray("{\"SOFTWARE\\\\ZIDIVO\": {");
}

void tst_foundation::damagedHiveIsToldAtStart() {
    QFETCH(bool, machine);
    QFETCH(QByteArray, damage);
    // The other file holds the report year, which the run goes on with.
    const HKEY hive = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    store(machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, QStringLiteral("ReportYear"), 2019);
    QDir().mkpath(QFileInfo(hiveFile(hive)).absolutePath());
    TestSupport::writeFile(hiveFile(hive), damage);
    Globals::Release();
    {
        TestSupport::UiScript ui;
        ui.expectBox();
        QCOMPARE(Globals::Configuration().ReportYear(), qint16(2019));
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Settings"));
        QCOMPARE(ui.boxes().at(0).prompt,
                 QStringLiteral("The settings file ") + hiveFile(hive) +
                     QStringLiteral(" was damaged and could not be read, so its settings were not used. A new "
                                    "settings file takes its place now; the damaged file is kept as ") +
                     hiveFile(hive) + QStringLiteral(".damaged."));
        QCOMPARE(TestSupport::readFile(hiveFile(hive) + QStringLiteral(".damaged")), damage);
        QVERIFY(hiveBytes(hive).trimmed().startsWith('{'));
        QCOMPARE(Globals::Configuration().BackColor(), 16777120);
        QCOMPARE(ui.boxes().size(), 1);
    }
    Globals::Release();
    TestSupport::UiScript ui; // the next start: nothing to tell
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(2019));
    QVERIFY(!QFileInfo::exists(hiveFile(hive) + QStringLiteral(".damaged-2")));
}

// A damaged file that cannot be put aside (its folder cannot be written) is
// told all the same, once a run, and stays as it was.
void tst_foundation::damagedHiveThatCannotBePutAsideIsTold() {
    const QString hive = hiveFile(HKEY_CURRENT_USER);
    const QByteArray damage("{ \"SOFTWARE\\\\ZIDIVO\": ");
    QDir().mkpath(TestSupport::userConfigDir());
    TestSupport::writeFile(hive, damage);
    QVERIFY(QFile::setPermissions(TestSupport::userConfigDir(),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(hive, QFile::ReadOwner | QFile::ReadOther));
    auto restore = qScopeGuard([] {
        QFile::setPermissions(TestSupport::userConfigDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    Globals::Configuration(); // its resource folder made as the test's own user
    TestSupport::AnotherUser other;
    if (!other.ok()) QSKIP("needs root to act as a user who may not write the settings folder");
    Globals::Release();
    TestSupport::UiScript ui;
    ui.expectBox();
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(0));
    QCOMPARE(ui.boxes().size(), 1);
    const QString prompt = ui.boxes().at(0).prompt;
    QVERIFY2(prompt.startsWith(QStringLiteral("The settings file ") + hive +
                               QStringLiteral(" is damaged and could not be read, so its settings are not used")),
             qPrintable(prompt));
    QVERIFY2(prompt.endsWith(QStringLiteral("stays as it is.\r\n") + TestSupport::userConfigDir() +
                             QStringLiteral(" cannot be written to (Permission denied)")),
             qPrintable(prompt));
    QCOMPARE(TestSupport::readFile(hive), damage);
    Globals::Release();
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(0)); // told once a run
    QCOMPARE(ui.boxes().size(), 1);
}

// The user's settings file cannot be changed while the machine's can: a
// setting saved into the machine's file would be hidden at the next start by
// the user's older value. The user is told at the change, as for any setting
// that cannot be saved, once; the setting stays pending.
void tst_foundation::userValueThatCannotBeRemovedIsTold_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("old");
    QTest::addColumn<QString>("said");
    QTest::newRow("report year") << QStringLiteral("ReportYear") << QVariant(2020)
                                 << QStringLiteral("the report year 2025");
    QTest::newRow("report folder") << QStringLiteral("ReportRoot") << QVariant(QStringLiteral("/old/reports"))
                                   << QStringLiteral("the report folder /data/reports");
    QTest::newRow("background color") << QStringLiteral("BackColor") << QVariant(7)
                                      << QStringLiteral("the background color");
}

void tst_foundation::userValueThatCannotBeRemovedIsTold() {
    QFETCH(QString, name);
    QFETCH(QVariant, old);
    QFETCH(QString, said);
    store(HKEY_CURRENT_USER, name, old);
    QDir().mkpath(TestSupport::machineConfigDir());
    QVERIFY(QFile::setPermissions(TestSupport::machineConfigDir(), QFileDevice::Permissions(0x7777)));
    QVERIFY(QFile::setPermissions(TestSupport::userConfigDir(),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    auto restore = qScopeGuard([] {
        QFile::setPermissions(TestSupport::userConfigDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    Configuration& c = Globals::Configuration();
    (void)c.BackColor(); // made, and the files looked at, as the test's own user
    TestSupport::AnotherUser other;
    if (!other.ok()) QSKIP("needs root to act as a user who may not write the settings folder");
    TestSupport::UiScript ui;
    ui.expectBox();
    if (name == QLatin1String("ReportYear")) {
        c.setReportYear(2025);
    } else if (name == QLatin1String("ReportRoot")) {
        c.setReportRoot(QStringLiteral("/data/reports"));
    } else {
        c.setBackColor(0x123456);
        c.SaveAllSettings();
    }
    QCOMPARE(ui.boxes().size(), 1);
    QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Settings"));
    QCOMPARE(ui.boxes().at(0).prompt,
             QStringLiteral("The settings could not be saved: ") + said +
                 QStringLiteral(" will not be there when the program starts next time.\r\n") +
                 hiveFile(HKEY_CURRENT_USER) +
                 QStringLiteral(" holds another value of it, which comes first at every start, and cannot be "
                                "changed: ") +
                 TestSupport::userConfigDir() +
                 QStringLiteral(" cannot be written to (Permission denied)\r\nThis run goes on with it, and the "
                                "program tries to save it again when it ends."));
    c.SaveAllSettings(); // tried again, told no more
    QCOMPARE(ui.boxes().size(), 1);
    QCOMPARE(stored(HKEY_CURRENT_USER, name), old);
}

// A hand-edited file may spell one name twice: a removal removes every
// spelling, so that no older value comes to light.
void tst_foundation::everySpellingOfANameIsRemoved() {
    QDir().mkpath(TestSupport::userConfigDir());
    TestSupport::writeFile(hiveFile(HKEY_CURRENT_USER),
                           R"({"SOFTWARE\\ZIDIVO": {"REPORTYEAR": {"type": 4, "data": 2001},
                               "ReportYear": {"type": 4, "data": 2002}}})");
    Configuration& c = Globals::Configuration();
    c.setReportYear(2025);
    QVERIFY(!stored(HKEY_CURRENT_USER, QStringLiteral("ReportYear")).isValid());
    Globals::Release();
    QCOMPARE(Globals::Configuration().ReportYear(), qint16(2025));
}

// A text's own NUL characters at its end are kept: only the terminator of
// the stored text goes. The empty name is a name like any other.
void tst_foundation::oddNamesAndTextsReadBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("text ending in NULs") << QStringLiteral("Notes") << QStringLiteral("notes") + QChar(0) + QChar(0);
    QTest::newRow("empty name") << QString() << QStringLiteral("unnamed");
}

void tst_foundation::oddNamesAndTextsReadBack() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Globals::Configuration().SetDynamicSetting(name, text);
    Globals::Configuration().SaveAllSettings();
    Globals::Release();
    QCOMPARE(Globals::Configuration().GetDynamicSetting(name), text);
}
