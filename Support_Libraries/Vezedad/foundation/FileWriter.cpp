#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FilePlatform.h"
#include "Vezedad/foundation/FileWriterDetail.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace Vezedad {

using FilePlatform::Entry;
using FilePlatform::Failure;
using FilePlatform::Folder;
using FilePlatform::NewCopy;

// Shared with the lock (FileLock.cpp), which names its files as the writer
// does and fails as it does.
namespace writer_detail {

// The errors of a disk or a quota without room.
#ifdef EDQUOT
constexpr int kNoRoom[] = {ENOSPC, EDQUOT};
#else
constexpr int kNoRoom[] = {ENOSPC};
#endif

bool isNoRoom(int code) { return std::find(std::begin(kNoRoom), std::end(kNoRoom), code) != std::end(kNoRoom); }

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

// Whether a failure was the disk (or the user's quota) without room. Qt
// files a write that found no room as a resource error; an open or a
// rename that found none is told only by its text.
bool noRoom(QFileDevice::FileError error, const QString& why) {
    if (error == QFileDevice::ResourceError) return true;
    for (int code : kNoRoom)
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
        const QString missing = FilePlatform::refusal(folder, false);
        fail(rtPathNotFound, folder + reason(missing.isEmpty() ? systemText(ENOTDIR) : missing));
    }
    if (info.exists() && !info.isFile()) fail(rtPathFileAccessError, path + notAFile(info));
    if (info.exists() && !info.isWritable())
        fail(rtPermissionDenied,
             path + QStringLiteral(" cannot be written to") + reason(FilePlatform::refusal(path, true)));
    if (!QFileInfo(folder).isWritable()) {
        const QString because = path + QStringLiteral(" cannot be saved, because its folder ") + folder +
                                QStringLiteral(" cannot be written to") + reason(FilePlatform::refusal(folder, true));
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
long nameLimit(const QString& folder) {
    FilePlatform::Failure failure;
    const std::unique_ptr<FilePlatform::Folder> open = FilePlatform::Folder::open(folder, failure);
    return open ? open->nameLimit() : 255;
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

} // namespace writer_detail

using namespace writer_detail;

namespace {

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

// The mark a named new copy carries at its end while it is written: a last
// line that names the copy itself and how many bytes come before it. A
// file of that name is only ever removed when it ends in its own mark, so a
// user's file that happens to have such a name stays whatever it holds.
// The mark moves along as the copy grows, and is cut off before the copy
// takes the file's place: the saved file never holds it.
constexpr char kMarkStart[] = "\n\x1A zidivo unfinished save: ";

QByteArray markOf(const QByteArray& name, qint64 length) {
    return kMarkStart + name + ' ' + QByteArray::number(length) + '\n';
}

// Whether an earlier save's copy ends in its own mark.
bool endsInItsMark(const NewCopy& copy, const QByteArray& name) {
    const qint64 size = copy.size();
    const qint64 fixed = qint64(sizeof kMarkStart - 1) + name.size() + 2;
    for (int digits = 1; digits <= 19; ++digits) {
        const qint64 length = size - fixed - digits;
        if (length < 0) break;
        if (QByteArray::number(length).size() != digits) continue;
        const QByteArray mark = markOf(name, length);
        return copy.readAt(length, mark.size()) == mark;
    }
    return false;
}

// Removes what saves of the file name in folder that were cut off left
// beside it, where the file system has no unnamed files: the new copies
// that this writer names as its own and marks as its own, and of those only
// the ones whose writer is gone. A writer holds the system's lock on its
// copy while it lives, and every save of the file holds the file's lock,
// under which this runs; a copy that cannot be shown free (one that the
// saver may not open) stays, and so does anything without the mark,
// whatever its name.
void removeLeftovers(const Folder& folder, const QByteArray& name, long limit) {
    const QByteArray stem = fittedStem(name, kTemporaryTail, limit);
    for (const QByteArray& leftover : folder.names()) {
        if (!isTemporary(QByteArrayView(leftover), QByteArrayView(stem))) continue;
        std::unique_ptr<NewCopy> copy = NewCopy::openLeftover(folder, leftover);
        if (!copy) continue;
        const Entry was = copy->entry();
        if (was.kind != Entry::Kind::File || !copy->isFree() || !endsInItsMark(*copy, leftover)) continue;
        copy.reset();
        // Only while it is still the file that was looked at.
        (void)folder.remove(leftover, was.id);
    }
}

} // namespace

void writer_detail::removeLeftCopy(const QString& path, const QByteArray& name, quint64 node) {
    const QFileInfo target(replacedFile(path));
    Failure failure;
    const std::unique_ptr<Folder> folder = Folder::open(target.absolutePath(), failure);
    if (!folder) return;
    const QByteArray stem = fittedStem(QFile::encodeName(target.fileName()), kTemporaryTail, folder->nameLimit());
    if (!isTemporary(QByteArrayView(name), QByteArrayView(stem))) return;
    std::unique_ptr<NewCopy> copy = NewCopy::openLeftover(*folder, name);
    if (!copy) return;
    const Entry was = copy->entry();
    if (was.kind != Entry::Kind::File || (node != 0 && was.id.node != node) || !copy->isFree()) return;
    copy.reset();
    // Only while it is still the file that was looked at.
    (void)folder->remove(name, was.id);
}

namespace {

std::atomic<FileWriter::SyncCall> gSync{FilePlatform::dataSync};
std::atomic<FileWriter::SyncCall> gFolderSync{FilePlatform::folderSync};
std::atomic<bool> gUnnamed{true};
std::atomic<FileWriter::StartCall> gStart{FilePlatform::startWrite};

// A file system that cannot sync (it says so) has nothing more to put on the
// disk than what its writes put there.
bool cannotSync(int error) { return error == EINVAL || error == ENOTSUP || error == ENOSYS; }

QFileDevice::FileError kindOf(const Failure& failure, QFileDevice::FileError otherwise) {
    return isNoRoom(failure.code) ? QFileDevice::ResourceError : otherwise;
}

} // namespace

FileWriter::SyncCall FileWriter::setSyncCall(SyncCall call) {
    return gSync.exchange(call ? call : FilePlatform::dataSync);
}
FileWriter::StartCall FileWriter::setStartCall(StartCall call) {
    return gStart.exchange(call ? call : FilePlatform::startWrite);
}
FileWriter::SyncCall FileWriter::setFolderSyncCall(SyncCall call) {
    return gFolderSync.exchange(call ? call : FilePlatform::folderSync);
}
bool FileWriter::setUnnamedTemporaries(bool allowed) { return gUnnamed.exchange(allowed); }

bool FileWriter::isOwnTemporary(QStringView fileName) {
    return isTemporary(QFile::encodeName(fileName.toString()), std::nullopt);
}

QStringList FileWriter::otherNames(const QString& path) {
    const QFileInfo target(replacedFile(path));
    Failure failure;
    const std::unique_ptr<Folder> folder = Folder::open(target.absolutePath(), failure);
    if (!folder) return {};
    const QByteArray own = QFile::encodeName(target.fileName());
    const Entry file = folder->entry(own);
    if (file.kind != Entry::Kind::File || file.names < 2) return {};
    QStringList names;
    for (const QByteArray& name : folder->names())
        if (name != own && folder->same(own, name))
            names << target.absolutePath() + QLatin1Char('/') + QFile::decodeName(name);
    names.sort();
    return names;
}

// ---- the writer --------------------------------------------------------------

namespace {
// A link that leads nowhere (its target is gone, or it leads back to
// itself): a save would put a file in the link's place, and the file it
// led to would keep its old text. Its target is named, with the system's
// reason it cannot be reached.
[[noreturn]] void refuseLink(const QString& path, const QString& source) {
    const QString target = QFile::symLinkTarget(path);
    QString why = FilePlatform::refusal(path, false);
    if (why.isEmpty()) why = systemText(ENOENT);
    raiseRuntimeError(rtPathFileAccessError, source,
                      path + QStringLiteral(" is a link to ") + target + QStringLiteral(", which cannot be reached (") +
                          why +
                          QStringLiteral("); nothing was saved. A save writes the file the link leads to, and never "
                                         "puts a file in the link's place."));
}

// Only a regular file is replaced: a FIFO or device of that name would hold
// the writer, a folder cannot be written, and a link is followed or refused.
void refuseAnythingButAFile(const QString& path, const QString& source) {
    const QFileInfo target(path);
    if (target.isSymLink() && !target.exists()) refuseLink(target.absoluteFilePath(), source);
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
    Failure failure;
    m_folder = Folder::open(target.absolutePath(), failure);
    if (!m_folder) {
        discard();
        raiseFailure(rtPermissionDenied, m_path, failure.reason(), QFileDevice::OpenError, m_source);
    }
    m_limit = m_folder->nameLimit();
    const Entry old = m_folder->entry(m_name);
    // The file's link was resolved above: a link still there leads nowhere
    // now.
    if (old.kind == Entry::Kind::Link) {
        discard();
        refuseLink(m_target, m_source);
    }
    const bool exists = old.kind == Entry::Kind::File;
    if (exists) {
        if (const Failure refused = m_folder->mayWrite(m_name)) {
            discard();
            raiseFailure(rtPermissionDenied, m_path, refused.reason(), QFileDevice::OpenError, m_source);
        }
    }
    if (exists && old.names > 1 && links == Links::Refuse) refuseOtherNames(old);
    removeLeftovers(*m_folder, m_name, m_limit);
    createTemporary();
    if (exists) {
        keepOwnerAndGroup(old);
        keepAttributes();
    }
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
    const QFileInfo target(replacedFile(path));
    Failure failure;
    const std::unique_ptr<Folder> folder = Folder::open(target.absolutePath(), failure);
    if (!folder) return QString();
    const Entry file = folder->entry(QFile::encodeName(target.fileName()));
    if (file.kind != Entry::Kind::File || file.names < 2) return QString();
    const QStringList others = otherNames(path);
    return namesText(others, file.names - 1 - others.size());
}

void FileWriter::refuseOtherNames(const Entry& target) {
    const QStringList others = otherNames(m_target);
    const qint64 elsewhere = target.names - 1 - others.size();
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
    // Unnamed, where the file system has such files: a save cut off leaves
    // nothing.
    if (gUnnamed.load()) m_copy = NewCopy::createUnnamed(*m_folder);
    Failure failure;
    if (!m_copy) {
        const QByteArray stem = fittedStem(m_name, kTemporaryTail, m_limit);
        for (int i = 0; i < 100 && !m_copy; ++i) {
            const QByteArray name = temporaryName(stem);
            m_copy = NewCopy::create(*m_folder, name, failure);
            if (m_copy)
                m_temporary = name;
            else if (failure.code != EEXIST)
                break;
        }
    }
    if (!m_copy) {
        discard();
        raiseFailure(rtPermissionDenied, m_path, failure.reason(), kindOf(failure, QFileDevice::OpenError), m_source);
    }
    m_copyId = m_copy->entry().id;
    // Held while the writer lives: the next save of the file removes a copy
    // only when nobody holds it.
    m_copy->hold();
    if (!m_temporary.isEmpty()) {
        m_marked = true;
        mark();
    }
}

void FileWriter::mark() {
    const QByteArray mark = markOf(m_temporary, m_written);
    if (const Failure failure = m_copy->writeAt(mark.constData(), mark.size(), m_written)) failed(failure);
}

void FileWriter::keepOwnerAndGroup(const Entry& old) {
    const Entry made = m_copy->entry();
    bool changed = made.mode != old.mode;
    if (made.owner != old.owner || made.group != old.group) {
        changed = true;
        const Failure failure = m_copy->giveOwnerAndGroup(old.owner, old.group);
        const Entry now = m_copy->entry();
        const quint32 owner = (old.mode >> 6) & 7;
        const quint32 group = (old.mode >> 3) & 7;
        const quint32 others = old.mode & 7;
        // A group that is given no more than everyone else takes nothing
        // from anybody when it changes. Nor does an owner whose own bits
        // give no more than the group's and everyone's (a shared folder's
        // file, whose owner is one of the group), nor an administrator's.
        const bool groupLoses = now.group != old.group && (group & ~others) != 0;
        const bool ownerLoses = now.owner != old.owner && old.owner != 0 && (owner & ~(group | others)) != 0;
        if (groupLoses || ownerLoses) {
            const Failure why = failure ? failure : Failure{EPERM, QString()};
            discard();
            const QString from =
                groupLoses && ownerLoses
                    ? QStringLiteral(" cannot be saved without taking it out of its group ") +
                          FilePlatform::groupName(old.group) + QStringLiteral(" and from its owner ") +
                          FilePlatform::userName(old.owner) + QStringLiteral(" (") + why.reason() +
                          QStringLiteral("), and the group's members and the owner would lose their access to it")
                : groupLoses ? QStringLiteral(" cannot be saved without taking it out of its group ") +
                                   FilePlatform::groupName(old.group) + QStringLiteral(" (") + why.reason() +
                                   QStringLiteral("), and the group's members would lose their access to it")
                             : QStringLiteral(" cannot be saved without taking it from its owner ") +
                                   FilePlatform::userName(old.owner) + QStringLiteral(" (") + why.reason() +
                                   QStringLiteral("), who would lose their access to it");
            throw ErrorInfo(rtPermissionDenied,
                            runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path + from + kUnchanged +
                                QLatin1Char('.'),
                            m_source);
        }
    }
    // A change of owner takes the set-id bits away.
    if (changed) m_copy->setMode(old.mode);
}

void FileWriter::keepAttributes() {
    // Who else may read and write the file (its access list) and what other
    // programs keep with it: the new copy has them too, or nothing is saved.
    QString notKept;
    const Failure failure = m_copy->keepAttributes(*m_folder, m_name, notKept);
    if (notKept.isEmpty()) return;
    discard();
    // Where this build has no call to give them, nobody's save through it
    // can keep them.
    const QString wayOn =
        failure.code == ENOTSUP
            ? QStringLiteral(". Take those away from the file first, if it need not keep them.")
            : QStringLiteral(". Its owner or an administrator can save it, or take those away first.");
    throw ErrorInfo(rtPermissionDenied,
                    runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                        QStringLiteral(" cannot be saved without losing what the file keeps beside its text: ") +
                        notKept + QStringLiteral(" could not be given to the new file (") + failure.reason() +
                        QLatin1Char(')') + kUnchanged + wayOn,
                    m_source);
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
    if (const Failure failure = m_copy->write(data, size)) failed(failure);
    m_written += size;
    if (m_marked) mark();
    if (m_written - m_started >= kStartEvery && m_canStart) startWriting();
}

void FileWriter::startWriting() {
    const int fd = m_copy ? m_copy->handle() : -1;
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
    syncFailed(Failure{errno, QString()});
}

bool FileWriter::commit(const Check& beforeReplacing) {
    flush();
    saveStep(SaveStep::BeforeSync);
    settle();
    saveStep(SaveStep::AfterSync);
    if (beforeReplacing) {
        saveStep(SaveStep::BeforeCheck);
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
        saveStep(SaveStep::AfterCheck);
    }
    if (m_marked) {
        // The mark is cut off, and that is on the disk too, before the copy
        // takes the file's place. From here the copy is known as this save's
        // by its lock alone, which names it.
        m_lock->noteCopy(m_temporary, m_copyId.node);
        if (const Failure failure = m_copy->truncate(m_written)) failed(failure);
        m_marked = false;
        settle();
    }
    saveStep(SaveStep::BeforeRename);
    // A lock removed meanwhile (by hand, or by a copy that took this one for
    // a stopped one) lets another copy save this file at the same time:
    // nothing is replaced that the check above may no longer vouch for.
    if (!m_lock->isStillHeld()) lockLost();
    putInPlace();
    saveStep(SaveStep::AfterRename);
    m_done = true;
    syncFolder();
    // Let go only now: the next copy's check sees the file in place.
    discard();
    return true;
}

void FileWriter::putInPlace() {
    if (m_temporary.isEmpty()) {
        // A rename takes only a named file: the unnamed copy gets its name
        // beside the file now, for the moment until the rename.
        const QByteArray stem = fittedStem(m_name, kTemporaryTail, m_limit);
        for (int i = 0; i < 100 && m_temporary.isEmpty(); ++i) {
            const QByteArray name = temporaryName(stem);
            // Named in the lock first: once it has a name, only the lock
            // tells it from a user's file.
            m_lock->noteCopy(name, m_copyId.node);
            const Failure failure = m_copy->link(name);
            if (!failure)
                m_temporary = name;
            else if (failure.code != EEXIST)
                failed(failure);
        }
        if (m_temporary.isEmpty()) failed(Failure{EEXIST, QString()});
    }
    // Closed first, as a system that renames no open file needs; the sync
    // and a close of a second handle were checked before.
    if (const Failure failure = m_copy->close()) failed(failure);
    if (const Failure failure = m_folder->rename(m_temporary, m_name)) failed(failure);
    m_temporary.clear();
    m_inPlace = true;
}

void FileWriter::syncFolder() {
    // Until the folder is on the disk, a power cut can bring the old file
    // back under the name. The rename is done: the old file is gone.
    int rc;
    do rc = gFolderSync.load()(m_folder->handle());
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || cannotSync(errno)) return;
    const int error = errno;
    discard();
    const RuntimeError number = isNoRoom(error) ? rtDiskFull : rtPathFileAccessError;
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
    if (!m_copy) return;
    int rc;
    do rc = gSync.load()(m_copy->handle());
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && !cannotSync(errno)) syncFailed(Failure{errno, QString()});
    // Closing a second handle of the file runs the file system's flush, as
    // the last close will, and hears what it says.
    if (const Failure failure = m_copy->closeCheck()) syncFailed(failure);
}

void FileWriter::lockLost() {
    const QString lock = m_lock->lockPath();
    discard();
    throw ErrorInfo(rtPermissionDenied,
                    runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                        QStringLiteral(" cannot be saved, because its lock file ") + lock +
                        QStringLiteral(" was removed while this save held it (by hand, or by another copy of this "
                                       "program), so another copy may be saving the file now") +
                        kUnchanged + QStringLiteral(". Please save again in a moment."),
                    m_source);
}

void FileWriter::syncFailed(const Failure& failure) {
    discard();
    raiseFailure(rtPathFileAccessError, m_path, failure.reason(), QFileDevice::WriteError, m_source);
}

void FileWriter::cancel() { discard(); }

void FileWriter::discard() {
    if (!m_done) {
        m_done = true;
        if (m_copy) (void)m_copy->close();
        // Removed only while the name is still the copy this writer made.
        if (!m_temporary.isEmpty() && m_folder) (void)m_folder->remove(m_temporary, m_copyId);
        m_temporary.clear();
    }
    m_copy.reset();
    m_folder.reset();
    m_buffer.clear();
    m_lock = nullptr;
    m_ownLock.reset();
}

void FileWriter::failed(const Failure& failure) {
    discard();
    raiseFailure(rtPathFileAccessError, m_path, failure.reason(), kindOf(failure, QFileDevice::WriteError), m_source);
}

} // namespace Vezedad
