/*
 * Provides the runtime's file-system services on top of Qt, std::filesystem and, on Unix, POSIX
 * calls. Path pieces are cut from the text alone at '/'. Folder creation, deletion, listings and
 * opening look at the disk, and their failures go through raise with the runtime's numbers and
 * kSource as the source. A TextStream for reading holds the whole file from the start, read
 * through OpenForReading, and ReportFile's Decision tells how each of its lines decodes. A
 * TextStream for writing gathers Windows-1252 bytes in memory and hands them to a FileWriter only
 * at Close; both listings sort with listedBefore.
 */
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/reportfile/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Vezedad {

namespace {
const QString kSource = QStringLiteral("FileSystemObject");

[[noreturn]] void raise(RuntimeError number, const QString& detail) { raiseRuntimeError(number, kSource, detail); }

// std::filesystem gets the same bytes Qt would use for the name: wide text on Windows, and QFile's
// encoding of the name elsewhere.
std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A path that exists but is no regular file, after links: what it is.
QString notAFile(const QFileInfo& info) {
    return info.isDir() ? QStringLiteral(" is a folder, not a file") : QStringLiteral(" is not a regular file");
}

// A name as the disk holds it, readable whatever its bytes: what is not
// UTF-8 shows as \xHH, and a backslash as \\ so that no name reads as another.
QString visibleName(QByteArrayView bytes) {
    // Example: the bytes 61 C3 A9 FF 5C give "a", then "é" from a two-byte sequence that
    // round-trips, then "\xFF" because FF starts no sequence, then "\\".
    QString name;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80) {
            name += lead == '\\' ? QStringLiteral("\\\\") : QString(QLatin1Char(char(lead)));
            ++i;
            continue;
        }
        // These are the only bytes that can start a UTF-8 sequence, with its length; a byte from
        // 80 to C1, or F5 and above, gets length 0 and is escaped alone.
        const qsizetype length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArrayView piece = bytes.sliced(i, length);
            const QString character = QString::fromUtf8(piece);
            // The round trip rejects malformed sequences. With C3 41, decoding yields a
            // replacement character that does not encode back to those bytes, so only C3 is
            // escaped, and 41 is read next as "A".
            if (character.toUtf8() == piece) {
                name += character;
                i += length;
                continue;
            }
        }
        name += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        ++i;
    }
    return name;
}

