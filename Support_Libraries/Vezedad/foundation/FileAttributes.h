#pragma once
// A file's extended attributes (its access list among them) as Linux reads
// them: what the writer's Linux path gives a new copy, and what its portable
// path, built on Linux, looks at to name what it cannot keep
// (FilePlatform.h). Not part of the library's interface.
#include <QByteArray>
#include <QList>

#include <cerrno>
#include <optional>
#include <sys/types.h>
#include <sys/xattr.h>

namespace Vezedad::FilePlatform {

inline constexpr char kAccessList[] = "system.posix_acl_access";

// The names of a file's extended attributes; empty when it has none or
// the file system keeps none.
inline QList<QByteArray> attributeNames(const QByteArray& path, int fd) {
    for (int tries = 0; tries < 5; ++tries) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.constData(), nullptr, 0);
        if (size <= 0) return {};
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, names.data(), size_t(size))
                                    : ::llistxattr(path.constData(), names.data(), size_t(size));
        if (got < 0 && errno == ERANGE) continue; // one was added meanwhile
        if (got <= 0) return {};
        QList<QByteArray> list = names.left(got).split('\0');
        list.removeAll(QByteArray());
        return list;
    }
    return {};
}

// An attribute's value; nullopt (errno set) when it cannot be read.
inline std::optional<QByteArray> attribute(const QByteArray& path, int fd, const QByteArray& name) {
    for (int tries = 0; tries < 5; ++tries) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.constData(), nullptr, 0)
                                     : ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0) return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.constData(), value.data(), size_t(size))
                                    : ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(size));
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.truncate(got);
        return value;
    }
    errno = ERANGE;
    return std::nullopt;
}

} // namespace Vezedad::FilePlatform
