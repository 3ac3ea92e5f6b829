#include "TestSupport.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/foundation/Utilities.h"
#include "tst_foundation.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

using namespace Vezedad;

namespace {
QString tempPath(const QString& name) {
    const QString dir = TestSupport::root() + QStringLiteral("/files");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}
} // namespace

void tst_foundation::everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = Cp1252::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE9), QChar(0x00E9));
    // Any length and start decode alike, byte by byte.
    QCOMPARE(Cp1252::decode(QByteArrayView(all).sliced(3, 250)), text.mid(3, 250));
    QByteArray back;
    QVERIFY(Cp1252::encode(text, back));
    QCOMPARE(back, all);
}

void tst_foundation::unwritableTextIsRefusedClearly() {
    QByteArray out;
    qsizetype bad = -1;
    QVERIFY(!Cp1252::encode(QStringLiteral("ok \u0416"), out, &bad));
    QCOMPARE(bad, qsizetype(3));
    const ErrorInfo e =
        TestSupport::raisedBy([&] { Cp1252::encodeOrRaise(QStringLiteral("Smith \u2603"), QStringLiteral("Here")); });
    QVERIFY(e.Description().contains(QStringLiteral("U+2603")));
    QCOMPARE(e.Source(), QStringLiteral("Here"));
}

void tst_foundation::anyLineEndIsAccepted() {
    const QString path = tempPath(QStringLiteral("ends.txt"));
    writeFile(path, QByteArray("crlf\r\nlf\ncr\rlast"));
    auto stream = Globals::FSO().OpenTextFile(path);
    QStringList lines;
    while (!stream->AtEndOfStream()) lines << stream->ReadLine();
    QCOMPARE(lines, (QStringList{"crlf", "lf", "cr", "last"}));
}

void tst_foundation::writingEndsLinesWithCrLfAndKeepsBytes() {
    const QString path = tempPath(QStringLiteral("out.txt"));
    auto stream = Globals::FSO().CreateTextFile(path);
    stream->WriteLine(QStringLiteral("Caf\u00e9|\u20ac5"));
    stream->WriteLine(QStringLiteral("x"));
    stream->Close();
    QCOMPARE(readFile(path), QByteArray("Caf\xe9|\x80"
                                        "5\r\nx\r\n"));
}

void tst_foundation::failedWriterLeavesOldFile() {
    const QString path = tempPath(QStringLiteral("keep.txt"));
    writeFile(path, "old contents\r\n");
    {
        auto stream = Globals::FSO().CreateTextFile(path);
        stream->WriteLine(QStringLiteral("new"));
        QVERIFY_THROWS_EXCEPTION(ErrorInfo, stream->WriteLine(QStringLiteral("\u2603")));
        // dropped without Close: the writer gave up
    }
    QCOMPARE(readFile(path), QByteArray("old contents\r\n"));
}

namespace {
int gSyncError = 0;
int gStarts = 0;
} // namespace

// A sync that fails (as a network share or a full quota may, though every
// write went through) keeps the old file and says why; a file system that
// cannot sync at all saves as ever. So does a failing start of the disk's
// writing, which a large file makes while it is written.
void tst_foundation::failedSyncKeepsTheOldFile_data() {
    QTest::addColumn<bool>("start"); // the start fails, not the sync
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("number"); // 0: saved
    QTest::newRow("input/output error") << false << EIO << int(rtPathFileAccessError);
    QTest::newRow("no room") << false << ENOSPC << int(rtDiskFull);
    QTest::newRow("quota") << false << EDQUOT << int(rtDiskFull);
    QTest::newRow("no sync on this file system") << false << EINVAL << 0;
    QTest::newRow("start: input/output error") << true << EIO << int(rtPathFileAccessError);
    QTest::newRow("start: no room") << true << ENOSPC << int(rtDiskFull);
    QTest::newRow("start: quota") << true << EDQUOT << int(rtDiskFull);
    QTest::newRow("start: not on this file system") << true << EINVAL << 0;
}

void tst_foundation::failedSyncKeepsTheOldFile() {
    QFETCH(bool, start);
    QFETCH(int, error);
    QFETCH(int, number);
    const QString folder = tempPath(QStringLiteral("sync"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/kept.txt");
    writeFile(path, "old contents\r\n");
    gSyncError = error;
    gStarts = 0;
    struct Restore {
        FileWriter::SyncCall sync;
        FileWriter::StartCall start;
        ~Restore() {
            FileWriter::setSyncCall(sync);
            FileWriter::setStartCall(start);
        }
    } restore{FileWriter::setSyncCall(nullptr), FileWriter::setStartCall(nullptr)};
    if (start)
        FileWriter::setStartCall([](int, qint64, qint64) {
            ++gStarts;
            errno = gSyncError;
            return -1;
        });
    else
        FileWriter::setSyncCall([](int) {
            errno = gSyncError;
            return -1;
        });
    // Enough to start the writing twice, in pieces of every size the writer
    // takes.
    QByteArray contents = "new contents\r\n";
    if (start)
        for (qsizetype i = 0; contents.size() <= 2 * FileWriter::kStartEvery; ++i)
            contents += QByteArray(i % 3 ? 1000 : 300 * 1000, char('a' + i % 26)) + "\r\n";
    const ErrorInfo e = TestSupport::raisedBy([&] {
        FileWriter file(path);
        for (qsizetype at = 0; at < contents.size();) {
            const qsizetype piece = std::min<qsizetype>(contents.size() - at, at % 7 ? 1000 : 300 * 1000);
            file.writeBytes(QByteArrayView(contents).sliced(at, piece));
            at += piece;
        }
        file.commit();
    });
    QCOMPARE(e.Number(), number);
    // The first failing start ends the writing; a file system that has no
    // such start is not asked again.
    if (start) QCOMPARE(gStarts, 1);
    if (number == 0) {
        QCOMPARE(readFile(path), contents);
        return;
    }
    QCOMPARE(readFile(path), QByteArray("old contents\r\n"));
    QVERIFY2(e.Description().contains(path + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error))),
             qPrintable(e.Description()));
    QVERIFY2(e.Description().endsWith(QStringLiteral("the file on disk is as it was before.")),
             qPrintable(e.Description()));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.txt")});
}

namespace {
// An empty folder for a test's files.
QString freshFolder(const QString& name) {
    const QString folder = tempPath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// A file removed through a FUSE mount while a copy still had it open is
// kept by FUSE under a hidden name of its own until it is closed, which it
// hears of a moment later: not the program's.
QStringList entriesOf(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1String(".fuse_hidden")); });
    return names;
}

// Puts a shorter wait for a taken lock in place while it lives.
struct ShortLockWait {
    int before = FileWriter::setLockWait(200);
    ~ShortLockWait() { FileWriter::setLockWait(before); }
};

void replace(const QString& path, const QByteArray& bytes) {
    FileWriter file(path);
    file.writeBytes(bytes);
    file.commit();
}
} // namespace

// Every copy of the program saves a file under the lock beside it: a save
// meets a lock that another copy holds and, after a short wait, says so
// and leaves the file; a lock left by a copy that died is taken over. The
// settings take the same lock.
void tst_foundation::savesOfOneFileTakeTurns_data() {
    QTest::addColumn<QString>("holder");
    QTest::newRow("another copy saves") << QStringLiteral("alive");
    QTest::newRow("a copy that died") << QStringLiteral("dead");
    QTest::newRow("the settings wait for it") << QStringLiteral("settings");
}

void tst_foundation::savesOfOneFileTakeTurns() {
    QFETCH(QString, holder);
    const ShortLockWait wait;
    const QString folder = freshFolder(QStringLiteral("turns"));
    QString path = folder + QStringLiteral("/kept.txt");
    QByteArray old = "old\r\n";
    if (holder == QLatin1String("settings")) {
        QDir().mkpath(TestSupport::userConfigDir());
        path = RegAPI::hiveFile(RegAPI::HKEY_CURRENT_USER);
        old = "{}";
    }
    writeFile(path, old);
    const QString lockPath = path + QStringLiteral(".lock");
    QCOMPARE(FileWriter::Lock(path).lockPath(), lockPath);
    if (holder == QLatin1String("dead")) {
        // Takes the lock and ends without letting it go.
        const pid_t child = ::fork();
        if (child == 0) {
            auto* lock = new FileWriter::Lock(path);
            ::_exit(lock->take() == FileWriter::Lock::Outcome::Taken ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFileInfo::exists(lockPath));
#ifdef ZIDIVO_PORTABLE_FILES
        // Without the system's lock nothing proves the holder gone: the
        // save is refused, naming the lock and its holder, and both stay.
        const ErrorInfo refused = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
        QCOMPARE(refused.Number(), int(rtPermissionDenied));
        QVERIFY2(refused.Description().contains(lockPath) &&
                     refused.Description().contains(QStringLiteral("process ") + QString::number(child)),
                 qPrintable(refused.Description()));
        QCOMPARE(readFile(path), old);
        QVERIFY(QFileInfo::exists(lockPath));
#else
        replace(path, "new\r\n");
        QCOMPARE(readFile(path), QByteArray("new\r\n"));
        QVERIFY(!QFileInfo::exists(lockPath));
#endif
        return;
    }
    FileWriter::Lock other(path);
    QCOMPARE(other.take(), FileWriter::Lock::Outcome::Taken);
    // A save that finds the lock taken does not hold the window for
    // seconds: it waits a fraction of one, then says so.
    QVERIFY2(wait.before <= 1000, qPrintable(QString::number(wait.before)));
    if (holder == QLatin1String("settings")) {
        RegAPI::HKEY key = 0;
        QCOMPARE(RegAPI::RegCreateKeyEx(RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"),
                                        RegAPI::KEY_ALL_WRITE, key),
                 RegAPI::ERROR_LOCK_VIOLATION);
        QCOMPARE(readFile(path), old);
        other.release();
        QCOMPARE(RegAPI::RegCreateKeyEx(RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"),
                                        RegAPI::KEY_ALL_WRITE, key),
                 RegAPI::ERROR_SUCCESS);
        RegAPI::RegCloseKey(key);
        QVERIFY(!QFileInfo::exists(lockPath));
        return;
    }
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    QCOMPARE(e.Number(), int(rtPermissionDenied));
    QVERIFY2(e.Description().startsWith(QStringLiteral("Permission denied: ") + path +
                                        QStringLiteral(" is being saved by another copy of this program (process ")),
             qPrintable(e.Description()));
    QVERIFY2(e.Description().endsWith(QStringLiteral(", which holds its lock file ") + lockPath +
                                      QStringLiteral("; nothing was saved, and the file on disk is as it was before. "
                                                     "Please save again in a moment.")),
             qPrintable(e.Description()));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder), (QStringList{QStringLiteral("kept.txt"), QStringLiteral("kept.txt.lock")}));
    other.release();
    replace(path, "new\r\n");
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});
}

