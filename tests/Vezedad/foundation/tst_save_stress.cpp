// Several copies of the program, as two users of one group under private
// umasks, save one file (or change the settings) many times over, each with
// delays put in at every step of a save (before and after the lock, the
// check, the sync, the rename), and now and then a copy is killed at one of
// those steps and another takes its place. Each save of the file adds its
// own line to the text it read and is replaced only when the file is still
// that text, as every checked save is; each settings change stores a value
// of its own name.
//
// The oracle: a save its copy took for done is in the file at the end; any
// other was refused with an error or stopped by the check, which would have
// asked the user, or its copy was killed. A save that holds the lock finds
// its lock file, the very file it made, under the lock's name until it lets
// it go: a copy that removes another's live lock is seen at once. Once every
// copy is gone, one more save finds nothing in its way and leaves nothing but
// the file beside it.
//
// Under scripts/with-bindfs.sh the folder is also on a FUSE mount without
// lock forwarding, where the system's lock taken through the mount is not
// seen on the folder itself: every copy saves through the mount, or every
// other copy through it and the rest directly.
//
// Knobs: ZIDIVO_STRESS_COPIES (6), ZIDIVO_STRESS_SAVES (50 a copy),
// ZIDIVO_STRESS_KILLS (a copy is killed at a step that many times in a
// thousand, 3; 0 kills none; on the portable path 0, since a copy killed
// while it holds the lock leaves a lock that nothing there can prove free,
// so every later save is rightly refused and the run would test nothing
// more: that refusal is the lock table's). A failure prints the seed and the schedule of
// every copy, which ZIDIVO_STRESS_SEED runs again.
#include "TestSupport.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/reportfile/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Vezedad;

