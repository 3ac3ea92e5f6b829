#pragma once
// The steps of a save (the writer's and its lock's) that each system does
// its own way, behind one small seam: FilePlatformLinux.cpp has the calls of Linux (unnamed new copies,
// the start of the disk's writing, extended attributes and access lists);
// FilePlatformPortable.cpp does each step with standard C++ and Qt alone,
// and says where those have no call for a step what the other systems'
// call is. The build takes one of them (the CMake option
// ZIDIVO_PORTABLE_FILES takes the portable one on Linux too, so that its
// path is run by the tests). Not part of the library's interface.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>
#include <memory>
#include <optional>

namespace Vezedad::FilePlatform {

// A step that failed: the system's error number (errno's numbers: ENOSPC,
// EEXIST, ...; 0 when it did not fail) and, where the system said more
// than the number does, its text.
struct Failure {
    int code = 0;
    QString text;
    explicit operator bool() const { return code != 0; }
    // The system's reason, for a message.
    QString reason() const { return text.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : text; }
};

// What stays the same of a file whatever names it has: its device and its
// number there. Zero where the system does not say (the portable path).
struct FileId {
    quint64 device = 0;
    quint64 node = 0;
    bool known() const { return device != 0 || node != 0; }
    bool operator==(const FileId&) const = default;
};

// What a save needs to know of a name, not followed when it is a link.
struct Entry {
    enum class Kind { None, File, Link, Folder, Fifo, Other };
    Kind kind = Kind::None;
    qint64 names = 1; // hard links
    quint32 mode = 0; // permission bits (07777)
    quint32 owner = 0;
    quint32 group = 0;
    FileId id;
};

// The folder a file is replaced in, open for the whole save, so that every
// step names the same folder whatever is renamed meanwhile.
class Folder {
public:
    static std::unique_ptr<Folder> open(const QString& path, Failure& failure);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const QString& path() const { return m_path; }
    // The longest name, in bytes, that it takes.
    long nameLimit() const;
    Entry entry(const QByteArray& name) const;
    // Whether this user may write the file name: no failure, or why not.
    Failure mayWrite(const QByteArray& name) const;
    QList<QByteArray> names() const;
    // Whether two names are one file (hard links).
    bool same(const QByteArray& name, const QByteArray& other) const;
    // Renames from to to, in one step, replacing what to names.
    Failure rename(const QByteArray& from, const QByteArray& to) const;
    // Removes name, and only while it is still the file id where that is
    // known: a file put under the name meanwhile stays.
    Failure remove(const QByteArray& name, const FileId& id) const;
    // What the folder sync call is handed (-1 where there is none).
    int handle() const { return m_fd; }

private:
    Folder() = default;
    QString m_path;
    int m_fd = -1;
};

// A new copy beside the file: written, put on the disk, and put in the
// file's place by a rename.
class NewCopy {
public:
    // An unnamed file in the folder, which a save cut off never leaves
    // behind; null where the system or the file system has none.
    static std::unique_ptr<NewCopy> createUnnamed(const Folder& folder);
    // A new file of that name; EEXIST when a file of that name is there.
    static std::unique_ptr<NewCopy> create(const Folder& folder, const QByteArray& name, Failure& failure);
    // An earlier save's copy of that name, to be looked at (read only).
    static std::unique_ptr<NewCopy> openLeftover(const Folder& folder, const QByteArray& name);
    ~NewCopy();
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

    // Writes the bytes at the end, all of them or a failure.
    Failure write(const char* data, qint64 size);
    // Writes the bytes at an offset, leaving the end of what write wrote
    // where it was.
    Failure writeAt(const char* data, qint64 size, qint64 offset);
    Failure truncate(qint64 size);
    qint64 size() const;
    QByteArray readAt(qint64 offset, qint64 size) const;
    // Closes a second handle of the file: the file system's flush runs, as
    // at the last close, and says what it failed.
    Failure closeCheck();
    // Puts the file in the folder under name (an unnamed copy); EEXIST
    // when the name is taken.
    Failure link(const QByteArray& name);
    // Closes the file; the new copy is then known by its name alone.
    Failure close();
    // Held while its writer lives (the system's lock on the file).
    void hold();
    // Whether nobody holds it: its writer is gone. Asked only under the lock
    // of the file the copy was to replace; where the system has no lock on
    // a file, holding that lock is the proof (FilePlatformPortable.cpp).
    bool isFree() const;
    Entry entry() const;
    // What the sync calls are handed (-1 where there is none).
    int handle() const;