// What a caller checks right before the replacement still holds when the
// file is replaced: another save of the file waits meanwhile. A check that
// says no, or fails, leaves the file as it was and lets the lock go.
void tst_foundation::checkBeforeReplacingRunsUnderTheLock() {
    const ShortLockWait wait;
    const QString folder = freshFolder(QStringLiteral("check"));
    const QString path = folder + QStringLiteral("/kept.txt");
    writeFile(path, "old\r\n");
    ErrorInfo other;
    bool replaced = true;
    {
        FileWriter file(path);
        file.writeBytes("new\r\n");
        replaced = file.commit([&] {
            other = TestSupport::raisedBy([&] { replace(path, "other\r\n"); });
            return false;
        });
    }
    QVERIFY(!replaced);
    QCOMPARE(other.Number(), int(rtPermissionDenied));
    QVERIFY2(other.Description().contains(QStringLiteral(" is being saved by another copy of this program")),
             qPrintable(other.Description()));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});

    const ErrorInfo failed = TestSupport::raisedBy([&] {
        FileWriter file(path);
        file.writeBytes("new\r\n");
        file.commit(
            []() -> bool { throw ErrorInfo(errInvalidPropertyValue, QStringLiteral("no"), QStringLiteral("here")); });
    });
    QCOMPARE(failed.Number(), int(errInvalidPropertyValue));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});

    FileWriter file(path);
    file.writeBytes("new\r\n");
    QVERIFY(file.commit([] { return true; }));
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});
}

namespace {
// Another copy of the program, in a process of its own (as the user uid in
// groups, with the usual umask, when given and the test runs as root): it
// runs body, then stays as it is until end(), when it stops without letting
// anything go, as a copy that is killed does.
class OtherCopy {
public:
    explicit OtherCopy(const std::function<void()>& body, unsigned uid = 0, const QList<unsigned>& groups = {}) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // As that user for the whole of its body.
            std::optional<TestSupport::AnotherUser> as;
            if (uid != 0 && !as.emplace(groups, uid).ok()) ::_exit(2);
            ::umask(022);
            try {
                body();
            } catch (...) {
                ::_exit(3);
            }
            const char ran = 1;
            if (::write(up[1], &ran, 1) != 1) ::_exit(4);
            char done;
            (void)::read(down[0], &done, 1);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_end = down[1];
        char ran = 0;
        m_ran = m_pid > 0 && ::read(up[0], &ran, 1) == 1;
        ::close(up[0]);
    }
    ~OtherCopy() { end(); }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    bool ran() const { return m_ran; }
    pid_t pid() const { return m_pid; }
    void end() {
        if (m_end >= 0) ::close(m_end);
        m_end = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_end = -1;
    bool m_ran = false;
};

// Begins a save of path and stops in the middle of it, more than one
// block written.
void beginSave(const QString& path) {
    auto* file = new FileWriter(path);
    file->writeBytes("half a file\r\n");
    file->writeBytes(QByteArray(300 * 1024, 'x'));
}

// Turns the writer's unnamed new copies off (as on a FAT stick or a share)
// while it lives.
struct NamedCopies {
    bool before = FileWriter::setUnnamedTemporaries(false);
    ~NamedCopies() { FileWriter::setUnnamedTemporaries(before); }
};

QStringList minus(QStringList names, const QStringList& gone) {
    for (const QString& name : gone) names.removeAll(name);
    return names;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}
} // namespace

// A save removes nothing beside the file but what the writer can show is
// its own: a user's files stay, whatever their names (a backup of six
// letters too), and so does a new copy whose writer is still at work. A
// copy left by a save cut off where there are no unnamed files goes with
// the next save; where there are, none is ever left.
void tst_foundation::aSaveRemovesOnlyItsOwnLeftovers_data() {
    QTest::addColumn<bool>("settings"); // the settings' save, else a report's
    QTest::newRow("report") << false;
    QTest::newRow("settings") << true;
}

void tst_foundation::aSaveRemovesOnlyItsOwnLeftovers() {
    QFETCH(bool, settings);
    QString folder = freshFolder(QStringLiteral("leftovers"));
    QString path = folder + QStringLiteral("/kept.txt");
    if (settings) {
        path = RegAPI::hiveFile(RegAPI::HKEY_CURRENT_USER);
        folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
    }
    writeFile(path, settings ? "{}" : "old\r\n");
    const QString name = QFileInfo(path).fileName();
    // Two hours old: no save is writing any of them.
    const auto make = [&](const QString& entry) {
        const QString at = folder + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(at));
        else
            writeFile(at, "the user's own");
        const struct timespec then[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), then, 0), 0);
    };
    // Named as the writer names its copies, but without its mark: a
    // user's file stays whatever its name.
    for (const char* tail : {".backup", ".before", ".Backup", ".AbCdEf", ".notes", ".zidivo-saving-",
                             ".zidivo-saving-AbC", ".zidivo-saving-ABCDEFGH/", ".zidivo-saving-UsersOwn"})
        make(name + QLatin1String(tail));
    make(QStringLiteral("other.txt.AbCdEf"));
    QStringList users = entriesOf(folder);
    if (settings) {
        modRegistry::SetValueEx(RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"), QStringLiteral("V"),
                                RegAPI::REG_DWORD, 1, true);
        QVERIFY(readFile(path).contains("\"V\""));
        QCOMPARE(entriesOf(folder), users);
        return;
    }
    replace(path, "new\r\n");
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folder), users);

    const QString lock = FileWriter::Lock(path).lockPath();
#ifndef ZIDIVO_PORTABLE_FILES
    {
        // Unnamed new copies, where the folder's file system has them.
        const int probe = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
        if (probe >= 0) {
            ::close(probe);
            OtherCopy cut([&] { beginSave(path); });
            QVERIFY(cut.ran());
            cut.end();
            QCOMPARE(entriesOf(folder), sorted(users + QStringList{QFileInfo(lock).fileName()}));
        }
    }
#endif
    const NamedCopies named;
    OtherCopy cut([&] { beginSave(path); });
    QVERIFY(cut.ran());
    cut.end();
    const QStringList cutOff = minus(entriesOf(folder), users + QStringList{QFileInfo(lock).fileName()});
    QCOMPARE(cutOff.size(), 1);
    QVERIFY2(FileWriter::isOwnTemporary(cutOff.first()) && cutOff.first().startsWith(name), qPrintable(cutOff.first()));
    // A copy of that leftover under another such name carries a mark that
    // names the other: it is the user's, and stays.
    const QString copied = name + QStringLiteral(".zidivo-saving-CopiedIt");
    QVERIFY(QFile::copy(folder + QLatin1Char('/') + cutOff.first(), folder + QLatin1Char('/') + copied));
    users = sorted(users + QStringList{copied});
#ifdef ZIDIVO_PORTABLE_FILES
    // The portable path has no lock on a new copy that shows its writer at
    // work; it relies on the file's lock alone, which a live writer holds.
    // Nor has it the system's lock that would prove the cut-off copy gone:
    // its lock stays, and the save is refused naming it, until the user
    // removes it as told.
    QVERIFY(QFileInfo::exists(lock));
    const ErrorInfo refused = TestSupport::raisedBy([&] { replace(path, "newest\r\n"); });
    QVERIFY2(refused.Description().contains(lock), qPrintable(refused.Description()));
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QVERIFY(QFile::remove(lock));
    replace(path, "newest\r\n");
    QCOMPARE(readFile(path), QByteArray("newest\r\n"));
    QCOMPARE(entriesOf(folder), users);
    return;
#endif
    OtherCopy live([&] { beginSave(path); });
    QVERIFY(live.ran());
    const QStringList writing = minus(entriesOf(folder), users + cutOff + QStringList{QFileInfo(lock).fileName()});
    QVERIFY2(writing.size() == 1, qPrintable(entriesOf(folder).join(u' ')));
    // As when its lock was taken over from another machine: the copy it
    // writes is still its own.
    QVERIFY(QFile::remove(lock));
    replace(path, "newer\r\n");
    QCOMPARE(readFile(path), QByteArray("newer\r\n"));
    QCOMPARE(entriesOf(folder), sorted(users + writing));
    live.end();
    replace(path, "newest\r\n");
    QCOMPARE(readFile(path), QByteArray("newest\r\n"));
    QCOMPARE(entriesOf(folder), users);
}