// Opening goes through OpenForReading, so a missing file, a folder or a FIFO raises before
// anything is read. A short read raises 75 with Qt's reason instead of returning part of the file.
QByteArray readWhole(const FileSystemObject& fso, const QString& path) {
    QFile file;
    fso.OpenForReading(file, path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raise(rtPathFileAccessError, path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
    return bytes;
}

// A whole file's text, its marks dropped, each line as it reads.
QString textOf(QByteArrayView bytes, const QString& path) {
    // A UTF-16 file raises here, before any of its bytes are decoded as a single-byte or UTF-8
    // text.
    ReportFile::refuseUtf16(bytes, path);
    return ReportFile::textOf(bytes, ReportFile::decisionOf(bytes));
}
} // namespace

// Defaulted: a writing stream dropped without Close writes nothing, and its gathered bytes are
// lost with it.
TextStream::~TextStream() = default;

// A writing stream always reports its end, so a read loop on it stops at once.
bool TextStream::AtEndOfStream() const { return m_writing || m_pos >= m_data.size(); }

QString TextStream::ReadLine() {
    if (m_writing) raiseRuntimeError(rtPathFileAccessError, kSource, QStringLiteral("Bad file mode: ") + m_path);
    // Reading past the last line raises rtInputPastEndOfFile rather than returning an empty
    // string.
    if (m_pos >= m_data.size()) raiseRuntimeError(rtInputPastEndOfFile, kSource);
    // The splitter starts at m_pos and hands back the next line without its end. Its position,
    // past that line end, becomes the stream's, so the next call continues from there.
    ReportFile::LineSplitter lines(m_data, m_pos);
    QByteArrayView line;
    lines.next(line);
    m_pos = lines.position();
    QString text;
    // The Decision was made once for the whole file; this line is read as that decision says for
    // the kind of bytes the line holds.
    ReportFile::decode(line, text, m_decision->readAs(ReportFile::kindOf(line)));
    return text;
}

QString TextStream::ReadAll() {
    if (m_writing) raiseRuntimeError(rtPathFileAccessError, kSource, QStringLiteral("Bad file mode: ") + m_path);
    const QString all = ReportFile::textOf(m_data, *m_decision, m_pos);
    // After ReadAll the stream is at its end, so AtEndOfStream is true and ReadLine raises.
    m_pos = m_data.size();
    return all;
}

void TextStream::Write(const QString& text) {
    if (!m_writing) raiseRuntimeError(rtPathFileAccessError, kSource, QStringLiteral("Bad file mode: ") + m_path);
    // A character Windows-1252 cannot hold raises here. Nothing reaches the disk until Close.
    m_data += Cp1252::encodeOrRaise(text, kSource);
}

void TextStream::WriteLine(const QString& text) {
    Write(text);
    m_data += "\r\n";
}

// Only the first Close acts. A reading stream just marks itself closed, while a writing stream
// replaces its file with exactly m_data through FileWriter's commit.
void TextStream::Close() {
    if (m_closed) return;
    m_closed = true;
    if (!m_writing) return;
    FileWriter file(m_path, kSource);
    file.writeBytes(m_data);
    file.commit();
}

bool FileSystemObject::FileExists(const QString& path) const {
    QFileInfo info(path);
    // An empty path is never a file. Anything that exists and is not a folder counts, a FIFO or
    // device too, and a link counts by what it leads to.
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool FileSystemObject::FolderExists(const QString& path) const { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Example: ("a/", "/b") gives "a/b", ("a", "b") gives "a/b", and ("a/", "b") gives "a/b". An empty
// side returns the other unchanged.
QString FileSystemObject::BuildPath(const QString& path, const QString& name) const {
    if (path.isEmpty()) return name;
    if (name.isEmpty()) return path;
    const bool left = path.endsWith(QLatin1Char('/'));
    const bool right = name.startsWith(QLatin1Char('/'));
    if (left && right) return path + name.mid(1);
    if (left || right) return path + name;
    return path + QLatin1Char('/') + name;
}

QString FileSystemObject::GetParentFolderName(const QString& path) const {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();                                       // a bare name has no parent
    if (slash == 0) return p.size() > 1 ? QStringLiteral("/") : QString(); // the root has none
    return p.left(slash);
}

QString FileSystemObject::GetFileName(const QString& path) const {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    // With no slash, lastIndexOf gives -1 and the whole name is returned. "a/b/" gives "b", and
    // "/" gives an empty string.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FileSystemObject::GetBaseName(const QString& path) const {
    const QString name = GetFileName(path);
    // The split is at the last dot: "a.tar.gz" has base "a.tar" and extension "gz", and ".profile"
    // has an empty base.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FileSystemObject::GetExtensionName(const QString& path) const {
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileSystemObject::GetAbsolutePathName(const QString& path) const {
    // A relative path is taken from the current folder, and "." and ".." pieces are folded away;
    // links are left as they are.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

qint64 FileSystemObject::GetFileSize(const QString& path) const {
    QFileInfo info(path);
    // A folder raises 53 like a missing file, so a size is only ever given for something
    // FileExists accepts.
    if (!info.exists() || info.isDir()) raise(rtFileNotFound, path);
    return info.size();
}

void FileSystemObject::CreateFolder(const QString& path) const {
    // These checks give the specific numbers first. Only one level is created: a missing parent
    // raises 76 rather than being made.
    if (QFileInfo::exists(path)) raise(rtFileAlreadyExists, path);
    const QString parent = GetParentFolderName(path);
    if (!parent.isEmpty() && !QFileInfo(parent).isDir()) raise(rtPathNotFound, parent);
    std::error_code ec;
    // False without an error: a folder of that name came meanwhile.
    if (!std::filesystem::create_directory(nativePath(path), ec) && !ec) raise(rtFileAlreadyExists, path);
    if (!ec) return;
    if (ec == std::errc::file_exists) raise(rtFileAlreadyExists, path);
    // The parent can vanish between the check and the creation; that case reports the parent, or
    // the path itself when it has none.
    if (ec == std::errc::no_such_file_or_directory) raise(rtPathNotFound, parent.isEmpty() ? path : parent);
    // Any other refusal keeps the number it always had (70); the text says why.
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) raise(rtPermissionDenied, path);
    if (ec == std::errc::read_only_file_system)
        raise(rtPermissionDenied, path + QStringLiteral(" (read-only file system)"));
    throw ErrorInfo(rtPermissionDenied,
                    QStringLiteral("Could not create folder ") + path + QStringLiteral(" (") +
                        QString::fromStdString(ec.message()) + QStringLiteral(")"),
                    kSource);
}

void FileSystemObject::DeleteFile(const QString& path) const {
    // Checked first because std::filesystem::remove would also remove an empty folder; a folder
    // here raises 53 instead.
    if (!FileExists(path)) raise(rtFileNotFound, path);
    std::error_code error;
    if (std::filesystem::remove(nativePath(path), error)) return;
    if (!error) raise(rtFileNotFound, path); // gone meanwhile
    // The system's own reason: a write-protected stick says so, which the
    // folder's permissions alone would not.
    const bool refused = error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
                         error == std::errc::read_only_file_system;
    // Any other refusal, such as a busy file, is 75, with the system's text.
    raise(refused ? rtPermissionDenied : rtPathFileAccessError,
          path + QStringLiteral(" cannot be removed (") + QString::fromLocal8Bit(error.message()) + u')');
}

namespace {
// The one order of a folder's names: without regard to letter case, then by
// case, so that every listing gives the same order on every file system.
bool listedBefore(const QString& a, const QString& b) {
    // Example: "b", "B" and "a" sort as "a", "B", "b". Names that are equal ignoring case are
    // ordered by UTF-16 code units, where 'B' comes before 'b'.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}
} // namespace

QFileInfoList FileSystemObject::Files(const QString& folder) const {
    QDir dir(folder);
    if (!dir.exists()) raise(rtPathNotFound, folder);
    // Qt's order is switched off so that the order comes from listedBefore alone. Hidden files,
    // and those Qt counts as system files, are listed too.
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return listedBefore(a.fileName(), b.fileName()); });
    return files;
}

QString FolderEntry::WhyUnreadable() const {
    // Qt takes paths as text: a name that is not UTF-8 is no path to it.
    if (!decodes) return QStringLiteral("its name is not UTF-8 text, so it cannot be opened; rename it");
    switch (kind) {
    case File: return {};
    case Missing: return QStringLiteral("a link to a file that is not there");
    case Unreachable: return QStringLiteral("it cannot be reached (") + error + QStringLiteral(")");
    default: return QStringLiteral("not a regular file (a pipe, socket or device)");
    }
}

QList<FolderEntry> FileSystemObject::Entries(const QString& folder) const {
    QList<FolderEntry> entries;
#ifdef Q_OS_UNIX
    // Opened by its bytes, so that names are read as the disk holds them and not as Qt would
    // decode them.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) raise(rtPathNotFound, folder);
        if (err == EACCES || err == EPERM) raise(rtPermissionDenied, folder);
        raise(rtPathFileAccessError,
              folder + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(")"));
    }
    // The guard closes the folder on every way out, raised errors included.
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    // Each name is looked at where it stands, relative to the folder opened,
    // so that a name Qt cannot hold is looked at too.
    const int fd = ::dirfd(dir);
    // readdir returns null both at the end and on an error, so errno is cleared before each call,
    // and again after each entry, since fstatat may set it.
    errno = 0;
    while (const dirent* found = ::readdir(dir)) {
        const QByteArray bytes(found->d_name);
        if (bytes == "." || bytes == "..") continue;
        FolderEntry entry;
        const QString decoded = QFile::decodeName(bytes);
        // A name is usable as a path only when decoding and encoding it again gives back its exact
        // bytes.
        entry.decodes = QFile::encodeName(decoded) == bytes;
        entry.name = entry.decodes ? decoded : visibleName(bytes);
        struct stat st {};
        // Flag 0 follows links, so the kind and size are those of what the name leads to.
        if (::fstatat(fd, found->d_name, &st, 0) == 0) {
            entry.kind = S_ISREG(st.st_mode)   ? FolderEntry::File
                         : S_ISDIR(st.st_mode) ? FolderEntry::Folder
                                               : FolderEntry::Other;
            entry.size = qint64(st.st_size);
        } else {
            const int err = errno;
            struct stat link {};
            // Gone since the folder was read: it is no longer one of its names.
            if (err == ENOENT && ::fstatat(fd, found->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Other failures, such as ELOOP or EACCES, are Unreachable and keep the system's text.
            entry.kind = err == ENOENT ? FolderEntry::Missing : FolderEntry::Unreachable;
            entry.error = QString::fromLocal8Bit(std::strerror(err));
        }
        entries.append(entry);
        errno = 0;
    }
    // A non-zero errno here means readdir failed partway, so a partial listing is never returned.
    if (errno != 0)
        raise(rtPathFileAccessError,
              folder + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")"));
#else
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        FolderEntry entry;
        entry.name = info.fileName();
        // Here decodes stays true and no entry is ever Unreachable. isFile and isDir follow links.
        entry.kind = info.isFile()                        ? FolderEntry::File
                     : info.isDir()                       ? FolderEntry::Folder
                     : info.isSymLink() && !info.exists() ? FolderEntry::Missing
                                                          : FolderEntry::Other;
        entry.size = info.size();
        entries.append(entry);
    }
    // An empty list is ambiguous, so only then is the folder's existence checked.
    if (entries.isEmpty() && !QDir(folder).exists()) raise(rtPathNotFound, folder);
#endif
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return listedBefore(a.name, b.name); });
    return entries;
}

