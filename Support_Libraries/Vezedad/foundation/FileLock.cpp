#include "Vezedad/foundation/FileLock.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FilePlatform.h"
#include "Vezedad/foundation/FileWriterDetail.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace Vezedad {

using namespace writer_detail;
using FilePlatform::Entry;
using FilePlatform::Failure;
using FilePlatform::LockFile;
using FilePlatform::userName;

namespace {

std::atomic<int> gLockWait{FileLock::kLockWait};
std::atomic<SaveStepHook> gStepHook{nullptr};

// A lock proved free is moved aside to a name of its own beside it, the
// lock's name + this + eight letters or digits, and removed from there once
// it is seen to be the very file judged.
constexpr char kAside[] = ".zidivo-stale-";
constexpr qsizetype kAsideTail = sizeof kAside - 1 + 8;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QByteArray randomTail(int size = 8) {
    QByteArray tail;
    while (tail.size() < size) {
        quint64 random = QRandomGenerator::system()->generate64();
        for (int k = 0; k < 8 && tail.size() < size; ++k, random /= 62) tail += kAlphabet[random % 62];
    }
    return tail;
}

// A time as the user reads it, in this machine's zone.
QString whenText(const QDateTime& when) {
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// What a lock file says of its holder, one fact a line after the mark:
// "id <16 letters or digits>" (this lock's own, made for each take, by
// which it is told from any other: on FUSE a file's device and inode are
// looked up by its name, and say nothing of a file held open), "process 123", "program Dazozuvi", "user ann (1000)",
// "machine host", "space pid:[4026531836]" (its PID namespace), "started 4711" (the process's start, in the system's
// ticks since boot), "since 2026-01-31T12:00:00Z", "boot <the system's boot id>", "lock shared ext4" or "lock local
// fuse" (whether the system's lock it holds reaches every copy, and the file system's name); then "copy NAME NODE" for
// each new copy it was about to put in the file's place.
struct Holder {
    bool marked = false;     // it starts with the mark
    bool unfinished = false; // empty, or the mark's start alone: being written
    QString process, program, user, machine, since;
    QByteArray id, boot, space, started;
    bool lockSaid = false;
    bool lockShared = false;
    QByteArray fileSystem;
    QList<QPair<QByteArray, quint64>> copies;
};

// The threads of one process take turns at a lock in the order they came,
// before any of them looks at the file: the system's lock would let a
// thread that saves again and again take it back each time before a
// waiting one looked. Copies in other processes meet at the file.
//
// What a lock says of its holder and stays the same from one save to the
// next is kept here too, looked up once for each process and user: a save
// takes the lock many times a minute. It is never destroyed, since the
// settings take the lock as a thread's services are released, after a
// thread-local would have gone.
struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QByteArray, std::deque<const void*>> waiting;
    std::mutex knownMutex;
    qint64 knownPid = 0;
    QString knownUser;
    QByteArray knownHead, knownTail;
};
alignas(Turns) unsigned char gTurnsRoom[sizeof(Turns)];
Turns* gTurns = nullptr;
std::once_flag gTurnsOnce;
// In a child of fork only the forking thread goes on: the others' turns,
// and a mutex one of them may have held, are left behind.
void freshTurns() { gTurns = new (gTurnsRoom) Turns(); }
Turns& turns() {
    std::call_once(gTurnsOnce, [] {
        freshTurns();
        FilePlatform::atForkInChild(freshTurns);
    });
    return *gTurns;
}

QByteArray holderRecord(const LockFile& file, const QByteArray& id) {
    Turns& all = turns();
    const qint64 pid = QCoreApplication::applicationPid();
    const QString user = file.makerName();
    const LockFile::Reach reach = file.reach();
    const std::lock_guard<std::mutex> held(all.knownMutex);
    if (all.knownPid != pid || all.knownUser != user) {
        all.knownPid = pid;
        all.knownUser = user;
        const FilePlatform::ProcessFacts facts = FilePlatform::ownProcess();
        all.knownHead = QByteArray(FileLock::kMark) + '\n' + "process " + QByteArray::number(pid) + '\n' + "program " +
                        QCoreApplication::applicationName().toUtf8() + '\n' + "user " + user.toUtf8() + '\n' +
                        "machine " + QSysInfo::machineHostName().toUtf8() + '\n';
        if (!facts.space.isEmpty()) all.knownHead += "space " + facts.space + '\n';
        if (!facts.started.isEmpty()) all.knownHead += "started " + facts.started + '\n';
        all.knownTail = "boot " + QSysInfo::bootUniqueId() + '\n';
    }
    const qsizetype afterMark = qsizetype(sizeof FileLock::kMark);
    return all.knownHead.left(afterMark) + "id " + id + '\n' + all.knownHead.mid(afterMark) + "since " +
           QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n' + all.knownTail + "lock " +
           (reach.shared ? "shared " : "local ") + reach.name + '\n';
}

Holder holderOf(const LockFile& file) {
    const QByteArray bytes = file.readStart(4096);
    Holder holder;
    const QByteArray mark = QByteArray(FileLock::kMark) + '\n';
    if (mark.startsWith(bytes)) {
        holder.unfinished = true;
        return holder;
    }
    if (!bytes.startsWith(mark)) return holder;
    holder.marked = true;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        auto value = [&](const char* key, QByteArray& into) {
            const QByteArray prefix = QByteArray(key) + ' ';
            if (!line.startsWith(prefix)) return false;
            into = line.mid(prefix.size());
            return true;
        };
        QByteArray v;
        if (value("process", v))
            holder.process = QString::fromUtf8(v);
        else if (value("program", v))
            holder.program = QString::fromUtf8(v);
        else if (value("user", v))
            holder.user = QString::fromUtf8(v);
        else if (value("machine", v))
            holder.machine = QString::fromUtf8(v);
        else if (value("since", v))
            holder.since = whenText(QDateTime::fromString(QString::fromUtf8(v), Qt::ISODate));
        else if (value("boot", v))
            holder.boot = v;
        else if (value("id", v))
            holder.id = v;
        else if (value("space", v))
            holder.space = v;
        else if (value("started", v))
            holder.started = v;
        else if (value("lock", v)) {
            holder.lockSaid = true;
            holder.lockShared = v.startsWith("shared ");
            holder.fileSystem = v.mid(v.indexOf(' ') + 1);
        } else if (value("copy", v)) {
            // The name may hold blanks; the node is the last word.
            const qsizetype blank = v.lastIndexOf(' ');
            if (blank > 0) holder.copies.append({v.left(blank), v.mid(blank + 1).toULongLong()});
        }
    }
    return holder;
}

