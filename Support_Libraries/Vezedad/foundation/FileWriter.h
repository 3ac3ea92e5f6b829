#pragma once
#include "Vezedad/foundation/FileLock.h"
#include "Vezedad/foundation/FilePlatform.h"
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>

namespace Vezedad {

// Writes a file that replaces another in one step: everything goes to a
// temporary file beside it, which takes the file's place only when commit
// succeeds. Every write reaches the disk as it is made and is checked, so a
// full disk is seen at the write that meets it, never after the old file is
// gone. Any failure discards the temporary file and raises; the old file
// stays byte for byte as it was. A writer destroyed before commit discards
// what it wrote.
//
// Before the new file takes the old one's place its data is synced to the
// disk and the sync and the close are checked: on a network share or a full
// quota a failure often shows only there. Once it is in place the folder is
// synced too, so that the new name survives a power cut.
//
// Every copy of the program saves a file under one lock beside it (Lock),
// taken before the new copy is begun and let go once it is in place or
// thrown away: two saves of one file follow each other, and what a caller
// checks right before the replacement (commit's check) still holds when
// the file is replaced. A lock taken away meanwhile (removed by hand, say)
// refuses the replacement.
//
// The new file keeps the old one's mode, its group and, where the system
// allows (as root), its owner: on a shared folder the others keep their
// access. Where the group cannot be kept and its members would lose access
// the writer does not write, and says why. So with the file's access list
// and its other extended attributes: the new file has them too, or nothing
// is written and the message names those that could not be kept.
//
// A link is followed to the file it leads to; a link that leads nowhere
// (its target gone, a loop of links) is refused, naming it and its target:
// a save never puts a file in a link's place.
//
// A file with more than one name (a hard link) is not replaced unless the
// caller says so (Links::Break): the new file would take one name only, and
// the others would keep the old text without a word.
//
// The new copy is written where the file system allows as an unnamed file,
// which a save cut off never leaves behind. Elsewhere (a FAT stick, a
// network share, the portable path) it is named as the file +
// kTemporaryMarker + eight letters or digits (isOwnTemporary), shortened
// where the folder's names would not hold it; its writer holds the system's
// lock on it while it lives, and it ends in a mark of this program that
// names it, cut off before it takes the file's place, once the lock names
// the copy instead. The next save of that file removes such copies of that
// file that end in their mark and whose writer is gone, and the save that
// proves a stopped writer's lock free removes the copy that lock names;
// nothing else: a user's file of such a name stays.
// The writer removes its own copy only while the name is still that copy.
//
// Errors: 70 when the file cannot be opened or its lock taken (75 for a
// folder, FIFO or device of that name, 76 for a missing folder; a folder
// that cannot be written is named, since the new copy is written beside the
// file), 61 "Disk full" when the disk or the user's quota has no room left,
// 75 for any other failed write, sync, close or replacement; each names the
// path, the system's reason and says that nothing was saved (and that the
// old file is unchanged). A failed sync of the folder, once the new file is
// in place, is 75 (61 without room) and says that the new file may not be on
// the disk yet. Text that Windows-1252 cannot hold raises the code page's
// message.
class VEZEDAD_EXPORT FileWriter {
public:
    // The lock every save of a file takes (FileLock.h).
    using Lock = FileLock;
    static constexpr int kLockWait = FileLock::kLockWait;
    static int setLockWait(int milliseconds) { return FileLock::setLockWait(milliseconds); }

    // What a save does with a file that has other names (hard links).
    enum class Links {
        Refuse, // raise an error that names them; nothing is written
        Break,  // the caller agreed: the file is replaced under this name only
    };

    explicit FileWriter(const QString& path, const QString& source = QStringLiteral("FileSystemObject"),
                        Links links = Links::Refuse);
    // Writes under a lock the caller already holds (one that reads the file
    // before it replaces it, as the settings do).
    FileWriter(const QString& path, Lock& held, const QString& source = QStringLiteral("FileSystemObject"),
               Links links = Links::Refuse);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Text in Windows-1252; writeLine ends it with CR LF.
    void write(QStringView text);
    void writeLine(QStringView text = {});
    // Bytes as they stand. A large piece goes to the file without a copy.
    void writeBytes(QByteArrayView bytes);
    // Puts the file in place of the old one; raises when it cannot. Check,
    // when given, runs under the lock right before the replacement, once
    // the new copy is whole and on the disk: false (or an error) throws the
    // new copy away and leaves the file as it is, and commit returns false.
    using Check = std::function<bool()>;
    bool commit(const Check& beforeReplacing = {});
    // Throws away what was written; the old file stays.
    void cancel();

