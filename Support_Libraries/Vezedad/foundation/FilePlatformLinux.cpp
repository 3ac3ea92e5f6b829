// The save's steps with the calls of Linux (see FilePlatform.h).
#include "Vezedad/foundation/FileAttributes.h"
#include "Vezedad/foundation/FilePlatform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace Vezedad::FilePlatform {

struct LockFile::State {
    int fd = -1;
    QByteArray path;
};

struct NewCopy::State {
    int fd = -1;
    int folder = -1;
};

namespace {

Failure lastFailure() { return Failure{errno != 0 ? errno : EIO, QString()}; }

Entry entryOf(const struct stat& st) {
    Entry entry;
    entry.kind = S_ISREG(st.st_mode)    ? Entry::Kind::File
                 : S_ISLNK(st.st_mode)  ? Entry::Kind::Link
                 : S_ISDIR(st.st_mode)  ? Entry::Kind::Folder
                 : S_ISFIFO(st.st_mode) ? Entry::Kind::Fifo
                                        : Entry::Kind::Other;
    entry.names = qint64(st.st_nlink);
    entry.mode = st.st_mode & 07777;
    entry.owner = st.st_uid;
    entry.group = st.st_gid;
    entry.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    return entry;
}

} // namespace

// ---- the folder ---------------------------------------------------------------

std::unique_ptr<Folder> Folder::open(const QString& path, Failure& failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    std::unique_ptr<Folder> folder(new Folder);
    folder->m_path = path;
    folder->m_fd = fd;
    return folder;
}

Folder::~Folder() {
    if (m_fd >= 0) ::close(m_fd);
}

