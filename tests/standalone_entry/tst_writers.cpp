// Every writer of the program against every condition a save meets: each
// row says what the user gets (the save kept, the user told, or the save
// refused with the file unchanged). A mend to one writer is tried on all of
// them by construction.
//
// The rows that need a private small disk (a full disk, a write-protected
// folder) run in a copy of the program on one (SmallDisk::rerunOnIt), with
// every other row but those of another user; those run in the program
// itself, outside the copy's private mount namespace, where the test (as
// root) can act as other users.
#include "standalone_entry/forms/FormTest.h"
#include "support/SmallDisk.h"

#include "forms/Form25.h"
#include "forms/Form26A.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/ExceptionReport.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FormTest;
namespace SmallDisk = TestSupport::SmallDisk;

namespace {

enum class Writer { Report, ListRead, ListReadInPart, Identity, ProductList, Settings, ExceptionReport, Pdf };
enum class Condition {
    Plain,             // nothing in the way
    SixLetters,        // a user's file of the file's name + "." + six letters, older than a minute
    OtherCopy,         // another copy saves the file after it was read
    DeadLock,          // the lock of a holder that died, another member of the folder's group
    LiveLock,          // another member's copy at work holds a lock that this member cannot read
    UsersLock,         // a user's own file of the lock's name, older than a minute
    HardLink,          // the file has a second name
    LongestName,       // the file's name is the longest the folder takes
    ReadOnlyFolder,    // the folder is write-protected after the file was read
    FullDisk,          // the disk fills after the file was read
    FillsWhileWriting, // the disk has room for the lock, and the new copy fills it
    LikeNewCopy,       // a user's file named like the writer's new copy, older than a minute
    AccessList,        // the file has an access list (a colleague may write, the group only read) and a note
    RootsAttribute,    // an attribute only an administrator may set, the save made by another member
    FolderSync,        // the folder's sync fails once the new file is in place; then saved again
    LinkToNothing,     // the file is a link whose target has gone (a share not mounted now)
    LinkLoop,          // the file is a link that leads back to itself
};
// What the user gets: the save made (and what lay beside the file kept),
// a question or message naming the file (the file as another copy left it),
// or a save refused with the file unchanged.
enum class Outcome { Kept, Told, Refused };

const QByteArray kSales = "0|R12345|100-200|ROUNDUP|1.5|OZ|10|X||\r\n0|R12345|100-200|ROUNDUP|1.5|OZ|11|X||\r\n";
const QByteArray kIdentityLine = "A/CO SUPPLY|||R12345|609-555-1234|N|||||RSC|A|E|ENDOFIDENTITY|\r\n";

QString nameOf(Writer writer) {
    switch (writer) {
    case Writer::Report: return QStringLiteral("report form");
    case Writer::ListRead: return QStringLiteral("Form 26A read in full");
    case Writer::ListReadInPart: return QStringLiteral("Form 26A read in part");
    case Writer::Identity: return QStringLiteral("identity");
    case Writer::ProductList: return QStringLiteral("product list");
    case Writer::Settings: return QStringLiteral("settings");
    case Writer::ExceptionReport: return QStringLiteral("exception report");
    case Writer::Pdf: return QStringLiteral("PDF printout");
    }
    return QString();
}

QString nameOf(Condition condition) {
    switch (condition) {
    case Condition::Plain: return QStringLiteral("plain");
    case Condition::SixLetters: return QStringLiteral("six letters");
    case Condition::OtherCopy: return QStringLiteral("another copy's save");
    case Condition::DeadLock: return QStringLiteral("dead lock of another user");
    case Condition::LiveLock: return QStringLiteral("another user's live lock, unreadable");
    case Condition::UsersLock: return QStringLiteral("a user's file of the lock's name");
    case Condition::HardLink: return QStringLiteral("hard link");
    case Condition::LongestName: return QStringLiteral("longest name");
    case Condition::ReadOnlyFolder: return QStringLiteral("read-only folder");
    case Condition::FullDisk: return QStringLiteral("full disk");
    case Condition::FillsWhileWriting: return QStringLiteral("disk fills while writing");
    case Condition::LikeNewCopy: return QStringLiteral("named like a new copy");
    case Condition::AccessList: return QStringLiteral("access list");
    case Condition::RootsAttribute: return QStringLiteral("administrator's attribute");
    case Condition::FolderSync: return QStringLiteral("folder sync failed, saved again");
    case Condition::LinkToNothing: return QStringLiteral("link to nothing");
    case Condition::LinkLoop: return QStringLiteral("loop of links");
    }
    return QString();
}

// Only a name the user chooses can be the longest one: the identity, the
// product list and the settings have names of their own.
bool userNamesIt(Writer writer) {
    return writer == Writer::Report || writer == Writer::ListRead || writer == Writer::ListReadInPart ||
           writer == Writer::ExceptionReport || writer == Writer::Pdf;
}

Outcome expected(Writer writer, Condition condition) {
    switch (condition) {
    case Condition::OtherCopy:
        // The settings are read and merged under the lock: both copies'
        // settings stay. An exception report and a printout are outputs,
        // written whole for the run or print the user made.
        return writer == Writer::Settings || writer == Writer::ExceptionReport || writer == Writer::Pdf ? Outcome::Kept
                                                                                                        : Outcome::Told;
    case Condition::HardLink:
        // The settings are written at every change, where nobody can be
        // asked: saved under their own name, the user told which name
        // keeps the settings as they were.
        // The old text would stay under the other name: asked first (No
        // answered here), or refused naming it where nobody can be asked.
        return writer == Writer::Settings ? Outcome::Kept : Outcome::Refused;
    case Condition::ReadOnlyFolder:
    case Condition::FullDisk:
    case Condition::FillsWhileWriting:
    case Condition::RootsAttribute:
    case Condition::LinkToNothing:
    case Condition::LinkLoop:
        // Nothing can tell that such a lock's holder is gone; a file that is
        // not this program's lock is never touched.
#ifdef ZIDIVO_PORTABLE_FILES
    // Nor, without the system's lock, that a dead holder is; and a path
    // that cannot give a file an access list or attributes refuses to drop
    // them.
    case Condition::DeadLock:
    case Condition::AccessList:
#endif
    case Condition::LiveLock:
    case Condition::UsersLock: return Outcome::Refused;
    default: return Outcome::Kept;
    }
}

bool needsSmallDisk(Condition condition) {
    return condition == Condition::ReadOnlyFolder || condition == Condition::FullDisk ||
           condition == Condition::FillsWhileWriting;
}

bool isLink(Condition condition) { return condition == Condition::LinkToNothing || condition == Condition::LinkLoop; }

// A folder sync that fails as a network share's can, once; later syncs are
// the system's.
int folderSyncFailsOnce(int) {
    Vezedad::FileWriter::setFolderSyncCall(nullptr);
    errno = EIO;
    return -1;
}

// An access list as the system stores it: a colleague may read and write,
// the owning group only read, everyone else read.
QByteArray accessList(quint32 colleague) {
    QByteArray list;
    const auto add = [&list](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) list += char((value >> (8 * i)) & 0xFF);
    };
    add(2, 4); // the layout's version
    const struct {
        quint16 tag, permissions;
        quint32 id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 6, colleague},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 6, 0xFFFFFFFF},
                   {0x20, 4, 0xFFFFFFFF}};
    for (const auto& entry : entries) {
        add(entry.tag, 2);
        add(entry.permissions, 2);
        add(entry.id, 4);
    }
    return list;
}

