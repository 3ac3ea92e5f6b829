#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "Vezedad/validation/Validator.h"

#include <QScopeGuard>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::raisedBy;
using TestSupport::readFile;
using TestSupport::writeFile;

using namespace Vezedad;

namespace {

const QString kExampleLine = QStringLiteral("B|R|C|S|P|N|||||RSC|A|E|ENDOFIDENTITY|");

} // namespace

class tst_identity : public QObject {
    Q_OBJECT

    IdentityPtr working() { return Globals::ZelReport().Identity(); }

    // A working identity holding the example's letters, set without checks.
    void fillExample(Identity& identity) { identity.SetPropertyValue(idAll, kExampleLine); }

    void fillValid(Identity& identity) {
        identity.setBusinessName(QStringLiteral("Green & Sons <Lawn>"));
        identity.setBusRegNumber(QStringLiteral("12345"));
        identity.setCertificationId(QStringLiteral("A1234567"));
        identity.setSalesPermitNumber(QStringLiteral("R12345"));
        identity.setPhone(QStringLiteral("609-555-1234"));
        identity.setContactName(QStringLiteral("Jane Doe"));
        identity.setApplicatorName(QStringLiteral("John Roe"));
        identity.setEmail(QStringLiteral("jane@example.com"));
    }

private Q_SLOTS:
    void initTestCase() { Globals::ZelReport().ChangeReportYear(2024); }

    void factoryMakesTheOnlyIdentities() {
        const ErrorInfo e = raisedBy([] { Identity direct; });
        QCOMPARE(e.Number(), qint32(0x80044BEA));
        QCOMPARE(e.Source(), QStringLiteral("Vezedad::Identity"));
        QCOMPARE(e.Description(), QStringLiteral("Identity class must be instantiated through its factory method."));
        QCOMPARE(working(), Globals::ZelReport().Identity());
        QVERIFY(working()->CanSave());
        QVERIFY(!working()->Clone()->CanSave());
    }

    void changesAreCheckedAndAnnounced() {
        IdentityPtr identity = working();
        fillValid(*identity);
        QSignalSpy own(identity.get(), &Identity::PropertyChanged);
        QSignalSpy report(&Globals::ZelReport(), &ZelReport::PropertyChanged);

        identity->setBusinessName(identity->BusinessName()); // same text: nothing happens
        QCOMPARE(own.count(), 0);

        identity->setBusRegNumber(QString()); // empty number: taken without a check
        QCOMPARE(own.count(), 1);
        QCOMPARE(own[0][0].toInt(), 3);
        QCOMPARE(own[0][1].toString(), QString());
        QCOMPARE(report.count(), 1);
        QCOMPARE(report[0][0].toString(), Globals::Validator().FieldName(3));

        IdentityPtr clone = identity->Clone();
        QCOMPARE(clone->Email(), identity->Email());
        QSignalSpy cloneSpy(clone.get(), &Identity::PropertyChanged);
        clone->setPhone(QStringLiteral("555-0000"));
        QCOMPARE(cloneSpy.count(), 1);
        QCOMPARE(report.count(), 1); // a clone never reaches the report model
        QCOMPARE(identity->Phone(), QStringLiteral("609-555-1234"));
    }

    void rejectedValuesKeepTheOldOne_data() {
        QTest::addColumn<int>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("code");
        QTest::newRow("e-mail") << int(idEmail) << "not an address"
                                << ".Email" << 4;
        QTest::newRow("empty phone") << int(idPhone) << ""
                                     << ".Phone" << 2;
        QTest::newRow("empty contact") << int(idContactName) << ""
                                       << ".ContactName" << 2;
        QTest::newRow("empty e-mail") << int(idEmail) << ""
                                      << ".Email" << 2;
        QTest::newRow("registration letters") << int(idBusRegNumber) << "12a"
                                              << ".BusRegNum" << 4;
        QTest::newRow("permit") << int(idCommercialSalesPermit) << "R00000"
                                << ".SalesPermitNumber" << 4;
        QTest::newRow("separator") << int(idBusinessName) << "Green|Sons"
                                   << ".BusinessName" << 4;
        QTest::newRow("line break") << int(idApplicatorName) << "John\r\nRoe"
                                    << ".ApplicatorName" << 4;
        QTest::newRow("not in code page")
            << int(idContactName) << QStringLiteral("Łukasz Nowak") << ".ContactName" << 4;
        // A double quote would be dropped by the next read, a control
        // character would break the submission's XML.
        QTest::newRow("double quote") << int(idBusinessName) << "The \"Green\" Co"
                                      << ".BusinessName" << 4;
        QTest::newRow("vertical tab") << int(idApplicatorName) << "John\vRoe"
                                      << ".ApplicatorName" << 4;
        QTest::newRow("tab") << int(idBusinessName) << "Green\tSons"
                             << ".BusinessName" << 4;
    }
    void rejectedValuesKeepTheOldOne() {
        QFETCH(int, property);
        QFETCH(QString, value);
        QFETCH(QString, source);
        QFETCH(int, code);
        IdentityPtr identity = working();
        fillValid(*identity);
        const QString before = identity->GetPropertyValue(property);
        QSignalSpy own(identity.get(), &Identity::PropertyChanged);
        const ErrorInfo e = raisedBy([&] { identity->SetPropertyValue(property, value); });
        QCOMPARE(e.Number() & 0x3FF, code);
        QCOMPARE((e.Number() >> 13) & 7, int(kvetValidation));
        QVERIFY(((e.Number() >> 10) & 7) >= kvesWarning);
        QCOMPARE(e.Source(), QStringLiteral("Vezedad::Identity") + source);
        QVERIFY(!e.Description().isEmpty());
        QCOMPARE(identity->GetPropertyValue(property), before);
        QCOMPARE(own.count(), 0);
    }