std::unique_ptr<TextStream> FileSystemObject::OpenTextFile(const QString& path, IOMode mode, bool create) const {
    std::unique_ptr<TextStream> stream(new TextStream);
    stream->m_path = path;
    if (mode == ForReading) {
        // The whole file is read at open. The position starts past the byte-order mark, and the
        // Decision is made once from all the bytes.
        stream->m_data = readWhole(*this, path);
        ReportFile::refuseUtf16(stream->m_data, path);
        stream->m_pos = ReportFile::byteOrderMark(stream->m_data);
        stream->m_decision = std::make_unique<ReportFile::Decision>(ReportFile::decisionOf(stream->m_data));
        return stream;
    }
    // Writing touches nothing on disk now. ForWriting starts empty, so Close replaces the old text
    // entirely.
    stream->m_writing = true;
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) raise(rtPathFileAccessError, path + notAFile(target));
    const bool exists = FileExists(path);
    // Without create, a missing file raises 53 for both writing and appending; with it, appending
    // to a missing file starts empty.
    if (!exists && !create) raise(rtFileNotFound, path);
    if (mode == ForAppending && exists) {
        stream->m_data = readWhole(*this, path);
        // What is appended is Windows-1252: a file in UTF-8 becomes
        // Windows-1252 whole rather than a mixture that reads as neither.
        if (ReportFile::encodingOf(stream->m_data) == ReportFile::Encoding::Utf8)
            stream->m_data = Cp1252::encodeOrRaise(textOf(stream->m_data, path), kSource);
        else
            ReportFile::refuseUtf16(stream->m_data, path);
    }
    return stream;
}