// A file's extended attributes (its access list among them), by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path) {
    QMap<QByteArray, QByteArray> found;
    const QByteArray p = QFile::encodeName(path);
    QByteArray names(4096, Qt::Uninitialized);
    const ssize_t size = ::llistxattr(p.constData(), names.data(), size_t(names.size()));
    if (size <= 0) return found;
    for (const QByteArray& name : names.left(size).split('\0')) {
        if (name.isEmpty() || name.startsWith("security.selinux")) continue;
        QByteArray value(65536, Qt::Uninitialized);
        const ssize_t n = ::lgetxattr(p.constData(), name.constData(), value.data(), size_t(value.size()));
        found.insert(name, n >= 0 ? value.left(n) : QByteArray("(unreadable)"));
    }
    return found;
}

// Sets an attribute, or says why it cannot be set here.
QString setAttribute(const QString& path, const char* name, const QByteArray& value) {
    if (::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0)
        return QString();
    return QStringLiteral("%1 cannot be set here (%2)")
        .arg(QLatin1String(name), QString::fromLocal8Bit(strerror(errno)));
}

// Every name in a folder that one of the writer's new copies can have,
// named or given its name at the end: the file's name, shortened or not,
// followed by the writer's marker.
QStringList newCopiesIn(const QString& folder) {
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.contains(QLatin1String(Vezedad::FileWriter::kTemporaryMarker))) found << name;
    return found;
}

// Rows where the saver is another member of the folder's group: they run
// outside the small disk, where the test (as root) can act as one.
bool anotherUser(Condition condition) {
    return condition == Condition::DeadLock || condition == Condition::LiveLock ||
           condition == Condition::RootsAttribute;
}

// Another member's copy of the program (a second user of the shared group,
// under a private umask) that takes the lock of a file: it ends at once,
// leaving its lock behind, or (live) makes its lock its own alone and holds
// it until this ends.
class LockHolder {
public:
    LockHolder(const QString& path, bool live) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            char ok = 0;
            {
                TestSupport::AnotherUser as({TestSupport::AnotherUser::kGid}, TestSupport::AnotherUser::kSecondUid);
                ::umask(077);
                auto* lock = new Vezedad::FileWriter::Lock(path);
                ok = as.ok() && lock->take() == Vezedad::FileWriter::Lock::Outcome::Taken &&
                     (!live || ::chmod(QFile::encodeName(lock->lockPath()).constData(), 0600) == 0);
                if (ok && live) {
                    if (::write(up[1], &ok, 1) != 1) ::_exit(4);
                    char done;
                    (void)::read(down[0], &done, 1);
                    ::_exit(0);
                }
            }
            (void)::write(up[1], &ok, 1);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_end = down[1];
        char ok = 0;
        m_ok = m_pid > 0 && ::read(up[0], &ok, 1) == 1 && ok;
        ::close(up[0]);
        if (!live) end();
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool ok() const { return m_ok; }
    void end() {
        if (m_end >= 0) ::close(m_end);
        m_end = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_end = -1;
    bool m_ok = false;
};

// Gives a folder and all in it to the shared group, as a shared folder is.
void shareWithGroup(const QString& folder) {
    const auto share = [](const QString& path, mode_t mode) {
        const QByteArray p = QFile::encodeName(path);
        QCOMPARE(::chown(p.constData(), 0, TestSupport::AnotherUser::kGid), 0);
        QCOMPARE(::chmod(p.constData(), mode), 0);
    };
    share(folder, 02775);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        share(info.filePath(), info.isDir() ? 02775 : 0664);
    }
}