namespace {
// Where the two copies of a lock's test reach its folder: both here; or,
// under scripts/with-bindfs.sh, both through a FUSE mount of it without
// lock forwarding, or one directly and the other through the mount (the
// system's lock taken through the mount is not seen on the folder itself).
enum class Reach { Here, BothMounted, FirstDirect, FirstMounted };

// The folder as the first copy (the one that holds the lock) and the second
// (the one that saves) reach it, and as the test sets it up.
struct Folders {
    QString first, second, direct;
};

Folders foldersFor(Reach reach, const QString& name) {
    if (reach == Reach::Here) {
        const QString folder = freshFolder(name);
        return {folder, folder, folder};
    }
    const TestSupport::BindfsFolder made = TestSupport::bindfsFolder(name);
    const QString& direct = made.direct;
    const QString& mounted = made.mounted;
    switch (reach) {
    case Reach::BothMounted: return {mounted, mounted, direct};
    case Reach::FirstDirect: return {direct, mounted, direct};
    default: return {mounted, direct, direct};
    }
}

// The rows of a lock's test: here, or the three ways through a mount.
void addReachRows(const char* row, const std::function<void(QTestData&)>& columns) {
    const struct {
        Reach reach;
        const char* how;
    } here[] = {{Reach::Here, ""}},
      mounted[] = {{Reach::BothMounted, ", both through a bindfs mount"},
                   {Reach::FirstDirect, ", the holder directly, the saver through a bindfs mount"},
                   {Reach::FirstMounted, ", the holder through a bindfs mount, the saver directly"}};
    if (!TestSupport::underBindfs()) {
        for (const auto& way : here) columns(QTest::addRow("%s%s", row, way.how) << way.reach);
        return;
    }
    for (const auto& way : mounted) columns(QTest::addRow("%s%s", row, way.how) << way.reach);
}
} // namespace

// On a folder a group shares, a lock is taken from its holder only on
// proof: a member's copy that stopped (its process gone from this boot, and
// where the system's lock reaches every copy, that lock free), and any other
// member who may write the file takes its lock over, whatever umask the
// stopped copy had. A copy at work keeps its lock, also one that the other
// member cannot read or that it took through a FUSE mount the other member
// does not use, and the other member hears who holds it. Where nothing can
// tell that the holder is gone (a lock this user cannot read, a holder on
// another machine or from before this computer last started) or the file in
// the lock's place is not this program's, the save is refused, naming the
// file and how to go on, and the file in the lock's place stays byte for
// byte. So it is in a folder with the sticky bit, where only some may
// remove a stopped copy's lock: the message says who.
void tst_foundation::aLockIsTakenOnlyOnProof_data() {
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("taken"); // the second member's save takes it
    const struct {
        const char* row;
        const char* holder;
        bool taken;
    } rows[] = {
        {"a member's copy that stopped", "stopped", true},
        {"a member's copy at work", "alive", false},
        {"a member's copy at work, its lock unreadable", "alive unreadable", false},
        {"an older copy's lock, its owner's alone", "older", false},
        {"a holder on another machine", "elsewhere", false},
        {"a holder from before this computer last started", "before restart", false},
        {"a user's own file of the lock's name", "users", false},
        {"a member's copy that stopped, in a folder with the sticky bit", "sticky", false},
        // Locks whose system's lock does not reach every copy (taken
        // through FUSE), judged by the holder's own facts alone.
        {"a holder whose number another process has now", "number reused", true},
        {"a holder still running, its lock taken through FUSE", "running", false},
        {"a holder in another PID namespace, its lock taken through FUSE", "other namespace", false},
    };
    for (const auto& row : rows)
        addReachRows(row.row, [&](QTestData& data) { data << QString::fromLatin1(row.holder) << row.taken; });
}

void tst_foundation::aLockIsTakenOnlyOnProof() {
    QFETCH(Reach, reach);
    QFETCH(QString, holder);
    QFETCH(bool, taken);
    if (::geteuid() != 0) QSKIP("two members of one group need root to act as them");
    constexpr unsigned kShared = 23456;
    const ShortLockWait wait;
    const Folders folders = foldersFor(reach, QStringLiteral("members"));
    const QString path = folders.second + QStringLiteral("/shared.txt");
    const QString held = folders.first + QStringLiteral("/shared.txt");
    const QString direct = folders.direct + QStringLiteral("/shared.txt");
    writeFile(direct, "old\r\n");
    const QByteArray f = QFile::encodeName(folders.direct), p = QFile::encodeName(direct);
    QCOMPARE(::chown(f.constData(), 0, kShared), 0);
    QCOMPARE(::chmod(f.constData(), holder == QLatin1String("sticky") ? 03770 : 02770), 0);
    QCOMPARE(::chown(p.constData(), 0, kShared), 0);
    QCOMPARE(::chmod(p.constData(), 0660), 0);
    // The lock as the saver names it, as the holder makes it, and as it is.
    const QString lock = FileWriter::Lock(path).lockPath();
    const QString holdersLock = FileWriter::Lock(held).lockPath();
    const QByteArray l = QFile::encodeName(FileWriter::Lock(direct).lockPath());
    const auto twoMinutesAgo = [&] {
        const struct timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        return ::utimensat(AT_FDCWD, l.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    // This process as the system tells it: its number, its PID namespace,
    // and its start (the 22nd field of its stat, after its name).
    const QByteArray testPid = QByteArray::number(::getpid());
    QByteArray testSpace(128, '\0');
    testSpace.truncate(std::max<ssize_t>(0, ::readlink("/proc/self/ns/pid", testSpace.data(), 127)));
    QByteArray testStart;
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/self/stat"));
        testStart = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
    }
    OtherCopy first(
        [&] {
            // A private umask: the lock is made readable to the group all
            // the same, at once.
            ::umask(077);
            const QByteArray h = QFile::encodeName(holdersLock);
            if (holder == QLatin1String("older")) {
                auto* older = new QLockFile(holdersLock);
                if (!older->tryLock()) throw 0;
            } else if (holder == QLatin1String("number reused") || holder == QLatin1String("running") ||
                       holder == QLatin1String("other namespace")) {
                // The test's own process, this boot's: as it is, started at
                // another moment, or in another namespace.
                writeFile(holdersLock,
                          QByteArray(FileLock::kMark) + "\nid AbCdEfGh12345678\nprocess " + testPid +
                              "\nprogram Dazozuvi\nuser 45678\nmachine " + QSysInfo::machineHostName().toUtf8() +
                              "\nspace " +
                              (holder == QLatin1String("other namespace") ? QByteArray("pid:[1]") : testSpace) +
                              "\nstarted " + (holder == QLatin1String("number reused") ? testStart + "0" : testStart) +
                              "\nsince 2026-01-31T12:00:00Z\nboot " + QSysInfo::bootUniqueId() + "\nlock local fuse\n");
                if (::chmod(h.constData(), 0660) != 0) throw 0;
            } else if (holder == QLatin1String("elsewhere") || holder == QLatin1String("before restart")) {
                // This machine's own name, where it ran before a restart.
                const QByteArray machine =
                    holder == QLatin1String("elsewhere") ? QByteArray("desk-7") : QSysInfo::machineHostName().toUtf8();
                writeFile(holdersLock, QByteArray(FileLock::kMark) +
                                           "\nid AbCdEfGh12345678\nprocess 4321\n"
                                           "program Dazozuvi\nuser ann (45678)\nmachine " +
                                           machine +
                                           "\nspace pid:[4026531836]\nstarted 4711\n"
                                           "since 2026-01-31T12:00:00Z\nboot 0123-another-boot\nlock shared ext4\n");
                if (::chmod(h.constData(), 0660) != 0) throw 0;
            } else if (holder == QLatin1String("users")) {
                writeFile(holdersLock, "My notes on this report\n");
                if (::chmod(h.constData(), 0660) != 0) throw 0;
            } else {
                beginSave(held);
                if (holder == QLatin1String("alive unreadable") && ::chmod(h.constData(), 0600) != 0) throw 0;
            }
        },
        TestSupport::AnotherUser::kUid, {kShared});
    if (!first.ran()) QSKIP("root cannot run as another user here");
    QVERIFY(QFileInfo::exists(QFile::decodeName(l)));
    if (holder == QLatin1String("alive")) {
        // Made under a private umask, the lock is the group's all the same:
        // any member who may write the file may read and judge it.
        struct stat made {};
        QCOMPARE(::lstat(l.constData(), &made), 0);
        QCOMPARE(made.st_mode & 07777, mode_t(0660));
        QCOMPARE(made.st_gid, gid_t(kShared));
    }
    // Age tells nothing.
    QVERIFY(twoMinutesAgo());
    if (!holder.startsWith(QLatin1String("alive"))) first.end();
    struct stat lockWas {};
    QCOMPARE(::lstat(l.constData(), &lockWas), 0);
    const QByteArray lockBytes = readFile(QFile::decodeName(l));
    const auto saveAsSecond = [&] {
        TestSupport::AnotherUser second({kShared}, TestSupport::AnotherUser::kSecondUid);
        if (!second.ok()) return ErrorInfo(1, QStringLiteral("cannot act as the second member"), QString());
        return TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    };
    ErrorInfo e = saveAsSecond();
    const auto refusedNaming = [&](const QStringList& parts) {
        QCOMPARE(e.Number(), int(rtPermissionDenied));
        QVERIFY2(e.Description().startsWith(QStringLiteral("Permission denied: ") + path), qPrintable(e.Description()));
        for (const QString& part : parts) QVERIFY2(e.Description().contains(part), qPrintable(e.Description()));
        QVERIFY2(
            e.Description().contains(QStringLiteral("nothing was saved, and the file on disk is as it was before")),
            qPrintable(e.Description()));
        QCOMPARE(readFile(direct), QByteArray("old\r\n"));
        // The file in the lock's place is the very one it was, untouched.
        struct stat lockIs {};
        QCOMPARE(::lstat(l.constData(), &lockIs), 0);
        QCOMPARE(lockIs.st_ino, lockWas.st_ino);
        QCOMPARE(lockIs.st_mtim.tv_sec, lockWas.st_mtim.tv_sec);
        QCOMPARE(lockIs.st_size, lockWas.st_size);
        if (!lockBytes.isEmpty()) QCOMPARE(readFile(QFile::decodeName(l)), lockBytes);
    };
    const QString user = QStringLiteral("user %1").arg(TestSupport::AnotherUser::kUid);
    const QString takeOver = QStringLiteral("If no copy of this program is saving it now, remove ") + lock;
#ifdef ZIDIVO_PORTABLE_FILES
    // Without the system's lock nothing proves a holder gone, nor at work:
    // this program's lock is never taken, and the save is refused naming it,
    // its holder, who made it, and that this build has no system lock.
    if (holder == QLatin1String("stopped") || holder == QLatin1String("alive") || holder == QLatin1String("sticky") ||
        holder == QLatin1String("number reused") || holder == QLatin1String("running") ||
        holder == QLatin1String("other namespace")) {
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("says that another copy of this program is saving it (process "), user,
                       QStringLiteral("this build of the program has no system lock on a file"), takeOver});
        QVERIFY2(!e.Description().contains(QStringLiteral("file system")), qPrintable(e.Description()));
        return;
    }
