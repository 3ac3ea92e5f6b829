#include "Vezedad/foundation/FileLock.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriterDetail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Vezedad {

using namespace writer_detail;

namespace {

bool sameFile(int fd, const QByteArray& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// How often a save that takes long tells other copies that it is alive.
constexpr auto kFreshEvery = std::chrono::seconds(10);
std::atomic<int> gLockWait{FileLock::kLockWait};

// What a lock file says of its holder: process, program and machine, one a
// line (the layout Qt's own lock files have, so that either kind is read).
struct Holder {
    qint64 pid = 0;
    QString host;
    bool empty = true;
};

Holder holderOf(int fd) {
    char bytes[1024];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    Holder holder;
    if (n <= 0) return holder;
    const QList<QByteArray> lines = QByteArray(bytes, n).split('\n');
    holder.empty = false;
    holder.pid = lines.value(0).trimmed().toLongLong();
    holder.host = QString::fromUtf8(lines.value(2).trimmed());
    return holder;
}

QString holderText(const Holder& holder) {
    if (holder.empty || holder.pid <= 0) return QString();
    return QStringLiteral(" (process %1 on %2)").arg(holder.pid).arg(holder.host);
}

QString thisHost() { return QSysInfo::machineHostName(); }

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Whether a process of this machine holds a lock on the file (the system's
// list of locks); none when the list cannot be read. Used for a lock file
// that its owner made unreadable to others: who holds it cannot be read
// from it, but whether anybody does can.
std::optional<bool> heldOnThisMachine(const struct stat& file) {
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly)) return std::nullopt;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    const QByteArray wanted(id);
    for (const QByteArray& line : list.readAll().split('\n'))
        for (const QByteArray& field : line.simplified().split(' '))
            if (field == wanted) return true;
    return false;
}

// A network file system's locks may be held on another machine, where this
// machine's list does not show them.
bool onNetworkFileSystem(const QByteArray& path) {
    struct statfs fs {};
    if (::statfs(path.constData(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x00C36400UL: // Ceph
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x47504653UL: // GPFS
    case 0x0BD00BD0UL: // Lustre
        return true;
    default: return false;
    }
}

// Closes a file descriptor at the end of a scope unless kept.
struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
    int keep() { return std::exchange(fd, -1); }
};

} // namespace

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
    m_error = 0;
    m_holder.clear();
    m_why.clear();
    const QByteArray lock = QFile::encodeName(lockPath());
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(gLockWait.load());
    for (int again = 0;;) {
        const Try result = tryCreate(lock);
        switch (result) {
        case Try::Taken: m_fresh = steady_clock::now(); return m_outcome = Outcome::Taken;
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
        case Try::Busy: break;
        }
        const auto now = steady_clock::now();
        if (now >= until) return m_outcome = Outcome::Busy;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(10), until - now));
    }
}

FileLock::Try FileLock::tryCreate(const QByteArray& lock) {
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return tryTakeOver(lock);
        m_error = errno;
        return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
    }
    // A copy that looks at the new file before it is locked finds it empty
    // and young, and waits; it holds the system's lock for a moment only.
    bool locked = false;
    int error = 0;
    for (int i = 0; i < 50 && !locked; ++i) {
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        error = locked ? 0 : errno;
        if (!locked && error != EWOULDBLOCK) break; // a file system without it
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!locked && error == EWOULDBLOCK) {
        ::unlink(lock.constData());
        ::close(fd);
        return Try::Busy;
    }
    // The saved file's mode and group: every user who may write the file
    // may take the lock over from a copy that stopped.
    struct stat file {};
    if (::stat(QFile::encodeName(replacedFile(m_path)).constData(), &file) == 0 && S_ISREG(file.st_mode)) {
        (void)::fchown(fd, uid_t(-1), file.st_gid);
        (void)::fchmod(fd, (file.st_mode & 0666) | 0600);
    }
    m_fd = fd;
    if (!writeHolder()) {
        m_error = errno;
        release();
        return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
    }
    return Try::Taken;
}