// What a row saw.
struct Seen {
    bool saved = false;
    QStringList told; // boxes (other than the routine ones) and errors
};

} // namespace

class tst_writers : public QObject {
    Q_OBJECT

    // The folder of a row: on the small disk where the row runs on it.
    QString m_folder;
    QByteArray m_config;
    // The name a report form's save dialog is answered with, where the
    // form finds no file to save into and asks for one (empty: none).
    QString m_saveAs;

    void place() {
        const QString base = SmallDisk::folder().isEmpty() ? TestSupport::root() : SmallDisk::folder();
        m_folder = base + QStringLiteral("/writers");
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    }

    // The year folder of a report root of the row, with the filer.
    void reportRoot() {
        Vezedad::Globals::Configuration().setReportRoot(m_folder + QStringLiteral("/reports"));
        QDir().mkpath(m_folder + QStringLiteral("/reports"));
        Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
        report.ConfirmReportFolder();
        const Vezedad::IdentityPtr filer = report.Identity();
        filer->setSalesPermitNumber(kPermit);
        filer->setBusinessName(kBusiness);
        YearFolder::setFiler(QStringLiteral("C1234567"), QStringLiteral("Al Roe"), QStringLiteral("12345"));
    }

    // Answers every box as the user keeps what is there: No to a question
    // (also "validate first?"), Yes only to replacing a list read in part,
    // which is how such a list is saved at all; OK to the rest. Every box
    // of the save that is not one of those routine questions is told.
    struct Boxes {
        bool saving = false;
        QStringList told;
        void install() {
            Vezedad::Ui::setMessageBoxHandler([this](const Vezedad::Ui::MessageBoxCall& call) {
                const bool inPart = call.prompt.contains(QStringLiteral("was not loaded in full"));
                const bool validate = call.prompt.contains(QStringLiteral("validate your data before saving"));
                if (saving && !inPart && !validate) told << call.prompt;
                if (inPart) return qint32(Vezedad::Ui::vbYes);
                if ((call.buttons & 0xF) == Vezedad::Ui::vbYesNo || (call.buttons & 0xF) == Vezedad::Ui::vbYesNoCancel)
                    return qint32(Vezedad::Ui::vbNo);
                return qint32(Vezedad::Ui::vbOK);
            });
        }
    };

    // Opens a report file in a form of type F, changes it and saves it:
    // between runs after the load, right before the save.
    template <class F>
    void formSave(const QString& path, const std::function<void(F&)>& change, const std::function<void()>& between,
                  int saves, Seen& seen) {
        UiScript ui;
        Boxes boxes;
        boxes.install();
        showForm<F>(ui, path, [&](F& form) {
            change(form);
            form.GridController()->setIsDirty(true);
            between();
            boxes.saving = true;
            for (int i = 0; i < saves; ++i) {
                if (!m_saveAs.isEmpty()) ui.expectFile(m_saveAs);
                trigger(form, QStringLiteral("mnuFileSave"));
            }
            boxes.saving = false;
            seen.saved = !form.IsDirty();
        });
        seen.told << boxes.told;
    }

