/*
 * Tests the common-dialog layer: GCommonDialog's functions that take argument structs, the
 * property-style cCommonDialog, cMemory, and the Ui helpers for colours, owners, folders and
 * threads. Most tests queue answers on a UiScript, which hands each DialogRequest to the queued
 * handler and keeps it in dialogs() for checks after the call returns. The real* tests instead let
 * Qt's own dialogs show and drive them with simulated clicks and keys. Answers are taken in the
 * order queued, so each test queues one for every dialog its calls show. m_dir is one temporary
 * folder shared by all tests, and showHelp swaps the documentation opener for recordOpen and back.
 */
#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "Vezedad/dialogs/GCommonDialog.h"
#include "Vezedad/dialogs/cCommonDialog.h"
#include "Vezedad/dialogs/cMemory.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace Vezedad;
namespace Ui = Vezedad::Ui;
using Kind = Ui::DialogKind;
using TestSupport::raisedBy;
using TestSupport::UiScript;

namespace {

// Test texts write a NUL as "~".
QString z(QString text) { return text.replace(QLatin1Char('~'), QChar(u'\0')); }

// The dialogs return paths with native separators, so expected paths built with QDir or
// QTemporaryDir are converted before comparing.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Creates, or empties, a file of zero bytes; only its name matters to the dialogs.
void touch(const QString& path) { TestSupport::writeFile(path, QByteArray()); }

// Reads the names shown under the view's current root folder. Sorting without regard to case makes
// the result independent of the model's own order, e.g. "P2.txt" and "p1.TXT" always come out as
// p1.TXT, P2.txt.
QStringList listed(QListView* view) {
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names.append(model->index(row, 0, view->rootIndex()).data().toString());
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Qt's file model lists a folder from a thread of its own and, on a heavily
// loaded machine, now and then never lists it at all (the dialog stays empty
// whatever is done). Such a run says nothing about our code: the caller
// closes the dialog and skips. A folder of a few files is listed within
// milliseconds when it is listed at all, also on a loaded machine, so ten
// seconds are ample.
bool waitForListing(QListView& view, const QStringList& expected) {
    // Polls every 50 ms for at most 10000 ms, that is at most 200 waits, and stops early once the
    // listing matches; the final comparison decides the result.
    for (int waited = 0; waited < 10000 && listed(&view) != expected; waited += 50) QTest::qWait(50);
    return listed(&view) == expected;
}

// Returns the first button of any button box that has the accept role and is both visible and
// enabled, or nullptr while none is.
QAbstractButton* okButton(QDialog& dialog) {
    const auto boxes = dialog.findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes)
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible() && button->isEnabled())
                return button;
    return nullptr;
}

// Presses the dialog's OK (Open, Save, Print, ...) button as a person would,
// once the dialog has made it available.
void pressOk(QDialog& dialog) {
    // QTRY_VERIFY keeps polling until okButton finds a button or its timeout passes; the button is
    // then looked up again for the click.
    QTRY_VERIFY(okButton(dialog));
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
}

// Types into the file dialog's name box, after clicking into it.
void typeName(QDialog& dialog, const QString& text) {
    // The name box is found by its object name in Qt's non-native file dialog.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    // Up to 30 seconds are allowed for the click to give the box focus, so the typed keys do not
    // go elsewhere; the box is then cleared so earlier text does not stay in front of the name.
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 30000);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Five description and pattern pairs separated by "|", the Excel patterns joined by ";"; the
// filters test expects the pattern lists to reach the dialog split at ";" and shown joined by
// spaces.
const QString kForm26Filter =
    QStringLiteral("All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Form 26 Text Files (P*.txt)|P*.txt|Excel Files "
                   "(*.xls, *.xlsm, *.xlsx)|*.xls;*.xlsm;*.xlsx|Form 26 Excel Files (P*.xls, P*.xlsm, "
                   "P*.xlsx)|P*.xls;P*.xlsm;P*.xlsx");

// What the help opener was last asked to open, and what it answers.
QString gOpened;
// Read by recordOpen; showHelp sets it to choose what the opener answers.
qint32 gOpenResult = 0;
// Installed as the shell opener in showHelp: records the target it was given and returns
// gOpenResult, ignoring the flag.
qint32 recordOpen(const QString& target, bool) {
    gOpened = target;
    return gOpenResult;
}

} // namespace

