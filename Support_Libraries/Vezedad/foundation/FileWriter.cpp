#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriterDetail.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Vezedad {

// Shared with the lock (FileLock.cpp), which names its files as the writer
// does and fails as it does.
namespace writer_detail {

// What is gathered before it goes to the file in one write.
constexpr qsizetype kBlock = 256 * 1024;

const QString kUnchanged = QStringLiteral("; nothing was saved, and the file on disk is as it was before");

// The end of every failure's message: nothing was saved, and a file that
// was there is as it was.
QString nothingSaved(const QFileInfo& info) {
    return (info.isFile() ? kUnchanged : QStringLiteral("; nothing was saved")) + QLatin1Char('.');
}

QString notAFile(const QFileInfo& info) {
    return info.isDir() ? QStringLiteral(" is a folder, not a file") : QStringLiteral(" is not a regular file");
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The system's own reason for refusing access of mode (W_OK, F_OK) to
// path, as Qt asks it; empty when it grants it. A write-protected disk
// says "Read-only file system" here, where Qt's own text does not.
QString refusal(const QString& path, int mode) {
    if (::access(QFile::encodeName(path).constData(), mode) == 0) return QString();
    return systemText(errno);
}

// Whether a failure was the disk (or the user's quota) without room. Qt
// files a write that found no room as a resource error; an open or a
// rename that found none is told only by its text.
bool noRoom(QFileDevice::FileError error, const QString& why) {
    if (error == QFileDevice::ResourceError) return true;
    for (int code : {ENOSPC, EDQUOT})
        if (why == systemText(code)) return true;
    return false;
}

// Why a file could not be opened or written, told from what is there now,
// with the system's reason. Callers compare the numbers, so each step keeps
// the one it always raised (70 when the file cannot be opened, 75 when
// writing it fails); only the text says what happened. A full disk is the
// runtime's own "Disk full".
[[noreturn]] void raiseFailure(RuntimeError number, const QString& path, const QString& why,
                               QFileDevice::FileError error, const QString& source) {
    const QFileInfo info(path);
    const QString ending = nothingSaved(info);
    auto fail = [&](RuntimeError what, const QString& detail) {
        throw ErrorInfo(what == rtDiskFull ? rtDiskFull : number,
                        runtimeErrorText(what) + QStringLiteral(": ") + detail + ending, source);
    };
    // The system's reason where it has one, else what the failing call said.
    auto reason = [&](const QString& system) {
        return QStringLiteral(" (") + (system.isEmpty() ? why : system) + QLatin1Char(')');
    };
    if (noRoom(error, why))
        fail(rtDiskFull, QStringLiteral("there is no room left on the disk for ") + path + reason(QString()));
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        const QString missing = refusal(folder, F_OK);
        fail(rtPathNotFound, folder + reason(missing.isEmpty() ? systemText(ENOTDIR) : missing));
    }
    if (info.exists() && !info.isFile()) fail(rtPathFileAccessError, path + notAFile(info));
    if (info.exists() && !info.isWritable())
        fail(rtPermissionDenied, path + QStringLiteral(" cannot be written to") + reason(refusal(path, W_OK)));
    if (!QFileInfo(folder).isWritable()) {
        const QString because = path + QStringLiteral(" cannot be saved, because its folder ") + folder +
                                QStringLiteral(" cannot be written to") + reason(refusal(folder, W_OK));
        if (!info.exists()) fail(rtPermissionDenied, because);
        // The file itself may be writable, so the user needs to hear that
        // the folder is what refuses, and why a save needs it.
        fail(rtPermissionDenied, because + QStringLiteral(". A save writes the new copy beside the file, in that "
                                                          "folder, and then puts it in the file's place"));
    }
    fail(number, path + reason(QString()));
    Q_UNREACHABLE();
}

// The file a save replaces: a link's target, in its
// folder's one true name, so that every copy of the program finds the same
// lock whichever way it reaches the folder.
QString replacedFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        return target.isEmpty() ? info.absoluteFilePath() : target;
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// The longest name, in bytes, that a folder takes.
long nameLimit(int folder) {
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}
long nameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

// A hash that every copy of the program computes alike (qHash is seeded
// per process): FNV-1a, as eight hex digits.
QByteArray shortHash(QByteArrayView bytes) {
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return QByteArray::number(hash, 16).rightJustified(8, '0');
}

// The start of a name made from name with tail more bytes after it: name
// itself where that fits the folder's limit, else as much of it as fits,
// cut between two characters, + "~" + a hash of the whole name, so that two
// long names that start alike still get names of their own.
QByteArray fittedStem(const QByteArray& name, qsizetype tail, long limit) {
    if (name.size() + tail <= limit) return name;
    qsizetype cut = std::max<qsizetype>(0, qsizetype(limit) - tail - 9);
    while (cut > 0 && (quint8(name[cut]) & 0xC0) == 0x80) --cut;
    return name.left(cut) + '~' + shortHash(name);
}

// A new copy beside the file: its stem + the marker + eight letters or
// digits.
constexpr qsizetype kMarkerSize = sizeof FileWriter::kTemporaryMarker - 1;
const QByteArrayView kMarker(FileWriter::kTemporaryMarker, kMarkerSize);
constexpr qsizetype kRandom = 8;
constexpr qsizetype kTemporaryTail = kMarkerSize + kRandom;

bool letterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

QByteArray temporaryName(const QByteArray& stem) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = stem + kMarker.toByteArray();
    for (qsizetype i = 0; i < kRandom; ++i) name += kAlphabet[QRandomGenerator::system()->bounded(62)];
    return name;
}

