/*
 * Tests the report uploader end to end against a local FilingService, which records every request
 * and can be told how to answer or fail. Each case scripts the modal windows and boxes through
 * UiScript, then calls Uploader::SendReport on a temporary folder of report files. Control runs
 * from SendReport through alive checks, the file list dialog and packing into a year-named archive
 * under ZelZipUpload. It continues with a submission that yields a ticket, the upload of the
 * archive under that ticket, and the response page that reads the receipt. Cases check the
 * returned UploadResult, the requests the service saw, the archive on disk and the page's plain
 * text. Every scripted expectation must be queued before the call that opens its window or box.
 */
#include "TestSupport.h"
#include "support/FilingService.h"
#include "support/UiScript.h"
#include "support/WindowWalk.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Messages.h"
#include "ZiverezUvaveded/Proxy.h"
#include "ZiverezUvaveded/Uploader.h"
#include "ZiverezUvaveded/cZip.h"
#include "ZiverezUvaveded/frmUploadResponse.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <fcntl.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

using namespace VezirodEdovud;
using TestSupport::Behaviour;
using TestSupport::Fault;
using TestSupport::FilingService;
using TestSupport::Route;
using TestSupport::UiScript;

// Registers Behaviour with Qt's meta-type system, which QTest needs before Behaviour can be a data
// column in failedUploadIsExplainedAndReported_data and be read back with QFETCH.
Q_DECLARE_METATYPE(TestSupport::Behaviour)