FileLock::Try FileLock::tryTakeOver(const QByteArray& lock) {
    bool writable = true;
    int fd = ::open(lock.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        writable = false;
        fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ENOENT) return Try::Again;
        m_error = errno;
        if (m_error == EACCES || m_error == EPERM) return takeOverUnreadable(lock);
        return Try::Refused;
    }
    Closer closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Try::Refused;
    }
    // A live holder holds the system's lock on the file; it dies with it.
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!unheld && errno == EWOULDBLOCK) {
        m_holder = holderText(holderOf(fd));
        return Try::Busy;
    }
    if (!sameFile(fd, lock)) return Try::Again;
    const Holder holder = holderOf(fd);
    m_holder = holderText(holder);
    const qint64 age = qint64(std::time(nullptr) - st.st_mtime) * 1000;
    bool stale = age > kStaleAfter;
    // On this machine a holder is known to be gone: nobody holds the
    // system's lock, or (where the file system has none) its process ended.
    // Elsewhere only age tells, since the system's lock may not reach there.
    if (!holder.empty && holder.host == thisHost()) stale = unheld || !processAlive(holder.pid);
    if (!stale) return Try::Busy;
    if (writable && unheld) {
        m_fd = closer.keep();
        if (!writeHolder()) {
            m_error = errno;
            release();
            return m_error == ENOSPC || m_error == EDQUOT ? Try::NoRoom : Try::Refused;
        }
        return Try::Taken;
    }
    // Removed where it cannot be written, so that a new one takes its place.
    if (::unlink(lock.constData()) != 0) {
        m_error = errno;
        m_why = lockPath() + QStringLiteral(" was left by a copy of this program that stopped") + m_holder +
                QStringLiteral(", and cannot be taken over (") + systemText(m_error) + QLatin1Char(')');
        return Try::Refused;
    }
    return Try::Again;
}

// A lock file that this user cannot even read (left by a copy that ran
// under a private umask): its holder is known to be gone when nobody on this
// machine holds the system's lock on it and the file system is this
// machine's own, or, on a share, when it is older than a live holder lets
// its lock grow. Only then is it removed, where the folder allows.
FileLock::Try FileLock::takeOverUnreadable(const QByteArray& lock) {
    struct stat st {};
    if (::lstat(lock.constData(), &st) != 0) return errno == ENOENT ? Try::Again : Try::Refused;
    if (!S_ISREG(st.st_mode)) return Try::Refused;
    const std::optional<bool> held = heldOnThisMachine(st);
    if (held && *held) return Try::Busy;
    const bool old = qint64(std::time(nullptr) - st.st_mtime) * 1000 > kStaleAfter;
    const bool gone = old || (held.has_value() && !onNetworkFileSystem(lock));
    if (!gone) return Try::Busy;
    if (::unlink(lock.constData()) != 0) {
        m_error = errno;
        m_why = lockPath() +
                QStringLiteral(" was left by a copy of this program that stopped, and cannot be taken "
                               "over (") +
                systemText(m_error) + QLatin1Char(')');
        return Try::Refused;
    }
    m_error = 0;
    return Try::Again;
}

bool FileLock::writeHolder() {
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' + thisHost().toUtf8() + '\n';
    if (::ftruncate(m_fd, 0) != 0) return false;
    for (qsizetype at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(m_fd, text.constData() + at, size_t(text.size() - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
    }
    ::futimens(m_fd, nullptr);
    return true;
}

void FileLock::raise(const QString& source) const {
    switch (m_outcome) {
    case Outcome::Busy:
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" is being saved by another copy of this program") + m_holder +
                            QStringLiteral(", which holds its lock file ") + lockPath() +
                            nothingSaved(QFileInfo(m_path)) + QStringLiteral(" Please save again in a moment."),
                        source);
    case Outcome::NoRoom:
        raiseFailure(rtPermissionDenied, m_path, systemText(ENOSPC), QFileDevice::ResourceError, source);
    case Outcome::Taken:
    case Outcome::Refused: break;
    }
    if (!m_why.isEmpty())
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because its lock file ") + m_why +
                            nothingSaved(QFileInfo(m_path)) +
                            QStringLiteral(" Its owner, or anyone who may remove files in its folder, can remove it."),
                        source);
    // A lock file that is there but cannot be used is what refuses, not
    // the folder: the user needs its name to put it right.
    struct stat st {};
    if (m_error != 0 && ::lstat(QFile::encodeName(lockPath()).constData(), &st) == 0)
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because its lock file ") + lockPath() +
                            QStringLiteral(" cannot be opened (") + systemText(m_error) + QLatin1Char(')') +
                            nothingSaved(QFileInfo(m_path)),
                        source);
    raiseFailure(rtPermissionDenied, m_path, m_error != 0 ? systemText(m_error) : QString(), QFileDevice::OpenError,
                 source);
}

void FileLock::release() {
    if (m_fd < 0) return;
    // Removed before the system's lock is let go: a copy waiting on this
    // file then finds it gone and makes its own.
    const QByteArray lock = QFile::encodeName(lockPath());
    if (sameFile(m_fd, lock)) ::unlink(lock.constData());
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::isTaken() const { return m_fd >= 0; }

void FileLock::keepFresh() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_fresh < kFreshEvery || !isTaken()) return;
    m_fresh = now;
    ::futimens(m_fd, nullptr);
}

} // namespace Vezedad