#endif
    // Through the mount the system's lock of a copy that saves directly is
    // not seen, nor the other way round: there its process decides.
    const bool apart = reach == Reach::FirstDirect || reach == Reach::FirstMounted;
    if (holder == QLatin1String("alive")) {
        if (apart)
            refusedNaming(
                {QStringLiteral("its lock file ") + lock,
                 QStringLiteral("says that another copy of this program is saving it (process %1 on ").arg(first.pid()),
                 user, QStringLiteral("that process is still running"),
                 reach == Reach::FirstDirect
                     ? QStringLiteral("on this file system (fuse) the system's lock does not reach every copy")
                     : QStringLiteral("that copy took its lock through a file system (fuse) whose "
                                      "system's lock does not reach every copy"),
                 takeOver});
        else
            refusedNaming(
                {QStringLiteral(" is being saved by another copy of this program (process %1 on ").arg(first.pid()),
                 user, QStringLiteral(", which holds its lock file ") + lock});
        if (QTest::currentTestFailed()) return;
        first.end();
        e = saveAsSecond();
    } else if (holder == QLatin1String("alive unreadable")) {
        // Its holder is at work; whether it is, this member cannot read.
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("made by user %1").arg(TestSupport::AnotherUser::kUid),
                       QStringLiteral("cannot be read"), takeOver});
        if (QTest::currentTestFailed()) return;
        // Nor once it is gone: nothing here can tell.
        first.end();
        e = saveAsSecond();
    }
    if (holder == QLatin1String("alive unreadable") || holder == QLatin1String("older")) {
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("made by user %1").arg(TestSupport::AnotherUser::kUid),
                       QStringLiteral("cannot be read"), takeOver});
    } else if (holder == QLatin1String("elsewhere")) {
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("(process 4321 on desk-7, user ann (45678), since "),
                       QStringLiteral("cannot be told from this machine"), takeOver});
    } else if (holder == QLatin1String("before restart")) {
        // Named as such, not as a machine this one cannot tell of.
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("(process 4321 on ") + QSysInfo::machineHostName(),
                       QStringLiteral("it was made before this computer last started"), takeOver});
        QVERIFY2(!e.Description().contains(QStringLiteral("from this machine")), qPrintable(e.Description()));
    } else if (holder == QLatin1String("users")) {
        refusedNaming({lock + QStringLiteral(" is in the place of its lock file but was not made by this program"),
                       QStringLiteral("Rename or remove ") + lock});
    } else if (holder == QLatin1String("running")) {
        // Its process runs, and the system's lock it took does not reach
        // this copy: nothing here can tell that it is not saving.
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("(process ") + QString::fromLatin1(testPid) + QStringLiteral(" on "),
                       QStringLiteral("that process is still running"),
                       reach == Reach::FirstDirect || reach == Reach::BothMounted
                           ? QStringLiteral("on this file system (fuse) the system's lock does not reach every copy")
                           : QStringLiteral("that copy took its lock through a file system (fuse) whose system's "
                                            "lock does not reach every copy"),
                       takeOver});
    } else if (holder == QLatin1String("other namespace")) {
        refusedNaming({QStringLiteral("its lock file ") + lock,
                       QStringLiteral("its process ran in another PID namespace (a container, say), whose processes "
                                      "cannot be seen from here"),
                       takeOver});
    } else if (holder == QLatin1String("sticky")) {
        // Who may remove it, since the second member may not.
        refusedNaming({lock + QStringLiteral(" was left by a copy of this program that stopped (process "),
                       QStringLiteral("cannot be removed (Operation not permitted)"),
                       QStringLiteral("its folder has the sticky bit, so only the lock file's owner (user %1), the "
                                      "folder's owner (user root (0)) or an administrator may remove it")
                           .arg(TestSupport::AnotherUser::kUid),
                       QStringLiteral("Ask one of them to remove ") + lock + QStringLiteral(", and save again.")});
        QVERIFY2(!e.Description().contains(QStringLiteral("Rename or remove")), qPrintable(e.Description()));
    }
    if (!taken) return;
    QCOMPARE(e.Description(), QString());
    QCOMPARE(readFile(direct), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folders.direct), QStringList{QStringLiteral("shared.txt")});
    struct stat st {};
    QCOMPARE(::stat(p.constData(), &st), 0);
    QCOMPARE(st.st_gid, gid_t(kShared));
    QCOMPARE(st.st_mode & 07777, mode_t(0660));
}

// A copy stopped anywhere in a save (killed, or the machine's power cut)
// leaves nothing that the next save cannot remove, and the next save makes
// no question of it: its lock, whole and in place from the moment it is
// made; a new copy whole with its mark still at its end; a new copy whose
// mark was cut for the rename, named in its lock. Where the holder's proof
// cannot be had (the portable path), the save is refused naming the lock and
// that copy, and goes once the user removed them as told. A user's files
// named like them stay.
void tst_foundation::aCopyStoppedInASaveLeavesNothing_data() {
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<SaveStep>("step"); // where the copy stopped
    const struct {
        const char* row;
        SaveStep step;
    } rows[] = {
        {"as its lock was made", SaveStep::LockMade},
        {"with its new copy whole, marked", SaveStep::AfterCheck},
        {"with its new copy whole, its mark cut", SaveStep::BeforeRename},
        {"once its new copy took the file's place", SaveStep::AfterRename},
    };
    for (const auto& row : rows) addReachRows(row.row, [&](QTestData& data) { data << row.step; });
}

namespace {
SaveStep gStopAt = SaveStep::BeforeLock;
} // namespace

void tst_foundation::aCopyStoppedInASaveLeavesNothing() {
    QFETCH(Reach, reach);
    QFETCH(SaveStep, step);
    const NamedCopies named;
    const ShortLockWait wait;
    const Folders folders = foldersFor(reach, QStringLiteral("stopped"));
    const QString direct = folders.direct + QStringLiteral("/kept.txt");
    writeFile(direct, "old\r\n");
    for (const char* users : {".lock.zidivo-stale-Abcd1234", ".zidivo-saving-UsersOwn"})
        writeFile(direct + QLatin1String(users), "the user's own\r\n");
    const QStringList users = entriesOf(folders.direct);
    gStopAt = step;
    const pid_t child = ::fork();
    if (child == 0) {
        setSaveStepHook([](SaveStep at) {
            if (at == gStopAt) ::_exit(0);
        });
        try {
            FileWriter file(folders.first + QStringLiteral("/kept.txt"));
            file.writeBytes("stopped\r\n");
            file.commit([] { return true; });
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray stopped = step == SaveStep::AfterRename ? "stopped\r\n" : "old\r\n";
    QCOMPARE(readFile(direct), stopped);
    const QString lock = FileWriter::Lock(folders.second + QStringLiteral("/kept.txt")).lockPath();
    const QStringList left = minus(entriesOf(folders.direct), users);
    QVERIFY2(left.contains(QFileInfo(lock).fileName()), qPrintable(left.join(u' ')));
    const QStringList copies = left.filter(QStringLiteral(".zidivo-saving-"));
    if (step == SaveStep::BeforeRename) {
        // Whole, and without the mark that shows whose it is.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(folders.direct + QLatin1Char('/') + copies.first()), QByteArray("stopped\r\n"));
    }
    const QString save = folders.second + QStringLiteral("/kept.txt");
#ifdef ZIDIVO_PORTABLE_FILES
    const ErrorInfo refused = TestSupport::raisedBy([&] { replace(save, "new\r\n"); });
    QVERIFY2(refused.Description().contains(lock), qPrintable(refused.Description()));
    QCOMPARE(readFile(direct), stopped);
    // What the user is told to remove.
    QStringList told = {lock};
    if (step == SaveStep::BeforeRename) {
        told << folders.second + QLatin1Char('/') + copies.first();
        QVERIFY2(refused.Description().contains(QStringLiteral("remove ") + lock + QStringLiteral(" and ") +
                                                told.last() + QStringLiteral(" (the new copy it was writing)")),
                 qPrintable(refused.Description()));
    }
    for (const QString& name : told) QVERIFY(QFile::remove(name));
#endif
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(save, "new\r\n"); });
    QCOMPARE(e.Description(), QString());
    QCOMPARE(readFile(direct), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folders.direct), users);
    for (const QString& name : users)
        if (name != QLatin1String("kept.txt"))
            QCOMPARE(readFile(folders.direct + QLatin1Char('/') + name), QByteArray("the user's own\r\n"));
}