    // Makes the file of a writer in the row's folder (name: its name, when
    // the user chooses one); what another copy saves there; the text its
    // save writes.
    struct Made {
        QString path;
        QByteArray other;
        QByteArray marker;
    };
    Made make(Writer writer, const QString& name) {
        Made made;
        switch (writer) {
        case Writer::Report:
            reportRoot();
            made.path = YearFolder::file(name.isEmpty() ? QStringLiteral("MR1234500.txt") : name);
            TestSupport::writeFile(made.path, kSales);
            made.other = "0|R12345|100-200|ROUNDUP|1.5|OZ|44|X||\r\n";
            made.marker = "|77|";
            break;
        case Writer::ListRead:
        case Writer::ListReadInPart:
            reportRoot();
            made.path = YearFolder::file(name.isEmpty() ? QStringLiteral("A1234500.txt") : name);
            // In part: its first line is refused, and the list opens without it.
            TestSupport::writeFile(made.path, writer == Writer::ListRead ? QByteArray("0|T3456789|12345|ANN|LEE|\r\n")
                                                                         : QByteArray("0|T3456789\r\n0|B2345678|"
                                                                                      "23456|BO|RAY|\r\n"));
            made.other = "0|T3456789|12345|ANN|LEE|\r\n0|X1234567|12345|CY|ZED|\r\n";
            made.marker = "ZOE";
            break;
        case Writer::Identity:
            reportRoot();
            made.path = YearFolder::file(QStringLiteral("identity.txt"));
            TestSupport::writeFile(made.path, kIdentityLine);
            made.other = "OTHER COPY|||R12345|609-555-1234|N|||||RSC|A|E|ENDOFIDENTITY|\r\n";
            made.marker = "609-555-7777";
            break;
        case Writer::ProductList:
            Vezedad::Globals::Configuration().setResourcePath(m_folder + QStringLiteral("/resources"));
            QDir().mkpath(m_folder + QStringLiteral("/resources"));
            made.path = m_folder + QStringLiteral("/resources/EpaList.txt");
            TestSupport::writeFile(made.path, "111-1|Alpha\r\n");
            made.other = "111-1|Alpha\r\n333-3|Gamma\r\n";
            made.marker = "444-4|Delta";
            break;
        case Writer::Settings: {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder + QStringLiteral("/config")));
            TestSupport::blockMachineSettings();
            Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
            settings.SetDynamicSetting(QStringLiteral("Notes"), QStringLiteral("first"));
            settings.SaveAllSettings();
            made.path = Vezedad::RegAPI::hiveFile(Vezedad::RegAPI::HKEY_CURRENT_USER);
            made.marker = QByteArray::number(0x123456);
            break;
        }
        case Writer::ExceptionReport: {
            const QString folder = m_folder + QStringLiteral("/reports");
            QDir().mkpath(folder);
            // The report's name is "exception_" + the base name + ".txt".
            const QString validated = folder + QLatin1Char('/') +
                                      (name.isEmpty() ? QStringLiteral("MR1234500.txt")
                                                      : name.mid(10, name.size() - 14) + QStringLiteral(".txt"));
            TestSupport::writeFile(validated, "0|R12345|BAD NUMBER|ROUNDUP|1.5|OZ|3|X||\r\n");
            made.path = folder + QStringLiteral("/exception_") + QFileInfo(validated).completeBaseName() +
                        QStringLiteral(".txt");
            TestSupport::writeFile(made.path, "An earlier run's report\r\n");
            made.other = "Another copy's report\r\n";
            made.marker = QFile::encodeName(QFileInfo(validated).fileName());
            break;
        }
        case Writer::Pdf:
            QDir().mkpath(m_folder + QStringLiteral("/print"));
            made.path = m_folder + QStringLiteral("/print/") + (name.isEmpty() ? QStringLiteral("sales.pdf") : name);
            TestSupport::writeFile(made.path, "%PDF-1.4\n% an earlier printout\n%%EOF\n");
            made.other = "%PDF-1.4\n% another copy's printout\n%%EOF\n";
            made.marker = "/Type /Pages";
            break;
        }
        return made;
    }

    // Reads the file as the program does, changes it, runs between and
    // saves it through the program's own path, saves times in a row.
    void loadChangeSave(Writer writer, const Made& made, const std::function<void()>& between, int saves, Seen& seen) {
        switch (writer) {
        case Writer::Report:
            formSave<Dazozuvi::Form25>(
                made.path, [](Dazozuvi::Form25& form) { form.Grid().setText(2, 1, QStringLiteral("77")); }, between,
                saves, seen);
            break;
        case Writer::ListRead:
        case Writer::ListReadInPart:
            formSave<Dazozuvi::Form26A>(
                made.path,
                [](Dazozuvi::Form26A& form) {
                    form.Grid().setText(1, 1, QStringLiteral("T3456789"));
                    form.Grid().setText(2, 1, QStringLiteral("12345"));
                    form.Grid().setText(3, 1, QStringLiteral("ZOE"));
                },
                between, saves, seen);
            break;
        case Writer::Identity: {
            const Vezedad::IdentityPtr identity = Vezedad::Globals::ZelReport().Identity();
            identity->Read();
            identity->setPhone(QStringLiteral("609-555-7777"));
            between();
            Boxes boxes;
            boxes.install();
            boxes.saving = true;
            for (int i = 0; i < saves; ++i) {
                const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { identity->Save(); });
                if (error.Number() != 0) seen.told << error.Description();
            }
            TestSupport::UiScript::installRefusingHandlers();
            seen.told << boxes.told;
            seen.saved = TestSupport::readFile(made.path).contains(made.marker);
            break;
        }
        case Writer::ProductList: {
            ZozedizIZ::Globals::Release();
            ZozedizIZ::EpaDataList& list = ZozedizIZ::Globals::EpaList();
            QCOMPARE(list.Count(), 1);
            list.Add(QStringLiteral("444-4"), QStringLiteral("Delta"));
            between();
            Boxes boxes;
            boxes.install();
            boxes.saving = true;
            bool saved = false;
            for (int i = 0; i < saves; ++i) {
                const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { saved = list.Save(); });
                if (error.Number() != 0) seen.told << error.Description();
            }
            TestSupport::UiScript::installRefusingHandlers();
            seen.told << boxes.told;
            seen.saved = saved && !list.IsDirty();
            break;
        }
        case Writer::Settings: {
            Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
            settings.setBackColor(0x123456);
            between();
            // A failed save keeps the settings changed, to be saved later,
            // and tells the user at once what was not kept. What the user is
            // told comes after the lock is let go.
            Boxes boxes;
            boxes.install();
            boxes.saving = true;
            for (int i = 0; i < saves; ++i) {
                settings.SaveAllSettings();
                QCoreApplication::processEvents();
            }
            TestSupport::UiScript::installRefusingHandlers();
            seen.told << boxes.told;
            seen.saved = TestSupport::readFile(made.path).contains(made.marker);
            break;
        }
        case Writer::ExceptionReport: {
            const QString validated =
                QFileInfo(made.path).absolutePath() + QLatin1Char('/') + QFileInfo(made.path).fileName().mid(10);
            const Vezedad::FileValidationResultPtr result =
                Vezedad::Globals::Validator().ValidateFile(validated, Vezedad::zfotForm25, 0);
            between();
            for (int i = 0; i < saves; ++i) {
                const Vezedad::ErrorInfo error =
                    TestSupport::raisedBy([&] { ZozedizIZ::ExceptionReport::Write(made.path, validated, *result); });
                if (error.Number() != 0) seen.told << error.Description();
                seen.saved = error.Number() == 0;
            }
            break;
        }
        case Writer::Pdf: {
            Dazozuvi::ReportGrid grid;
            grid.setColumns({{QStringLiteral("EPA Reg Number"), 20, Dazozuvi::CellType::text()}});
            grid.setRowCount(3);
            for (int r = 1; r <= 3; ++r) grid.setText(1, r, QStringLiteral("100-%1").arg(r));
            Dazozuvi::GridPrinter printer(grid);
            between();
            for (int i = 0; i < saves; ++i) {
                const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { printer.printToPdf(made.path); });
                if (error.Number() != 0) seen.told << error.Description();
                seen.saved = error.Number() == 0;
            }
            break;
        }
        }
    }