namespace {

// Finds a push button by object name anywhere under the window, so tests drive dialogs by name
// rather than by layout.
QPushButton* button(const QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Builds an ordinary reply with the given HTTP status; the body is assigned only when one is
// given, so an empty argument leaves whatever body Behaviour holds by default.
TestSupport::Behaviour answer(int status, const QByteArray& body = QByteArray()) {
    TestSupport::Behaviour behaviour;
    behaviour.status = status;
    if (!body.isEmpty()) behaviour.body = body;
    return behaviour;
}

// Builds a reply that fails at the connection instead of answering; only the fault kind is set,
// and the data rows pair it with the transport error the page must show.
TestSupport::Behaviour fault(Fault kind) {
    TestSupport::Behaviour behaviour;
    behaviour.fault = kind;
    return behaviour;
}

// The receipt's entries for the two report files every test uploads.
const QByteArray kBothFiles = "<FileDescription><Name>M2023.txt</Name><Length>9</Length><Compliant>true</Compliant>"
                              "</FileDescription><FileDescription><Name>P2023.txt</Name><Length>3000</Length>"
                              "<Compliant>true</Compliant></FileDescription>";

// The same with a third report file, as a test that adds one uploads them.
const QByteArray kThreeFiles = kBothFiles + "<FileDescription><Name>S2023.txt</Name><Length>4</Length><Compliant>true"
                                            "</Compliant></FileDescription>";

// Reads the response page as plain text, so markup the page escaped appears as literal characters
// and tests can search for names such as "R&D <x>.txt" directly.
QString pageText(const QWidget& window) {
    return window.findChild<QTextBrowser*>(QStringLiteral("WebBrowser1"))->toPlainText();
}

} // namespace

// Each private slot is a QTest case, run in declaration order, and init runs before every one.
// Each case therefore starts with a reset service, a fresh client, a new report folder and a new
// request, while the service object lives for the whole run.
class tst_uploader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Built once and kept across cases; init resets its recorded requests and scripted
        // behaviours rather than recreating it.
        m_service = std::make_unique<FilingService>();
        // Fixes the report model's year, so the 2023 in expected file names, archive names and
        // upload paths holds on any date; filesGoUnderTheRecordsYear shows the record's own year
        // taking precedence.
        Vezedad::Globals::ZelReport().ChangeReportYear(2023);
    }

    void init() {
        // Clears requests and behaviours left by the previous case, so counts such as
        // requests(Route::Submission).size() start at zero.
        m_service->reset();
        m_service->useForThisThread();
        // A new client for every test, so that it takes the service's address.
        VezirodEdovud::Globals::Release();
        // Short waits keep the silent-service rows fast: a service that never answers fails after
        // about a second of silence, and a retry pauses only 50 ms.
        Proxy::Timeouts quick;
        quick.silenceMs = 1000;
        quick.retryPauseMs = 50;
        VezirodEdovud::Globals::Proxy().setTimeouts(quick);

        // A fresh folder per case; replacing the unique_ptr deletes the previous folder with
        // everything the uploader wrote into it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Nine bytes ("0|sale|" plus CR LF), the length the receipts in kBothFiles give for
        // M2023.txt; P2023.txt gets 3000 bytes to match its entry.
        writeFile(file("M2023.txt"), "0|sale|\r\n");
        writeFile(file("P2023.txt"), QByteArray(3000, 'p'));
        // identity.txt and notes.doc also sit in the folder, yet uploadsTheChosenFiles expects
        // only the two report files in the archive; receiptMustListTheFilesSent uses identity.txt
        // as a name that was never sent.
        writeFile(file("identity.txt"), "id|");
        writeFile(file("notes.doc"), "not a report");
        // A new request per case, so a setter such as setReportYear in one case cannot leak into
        // the next; the client version set here is checked in the submission body.
        m_request = std::make_unique<SubmitMetadataRequest>();
        m_request->Metadata().setClientOption(Vezedad::kvoOptionA);
        m_request->Metadata().setClientVersion(QStringLiteral("1.2.3.4"));
    }

    // The chosen files travel in one archive under their bare names; the
    // receipt names the ticket and each file's compliance.
    void uploadsTheChosenFiles() {
        // The service hands out 4711 as the next ticket, which must then appear in both the upload
        // path and the receipt page.
        m_service->setNextTicket(4711);
        // Marking P2023.txt non-compliant lets the receipt show both outcomes: M2023.txt reads Yes
        // and P2023.txt reads No.
        m_service->setNonCompliant({QStringLiteral("P2023.txt")});
        UiScript ui;
        QString receipt;
        QCOMPARE(uploadEveryFile(ui, receipt), uprSuccess);
        // Exactly two modal windows in this order, the file list then the response page, with no
        // box between them.
        QCOMPARE(ui.modalNames(), (QStringList{"frmFileList", "frmUploadResponse"}));

        // The archive stays on disk in a ZelZipUpload subfolder of the report folder, named by
        // year, so its bytes can be compared with what the service received.
        const QString archive = m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"));
        // Entries come as name and size pairs in archive order; the bare names show the folder
        // path is dropped, and the sizes 9 and 3000 match what init wrote.
        const auto entries = FilingService::zipEntries(readFile(archive));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0), (std::pair<QString, qint64>(QStringLiteral("M2023.txt"), 9)));
        QCOMPARE(entries.at(1), (std::pair<QString, qint64>(QStringLiteral("P2023.txt"), 3000)));

        const auto submissions = m_service->requests(Route::Submission);
        QCOMPARE(submissions.size(), 1);
        // The submission carries the request's metadata; the upload follows under the ticket that
        // submission returned.
        QVERIFY(submissions.at(0).body.contains("<ClientVersion>1.2.3.4</ClientVersion>"));
        const auto uploads = m_service->requests(Route::Upload);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.at(0).relativePath, QStringLiteral("Submission/2023/4711/ZelFiles2023.zip"));
        // The uploaded body must be the archive on disk byte for byte.
        QCOMPARE(uploads.at(0).body, readFile(archive));

        QVERIFY(receipt.contains(QStringLiteral("Upload Succeeded!")));
        QVERIFY(receipt.contains(QStringLiteral("submission number of 4711.")));
        // In plain text each receipt row reads name, length and compliance on separate lines, with
        // true shown as Yes.
        QVERIFY(receipt.contains(QStringLiteral("M2023.txt\n9\nYes")));
        QVERIFY(receipt.contains(QStringLiteral("P2023.txt\n3000\nNo")));
    }

    // Only the checked rows go into the archive, and an older archive of the
    // year is replaced even when it is read-only.
    void replacesTheArchiveWithTheCheckedFiles() {
        const QString archive = m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"));
        // A read-only archive with unrelated content already sits where the new one goes.
        QDir(m_dir->path()).mkpath(QStringLiteral("ZelZipUpload"));
        writeFile(archive, "stale");
        QFile::setPermissions(archive, QFile::ReadOwner);
        UiScript ui;
        ui.expectModal([](QDialog& list) {
            // Row 0 is M2023.txt, since rows are listed by name (see the order checked in
            // aReportWhoseNameIsNotUtf8IsNamedBeforeAnythingIsSent); unchecking it leaves only
            // P2023.txt.
            list.findChild<QListWidget*>(QStringLiteral("lstFiles"))->item(0)->setCheckState(Qt::Unchecked);
            button(list, "cmdUpload")->click();
        });
        ui.expectModal([](QDialog& response) { button(response, "cmdDone")->click(); });
        // Success here also shows the read-only stale file did not block writing the new archive.
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprSuccess);
        const auto entries = FilingService::zipEntries(readFile(archive));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).first, QStringLiteral("P2023.txt"));
    }

    // The service keeps names without regard to case: a choice of two such
    // files is refused, naming both, and the window stays for another choice.
    void namesDifferingOnlyInCaseAreRefused() {
        // A second file whose name equals M2023.txt once letter case is ignored; both are listed
        // and checked.
        writeFile(file("m2023.txt"), "0|other|\r\n");
        UiScript ui;
        ui.expectModal([&ui](QDialog& list) {
            // The box is scripted before the click because the refusal is shown modally from
            // within the Upload handler.
            ui.expectBox(Vezedad::Ui::vbOK);
            button(list, "cmdUpload")->click();
            // The refusal leaves the list open, so the same dialog is corrected and Upload clicked
            // again within this one script step.
            QVERIFY(list.isVisible());
            auto* rows = list.findChild<QListWidget*>(QStringLiteral("lstFiles"));
            for (QListWidgetItem* row : rows->findItems(QStringLiteral("m2023.txt"), Qt::MatchExactly))
                row->setCheckState(Qt::Unchecked);
            // With m2023.txt unchecked, only M2023.txt and P2023.txt remain, so this click goes on
            // to packing and sending.
            button(list, "cmdUpload")->click();
        });
        ui.expectModal([](QDialog& response) { button(response, "cmdDone")->click(); });
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprSuccess);

        // One box in total: the second Upload raised none.
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("File Names Differ Only in Case"));
        QVERIFY2(ui.boxes().at(0).prompt.startsWith(
                     QStringLiteral("The files \"M2023.txt\" and \"m2023.txt\" have names that differ only in")),
                 qPrintable(ui.boxes().at(0).prompt));
        const auto entries =
            FilingService::zipEntries(readFile(m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"))));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).first, QStringLiteral("M2023.txt"));
        // A single submission shows that the refused first click sent nothing.
        QCOMPARE(m_service->requests(Route::Submission).size(), 1);
    }

    // A report whose name is not UTF-8 (a Windows-1252 name copied from
    // another machine) cannot be opened by its name, so it cannot be packed:
    // the list shows it greyed with why, Upload names it before anything is
    // sent, No (the default) keeps the window, Yes sends the others. A UTF-8
    // name that is not ASCII is listed and travels under its own name.
    void aReportWhoseNameIsNotUtf8IsNamedBeforeAnythingIsSent() {
        // The name is built as raw bytes and the file created with POSIX open, because a byte
        // sequence that is not valid UTF-8 cannot be passed through a QString path; O_EXCL makes
        // creation fail if the file already exists.
        const QByteArray raw = QFile::encodeName(m_dir->path()) + "/M2023\xe9.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // All 11 bytes must be written, so a short write fails the case at once.
        QCOMPARE(::write(fd, "0|cp1252|\r\n", 11), ssize_t(11));
        ::close(fd);
        const QString accented = QStringLiteral("M2023\u00e9.txt");
        // The accented UTF-8 name gets 10 bytes ("0|utf-8|" plus CR LF), the size expected for it
        // in the uploaded archive.
        writeFile(m_dir->filePath(accented), "0|utf-8|\r\n");
        const QString why = QStringLiteral("its name is not UTF-8 text, so it cannot be opened; rename it");
        UiScript ui;
        QStringList listed;
        // Starting at ItemIsEnabled means that, if the list step never runs, the flags comparison
        // below fails instead of passing by default.
        Qt::ItemFlags greyed = Qt::ItemIsEnabled;
        ui.expectModal([&](QDialog& list) {
            auto* rows = list.findChild<QListWidget*>(QStringLiteral("lstFiles"));
            for (int i = 0; i < rows->count(); ++i) listed << rows->item(i)->text();
            // Row 1 is the undecodable name, sorted between M2023.txt and the accented name.
            greyed = rows->item(1)->flags();
            // First answer No: the list must stay open and nothing may reach the service.
            ui.expectBox(Vezedad::Ui::vbNo);
            button(list, "cmdUpload")->click();
            QVERIFY(list.isVisible());
            QVERIFY(m_service->requests(Route::Submission).isEmpty());
            // Then Yes to the same question: the upload proceeds without the undecodable file.
            ui.expectBox(Vezedad::Ui::vbYes);
            button(list, "cmdUpload")->click();
        });
        ui.expectModal([](QDialog& response) { button(response, "cmdDone")->click(); });
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprSuccess);

        // The undecodable name is shown with its bad byte written as a backslash escape and the
        // reason appended in parentheses; the accented name appears unchanged.
        QCOMPARE(listed, (QStringList{"M2023.txt", QStringLiteral("M2023\\xE9.txt (cannot be sent: ") + why + u')',
                                      accented, "P2023.txt"}));
        // Greyed, and heard as a clear tick box: it does not go.
        QCOMPARE(greyed, Qt::ItemIsUserCheckable);
        // Two boxes, one per Upload click, both with the same title and text.
        QCOMPARE(ui.boxes().size(), 2);
        for (const Vezedad::Ui::MessageBoxCall& box : ui.boxes()) {
            QCOMPARE(box.title, QStringLiteral("Report Files Not Sent"));
            QCOMPARE(box.prompt, QStringLiteral("This report file of the folder cannot be uploaded:\r\n\r\n"
                                                "M2023\\xE9.txt: ") +
                                     why + QStringLiteral("\r\n\r\nUpload the checked files without it?"));
            // The second button, No, is the default, so pressing Enter does not send.
            QVERIFY(box.buttons & Vezedad::Ui::vbDefaultButton2);
        }
        const auto uploads = m_service->requests(Route::Upload);
        QCOMPARE(uploads.size(), 1);
        const auto entries = FilingService::zipEntries(uploads.at(0).body);
        // Three entries: M2023.txt, the accented name and P2023.txt; entry 1 is the accented name
        // with its 10 bytes, and the undecodable file is absent.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(1), (std::pair<QString, qint64>(accented, 10)));
    }

    // Checks made before any network traffic: a null request, and a report folder that does not
    // exist.
    void stopsBeforeTheService_data() {
        QTest::addColumn<bool>("withRequest");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("no request") << false << QString() << qint32(uprNoMetadata);
        // "missing" is never created under the temporary folder, so this path names nothing.
        QTest::newRow("no folder") << true << QStringLiteral("missing") << qint32(uprNoReportFolder);
    }

    void stopsBeforeTheService() {
        QFETCH(bool, withRequest);
        QFETCH(QString, folder);
        QFETCH(qint32, expected);
        UiScript ui;
        // An empty folder column means the temporary folder itself; otherwise it is a child path
        // under it.
        const QString path = folder.isEmpty() ? m_dir->path() : m_dir->filePath(folder);
        // Compared as qint32 because the data column holds the enum value as an integer.
        QCOMPARE(qint32(Uploader().SendReport(withRequest ? m_request.get() : nullptr, path)), expected);
        // requests() without a route counts every route, pings included, so not even an alive
        // check was made.
        QVERIFY(m_service->requests().isEmpty());
    }

    // Two alive checks, then no window at all.
    void serviceDownGivesNoConnection() {
        // Every alive check is answered with status 500.
        m_service->setBehaviour(Route::Ping, answer(500));
        UiScript ui;
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprNoConnection);
        // The uploader tries the alive check twice before giving up.
        QCOMPARE(m_service->requests(Route::Ping).size(), 2);
        QVERIFY(ui.modalNames().isEmpty());
    }

    void cancelledChoiceBuildsNoArchive() {
        UiScript ui;
        // Cancel in the file list ends the upload before packing.
        ui.expectModal([](QDialog& list) { button(list, "cmdCancel")->click(); });
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprCancelled);
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"))));
        QVERIFY(m_service->requests(Route::Submission).isEmpty());
    }

    // Two ways a chosen file can fail during packing, each with the reason text the box must give.
    void aFileThatCannotBePackedStopsTheUpload_data() {
        QTest::addColumn<bool>("removedBeforePacking");
        QTest::addColumn<QString>("reason");
        // Here %1 is filled with the file's full path in the expected prompt.
        QTest::newRow("removed after it was chosen") << true << QStringLiteral("File not found: %1");
        // This reason has no placeholder, so arg leaves it as it is.
        QTest::newRow("rewritten shorter while packed")
            << false
            << QStringLiteral("It changed while it was being packed: another program may be writing it. Try again "
                              "once that program has finished with it.");
    }

    // A chosen file that vanished before it was packed, or that another
    // program rewrote while the archive was packed, fails the whole archive:
    // the user is told which file and why, nothing is sent, and the earlier
    // archive is kept as it was.
    void aFileThatCannotBePackedStopsTheUpload() {
        QFETCH(bool, removedBeforePacking);
        QFETCH(QString, reason);
        const QString archive = m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"));
        QDir(m_dir->path()).mkpath(QStringLiteral("ZelZipUpload"));
        writeFile(archive, "earlier archive");
        // Clears the packing hook when the case ends, even when a failed QVERIFY or QCOMPARE
        // returns early, so later cases pack without it.
        const auto restore = qScopeGuard([] { cZip::setPackingHook({}); });
        // The hook receives each file's path as it is packed. In the rewrite row it truncates
        // P2023.txt to the 5 bytes of "short" at that moment, so the file changes under the
        // packer; in the removal row it does nothing.
        cZip::setPackingHook([this, removedBeforePacking](const QString& path) {
            if (removedBeforePacking || path != file("P2023.txt")) return;
            QFile report(path);
            QVERIFY(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(report.write("short"), qint64(5));
        });
        UiScript ui;
        ui.expectModal([this, removedBeforePacking](QDialog& list) {
            // Removing the file inside the list step means it was listed and checked but is gone
            // when Upload starts packing.
            if (removedBeforePacking) QVERIFY(QFile::remove(file("P2023.txt")));
            button(list, "cmdUpload")->click();
        });
        // Scripted before SendReport, since the failure box is shown while the call runs.
        ui.expectBox(Vezedad::Ui::vbOK);
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprZipFailure);
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Uploading Report"));
        // The prompt names the file by its bare name, then gives the reason, then states that
        // nothing was sent.
        QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("Unable to create zip file: \"P2023.txt\" could not be "
                                                         "packed.\r\n") +
                                              reason.arg(file("P2023.txt")) +
                                              QStringLiteral("\r\n\r\nNothing was sent."));
        // The earlier archive keeps its exact bytes after the failed packing.
        QCOMPARE(readFile(archive), QByteArray("earlier archive"));
        // Listing hidden files too checks that nothing else, such as a partly written archive, is
        // left beside the earlier one.
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("ZelZipUpload"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"ZelFiles2023.zip"});
        QVERIFY(m_service->requests(Route::Submission).isEmpty());
        QVERIFY(m_service->requests(Route::Upload).isEmpty());
    }

    // Each row sets one route's behaviour and the text the page must start with; the route is
    // stored as an int and cast back to Route in the test.
    void failedUploadIsExplainedAndReported_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<TestSupport::Behaviour>("behaviour");
        QTest::addColumn<QString>("expectedText");
        // Closing at once, closing halfway and staying silent must all read as the same transport
        // error number.
        const QString transport = QStringLiteral("Error ") + QString::number(Proxy::TransportFailure);
        const auto submission = int(Route::Submission);
        const auto upload = int(Route::Upload);
        QTest::newRow("submission 500") << submission << answer(500, "<b>boom</b>")
                                        << QStringLiteral("Error 1004: Http Status 500");
        // A 400 starting with "Bad Id Values" shows only the service's words, markup included as
        // literal text.
        QTest::newRow("bad id values") << submission << answer(400, "Bad Id Values: <script>x</script>")
                                       << QStringLiteral("Bad Id Values: <script>x</script>");
        // A 201 carrying ticket 0 or a fractional ticket such as 4711.6 counts as a failed
        // submission and is reported by its status, not rounded or accepted.
        QTest::newRow("ticket 0") << submission << answer(201, "<R><Ticket>0</Ticket></R>")
                                  << QStringLiteral("Error 1004: Http Status 201");
        QTest::newRow("ticket a fraction") << submission << answer(201, "<R><Ticket>4711.6</Ticket></R>")
                                           << QStringLiteral("Error 1004: Http Status 201");
        QTest::newRow("submission closed at once") << submission << fault(Fault::CloseAtOnce) << transport;
        QTest::newRow("submission closed halfway") << submission << fault(Fault::CloseHalfway) << transport;
        QTest::newRow("submission silent") << submission << fault(Fault::NoAnswer) << transport;
        // The file route answering 201 with no body must read as an HTTP status failure.
        QTest::newRow("file 201") << upload << answer(201) << QStringLiteral("Error 1004: Http Status 201");
        QTest::newRow("file closed at once") << upload << fault(Fault::CloseAtOnce) << transport;
        QTest::newRow("file closed halfway") << upload << fault(Fault::CloseHalfway) << transport;
        QTest::newRow("file silent") << upload << fault(Fault::NoAnswer) << transport;
    }

    // Whatever the service does wrong, each request goes out at most once,
    // nothing follows a failed step, the page tells what went wrong (the
    // service's words escaped) and the caller learns that the upload failed.
    void failedUploadIsExplainedAndReported() {
        QFETCH(int, route);
        QFETCH(TestSupport::Behaviour, behaviour);
        QFETCH(QString, expectedText);
        // Only the chosen route misbehaves; the other routes keep the service's normal replies.
        m_service->setBehaviour(Route(route), behaviour);
        UiScript ui;
        QString text;
        QCOMPARE(uploadEveryFile(ui, text), uprError);
        // Markup the service sent shows as text; the refusal of identity
        // numbers is the service's text alone.
        if (behaviour.status == 400)
            QCOMPARE(text.trimmed(), expectedText);
        else
            QVERIFY2(text.startsWith(expectedText), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Upload Succeeded!")));
        // Exactly one submission in every row: a failure is never retried as a second submission.
        QCOMPARE(m_service->requests(Route::Submission).size(), 1);
        // The upload goes out once when it is the failing step, and never when the submission
        // already failed.
        QCOMPARE(m_service->requests(Route::Upload).size(), route == int(Route::Upload) ? 1 : 0);
        // Once the service gave the submission its number, the files may
        // have reached it under that number: the page names it.
        const QString named = QStringLiteral("The service gave your submission the number 1000; whether it "
                                             "received your files is not known.");
        // With no setNextTicket call the ticket here is 1000, as the expected upload path also
        // shows; the page names it only when the submission succeeded and the upload failed.
        QCOMPARE(text.contains(named), route == int(Route::Upload));
        if (route == int(Route::Upload))
            QCOMPARE(m_service->requests(Route::Upload).at(0).relativePath,
                     QStringLiteral("Submission/2023/1000/ZelFiles2023.zip"));
    }

    // Receipts that cannot be read: truncated XML, a compliance value other than true or false,
    // and numbers that are fractional or too large.
    void unreadableReceiptIsNoSuccess_data() {
        QTest::addColumn<QByteArray>("receipt");
        const QByteArray files = "<Files><FileDescription><Name>M2023.txt</Name><Length>9</Length><Compliant>true"
                                 "</Compliant></FileDescription></Files>";
        QTest::newRow("cut") << QByteArray("<UploadFileResponse><Year>2023</Yea");
        QTest::newRow("compliance maybe") << "<UploadFileResponse><Year>2023</Year><Ticket>4711</Ticket><Compliant>"
                                             "maybe</Compliant>" +
                                                 files + "</UploadFileResponse>";
        // 99999999999 exceeds 2147483647, the largest 32-bit signed value.
        QTest::newRow("year beyond its type") << "<UploadFileResponse><Year>99999999999</Year><Ticket>4711</Ticket>"
                                                 "<Compliant>true</Compliant>" +
                                                     files + "</UploadFileResponse>";
        QTest::newRow("year a fraction") << "<UploadFileResponse><Year>2023.5</Year><Ticket>4711</Ticket>"
                                            "<Compliant>true</Compliant>" +
                                                files + "</UploadFileResponse>";
        // 4711.4 would round to the real ticket 4711, yet it must still count as unreadable.
        QTest::newRow("ticket a fraction") << "<UploadFileResponse><Year>2023</Year><Ticket>4711.4</Ticket>"
                                              "<Compliant>true</Compliant>" +
                                                  files + "</UploadFileResponse>";
        // 4294971007 exceeds 4294967295, the largest 32-bit unsigned value, by 3712; cut to 32
        // bits it would read 3711.
        QTest::newRow("ticket beyond its type") << "<UploadFileResponse><Year>2023</Year><Ticket>4294971007</Ticket>"
                                                   "<Compliant>true</Compliant>" +
                                                       files + "</UploadFileResponse>";
    }

    // The service took the files but its receipt makes no sense, or holds a
    // field that cannot be read: the page names the ticket they went under
    // and the year they were sent for, and the caller learns it is no success.
    void unreadableReceiptIsNoSuccess() {
        QFETCH(QByteArray, receipt);
        m_service->setNextTicket(4711);
        m_service->setBehaviour(Route::Upload, answer(200, receipt));
        UiScript ui;
        QString text;
        QCOMPARE(uploadEveryFile(ui, text), uprError);
        // The page names the year 2023 and ticket 4711 even when the receipt is cut off before
        // them.
        QVERIFY2(text.contains(QStringLiteral("ZOV Report for 2023")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("submission number 4711,")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("receipt could not be read")));
        QVERIFY(text.contains(QStringLiteral("compliant is unknown")));
        QVERIFY(!text.contains(QStringLiteral("Succeeded")));
        // No "Error" text: the upload itself went through, and only the receipt failed.
        QVERIFY2(!text.contains(QStringLiteral("Error")) && !text.contains(QStringLiteral("4712")), qPrintable(text));
        QCOMPARE(m_service->requests(Route::Upload).size(), 1);
        QCOMPARE(m_service->requests(Route::Upload).at(0).relativePath,
                 QStringLiteral("Submission/2023/4711/ZelFiles2023.zip"));
    }

    void receiptShowsOnlyTheSubmissionsTicket_data() {
        QTest::addColumn<QByteArray>("ticket"); // the receipt's ticket element
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("confirmed");
        const QString unconfirmed = QStringLiteral("Your files were sent to ZOV Support under the submission number "
                                                   "4711, but the service's receipt did not confirm this number: it "
                                                   "named %1 submission number.");
        // Only a receipt naming exactly the ticket the files went under counts as success.
        QTest::newRow("the submission's ticket")
            << QByteArray("<Ticket>4711</Ticket>")
            << QStringLiteral("Your files were uploaded to ZOV Support successfully. Your report has been assigned a "
                              "submission number of 4711.")
            << true;
        // No ticket, ticket 0 and a non-number all read as naming no submission number; 999 reads
        // as another one.
        QTest::newRow("no ticket") << QByteArray() << unconfirmed.arg(QStringLiteral("no")) << false;
        QTest::newRow("ticket 0") << QByteArray("<Ticket>0</Ticket>") << unconfirmed.arg(QStringLiteral("no")) << false;
        QTest::newRow("another ticket") << QByteArray("<Ticket>999</Ticket>")
                                        << unconfirmed.arg(QStringLiteral("another")) << false;
        QTest::newRow("ticket not a number")
            << QByteArray("<Ticket>47x11</Ticket>") << unconfirmed.arg(QStringLiteral("no")) << false;
        // Two numbers: neither is confirmed, and the page names both.
        QTest::newRow("two tickets") << QByteArray("<Ticket>4711</Ticket><Ticket>4712</Ticket>")
                                     << QStringLiteral("Your files were sent to ZOV Support under the submission "
                                                       "number 4711, but the service's receipt did not confirm this "
                                                       "number: it named two submission numbers, 4711 and 4712.")
                                     << false;
    }

    // The number the user is asked to quote is the ticket the files went
    // under: a receipt that does not name it is said to be incomplete, and
    // its own number (0, another one) is never shown; the files it lists are.
    void receiptShowsOnlyTheSubmissionsTicket() {
        QFETCH(QByteArray, ticket);
        QFETCH(QString, says);
        QFETCH(bool, confirmed);
        m_service->setNextTicket(4711);
        // The ticket element sits between Year and Compliant; an empty row value leaves the
        // receipt with no Ticket at all.
        m_service->setBehaviour(Route::Upload, answer(200, "<UploadFileResponse><Year>2023</Year>" + ticket +
                                                               "<Compliant>true</Compliant><Files>" + kBothFiles +
                                                               "</Files></UploadFileResponse>"));
        UiScript ui;
        QString text;
        // confirmed decides both the result and whether the heading is "Upload Succeeded!" or
        // "Receipt Incomplete".
        QCOMPARE(uploadEveryFile(ui, text), confirmed ? uprSuccess : uprError);
        QVERIFY2(text.contains(says), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("Upload Succeeded!")), confirmed);
        QCOMPARE(text.contains(QStringLiteral("Receipt Incomplete")), !confirmed);
        // Both outcomes ask the user to quote the number.
        QVERIFY(text.contains(QStringLiteral("Please include this number in all inquir")));
        // The receipt's own 999 or 0 must never be shown as the submission number.
        QVERIFY2(!text.contains(QStringLiteral("999")) && !text.contains(QStringLiteral("number of 0")),
                 qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("ZOV Report for 2023")));
        QVERIFY(text.contains(QStringLiteral("M2023.txt\n9\nYes")));
        QCOMPARE(m_service->requests(Route::Upload).size(), 1);
        QCOMPARE(m_service->requests(Route::Upload).at(0).relativePath,
                 QStringLiteral("Submission/2023/4711/ZelFiles2023.zip"));
    }

    // Each row gives the receipt's file entries and year, whether the upload succeeds, and phrases
    // that must appear on the page in the listed order.
    void receiptMustListTheFilesSent_data() {
        QTest::addColumn<QByteArray>("listed"); // the receipt's file entries
        QTest::addColumn<QByteArray>("year");   // the receipt's year
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("says"); // in order, on the page
        // Builds one receipt entry; the default length 9 matches M2023.txt.
        auto entry = [](const char* name, int length = 9) {
            return "<FileDescription><Name>" + QByteArray(name) + "</Name><Length>" + QByteArray::number(length) +
                   "</Length><Compliant>true</Compliant></FileDescription>";
        };
        // Section headings of the page, which appear in this order: filed, not filed, listed but
        // not sent, listed twice.
        const QString filed = QStringLiteral("Filed: sent, and listed in the receipt");
        const QString notFiled = QStringLiteral("Not filed: sent, but not listed in the receipt");
        const QString notSent = QStringLiteral("Listed in the receipt, but not sent");
        const QString twice = QStringLiteral("Listed in the receipt more than once");
        const QString incomplete = QStringLiteral("Not All Files Were Filed");
        const QString mismatch = QStringLiteral("Receipt Does Not Match the Upload");
        const QString sentUnder =
            QStringLiteral("Your files were sent to ZOV Support under the submission number 4711, but the service's "
                           "receipt does not list exactly the files that were sent");
        // kThreeFiles lists M2023.txt, P2023.txt and S2023.txt once each, with sizes 9, 3000 and
        // 4.
        QTest::newRow("every file once") << kThreeFiles << QByteArray("2023") << true
                                         << QStringList{"Upload Succeeded!", "M2023.txt\n9\nYes"};
        // The service keeps names without regard to letter case.
        QTest::newRow("names in other letter case")
            << (entry("m2023.TXT") + entry("P2023.txt", 3000) + entry("S2023.TXT", 4)) << QByteArray("2023") << true
            << QStringList{"Upload Succeeded!"};
        // An empty file list: the filed section reads "None." and all three sent names fall under
        // not filed.
        QTest::newRow("no files") << QByteArray() << QByteArray("2023") << false
                                  << QStringList{incomplete, sentUnder, filed,
                                                 "None.",    notFiled,  "M2023.txt\nP2023.txt\nS2023.txt"};
        // Two unknown names: none of the sent files is filed, and X.txt and Y.txt appear as listed
        // but not sent.
        QTest::newRow("two other files")
            << (entry("X.txt") + entry("Y.txt")) << QByteArray("2023") << false
            << QStringList{incomplete, filed,         "None.", notFiled, "M2023.txt\nP2023.txt\nS2023.txt",
                           notSent,    "X.txt\nY.txt"};
        // P2023.txt is missing: M2023.txt and S2023.txt are filed with their details, P2023.txt is
        // not filed.
        QTest::newRow("one file missing")
            << (entry("M2023.txt") + entry("S2023.txt", 4)) << QByteArray("2023") << false
            << QStringList{incomplete, filed, "M2023.txt\n9\nYes\nS2023.txt\n4\nYes", notFiled, "P2023.txt"};
        // P2023.txt listed a second time with length 1: the heading becomes the mismatch one, not
        // the incomplete one, and the name appears under listed twice.
        QTest::newRow("one file twice") << (kThreeFiles + entry("P2023.txt", 1)) << QByteArray("2023") << false
                                        << QStringList{mismatch, filed, "P2023.txt\n3000\nYes", twice, "P2023.txt"};
        // identity.txt was in the folder but not among the three files sent, so it appears as
        // listed but not sent.
        QTest::newRow("a file not sent") << (kThreeFiles + entry("identity.txt")) << QByteArray("2023") << false
                                         << QStringList{mismatch, filed, notSent, "identity.txt"};
        // The right files under 2020: the page heads with the receipt's year, explains both years,
        // and still shows the files as filed.
        QTest::newRow("another year") << kThreeFiles << QByteArray("2020") << false
                                      << QStringList{"ZOV Report for 2020",
                                                     mismatch,
                                                     "Your files were sent to ZOV Support under the submission "
                                                     "number 4711, but the service's receipt files them under another "
                                                     "report year.",
                                                     "They were sent as the report for 2023, but the receipt files "
                                                     "them under 2020.",
                                                     filed,
                                                     "S2023.txt\n4\nYes"};
    }

    // The receipt is the upload's whole answer only when it lists each file
    // sent once, and no other, under the year sent for; otherwise the page
    // says what was filed and what was not, with the ticket, and the caller
    // learns it is no success.
    void receiptMustListTheFilesSent() {
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, year);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, says);
        // A third report file of 4 bytes, matching S2023.txt's length in kThreeFiles.
        writeFile(file("S2023.txt"), "0|s|");
        m_service->setNextTicket(4711);
        m_service->setBehaviour(Route::Upload, answer(200, "<UploadFileResponse><Year>" + year +
                                                               "</Year><Ticket>4711</Ticket><Compliant>true"
                                                               "</Compliant><Files>" +
                                                               listed + "</Files></UploadFileResponse>"));
        UiScript ui;
        QString text;
        QCOMPARE(uploadEveryFile(ui, text), succeeded ? uprSuccess : uprError);
        // Three files are sent in every row, whatever the receipt says.
        QCOMPARE(FilingService::zipEntries(m_service->requests(Route::Upload).at(0).body).size(), 3);
        // Each phrase is searched from where the previous one began, so the page must hold them in
        // the listed order.
        qsizetype at = 0;
        for (const QString& said : says) {
            at = text.indexOf(said, at);
            QVERIFY2(at >= 0, qPrintable(said + QStringLiteral(" not in order in:\n") + text));
        }
        QCOMPARE(text.contains(QStringLiteral("Upload Succeeded!")), succeeded);
        // On failure the page still asks the user to quote the ticket.
        if (!succeeded)
            QVERIFY(text.contains(QStringLiteral("Please include this number in all inquiries about your report")));
    }

    // One archive takes at most 1022 files: with more checked, the user is
    // told the limit before anything is packed or sent, and the list stays
    // open to uncheck some; 1022 go.
    void theLimitOfFilesIsNamedBeforeAnythingIsSent() {
        // S0000.txt through S1020.txt, 1021 files; with M2023.txt and P2023.txt that makes 1023
        // checked rows, one over the limit.
        for (int i = 0; i < 1021; ++i)
            writeFile(m_dir->filePath(QStringLiteral("S%1.txt").arg(i, 4, 10, QChar(u'0'))), "0|");
        UiScript ui;
        QString page;
        ui.expectModal([&](QDialog& list) {
            // A box with the default answer, scripted before the click that raises it.
            ui.expectBox();
            button(list, "cmdUpload")->click();
            QVERIFY(list.isVisible());
            QCOMPARE(ui.boxes().size(), 1);
            QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Too Many Files"));
            // 1023 checked less the 1022 allowed leaves 1 file to uncheck, which the prompt
            // states.
            QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("One upload can send at most 1022 files, and 1023 are "
                                                             "checked. Please uncheck 1 file, and then try uploading "
                                                             "again."));
            QVERIFY(m_service->requests(Route::Submission).isEmpty());
            // Not even the ZelZipUpload folder exists yet, so the limit is checked before packing
            // starts.
            QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("ZelZipUpload"))));
            auto* files = list.findChild<QListWidget*>(QStringLiteral("lstFiles"));
            // Unchecking one row leaves 1022, exactly the limit, so the second click goes ahead.
            files->item(0)->setCheckState(Qt::Unchecked);
            button(list, "cmdUpload")->click();
        });
        ui.expectModal([&](QDialog& response) {
            page = pageText(response);
            button(response, "cmdDone")->click();
        });
        QCOMPARE(Uploader().SendReport(m_request.get(), m_dir->path()), uprSuccess);
        QCOMPARE(ui.boxes().size(), 1);
        // On failure only the first 300 characters are printed, since the page lists over a
        // thousand files.
        QVERIFY2(page.contains(QStringLiteral("Upload Succeeded!")), qPrintable(page.left(300)));
        QCOMPARE(FilingService::zipEntries(m_service->requests(Route::Upload).at(0).body).size(), 1022);
    }

    // The files go under the year their submission record names, which may
    // not be the report model's: in the record, the archive's name and the
    // address they are sent to, and the receipt's page says that year.
    void filesGoUnderTheRecordsYear() {
        // The record says 2021 while initTestCase set the report model to 2023.
        m_request->Metadata().setReportYear(2021);
        m_service->setNextTicket(4711);
        UiScript ui;
        QString text;
        QCOMPARE(uploadEveryFile(ui, text), uprSuccess);
        QVERIFY(m_service->requests(Route::Submission).at(0).body.contains("<ReportYear>2021</ReportYear>"));
        QCOMPARE(m_service->requests(Route::Upload).at(0).relativePath,
                 QStringLiteral("Submission/2021/4711/ZelFiles2021.zip"));
        // The archive takes the record's year, and no 2023 archive is made.
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2021.zip"))));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("ZelZipUpload/ZelFiles2023.zip"))));
        QVERIFY2(text.simplified().startsWith(QStringLiteral("ZOV Report for 2021 Upload Succeeded!")),
                 qPrintable(text));
    }

    // Receipts whose year is absent, empty, not a number or 0.
    void aReceiptWithoutAYearIsHeadedByTheYearSent_data() {
        QTest::addColumn<QByteArray>("year"); // the receipt's year element
        QTest::newRow("no year") << QByteArray();
        QTest::newRow("empty year") << QByteArray("<Year></Year>");
        QTest::newRow("year not a number") << QByteArray("<Year>soon</Year>");
        QTest::newRow("year 0") << QByteArray("<Year>0</Year>");
    }

    // A receipt that gives no year heads the page with the year the files
    // were sent for, never with 0.
    void aReceiptWithoutAYearIsHeadedByTheYearSent() {
        QFETCH(QByteArray, year);
        // 2022 differs from the model's 2023, so a heading of 2022 can only come from the record.
        m_request->Metadata().setReportYear(2022);
        m_service->setNextTicket(4711);
        m_service->setBehaviour(Route::Upload,
                                answer(200, "<UploadFileResponse>" + year +
                                                "<Ticket>4711</Ticket><Compliant>true</Compliant><Files>" + kBothFiles +
                                                "</Files></UploadFileResponse>"));
        UiScript ui;
        QString text;
        // Such a receipt still succeeds, since its files and ticket match what was sent.
        QCOMPARE(uploadEveryFile(ui, text), uprSuccess);
        QVERIFY2(text.simplified().startsWith(QStringLiteral("ZOV Report for 2022 Upload Succeeded!")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("for 0")));
    }

    // The help link of the unreadable-archive page is built like every other
    // address of the service, a secure host included.
    void failurePageLinkKeepsASecureHost() {
        // A host value that already carries the https scheme; links must use it as given, with no
        // scheme added in front.
        Vezedad::Globals::Configuration().SetDynamicSetting(QStringLiteral("Host"),
                                                            QStringLiteral("https://127.0.0.1:1"));
        // Releasing the client makes the next one read the new host.
        VezirodEdovud::Globals::Release();
        frmUploadResponse response;
        // The archive path names no file, so the window shows its unreadable-archive page.
        response.Initialize(m_request.get(), m_dir->filePath(QStringLiteral("gone.zip")));
        response.show();
        auto* page = response.findChild<QTextBrowser*>(QStringLiteral("WebBrowser1"));
        // QTRY_VERIFY keeps processing events until the text appears or its timeout passes,
        // because the page is filled after show.
        QTRY_VERIFY(page->toPlainText().contains(QStringLiteral("could not be read for sending")));
        const QString html = page->toHtml();
        QVERIFY2(html.contains(QStringLiteral("href=\"https://127.0.0.1:1/WebUpload.aspx\"")), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("http://https")));
        QVERIFY(!response.Succeeded());
        QVERIFY(m_service->requests().isEmpty());
    }

    // Names and texts from the service are shown as text, never as markup.
    void receiptEscapesWhatTheServiceSent() {
        // A name with an ampersand and angle brackets, which would be read as markup if inserted
        // into the page unescaped.
        writeFile(file("R&D <x>.txt"), "x");
        UiScript ui;
        QString text;
        QCOMPARE(uploadEveryFile(ui, text), uprSuccess);
        // The literal name in the plain text means the page escaped it.
        QVERIFY2(text.contains(QStringLiteral("R&D <x>.txt")), qPrintable(text));
    }

    // Later activations never upload again; Print asks where the receipt
    // goes in the print dialog: Cancel prints nothing, OK prints there, a
    // whole PDF file. A file that cannot be written is told, naming why.
    void responseWindowUploadsOnceAndPrints() {
        // An existing report file is passed as the archive path, and uploading it is expected to
        // succeed.
        const QString archive = m_dir->filePath(QStringLiteral("M2023.txt"));
        frmUploadResponse response;
        response.Initialize(m_request.get(), archive);
        response.show();
        // The upload runs after the window is shown; QTRY_VERIFY waits for it to finish.
        QTRY_VERIFY(response.Succeeded());
        QEvent activate(QEvent::WindowActivate);
        // Activating the window again must not start a second upload, so the submission count
        // stays at one.
        QCoreApplication::sendEvent(&response, &activate);
        QCOMPARE(m_service->requests(Route::Submission).size(), 1);

        const QString pdf = m_dir->filePath(QStringLiteral("receipt.pdf"));
        UiScript ui;
        // The next print dialog will be cancelled.
        ui.expectDialogCancel();
        button(response, "cmdPrint")->click();
        QVERIFY(!QFile::exists(pdf));
        // The next print dialog will be accepted, printing to this PDF file.
        ui.expectPrintToPdf(pdf);
        button(response, "cmdPrint")->click();
        // Two dialogs so far, the second a print dialog.
        QCOMPARE(ui.dialogs().size(), 2);
        QCOMPARE(ui.dialogs().at(1).kind, Vezedad::Ui::DialogKind::Print);
        const QByteArray printed = readFile(pdf);
        // A whole PDF starts with its header and ends with the end-of-file marker.
        QVERIFY(printed.startsWith("%PDF-") && printed.trimmed().endsWith("%%EOF"));
        QVERIFY(ui.boxes().isEmpty());

        const QString nowhere = m_dir->filePath(QStringLiteral("no such folder"));
        // A PDF path inside a folder that does not exist, so writing it fails.
        ui.expectPrintToPdf(nowhere + QStringLiteral("/receipt.pdf"));
        ui.expectBox();
        button(response, "cmdPrint")->click();
        // value(0) yields an empty call when no box was shown, so the failure message can still be
        // built.
        QVERIFY2(ui.boxes().value(0).prompt.contains(QStringLiteral("Path not found: ") + nowhere),
                 qPrintable(ui.boxes().value(0).prompt));
    }

    // One row gets a receipt; the other has the submission refused with status 500.
    void enterPressesDone_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("receipt") << 200;
        QTest::newRow("service error") << 500;
    }

    // Done is the response window's default button: Enter closes the window
    // wherever the focus is, the page included, after a receipt as after the
    // service's error; Done and Print have Alt keys of their own.
    void enterPressesDone() {
        QFETCH(int, status);
        // In the error row the submission answers 500 with a plain body, and the response window
        // still opens to explain it.
        if (status != 200) {
            Behaviour refused;
            refused.status = status;
            refused.body = QByteArray("Server Error");
            m_service->setBehaviour(Route::Submission, refused);
        }
        UiScript ui;
        ui.expectModal([](QDialog& list) { button(list, "cmdUpload")->click(); });
        QString page;
        bool closedByEnter = false;
        ui.expectModal([&](QDialog& response) {
            page = pageText(response);
            // Done must be the dialog's default button.
            QVERIFY(button(response, "cmdDone")->isDefault());
            // Every button must have an Alt key of its own.
            QVERIFY(TestSupport::missingAltKeys(response).isEmpty());
            auto* browser = response.findChild<QTextBrowser*>(QStringLiteral("WebBrowser1"));
            // Focus goes to the page, which could otherwise keep Return for itself.
            browser->setFocus();
            QTest::keyClick(browser, Qt::Key_Return);
            // If Return left the window open, Done is clicked so SendReport returns and the case
            // fails on closedByEnter instead of waiting on an open modal.
            closedByEnter = !response.isVisible();
            if (!closedByEnter) button(response, "cmdDone")->click();
        });
        // The result differs between rows and is not compared here.
        Uploader().SendReport(m_request.get(), m_dir->path());
        QCOMPARE(ui.modalNames(), (QStringList{"frmFileList", "frmUploadResponse"}));
        QVERIFY2(page.contains(status == 200 ? QStringLiteral("Upload Succeeded!") : QStringLiteral("Error")),
                 qPrintable(page));
        QVERIFY(closedByEnter);
    }

private:
    // Full path of a name inside the case's temporary report folder.
    QString file(const char* name) const { return m_dir->filePath(QString::fromUtf8(name)); }

    // The user keeps every listed file, reads the response page and closes it.
    UploadResult uploadEveryFile(UiScript& ui, QString& responsePage) {
        // Queues the two windows in the order they open: Upload with the default checks in the
        // list, then copy the page text and click Done; SendReport runs them as they appear.
        ui.expectModal([](QDialog& list) { button(list, "cmdUpload")->click(); });
        ui.expectModal([&](QDialog& response) {
            responsePage = pageText(response);
            button(response, "cmdDone")->click();
        });
        return Uploader().SendReport(m_request.get(), m_dir->path());
    }

    // Lives across all cases; init resets it.
    std::unique_ptr<FilingService> m_service;
    // Recreated in init before each case.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Recreated in init before each case, so metadata changes stay within one case.
    std::unique_ptr<SubmitMetadataRequest> m_request;
};

// Supplies main, creates the application object the widgets need, and runs every private slot,
// each _data function feeding rows to the slot of the same name.
QTEST_MAIN(tst_uploader)
#include "tst_uploader.moc"