// Whether name is a new copy of a file whose copies start with stem (any
// stem when it is null).
bool isTemporary(QByteArrayView name, std::optional<QByteArrayView> stem) {
    if (name.size() < kTemporaryTail || (stem && name.size() != stem->size() + kTemporaryTail)) return false;
    if (stem && !name.startsWith(*stem)) return false;
    const QByteArrayView tail = name.last(kTemporaryTail);
    return tail.startsWith(kMarker) && std::all_of(tail.begin() + kMarker.size(), tail.end(), letterOrDigit);
}

// Removes what saves of the file name in folder that were cut off left
// beside it, where the file system has no unnamed files: the new copies
// that this writer names as its own, and of those only the ones whose
// writer is gone. A writer holds the system's lock on its copy while it
// lives; a copy that cannot be shown free of it (one that the saver may not
// open, or a file system without such locks) stays.
void removeLeftovers(int folder, const QByteArray& name, long limit) {
    const QByteArray stem = fittedStem(name, kTemporaryTail, limit);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    std::vector<QByteArray> found;
    while (const dirent* entry = ::readdir(dir))
        if (isTemporary(QByteArrayView(entry->d_name), QByteArrayView(stem))) found.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const QByteArray& leftover : found) {
        const int fd = ::openat(folder, leftover.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat was {};
        struct stat is {};
        // A shared lock suffices to see the writer's, and is what a network
        // file system grants on a file opened for reading.
        if (::fstat(fd, &was) == 0 && S_ISREG(was.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0 &&
            ::fstatat(folder, leftover.constData(), &is, AT_SYMLINK_NOFOLLOW) == 0 && is.st_dev == was.st_dev &&
            is.st_ino == was.st_ino)
            ::unlinkat(folder, leftover.constData(), 0);
        ::close(fd);
    }
}

} // namespace writer_detail

using namespace writer_detail;

namespace {

QString groupName(gid_t gid) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(4096);
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1 << 20))
        buffer.resize(buffer.size() * 2);
    const QString number = QString::number(gid);
    return found ? QString::fromLocal8Bit(found->gr_name) + QStringLiteral(" (") + number + QLatin1Char(')') : number;
}

int dataSync(int fd) { return ::fdatasync(fd); }
std::atomic<FileWriter::SyncCall> gSync{dataSync};
int folderSync(int fd) { return ::fsync(fd); }
std::atomic<FileWriter::SyncCall> gFolderSync{folderSync};
std::atomic<bool> gUnnamed{true};
int startWrite(int fd, qint64 offset, qint64 length) {
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}
std::atomic<FileWriter::StartCall> gStart{startWrite};

// A file system that cannot sync (it says so) has nothing more to put on the
// disk than what its writes put there.
bool cannotSync(int error) { return error == EINVAL || error == ENOTSUP || error == ENOSYS; }

} // namespace