namespace {

constexpr unsigned kShared = 23457;

int knob(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

const char* stepName(SaveStep step) {
    switch (step) {
    case SaveStep::BeforeLock: return "before lock";
    case SaveStep::LockMade: return "lock made";
    case SaveStep::AfterLock: return "after lock";
    case SaveStep::BeforeCheck: return "before check";
    case SaveStep::AfterCheck: return "after check";
    case SaveStep::BeforeSync: return "before sync";
    case SaveStep::AfterSync: return "after sync";
    case SaveStep::BeforeRename: return "before rename";
    case SaveStep::AfterRename: return "after rename";
    }
    return "?";
}

qint64 nowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// What a run saves: lines of one file, or settings.
enum class Kind { File, Settings };

// Where the copies save: in a folder here, or under scripts/with-bindfs.sh
// all through the FUSE mount, or every other one through it.
enum class Where { Here, OnMount, BesideMount };

// The file (or the settings folder) as each copy reaches it.
struct Place {
    QString direct;
    QString mounted;
    Where where = Where::Here;
    const QString& of(int copy) const {
        return where == Where::OnMount || (where == Where::BesideMount && copy % 2 == 0) ? mounted : direct;
    }
};

// What the lock file at path holds now, read afresh: through a FUSE mount
// a file's device and inode are looked up by its name, and a lock file's
// words are its own.
QByteArray lockAt(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QByteArray();
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    ::close(fd);
    bytes.truncate(n > 0 ? n : 0);
    return bytes;
}

// One copy of the program at work: what it does, told as it happens to a
// log its slot keeps (so that a copy killed half way has said what it did).
struct Copy {
    int number = 0;
    int out = -1;
    int kills = 0;
    std::mt19937 random;
    int save = 0;
    QByteArray token;
    QByteArray lock;
    // The lock file this save made, as it made it.
    QByteArray held;
};
Copy* gCopy = nullptr;

void say(const QByteArray& line) {
    const QByteArray whole = line + '\n';
    (void)!::write(gCopy->out, whole.constData(), size_t(whole.size()));
}

QByteArray event(const QByteArray& what) {
    const Copy& copy = *gCopy;
    return QByteArray::number(nowMicroseconds()) + " copy " + QByteArray::number(copy.number) + " save " +
           QByteArray::number(copy.save) + ' ' + what;
}

void atStep(SaveStep step) {
    Copy& copy = *gCopy;
    // From the moment a save holds the lock until it lets it go, the lock's
    // name is the very file it made: nobody else may remove it.
    if (step == SaveStep::AfterLock) {
        copy.held = lockAt(copy.lock);
    } else if (!copy.held.isEmpty() &&
               (step == SaveStep::BeforeCheck || step == SaveStep::BeforeRename || step == SaveStep::AfterRename)) {
        // It grows by the names of the new copies it notes.
        if (!lockAt(copy.lock).startsWith(copy.held)) {
            say("W the lock of " + copy.token + " was removed or replaced while it held it, at " + stepName(step));
            copy.held.clear();
        }
    }
    if (copy.kills > 0 && int(copy.random() % 1000) < copy.kills) {
        say("R " + copy.token + " killed");
        say(event(QByteArray("killed at ") + stepName(step)));
        ::kill(::getpid(), SIGKILL);
    }
    // Mostly none or short, now and then long enough for another copy to
    // pass through a whole step.
    const unsigned roll = copy.random() % 100;
    const int delay = roll < 40 ? 0 : roll < 90 ? int(copy.random() % 500) : int(copy.random() % 4000);
    say(event(QByteArray(stepName(step)) + " +" + QByteArray::number(delay) + "us"));
    if (delay > 0) ::usleep(useconds_t(delay));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// One save of the copy: "saved", "told" or "asked".
QByteArray saveOnce(Kind kind, const QString& path) {
    const QByteArray& token = gCopy->token;
    try {
        if (kind == Kind::Settings) {
            modRegistry::SetValueEx(RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"),
                                    QString::fromLatin1(token), RegAPI::REG_DWORD, gCopy->save, true);
            return "saved";
        }
        // As a report form reads and replaces its file: the stamp of what
        // it read, compared under the lock with the file as it is then.
        const QByteArray read = readAll(path);
        ReportFile::Digest digest;
        digest.add(read);
        const ReportFile::FileStamp known = ReportFile::FileStamp::withDigest(path, digest.value());
        FileWriter file(path);
        file.writeBytes(read + token + '\n');
        return file.commit([&] { return ReportFile::FileStamp::of(path) == known; }) ? "saved" : "asked";
    } catch (const ErrorInfo& error) {
        say(event("told: " + error.Description().toUtf8()));
        return "told";
    }
}

// A copy of the program: its saves from the save next[number] on, until it
// has made them all or is killed.
[[noreturn]] void runCopy(Kind kind, int number, unsigned seed, const QString& path, bool asMembers, int saves,
                          int kills, int out, std::atomic<int>* next) {
    if (asMembers) {
        // For the rest of this copy's life.
        const unsigned uid = number % 2 == 0 ? TestSupport::AnotherUser::kUid : TestSupport::AnotherUser::kSecondUid;
        if (!(new TestSupport::AnotherUser({kShared}, uid))->ok()) ::_exit(2);
    }
    ::umask(077);
    Copy copy;
    copy.number = number;
    copy.out = out;
    copy.kills = kills;
    copy.random.seed(seed + unsigned(number) * 7919u + unsigned(next->load()) * 104729u);
    copy.lock = QFile::encodeName(
        FileWriter::Lock(kind == Kind::Settings ? RegAPI::hiveFile(RegAPI::HKEY_CURRENT_USER) : path).lockPath());
    gCopy = &copy;
    setSaveStepHook(atStep);
    // Some copies give up on a taken lock sooner than others.
    FileWriter::setLockWait(number % 2 == 0 ? FileWriter::kLockWait : 20);
    for (copy.save = next->load(); copy.save < saves; copy.save = next->load()) {
        // A copy killed in this save goes on with the next one.
        next->store(copy.save + 1);
        copy.token = "copy" + QByteArray::number(number) + "-save" + QByteArray::number(copy.save);
        copy.held.clear();
        const QByteArray outcome = saveOnce(kind, path);
        say("R " + copy.token + ' ' + outcome);
        say(event(outcome));
    }
    setSaveStepHook(nullptr);
    ::_exit(0);
}

// What every copy said.
struct Said {
    QSet<QByteArray> saved, told, asked, killed;
    QStringList wrong;
    QByteArray schedule;
};

// Runs the copies, each in a slot of its own that starts a new copy where
// one was killed, and gathers what they said.
Said runCopies(Kind kind, const Place& place, bool asMembers, unsigned seed) {
    const int copies = std::max(1, knob("ZIDIVO_STRESS_COPIES", 6));
    const int saves = knob("ZIDIVO_STRESS_SAVES", 50);
#ifdef ZIDIVO_PORTABLE_FILES
    const int kills = knob("ZIDIVO_STRESS_KILLS", 0);
#else
    const int kills = knob("ZIDIVO_STRESS_KILLS", 3);
#endif
    Said said;
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>) * size_t(copies), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        said.wrong << QStringLiteral("no shared memory");
        return said;
    }
    auto* next = static_cast<std::atomic<int>*>(shared);
    const QString logs = TestSupport::root() + QStringLiteral("/stress-logs");
    QDir(logs).removeRecursively();
    QDir().mkpath(logs);
    std::vector<pid_t> runners;
    for (int number = 0; number < copies; ++number) {
        new (&next[number]) std::atomic<int>(0);
        const QString log = logs + QStringLiteral("/%1").arg(number);
        const int out =
            ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode_t(0600));
        const pid_t slot = ::fork();
        if (slot == 0) {
            if (kind == Kind::Settings) {
                ::setenv("XDG_CONFIG_HOME", QFile::encodeName(place.of(number)).constData(), 1);
            }
            while (next[number].load() < saves) {
                const pid_t copy = ::fork();
                if (copy == 0)
                    runCopy(kind, number, seed, place.of(number), asMembers, saves, kills, out, &next[number]);
                int status = 0;
                if (copy < 0 || ::waitpid(copy, &status, 0) != copy) ::_exit(3);
                // A copy that was killed is gone: the next takes its place.
                if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) continue;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(out);
        runners.push_back(slot);
    }
    for (int number = 0; number < copies; ++number) {
        int status = 0;
        ::waitpid(runners[size_t(number)], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            said.wrong << QStringLiteral("copy %1 ended with status %2").arg(number).arg(status);
        for (const QByteArray& line : readAll(logs + QStringLiteral("/%1").arg(number)).split('\n')) {
            if (line.startsWith("W ")) {
                said.wrong << QString::fromUtf8(line.mid(2));
            } else if (line.startsWith("R ")) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 3) continue;
                const QByteArray& outcome = parts[2];
                (outcome == "saved"    ? said.saved
                 : outcome == "told"   ? said.told
                 : outcome == "killed" ? said.killed
                                       : said.asked)
                    .insert(parts[1]);
            } else if (!line.isEmpty()) {
                said.schedule += line + '\n';
            }
        }
    }
    ::munmap(shared, sizeof(std::atomic<int>) * size_t(copies));
    return said;
}