// A save whose lock was taken away while it held it (removed by hand, or
// by a copy that took it for a stopped one's, and another copy's lock put
// in its place) replaces nothing, since another copy may be saving the file
// now: it is refused, the file as it was, and the other's lock stays.
void tst_foundation::aSaveWhoseLockIsTakenAwayIsRefused_data() {
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<bool>("another"); // another copy's lock takes its place
    addReachRows("removed by hand", [](QTestData& data) { data << false; });
    addReachRows("another copy's lock in its place", [](QTestData& data) { data << true; });
}

void tst_foundation::aSaveWhoseLockIsTakenAwayIsRefused() {
    QFETCH(Reach, reach);
    QFETCH(bool, another);
    const ShortLockWait wait;
    const Folders folders = foldersFor(reach, QStringLiteral("taken away"));
    const QString path = folders.second + QStringLiteral("/kept.txt");
    const QString direct = folders.direct + QStringLiteral("/kept.txt");
    writeFile(direct, "old\r\n");
    const QString lock = FileWriter::Lock(path).lockPath();
    const QString directLock = FileWriter::Lock(direct).lockPath();
    // Another copy, begun before the save (a copy forked in the middle of
    // one would start in its turn), that takes the lock when told to and
    // holds it until it is let go.
    int go[2], back[2];
    QVERIFY(::pipe(go) == 0 && ::pipe(back) == 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(go[1]);
        ::close(back[0]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1) ::_exit(1);
        auto* taken = new FileWriter::Lock(folders.first + QStringLiteral("/kept.txt"));
        const char ok = taken->take() == FileWriter::Lock::Outcome::Taken;
        if (::write(back[1], &ok, 1) != 1) ::_exit(1);
        (void)::read(go[0], &c, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(back[1]);
    char took = 0;
    QByteArray othersLock;
    const ErrorInfo e = TestSupport::raisedBy([&] {
        FileWriter file(path);
        file.writeBytes("new\r\n");
        file.commit([&] {
            QFile::remove(directLock);
            if (another && ::write(go[1], "g", 1) == 1 && ::read(back[0], &took, 1) == 1)
                othersLock = readFile(directLock);
            return true;
        });
    });
    if (another) QVERIFY(took);
    QCOMPARE(e.Number(), int(rtPermissionDenied));
    QCOMPARE(e.Description(), QStringLiteral("Permission denied: ") + path +
                                  QStringLiteral(" cannot be saved, because its lock file ") + lock +
                                  QStringLiteral(" was removed while this save held it (by hand, or by another copy "
                                                 "of this program), so another copy may be saving the file now; "
                                                 "nothing was saved, and the file on disk is as it was before. Please "
                                                 "save again in a moment."));
    QCOMPARE(readFile(direct), QByteArray("old\r\n"));
    // The other copy's lock is its own still.
    if (another) {
        QVERIFY(othersLock.startsWith(FileLock::kMark));
        QCOMPARE(readFile(directLock), othersLock);
    }
    ::close(go[1]);
    ::close(back[0]);
    QCOMPARE(::waitpid(other, nullptr, 0), other);
    QCOMPARE(minus(entriesOf(folders.direct), {QFileInfo(directLock).fileName()}), QStringList{"kept.txt"});
}

// Something in the lock's place that is no file (a link, a FIFO, a folder)
// is never followed, opened or removed: the save is refused, naming it and
// what it is, and what the user can do. A FIFO does not hold the save.
void tst_foundation::somethingElseInTheLocksPlaceIsNamed_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("told");  // %1: the folder
    QTest::addColumn<QString>("wayOn"); // %1: the lock
    const QString rename = QStringLiteral(" Rename or remove %1, and save again.");
    QTest::newRow("a link to a file") << QStringLiteral("link") << QStringLiteral("a link to %1/notes.txt")
                                      << QStringLiteral(" Rename or remove the link %1 (what it leads to is not "
                                                        "touched), and save again.");
    QTest::newRow("a link to nothing") << QStringLiteral("dangling") << QStringLiteral("a link to %1/gone.txt")
                                       << QStringLiteral(" Rename or remove the link %1 (what it leads to is not "
                                                         "touched), and save again.");
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("a FIFO (a named pipe)") << rename;
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("a folder") << rename;
}

void tst_foundation::somethingElseInTheLocksPlaceIsNamed() {
    QFETCH(QString, what);
    QFETCH(QString, told);
    QFETCH(QString, wayOn);
    const ShortLockWait wait;
    const QString folder = freshFolder(QStringLiteral("in its place"));
    const QString path = folder + QStringLiteral("/kept.txt");
    writeFile(path, "old\r\n");
    writeFile(folder + QStringLiteral("/notes.txt"), "the user's notes\r\n");
    const QString lock = FileWriter::Lock(path).lockPath();
    if (what == QLatin1String("link"))
        QVERIFY(QFile::link(folder + QStringLiteral("/notes.txt"), lock));
    else if (what == QLatin1String("dangling"))
        QVERIFY(QFile::link(folder + QStringLiteral("/gone.txt"), lock));
    else if (what == QLatin1String("fifo"))
        TestSupport::makeFifo(lock);
    else
        QVERIFY(QDir().mkpath(lock));
    const QStringList before = entriesOf(folder);
    ErrorInfo e;
    QVERIFY(TestSupport::endsWithoutWaiting([&] { e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); }); },
                                            what == QLatin1String("fifo") ? lock : QString()));
    QCOMPARE(e.Number(), int(rtPermissionDenied));
    QCOMPARE(e.Description(), QStringLiteral("Permission denied: ") + path +
                                  QStringLiteral(" cannot be saved, because ") + lock +
                                  QStringLiteral(" is in the place of its lock file, but it is ") + told.arg(folder) +
                                  QStringLiteral(", not a lock file of this program, and is left as it is; nothing "
                                                 "was saved, and the file on disk is as it was before.") +
                                  wayOn.arg(lock));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder), before);
    QCOMPARE(readFile(folder + QStringLiteral("/notes.txt")), QByteArray("the user's notes\r\n"));
}

// A file with a second name (a hard link) is not replaced behind the
// other name's back: the save says which names would keep the old text
// and writes nothing, unless the caller agreed to break the link.
void tst_foundation::aFileWithOtherNamesIsNotSplitSilently() {
    const QString folder = freshFolder(QStringLiteral("links"));
    const QString path = folder + QStringLiteral("/kept.txt");
    const QString other = folder + QStringLiteral("/other.txt");
    writeFile(path, "old\r\n");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/elsewhere")));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(folder + QStringLiteral("/elsewhere/third.txt")).constData()),
             0);
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    QCOMPARE(e.Number(), int(rtPermissionDenied));
    QCOMPARE(e.Description(),
             QStringLiteral("Permission denied: %1 cannot be saved in place, because the same file also has the name "
                            "%2 and 1 name in other folders (a hard link): a save would give %1 a new file and leave "
                            "the old text under the other names; nothing was saved, and the file on disk is as it "
                            "was before. Save it under another name, or remove the other names first.")
                 .arg(path, other));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder),
             (QStringList{QStringLiteral("elsewhere"), QStringLiteral("kept.txt"), QStringLiteral("other.txt")}));
    QCOMPARE(FileWriter::otherNames(path), QStringList{other});
    QCOMPARE(FileWriter::otherNames(other), QStringList{path});

    FileWriter file(path, QStringLiteral("FileSystemObject"), FileWriter::Links::Break);
    file.writeBytes("new\r\n");
    QVERIFY(file.commit());
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(readFile(other), QByteArray("old\r\n"));
    QCOMPARE(FileWriter::otherNames(path), QStringList());
}

// Every name that opens saves, up to the longest the folder takes: the
// lock's and the new copy's names are made to fit, the same lock for every
// copy and a lock of its own for each file, and a message about the lock
// names the lock file.
void tst_foundation::everyNameThatOpensSaves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("named"); // new copies are named, as on a share
    for (int bytes : {250, 251, 255}) {
        const QString name = QString(bytes - 4, QLatin1Char('M')) + QStringLiteral(".txt");
        QTest::addRow("%d bytes", bytes) << name << false;
        QTest::addRow("%d bytes, named copies", bytes) << name << true;
    }
    // Two bytes a letter: a cut never splits one.
    const QString accents = QStringLiteral("M") + QString(125, QChar(0xE9)) + QStringLiteral(".txt");
    QTest::newRow("255 bytes of accents") << accents << false;
    QTest::newRow("255 bytes of accents, named copies") << accents << true;
}

