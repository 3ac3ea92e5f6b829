#include "Vezedad/foundation/FileLock.h"
#include "Vezedad/foundation/ErrorInfo.h"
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
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Vezedad {

using namespace writer_detail;

namespace {

std::atomic<int> gLockWait{FileLock::kLockWait};
std::atomic<SaveStepHook> gStepHook{nullptr};

// A lock is written whole under a name of its own beside it, the lock's
// name + this + eight letters or digits, and linked in place from there.
constexpr char kUnfinished[] = ".zidivo-lock-";
constexpr qsizetype kUnfinishedTail = sizeof kUnfinished - 1 + 8;

// Closes a file descriptor at the end of a scope unless kept.
struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
    int keep() { return std::exchange(fd, -1); }
};

bool sameFile(int fd, const QByteArray& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

QString userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1 << 20))
        buffer.resize(buffer.size() * 2);
    const QString number = QString::number(uid);
    return found ? QString::fromLocal8Bit(found->pw_name) + QStringLiteral(" (") + number + QLatin1Char(')') : number;
}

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

QByteArray holderRecord() {
    // What stays the same from one save to the next is looked up once for
    // each process and user: a save takes the lock many times a minute.
    struct Known {
        pid_t pid = 0;
        uid_t uid = uid_t(-1);
        QByteArray head, tail;
    };
    thread_local Known known;
    if (known.pid != ::getpid() || known.uid != ::geteuid()) {
        known.pid = ::getpid();
        known.uid = ::geteuid();
        known.head = QByteArray(FileLock::kMark) + '\n' + "process " + QByteArray::number(qint64(known.pid)) + '\n' +
                     "program " + QCoreApplication::applicationName().toUtf8() + '\n' + "user " +
                     userName(known.uid).toUtf8() + '\n' + "machine " + QSysInfo::machineHostName().toUtf8() + '\n';
        known.tail = "boot " + QSysInfo::bootUniqueId() + '\n';
    }
    return known.head + "since " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n' + known.tail;
}

Holder holderOf(int fd) {
    char bytes[4096];
    ssize_t n;
    do n = ::pread(fd, bytes, sizeof bytes, 0);
    while (n < 0 && errno == EINTR);
    Holder holder;
    if (n <= 0) return holder;
    holder.empty = false;
    const QList<QByteArray> lines = QByteArray(bytes, n).split('\n');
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
mode_t lockMode(const QByteArray& file, const QByteArray& folder, gid_t* group) {
    struct stat st {};
    if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        *group = st.st_gid;
        mode_t mode = st.st_mode & 0666;
        return (mode | ((mode & 0222) << 1) | 0600) & 0666;
    }
    // A new file: whoever may make it in the folder.
    if (::stat(folder.constData(), &st) != 0) return 0600;
    return 0600 | ((st.st_mode & 0020) ? 0060 : 0) | ((st.st_mode & 0002) ? 0006 : 0);
}

bool writeWhole(int fd, const QByteArray& text) {
    for (qsizetype at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(fd, text.constData() + at, size_t(text.size() - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

// Opens an existing lock (or unfinished lock) to judge it: for writing
// where allowed, since a share grants the exclusive system's lock only so.
int openToJudge(const QByteArray& path) {
    int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR))
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

// Takes the system's lock on a file that this copy has just made, waiting
// a little for one who looks at it; true also where the file system has no
// such lock (nobody can then hold it, nor judge it by it).
bool holdExclusive(int fd) {
    for (int i = 0; i < 100; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    errno = EWOULDBLOCK;
    return false;
}

// The threads of one process take turns at a lock in the order they came,
// before any of them looks at the file: the system's lock would let a
// thread that saves again and again take it back each time before a
// waiting one looked. Copies in other processes meet at the file.
struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QByteArray, std::deque<const void*>> waiting;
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
        ::pthread_atfork(nullptr, nullptr, freshTurns);
    });
    return *gTurns;
}

enum class Verdict { Free, Held, Undecided, Unfinished, NotOurs };

// What the system's lock and the file's own words say of an open lock.
// Free leaves the system's lock taken on fd, so that nobody else judges
// the same file meanwhile.
Verdict judgeOpen(int fd, Holder& holder, int& error) {
    error = 0;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const int flockError = rc == 0 ? 0 : errno;
    holder = holderOf(fd);
    if (holder.empty) return flockError == EWOULDBLOCK ? Verdict::Held : Verdict::Unfinished;
    if (!holder.marked) return Verdict::NotOurs;
    if (flockError == EWOULDBLOCK) return Verdict::Held;
    if (flockError != 0) {
        // The system's lock cannot be had here (a share without it): it
        // decides nothing.
        error = flockError;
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
    mode_t mode = 0600;
    gid_t group = gid_t(-1);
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
    if (m_fd >= 0) return m_outcome = Outcome::Taken;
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
            const bool full = m_error == ENOSPC || m_error == EDQUOT ||
                              (m_why.isEmpty() && disk.isValid() && disk.bytesAvailable() == 0);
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
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        own = place.stem;
        quint64 random = QRandomGenerator::system()->generate64();
        for (int k = 0; k < 8; ++k, random /= 62) own += kAlphabet[random % 62];
        fd = ::open(own.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        m_error = errno;
        return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
    }
    Closer closer{fd};
    auto dropOwn = [&] {
        if (sameFile(fd, own)) ::unlink(own.constData());
    };
    // Held before a word is written, so that a sweep of unfinished locks
    // never judges this one. A sweep that looks at it meanwhile holds it
    // for a moment; a lock that the system's lock could not be had for
    // would be taken for a stopped copy's, and is never put in place.
    if (!holdExclusive(fd)) {
        m_error = errno;
        dropOwn();
        return Try::Again;
    }
    const mode_t mode = place.mode;
    const gid_t group = place.group;
    if (group != gid_t(-1)) (void)::fchown(fd, uid_t(-1), group);
    if (!writeWhole(fd, holderRecord()) || ::fchmod(fd, mode) != 0) {
        m_error = errno;
        dropOwn();
        return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
    }
    saveStep(SaveStep::LockMade);
    // Whole, with its mode and group, and held: now it takes the lock's
    // name, unless a lock is there.
    const int linked = ::link(own.constData(), lock.constData());
    const int linkError = errno;
    dropOwn();
    if (linked == 0) {
        m_fd = closer.keep();
        return Try::Taken;
    }
    if (linkError == EEXIST) return judge(lock);
    if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == EMLINK) {
        // A file system without a second name for a file (a FAT stick):
        // the lock is made in its place; one met there before its first
        // line is written is looked at again, as unfinished.
        const int made = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made < 0) {
            if (errno == EEXIST) return judge(lock);
            m_error = errno;
            return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
        }
        Closer placed{made};
        if (!holdExclusive(made)) {
            if (sameFile(made, lock)) ::unlink(lock.constData());
            return Try::Again;
        }
        if (group != gid_t(-1)) (void)::fchown(made, uid_t(-1), group);
        (void)::fchmod(made, mode);
        if (!writeWhole(made, holderRecord())) {
            m_error = errno;
            ::unlink(lock.constData());
            return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
        }
        m_fd = placed.keep();
        return Try::Taken;
    }
    m_error = linkError;
    return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
}