std::unique_ptr<TextStream> FileSystemObject::CreateTextFile(const QString& path, bool overwrite) const {
    // Without overwrite, any existing name raises 58, a folder too. Otherwise OpenTextFile is
    // called with create set, so a missing file is made at Close.
    if (!overwrite && QFileInfo::exists(path)) raise(rtFileAlreadyExists, path);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) raise(rtPathFileAccessError, path + notAFile(target));
    return OpenTextFile(path, ForWriting, true);
}

QString FileSystemObject::ReadAllText(const QString& path) const { return textOf(readWhole(*this, path), path); }

std::optional<QString> FileSystemObject::ReadFirstTextLine(const QString& path, qsizetype maxLength,
                                                           ReportFile::Encoding* encoding) const {
    ReportFile::LineReader reader(path, ReportFile::LineReader::Reading::Text);
    // A line longer than the bound is not gathered whole.
    reader.whileGathering([&](qint64) { return reader.gathered() <= maxLength; });
    const auto tooLong = [&] {
        raise(rtPathFileAccessError,
              path + QStringLiteral(" (its first line is longer than %1 characters)").arg(maxLength));
    };
    qint64 passed = 0; // bytes of the lines without text before it
    ReportFile::LineReader::Line line;
    while (reader.next(line)) {
        if (line.bytes.size() > maxLength) tooLong();
        if (!ReportFile::isBlank(line.bytes)) {
            QString text;
            reader.decode(line, text);
            if (encoding) *encoding = reader.encoding();
            return text;
        }
        // Each passed line counts its bytes plus one for its end. Example: with maxLength 10 and
        // blank lines of four spaces, passed becomes 5, 10, then 15, which raises.
        passed += line.bytes.size() + 1;
        if (passed > maxLength)
            raise(rtPathFileAccessError,
                  path + QStringLiteral(" (no line of its first %1 characters holds text)").arg(maxLength));
    }
    // A reader that stopped cut a line at the bound, so that line is too long rather than absent.
    if (reader.stopped()) tooLong();
    return std::nullopt;
}