void tst_foundation::everyNameThatOpensSaves() {
    QFETCH(QString, name);
    QFETCH(bool, named);
    const ShortLockWait wait;
    std::optional<NamedCopies> copies;
    if (named) copies.emplace();
    const QString folder = freshFolder(QStringLiteral("long"));
    const QString path = folder + QLatin1Char('/') + name;
    writeFile(path, "old\r\n");
    QVERIFY(readFile(path) == "old\r\n");
    const QString lock = FileWriter::Lock(path).lockPath();
    QCOMPARE(QFileInfo(lock).absolutePath(), folder);
    QVERIFY2(QFile::encodeName(QFileInfo(lock).fileName()).size() <= 255, qPrintable(lock));
    QVERIFY(lock.endsWith(QLatin1String(".lock")));
    // Another long name that starts alike has a lock of its own.
    const QString sibling = folder + QLatin1Char('/') + name.chopped(5) + QStringLiteral("N.txt");
    QVERIFY(FileWriter::Lock(sibling).lockPath() != lock);
    if (QFile::encodeName(name).size() + 5 <= 255) QCOMPARE(lock, path + QStringLiteral(".lock"));

    replace(path, "new\r\n");
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{name});
    // A copy cut off leaves what the next save can find and remove.
    OtherCopy cut([&] { beginSave(path); });
    QVERIFY(cut.ran());
    cut.end();
    for (const QString& entry : entriesOf(folder)) QVERIFY2(QFile::encodeName(entry).size() <= 255, qPrintable(entry));
#ifdef ZIDIVO_PORTABLE_FILES
    // Nothing there proves the cut-off copy gone: its lock is removed as
    // the refusal tells the user to.
    QVERIFY(QFile::remove(lock));
#endif

    FileWriter::Lock held(path);
    QCOMPARE(held.take(), FileWriter::Lock::Outcome::Taken);
    QVERIFY(QFileInfo::exists(lock));
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "other\r\n"); });
    QVERIFY2(e.Description().contains(QStringLiteral("which holds its lock file ") + lock + QLatin1Char(';')),
             qPrintable(e.Description()));
    held.release();
    replace(path, "newest\r\n");
    QCOMPARE(readFile(path), QByteArray("newest\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{name});
}

namespace {
int gFolderSyncs = 0;
int gFolderSyncError = 0;
#ifndef ZIDIVO_PORTABLE_FILES
struct stat gSyncedFolder {};
#endif
} // namespace

// "Saved" survives a power cut: once the new file is in place its folder
// is synced, so the name cannot fall back to the old file. A failing sync
// is told, but the old file is gone by then: the message says that the new
// one may not be on the disk yet, never that the old one is unchanged.
void tst_foundation::savedFileIsOnTheDisk_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("number"); // 0: saved
    QTest::newRow("synced") << 0 << 0;
    QTest::newRow("input/output error") << EIO << int(rtPathFileAccessError);
    QTest::newRow("no room") << ENOSPC << int(rtDiskFull);
    QTest::newRow("no sync on this file system") << EINVAL << 0;
}

void tst_foundation::savedFileIsOnTheDisk() {
    QFETCH(int, error);
    QFETCH(int, number);
    const QString folder = freshFolder(QStringLiteral("folder sync"));
    const QString path = folder + QStringLiteral("/kept.txt");
    writeFile(path, "old\r\n");
    gFolderSyncs = 0;
    gFolderSyncError = error;
    struct Restore {
        FileWriter::SyncCall call;
        ~Restore() { FileWriter::setFolderSyncCall(call); }
    } restore{FileWriter::setFolderSyncCall([](int fd) {
        ++gFolderSyncs;
#ifndef ZIDIVO_PORTABLE_FILES
        if (::fstat(fd, &gSyncedFolder) != 0) return -1;
#else
        Q_UNUSED(fd);
#endif
        errno = gFolderSyncError;
        return gFolderSyncError ? -1 : 0;
    })};
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    QCOMPARE(gFolderSyncs, 1);
#ifndef ZIDIVO_PORTABLE_FILES
    // The portable path has no handle of a folder to sync.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(gSyncedFolder.st_ino == st.st_ino && gSyncedFolder.st_dev == st.st_dev);
#endif
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});
    QCOMPARE(e.Number(), number);
    if (number == 0) return;
    QCOMPARE(e.Description(), runtimeErrorText(RuntimeError(number)) + QStringLiteral(": ") + path +
                                  QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                                  QStringLiteral("); the new file is in the file's place, but it may not be on the "
                                                 "disk yet."));
}

// A folder whose default access list gives every new file a colleague's
// write access: a file saved there that had no access list of its own gets
// none, and keeps its own mode, so nobody gains access by a save.
void tst_foundation::aFolderDefaultListAddsNoAccess() {
    const QString folder = freshFolder(QStringLiteral("default list"));
    const QString path = folder + QStringLiteral("/kept.txt");
    writeFile(path, "old\r\n");
    const QByteArray p = QFile::encodeName(path);
    QCOMPARE(::chmod(p.constData(), 0640), 0);
    // Owner rw, a colleague rw, group r, mask rw, others nothing.
    QByteArray list;
    const auto add = [&list](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) list += char((value >> (8 * i)) & 0xFF);
    };
    add(2, 4);
    const quint32 entries[][3] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 6, 4242}, {0x04, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    for (const auto& entry : entries) {
        add(entry[0], 2);
        add(entry[1], 2);
        add(entry[2], 4);
    }
    if (::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", list.constData(),
                   size_t(list.size()), 0) != 0)
        QSKIP(qPrintable(QStringLiteral("no access lists here (%1)").arg(QString::fromLocal8Bit(strerror(errno)))));
#ifdef ZIDIVO_PORTABLE_FILES
    // It cannot take the list away: the save is refused, never widened.
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    QVERIFY2(e.Description().contains(QStringLiteral("the file's own permissions (the folder gives new files an access "
                                                     "list) could not be given to the new file (this build of the "
                                                     "program cannot give a file an access list or other extended "
                                                     "attributes)")),
             qPrintable(e.Description()));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("kept.txt")});
    return;
#endif
    replace(path, "new\r\n");
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QVERIFY(::getxattr(p.constData(), "system.posix_acl_access", nullptr, 0) < 0);
    struct stat st {};
    QCOMPARE(::stat(p.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

// A save keeps the file's mode, its group and, as root, its owner: on a
// shared folder the others keep their access. A saver who may not give the
// new file the old one's group, when the group has access that everyone
// else lacks, keeps the old file and hears why; so does one who cannot give
// it back its owner, when the owner's own bits give more than the group's
// and everyone's (the portable path, which gives a file no owner at all).
void tst_foundation::ownerGroupAndModeAreKept_data() {
    QTest::addColumn<bool>("asRoot"); // else as another user, a member of kShared
    QTest::addColumn<unsigned>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("refused"); // empty: saved; %1 the group, %2 the system's reason
    constexpr unsigned kShared = 23456, kForeign = 56789;
    const QString group = QStringLiteral("out of its group %1 (%2), and the group's members would lose their access "
                                         "to it");
    const QString owner = QStringLiteral("from its owner 12345 (%2), who would lose their access to it");
    const QString both = QStringLiteral("out of its group %1 and from its owner 12345 (%2), and the group's members "
                                        "and the owner would lose their access to it");
#ifdef ZIDIVO_PORTABLE_FILES
    // It gives a new copy neither owner nor group.
    QTest::newRow("root keeps owner and group") << true << kShared << 0640 << both;
    QTest::newRow("a member of the group keeps it") << false << kShared << 0660 << group;
    QTest::newRow("root's save of a user's own file") << true << kShared << 0644 << owner;
#else
    QTest::newRow("root keeps owner and group") << true << kShared << 0640 << QString();
    QTest::newRow("a member of the group keeps it") << false << kShared << 0660 << QString();
    QTest::newRow("root's save of a user's own file") << true << kShared << 0644 << QString();
#endif
    QTest::newRow("a group that gives nobody more") << false << kForeign << 0666 << QString();
    QTest::newRow("a group that gives more") << false << kForeign << 0662 << group;
}

void tst_foundation::ownerGroupAndModeAreKept() {
    QFETCH(bool, asRoot);
    QFETCH(unsigned, group);
    QFETCH(int, mode);
    QFETCH(QString, refused);
    constexpr unsigned kOwner = 12345, kShared = 23456;
    uid_t owner = kOwner;
    uid_t saver = asRoot ? 0 : TestSupport::AnotherUser::kUid;
    if (::geteuid() != 0) {
        // Without root only a group of one's own can be tried.
        if (asRoot || group != kShared) QSKIP("giving files to other users and groups needs root");
        std::vector<gid_t> groups(64);
        groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end()) QSKIP("the user running the test belongs to no second group");
        group = *other;
        owner = saver = ::geteuid();
    }
    const QString folder = freshFolder(QStringLiteral("owners"));
    const QString path = folder + QStringLiteral("/shared.txt");
    writeFile(path, "old\r\n");
    const QByteArray f = QFile::encodeName(folder), p = QFile::encodeName(path);
    if (::geteuid() == 0) QCOMPARE(::chown(f.constData(), kOwner, kShared), 0);
    QCOMPARE(::chmod(f.constData(), 0770), 0);
    QCOMPARE(::chown(p.constData(), owner, group), 0);
    QCOMPARE(::chmod(p.constData(), mode_t(mode)), 0);
    std::optional<TestSupport::AnotherUser> user;
    if (!asRoot && ::geteuid() == 0 && !user.emplace(QList<unsigned>{kShared}).ok())
        QSKIP("root cannot run as another user here");
    const ErrorInfo e = TestSupport::raisedBy([&] { replace(path, "new\r\n"); });
    user.reset();
    struct stat st {};
    QCOMPARE(::stat(p.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(mode));
    if (!refused.isEmpty()) {
#ifdef ZIDIVO_PORTABLE_FILES
        const QString why = QStringLiteral("this build of the program cannot give a file an owner or a group");
#else
        const QString why = QStringLiteral("Operation not permitted");
#endif
        QCOMPARE(e.Number(), int(rtPermissionDenied));
        QCOMPARE(e.Description(), QStringLiteral("Permission denied: ") + path +
                                      QStringLiteral(" cannot be saved without taking it ") +
                                      QString(refused)
                                          .replace(QLatin1String("%1"), QString::number(group))
                                          .replace(QLatin1String("%2"), why) +
                                      QStringLiteral("; nothing was saved, and the file on disk is as it was before."));
        QCOMPARE(readFile(path), QByteArray("old\r\n"));
        QCOMPARE(st.st_uid, owner);
        QCOMPARE(st.st_gid, gid_t(group));
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("shared.txt")});
        return;
    }
    QCOMPARE(e.Description(), QString());
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
    QCOMPARE(st.st_uid, asRoot ? owner : saver);
    const bool member = group == kShared || ::geteuid() != 0;
    QCOMPARE(st.st_gid, gid_t(asRoot || member ? group : TestSupport::AnotherUser::kGid));
}

