// The names of the corpus (support/NameCorpus.h), written into the files a
// user has in every way tools write text: Windows-1252 where the code page
// holds them, UTF-8 with and without its mark, UTF-16 in both byte orders
// with and without a mark, and Windows-1252 files with lines of UTF-8 among
// them. Every reader (the identity, the product list, the applicator list,
// the four report forms, the validator) gives each name exactly as the
// corpus has it (a form in capitals, as it keeps its records), or tells the
// user of its line; what it read, a save writes so that a read gives it
// back, or the save is refused with a message and the file stays as it was.
// The text expected is the corpus's own, written by the test's own
// encoders: never what the program's decoder makes of the bytes.
#include "FormTest.h"
#include "support/NameCorpus.h"

#include "applicators/ApplicatorList.h"
#include "forms/Form25.h"
#include "forms/Form26.h"
#include "forms/Form26A.h"
#include "forms/Form27.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/ValidationTypes.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace FormTest;
using NameCorpus::Writing;

namespace {

// A file of one line per name of the corpus, each made by line from the
// name's number (from 0) and the name. Written whole in one way, or
// (mixed) in Windows-1252 with every seventh line, and every line the code
// page cannot hold, in UTF-8. Windows-1252 alone leaves out the names it
// cannot hold: names holds, line by line, the corpus number of each name.
struct File {
    QByteArray bytes;
    QList<int> names;
};
File fileOf(const std::function<QString(int, const QString&)>& line, Writing how, bool mixed) {
    File file;
    QString text;
    const QStringList& corpus = NameCorpus::names();
    for (int i = 0; i < corpus.size(); ++i) {
        const QString record = line(i, corpus[i]) + QStringLiteral("\r\n");
        if (mixed) {
            const std::optional<QByteArray> single = NameCorpus::windows1252(record);
            file.bytes += single && i % 7 != 3 ? *single : NameCorpus::utf8(record);
        } else if (how == Writing::Windows1252 && !NameCorpus::windows1252(record)) {
            continue;
        }
        text += record;
        file.names << i;
    }
    if (!mixed) file.bytes = *NameCorpus::written(text, how);
    return file;
}

// A Form 26A record of one applicator per name, first and last name alike,
// under certification ids that begin with letter.
std::function<QString(int, const QString&)> applicator(QChar letter) {
    return [letter](int i, const QString& name) {
        return QStringLiteral("0|%1%2|12345|").arg(letter).arg(1000000 + i) + name + QLatin1Char('|') + name +
               QLatin1Char('|');
    };
}

// The ways to write a file of many lines, as data rows.
void writingRows() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("mixed");
    for (Writing how : NameCorpus::writings()) QTest::newRow(qPrintable(NameCorpus::nameOf(how))) << int(how) << false;
    QTest::newRow("Windows-1252 with lines of UTF-8") << int(Writing::Windows1252) << true;
}

// Whether the user was told of line (from 1), meant as name: the notice
// holds the name as it is meant, or names the line, or counts it among the
// lines it names the first few of.
bool toldOf(const QString& notice, qint64 line, const QString& name) {
    if (notice.isEmpty()) return false;
    if (notice.contains(name)) return true;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto match = number.globalMatch(notice); match.hasNext();)
        if (match.next().captured().toLongLong() == line) return true;
    return notice.contains(QStringLiteral("among them"));
}

// Every box shown, answered as a user who wants the file read would: No to
// checking before a save, Abort to a read that failed, OK to the rest.
class Boxes {
public:
    Boxes() {
        Vezedad::Ui::setMessageBoxHandler([this](const Vezedad::Ui::MessageBoxCall& call) {
            calls << call;
            if ((call.buttons & 7) == Vezedad::Ui::vbAbortRetryIgnore) return qint32(Vezedad::Ui::vbAbort);
            if (call.title == QLatin1String("Validate Date?")) return qint32(Vezedad::Ui::vbNo);
            return qint32(Vezedad::Ui::vbOK);
        });
    }
    // What a load told of the file, before its verdict.
    QString notice() const {
        for (const auto& call : calls)
            if (call.title == QLatin1String("Opening Data File")) return call.prompt;
        return QString();
    }
    QString all() const {
        QStringList texts;
        for (const auto& call : calls) texts << call.title + QStringLiteral(": ") + call.prompt;
        return texts.join(QStringLiteral("\n"));
    }
    QList<Vezedad::Ui::MessageBoxCall> calls;
};

QString listPath() {
    return Vezedad::Globals::FSO().BuildPath(Vezedad::Globals::Configuration().ResourcePath(),
                                             QStringLiteral("EpaList.txt"));
}

