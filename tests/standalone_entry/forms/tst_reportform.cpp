#include "FormTest.h"
#include "support/AllocationFailure.h"

#include "forms/Form25.h"
#include "forms/Form26.h"
#include "forms/Form26A.h"
#include "forms/Form27.h"
#include "forms/Forms.h"
#include "grid/GridDelegate.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/validation/ValidationTypes.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

using Dazozuvi::Form25;
using Dazozuvi::ReportForm;
using namespace FormTest;

namespace {

const QString kRow1 = QStringLiteral("2345-2345-2345|NAME FROM LABEL|2|GL|24");
const QString kRow2 = QStringLiteral("100-200|ROUNDUP|1.5|OZ|3");

// A form with a check box for its switch and a county column between a
// product and an address, as the application and private-sales forms have.
class CountyForm : public ReportForm {
public:
    CountyForm() : ReportForm(params()) {}
    static Dazozuvi::ReportFormSpec params() {
        Dazozuvi::ReportFormSpec s;
        s.formType = Vezedad::zfotForm27;
        s.name = QStringLiteral("CountyForm");
        s.caption = QStringLiteral("County form");
        s.activity.kind = Dazozuvi::NoActivitySpec::CheckBox;
        s.activity.control = QStringLiteral("chkNoSales");
        s.activity.captions = {QStringLiteral("&No Sales")};
        s.activity.editRefusal = QStringLiteral("No sales.");
        s.duplicateRows = false;
        s.productList = false;
        s.columns = {Dazozuvi::GridColumn{QStringLiteral("EPA Reg Number"), 20, {}},
                     Dazozuvi::GridColumn{QStringLiteral("Product Name"), 20, {}},
                     Dazozuvi::GridColumn{QStringLiteral("County"), 6, Dazozuvi::CellType::digits(2)},
                     Dazozuvi::GridColumn{QStringLiteral("Address"), 20, {}}};
        s.fields = {Vezedad::zrfEPANumber, Vezedad::zrfProductName, Vezedad::zrfCounty, Vezedad::zrfAddress};
        s.validatedColumns = 4;
        s.countyColumn = 3;
        s.leadingFields = 2;
        return s;
    }

protected:
    void WriteRecords(Vezedad::ReportFile::RecordWriter& file) override {
        WriteDataRecords(file, {QStringLiteral("0"), QStringLiteral("R12345")}, {}, 4);
    }
};

// Shows a new form of type F for the filer, hands it to action and closes it.
template <class F> void withForm(UiScript& ui, const std::function<void(F&)>& action) {
    showForm<F>(ui, QString(), action, Vezedad::Globals::ZelReport().Identity());
}

// The four report forms as the tests of what they share see them: a new
// report for the filer, shown, and what a user puts into it.
struct FormCase {
    QString name; // the form's object name, "Form25"
    std::function<void(UiScript&, const std::function<void(ReportForm&)>&)> open;
    // Sets the no-activity switch as a user does: off, or on (Form 25: the
    // option of that index); empty for the list, which has no switch.
    std::function<void(ReportForm&, int)> activity;
    QString first, last; // two rows of data
    QString lastShows;   // what a printout of the last row shows
    QString record;      // the record the first row makes
    QString fileName;    // a name of its report file
};

template <class F> auto opener() {
    return [](UiScript& ui, const std::function<void(ReportForm&)>& action) {
        withForm<F>(ui, [&action](F& form) { action(form); });
    };
}

// A switch that is a check box: ticked is no activity.
auto checkBox(const char* name) {
    return [name](ReportForm& form, int on) {
        auto* box = child<QCheckBox>(form, QLatin1String(name));
        if (box->isChecked() == (on != 0)) click(box);
    };
}

// The form of that name; its dates lie in the report year, so that a check
// finds nothing to say of them.
FormCase formCase(const QString& name) {
    const QString year = QString::number(Vezedad::Globals::ZelReport().ReportYear());
    const QString app1 =
        QStringLiteral("100-200|ROUNDUP|2.5|GL|06/15/%1||01|1 MAIN ST|ALBANY|12207|2 OZ PER GAL|SPRAY|WEEDS|LAWN")
            .arg(year);
    const QString app2 =
        QStringLiteral("2345-2345-2345|NAME FROM LABEL|10|LB|07/01/%1|07/02/%1|58|2 PARK AVE|BRONX|10451||||TURF")
            .arg(year);
    const QString sale1 = QStringLiteral("100-200|ROUNDUP|2.5|GL|06/15/%1|01|1 MAIN ST|ALBANY|12207").arg(year);
    const QString sale2 =
        QStringLiteral("2345-2345-2345|NAME FROM LABEL|10|LB|07/01/%1|58|2 PARK AVE|BRONX|10451").arg(year);
    const QList<FormCase> cases{
        {QStringLiteral("Form25"), opener<Form25>(),
         [](ReportForm& form, int option) {
             click(child<QRadioButton>(form, QStringLiteral("optSalesType(%1)").arg(option)));
         },
         kRow1, kRow2, QStringLiteral("ROUNDUP"), QStringLiteral("0|R12345|") + kRow1 + QStringLiteral("|X||"),
         QStringLiteral("MR1234500.txt")},
        {QStringLiteral("Form26"), opener<Dazozuvi::Form26>(), checkBox("chkNoApps"), app2, app1,
         QStringLiteral("ROUNDUP"), QStringLiteral("0|C1234567|12345|") + app2 + u'|',
         QStringLiteral("PC123456700.txt")},
        {QStringLiteral("Form27"), opener<Dazozuvi::Form27>(), checkBox("chkNoSales"), sale2, sale1,
         QStringLiteral("ROUNDUP"), QStringLiteral("0|R12345|") + sale2 + u'|', QStringLiteral("SR1234500.txt")},
        {QStringLiteral("Form26A"),
         opener<Dazozuvi::Form26A>(),
         {},
         QStringLiteral("T3456789|12345|ANN|LEE|"),
         QStringLiteral("B2345678|12345|BO|RAY|1"),
         QStringLiteral("RAY"),
         QStringLiteral("0|T3456789|12345|ANN|LEE|"),
         QStringLiteral("A1234500.txt")},
    };
    for (const FormCase& c : cases)
        if (c.name == name) return c;
    qFatal("no form %s", qPrintable(name));
}

// A report folder whose filer may open every form: a seller with a permit
// and an applicator with a registration number.
class Filer : public Folder {
public:
    Filer() { YearFolder::setFiler(QStringLiteral("C1234567"), QStringLiteral("Al Roe"), QStringLiteral("12345")); }
};

// A Form 25 with resale selected and these rows, the cursor on (col, row).
void withSales(UiScript& ui, const QStringList& lines, const std::function<void(Form25&)>& action, int col = 2,
               int row = 1) {
    withForm<Form25>(ui, [&](Form25& form) {
        form.setActivity(Form25::Resale);
        setRows(form, lines);
        form.Grid().setFocus();
        form.Grid().setActiveCell(col, row);
        action(form);
    });
}

// The accessibility bus's name for a cell of a grid.
QString cellPath(Dazozuvi::ReportGrid& grid, int col, int row) {
    return TestSupport::AccessibleEvents::pathOf(
        QAccessible::queryAccessibleInterface(&grid)->tableInterface()->cellAt(row - 1, col - 1));
}

// Whether a screen reader heard events of that kind about path, each while
// path had the focus (the last focus event before it named path).
bool heardWhileFocused(TestSupport::AccessibleEvents& events, const QString& path, QAccessible::Event type) {
    QString focused;
    bool heard = false;
    for (const auto& event : events.all()) {
        if (event.type == QAccessible::Focus) focused = event.path;
        if (event.type != type || event.path != path) continue;
        if (focused != path) return false;
        heard = true;
    }
    return heard;
}

// A grid row (cells joined by "|") as a row of the clipboard.
QString tabbed(const QString& row) { return QString(row).replace(u'|', u'\t'); }

// Pastes in the open cell editor by its own context menu (as a right click
// on it opens it), choosing Paste by its key.
void pasteByEditorMenu(Dazozuvi::ReportGrid& grid) {
    QWidget* line = keyTarget(grid);
    const QPoint at(4, line->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
    QCoreApplication::sendEvent(line, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

} // namespace

class tst_reportform : public QObject {
    Q_OBJECT

private slots:
    // A form's column map and the validator's record layout describe the
    // same file: column by column, the field a grid column holds is the
    // field the validator reads at its place in the record.
    void columnMapsMatchTheValidator_data() {
        QTest::addColumn<QList<qint32>>("fields");
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<int>("leadingFields");
        // The record field each grid column is written to, from 0.
        QTest::addColumn<QList<int>>("recordFields");
        auto row = [](const char* name, const Dazozuvi::ReportFormSpec& form, const QList<int>& recordFields) {
            QTest::newRow(name) << form.fields << form.formType << form.leadingFields << recordFields;
        };
        row("Form 25", Dazozuvi::Form25::FormSpec(), {2, 3, 4, 5, 6});
        row("Form 26", Dazozuvi::Form26::FormSpec(), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        row("Form 27", Dazozuvi::Form27::FormSpec(), {2, 3, 4, 5, 6, 7, 8, 9, 10});
        // Form 26A writes its indicator from column 5 (Form26A::WriteRecords).
        row("Form 26A", Dazozuvi::Form26A::FormSpec(), {1, 2, 3, 4, 0});
    }
    void columnMapsMatchTheValidator() {
        QFETCH(QList<qint32>, fields);
        QFETCH(qint32, formType);
        QFETCH(int, leadingFields);
        QFETCH(QList<int>, recordFields);
        const Vezedad::RecordLayout& layout = Vezedad::Validator::Layout(formType);
        for (int c = 1; c <= recordFields.size(); ++c) {
            const int field = recordFields[c - 1];
            QVERIFY2(field < layout.Width(), qPrintable(QStringLiteral("column %1").arg(c)));
            QCOMPARE(fields.value(c - 1), layout.Fields[field]);
            if (formType != Vezedad::zfotForm26A) QCOMPARE(field, leadingFields + c - 1);
        }
        // Every other column lies beyond what the validator reads.
        for (int c = int(recordFields.size()) + 1; c <= fields.size(); ++c)
            QVERIFY(leadingFields + c - 1 >= layout.Width());
    }

    void init() { QGuiApplication::clipboard()->clear(); }

    // The menus as the forms share them, each form's help pages opening
    // their documentation; a form may leave items out.
    void menus_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<qint32>>("pages");
        const QStringList file{"mnuFile=&File",
                               "mnuFileSave=&Save",
                               "mnuFileSaveas=Save &As...",
                               "mnuFilePrint=&Print",
                               "mnuFilePrintSelection=Print S&election",
                               "mnuExit=&Close"};
        const QStringList edit{"mnuGrid=&Edit",
                               "mnuGridCut=Cu&t",
                               "mnuGridCopy=&Copy",
                               "mnuGridPasteOverwrite=&Paste",
                               "mnuGridPasteInsert=&Insert",
                               "mnuGridInsert=Insert &Rows",
                               "mnuGridDelete=&Delete Rows"};
        const QStringList products{"mnuGridDuplicate=D&uplicate Rows", "mnuProducts=&Product List",
                                   "mnuProductsEdit=&Edit List", "mnuProductsPick=Pick from &List"};
        const QStringList help{"mnuValidate=&Validate", "mnuHelp=&Help", "mnuHelpGuide=&User Guide"};
        const QList<qint32> pages{Vezedad::docUserGuideA, Vezedad::docUploadReport};
        const QList<qint32> withCounty = pages + QList<qint32>{Vezedad::docCountyPop};
        const QStringList county{"mnuHelpSubmit=How to &Submit Files To RUR",
                                 "mnuHelpCountyPopup=County Code &Popup Options Help"};
        QTest::newRow("Form 25") << "Form25"
                                 << file + edit + products + help +
                                        QStringList{"mnuHelpSubmit=How to &Submit Files to RUR"}
                                 << pages;
        QTest::newRow("Form 26") << "Form26" << file + edit + products + help + county << withCounty;
        QTest::newRow("Form 27") << "Form27" << file + edit + products + help + county << withCounty;
        QTest::newRow("Form 26A") << "Form26A"
                                  << file + edit + help + QStringList{"mnuHelpSubmit=How to &Submit Files to RUR"}
                                  << pages;
    }
    void menus() {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(QList<qint32>, pages);
        Filer folder;
        OpenedPages opened;
        UiScript ui;
        formCase(name).open(ui, [&](ReportForm& form) {
            QStringList shown;
            for (QAction* top : form.findChild<QMenuBar*>()->actions()) {
                shown << top->objectName() + QLatin1Char('=') + top->text();
                if (top->menu())
                    for (QAction* item : top->menu()->actions())
                        shown << item->objectName() + QLatin1Char('=') + item->text();
            }
            QCOMPARE(shown, items);
            for (QAction* item : child<QMenu>(form, "mnuHelp")->actions()) trigger(form, item->objectName());
        });
        QStringList expected;
        for (qint32 page : pages) expected << Vezedad::Globals::Documentation().GetUri(page, 1);
        QCOMPARE(opened.pages(), expected);
    }

    // Save As for a report whose folder was renamed since it was opened
    // starts in the year folder with the file's name alone: Save, as the
    // dialog opens, saves the report there.
    void saveAsWhenItsFolderIsGone() {
        Folder folder;
        const QString old = folder.file(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(old));
        const QByteArray record = "0|R12345|100-200|ROUNDUP|1.5|OZ|3|X||\r\n";
        TestSupport::writeFile(old + QStringLiteral("/MR1234500.txt"), record);
        const QString path = folder.file(QStringLiteral("MR1234500.txt"));
        UiScript ui;
        ui.expectBox(); // the verdict on the file
        const auto saveAs = [&](Form25& form) {
            QVERIFY(QDir().rename(old, folder.file(QStringLiteral("renamed"))));
            ui.expectBox(Vezedad::Ui::vbNo); // check it first?
            ui.expectRealDialog([](QDialog& dialog) {
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                const QString shown = name->text();
                if (shown != QStringLiteral("MR1234500.txt")) dialog.reject();
                QCOMPARE(shown, QStringLiteral("MR1234500.txt"));
                QTest::keyClick(name, Qt::Key_Return);
            });
            trigger(form, QStringLiteral("mnuFileSaveas"));
            QCOMPARE(form.FilePath(), path);
            QVERIFY(!form.IsDirty());
        };
        showForm<Form25>(ui, old + QStringLiteral("/MR1234500.txt"), saveAs, Vezedad::Globals::ZelReport().Identity());
        QCOMPARE(TestSupport::readFile(path), record);
    }

    // A plain Save of a report whose folder is gone says so first, naming
    // the folder, and the save dialog then offers no other report of that
    // name: typed in, Enter and Enter replace nothing.
    void saveWhenItsFolderIsGoneReplacesNothing() {
        Folder folder;
        const QString old = folder.file(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(old));
        TestSupport::writeFile(old + QStringLiteral("/MR1234500.txt"), "0|R12345|100-200|ROUNDUP|1.5|OZ|3|X||\r\n");
        const QByteArray another = "0|R12345|555-1|OTHER|2|OZ|4|X||\r\n";
        const QString other = folder.write(QStringLiteral("MR1234500.txt"), another);
        UiScript ui;
        ui.expectBox(); // the verdict on the file
        const auto save = [&](Form25& form) {
            form.Grid().setActiveCell(3, 1);
            type(form.Grid(), QStringLiteral("2"));
            press(form.Grid(), Qt::Key_Return);
            QVERIFY(form.IsDirty());
            QVERIFY(QDir().rename(old, folder.file(QStringLiteral("renamed"))));
            ui.expectBox(Vezedad::Ui::vbNo); // check it first?
            ui.expectBox();                  // the folder is gone
            ui.expectRealDialog([&](QDialog& dialog) {
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                const QString shown = name->text();
                if (!shown.isEmpty()) dialog.reject();
                QCOMPARE(shown, QString());
                QTest::keyClicks(name, QStringLiteral("MR1234500.txt"));
                ui.expectRealBox(); // replace it?
                QTest::keyClick(name, Qt::Key_Return);
                QVERIFY(dialog.isVisible());
                QTest::keyClick(name, Qt::Key_Escape);
            });
            trigger(form, QStringLiteral("mnuFileSave"));
            QVERIFY(form.IsDirty());
        };
        showForm<Form25>(ui, old + QStringLiteral("/MR1234500.txt"), save, Vezedad::Globals::ZelReport().Identity());
        QCOMPARE(TestSupport::readFile(other), another);
        QCOMPARE(ui.boxes().size(), 4);
        const QString notice = ui.boxes().at(2).prompt;
        QVERIFY2(notice.contains(QDir::toNativeSeparators(old)), qPrintable(notice));
        QCOMPARE(ui.boxes().at(3).prompt, QStringLiteral("MR1234500.txt already exists.\nDo you want to replace it?"));
    }

    // Save As onto a file that exists, answered Yes by its key: the report
    // is saved there and the form has the keys again, so that its menus
    // open by their Alt keys at once.
    void saveAsReplacingGivesTheKeysBack() {
        Folder folder;
        const QByteArray before = "0|R12345|555-1|OTHER|2|OZ|4|X||\r\n";
        const QString other = folder.write(QStringLiteral("MR9999900.txt"), before);
        UiScript ui;
        withForm<Form25>(ui, [&](Form25& form) {
            QCursor::setPos(form.screen()->geometry().bottomRight());
            ui.expectRealSaveOver(QStringLiteral("MR9999900.txt"));
            trigger(form, QStringLiteral("mnuFileSaveas"));
            QCOMPARE(form.FilePath(), other);
            QTRY_COMPARE(QApplication::activeWindow(), &form);
            QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("mnuFile"));
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        });
        QVERIFY(TestSupport::readFile(other) != before);
    }

    void savingBesideANameDifferingOnlyInCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::newRow("Form25: Save As") << QStringLiteral("Form25") << QStringLiteral("mnuFileSaveas");
        QTest::newRow("Form27: Save As") << QStringLiteral("Form27") << QStringLiteral("mnuFileSaveas");
        QTest::newRow("Form26: first Save") << QStringLiteral("Form26") << QStringLiteral("mnuFileSave");
        QTest::newRow("Form26A: first Save") << QStringLiteral("Form26A") << QStringLiteral("mnuFileSave");
    }

    // The upload does not tell names apart by letter case: a name chosen in
    // the save dialog beside a report whose name differs from it only in
    // case is asked about as the same name would be, No the default. No goes
    // back to the save dialog with the name typed; Yes saves the report in
    // that report's place, under its name, so that one report stays.
    void savingBesideANameDifferingOnlyInCase() {
        QFETCH(QString, name);
        QFETCH(QString, command);
        Filer folder;
        const FormCase c = formCase(name);
        const QByteArray before = "0|another report|\r\n";
        const QString existing = folder.write(c.fileName, before);
        QString twin = c.fileName.toLower();
        twin.replace(QStringLiteral(".txt"), QStringLiteral(".TXT"));
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            setRows(form, {c.first});
            form.GridController()->setIsDirty(true);
            ui.expectBox(Vezedad::Ui::vbNo); // validate first?
            ui.expectFile(folder.file(twin));
            ui.expectBox(Vezedad::Ui::vbNo); // replace it?
            ui.expectDialogCancel();
            trigger(form, command);
            QVERIFY(form.IsDirty());
            QCOMPARE(ui.dialogs().size(), 2);
            QCOMPARE(ui.dialogs().at(1).file.fileName, folder.file(twin));

            ui.expectBox(Vezedad::Ui::vbNo); // validate first?
            ui.expectFile(folder.file(twin));
            ui.expectBox(Vezedad::Ui::vbYes); // replace it?
            trigger(form, command);
            QVERIFY(!form.IsDirty());
            QCOMPARE(form.FilePath(), existing);
        });
        QCOMPARE(TestSupport::readFile(existing), crlf({c.record}));
        QVERIFY(!QFile::exists(folder.file(twin)));
        QCOMPARE(ui.boxes().size(), 4);
        const QString question = QStringLiteral("A report named '") + c.fileName +
                                 QStringLiteral("' is already in this folder. Its name differs from '") + twin +
                                 QStringLiteral("' only in letter case, which Upload Report and the filing service "
                                                "do not tell apart.\r\nDo you want to replace it? This report is "
                                                "then saved as '") +
                                 c.fileName + QStringLiteral("'.");
        for (int i : {1, 3}) {
            QCOMPARE(ui.boxes().at(i).prompt, question);
            QVERIFY(ui.boxes().at(i).buttons & Vezedad::Ui::vbDefaultButton2);
        }
    }

    // Beside two reports whose names differ from the chosen one only in
    // case there is no one file to replace: both are named and the save
    // dialog opens again; nothing is written.
    void savingBesideTwoNamesDifferingOnlyInCase() {
        Folder folder;
        const QByteArray before = "0|another report|\r\n";
        const QString upper = folder.write(QStringLiteral("MR1234500.txt"), before);
        const QString mixed = folder.write(QStringLiteral("Mr1234500.txt"), before);
        UiScript ui;
        withForm<Form25>(ui, [&](Form25& form) {
            ui.expectFile(folder.file(QStringLiteral("mr1234500.TXT")));
            ui.expectBox();
            ui.expectDialogCancel();
            trigger(form, QStringLiteral("mnuFileSaveas"));
            QVERIFY(form.FilePath().isEmpty());
        });
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().at(0).prompt,
                 QStringLiteral("The reports 'MR1234500.txt', 'Mr1234500.txt' in this folder have names that differ "
                                "from 'mr1234500.TXT' only in letter case, which Upload Report and the filing service "
                                "do not tell apart.\r\nPlease choose another name for this report."));
        QCOMPARE(TestSupport::readFile(upper), before);
        QCOMPARE(TestSupport::readFile(mixed), before);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("mr1234500.TXT"))));
    }

    void savingUnderANameTheListsLeaveOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("told");
        QTest::newRow("Form25: .csv") << QStringLiteral("Form25") << QStringLiteral("MR1234500.csv") << true;
        QTest::newRow("Form27: .txt.bak") << QStringLiteral("Form27") << QStringLiteral("SR1234500.txt.bak") << true;
        QTest::newRow("Form26: no extension") << QStringLiteral("Form26") << QStringLiteral("PC1234567") << true;
        QTest::newRow("Form25: .TXT") << QStringLiteral("Form25") << QStringLiteral("MR1234500.TXT") << false;
    }

    // A report saved under a name that neither Existing Form nor the upload
    // lists is saved, and the user is told that it will not be listed.
    void savingUnderANameTheListsLeaveOut() {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(bool, told);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            setRows(form, {c.first});
            ui.expectBox(Vezedad::Ui::vbNo); // validate first?
            ui.expectFile(folder.file(fileName));
            if (told) ui.expectBox();
            trigger(form, QStringLiteral("mnuFileSaveas"));
            QVERIFY(!form.IsDirty());
        });
        QCOMPARE(TestSupport::readFile(folder.file(fileName)), crlf({c.record}));
        QCOMPARE(ui.boxes().size(), told ? 2 : 1);
        if (told)
            QCOMPARE(ui.boxes().at(1).prompt,
                     QStringLiteral("The report was saved as '") + fileName +
                         QStringLiteral("'. Existing Form and Upload Report list only report files whose names end "
                                        "in \".txt\", so neither will list it.\r\nTo have it listed, save it under "
                                        "a name ending in \".txt\"."));
    }

    // A form without a product list or Duplicate Rows leaves them out
    // everywhere; a check box form starts with activity and unchanged.
    void formsLeaveItemsOut() {
        Folder folder;
        UiScript ui;
        withForm<CountyForm>(ui, [](CountyForm& form) {
            QVERIFY(!form.findChild<QAction*>(QStringLiteral("mnuGridDuplicate")));
            QVERIFY(!form.findChild<QMenu*>(QStringLiteral("mnuProducts")));
            QVERIFY(!form.findChild<QWidget*>(QStringLiteral("fpEpaList")));
            QVERIFY(form.HasActivity());
            QVERIFY(!form.IsDirty());
        });
    }

    // Closing a changed report: each exit choice, and saves that fail keep the
    // window open with its changes.
    void closing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("answer"); // the save dialog: a file name, "cancel" or "folder"
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        for (const char* name : {"Form25", "Form26", "Form27", "Form26A"}) {
            const auto row = [name](const char* what) -> QTestData& {
                return QTest::addRow("%s: %s", name, what) << QString::fromLatin1(name);
            };
            row("keep it open") << 0 << QString() << false << false;
            row("save and close") << 1 << QStringLiteral("file") << true << true;
            row("validate, save, close") << 2 << QStringLiteral("file") << true << true;
            row("close without saving") << 3 << QString() << true << false;
            row("save dialog cancelled") << 1 << QStringLiteral("cancel") << false << false;
            row("file cannot be written") << 1 << QStringLiteral("folder") << false << false;
        }
    }
    void closing() {
        QFETCH(QString, name);
        QFETCH(int, choice);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        Filer folder;
        const FormCase c = formCase(name);
        const QString path = folder.file(c.fileName);
        const QString blocked = folder.file(QStringLiteral("blocked.txt"));
        QDir().mkpath(blocked); // a folder where the file should go
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            setRows(form, {c.first});
            // Rows set by the program are no edit of the user's.
            form.GridController()->setIsDirty(true);
            ui.expectModal(exitChoice(choice));
            if (answer == QStringLiteral("cancel")) {
                ui.expectDialogCancel();
            } else if (answer == QStringLiteral("folder")) {
                ui.expectFile(blocked);
                ui.expectBox(); // the write error
            } else if (!answer.isEmpty()) {
                ui.expectFile(path);
            }
            trigger(form, QStringLiteral("mnuExit"));
            QCOMPARE(!form.isVisible(), closes);
            if (!closes) QVERIFY(form.IsDirty());
        });
        QCOMPARE(QFile::exists(path), written);
        if (written) QCOMPARE(TestSupport::readFile(path), crlf({c.record}));
        if (answer == QStringLiteral("folder")) {
            const QString error = ui.boxes().value(0).prompt;
            QVERIFY2(error.contains(QStringLiteral("\nIn Dazozuvi::") + name + QStringLiteral(".WriteToFile\n")),
                     qPrintable(error));
        }
    }

    // Without activity the data entry goes, the grid keeps its rows with a
    // warning of their loss, the commands on data and edits are refused;
    // with activity again everything is back.
    void noActivitySwitch_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warningLabel");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Form 25") << "Form25"
                                 << "lblNoSalesWarning"
                                 << "You selected 'No Sales' but there were data entries.\r\n"
                                    "Any data that was previously entered will be lost when you save this form."
                                 << "The 'No Sales Made' indicator is checked.\r\n"
                                    "You may not add sales until you deselect it.";
        QTest::newRow("Form 26") << "Form26"
                                 << "lblNoAppWarning"
                                 << "You selected 'No Applications' but there were data entries in the grid.\r\n"
                                    "Any data that was previously entered will be lost when you save this form."
                                 << "The 'No Applications Made' box is checked.\r\n"
                                    "You may not add applications until you uncheck it.";
        QTest::newRow("Form 27") << "Form27"
                                 << "lblNoSalesWarning"
                                 << "You selected 'No Sales' but there were data entries in the grid.\r\n"
                                    "Any data that was previously entered will be lost when you save this form."
                                 << "The 'No Sales Made' indicator is checked.\r\n"
                                    "You may not add sales until you deselect it.";
    }
    void noActivitySwitch() {
        QFETCH(QString, name);
        QFETCH(QString, warningLabel);
        QFETCH(QString, warning);
        QFETCH(QString, refusal);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            auto* dataEntry = child<QWidget>(form, "fraDataEntry");
            auto* label = child<QLabel>(form, warningLabel);
            c.activity(form, 1);
            QVERIFY(dataEntry->isVisible());
            setRows(form, {c.first});
            c.activity(form, 0);
            QVERIFY(!form.HasActivity());
            QVERIFY(dataEntry->isHidden());
            QVERIFY(label->isVisible());
            QCOMPARE(label->text(), warning);
            QVERIFY(!child<QAction>(form, "mnuValidate")->isEnabled());
            QVERIFY(!child<QMenu>(form, "mnuGrid")->menuAction()->isEnabled());
            QVERIFY(!child<QWidget>(form, "fpEpaList")->isEnabled());
            QVERIFY(form.IsDirty());
            QCOMPARE(form.ValidateForm(), 0);

            ui.expectBox();
            form.Grid().setActiveCell(1, 1);
            QVERIFY(!form.Grid().startEdit());
            QCOMPARE(ui.boxes().value(0).title, QStringLiteral("Warning"));
            QCOMPARE(ui.boxes().value(0).prompt, refusal);

            c.activity(form, 2);
            QVERIFY(form.HasActivity());
            QVERIFY(label->isHidden());
            QVERIFY(dataEntry->isVisible());
            QCOMPARE(FormTest::rows(form), QStringList{c.first});
        });
    }

    // Print: with activity the rows up to the last with data, under the
    // activity's subtitle where the form has one; without, the subtitle says
    // so and no row is printed. Print Selection needs activity and data,
    // except on the list. Afterwards the grid is whole again.
    void printing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("activity");
        QTest::addColumn<QString>("subtitle"); // "": none checked
        QTest::addColumn<int>("printedRows");
        QTest::addColumn<bool>("selection");
        QTest::newRow("Form 25, resale") << "Form25" << 1 << "Report for Sales to Commercial Permit Holders for Resale"
                                         << 3 << true;
        QTest::newRow("Form 25, no sales") << "Form25" << 0 << "NO sales were made this year" << 0 << false;
        QTest::newRow("Form 26, applications") << "Form26" << 1 << "" << 3 << true;
        QTest::newRow("Form 26, no applications")
            << "Form26" << 0 << "NO Commercial applications were made this year" << 0 << false;
        QTest::newRow("Form 27, sales") << "Form27" << 1 << "" << 3 << true;
        QTest::newRow("Form 27, no sales") << "Form27" << 0 << "NO Sales Were Made this Year" << 0 << false;
        QTest::newRow("Form 26A") << "Form26A" << 1 << "" << 3 << true;
    }
    void printing() {
        QFETCH(QString, name);
        QFETCH(int, activity);
        QFETCH(QString, subtitle);
        QFETCH(int, printedRows);
        QFETCH(bool, selection);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            setRows(form, {c.first, QString(), c.last});
            if (c.activity) c.activity(form, activity);
            Q_EMIT child<QMenu>(form, "mnuFile")->aboutToShow();
            QCOMPARE(child<QAction>(form, "mnuFilePrintSelection")->isEnabled(), selection);
            int printed = -1;
            QString page;
            ui.expectModal(printPreview(form, printed, page));
            trigger(form, QStringLiteral("mnuFilePrint"));
            QCOMPARE(printed, printedRows);
            if (!subtitle.isEmpty()) QVERIFY2(page.contains(subtitle), qPrintable(page));
            QCOMPARE(page.contains(c.lastShows), printedRows > 0);
            // The grid is whole again, with its rows to type on.
            QCOMPARE(form.Grid().printRange(), Dazozuvi::PrintRange::Grid);
            QCOMPARE(FormTest::rows(form).size(), 3);
        });
    }

    // A host may switch activity off before Edit, as for an applicator who
    // made no applications: the window opens without activity, changed.
    void activitySetBeforeEdit() {
        Folder folder;
        UiScript ui;
        CountyForm form;
        form.setHasActivity(false);
        ui.expectModal([&](QDialog&) {
            QVERIFY(!form.HasActivity());
            QVERIFY(child<QCheckBox>(form, "chkNoSales")->isChecked());
            QVERIFY(child<QWidget>(form, "fraDataEntry")->isHidden());
            QVERIFY(form.IsDirty());
            discard(ui, form);
        });
        bool cancel = false;
        form.Edit(cancel, Vezedad::Globals::ZelReport().Identity(), QString());
        QCOMPARE(ui.modalNames(), (QStringList{"CountyForm", "frmExitOptions"}));
    }

    // Closing while a cell is being edited ends the edit first: a valid
    // change counts, and the form asks.
    void closingEndsTheEdit() {
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1}, [&](Form25& form) {
            form.GridController()->setIsDirty(false);
            form.Grid().setActiveCell(3, 1);
            type(form.Grid(), QStringLiteral("7"));
            QVERIFY(form.Grid().isEditing());
            ui.expectModal(exitChoice(0));
            trigger(form, QStringLiteral("mnuExit"));
            QVERIFY(form.isVisible());
            QCOMPARE(form.Grid().text(3, 1), QStringLiteral("7"));
        });
    }

    // The key table: only these keys with exactly these modifiers act.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("cell");      // cell (2,1) afterwards
        QTest::addColumn<QString>("clipboard"); // afterwards
        const QString name = QStringLiteral("NAME FROM LABEL");
        const QString pasted = QStringLiteral("PASTED");
        QTest::newRow("Delete clears") << int(Qt::Key_Delete) << 0 << QString() << pasted;
        QTest::newRow("Shift+Delete cuts") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << QString() << name;
        QTest::newRow("Ctrl+X cuts") << int(Qt::Key_X) << int(Qt::ControlModifier) << QString() << name;
        QTest::newRow("Ctrl+C copies") << int(Qt::Key_C) << int(Qt::ControlModifier) << name << name;
        QTest::newRow("Ctrl+Insert copies") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << name << name;
        QTest::newRow("Ctrl+V pastes") << int(Qt::Key_V) << int(Qt::ControlModifier) << pasted << pasted;
        QTest::newRow("Shift+Insert pastes") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << pasted << pasted;
        QTest::newRow("Ctrl+Shift+V does nothing")
            << int(Qt::Key_V) << int(Qt::ControlModifier | Qt::ShiftModifier) << name << pasted;
        QTest::newRow("Alt+Delete does nothing") << int(Qt::Key_Delete) << int(Qt::AltModifier) << name << pasted;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, cell);
        QFETCH(QString, clipboard);
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1}, [&](Form25& form) {
            QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
            QTest::keyClick(&form.Grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(form.Grid().text(2, 1), cell);
            QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), clipboard);
        });
    }

    // Cell edits: each one marks the report changed, a refused one keeps
    // the cursor on its cell, and editing the last row adds one.
    void editing() {
        Folder folder;
        UiScript ui;
        withSales(ui, {}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            form.GridController()->setIsDirty(false);
            grid.setActiveCell(3, 5);
            type(grid, QStringLiteral("0"));
            ui.expectBox();
            press(grid, Qt::Key_Tab);
            QCOMPARE(ui.boxes().value(0).title, QStringLiteral("ZOV zAzeru Data Validation"));
            QCOMPARE(grid.activeCol(), 3);
            QCOMPARE(grid.activeRow(), 5);
            QCOMPARE(grid.rowCount(), 6);
            // What the user typed is a change, refused or not.
            QVERIFY(form.IsDirty());
            form.GridController()->setIsDirty(false);
            type(grid, QStringLiteral("12"));
            press(grid, Qt::Key_Tab);
            QCOMPARE(grid.text(3, 5), QStringLiteral("12"));
            QCOMPARE(grid.activeCol(), 4);
            QVERIFY(form.IsDirty());
            // Esc in a cell only ends its edit.
            type(grid, QStringLiteral("OZ"));
            press(grid, Qt::Key_Escape);
            QVERIFY(!grid.isEditing());
            QVERIFY(form.isVisible());
            QCOMPARE(grid.text(4, 5), QString());
        });
    }

    // A block of rows on the clipboard goes into cells, one field each, also
    // while a cell is being edited: the paste keys and the editor's own
    // Paste leave the edit and paste the rows as Edit > Paste does, on every
    // form; no path runs the fields together in one cell.
    void pasteBlockWhileEditing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start"); // how the edit began: "F2" or "typing"
        QTest::addColumn<QString>("paste"); // "Ctrl+V", "Shift+Insert", "editor menu" or "Edit menu"
        for (const char* name : {"Form25", "Form26", "Form27", "Form26A"}) {
            const auto row = [name](const char* start, const char* paste) {
                QTest::addRow("%s: %s, %s", name, start, paste)
                    << QString::fromLatin1(name) << QString::fromLatin1(start) << QString::fromLatin1(paste);
            };
            row("F2", "Ctrl+V");
            row("typing", "Ctrl+V");
            row("F2", "Shift+Insert");
            row("typing", "editor menu");
            row("typing", "Edit menu");
        }
    }
    void pasteBlockWhileEditing() {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(QString, paste);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            Dazozuvi::ReportGrid& grid = form.Grid();
            form.GridController()->setIsDirty(false);
            grid.setFocus();
            grid.setActiveCell(1, 1);
            QGuiApplication::clipboard()->setText(tabbed(c.first) + QStringLiteral("\r\n") + tabbed(c.last) +
                                                  QStringLiteral("\r\n"));
            if (start == QStringLiteral("F2"))
                press(grid, Qt::Key_F2);
            else
                type(grid, c.first.section(u'|', 0, 0)); // a valid value: leaving the edit says nothing
            QVERIFY(grid.isEditing());
            if (paste == QStringLiteral("Ctrl+V"))
                QTest::keyClick(keyTarget(grid), Qt::Key_V, Qt::ControlModifier);
            else if (paste == QStringLiteral("Shift+Insert"))
                QTest::keyClick(keyTarget(grid), Qt::Key_Insert, Qt::ShiftModifier);
            else if (paste == QStringLiteral("editor menu"))
                pasteByEditorMenu(grid);
            else
                trigger(form, QStringLiteral("mnuGridPasteOverwrite"));
            QVERIFY(!grid.isEditing());
            QCOMPARE(rows(form), (QStringList{c.first, c.last}));
            QVERIFY(form.IsDirty());
            QCOMPARE(grid.activeCol(), 1);
            QCOMPARE(grid.activeRow(), 1);
        });
    }

    // One line without a TAB pastes into the open editor at its cursor, as
    // text, without the line break that ends it; the edit goes on.
    void pasteOneLineIntoTheEditor_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("edited");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("a word, Ctrl+V") << 2 << "NEW " << int(Qt::Key_V) << ctrl << "NEW NAME FROM LABEL";
        QTest::newRow("a line ending in CR LF, Ctrl+V") << 2 << "NEW \r\n"
                                                        << int(Qt::Key_V) << ctrl << "NEW NAME FROM LABEL";
        QTest::newRow("a line ending in LF, Shift+Insert")
            << 2 << "NEW \n"
            << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "NEW NAME FROM LABEL";
        QTest::newRow("a units list's cell") << 4 << "O\r\n" << int(Qt::Key_V) << ctrl << "OGL";
    }
    void pasteOneLineIntoTheEditor() {
        QFETCH(int, col);
        QFETCH(QString, clipboard);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, edited);
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            const QString before = rows(form).value(0);
            grid.setActiveCell(col, 1);
            QGuiApplication::clipboard()->setText(clipboard);
            press(grid, Qt::Key_F2);
            press(grid, Qt::Key_Home);
            QTest::keyClick(keyTarget(grid), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QVERIFY(grid.isEditing());
            QCOMPARE(Dazozuvi::GridDelegate::editorText(grid.cellEditor()), edited);
            QCOMPARE(rows(form).value(0), before);
            press(grid, Qt::Key_Escape);
            QCOMPARE(rows(form), QStringList{before});
        });
    }

    // Rows wider than the grid from the active column paste what fits and
    // tell, in one notice, how many fields of how many rows were left out
    // (fields that hold nothing lose nothing); by the keys and the Edit
    // menu, over the rows or inserted.
    void pasteWiderThanTheGrid_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("row1"); // the grid's row 1 afterwards
        QTest::addColumn<QString>("notice");
        const QString sevenFields = tabbed(kRow1) + QStringLiteral("\tMORE\tMOST\r\n");
        QTest::newRow("Form 25: 7 fields at column 1, Ctrl+V")
            << "Form25" << 1 << sevenFields << "Ctrl+V" << kRow1
            << "2 fields of 1 pasted row lay past the grid's last column (\"Containers Sold\") and were left out. "
               "The rest was pasted.";
        QTest::newRow("Form 25: 3 fields of two rows at column 4, Edit > Insert")
            << "Form25" << 4 << "GL\t24\tX\r\nOZ\t3\tY\r\n"
            << "Edit menu Insert"
            << "|||GL|24"
            << "2 fields of 2 pasted rows lay past the grid's last column (\"Containers Sold\") and were left out. "
               "The rest was pasted.";
        QTest::newRow("Form 25: fits exactly at column 4, Shift+Insert") << "Form25" << 4 << "OZ\t3\r\n"
                                                                         << "Shift+Insert"
                                                                         << "2345-2345-2345|NAME FROM LABEL|2|OZ|3"
                                                                         << "";
        QTest::newRow("Form 25: only empty fields past the last column, Edit > Paste")
            << "Form25" << 4 << "OZ\t3\t\t \r\n"
            << "Edit menu Paste"
            << "2345-2345-2345|NAME FROM LABEL|2|OZ|3"
            << "";
        QTest::newRow("Form 26A: a field past the tick column, Ctrl+V")
            << "Form26A" << 1 << "T3456789\t12345\tANN\tLEE\t1\tEXTRA"
            << "Ctrl+V"
            << "T3456789|12345|ANN|LEE|1"
            << "1 field of 1 pasted row lay past the grid's last column (\"No Applications\") and was left out. "
               "The rest was pasted.";
        QTest::newRow("Form 27: 2 fields past the last column, Edit > Insert")
            << "Form27" << 8 << "BRONX\t10451\tA\tB"
            << "Edit menu Insert" << QString(7, u'|') + QStringLiteral("BRONX|10451")
            << "2 fields of 1 pasted row lay past the grid's last column (\"Zip Code\") and were left out. "
               "The rest was pasted.";
        QTest::newRow("Form 26: while editing, Ctrl+V")
            << "Form26" << 13 << "WEEDS\tLAWN\tMORE"
            << "F2, Ctrl+V" << QString(12, u'|') + QStringLiteral("WEEDS|LAWN")
            << "1 field of 1 pasted row lay past the grid's last column (\"Place of Appl.\") and was left out. "
               "The rest was pasted.";
    }
    void pasteWiderThanTheGrid() {
        QFETCH(QString, name);
        QFETCH(int, col);
        QFETCH(QString, clipboard);
        QFETCH(QString, how);
        QFETCH(QString, row1);
        QFETCH(QString, notice);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            Dazozuvi::ReportGrid& grid = form.Grid();
            if (name == QStringLiteral("Form25")) setRows(form, {kRow1});
            grid.setFocus();
            grid.setActiveCell(col, 1);
            QGuiApplication::clipboard()->setText(clipboard);
            if (!notice.isEmpty()) ui.expectBox();
            if (how.startsWith(QStringLiteral("F2"))) {
                press(grid, Qt::Key_F2);
                QVERIFY(grid.isEditing());
            }
            if (how.endsWith(QStringLiteral("Ctrl+V")))
                QTest::keyClick(keyTarget(grid), Qt::Key_V, Qt::ControlModifier);
            else if (how.endsWith(QStringLiteral("Shift+Insert")))
                QTest::keyClick(keyTarget(grid), Qt::Key_Insert, Qt::ShiftModifier);
            else if (how.endsWith(QStringLiteral("Insert")))
                trigger(form, QStringLiteral("mnuGridPasteInsert"));
            else
                trigger(form, QStringLiteral("mnuGridPasteOverwrite"));
            QCOMPARE(rows(form).value(0), row1);
            QVERIFY(form.IsDirty());
            if (!notice.isEmpty()) {
                QCOMPARE(ui.boxes().size(), 1);
                QCOMPARE(ui.boxes().at(0).prompt, notice);
                QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Warning"));
            }
        });
        if (notice.isEmpty()) QCOMPARE(ui.boxes().size(), 0);
    }

    // An edit that changes a cell's text is a change of the report whatever
    // its check says: a value the check refuses or only warns about makes
    // closing ask "Save Data On Exit?", by the close box, the Close menu or
    // Esc. Typing the text the cell already holds changes nothing, and
    // closing asks nothing.
    void anEntryTheCheckRefusesIsAChange_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed"); // into column 1 of the first row
        QTest::addColumn<bool>("box");      // the check's message
        QTest::addColumn<QString>("close"); // "close box", "Close menu" or "Esc"
        QTest::addColumn<bool>("asks");
        for (const char* name : {"Form25", "Form26", "Form27", "Form26A"}) {
            const QString n = QString::fromLatin1(name);
            QTest::addRow("%s: refused, close box", name) << n << "abc" << true << "close box" << true;
            QTest::addRow("%s: refused, Close menu", name) << n << "abc" << true << "Close menu" << true;
            QTest::addRow("%s: refused, Esc", name) << n << "abc" << true << "Esc" << true;
            QTest::addRow("%s: the same text again", name) << n << "" << false << "Close menu" << false;
        }
        QTest::newRow("Form26A: warned, close box") << "Form26A"
                                                    << "p1234567" << true << "close box" << true;
        QTest::newRow("Form26A: warned, Esc") << "Form26A"
                                              << "p1234567" << true << "Esc" << true;
        // The check writes it back as the cell held it.
        QTest::newRow("Form26A: the same id in small letters") << "Form26A"
                                                               << "t3456789" << false << "Esc" << false;
    }
    void anEntryTheCheckRefusesIsAChange() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, box);
        QFETCH(QString, close);
        QFETCH(bool, asks);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            if (c.activity) c.activity(form, 1);
            setRows(form, {c.first});
            // Rows set by the program are no edit of the user's.
            form.GridController()->setIsDirty(false);
            Dazozuvi::ReportGrid& grid = form.Grid();
            grid.setFocus();
            grid.setActiveCell(1, 1);
            const QString text = typed.isEmpty() ? c.first.section(u'|', 0, 0) : typed;
            type(grid, text);
            if (box) ui.expectBox();
            press(grid, Qt::Key_Return);
            QCOMPARE(ui.boxes().size(), box ? 1 : 0);
            QCOMPARE(grid.text(1, 1), box ? typed : c.first.section(u'|', 0, 0));
            QCOMPARE(form.IsDirty(), asks);
            if (asks)
                ui.expectModal([](QDialog& d) {
                    QCOMPARE(d.windowTitle(), QStringLiteral("ZOV zAzeru: Save Data On Exit?"));
                    exitChoice(0)(d);
                });
            if (close == QStringLiteral("close box"))
                form.close();
            else if (close == QStringLiteral("Esc"))
                QTest::keyClick(&grid, Qt::Key_Escape);
            else
                trigger(form, QStringLiteral("mnuExit"));
            QCOMPARE(form.isVisible(), asks);
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmExitOptions")), asks ? 1 : 0);
        });
    }

    // A units cell is typed over as every cell is: a value the check
    // refused and a valid one alike are replaced by what is typed.
    void typingReplacesAUnitsCell_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Form25", "Form26", "Form27"}) QTest::newRow(name) << QString::fromLatin1(name);
    }
    void typingReplacesAUnitsCell() {
        QFETCH(QString, name);
        Filer folder;
        const FormCase c = formCase(name);
        UiScript ui;
        c.open(ui, [&](ReportForm& form) {
            c.activity(form, 1);
            QCOMPARE(form.Grid().column(4).type.kind, Dazozuvi::CellType::List);
            Dazozuvi::ReportGrid& grid = form.Grid();
            grid.setFocus();
            grid.setActiveCell(4, 1);
            type(grid, QStringLiteral("GAL"));
            ui.expectBox();
            press(grid, Qt::Key_Tab);
            QCOMPARE(ui.boxes().size(), 1);
            QCOMPARE(grid.activeCol(), 4);
            type(grid, QStringLiteral("GL"));
            press(grid, Qt::Key_Tab);
            QCOMPARE(grid.text(4, 1), QStringLiteral("GL"));
            QCOMPARE(grid.activeCol(), 5);
            grid.setActiveCell(4, 1);
            type(grid, QStringLiteral("OZ"));
            press(grid, Qt::Key_Tab);
            QCOMPARE(grid.text(4, 1), QStringLiteral("OZ"));
            QCOMPARE(ui.boxes().size(), 1);
        });
    }

    // The Edit menu opens from the keyboard on the active cell, where the
    // arrow keys and Enter choose from it.
    void contextMenuByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << 0;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void contextMenuByKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Folder folder;
        UiScript ui;
        withSales(
            ui, {kRow1, kRow2},
            [&](Form25& form) {
                Dazozuvi::ReportGrid& grid = form.Grid();
                auto* menu = child<QMenu>(form, "mnuGrid");
                const QRect cell(grid.viewport()->mapToGlobal(grid.visualRect(grid.gridModel().index(1, 1)).topLeft()),
                                 grid.visualRect(grid.gridModel().index(1, 1)).size());
                QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                QTRY_VERIFY(menu->isVisible());
                // A corner of it at the cell's centre (it opens upwards or
                // leftwards where the screen ends).
                QVERIFY2(menu->geometry().adjusted(-2, -2, 2, 2).contains(cell.center()),
                         qPrintable(QStringLiteral("menu at %1,%2 for the cell at %3,%4")
                                        .arg(menu->x())
                                        .arg(menu->y())
                                        .arg(cell.x())
                                        .arg(cell.y())));
                // Its first item, Cut.
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
                QTRY_VERIFY(!menu->isVisible());
                QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), QStringLiteral("ROUNDUP"));
                QCOMPARE(grid.text(2, 2), QString());
                QCOMPARE(grid.activeCol(), 2);
                QCOMPARE(grid.activeRow(), 2);
                // Esc closes it, and the keys are the grid's again.
                QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                QTRY_VERIFY(menu->isVisible());
                QTest::keyClick(menu, Qt::Key_Escape);
                QTRY_VERIFY(!menu->isVisible());
                QTRY_VERIFY(grid.hasFocus());
            },
            2, 2);
    }

    // What a screen reader hears of a form: no two of its controls and menus
    // share a name, whatever their kind (the Edit menu and the product
    // list's button "Edit" did).
    void namesAreDistinct_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Form25", "Form26", "Form27", "Form26A"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void namesAreDistinct() {
        QFETCH(QString, name);
        Filer folder;
        UiScript ui;
        formCase(name).open(ui, [&](ReportForm& form) {
            QHash<QString, QString> heard; // name -> what carries it
            const auto hear = [&heard](const QString& spoken, const QString& what) {
                const QString key = spoken.trimmed();
                if (key.isEmpty()) return;
                QVERIFY2(!heard.contains(key), qPrintable(QStringLiteral("\"") + key + QStringLiteral("\" names ") +
                                                          heard.value(key) + QStringLiteral(" and ") + what));
                heard.insert(key, what);
            };
            QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.findChild<QMenuBar*>());
            for (int i = 0; i < bar->childCount(); ++i)
                hear(bar->child(i)->text(QAccessible::Name), QStringLiteral("a menu"));
            for (QWidget* control : form.findChildren<QWidget*>())
                if (control->focusPolicy() & Qt::TabFocus && control->isVisibleTo(&form))
                    hear(TestSupport::accessibleName(control), control->objectName());
        });
    }

    // The row commands of the Edit menu.
    void rowCommands() {
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1, kRow2}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            grid.selectRows(1, 1);
            trigger(form, QStringLiteral("mnuGridDuplicate"));
            QCOMPARE(rows(form), (QStringList{kRow1, kRow2, kRow1}));
            grid.selectRows(2, 2);
            trigger(form, QStringLiteral("mnuGridDelete"));
            QCOMPARE(rows(form), (QStringList{kRow1, kRow1}));
            grid.selectRows(1, 1);
            trigger(form, QStringLiteral("mnuGridCopy"));
            QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("2345-2345-2345\tNAME FROM LABEL")));
            QVERIFY(!grid.isCellSelected(3, 1) || grid.firstSelectedBlock().rowCount() <= 1);
            grid.setActiveCell(1, 3);
            trigger(form, QStringLiteral("mnuGridPasteOverwrite"));
            QCOMPARE(rows(form), (QStringList{kRow1, kRow1, kRow1}));
        });
    }

    // A row command that cannot get its memory tells the user "Out of
    // memory" (error 7) and leaves every row with its texts and colours as
    // it was. The grid is large enough that each command's largest step
    // (the rows of several colours renumbered, the table of them grown) is
    // the first allocation of a quarter of a megabyte, which fails.
    void rowCommandsWhenMemoryRunsOut_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("firstRow");
        QTest::newRow("insert rows") << "mnuGridInsert" << 2;
        QTest::newRow("delete rows") << "mnuGridDelete" << 2;
        QTest::newRow("duplicate rows") << "mnuGridDuplicate" << 1;
    }

    void rowCommandsWhenMemoryRunsOut() {
        if (!AllocationFailure::available()) QSKIP("a sanitized build keeps its own allocator");
        QFETCH(QString, command);
        QFETCH(int, firstRow);
        // Just short of three quarters of the table of rows of several
        // colours: two more make it grow.
        constexpr int kRows = 49151;
        Folder folder;
        UiScript ui;
        withSales(ui, {}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            Dazozuvi::GridModel& model = grid.gridModel();
            {
                Dazozuvi::GridModel::BulkUpdate bulk(model);
                model.reserveRows(kRows + 100);
                model.setRows(kRows + 5);
                for (int r = 0; r < kRows; ++r) {
                    const QString number = QString::number(r);
                    const QStringView cells[] = {number, u"NAME", u"2", u"GL", number};
                    model.setCells(r, 0, cells, 5);
                    model.setColour(r, r % 5, Dazozuvi::CellColour::PalePink);
                }
            }
            const auto snapshot = [&] {
                QStringList cells;
                for (int r = 1; r <= grid.rowCount(); ++r)
                    for (int c = 1; c <= grid.columnCount(); ++c)
                        cells << grid.text(c, r) + QString::number(grid.cellColour(c, r), 16);
                return cells;
            };
            const QStringList before = snapshot();
            const int rowCount = grid.rowCount();
            grid.selectRows(firstRow, firstRow + 1);
            form.GridController()->setIsDirty(false);
            ui.expectBox();
            {
                AllocationFailure::Armed failing(0, 256 << 10);
                trigger(form, command);
                QVERIFY(failing.failed());
            }
            QVERIFY2(ui.boxes().value(0).prompt.startsWith(QStringLiteral("Error 7: Out of memory")),
                     qPrintable(ui.boxes().value(0).prompt));
            QCOMPARE(grid.rowCount(), rowCount);
            QVERIFY(snapshot() == before);
            // With memory to spare the command works as ever.
            trigger(form, command);
            QVERIFY(form.IsDirty());
            QVERIFY(snapshot() != before);
        });
    }

    // A right click on an unselected cell makes it the active cell, one on
    // the column headers does not; the Edit menu pops up either way.
    void rightClick() {
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1, kRow2}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            auto* menu = child<QMenu>(form, "mnuGrid");
            emit grid.rightClick(1, 4, 0, QPoint(10, 10));
            QTRY_VERIFY(menu->isVisible());
            menu->hide();
            QCOMPARE(grid.activeCol(), 2);
            QCOMPARE(grid.activeRow(), 1);
            emit grid.rightClick(1, 4, 2, QPoint(10, 10));
            QTRY_VERIFY(menu->isVisible());
            menu->hide();
            QCOMPARE(grid.activeCol(), 4);
            QCOMPARE(grid.activeRow(), 2);
        });
    }

    // A product picked from the list fills the active row's number and name
    // and moves on to the container size.
    void productPick() {
        Folder folder;
        ZozedizIZ::Globals::EpaList().Add(QStringLiteral("2345-2345-2345"), QStringLiteral("NAME FROM LABEL"));
        ZozedizIZ::Globals::EpaList().Add(QStringLiteral("100-200"), QStringLiteral("ROUNDUP"));
        UiScript ui;
        withSales(ui, {kRow1}, [&](Form25& form) {
            auto* list = child<Dazozuvi::ReportGrid>(form, "fpEpaList");
            // In the list's order, by number.
            QCOMPARE(list->text(2, 1), QStringLiteral("ROUNDUP"));
            form.GridController()->setIsDirty(false);
            form.Grid().setActiveCell(5, 2);
            emit list->click(1, 1);
            QCOMPARE(form.Grid().text(1, 2), QStringLiteral("100-200"));
            QCOMPARE(form.Grid().text(2, 2), QStringLiteral("ROUNDUP"));
            QCOMPARE(form.Grid().activeCol(), 3);
            QVERIFY(form.IsDirty());
            // Enter on the list picks its active row.
            list->setActiveCell(1, 2);
            list->setFocus();
            form.Grid().setActiveCell(1, 3);
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(form.Grid().text(2, 3), QStringLiteral("NAME FROM LABEL"));
            auto* products = child<QMenu>(form, "mnuProducts");
            Q_EMIT products->aboutToShow();
            QVERIFY(child<QAction>(form, "mnuProductsPick")->isEnabled());
        });
    }

    // When the keys come back to the grid (a box closed, a save's question
    // answered, the print preview closed, an edit taken back), a screen
    // reader's focus ends on the active cell, not on the grid as a whole:
    // a refusal said in the cell's description then reaches the object
    // that has the focus, and is heard.
    void focusComesBackToTheActiveCell_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("col"); // the active cell, row 1
        QTest::newRow("a refusal's box") << "refused" << 1;
        QTest::newRow("an edit taken back") << "escape" << 2;
        QTest::newRow("the print preview") << "preview" << 2;
        QTest::newRow("a save's question") << "save" << 3;
    }
    void focusComesBackToTheActiveCell() {
        QFETCH(QString, how);
        QFETCH(int, col);
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1, kRow2}, [&](Form25& form) {
            TestSupport::AccessibleEvents events;
            if (!events.live()) QSKIP("heard on the accessibility bus: the test's _a11y run");
            Dazozuvi::ReportGrid& grid = form.Grid();
            const QString path = cellPath(grid, col, 1);
            QVERIFY(grid.hasFocus());
            grid.setActiveCell(col, 2);
            grid.setActiveCell(col, 1);
            QCOMPARE(events.focused(), path);
            events.clear();
            if (how == u"refused") {
                ui.expectRealBox(); // the check's refusal
                type(grid, QStringLiteral("ABC"));
                press(grid, Qt::Key_Return);
                QCOMPARE(ui.boxes().size(), 1);
            } else if (how == u"escape") {
                press(grid, Qt::Key_F2);
                QVERIFY(grid.isEditing());
                press(grid, Qt::Key_Backspace);
                press(grid, Qt::Key_Escape);
                QCOMPARE(grid.text(col, 1), QStringLiteral("NAME FROM LABEL"));
            } else if (how == u"preview") {
                ui.expectModal([](QDialog& d) {
                    d.activateWindow();
                    QTRY_COMPARE(QApplication::activeWindow(), &d);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    TestSupport::letKeysArrive();
                });
                trigger(form, QStringLiteral("mnuFilePrint"));
            } else {
                ui.expectRealBox(Qt::Key_N, Qt::AltModifier); // validate first? No
                ui.expectFile(folder.file(QStringLiteral("MR1234500.txt")));
                trigger(form, QStringLiteral("mnuFileSave"));
                QVERIFY(!form.IsDirty());
            }
            QTRY_COMPARE(QApplication::activeWindow(), &form);
            QTRY_VERIFY(grid.hasFocus());
            QCOMPARE(grid.activeCol(), col);
            QCOMPARE(grid.activeRow(), 1);
            // The focus went away meanwhile and came back.
            const QList<TestSupport::AccessibleEvents::Event> heard = events.all();
            qsizetype away = -1;
            for (qsizetype i = 0; i < heard.size(); ++i)
                if (heard[i].type == QAccessible::Focus && heard[i].path != path) away = i;
            QVERIFY2(away >= 0, "the focus never left the cell");
            QCOMPARE(events.focused(), path);
            QCOMPARE(events.role(path), QStringLiteral("cell"));
            QCOMPARE(events.name(path), grid.text(col, 1));
            if (how != u"refused") return;
            // The refusal reaches the cell after the focus did.
            QVERIFY(heardWhileFocused(events, path, QAccessible::DescriptionChanged));
            QVERIFY2(events.description(path).startsWith(QStringLiteral("Refused: ")),
                     qPrintable(events.description(path)));
        });
    }

    // A value the user picks (a county from its list, a product from the
    // product list) is heard as the same value typed is: the cell's new
    // name is sent, with the check's verdict on it.
    void pickedValuesAreHeardAsTyped_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a county typed") << "typed";
        QTest::newRow("a county picked from its list") << "county";
        QTest::newRow("a product picked from the list") << "product";
    }
    void pickedValuesAreHeardAsTyped() {
        QFETCH(QString, how);
        Folder folder;
        UiScript ui;
        TestSupport::AccessibleEvents events;
        if (!events.live()) QSKIP("heard on the accessibility bus: the test's _a11y run");
        // Each cell the pick fills, and what it holds afterwards.
        QList<std::pair<QPoint, QString>> filled;
        const auto heard = [&](Dazozuvi::ReportGrid& grid) {
            const QList<TestSupport::AccessibleEvents::Event> all = events.all();
            for (const auto& [at, value] : filled) {
                QCOMPARE(grid.text(at.x(), at.y()), value);
                const QString path = cellPath(grid, at.x(), at.y());
                QVERIFY2(std::any_of(all.cbegin(), all.cend(),
                                     [&](const auto& event) {
                                         return event.type == QAccessible::NameChanged && event.path == path;
                                     }),
                         qPrintable(value + QStringLiteral(" was not heard")));
                QCOMPARE(events.name(path), value);
            }
        };
        if (how == u"product") {
            ZozedizIZ::Globals::EpaList().Add(QStringLiteral("100-200"), QStringLiteral("ROUNDUP"));
            withSales(
                ui, {kRow1},
                [&](Form25& form) {
                    auto* list = child<Dazozuvi::ReportGrid>(form, "fpEpaList");
                    list->setFocus();
                    list->setActiveCell(1, 1);
                    events.clear();
                    QTest::keyClick(list, Qt::Key_Return);
                    TestSupport::letKeysArrive();
                    filled = {{QPoint(1, 2), QStringLiteral("100-200")}, {QPoint(2, 2), QStringLiteral("ROUNDUP")}};
                    heard(form.Grid());
                    // The keys are back in the grid, on the row's next cell.
                    QTRY_VERIFY(form.Grid().hasFocus());
                    QCOMPARE(events.focused(), cellPath(form.Grid(), 3, 2));
                },
                1, 2);
            return;
        }
        Vezedad::Globals::Configuration().setCountySelectorBehavior(0);
        Vezedad::Globals::Configuration().setCountySelectorDefault(QString());
        withForm<CountyForm>(ui, [&](CountyForm& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            setRows(form, {QStringLiteral("100-200|ROUNDUP||1 MAIN ST")});
            grid.setFocus();
            grid.setActiveCell(3, 1);
            events.clear();
            if (how == u"typed") {
                type(grid, QStringLiteral("01"));
                press(grid, Qt::Key_Tab);
            } else {
                // Entering the county column opens its list.
                grid.setActiveCell(2, 1);
                ui.expectModal([](QDialog& d) {
                    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstCountyCodes"));
                    d.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&d));
                    QTest::keyClick(list, Qt::Key_Down); // the first county
                    QTest::keyClick(list, Qt::Key_Return);
                    TestSupport::letKeysArrive();
                });
                press(grid, Qt::Key_Tab);
                QTRY_VERIFY(grid.hasFocus());
            }
            filled = {{QPoint(3, 1), QStringLiteral("01")}};
            heard(grid);
            QCOMPARE(grid.activeCol(), 4);
            // The name came while the county cell had the focus.
            QVERIFY(heardWhileFocused(events, cellPath(grid, 3, 1), QAccessible::NameChanged));
        });
    }

    // Column tips, the row numbers, the way back out of the grid.
    void gridDecorations() {
        Folder folder;
        UiScript ui;
        withSales(ui, {kRow1}, [&](Form25& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            int multiLine = 0, width = 0;
            QString tip;
            bool show = false;
            emit grid.textTipFetch(1, 1, multiLine, width, tip, show);
            QVERIFY(show);
            QCOMPARE(multiLine, 1);
            QCOMPARE(tip, ZozedizIZ::Globals::GetMessage(314));
            show = false;
            emit grid.textTipFetch(6, 1, multiLine, width, tip, show);
            QVERIFY(!show);

            auto* numbers = child<QCheckBox>(form, "chkShowRowNumbers");
            QTest::mouseClick(numbers, Qt::LeftButton, {}, QPoint(8, numbers->height() / 2));
            QVERIFY(grid.rowHeadersVisible());

            grid.setFocus();
            grid.setActiveCell(1, 1);
            QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(numbers->hasFocus());
        });
    }

    // The header canvas scrolls sideways when the window is narrower.
    void headerScrolls() {
        Folder folder;
        UiScript ui;
        withForm<Form25>(ui, [](Form25& form) {
            auto* bar = child<QScrollBar>(form, "hsbHeader");
            auto* canvas = child<QWidget>(form, "fraCanvas");
            form.resize(canvas->sizeHint().width() + 200, form.height());
            QTRY_VERIFY(!bar->isVisible());
            form.resize(form.minimumWidth(), form.height());
            QTRY_VERIFY(bar->isVisible());
            bar->setValue(bar->maximum());
            QCOMPARE(canvas->x(), -bar->maximum());
            QVERIFY(canvas->height() >= canvas->sizeHint().height());
            form.resize(canvas->sizeHint().width() + 200, form.height());
            QTRY_VERIFY(!bar->isVisible());
            QCOMPARE(bar->value(), 0);
        });
    }

    // A form opens as wide as its header and its grid's columns need, where
    // the screen has room: in Arial's metric twin as users get it, and in the
    // wider stand-in.
    void opensAsWideAsItNeeds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("twins");
        for (const char* name : {"Form25", "Form26", "Form26A", "Form27"}) {
            QTest::addRow("%s, Arial's metric twin", name) << QString::fromLatin1(name) << true;
            QTest::addRow("%s, wider stand-in", name) << QString::fromLatin1(name) << false;
        }
    }
    void opensAsWideAsItNeeds() {
        QFETCH(QString, name);
        QFETCH(bool, twins);
        const TestSupport::ArialFont font(twins);
        Filer folder;
        UiScript ui;
        formCase(name).open(ui, [](ReportForm& form) { FormTest::opensAsWideAsItNeeds(form); });
    }

    // Esc closes the window as its close box does: a changed report asks.
    void escapeAsks() {
        Folder folder;
        UiScript ui;
        withForm<Form25>(ui, [&](Form25& form) {
            QVERIFY(form.IsDirty());
            ui.expectModal(exitChoice(0));
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(form.isVisible());
        });
        QCOMPARE(ui.modalNames(), (QStringList{"Form25", "frmExitOptions", "frmExitOptions"}));
    }

    // Tab and Shift+Tab go round every control of every form and come back,
    // whether the product list is empty (as every new user's is) or not and
    // whether the report has activity: the list is one stop, the grid takes
    // Tab from cell to cell and hands the focus on at its ends.
    void keyboardGoesRoundEveryForm_data() {
        QTest::addColumn<int>("formType");
        QTest::addColumn<bool>("products");
        QTest::addColumn<bool>("activity");
        for (const auto& [type, name] : {std::pair{Vezedad::zfotForm25, "Form 25"},
                                         {Vezedad::zfotForm26, "Form 26"},
                                         {Vezedad::zfotForm27, "Form 27"},
                                         {Vezedad::zfotForm26A, "Form 26A"}})
            for (const bool products : {false, true})
                for (const bool activity : {true, false}) {
                    if (type == Vezedad::zfotForm26A && !activity) continue; // no switch
                    QTest::addRow("%s, %s, %s", name, products ? "products" : "no products",
                                  activity ? "activity" : "no activity")
                        << int(type) << products << activity;
                }
    }
    void keyboardGoesRoundEveryForm() {
        QFETCH(int, formType);
        QFETCH(bool, products);
        QFETCH(bool, activity);
        Folder folder;
        // The county column opens no pick list as the Tab passes it.
        Vezedad::Globals::Configuration().setCountySelectorBehavior(2);
        ZozedizIZ::EpaDataList& list = ZozedizIZ::Globals::EpaList();
        list.Clear();
        if (products) {
            list.Add(QStringLiteral("2345-2345-2345"), QStringLiteral("NAME FROM LABEL"));
            list.Add(QStringLiteral("100-200"), QStringLiteral("ROUNDUP"));
        }
        std::unique_ptr<ReportForm> form = Dazozuvi::NewReportForm(formType);
        if (formType != Vezedad::zfotForm26A) form->setHasActivity(activity);
        UiScript ui;
        ui.expectModal([&](QDialog&) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QTRY_VERIFY(QApplication::focusWidget() && form->isAncestorOf(QApplication::focusWidget()));
            for (const bool forward : {true, false}) {
                const QList<QWidget*> cycle = TestSupport::tabCycle(*form, forward);
                const QString path = TestSupport::pathOf(cycle);
                QVERIFY2(cycle.size() > 2 && cycle.last() == cycle.first(), qPrintable(path));
                const QStringList unreached = TestSupport::unreachedStops(*form, cycle);
                QVERIFY2(unreached.isEmpty(),
                         qPrintable(unreached.join(QStringLiteral(", ")) + QStringLiteral(" never reached: ") + path));
            }
            // However many rows it holds, Ctrl+End then Tab leave the grid
            // forward, Ctrl+Home then Shift+Tab backward.
            Dazozuvi::ReportGrid& grid = form->Grid();
            if (grid.isVisible()) {
                for (const bool forward : {true, false}) {
                    grid.setFocus();
                    QTest::keyClick(&grid, forward ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
                    QTest::keyClick(&grid, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                    forward ? Qt::NoModifier : Qt::ShiftModifier);
                    QVERIFY(!grid.hasFocus());
                }
            }
            // Alt+L, the key of its label, goes to the product list.
            if (auto* products = form->findChild<Dazozuvi::ReportGrid*>(QStringLiteral("fpEpaList"));
                products && products->isEnabled()) {
                QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
                QTRY_VERIFY(products->hasFocus());
            }
            if (form->IsDirty()) ui.expectModal(exitChoice(3));
            form->close();
        });
        bool cancel = false;
        form->Edit(cancel, nullptr, QString());
        list.Clear();
    }

    // The county pick list by keyboard: it opens with the keys in it and
    // no row highlighted (none current, none heard as focused) before the
    // first pick; Enter there picks nothing and leaves it open, Esc closes
    // it and leaves the cell empty with no editor open. The first Down then
    // Enter picks the first row; each line after opens on the county last
    // picked (a row passed over before Esc is not picked), and Enter picks
    // it again. Afterwards the form is the active window again with the keys
    // in the grid (no click needed), and a code typed into a county cell
    // goes into the cell without the list opening on its first key and
    // taking the rest. F2 on a county cell opens the list on its county.
    void countyListByKeyboard() {
        Folder folder;
        Vezedad::Globals::Configuration().setCountySelectorBehavior(0);
        Vezedad::Globals::Configuration().setCountySelectorDefault(QString());
        UiScript ui;
        withForm<CountyForm>(ui, [&](CountyForm& form) {
            Dazozuvi::ReportGrid& grid = form.Grid();
            const auto popUp = [&ui](const QString& shown, QList<Qt::Key> keys, bool closes) {
                ui.expectModal([=](QDialog& d) {
                    QCOMPARE(d.objectName(), QStringLiteral("frmCountyCodes"));
                    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstCountyCodes"));
                    d.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&d));
                    QCOMPARE(QApplication::focusWidget(), list);
                    if (shown.isEmpty()) {
                        QCOMPARE(list->currentRow(), -1);
                        QVERIFY(list->selectedItems().isEmpty());
                    } else {
                        QCOMPARE(list->currentItem()->text().right(2), shown);
                        QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->currentItem()});
                    }
                    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(list);
                    QStringList focused;
                    for (int i = 0; i < heard->childCount(); ++i)
                        if (heard->child(i)->state().focused) focused << heard->child(i)->text(QAccessible::Name);
                    QCOMPARE(focused.size(), shown.isEmpty() ? 0 : 1);
                    for (const Qt::Key key : keys) QTest::keyClick(list, key);
                    QCOMPARE(d.isVisible(), !closes);
                    if (!closes) QTest::keyClick(list, Qt::Key_Escape);
                    QVERIFY(!d.isVisible());
                });
            };
            grid.setFocus();
            grid.setActiveCell(2, 1);
            popUp(QString(), {Qt::Key_Return}, false);
            QTest::keyClick(&grid, Qt::Key_Tab);
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), 1);
            QCOMPARE(grid.text(3, 1), QString());
            QCOMPARE(grid.activeCol(), 3);
            QVERIFY(!grid.isEditing());
            QTRY_COMPARE(QApplication::activeWindow(), &form);
            QVERIFY(grid.hasFocus());

            grid.setActiveCell(2, 2);
            popUp(QString(), {Qt::Key_Down, Qt::Key_Return}, true);
            QTest::keyClick(&grid, Qt::Key_Tab);
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), 2);
            QCOMPARE(grid.text(3, 2), QStringLiteral("01"));
            QCOMPARE(grid.activeCol(), 4);
            QTRY_COMPARE(QApplication::activeWindow(), &form);
            QVERIFY(grid.hasFocus());

            // Rows passed over, then Esc: no pick, and the cell stays empty.
            grid.setActiveCell(2, 3);
            popUp(QStringLiteral("01"), {Qt::Key_Down, Qt::Key_Down}, false);
            QTest::keyClick(&grid, Qt::Key_Tab);
            QCOMPARE(grid.text(3, 3), QString());
            QVERIFY(!grid.isEditing());
            grid.setActiveCell(2, 4);
            popUp(QStringLiteral("01"), {Qt::Key_Return}, true);
            QTest::keyClick(&grid, Qt::Key_Tab);
            QCOMPARE(grid.text(3, 4), QStringLiteral("01"));

            grid.setActiveCell(3, 5);
            type(grid, QStringLiteral("05"));
            press(grid, Qt::Key_Tab);
            QCOMPARE(grid.text(3, 5), QStringLiteral("05"));
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), 4);

            // F2 on a county asks the list, on the cell's own county; closed
            // with nothing picked, the cell stays as it was with no editor
            // left open for the keys that follow.
            grid.setActiveCell(3, 5);
            popUp(QStringLiteral("05"), {}, false);
            press(grid, Qt::Key_F2);
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), 5);
            QCOMPARE(grid.text(3, 5), QStringLiteral("05"));
            QVERIFY(!grid.isEditing());
            QTRY_COMPARE(QApplication::activeWindow(), &form);
            press(grid, Qt::Key_Right);
            QCOMPARE(grid.activeCol(), 4);
        });
    }

    // No key trap at the county column: where it gets no code (typed by
    // hand, no default set, or the pick list closed with none picked by
    // Esc, by Enter then Esc, or by its close box), the cursor rests on the
    // county cell with no editor open, the next arrow key or Tab passes on
    // as from any other cell, and what is typed there stays there.
    void arrowsPassTheCountyColumn_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("county"); // the county column
        QTest::addColumn<int>("behavior");
        QTest::addColumn<QString>("popUp"); // how the pick list closes, "" for none shown
        QTest::addColumn<QString>("way");   // "Right", "Left" or "Tab", pressed twice
        const QList<std::pair<int, QString>> selectors{{2, QString()},
                                                       {1, QString()},
                                                       {0, QStringLiteral("Esc")},
                                                       {0, QStringLiteral("Enter, Esc")},
                                                       {0, QStringLiteral("close box")}};
        for (const auto& [form, county] : {std::pair{"Form26", 7}, std::pair{"Form27", 6}})
            for (const auto& [behavior, popUp] : selectors)
                for (const char* way : {"Right", "Left", "Tab"})
                    QTest::addRow("%s, %s, %s", form,
                                  behavior == 2   ? "by hand"
                                  : behavior == 1 ? "no default"
                                                  : qPrintable(QStringLiteral("pick list, ") + popUp),
                                  way)
                        << QString::fromLatin1(form) << county << behavior << popUp << QString::fromLatin1(way);
    }
    void arrowsPassTheCountyColumn() {
        QFETCH(QString, form);
        QFETCH(int, county);
        QFETCH(int, behavior);
        QFETCH(QString, popUp);
        QFETCH(QString, way);
        Filer filer;
        Vezedad::Globals::Configuration().setCountySelectorBehavior(behavior);
        Vezedad::Globals::Configuration().setCountySelectorDefault(QString());
        UiScript ui;
        formCase(form).open(ui, [&](ReportForm& f) {
            Dazozuvi::ReportGrid& grid = f.Grid();
            const bool back = way == QStringLiteral("Left");
            const Qt::Key key = way == QStringLiteral("Right") ? Qt::Key_Right : back ? Qt::Key_Left : Qt::Key_Tab;
            // A line being entered: its product is there.
            grid.setText(1, 1, QStringLiteral("100-200"));
            grid.setFocus();
            grid.setActiveCell(back ? county + 1 : county - 1, 1);
            if (!popUp.isEmpty())
                ui.expectModal([popUp](QDialog& d) {
                    QCOMPARE(d.objectName(), QStringLiteral("frmCountyCodes"));
                    d.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&d));
                    QWidget* list = d.findChild<QListWidget*>(QStringLiteral("lstCountyCodes"));
                    QCOMPARE(QApplication::focusWidget(), list);
                    if (popUp == QStringLiteral("close box")) {
                        d.close();
                        return;
                    }
                    if (popUp.startsWith(QStringLiteral("Enter"))) {
                        QTest::keyClick(list, Qt::Key_Return);
                        QVERIFY(d.isVisible());
                    }
                    QTest::keyClick(list, Qt::Key_Escape);
                });
            QTest::keyClick(&grid, key);
            QCOMPARE(grid.activeCol(), county);
            QVERIFY(!grid.isEditing());
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), popUp.isEmpty() ? 0 : 1);
            QTRY_COMPARE(QApplication::activeWindow(), &f);
            QVERIFY(grid.hasFocus());
            press(grid, key);
            QCOMPARE(grid.activeCol(), back ? county - 1 : county + 1);
            QVERIFY(!grid.isEditing());
            QCOMPARE(grid.text(county, 1), QString());
            if (!back) {
                // The address, typed where the cursor now is.
                type(grid, QStringLiteral("12 MAIN ST"));
                press(grid, Qt::Key_Return);
                QCOMPARE(grid.text(county + 1, 1), QStringLiteral("12 MAIN ST"));
                QCOMPARE(grid.text(county, 1), QString());
            }
            // Back over it the other way, and on: one list at most each time.
            const int lists = ui.modalNames().count(QStringLiteral("frmCountyCodes"));
            grid.setActiveCell(back ? county - 1 : county + 1, 1);
            if (!popUp.isEmpty()) ui.expectModal([](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); });
            press(grid, back ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(grid.activeCol(), county);
            QVERIFY(!grid.isEditing());
            press(grid, back ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(grid.activeCol(), back ? county + 1 : county - 1);
            QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), lists + (popUp.isEmpty() ? 0 : 1));
        });
    }

    // The county column: a default code is filled in and checked and the
    // cursor moves past it (back when coming from the right); by hand, or
    // after a cancelled pick list, the cursor rests on the cell, with no
    // editor open, for a code typed there.
    void countyColumn_data() {
        QTest::addColumn<int>("behavior");
        QTest::addColumn<int>("from");     // the column the cursor comes from
        QTest::addColumn<QString>("code"); // in the cell afterwards
        QTest::addColumn<int>("col");      // the active column afterwards
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("pickList");
        QTest::newRow("default code, from the left") << 1 << 2 << QStringLiteral("01") << 4 << false << false;
        QTest::newRow("default code, from the right") << 1 << 4 << QStringLiteral("01") << 2 << false << false;
        QTest::newRow("by hand") << 2 << 2 << QString() << 3 << false << false;
        QTest::newRow("pick list cancelled") << 0 << 2 << QString() << 3 << false << true;
    }
    void countyColumn() {
        QFETCH(int, behavior);
        QFETCH(int, from);
        QFETCH(QString, code);
        QFETCH(int, col);
        QFETCH(bool, editing);
        QFETCH(bool, pickList);
        Folder folder;
        Vezedad::Globals::Configuration().setCountySelectorBehavior(behavior);
        Vezedad::Globals::Configuration().setCountySelectorDefault(QStringLiteral("01"));
        UiScript ui;
        withForm<CountyForm>(ui, [&](CountyForm& form) {
            auto* button = child<QPushButton>(form, "cmdCountyPopup");
            QVERIFY(button->text().endsWith(QStringLiteral(" Clic&k to change.")));
            Dazozuvi::ReportGrid& grid = form.Grid();
            // A row that holds something: the default fills its county.
            grid.setText(1, 1, QStringLiteral("100-200"));
            grid.setFocus();
            grid.setActiveCell(from, 1);
            if (pickList) ui.expectModal([](QDialog& d) { d.reject(); });
            QTest::keyClick(&grid, from < 3 ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(grid.text(3, 1), code);
            QCOMPARE(grid.activeCol(), col);
            QCOMPARE(grid.isEditing(), editing);
            if (code.isEmpty()) {
                // Typed by hand, with no second pick list.
                type(grid, QStringLiteral("62"));
                press(grid, Qt::Key_Tab);
                QCOMPARE(grid.text(3, 1), QStringLiteral("62"));
            }
            // Backwards out of the grid: to the county button. (The window
            // comes back to the front after the pick list, as a window
            // manager brings it.)
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            grid.setActiveCell(1, 1);
            QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(button->hasFocus());
        });
        QCOMPARE(ui.modalNames().count(QStringLiteral("frmCountyCodes")), pickList ? 1 : 0);
    }
};

QTEST_MAIN(tst_reportform)
#include "tst_reportform.moc"