// Prints what went wrong, and every copy's steps in the order they happened.
void report(const Said& said, const QStringList& wrong, unsigned seed) {
    qInfo("seed %u: %lld saved, %lld told, %lld asked, %lld killed", seed, qint64(said.saved.size()),
          qint64(said.told.size()), qint64(said.asked.size()), qint64(said.killed.size()));
    if (wrong.isEmpty()) return;
    QList<QByteArray> events = said.schedule.split('\n');
    std::stable_sort(events.begin(), events.end(), [](const QByteArray& a, const QByteArray& b) {
        return a.left(a.indexOf(' ')).toLongLong() < b.left(b.indexOf(' ')).toLongLong();
    });
    qInfo().noquote() << "The schedule (run it again with ZIDIVO_STRESS_SEED=" + QString::number(seed) + "):\n" +
                             QString::fromUtf8(events.join('\n'));
}

// Where this build proves no stopped copy gone (the portable path), its
// lock stays, and the save is refused naming it and the new copy it named,
// until the user removes them as told: done here as the user would.
void removeAsTold(const QString& lock) {
#ifdef ZIDIVO_PORTABLE_FILES
    const QString folder = QFileInfo(lock).absolutePath();
    for (const QByteArray& line : readAll(lock).split('\n'))
        if (line.startsWith("copy ") && line.lastIndexOf(' ') > 5)
            QFile::remove(folder + QLatin1Char('/') + QString::fromUtf8(line.mid(5, line.lastIndexOf(' ') - 5)));
    QFile::remove(lock);
#else
    (void)lock;
#endif
}