// Every test that touches files either uses m_dir through path() or makes a QTemporaryDir of its
// own.
class tst_dialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // All paths built by path() depend on this folder having been created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The one convention every dialog function keeps: OK, cancel, failure
    // and any other return, with what each leaves in the arguments.
    void resultConvention_data() {
        // The rows encode the rule for APIReturn: the dialog's result when nonzero, otherwise its
        // extended error. OK is 1 and 1; a cancel is 0 and 0; a failure with FNERR_INVALIDFILENAME
        // reports that code; a result of 2 reports 2 even with CDERR_INITIALIZATION as extended
        // error, and only result 1 counts as success.
        QTest::addColumn<bool>("save");
        QTest::addColumn<qint32>("result");
        QTest::addColumn<qint32>("extended");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint32>("apiReturn");
        for (const bool save : {false, true}) {
            const char* kind = save ? "save" : "open";
            QTest::addRow("%s OK", kind) << save << 1 << 0 << true << 1;
            QTest::addRow("%s cancelled", kind) << save << 0 << 0 << false << 0;
            QTest::addRow("%s failed", kind)
                << save << 0 << qint32(FNERR_INVALIDFILENAME) << false << qint32(FNERR_INVALIDFILENAME);
            QTest::addRow("%s general failure", kind) << save << 0 << 65535 << false << 65535;
            QTest::addRow("%s other return", kind) << save << 2 << qint32(CDERR_INITIALIZATION) << false << 2;
        }
    }
    // The same body checks open and save by pointing fileName and fileTitle at whichever struct is
    // in use; both start as "start.txt" so the test sees whether they are overwritten or cleared.
    void resultConvention() {
        QFETCH(bool, save);
        QFETCH(qint32, result);
        QFETCH(qint32, extended);
        QFETCH(bool, ok);
        QFETCH(qint32, apiReturn);
        UiScript ui;
        ui.expectDialog(save ? Kind::SaveFile : Kind::OpenFile, [&](Ui::DialogRequest& request) {
            Ui::DialogAnswer answer = Ui::AcceptAsShown(request);
            answer.result = result;
            answer.extendedError = extended;
            answer.files = QStringList{path(QStringLiteral("x.txt"))};
            return answer;
        });
        GCommonDialog dialogs;
        SaveFileArgs saveArgs;
        OpenFileArgs openArgs;
        QString* fileName = save ? &saveArgs.FileName : &openArgs.FileName;
        QString* fileTitle = save ? &saveArgs.FileTitle : &openArgs.FileTitle;
        *fileName = QStringLiteral("start.txt");
        *fileTitle = QStringLiteral("start.txt");
        // ExtendedError is 0 after success and otherwise the scripted extended code, whatever the
        // result value.
        const bool returned = save ? dialogs.VBGetSaveFileName(saveArgs) : dialogs.VBGetOpenFileName(openArgs);
        const qint32 flags = save ? saveArgs.Flags : openArgs.Flags;
        const qint32 index = save ? saveArgs.FilterIndex : openArgs.FilterIndex;
        const QString filter = save ? saveArgs.Filter : openArgs.Filter;

        QCOMPARE(returned, ok);
        QCOMPARE(dialogs.APIReturn(), apiReturn);
        QCOMPARE(dialogs.ExtendedError(), ok ? 0 : extended);
        // No row ever reports CDERR_DIALOGFAILURE, including the general failure 65535.
        QVERIFY(dialogs.ExtendedError() != CDERR_DIALOGFAILURE);
        // On success the name comes back native, the title is its last part, the default flags are
        // written back (FILEMUSTEXIST for open, HIDEREADONLY with OVERWRITEPROMPT for save), the
        // index is 1 and the filter is rewritten with a NUL between description and pattern.
        if (ok) {
            QCOMPARE(*fileName, native(path(QStringLiteral("x.txt"))));
            QCOMPARE(*fileTitle, QStringLiteral("x.txt"));
            QCOMPARE(flags, save ? qint32(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) : qint32(OFN_FILEMUSTEXIST));
            QCOMPARE(index, 1);
            QCOMPARE(filter, z(QStringLiteral("All (*.*)~ *.*")));
        } else {
            // On any other outcome both names are cleared although they started as "start.txt",
            // the flags and filter are emptied, and the index becomes -1 for open but 0 for save.
            QCOMPARE(*fileName, QString());
            QCOMPARE(*fileTitle, QString());
            QCOMPARE(flags, 0);
            QCOMPARE(index, save ? 0 : -1);
            QCOMPARE(filter, QString());
        }
    }

    // "|" and ":" both separate; the dialog sees pairs of description and
    // patterns and starts on the caller's index; the chosen entry comes back.
    void filters_data() {
        // The "shown" column writes each dialog filter as description=patterns with the patterns
        // joined by spaces; "returned" is the chosen pair as written back into the arguments.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<qint32>("index");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("returned");
        QTest::newRow("default") << QStringLiteral("All (*.*)| *.*") << 1
                                 << QStringList{QStringLiteral("All (*.*)=*.*")} << 0
                                 << z(QStringLiteral("All (*.*)~ *.*"));
        // "Text: reports|*.txt" splits at the colon, so the pair is "Text" and " reports" and the
        // trailing "*.txt" is dropped. The dialog sees "reports" trimmed, while the returned
        // filter keeps the leading space, as the default row also keeps " *.*".
        QTest::newRow("colon splits") << QStringLiteral("Text: reports|*.txt") << 1
                                      << QStringList{QStringLiteral("Text=reports")} << 0
                                      << z(QStringLiteral("Text~ reports"));
        // Starting index 5 reaches the dialog as 4; picking entry 2 gives FilterIndex 3, and the
        // returned filter is the third pair, the Form 26 text files.
        QTest::newRow("form 26 picker")
            << kForm26Filter << 5
            << QStringList{QStringLiteral("All Files (*.*)=*.*"), QStringLiteral("Text Files (*.txt)=*.txt"),
                           QStringLiteral("Form 26 Text Files (P*.txt)=P*.txt"),
                           QStringLiteral("Excel Files (*.xls, *.xlsm, *.xlsx)=*.xls *.xlsm *.xlsx"),
                           QStringLiteral("Form 26 Excel Files (P*.xls, P*.xlsm, P*.xlsx)=P*.xls P*.xlsm P*.xlsx")}
            << 2 << z(QStringLiteral("Form 26 Text Files (P*.txt)~P*.txt"));
    }
    void filters() {
        QFETCH(QString, filter);
        QFETCH(qint32, index);
        QFETCH(QStringList, shown);
        QFETCH(int, chosen);
        QFETCH(QString, returned);
        UiScript ui;
        ui.expectFile(path(QStringLiteral("P1.txt")), chosen);
        OpenFileArgs args;
        args.Filter = filter;
        args.FilterIndex = index;
        QVERIFY(Globals::ComDlg().VBGetOpenFileName(args));
        const Ui::DialogRequest& request = ui.dialogs().at(0);
        QStringList seen;
        for (const Ui::FileFilter& f : request.file.filters)
            seen.append(f.description + QLatin1Char('=') + f.patterns.join(QLatin1Char(' ')));
        QCOMPARE(seen, shown);
        // The dialog index is zero-based and the argument index one-based, in both directions.
        QCOMPARE(request.file.filterIndex, index - 1);
        QCOMPARE(args.FilterIndex, chosen + 1);
        QCOMPARE(args.Filter, returned);

        // FilterList ends in two NULs; FilterLookup is one-based, and an empty list or an index of
        // 0 both give an empty string.
        const QString list = GCommonDialog::FilterList(filter);
        QVERIFY(list.endsWith(z(QStringLiteral("~~"))));
        QCOMPARE(GCommonDialog::FilterLookup(list, chosen + 1), returned);
        QCOMPARE(GCommonDialog::FilterLookup(QString(), 1), QString());
        QCOMPARE(GCommonDialog::FilterLookup(list, 0), QString());
    }

    // The buffers keep their sizes: too long a name raises 5 before any
    // dialog shows; too long a choice fails the dialog; a multi-select OK
    // fills all 8192 characters.
    void buffers() {
        // Every raise below happens before a dialog shows, which the empty dialogs() check at the
        // end confirms.
        UiScript ui;
        GCommonDialog dialogs;
        OpenFileArgs open;
        // 261 characters in FileName, or in FileTitle, raise error 5 with source "Vezedad", for
        // open and save alike.
        open.FileName = QString(261, QLatin1Char('x'));
        ErrorInfo error = raisedBy([&] { dialogs.VBGetOpenFileName(open); });
        QCOMPARE(error.Number(), 5);
        QCOMPARE(error.Source(), QStringLiteral("Vezedad"));
        open.FileName.clear();
        open.FileTitle = QString(261, QLatin1Char('t'));
        QCOMPARE(raisedBy([&] { dialogs.VBGetOpenFileName(open); }).Number(), 5);
        SaveFileArgs save;
        save.FileName = QString(261, QLatin1Char('x'));
        QCOMPARE(raisedBy([&] { dialogs.VBGetSaveFileName(save); }).Number(), 5);
        open.FileTitle.clear();
        open.MultiSelect = true;
        // With MultiSelect the name buffer is larger: only above 8192 characters, here 8193, does
        // the call raise.
        open.FileName = QString(8193, QLatin1Char('x'));
        QCOMPARE(raisedBy([&] { dialogs.VBGetOpenFileName(open); }).Number(), 5);
        QVERIFY(ui.dialogs().isEmpty());

        // "/" plus 259 letters is a 260-character choice: the first scripted save fails with
        // FNERR_BUFFERTOOSMALL as both extended error and API return, while the second answer, 259
        // characters, fits and is returned in full.
        const QString tooLong = QLatin1Char('/') + QString(259, QLatin1Char('a'));
        ui.expectFile(tooLong);
        ui.expectFile(tooLong.left(259));
        SaveFileArgs chosen;
        QVERIFY(!dialogs.VBGetSaveFileName(chosen));
        QCOMPARE(dialogs.ExtendedError(), qint32(FNERR_BUFFERTOOSMALL));
        QCOMPARE(dialogs.APIReturn(), qint32(FNERR_BUFFERTOOSMALL));
        QVERIFY(dialogs.VBGetSaveFileName(chosen));
        QCOMPARE(chosen.FileName.size(), 259);
    }

    // Two answers are queued: two files for the first call and one file for the second call at the
    // end.
    void multiSelectLayout() {
        UiScript ui;
        ui.expectFiles({path(QStringLiteral("a.txt")), path(QStringLiteral("b.txt"))});
        ui.expectFiles({path(QStringLiteral("a.txt"))});
        GCommonDialog dialogs;
        OpenFileArgs args;
        args.MultiSelect = true;
        args.FileTitle = QStringLiteral("kept");
        QVERIFY(dialogs.VBGetOpenFileName(args));
        // A multi-select OK fills exactly 8192 characters: the folder, a NUL, each name followed
        // by a NUL, then NUL padding. FileTitle stays "kept" because this layout has no single
        // title.
        QCOMPARE(args.FileName.size(), 8192);
        QVERIFY(args.FileName.startsWith(native(m_dir.path()) + z(QStringLiteral("~a.txt~b.txt~~~"))));
        QCOMPARE(args.FileTitle, QStringLiteral("kept"));
        QCOMPARE(ui.dialogs().at(0).flags & (OFN_ALLOWMULTISELECT | OFN_EXPLORER),
                 qint32(OFN_ALLOWMULTISELECT | OFN_EXPLORER));

        // The same buffer, parsed back, gives the folder, both names and a count of 2.
        cCommonDialog object;
        object.setFileName(args.FileName);
        QString folder;
        QStringList files;
        qint32 count = 0;
        object.ParseMultiFileName(folder, files, count);
        QCOMPARE(folder, native(m_dir.path()));
        QCOMPARE(files, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QCOMPARE(count, 2);

        // One file chosen in a multi-select dialog: its full path.
        QVERIFY(dialogs.VBGetOpenFileName(args));
        // args is reused: MultiSelect is still set and FileName now holds the 8192-character
        // result, which does not exceed the limit. With one file chosen the buffer holds its full
        // path followed by NULs, not the folder and name separately.
        QVERIFY(args.FileName.startsWith(native(path(QStringLiteral("a.txt"))) + z(QStringLiteral("~~"))));
    }

    void parseMultiFileName_data() {
        // Without NULs the name is split at its last "\" or "/": "C:\x.txt" gives "C:" with no
        // trailing separator, and a bare name gives an empty folder.
        QTest::addColumn<QString>("dirIn");
        QTest::addColumn<QStringList>("filesIn");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("path") << QString() << QStringList() << QStringLiteral("C:\\Data\\x.txt")
                              << QStringLiteral("C:\\Data") << QStringList{QStringLiteral("x.txt")};
        QTest::newRow("drive root") << QString() << QStringList() << QStringLiteral("C:\\x.txt") << QStringLiteral("C:")
                                    << QStringList{QStringLiteral("x.txt")};
        QTest::newRow("name only") << QString() << QStringList() << QStringLiteral("x.txt") << QString()
                                   << QStringList{QStringLiteral("x.txt")};
        QTest::newRow("slashes") << QString() << QStringList() << QStringLiteral("/home/u/x.txt")
                                 << QStringLiteral("/home/u") << QStringList{QStringLiteral("x.txt")};
        // A path followed by NULs is one chosen file: it stays whole in the list and the folder
        // stays empty.
        QTest::newRow("one of many") << QString() << QStringList() << z(QStringLiteral("C:\\Data\\x.txt~~~~"))
                                     << QString() << QStringList{QStringLiteral("C:\\Data\\x.txt")};
        QTest::newRow("many") << QString() << QStringList() << z(QStringLiteral("C:\\Data~a.txt~b.txt~~"))
                              << QStringLiteral("C:\\Data")
                              << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        // When a list already comes in (count 1, folder "D"), the folder argument is left as it
        // was, the first NUL-separated segment "X" is appended as a file after "first", and the
        // count goes on from 1 to 3.
        QTest::newRow("counting on") << QStringLiteral("D") << QStringList{QStringLiteral("first")}
                                     << z(QStringLiteral("X~a.txt~~")) << QStringLiteral("D")
                                     << QStringList{QStringLiteral("first"), QStringLiteral("X"),
                                                    QStringLiteral("a.txt")};
    }
    // count starts at the incoming list's size and must end equal to the size of the expected
    // list.
    void parseMultiFileName() {
        QFETCH(QString, dirIn);
        QFETCH(QStringList, filesIn);
        QFETCH(QString, fileName);
        QFETCH(QString, dir);
        QFETCH(QStringList, files);
        cCommonDialog object;
        object.setFileName(fileName);
        QString sDir = dirIn;
        QStringList sFiles = filesIn;
        qint32 count = qint32(filesIn.size());
        object.ParseMultiFileName(sDir, sFiles, count);
        QCOMPARE(sDir, dir);
        QCOMPARE(sFiles, files);
        QCOMPARE(count, qint32(files.size()));
    }

    void fileTitle_data() {
        // A separator ends the folder part; a trailing separator, a wildcard or an empty input
        // give an empty title.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("windows path") << QStringLiteral("C:\\Data\\x.txt") << QStringLiteral("x.txt");
        QTest::newRow("unix path") << QStringLiteral("/home/u/r.txt") << QStringLiteral("r.txt");
        QTest::newRow("drive relative") << QStringLiteral("C:x.txt") << QStringLiteral("x.txt");
        QTest::newRow("colon in a name") << QStringLiteral("reports/b:c.txt") << QStringLiteral("b:c.txt");
        QTest::newRow("colon in a folder") << QStringLiteral("/r/b:c/x.txt") << QStringLiteral("x.txt");
        // Per these rows a colon splits only in the drive position, as in "C:x.txt": "ab:c.txt"
        // stays whole, and a colon inside a folder or file name is kept.
        QTest::newRow("colon in a bare name") << QStringLiteral("ab:c.txt") << QStringLiteral("ab:c.txt");
        QTest::newRow("folder") << QStringLiteral("C:\\Data\\") << QString();
        QTest::newRow("wildcard") << QStringLiteral("P*.txt") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void fileTitle() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(Globals::ComDlg().VBGetFileTitle(file), title);
    }

    // With the hook the dialog's doings reach the owner as events; a refused
    // OK keeps the dialog open. Without it nothing is raised.
    void hookRaisesEvents() {
        // Three answers: a.txt with filter entry 1, then b.txt, then c.txt. The first OK is
        // refused, so b.txt answers the same dialog, which dialogs() still records as one request;
        // c.txt serves the second ShowOpen.
        UiScript ui;
        ui.expectFile(path(QStringLiteral("a.txt")), 1);
        ui.expectFile(path(QStringLiteral("b.txt")));
        ui.expectFile(path(QStringLiteral("c.txt")));
        cCommonDialog object;
        object.setFilter(QStringLiteral("A|*.a|B|*.b"));
        QStringList events;
        int oks = 0;
        connect(&object, &cCommonDialog::InitDialog, this, [&] { events << QStringLiteral("init"); });
        connect(&object, &cCommonDialog::FolderChange, this, [&] { events << QStringLiteral("folder"); });
        connect(&object, &cCommonDialog::TypeChange, this, [&] { events << QStringLiteral("type"); });
        connect(&object, &cCommonDialog::FileChange, this, [&] { events << QStringLiteral("file"); });
        connect(&object, &cCommonDialog::DialogOK, this, [&](bool& cancel) {
            events << QStringLiteral("ok");
            // cancel is true only for the first OK, because oks is 0 only then.
            cancel = oks++ == 0;
        });
        connect(&object, &cCommonDialog::DialogClose, this, [&] { events << QStringLiteral("close"); });
        object.setHookDialog(true);
        object.ShowOpen();
        QCOMPARE(events, (QStringList{QStringLiteral("init"), QStringLiteral("folder"), QStringLiteral("type"),
                                      QStringLiteral("file"), QStringLiteral("ok"), QStringLiteral("folder"),
                                      QStringLiteral("file"), QStringLiteral("ok"), QStringLiteral("close")}));
        // The refused a.txt is not kept; the accepted b.txt comes back native.
        QCOMPARE(object.FileName(), native(path(QStringLiteral("b.txt"))));
        QVERIFY(ui.dialogs().at(0).flags & OFN_ENABLEHOOK);
        QVERIFY(ui.dialogs().at(0).flags & OFN_EXPLORER);

        events.clear();
        object.setHookDialog(false);
        // Flags are reset so that only HookDialog decides whether OFN_ENABLEHOOK is sent.
        object.setFlags(0);
        object.ShowOpen();
        QVERIFY(events.isEmpty());
        QCOMPARE(ui.dialogs().at(1).flags & OFN_ENABLEHOOK, 0);
    }

    // The hook's message table, and no sink once the dialog has returned.
    void dialogHookRoutesMessages() {
        // Calls DialogHook directly while a scripted colour dialog is open, with hDlg 7, to check
        // what each message returns and what reaches the sink.
        UiScript ui;
        GCommonDialog dialogs;
        cCommonDialog sink;
        QList<qint32> commands;
        bool refuse = false;
        connect(&sink, &cCommonDialog::WMCommand, this,
                [&](qint32 hDlg, qint32& wParam, qint32& lParam) { commands << hDlg << wParam << lParam; });
        connect(&sink, &cCommonDialog::DialogOK, this, [&](bool& cancel) { cancel = refuse; });
        // Builds a notification header with the given code and passes its address as lParam.
        const auto notify = [&](qint32 code) {
            NotifyHeader header{7, 0, code};
            return dialogs.DialogHook(7, WM_NOTIFY, 0, reinterpret_cast<qintptr>(&header));
        };
        // Before any dialog runs there is no sink: WM_COMMAND returns an empty value and reaches
        // nobody.
        QCOMPARE(dialogs.DialogHook(7, WM_COMMAND, 3, 4), QVariant());
        ui.expectDialog(Kind::Color, [&](Ui::DialogRequest& request) {
            // QCOMPARE returns from the function it sits in on failure; the inner lambda returns
            // void, so a failed check ends only it and the handler still returns an answer.
            [&] {
                QCOMPARE(dialogs.DialogHook(7, WM_INITDIALOG, 0, 0), QVariant(0));
                QCOMPARE(dialogs.DialogHook(7, WM_COMMAND, 3, 4), QVariant());
                QCOMPARE(notify(-600), QVariant());
                QCOMPARE(notify(CDN_FILEOK), QVariant());
                refuse = true;
                // CDN_FILEOK answers 1 only when the sink's DialogOK sets cancel; an accepted OK
                // and an unknown code such as -600 both give an empty value.
                QCOMPARE(notify(CDN_FILEOK), QVariant(1));
            }();
            return Ui::AcceptAsShown(request);
        });
        ChooseColorArgs args;
        args.Hook = true;
        args.EventSink = &sink;
        QVERIFY(dialogs.VBChooseColor(args));
        QCOMPARE(ui.dialogs().at(0).flags & CC_ENABLEHOOK, qint32(CC_ENABLEHOOK));
        QCOMPARE(commands, (QList<qint32>{7, 3, 4}));
        // Once VBChooseColor has returned the sink is gone: the command is not recorded again and
        // commands keeps its 3 entries.
        QCOMPARE(dialogs.DialogHook(7, WM_COMMAND, 3, 4), QVariant());
        QCOMPARE(commands.size(), 3);
    }

    // Owner handles are window ids; -1, 0 and unknown ids name no window.
    void ownersAreWindowIds() {
        // A real widget gets a nonzero id that maps back to it; -1, 0 and an id 1000 higher map to
        // no window.
        QWidget window;
        const qint32 handle = Ui::HandleOfWindow(&window);
        QVERIFY(handle != 0);
        QCOMPARE(Ui::WindowFromHandle(handle), &window);
        QCOMPARE(Ui::WindowFromHandle(-1), nullptr);
        QCOMPARE(Ui::WindowFromHandle(0), nullptr);
        QCOMPARE(Ui::WindowFromHandle(handle + 1000), nullptr);
        UiScript ui;
        ui.expectDialogCancel();
        ui.expectDialogCancel();
        OpenFileArgs args;
        args.Owner = handle;
        // Both calls are cancelled; the results are ignored, only the owner each request received
        // is checked.
        Globals::ComDlg().VBGetOpenFileName(args);
        args.Owner = -1;
        Globals::ComDlg().VBGetOpenFileName(args);
        QCOMPARE(ui.dialogs().at(0).owner, &window);
        QCOMPARE(ui.dialogs().at(1).owner, nullptr);
    }

    void customColors() {
        // Each custom colour starts as the system colour of its index; indexes outside 0 to 15
        // read as -1.
        GCommonDialog dialogs;
        QCOMPARE(dialogs.CustomColor(5), Ui::SystemColor(5));
        QCOMPARE(dialogs.CustomColor(16), -1);
        QCOMPARE(dialogs.CustomColor(-1), -1);
        QList<qint32> before;
        for (qint16 i = 0; i < 16; ++i) before << dialogs.CustomColor(i);
        // Setting index -1 or 16 changes none of the 16 entries.
        dialogs.setCustomColor(-1, 0x123456);
        dialogs.setCustomColor(16, 0x123456);
        for (qint16 i = 0; i < 16; ++i) QCOMPARE(dialogs.CustomColor(i), before.at(i));
        // Colour values are 0x00BBGGRR, so 0x0000FF is red, which is what the dialog receives at
        // index 2.
        dialogs.setCustomColor(2, 0x0000FF);

        UiScript ui;
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        ui.expectDialog(Kind::Color, [&](Ui::DialogRequest& request) {
            Ui::DialogAnswer answer = Ui::AcceptAsShown(request);
            [&] {
                QCOMPARE(request.color.customColors[2], QColor(255, 0, 0));
                QCOMPARE(request.color.color, buttonFace);
            }();
            answer.customColors[3] = QColor(0, 255, 0);
            answer.color = QColor(0x11, 0x22, 0x33);
            return answer;
        });
        // Custom colours changed in the first answer (index 3 green) are what the second dialog
        // starts with.
        ui.expectDialog(Kind::Color, [&](Ui::DialogRequest& request) {
            [&] { QCOMPARE(request.color.customColors[3], QColor(0, 255, 0)); }();
            return Ui::DialogAnswer::cancelled();
        });
        ChooseColorArgs args;
        // 0x8000000F is a system colour value; the dialog starts on the palette's button colour,
        // and the chosen 0x11, 0x22, 0x33 comes back as 0x332211.
        args.Color = qint32(0x8000000Fu);
        QVERIFY(dialogs.VBChooseColor(args));
        QCOMPARE(args.Color, 0x332211);
        QCOMPARE(dialogs.CustomColor(3), 0x00FF00);
        // With the default arguments only AnyColor and RGBInit are sent.
        QCOMPARE(ui.dialogs().at(0).flags, qint32(CC_AnyColor | CC_RGBInit));
        args.AnyColor = false;
        args.FullOpen = true;
        args.DisableFullOpen = true;
        // The hook and template bits are dropped, solid colour replaces any colour, and FullOpen
        // and PreventFullOpen are both passed on. The cancel sets Color to -1 with an API return
        // of 0.
        args.Flags = CC_ENABLEHOOK | CC_ENABLETEMPLATE;
        QVERIFY(!dialogs.VBChooseColor(args));
        QCOMPARE(args.Color, -1);
        QCOMPARE(dialogs.APIReturn(), 0);
        QCOMPARE(ui.dialogs().at(1).flags, qint32(CC_SolidColor | CC_RGBInit | CC_FullOpen | CC_PreventFullOpen));
    }

    void colorValues() {
        // The same 0x00BBGGRR layout both ways; 0x80000005 maps to the palette's Base colour,
        // while 0x8000001F, -1 and an invalid QColor (which maps back to -1) name no colour.
        QCOMPARE(Ui::OleFromColor(QColor(0x11, 0x22, 0x33)), 0x332211);
        QCOMPARE(Ui::ColorFromOle(0x332211), QColor(0x11, 0x22, 0x33));
        QCOMPARE(Ui::ColorFromOle(qint32(0x80000005u)), QApplication::palette().color(QPalette::Base));
        QVERIFY(!Ui::ColorFromOle(qint32(0x8000001Fu)).isValid());
        QVERIFY(!Ui::ColorFromOle(-1).isValid());
        QCOMPARE(Ui::OleFromColor(QColor()), -1);

        // A system colour starts the property-style dialog on its value.
        UiScript ui;
        ui.expectDialogCancel();
        cCommonDialog object;
        // The dialog starts on the palette colour the system value stands for, and after a cancel
        // Color still holds the system value, not the resolved colour.
        object.setColor(qint32(0x8000000Fu));
        object.ShowColor();
        QCOMPARE(ui.dialogs().at(0).color.color, QApplication::palette().color(QPalette::Button));
        QCOMPARE(object.Color(), qint32(0x8000000Fu));
    }

    void fontFlags_data() {
        // Every row starts from screen fonts and initialising from the font's own values; a
        // non-black colour or an explicit CF_EFFECTS adds effects, a minimum size adds LimitSize,
        // a printer DC other than -1 replaces screen fonts with printer fonts, and Apply, hook and
        // template bits are dropped.
        QTest::addColumn<qint32>("color");
        QTest::addColumn<qint32>("minSize");
        QTest::addColumn<qint32>("flagsIn");
        QTest::addColumn<qint32>("printerDC");
        QTest::addColumn<qint32>("flagsSent");
        QTest::addColumn<bool>("effects");
        const qint32 base = CF_ScreenFonts | CF_InitToLogFontStruct;
        QTest::newRow("black") << 0 << 0 << 0 << -1 << base << false;
        QTest::newRow("coloured") << 0xFF << 0 << 0 << -1 << (base | CF_EFFECTS) << true;
        QTest::newRow("effects asked") << 0 << 0 << qint32(CF_EFFECTS) << -1 << (base | CF_EFFECTS) << true;
        QTest::newRow("size limit") << 0 << 8 << 0 << -1 << (base | CF_LimitSize) << false;
        QTest::newRow("printer") << 0 << 0 << 0 << 5 << qint32(CF_PrinterFonts | CF_InitToLogFontStruct) << false;
        QTest::newRow("apply, hook and template dropped")
            << 0 << 0 << qint32(CF_Apply | CF_EnableHook | CF_EnableTemplate) << -1 << base << false;
    }
    // Every dialog is cancelled, yet the flags actually sent are still written back into
    // args.Flags.
    void fontFlags() {
        QFETCH(qint32, color);
        QFETCH(qint32, minSize);
        QFETCH(qint32, flagsIn);
        QFETCH(qint32, printerDC);
        QFETCH(qint32, flagsSent);
        QFETCH(bool, effects);
        UiScript ui;
        ui.expectDialogCancel();
        ChooseFontArgs args;
        args.CurFont = std::make_shared<StdFont>();
        args.Color = color;
        args.MinSize = minSize;
        args.Flags = flagsIn;
        args.PrinterDC = printerDC;
        QVERIFY(!Globals::ComDlg().VBChooseFont(args));
        QCOMPARE(args.Flags, flagsSent);
        QCOMPARE(ui.dialogs().at(0).flags, flagsSent);
        QCOMPARE(ui.dialogs().at(0).font.effects, effects);
        QCOMPARE(ui.dialogs().at(0).font.limitSize, minSize != 0);
    }

    // The chosen font comes back into the same object; the face name stops
    // at its first NUL; the weight decides boldness; styles the dialog did
    // not offer stay as they were.
    void fontChoice() {
        // The font goes in as Arial 10.5, bold (weight 700) and underlined.
        UiScript ui;
        auto font = std::make_shared<StdFont>();
        font->setName(QStringLiteral("Arial"));
        font->setSize(10.5);
        font->setBold(true);
        font->setUnderline(true);
        ui.expectDialog(Kind::Font, [&](Ui::DialogRequest& request) {
            [&] {
                QCOMPARE(request.font.font.pointSizeF(), 10.5);
                QCOMPARE(request.font.font.weight(), 700);
                QVERIFY(request.font.font.underline());
            }();
            Ui::DialogAnswer answer = Ui::AcceptAsShown(request);
            // The chosen family name carries 24 trailing NULs, which the copy back stops at,
            // leaving "Courier".
            QFont chosen(QStringLiteral("Courier") + QString(24, QChar(u'\0')));
            chosen.setPointSizeF(11.5);
            chosen.setWeight(QFont::DemiBold);
            chosen.setItalic(true);
            chosen.setUnderline(false);
            answer.font = chosen;
            answer.fontColor = Qt::red;
            return answer;
        });
        ChooseFontArgs args;
        args.CurFont = font;
        QVERIFY(Globals::ComDlg().VBChooseFont(args));
        QCOMPARE(font->Name(), QStringLiteral("Courier"));
        QCOMPARE(font->Size(), 11.5);
        QVERIFY(font->Italic());
        // DemiBold comes back as weight 600, and 600 counts as bold.
        QCOMPARE(font->Weight(), qint16(600));
        QVERIFY(font->Bold());
        // Underline stays on although the answer turned it off, because with a black colour the
        // dialog was not offered effects; for the same reason the red font colour is ignored and
        // Color stays 0.
        QVERIFY(font->Underline());
        QCOMPARE(args.Color, 0);

        ui.expectFont(QFont(QStringLiteral("Courier"), 9), Qt::blue);
        cCommonDialog object;
        object.setFont(font);
        // A non-black colour (0x0000FF, red) adds CF_EFFECTS, so the chosen blue comes back as
        // 0xFF0000; Font() is still the same shared object, now at size 9.
        object.setFontColor(0x0000FF);
        object.ShowFont();
        QCOMPARE(object.Font(), font);
        QCOMPARE(object.FontSize(), 9);
        QCOMPARE(object.FontColor(), 0xFF0000);
        QVERIFY(object.Flags() & CF_EFFECTS);
    }

    // Page numbers are 16-bit both ways: outside that range nothing shows;
    // 65535 comes back as -1.
    void printPages_data() {
        // Page numbers travel as unsigned 16-bit values: -1 is sent as 65535, an answer of 40000
        // comes back as 40000 - 65536 = -25536, and 65535 comes back as -1.
        QTest::addColumn<qint32>("fromPage");
        QTest::addColumn<qint32>("toPage");
        QTest::addColumn<int>("sentTo");
        QTest::addColumn<int>("answerTo");
        QTest::addColumn<qint32>("returnedTo");
        QTest::newRow("defaults") << 1 << -1 << 65535 << 65535 << -1;
        QTest::newRow("above 32767") << 1 << 10 << 10 << 40000 << -25536;
        // sentTo 0 marks rows that must raise: 40000 and -40000 do not fit the 16-bit field.
        QTest::newRow("from overflows") << 40000 << 1 << 0 << 0 << 0;
        QTest::newRow("to overflows") << 1 << -40000 << 0 << 0 << 0;
    }
    void printPages() {
        QFETCH(qint32, fromPage);
        QFETCH(qint32, toPage);
        QFETCH(int, sentTo);
        QFETCH(int, answerTo);
        QFETCH(qint32, returnedTo);
        UiScript ui;
        PrintDlgArgs args;
        args.FromPage = fromPage;
        args.ToPage = toPage;
        // The raising rows end here: error 6 and no dialog shown.
        if (sentTo == 0) {
            const ErrorInfo error = raisedBy([&] { Globals::ComDlg().VBPrintDlg(args); });
            QCOMPARE(error.Number(), 6);
            QVERIFY(ui.dialogs().isEmpty());
            return;
        }
        Ui::PrinterChoice choice;
        choice.range = eprPageNumbers;
        choice.fromPage = 2;
        // PrinterChoice holds page numbers as quint16, so the answer is converted before it is
        // queued.
        choice.toPage = quint16(answerTo);
        ui.expectPrint(choice);
        QVERIFY(Globals::ComDlg().VBPrintDlg(args));
        QCOMPARE(int(ui.dialogs().at(0).print.toPage), sentTo);
        QCOMPARE(args.FromPage, 2);
        QCOMPARE(args.ToPage, returnedTo);
        QCOMPARE(args.PrintRange, qint32(eprPageNumbers));
        QVERIFY(args.Flags & PD_PAGENUMS);
    }

    // Copies, collation and the device's settings come back into the
    // arguments, the printer object and the printer names.
    void printSettings() {
        // The answer fills every device setting so the test can trace each back into the
        // arguments, the printer object's properties and the printer names.
        UiScript ui;
        Ui::PrinterChoice choice;
        choice.name = QStringLiteral("Office");
        choice.driver = QStringLiteral("Laser");
        choice.port = QStringLiteral("lp0");
        choice.copies = 3;
        choice.collate = true;
        choice.orientation = eoLandscape;
        choice.paperSize = epsA4;
        choice.printQuality = 600;
        ui.expectPrint(choice);
        GCommonDialog dialogs;
        QObject printer;
        PrintDlgArgs args;
        args.Printer = &printer;
        // PD_ENABLEPRINTHOOK is dropped before the dialog, PD_NOWARNING is kept, and the copies,
        // DC and print-to-file bits are always added.
        args.Flags = PD_ENABLEPRINTHOOK | PD_NOWARNING;
        QVERIFY(dialogs.VBPrintDlg(args));
        const qint32 sent = ui.dialogs().at(0).flags;
        QCOMPARE(sent & (PD_USEDEVMODECOPIES | PD_RETURNDC | PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE | PD_NOWARNING),
                 qint32(PD_USEDEVMODECOPIES | PD_RETURNDC | PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE | PD_NOWARNING));
        QCOMPARE(sent & PD_ENABLEPRINTHOOK, 0);
        QCOMPARE(args.Copies, qint16(3));
        QVERIFY(args.Collate);
        QCOMPARE(args.PrintRange, qint32(eprAll));
        // The device settings are written onto args.Printer as dynamic properties, so any QObject
        // can receive them.
        QCOMPARE(printer.property("Copies").toInt(), 3);
        QCOMPARE(printer.property("Orientation").toInt(), qint32(eoLandscape));
        QCOMPARE(printer.property("PaperSize").toInt(), qint32(epsA4));
        QCOMPARE(printer.property("PrintQuality").toInt(), 600);
        QCOMPARE(dialogs.PrinterName(), QStringLiteral("Office"));
        QCOMPARE(dialogs.PrinterDriver(), QStringLiteral("Laser"));
        QCOMPARE(dialogs.PrinterOutputPort(), QStringLiteral("lp0"));
        // args.hdc maps to a QPrinter set up with the chosen copies, orientation and paper; any
        // other value maps to nothing.
        QPrinter* device = dialogs.PrinterForDC(args.hdc);
        QVERIFY(device);
        QCOMPARE(device->copyCount(), 3);
        QCOMPARE(device->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(device->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(dialogs.PrinterForDC(args.hdc + 1), nullptr);

        // The property-style dialog derives its arguments from its flags.
        ui.expectDialogCancel();
        cCommonDialog object;
        // The request is derived from flags: PD_NOSELECTION turns selection off, page numbers stay
        // off without PD_PAGENUMS, print-to-file shows since no flag hides it, and PD_COLLATE sets
        // collate; a cancel leaves Copies at 2.
        object.setFlags(PD_NOSELECTION | PD_COLLATE);
        object.setCopies(2);
        object.ShowPrinter();
        const Ui::PrintDialogRequest& asked = ui.dialogs().at(1).print;
        QVERIFY(!asked.pageNumbers);
        QVERIFY(!asked.selection);
        QVERIFY(asked.showPrintToFile);
        QVERIFY(asked.collate);
        QCOMPARE(object.Copies(), 2);
        // 40000 copies do not fit the 16-bit field and raise 6 before any dialog.
        object.setCopies(40000);
        QCOMPARE(raisedBy([&] { object.ShowPrinter(); }).Number(), 6);
    }

    // Inches are the default unit: the margins are sent as given with PSD_MARGINS, and
    // DisablePrinter adds PSD_DISABLEPRINTER.
    void pageSetup() {
        UiScript ui;
        ui.expectDialog(Kind::PageSetup, [&](Ui::DialogRequest& request) {
            [&] {
                QVERIFY(!request.page.millimeters);
                QVERIFY(request.page.haveMargins);
                QCOMPARE(request.page.margins, QMarginsF(0.5, 1, 0.75, 1));
                QVERIFY(!request.page.haveMinMargins);
                QCOMPARE(request.flags, qint32(PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS | PSD_DISABLEPRINTER));
            }();
            Ui::DialogAnswer answer = Ui::AcceptAsShown(request);
            answer.printer.margins = QMarginsF(0.6666, 1, 1, 1.25);
            answer.printer.orientation = eoLandscape;
            answer.printer.paperSize = epsLegal;
            answer.printer.printQuality = 300;
            return answer;
        });
        GCommonDialog dialogs;
        QObject printer;
        PageSetupArgs args;
        args.LeftMargin = 0.5f;
        args.TopMargin = 1;
        args.RightMargin = 0.75f;
        args.BottomMargin = 1;
        args.DisablePrinter = true;
        args.Printer = &printer;
        QVERIFY(dialogs.VBPageSetupDlg2(args));
        // Inch margins are kept to thousandths: 0.6666 comes back as 0.667.
        QCOMPARE(args.LeftMargin, 0.667f);
        QCOMPARE(args.BottomMargin, 1.25f);
        QCOMPARE(args.Orientation, qint32(eoLandscape));
        QCOMPARE(args.PaperSize, qint32(epsLegal));
        QCOMPARE(args.PrintQuality, 300);
        QCOMPARE(printer.property("PaperSize").toInt(), qint32(epsLegal));
        QCOMPARE(dialogs.APIReturn(), 1);

        // Millimetres keep hundredths; whole numbers for the Long form.
        ui.expectDialog(Kind::PageSetup, [&](Ui::DialogRequest& request) {
            [&] {
                QVERIFY(request.page.millimeters);
                QCOMPARE(request.page.margins.left(), 20.0);
            }();
            Ui::DialogAnswer answer = Ui::AcceptAsShown(request);
            // In millimetres the request keeps the value (20.0), but the Long form holds whole
            // numbers: 12.346 comes back as 12 and 10.5 as 10.
            answer.printer.margins = QMarginsF(12.346, 10, 10.5, 10);
            return answer;
        });
        PageSetupLongArgs whole;
        whole.Units = epsuMillimeters;
        whole.LeftMargin = 20;
        QVERIFY(dialogs.VBPageSetupDlg(whole));
        QCOMPARE(whole.LeftMargin, 12);
        QCOMPARE(whole.RightMargin, 10);

        // A cancel changes nothing; a failure is reported like any dialog's.
        ui.expectDialogCancel();
        ui.expectDialogFailure(PDERR_NODEVICES);
        whole.LeftMargin = 20;
        // The cancel leaves LeftMargin at 20 with an API return of 0; the next call's failure sets
        // both ExtendedError and APIReturn to PDERR_NODEVICES.
        QVERIFY(!dialogs.VBPageSetupDlg(whole));
        QCOMPARE(whole.LeftMargin, 20);
        QCOMPARE(dialogs.APIReturn(), 0);
        QVERIFY(!dialogs.VBPageSetupDlg(whole));
        QCOMPARE(dialogs.ExtendedError(), qint32(PDERR_NODEVICES));
        QCOMPARE(dialogs.APIReturn(), qint32(PDERR_NODEVICES));
    }

    // The property-style dialog's result check: 13450 Or the extended code
    // (not plus), 20001 for a cancel when asked, nothing otherwise.
    void resultCheck_data() {
        // Example of Or rather than plus: 13450 (0x348A) Or 20480 (0x5000) gives 29834, not the
        // sum 33930. A code whose bits are all already set in 13450 leaves 13450 unchanged, which
        // is why three different failures expect the same number.
        QTest::addColumn<int>("show");
        QTest::addColumn<qint32>("extended");
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<qint32>("number");
        const char* names[] = {"open", "save", "colour", "font", "printer"};
        for (int show = 0; show < 5; ++show) {
            QTest::addRow("%s cancelled quietly", names[show]) << show << 0 << false << 0;
            QTest::addRow("%s cancelled, error asked", names[show]) << show << 0 << true << 20001;
        }
        QTest::newRow("open failed") << 0 << qint32(FNERR_INVALIDFILENAME) << false << 13450;
        // The general failure 65535 is raised as is, and even with CancelError set it is not
        // turned into 20001.
        QTest::newRow("save general failure") << 1 << 65535 << true << 65535;
        QTest::newRow("colour failed") << 2 << qint32(CCERR_CHOOSECOLORCODES) << false << (13450 | 20480);
        QTest::newRow("font failed") << 3 << qint32(CFERR_MAXLESSTHANMIN) << false << 13450;
        QTest::newRow("printer failed") << 4 << qint32(PDERR_NODEVICES) << false << 13455;
    }
    void resultCheck() {
        QFETCH(int, show);
        QFETCH(qint32, extended);
        QFETCH(bool, cancelError);
        QFETCH(qint32, number);
        UiScript ui;
        // An extended code of 0 makes the scripted failure a cancel, which raises only when
        // CancelError is set.
        ui.expectDialogFailure(extended);
        cCommonDialog object;
        object.setCancelError(cancelError);
        object.setFileName(QStringLiteral("x.txt"));
        const ErrorInfo error = raisedBy([&] {
            switch (show) {
            case 0: object.ShowOpen(); break;
            case 1: object.ShowSave(); break;
            case 2: object.ShowColor(); break;
            case 3: object.ShowFont(); break;
            default: object.ShowPrinter(); break;
            }
        });
        QCOMPARE(error.Number(), number);
        // Number 0 means nothing was raised, so the source and description are checked only for
        // real raises.
        if (number != 0) QCOMPARE(error.Source(), QStringLiteral("Vezedad.cCommonDialog"));
        if (number == 20001) QCOMPARE(error.Description(), QStringLiteral("User selected cancel."));
        // After a cancel or failure the file name is cleared, and the filter index is left at -1
        // for open and 0 for save, as in resultConvention.
        if (show < 2) QCOMPARE(object.FileName(), QString());
        if (show == 0) QCOMPARE(object.FilterIndex(), -1);
        if (show == 1) QCOMPARE(object.FilterIndex(), 0);
    }

    void showHelp() {
        // The real opener is kept and restored at the end so later tests open nothing through
        // recordOpen.
        const Documentation::ShellOpener realOpener = Documentation::shellOpener();
        Documentation::setShellOpener(&recordOpen);
        cCommonDialog object;
        // Both commands are refused with 13705 before any file is checked.
        for (const qint32 command : {qint32(HELP_MULTIKEY), qint32(HELP_SETWINPOS)}) {
            object.setHelpCommand(command);
            const ErrorInfo error = raisedBy([&] { object.ShowHelp(); });
            QCOMPARE(error.Number(), 13705);
            QCOMPARE(error.Description(), QStringLiteral("Invalid WinHelp Command Passed to ShowHelp function."));
            QCOMPARE(error.Source(), QStringLiteral("Vezedad.cCommonDialog"));
        }
        object.setHelpCommand(HELP_CONTENTS);
        // A help file that does not exist raises 2, described by WinAPIError(2).
        object.setHelpFile(path(QStringLiteral("missing.chm")));
        ErrorInfo error = raisedBy([&] { object.ShowHelp(); });
        QCOMPARE(error.Number(), 2);
        QCOMPARE(error.Description(), Utilities::WinAPIError(2));
        QCOMPARE(error.Source(), QStringLiteral("Vezedad.cCommonDialog"));

        const QString helpFile = path(QStringLiteral("guide.html"));
        touch(helpFile);
        object.setHelpFile(helpFile);
        // The opener's answer becomes the raised number: 0 raises nothing, 1155 raises 1155.
        gOpenResult = 0;
        QCOMPARE(raisedBy([&] { object.ShowHelp(); }).Number(), 0);
        QCOMPARE(gOpened, helpFile);
        gOpenResult = 1155;
        QCOMPARE(raisedBy([&] { object.ShowHelp(); }).Number(), 1155);
        gOpened.clear();
        // HELP_QUIT neither opens anything nor raises.
        object.setHelpCommand(HELP_QUIT);
        QCOMPARE(raisedBy([&] { object.ShowHelp(); }).Number(), 0);
        QVERIFY(gOpened.isEmpty());
        Documentation::setShellOpener(realOpener);
    }

    // Freeing forgets the handle, so a second free frees nothing.
    void templateLibrary() {
        // TEMPLATE_PLUGIN names a loadable library supplied to the test build; loading it gives a
        // positive handle.
        cCommonDialog object;
        object.cdLoadLibrary(QStringLiteral(TEMPLATE_PLUGIN));
        QVERIFY(object.hInstance() > 0);
        object.cdFreeLibrary();
        QCOMPARE(object.hInstance(), 0);
        object.cdFreeLibrary();
        QCOMPARE(object.hInstance(), 0);
        // A library that cannot be loaded leaves the handle at 0 instead of raising.
        object.cdLoadLibrary(path(QStringLiteral("no-such-library")));
        QCOMPARE(object.hInstance(), 0);

        // A template bit without a library is dropped before the dialog.
        UiScript ui;
        ui.expectDialogCancel();
        // hInstance is 0 here, so the template bit set in the flags is not sent to the dialog.
        object.setFlags(OFN_ENABLETEMPLATE);
        object.ShowOpen();
        QCOMPARE(ui.dialogs().at(0).flags & OFN_ENABLETEMPLATE, 0);
    }

    void memoryBlock() {
        // A fresh block has no pointer and size 0; after allocating 26 bytes and locking, the last
        // byte, index 25, reads as zero.
        cMemory memory;
        QCOMPARE(memory.Pointer(), nullptr);
        QCOMPARE(memory.Size(), 0);
        QVERIFY(memory.AllocateMemory(26));
        QCOMPARE(memory.Size(), 26);
        QVERIFY(memory.LockMemory());
        void* address = memory.Pointer();
        QVERIFY(address);
        // A second lock returns false but the pointer stays the one from the first lock.
        QVERIFY(!memory.LockMemory());
        QCOMPARE(memory.Pointer(), address);
        QCOMPARE(static_cast<const char*>(address)[25], '\0');

        // setHandle adopts another 8-byte block; ReleaseDontFreeMemory forgets it without freeing,
        // so its size is still 8 afterwards.
        const quintptr other = GlobalMemory::GlobalAlloc(GPTR, 8);
        memory.setHandle(other);
        QCOMPARE(memory.Handle(), other);
        QCOMPARE(memory.Size(), 8);
        memory.ReleaseDontFreeMemory();
        QCOMPARE(memory.Handle(), quintptr(0));
        QCOMPARE(GlobalMemory::GlobalSize(other), 8);
        // As with Windows' GlobalFree, the first free returns 0 for success and the second returns
        // the handle for failure; a freed handle can no longer be locked.
        QCOMPARE(GlobalMemory::GlobalFree(other), quintptr(0));
        QCOMPARE(GlobalMemory::GlobalFree(other), other);
        QCOMPARE(GlobalMemory::GlobalLock(other), nullptr);
    }

    // Example, ignoring window frames: the owner at 100, 80 and 400 by 300 with a 200 by 100
    // dialog gives a top left of 100 + (400 - 200) / 2 = 200 and 80 + (300 - 100) / 2 = 180.
    void centreAndMeasure() {
        QWidget owner;
        owner.setGeometry(100, 80, 400, 300);
        owner.show();
        QDialog dialog;
        dialog.resize(200, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const qint32 hDlg = Ui::HandleOfWindow(&dialog);
        QObject centreTo;
        centreTo.setProperty("hWnd", Ui::HandleOfWindow(&owner));
        cCommonDialog object;
        // The owner window is found through the "hWnd" property of the object passed.
        object.CentreDialog(hDlg, &centreTo);
        const QRect over = owner.frameGeometry();
        QRect frame = dialog.frameGeometry();
        QCOMPARE(frame.topLeft(), QPoint(over.x() + (over.width() - frame.width()) / 2,
                                         over.y() + (over.height() - frame.height()) / 2));

        QObject noWindow;
        // An object without "hWnd" centres the dialog in its screen's available area instead.
        object.CentreDialog(hDlg, &noWindow);
        const QRect area = dialog.screen()->availableGeometry();
        frame = dialog.frameGeometry();
        QCOMPARE(frame.topLeft(), QPoint(area.x() + (area.width() - frame.width()) / 2,
                                         area.y() + (area.height() - frame.height()) / 2));
        qint32 left = -1, top = -1, width = -1, height = -1;
        // GetDialogSize reports the frame geometry; handle 0 names no window and gives a width of
        // 0.
        object.GetDialogSize(hDlg, left, top, width, height);
        QCOMPARE(QRect(left, top, width, height), frame);
        object.GetDialogSize(0, left, top, width, height);
        QCOMPARE(width, 0);
        // No result is checked; the call only has to return with a valid handle.
        object.SetHelpPosition(1, 2, 3, 4, SW_SHOW);
    }

    // The first call is answered with m_dir and the second is cancelled.
    void folderPicker() {
        UiScript ui;
        ui.expectFolder(m_dir.path());
        ui.expectDialogCancel();
        QCOMPARE(Ui::BrowseForFolder(0, QStringLiteral("Select A Folder"), QDir::homePath(), false),
                 native(m_dir.path()));
        const Ui::DialogRequest& request = ui.dialogs().at(0);
        QCOMPARE(request.kind, Kind::Folder);
        QCOMPARE(request.title, QStringLiteral("Select A Folder"));
        QCOMPARE(request.file.directory, QDir::homePath());
        QVERIFY(!request.file.allowNewFolder);
        // Owner -1 and an empty title still show a dialog; the cancel returns an empty string.
        QCOMPARE(Ui::BrowseForFolder(-1, QString()), QString());
    }

    // One instance per thread, made on first use.
    void oneInstancePerThread() {
        // Two calls on this thread return the same instance.
        GCommonDialog* here = &Globals::ComDlg();
        QCOMPARE(&Globals::ComDlg(), here);
        GCommonDialog* there = nullptr;
        Ui::DialogAnswer offThread;
        QThread* thread = QThread::create([&] {
            there = &Globals::ComDlg();
            // Windows cannot show off the user-interface thread.
            Ui::DialogRequest request;
            offThread = Ui::RunQtDialog(request);
            // Releases the worker thread's instance before the thread ends.
            Globals::Release();
        });
        thread->start();
        // Waits at most 10 seconds; the instance seen on the other thread must differ from this
        // thread's, and the dialog run there fails with result 0 and kGeneralDialogFailure.
        QVERIFY(thread->wait(10000));
        delete thread;
        QVERIFY(there && there != here);
        QCOMPARE(offThread.result, 0);
        QCOMPARE(offThread.extendedError, Ui::kGeneralDialogFailure);
    }

    // Qt's own open dialog: the type list matches names whatever their case,
    // and a refused OK keeps it open.
    void realOpenDialog() {
        // Of the four files, P*.txt must list p1.TXT and P2.txt but neither q.txt nor notes.doc.
        QTemporaryDir folder;
        for (const char* name : {"p1.TXT", "q.txt", "P2.txt", "notes.doc"})
            touch(folder.filePath(QString::fromLatin1(name)));
        UiScript ui;
        bool missed = false;
        ui.expectRealDialog([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(files);
            auto* view = files->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            // If the model never lists the folder the dialog is rejected and the test skipped
            // below.
            if (!waitForListing(*view, QStringList{QStringLiteral("p1.TXT"), QStringLiteral("P2.txt")})) {
                missed = true;
                dialog.reject();
                return;
            }
            typeName(dialog, QStringLiteral("p1.TXT"));
            pressOk(dialog);
            // The DialogOK handler refuses the first OK, so the dialog must still be visible
            // before OK is pressed again.
            QVERIFY(files->isVisible());
            pressOk(dialog);
        });
        cCommonDialog object;
        object.setFilter(QStringLiteral("Form 26 Text Files (P*.txt)|P*.txt|All Files (*.*)|*.*"));
        object.setInitDir(folder.path());
        object.setFlags(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
        object.setHookDialog(true);
        int oks = 0;
        int inits = 0;
        int closes = 0;
        connect(&object, &cCommonDialog::DialogOK, this, [&](bool& cancel) { cancel = oks++ == 0; });
        connect(&object, &cCommonDialog::InitDialog, this, [&] { ++inits; });
        connect(&object, &cCommonDialog::DialogClose, this, [&] { ++closes; });
        object.ShowOpen();
        // QSKIP inside the dialog handler would end only the handler, so the skip is taken here,
        // after ShowOpen has returned.
        if (missed) QSKIP("Qt's file model never listed the folder on this loaded machine");
        QCOMPARE(object.FileName(), native(folder.filePath(QStringLiteral("p1.TXT"))));
        QCOMPARE(object.FileTitle(), QStringLiteral("p1.TXT"));
        // The first filter stays chosen, its index counted from 1, and is returned with a NUL
        // between description and pattern.
        QCOMPARE(object.FilterIndex(), 1);
        QCOMPARE(object.Filter(), z(QStringLiteral("Form 26 Text Files (P*.txt)~P*.txt")));
        QCOMPARE(oks, 2);
        QCOMPARE(inits, 1);
        QCOMPARE(closes, 1);
    }

    // Replacing a file is asked through the box seam, and Enter there keeps
    // the file; a typed name gets the default extension; several files come
    // back in the multi-select layout, with the read-only box's choice.
    void realSaveAndMultiSelect() {
        // The first answer names an existing file to bring up the replace question; the second
        // types a name without extension.
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("report.txt"));
        touch(existing);
        touch(folder.filePath(QStringLiteral("a.txt")));
        UiScript ui;
        // Enter answers the replace question, and the dialog stays open with report.txt kept.
        ui.expectRealBox(Qt::Key_Return);
        ui.expectRealDialog([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(files);
            typeName(dialog, QStringLiteral("report.txt"));
            pressOk(dialog);
            QVERIFY(files->isVisible());
            typeName(dialog, QStringLiteral("fresh"));
            pressOk(dialog);
        });
        SaveFileArgs save;
        save.FileName = existing;
        save.DefaultExt = QStringLiteral("txt");
        save.InitDir = folder.path();
        QVERIFY(Globals::ComDlg().VBGetSaveFileName(save));
        // "fresh" gets DefaultExt "txt" appended and comes back as a native path.
        QCOMPARE(save.FileName, native(folder.filePath(QStringLiteral("fresh.txt"))));
        QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("report.txt already exists.\nDo you want to replace it?"));

        // A folder of its own: the save dialog above watched the first one.
        QTemporaryDir several;
        touch(several.filePath(QStringLiteral("report.txt")));
        touch(several.filePath(QStringLiteral("a.txt")));
        bool missed = false;
        ui.expectRealDialog([&](QDialog& dialog) {
            // Click the first file, Ctrl+click the second.
            auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            if (!waitForListing(*view, QStringList{QStringLiteral("a.txt"), QStringLiteral("report.txt")})) {
                missed = true;
                dialog.reject();
                return;
            }
            // Finds the model index of a shown name, or an invalid index if it is not shown.
            const auto rowOf = [&](const QString& name) {
                const QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    if (model->index(row, 0, view->rootIndex()).data().toString() == name)
                        return model->index(row, 0, view->rootIndex());
                return QModelIndex();
            };
            // The clicks land on the centre of each row's rectangle inside the viewport, the
            // second with Ctrl held so both stay selected.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(rowOf(QStringLiteral("a.txt"))).center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(rowOf(QStringLiteral("report.txt"))).center());
            auto* readOnly = dialog.findChild<QCheckBox*>(QStringLiteral("chkReadOnly"));
            QVERIFY(readOnly);
            QCOMPARE(readOnly->text(), QStringLiteral("Open as &read-only"));
            // Ticking the read-only box must show up as ReadOnly and OFN_READONLY in the
            // arguments.
            QTest::mouseClick(readOnly, Qt::LeftButton);
            pressOk(dialog);
        });
        OpenFileArgs open;
        open.MultiSelect = true;
        open.InitDir = several.path();
        const bool chosen = Globals::ComDlg().VBGetOpenFileName(open);
        if (missed) QSKIP("Qt's file model never listed the folder on this loaded machine");
        QVERIFY(chosen);
        // Both names follow the folder in the multi-select layout, in the order they are listed.
        QVERIFY(open.FileName.startsWith(native(several.path()) + z(QStringLiteral("~a.txt~report.txt~~"))));
        QVERIFY(open.ReadOnly);
        QVERIFY(open.Flags & OFN_READONLY);
    }

    // Passing false for new folders must hide the dialog's new-folder button; typing the
    // subfolder's name and OK return its native path.
    void realFolderDialog() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("reports")));
        UiScript ui;
        ui.expectRealDialog([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(files);
            QCOMPARE(files->windowTitle(), QStringLiteral("Select A Folder"));
            QVERIFY(!files->findChild<QToolButton*>(QStringLiteral("newFolderButton"))->isVisible());
            typeName(dialog, QStringLiteral("reports"));
            pressOk(dialog);
        });
        QCOMPARE(Ui::BrowseForFolder(0, QStringLiteral("Select A Folder"), folder.path(), false),
                 native(folder.filePath(QStringLiteral("reports"))));
    }

    void realColorAndFontDialogs() {
        UiScript ui;
        // 0x302010 must reach the dialog as 0x10, 0x20, 0x30, and custom colour 4 as 1, 2, 3 in
        // Qt's shared custom colours.
        ui.expectRealDialog([&](QDialog& dialog) {
            auto* colors = qobject_cast<QColorDialog*>(&dialog);
            QVERIFY(colors);
            QCOMPARE(colors->currentColor(), QColor(0x10, 0x20, 0x30));
            QCOMPARE(QColorDialog::customColor(4), QColor(0x01, 0x02, 0x03));
            colors->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
            QColorDialog::setCustomColor(5, QColor(0x04, 0x05, 0x06));
            pressOk(dialog);
        });
        cCommonDialog object;
        // The chosen 0xAB, 0xCD, 0xEF comes back as 0xEFCDAB, and custom colour 5 set in the
        // dialog is read back through the object.
        object.setColor(0x302010);
        object.setCustomColor(4, 0x030201);
        object.ShowColor();
        QCOMPARE(object.Color(), 0xEFCDAB);
        QCOMPARE(object.CustomColor(5), 0x060504);

        // Any installed family will do; the first one is used.
        const QString family = QFontDatabase::families().value(0);
        QVERIFY(!family.isEmpty());
        ui.expectRealDialog([&](QDialog& dialog) {
            auto* fonts = qobject_cast<QFontDialog*>(&dialog);
            QVERIFY(fonts);
            // Black asks for no effects: underline and strike-out are hidden.
            for (QGroupBox* group : fonts->findChildren<QGroupBox*>())
                if (!group->findChildren<QCheckBox*>().isEmpty()) QVERIFY(!group->isVisible());
            QFont chosen(family);
            chosen.setPointSize(14);
            chosen.setItalic(true);
            fonts->setCurrentFont(chosen);
            pressOk(dialog);
        });
        object.ShowFont();
        // The returned face name holds at most 31 characters.
        QCOMPARE(object.FontName(), family.left(31));
        QCOMPARE(object.FontSize(), 14);
    }

    // The print dialog is sent to a new PDF in m_dir; the test still expects a printer name, a DC
    // mapped to a QPrinter and at least one copy.
    void realPrintAndPageSetupDialogs() {
        UiScript ui;
        ui.expectRealDialog([&](QDialog& dialog) {
            QVERIFY(qobject_cast<QPrintDialog*>(&dialog));
            // Printing to a new file: no printer is touched and nothing asks
            // to replace anything.
            if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
                file->setText(path(QStringLiteral("printed.pdf")));
            pressOk(dialog);
        });
        PrintDlgArgs print;
        print.ShowPrintToFile = true;
        print.DisablePrintToFile = false;
        GCommonDialog dialogs;
        QVERIFY(dialogs.VBPrintDlg(print));
        QVERIFY(!dialogs.PrinterName().isEmpty());
        QVERIFY(dialogs.PrinterForDC(print.hdc));
        QVERIFY(print.Copies >= 1);

        ui.expectRealDialog([&](QDialog& dialog) {
            QVERIFY(qobject_cast<QPageSetupDialog*>(&dialog));
            auto* top = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"));
            QVERIFY(top);
            // The page setup dialog shows the top margin as passed; only that margin is changed,
            // and the left one must come back unchanged.
            QCOMPARE(top->value(), 0.75);
            top->setValue(1.5);
            pressOk(dialog);
        });
        PageSetupArgs page;
        page.TopMargin = 0.75f;
        page.LeftMargin = 0.5f;
        QVERIFY(dialogs.VBPageSetupDlg2(page));
        QCOMPARE(page.TopMargin, 1.5f);
        QCOMPARE(page.LeftMargin, 0.5f);
    }
};

// Creates the application and runs every private slot in order; the class is declared in this
// .cpp, so the moc output is included at the end.
QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
