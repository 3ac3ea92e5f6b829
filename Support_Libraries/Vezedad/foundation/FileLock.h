#pragma once
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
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
// A lock file says that it is one (its first line is kMark) and who holds
// it: the process, program, user, machine and since when. It is written
// whole under a name of its own, with its final mode and group (readable by
// every user who may write the file), and only then linked under the lock's
// name, already holding the system's lock (flock) on it: no copy ever meets
// it half made or unreadable.
//
// What decides that a lock is free is the system's lock alone, where it
// reaches every copy that can reach the file: when its holder ran on this
// very system (the same boot of this machine, which the lock file names), a
// system's lock that nobody holds proves that the holder is gone, since the
// system frees it when its holder ends. Anything else (a holder on another machine, a file system without the
// system's lock, a lock file this user cannot read) cannot be decided: no
// lock is taken on its age, its machine's name or a list of processes. The
// save is refused, naming the lock file, its holder and how to go on. So it
// is with every lock another copy made where this build has no call for the
// system's lock at all (FilePlatform.h).
//
// A file in the lock's place without the mark (a user's own
// "M1234500.txt.lock") is never written, truncated or removed: the save is
// refused, naming it. A lock is removed only while it is still the very
// file that was judged (the same device and inode, held under the system's
// lock); otherwise it is looked at again.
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

    QString lockPath() const;

private:
    enum class Try { Taken, Busy, Undecided, Again, NoRoom, Refused };
    struct Place;
    bool waitForTurn(const QByteArray& lock, std::chrono::steady_clock::time_point until);
    Outcome takeInTurn(const Place& place, std::chrono::steady_clock::time_point until);
    void endTurn();
    Try tryCreate(const Place& place);
    Try judge(const QByteArray& lock);
    void sweepUnfinished(const Place& place);

    QString m_path;
    mutable QString m_lockPath;
    // The lock file while it is taken, held with the system's lock.
    std::unique_ptr<FilePlatform::LockFile> m_file;
    Outcome m_outcome = Outcome::Refused;
    int m_error = 0;
    // The holder of a lock that was busy, " (process N on HOST, ...)".
    QString m_holder;
    // Why the lock could not be taken, where its holder did not tell.
    QString m_why;
    // The lock whose turn this thread has, among the threads of this copy.
    QByteArray m_turn;
};

// The steps of a save, where a test puts in delays (or anything else) to
// try orders of events that a real save rarely meets. Without a hook set a
// step costs one load.
enum class SaveStep {
    BeforeLock,   // a save begins to take the lock
    LockMade,     // the new lock is written, not yet in the lock's place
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
