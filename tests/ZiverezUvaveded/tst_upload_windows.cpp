/*
 * Tests the upload windows: the file-choice form, the troubleshooting dialog, and the receipt and
 * failure pages that frmUploadResponse builds as HTML text. Before each test, init builds a fresh
 * folder of report files, files that must never be listed, a dangling link and a named pipe, so
 * every test starts from the same listing. Tests find widgets by object name, then read back rows,
 * tick states, what the accessibility interfaces report, and the form's results (Cancelled,
 * SelectedFiles, FileTypeMask). Modal dialogs and message boxes are answered through UiScript, and
 * help pages through a replaced shell opener that only records the address.
 */
#include "support/TestSupport.h"
#include "support/UiScript.h"
#include "support/WindowWalk.h"

#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/frmFileList.h"
#include "ZiverezUvaveded/frmTrouble.h"
#include "ZiverezUvaveded/frmUploadResponse.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VezirodEdovud;

namespace {

// Gives each file a short line of content. A failed QVERIFY here returns only from this helper,
// but QTest still records the failure.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0|x|\r\n");
}

// The list's texts in display order, so comparisons also check the form's sorting. The form must
// hold a list named lstFiles.
QStringList rows(const frmFileList& form) {
    QStringList names;
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

// True for an empty list as well, since no row is unticked.
bool allChecked(const frmFileList& form) {
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() != Qt::Checked) return false;
    return true;
}