FileLock::Try FileLock::judge(const QByteArray& lock) {
    m_holder.clear();
    const int fd = openToJudge(lock);
    if (fd < 0) {
        if (errno == ENOENT) return Try::Again;
        m_error = errno;
        struct stat st {};
        if ((m_error == EACCES || m_error == EPERM) && ::lstat(lock.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            // Who made it and when the system can tell; whether its maker
            // is still at work nobody here can.
            m_why = lockPath() + QStringLiteral(", made by user ") + userName(st.st_uid) +
                    QStringLiteral(" and last written at ") + whenText(QDateTime::fromSecsSinceEpoch(st.st_mtime)) +
                    QStringLiteral(", cannot be read (") + systemText(m_error) +
                    QStringLiteral("), so whether the copy of this program that made it is still saving the file "
                                   "cannot be told");
            m_error = 0;
            return Try::Undecided;
        }
        return Try::Refused;
    }
    Closer closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Try::Refused;
    }
    Holder holder;
    int error = 0;
    const Verdict verdict = judgeOpen(fd, holder, error);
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
                (error != 0 ? QStringLiteral(", and the system's lock, which would tell whether that copy is still "
                                             "at work, cannot be used on this file system (") +
                                  systemText(error) + QLatin1Char(')')
                            : QStringLiteral(", and whether that copy is still at work cannot be told from this "
                                             "machine"));
        return Try::Undecided;
    case Verdict::Free: break;
    }
    // Nobody holds it, and it is held here now: removed only while it is
    // still the file that was judged; otherwise looked at again.
    if (!sameFile(fd, lock)) return Try::Again;
    if (::unlink(lock.constData()) != 0) {
        m_error = errno;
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
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    std::vector<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() == prefix.size() + 8 && name.startsWith(prefix)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray& name : found) {
        const QByteArray path = folder + '/' + name;
        const int fd = openToJudge(path);
        if (fd < 0) continue;
        Closer closer{fd};
        struct stat st {};
        Holder holder;
        int error = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && judgeOpen(fd, holder, error) == Verdict::Free &&
            sameFile(fd, path))
            ::unlink(path.constData());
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
    struct stat st {};
    if (m_error != 0 && ::lstat(QFile::encodeName(lockPath()).constData(), &st) == 0)
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because its lock file ") + lockPath() +
                            QStringLiteral(" cannot be opened (") + systemText(m_error) + QLatin1Char(')') + unchanged,
                        source);
    raiseFailure(rtPermissionDenied, m_path, m_error != 0 ? systemText(m_error) : QString(), QFileDevice::OpenError,
                 source);
}

void FileLock::release() {
    if (m_fd < 0) {
        endTurn();
        return;
    }
    // Removed while the system's lock on it is held, and only while it is
    // still ours: a copy waiting on this file then finds it gone and makes
    // its own.
    const QByteArray lock = QFile::encodeName(lockPath());
    if (sameFile(m_fd, lock)) ::unlink(lock.constData());
    ::close(m_fd);
    m_fd = -1;
    endTurn();
}

bool FileLock::isTaken() const { return m_fd >= 0; }

} // namespace Vezedad
