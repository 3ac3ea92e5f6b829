// Every file the system saves, saved onto a disk that is full: the save
// fails with an error that says so, and the old file keeps its bytes.
#include "standalone_entry/forms/FormTest.h"
#include "support/SmallDisk.h"

#include "forms/Form25.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Controller.h"
#include "ZozedizIZ/shell/ExceptionReport.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/IdentityFields.h"
#include "ZozedizIZ/shell/frmController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <cerrno>

using namespace FormTest;
namespace SmallDisk = TestSupport::SmallDisk;

namespace {

// Each value selects one case of the switch in savesOnAFullDisk, one kind of file the program
// saves, and the data rows pair it with how the disk is made to fail.
enum class Subject { ReportForm, Identity, ProductList, Settings, ExceptionReport, Pdf };

// A Form 25 sales record; a file of n of them is n * 39 bytes.
QByteArray salesRecords(int n) {
    // Returns the records back to back with no header, so the file's size grows in step with n.
    QByteArray bytes;
    // The quantity field is i % 90 + 10, which stays in 10..99: i = 0 gives 10, i = 89 gives 99
    // and i = 90 gives 10 again. Every record therefore has the same width.
    for (int i = 0; i < n; ++i)
        bytes += "0|R12345|100-200|ROUNDUP|1.5|OZ|" + QByteArray::number(i % 90 + 10) + "|X||\r\n";
    return bytes;
}

// What the sync of a save says, for the rows where it fails although every
// write found room (a network share or a quota may tell only then).
int gSyncError = 0;
// Installed through FileWriter::setSyncCall only for rows with a nonzero syncError. It ignores its
// argument, sets errno to gSyncError and reports failure, so every write has succeeded and only
// the sync fails, for example with EDQUOT. The fill lambda sets gSyncError before installing it.
int failingSync(int) {
    errno = gSyncError;
    return -1;
}

// The files of a folder, by name.
QStringList filesIn(const QString& folder) {
    // Includes hidden and system entries, so a leftover copy that a plain listing would hide is
    // still counted. The name order lets two listings of the same folder compare equal with
    // QCOMPARE.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Each test puts files on the small disk, then leaves it no room or makes a folder read-only,
// triggers a save and checks what the user or caller was told. It also checks that the existing
// file keeps its bytes and that the folder's listing is unchanged.
class tst_full_disk : public QObject {
    Q_OBJECT

    QString disk() const { return SmallDisk::folder(); }

    // The year folder of a report root on the small disk, with the filer.
    void reportRootOnTheDisk() {
        // Earlier settings are cleared first, so the report root set next is the only one in
        // effect.
        TestSupport::clearSettings();
        // The root is set before the folder is made and confirmed, so ConfirmReportFolder works
        // below the small disk.
        Vezedad::Globals::Configuration().setReportRoot(disk() + QStringLiteral("/reports"));
        QDir().mkpath(disk() + QStringLiteral("/reports"));
        Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
        // The filer gets a permit number and business name, so identity saves and year changes
        // have fields to write. yearChangeFromAWriteProtectedFolder later compares against
        // kBusiness.
        report.ConfirmReportFolder();
        report.Identity()->setSalesPermitNumber(kPermit);
        report.Identity()->setBusinessName(kBusiness);
    }

    // Opens the Form 25 at path, changes a cell and saves it, which fails:
    // what the failure's box said. The form stays changed.
    QString failedFormSave(const QString& path) {
        // The expected boxes are queued in the order they appear: the verdict on loading, the
        // answer vbNo to the validate question, then the failure. The prompt of the last box is
        // returned. If a check inside the lambda fails, only the lambda returns; the test is
        // already marked failed and seen stays empty.
        QString seen;
        UiScript ui;
        ui.expectBox(); // the verdict on the loaded file
        showForm<Dazozuvi::Form25>(ui, path, [&](Dazozuvi::Form25& form) {
            form.Grid().setText(2, 1, QStringLiteral("77"));
            // Marks the form changed so the save has something to write. The failed save must
            // leave this flag set.
            form.GridController()->setIsDirty(true);
            ui.expectBox(Vezedad::Ui::vbNo); // validate first?
            ui.expectBox();                  // the failure
            trigger(form, QStringLiteral("mnuFileSave"));
            // A failed save leaves the form changed, so the user can save again once there is
            // room.
            QVERIFY(form.IsDirty());
            seen = ui.boxes().last().prompt;
        });
        return seen;
    }

private Q_SLOTS:
    void init() {
        // Without the small disk no row can run, so the whole test is skipped with the reason
        // given. Otherwise each test starts on an emptied disk.
        if (!SmallDisk::unavailable().isEmpty()) QSKIP(qPrintable(SmallDisk::unavailable()));
        SmallDisk::clear();
    }
    void cleanup() {
        // Clearing the sync call here keeps failingSync from one row out of the next row's saves.
        Vezedad::FileWriter::setSyncCall(nullptr);
        // Free room is given back before the disk is emptied, so the next test starts with a disk
        // that is neither filled nor holding files.
        SmallDisk::unfill();
        ZozedizIZ::Globals::Release();
        TestSupport::clearSettings();
        SmallDisk::clear();
    }

    // Three kinds of row. Room 0 leaves no free byte. Room 8192 lets the save start and run out
    // partway. Room -1 with an errno leaves the disk unfilled and makes only the sync fail.
    void savesOnAFullDisk_data() {
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<qint64>("room");   // -1: the disk is not filled
        QTest::addColumn<int>("syncError"); // what the sync says; 0 for success
        // "full": not a byte free; "part": room for the first pieces of the
        // file, so that the disk fills while it is being written.
        QTest::newRow("report form, full") << Subject::ReportForm << qint64(0) << 0;
        QTest::newRow("report form, part") << Subject::ReportForm << qint64(8192) << 0;
        QTest::newRow("report form, quota at the sync") << Subject::ReportForm << qint64(-1) << EDQUOT;
        QTest::newRow("identity, full") << Subject::Identity << qint64(0) << 0;
        QTest::newRow("identity, no room at the sync") << Subject::Identity << qint64(-1) << ENOSPC;
        QTest::newRow("product list, full") << Subject::ProductList << qint64(0) << 0;
        QTest::newRow("product list, part") << Subject::ProductList << qint64(8192) << 0;
        QTest::newRow("settings, full") << Subject::Settings << qint64(0) << 0;
        QTest::newRow("settings, part") << Subject::Settings << qint64(8192) << 0;
        QTest::newRow("exception report, full") << Subject::ExceptionReport << qint64(0) << 0;
        QTest::newRow("exception report, part") << Subject::ExceptionReport << qint64(8192) << 0;
        QTest::newRow("PDF printout, full") << Subject::Pdf << qint64(0) << 0;
        QTest::newRow("PDF printout, part") << Subject::Pdf << qint64(8192) << 0;
    }
    // Each case first writes a real file with room to spare and reads its bytes, then calls fill()
    // just before the save, so only the save meets the full disk. After the switch, every case
    // must have told of a full disk and left no new file beside the old one.
    void savesOnAFullDisk() {
        QFETCH(Subject, subject);
        QFETCH(qint64, room);
        QFETCH(int, syncError);
        QString path;      // the file the save would replace
        QString seen;      // what the user or the caller was told
        QStringList files; // the files beside it before the save
        // path must already be set when this runs, because it lists path's folder. The listing is
        // taken before filling, so the final compare catches any copy the failed save leaves
        // behind.
        auto fill = [&] {
            files = filesIn(QFileInfo(path).absolutePath());
            // A room of -1 skips filling; those rows fail only at the sync.
            if (room >= 0) SmallDisk::fill(room);
            gSyncError = syncError;
            if (syncError != 0) Vezedad::FileWriter::setSyncCall(failingSync);
        };
        switch (subject) {
        case Subject::ReportForm: {
            // The form file lives in the year folder on the small disk.
            reportRootOnTheDisk();
            path = YearFolder::file(QStringLiteral("MR1234500.txt"));
            // 400 records come to well over the 8192 bytes of room the part row leaves, so that
            // save runs out partway through the file.
            TestSupport::writeFile(path, salesRecords(400));
            const QByteArray old = TestSupport::readFile(path);
            UiScript ui;
            ui.expectBox(); // the verdict on the loaded file
            showForm<Dazozuvi::Form25>(ui, path, [&](Dazozuvi::Form25& form) {
                form.Grid().setText(5, 1, QStringLiteral("77"));
                form.GridController()->setIsDirty(true);
                // The disk is filled only after loading and editing, so the load and its verdict
                // box see normal room.
                fill();
                ui.expectBox(Vezedad::Ui::vbNo); // validate first?
                ui.expectBox();                  // the failure
                trigger(form, QStringLiteral("mnuFileSave"));
                QVERIFY(form.IsDirty());
                // The failed save leaves the form on its original file and does not point it at
                // another one.
                QCOMPARE(form.FilePath(), path);
                seen = ui.boxes().last().prompt;
            });
            QCOMPARE(TestSupport::readFile(path), old);
            // The box names the procedure the error came from, on a line of its own.
            QVERIFY2(seen.contains(QStringLiteral("\nIn Dazozuvi::Form25.WriteToFile\n")), qPrintable(seen));
            break;
        }
        case Subject::Identity: {
            reportRootOnTheDisk();
            path = YearFolder::file(QStringLiteral("identity.txt"));
            // The first Save runs with room and creates the identity file, so a previous copy
            // exists to be kept.
            const Vezedad::IdentityPtr filer = Vezedad::Globals::ZelReport().Identity();
            filer->Save();
            fill();
            filer->setBusinessName(QStringLiteral("ANOTHER NAME"));
            // old is read after filling, but reading needs no room, so it holds the bytes of the
            // first save.
            const QByteArray old = TestSupport::readFile(path);
            // raisedBy returns the error the call raised. A full disk must map to rtDiskFull,
            // whether it shows during the writes or only at the sync (ENOSPC row).
            const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { filer->Save(); });
            QCOMPARE(error.Number(), qint32(Vezedad::rtDiskFull));
            seen = error.Description();
            QCOMPARE(TestSupport::readFile(path), old);
            break;
        }
        case Subject::ProductList: {
            // Pointing the resource path at the small disk places the product list's file there.
            Vezedad::Globals::Configuration().setResourcePath(disk() + QStringLiteral("/resources"));
            ZozedizIZ::EpaDataList& list = ZozedizIZ::Globals::EpaList();
            path = list.FilePath();
            QByteArray bytes;
            // Writes 800 lines such as "1-1|PRODUCT NUMBER 1" for i = 1, so the file is large
            // enough that the part row's room runs out while it is written.
            for (int i = 1; i <= 800; ++i)
                bytes += QByteArray::number(i) + "-1|PRODUCT NUMBER " + QByteArray::number(i) + "\r\n";
            TestSupport::writeFile(path, bytes);
            // Reading first puts the list in a state where Add leaves it changed; the count of 800
            // shows every line was read.
            list.Read();
            QCOMPARE(list.Count(), 800);
            list.Add(QStringLiteral("999-9"), QStringLiteral("ONE MORE"));
            fill();
            const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { list.Save(); });
            QCOMPARE(error.Number(), qint32(Vezedad::rtDiskFull));
            // The list stays changed after the failure, so a later save writes the added entry.
            QVERIFY(list.IsDirty());
            seen = error.Description();
            // The list first, then the disk's reason: one sentence each.
            QVERIFY2(seen.startsWith(QStringLiteral("The EPA Product List was not saved. Disk full: there is no room "
                                                    "left on the disk for ") +
                                     path +
                                     QStringLiteral(" (No space left on device); nothing was saved, and the "
                                                    "file on disk is as it was before.")),
                     qPrintable(seen));
            // The file keeps exactly the bytes written before, not those of any partial save.
            QCOMPARE(TestSupport::readFile(path), bytes);
            break;
        }
        case Subject::Settings: {
            // The user's settings on the small disk; the machine's cannot be
            // written at all.
            const QByteArray before = qgetenv("XDG_CONFIG_HOME");
            struct Restore {
                QByteArray value;
                ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
            } restore{before};
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk() + QStringLiteral("/config")));
            // With the machine's settings blocked, the user's file on the small disk is the only
            // place a setting can go.
            TestSupport::blockMachineSettings();
            Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
            // A 20000-character note makes the settings file larger than the part row's 8192 bytes
            // of room, so that save runs out partway.
            settings.SetDynamicSetting(QStringLiteral("Notes"), QString(20000, QLatin1Char('n')));
            settings.SaveAllSettings();
            path = Vezedad::RegAPI::hiveFile(Vezedad::RegAPI::HKEY_CURRENT_USER);
            const QByteArray old = TestSupport::readFile(path);
            // Confirms the note reached the file before the disk fills, so old is the reference
            // copy.
            QVERIFY(old.contains("Notes"));
            fill();
            {
                // Told at once, naming what was not kept.
                UiScript ui;
                ui.expectBox();
                // Changing the colour saves at once, and on a full disk this gives exactly one
                // box, whose first words name the setting that was not kept.
                settings.setBackColor(0x123456);
                settings.SaveAllSettings();
                QCOMPARE(ui.boxes().size(), 1);
                const QString told = ui.boxes().at(0).prompt;
                QVERIFY2(told.startsWith(QStringLiteral("The settings could not be saved: the background color ")),
                         qPrintable(told));
                QVERIFY2(told.contains(QStringLiteral("Disk full")) ||
                             told.contains(QStringLiteral("not enough space")),
                         qPrintable(told));
            }
            // Not lost: still changed, so a later save tries again.
            QCOMPARE(settings.BackColor(), qint32(0x123456));
            QCOMPARE(TestSupport::readFile(path), old);
            // A direct registry write to the same file must raise sysDiskFull.
            const Vezedad::ErrorInfo error = TestSupport::raisedBy([] {
                Vezedad::modRegistry::SetValueEx(Vezedad::RegAPI::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZIDIVO"),
                                                 QStringLiteral("BackColor"), Vezedad::RegAPI::REG_DWORD,
                                                 qint32(0x123456), true);
            });
            QCOMPARE(error.Number(), qint32(Vezedad::sysDiskFull));
            seen = error.Description();
            QCOMPARE(TestSupport::readFile(path), old);
            // Once room is back, the pending colour is written. 0x123456 is 1193046 in decimal,
            // the text looked for in the file.
            SmallDisk::unfill();
            settings.SaveAllSettings();
            QVERIFY(TestSupport::readFile(path).contains(QByteArray::number(0x123456)));
            break;
        }
        case Subject::ExceptionReport: {
            // The validated file and its exception report share a folder on the small disk.
            const QString folder = disk() + QStringLiteral("/reports");
            QDir().mkpath(folder);
            const QString validated = folder + QStringLiteral("/MR1234500.txt");
            QByteArray bad;
            // 300 identical lines that fail validation give a long exception report.
            for (int i = 0; i < 300; ++i) bad += "0|R12345|BAD NUMBER|ROUNDUP|1.5|OZ|3|X||\r\n";
            TestSupport::writeFile(validated, bad);
            const Vezedad::FileValidationResultPtr result =
                Vezedad::Globals::Validator().ValidateFile(validated, Vezedad::zfotForm25, 0);
            path = folder + QStringLiteral("/exception_MR1234500.txt");
            // Written once with room, so an older report exists to be kept.
            ZozedizIZ::ExceptionReport::Write(path, validated, *result);
            const QByteArray old = TestSupport::readFile(path);
            // Over 16384 bytes, so the part row's 8192 bytes of room run out partway through the
            // new report.
            QVERIFY(old.size() > 16384);
            fill();
            const Vezedad::ErrorInfo error =
                TestSupport::raisedBy([&] { ZozedizIZ::ExceptionReport::Write(path, validated, *result); });
            QCOMPARE(error.Number(), qint32(Vezedad::rtDiskFull));
            seen = error.Description();
            QCOMPARE(TestSupport::readFile(path), old);
            break;
        }
        case Subject::Pdf: {
            // Printed from the print preview over an older printout.
            reportRootOnTheDisk();
            QDir().mkpath(disk() + QStringLiteral("/print"));
            path = disk() + QStringLiteral("/print/sales.pdf");
            // 200 rows of two text columns give a printout of several pages.
            Dazozuvi::ReportGrid grid;
            grid.setColumns({{QStringLiteral("EPA Reg Number"), 20, Dazozuvi::CellType::text()},
                             {QStringLiteral("Product Name"), 30, Dazozuvi::CellType::text()}});
            grid.setRowCount(200);
            for (int r = 1; r <= 200; ++r) {
                grid.setText(1, r, QStringLiteral("100-%1").arg(r));
                grid.setText(2, r, QStringLiteral("PRODUCT NUMBER %1").arg(r));
            }
            const std::unique_ptr<Dazozuvi::CZelFarpoint> controller =
                Dazozuvi::modGlobals::New_CZelFarpoint(Vezedad::zfotForm25, grid);
            const Vezedad::IdentityPtr filer = Vezedad::Globals::ZelReport().Identity();
            UiScript ui;
            // Queues one print run: the preview, where cmdPrint is clicked; the notice box; the
            // PDF path the print goes to; and a failure box when fails is true. Then it starts
            // PrintGrid, which consumes them in that order.
            const auto print = [&](bool fails) {
                ui.expectModal([fails](QDialog& preview) {
                    QTest::mouseClick(preview.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
                    // A failed print leaves the preview open, to print again.
                    QCOMPARE(preview.isVisible(), fails);
                    preview.close();
                });
                ui.expectBox(); // the notice
                ui.expectPrintToPdf(path);
                if (fails) ui.expectBox();
                controller->PrintGrid(*filer, QString());
            };
            // The first print runs with room and leaves the older printout.
            print(false);
            const QByteArray old = TestSupport::readFile(path);
            // Over 8192 bytes, so the part row's second print runs out of room partway.
            QVERIFY(old.startsWith("%PDF-") && old.size() > 8192);
            fill();
            print(true);
            // Three boxes in all: one notice for each of the two prints, then the failure box of
            // the second.
            QCOMPARE(ui.boxes().size(), 3);
            seen = ui.boxes().last().prompt;
            QVERIFY2(seen.contains(path), qPrintable(seen));
            QCOMPARE(TestSupport::readFile(path), old);
            break;
        }
        }
        // The check shared by every row: the message names a full disk in one of the two wordings
        // used.
        QVERIFY2(seen.contains(QStringLiteral("Disk full")) || seen.contains(QStringLiteral("not enough space")),
                 qPrintable(seen));
        // Nothing half written is left beside the file.
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()), files);
    }

    // A write-protected disk (a locked stick, a share mounted read-only):
    // every save says so with the system's own reason, names what refuses,
    // and says that nothing was saved.
    void writeProtectedDiskNamesTheReason_data() {
        // The placeholders are filled by arg(path, folder) at the end of the test.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message"); // %1 the file, %2 its folder
        const QString existing = QStringLiteral("Permission denied: %1 cannot be written to (Read-only file system); "
                                                "nothing was saved, and the file on disk is as it was before.");
        // A report saved from the form prefixes the shared text with its error number. The product
        // list prefixes it with its own sentence.
        QTest::newRow("a report") << QStringLiteral("report") << QStringLiteral("Error 70: ") + existing;
        // A file that does not exist yet is refused by its folder, so the message names both the
        // file and the folder.
        QTest::newRow("a new report") << QStringLiteral("new")
                                      << QStringLiteral("Permission denied: %1 cannot be saved, because its folder %2 "
                                                        "cannot be written to (Read-only file system); nothing was "
                                                        "saved.");
        QTest::newRow("the product list")
            << QStringLiteral("list") << QStringLiteral("The EPA Product List was not saved. ") + existing;
    }
    // For each row the folder holding path is frozen, a save is tried, and the message is compared
    // in full. The old bytes and the folder's listing must be unchanged.
    void writeProtectedDiskNamesTheReason() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        reportRootOnTheDisk();
        QString path = YearFolder::file(what == QLatin1String("new") ? QStringLiteral("MR1234501.txt")
                                                                     : QStringLiteral("MR1234500.txt"));
        // MR1234500.txt is always written, so the "report" row has a form to open and the "new"
        // row's folder is not empty.
        TestSupport::writeFile(YearFolder::file(QStringLiteral("MR1234500.txt")), salesRecords(3));
        ZozedizIZ::EpaDataList* list = nullptr;
        if (what == QLatin1String("list")) {
            Vezedad::Globals::Configuration().setResourcePath(disk() + QStringLiteral("/resources"));
            list = &ZozedizIZ::Globals::EpaList();
            // The list row replaces path with the list's own file, so the freeze and the checks
            // apply to the resource folder.
            path = list->FilePath();
            TestSupport::writeFile(path, "100-1|ONE\r\n");
            list->Read();
            list->Add(QStringLiteral("999-9"), QStringLiteral("ONE MORE"));
        }
        const QString folder = QFileInfo(path).absolutePath();
        const QStringList files = filesIn(folder);
        const QByteArray old = TestSupport::readFile(path);
        QString why;
        // If the folder cannot be frozen, the test is skipped with the reason. The Thaw object's
        // destructor undoes the freeze on every exit, including a failed check.
        if (!SmallDisk::freeze(folder, QString(), &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder;
            ~Thaw() { SmallDisk::thaw(folder, QString()); }
        } thaw{folder};
        QString seen;
        if (what == QLatin1String("report")) {
            // Only the first line of the box is compared; the lines after it give where the error
            // came from.
            seen = failedFormSave(path).section(QLatin1Char('\n'), 0, 0);
        } else if (list) {
            seen = TestSupport::raisedBy([&] { list->Save(); }).Description();
            QVERIFY(list->IsDirty());
        } else {
            // The new file is written through FileWriter directly. raisedBy returns the error
            // raised inside, whether it comes from the constructor, writeLine or commit.
            seen = TestSupport::raisedBy([&] {
                       Vezedad::FileWriter file(path);
                       file.writeLine(QStringLiteral("0|R12345||||||X||"));
                       file.commit();
                   }).Description();
        }
        QCOMPARE(seen, message.arg(path, folder));
        QCOMPARE(TestSupport::readFile(path), old);
        QCOMPARE(filesIn(folder), files);
    }

    // Settings on a write-protected disk: a change written at once (the
    // report year) is told when it is made, with the system's reason.
    void settingsOnAWriteProtectedDiskAreTold() {
        // As in the settings row: XDG_CONFIG_HOME moves the user's settings onto the small disk,
        // and the Restore object puts the old value back on every exit.
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
        } restore{before};
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk() + QStringLiteral("/config")));
        TestSupport::blockMachineSettings();
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        settings.SetDynamicSetting(QStringLiteral("Notes"), QStringLiteral("kept"));
        // The first save runs with room, so the settings file and its folder exist before the
        // folder is frozen.
        settings.SaveAllSettings();
        const QString folder = QFileInfo(Vezedad::RegAPI::hiveFile(Vezedad::RegAPI::HKEY_CURRENT_USER)).absolutePath();
        QString why;
        if (!SmallDisk::freeze(folder, QString(), &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder;
            ~Thaw() { SmallDisk::thaw(folder, QString()); }
        } thaw{folder};
        UiScript ui;
        ui.expectBox();
        // Setting the report year writes at once. The single box tells which value will not
        // survive a restart, gives the system's reason, and says the program will try again.
        settings.setReportYear(2025);
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).prompt,
                 QStringLiteral("The settings could not be saved: the report year 2025 will not be there when the "
                                "program starts next time.\r\n") +
                     folder +
                     QStringLiteral(" cannot be written to (Read-only file system)\r\nThis run goes on with it, "
                                    "and the program tries to save it again when it ends."));
        // The run keeps the new year in memory.
        QCOMPARE(settings.ReportYear(), qint16(2025));
    }

    // The user's settings on a write-protected disk while the machine's can
    // be written: a changed year goes to the machine's file, but the user's
    // older year would come first at the next start. The user is told at
    // the change, with the system's reason.
    void userSettingsOnAWriteProtectedDiskAreTold() {
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
        } restore{before};
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk() + QStringLiteral("/config")));
        using namespace Vezedad::RegAPI;
        // Unlike the test before, the machine's settings are not blocked here. The user's file
        // alone holds year 2020, which Configuration reads back.
        Vezedad::modRegistry::SetValueEx(HKEY_CURRENT_USER, Vezedad::Configuration::RegistryKey,
                                         QStringLiteral("ReportYear"), REG_DWORD, 2020, true);
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        QCOMPARE(settings.ReportYear(), qint16(2020));
        const QString folder = QFileInfo(hiveFile(HKEY_CURRENT_USER)).absolutePath();
        QString why;
        if (!SmallDisk::freeze(folder, QString(), &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder;
            ~Thaw() { SmallDisk::thaw(folder, QString()); }
        } thaw{folder};
        UiScript ui;
        ui.expectBox();
        // The box names the user's file as holding the value that comes first at each start, with
        // the system's reason that it cannot be changed.
        settings.setReportYear(2025);
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).prompt,
                 QStringLiteral("The settings could not be saved: the report year 2025 will not be there when the "
                                "program starts next time.\r\n") +
                     hiveFile(HKEY_CURRENT_USER) +
                     QStringLiteral(" holds another value of it, which comes first at every start, and cannot be "
                                    "changed: ") +
                     folder +
                     QStringLiteral(" cannot be written to (Read-only file system)\r\nThis run goes on with it, "
                                    "and the program tries to save it again when it ends."));
        QCOMPARE(settings.ReportYear(), qint16(2025));
        // The user's file still holds 2020 after the change.
        QCOMPARE(Vezedad::modRegistry::QueryValueEx(HKEY_CURRENT_USER, Vezedad::Configuration::RegistryKey,
                                                    QStringLiteral("ReportYear"), false),
                 QVariant(2020));
    }

    // A year folder on a write-protected disk cannot take the identity
    // before the year changes: the user hears why, and keeps the identity
    // entered over the one the new year's folder holds.
    void yearChangeFromAWriteProtectedFolder() {
        reportRootOnTheDisk();
        Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
        const qint16 year = report.ReportYear();
        const QString current = report.ReportPath();
        // The target is the previous year's folder beside the current one, named ZOV with the
        // year.
        const QString target = QFileInfo(current).dir().filePath(QStringLiteral("ZOV%1").arg(year - 1));
        QDir().mkpath(target);
        // The target already holds an identity with other values; the test checks that the one
        // entered wins over it.
        TestSupport::writeFile(target + QStringLiteral("/identity.txt"),
                               "OTHER|||R99999|||||||R99999|||ENDOFIDENTITY|\r\n");
        QString why;
        // Only the current year folder is frozen; the target stays writable.
        if (!SmallDisk::freeze(current, QString(), &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder;
            ~Thaw() { SmallDisk::thaw(folder, QString()); }
        } thaw{current};
        UiScript ui;
        // vbYes answers the single box that tells why the identity could not be saved in the
        // current folder.
        ui.expectBox(Vezedad::Ui::vbYes);
        report.ChangeReportYear(year - 1);
        QCOMPARE(report.ReportYear(), qint16(year - 1));
        QCOMPARE(report.Identity()->BusinessName(), kBusiness);
        // The identity entered was written into the target folder's file, in place of the OTHER
        // identity.
        QVERIFY(TestSupport::readFile(target + QStringLiteral("/identity.txt")).startsWith(kBusiness.toLatin1()));
        QCOMPARE(ui.boxes().size(), 1);
        const QString told = ui.boxes().at(0).prompt;
        QVERIFY2(told.startsWith(QStringLiteral("The identity information could not be saved in ") + current +
                                 QStringLiteral(":\r\nPermission denied: ")),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("(Read-only file system)")), qPrintable(told));
    }

    // A folder that takes no new file while the report in it may be
    // changed (as on some shares): the save cannot write its new copy
    // beside the file, and the user hears that it is the folder, and why.
    void saveIntoAFolderThatCannotBeWritten() {
        reportRootOnTheDisk();
        const QString path = YearFolder::file(QStringLiteral("MR1234500.txt"));
        const QString folder = QFileInfo(path).absolutePath();
        TestSupport::writeFile(path, salesRecords(3));
        const QByteArray old = TestSupport::readFile(path);
        QString why;
        // The second argument keeps the file itself writable while its folder takes no new file,
        // as the check after it shows.
        if (!SmallDisk::freeze(folder, path, &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder, path;
            ~Thaw() { SmallDisk::thaw(folder, path); }
        } thaw{folder, path};
        QVERIFY(QFileInfo(path).isWritable());
        const QString seen = failedFormSave(path);
        QCOMPARE(TestSupport::readFile(path), old);
        // The message blames the folder and explains that the save first writes its new copy in
        // that folder.
        QVERIFY2(seen.startsWith(QStringLiteral("Error 70: Permission denied: ") + path +
                                 QStringLiteral(" cannot be saved, because its folder ") + folder +
                                 QStringLiteral(" cannot be written to (")),
                 qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("A save writes the new copy beside the file, in that folder, and then "
                                              "puts it in the file's place; nothing was saved")),
                 qPrintable(seen));
    }
    // On a write-protected disk a validation still gives its verdicts: a
    // file run shows the failure, then the verdict; a folder run checks
    // every file and its summary names each file whose exception report
    // could not be written (or whose older one could not be removed), with
    // the reason. The older report stays as it was.
    void validationOnAWriteProtectedDisk() {
        reportRootOnTheDisk();
        const QString folder = disk() + QStringLiteral("/checked");
        QDir().mkpath(folder);
        // M1 and M3 hold the same line, while M2 differs only in one field. M2 is expected to pass
        // and the other two to fail.
        const QByteArray bad = "0|R12345|2345-2345-2345|Name from label|0|GL|24|X||\r\n";
        TestSupport::writeFile(folder + QStringLiteral("/M1.txt"), bad);
        TestSupport::writeFile(folder + QStringLiteral("/M2.txt"),
                               "0|R12345|2345-2345-2345|Name from label|2|GL|24|X||\r\n");
        TestSupport::writeFile(folder + QStringLiteral("/M3.txt"), bad);
        const QString olderReport = folder + QStringLiteral("/exception_M2.txt");
        // An older report for M2, the file that passes: a valid run tries to remove it, and on
        // this disk must fail and leave it as it was.
        TestSupport::writeFile(olderReport, "an earlier run's report\r\n");
        QString why;
        if (!SmallDisk::freeze(folder, QString(), &why)) QSKIP(qPrintable(why));
        struct Thaw {
            QString folder;
            ~Thaw() { SmallDisk::thaw(folder, QString()); }
        } thaw{folder};

        TestSupport::setIdentity({"12345", "C1234567", kPermit, "Al Roe", "Jo", "555-0100", "jo@example.com"});
        // The validation buttons are on the controller's form, shown for kvoOptionA.
        ZozedizIZ::Controller* controller = ZozedizIZ::Globals::Controller(Vezedad::kvoOptionA);
        controller->Show();
        ZozedizIZ::frmController& center = *controller->Form();
        const auto waitForTheRun = [](QDialog& progress) { QTRY_VERIFY(!progress.isVisible()); };

        struct FileRun {
            QString file, verdict, report;
            qsizetype boxes = -1;
        };
        // For each single-file run, the failure box appears before the verdict dialog, so one box
        // has been seen when the verdict shows. No report path is offered and showing it is
        // disabled. For M1 the box names the new report; for M2 it names the older report it could
        // not remove.
        for (const FileRun& expected :
             {FileRun{QStringLiteral("M1.txt"), QStringLiteral("File failed validation"),
                      folder + QStringLiteral("/exception_M1.txt"), 1},
              FileRun{QStringLiteral("M2.txt"), QStringLiteral("File passed validation"), olderReport, 1}}) {
            UiScript ui;
            FileRun seen;
            ui.expectFile(folder + QLatin1Char('/') + expected.file);
            ui.expectBox();
            ui.expectModal([&](QDialog& verdict) {
                QCOMPARE(verdict.objectName(), QStringLiteral("frmValidationResponse"));
                seen.boxes = ui.boxes().size();
                seen.verdict = verdict.findChild<QLineEdit*>(QStringLiteral("txtSeverity"))->text();
                seen.report = verdict.findChild<QLineEdit*>(QStringLiteral("txtReport"))->text();
                QVERIFY(!verdict.findChild<QCheckBox*>(QStringLiteral("chkShowReport"))->isEnabled());
                verdict.reject();
            });
            // Selects form type 8 before validating, so each file is checked as that type.
            center.findChild<QRadioButton*>(QStringLiteral("radFormType(8)"))->setChecked(true);
            QTest::mouseClick(center.findChild<QPushButton*>(QStringLiteral("cmdValidate")), Qt::LeftButton);
            QCOMPARE(seen.boxes, expected.boxes);
            QCOMPARE(seen.verdict, expected.verdict);
            QCOMPARE(seen.report, QString());
            const QString told = ui.boxes().value(0).prompt;
            QVERIFY2(told.contains(expected.report) && told.contains(QStringLiteral("(Read-only file system)")),
                     qPrintable(told));
        }

        UiScript ui;
        // vbNo answers the question about validating the year folder, so the run picks the frozen
        // folder instead. The progress dialog is waited on until it hides, then the summary box
        // follows.
        ui.expectBox(Vezedad::Ui::vbNo); // the year folder?
        ui.expectFolder(folder);
        ui.expectModal(waitForTheRun);
        ui.expectBox();
        QTest::mouseClick(center.findChild<QPushButton*>(QStringLiteral("cmdValidateFolder")), Qt::LeftButton);
        // The summary is the second box, after the year folder question. value() gives an empty
        // result for a missing index instead of asserting.
        const QStringList summary = ui.boxes().value(1).prompt.split(QStringLiteral("\r\n"));
        QCOMPARE(summary.mid(0, 5),
                 (QStringList{"3 files in folder " + folder + " have been validated.", "1 passed validation.",
                              "0 have warnings but are otherwise valid.", "2 failed validation.",
                              "Exception reports (if any) are in the folder with the files."}));
        // The header counts all three files: M1 and M3 whose reports could not be written, and M2
        // whose older report could not be removed.
        QCOMPARE(summary.value(6), QStringLiteral("The exception reports of 3 files could not be written (or older "
                                                  "ones removed); their verdicts are counted above:"));
        QVERIFY2(summary.value(7).startsWith(QStringLiteral("M1.txt: ")) &&
                     summary.value(7).contains(QStringLiteral("Read-only file system")),
                 qPrintable(summary.value(7)));
        // M2's line is matched in full, including the older report's path and the system's reason.
        QCOMPARE(summary.value(8), QStringLiteral("M2.txt (valid; its older report stays): Permission denied: ") +
                                       olderReport +
                                       QStringLiteral(" cannot be removed (Read-only file system); the older report "
                                                      "stays as it was"));
        QVERIFY2(summary.value(9).startsWith(QStringLiteral("M3.txt: ")), qPrintable(summary.value(9)));
        // Exactly ten lines, so no file is reported twice and nothing follows M3.
        QCOMPARE(summary.size(), 10);
        QCOMPARE(TestSupport::readFile(olderReport), QByteArray("an earlier run's report\r\n"));
    }
};

int main(int argc, char** argv) {
    // A nonnegative result is taken as the exit code and returned without running the tests in
    // this process. A negative one means the tests run here.
    const int rerun = SmallDisk::rerunOnIt(argc, argv);
    if (rerun >= 0) return rerun;
    QApplication app(argc, argv);
    // Fixes the DPI at 96, so layouts and the printout do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_full_disk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_full_disk.moc"