void tst_foundation::appendingKeepsWhatWasThere() {
    const QString path = tempPath(QStringLiteral("append.txt"));
    writeFile(path, "one\r\n");
    auto stream = Globals::FSO().OpenTextFile(path, ForAppending);
    stream->WriteLine(QStringLiteral("two"));
    stream->Close();
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo\r\n"));
}

void tst_foundation::pathPieces_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    QTest::newRow("file") << QStringLiteral("/a/b/P1234500.txt") << QStringLiteral("/a/b") << QStringLiteral("P1234500")
                          << QStringLiteral("txt");
    QTest::newRow("two dots") << QStringLiteral("/a/x.tar.gz") << QStringLiteral("/a") << QStringLiteral("x.tar")
                              << QStringLiteral("gz");
    QTest::newRow("bare name") << QStringLiteral("abc") << QString() << QStringLiteral("abc") << QString();
    QTest::newRow("top folder") << QStringLiteral("/abc") << QStringLiteral("/") << QStringLiteral("abc") << QString();
    QTest::newRow("root") << QStringLiteral("/") << QString() << QString() << QString();
    QTest::newRow("trailing slash") << QStringLiteral("/a/b/") << QStringLiteral("/a") << QStringLiteral("b")
                                    << QString();
}
void tst_foundation::pathPieces() {
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    const FileSystemObject& fso = Globals::FSO();
    QCOMPARE(fso.GetParentFolderName(path), parent);
    QCOMPARE(fso.GetBaseName(path), base);
    QCOMPARE(fso.GetExtensionName(path), extension);
}

void tst_foundation::buildPath() {
    const FileSystemObject& fso = Globals::FSO();
    QCOMPARE(fso.BuildPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    QCOMPARE(fso.BuildPath(QStringLiteral("/a/"), QStringLiteral("/b")), QStringLiteral("/a/b"));
    QCOMPARE(fso.BuildPath(QString(), QStringLiteral("b")), QStringLiteral("b"));
}

void tst_foundation::filesAreListedIgnoringCase() {
    const QString dir = tempPath(QStringLiteral("list"));
    QDir().mkpath(dir + QStringLiteral("/sub"));
    for (const char* name : {"b.txt", "A.txt", "C.txt", "a2.txt"}) writeFile(dir + "/" + name, "x");
    QStringList names;
    for (const QFileInfo& info : Globals::FSO().Files(dir)) names << info.fileName();
    QCOMPARE(names, (QStringList{"A.txt", "a2.txt", "b.txt", "C.txt"}));
}

void tst_foundation::firstLineIsReadOnItsOwn_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("none");       // no line holds text
    QTest::addColumn<QString>("refusal"); // why the reading gave up, "" when it did not
    const QString tooLong = QStringLiteral(" (its first line is longer than 10000 characters)");
    QTest::newRow("cr lf") << QByteArray("abc\r\ndef") << QStringLiteral("abc") << false << QString();
    QTest::newRow("lone cr") << QByteArray("abc\rdef") << QStringLiteral("abc") << false << QString();
    QTest::newRow("no line end") << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9") << false << QString();
    // The first line that holds text is the one read, after empty lines and
    // lines of blanks.
    QTest::newRow("empty first line") << QByteArray("\r\nabc") << QStringLiteral("abc") << false << QString();
    QTest::newRow("blank lines first") << QByteArray("  \r\n\n\r  abc \r\ndef") << QStringLiteral("  abc ") << false
                                       << QString();
    QTest::newRow("mark, then an empty line")
        << QByteArray("\xEF\xBB\xBF\r\nabc\r\n") << QStringLiteral("abc") << false << QString();
    QTest::newRow("empty file") << QByteArray() << QString() << true << QString();
    QTest::newRow("empty lines alone") << QByteArray("\r\n  \r\n") << QString() << true << QString();
    QTest::newRow("at the bound") << QByteArray(10000, 'x') + "\r\n" + QByteArray(20000, 'y') << QString(10000, u'x')
                                  << false << QString();
    QTest::newRow("past the bound") << QByteArray(10001, 'x') + "\r\n" << QString() << false << tooLong;
    QTest::newRow("far past the bound") << QByteArray(1 << 20, 'x') << QString() << false << tooLong;
    QTest::newRow("no text within the bound")
        << QByteArray(5001, '\n') + QByteArray(5001, '\n') + "abc" << QString() << false
        << QStringLiteral(" (no line of its first 10000 characters holds text)");
    // A byte-order mark is no part of the line, nor of its length.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB|x\r\n") << QStringLiteral("\u00EF\u00BB|x")
                                     << false << QString();
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << QString() << true << QString();
    QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                        "abc\r\n")
                                          << QStringLiteral("abc") << false << QString();
    QTest::newRow("byte-order mark, at the bound")
        << QByteArray("\xEF\xBB\xBF") + QByteArray(10000, 'x') << QString(10000, u'x') << false << QString();
    // The line reads as the rule of the encodings reads it: UTF-8 bytes that
    // Windows-1252 text hardly makes are UTF-8 whatever follows; bytes that
    // could be either read as the rest of the file does.
    QTest::newRow("UTF-8") << QByteArray("CAF\xC3\x89|\r\nx\xE2\x82\xAC") << QStringLiteral("CAF\u00C9|") << false
                           << QString();
    QTest::newRow("UTF-8 in the line, Windows-1252 after it")
        << QByteArray("CAF\xC3\x89|\r\nx\x80") << QStringLiteral("CAF\u00C9|") << false << QString();
    QTest::newRow("either in the line, Windows-1252 after it")
        << QByteArray("MU\xC3\x91OZ|\r\nx\x80") << QStringLiteral("MU\u00C3\u2018OZ|") << false << QString();
    QTest::newRow("either in the line, UTF-8 after it")
        << QByteArray("MU\xC3\x91OZ|\r\nx\xE2\x82\xAC") << QStringLiteral("MU\u00D1OZ|") << false << QString();
}

void tst_foundation::firstLineIsReadOnItsOwn() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QFETCH(bool, none);
    QFETCH(QString, refusal);
    const QString path = tempPath(QStringLiteral("first.txt"));
    writeFile(path, bytes);
    std::optional<QString> read;
    const ErrorInfo e = TestSupport::raisedBy([&] { read = Globals::FSO().ReadFirstTextLine(path, 10000); });
    if (!refusal.isEmpty()) {
        QCOMPARE(e.Number(), int(rtPathFileAccessError));
        QCOMPARE(e.Description(), QStringLiteral("Path/File access error: ") + path + refusal);
        return;
    }
    QCOMPARE(e.Number(), 0);
    QCOMPARE(read.has_value(), !none);
    if (read) QCOMPARE(*read, line);
}

// Text streams read a file in UTF-8 as such; what is appended to one is
// Windows-1252, the file with it; a file in UTF-16 is refused.
void tst_foundation::textStreamsReadUtf8() {
    const QString path = tempPath(QStringLiteral("utf8.txt"));
    writeFile(path, "\xEF\xBB\xBF"
                    "CAF\xC3\x89\r\n\xE2\x82\xAC"
                    "5");
    auto stream = Globals::FSO().OpenTextFile(path);
    QCOMPARE(stream->ReadLine(), QStringLiteral("CAF\u00C9"));
    QCOMPARE(stream->ReadAll(), QStringLiteral("\u20AC5"));
    auto appending = Globals::FSO().OpenTextFile(path, ForAppending);
    appending->WriteLine();
    appending->WriteLine(QStringLiteral("\u00FC"));
    appending->Close();
    QCOMPARE(readFile(path), QByteArray("CAF\xC9\r\n\x80"
                                        "5\r\n\xFC\r\n"));
    const QByteArray utf16("\xFF\xFEx\0", 4);
    writeFile(path, utf16);
    for (const auto& open : std::initializer_list<std::function<void()>>{
             [&] { Globals::FSO().OpenTextFile(path); }, [&] { Globals::FSO().OpenTextFile(path, ForAppending); }}) {
        const ErrorInfo e = TestSupport::raisedBy(open);
        QCOMPARE(e.Number(), int(rtInvalidFileFormat));
        QVERIFY2(e.Description().contains(QStringLiteral("(UTF-16, little-endian)")), qPrintable(e.Description()));
    }
    QCOMPARE(readFile(path), utf16);
}