// What a report form read: the texts of its name columns, row by row.
QStringList namesShown(Dazozuvi::ReportForm& form, const QList<int>& columns) {
    QStringList shown;
    for (int row = 1; row <= form.Grid().lastDataRow(); ++row)
        for (int col : columns) shown << form.Grid().text(col, row);
    return shown;
}

// Opens path in a form of type F, hands back its name columns as read and
// the boxes shown; then, where save, saves it over itself. A file the form
// refuses opens no window.
template <class F>
QStringList openForm(const QString& path, const QList<int>& columns, Boxes*& boxes, bool save, bool opens) {
    QStringList shown;
    UiScript ui;
    boxes = new Boxes;
    if (!opens) {
        FormTest::showForm<F>(ui, path, {});
        return shown;
    }
    FormTest::showForm<F>(ui, path, [&](F& form) {
        shown = namesShown(form, columns);
        if (save) trigger(form, QStringLiteral("mnuFileSave"));
        form.GridController()->setIsDirty(false);
    });
    return shown;
}

} // namespace

class tst_encodings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(NameCorpus::names().size() >= 200); }

    // The corpus is what it says: each name written and read back by the
    // test's own encoders, and a good many of them beyond Windows-1252.
    void theCorpusIsItsOwn() {
        int beyond = 0;
        for (const QString& name : NameCorpus::names()) {
            if (!NameCorpus::windows1252(name)) ++beyond;
            QCOMPARE(QString::fromUtf8(NameCorpus::utf8(name)), name);
        }
        QVERIFY(beyond >= 40);
    }

    // The identity file, one name in its business and applicator names.
    void identity_data() {
        QTest::addColumn<int>("how");
        for (Writing how : NameCorpus::writings()) QTest::newRow(qPrintable(NameCorpus::nameOf(how))) << int(how);
    }
    void identity() {
        QFETCH(int, how);
        const Writing writing = Writing(how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("identity.txt"));
        Vezedad::IdentityPtr identity = Vezedad::Globals::ZelReport().Identity();
        const QString other = QStringLiteral("z|z|z|z|z|z|||||zzz|z|z|ENDOFIDENTITY|");
        QStringList failures;
        for (const QString& name : NameCorpus::names()) {
            const std::optional<QByteArray> bytes = NameCorpus::written(
                name + QStringLiteral("|12345|C1234567|R12345|5551234567|Jo Roe|||||12345R12345C1234567|") + name +
                    QStringLiteral("|e@x.com|ENDOFIDENTITY|\r\n"),
                writing);
            if (!bytes) continue;
            TestSupport::writeFile(path, *bytes);
            identity->SetPropertyValue(Vezedad::idAll, other);
            UiScript ui;
            const bool read = identity->Read(dir.path());
            const QString notice = identity->TakeReadNotice();
            if (NameCorpus::isUtf16(writing)) {
                if (read || !notice.contains(QStringLiteral("UTF-16")) || !notice.contains(path))
                    failures << name + QStringLiteral(": UTF-16 not told: ") + notice;
                continue;
            }
            if (!read) {
                failures << name + QStringLiteral(": not read");
                continue;
            }
            const QStringList values{identity->BusinessName(), identity->ApplicatorName()};
            for (const QString& value : values)
                if (value != name && !toldOf(notice, 1, name))
                    failures << name + QStringLiteral(": read as ") + value + QStringLiteral(" without a word");
            try {
                identity->Save(dir.path());
            } catch (const Vezedad::ErrorInfo& e) {
                if (!e.Description().startsWith(QLatin1String("The identity was not saved. ")) ||
                    TestSupport::readFile(path) != *bytes)
                    failures << name + QStringLiteral(": a save failed otherwise: ") + e.Description();
                continue;
            }
            identity->SetPropertyValue(Vezedad::idAll, other);
            identity->Read(dir.path());
            (void)identity->TakeReadNotice();
            if (QStringList{identity->BusinessName(), identity->ApplicatorName()} != values)
                failures << name + QStringLiteral(": saved, it reads back as ") + identity->BusinessName();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // The product list: one product per name, under numbers of its own.
    void productList_data() { writingRows(); }
    void productList() {
        QFETCH(int, how);
        QFETCH(bool, mixed);
        const Writing writing = Writing(how);
        TestSupport::clearSettings();
        QDir().mkpath(Vezedad::Globals::Configuration().ResourcePath());
        const File file = fileOf([](int i, const QString& name) { return QStringLiteral("100-%1|").arg(i + 1) + name; },
                                 writing, mixed);
        TestSupport::writeFile(listPath(), file.bytes);
        UiScript ui;
        ZozedizIZ::EpaDataList& list = ZozedizIZ::Globals::EpaList();
        list.Read();
        const QString notice = list.TakeReadNotice();
        if (NameCorpus::isUtf16(writing)) {
            QVERIFY(list.ReadFailed());
            QVERIFY2(notice.contains(QStringLiteral("UTF-16")), qPrintable(notice));
            return;
        }
        QHash<QString, QString> read;
        for (const ZozedizIZ::EpaDataItemPtr& item : list) read.insert(item->EpaRegNumber(), item->ProductName());
        QCOMPARE(read.size(), file.names.size());
        QStringList failures;
        for (qsizetype line = 0; line < file.names.size(); ++line) {
            const int i = file.names[line];
            const QString name = NameCorpus::names()[i], got = read.value(QStringLiteral("100-%1").arg(i + 1));
            if (got != name && !toldOf(notice, line + 1, name))
                failures << name + QStringLiteral(": read as ") + got + QStringLiteral(" without a word");
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n') + QStringLiteral("\n") + notice));
        list.setIsDirty(true);
        try {
            list.Save();
        } catch (const Vezedad::ErrorInfo& e) {
            // A name the code page cannot hold stops the save, named.
            QVERIFY2(e.Description().contains(QStringLiteral("The name of product ")), qPrintable(e.Description()));
            QCOMPARE(TestSupport::readFile(listPath()), file.bytes);
            return;
        }
        list.Read();
        QHash<QString, QString> again;
        for (const ZozedizIZ::EpaDataItemPtr& item : list) again.insert(item->EpaRegNumber(), item->ProductName());
        QCOMPARE(again, read);
        ZozedizIZ::Globals::Release();
    }

    // The applicator list, one applicator per name, as Form 26A and the
    // applicator registry read it: what it tells is given to its caller.
    void applicatorList_data() { writingRows(); }
    void applicatorList() {
        QFETCH(int, how);
        QFETCH(bool, mixed);
        const Writing writing = Writing(how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("A1234500.txt"));
        const File file = fileOf(applicator(u'C'), writing, mixed);
        TestSupport::writeFile(path, file.bytes);
        UiScript ui;
        Boxes boxes;
        QStringList read;
        QString notice;
        Dazozuvi::ApplicatorList::ReadLines(
            path,
            [&](const Dazozuvi::ApplicatorFields& fields, qint64) {
                read << fields.texts[2].toString() << fields.texts[3].toString();
            },
            &notice);
        if (NameCorpus::isUtf16(writing)) {
            QVERIFY(read.isEmpty());
            QVERIFY2(boxes.all().contains(QStringLiteral("UTF-16")), qPrintable(boxes.all()));
            return;
        }
        QVERIFY2(boxes.calls.isEmpty(), qPrintable(boxes.all()));
        QCOMPARE(read.size(), 2 * file.names.size());
        QStringList failures;
        for (qsizetype line = 0; line < file.names.size(); ++line) {
            const QString name = NameCorpus::names()[file.names[line]];
            for (int k = 0; k < 2; ++k)
                if (read[2 * line + k] != name && !toldOf(notice, line + 1, name))
                    failures << name + QStringLiteral(": read as ") + read[2 * line + k] +
                                    QStringLiteral(" without a word");
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n') + QStringLiteral("\n") + notice));
    }

    // Each report form, its records holding the names in a column of text.
    void forms_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("mixed");
        for (const QString& form : {QStringLiteral("Form 25"), QStringLiteral("Form 26"), QStringLiteral("Form 26A"),
                                    QStringLiteral("Form 27")}) {
            for (Writing how : NameCorpus::writings())
                QTest::newRow(qPrintable(form + QStringLiteral(", ") + NameCorpus::nameOf(how)))
                    << form << int(how) << false;
            QTest::newRow(qPrintable(form + QStringLiteral(", Windows-1252 with lines of UTF-8")))
                << form << int(Writing::Windows1252) << true;
        }
    }
    void forms() {
        QFETCH(QString, form);
        QFETCH(int, how);
        QFETCH(bool, mixed);
        const Writing writing = Writing(how);
        Folder folder;
        std::function<QString(int, const QString&)> line;
        QString fileName;
        QList<int> columns{2};
        if (form == QLatin1String("Form 25")) {
            fileName = QStringLiteral("MR1234500.txt");
            line = [](int, const QString& name) {
                return QStringLiteral("0|R12345|2345-2345-2345|") + name + QStringLiteral("|2|GL|24|X||");
            };
        } else if (form == QLatin1String("Form 26")) {
            fileName = QStringLiteral("PC123456700.txt");
            line = [](int, const QString& name) {
                return QStringLiteral("0|C1234567|12345|2345-2345-2345|") + name +
                       QStringLiteral("|2.5|OZ|09/09/2024||01|1 MAIN ST|ALBANY|12203|");
            };
        } else if (form == QLatin1String("Form 27")) {
            fileName = QStringLiteral("SR1234500.txt");
            line = [](int, const QString& name) {
                return QStringLiteral("0|R12345|2345-2345-2345|") + name +
                       QStringLiteral("|2.5|OZ|09/09/2024|01|1 MAIN ST|ALBANY|12203|");
            };
        } else {
            fileName = QStringLiteral("A1234500.txt");
            columns = {3, 4};
            line = applicator(u'C');
        }
        const File file = fileOf(line, writing, mixed);
        const QString path = folder.write(fileName, file.bytes);
        // A file in UTF-16 opens no form; Form 26A, a list, opens empty.
        const bool opens = !NameCorpus::isUtf16(writing) || form == QLatin1String("Form 26A");
        const auto open = [&](QStringList& shown, Boxes*& boxes, bool save) {
            if (form == QLatin1String("Form 25")) shown = openForm<Dazozuvi::Form25>(path, columns, boxes, save, opens);
            if (form == QLatin1String("Form 26")) shown = openForm<Dazozuvi::Form26>(path, columns, boxes, save, opens);
            if (form == QLatin1String("Form 26A"))
                shown = openForm<Dazozuvi::Form26A>(path, columns, boxes, save, opens);
            if (form == QLatin1String("Form 27")) shown = openForm<Dazozuvi::Form27>(path, columns, boxes, save, opens);
        };
        QStringList shown;
        Boxes* boxes = nullptr;
        open(shown, boxes, !NameCorpus::isUtf16(writing));
        const std::unique_ptr<Boxes> first(boxes);
        if (NameCorpus::isUtf16(writing)) {
            QVERIFY(shown.isEmpty());
            QVERIFY2(first->all().contains(QStringLiteral("UTF-16")), qPrintable(first->all()));
            QCOMPARE(TestSupport::readFile(path), file.bytes);
            return;
        }
        QCOMPARE(shown.size(), columns.size() * file.names.size());
        const QString notice = first->notice();
        QStringList failures;
        for (qsizetype row = 0; row < file.names.size(); ++row) {
            const QString name = NameCorpus::names()[file.names[row]];
            for (qsizetype k = 0; k < columns.size(); ++k) {
                const QString got = shown[row * columns.size() + k];
                if (got != NameCorpus::upperInCodePage(name) && !toldOf(notice, row + 1, name))
                    failures << name + QStringLiteral(": shown as ") + got + QStringLiteral(" without a word");
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n') + QStringLiteral("\n") + notice));
        // The save: refused where a name holds a letter the code page lacks,
        // naming its row and column, the file as it was; else what it wrote
        // reads back as it was shown.
        QString refused;
        for (const auto& call : first->calls)
            if (call.prompt.startsWith(QLatin1String("Nothing was saved. "))) refused = call.prompt;
        if (!refused.isEmpty()) {
            QVERIFY2(refused.contains(QRegularExpression(QStringLiteral("Row \\d+, column \\d+ \\("))),
                     qPrintable(refused));
            QCOMPARE(TestSupport::readFile(path), file.bytes);
            return;
        }
        QStringList again;
        Boxes* second = nullptr;
        open(again, second, false);
        const std::unique_ptr<Boxes> secondBoxes(second);
        QCOMPARE(again, shown);
    }

    // The validator, on a Form 26A file whose records it keeps (each holds
    // a certification id it refuses): each record's text as the file means
    // it, or the file told as a whole.
    void validator_data() { writingRows(); }
    void validator() {
        QFETCH(int, how);
        QFETCH(bool, mixed);
        const Writing writing = Writing(how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("A1.txt"));
        const File file = fileOf(applicator(u'X'), writing, mixed);
        TestSupport::writeFile(path, file.bytes);
        const Vezedad::FileValidationResultPtr result =
            Vezedad::Globals::Validator().ValidateFile(path, Vezedad::zfotForm26A, 0);
        const Vezedad::RecordValidationResultPtr whole = result->Exists(-1) ? result->Item(-1) : nullptr;
        const bool fileTold = whole && whole->Exists(Vezedad::zrfFileName);
        if (NameCorpus::isUtf16(writing)) {
            QVERIFY(fileTold);
            QVERIFY2(whole->Item(Vezedad::zrfFileName)->Message().contains(QStringLiteral("UTF-16")),
                     qPrintable(whole->Item(Vezedad::zrfFileName)->Message()));
            return;
        }
        QCOMPARE(result->RecordCount(), file.names.size());
        QStringList failures;
        for (qsizetype line = 0; line < file.names.size(); ++line) {
            const QString name = NameCorpus::names()[file.names[line]];
            const QString contents = result->Item(qint32(line + 1))->RecordContents();
            if (!contents.contains(name) && !fileTold)
                failures << name + QStringLiteral(": its record reads ") + contents + QStringLiteral(" without a word");
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }
};

QTEST_MAIN(tst_encodings)
#include "tst_encodings.moc"