FileWriter::SyncCall FileWriter::setSyncCall(SyncCall call) { return gSync.exchange(call ? call : dataSync); }
FileWriter::StartCall FileWriter::setStartCall(StartCall call) { return gStart.exchange(call ? call : startWrite); }
FileWriter::SyncCall FileWriter::setFolderSyncCall(SyncCall call) {
    return gFolderSync.exchange(call ? call : folderSync);
}
bool FileWriter::setUnnamedTemporaries(bool allowed) { return gUnnamed.exchange(allowed); }

bool FileWriter::isOwnTemporary(QStringView fileName) {
    return isTemporary(QFile::encodeName(fileName.toString()), std::nullopt);
}

QStringList FileWriter::otherNames(const QString& path) {
    const QFileInfo target(replacedFile(path));
    struct stat file {};
    if (::stat(QFile::encodeName(target.filePath()).constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_nlink < 2)
        return {};
    DIR* dir = ::opendir(QFile::encodeName(target.absolutePath()).constData());
    if (!dir) return {};
    const QByteArray own = QFile::encodeName(target.fileName());
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat other {};
        if (own != entry->d_name && ::fstatat(::dirfd(dir), entry->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 &&
            other.st_dev == file.st_dev && other.st_ino == file.st_ino)
            names << target.absolutePath() + QLatin1Char('/') + QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// ---- the writer --------------------------------------------------------------

namespace {
// Only a regular file is replaced: a FIFO or device of that name would hold
// the writer, a folder cannot be written.
void refuseAnythingButAFile(const QString& path, const QString& source) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        raiseRuntimeError(rtPathFileAccessError, source, path + notAFile(target) + nothingSaved(target));
}
} // namespace

FileWriter::FileWriter(const QString& path, const QString& source, Links links) : m_path(path), m_source(source) {
    refuseAnythingButAFile(path, source);
    m_ownLock = std::make_unique<Lock>(path);
    if (m_ownLock->take() != Lock::Outcome::Taken) m_ownLock->raise(m_source);
    open(*m_ownLock, links);
}

FileWriter::FileWriter(const QString& path, Lock& held, const QString& source, Links links)
    : m_path(path), m_source(source) {
    Q_ASSERT(held.isTaken() && held.lockPath() == Lock(path).lockPath());
    refuseAnythingButAFile(path, source);
    open(held, links);
}

void FileWriter::open(Lock& lock, Links links) {
    m_lock = &lock;
    m_target = replacedFile(m_path);
    const QFileInfo target(m_target);
    m_name = QFile::encodeName(target.fileName());
    m_folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        const int error = errno;
        discard();
        raiseFailure(rtPermissionDenied, m_path, systemText(error), QFileDevice::OpenError, m_source);
    }
    m_limit = nameLimit(m_folder);
    struct stat old {};
    const bool exists = ::fstatat(m_folder, m_name.constData(), &old, 0) == 0 && S_ISREG(old.st_mode);
    if (exists && ::faccessat(m_folder, m_name.constData(), W_OK, 0) != 0) {
        const int error = errno;
        discard();
        raiseFailure(rtPermissionDenied, m_path, systemText(error), QFileDevice::OpenError, m_source);
    }
    if (exists && old.st_nlink > 1 && links == Links::Refuse) refuseOtherNames(old);
    removeLeftovers(m_folder, m_name, m_limit);
    createTemporary();
    if (exists) keepOwnerAndGroup(old);
    m_buffer.reserve(kBlock);
}

namespace {
QString namesText(const QStringList& others, qint64 elsewhere) {
    QString names;
    if (!others.isEmpty())
        names = (others.size() == 1 ? QStringLiteral("the name ") : QStringLiteral("the names ")) +
                others.join(QStringLiteral(", "));
    if (elsewhere > 0)
        names += (names.isEmpty() ? QString() : QStringLiteral(" and ")) +
                 (elsewhere == 1 ? QStringLiteral("1 name") : QStringLiteral("%1 names").arg(elsewhere)) +
                 QStringLiteral(" in other folders");
    return names;
}
} // namespace

QString FileWriter::otherNamesText(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(replacedFile(path)).constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_nlink < 2)
        return QString();
    const QStringList others = otherNames(path);
    return namesText(others, qint64(file.st_nlink) - 1 - others.size());
}

