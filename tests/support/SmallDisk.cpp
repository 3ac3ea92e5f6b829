/*
 * Reruns the test program in a private mount namespace where a tmpfs of size 2m is mounted on a
 * folder under the test root. It gives tests tools for that folder: emptying it, filling it to a
 * chosen free space, and making folders read-only by bind mounts or by permissions. The path
 * reaches the rerun through the kVariable environment variable, and folder() returns it only while
 * it really is a tmpfs; clear, fill and unfill act on folder(). reason() keeps the cause when
 * there is no such folder.
 */
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace TestSupport::SmallDisk {

namespace {

const char* const kVariable = "ZIDIVO_SMALL_DISK";
constexpr long kTmpfsMagic = 0x01021994;
constexpr qint64 kPage = 4096;

QString& reason() {
    static QString text = QStringLiteral("the program was not started through SmallDisk::rerunOnIt");
    return text;
}

bool isTmpfs(const QString& path) {
    struct statfs info {};
    return ::statfs(QFile::encodeName(path).constData(), &info) == 0 && long(info.f_type) == kTmpfsMagic;
}

} // namespace

int rerunOnIt(int argc, char** argv) {
    // The rerun child lands here. Returning -1 lets main go on with the tests; a path that is no
    // tmpfs leaves folder() empty with the cause recorded.
    if (qEnvironmentVariableIsSet(kVariable)) {
        if (!isTmpfs(folder())) reason() = QStringLiteral("%1 is no tmpfs").arg(qEnvironmentVariable(kVariable));
        return -1;
    }
    const std::string dir = (root() + QStringLiteral("/small-disk")).toStdString();
    QDir().mkpath(QString::fromStdString(dir));
    const std::string mount = "mount -t tmpfs -o size=2m none \"$1\"";
    // Without root a user namespace grants the mount; root (as in CI) may
    // be refused one by its container and mounts in a plain namespace.
    for (const char* flags : {"-rm", "-m"}) {
        // A quiet trial mount in a throwaway namespace comes first, so a refused flag is found
        // before the tests run. Among sh -c's arguments, sh becomes $0 and dir $1.
        if (runAndWait({"unshare", flags, "sh", "-c", mount, "sh", dir}, true) != 0) continue;
        // The real run mounts, then shift drops dir so that "$@" is the program and its arguments.
        // exec makes the program's exit code the one returned.
        std::vector<std::string> args{"unshare", flags, "sh",         "-c", mount + " && shift && exec \"$@\"",
                                      "sh",      dir,   programPath()};
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        ::setenv(kVariable, dir.c_str(), 1);
        const int code = runAndWait(args);
        ::unsetenv(kVariable);
        return code;
    }
    reason() = QStringLiteral("no private tmpfs can be mounted here: neither `unshare -rm` (user namespaces) nor, "
                              "as root, `unshare -m` is allowed");
    return -1;
}

QString folder() {
    const QString dir = qEnvironmentVariable(kVariable);
    return !dir.isEmpty() && isTmpfs(dir) ? dir : QString();
}

QString unavailable() { return folder().isEmpty() ? reason() : QString(); }

void clear() {
    const QString dir = folder();
    if (dir.isEmpty()) return;
    for (const QFileInfo& entry :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// Writes until the disk refuses more, in shrinking pieces of 64 KiB, then a page, then single
// bytes, so the disk ends full to the byte. It then cuts the file back to whole pages, leaving
// room rounded up to pages free. For room 10000 that is 3 pages: if 2,000,000 bytes were written,
// that is 488 whole pages, truncated to 485 pages, or 1,986,560 bytes.
void fill(qint64 room) {
    const QByteArray path = QFile::encodeName(folder() + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const std::string block(64 * 1024, 'x');
    qint64 size = 0;
    for (size_t piece : {block.size(), size_t(kPage), size_t(1)}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), piece);
            if (n <= 0) break;
            size += n;
        }
    }
    if (room > 0) {
        const qint64 pages = (room + kPage - 1) / kPage;
        // qMax keeps the length at zero when room asks for more than was written.
        const int truncated = ::ftruncate(fd, qMax<qint64>(0, size / kPage - pages) * kPage);
        Q_UNUSED(truncated);
    }
    ::close(fd);
}

void unfill() { QFile::remove(folder() + QStringLiteral("/.filler")); }

bool freeze(const QString& dir, const QString& writableFile, QString* why) {
    const QByteArray d = QFile::encodeName(dir), f = QFile::encodeName(writableFile);
    // A bind mount takes its flags from the mount it is made from, so the
    // file is made writable again after it is bound.
    const bool done = ::mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                      ::mount(nullptr, d.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
                      (f.isEmpty() || (::mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                                       ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0));
    // why takes errno before thaw runs, and thaw detaches whatever part of the mounts was made.
    if (!done) {
        if (why) *why = QStringLiteral("no read-only mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        thaw(dir, writableFile);
    }
    return done;
}

void thaw(const QString& dir, const QString& writableFile) {
    // The file's bind mount lies inside the folder's, so it goes first; MNT_DETACH lets a busy
    // mount go lazily.
    if (!writableFile.isEmpty()) ::umount2(QFile::encodeName(writableFile).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

bool writeProtect(const QString& dir, QString* why) {
    // For a user who is not root, taking away every write bit (mode 0555) is enough, and no mount
    // is needed.
    if (::geteuid() != 0) {
        const bool done =
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (!done && why) *why = QStringLiteral("the permissions of %1 cannot be changed").arg(dir);
        return done;
    }
    // Never a mount that the rest of the machine would see.
    if (folder().isEmpty()) {
        if (why) *why = unavailable();
        return false;
    }
    return freeze(dir, QString(), why);
}

void unprotect(const QString& dir) {
    if (::geteuid() == 0 && !folder().isEmpty()) thaw(dir, QString());
}

} // namespace TestSupport::SmallDisk