unsigned theSeed() {
    const QByteArray fixed = qgetenv("ZIDIVO_STRESS_SEED");
    return fixed.isEmpty() ? unsigned(std::random_device{}()) : fixed.toUInt();
}

// A folder of the row, shared by the group where the test runs as root: as
// it is reached directly, and through the mount.
bool makePlace(Where where, const QString& name, Place& place) {
    place.where = where;
    if (where == Where::Here) {
        place.direct = TestSupport::root() + QLatin1Char('/') + name;
        QDir(place.direct).removeRecursively();
        if (!QDir().mkpath(place.direct)) return false;
    } else {
        const TestSupport::BindfsFolder made = TestSupport::bindfsFolder(name);
        place.direct = made.direct;
        place.mounted = made.mounted;
    }
    if (::geteuid() == 0) {
        const QByteArray f = QFile::encodeName(place.direct);
        if (::chown(f.constData(), 0, kShared) != 0 || ::chmod(f.constData(), 02770) != 0) return false;
    }
    return QFileInfo(place.of(0)).isDir();
}

void share(const QString& path, mode_t mode) {
    if (::geteuid() != 0) return;
    const QByteArray p = QFile::encodeName(path);
    QCOMPARE(::chown(p.constData(), 0, kShared), 0);
    QCOMPARE(::chmod(p.constData(), mode), 0);
}

// What a folder holds. A file removed through a FUSE mount while a copy
// still had it open is kept by FUSE under a hidden name of its own until it
// is closed, which it hears of a moment after the copy has gone: not the
// program's.
QStringList besideOf(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1String(".fuse_hidden")); });
    return names;
}

void addPlaces(bool withNamed) {
    QTest::addColumn<Where>("where");
    QTest::addColumn<bool>("named"); // new copies named beside the file, as on a share
    // The runs on a FUSE mount are the ones under scripts/with-bindfs.sh.
    if (!TestSupport::underBindfs()) {
        QTest::newRow("here") << Where::Here << false;
        if (withNamed) QTest::newRow("here, named new copies") << Where::Here << true;
        return;
    }
    QTest::newRow("every copy through a bindfs mount") << Where::OnMount << false;
    QTest::newRow("one copy through a bindfs mount, the next directly") << Where::BesideMount << false;
    if (withNamed)
        QTest::newRow("one copy through a bindfs mount, the next directly, named new copies")
            << Where::BesideMount << true;
}

} // namespace