    void emptyNamesAreTaken() {
        IdentityPtr identity = working();
        fillValid(*identity);
        identity->setBusinessName(QString());
        identity->setApplicatorName(QString());
        QCOMPARE(identity->BusinessName(), QString());
        QCOMPARE(identity->ApplicatorName(), QString());
    }

    void propertyAccessByNumber() {
        IdentityPtr identity = working();
        fillExample(*identity);
        QCOMPARE(identity->GetPropertyValue(idAll), kExampleLine);
        QCOMPARE(identity->GetPropertyValue(99), QString());
        QCOMPARE(identity->GetPropertyName(idAll), QStringLiteral("All"));
        QCOMPARE(identity->GetPropertyName(idEmail), Globals::Validator().FieldName(idEmail));
        const ErrorInfo e = raisedBy([&] { identity->SetPropertyValue(99, QStringLiteral("x")); });
        QCOMPARE(e.Number(), CustomErrors::AssembleErrorCode(kvetUsage, kvesSerious, 5));
        QCOMPARE(e.Description(), QStringLiteral("Unrecognized value (99) for Property parameter"));
        QCOMPARE(e.Source(), QStringLiteral("Vezedad::Identity.SetPropertyValue"));
    }

    void linesAreParsed_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // the line afterwards
        QTest::addColumn<bool>("announced");
        QTest::newRow("plain") << kExampleLine << kExampleLine << true;
        QTest::newRow("quoted") << "\"B\"|\"R\"|\"C\"|\"S\"|\"P\"|\"N\"|||||\"RSC\"|\"A\"|\"E\"|\"ENDOFIDENTITY\"|"
                                << kExampleLine << true;
        QTest::newRow("last first") << "B|R|C|S|P|N|||||RSC|Roe, John|E|"
                                    << "B|R|C|S|P|N|||||RSC|John Roe|E|ENDOFIDENTITY|" << true;
        // Six fields: those six change, the names after them stay, no event.
        QTest::newRow("short") << "b|r|c|s|p|n|"
                               << "b|r|c|s|p|n|||||rsc|old|old@x|ENDOFIDENTITY|" << false;
        // A damaged or hand-edited file may hold control characters: they
        // stay where the line has them.
        QTest::newRow("control characters") << "B\v|R|C\x01|S|P|N|||||RSC|A\t|E\x7f|"
                                            << "B\v|R|C\x01|S|P|N|||||RSC\x01|A\t|E\x7f|ENDOFIDENTITY|" << true;
    }
    void linesAreParsed() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(bool, announced);
        IdentityPtr identity = working()->Clone();
        identity->SetPropertyValue(idAll, QStringLiteral("x|x|x|x|x|x|||||xxx|old|old@x|"));
        QSignalSpy own(identity.get(), &Identity::PropertyChanged);
        identity->SetPropertyValue(idAll, line);
        // The run-together field is always rebuilt from the three numbers.
        QCOMPARE(identity->GetPropertyValue(idAll), expected);
        QCOMPARE(own.count(), announced ? 1 : 0);
        if (announced) QCOMPARE(own[0][0].toInt(), int(idAll));
    }

    void saveAndReadTheFile() {
        QTemporaryDir dir;
        IdentityPtr identity = working();
        fillExample(*identity);
        QString path = dir.path();
        QString file;
        identity->Save(path, file);
        QCOMPARE(file, QStringLiteral("identity.txt"));
        QCOMPARE(readFile(dir.filePath(file)), (kExampleLine + QStringLiteral("\r\n")).toLatin1());

        IdentityPtr other = identity->Clone();
        other->SetPropertyValue(idAll, QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|"));
        QVERIFY(other->Read(dir.path()));
        QCOMPARE(other->GetPropertyValue(idAll), kExampleLine);

        // An empty path means the report's year folder.
        QString empty;
        QString name;
        QVERIFY(identity->Read(empty, name));
        QCOMPARE(empty, Globals::ZelReport().ReportPath());

        QTemporaryDir none;
        QVERIFY(!other->Read(none.path()));
        QCOMPARE(other->GetPropertyValue(idAll), kExampleLine);
        writeFile(none.filePath(QStringLiteral("identity.txt")), QByteArray());
        QVERIFY(!other->Read(none.path()));
    }

    // Only a regular file is read: a FIFO named like the identity file would
    // otherwise hold the program at its start.
    void onlyARegularFileIsRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("identity.txt"));
        TestSupport::makeFifo(path);
        IdentityPtr identity = working()->Clone();
        identity->SetPropertyValue(idAll, kExampleLine);
        bool read = true;
        QVERIFY(TestSupport::endsWithoutWaiting([&] { read = identity->Read(dir.path()); }, path));
        QVERIFY(!read);
        QCOMPARE(identity->GetPropertyValue(idAll), kExampleLine);
    }

    // The identity is one line and only that line is read; a first line
    // longer than any real identity is a damaged file, which changes nothing.
    void onlyTheFirstLineIsRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("identity.txt"));
        IdentityPtr identity = working()->Clone();
        writeFile(path, kExampleLine.toLatin1() + "\r\n" + QByteArray(4 << 20, 'x'));
        QVERIFY(identity->Read(dir.path()));
        QCOMPARE(identity->GetPropertyValue(idAll), kExampleLine);

        const QString before = QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|ENDOFIDENTITY|");
        identity->SetPropertyValue(idAll, before);
        writeFile(path, kExampleLine.toLatin1() + QByteArray(Identity::MaxLineLength, 'x'));
        QVERIFY(!identity->Read(dir.path()));
        QCOMPARE(identity->GetPropertyValue(idAll), before);
    }

    // Byte-order marks that editors put before the line are no part of the
    // business name.
    void markBeforeTheLineIsNoData_data() {
        QTest::addColumn<int>("marks");
        QTest::newRow("one mark") << 1;
        QTest::newRow("two marks") << 2;
    }
    void markBeforeTheLineIsNoData() {
        QFETCH(int, marks);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("identity.txt")),
                  QByteArray("\xEF\xBB\xBF").repeated(marks) + kExampleLine.toLatin1() + "\r\n");
        IdentityPtr identity = working()->Clone();
        QVERIFY(identity->Read(dir.path()));
        QCOMPARE(identity->GetPropertyValue(idAll), kExampleLine);
    }

    // A year folder whose identity file cannot be read (its first line is
    // longer than the reader takes, or it is UTF-16) leaves the identity as
    // it was; the file is replaced only when the user says so. After a No
    // every later save into it asks again: none goes by as if it saved.
    void unreadableFileIsReplacedOnlyWhenTheUserSaysSo_data() {
        QTest::addColumn<QByteArray>("unreadable");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QList<int>>("answers"); // the year change's, a save's, the next year change's
        const QByteArray tooLong = "Kept|" + QByteArray(Identity::MaxLineLength, 'x') + "\r\n";
        const QString longWhy = QStringLiteral(" (its first line is longer than 65536 characters)");
        QTest::newRow("Yes") << tooLong << longWhy << QList<int>{Ui::vbYes};
        QTest::newRow("No, then No") << tooLong << longWhy << QList<int>{Ui::vbNo, Ui::vbNo, Ui::vbNo};
        QTest::newRow("No, then Yes") << tooLong << longWhy << QList<int>{Ui::vbNo, Ui::vbYes};
        QTest::newRow("UTF-16, No") << QByteArray("\xFF\xFEK\0e\0p\0t\0|\0\r\0\n\0", 16)
                                    << QStringLiteral(" is Unicode text (UTF-16, little-endian)")
                                    << QList<int>{Ui::vbNo, Ui::vbNo, Ui::vbNo};
    }
    void unreadableFileIsReplacedOnlyWhenTheUserSaysSo() {
        QFETCH(QByteArray, unreadable);
        QFETCH(QString, why);
        QFETCH(QList<int>, answers);
        ZelReport& report = Globals::ZelReport();
        IdentityPtr identity = working();
        fillExample(*identity);
        const QString folder = QFileInfo(report.ReportPath()).dir().filePath(QStringLiteral("ZOV2021"));
        const QString path = QDir(folder).filePath(QStringLiteral("identity.txt"));
        QDir().mkpath(folder);
        writeFile(path, unreadable);
        const QByteArray example = (kExampleLine + QStringLiteral("\r\n")).toLatin1();
        const bool replaced = answers.contains(Ui::vbYes);
        {
            TestSupport::UiScript ui;
            for (int answer : answers) ui.expectBox(answer);
            report.ChangeReportYear(2021); // its folder cannot take the identity without a word
            QCOMPARE(report.ReportYear(), qint16(2021));
            QCOMPARE(identity->GetPropertyValue(idAll), kExampleLine);
            QCOMPARE(readFile(path), answers.first() == Ui::vbYes ? example : unreadable);
            QCOMPARE(ui.boxes().size(), 1);
            QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Identity Information"));
            const QString prompt = ui.boxes().at(0).prompt;
            QVERIFY2(prompt.contains(path + why), qPrintable(prompt));
            QCOMPARE(ui.boxes().at(0).buttons, Ui::vbYesNo | Ui::vbExclamation | Ui::vbDefaultButton2);
            identity->Save();
            report.ChangeReportYear(2024);
            QCOMPARE(ui.boxes().size(), answers.size());
            for (const auto& box : ui.boxes()) QCOMPARE(box.prompt, prompt);
        }
        QCOMPARE(readFile(path), replaced ? example : unreadable);
        QDir(folder).removeRecursively();
    }

    // Another copy of the program saved the identity file after this one
    // read it, or made it where there was none. A save of an identity the
    // user did not change since (a year change's, the one on exit) keeps the
    // other copy's file without a word: nothing of the user's would be kept
    // by replacing it. One the user changed asks first, No the default; No
    // keeps the file and the next save asks again.
    void anotherCopysIdentityIsKept_data() {
        QTest::addColumn<bool>("existed"); // the file was there when read
        QTest::addColumn<bool>("changed"); // the user changed the identity since
        QTest::addColumn<int>("answer");   // to the question; 0: none is asked
        QTest::newRow("unchanged, kept without a word") << true << false << 0;
        QTest::newRow("made meanwhile, unchanged, kept") << false << false << 0;
        QTest::newRow("changed, No keeps it") << true << true << int(Ui::vbNo);
        QTest::newRow("changed, Yes replaces it") << true << true << int(Ui::vbYes);
        QTest::newRow("made meanwhile, changed, Yes replaces it") << false << true << int(Ui::vbYes);
    }
    void anotherCopysIdentityIsKept() {
        QFETCH(bool, existed);
        QFETCH(bool, changed);
        QFETCH(int, answer);
        IdentityPtr identity = working();
        const QString folder = QFileInfo(Globals::ZelReport().ReportPath()).dir().filePath(QStringLiteral("ZOV2019"));
        const QString path = QDir(folder).filePath(QStringLiteral("identity.txt"));
        QDir().mkpath(folder);
        fillExample(*identity);
        identity->Save(); // the year's folder holds it: nothing is changed since
        if (existed)
            writeFile(path, (kExampleLine + QStringLiteral("\r\n")).toLatin1());
        else
            QFile::remove(path);
        identity->Read(folder);
        const QByteArray other = "OTHER|R|C|S|P|N|||||RSC|A|E|ENDOFIDENTITY|\r\n";
        writeFile(path, other);
        if (changed) identity->setPhone(QStringLiteral("609-555-9999"));
        const QByteArray ours = (identity->GetPropertyValue(idAll) + QStringLiteral("\r\n")).toLatin1();
        {
            TestSupport::UiScript ui;
            if (answer) ui.expectBox(answer);
            identity->Save(folder);
            QCOMPARE(ui.boxes().size(), answer ? 1 : 0);
            if (answer) {
                const Ui::MessageBoxCall question = ui.boxes().at(0);
                QCOMPARE(question.title, QStringLiteral("Identity Information"));
                QCOMPARE(question.buttons, Ui::vbYesNo | Ui::vbExclamation | Ui::vbDefaultButton2);
                QVERIFY2(question.prompt.startsWith(QStringLiteral("The identity file ") + path +
                                                    QStringLiteral(" has changed since it was read or last saved, "
                                                                   "perhaps in another program or another copy")),
                         qPrintable(question.prompt));
            }
            QCOMPARE(readFile(path), answer == Ui::vbYes ? ours : other);
            if (answer == Ui::vbNo) {
                ui.expectBox(Ui::vbNo);
                identity->Save(folder);
                QCOMPARE(ui.boxes().size(), 2);
                QCOMPARE(readFile(path), other);
            }
            if (answer == Ui::vbYes) {
                // Written: the next save knows the file as it wrote it.
                identity->setPhone(QStringLiteral("609-555-8888"));
                identity->Save(folder);
                QCOMPARE(ui.boxes().size(), 1);
            }
        }
        QDir(folder).removeRecursively();
    }

    // The identity is the first line that holds text: empty lines and lines
    // of blanks before it (a mark among them) are passed over, never read as
    // an empty identity that the next save would write over the file. A file
    // in UTF-8 is read as such; the save writes Windows-1252.
    void identityIsTheFirstLineWithText_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("business");
        const QByteArray line = kExampleLine.toLatin1() + "\r\n";
        QTest::newRow("empty line first") << "\r\n" + line << QStringLiteral("B");
        QTest::newRow("mark, then an empty line") << "\xEF\xBB\xBF\r\n" + line << QStringLiteral("B");
        QTest::newRow("blank lines first") << "  \n\n" + line << QStringLiteral("B");
        QTest::newRow("UTF-8") << "CAF\xC3\x89 \xC3\x9ANO" + line.mid(1) << QStringLiteral("CAF\u00C9 \u00DANO");
        QTest::newRow("Windows-1252 that forms UTF-8")
            << "JOS\xC9\x92S" + line.mid(1) << QStringLiteral("JOS\u00C9\u2019S");
    }
    void identityIsTheFirstLineWithText() {
        QFETCH(QByteArray, file);
        QFETCH(QString, business);
        ZelReport& report = Globals::ZelReport();
        IdentityPtr identity = working();
        identity->SetPropertyValue(idAll, QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|ENDOFIDENTITY|"));
        const QString folder = QFileInfo(report.ReportPath()).dir().filePath(QStringLiteral("ZOV2021"));
        const QString path = QDir(folder).filePath(QStringLiteral("identity.txt"));
        QDir().mkpath(folder);
        writeFile(path, file);
        report.ChangeReportYear(2021);
        QCOMPARE(identity->BusinessName(), business);
        QCOMPARE(identity->Email(), QStringLiteral("E"));
        report.ChangeReportYear(2024);
        QCOMPARE(readFile(path),
                 Cp1252::encodeOrRaise(QString(kExampleLine).replace(0, 1, business), QString()) + "\r\n");
        QDir(folder).removeRecursively();
    }

    // An identity file in Windows-1252 is read as such, and the identity's
    // own saves, at a year change and at exit, write it back byte for byte;
    // nothing is told, not even where a phonetic sign makes it well-made
    // UTF-8 ("JOSÉ’S"). One in UTF-8 is read as such, a word of it named as
    // read and as Windows-1252 would read it, told once per read; its saves
    // write Windows-1252.
    void identityKeepsItsBytes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("applicator");
        QTest::addColumn<QByteArray>("saved");
        // What the user hears after the file's name, "" for nothing.
        QTest::addColumn<QString>("notice");
        const QString savedSo =
            QStringLiteral(" Identity files are Windows-1252 (\"ANSI\") text: the next save of the identity (also the "
                           "one when the report year changes or the program ends) writes it so.");
        const QByteArray josesPest("JOS\xC9\x92S PEST|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                                   "AMANH\xC3\x94 SILVA|E@X.COM|ENDOFIDENTITY|\r\n");
        QTest::newRow("Windows-1252") << josesPest << QStringLiteral("JOS\u00C9\u2019S PEST")
                                      << QStringLiteral("AMANH\u00C3\u201D SILVA") << josesPest << QString();
        // Neither can be typed, but what the file holds stays in it.
        const QByteArray unusual("ACME\tLAWN\x7F\x81\x8D\x8F\x90\x9D|12345|C1234567|R12345|555\t1234|N|||||"
                                 "12345R12345C1234567|AL\x81 ROE|E@X.COM|ENDOFIDENTITY|\r\n");
        QTest::newRow("tab, DEL and the undefined bytes")
            << unusual << QStringLiteral("ACME\tLAWN\u007F\u0081\u008D\u008F\u0090\u009D")
            << QStringLiteral("AL\u0081 ROE") << unusual << QString();
        QTest::newRow("UTF-8")
            << QByteArray("CAF\xC3\x89 \xC3\x9ANO|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "JOS\xE2\x80\x99S SILVA|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("CAF\u00C9 \u00DANO") << QStringLiteral("JOS\u2019S SILVA")
            << QByteArray("CAF\xC9 \xDANO|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "JOS\x92S SILVA|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("It is UTF-8 (Unicode) text and was read as such: line 1 reads \"CAF\u00C9 \u00DANO\", "
                              "which as Windows-1252 text would be \"CAF\u00C3\u2030 \u00C3\u0161NO\".") +
                   savedSo;
        // Names of Spanish, German and Nordic letters alone: UTF-8.
        QTest::newRow("MU\u00D1OZ, J\u00D6RG")
            << QByteArray("MU\xC3\x91OZ LAWN|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "J\xC3\x96RG \xC3\x85STR\xC3\x96M|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("MU\u00D1OZ LAWN") << QStringLiteral("J\u00D6RG \u00C5STR\u00D6M")
            << QByteArray("MU\xD1OZ LAWN|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "J\xD6RG \xC5STR\xD6M|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("It is UTF-8 (Unicode) text and was read as such: line 1 reads \"MU\u00D1OZ LAWN\", "
                              "which as Windows-1252 text would be \"MU\u00C3\u2018OZ LAWN\".") +
                   savedSo;
        // The encoding is decided on what the identity keeps: a byte in a
        // field or line it drops never makes a UTF-8 file Windows-1252 (the
        // next save drops that byte, and the one after reads UTF-8), and a
        // double quote, which a read drops, never breaks a sequence.
        const QString cafe = QStringLiteral("It is UTF-8 (Unicode) text and was read as such: line 1 reads "
                                            "\"CAF\u00C9\", which as Windows-1252 text would be \"CAF\u00C3\u2030\".") +
                             savedSo;
        QTest::newRow("UTF-8 with Windows-1252 where nothing is kept")
            << QByteArray("CAF\xC3\x89|12345|C1234567|R12345|5551234567|N|\xE9|||\xE9|x\xE9|AL ROE|E@X.COM|"
                          "ENDOFIDENTITY|\xE9|\r\n\xE9\r\n")
            << QStringLiteral("CAF\u00C9") << QStringLiteral("AL ROE")
            << QByteArray("CAF\xC9|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|AL ROE|E@X.COM|"
                          "ENDOFIDENTITY|\r\n")
            << cafe;
        QTest::newRow("a double quote inside a sequence")
            << QByteArray("CAF\xC3\"\x89|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|AL ROE|E@X.COM|"
                          "ENDOFIDENTITY|\r\n")
            << QStringLiteral("CAF\u00C9") << QStringLiteral("AL ROE")
            << QByteArray("CAF\xC9|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|AL ROE|E@X.COM|"
                          "ENDOFIDENTITY|\r\n")
            << cafe;
        // A capital before a no-break space, as a paste leaves it, could be
        // either: alone, it is a letter of UTF-8, and the user hears so.
        QTest::newRow("capitals before a no-break space")
            << QByteArray("IRM\xC3\xA0 P\xC5\xA0|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "\xC2\xA0"
                          "AMANH\xC3\xA0|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("IRM\u00E0 P\u0160") << QStringLiteral("\u00A0AMANH\u00E0")
            << QByteArray("IRM\xE0 P\x8A|12345|C1234567|R12345|5551234567|N|||||12345R12345C1234567|"
                          "\xA0"
                          "AMANH\xE0|E@X.COM|ENDOFIDENTITY|\r\n")
            << QStringLiteral("It is UTF-8 (Unicode) text and was read as such: line 1 reads \"IRM\u00E0 P\u0160\", "
                              "which as Windows-1252 text would be \"IRM\u00C3\u00A0 P\u00C5\u00A0\".") +
                   savedSo;
    }
    void identityKeepsItsBytes() {
        QFETCH(QByteArray, file);
        QFETCH(QString, business);
        QFETCH(QString, applicator);
        QFETCH(QByteArray, saved);
        QFETCH(QString, notice);
        ZelReport& report = Globals::ZelReport();
        IdentityPtr identity = working();
        QVERIFY(identity->TakeReadNotice().isEmpty());
        const QString folder = QFileInfo(report.ReportPath()).dir().filePath(QStringLiteral("ZOV2021"));
        const QString path = QDir(folder).filePath(QStringLiteral("identity.txt"));
        QDir().mkpath(folder);
        const auto cleanUp = qScopeGuard([&] {
            report.ChangeReportYear(2024);
            QDir(folder).removeRecursively();
        });
        writeFile(path, file);
        report.ChangeReportYear(2021);
        QCOMPARE(identity->BusinessName(), business);
        QCOMPARE(identity->ApplicatorName(), applicator);
        const QString told = identity->TakeReadNotice();
        QVERIFY(identity->TakeReadNotice().isEmpty());
        QCOMPARE(told, notice.isEmpty() ? notice
                                        : QStringLiteral("The identity file ") + QDir::toNativeSeparators(path) +
                                              QStringLiteral(":\r\n") + notice);
        // At exit, then at a year change.
        identity->Save();
        QCOMPARE(readFile(path), saved);
        report.ChangeReportYear(2024);
        QCOMPARE(readFile(path), saved);
    }

    // Whatever a read takes, a save writes so that a read gives it back, or
    // the save is refused, naming why, and the file stays as it was: a
    // business name that would start the file with the mark of UTF-8 (a read
    // drops it) or of UTF-16 (a read refuses the file), a line longer than a
    // read takes (the three numbers are written twice), text whose
    // Windows-1252 bytes a read would take for UTF-8.
    void savedIdentityReadsBack_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal");
        const QByteArray rest("|12345|C1234567|R12345|5551234567|N|||||x|AL ROE|E@X.COM|ENDOFIDENTITY|\r\n");
        QTest::newRow("plain") << "ACME" + rest << QString();
        QTest::newRow("\u00FF\u00FE after a mark") << "\xEF\xBB\xBF\xFF\xFE"
                                                      "ACME" +
                                                          rest
                                                   << QStringLiteral("Business Name begins with \"\u00FF\u00FE\"");
        QTest::newRow("\u00FE\u00FF after an empty line")
            << "\r\n\xFE\xFF"
               "ACME" +
                   rest
            << QStringLiteral("Business Name begins with \"\u00FE\u00FF\"");
        QTest::newRow("\u00EF\u00BB\u00BF after an empty line")
            << "\r\n\xEF\xBB\xBF"
               "ACME" +
                   rest
            << QStringLiteral("Business Name begins with \"\u00EF\u00BB\u00BF\"");
        QTest::newRow("UTF-16 without a mark after empty lines")
            << QByteArray(600, '\n') + QByteArray("A\0", 2).repeated(300) + rest
            << QStringLiteral("marks it as UTF-16 text");
        QTest::newRow("a registration number of 33,000 characters")
            << "ACME|" + QByteArray(33000, '1') + "|C1234567|R12345|5551234567|N|||||x|AL ROE|E@X.COM|ENDOFIDENTITY|"
            << QStringLiteral("characters long, and a read takes no line longer than 65536");
        QTest::newRow("UTF-8 of Windows-1252 that forms UTF-8")
            << "CAF\xC3\x83\xC2\xA9" + rest << QStringLiteral("Business Name holds \"CAF\u00C3\u00A9\"");
        QTest::newRow("a short line") << QByteArray("CAF\xC3\x89|12345") << QString();
        // Read as what it means, a letter the code page lacks cannot be
        // saved: the save names it and keeps the file.
        QTest::newRow("a letter Windows-1252 lacks")
            << "\xC5\x81UKASZ LAWN" + rest
            << QStringLiteral("Business Name holds the character \"\u0141\" (U+0141), which the file cannot hold");
    }
    void savedIdentityReadsBack() {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("identity.txt"));
        writeFile(path, file);
        IdentityPtr identity = working();
        QVERIFY(identity->Read(dir.path()));
        const QString before = identity->GetPropertyValue(idAll);
        if (refusal.isEmpty()) {
            identity->Save(dir.path());
        } else {
            const ErrorInfo e = raisedBy([&] { identity->Save(dir.path()); });
            QVERIFY2(e.Description().startsWith(QLatin1String("The identity was not saved. ")) &&
                         e.Description().contains(refusal),
                     qPrintable(e.Description()));
            QCOMPARE(readFile(path), file);
            return;
        }
        identity->SetPropertyValue(idAll, QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|ENDOFIDENTITY|"));
        QVERIFY(identity->Read(dir.path()));
        QCOMPARE(identity->GetPropertyValue(idAll), before);
    }

    // Such a value is refused as it is entered, naming why.
    void valuesThatWouldNotReadBackAreRefused_data() {
        QTest::addColumn<int>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("\u00FF\u00FE") << int(idBusinessName)
                                      << QStringLiteral("\u00FF\u00FE"
                                                        "ACME")
                                      << QStringLiteral("Business Name begins with \"\u00FF\u00FE\"");
        QTest::newRow("\u00FE\u00FF") << int(idBusinessName)
                                      << QStringLiteral("\u00FE\u00FF"
                                                        "ACME")
                                      << QStringLiteral("Business Name begins with \"\u00FE\u00FF\"");
        QTest::newRow("\u00EF\u00BB\u00BF") << int(idBusinessName)
                                            << QStringLiteral("\u00EF\u00BB\u00BF"
                                                              "ACME")
                                            << QStringLiteral("Business Name begins with \"\u00EF\u00BB\u00BF\"");
        QTest::newRow("\u00C3\u00A9") << int(idContactName) << QStringLiteral("Jos\u00C3\u00A9 Silva")
                                      << QStringLiteral("holds \"Jos\u00C3\u00A9 Silva\"");
        QTest::newRow("JOS\u00C3\u00A9 LUIS") << int(idBusinessName) << QStringLiteral("JOS\u00C3\u00A9 LUIS")
                                              << QStringLiteral("give back as \"JOS\u00E9 LUIS\"");
        QTest::newRow("MU\u00C3\u2018OZ") << int(idApplicatorName) << QStringLiteral("ANA MU\u00C3\u2018OZ")
                                          << QStringLiteral("give back as \"ANA MU\u00D1OZ\"");
    }
    void valuesThatWouldNotReadBackAreRefused() {
        QFETCH(int, property);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        IdentityPtr identity = working();
        fillValid(*identity);
        const QString before = identity->GetPropertyValue(property);
        const ErrorInfo e = raisedBy([&] { identity->SetPropertyValue(property, value); });
        QVERIFY2(e.Description().contains(refusal), qPrintable(e.Description()));
        QCOMPARE(identity->GetPropertyValue(property), before);
        // Typed or pasted into a box, it is refused as it comes, not at the
        // save of the identity (at exit, where the session's edits would go).
        const ErrorInfo typed = raisedBy([&] { identity->TakeEnteredValue(property, value); });
        QVERIFY2(typed.Description().contains(refusal), qPrintable(typed.Description()));
        QCOMPARE(identity->GetPropertyValue(property), before);
        // Anywhere but at the start, the marks are text like any other.
        if (refusal.contains(u"begins with")) identity->SetPropertyValue(property, QStringLiteral("A") + value);
    }

    void cloneNeverWrites() {
        QTemporaryDir dir;
        working()->Clone()->Save(dir.path());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void failedSaveKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("identity.txt"));
        writeFile(path, "old|line|\r\n");
        IdentityPtr identity = working();
        // A line read from elsewhere may hold text the file's code page lacks.
        identity->SetPropertyValue(idAll, QStringLiteral("Ω 中|1|2|3|4|5|"));
        const ErrorInfo e = raisedBy([&] { identity->Save(dir.path()); });
        QVERIFY(e.Number() != 0);
        QVERIFY2(e.Source().startsWith(QLatin1String("Vezedad::Identity.Save\r\n-->")), qPrintable(e.Source()));
        QCOMPARE(readFile(path), QByteArray("old|line|\r\n"));

        fillExample(*identity);
        const ErrorInfo missing = raisedBy([&] { identity->Save(dir.filePath(QStringLiteral("no/such"))); });
        QCOMPARE(missing.Number(), 70);
        QCOMPARE(missing.Description(), QStringLiteral("Path not found: ") + dir.filePath(QStringLiteral("no/such")) +
                                            QStringLiteral(" (No such file or directory); nothing was saved."));
    }

    void serializedElement() {
        IdentityPtr identity = working();
        fillValid(*identity);
        identity->SetPropertyValue(
            idAll,
            QStringLiteral("Green & Sons <Lawn>|12345|A1234567|R12345||Jane Doe|||||x|John Roe|jane@example.com|"));
        const QDomElement element = identity->Serialize();
        QVERIFY(element.parentNode().isNull());
        QString text;
        QTextStream stream(&text);
        element.save(stream, -1);
        QCOMPARE(text, QStringLiteral(
                           "<Identity><BusinessName>Green &amp; Sons &lt;Lawn></BusinessName>"
                           "<BusRegNumber>12345</BusRegNumber><SalesPermitNumber>R12345</SalesPermitNumber>"
                           "<CertificationId>A1234567</CertificationId><ApplicatorName>John Roe</ApplicatorName>"
                           "<ContactName>Jane Doe</ContactName><Email>jane@example.com</Email><Phone/></Identity>"));
    }

    void yearFoldersKeepTheIdentity() {
        ZelReport& report = Globals::ZelReport();
        IdentityPtr identity = working();
        fillExample(*identity);
        report.ChangeReportYear(2023); // saves into 2024's folder, copies into 2023's
        const QString folder2024 = QFileInfo(report.ReportPath()).dir().filePath(QStringLiteral("ZOV2024"));
        QCOMPARE(readFile(QDir(folder2024).filePath(QStringLiteral("identity.txt"))),
                 (kExampleLine + QStringLiteral("\r\n")).toLatin1());
        QCOMPARE(readFile(QDir(report.ReportPath()).filePath(QStringLiteral("identity.txt"))),
                 (kExampleLine + QStringLiteral("\r\n")).toLatin1());

        // A year folder with its own file loads that identity.
        const QString folder2022 = QFileInfo(report.ReportPath()).dir().filePath(QStringLiteral("ZOV2022"));
        QDir().mkpath(folder2022);
        writeFile(QDir(folder2022).filePath(QStringLiteral("identity.txt")), "Other|||||||||||||ENDOFIDENTITY|\r\n");
        report.ChangeReportYear(2022);
        QCOMPARE(identity->BusinessName(), QStringLiteral("Other"));
        QCOMPARE(report.Identity(), identity);
        report.ChangeReportYear(2024);
    }
};

QTEST_GUILESS_MAIN(tst_identity)
#include "tst_identity.moc"
