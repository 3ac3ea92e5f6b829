#include "Vezedad/foundation/FileLock.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FilePlatform.h"
#include "Vezedad/foundation/FileWriterDetail.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace Vezedad {

using namespace writer_detail;
using FilePlatform::Entry;
using FilePlatform::Failure;
using FilePlatform::LockFile;
using FilePlatform::userName;

namespace {

std::atomic<int> gLockWait{FileLock::kLockWait};
std::atomic<SaveStepHook> gStepHook{nullptr};

// A lock is written whole under a name of its own beside it, the lock's
// name + this + eight letters or digits, and linked in place from there.
constexpr char kUnfinished[] = ".zidivo-lock-";
constexpr qsizetype kUnfinishedTail = sizeof kUnfinished - 1 + 8;

// A time as the user reads it, in this machine's zone.
QString whenText(const QDateTime& when) {
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// What a lock file says of its holder, one fact a line after the mark:
// "process 123", "program Dazozuvi", "user ann (1000)", "machine host",
// "since 2026-01-31T12:00:00Z", "boot <the system's boot id>".
struct Holder {
    bool marked = false; // it starts with the mark
    bool empty = true;
    QString process, program, user, machine, since;
    QByteArray boot;
};

// The threads of one process take turns at a lock in the order they came,
// before any of them looks at the file: the system's lock would let a
// thread that saves again and again take it back each time before a
// waiting one looked. Copies in other processes meet at the file.
//
// What a lock says of its holder and stays the same from one save to the
// next is kept here too, looked up once for each process and user: a save
// takes the lock many times a minute. It is never destroyed, since the
// settings take the lock as a thread's services are released, after a
// thread-local would have gone.
struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QByteArray, std::deque<const void*>> waiting;
    std::mutex knownMutex;
    qint64 knownPid = 0;
    quint32 knownUid = quint32(-1);
    QByteArray knownHead, knownTail;
};
alignas(Turns) unsigned char gTurnsRoom[sizeof(Turns)];
Turns* gTurns = nullptr;
std::once_flag gTurnsOnce;
// In a child of fork only the forking thread goes on: the others' turns,
// and a mutex one of them may have held, are left behind.
void freshTurns() { gTurns = new (gTurnsRoom) Turns(); }
Turns& turns() {
    std::call_once(gTurnsOnce, [] {
        freshTurns();
        FilePlatform::atForkInChild(freshTurns);
    });
    return *gTurns;
}

QByteArray holderRecord() {
    Turns& all = turns();
    const std::lock_guard<std::mutex> held(all.knownMutex);
    const qint64 pid = QCoreApplication::applicationPid();
    const quint32 uid = FilePlatform::currentUser();
    if (all.knownPid != pid || all.knownUid != uid) {
        all.knownPid = pid;
        all.knownUid = uid;
        all.knownHead = QByteArray(FileLock::kMark) + '\n' + "process " + QByteArray::number(pid) + '\n' + "program " +
                        QCoreApplication::applicationName().toUtf8() + '\n' + "user " + userName(uid).toUtf8() + '\n' +
                        "machine " + QSysInfo::machineHostName().toUtf8() + '\n';
        all.knownTail = "boot " + QSysInfo::bootUniqueId() + '\n';
    }
    return all.knownHead + "since " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n' +
           all.knownTail;
}

Holder holderOf(const LockFile& file) {
    const QByteArray bytes = file.readStart(4096);
    Holder holder;
    if (bytes.isEmpty()) return holder;
    holder.empty = false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.value(0).trimmed() != FileLock::kMark) return holder;
    holder.marked = true;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        auto value = [&](const char* key, QByteArray& into) {
            const QByteArray prefix = QByteArray(key) + ' ';
            if (!line.startsWith(prefix)) return false;
            into = line.mid(prefix.size());
            return true;
        };
        QByteArray v;
        if (value("process", v))
            holder.process = QString::fromUtf8(v);
        else if (value("program", v))
            holder.program = QString::fromUtf8(v);
        else if (value("user", v))
            holder.user = QString::fromUtf8(v);
        else if (value("machine", v))
            holder.machine = QString::fromUtf8(v);
        else if (value("since", v))
            holder.since = whenText(QDateTime::fromString(QString::fromUtf8(v), Qt::ISODate));
        else if (value("boot", v))
            holder.boot = v;
    }
    return holder;
}