private Q_SLOTS:
    // After a Yes to the question that names the second name, the file is
    // saved under its own name only, and the other name keeps the old text.
    void aYesToASecondNameSavesUnderThisName() {
        if (!SmallDisk::folder().isEmpty()) QSKIP("one run is enough");
        place();
        const Made made = make(Writer::Report, QString());
        const QString link = made.path + QStringLiteral(".second");
        QCOMPARE(::link(QFile::encodeName(made.path).constData(), QFile::encodeName(link).constData()), 0);
        UiScript ui;
        QStringList asked;
        Vezedad::Ui::setMessageBoxHandler([&](const Vezedad::Ui::MessageBoxCall& call) {
            asked << call.prompt;
            if (call.prompt.contains(QStringLiteral("(a hard link)"))) {
                // No stays the default: Enter alone never splits the file.
                if ((call.buttons & Vezedad::Ui::vbDefaultButton2) == 0) asked << QStringLiteral("Yes the default");
                return qint32(Vezedad::Ui::vbYes);
            }
            const qint32 buttons = call.buttons & 0xF;
            return buttons == Vezedad::Ui::vbYesNo || buttons == Vezedad::Ui::vbYesNoCancel ? qint32(Vezedad::Ui::vbNo)
                                                                                            : qint32(Vezedad::Ui::vbOK);
        });
        bool saved = false;
        showForm<Dazozuvi::Form25>(ui, made.path, [&](Dazozuvi::Form25& form) {
            form.Grid().setText(2, 1, QStringLiteral("77"));
            form.GridController()->setIsDirty(true);
            trigger(form, QStringLiteral("mnuFileSave"));
            saved = !form.IsDirty();
        });
        TestSupport::UiScript::installRefusingHandlers();
        const QString question = asked.filter(QStringLiteral("(a hard link)")).value(0);
        QVERIFY2(question.contains(link), qPrintable(asked.join(QStringLiteral(" / "))));
        QVERIFY(!asked.contains(QStringLiteral("Yes the default")));
        QVERIFY(saved);
        QVERIFY(TestSupport::readFile(made.path).contains(made.marker));
        QCOMPARE(TestSupport::readFile(link), kSales);
    }

    void initTestCase() {
        m_config = qgetenv("XDG_CONFIG_HOME");
        // A lock that stays taken fails the save at once, not after the wait.
        Vezedad::FileWriter::setLockWait(0);
    }
    void cleanup() {
        Vezedad::FileWriter::setSyncCall(nullptr);
        if (!SmallDisk::folder().isEmpty()) SmallDisk::unfill();
        ZozedizIZ::Globals::Release();
        qputenv("XDG_CONFIG_HOME", m_config);
        TestSupport::clearSettings();
        if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
    }

    void everyWriterUnderEveryCondition_data() {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<Condition>("condition");
        QTest::addColumn<bool>("named"); // new copies named beside the file, as on a FAT stick or a share
        const Writer writers[] = {Writer::Report,      Writer::ListRead, Writer::ListReadInPart,  Writer::Identity,
                                  Writer::ProductList, Writer::Settings, Writer::ExceptionReport, Writer::Pdf};
        const Condition conditions[] = {
            Condition::Plain,         Condition::SixLetters,        Condition::OtherCopy,
            Condition::DeadLock,      Condition::LiveLock,          Condition::UsersLock,
            Condition::HardLink,      Condition::LongestName,       Condition::ReadOnlyFolder,
            Condition::FullDisk,      Condition::FillsWhileWriting, Condition::LikeNewCopy,
            Condition::AccessList,    Condition::RootsAttribute,    Condition::FolderSync,
            Condition::LinkToNothing, Condition::LinkLoop};
        for (bool named : {false, true})
            for (Writer writer : writers)
                for (Condition condition : conditions) {
                    if (condition == Condition::LongestName && !userNamesIt(writer)) continue;
                    QTest::addRow("%s, %s%s", qPrintable(nameOf(writer)), qPrintable(nameOf(condition)),
                                  named ? ", named new copy" : "")
                        << writer << condition << named;
                }
    }
    void everyWriterUnderEveryCondition() {
        QFETCH(Writer, writer);
        QFETCH(Condition, condition);
        QFETCH(bool, named);
        // Where the row runs: see the top of the file.
        const bool onSmallDisk = !SmallDisk::folder().isEmpty();
        const bool ranOnSmallDisk = qEnvironmentVariableIsSet("ZIDIVO_WRITERS_RAN_ON_SMALL_DISK");
        if (anotherUser(condition)) {
            if (onSmallDisk) QSKIP("runs outside the small disk, where the test can act as another user");
            if (::geteuid() != 0) QSKIP("acting as another user needs root");
        } else if (ranOnSmallDisk) {
            QSKIP("ran on the small disk");
        } else if (needsSmallDisk(condition) && !onSmallDisk) {
            QSKIP(qPrintable(SmallDisk::unavailable()));
        }
#ifdef ZIDIVO_PORTABLE_FILES
        if (!named) QSKIP("the portable path names every new copy");
#endif
        const bool unnamedBefore = Vezedad::FileWriter::setUnnamedTemporaries(!named);
        const auto restoreUnnamed = qScopeGuard([&] { Vezedad::FileWriter::setUnnamedTemporaries(unnamedBefore); });
        place();
        QString name;
        if (condition == Condition::LongestName) {
            // 255 bytes, the most a name may have here.
            name = writer == Writer::ExceptionReport ? QStringLiteral("exception_MR12345") : QStringLiteral("MR12345");
            if (writer != Writer::Report && writer != Writer::ExceptionReport) name = QStringLiteral("A1234500");
            name += QString(255 - 4 - name.size(), QLatin1Char('x')) + QStringLiteral(".txt");
        }
        const Made made = make(writer, name);
        if (QTest::currentTestFailed()) return;
        const QString folder = QFileInfo(made.path).absolutePath();
        const QString fileName = QFileInfo(made.path).fileName();
        const QByteArray before = TestSupport::readFile(made.path);

        // What lies beside the file.
        const QString sixLetters = made.path + QStringLiteral(".backup");
        const QByteArray usersBackup = "The user's own copy\r\n";
        const QString likeNewCopy =
            made.path + QLatin1String(Vezedad::FileWriter::kTemporaryMarker) + QStringLiteral("AbCdEfGh");
        const QString link = folder + QStringLiteral("/second name of ") + fileName;
        const QString usersFile = condition == Condition::LikeNewCopy ? likeNewCopy : sixLetters;
        if (condition == Condition::SixLetters || condition == Condition::LikeNewCopy) {
            TestSupport::writeFile(usersFile, usersBackup);
            QFile backup(usersFile);
            QVERIFY(backup.open(QIODevice::ReadWrite));
            QVERIFY(backup.setFileTime(QDateTime::currentDateTime().addSecs(-300), QFileDevice::FileModificationTime));
        }
        if (condition == Condition::HardLink)
            QCOMPARE(::link(QFile::encodeName(made.path).constData(), QFile::encodeName(link).constData()), 0);
        if (anotherUser(condition)) shareWithGroup(m_folder);
        const QString lock = Vezedad::FileWriter::Lock(made.path).lockPath();
        const QByteArray usersLock = "My notes on this report, not a lock\r\n";
        if (condition == Condition::UsersLock) {
            TestSupport::writeFile(lock, usersLock);
            QFile notes(lock);
            QVERIFY(notes.open(QIODevice::ReadWrite));
            QVERIFY(notes.setFileTime(QDateTime::currentDateTime().addSecs(-300), QFileDevice::FileModificationTime));
        }
        std::optional<LockHolder> holder;
        QMap<QByteArray, QByteArray> attributes;
        if (condition == Condition::AccessList) {
            // The colleague: a user of their own, or where a private user
            // namespace maps no other user (the small disk's), the owner.
            QString why = setAttribute(made.path, "system.posix_acl_access", accessList(4242));
            if (!why.isEmpty()) why = setAttribute(made.path, "system.posix_acl_access", accessList(::geteuid()));
            if (why.isEmpty()) why = setAttribute(made.path, "user.zidivo-note", "checked by Al");
            if (!why.isEmpty()) QSKIP(qPrintable(why));
            attributes = attributesOf(made.path);
            QCOMPARE(attributes.size(), 2);
        }
        if (condition == Condition::RootsAttribute) {
            const QString why = setAttribute(made.path, "security.zidivo-audit", "kept by the administrator");
            if (!why.isEmpty()) QSKIP(qPrintable(why));
        }
        // The file is reached through a link; its target goes, or becomes
        // a link back to it, after the file was read.
        const QString target = m_folder + QStringLiteral("/share/") + fileName;
        if (isLink(condition)) {
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QVERIFY(QFile::rename(made.path, target));
            QVERIFY(QFile::link(target, made.path));
        }
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
        };
        const mode_t modeBefore = modeOf(made.path);

        // What comes between the read and the save, undone after the save.
        std::optional<TestSupport::AnotherUser> user;
        bool frozen = false;
        bool otherSaved = false;
        const auto asAnotherMember = [&] {
            if (!user.emplace(QList<unsigned>{TestSupport::AnotherUser::kGid}).ok()) {
                user.reset();
                QFAIL("root cannot act as another user here");
            }
        };
        const auto between = [&] {
            switch (condition) {
            case Condition::OtherCopy:
                if (writer == Writer::Settings)
                    Vezedad::modRegistry::SetValueEx(Vezedad::RegAPI::HKEY_CURRENT_USER,
                                                     QStringLiteral("SOFTWARE\\ZIDIVO"), QStringLiteral("OtherCopy"),
                                                     Vezedad::RegAPI::REG_DWORD, qint32(4242), true);
                else
                    TestSupport::writeFile(made.path, made.other);
                otherSaved = true;
                break;
            case Condition::DeadLock:
            case Condition::LiveLock: {
                // The holder is another member of the group, its copy under
                // its own private umask: one that died, or one at work that
                // made its lock its own alone.
                holder.emplace(made.path, condition == Condition::LiveLock);
                QVERIFY2(holder->ok(), "the other member's copy could not take the lock");
                asAnotherMember();
                break;
            }
            case Condition::RootsAttribute: asAnotherMember(); break;
            case Condition::ReadOnlyFolder: {
                QString why;
                QVERIFY2(SmallDisk::freeze(folder, QString(), &why), qPrintable(why));
                frozen = true;
                break;
            }
            case Condition::FullDisk: SmallDisk::fill(0); break;
            // A page: the lock file's, so that the new copy is begun and
            // meets the full disk part way.
            case Condition::FillsWhileWriting: SmallDisk::fill(4096); break;
            case Condition::FolderSync: Vezedad::FileWriter::setFolderSyncCall(folderSyncFailsOnce); break;
            case Condition::LinkToNothing: QVERIFY(QFile::remove(target)); break;
            case Condition::LinkLoop:
                QVERIFY(QFile::remove(target));
                QVERIFY(QFile::link(made.path, target));
                break;
            default: break;
            }
        };
        // A report form finds no file behind a link that leads nowhere and
        // asks for a name: the user gives the link's own.
        m_saveAs = isLink(condition) ? made.path : QString();
        Seen seen;
        loadChangeSave(writer, made, between, condition == Condition::FolderSync ? 2 : 1, seen);
        m_saveAs.clear();
        user.reset();
        holder.reset();
        Vezedad::FileWriter::setFolderSyncCall(nullptr);
        if (frozen) SmallDisk::thaw(folder, QString());
        if (onSmallDisk) SmallDisk::unfill();
        QVERIFY(!QTest::currentTestFailed());
        if (condition == Condition::OtherCopy) QVERIFY(otherSaved);

        // What the user got, in one check so that a row marked as failing
        // until the new writer fails exactly once.
        const QByteArray after = TestSupport::readFile(made.path);
        const QString told = seen.told.join(QStringLiteral(" / "));
        const bool namesFile = told.contains(fileName) || told.contains(made.path);
        QStringList wrong;
        switch (expected(writer, condition)) {
        case Outcome::Kept:
            if (!seen.saved || !after.contains(made.marker)) wrong << QStringLiteral("not saved");
            if (condition == Condition::HardLink) {
                if (!told.contains(QFileInfo(link).fileName()) || TestSupport::readFile(link) != before)
                    wrong << QStringLiteral("the second name silently keeps the old text: ") + told;
            } else if (condition == Condition::FolderSync) {
                // Told once that the new file may not be on the disk; the
                // next save knows the file as its own.
                if (!told.contains(QStringLiteral("may not be on the disk yet")) || !namesFile)
                    wrong << QStringLiteral("the failed folder sync was not told: ") + told;
                if (told.contains(QStringLiteral("changed since")))
                    wrong << QStringLiteral("asked about its own file: ") + told;
            } else if (!told.isEmpty()) {
                wrong << QStringLiteral("told: ") + told;
            }
            if ((condition == Condition::SixLetters || condition == Condition::LikeNewCopy) &&
                (!QFileInfo::exists(usersFile) || TestSupport::readFile(usersFile) != usersBackup))
                wrong << QStringLiteral("the user's file ") + usersFile + QStringLiteral(" is gone or changed");
            if (condition == Condition::OtherCopy && writer == Writer::Settings && !after.contains("OtherCopy"))
                wrong << QStringLiteral("the other copy's setting is lost");
            if (condition == Condition::AccessList) {
                const QMap<QByteArray, QByteArray> now = attributesOf(made.path);
                if (now != attributes)
                    wrong << QStringLiteral("the access list or the note is lost, the file has: ") +
                                 QString::fromLatin1(QByteArrayList(now.keyBegin(), now.keyEnd()).join(','));
                if (modeOf(made.path) != modeBefore) wrong << QStringLiteral("the group's access changed");
            }
            break;
        case Outcome::Told:
            if (seen.saved) wrong << QStringLiteral("saved");
            if (after != made.other) wrong << QStringLiteral("the other copy's save is lost");
            if (!namesFile) wrong << QStringLiteral("nobody named the file: ") + told;
            break;
        case Outcome::Refused:
            if (seen.saved) wrong << QStringLiteral("saved");
            if (isLink(condition)) {
                // The link stays a link to where it led; the user hears of both.
                const QFileInfo still(made.path);
                if (!still.isSymLink() || still.symLinkTarget() != target)
                    wrong << QStringLiteral("the link was replaced");
                // An exception report replaces no link at all, and says so.
                if (writer != Writer::Settings &&
                    (!told.contains(made.path) || (writer != Writer::ExceptionReport && !told.contains(target))))
                    wrong << QStringLiteral("the link and its target are not named: ") + told;
            } else if (after != before) {
                wrong << QStringLiteral("the file changed");
            }
            // A settings save that fails is tried again later; the user is
            // told at once what was not kept and why (a lock file that finds
            // no room on a full disk names no file).
            if (writer != Writer::Settings && !namesFile) wrong << QStringLiteral("nobody named the file: ") + told;
            if (writer == Writer::Settings && !told.contains(QStringLiteral("the background color")))
                wrong << QStringLiteral("nobody was told what was not kept: ") + told;
            if (condition == Condition::RootsAttribute && writer != Writer::Settings &&
                !told.contains(QStringLiteral("security.zidivo-audit")))
                wrong << QStringLiteral("nobody named the attribute that could not be kept: ") + told;
            if (condition == Condition::AccessList && writer != Writer::Settings &&
                (!told.contains(QStringLiteral("system.posix_acl_access")) ||
                 !told.contains(QStringLiteral("user.zidivo-note"))))
                wrong << QStringLiteral("nobody named the access list and the note that could not be kept: ") + told;
            if (condition == Condition::AccessList && attributesOf(made.path) != attributes)
                wrong << QStringLiteral("the access list or the note is lost");
            if (condition == Condition::HardLink && writer != Writer::Settings &&
                !told.contains(QFileInfo(link).fileName()))
                wrong << QStringLiteral("nobody named the second name, which keeps the old text: ") + told;
            if (condition == Condition::HardLink && TestSupport::readFile(link) != after)
                wrong << QStringLiteral("the link is broken");
            break;
        }
        // Nothing half written is left beside the file: none of the names
        // the writer gives its new copies, named from the start or given a
        // name at the end.
        for (const QString& place : {folder, QFileInfo(target).absolutePath()})
            for (const QString& leftover : newCopiesIn(place))
                if (place + QLatin1Char('/') + leftover != usersFile) wrong << QStringLiteral("left: ") + leftover;
        if (condition == Condition::UsersLock) {
            if (TestSupport::readFile(lock) != usersLock ||
                QFileInfo(lock).lastModified().secsTo(QDateTime::currentDateTime()) < 200)
                wrong << QStringLiteral("the user's file ") + lock + QStringLiteral(" was touched");
            if (!seen.told.join(QLatin1Char(' ')).contains(lock))
                wrong << QStringLiteral("nobody named ") + lock + QStringLiteral(": ") +
                             seen.told.join(QStringLiteral(" / "));
        } else if (expected(writer, condition) == Outcome::Refused &&
                   (condition == Condition::LiveLock || condition == Condition::DeadLock)) {
            if (!QFileInfo::exists(lock)) wrong << QStringLiteral("the holder's lock was removed");
            if (!seen.told.join(QLatin1Char(' ')).contains(lock))
                wrong << QStringLiteral("nobody named ") + lock + QStringLiteral(": ") +
                             seen.told.join(QStringLiteral(" / "));
        } else if (QFileInfo::exists(lock)) {
            wrong << QStringLiteral("its lock is left");
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

int main(int argc, char** argv) {
    const int rerun = SmallDisk::rerunOnIt(argc, argv);
    // After the run on the small disk, the rows of another user here.
    if (rerun >= 0) qputenv("ZIDIVO_WRITERS_RAN_ON_SMALL_DISK", "1");
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        tst_writers test;
        code = QTest::qExec(&test, argc, argv);
    }
    return rerun > 0 ? rerun : code;
}

#include "tst_writers.moc"