long Folder::nameLimit() const {
    const long limit = ::fpathconf(m_fd, _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

Entry Folder::entry(const QByteArray& name) const {
    struct stat st {};
    if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry();
    return entryOf(st);
}

Failure Folder::mayWrite(const QByteArray& name) const {
    if (::faccessat(m_fd, name.constData(), W_OK, 0) == 0) return {};
    return lastFailure();
}

QList<QByteArray> Folder::names() const {
    QList<QByteArray> names;
    const int listed = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    return names;
}

bool Folder::same(const QByteArray& name, const QByteArray& other) const {
    const Entry a = entry(name);
    const Entry b = entry(other);
    return a.kind != Entry::Kind::None && b.kind != Entry::Kind::None && a.id == b.id;
}

Failure Folder::rename(const QByteArray& from, const QByteArray& to) const {
    if (::renameat(m_fd, from.constData(), m_fd, to.constData()) == 0) return {};
    return lastFailure();
}

Failure Folder::remove(const QByteArray& name, const FileId& id) const {
    if (id.known()) {
        const Entry now = entry(name);
        if (now.kind == Entry::Kind::None) return Failure{ENOENT, QString()};
        if (!(now.id == id)) return Failure{ESTALE, QString()};
    }
    if (::unlinkat(m_fd, name.constData(), 0) == 0) return {};
    return lastFailure();
}

// ---- the new copy -------------------------------------------------------------

std::unique_ptr<NewCopy> NewCopy::createUnnamed(const Folder& folder) {
    const int fd = ::openat(folder.handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Only where it can be given its name at the end.
    if (::access(("/proc/self/fd/" + QByteArray::number(fd)).constData(), F_OK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<NewCopy> copy(new NewCopy);
    copy->d = std::make_unique<State>(State{fd, folder.handle()});
    return copy;
}

std::unique_ptr<NewCopy> NewCopy::create(const Folder& folder, const QByteArray& name, Failure& failure) {
    const int fd =
        ::openat(folder.handle(), name.constData(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    std::unique_ptr<NewCopy> copy(new NewCopy);
    copy->d = std::make_unique<State>(State{fd, folder.handle()});
    return copy;
}

std::unique_ptr<NewCopy> NewCopy::openLeftover(const Folder& folder, const QByteArray& name) {
    const int fd = ::openat(folder.handle(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<NewCopy> copy(new NewCopy);
    copy->d = std::make_unique<State>(State{fd, folder.handle()});
    return copy;
}

NewCopy::~NewCopy() { close(); }

Failure NewCopy::write(const char* data, qint64 size) {
    // A write that meets a full disk part way writes what fits and reports
    // no error; the next one, for the rest, finds none left and says so.
    while (size > 0) {
        const ssize_t written = ::write(d->fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return lastFailure();
        if (written == 0) return Failure{EIO, QString()};
        data += written;
        size -= written;
    }
    return {};
}

Failure NewCopy::writeAt(const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(d->fd, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return lastFailure();
        if (written == 0) return Failure{EIO, QString()};
        data += written;
        size -= written;
        offset += written;
    }
    return {};
}

Failure NewCopy::truncate(qint64 size) {
    int rc;
    do rc = ::ftruncate(d->fd, off_t(size));
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? Failure() : lastFailure();
}

qint64 NewCopy::size() const {
    struct stat st {};
    return ::fstat(d->fd, &st) == 0 ? qint64(st.st_size) : -1;
}

QByteArray NewCopy::readAt(qint64 offset, qint64 size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    const ssize_t n = ::pread(d->fd, bytes.data(), size_t(size), off_t(offset));
    bytes.truncate(n > 0 ? n : 0);
    return bytes;
}

Failure NewCopy::closeCheck() {
    const int copy = ::dup(d->fd);
    if (copy < 0 || (::close(copy) != 0 && errno != EINTR)) return lastFailure();
    return {};
}

Failure NewCopy::link(const QByteArray& name) {
    // A rename takes only a named file: the unnamed copy gets its name
    // beside the file, for the moment until the rename.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(d->fd);
    if (::linkat(AT_FDCWD, self.constData(), d->folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) return {};
    return lastFailure();
}

Failure NewCopy::close() {
    if (!d || d->fd < 0) return {};
    const int fd = std::exchange(d->fd, -1);
    if (::close(fd) != 0 && errno != EINTR) return lastFailure();
    return {};
}

void NewCopy::hold() { (void)::flock(d->fd, LOCK_EX | LOCK_NB); }

bool NewCopy::isFree() const {
    // A shared lock suffices to see the writer's, and is what a network
    // file system grants on a file opened for reading.
    return ::flock(d->fd, LOCK_SH | LOCK_NB) == 0;
}

Entry NewCopy::entry() const {
    struct stat st {};
    if (::fstat(d->fd, &st) != 0) return Entry();
    return entryOf(st);
}

int NewCopy::handle() const { return d ? d->fd : -1; }

Failure NewCopy::giveOwnerAndGroup(quint32 owner, quint32 group) {
    // Only root may give a file away; anyone may give it a group of their
    // own. The owner stays the saver's where the first fails.
    if (::fchown(d->fd, uid_t(owner), gid_t(group)) == 0) return {};
    if (::fchown(d->fd, uid_t(-1), gid_t(group)) == 0) return {};
    return lastFailure();
}

void NewCopy::setMode(quint32 mode) {
    // A file system without modes (FAT) refuses nothing that matters here.
    (void)::fchmod(d->fd, mode_t(mode));
}

Failure NewCopy::keepAttributes(const Folder& folder, const QByteArray& oldName, QString& notKept) {
    const QByteArray old = QFile::encodeName(folder.path()) + '/' + oldName;
    const QList<QByteArray> names = attributeNames(old, -1);
    Failure first;
    QStringList lost;
    for (const QByteArray& name : names) {
        // A folder's default list is no file's.
        if (name == "system.posix_acl_default") continue;
        const std::optional<QByteArray> value = attribute(old, -1, name);
        if (!value && errno == ENODATA) continue; // removed meanwhile
        const std::optional<QByteArray> has = attribute(QByteArray(), d->fd, name);
        if (value && has && *has == *value) continue; // given by the system already (a label)
        if (value && ::fsetxattr(d->fd, name.constData(), value->constData(), size_t(value->size()), 0) == 0) continue;
        if (!first) first = lastFailure();
        lost << QString::fromUtf8(name);
    }
    // The folder's default access list gives the new copy one that the
    // file did not have: who may read and write it is the file's own mode.
    if (!names.contains(kAccessList) && attribute(QByteArray(), d->fd, kAccessList)) {
        struct stat st {};
        if (::fremovexattr(d->fd, kAccessList) != 0 || ::lstat(old.constData(), &st) != 0 ||
            ::fchmod(d->fd, st.st_mode & 07777) != 0) {
            if (!first) first = lastFailure();
            lost << QStringLiteral("the file's own permissions (the folder gives new files an access list)");
        }
    }
    notKept = lost.join(QStringLiteral(", "));
    return first;
}

// ---- the system's calls behind the seams --------------------------------------

int dataSync(int handle) { return ::fdatasync(handle); }

int startWrite(int handle, qint64 offset, qint64 length) {
    return ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
}

int folderSync(int handle) { return ::fsync(handle); }

QString refusal(const QString& path, bool write) {
    // A write-protected disk says "Read-only file system" here, where Qt's
    // own text does not.
    if (::access(QFile::encodeName(path).constData(), write ? W_OK : F_OK) == 0) return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An entry of the system's user or group database by its number, as "name
// (number)", or the number alone where it has none.
template <class Entry, class Lookup> QString namedNumber(quint32 number, Lookup lookup) {
    Entry entry{};
    Entry* found = nullptr;
    std::vector<char> buffer(4096);
    while (lookup(number, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1 << 20))
        buffer.resize(buffer.size() * 2);
    const QString text = QString::number(number);
    if (!found) return text;
    const char* name;
    if constexpr (std::is_same_v<Entry, struct group>)
        name = found->gr_name;
    else
        name = found->pw_name;
    return QString::fromLocal8Bit(name) + QStringLiteral(" (") + text + QLatin1Char(')');
}

QString groupName(quint32 gid) {
    return namedNumber<struct group>(gid, [](quint32 n, struct group* e, char* b, size_t l, struct group** f) {
        return ::getgrgid_r(gid_t(n), e, b, l, f);
    });
}

// ---- the lock file ------------------------------------------------------------

std::unique_ptr<LockFile> LockFile::create(const QByteArray& path, quint32 mode, Failure& failure) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    std::unique_ptr<LockFile> file(new LockFile);
    file->d = std::make_unique<State>();
    file->d->fd = fd;
    file->d->path = path;
    return file;
}

std::unique_ptr<LockFile> LockFile::open(const QByteArray& path, Failure& failure) {
    int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR))
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = lastFailure();
        return nullptr;
    }
    std::unique_ptr<LockFile> file(new LockFile);
    file->d = std::make_unique<State>();
    file->d->fd = fd;
    file->d->path = path;
    return file;
}

LockFile::~LockFile() {
    if (d && d->fd >= 0) ::close(d->fd);
}

LockFile::Hold LockFile::tryHold(Failure& failure) {
    int rc;
    do rc = ::flock(d->fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return Hold::Taken;
    if (errno == EWOULDBLOCK) return Hold::HeldElsewhere;
    failure = lastFailure();
    return Hold::Unsupported;
}

QByteArray LockFile::readStart(qint64 size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    ssize_t n;
    do n = ::pread(d->fd, bytes.data(), size_t(size), 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? bytes.left(n) : QByteArray();
}

// The file systems whose lock is the system's own, one for every path to a
// file (see LockFile::Reach), by statfs's f_type; and some that are not,
// named for a message.
struct FileSystem {
    unsigned long type;
    const char* name;
    bool shared;
};
constexpr FileSystem kFileSystems[] = {
    {0xEF53, "ext4", true}, // and ext2, ext3
    {0x58465342, "xfs", true},      {0x9123683E, "btrfs", true},    {0x01021994, "tmpfs", true},
    {0x858458F6, "ramfs", true},    {0xF2F52010, "f2fs", true},     {0x3153464A, "jfs", true},
    {0x52654973, "reiserfs", true}, {0x2FC12FC1, "zfs", true},      {0xCA451A4E, "bcachefs", true},
    {0x4D44, "vfat", true},         {0x2011BAB0, "exfat", true},    {0x7366746E, "ntfs3", true},
    {0x65735546, "fuse", false},    {0x794C7630, "overlay", false}, {0x6969, "nfs", false},
    {0xFF534D42, "cifs", false},    {0xFE534D42, "smb2", false},    {0x00C36400, "ceph", false},
    {0x01161970, "gfs2", false},    {0x7461636F, "ocfs2", false},   {0x47504653, "gpfs", false},
    {0x0BD00BD0, "lustre", false},  {0x6B414653, "afs", false},     {0x5346414F, "afs", false},
    {0x19830326, "fhgfs", false},   {0x73757245, "coda", false},    {0x01021997, "9p", false},
};

LockFile::Reach LockFile::reach() const {
    struct statfs fs {};
    if (::fstatfs(d->fd, &fs) != 0) return {};
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    for (const FileSystem& known : kFileSystems)
        if (known.type == type) return Reach{known.shared, known.name};
    return Reach{false, "0x" + QByteArray::number(qulonglong(type), 16)};
}

QString LockFile::makerName() const {
    // Looked up once for each user: a save takes its lock many times a
    // minute.
    static std::mutex mutex;
    static quint32 known = quint32(-1);
    static QString name;
    const quint32 user = currentUser();
    const std::lock_guard<std::mutex> held(mutex);
    if (user != known) {
        name = userName(user);
        known = user;
    }
    return name;
}

Failure LockFile::writeAt(qint64 offset, const QByteArray& text) {
    for (qsizetype at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(d->fd, text.constData() + at, size_t(text.size() - at), off_t(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastFailure();
        if (n == 0) return Failure{ENOSPC, QString()};
        at += n;
    }
    return {};
}

Failure LockFile::giveGroupAndMode(quint32 group, quint32 mode) {
    if (group != quint32(-1)) (void)::fchown(d->fd, uid_t(-1), gid_t(group));
    return ::fchmod(d->fd, mode_t(mode)) == 0 ? Failure() : lastFailure();
}

Entry LockFile::entry() const {
    struct stat st {};
    if (::fstat(d->fd, &st) != 0) return Entry();
    return entryOf(st);
}

bool LockFile::isAt(const QByteArray& path) const {
    const Entry open = entry();
    const Entry named = entryAt(path, false);
    return open.kind != Entry::Kind::None && named.kind != Entry::Kind::None && open.id == named.id;
}

Failure removeName(const QByteArray& path) { return ::unlink(path.constData()) == 0 ? Failure() : lastFailure(); }

Failure moveAside(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData()) == 0 ? Failure() : lastFailure();
}

Failure putBack(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return lastFailure();
    // A file system without that rename (FUSE, say): a second name, which is
    // never put over another, then the first goes.
    if (::link(from.constData(), to.constData()) == 0) {
        (void)::unlink(from.constData());
        return {};
    }
    if (errno == EEXIST) return lastFailure();
    // Nor a second name (a FAT stick, or another user's file where the
    // system guards hard links): renamed while the name is free. One made
    // there in that very moment is replaced, and its holder hears of it
    // before it replaces its file (FileLock::isStillHeld).
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) return Failure{EEXIST, QString()};
    return ::rename(from.constData(), to.constData()) == 0 ? Failure() : lastFailure();
}

Entry entryAt(const QByteArray& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0) return Entry();
    return entryOf(st);
}

QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    return names;
}

quint32 currentUser() { return quint32(::geteuid()); }

QString userName(quint32 user) {
    return namedNumber<struct passwd>(user, [](quint32 n, struct passwd* e, char* b, size_t l, struct passwd** f) {
        return ::getpwuid_r(uid_t(n), e, b, l, f);
    });
}

void atForkInChild(void (*call)()) { ::pthread_atfork(nullptr, nullptr, call); }

bool hasSystemLock() { return true; }

namespace {

// The fields of /proc/PID/stat after the program's name (which may hold
// blanks and parentheses itself): the state first, the start 19 further on.
QList<QByteArray> statusAfterName(const QByteArray& stat) {
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) return {};
    return stat.mid(end + 1).simplified().split(' ');
}

// The whole of a small file of /proc; nullopt (errno set) when it cannot
// be read.
std::optional<QByteArray> readProc(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(buffer, n);
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        errno = error;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

ProcessFacts ownProcess() {
    // Once for each process (a child of fork is another).
    static std::mutex mutex;
    static pid_t known = 0;
    static ProcessFacts facts;
    const pid_t pid = ::getpid();
    const std::lock_guard<std::mutex> held(mutex);
    if (pid == known) return facts;
    known = pid;
    facts = ProcessFacts();
    // /proc shows this namespace's processes only where its "self" is this
    // process by this process's own number.
    char self[64] = {};
    const ssize_t n = ::readlink("/proc/self", self, sizeof self - 1);
    if (n <= 0 || QByteArray(self, n) != QByteArray::number(pid)) return facts;
    char space[128] = {};
    const ssize_t m = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    const std::optional<QByteArray> stat = readProc("/proc/self/stat");
    const QList<QByteArray> fields = stat ? statusAfterName(*stat) : QList<QByteArray>();
    if (m <= 0 || fields.size() < 20) return facts;
    facts.space = QByteArray(space, m);
    facts.started = fields[19];
    return facts;
}

Process processState(qint64 pid, const QByteArray& started) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || started.isEmpty() || ownProcess().space.isEmpty())
        return Process::Unknown;
    // The system itself says whether a process of that number lives in
    // this namespace, whoever owns it and however /proc is mounted.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return Process::Gone;
    // It lives, or did a moment ago: /proc tells whether it is the one that
    // made the lock. One hidden from this user (/proc mounted with hidepid)
    // cannot be told; one that ended meanwhile is told at the next look.
    const std::optional<QByteArray> stat = readProc("/proc/" + QByteArray::number(pid) + "/stat");
    const QList<QByteArray> fields = stat ? statusAfterName(*stat) : QList<QByteArray>();
    if (fields.size() < 20) return Process::Unknown;
    // Ended, its files closed, waiting for its parent to hear of it.
    if (fields[0] == "Z" || fields[0] == "X") return Process::Gone;
    // The number was given to another process since.
    if (fields[19] != started) return Process::Gone;
    return Process::Running;
}

} // namespace Vezedad::FilePlatform