// " (process 123 on host, user ann (1000), since 2026-01-31 13:00:00)".
QString holderText(const Holder& holder) {
    if (!holder.marked) return QString();
    QStringList parts;
    if (!holder.process.isEmpty())
        parts << QStringLiteral("process ") + holder.process +
                     (holder.machine.isEmpty() ? QString() : QStringLiteral(" on ") + holder.machine);
    if (!holder.user.isEmpty()) parts << QStringLiteral("user ") + holder.user;
    if (!holder.since.isEmpty()) parts << QStringLiteral("since ") + holder.since;
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Whether a holder ran on this very system (the same boot of the same
// machine), where the system's lock on the file is the one every process of
// it sees, whatever its file system or its namespace. A machine's name or
// id proves nothing: two machines may share them.
bool heldOnThisSystem(const Holder& holder) {
    static const QByteArray boot = QSysInfo::bootUniqueId();
    return !boot.isEmpty() && holder.boot == boot;
}

// Who may write the file may read and write its lock, and so judge it.
quint32 lockMode(const QByteArray& file, const QByteArray& folder, quint32* group) {
    const Entry existing = FilePlatform::entryAt(file, true);
    if (existing.kind == Entry::Kind::File) {
        *group = existing.group;
        const quint32 mode = existing.mode & 0666;
        return (mode | ((mode & 0222) << 1) | 0600) & 0666;
    }
    // A new file: whoever may make it in the folder.
    const Entry where = FilePlatform::entryAt(folder, true);
    if (where.kind == Entry::Kind::None) return 0600;
    return 0600 | ((where.mode & 0020) ? 0060 : 0) | ((where.mode & 0002) ? 0006 : 0);
}

// Takes the system's lock on a file that this copy has just made, waiting
// a little for one who looks at it; true also where the file system has no
// such lock (nobody can then hold it, nor judge it by it).
bool holdExclusive(LockFile& file) {
    for (int i = 0; i < 100; ++i) {
        Failure failure;
        if (file.tryHold(failure) != LockFile::Hold::HeldElsewhere) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

enum class Verdict { Free, Held, Undecided, Unfinished, NotOurs };

// What the system's lock and the file's own words say of an open lock.
// Free leaves the system's lock taken on fd, so that nobody else judges
// the same file meanwhile.
Verdict judgeOpen(LockFile& file, Holder& holder, Failure& error) {
    error = Failure();
    Failure failure;
    const LockFile::Hold hold = file.tryHold(failure);
    holder = holderOf(file);
    if (holder.empty) return hold == LockFile::Hold::HeldElsewhere ? Verdict::Held : Verdict::Unfinished;
    if (!holder.marked) return Verdict::NotOurs;
    if (hold == LockFile::Hold::HeldElsewhere) return Verdict::Held;
    if (hold == LockFile::Hold::Unsupported) {
        // The system's lock cannot be had here (a share without it, or a
        // system whose lock this build has no call for): it decides
        // nothing.
        error = failure;
        return Verdict::Undecided;
    }
    return heldOnThisSystem(holder) ? Verdict::Free : Verdict::Undecided;
}

} // namespace

// Where a take makes its lock, worked out once for all its tries.
struct FileLock::Place {
    QByteArray lock;
    QByteArray folder;
    // The start of an unfinished lock's name, without and with its folder.
    QByteArray prefix;
    QByteArray stem;
    quint32 mode = 0600;
    quint32 group = quint32(-1);
};

SaveStepHook setSaveStepHook(SaveStepHook hook) { return gStepHook.exchange(hook); }

void saveStep(SaveStep step) {
    if (const SaveStepHook hook = gStepHook.load(std::memory_order_relaxed)) hook(step);
}

int FileLock::setLockWait(int milliseconds) { return gLockWait.exchange(milliseconds); }

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock() { release(); }

QString FileLock::lockPath() const {
    if (m_lockPath.isEmpty()) {
        const QFileInfo target(replacedFile(m_path));
        const QString folder = target.absolutePath();
        const QByteArray name = QFile::encodeName(target.fileName());
        m_lockPath = folder + QLatin1Char('/') + QFile::decodeName(fittedStem(name, 5, nameLimit(folder)) + ".lock");
    }
    return m_lockPath;
}

FileLock::Outcome FileLock::take() {
    if (m_file) return m_outcome = Outcome::Taken;
    saveStep(SaveStep::BeforeLock);
    m_error = 0;
    m_holder.clear();
    m_why.clear();
    Place place;
    place.lock = QFile::encodeName(lockPath());
    const QFileInfo where(lockPath());
    place.folder = QFile::encodeName(where.absolutePath());
    place.prefix =
        fittedStem(QFile::encodeName(where.fileName()), kUnfinishedTail, nameLimit(where.absolutePath())) + kUnfinished;
    place.stem = place.folder + '/' + place.prefix;
    place.mode = lockMode(QFile::encodeName(replacedFile(m_path)), place.folder, &place.group);
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(gLockWait.load());
    if (!waitForTurn(place.lock, until)) {
        // Another thread of this copy holds it, or waits before this one.
        (void)judge(place.lock);
        m_why.clear();
        return m_outcome = Outcome::Busy;
    }
    const Outcome outcome = takeInTurn(place, until);
    if (outcome != Outcome::Taken) endTurn();
    return outcome;
}

bool FileLock::waitForTurn(const QByteArray& lock, std::chrono::steady_clock::time_point until) {
    Turns& all = turns();
    std::unique_lock<std::mutex> guard(all.mutex);
    std::deque<const void*>& queue = all.waiting[lock];
    queue.push_back(this);
    if (all.changed.wait_until(guard, until, [&] { return queue.front() == this; })) {
        m_turn = lock;
        return true;
    }
    queue.erase(std::find(queue.begin(), queue.end(), this));
    if (queue.empty()) all.waiting.erase(lock);
    all.changed.notify_all();
    return false;
}

void FileLock::endTurn() {
    if (m_turn.isEmpty()) return;
    Turns& all = turns();
    {
        const std::lock_guard<std::mutex> guard(all.mutex);
        const auto found = all.waiting.find(m_turn);
        if (found != all.waiting.end()) {
            std::deque<const void*>& queue = found->second;
            const auto mine = std::find(queue.begin(), queue.end(), this);
            if (mine != queue.end()) queue.erase(mine);
            if (queue.empty()) all.waiting.erase(found);
        }
    }
    m_turn.clear();
    all.changed.notify_all();
}

FileLock::Outcome FileLock::takeInTurn(const Place& place, std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    sweepUnfinished(place);
    for (int again = 0;;) {
        m_error = 0;
        const Try result = tryCreate(place);
        if (result != Try::Undecided && result != Try::Refused) m_why.clear();
        switch (result) {
        case Try::Taken: saveStep(SaveStep::AfterLock); return m_outcome = Outcome::Taken;
        case Try::NoRoom: return m_outcome = Outcome::NoRoom;
        case Try::Refused: {
            // The lock's own few bytes found no room: that is the disk's
            // fault, not another copy's.
            const QStorageInfo disk(QFileInfo(lockPath()).absolutePath());
            const bool full = isNoRoom(m_error) || (m_why.isEmpty() && disk.isValid() && disk.bytesAvailable() == 0);
            return m_outcome = full ? Outcome::NoRoom : Outcome::Refused;
        }
        case Try::Again:
            // Let go or replaced while it was looked at: look again at once,
            // a few times.
            if (++again < 20) continue;
            [[fallthrough]];
        case Try::Undecided:
        case Try::Busy: break;
        }
        const auto now = steady_clock::now();
        if (now >= until) return m_outcome = Outcome::Busy;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(10), until - now));
    }
}

FileLock::Try FileLock::tryCreate(const Place& place) {
    const QByteArray& lock = place.lock;
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray own;
    std::unique_ptr<LockFile> file;
    Failure failure;
    for (int i = 0; i < 100 && !file; ++i) {
        own = place.stem;
        quint64 random = QRandomGenerator::system()->generate64();
        for (int k = 0; k < 8; ++k, random /= 62) own += kAlphabet[random % 62];
        failure = Failure();
        file = LockFile::create(own, 0600, failure);
        if (!file && failure.code != EEXIST) break;
    }
    if (!file) {
        m_error = failure.code;
        return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
    }
    auto dropOwn = [&] {
        if (file->isAt(own)) (void)FilePlatform::removeName(own);
    };
    // Held before a word is written, so that a sweep of unfinished locks
    // never judges this one. A sweep that looks at it meanwhile holds it
    // for a moment; a lock that the system's lock could not be had for
    // would be taken for a stopped copy's, and is never put in place.
    if (!holdExclusive(*file)) {
        m_error = EWOULDBLOCK;
        dropOwn();
        return Try::Again;
    }
    const quint32 mode = place.mode;
    const quint32 group = place.group;
    Failure written = file->writeWhole(holderRecord());
    if (!written) written = file->giveGroupAndMode(group, mode);
    if (written) {
        m_error = written.code;
        dropOwn();
        return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
    }
    saveStep(SaveStep::LockMade);
    // Whole, with its mode and group, and held: now it takes the lock's
    // name, unless a lock is there.
    const Failure linked = file->linkAs(lock);
    dropOwn();
    if (!linked) {
        m_file = std::move(file);
        return Try::Taken;
    }
    if (linked.code == EEXIST) return judge(lock);
    if (linked.code == EPERM || linked.code == EOPNOTSUPP || linked.code == EMLINK || linked.code == ENOSYS) {
        // A file system without a second name for a file (a FAT stick):
        // the lock is made in its place; one met there before its first
        // line is written is looked at again, as unfinished.
        Failure made;
        std::unique_ptr<LockFile> placed = LockFile::create(lock, mode, made);
        if (!placed) {
            if (made.code == EEXIST) return judge(lock);
            m_error = made.code;
            return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
        }
        if (!holdExclusive(*placed)) {
            if (placed->isAt(lock)) (void)FilePlatform::removeName(lock);
            return Try::Again;
        }
        (void)placed->giveGroupAndMode(group, mode);
        if (const Failure failed = placed->writeWhole(holderRecord())) {
            m_error = failed.code;
            (void)FilePlatform::removeName(lock);
            return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
        }
        m_file = std::move(placed);
        return Try::Taken;
    }
    m_error = linked.code;
    return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
}

FileLock::Try FileLock::judge(const QByteArray& lock) {
    m_holder.clear();
    Failure opened;
    const std::unique_ptr<LockFile> file = LockFile::open(lock, opened);
    if (!file) {
        if (opened.code == ENOENT) return Try::Again;
        m_error = opened.code;
        const Entry there = FilePlatform::entryAt(lock, false);
        if ((m_error == EACCES || m_error == EPERM) && there.kind == Entry::Kind::File) {
            // Who made it and when the system can tell; whether its maker
            // is still at work nobody here can.
            m_why = lockPath() + QStringLiteral(", made by user ") + userName(there.owner) +
                    QStringLiteral(" and last written at ") +
                    whenText(QFileInfo(lockPath()).fileTime(QFileDevice::FileModificationTime)) +
                    QStringLiteral(", cannot be read (") + systemText(m_error) +
                    QStringLiteral("), so whether the copy of this program that made it is still saving the file "
                                   "cannot be told");
            m_error = 0;
            return Try::Undecided;
        }
        return Try::Refused;
    }
    if (file->entry().kind != Entry::Kind::File) {
        m_error = QFileInfo(lockPath()).isDir() ? EISDIR : EINVAL;
        return Try::Refused;
    }
    Holder holder;
    Failure error;
    const Verdict verdict = judgeOpen(*file, holder, error);
    m_holder = holderText(holder);
    switch (verdict) {
    case Verdict::Held: return Try::Busy;
    case Verdict::Unfinished:
        // Empty: a copy that makes its lock in place (where the file system
        // has no second names) has not written it yet, or a user's empty
        // file; looked at until the wait ends, then refused as not ours.
        m_why = lockPath() + QStringLiteral(" is empty, not a lock file of this program, and is left as it is");
        return Try::Undecided;
    case Verdict::NotOurs:
        m_why = lockPath() +
                QStringLiteral(" is in the place of its lock file but was not made by this program, and is left as "
                               "it is");
        return Try::Refused;
    case Verdict::Undecided:
        m_why = lockPath() + QStringLiteral(" says that another copy of this program is saving it") + m_holder +
                (error ? QStringLiteral(", and the system's lock, which would tell whether that copy is still "
                                        "at work, cannot be used on this file system (") +
                             error.reason() + QLatin1Char(')')
                       : QStringLiteral(", and whether that copy is still at work cannot be told from this "
                                        "machine"));
        return Try::Undecided;
    case Verdict::Free: break;
    }
    // Nobody holds it, and it is held here now: removed only while it is
    // still the file that was judged; otherwise looked at again.
    if (!file->isAt(lock)) return Try::Again;
    if (const Failure removed = FilePlatform::removeName(lock)) {
        m_error = removed.code;
        m_why = lockPath() + QStringLiteral(" was left by a copy of this program that stopped") + m_holder +
                QStringLiteral(", and cannot be removed (") + systemText(m_error) + QLatin1Char(')');
        return Try::Refused;
    }
    return Try::Again;
}

// Removes what a copy that stopped while it made its lock left: the
// unfinished lock under its own name, judged as a lock is.
void FileLock::sweepUnfinished(const Place& place) {
    const QByteArray& folder = place.folder;
    const QByteArray& prefix = place.prefix;
    for (const QByteArray& name : FilePlatform::namesIn(folder)) {
        if (name.size() != prefix.size() + 8 || !name.startsWith(prefix)) continue;
        const QByteArray path = folder + '/' + name;
        Failure opened;
        const std::unique_ptr<LockFile> file = LockFile::open(path, opened);
        if (!file) continue;
        Holder holder;
        Failure error;
        if (file->entry().kind == Entry::Kind::File && judgeOpen(*file, holder, error) == Verdict::Free &&
            file->isAt(path))
            (void)FilePlatform::removeName(path);
    }
}

void FileLock::raise(const QString& source) const {
    const QString unchanged = nothingSaved(QFileInfo(m_path));
    switch (m_outcome) {
    case Outcome::Busy:
        if (!m_why.isEmpty())
            throw ErrorInfo(rtPermissionDenied,
                            runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                                QStringLiteral(" cannot be saved, because its lock file ") + m_why + unchanged +
                                QStringLiteral(" If no copy of this program is saving it now, remove ") + lockPath() +
                                QStringLiteral(" and save again; otherwise save again once that copy is done."),
                            source);
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" is being saved by another copy of this program") + m_holder +
                            QStringLiteral(", which holds its lock file ") + lockPath() + unchanged +
                            QStringLiteral(" Please save again in a moment."),
                        source);
    case Outcome::NoRoom:
        raiseFailure(rtPermissionDenied, m_path, systemText(ENOSPC), QFileDevice::ResourceError, source);
    case Outcome::Taken:
    case Outcome::Refused: break;
    }
    if (!m_why.isEmpty())
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because ") + m_why + unchanged +
                            QStringLiteral(" Rename or remove ") + lockPath() + QStringLiteral(", and save again."),
                        source);
    // A lock file that is there but cannot be used is what refuses, not
    // the folder: the user needs its name to put it right.
    if (m_error != 0 && FilePlatform::entryAt(QFile::encodeName(lockPath()), false).kind != Entry::Kind::None)
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because its lock file ") + lockPath() +
                            QStringLiteral(" cannot be opened (") + systemText(m_error) + QLatin1Char(')') + unchanged,
                        source);
    raiseFailure(rtPermissionDenied, m_path, m_error != 0 ? systemText(m_error) : QString(), QFileDevice::OpenError,
                 source);
}

void FileLock::release() {
    if (!m_file) {
        endTurn();
        return;
    }
    // Removed while the system's lock on it is held, and only while it is
    // still ours: a copy waiting on this file then finds it gone and makes
    // its own.
    const QByteArray lock = QFile::encodeName(lockPath());
    if (m_file->isAt(lock)) (void)FilePlatform::removeName(lock);
    m_file.reset();
    endTurn();
}

bool FileLock::isTaken() const { return m_file != nullptr; }

} // namespace Vezedad
