/*
 * Checks the shell's file and folder pickers against a scripted dialog layer. Each test queues an
 * answer on a UiScript (a file, a folder, a cancel or a failure code), calls FileOperations or
 * BrowseFolder, and then compares the returned path with the DialogRequest the picker recorded.
 * Filter strings are checked directly through PrepareFilter; the open-file test then sees the same
 * pipe-separated pairs as per-filter descriptions, with its one-based index as a zero-based
 * filterIndex. Paths are compared after QDir::fromNativeSeparators, so the checks hold with either
 * separator style.
 */
#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "ZozedizIZ/shell/FileOperations.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using TestSupport::UiScript;
using ZozedizIZ::FileOperations;

namespace {

// Keeps only the description half of each filter in the request, in order, so a test can compare
// the shown filter names without their patterns.
QStringList descriptions(const Vezedad::Ui::DialogRequest& request) {
    QStringList out;
    for (const Vezedad::Ui::FileFilter& filter : request.file.filters) out << filter.description;
    return out;
}

// The current report folder of the shared ZelReport. The open picker is expected to start here,
// and the save picker falls back to it when the proposal's folder does not exist.
QString yearFolder() { return Vezedad::Globals::ZelReport().ReportPath(); }

} // namespace

class tst_pickers : public QObject {
    Q_OBJECT

private slots:
    // Runs once after all tests and releases the shell globals, including the FileOperations
    // instance that pickFileOpen takes from them.
    void cleanupTestCase() { ZozedizIZ::Globals::Release(); }

    // Each row gives the expected pipe-separated description/pattern pairs and the one-based index
    // of the preselected pair. As the row names show, file type 1 adds text, 2 adds spreadsheets,
    // 3 adds both and 0 adds none. Each generic pair is followed by the form's prefixed pair where
    // the form has one. The index always names the last pair: Form 26 with both types has five
    // pairs, so its index is 5.
    void filterPerFormAndFileType_data() {
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<qint32>("fileType");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<qint32>("index");
        // Every expected text starts with the All Files pair; every later pair is appended with
        // its own leading pipe.
        const QString all = QStringLiteral("All Files (*.*)|*.*");
        const QString text = QStringLiteral("|Text Files (*.txt)|*.txt");
        const QString excel = QStringLiteral("|Excel Files (*.xls, *.xlsm, *.xlsx)|*.xls;*.xlsm;*.xlsx");
        QTest::newRow("Form 26, both") << 1 << 3
                                       << all + text + "|Form 26 Text Files (P*.txt)|P*.txt" + excel +
                                              "|Form 26 Excel Files (P*.xls, P*.xlsm, P*.xlsx)|P*.xls;P*.xlsm;P*.xlsx"
                                       << 5;
        QTest::newRow("Form 25, text") << 8 << 1 << all + text + "|Form 25 Text Files (M*.txt)|M*.txt" << 3;
        QTest::newRow("Form 26A, text") << 2 << 1 << all + text + "|Form 26A Text Files (A*.txt)|A*.txt" << 3;
        QTest::newRow("Form 27, spreadsheets")
            << 4 << 2 << all + excel + "|Form 27 Excel Files (S*.xls, S*.xlsm, S*.xlsx)|S*.xls;S*.xlsm;S*.xlsx" << 3;
        QTest::newRow("identity, spreadsheets")
            << 16 << 2 << all + excel + "|Identity Excel Files (I*.xls, I*.xlsm, I*.xlsx)|I*.xls;I*.xlsm;I*.xlsx" << 3;
        // With file type 0 only All Files remains, so the selection is index 1.
        QTest::newRow("no type") << 1 << 0 << all << 1;
        // These forms get no prefixed pair, so only generic filters appear and the index lands on
        // the last of them: 3 with both types, 2 with text only.
        for (const qint32 form : {0, 3, 14, 15}) {
            QTest::newRow(qPrintable(QStringLiteral("form %1 without prefix, both").arg(form)))
                << form << 3 << all + text + excel << 3;
            QTest::newRow(qPrintable(QStringLiteral("form %1 without prefix, text").arg(form)))
                << form << 1 << all + text << 2;
        }
    }

