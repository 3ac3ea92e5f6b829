// The save's steps with standard C++ and Qt alone (see FilePlatform.h).
// Where neither has a call for a step, the comment says what each system's
// own call is; the step is then left to what the file system does itself.
// One look goes past them where the system has it: at a file's extended
// attributes and access list, which this path cannot keep and so must see
// to refuse the save rather than drop them (NewCopy::keepAttributes).
#include "Vezedad/foundation/FilePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#if defined(__linux__)
#include "Vezedad/foundation/FileAttributes.h"
#endif

namespace Vezedad::FilePlatform {

struct LockFile::State {
    QFile file;
    // The name it was made under here.
    QByteArray name;
};

struct NewCopy::State {
    QFile file;
};

namespace {

std::filesystem::path pathOf(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

QString join(const QString& folder, const QByteArray& name) {
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

// errno's number for a failure the standard library reports.
Failure fromErrorCode(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    const int code = condition.category() == std::generic_category() ? condition.value() : EIO;
    return Failure{code != 0 ? code : EIO, QString::fromStdString(error.message())};
}

// errno's number for a failure Qt reports, with Qt's text (the system's
// own reason on every system).
Failure fromFile(const QFileDevice& file) {
    int code = EIO;
    switch (file.error()) {
    case QFileDevice::ResourceError: code = ENOSPC; break;
    case QFileDevice::PermissionsError: code = EACCES; break;
    default: break;
    }
    return Failure{code, file.errorString()};
}

quint32 modeOf(QFileDevice::Permissions permissions) {
    quint32 mode = 0;
    const struct {
        QFileDevice::Permission permission;
        quint32 bit;
    } bits[] = {{QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
                {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
                {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto& bit : bits)
        if (permissions.testFlag(bit.permission)) mode |= bit.bit;
    return mode;
}

QFileDevice::Permissions permissionsOf(quint32 mode) {
    QFileDevice::Permissions permissions;
    const struct {
        quint32 bit;
        QFileDevice::Permissions permission;
    } bits[] = {{0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
                {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
                {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser},
                {040, QFileDevice::ReadGroup},
                {020, QFileDevice::WriteGroup},
                {010, QFileDevice::ExeGroup},
                {04, QFileDevice::ReadOther},
                {02, QFileDevice::WriteOther},
                {01, QFileDevice::ExeOther}};
    for (const auto& bit : bits)
        if (mode & bit.bit) permissions |= bit.permission;
    return permissions;
}

Entry entryOf(const QString& path) {
    const QFileInfo info(path);
    Entry entry;
    std::error_code error;
    if (info.isSymLink()) {
        entry.kind = Entry::Kind::Link;
    } else if (!info.exists()) {
        return entry;
    } else if (info.isFile()) {
        entry.kind = Entry::Kind::File;
    } else if (info.isDir()) {
        entry.kind = Entry::Kind::Folder;
    } else {
        const auto type = std::filesystem::symlink_status(pathOf(path), error).type();
        entry.kind = type == std::filesystem::file_type::fifo ? Entry::Kind::Fifo : Entry::Kind::Other;
    }
    const auto names = std::filesystem::hard_link_count(pathOf(path), error);
    entry.names = error ? 1 : qint64(names);
    entry.mode = modeOf(info.permissions());
    // Where the system has no owner numbers (Windows) Qt says -2 for both:
    // nothing then differs between the old file and the new copy.
    entry.owner = info.ownerId();
    entry.group = info.groupId();
    return entry;
}

} // namespace

// ---- the folder ---------------------------------------------------------------

std::unique_ptr<Folder> Folder::open(const QString& path, Failure& failure) {
    const QFileInfo info(path);
    if (!info.isDir()) {
        failure = Failure{info.exists() ? ENOTDIR : ENOENT, QString()};
        return nullptr;
    }
    std::unique_ptr<Folder> folder(new Folder);
    folder->m_path = path;
    return folder;
}

Folder::~Folder() = default;

// POSIX: pathconf(_PC_NAME_MAX); Windows: GetVolumeInformationW's
// maximum component length. Both are 255 on nearly every disk.
long Folder::nameLimit() const { return 255; }

Entry Folder::entry(const QByteArray& name) const { return entryOf(join(m_path, name)); }

Failure Folder::mayWrite(const QByteArray& name) const {
    if (QFileInfo(join(m_path, name)).isWritable()) return {};
    return Failure{EACCES, QString()};
}

QList<QByteArray> Folder::names() const {
    QList<QByteArray> names;
    for (const QString& name :
         QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << QFile::encodeName(name);
    return names;
}

bool Folder::same(const QByteArray& name, const QByteArray& other) const {
    std::error_code error;
    return std::filesystem::equivalent(pathOf(join(m_path, name)), pathOf(join(m_path, other)), error) && !error;
}

// std::filesystem::rename replaces what the new name names in one step:
// rename(2) on POSIX, MoveFileExW with MOVEFILE_REPLACE_EXISTING on
// Windows (where the new copy must be closed first, as it is here).
Failure Folder::rename(const QByteArray& from, const QByteArray& to) const {
    std::error_code error;
    std::filesystem::rename(pathOf(join(m_path, from)), pathOf(join(m_path, to)), error);
    return error ? fromErrorCode(error) : Failure();
}

// Neither has a file's identity to compare before the removal; the name is
// removed as it is. (POSIX: compare fstatat's st_dev and st_ino; Windows:
// open the file and set FileDispositionInfo on that very handle.)
Failure Folder::remove(const QByteArray& name, const FileId&) const {
    std::error_code error;
    if (std::filesystem::remove(pathOf(join(m_path, name)), error)) return {};
    return error ? fromErrorCode(error) : Failure{ENOENT, QString()};
}

// ---- the new copy -------------------------------------------------------------

// Neither has an unnamed file that can be given a name later (Linux:
// O_TMPFILE and linkat): every new copy is named from the start.
std::unique_ptr<NewCopy> NewCopy::createUnnamed(const Folder&) { return nullptr; }

std::unique_ptr<NewCopy> NewCopy::create(const Folder& folder, const QByteArray& name, Failure& failure) {
    std::unique_ptr<NewCopy> copy(new NewCopy);
    copy->d = std::make_unique<State>();
    const QString path = join(folder.path(), name);
    copy->d->file.setFileName(path);
    if (copy->d->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return copy;
    const QFileInfo there(path);
    failure = there.exists() || there.isSymLink() ? Failure{EEXIST, QString()} : fromFile(copy->d->file);
    return nullptr;
}

std::unique_ptr<NewCopy> NewCopy::openLeftover(const Folder& folder, const QByteArray& name) {
    const QString path = join(folder.path(), name);
    if (QFileInfo(path).isSymLink()) return nullptr;
    std::unique_ptr<NewCopy> copy(new NewCopy);
    copy->d = std::make_unique<State>();
    copy->d->file.setFileName(path);
    if (!copy->d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
    return copy;
}

NewCopy::~NewCopy() { close(); }

Failure NewCopy::write(const char* data, qint64 size) {
    while (size > 0) {
        const qint64 written = d->file.write(data, size);
        if (written < 0) return fromFile(d->file);
        if (written == 0) return Failure{EIO, QString()};
        data += written;
        size -= written;
    }
    return {};
}

Failure NewCopy::writeAt(const char* data, qint64 size, qint64 offset) {
    const qint64 end = d->file.pos();
    if (!d->file.seek(offset)) return fromFile(d->file);
    const Failure failure = write(data, size);
    if (!d->file.seek(end) && !failure) return fromFile(d->file);
    return failure;
}

Failure NewCopy::truncate(qint64 size) { return d->file.resize(size) ? Failure() : fromFile(d->file); }

qint64 NewCopy::size() const { return d->file.size(); }

QByteArray NewCopy::readAt(qint64 offset, qint64 size) const {
    if (!d->file.seek(offset)) return QByteArray();
    return d->file.read(size);
}

// Qt has no second handle of an open file to close; the close that counts
// is the one before the rename, which is checked (Windows: FlushFileBuffers
// says what the file system failed; POSIX: close of a dup).
Failure NewCopy::closeCheck() { return {}; }

Failure NewCopy::link(const QByteArray&) { return Failure{ENOSYS, QString()}; }

Failure NewCopy::close() {
    if (!d || !d->file.isOpen()) return {};
    d->file.close();
    return d->file.error() == QFileDevice::NoError ? Failure() : fromFile(d->file);
}

// Neither has the system's lock on a file (POSIX: flock; Windows:
// LockFileEx, or a handle opened without FILE_SHARE_DELETE, as Qt's is,
// which no other copy can remove while its writer lives). Leftovers are
// looked at only under the lock of the file they were to replace, which
// every live copy's save of that file holds: one found then has no writer.
// Should one still be written, its writer's rename fails and is told.
void NewCopy::hold() {}
bool NewCopy::isFree() const { return true; }

Entry NewCopy::entry() const { return entryOf(d->file.fileName()); }

int NewCopy::handle() const { return d && d->file.isOpen() ? d->file.handle() : -1; }

// Qt has no call that gives a file an owner or a group (POSIX: fchown;
// Windows: the owner and group of its security descriptor,
// SetSecurityInfo).
Failure NewCopy::giveOwnerAndGroup(quint32, quint32) {
    return Failure{ENOTSUP, QStringLiteral("this build of the program cannot give a file an owner or a group")};
}

void NewCopy::setMode(quint32 mode) { (void)d->file.setPermissions(permissionsOf(mode)); }

// Neither has extended attributes or access lists. The other systems'
// calls: Linux and the BSDs, listxattr/getxattr/setxattr (the access list
// is system.posix_acl_access among them); macOS, fcopyfile with
// COPYFILE_ACL | COPYFILE_XATTR; Windows, GetSecurityInfo/SetSecurityInfo
// for the access list and the alternate data streams, or ReplaceFileW,
// which keeps both. Here the new copy gets the old file's mode alone.
//
// Looking is not keeping, and what is not kept must not go without a word:
// where the system shows them, the names and values of a file's attributes
// are read (Linux: llistxattr and lgetxattr; macOS would read them with
// listxattr and getxattr with XATTR_NOFOLLOW; Windows, an access list of the
// file's own with GetSecurityInfo, and its streams with FindFirstStreamW).
// A file that has any is not replaced: the save is refused, naming them,
// and a mode is never given whose group bits are an access list's mask.
namespace {
#if !defined(__linux__)
constexpr char kAccessList[] = "system.posix_acl_access";
#endif

QList<QByteArray> attributesOf(const QString& path) {
#if defined(__linux__)
    return attributeNames(QFile::encodeName(path), -1);
#else
    (void)path;
    return {};
#endif
}

std::optional<QByteArray> attributeOf(const QString& path, const QByteArray& name) {
#if defined(__linux__)
    return attribute(QFile::encodeName(path), -1, name);
#else
    (void)path;
    (void)name;
    return std::nullopt;
#endif
}
} // namespace

Failure NewCopy::keepAttributes(const Folder& folder, const QByteArray& oldName, QString& notKept) {
    const QString old = join(folder.path(), oldName);
    const QString made = d->file.fileName();
    const QList<QByteArray> names = attributesOf(old);
    QStringList lost;
    for (const QByteArray& name : names) {
        // A folder's default list is no file's.
        if (name == "system.posix_acl_default") continue;
        // Given by the system already (a label).
        const std::optional<QByteArray> value = attributeOf(old, name);
        const std::optional<QByteArray> has = attributeOf(made, name);
        if (value && has && *has == *value) continue;
        lost << QString::fromUtf8(name);
    }
    // The folder's default access list gives the new copy one that the
    // file did not have, and this path cannot take it away.
    if (!names.contains(kAccessList) && attributeOf(made, kAccessList))
        lost << QStringLiteral("the file's own permissions (the folder gives new files an access list)");
    notKept = lost.join(QStringLiteral(", "));
    if (lost.isEmpty()) return {};
    return Failure{ENOTSUP,
                   QStringLiteral("this build of the program cannot give a file an access list or other extended "
                                  "attributes")};
}

// ---- the lock file ------------------------------------------------------------

std::unique_ptr<LockFile> LockFile::create(const QByteArray& path, quint32 mode, Failure& failure) {
    std::unique_ptr<LockFile> lock(new LockFile);
    lock->d = std::make_unique<State>();
    const QString name = QFile::decodeName(path);
    lock->d->file.setFileName(name);
    if (!lock->d->file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const QFileInfo there(name);
        failure = there.exists() || there.isSymLink() ? Failure{EEXIST, QString()} : fromFile(lock->d->file);
        return nullptr;
    }
    (void)lock->d->file.setPermissions(permissionsOf(mode));
    lock->d->name = path;
    return lock;
}

std::unique_ptr<LockFile> LockFile::open(const QByteArray& path, Failure& failure) {
    const QString name = QFile::decodeName(path);
    const QFileInfo there(name);
    if (there.isSymLink()) {
        failure = Failure{ELOOP, QString()};
        return nullptr;
    }
    if (!there.exists() || there.isDir()) {
        failure = Failure{there.isDir() ? EISDIR : ENOENT, QString()};
        return nullptr;
    }
    std::unique_ptr<LockFile> lock(new LockFile);
    lock->d = std::make_unique<State>();
    lock->d->file.setFileName(name);
    if (lock->d->file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered) ||
        lock->d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return lock;
    failure = QFileInfo::exists(name) ? Failure{EACCES, lock->d->file.errorString()} : Failure{ENOENT, QString()};
    return nullptr;
}

LockFile::~LockFile() = default;

// Neither has the system's lock on an open file, which the system lets go
// when its holder ends however it ends (POSIX: flock, or fcntl F_SETLK on
// a share; Windows: LockFileEx with LOCKFILE_EXCLUSIVE_LOCK |
// LOCKFILE_FAIL_IMMEDIATELY). Without it nothing here can prove that a
// lock's holder is gone, and so no lock that another copy made is ever
// taken: the save is refused, naming the lock and its holder.
LockFile::Hold LockFile::tryHold(Failure& failure) {
    failure = Failure{ENOLCK, QStringLiteral("this build of the program has no system lock on a file")};
    return Hold::Unsupported;
}

// Where this path is run nothing is known of the file system's lock: it
// has none to use.
LockFile::Reach LockFile::reach() const { return {}; }

// Qt names the owner of a file, not of a number: the lock file this copy
// made is its own (POSIX: getpwuid_r of geteuid; Windows: GetTokenInformation
// and LookupAccountSidW).
QString LockFile::makerName() const {
    const QFileInfo info(d->file.fileName());
    const QString number = QString::number(info.ownerId());
    const QString name = info.owner();
    return name.isEmpty() ? number : name + QStringLiteral(" (") + number + QLatin1Char(')');
}

QByteArray LockFile::readStart(qint64 size) const {
    QFile& file = d->file;
    if (!file.seek(0)) return QByteArray();
    return file.read(size);
}

Failure LockFile::writeAt(qint64 offset, const QByteArray& text) {
    QFile& file = d->file;
    if (!file.seek(offset) || file.write(text) != text.size() || !file.flush()) return fromFile(file);
    return {};
}

// Qt gives a file its permission bits but no group (POSIX: fchown).
Failure LockFile::giveGroupAndMode(quint32, quint32 mode) {
    return d->file.setPermissions(permissionsOf(mode)) ? Failure() : fromFile(d->file);
}

Entry LockFile::entry() const { return entryOf(d->file.fileName()); }

// Neither has a file's identity (POSIX: fstat's st_dev and st_ino against
// lstat's; Windows: GetFileInformationByHandle's volume and file index).
// The name stands for the file: this path removes no lock file but the
// ones it made itself, and none that another copy made.
bool LockFile::isAt(const QByteArray& path) const {
    return !d->name.isEmpty() && d->name == path && QFileInfo(QFile::decodeName(path)).isFile();
}

Failure removeName(const QByteArray& path) {
    std::error_code error;
    if (std::filesystem::remove(pathOf(QFile::decodeName(path)), error)) return {};
    return error ? fromErrorCode(error) : Failure{ENOENT, QString()};
}

// std::filesystem::rename: rename(2) on POSIX, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows.
Failure moveAside(const QByteArray& from, const QByteArray& to) {
    std::error_code error;
    std::filesystem::rename(pathOf(QFile::decodeName(from)), pathOf(QFile::decodeName(to)), error);
    return error ? fromErrorCode(error) : Failure();
}

// Neither renames only where the new name is free (Linux: renameat2 with
// RENAME_NOREPLACE; Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING);
// a second name is never put over another (link(2), CreateHardLinkW). This
// path proves no holder gone, so it never moves another copy's lock aside.
Failure putBack(const QByteArray& from, const QByteArray& to) {
    std::error_code error;
    std::filesystem::create_hard_link(pathOf(QFile::decodeName(from)), pathOf(QFile::decodeName(to)), error);
    if (error) return fromErrorCode(error);
    std::filesystem::remove(pathOf(QFile::decodeName(from)), error);
    return {};
}

Entry entryAt(const QByteArray& path, bool follow) {
    const QString name = QFile::decodeName(path);
    if (follow) {
        const QString target = QFileInfo(name).canonicalFilePath();
        return target.isEmpty() ? Entry() : entryOf(target);
    }
    return entryOf(name);
}

QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    for (const QString& name : QDir(QFile::decodeName(folder))
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << QFile::encodeName(name);
    return names;
}

// Qt has no call for the user a process acts as (POSIX: geteuid and
// getpwuid_r; Windows: GetTokenInformation's TokenUser and
// LookupAccountSidW); the user's name is taken from the environment.
quint32 currentUser() { return quint32(-2); }

QString userName(quint32 user) {
    // Qt's number for a system without owner numbers says nothing.
    if (user != currentUser()) return QString::number(user);
    return qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
}

// Only POSIX systems fork, and there pthread_atfork is the call; Windows
// has no fork. Here nothing is run in a child.
void atForkInChild(void (*)()) {}

bool hasSystemLock() { return false; }

// Qt tells neither a process's namespace nor its start (Linux:
// /proc/self/ns/pid and /proc/PID/stat, with kill(pid, 0); the BSDs and
// macOS: sysctl KERN_PROC_PID's start time; Windows: OpenProcess and
// GetProcessTimes), so nothing proves here that a lock's holder is gone.
ProcessFacts ownProcess() { return {}; }
Process processState(qint64, const QByteArray&) { return Process::Unknown; }

// ---- the steps neither has a call for -----------------------------------------

// The sync of a file's data before it takes the old one's place: Linux
// fdatasync, other POSIX systems fsync, macOS fcntl(F_FULLFSYNC), Windows
// FlushFileBuffers. Qt's flush empties its own buffer only.
int dataSync(int) { return 0; }

// The start of the disk's writing of what was written so far, not waited
// for (Linux: sync_file_range): elsewhere the final sync does it all.
int startWrite(int, qint64, qint64) { return 0; }

// The sync of the folder once the new name is in it: POSIX fsync of the
// folder; Windows needs none when the rename is made with
// MOVEFILE_WRITE_THROUGH.
int folderSync(int) { return 0; }

QString refusal(const QString& path, bool write) {
    const QFileInfo info(path);
    if (!info.exists()) return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (write && !info.isWritable()) return QString::fromLocal8Bit(std::strerror(EACCES));
    return QString();
}

// Qt names the group of a file, not of a number (POSIX: getgrgid_r;
// Windows: LookupAccountSidW).
QString groupName(quint32 group) { return QString::number(group); }

} // namespace Vezedad::FilePlatform