void FileSystemObject::OpenForReading(QFile& file, const QString& path, QIODeviceBase::OpenMode mode) const {
    const QFileInfo info(path);
    if (!info.exists()) raise(rtFileNotFound, path);
    if (!info.isFile()) raise(rtPathFileAccessError, path + notAFile(info));
#ifdef Q_OS_UNIX
    // What the name leads to may change between the look above and the
    // opening: the file is opened without waiting for a writer and checked
    // again on what was opened, so a FIFO swapped in cannot hold the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) raise(rtFileNotFound, path);
        if (err == EACCES || err == EPERM) raise(rtPermissionDenied, path);
        raise(rtPathFileAccessError,
              path + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(")"));
    }
    struct stat st {};
    // Checked on the opened descriptor, not the name, so whatever was actually opened must be a
    // regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raise(rtPathFileAccessError, path + QStringLiteral(" is not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path); // kept for the caller's messages
    // With AutoCloseHandle, QFile owns the descriptor from here; only when the open fails is it
    // closed by hand.
    if (!file.open(fd, mode | QIODeviceBase::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        raise(rtPathFileAccessError, path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
    }
#else
    file.setFileName(path);
    if (!file.open(mode | QIODeviceBase::ReadOnly)) {
        // Without the Unix path, only a permission error becomes 70; every other failure is 75
        // with Qt's reason.
        if (file.error() == QFileDevice::PermissionsError) raise(rtPermissionDenied, path);
        raise(rtPathFileAccessError, path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
    }
#endif
}

} // namespace Vezedad
