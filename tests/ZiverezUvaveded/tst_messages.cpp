/*
 * Tests the message types of ZiverezUvaveded: how SubmitMetadataRequest serialises the report's
 * identity and metadata, how client names map to client options, how UploadFileResponse reads a
 * receipt into year, ticket, compliance and a FileDescriptions list, and how that list behaves on
 * its own. initTestCase sets the report year and a pipe-joined identity, which each new request
 * picks up by default. parsed() turns XML text into a DOM document and describe() turns a file
 * list into one comparable string, so each data row can state its expectation as text.
 */
#include "support/TestSupport.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "ZiverezUvaveded/Messages.h"

#include <QDomDocument>
#include <QtTest>

using namespace VezirodEdovud;
using Vezedad::ErrorInfo;

namespace {

QDomDocument parsed(const QString& xml) {
    // The result of setContent is not checked; every string passed in here is well-formed XML.
    QDomDocument doc;
    doc.setContent(xml);
    return doc;
}

// Name, length and compliance of every entry, one line each.
QString describe(const FileDescriptions& files) {
    QStringList lines;
    for (const FileDescriptionPtr& f : files)
        lines << f->Name() + QLatin1Char(',') + QString::number(f->Length()) + QLatin1Char(',') +
                     QString::number(f->Compliant());
    return lines.join(QLatin1Char(';'));
}

} // namespace

