/*
 * Checks the client for the filing service against a fake service that records each request and
 * can be told, per route, to answer with a given status, body, delay, redirect or broken
 * connection. Each test sets the fake's behaviour, calls the client's public methods and then
 * compares the requests the fake saw with the ErrorInfo that raisedBy caught: its number,
 * description and source trail. The client is fetched per thread through Globals::Proxy(), and
 * remakeProxy releases it so the next fetch builds one that reads a new Host setting. initTestCase
 * writes one small archive that every upload test reuses, and init resets the fake before each
 * test, so request counts start from nothing.
 */
#include "support/FilingService.h"
#include "support/TestSupport.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Proxy.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using TestSupport::raisedBy;
using TestSupport::writeFile;

using namespace VezirodEdovud;
using TestSupport::Behaviour;
using TestSupport::Fault;
using TestSupport::FilingService;
using TestSupport::Route;
using Vezedad::ErrorInfo;

// Registers Behaviour with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(TestSupport::Behaviour)

namespace {

// A zip archive of stored entries, enough for the service to list them.
QByteArray makeZip(const QList<std::pair<QByteArray, QByteArray>>& files) {
    // out collects each entry's local header followed by its name and bytes; central collects the
    // matching directory entries, which go after all the data.
    QByteArray out, central;
    auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    // Both helpers write little-endian: u16 puts the low byte first, and u32 puts the low half
    // first through u16.
    auto u32 = [&](QByteArray& b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    for (const auto& [name, data] : files) {
        // The offset of this entry's local header, which its directory entry points back to. For
        // the archive built in initTestCase the first entry starts at 0 and the second at 164: a
        // 30-byte header, a 14-byte name and 120 bytes of data.
        const quint32 offset = quint32(out.size());
        // Local header: method 0 (stored), so the compressed and uncompressed sizes are both the
        // data length. The name follows the header directly, since the extra-field length is 0.
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u32(out, 0);
        u32(out, quint32(data.size()));
        u32(out, quint32(data.size()));
        u16(out, quint16(name.size()));
        u16(out, 0);
        out += name + data;
        // Directory entry for the same file, repeating its sizes and name length. It is 46 bytes
        // plus the name, and it ends with the local header's offset.
        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, quint32(data.size()));
        u32(central, quint32(data.size()));
        u16(central, quint16(name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name;
    }
    // The directory starts where the last entry's data ends: 254 for the two files in
    // initTestCase.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    // End record: the entry count is given twice (on this disk and in total), followed by the
    // directory's size and start offset. For the two files that is 121 bytes at 254, giving 397
    // bytes in all.
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(files.size()));
    u16(out, quint16(files.size()));
    u32(out, quint32(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}

// Rows of the faults that leave a request without a whole answer: each is
// the transport error.
void addTransportFaultRows() {
    const std::pair<const char*, Fault> faults[] = {
        {"silent", Fault::NoAnswer}, {"closed halfway", Fault::CloseHalfway}, {"closed at once", Fault::CloseAtOnce}};
    for (const auto& [name, kind] : faults) {
        Behaviour behaviour;
        behaviour.fault = kind;
        // Status and body stay at Behaviour's defaults, and a null description tells the test not
        // to compare the text, only the number.
        QTest::newRow(name) << behaviour << Proxy::TransportFailure << QString();
    }
}

} // namespace

class tst_proxy : public QObject {
    Q_OBJECT

    std::unique_ptr<FilingService> m_service;
    // Holds the archives the tests write; it is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_archive;
    // Kept so the uploaded body and its Content-Length can be compared byte for byte.
    QByteArray m_archiveBytes;

    // Always goes through the global factory, so after remakeProxy every test talks to the new
    // client and not to a released one.
    Proxy& proxy() { return Globals::Proxy(); }

    // A fresh client for this thread that reads the settings again.
    void remakeProxy(const QString& host) {
        // Release comes first: the next Globals::Proxy() call inside proxy() then builds a client,
        // and that client picks up the Host just set.
        Globals::Release();
        Vezedad::Globals::Configuration().SetDynamicSetting(QStringLiteral("Host"), host);
        // Both limits are kept short so rows that never answer end in about 1.5 seconds, well
        // within the 5-second bound that silentVersionRequestTimesOut checks.
        Proxy::Timeouts t;
        t.quickMs = 1500;
        t.silenceMs = 1500;
        proxy().setTimeouts(t);
    }

    // The smallest request the tests send: only the client option and version are set, and single
    // tests add a comment or OS text on top.
    std::unique_ptr<SubmitMetadataRequest> makeRequest() {
        auto request = std::make_unique<SubmitMetadataRequest>();
        request->Metadata().setClientOption(Vezedad::kvoOptionA);
        request->Metadata().setClientVersion(QStringLiteral("1.2.3.4"));
        return request;
    }

    // Numbers are compared as hexadecimal text so a mismatch is printed in hex. A null description
    // or source skips that comparison.
    void expectError(const std::function<void()>& body, qint32 number, const QString& description,
                     const QString& source) {
        const ErrorInfo e = raisedBy(body);
        QCOMPARE(QString::number(e.Number(), 16), QString::number(number, 16));
        if (!description.isNull()) QCOMPARE(e.Description(), description);
        if (!source.isNull()) QCOMPARE(e.Source(), source);
    }

private Q_SLOTS:
    // The report year is set before the client and fake exist because the upload address carries
    // the year (/Submission/2024/...). The fake is made this thread's service before remakeProxy
    // reads its host.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        Vezedad::Globals::Configuration().setReportYear(2024);
        m_service = std::make_unique<FilingService>();
        m_service->useForThisThread();
        remakeProxy(m_service->host());
        m_archive = m_dir.filePath(QStringLiteral("ZelFiles2024.zip"));
        // The first entry's name holds a blank, so the receipt checks also cover a listed name
        // with a space in it.
        m_archiveBytes = makeZip({{"M1234560 0.txt", QByteArray(120, 'x')}, {"P1234567800.txt", QByteArray(45, 'y')}});
        writeFile(m_archive, m_archiveBytes);
    }
    // Clears the fake's recorded requests and per-route behaviours, so each test sees only its own
    // traffic and the default ticket 1000.
    void init() { m_service->reset(); }
    // The client is released before the fake service it points at is destroyed.
    void cleanupTestCase() {
        Globals::Release();
        m_service.reset();
    }

    void factoryGuardsTheClient() {
        QCOMPARE(&Globals::Proxy(), &Globals::Proxy());
        expectError([] { Proxy direct; }, 1002, QStringLiteral("Proxy class was not instantiated with factory method"),
                    QStringLiteral("VezirodEdovud::Proxy"));
        QCOMPARE(proxy().BaseAddress(), QStringLiteral("http://") + m_service->host() + QStringLiteral("/Report.svc/"));
    }

    void secureHostIsKeptAsGiven() {
        remakeProxy(QStringLiteral("https://127.0.0.1:1"));
        QCOMPARE(proxy().BaseAddress(), QStringLiteral("https://127.0.0.1:1/Report.svc/"));
        remakeProxy(m_service->host());
    }

    // A healthy service costs exactly one GET to the service root, with no retry.
    void checkServiceAnswersAtOnce() {
        QVERIFY(proxy().CheckService());
        const auto pings = m_service->requests();
        QCOMPARE(pings.size(), 1);
        QCOMPARE(pings[0].method, QByteArray("GET"));
        QCOMPARE(pings[0].target, QByteArray("/Report.svc/"));
        QCOMPARE(pings[0].route, Route::Ping);
    }

    void checkServiceTriesTwice_data() {
        QTest::addColumn<int>("status");
        // Fault is not a registered meta-type, so it travels as an int and is cast back in the
        // test.
        QTest::addColumn<int>("fault");
        QTest::newRow("204") << 204 << int(Fault::None);
        QTest::newRow("500") << 500 << int(Fault::None);
        QTest::newRow("silent") << 200 << int(Fault::NoAnswer);
        QTest::newRow("closed halfway") << 200 << int(Fault::CloseHalfway);
    }
    // Every row must give false after exactly two pings. The time bound holds even for the
    // immediate 204 and 500 answers, so the client waits at least a second between its two tries.
    void checkServiceTriesTwice() {
        QFETCH(int, status);
        QFETCH(int, fault);
        Behaviour b;
        b.status = status;
        b.fault = Fault(fault);
        m_service->setBehaviour(Route::Ping, b);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!proxy().CheckService());
        QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(m_service->requests(Route::Ping).size(), 2);
    }

    // With no listener, Ping only returns false, while CurrentVersion raises TransportFailure with
    // a source ending in "-->". The test points the client back at the fake before returning.
    void unreachableServiceIsNoAnswer() {
        // Nothing listens on the discard port.
        remakeProxy(QStringLiteral("127.0.0.1:9"));
        QVERIFY(!proxy().Ping());
        const ErrorInfo e = raisedBy([&] { proxy().CurrentVersion(QStringLiteral("OptionA")); });
        QCOMPARE(e.Number(), Proxy::TransportFailure);
        QVERIFY(!e.Description().isEmpty());
        QCOMPARE(e.Source(), QStringLiteral("VezirodEdovud2:Proxy.CurrentVersion-->"));
        remakeProxy(m_service->host());
    }

    void currentVersionIsRead() {
        m_service->setClientVersion(QStringLiteral("OptionB"), QStringLiteral("2.3.4.5"));
        const Vezedad::ClientVersionPtr version = proxy().CurrentVersion(QStringLiteral("OptionB"));
        QCOMPARE(version->Version(), QStringLiteral("2.3.4.5"));
        QCOMPARE(version->Major(), qint16(2));
        QCOMPARE(version->Revision(), qint16(5));
        QCOMPARE(m_service->requests()[0].target, QByteArray("/Report.svc/Client/OptionB/Version"));
    }

    // The fake's answer for a client it does not know is a sentence, not a number. The expected
    // value runs the same sentence through MakeVersionFromString, so both sides are parsed the
    // same way.
    void unknownClientGetsNoVersionText() {
        const QString client = QStringLiteral("Option A");
        const Vezedad::ClientVersionPtr version = proxy().CurrentVersion(client);
        const Vezedad::ClientVersionPtr expected = Vezedad::Utilities::MakeVersionFromString(
            QStringLiteral("No version information found for Option A at Report Service."));
        QCOMPARE(version->Version(), expected->Version());
        // The blank travels escaped; an ordinary name stays as it is.
        QCOMPARE(m_service->requests()[0].target, QByteArray("/Report.svc/Client/Option%20A/Version"));
    }

    void silentVersionRequestTimesOut() {
        m_service->setFault(Route::Version, Fault::NoAnswer);
        QElapsedTimer clock;
        clock.start();
        const ErrorInfo e = raisedBy([&] { proxy().CurrentVersion(QStringLiteral("OptionA")); });
        QCOMPARE(e.Number(), Proxy::TransportFailure);
        QVERIFY2(e.Description().contains(QLatin1String("did not answer")), qPrintable(e.Description()));
        QVERIFY(clock.elapsed() < 5000);
    }

    void slowAnswerWithinTheLimitIsTaken() {
        m_service->setFault(Route::Version, Fault::None, 500);
        QCOMPARE(proxy().CurrentVersion(QStringLiteral("OptionC"))->Version(), QStringLiteral("1.0.0.0"));
    }

    void uploadSendsRecordThenArchive() {
        m_service->setNextTicket(4711);
        m_service->setNonCompliant({QStringLiteral("P1234567800.txt")});
        const auto request = makeRequest();
        const UploadFileResponsePtr reply = proxy().UploadReport(*request, m_archive);

        const auto all = m_service->requests();
        QCOMPARE(all.size(), 2);
        const auto& submission = all[0];
        QCOMPARE(submission.method, QByteArray("POST"));
        QCOMPARE(submission.target, QByteArray("/Report.svc/Submission"));
        QCOMPARE(submission.header("Content-Type"), QByteArray("text/xml"));
        QCOMPARE(QString::fromUtf8(submission.body), request->XmlText());
        QDomDocument sent;
        QVERIFY(sent.setContent(submission.body));
        QCOMPARE(sent.documentElement().tagName(), QStringLiteral("SubmitMetadataRequest"));

        const auto& upload = all[1];
        QCOMPARE(upload.method, QByteArray("POST"));
        QCOMPARE(upload.target, QByteArray("/Report.svc/Submission/2024/4711/ZelFiles2024.zip"));
        QCOMPARE(upload.header("Content-Type"), QByteArray("application/zip"));
        QCOMPARE(upload.header("Content-Length"), QByteArray::number(m_archiveBytes.size()));
        // A whole report is not sent with an Expect header; only the partial upload in
        // partialUploadExpectsAccepted carries one.
        QVERIFY(!upload.hasHeader("Expect"));
        QCOMPARE(upload.body, m_archiveBytes);

        // The receipt's file list is indexed from 1. The file the fake marked non-compliant makes
        // the whole reply non-compliant, while the other file keeps its own compliance.
        QVERIFY(reply);
        QVERIFY(reply->ReceiptRead());
        QCOMPARE(reply->Ticket(), 4711);
        QCOMPARE(reply->ReportYear(), 2024);
        QCOMPARE(reply->Compliant(), false);
        QCOMPARE(reply->Files().Count(), 2);
        QCOMPARE(reply->Files().Item(1)->Name(), QStringLiteral("M1234560 0.txt"));
        QCOMPARE(reply->Files().Item(1)->Length(), 120);
        QCOMPARE(reply->Files().Item(1)->Compliant(), qint32(fcCompliant));
        QCOMPARE(reply->Files().Item(2)->Compliant(), qint32(fcNotCompliant));
    }

    // Without the report flow, SubmitMetadata gets the fake's default ticket 1000 and a location
    // ending in the year and ticket. A partial UploadFile then sends "Expect: 202-Accepted", and
    // the fake's default answer leaves the call false.
    void partialUploadExpectsAccepted() {
        const auto request = makeRequest();
        const SubmitMetadataResponsePtr submission = proxy().SubmitMetadata(*request);
        QCOMPARE(submission->Ticket(), 1000);
        QVERIFY(submission->Location().endsWith(QLatin1String("/Submission/2024/1000")));
        QVERIFY(!proxy().UploadFile(m_archive, submission->Ticket(), true));
        QCOMPARE(m_service->requests(Route::Upload)[0].header("Expect"), QByteArray("202-Accepted"));

        // A 200 answer to a partial upload is not the expected status: it raises 1004 with the
        // status, the reason and "while uploading partial report".
        Behaviour b;
        b.status = 200;
        m_service->setBehaviour(Route::Upload, b);
        expectError([&] { proxy().UploadFile(m_archive, submission->Ticket(), true); }, 1004,
                    QStringLiteral("Http Status 200: OK while uploading partial report."),
                    QStringLiteral("VezirodEdovud2:Proxy.UploadFile-->Proxy::UploadFile"));
    }

    // The blank and the '#' in the file name go out as %20 and %23 in the path. The file is not a
    // zip, so the receipt lists the file itself, 11 bytes long ("plain bytes").
    void addressPartsAreEscaped() {
        const QString odd = m_dir.filePath(QStringLiteral("Zel Files#1.zip"));
        writeFile(odd, "plain bytes");
        const auto request = makeRequest();
        const UploadFileResponsePtr reply = proxy().UploadReport(*request, odd);
        QCOMPARE(m_service->requests(Route::Upload)[0].target,
                 QByteArray("/Report.svc/Submission/2024/1000/Zel%20Files%231.zip"));
        QCOMPARE(reply->Files().Item(1)->Name(), QStringLiteral("Zel Files#1.zip"));
        QCOMPARE(reply->Files().Item(1)->Length(), 11);
    }

    // A 400 answer becomes error 380 with the service's body as its whole description. Other
    // statuses become 1004, with "Http Status <code>: <reason>", CRLF, then the body. The rows
    // that change only the body keep the default 201 and test how the ticket is read.
    void submissionFaults_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("description"); // null: not compared
        Behaviour badIds;
        badIds.status = 400;
        badIds.body = QByteArray("Rejected: bad id values for permit");
        QTest::newRow("bad id values") << badIds << qint32(380) << QStringLiteral("Rejected: bad id values for permit");
        Behaviour server;
        server.status = 500;
        server.body = QByteArray("boom");
        QTest::newRow("500") << server << qint32(1004)
                             << QStringLiteral("Http Status 500: Internal Server Error\r\nboom");
        Behaviour teapot;
        teapot.status = 418;
        teapot.reason = "I'm a teapot";
        teapot.body = QByteArray();
        QTest::newRow("odd status") << teapot << qint32(1004) << QStringLiteral("Http Status 418: I'm a teapot\r\n");
        Behaviour noTicket;
        noTicket.body = QByteArray("<SubmitMetadataResponse><Location>x</Location></SubmitMetadataResponse>");
        QTest::newRow("no ticket") << noTicket << qint32(1004) << QString();
        Behaviour wordTicket;
        wordTicket.body = QByteArray("<R><Ticket>abc</Ticket></R>");
        QTest::newRow("ticket not a number") << wordTicket << qint32(1004) << QString();
        Behaviour zeroTicket;
        zeroTicket.body = QByteArray("<SubmitMetadataResponse><Ticket>0</Ticket></SubmitMetadataResponse>");
        QTest::newRow("ticket 0") << zeroTicket << qint32(1004) << QString();
        Behaviour negativeTicket;
        negativeTicket.body = QByteArray("<SubmitMetadataResponse><Ticket> -12 </Ticket></SubmitMetadataResponse>");
        QTest::newRow("negative ticket") << negativeTicket << qint32(1004) << QString();
        // A ticket is a whole number above 0 written in digits: anything else
        // would send the files under a number the service never gave.
        for (const char* text : {"4711.6", "4711.0", "4.7116e3", "+4711", "0x1267", "4294971007", "47 11"}) {
            Behaviour odd;
            odd.body = "<SubmitMetadataResponse><Ticket>" + QByteArray(text) + "</Ticket></SubmitMetadataResponse>";
            QTest::addRow("ticket %s", text) << odd << qint32(1004) << QString();
        }
        // A reply that names two tickets gives no number to send the files
        // under: the error names both, and nothing is uploaded. The same
        // number named twice is one ticket.
        const QString two = QStringLiteral("Http Status 201: Created\r\nThe filing service accepted the submission "
                                           "record but its reply named %1 submission numbers, %2, so the number "
                                           "your files would go under is not known; nothing was uploaded.");
        // The spaces around 1000 are trimmed. The count is written as a word for two tickets and
        // in digits for three.
        Behaviour twoTickets;
        twoTickets.body = QByteArray("<Reply><Outer><Ticket> 1000 </Ticket></Outer><Ticket>5</Ticket></Reply>");
        QTest::newRow("two tickets") << twoTickets << qint32(1004)
                                     << two.arg(QStringLiteral("two"), QStringLiteral("1000 and 5"));
        // The repeated 7 counts once, which leaves three tickets. A ticket that is not a number is
        // shown in quotes, and the last one is joined with "and".
        Behaviour threeTickets;
        threeTickets.body =
            QByteArray("<R><Ticket>7</Ticket><Ticket>7</Ticket><Ticket>abc</Ticket><Ticket>8</Ticket></R>");
        QTest::newRow("three tickets") << threeTickets << qint32(1004)
                                       << two.arg(QStringLiteral("3"), QStringLiteral("7, \"abc\" and 8"));
        Behaviour malformed;
        malformed.body = QByteArray("<SubmitMetadataResponse><Ticket>12</Tick");
        QTest::newRow("malformed") << malformed << qint32(1004) << QString();
        Behaviour moved;
        moved.status = 301;
        moved.body = QByteArray();
        moved.location = "/Report.svc/Elsewhere";
        // Following it would turn the submission into a request without its record.
        QTest::newRow("moved permanently")
            << moved << qint32(1004) << QStringLiteral("Http Status 301: Moved Permanently\r\n");
        addTransportFaultRows();
    }
    // Every row must stop inside SubmitMetadata, with UploadReport then SubmitMetadata in the
    // source trail joined by CRLF. Exactly one record may reach the fake and no file may.
    void submissionFaults() {
        QFETCH(Behaviour, behaviour);
        QFETCH(qint32, number);
        QFETCH(QString, description);
        m_service->setBehaviour(Route::Submission, behaviour);
        const auto request = makeRequest();
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, m_archive); });
        QCOMPARE(e.Number(), number);
        if (!description.isNull()) QCOMPARE(e.Description(), description);
        // Rows without a description that end in 1004 all carry a 201 answer with an unusable
        // ticket, so their text must start with the status line and say "no ticket".
        if (number == 1004 && description.isNull())
            QVERIFY2(e.Description().startsWith(QLatin1String("Http Status 201: Created\r\n")) &&
                         e.Description().contains(QLatin1String("no ticket")),
                     qPrintable(e.Description()));
        QCOMPARE(e.Source(),
                 QStringLiteral("VezirodEdovud2:Proxy.UploadReport\r\nVezirodEdovud2:Proxy.SubmitMetadata\r\n"));
        QCOMPARE(m_service->requests(Route::Submission).size(), 1);
        QCOMPARE(m_service->requests(Route::Upload).size(), 0);
    }

    void unsendableCharactersAreRefused_data() {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("clientOS");
        QTest::addColumn<QString>("refusal"); // empty: the record is sent
        // Positions count from 1: in "late\x01 report" the control character is the fifth
        // character, and in the OS text the escape follows the five letters of "Linux", at 6.
        QTest::newRow("control in comment") << QStringLiteral("late\x01 report") << QString()
                                            << QStringLiteral("The value of Comment holds a character that cannot be "
                                                              "sent (U+0001 at position 5); nothing was sent.");
        QTest::newRow("escape in OS") << QString() << QStringLiteral("Linux\x1b[0m")
                                      << QStringLiteral("ClientOS holds a character that cannot be sent (U+001B at "
                                                        "position 6)");
        QTest::newRow("not a character") << QString() << QString(QChar(0xFFFF))
                                         << QStringLiteral("(U+FFFF at position 1)");
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) << QString()
                                        << QStringLiteral("(U+D800 at position 2)");
        // Tab, CR and LF are allowed, and so is a character outside the basic plane, which a
        // QString holds as a valid surrogate pair, unlike the lone surrogate row.
        QTest::newRow("tab and line ends")
            << QStringLiteral("one\ttwo\r\nthree\n") << QStringLiteral("Linux \U0001F427") << QString();
    }
    // A value XML cannot carry never reaches the service as a malformed record.
    void unsendableCharactersAreRefused() {
        QFETCH(QString, comment);
        QFETCH(QString, clientOS);
        QFETCH(QString, refusal);
        const auto request = makeRequest();
        request->Metadata().setComment(comment);
        request->Metadata().setClientOS(clientOS);
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, m_archive); });
        if (refusal.isEmpty()) {
            QCOMPARE(e.Number(), 0);
            QCOMPARE(m_service->requests(Route::Submission).size(), 1);
            return;
        }
        QCOMPARE(e.Number(), qint32(Vezedad::errInvalidProcedureCall));
        QVERIFY2(e.Description().contains(refusal), qPrintable(e.Description()));
        QVERIFY2(e.Source().startsWith(QStringLiteral("VezirodEdovud2:Proxy.UploadReport\r\n")),
                 qPrintable(e.Source()));
        QVERIFY(m_service->requests().isEmpty());
    }

    // What the identity file holds goes into the submission as it stands: a
    // tab, DEL and the bytes Windows-1252 leaves undefined are characters
    // XML carries, and the service reads them back; a control character
    // that XML cannot carry stops the submission with the field named.
    void identityFileTextIsSentAsItStands_data() {
        QTest::addColumn<QByteArray>("business"); // as the file holds it
        QTest::addColumn<QString>("refusal");     // empty: the record is sent
        QTest::newRow("tab, DEL and undefined bytes") << QByteArray("ACME\tLAWN\x7f\x81\x8d\x8f\x90\x9d") << QString();
        QTest::newRow("start of heading")
            << QByteArray("ACME\x01LAWN")
            << QStringLiteral("The value of BusinessName holds a character that cannot be sent (U+0001 at position "
                              "5); nothing was sent.");
    }
    // The whole identity is saved before the file is read, and the file is removed and the
    // identity restored before any check, so a failing comparison still leaves the global identity
    // as other tests expect it.
    void identityFileTextIsSentAsItStands() {
        QFETCH(QByteArray, business);
        QFETCH(QString, refusal);
        Vezedad::Identity& identity = *Vezedad::Globals::ZelReport().Identity();
        const QString before = identity.GetPropertyValue(Vezedad::idAll);
        const QString folder = Vezedad::Globals::ZelReport().ReportPath();
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("identity.txt"));
        // The identity file is a line of fields separated by '|' that ends with a marker field and
        // CRLF. The business name is the first field, so the refused row's control character is at
        // position 5.
        writeFile(file, business + "|12345||R12345|555-0100|Jo|||||12345R12345|Al Roe|jo@example.com|"
                                   "ENDOFIDENTITY|\r\n");
        QVERIFY(identity.Read());
        const auto request = makeRequest();
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, m_archive); });
        QFile::remove(file);
        identity.SetPropertyValue(Vezedad::idAll, before);
        if (!refusal.isEmpty()) {
            QCOMPARE(e.Description(), refusal);
            QVERIFY(m_service->requests().isEmpty());
            return;
        }
        QCOMPARE(e.Number(), 0);
        QCOMPARE(m_service->requests(Route::Submission).size(), 1);
        QDomDocument sent;
        // The sent value is compared with the file's bytes decoded through Cp1252::decode, so each
        // byte must arrive as the character that decoding gives.
        QVERIFY(sent.setContent(m_service->requests(Route::Submission).at(0).body));
        QCOMPARE(sent.documentElement()
                     .firstChildElement(QStringLiteral("Identity"))
                     .firstChildElement(QStringLiteral("BusinessName"))
                     .text(),
                 Vezedad::Cp1252::decode(business));
    }

    // times is how many redirects the fake gives before answering normally, and 0 means it never
    // stops. One redirect gives 2 sends of the submission, two give 3 sends of the file, and an
    // endless one stops after 6.
    void redirectToTheSameRequestIsFollowed_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("expectedSends"); // of the redirected route
        QTest::newRow("submission 307") << int(Route::Submission) << 307 << 1 << 2;
        QTest::newRow("file 308") << int(Route::Upload) << 308 << 2 << 3;
        QTest::newRow("endless") << int(Route::Submission) << 307 << 0 << 6;
    }
    // The service has not taken a request it redirects with 307 or 308: the
    // same request goes to the new address, a bounded number of times.
    void redirectToTheSameRequestIsFollowed() {
        QFETCH(int, route);
        QFETCH(int, status);
        QFETCH(int, times);
        QFETCH(int, expectedSends);
        const auto request = makeRequest();
        // For the file route the redirect points at x.zip, not at the archive's own path, so the
        // last send's target shows the client went where it was told.
        const QByteArray target = route == int(Route::Submission)
                                      ? QByteArray("/Report.svc/Submission")
                                      : QByteArray("/Report.svc/Submission/2024/1000/x.zip");
        Behaviour redirect;
        redirect.status = status;
        redirect.body = QByteArray();
        redirect.location = target;
        redirect.times = times;
        m_service->setBehaviour(Route(route), redirect);
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, m_archive); });
        const auto sends = m_service->requests(Route(route));
        QCOMPARE(sends.size(), expectedSends);
        // Every send of the route carries the same body as the first, so a redirect repeats the
        // request whole.
        for (const auto& send : sends) QCOMPARE(send.body, sends.first().body);
        // An endless redirect on the record ends in 1004, and the archive is never sent.
        if (times == 0) {
            QCOMPARE(e.Number(), qint32(1004));
            QVERIFY(m_service->requests(Route::Upload).isEmpty());
            return;
        }
        QCOMPARE(e.Number(), 0);
        QCOMPARE(sends.last().target, target);
        QCOMPARE(m_service->requests(Route::Upload).last().body, m_archiveBytes);
    }

    // One ticket, named once or more, is found at any depth.
    void ticketIsFoundAtAnyDepth() {
        Behaviour nested;
        nested.body =
            QByteArray("<Reply><Outer><Inner><Ticket> 1000 </Ticket></Inner></Outer><Ticket>1000</Ticket></Reply>");
        m_service->setBehaviour(Route::Submission, nested);
        const auto request = makeRequest();
        proxy().UploadReport(*request, m_archive);
        QCOMPARE(m_service->requests(Route::Upload)[0].target,
                 QByteArray("/Report.svc/Submission/2024/1000/ZelFiles2024.zip"));
    }

    // The file upload accepts only its own success status: a 201 Created there is an error too,
    // and its text ends "while uploading last file.".
    void uploadFaults_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("description");
        Behaviour created;
        created.status = 201;
        QTest::newRow("201") << created << qint32(1004)
                             << QStringLiteral("Http Status 201: Created while uploading last file.");
        Behaviour server;
        server.status = 503;
        QTest::newRow("503") << server << qint32(1004)
                             << QStringLiteral("Http Status 503: Service Unavailable while uploading last file.");
        addTransportFaultRows();
    }
    // Whatever the fault, exactly one upload attempt is made with no retry, and the trail leads
    // from UploadReport into UploadFile. HTTP errors add "Proxy::UploadFile(last file)" after the
    // arrow.
    void uploadFaults() {
        QFETCH(Behaviour, behaviour);
        QFETCH(qint32, number);
        QFETCH(QString, description);
        m_service->setBehaviour(Route::Upload, behaviour);
        const auto request = makeRequest();
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, m_archive); });
        QCOMPARE(e.Number(), number);
        if (!description.isNull()) QCOMPARE(e.Description(), description);
        const QString trail = QStringLiteral("VezirodEdovud2:Proxy.UploadReport\r\nVezirodEdovud2:Proxy.UploadFile-->");
        QVERIFY2(e.Source().startsWith(trail), qPrintable(e.Source()));
        if (number == 1004) QCOMPARE(e.Source(), trail + QStringLiteral("Proxy::UploadFile(last file)"));
        QCOMPARE(m_service->requests(Route::Upload).size(), 1);
    }

    // The files went under the submission's ticket, whatever the receipt.
    void unreadableReceiptKeepsTheTicketSentUnder() {
        m_service->setNextTicket(4711);
        Behaviour malformed;
        malformed.body = QByteArray("<UploadFileResponse><Ticket>4711</Ticket><Files>");
        m_service->setBehaviour(Route::Upload, malformed);
        const auto request = makeRequest();
        const UploadFileResponsePtr reply = proxy().UploadReport(*request, m_archive);
        QVERIFY(!reply->ReceiptRead());
        QCOMPARE(reply->Ticket(), 4711);
        QCOMPARE(reply->ReportYear(), 2024);
        QCOMPARE(reply->Files().Count(), 0);
        QCOMPARE(reply->Compliant(), false);
    }

    // Checked before the submission record goes, so the service is left
    // with no submission that no file will reach.
    void unreadableArchiveIsNotSent() {
        const auto request = makeRequest();
        const QString missing = m_dir.filePath(QStringLiteral("gone.zip"));
        const ErrorInfo e = raisedBy([&] { proxy().UploadReport(*request, missing); });
        QCOMPARE(e.Number(), 1006);
        QVERIFY2(e.Description().startsWith(QLatin1String("The archive could not be read for sending: ")),
                 qPrintable(e.Description()));
        QCOMPARE(m_service->requests().size(), 0);
    }

    // Only the last extension counts and the match is case-sensitive: ".ZIP", ".xlsx" and
    // "a.zip.txt" fall back to octet-stream, while ".doc" and ".docx" both map to the
    // word-processor type.
    void contentTypeByExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::newRow("zip") << "ZelFiles2024.zip"
                             << "application/zip";
        QTest::newRow("ZIP") << "ZELFILES.ZIP"
                             << "application/octet-stream";
        QTest::newRow("doc") << "a.doc"
                             << "application/msword";
        QTest::newRow("docx") << "a.docx"
                              << "application/msword";
        QTest::newRow("xls") << "a.xls"
                             << "application/vnd.ms-excel";
        QTest::newRow("xlsx") << "a.xlsx"
                              << "application/octet-stream";
        QTest::newRow("none") << "README"
                              << "application/octet-stream";
        QTest::newRow("two dots") << "a.zip.txt"
                                  << "application/octet-stream";
    }
    void contentTypeByExtension() {
        QFETCH(QString, file);
        QFETCH(QString, type);
        QCOMPARE(Proxy::ContentTypeFor(file), type);
    }
};

QTEST_GUILESS_MAIN(tst_proxy)
#include "tst_proxy.moc"
