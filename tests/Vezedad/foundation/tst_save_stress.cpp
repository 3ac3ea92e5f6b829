// Several copies of the program, as two users of one group under private
// umasks, save one file many times over, each with delays put in at every
// step of a save (before and after the lock, the check, the sync, the
// rename). Each save adds its own line to the text it read and is replaced
// only when the file is still that text, as every checked save is. The
// oracle: a save its copy took for done has its line in the file at the
// end; any other was refused with an error or stopped by the check, which
// would have asked the user. A failure prints the seed and the schedule of
// every copy, which ZIDIVO_STRESS_SEED runs again.
#include "TestSupport.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Vezedad;

namespace {

constexpr int kCopies = 6;
constexpr int kSaves = 50;
constexpr unsigned kShared = 23457;

const char* stepName(SaveStep step) {
    switch (step) {
    case SaveStep::BeforeLock: return "before lock";
    case SaveStep::LockMade: return "lock made";
    case SaveStep::AfterLock: return "after lock";
    case SaveStep::BeforeCheck: return "before check";
    case SaveStep::AfterCheck: return "after check";
    case SaveStep::BeforeSync: return "before sync";
    case SaveStep::AfterSync: return "after sync";
    case SaveStep::BeforeRename: return "before rename";
    case SaveStep::AfterRename: return "after rename";
    }
    return "?";
}

qint64 nowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// One copy's schedule: what it did when, and the delay it put in.
struct Copy {
    int number = 0;
    std::mt19937 random;
    int save = 0;
    QByteArray log;
};
Copy* gCopy = nullptr;

void delayStep(SaveStep step) {
    Copy& copy = *gCopy;
    // Mostly none or short, now and then long enough for another copy to
    // pass through a whole step.
    const unsigned roll = copy.random() % 100;
    const int delay = roll < 40 ? 0 : roll < 90 ? int(copy.random() % 500) : int(copy.random() % 4000);
    copy.log += QByteArray::number(nowMicroseconds()) + " copy " + QByteArray::number(copy.number) + " save " +
                QByteArray::number(copy.save) + ' ' + stepName(step) + " +" + QByteArray::number(delay) + "us\n";
    if (delay > 0) ::usleep(useconds_t(delay));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Runs in the child: the copy's saves, each as a line "token outcome" of
// the result, then its schedule.
QByteArray runCopy(int number, unsigned seed, const QString& path, bool asMembers) {
    if (asMembers) {
        // For the rest of this copy's life.
        const unsigned uid = number % 2 == 0 ? TestSupport::AnotherUser::kUid : TestSupport::AnotherUser::kSecondUid;
        if (!(new TestSupport::AnotherUser({kShared}, uid))->ok()) ::_exit(2);
    }
    ::umask(077);
    Copy copy;
    copy.number = number;
    copy.random.seed(seed + unsigned(number) * 7919u);
    gCopy = &copy;
    setSaveStepHook(delayStep);
    // Some copies give up on a taken lock sooner than others.
    FileWriter::setLockWait(number % 2 == 0 ? FileWriter::kLockWait : 20);
    QByteArray results;
    for (copy.save = 0; copy.save < kSaves; ++copy.save) {
        const QByteArray token = "copy" + QByteArray::number(number) + "-save" + QByteArray::number(copy.save);
        const QByteArray read = readAll(path);
        const char* outcome = "asked";
        try {
            FileWriter file(path);
            file.writeBytes(read + token + '\n');
            if (file.commit([&] { return readAll(path) == read; })) outcome = "saved";
        } catch (const ErrorInfo& error) {
            outcome = "told";
            copy.log += QByteArray::number(nowMicroseconds()) + " copy " + QByteArray::number(number) + " save " +
                        QByteArray::number(copy.save) + " told: " + error.Description().toUtf8() + '\n';
        }
        results += token + ' ' + outcome + '\n';
        copy.log += QByteArray::number(nowMicroseconds()) + " copy " + QByteArray::number(number) + " save " +
                    QByteArray::number(copy.save) + ' ' + outcome + '\n';
    }
    setSaveStepHook(nullptr);
    return results + "--\n" + copy.log;
}

} // namespace

class tst_save_stress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesAreNeverLostUnseen_data() {
        QTest::addColumn<bool>("named"); // new copies named beside the file, as on a share
        QTest::newRow("unnamed new copies") << false;
        QTest::newRow("named new copies") << true;
    }