    const QString& path() const { return m_path; }
    // Whether the new file took the file's place, also when a later step
    // (the folder's sync) then raised: the file then holds what was written.
    bool isInPlace() const { return m_inPlace; }
    // Bytes handed to the writer so far.
    qint64 size() const { return m_size; }

    // Whether an error is the writer's full-disk error.
    static bool isDiskFull(qint32 number);

    // The other names of the file at path in its own folder (hard links),
    // as paths; empty when it has none there. Names in other folders are
    // not looked for.
    static QStringList otherNames(const QString& path);
    // The other names of the file, said for the user ("the name /a/B.txt
    // and 1 name in other folders"); empty when it has none.
    static QString otherNamesText(const QString& path);

    // Whether a file's name (without its folder) is one of the writer's
    // new copies, which no reader of a folder needs to see.
    static bool isOwnTemporary(QStringView fileName);
    static constexpr char kTemporaryMarker[] = ".zidivo-saving-";

    // The calls that put a file's data on the disk, each 0, or -1 with
    // errno: the sync before the file takes its place (fdatasync), and the
    // start of the disk's writing of a range written so far, not waited for
    // (sync_file_range's SYNC_FILE_RANGE_WRITE), made every kStartEvery bytes
    // so that a large file's sync has little left to do. A failing start is
    // a failing sync. A test puts in one that fails as a network share can;
    // the one it replaces comes back, and a null call puts the system's back.
    using SyncCall = int (*)(int fd);
    static SyncCall setSyncCall(SyncCall call);
    using StartCall = int (*)(int fd, qint64 offset, qint64 length);
    static StartCall setStartCall(StartCall call);
    static constexpr qint64 kStartEvery = 16 << 20;
    // The sync of the folder once the new file is in place (fsync of the
    // folder); a test puts in one that fails, as setSyncCall.
    static SyncCall setFolderSyncCall(SyncCall call);
    // Whether new copies are written as unnamed files where the file system
    // has them; a test turns it off to see what a FAT stick or a share
    // does, and gets the setting it replaced back.
    static bool setUnnamedTemporaries(bool allowed);

private:
    void open(Lock& lock, Links links);
    void refuseOtherNames(const FilePlatform::Entry& target);
    void createTemporary();
    // Writes the mark at the end of a named copy.
    void mark();
    void keepOwnerAndGroup(const FilePlatform::Entry& old);
    void keepAttributes();
    void flush();
    void writeAll(const char* data, qint64 size);
    void startWriting();
    void settle();
    void putInPlace();
    void syncFolder();
    // Refuses the replacement when the lock is no longer this save's.
    [[noreturn]] void lockLost();
    // Discards the file after its sync (or a start of it) failed.
    [[noreturn]] void syncFailed(const FilePlatform::Failure& failure);
    [[noreturn]] void failed(const FilePlatform::Failure& failure);
    // Throws the new copy away and lets the lock go.
    void discard();

    QString m_path;
    QString m_source;
    // The file that is replaced: a link's target; its folder and name.
    QString m_target;
    std::unique_ptr<FilePlatform::Folder> m_folder;
    QByteArray m_name;
    // The longest name the folder takes, in bytes.
    long m_limit = 255;
    std::unique_ptr<Lock> m_ownLock;
    Lock* m_lock = nullptr;
    // The new copy, which file it is, and its name beside the file (empty
    // while unnamed); whether it ends in its mark.
    std::unique_ptr<FilePlatform::NewCopy> m_copy;
    FilePlatform::FileId m_copyId;
    QByteArray m_temporary;
    bool m_marked = false;
    QByteArray m_buffer;
    qint64 m_size = 0;
    // Bytes in the file, and how many of them the disk was asked to write.
    qint64 m_written = 0;
    qint64 m_started = 0;
    bool m_canStart = true;
    bool m_done = false;
    bool m_inPlace = false;
};

} // namespace Vezedad