    // Gives the copy an owner (where the system allows it: as root) and a
    // group; the failure is the group's, which anyone may give to a file of
    // their own when they are a member.
    Failure giveOwnerAndGroup(quint32 owner, quint32 group);
    // Gives the copy the permission bits.
    void setMode(quint32 mode);
    // Gives the copy the old file's access list and other extended
    // attributes; what could not be given is named in notKept.
    Failure keepAttributes(const Folder& folder, const QByteArray& oldName, QString& notKept);

private:
    NewCopy() = default;
    struct State;
    std::unique_ptr<State> d;
};

// The system's default calls behind FileWriter's seams: the sync of a
// file's data, the start of the disk's writing of a range (not waited
// for), the sync of a folder. Each 0, or -1 with errno.
int dataSync(int handle);
int startWrite(int handle, qint64 offset, qint64 length);
int folderSync(int handle);

// A save's lock file (FileLock.cpp): made in the lock's place and held with
// the system's lock while its maker saves, or opened to judge whether its
// maker is gone.
class LockFile {
public:
    // A new file at path, where nothing was (no link followed), with mode;
    // EEXIST when anything of that name is there.
    static std::unique_ptr<LockFile> create(const QByteArray& path, quint32 mode, Failure& failure);
    // An existing file at path (no link followed): for reading and writing
    // where allowed, since a share grants the system's exclusive lock only
    // so; for reading alone otherwise.
    static std::unique_ptr<LockFile> open(const QByteArray& path, Failure& failure);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    enum class Hold { Taken, HeldElsewhere, Unsupported };
    // Takes the system's exclusive lock on the file without waiting. It is
    // let go when the file is closed or its process ends, whatever way.
    // Unsupported (failure says why) where the system's lock cannot be had:
    // it then decides nothing.
    Hold tryHold(Failure& failure);
    // Whether the system's lock on this file is the one every process of
    // this system meets, whatever path it opened the file by: true on the
    // file systems of a local disk, which the system runs itself. On FUSE
    // (where, without lock forwarding, the lock stays with the mount), on an
    // overlay, on a network share and on any file system this list does not
    // vouch for, false. The name is the file system's, for a message.
    struct Reach {
        bool shared = false;
        QByteArray name;
    };
    Reach reach() const;
    // The user who made the file, said for the user: name and number where
    // the system has them.
    QString makerName() const;
    // Up to size bytes from the start.
    QByteArray readStart(qint64 size) const;
    // Writes text at an offset, all of it or a failure.
    Failure writeAt(qint64 offset, const QByteArray& text);
    // Gives the file a group (none: quint32(-1)) and the permission bits.
    Failure giveGroupAndMode(quint32 group, quint32 mode);
    Entry entry() const;
    // Whether path names this very file now.
    bool isAt(const QByteArray& path) const;

private:
    LockFile() = default;
    struct State;
    std::unique_ptr<State> d;
};

// Removes a name (a link itself, not what it leads to).
Failure removeName(const QByteArray& path);
// Renames from to to in one step, replacing what to names (a file moved
// aside to be looked at before it is removed).
Failure moveAside(const QByteArray& from, const QByteArray& to);
// Renames from back to to, only where to names nothing: EEXIST otherwise.
Failure putBack(const QByteArray& from, const QByteArray& to);
// What is at path: the link itself, or what a link leads to (follow).
Entry entryAt(const QByteArray& path, bool follow);
// The names in a folder.
QList<QByteArray> namesIn(const QByteArray& folder);
// The user this process acts as, and a user said for a message: the name
// and number where the system has them.
quint32 currentUser();
QString userName(quint32 user);
// Runs call in the child of a fork, where only the forking thread goes on.
void atForkInChild(void (*call)());

// Whether this build has a call for the system's lock on a file at all.
bool hasSystemLock();
// What tells this process from any other of this boot of the machine:
// the PID namespace it runs in and the moment it started (both empty where
// the system does not say, or shows another namespace's processes).
struct ProcessFacts {
    QByteArray space;
    QByteArray started;
};
ProcessFacts ownProcess();
// Whether the process pid of this process's namespace, started at started
// (as ownProcess says), still runs: Gone when no process has that number,
// when the one that has it started at another moment, or when it has ended
// and waits only to be told of (a zombie); Unknown where the system cannot
// show it.
enum class Process { Gone, Running, Unknown };
Process processState(qint64 pid, const QByteArray& started);

// The system's reason for refusing this user access to path (writing it,
// or finding it); empty when it grants it.
QString refusal(const QString& path, bool write);
// A group, said for the user: its name and number.
QString groupName(quint32 group);

} // namespace Vezedad::FilePlatform