// The id of the lock file at path now, read afresh (empty when there is
// none, or anything else is there).
QByteArray idAt(const QByteArray& path) {
    Failure opened;
    const std::unique_ptr<LockFile> file = LockFile::open(path, opened);
    if (!file || file->entry().kind != Entry::Kind::File) return QByteArray();
    return holderOf(*file).id;
}

// Whether path names the lock file open as file, whose id is id: the same
// device and inode, and, since on FUSE those are looked up by name, the
// same id in what is there now.
bool isTheLock(const LockFile& file, const QByteArray& id, const QByteArray& path) {
    return file.isAt(path) && (id.isEmpty() || idAt(path) == id);
}

// " (process 123 on host, user ann (1000), since 2026-01-31 13:00:00)".
QString holderText(const Holder& holder) {
    if (!holder.marked) return QString();
    QStringList parts;
    if (!holder.process.isEmpty())
        parts << QStringLiteral("process ") + holder.process +
                     (holder.machine.isEmpty() ? QString() : QStringLiteral(" on ") + holder.machine);
    if (!holder.user.isEmpty()) parts << QStringLiteral("user ") + holder.user;
    if (!holder.since.isEmpty()) parts << QStringLiteral("since ") + holder.since;
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Whether a holder ran on this very system (the same boot of the same
// machine), where the system's lock on a file and its processes are the
// ones this copy sees. A machine's name or id proves nothing: two machines
// may share them.
bool heldOnThisSystem(const Holder& holder) {
    static const QByteArray boot = QSysInfo::bootUniqueId();
    return !boot.isEmpty() && holder.boot == boot;
}

// Who may write the file may read and write its lock, and so judge it.
quint32 lockMode(const QByteArray& file, const QByteArray& folder, quint32* group) {
    const Entry existing = FilePlatform::entryAt(file, true);
    if (existing.kind == Entry::Kind::File) {
        *group = existing.group;
        const quint32 mode = existing.mode & 0666;
        return (mode | ((mode & 0222) << 1) | 0600) & 0666;
    }
    // A new file: whoever may make it in the folder.
    const Entry where = FilePlatform::entryAt(folder, true);
    if (where.kind == Entry::Kind::None) return 0600;
    return 0600 | ((where.mode & 0020) ? 0060 : 0) | ((where.mode & 0002) ? 0006 : 0);
}

// Takes the system's lock on a file that this copy has just made, waiting
// a little for one who looks at it; true also where the file system has no
// such lock (nobody can then hold it, nor judge it by it).
bool holdExclusive(LockFile& file) {
    for (int i = 0; i < 100; ++i) {
        Failure failure;
        if (file.tryHold(failure) != LockFile::Hold::HeldElsewhere) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Where the system's lock stays with a mount (FUSE), the system may show
// the file through this mount as it was before another copy replaced it
// through another path: its length, read to the end, short of what it holds
// now, although the file's own size is told right. Once it is read whole,
// the view is the file's again, and what the holder reads and checks under
// the lock is what is there: nobody changes it meanwhile.
void settleView(const QString& path) {
    QFile file(path);
    for (int tries = 0; tries < 100; ++tries) {
        // Never a FIFO or a device, which a read would wait on.
        if (FilePlatform::entryAt(QFile::encodeName(path), true).kind != Entry::Kind::File ||
            !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        qint64 read = 0;
        char block[65536];
        for (qint64 n; (n = file.read(block, sizeof block)) > 0;) read += n;
        const bool whole = read == file.size();
        file.close();
        if (whole) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

enum class Verdict { Free, Held, Undecided, Unfinished, NotOurs };

// What was found of an open lock, and for Undecided why nothing here can
// tell whether its holder is gone.
struct Judged {
    Verdict verdict = Verdict::Undecided;
    Holder holder;
    QString why;
};

// Why the holder's own facts prove nothing, after "says that another copy
// of this program is saving it (...)".
QString factsText(const Holder& holder, FilePlatform::Process state) {
    using FilePlatform::Process;
    if (holder.space.isEmpty() || holder.started.isEmpty())
        return QStringLiteral(", and it does not say when its process started");
    const FilePlatform::ProcessFacts own = FilePlatform::ownProcess();
    if (own.space.isEmpty()) return QStringLiteral(", and this system does not show its processes here");
    if (holder.space != own.space)
        return QStringLiteral(", and its process ran in another PID namespace (a container, say), whose processes "
                              "cannot be seen from here");
    if (state == Process::Running) return QStringLiteral(", and that process is still running");
    return QStringLiteral(", and whether that process still runs cannot be seen from here");
}

// What the system's lock and the lock's own words prove of an open lock.
// Free leaves the system's lock taken on the file where it can be had, so
// that nobody else judges the same file by it meanwhile.
Judged judgeOpen(LockFile& file) {
    Judged judged;
    Failure failure;
    const LockFile::Hold hold = file.tryHold(failure);
    Holder& holder = judged.holder = holderOf(file);
    if (hold == LockFile::Hold::HeldElsewhere) {
        judged.verdict = holder.marked || holder.unfinished ? Verdict::Held : Verdict::NotOurs;
        return judged;
    }
    if (holder.unfinished) {
        judged.verdict = Verdict::Unfinished;
        return judged;
    }
    if (!holder.marked) {
        judged.verdict = Verdict::NotOurs;
        return judged;
    }
    if (!heldOnThisSystem(holder)) {
        judged.why = !holder.machine.isEmpty() && holder.machine == QSysInfo::machineHostName()
                         ? QStringLiteral(", but it was made before this computer last started (or on another "
                                          "computer of the same name), so whether that copy is still at work "
                                          "cannot be told")
                         : QStringLiteral(", and whether that copy is still at work cannot be told from this machine");
        return judged;
    }
    // The system's lock proves it, where it reaches every copy: on this
    // file system, and on the one the holder took it through.
    const LockFile::Reach here = file.reach();
    if (hold == LockFile::Hold::Taken && here.shared && holder.lockShared) {
        judged.verdict = Verdict::Free;
        return judged;
    }
    // Else the holder's own facts, where they prove it.
    using FilePlatform::Process;
    const Process state = !holder.space.isEmpty() && holder.space == FilePlatform::ownProcess().space
                              ? FilePlatform::processState(holder.process.toLongLong(), holder.started)
                              : Process::Unknown;
    if (state == Process::Gone) {
        judged.verdict = Verdict::Free;
        return judged;
    }
    if (!FilePlatform::hasSystemLock()) {
        judged.why = QStringLiteral(", and this build of the program has no system lock on a file, which would tell "
                                    "whether that copy is still at work");
        return judged;
    }
    judged.why = factsText(holder, state) + QStringLiteral("; ");
    if (hold == LockFile::Hold::Unsupported)
        judged.why += QStringLiteral("the system's lock, which would tell whether that copy is still at work, cannot "
                                     "be used on this file system (") +
                      failure.reason() + QLatin1Char(')');
    else if (!here.shared)
        judged.why += QStringLiteral("on this file system (") + QString::fromUtf8(here.name) +
                      QStringLiteral(") the system's lock does not reach every copy of this program that saves here, "
                                     "so whether that copy is still at work cannot be told");
    else if (holder.lockSaid)
        judged.why += QStringLiteral("that copy took its lock through a file system (") +
                      QString::fromUtf8(holder.fileSystem) +
                      QStringLiteral(") whose system's lock does not reach every copy of this program that saves "
                                     "here, so whether it is still at work cannot be told");
    else
        judged.why += QStringLiteral("an earlier version of this program made it, which does not say whether its "
                                     "system's lock reaches every copy, so whether that copy is still at work cannot "
                                     "be told");
    return judged;
}

// What is in the lock's place where a lock file should be, for the user.
QString notAFileText(const QString& path, Entry::Kind kind) {
    switch (kind) {
    case Entry::Kind::Link: {
        const QString target = QFile::symLinkTarget(path);
        return target.isEmpty() ? QStringLiteral("a link") : QStringLiteral("a link to ") + target;
    }
    case Entry::Kind::Folder: return QStringLiteral("a folder");
    case Entry::Kind::Fifo: return QStringLiteral("a FIFO (a named pipe)");
    default: return QStringLiteral("a device or socket");
    }
}

} // namespace

// Where a take makes its lock, worked out once for all its tries.
struct FileLock::Place {
    QByteArray lock;
    QByteArray folder;
    // The start of a moved-aside lock's name, without and with its folder.
    QByteArray prefix;
    QByteArray stem;
    quint32 mode = 0600;
    quint32 group = quint32(-1);
};

SaveStepHook setSaveStepHook(SaveStepHook hook) { return gStepHook.exchange(hook); }

void saveStep(SaveStep step) {
    if (const SaveStepHook hook = gStepHook.load(std::memory_order_relaxed)) hook(step);
}

int FileLock::setLockWait(int milliseconds) { return gLockWait.exchange(milliseconds); }

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock() { release(); }

QString FileLock::lockPath() const {
    if (m_lockPath.isEmpty()) {
        const QFileInfo target(replacedFile(m_path));
        const QString folder = target.absolutePath();
        const QByteArray name = QFile::encodeName(target.fileName());
        m_lockPath = folder + QLatin1Char('/') + QFile::decodeName(fittedStem(name, 5, nameLimit(folder)) + ".lock");
    }
    return m_lockPath;
}

FileLock::Outcome FileLock::take() {
    if (m_file) return m_outcome = Outcome::Taken;
    saveStep(SaveStep::BeforeLock);
    m_error = 0;
    m_holder.clear();
    m_why.clear();
    m_wayOn.clear();
    Place place;
    place.lock = QFile::encodeName(lockPath());
    const QFileInfo where(lockPath());
    place.folder = QFile::encodeName(where.absolutePath());
    place.prefix =
        fittedStem(QFile::encodeName(where.fileName()), kAsideTail, nameLimit(where.absolutePath())) + kAside;
    place.stem = place.folder + '/' + place.prefix;
    place.mode = lockMode(QFile::encodeName(replacedFile(m_path)), place.folder, &place.group);
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(gLockWait.load());
    if (!waitForTurn(place.lock, until)) {
        // Another thread of this copy holds it, or waits before this one.
        (void)judge(place);
        m_why.clear();
        m_wayOn.clear();
        return m_outcome = Outcome::Busy;
    }
    const Outcome outcome = takeInTurn(place, until);
    if (outcome != Outcome::Taken) endTurn();
    return outcome;
}

bool FileLock::waitForTurn(const QByteArray& lock, std::chrono::steady_clock::time_point until) {
    Turns& all = turns();
    std::unique_lock<std::mutex> guard(all.mutex);
    std::deque<const void*>& queue = all.waiting[lock];
    queue.push_back(this);
    if (all.changed.wait_until(guard, until, [&] { return queue.front() == this; })) {
        m_turn = lock;
        return true;
    }
    queue.erase(std::find(queue.begin(), queue.end(), this));
    if (queue.empty()) all.waiting.erase(lock);
    all.changed.notify_all();
    return false;
}

void FileLock::endTurn() {
    if (m_turn.isEmpty()) return;
    Turns& all = turns();
    {
        const std::lock_guard<std::mutex> guard(all.mutex);
        const auto found = all.waiting.find(m_turn);
        if (found != all.waiting.end()) {
            std::deque<const void*>& queue = found->second;
            const auto mine = std::find(queue.begin(), queue.end(), this);
            if (mine != queue.end()) queue.erase(mine);
            if (queue.empty()) all.waiting.erase(found);
        }
    }
    m_turn.clear();
    all.changed.notify_all();
}

FileLock::Outcome FileLock::takeInTurn(const Place& place, std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    sweepAside(place);
    for (int again = 0;;) {
        m_error = 0;
        const Try result = tryCreate(place);
        if (result != Try::Undecided && result != Try::Refused) {
            m_why.clear();
            m_wayOn.clear();
        }
        switch (result) {
        case Try::Taken:
            if (!m_file->reach().shared) settleView(replacedFile(m_path));
            saveStep(SaveStep::AfterLock);
            return m_outcome = Outcome::Taken;
        case Try::NoRoom: return m_outcome = Outcome::NoRoom;
        case Try::Refused: {
            // The lock's own few bytes found no room: that is the disk's
            // fault, not another copy's.
            const QStorageInfo disk(QFileInfo(lockPath()).absolutePath());
            const bool full = isNoRoom(m_error) || (m_why.isEmpty() && disk.isValid() && disk.bytesAvailable() == 0);
            return m_outcome = full ? Outcome::NoRoom : Outcome::Refused;
        }
        case Try::Again:
            // Let go or replaced while it was looked at: look again at once,
            // a few times.
            if (++again < 20) continue;
            [[fallthrough]];
        case Try::Undecided:
        case Try::Busy: break;
        }
        const auto now = steady_clock::now();
        if (now >= until) return m_outcome = Outcome::Busy;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(10), until - now));
    }
}

FileLock::Try FileLock::tryCreate(const Place& place) {
    Failure failure;
    std::unique_ptr<LockFile> file = LockFile::create(place.lock, 0600, failure);
    if (!file) {
        if (failure.code == EEXIST) return judge(place);
        m_error = failure.code;
        return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
    }
    auto drop = [&] {
        if (file->isAt(place.lock)) (void)FilePlatform::removeName(place.lock);
    };
    // Held before a word is written: a copy that looks at it meanwhile
    // finds it held, or (where the system's lock does not reach it) empty,
    // and looks again. One that holds it for the moment of its look makes
    // this copy wait a little; a lock that the system's lock could not be
    // had for would be taken for a stopped copy's, and is not kept.
    if (!holdExclusive(*file)) {
        m_error = EWOULDBLOCK;
        drop();
        return Try::Again;
    }
    // Its final mode and group first, so that every member who may write
    // the file may read who holds it as soon as it says.
    Failure written = file->giveGroupAndMode(place.group, place.mode);
    QByteArray record;
    const QByteArray id = randomTail(16);
    if (!written) {
        record = holderRecord(*file, id);
        written = file->writeAt(0, record);
    }
    if (written) {
        m_error = written.code;
        drop();
        return isNoRoom(m_error) ? Try::NoRoom : Try::Refused;
    }
    m_written = record.size();
    m_id = id;
    m_file = std::move(file);
    saveStep(SaveStep::LockMade);
    return Try::Taken;
}

FileLock::Try FileLock::judge(const Place& place) {
    const QByteArray& lock = place.lock;
    m_holder.clear();
    m_wayOn.clear();
    const Entry there = FilePlatform::entryAt(lock, false);
    if (there.kind == Entry::Kind::None) return Try::Again;
    if (there.kind != Entry::Kind::File) {
        // Never opened: a FIFO would hold the save, a device do what its
        // opening does.
        m_why = lockPath() + QStringLiteral(" is in the place of its lock file, but it is ") +
                notAFileText(lockPath(), there.kind) +
                QStringLiteral(", not a lock file of this program, and is left as it is");
        if (there.kind == Entry::Kind::Link)
            m_wayOn = QStringLiteral(" Rename or remove the link ") + lockPath() +
                      QStringLiteral(" (what it leads to is not touched), and save again.");
        return Try::Refused;
    }
    Failure opened;
    const std::unique_ptr<LockFile> file = LockFile::open(lock, opened);
    if (!file) {
        // Gone, or made a link, meanwhile: looked at again.
        if (opened.code == ENOENT || opened.code == ELOOP) return Try::Again;
        m_error = opened.code;
        if (m_error == EACCES || m_error == EPERM) {
            // Who made it and when the system can tell; whether its maker
            // is still at work nobody here can.
            m_why = lockPath() + QStringLiteral(", made by user ") + userName(there.owner) +
                    QStringLiteral(" and last written at ") +
                    whenText(QFileInfo(lockPath()).fileTime(QFileDevice::FileModificationTime)) +
                    QStringLiteral(", cannot be read (") + systemText(m_error) +
                    QStringLiteral("), so whether the copy of this program that made it is still saving the file "
                                   "cannot be told");
            m_error = 0;
            return Try::Undecided;
        }
        return Try::Refused;
    }
    if (file->entry().kind != Entry::Kind::File) return Try::Again;
    const Judged judged = judgeOpen(*file);
    m_holder = holderText(judged.holder);
    switch (judged.verdict) {
    case Verdict::Held: return Try::Busy;
    case Verdict::Unfinished:
        // Empty, or its first line half written: a copy making it now (where
        // the system's lock does not show that), or a user's file. Looked at
        // until the wait ends.
        m_why = lockPath() + QStringLiteral(" is empty: a copy of this program may be making it now, or it is not a "
                                            "lock file of this program");
        return Try::Undecided;
    case Verdict::NotOurs:
        m_why = lockPath() +
                QStringLiteral(" is in the place of its lock file but was not made by this program, and is left as "
                               "it is");
        return Try::Refused;
    case Verdict::Undecided: {
        m_why =
            lockPath() + QStringLiteral(" says that another copy of this program is saving it") + m_holder + judged.why;
        // The new copy it was about to put in the file's place goes with it.
        QStringList copies;
        for (const auto& copy : judged.holder.copies) copies << QString::fromUtf8(place.folder + '/' + copy.first);
        if (!copies.isEmpty())
            m_wayOn = QStringLiteral(" If no copy of this program is saving it now, remove ") + lockPath() +
                      QStringLiteral(" and ") + copies.join(QStringLiteral(", ")) +
                      QStringLiteral(" (the new copy it was writing), and save again; otherwise save again once that "
                                     "copy is done.");
        return Try::Undecided;
    }
    case Verdict::Free: break;
    }
    return removeJudged(place, *file, judged.holder.id, judged.holder.copies);
}

// Nobody holds it, and it is held here now where the system's lock can be
// had: it is moved aside and removed there only once it is seen to be the
// file that was judged. Another copy may have judged it too and put its own
// lock in its place meanwhile: that one goes back where it was; where it
// cannot, its holder hears of it before it replaces the file
// (isStillHeld). Either way it is looked at again.
FileLock::Try FileLock::removeJudged(const Place& place, LockFile& file, const QByteArray& id,
                                     const QList<QPair<QByteArray, quint64>>& copies) {
    // What its holder was about to put in the file's place, whole, has no
    // writer either.
    if (!isTheLock(file, id, place.lock)) return Try::Again;
    for (const auto& copy : copies) removeLeftCopy(m_path, copy.first, copy.second);
    // Looked at once more right before it is moved: another copy that
    // judged it too may have removed it, and a third made its own lock.
    const QByteArray aside = place.stem + randomTail();
    if (!isTheLock(file, id, place.lock)) return Try::Again;
    if (const Failure moved = FilePlatform::moveAside(place.lock, aside)) {
        if (moved.code == ENOENT) return Try::Again;
        m_error = moved.code;
        m_why = lockPath() + QStringLiteral(" was left by a copy of this program that stopped") + m_holder +
                QStringLiteral(", and cannot be removed (") + systemText(m_error) + QLatin1Char(')');
        const Entry folder = FilePlatform::entryAt(place.folder, true);
        const Entry made = file.entry();
        if ((m_error == EPERM || m_error == EACCES) && (folder.mode & 01000) != 0) {
            // The sticky bit: only the file's owner, the folder's owner or
            // an administrator may remove a name from that folder.
            m_why += QStringLiteral(": its folder has the sticky bit, so only the lock file's owner (user ") +
                     userName(made.owner) + QStringLiteral("), the folder's owner (user ") + userName(folder.owner) +
                     QStringLiteral(") or an administrator may remove it");
            m_wayOn = QStringLiteral(" Ask one of them to remove ") + lockPath() + QStringLiteral(", and save again.");
        }
        return Try::Refused;
    }
    if (isTheLock(file, id, aside)) {
        (void)FilePlatform::removeName(aside);
        return Try::Again;
    }
    if (!FilePlatform::putBack(aside, place.lock)) return Try::Again;
    (void)FilePlatform::removeName(aside);
    return Try::Again;
}

// Removes what a copy that stopped while it moved a lock aside left, judged
// as a lock is: one whose holder is proved gone. Another copy's live lock,
// moved aside in the moment a stopped one's was removed and a new one made,
// is on its way back: it stays. A user's file of such a name stays.
void FileLock::sweepAside(const Place& place) {
    const QByteArray& folder = place.folder;
    const QByteArray& prefix = place.prefix;
    for (const QByteArray& name : FilePlatform::namesIn(folder)) {
        if (name.size() != prefix.size() + 8 || !name.startsWith(prefix)) continue;
        const QByteArray path = folder + '/' + name;
        if (FilePlatform::entryAt(path, false).kind != Entry::Kind::File) continue;
        Failure opened;
        const std::unique_ptr<LockFile> file = LockFile::open(path, opened);
        if (!file || file->entry().kind != Entry::Kind::File) continue;
        const Judged judged = judgeOpen(*file);
        if (judged.verdict == Verdict::Free && isTheLock(*file, judged.holder.id, path))
            (void)FilePlatform::removeName(path);
    }
}

void FileLock::raise(const QString& source) const {
    const QString unchanged = nothingSaved(QFileInfo(m_path));
    switch (m_outcome) {
    case Outcome::Busy:
        if (!m_why.isEmpty())
            throw ErrorInfo(rtPermissionDenied,
                            runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                                QStringLiteral(" cannot be saved, because its lock file ") + m_why + unchanged +
                                (m_wayOn.isEmpty() ? QStringLiteral(" If no copy of this program is saving it now, "
                                                                    "remove ") +
                                                         lockPath() +
                                                         QStringLiteral(" and save again; otherwise save again once "
                                                                        "that copy is done.")
                                                   : m_wayOn),
                            source);
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" is being saved by another copy of this program") + m_holder +
                            QStringLiteral(", which holds its lock file ") + lockPath() + unchanged +
                            QStringLiteral(" Please save again in a moment."),
                        source);
    case Outcome::NoRoom:
        raiseFailure(rtPermissionDenied, m_path, systemText(ENOSPC), QFileDevice::ResourceError, source);
    case Outcome::Taken:
    case Outcome::Refused: break;
    }
    if (!m_why.isEmpty())
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because ") + m_why + unchanged +
                            (m_wayOn.isEmpty() ? QStringLiteral(" Rename or remove ") + lockPath() +
                                                     QStringLiteral(", and save again.")
                                               : m_wayOn),
                        source);
    // A lock file that is there but cannot be used is what refuses, not
    // the folder: the user needs its name to put it right.
    if (m_error != 0 && FilePlatform::entryAt(QFile::encodeName(lockPath()), false).kind != Entry::Kind::None)
        throw ErrorInfo(rtPermissionDenied,
                        runtimeErrorText(rtPermissionDenied) + QStringLiteral(": ") + m_path +
                            QStringLiteral(" cannot be saved, because its lock file ") + lockPath() +
                            QStringLiteral(" cannot be opened (") + systemText(m_error) + QLatin1Char(')') + unchanged,
                        source);
    raiseFailure(rtPermissionDenied, m_path, m_error != 0 ? systemText(m_error) : QString(), QFileDevice::OpenError,
                 source);
}

void FileLock::release() {
    if (!m_file) {
        endTurn();
        return;
    }
    // Removed while the system's lock on it is held, and only while it is
    // still ours: a copy waiting on this file then finds it gone and makes
    // its own.
    if (isStillHeld()) (void)FilePlatform::removeName(QFile::encodeName(lockPath()));
    m_file.reset();
    endTurn();
}

bool FileLock::isTaken() const { return m_file != nullptr; }

bool FileLock::isStillHeld() const { return m_file && isTheLock(*m_file, m_id, QFile::encodeName(lockPath())); }

void FileLock::noteCopy(const QByteArray& name, quint64 node) {
    if (!m_file) return;
    const QByteArray line = "copy " + name + ' ' + QByteArray::number(node) + '\n';
    if (!m_file->writeAt(m_written, line)) m_written += line.size();
}

} // namespace Vezedad