void FileWriter::refuseOtherNames(const struct stat& target) {
    const QStringList others = otherNames(m_target);
    const qint64 elsewhere = qint64(target.st_nlink) - 1 - others.size();
    const QString names = namesText(others, elsewhere);
    const QString theOthers =
        others.size() + elsewhere == 1 ? QStringLiteral("the other name") : QStringLiteral("the other names");
    discard();
    throw ErrorInfo(rtPermissionDenied,
                    runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                        QStringLiteral(" cannot be saved in place, because the same file also has ") + names +
                        QStringLiteral(" (a hard link): a save would give ") + m_path +
                        QStringLiteral(" a new file and leave the old text under ") + theOthers + kUnchanged +
                        QStringLiteral(". Save it under another name, or remove ") + theOthers +
                        QStringLiteral(" first."),
                    m_source);
}

void FileWriter::createTemporary() {
    const int flags = O_WRONLY | O_CLOEXEC;
    if (gUnnamed.load()) {
        // Unnamed, where the file system has such files: a save cut off
        // leaves nothing. Only where it can be given its name at the end.
        m_fd = ::openat(m_folder, ".", O_TMPFILE | flags, 0666);
        if (m_fd >= 0 && ::access(("/proc/self/fd/" + QByteArray::number(m_fd)).constData(), F_OK) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    int error = 0;
    if (m_fd < 0) {
        const QByteArray stem = fittedStem(m_name, kTemporaryTail, m_limit);
        for (int i = 0; i < 100 && m_fd < 0; ++i) {
            const QByteArray name = temporaryName(stem);
            m_fd = ::openat(m_folder, name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            error = errno;
            if (m_fd >= 0)
                m_temporary = name;
            else if (error != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        discard();
        raiseFailure(rtPermissionDenied, m_path, systemText(error),
                     error == ENOSPC || error == EDQUOT ? QFileDevice::ResourceError : QFileDevice::OpenError,
                     m_source);
    }
    // Held while the writer lives: the next save of the file removes a copy
    // only when nobody holds it.
    (void)::flock(m_fd, LOCK_EX | LOCK_NB);
}

void FileWriter::keepOwnerAndGroup(const struct stat& old) {
    struct stat made {};
    const int fd = m_fd;
    if (::fstat(fd, &made) != 0) return;
    const mode_t mode = old.st_mode & 07777;
    bool changed = (made.st_mode & 07777) != mode;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        changed = true;
        // Only root may give a file away; anyone may give it a group of
        // their own. The owner stays the saver's where the first fails.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && made.st_gid != old.st_gid &&
            ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            const int error = errno;
            // A group that is given no more than everyone else takes
            // nothing from anybody when it changes.
            const mode_t group = (old.st_mode >> 3) & 7;
            const mode_t others = old.st_mode & 7;
            if ((group & ~others) != 0) {
                discard();
                throw ErrorInfo(rtPermissionDenied,
                                runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                                    QStringLiteral(" cannot be saved without taking it out of its group ") +
                                    groupName(old.st_gid) + QStringLiteral(" (") + systemText(error) +
                                    QStringLiteral("), and the group's members would lose their access to it") +
                                    kUnchanged + QLatin1Char('.'),
                                m_source);
            }
        }
    }
    // A change of owner takes the set-id bits away; a file system without
    // modes (FAT) refuses nothing that matters here.
    if (changed) (void)::fchmod(fd, mode);
}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::isDiskFull(qint32 number) { return number == rtDiskFull; }

void FileWriter::write(QStringView text) {
    try {
        Cp1252::appendOrRaise(text, m_buffer, m_source);
    } catch (...) {
        cancel();
        throw;
    }
    m_size += text.size();
    if (m_buffer.size() >= kBlock) flush();
}

void FileWriter::writeLine(QStringView text) {
    write(text);
    m_buffer += "\r\n";
    m_size += 2;
    if (m_buffer.size() >= kBlock) flush();
}

void FileWriter::writeBytes(QByteArrayView bytes) {
    if (bytes.size() >= kBlock) {
        flush();
        writeAll(bytes.data(), bytes.size());
    } else {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kBlock) flush();
    }
    m_size += bytes.size();
}

void FileWriter::flush() {
    if (m_done) raiseRuntimeError(rtPathFileAccessError, m_source, m_path + QStringLiteral(" (already closed)"));
    if (m_buffer.isEmpty()) return;
    writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
}

void FileWriter::writeAll(const char* data, qint64 size) {
    // A write that meets a full disk part way writes what fits and reports
    // no error; the next one, for the rest, finds none left and says so.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) failed(errno);
        if (written == 0) failed(EIO);
        data += written;
        size -= written;
        m_written += written;
    }
    if (m_written - m_started >= kStartEvery && m_canStart) startWriting();
    if (m_lock) m_lock->keepFresh();
}

void FileWriter::startWriting() {
    const int fd = m_fd;
    if (fd < 0) return;
    int rc;
    do rc = gStart.load()(fd, m_started, m_written - m_started);
    while (rc != 0 && errno == EINTR);
    m_started = m_written;
    if (rc == 0) return;
    // A file system that cannot start the writing leaves it all to the sync.
    if (cannotSync(errno) || errno == ESPIPE) {
        m_canStart = false;
        return;
    }
    syncFailed(errno);
}

bool FileWriter::commit(const Check& beforeReplacing) {
    flush();
    settle();
    if (beforeReplacing) {
        bool replace = false;
        try {
            replace = beforeReplacing();
        } catch (...) {
            discard();
            throw;
        }
        if (!replace) {
            discard();
            return false;
        }
    }
    putInPlace();
    m_done = true;
    // The data's sync and a close were checked before the replacement.
    ::close(m_fd);
    m_fd = -1;
    syncFolder();
    // Let go only now: the next copy's check sees the file in place.
    discard();
    return true;
}

void FileWriter::putInPlace() {
    if (m_temporary.isEmpty()) {
        // A rename takes only a named file: the unnamed copy gets its name
        // beside the file now, for the moment until the rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const QByteArray stem = fittedStem(m_name, kTemporaryTail, m_limit);
        for (int i = 0; i < 100 && m_temporary.isEmpty(); ++i) {
            const QByteArray name = temporaryName(stem);
            if (::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_temporary = name;
            else if (errno != EEXIST)
                failed(errno);
        }
        if (m_temporary.isEmpty()) failed(EEXIST);
    }
    if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) != 0) failed(errno);
    m_temporary.clear();
}