    void filterPerFormAndFileType() {
        QFETCH(qint32, formType);
        QFETCH(qint32, fileType);
        QFETCH(QString, filter);
        QFETCH(qint32, index);
        // PrepareFilter is called on the class with no instance, so neither a dialog nor the
        // globals take part here.
        const FileOperations::Filter got = FileOperations::PrepareFilter(formType, fileType);
        QCOMPARE(got.text, filter);
        QCOMPARE(got.index, index);
    }

    // The open dialog starts in the year folder on the form's own files; a
    // cancel gives "", a failure its code with the trail.
    void pickFileOpen() {
        FileOperations& pickers = ZozedizIZ::Globals::FileOperations();
        // The global accessor must return the same instance on every call; the picks below go
        // through that instance.
        QCOMPARE(&ZozedizIZ::Globals::FileOperations(), &pickers);
        const QString chosen = QDir(yearFolder()).filePath(QStringLiteral("P01.txt"));
        UiScript ui;
        ui.expectFile(chosen);
        // With no file type given, Form 26 shows the same five filters as the "Form 26, both" row
        // of the filter table.
        QCOMPARE(QDir::fromNativeSeparators(pickers.PickFileOpen(Vezedad::zfotForm26)), chosen);
        const Vezedad::Ui::DialogRequest& request = ui.dialogs().at(0);
        QCOMPARE(request.kind, Vezedad::Ui::DialogKind::OpenFile);
        QCOMPARE(request.title, QStringLiteral("Select File to Open"));
        QCOMPARE(QDir::fromNativeSeparators(request.file.directory), yearFolder());
        // The open dialog proposes no name, requires an existing file, allows a single file and
        // hides the read-only box.
        QVERIFY(request.file.fileName.isEmpty());
        QVERIFY(request.file.fileMustExist);
        QVERIFY(!request.file.multiSelect);
        QVERIFY(!request.file.showReadOnly);
        // These are the descriptions of PrepareFilter's five pairs for Form 26 with both types,
        // with the patterns dropped.
        QCOMPARE(
            descriptions(request),
            (QStringList{"All Files (*.*)", "Text Files (*.txt)", "Form 26 Text Files (P*.txt)",
                         "Excel Files (*.xls, *.xlsm, *.xlsx)", "Form 26 Excel Files (P*.xls, P*.xlsm, P*.xlsx)"}));
        QCOMPARE(request.file.filterIndex, 4); // the fifth, counted from 0

        ui.expectDialogCancel();
        // A cancel returns an empty string rather than raising. The cancelled dialog is still
        // recorded as the second request: Form 25 with text has three pairs, so its one-based 3
        // becomes 2.
        QCOMPARE(pickers.PickFileOpen(Vezedad::zfotForm25, Vezedad::zfitText), QString());
        QCOMPARE(ui.dialogs().at(1).file.filterIndex, 2);

        ui.expectDialogFailure(0x3002);
        // A failure is raised as an ErrorInfo rather than returned, and raisedBy catches it.
        const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { pickers.PickFileOpen(Vezedad::zfotForm27); });
        QCOMPARE(error.Number(), 0x3002);
        QCOMPARE(error.Description(), QStringLiteral("Common dialog error while selecting data file"));
        // The source is a two-entry trail: the picker's name, CR LF and an arrow, then the name
        // again. The save picker below reports a single name instead.
        QCOMPARE(error.Source(), QStringLiteral("ZozedizIZ::FileOperations.PickFileOpen\r\n-->"
                                                "ZozedizIZ::FileOperations.PickFileOpen"));
    }

    // In each row, inYearFolder says the dialog starts in the report folder rather than the
    // temporary one. The name is the text prefilled in the name box. The suffix is the proposal's
    // extension, and it is empty when there is no proposal.
    void pickFileSaveStartsWhereTheProposalIs_data() {
        QTest::addColumn<QString>("proposal"); // "@" stands for a folder that exists
        QTest::addColumn<bool>("inYearFolder");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name"); // in the dialog's name box
        // With no proposal, the dialog starts in the report folder with an empty name box and no
        // default suffix.
        QTest::newRow("no proposal") << "" << true << ""
                                     << "";
        // A proposal in a folder that exists opens that folder and keeps the full path in the name
        // box.
        QTest::newRow("proposal in an existing folder") << "@/M01.txt" << false << "txt"
                                                        << "@/M01.txt";
        // Its old path would name a folder that is no more.
        QTest::newRow("proposal in a folder that is gone") << "/no/such/folder/M01.xlsx" << true << "xlsx"
                                                           << "M01.xlsx";
        // "#": the year folder holds another file of that name, which Enter
        // would replace; the name box stays empty.
        QTest::newRow("proposal in a folder that is gone, its name taken")
            << "#/no/such/folder/M03.txt" << true << "txt"
            << "";
    }

    void pickFileSaveStartsWhereTheProposalIs() {
        QFETCH(QString, proposal);
        QFETCH(bool, inYearFolder);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        // A real folder outside the report folder. Each "@" in the row is replaced by its path,
        // and the scripted answer also lies in it.
        QTemporaryDir elsewhere;
        QString taken;
        // For "#" rows, a file with the proposal's name is first written into the report folder,
        // which is created if needed, so the picker finds that name already taken there.
        if (proposal.startsWith(u'#')) {
            proposal.remove(0, 1);
            taken = QDir(yearFolder()).filePath(QFileInfo(proposal).fileName());
            QVERIFY(QDir().mkpath(yearFolder()));
            TestSupport::writeFile(taken, "0|R12345|\r\n");
        }
        // The guard deletes that file even when a failed QCOMPARE returns early, so later rows and
        // tests find the report folder without it.
        const auto removeTaken = qScopeGuard([&taken] {
            if (!taken.isEmpty()) QFile::remove(taken);
        });
        proposal.replace(u'@', elsewhere.path());
        name.replace(u'@', elsewhere.path());
        // PickFileSave takes the proposal by reference and, on success, replaces it with the
        // chosen path; the comparison right after the call checks this.
        QString argument = proposal;
        const QString chosen = QDir(elsewhere.path()).filePath(QStringLiteral("M02.txt"));
        UiScript ui;
        ui.expectFile(chosen);
        // A local FileOperations rather than the global one, so these rows share no state with
        // pickFileOpen.
        FileOperations pickers;
        QCOMPARE(QDir::fromNativeSeparators(pickers.PickFileSave(Vezedad::zfotForm25, Vezedad::zfitText, argument)),
                 chosen);
        QCOMPARE(QDir::fromNativeSeparators(argument), chosen);
        const Vezedad::Ui::DialogRequest& request = ui.dialogs().at(0);
        QCOMPARE(request.kind, Vezedad::Ui::DialogKind::SaveFile);
        // The save dialog gets no title and asks before replacing a file. Its last filter is the
        // form's own pair, as in PrepareFilter.
        QVERIFY(request.title.isEmpty());
        QCOMPARE(QDir::fromNativeSeparators(request.file.directory), inYearFolder ? yearFolder() : elsewhere.path());
        QCOMPARE(request.file.fileName, name);
        QCOMPARE(request.file.defaultSuffix, suffix);
        QVERIFY(request.file.overwritePrompt);
        QCOMPARE(descriptions(request).last(), QStringLiteral("Form 25 Text Files (M*.txt)"));
    }

    // Cancel gives "" and leaves the proposal; a failure passes its code on
    // with the picker's own source.
    void pickFileSaveCancelAndFailure() {
        FileOperations pickers;
        QString proposal = QStringLiteral("/tmp/M03.txt");
        UiScript ui;
        ui.expectDialogCancel();
        QCOMPARE(pickers.PickFileSave(Vezedad::zfotForm25, Vezedad::zfitText, proposal), QString());
        // A cancel leaves the by-reference proposal exactly as it was passed.
        QCOMPARE(proposal, QStringLiteral("/tmp/M03.txt"));
        ui.expectDialogFailure(0x3003);
        const Vezedad::ErrorInfo error =
            TestSupport::raisedBy([&] { pickers.PickFileSave(Vezedad::zfotForm25, Vezedad::zfitText, proposal); });
        QCOMPARE(error.Number(), 0x3003);
        QCOMPARE(error.Description(), QStringLiteral("Common dialog error while selecting file to save"));
        // A single name here, not the two-entry trail that PickFileOpen reports.
        QCOMPARE(error.Source(), QStringLiteral("ZozedizIZ::FileOperations.PickFileSave"));
    }

    // Each row gives the title passed in, the three switches, the title the dialog shows and the
    // whole flag value the request must carry. The flag value differs from row to row along with
    // the switches.
    void browseFolderPassesItsChoices_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("shareable");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<qint32>("flags");
        QTest::newRow("report root") << ZozedizIZ::ReportRootPickerTitle() << true << false << true
                                     << "Report Root contains the ZOVyyyy report folders" << 0x8041;
        QTest::newRow("report folder") << ZozedizIZ::ReportFolderPickerTitle() << false << false << true
                                       << "Select the Drive and Directory that contains your files" << 0x8241;
        // With an empty title, the dialog shows a stock prompt.
        QTest::newRow("no title, usage hint") << "" << false << true << false << "Select A Folder" << 0x341;
    }

    void browseFolderPassesItsChoices() {
        QFETCH(QString, title);
        QFETCH(bool, newFolder);
        QFETCH(bool, hint);
        QFETCH(bool, shareable);
        QFETCH(QString, shownTitle);
        QFETCH(qint32, flags);
        // The widget is shown so that it has a native window; its id is what BrowseFolder
        // receives.
        QWidget owner;
        owner.show();
        QTemporaryDir folder;
        UiScript ui;
        ui.expectFolder(folder.path());
        // The owner is passed as a native window id cast to 32 bits, and the request must map it
        // back to this very widget.
        QCOMPARE(QDir::fromNativeSeparators(
                     ZozedizIZ::BrowseFolder(qint32(owner.winId()), title, newFolder, hint, shareable)),
                 folder.path());
        const Vezedad::Ui::DialogRequest& request = ui.dialogs().at(0);
        QCOMPARE(request.kind, Vezedad::Ui::DialogKind::Folder);
        QCOMPARE(request.title, shownTitle);
        QCOMPARE(request.flags, flags);
        QCOMPARE(request.file.allowNewFolder, newFolder);
        QCOMPARE(request.owner, &owner);
    }

    // Nothing chosen, a failed picker or a path the picker cannot hold all
    // give "".
    void browseFolderGivesNothingElse() {
        UiScript ui;
        ui.expectDialogCancel();
        // Unlike the file pickers, BrowseFolder reports a cancel and a failure alike by returning
        // an empty string; nothing is raised.
        QCOMPARE(ZozedizIZ::BrowseFolder(0, QString(), true, false, false), QString());
        ui.expectDialogFailure(2);
        QCOMPARE(ZozedizIZ::BrowseFolder(0, QString(), true, false, false), QString());
        // With owner id 0, the recorded request has no owner widget.
        QCOMPARE(ui.dialogs().at(0).owner, nullptr);

        // The path is 259 characters long (a slash and 258 letters) and comes back whole. With the
        // extra "g" it has 260 characters, and the result is an empty string.
        const QString fits = u'/' + QString(258, u'f');
        ui.expectFolder(fits);
        QCOMPARE(QDir::fromNativeSeparators(ZozedizIZ::BrowseFolder(0, QString(), true, false, false)), fits);
        ui.expectFolder(fits + u'g');
        QCOMPARE(ZozedizIZ::BrowseFolder(0, QString(), true, false, false), QString());
    }
};

QTEST_MAIN(tst_pickers)
#include "tst_pickers.moc"