// A FIFO, a device or a folder named like a text file is refused at once by
// every way of reading, never waited on.
void tst_foundation::onlyRegularFilesAreRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral(" is not a regular file");
    QTest::newRow("link to a fifo") << QStringLiteral("link to fifo") << QStringLiteral(" is not a regular file");
    QTest::newRow("link to a device") << QStringLiteral("device") << QStringLiteral(" is not a regular file");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral(" is a folder, not a file");
}

void tst_foundation::onlyRegularFilesAreRead() {
    QFETCH(QString, kind);
    QFETCH(QString, what);
    const QString dir = tempPath(QString::fromLatin1(QTest::currentDataTag()));
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    const QString fifo = dir + QStringLiteral("/pipe");
    TestSupport::makeFifo(fifo);
    const QString path = dir + QStringLiteral("/P1234500.txt");
    if (kind == QLatin1String("fifo")) QVERIFY(QFile::rename(fifo, path));
    if (kind == QLatin1String("link to fifo")) QVERIFY(QFile::link(fifo, path));
    if (kind == QLatin1String("device")) QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
    const QString waitedOn = kind == QLatin1String("fifo") ? path : fifo;

    const FileSystemObject& fso = Globals::FSO();
    const std::function<void()> reads[] = {
        [&] { fso.OpenTextFile(path); },
        [&] { fso.OpenTextFile(path, ForAppending); },
        [&] { fso.ReadAllText(path); },
        [&] { fso.ReadFirstTextLine(path, 100); },
        [&] {
            QFile file;
            fso.OpenForReading(file, path);
        },
    };
    for (const auto& read : reads) {
        ErrorInfo e;
        QVERIFY(TestSupport::endsWithoutWaiting([&] { e = TestSupport::raisedBy(read); }, waitedOn));
        QCOMPARE(e.Number(), int(rtPathFileAccessError));
        QCOMPARE(e.Description(), QStringLiteral("Path/File access error: ") + path + what);
    }
    // Nor is such a name replaced by a writer.
    ErrorInfo e;
    QVERIFY(TestSupport::endsWithoutWaiting(
        [&] {
            e = TestSupport::raisedBy([&] {
                auto stream = fso.CreateTextFile(path);
                stream->WriteLine(QStringLiteral("x"));
                stream->Close();
            });
        },
        waitedOn));
    QCOMPARE(e.Number(), int(rtPathFileAccessError));
    QVERIFY(QFileInfo(path).exists());
}

// Each failure keeps the number its step always raised and says what went
// wrong, naming the path concerned.
void tst_foundation::failuresSayWhatHappened_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target"); // below the row's folder
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description"); // %1: the row's folder
    QTest::newRow("write into a missing folder")
        << QStringLiteral("write") << QStringLiteral("missing/x.txt") << 70
        << QStringLiteral("Path not found: %1/missing (No such file or directory); nothing was saved.");
    QTest::newRow("write onto a folder") << QStringLiteral("write") << QStringLiteral("folder") << 75
                                         << QStringLiteral("Path/File access error: %1/folder is a folder, not a file");
    QTest::newRow("write into a refused folder")
        << QStringLiteral("write") << QStringLiteral("locked/x.txt") << 70
        << QStringLiteral("Permission denied: %1/locked/x.txt cannot be saved, because its folder %1/locked cannot "
                          "be written to (Permission denied); nothing was saved.");
    QTest::newRow("write over a write-protected file")
        << QStringLiteral("write") << QStringLiteral("protected.txt") << 70
        << QStringLiteral("Permission denied: %1/protected.txt cannot be written to (Permission denied); nothing was "
                          "saved, and the file on disk is as it was before.");
    QTest::newRow("write over a file in a refused folder")
        << QStringLiteral("write") << QStringLiteral("locked/kept.txt") << 70
        << QStringLiteral("Permission denied: %1/locked/kept.txt cannot be saved, because its folder %1/locked cannot "
                          "be written to (Permission denied). A save writes the new copy beside the file, in that "
                          "folder, and then puts it in the file's place; nothing was saved, and the file on disk is as "
                          "it was before.");
    QTest::newRow("write where a folder has the lock's name")
        << QStringLiteral("write") << QStringLiteral("blocked.txt") << 70
        << QStringLiteral("Permission denied: %1/blocked.txt cannot be saved, because %1/blocked.txt.lock is in the "
                          "place of its lock file, but it is a folder, not a lock file of this program, and is left "
                          "as it is; nothing was saved. Rename or remove %1/blocked.txt.lock, and save again.");
    QTest::newRow("folder over a file") << QStringLiteral("folder") << QStringLiteral("file.txt") << 58
                                        << QStringLiteral("File already exists: %1/file.txt");
    QTest::newRow("folder in a missing folder") << QStringLiteral("folder") << QStringLiteral("missing/sub") << 76
                                                << QStringLiteral("Path not found: %1/missing");
    QTest::newRow("folder in a refused folder") << QStringLiteral("folder") << QStringLiteral("locked/sub") << 70
                                                << QStringLiteral("Permission denied: %1/locked/sub");
    QTest::newRow("read a missing file") << QStringLiteral("read") << QStringLiteral("none.txt") << 53
                                         << QStringLiteral("File not found: %1/none.txt");
}

void tst_foundation::failuresSayWhatHappened() {
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(int, number);
    QFETCH(QString, description);
    const QString dir = tempPath(QStringLiteral("failures"));
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/folder")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/locked")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/blocked.txt.lock")));
    writeFile(dir + QStringLiteral("/locked/kept.txt"), "x");
    writeFile(dir + QStringLiteral("/file.txt"), "x");
    writeFile(dir + QStringLiteral("/protected.txt"), "x");
    // Root may write anything: it does what a user does, as that user.
    QStringList owned = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    owned << QStringLiteral(".") << QStringLiteral("locked/kept.txt");
    if (::geteuid() == 0)
        for (const QString& name : owned)
            QCOMPARE(::chown(QFile::encodeName(dir + QLatin1Char('/') + name).constData(),
                             TestSupport::AnotherUser::kUid, TestSupport::AnotherUser::kGid),
                     0);
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/protected.txt"), QFileDevice::ReadOwner));
    const QString path = dir + QLatin1Char('/') + target;
    const FileSystemObject& fso = Globals::FSO();
    std::optional<TestSupport::AnotherUser> user;
    if (::geteuid() == 0 && !user.emplace().ok()) QSKIP("root cannot run as another user here");
    const ErrorInfo e = TestSupport::raisedBy([&] {
        if (action == QLatin1String("write")) {
            auto stream = fso.CreateTextFile(path);
            stream->WriteLine(QStringLiteral("x"));
            stream->Close();
        } else if (action == QLatin1String("folder")) {
            fso.CreateFolder(path);
        } else {
            fso.OpenTextFile(path);
        }
    });
    user.reset();
    QFile::setPermissions(dir + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(e.Number(), number);
    QCOMPARE(e.Description(), description.arg(dir));
    QCOMPARE(e.Source(), QStringLiteral("FileSystemObject"));
}

void tst_foundation::createFolder() {
    const QString base = TestSupport::root() + QStringLiteral("/cf");
    const QString deep = base + QStringLiteral("/a/b/c");
    QCOMPARE(Utilities::CreateFolder(deep), deep);
    QVERIFY(QDir(deep).exists());
    QCOMPARE(Utilities::CreateFolder(deep), deep); // existing: nothing to do
    const ErrorInfo e = TestSupport::raisedBy([] { Utilities::CreateFolder(QStringLiteral("abc")); });
    QCOMPARE(quint32(e.Number()), 0x8004684Cu);
    QCOMPARE(e.Source(), QStringLiteral("Vezedad::Utilities.CreateFolder"));
    QCOMPARE(e.Description(), QStringLiteral("Could not find or create root folder abc; either not an "
                                             "absolute path or drive does not exist."));
    // A file where a folder belongs is still an error.
    writeFile(base + QStringLiteral("/plain"), "x");
    const ErrorInfo blocked =
        TestSupport::raisedBy([&] { Utilities::CreateFolder(base + QStringLiteral("/plain/sub")); });
    QCOMPARE(blocked.Number(), 58);
    QCOMPARE(blocked.Description(), QStringLiteral("File already exists: ") + base + QStringLiteral("/plain"));
}

// Threads (or programs) that make the same folders at once all succeed:
// a folder that another made first is what each of them wanted.
void tst_foundation::foldersMadeAtOnceByManyThreads() {
    const QString base = TestSupport::root() + QStringLiteral("/race");
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<int> failures{0};
    QString firstFailure;
    QMutex lock;
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([&] {
            for (int round = 0; round < kRounds; ++round) {
                const ErrorInfo e = TestSupport::raisedBy(
                    [&] { Utilities::CreateFolder(base + QStringLiteral("/%1/ZOV2024/a").arg(round)); });
                if (e.Number() != 0 && failures.fetch_add(1) == 0) {
                    QMutexLocker locked(&lock);
                    firstFailure = QString::number(e.Number()) + QLatin1Char(' ') + e.Description();
                }
            }
        });
    }
    for (QThread* thread : threads) thread->start();
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QVERIFY2(failures == 0, qPrintable(firstFailure));
    QVERIFY(QDir(base + QStringLiteral("/%1/ZOV2024/a").arg(kRounds - 1)).exists());
}