    void savesAreNeverLostUnseen() {
        QFETCH(bool, named);
        const bool asMembers = ::geteuid() == 0;
        const QByteArray fixed = qgetenv("ZIDIVO_STRESS_SEED");
        const unsigned seed = fixed.isEmpty() ? unsigned(std::random_device{}()) : fixed.toUInt();
        const QString folder = TestSupport::root() + QStringLiteral("/stress");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/shared.txt");
        TestSupport::writeFile(path, "first line\n");
        if (asMembers) {
            // A folder the group shares.
            const QByteArray f = QFile::encodeName(folder), p = QFile::encodeName(path);
            QCOMPARE(::chown(f.constData(), 0, kShared), 0);
            QCOMPARE(::chmod(f.constData(), 02770), 0);
            QCOMPARE(::chown(p.constData(), 0, kShared), 0);
            QCOMPARE(::chmod(p.constData(), 0660), 0);
        }
        const bool unnamedBefore = FileWriter::setUnnamedTemporaries(!named);

        std::vector<pid_t> children;
        std::vector<int> pipes;
        for (int number = 0; number < kCopies; ++number) {
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ends[0]);
                const QByteArray out = runCopy(number, seed, path, asMembers);
                for (qsizetype at = 0; at < out.size();) {
                    const ssize_t n = ::write(ends[1], out.constData() + at, size_t(out.size() - at));
                    if (n <= 0) ::_exit(3);
                    at += n;
                }
                ::_exit(0);
            }
            ::close(ends[1]);
            children.push_back(child);
            pipes.push_back(ends[0]);
        }
        QByteArray schedule;
        QSet<QByteArray> saved, told, asked;
        QStringList wrong;
        for (int number = 0; number < kCopies; ++number) {
            QByteArray out;
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(pipes[number], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) out.append(buffer, n);
            ::close(pipes[number]);
            int status = 0;
            ::waitpid(children[number], &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                wrong << QStringLiteral("copy %1 ended with status %2").arg(number).arg(status);
            const qsizetype split = out.indexOf("--\n");
            for (const QByteArray& line : out.left(split).split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 2) continue;
                (parts[1] == "saved" ? saved : parts[1] == "told" ? told : asked).insert(parts[0]);
            }
            schedule += out.mid(split + 3);
        }
        FileWriter::setUnnamedTemporaries(unnamedBefore);

        const QList<QByteArray> lines = readAll(path).split('\n');
        QSet<QByteArray> inFile;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty()) continue;
            if (inFile.contains(line)) wrong << QStringLiteral("twice in the file: ") + QString::fromUtf8(line);
            inFile.insert(line);
            if (!saved.contains(line))
                wrong << QStringLiteral("in the file, but its copy was not told it saved: ") + QString::fromUtf8(line);
        }
        if (lines.value(0) != "first line") wrong << QStringLiteral("the first line is lost");
        for (const QByteArray& token : std::as_const(saved))
            if (!inFile.contains(token))
                wrong << QStringLiteral("saved, then replaced unseen: ") + QString::fromUtf8(token);
        const QStringList beside =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (beside != QStringList{QStringLiteral("shared.txt")})
            wrong << QStringLiteral("left beside the file: ") + beside.join(QStringLiteral(", "));
        if (saved.isEmpty()) wrong << QStringLiteral("no save was made at all");
        qInfo("seed %u: %lld saved, %lld told, %lld asked", seed, qint64(saved.size()), qint64(told.size()),
              qint64(asked.size()));
        if (!wrong.isEmpty()) {
            // Every copy's steps in the order they happened.
            QList<QByteArray> events = schedule.split('\n');
            std::stable_sort(events.begin(), events.end(), [](const QByteArray& a, const QByteArray& b) {
                return a.left(a.indexOf(' ')).toLongLong() < b.left(b.indexOf(' ')).toLongLong();
            });
            qInfo().noquote() << "The schedule (run it again with ZIDIVO_STRESS_SEED=" + QString::number(seed) +
                                     "):\n" + QString::fromUtf8(events.join('\n'));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    }
};

QTEST_GUILESS_MAIN(tst_save_stress)
#include "tst_save_stress.moc"
