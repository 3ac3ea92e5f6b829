#pragma once
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace Vezedad {

// The lock beside a file: its name + ".lock" (no report extension, so
// no listing of reports takes it for one); a name too long for that in
// its folder is shortened and given a short hash of the whole, the same
// for every copy. A live holder holds the system's lock on it, which
// dies with the holder. A copy that died leaves the file behind, which
// the next save takes over: at once on the same machine, after
// kStaleAfter from another one (a save keeps its own fresh while it
// writes). The file gets the saved file's mode and group, so that every
// user who may write the file may take it over; where it cannot be
// written, it is removed in its place. A lock that stays taken is
// waited for a fraction of a second (the settings' own saves take less),
// then refused with a message that names the lock file and its holder.
class VEZEDAD_EXPORT FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static constexpr int kStaleAfter = 60 * 1000; // milliseconds
    static constexpr int kLockWait = 500;         // milliseconds
    // How long a save waits for a lock that another copy holds; a test puts
    // in a shorter wait, and gets the one it replaced back.
    static int setLockWait(int milliseconds);

    enum class Outcome { Taken, Busy, NoRoom, Refused };
    Outcome take();
    // The error of the last take that failed (70, or 61 for no room),
    // naming the file.
    [[noreturn]] void raise(const QString& source) const;
    void release();
    bool isTaken() const;
    // Tells other copies that the holder is alive and at work.
    void keepFresh();

    QString lockPath() const;

private:
    enum class Try { Taken, Busy, Again, NoRoom, Refused };
    Try tryCreate(const QByteArray& lock);
    Try tryTakeOver(const QByteArray& lock);
    Try takeOverUnreadable(const QByteArray& lock);
    bool writeHolder();

    QString m_path;
    mutable QString m_lockPath;
    int m_fd = -1;
    Outcome m_outcome = Outcome::Refused;
    int m_error = 0;
    // The holder of a lock that was busy, " (process N on HOST)".
    QString m_holder;
    // Why a lock left by a copy that stopped could not be taken over.
    QString m_why;
    std::chrono::steady_clock::time_point m_fresh;
};

} // namespace Vezedad