void FileWriter::syncFolder() {
    // Until the folder is on the disk, a power cut can bring the old file
    // back under the name. The rename is done: the old file is gone.
    int rc;
    do rc = gFolderSync.load()(m_folder);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || cannotSync(errno)) return;
    const int error = errno;
    discard();
    const RuntimeError number = error == ENOSPC || error == EDQUOT ? rtDiskFull : rtPathFileAccessError;
    throw ErrorInfo(number,
                    runtimeErrorText(number) + QStringLiteral(": ") + m_path + QStringLiteral(" (") +
                        systemText(error) +
                        QStringLiteral("); the new file is in the file's place, but it may not be on the disk yet."),
                    m_source);
}

void FileWriter::settle() {
    // An error that a network share or a full quota tells only at the sync
    // or the close must come before the old file is gone: the data is
    // synced here, before the rename, and checked.
    const int fd = m_fd;
    if (fd < 0) return;
    int error = 0;
    int rc;
    do rc = gSync.load()(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && !cannotSync(errno)) error = errno;
    if (error == 0) {
        // Closing a second handle of the file runs the file system's flush,
        // as the last close will, and hears what it says.
        const int copy = ::dup(fd);
        if (copy < 0 || (::close(copy) != 0 && errno != EINTR)) error = errno;
    }
    if (error == 0) return;
    syncFailed(error);
}

void FileWriter::syncFailed(int error) {
    discard();
    raiseFailure(rtPathFileAccessError, m_path, QString::fromLocal8Bit(std::strerror(error)), QFileDevice::WriteError,
                 m_source);
}

void FileWriter::cancel() { discard(); }

void FileWriter::discard() {
    if (!m_done) {
        m_done = true;
        // Removed while the writer still holds it.
        if (!m_temporary.isEmpty()) ::unlinkat(m_folder, m_temporary.constData(), 0);
        m_temporary.clear();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    if (m_folder >= 0) ::close(m_folder);
    m_folder = -1;
    m_buffer.clear();
    m_lock = nullptr;
    m_ownLock.reset();
}

void FileWriter::failed(int error) {
    discard();
    raiseFailure(rtPathFileAccessError, m_path, systemText(error),
                 error == ENOSPC || error == EDQUOT ? QFileDevice::ResourceError : QFileDevice::WriteError, m_source);
}

} // namespace Vezedad