class tst_messages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        Vezedad::Globals::ZelReport().ChangeReportYear(2024);
        // The identity pieces do not stand in XML order: A1234567 is the third piece but is
        // written as CertificationId, after SalesPermitNumber.
        Vezedad::Globals::ZelReport().Identity()->SetPropertyValue(
            Vezedad::idAll,
            QStringLiteral("Green & Sons|12345|A1234567|R12345|609-555-1234|Jane Doe|||||x|John Roe|j@x.com|"));
    }

    void requestSerialisesInOrder() {
        SubmitMetadataRequest request;
        // A new request shares the report's identity and takes the report year and the
        // ZelReportService channel from it.
        QCOMPARE(request.Identity(), Vezedad::Globals::ZelReport().Identity());
        QCOMPARE(request.Metadata().ReportYear(), qint16(2024));
        QCOMPARE(request.Metadata().Channel(), QStringLiteral("ZelReportService"));
        request.Metadata().setClientOption(Vezedad::kvoOptionA);
        request.Metadata().setClientVersion(QStringLiteral("1.2.3.4"));
        // Empty ClientOS and Comment still appear as empty elements, and the ampersand in the
        // business name comes out escaped.
        QCOMPARE(request.XmlText(),
                 QStringLiteral("<SubmitMetadataRequest><Metadata><ReportYear>2024</ReportYear><Client>OptionA</Client>"
                                "<ClientVersion>1.2.3.4</ClientVersion><ClientOS/><Channel>ZelReportService</Channel>"
                                "<Comment/></Metadata><Identity><BusinessName>Green &amp; Sons</BusinessName>"
                                "<BusRegNumber>12345</BusRegNumber><SalesPermitNumber>R12345</SalesPermitNumber>"
                                "<CertificationId>A1234567</CertificationId><ApplicatorName>John Roe</ApplicatorName>"
                                "<ContactName>Jane Doe</ContactName><Email>j@x.com</Email>"
                                "<Phone>609-555-1234</Phone></Identity></SubmitMetadataRequest>"));
        // Serialize returns an element that has no parent node.
        QVERIFY(request.Serialize().parentNode().isNull());

        // Typed text is escaped by the XML library, never pasted in.
        request.Metadata().setComment(QStringLiteral("</Comment><Ticket>1</Ticket>"));
        const QDomDocument back = parsed(request.XmlText());
        QCOMPARE(back.elementsByTagName(QStringLiteral("Ticket")).size(), 0);
        QCOMPARE(back.elementsByTagName(QStringLiteral("Comment")).at(0).toElement().text(),
                 QStringLiteral("</Comment><Ticket>1</Ticket>"));
    }

    void requestWithoutIdentityFails() {
        SubmitMetadataRequest request;
        // With no identity, Serialize raises error 91, whose source names the method and ends in
        // CR LF.
        request.setIdentity(nullptr);
        const ErrorInfo e = TestSupport::raisedBy([&] { request.Serialize(); });
        QCOMPARE(e.Number(), 91);
        QCOMPARE(e.Source(), QStringLiteral("VezirodEdovud2:SubmitMetadataRequest.Serialize\r\n"));
    }

    void clientAndOption_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("option");
        // By these rows, matching ignores case and spaces ("option b" gives 2) and any other text,
        // empty included, gives 0.
        QTest::newRow("unspaced") << "OptionA" << 1;
        QTest::newRow("spaced lower") << "option b" << 2;
        QTest::newRow("upper") << "OPTIONC" << 3;
        QTest::newRow("other") << "Spreadsheet" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void clientAndOption() {
        QFETCH(QString, client);
        QFETCH(int, option);
        SubmitMetadataRequest request;
        request.Metadata().setClient(client);
        // Client() keeps the text exactly as it was set, whatever option it maps to.
        QCOMPARE(request.Metadata().Client(), client);
        QCOMPARE(request.Metadata().ClientOption(), option);
    }

    void optionSetsClientName() {
        SubmitMetadataRequest request;
        // Setting an option rewrites the client name as "Option" plus the letter, or
        // "OptionUnknown".
        request.Metadata().setClientOption(Vezedad::kvoOptionC);
        QCOMPARE(request.Metadata().Client(), QStringLiteral("OptionC"));
        request.Metadata().setClientOption(Vezedad::kvoUnknown);
        QCOMPARE(request.Metadata().Client(), QStringLiteral("OptionUnknown"));
    }

    void uploadReplyIsRead_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("ticket");
        QTest::addColumn<bool>("compliant");
        QTest::addColumn<QString>("files");
        // Length "2x" and the eleven-digit length both read as -1, and a missing length as 0;
        // "TRUE" counts as compliant; A.TXT is dropped as a duplicate of a.txt, keeping the first
        // entry.
        QTest::newRow("full")
            << "<UploadFileResponse><Year>2024</Year><Ticket>77</Ticket><Compliant>true</Compliant><Files>"
               "<FileDescription><Name>a.txt</Name><Length>10</Length><Compliant>true</Compliant></FileDescription>"
               "<FileDescription><Name>b.txt</Name><Length>2x</Length><Compliant>TRUE</Compliant></FileDescription>"
               "<FileDescription><Name>c.txt</Name><Compliant>maybe</Compliant></FileDescription>"
               "<FileDescription><Name>A.TXT</Name><Length>99</Length></FileDescription>"
               "<FileDescription><Name>d.txt</Name><Length>99999999999</Length><Compliant>false</Compliant></"
               "FileDescription>"
               "<FileDescription><Name>e.txt</Name><Length>7</Length></FileDescription>"
               "</Files></UploadFileResponse>"
            << 2024 << 77 << true << "a.txt,10,-1;b.txt,-1,-1;c.txt,0,-2;d.txt,-1,0;e.txt,7,-2";
        // An empty Compliant element reads as false, and a missing year and ticket as 0.
        QTest::newRow("empty files") << "<UploadFileResponse><Files/><Compliant></Compliant></UploadFileResponse>" << 0
                                     << 0 << false << "";
        // Non-numeric ticket and year text reads as 0 without spoiling the receipt, and "1" reads
        // as compliant.
        QTest::newRow("no files") << "<UploadFileResponse><Ticket>x1</Ticket><Year>soon</Year><Compliant>1</Compliant>"
                                     "</UploadFileResponse>"
                                  << 0 << 0 << true << "";
        // An upload reply nested under another root is not read at all.
        QTest::newRow("other root") << "<Reply><UploadFileResponse><Ticket>5</Ticket></UploadFileResponse></Reply>" << 0
                                    << 0 << false << "";
    }
    void uploadReplyIsRead() {
        QFETCH(QString, xml);
        QFETCH(int, year);
        QFETCH(int, ticket);
        QFETCH(bool, compliant);
        QFETCH(QString, files);
        UploadFileResponse reply;
        reply.Deserialize(parsed(xml));
        // Only a document that is an upload reply counts as a receipt.
        QCOMPARE(reply.ReceiptRead(), xml.startsWith(QLatin1String("<UploadFileResponse>")));
        QCOMPARE(reply.ReportYear(), year);
        QCOMPARE(reply.Ticket(), ticket);
        QCOMPARE(reply.Compliant(), compliant);
        QCOMPARE(describe(reply.Files()), files);
    }

    void unreadableReceiptKeepsNothing_data() {
        QTest::addColumn<QString>("fields");
        // Each row carries one field that cannot be read: an unknown compliance word, a year past
        // the 32-bit signed range, a fraction, a negative ticket, a ticket past the 32-bit
        // unsigned range or an exponent.
        QTest::newRow("compliance maybe") << "<Ticket>77</Ticket><Compliant>maybe</Compliant>";
        QTest::newRow("compliance yes") << "<Ticket>77</Ticket><Compliant>yes</Compliant>";
        QTest::newRow("year beyond 32 bits") << "<Year>2147483648</Year><Ticket>77</Ticket>";
        QTest::newRow("year a fraction") << "<Year>2024.5</Year><Ticket>77</Ticket>";
        QTest::newRow("ticket a fraction") << "<Year>2024</Year><Ticket>76.6</Ticket>";
        QTest::newRow("ticket negative") << "<Year>2024</Year><Ticket>-77</Ticket>";
        QTest::newRow("ticket beyond 32 bits") << "<Year>2024</Year><Ticket>4294967373</Ticket>";
        QTest::newRow("ticket with an exponent") << "<Year>2024</Year><Ticket>7.7e1</Ticket>";
    }
    // A receipt with a field that cannot be read is read whole or not at
    // all: nothing of it is kept, and it says so, instead of an error that
    // would hide the ticket the files went under.
    void unreadableReceiptKeepsNothing() {
        QFETCH(QString, fields);
        UploadFileResponse reply;
        const ErrorInfo e = TestSupport::raisedBy([&] {
            reply.Deserialize(parsed(QStringLiteral("<UploadFileResponse>") + fields +
                                     QStringLiteral("<Files><FileDescription><Name>a.txt</Name></FileDescription>"
                                                    "</Files></UploadFileResponse>")));
        });
        // No error is raised, and even the valid file entry is dropped along with the ticket and
        // year.
        QCOMPARE(e.Number(), 0);
        QVERIFY(!reply.ReceiptRead());
        QCOMPARE(reply.Ticket(), 0);
        QCOMPARE(reply.ReportYear(), 0);
        QCOMPARE(reply.Files().Count(), 0);
    }

    void fileCollection() {
        FileDescriptions files;
        // Add returns the 1-based position of the entry and 0 for a null pointer.
        QCOMPARE(files.Add(nullptr), 0);
        QCOMPARE(files.Add(std::make_shared<FileDescription>(QStringLiteral("a.txt"), 1, fcCompliant)), 1);
        QCOMPARE(files.Add(std::make_shared<FileDescription>(QStringLiteral("b.txt"), 2, fcNotCompliant)), 2);
        // Names match without regard to case: A.TXT returns position 1 and leaves the first entry
        // in place.
        QCOMPARE(files.Add(std::make_shared<FileDescription>(QStringLiteral("A.TXT"), 3, fcNotCompliant)), 1);
        // AddNew with a name already present returns the entry already held, so the length stays 2
        // rather than 50.
        const FileDescriptionPtr kept = files.AddNew(QStringLiteral("B.txt"), 50, fcUndetermined);
        QCOMPARE(kept->Length(), 2);
        QCOMPARE(files.Count(), 2);
        // Positions are 1-based: 0 and 3 are out of range with two entries.
        QVERIFY(!files.Exists(0));
        QVERIFY(files.Exists(2));
        QVERIFY(!files.Exists(3));
        QVERIFY(files.Exists(QStringLiteral("B.TXT")));
        QVERIFY(files.Exists(kept));
        QCOMPARE(files.Index(QStringLiteral("b.TXT")), 2);
        // An unknown name gives position 0, and lookups of unknown names or position 0 give a null
        // entry.
        QCOMPARE(files.Index(QStringLiteral("z.txt")), 0);
        QVERIFY(!files.Item(QStringLiteral("z.txt")));
        QVERIFY(!files.Item(0));
        QCOMPARE(files.Item(1)->Name(), QStringLiteral("a.txt"));
        // Removing an unknown name or an out-of-range position leaves the list unchanged.
        files.Remove(QStringLiteral("z.txt"));
        files.Remove(7);
        QCOMPARE(files.Count(), 2);
        files.Remove(kept);
        QCOMPARE(describe(files), QStringLiteral("a.txt,1,-1"));
        files.Clear();
        QCOMPARE(files.Count(), 0);

        // A default-made description has an empty name, length 0 and is not compliant.
        const FileDescription fresh;
        QCOMPARE(fresh.Name(), QString());
        QCOMPARE(fresh.Length(), 0);
        QCOMPARE(fresh.Compliant(), qint32(fcNotCompliant));
    }
};

QTEST_GUILESS_MAIN(tst_messages)
#include "tst_messages.moc"