// Returns null when the window has no push button of that object name.
QPushButton* button(const QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class tst_upload_windows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Replacing the pointer destroys the previous QTemporaryDir, and with it the previous test's
    // folder and everything a test added or removed.
    void init() {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QDir(m_dir->path()).mkpath(QStringLiteral("sub"));
        // Alongside the reports are names that must not show: identity and exception files, hidden
        // and office lock files, a file in a subfolder, and files whose name only begins with a
        // report's name.
        for (const char* name :
             {"M2023.txt", "REPORT.TXT", "Identity.TXT", "exception_P2023.txt", "EXCEPTIONS.xls", "S2023.xlsx",
              "S2023b.xlsm", "old.xls", "notes.doc", ".hidden.txt", "~$S2023b.xlsm", ".~lock.M2023.txt#",
              "sub/X2023.txt", "M2023.txt~", "M2023.txt.k3J9xQ", "S2023.xlsx.bak"})
            touch(m_dir->filePath(QString::fromLatin1(name)));
        // Entries with a report's name that are no files to pack.
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.txt")), m_dir->filePath(QStringLiteral("P2023.txt"))));
        // mkfifo returns 0 on success, so the folder always holds a named pipe called A2023.txt
        // when a test starts.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("A2023.txt"))).constData(), 0600), 0);
    }

    // Options A and C list the two text reports, matching the extension whatever its case. B lists
    // the spreadsheets sorted without regard to case, so old.xls comes before S2023.xlsx. An
    // unknown option lists nothing.
    void fileListFitsTheOption_data() {
        QTest::addColumn<qint32>("option");
        QTest::addColumn<QStringList>("expected");
        const QStringList text{"M2023.txt", "REPORT.TXT"};
        QTest::newRow("option A") << qint32(Vezedad::kvoOptionA) << text;
        QTest::newRow("option C") << qint32(Vezedad::kvoOptionC) << text;
        QTest::newRow("option B") << qint32(Vezedad::kvoOptionB) << QStringList{"old.xls", "S2023.xlsx", "S2023b.xlsm"};
        QTest::newRow("unknown") << qint32(Vezedad::kvoUnknown) << QStringList{};
    }

    // Identity, exception, hidden and lock files, subfolders and anything but
    // a regular file never show.
    void fileListFitsTheOption() {
        // Every listed row starts ticked, Upload is on only when there is a row, and the file-type
        // menu's checks follow the option.
        QFETCH(qint32, option);
        QFETCH(QStringList, expected);
        frmFileList form;
        form.Initialize(option, m_dir->path());
        form.show();
        QCOMPARE(rows(form), expected);
        QVERIFY(allChecked(form));
        QCOMPARE(button(form, "cmdUpload")->isEnabled(), !expected.isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("ZOV zAzeru File Upload Utility"));
        QCOMPARE(form.findChild<QAction*>(QStringLiteral("mnuFileTypeText"))->isChecked(),
                 option == Vezedad::kvoOptionA || option == Vezedad::kvoOptionC);
        QCOMPARE(form.findChild<QAction*>(QStringLiteral("mnuFileTypeExcel"))->isChecked(),
                 option == Vezedad::kvoOptionB);
        QVERIFY(form.findChild<QTextBrowser*>(QStringLiteral("rtbInstructions"))
                    ->toPlainText()
                    .contains(QStringLiteral("want to upload.")));
    }

    // A screen reader hears every file of the list as a tick box with its
    // state, and Space on a file as the tick that changed (Qt itself tells
    // only that the list's data changed), whether it goes or stays. The
    // desktop's bridge passes "checked" on but not "checkable", so a clear
    // box says "not ticked" in its name and every box says what it is.
    void ticksAreHeard() {
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionB, m_dir->path());
        form.show();
        TestSupport::walkWindow(form);
        auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
        QCOMPARE(list->count(), 3);
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(list)->tableInterface();
        QVERIFY(cells);
        // Checks every row against the ticks expected: each is an enabled, checkable list item
        // described as "Tick box", and an unticked row's name ends ", not ticked".
        const auto heard = [&](QList<bool> ticked) {
            for (int row = 0; row < list->count(); ++row) {
                QAccessibleInterface* cell = cells->cellAt(row, 0);
                QVERIFY2(cell->state().checkable, qPrintable(list->item(row)->text()));
                QVERIFY(!cell->state().disabled);
                QCOMPARE(bool(cell->state().checked), ticked.at(row));
                QCOMPARE(cell->text(QAccessible::Name), ticked.at(row)
                                                            ? list->item(row)->text()
                                                            : list->item(row)->text() + QStringLiteral(", not ticked"));
                QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Tick box"));
                QCOMPARE(cell->role(), QAccessible::ListItem);
            }
        };
        heard({true, true, true});
        TestSupport::AccessibleEvents events;
        list->setFocus();
        list->setCurrentRow(1);
        // Three presses of Space on row 1 clear, set and clear its tick. Events are compared only
        // when live() reports that accessibility events are being caught; otherwise only the
        // states are checked.
        for (const bool ticked : {false, true, false}) {
            events.clear();
            QTest::keyClick(list, Qt::Key_Space);
            TestSupport::letKeysArrive();
            QCOMPARE(list->item(1)->checkState(), ticked ? Qt::Checked : Qt::Unchecked);
            heard({true, ticked, true});
            if (!events.live()) continue;
            const auto changes = events.about(cells->cellAt(1, 0), QAccessible::StateChanged);
            QCOMPARE(changes.size(), 1);
            QVERIFY(changes.at(0).changed.checked);
            QVERIFY(events.about(cells->cellAt(0, 0), QAccessible::StateChanged).isEmpty());
        }
        // A tick set by the program is heard too, and so is the last one
        // taken away, which turns Upload off.
        events.clear();
        // Setting the state from code with no key press must give the same state changes. Clearing
        // the last tick turns Upload off.
        for (int row : {0, 2}) list->item(row)->setCheckState(Qt::Unchecked);
        heard({false, false, false});
        QVERIFY(!button(form, "cmdUpload")->isEnabled());
        if (events.live())
            for (int row : {0, 2}) QCOMPARE(events.about(cells->cellAt(row, 0), QAccessible::StateChanged).size(), 1);
    }

    // A file that cannot be sent is greyed, and a screen reader hears it so:
    // disabled, a clear tick box. The arrow keys, Home and End stop on it as
    // they do on every row of a plain list, where Qt's own steps pass over
    // it; Space does not tick it.
    void aFileThatCannotBeSentIsHeardDisabledAndReached() {
        // The name is built from raw bytes and created with open(), so it reaches the folder
        // exactly as written, with a byte that is not valid UTF-8. O_EXCL makes the call fail
        // rather than reuse an existing file.
        const QByteArray raw = QFile::encodeName(m_dir->path()) + "/M2023\xe9.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->path());
        form.show();
        TestSupport::walkWindow(form);
        auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
        QCOMPARE(list->count(), 3);
        // The unreadable name sorts between M2023.txt and REPORT.TXT, so it is row 1. Its flags
        // are only user-checkable: it is neither enabled nor selectable.
        const int greyed = 1;
        QCOMPARE(list->item(greyed)->flags(), Qt::ItemIsUserCheckable);
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(list)->tableInterface();
        QAccessibleInterface* cell = cells->cellAt(greyed, 0);
        QVERIFY(cell->state().disabled);
        QVERIFY(cell->state().checkable);
        QVERIFY(!cell->state().checked);
        QCOMPARE(cell->text(QAccessible::Name), list->item(greyed)->text() + QStringLiteral(", not ticked"));
        QVERIFY(cell->text(QAccessible::Name).contains(QStringLiteral("(cannot be sent: its name is not UTF-8")));
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Tick box"));
        QVERIFY(!cells->cellAt(0, 0)->state().disabled);

        // The reference: the same rows in a plain list, every one enabled.
        QListWidget plain;
        // Only the texts are copied, so every row of the plain list is enabled and the plain
        // list's stops are the expected ones.
        for (int row = 0; row < list->count(); ++row) plain.addItem(list->item(row)->text());
        plain.show();
        const QList<Qt::Key> keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up,  Qt::Key_Down, Qt::Key_Down,
                                  Qt::Key_Up,   Qt::Key_Home, Qt::Key_End, Qt::Key_Up,   Qt::Key_Up};
        // Starts at row 0 and records the current row after each key. The same key sequence runs
        // on both lists.
        const auto stops = [&keys](QListWidget& l) {
            l.setFocus();
            l.setCurrentRow(0);
            QList<int> rows;
            for (const Qt::Key key : keys) {
                QTest::keyClick(&l, key);
                TestSupport::letKeysArrive();
                rows << l.currentRow();
            }
            return rows;
        };
        const QList<int> expected = stops(plain);
        // The sequence must actually land on the greyed row, or the comparison would prove nothing
        // about reaching it. When events are live, it gets one focus event per stop.
        QVERIFY(expected.contains(greyed));
        TestSupport::AccessibleEvents events;
        QCOMPARE(stops(*list), expected);
        if (events.live()) QCOMPARE(events.about(cell, QAccessible::Focus).size(), int(expected.count(greyed)));
        list->setCurrentRow(greyed);
        // Space on the greyed row leaves it unticked, and it offers no accessible actions, while
        // an enabled row offers the toggle action.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->item(greyed)->checkState(), Qt::Unchecked);
        QVERIFY(cell->actionInterface()->actionNames().isEmpty());
        QVERIFY(
            cells->cellAt(0, 0)->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    }

    // Every button and menu item of the file choice has its own Alt key, and
    // the keys act: the troubleshooting window opens (walked as it opens),
    // and Upload takes the checked files.
    void buttonsHaveAltKeys() {
        TestSupport::UiScript ui;
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->path());
        form.show();
        // Without a window manager (a bare X server) nobody else activates it.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TestSupport::walkWindow(form);
        QVERIFY(TestSupport::missingAltKeys(form).isEmpty());
        // The troubleshooting dialog is answered by clicking its OK button as soon as it opens.
        ui.expectModal([](QDialog& trouble) { button(trouble, "OKButton")->click(); });
        QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(ui.modalNames(), QStringList{"frmTrouble"});
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
        // Alt+U uploads and hides the form. Both listed text files were ticked, so both are
        // selected.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.Cancelled());
        QCOMPARE(form.SelectedFiles().Count(), 2);
    }

    // A folder that does not exist is not an error: the list is empty and Upload stays off.
    void missingFolderGivesAnEmptyList() {
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->filePath(QStringLiteral("nowhere")));
        form.show();
        QVERIFY(rows(form).isEmpty());
        QVERIFY(!button(form, "cmdUpload")->isEnabled());
    }

    // Switching a type on lists both kinds, every row checked again.
    void fileTypeMenuRefillsTheList() {
        // Unticking a row first shows that a refill ticks every row again. Both kinds are then
        // sorted together without regard to case, and the mask reads 3.
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionB, m_dir->path());
        form.show();
        auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
        list->item(0)->setCheckState(Qt::Unchecked);
        form.findChild<QAction*>(QStringLiteral("mnuFileTypeText"))->trigger();
        QCOMPARE(form.FileTypeMask(), 3);
        QCOMPARE(rows(form), (QStringList{"M2023.txt", "old.xls", "REPORT.TXT", "S2023.xlsx", "S2023b.xlsm"}));
        QVERIFY(allChecked(form));
    }

    // Upload follows the ticks in both directions. The selection holds the file names only, not
    // paths.
    void uploadTakesTheCheckedRows() {
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->path());
        form.show();
        auto* list = form.findChild<QListWidget*>(QStringLiteral("lstFiles"));
        QPushButton* upload = button(form, "cmdUpload");
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!upload->isEnabled());
        list->item(1)->setCheckState(Qt::Checked);
        QVERIFY(upload->isEnabled());
        upload->click();
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Cancelled());
        QCOMPARE(form.SelectedFiles().Items(), QStringList{"REPORT.TXT"});
    }

    void cancelAndCloseBoxLeaveCancelled_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }

    // The close box and Cancel end the same way: hidden, cancelled, and with nothing selected.
    void cancelAndCloseBoxLeaveCancelled() {
        QFETCH(bool, closeBox);
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->path());
        form.show();
        if (closeBox)
            form.close();
        else
            button(form, "cmdCancel")->click();
        QVERIFY(!form.isVisible());
        QVERIFY(form.Cancelled());
        QCOMPARE(form.SelectedFiles().Count(), 0);
    }

    // A chosen workbook that an office program holds open keeps the window
    // open; once it is closed the upload goes on.
    void openWorkbookBlocksTheUpload() {
        // The "~$" lock file from init marks S2023b.xlsm as open. The box has only OK, the form
        // stays visible and reports Cancelled, and once the lock file is deleted, all three
        // workbooks go.
        TestSupport::UiScript ui;
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionB, m_dir->path());
        form.show();
        ui.expectBox(Vezedad::Ui::vbOK);
        button(form, "cmdUpload")->click();
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Excel Workbook Open"));
        QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("Please close (saving if needed) any open Option B Excel "
                                                         "workbooks, and then try uploading again."));
        QCOMPARE(ui.boxes().at(0).buttons, qint32(Vezedad::Ui::vbOKOnly));
        QVERIFY(form.isVisible());
        QVERIFY(form.Cancelled());

        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("~$S2023b.xlsm"))));
        button(form, "cmdUpload")->click();
        QVERIFY(!form.Cancelled());
        QCOMPARE(form.SelectedFiles().Count(), 3);
    }

    // Text files are not checked for locks unless spreadsheets are listed.
    void textOnlyUploadMakesNoLockCheck() {
        // The ".~lock.M2023.txt#" file from init does make the text report count as open, so the
        // upload going ahead below shows that no check was made for text files.
        QVERIFY(frmFileList::IsWorkbookOpen(m_dir->path(), QStringLiteral("M2023.txt")));
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionA, m_dir->path());
        form.show();
        button(form, "cmdUpload")->click();
        QVERIFY(!form.Cancelled());
    }

    void troubleshootOpensTheHelpWindow() {
        TestSupport::UiScript ui;
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionB, m_dir->path());
        form.show();
        // Starts at -1 so the check below fails if the dialog never opened.
        qint32 optionSeen = -1;
        ui.expectModal([&](QDialog& dialog) {
            auto* trouble = qobject_cast<frmTrouble*>(&dialog);
            QVERIFY(trouble);
            optionSeen = trouble->OptionType();
            button(dialog, "OKButton")->click();
        });
        button(form, "cmdTroubleshoot")->click();
        QCOMPARE(ui.modalNames(), QStringList{"frmTrouble"});
        QCOMPARE(optionSeen, qint32(Vezedad::kvoOptionB));
        QVERIFY(form.isVisible());
    }

    // The text names the year and the year's folder, with one empty line
    // before and one after the address line.
    void troubleTextNamesYearAndFolder() {
        // The dialog reads the report root and year from the global report, which is why they are
        // set before it is built. The year's folder is ZOV2023 under that root.
        Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
        report.setReportRootPath(m_dir->path());
        report.ChangeReportYear(2023);
        frmTrouble trouble;
        QCOMPARE(trouble.windowTitle(), QStringLiteral("ZOV zAzeru Upload  Help"));
        auto* message = trouble.findChild<QLabel*>(QStringLiteral("lblMessage"));
        const QString text = message->text();
        // A click puts the focus on the text (to select from it): a screen
        // reader names it by the text itself.
        QVERIFY(message->focusPolicy() != Qt::NoFocus);
        QCOMPARE(TestSupport::accessibleName(message).simplified(), text.simplified());
        QVERIFY(text.contains(QStringLiteral("subject line 'ZIDIVO 2023 File submissions'. Attach ")));
        QVERIFY(text.contains(QStringLiteral("usually located in your ") + QDir(m_dir->path()).filePath("ZOV2023") +
                              QStringLiteral(" directory. Please include ")));
        // No CR without LF and no LF without CR, so splitting on CRLF gives five lines: two empty
        // ones around the address line at index 2.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.count(QString()), 2);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(2).startsWith(QStringLiteral("Send your message and attachments to: ")));
        QCOMPARE(button(trouble, "OKButton")->isDefault(), true);
        QCOMPARE(button(trouble, "cmdHelp")->text(), QStringLiteral("&How to Submit a ZOV Report"));
    }

    void helpButtonsOpenTheirPages() {
        // Static, so the captureless replacement opener can reach it. It is cleared first because
        // it outlives a single run.
        static QStringList opened;
        opened.clear();
        const auto realOpener = Vezedad::Documentation::shellOpener();
        Vezedad::Documentation::setShellOpener([](const QString& target, bool) {
            opened << target;
            return qint32(0);
        });
        frmTrouble trouble;
        trouble.setOptionType(Vezedad::kvoOptionB);
        button(trouble, "cmdHelp")->click();
        frmFileList form;
        form.Initialize(Vezedad::kvoOptionC, m_dir->path());
        form.show();
        form.findChild<QAction*>(QStringLiteral("mnuHelp"))->trigger();
        // The real opener is restored before any check, so a failing comparison does not leave the
        // recording opener in place for other tests.
        Vezedad::Documentation::setShellOpener(realOpener);
        // The help button with option B opens one page and the form's help menu with option C
        // another, in that order.
        QCOMPARE(opened.size(), 2);
        QVERIFY2(opened.at(0).endsWith(QStringLiteral("/display/REZO/Submitting+Your+Electronic+Report")),
                 qPrintable(opened.at(0)));
        QVERIFY2(opened.at(1).endsWith(QStringLiteral("/display/OC61/Upload+Your+Report")), qPrintable(opened.at(1)));
    }

    void receiptPage() {
        // With no files the table body is empty but still present, between CRLF-separated tags.
        UploadFileResponse empty;
        const QString emptyPage = frmUploadResponse::ReceiptPage(empty);
        QVERIFY(emptyPage.contains(QStringLiteral("<h2>Upload Succeeded!</h2>")));
        QVERIFY(emptyPage.contains(QStringLiteral("<tbody>\r\n</tbody></table></body></html>")));

        UploadFileResponse reply;
        // The '&' in a name is escaped and a length of -1 is shown as written. fcCompliant and the
        // raw value 1 read "Yes", fcNotCompliant reads "No", and -2 reads "Unknown".
        reply.Files().AddNew(QStringLiteral("a&b.txt"), -1, fcCompliant);
        reply.Files().AddNew(QStringLiteral("c.txt"), 12, fcNotCompliant);
        reply.Files().AddNew(QStringLiteral("d.txt"), 3, -2);
        reply.Files().AddNew(QStringLiteral("e.txt"), 4, 1);
        const QString page = frmUploadResponse::ReceiptPage(reply);
        QVERIFY(page.contains(QStringLiteral("<tr><td align='right'>a&amp;b.txt</td><td align='right'>-1</td>"
                                             "<td align='center'>Yes</td></tr><tr><td align='right'>c.txt</td>")));
        QVERIFY(page.contains(QStringLiteral("<td align='center'>No</td>")));
        // A file whose compliance the service did not say is not claimed to comply.
        QVERIFY(page.contains(QStringLiteral("<td align='right'>d.txt</td><td align='right'>3</td>"
                                             "<td align='center'>Unknown</td>")));
        QVERIFY(page.contains(QStringLiteral("<td align='right'>e.txt</td><td align='right'>4</td>"
                                             "<td align='center'>Yes</td>")));
    }

    // A receipt is the files' only when it names the ticket they were sent
    // under; without that ticket its page shows no number at all, neither
    // the receipt's nor 0.
    void unconfirmedTicketPage() {
        QDomDocument xml;
        QVERIFY(xml.setContent(
            QStringLiteral("<UploadFileResponse><Year>2023</Year><Ticket>999</Ticket></UploadFileResponse>")));
        // No ticket has been set as sent, so the receipt's ticket 999 confirms nothing and the
        // page shows no number and no bold text. Only a sent ticket equal to the receipt's
        // confirms it.
        UploadFileResponse reply;
        reply.Deserialize(xml);
        QVERIFY(!frmUploadResponse::ConfirmsTicket(reply));
        const QString page = frmUploadResponse::UnconfirmedTicketPage(reply);
        QVERIFY2(page.contains(QStringLiteral("did not confirm a submission number for them: it named another "
                                              "submission number.")),
                 qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("999")) && !page.contains(QStringLiteral("<b>")));
        reply.setSentTicket(1000);
        QVERIFY(!frmUploadResponse::ConfirmsTicket(reply));
        reply.setSentTicket(999);
        QVERIFY(frmUploadResponse::ConfirmsTicket(reply));
    }

    void failurePage_data() {
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("expected");
        // Other numbers print "Error <number>:" before the escaped description. The trail follows,
        // with each CRLF turned into a line break and each "-->" line indented by four
        // non-breaking spaces.
        QTest::newRow("other") << qint32(1004)
                               << QStringLiteral("<p>Error 1004: Http Status 500: &lt;b&gt;<br />In here<br />"
                                                 "&nbsp;&nbsp;&nbsp;&nbsp;--&gt;Proxy &lt;x&gt;<br />"
                                                 "&nbsp;&nbsp;&nbsp;&nbsp;there");
        // Error 380 shows only the escaped description, with no number in front.
        QTest::newRow("bad id values") << qint32(380) << QStringLiteral("Http Status 500: &lt;b&gt;");
        // Reading errors (1006) and the error code built with AssembleErrorCode get advice and a
        // link to the web upload page after the description.
        QTest::newRow("stream") << qint32(1006)
                                << QStringLiteral("<p>Http Status 500: &lt;b&gt; Please check that the archive "
                                                  "can be read before uploading, or upload your files through the "
                                                  "RUD ZOV web site <a href=");
        QTest::newRow("xml parser")
            << qint32(Vezedad::CustomErrors::AssembleErrorCode(Vezedad::kvetArchitecture, Vezedad::kvesSerious, 1005))
            << QStringLiteral("<p>Http Status 500: &lt;b&gt; Please reinstall this program before uploading, or "
                              "upload your files through the RUD ZOV web site <a href=");
    }

    // Every text that comes from the service or an error is escaped.
    void failurePage() {
        QFETCH(qint32, number);
        QFETCH(QString, expected);
        // The description and the trail both hold markup, so each expected page proves the text
        // was escaped.
        const Vezedad::ErrorInfo error(number, QStringLiteral("Http Status 500: <b>"), QString());
        const QString page = frmUploadResponse::FailurePage(error, QStringLiteral("In here\r\n-->Proxy <x>\r\nthere"));
        QVERIFY2(page.startsWith(expected), qPrintable(page));
        // Only the pages with advice end with the link to the web upload page.
        if (number != 380 && number != 1004) QVERIFY(page.endsWith(QStringLiteral("/WebUpload.aspx</a>.</p>")));
    }

private:
    // Held by pointer so init can replace the folder before every test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_upload_windows)
#include "tst_upload_windows.moc"
