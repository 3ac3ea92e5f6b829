#pragma once
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

namespace Vezedad {

namespace FilePlatform {
class LockFile;
}

// The lock beside a file that every save of it takes: its name + ".lock"
// (no report extension, so no listing of reports takes it for one); a name
// too long for that in its folder is shortened and given a short hash of
// the whole, the same for every copy.
//
// A lock file says that it is one (its first line is kMark), which lock it
// is (an id of its own) and who holds it: the process (and, where the system tells, its PID namespace and when
// it started), program, user, machine, since when, the system's boot, and
// whether the system's lock it holds reaches every copy. It is made in the
// lock's place under the one name every copy judges, and the system's lock
// (flock) is taken on it at once, before a word is written: on FUSE each
// name is a node of its own, so a lock made under another name and linked
// would not carry it. A copy that meets it half written finds it held, or
// looks again.
//
// What decides that a lock is free is proof that its holder is gone:
// - where the system's lock reaches every copy that can reach the file (a
//   local disk's file system, for the judge and for the holder alike) and
//   the holder ran on this very system (the same boot of this machine), a
//   system's lock that nobody holds, since the system frees it when its
//   holder ends;
// - elsewhere (FUSE, an overlay, a network share: there the system's lock
//   may stay with the mount it was taken through), only the holder's own
//   facts: its process is gone from this boot, in this PID namespace,
//   judged by its start and not its number alone (a number is given again).
// Anything else (a holder on another machine or before this computer last
// started, a holder still running, a lock file this user cannot read) cannot
// be decided: no lock is taken on its age, its machine's name or a list of
// processes. The save is refused, naming the lock file, its holder and how
// to go on. So it is with every lock another copy made where this build has
// no call for the system's lock at all (FilePlatform.h).
//
// A lock proved free is moved aside and removed there only once it is seen
// to be the very file that was judged (the same device and inode, and the
// same id); another
// copy's lock that took its place meanwhile is put back. A whole new copy
// that its holder named in it (noteCopy), left where the holder was stopped
// between cutting the copy's mark and its rename, goes with it. Anything in
// the lock's place that is not this program's lock (a user's own
// "M1234500.txt.lock", a link, a FIFO, a folder) is never written, truncated
// or removed: the save is refused, naming it and what to do.
//
// A lock that stays taken is waited for a fraction of a second (the
// settings' own saves take less), then refused with a message that names
// the lock file and its holder.
class VEZEDAD_EXPORT FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static constexpr int kLockWait = 500; // milliseconds
    // How long a save waits for a lock that another copy holds; a test puts
    // in a shorter wait, and gets the one it replaced back.
    static int setLockWait(int milliseconds);
    // The first line of every lock file this program makes.
    static constexpr char kMark[] = "Zidivo save lock";

    enum class Outcome { Taken, Busy, NoRoom, Refused };
    Outcome take();
    // The error of the last take that failed (70, or 61 for no room),
    // naming the file.
    [[noreturn]] void raise(const QString& source) const;
    void release();
    bool isTaken() const;
    // Whether the lock taken is still the very file under the lock's name:
    // asked right before the file is replaced, since a lock removed
    // meanwhile (by hand, or by a copy that took it for a stopped one's)
    // lets another copy save at the same time.
    bool isStillHeld() const;
    // Notes in the lock the name of the new copy about to take the file's
    // place (and its inode where known), so that a copy stopped before the
    // rename leaves nothing the next save cannot remove.
    void noteCopy(const QByteArray& name, quint64 node);

    QString lockPath() const;

private:
    enum class Try { Taken, Busy, Undecided, Again, NoRoom, Refused };
    struct Place;
    bool waitForTurn(const QByteArray& lock, std::chrono::steady_clock::time_point until);
    Outcome takeInTurn(const Place& place, std::chrono::steady_clock::time_point until);
    void endTurn();
    Try tryCreate(const Place& place);
    Try judge(const Place& place);
    // copies: the new copies its holder named, with their inodes.
    Try removeJudged(const Place& place, FilePlatform::LockFile& file, const QByteArray& id,
                     const QList<QPair<QByteArray, quint64>>& copies);
    void sweepAside(const Place& place);

    QString m_path;
    mutable QString m_lockPath;
    // The lock file while it is taken, held with the system's lock.
    std::unique_ptr<FilePlatform::LockFile> m_file;
    Outcome m_outcome = Outcome::Refused;
    int m_error = 0;
    // The holder of a lock that was busy, " (process N on HOST, ...)".
    QString m_holder;
    // Why the lock could not be taken, where its holder did not tell, and
    // what the user can do about it where that is not the usual.
    QString m_why;
    QString m_wayOn;
    // The bytes of the lock file this copy wrote, and its id among them.
    qint64 m_written = 0;
    QByteArray m_id;
    // The lock whose turn this thread has, among the threads of this copy.
    QByteArray m_turn;
};

// The steps of a save, where a test puts in delays (or anything else) to
// try orders of events that a real save rarely meets. Without a hook set a
// step costs one load.
enum class SaveStep {
    BeforeLock,   // a save begins to take the lock
    LockMade,     // the new lock is made in its place, held and written
    AfterLock,    // the lock is taken
    BeforeCheck,  // the new copy is whole; the caller's check is next
    AfterCheck,   // the caller's check said yes
    BeforeSync,   // the new copy's data is to be synced
    AfterSync,    // it is on the disk
    BeforeRename, // the new copy is to take the file's place
    AfterRename,  // it has
};
using SaveStepHook = void (*)(SaveStep step);
// Puts a hook in place (null takes it away); returns the one it replaced.
VEZEDAD_EXPORT SaveStepHook setSaveStepHook(SaveStepHook hook);
VEZEDAD_EXPORT void saveStep(SaveStep step);

} // namespace Vezedad