class tst_save_stress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesAreNeverLostUnseen_data() { addPlaces(true); }

    void savesAreNeverLostUnseen() {
        QFETCH(Where, where);
        QFETCH(bool, named);
        const bool asMembers = ::geteuid() == 0;
        const unsigned seed = theSeed();
        Place place;
        QVERIFY(makePlace(where, QStringLiteral("stress"), place));
        const QString file = QStringLiteral("/shared.txt");
        TestSupport::writeFile(place.direct + file, "first line\n");
        share(place.direct + file, 0660);
        Place files = place;
        files.direct += file;
        files.mounted += file;
        const bool unnamedBefore = FileWriter::setUnnamedTemporaries(!named);
        const Said said = runCopies(Kind::File, files, asMembers, seed);

        QStringList wrong = said.wrong;
        // With every copy gone, nothing is in the way of a save, and it
        // leaves nothing but the file.
        const QByteArray before = readAll(files.of(0));
        removeAsTold(FileWriter::Lock(files.of(0)).lockPath());
        const ErrorInfo last = TestSupport::raisedBy([&] {
            FileWriter writer(files.of(0));
            writer.writeBytes(before);
            writer.commit();
        });
        FileWriter::setUnnamedTemporaries(unnamedBefore);
        if (last.Number() != 0) wrong << QStringLiteral("the save after them all was refused: ") + last.Description();

        const QList<QByteArray> lines = readAll(files.direct).split('\n');
        QSet<QByteArray> inFile;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty()) continue;
            if (inFile.contains(line)) wrong << QStringLiteral("twice in the file: ") + QString::fromUtf8(line);
            inFile.insert(line);
            if (!said.saved.contains(line) && !said.killed.contains(line))
                wrong << QStringLiteral("in the file, but its copy was not told it saved: ") + QString::fromUtf8(line);
        }
        if (lines.value(0) != "first line") wrong << QStringLiteral("the first line is lost");
        for (const QByteArray& token : std::as_const(said.saved))
            if (!inFile.contains(token))
                wrong << QStringLiteral("saved, then replaced unseen: ") + QString::fromUtf8(token);
        const QStringList beside = besideOf(place.direct);
        if (beside != QStringList{QStringLiteral("shared.txt")})
            wrong << QStringLiteral("left beside the file: ") + beside.join(QStringLiteral(", "));
        if (said.saved.isEmpty()) wrong << QStringLiteral("no save was made at all");
        report(said, wrong, seed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    }

    // The settings take the same lock: every change a copy was told it kept
    // is in the settings file at the end.
    void settingsChangesAreNeverLostUnseen_data() { addPlaces(false); }

    void settingsChangesAreNeverLostUnseen() {
        QFETCH(Where, where);
        const bool asMembers = ::geteuid() == 0;
        const unsigned seed = theSeed();
        Place place;
        QVERIFY(makePlace(where, QStringLiteral("settings"), place));
        // Each copy's settings folder, a folder the group shares.
        const QString hive = place.direct + QStringLiteral("/ZIDIVO");
        QVERIFY(QDir().mkpath(hive));
        share(hive, 02770);
        TestSupport::writeFile(hive + QStringLiteral("/registry.json"), "{}");
        share(hive + QStringLiteral("/registry.json"), 0660);
        TestSupport::blockMachineSettings();
        const Said said = runCopies(Kind::Settings, place, asMembers, seed);

        QStringList wrong = said.wrong;
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.of(0)));
        removeAsTold(FileWriter::Lock(RegAPI::hiveFile(RegAPI::HKEY_CURRENT_USER)).lockPath());
        const ErrorInfo last = TestSupport::raisedBy([] {
            modRegistry::SetValueEx(RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"),
                                    QStringLiteral("Last"), RegAPI::REG_DWORD, 1, true);
        });
        qputenv("XDG_CONFIG_HOME", config);
        TestSupport::unblockMachineSettings();
        if (last.Number() != 0) wrong << QStringLiteral("the change after them all was refused: ") + last.Description();

        const QByteArray stored = readAll(hive + QStringLiteral("/registry.json"));
        const auto inFile = [&](const QByteArray& token) { return stored.contains('"' + token + '"'); };
        for (const QByteArray& token : std::as_const(said.saved))
            if (!inFile(token)) wrong << QStringLiteral("kept, then lost unseen: ") + QString::fromUtf8(token);
        for (const QByteArray& token : std::as_const(said.told))
            if (inFile(token)) wrong << QStringLiteral("told it failed, yet kept: ") + QString::fromUtf8(token);
        const QStringList beside = besideOf(hive);
        if (beside != QStringList{QStringLiteral("registry.json")})
            wrong << QStringLiteral("left beside the settings: ") + beside.join(QStringLiteral(", "));
        if (said.saved.isEmpty()) wrong << QStringLiteral("no change was kept at all");
        report(said, wrong, seed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    }
};

QTEST_GUILESS_MAIN(tst_save_stress)
#include "tst_save_stress.moc"
