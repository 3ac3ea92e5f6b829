/*
 * Checks how a report grid prints. Header and footer markup is read into fonts and into left,
 * centre and right texts. The grid printer lays rows out on pages, each with the page header, both
 * header rows and the footer, and it writes PDF files and feeds a paging, zooming preview. A
 * recording paint device keeps the text each page draws, so pages can be compared string by
 * string. The controller tests open the preview through the factory-made grid controller and
 * script its dialog, boxes and print dialog with UiScript, then check the printed file, the header
 * markup left on the grid, and the grid's rows and print range afterwards.
 */
#include "TestSupport.h"
#include "TextRecorder.h"
#include "UiScript.h"
#include "grid/CZelFarpoint.h"
#include "grid/GridPreview.h"
#include "grid/GridPrinter.h"
#include "grid/PrintMarkup.h"
#include "grid/ReportGrid.h"
#include "grid/frmPrintPreview.h"
#include "modGlobals.h"

#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <climits>
#include <memory>

using namespace Dazozuvi;

namespace {

// Three font definitions that come ahead of any header. Each sets a name, a size and the style
// flags, then the /fs code stores that font under a number (2, 3 and 4 here) for a later /f code
// to select. markupFonts checks that /f2 then gives the 14-point font and /f4 the 20-point one.
const QString kFonts = QStringLiteral(R"(/fn"Arial"/fz"14"/fb0/fi0/fk0/fu0/fs2)"
                                      R"(/fn"Arial"/fz"16"/fb0/fi0/fk0/fu0/fs3)"
                                      R"(/fn"Arial"/fz"20"/fb0/fi0/fk0/fu0/fs4)");
// Stores and selects font 1, then puts the page text on the left, the notice in the centre and
// /date on the right. With page 2 of 5 and date 1/2/24 it reads 'PAGE 2 of 5|...|1/2/24', as the
// first row of markupReadsAsText_data shows.
const QString kFooter = QStringLiteral(R"(/fn"Arial"/fz"12"/fb0/fi0/fk0/fu0/fs1)"
                                       "/f1/lPAGE /p of /pc/cDo Not Submit Printout to RUD RUR/r/date");

// Three columns under one upper header, rows "r<n>" in column 1.
void fill(ReportGrid& grid, int rows) {
    // The second column is numeric. Its '<row>.5' values let printsOnlyTheBlock tell which rows a
    // block printed, because column 1 with its 'r<n>' texts is left out there.
    grid.setColumns({{QStringLiteral("EPA Reg Number"), 20, CellType::text()},
                     {QStringLiteral("Quantity"), 10, CellType::number(0, 99999999.99, 4)},
                     {QStringLiteral("Units"), 6, CellType::text()}});
    // One upper header over columns 1 to 3, which headersOnEveryPage expects above the column
    // titles on every page.
    grid.setUpperHeaders({{1, 3, QStringLiteral("All Columns are REQUIRED")}});
    // Exactly rows rows with no spare rows, so every row holds data and must be printed.
    grid.setRowCount(rows);
    for (int r = 1; r <= rows; ++r) {
        // Column 1 holds 'r1', 'r2', and so on, the only texts rowsOn picks out of a recorded
        // page.
        grid.setText(1, r, QStringLiteral("r%1").arg(r));
        grid.setText(2, r, QStringLiteral("%1.5").arg(r));
    }
    // /l starts the left part and /r the right one. /p and /pc are filled per page, so the second
    // of three pages reads 'Page 2 of 3'.
    grid.setPrintHeader(QStringLiteral("/lTOP LEFT/rPage /p of /pc"));
    grid.setPrintFooter(kFooter);
}

// The rows whose numbers a page shows in column 1 ("r<n>").
QList<int> rowsOn(const QStringList& texts) {
    QList<int> rows;
    // Anchored at both ends, so only a whole drawn text such as 'r12' matches and 'r12.5' or 'Page
    // r' do not. Being static, the pattern is compiled once for all calls.
    static const QRegularExpression pattern(QStringLiteral("^r(\\d+)$"));
    for (const QString& t : texts) {
        const auto m = pattern.match(t);
        // Numbers are kept in the order the page drew them, which headersOnEveryPage relies on to
        // see rows 1 to 150 in sequence.
        if (m.hasMatch()) rows << m.captured(1).toInt();
    }
    return rows;
}

// The filer's numbers a printout shows; "/" in a value prints as typed.
Vezedad::IdentityPtr filer() {
    // Works on the object Clone returns and sets every value a form header prints, so the expected
    // headers in the controller tests come only from these values.
    Vezedad::IdentityPtr identity = Vezedad::Globals::ZelReport().Identity()->Clone();
    // Slashes in the business and applicator names check that data is not read as markup: the
    // headers must show 'A/CO SUPPLY' and 'JO/ANN' as typed.
    identity->setBusinessName(QStringLiteral("A/CO SUPPLY"));
    identity->setApplicatorName(QStringLiteral("JO/ANN"));
    identity->setCertificationId(QStringLiteral("C1234567"));
    identity->setBusRegNumber(QStringLiteral("12345"));
    identity->setSalesPermitNumber(QStringLiteral("R12345"));
    return identity;
}

// The page count of a whole PDF file, as its page tree gives it; -1 for a
// file that is not one whole PDF: it begins with the header, ends with the
// end-of-file mark, its last cross-reference table is where the trailer
// says, and its pages are as many as the tree counts.
int pdfPages(const QString& path) {
    const QByteArray pdf = TestSupport::readFile(path);
    // A file must begin with the PDF header and end with the end-of-file mark. trimmed() lets a
    // line break follow that mark.
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF")) return -1;
    // Latin-1 turns each byte into one character, so binary page streams cannot stop the text
    // search below.
    const QString text = QString::fromLatin1(pdf);
    // The last startxref before the final end mark. Its number is a byte offset into pdf, so a
    // file whose bytes are shifted, for example by old bytes left in front, points somewhere other
    // than 'xref'.
    const auto start = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$")).match(text);
    if (!start.hasMatch() || pdf.mid(start.captured(1).toLongLong(), 4) != "xref") return -1;
    // The page tree's root, matched with /Kids written before /Count. Its count is the number of
    // pages the file claims.
    const auto tree =
        QRegularExpression(QStringLiteral("/Type /Pages\\s*/Kids\\s*\\[[^\\]]*\\]\\s*/Count (\\d+)")).match(text);
    if (!tree.hasMatch()) return -1;
    const int pages = tree.captured(1).toInt();
    // '\b' keeps '/Type /Pages' out of the count, so only page objects are counted. A total that
    // differs from the tree's count means pages are missing or extra, and the result is -1.
    return text.count(QRegularExpression(QStringLiteral("/Type /Page\\b"))) == pages ? pages : -1;
}

// A Form 26 grid: fourteen columns under two upper headers.
void fillForm26(ReportGrid& grid, int rows) {
    QList<GridColumn> columns;
    for (const char* name :
         {"EPA Reg Number", "Product Name", "Quantity", "Units", "Apply Date", "End Date", "County", "Address",
          "Municipality", "Zip Code", "Dosage Rate", "Method of Appl.", "Target Organism(s)", "Place of Appl."})
        columns << GridColumn{QString::fromLatin1(name), 20, CellType::text()};
    grid.setColumns(columns);
    // Columns 1 to 10 and 11 to 14 each get an upper header. printButtonPrintsEveryPage looks for
    // both on every page.
    grid.setUpperHeaders(
        {{1, 10, QStringLiteral("All Columns are REQUIRED")}, {11, 14, QStringLiteral("Record Keeping Columns")}});
    // Five empty rows past the data. The print path trims them while previewing and gives them
    // back, so a grid of 120 filled rows ends with 125.
    grid.setRowCount(rows + 5);
    for (int r = 1; r <= rows; ++r) {
        grid.setText(1, r, QStringLiteral("r%1").arg(r));
        // Only the first two columns get text; the rest stay empty.
        grid.setText(2, r, QStringLiteral("PRODUCT %1").arg(r));
    }
}

} // namespace

class tst_grid_print : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Nothing is saved, and the year is fixed, so the headers read 'REPORTING YEAR 2024'.
        Vezedad::Globals::ZelReport().setAllowPersistence(false);
        Vezedad::Globals::ZelReport().ChangeReportYear(2024);
    }

    void markupReadsAsText_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("text");
        // markupText joins a line's left, centre and right texts with '|' and the lines with '\n'.
        // Each /n ends a line, so the closing '/n/n' of the next row gives one more line that is
        // empty, read as '||'.
        QTest::newRow("footer") << kFooter << "PAGE 2 of 5|Do Not Submit Printout to RUD RUR|1/2/24";
        QTest::newRow("form 25 header")
            << kFonts + "/f2/lForm 25/f4/cACME SUPPLY/f2/rREPORTING YEAR 2024/n/n" +
                   "/f3/cANNUAL REPORT FOR RESTRICTED PESTICIDE SALES/n" +
                   "/f2/cCommercial Sales Permit Number: R12345/n/n"
            << "Form 25|ACME SUPPLY|REPORTING YEAR 2024\n||\n|ANNUAL REPORT FOR RESTRICTED PESTICIDE SALES|\n"
               "|Commercial Sales Permit Number: R12345|\n||";
        // '//' is a literal slash: 'JO//ANN' reads 'JO/ANN' and 'APPLICATOR//TECHNICIAN' reads
        // 'APPLICATOR/TECHNICIAN'.
        QTest::newRow("form 26 identity line, doubled slashes")
            << "/f3/cAPPLICATOR//TECHNICIAN PESTICIDE ANNUAL REPORT/n"
               "/f2/lCertification ID: C1/cApplicator//Technician: JO//ANN/rBusiness//Agency ID: 12345/n/n"
            << "|APPLICATOR/TECHNICIAN PESTICIDE ANNUAL REPORT|\n"
               "Certification ID: C1|Applicator/Technician: JO/ANN|Business/Agency ID: 12345\n||";
        // A tab inside a part is kept as it stands.
        QTest::newRow("partial report subtitle") << "/f3/cTITLE/n/n/f3/cEnd Use\tPARTIAL REPORT/n"
                                                 << "|TITLE|\n||\n|End Use\tPARTIAL REPORT|";
        QTest::newRow("form 26A: no identity line") << "/f3/cLIST OF APPLICATORS/n"
                                                    << "|LIST OF APPLICATORS|";
        // Text ahead of any /l, /c or /r goes to the left part. A line with no right text still
        // gets its closing '|'.
        QTest::newRow("text before any part is left") << "plain/cmiddle"
                                                      << "plain|middle|";
        // Codes the reader does not know, such as /x and /q, and a lone trailing slash stay in the
        // text.
        QTest::newRow("unknown codes print as they stand") << "a/xb/qc/"
                                                           << "a/xb/qc/||";
        // Naming the centre again appends to it: 'A' then 'C' give 'AC', while 'B' stays on the
        // right.
        QTest::newRow("a part named twice gathers") << "/cA/rB/cC"
                                                    << "|AC|B";
        // Empty markup gives no line at all, not one empty line.
        QTest::newRow("nothing") << ""
                                 << "";
    }

    void markupReadsAsText() {
        QFETCH(QString, markup);
        QFETCH(QString, text);
        // Every row is read with page 2 of 5 and date 1/2/24, so /p, /pc and /date have fixed
        // values to compare.
        QCOMPARE(markupText(parseMarkup(markup), MarkupFields{2, 5, QStringLiteral("1/2/24")}), text);
    }

    void markupFonts() {
        // One line is built here. Font 2 precedes the left text and font 4 precedes 'ACME'. Bold
        // is switched on before font 4 is selected again for ' BOLD?'. A new font built from name,
        // size, bold and underline serves the right text ' x' and is stored as 5. Then font 2 is
        // selected and at once replaced by font 5 for 'y'.
        const QList<MarkupLine> lines =
            parseMarkup(kFonts + "/f2/lForm 25/f4/cACME/fb1/f4 BOLD?/fn\"Courier\"/fz\"8\"/fb1/fu1/r x/fs5/f2/f5y");
        // There is no /n, so all of it is one line.
        QCOMPARE(lines.size(), 1);
        const auto& left = lines[0].part(MarkupPart::Left);
        QCOMPARE(left.first().font, (MarkupFont{"Arial", 14}));
        const auto& centre = lines[0].part(MarkupPart::Centre);
        // 'ACME' and ' BOLD?' are separate segments, split where the font codes come between them.
        QCOMPARE(centre.size(), 2);
        QCOMPARE(centre[0].font, (MarkupFont{"Arial", 20}));
        // A stored font comes back as stored: plain, though bold was set since.
        QCOMPARE(centre[1].text, QStringLiteral(" BOLD?"));
        QCOMPARE(centre[1].font, (MarkupFont{"Arial", 20}));
        const auto& right = lines[0].part(MarkupPart::Right);
        // The right text has the font built by /fn, /fz, /fb1 and /fu1, which differs from the
        // stored fonts in name, size and two flags.
        QCOMPARE(right[0].font, (MarkupFont{"Courier", 8, true, false, false, true}));
        QCOMPARE(right[1].text, QStringLiteral("y"));
        // Selecting font 2 right before font 5 leaves no segment in font 2. 'y' takes the font
        // stored by /fs5, which is the one ' x' had.
        QCOMPARE(right[1].font, right[0].font);
        // toFont carries the size over as points.
        QCOMPARE(right[0].font.toFont().pointSizeF(), 8.0);
    }

    void headersOnEveryPage() {
        ReportGrid grid;
        fill(grid, 150);
        GridPrinter printer(grid);
        // A fixed date, so the footer's /date part can be searched for.
        printer.setDate(QStringLiteral("6/1/2024"));
        TextRecorder device;
        QPainter painter(&device);
        // A rectangle inset by 100 on each side of a 2480 by 3508 page. The callback starts a new
        // recorded page at each break and returns true to go on, so device.pages gets one entry
        // per printed page.
        const int pages = printer.print(painter, QRectF(100, 100, 2280, 3308), [&device] {
            device.newPage();
            return true;
        });
        // Ends painting before the recorded pages are read.
        painter.end();
        // 150 rows must need at least three pages in this rectangle. The message shows the count
        // when they do not.
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QCOMPARE(device.pages.size(), pages);
        QList<int> printed;
        for (int p = 0; p < pages; ++p) {
            const QString page = device.page(p);
            QVERIFY2(page.contains(QStringLiteral("TOP LEFT")), qPrintable(page.left(200)));
            // The header's 'Page p of n' and the footer's 'PAGE p of n' both carry the 1-based
            // page number and the total.
            QVERIFY(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)));
            QVERIFY(page.contains(QStringLiteral("All Columns are REQUIRED")));
            QVERIFY(page.contains(QStringLiteral("EPA Reg Number")));
            QVERIFY(page.contains(QStringLiteral("Quantity")));
            QVERIFY(page.contains(QStringLiteral("PAGE %1 of %2").arg(p + 1).arg(pages)));
            QVERIFY(page.contains(QStringLiteral("Do Not Submit Printout to RUD RUR")));
            QVERIFY(page.contains(QStringLiteral("6/1/2024")));
            const QList<int> rows = rowsOn(device.pages[p]);
            QVERIFY(!rows.isEmpty());
            // The first and last 'r<n>' drawn on a page must be the rows pageRows(p) gives for it,
            // as a (first, last) pair.
            QCOMPARE(rows.first(), printer.pageRows(p).first);
            QCOMPARE(rows.last(), printer.pageRows(p).second);
            printed << rows;
        }
        // Every row once, in order.
        QCOMPARE(printed.size(), 150);
        for (int i = 0; i < printed.size(); ++i) QCOMPARE(printed[i], i + 1);
    }

    void printsOnlyTheBlock() {
        ReportGrid grid;
        fill(grid, 40);
        grid.setPrintRange(PrintRange::Block);
        // Columns 2 to 3 and rows 10 to 12, as the checks below bear out: column 1's title is
        // absent, and of column 2 only 10.5 to 12.5 appear.
        grid.setPrintBlock(GridBlock{2, 10, 3, 12});
        GridPrinter printer(grid);
        TextRecorder device;
        QPainter painter(&device);
        // An empty new-page callback is enough because the block fits on one page, and print
        // reports 1.
        QCOMPARE(printer.print(painter, QRectF(0, 0, 2480, 3508), {}), 1);
        const QString page = device.page(0);
        QVERIFY(!page.contains(QStringLiteral("EPA Reg Number")));
        QVERIFY(page.contains(QStringLiteral("Quantity")));
        // The upper header wraps within the two columns it keeps.
        QVERIFY(page.contains(QStringLiteral("REQUIRED")));
        QVERIFY(page.contains(QStringLiteral("10.5")) && page.contains(QStringLiteral("12.5")));
        QVERIFY(!page.contains(QStringLiteral("9.5")) && !page.contains(QStringLiteral("13.5")));
        // Column 1 is outside the block, so no 'r<n>' text is drawn.
        QVERIFY(rowsOn(device.pages[0]).isEmpty());
    }

    void wideGridsScaleToThePage() {
        ReportGrid grid;
        QList<GridColumn> columns;
        // Fourteen columns of width 30 are too wide for a 2480-wide page at full size.
        for (int c = 0; c < 14; ++c)
            columns << GridColumn{QStringLiteral("Column %1").arg(c + 1), 30, CellType::text()};
        grid.setColumns(columns);
        grid.setRowCount(3);
        GridPrinter printer(grid);
        TextRecorder device;
        // layout only measures against the device, without painting, and returns the page count.
        QCOMPARE(printer.layout(device, QRectF(0, 0, 2480, 3508)), 1);
        // The grid is shrunk to fit instead of being split sideways: one page holds all three
        // rows.
        QVERIFY(printer.scale() < 1.0);
        QCOMPARE(printer.pageRows(0), qMakePair(1, 3));
    }

    // A PDF file has every page, whole; printed again over an older file it
    // replaces it whole.
    void pdfHasEveryPage() {
        ReportGrid grid;
        fill(grid, 200);
        GridPrinter printer(grid);
        const QString dir = TestSupport::root() + QStringLiteral("/print");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/grid.pdf");
        // An older, shorter file at the same path. If any of its bytes survived, the new file's
        // offsets or page count would not check out in pdfPages.
        TestSupport::writeFile(path, "%PDF-1.4\n% an older printout\n%%EOF\n");
        // Returns the pages written, which must equal what pageCount gives for the same layout.
        const int pages = printer.printToPdf(path);
        QVERIFY(pages > 1);
        QCOMPARE(pages, printer.pageCount());
        QCOMPARE(pdfPages(path), pages);
        // Hidden files are listed too, so any extra file left beside grid.pdf fails the test.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"grid.pdf"});
    }

    void previewPagesAndZoom() {
        ReportGrid grid;
        fill(grid, 200);
        GridPrinter gridPrinter(grid);
        // A PDF-format printer lets the preview lay out pages without a printer being installed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        GridPreview preview(gridPrinter, printer);
        preview.resize(800, 600);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // refresh lays the pages out for the printer. Only after it are the page counts compared.
        preview.refresh();
        const int pages = gridPrinter.pageCount();
        QVERIFY(pages > 1);
        QCOMPARE(preview.pageCount(), pages);
        auto* label = preview.findChild<QLabel*>(QStringLiteral("lblPage"));
        // Pages are 1-based; the label names the current page and the total.
        QCOMPARE(label->text(), QStringLiteral("Page 1 of %1").arg(pages));
        // On the first page there is no previous page, so its button is off, as the next-page
        // button is on the last page.
        QVERIFY(!preview.findChild<QToolButton*>(QStringLiteral("cmdPreviousPage"))->isEnabled());
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("cmdNextPage")), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), 2);
        QCOMPARE(label->text(), QStringLiteral("Page 2 of %1").arg(pages));
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("cmdLastPage")), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), pages);
        QVERIFY(!preview.findChild<QToolButton*>(QStringLiteral("cmdNextPage"))->isEnabled());
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("cmdFirstPage")), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), 1);
        QPrintPreviewWidget* pagesView = preview.previewWidget();
        const qreal before = pagesView->zoomFactor();
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("cmdZoomIn")), Qt::LeftButton);
        // Zoom In raises the factor from whatever it was before.
        QVERIFY(pagesView->zoomFactor() > before);
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("cmdFitWidth")), Qt::LeftButton);
        QCOMPARE(pagesView->zoomMode(), QPrintPreviewWidget::FitToWidth);
    }
    // The preview by keyboard: each Alt key presses one button, and Tab goes
    // along the tool bar in the order it is drawn.
    void previewByKeyboard() {
        ReportGrid grid;
        fill(grid, 3);
        // Form type 8 gives the Form 25 header, as previewHeaderPerForm_data shows.
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(8, grid);
        TestSupport::UiScript ui;
        // UiScript runs this when PrintGrid opens its modal preview. PrintGrid returns once
        // d.close() ends it.
        ui.expectModal([](QDialog& d) {
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QHash<QKeySequence, QString> keys;
            for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) {
                // mnemonic gives Alt plus the letter after '&' in the button's text, or nothing
                // when there is no '&'. Two buttons with one key fail the test, naming both.
                const QKeySequence key = QKeySequence::mnemonic(button->text());
                if (key.isEmpty()) continue;
                QVERIFY2(!keys.contains(key),
                         qPrintable(key.toString() + QStringLiteral(" is the key of ") + keys.value(key) +
                                    QStringLiteral(" and ") + button->objectName()));
                keys.insert(key, button->objectName());
            }
            auto* preview = d.findChild<GridPreview*>(QStringLiteral("fpSpreadPreview1"));
            QPrintPreviewWidget* pages = preview->previewWidget();
            // The pages open fitted to their width.
            QTest::keyClick(&d, Qt::Key_H, Qt::AltModifier);
            // QTRY waits because a mnemonic's click is animated and lands later.
            QTRY_COMPARE(pages->zoomMode(), QPrintPreviewWidget::FitInView);
            QTest::keyClick(&d, Qt::Key_W, Qt::AltModifier);
            QTRY_COMPARE(pages->zoomMode(), QPrintPreviewWidget::FitToWidth);

            QList<QToolButton*> bar;
            // Walks the Tab order once round and keeps each tool button the first time it is
            // reached.
            for (QWidget* stop : TestSupport::tabCycle(d, true))
                if (auto* button = qobject_cast<QToolButton*>(stop); button && !bar.contains(button)) bar << button;
            QVERIFY(bar.size() >= 4);
            // Each button reached by Tab must lie to the right of the one before it, e.g. a button
            // at x 40 after one at x 10.
            for (qsizetype i = 1; i < bar.size(); ++i)
                QVERIFY2(bar[i - 1]->x() < bar[i]->x(),
                         qPrintable(bar[i - 1]->objectName() + QStringLiteral(" is reached before ") +
                                    bar[i]->objectName() + QStringLiteral(", drawn to its left")));
            d.close();
        });
        controller->PrintGrid(*filer(), QString());
    }

    // The page header of each form as it reads, with and without a sub-title,
    // and a selection's "PARTIAL REPORT"; the preview shows the data rows
    // only, and the grid gets its empty rows and print range back.
    void previewHeaderPerForm_data() {
        QTest::addColumn<int>("formType");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("header");
        // The form name's line goes ahead of this, and an empty line follows the identity and year
        // line every form shares.
        const QString year = QStringLiteral("|A/CO SUPPLY|REPORTING YEAR 2024\n||\n");
        // The permit line of Forms 25 and 27. Form 26 shows the identity line in its place, and
        // Form 26A shows neither.
        const QString permit = QStringLiteral("|Commercial Sales Permit Number: R12345|\n||");
        QTest::newRow("Form 25") << 8 << "" << false
                                 << "Form 25" + year + "|ANNUAL REPORT FOR RESTRICTED PESTICIDE SALES|\n" + permit;
        QTest::newRow("Form 25, sub-title")
            << 8 << "End Use" << false
            << "Form 25" + year + "|ANNUAL REPORT FOR RESTRICTED PESTICIDE SALES|\n" + permit + "\n||\n|End Use|";
        // With a selection the header gains an empty line and a centred 'PARTIAL REPORT'.
        QTest::newRow("Form 26, selection")
            << 1 << "" << true
            << "Form 26" + year +
                   "|APPLICATOR/TECHNICIAN PESTICIDE ANNUAL REPORT|\n"
                   "Certification ID: C1234567|Applicator/Technician: JO/ANN|Business/Agency ID: 12345\n||\n||\n"
                   "|PARTIAL REPORT|";
        // A sub-title and a selection share one line, joined by a tab. The slash in 'A/B' prints
        // as typed.
        QTest::newRow("Form 27, selection with sub-title")
            << 4 << "A/B" << true
            << "Form 27" + year + "|ANNUAL REPORT FOR PESTICIDE SALES TO CERTIFIED PRIVATE APPLICATORS|\n" + permit +
                   "\n||\n|A/B\tPARTIAL REPORT|";
        // Form type 2 gives a header that ends after its title line.
        QTest::newRow("Form 26A: no identity line")
            << 2 << "" << false << "Form 26A" + year + "|LIST OF COMMERCIAL APPLICATORS AND TECHNICIANS|";
    }

    void previewHeaderPerForm() {
        QFETCH(int, formType);
        QFETCH(QString, subtitle);
        QFETCH(bool, selection);
        QFETCH(QString, header);
        ReportGrid grid;
        fill(grid, 6);
        // Six filled rows among twenty, so the checks below see the preview trim the grid to its
        // data.
        grid.setRowCount(20);
        // Columns 2 to 3, rows 2 to 4. Only PrintGridSelection prints this block.
        grid.selectBlock(GridBlock{2, 2, 3, 4});
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(formType, grid);
        const Vezedad::IdentityPtr identity = filer();
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& d) {
            QCOMPARE(d.objectName(), QStringLiteral("frmPrintPreview"));
            QCOMPARE(d.windowTitle(), QStringLiteral("ZOV Print Preview"));
            QCOMPARE(d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->text(), QStringLiteral("P&rint"));
            auto* preview = d.findChild<GridPreview*>(QStringLiteral("fpSpreadPreview1"));
            QVERIFY(preview);
            // While the preview is up, the grid has only its data rows and the print range the
            // command chose.
            QCOMPARE(grid.rowCount(), 6);
            QCOMPARE(grid.printRange(), selection ? PrintRange::Block : PrintRange::Grid);
            if (selection) QCOMPARE(grid.printedCells(), (GridBlock{2, 2, 3, 4}));
            // Six rows fit on one page.
            QCOMPARE(preview->pageCount(), 1);
            d.close();
        });
        if (selection)
            controller->PrintGridSelection(*identity, subtitle);
        else
            controller->PrintGrid(*identity, subtitle);
        // The header markup the controller wrote stays on the grid after the preview closes. It is
        // read here without page fields, since no header line shows a page number.
        QCOMPARE(markupText(parseMarkup(grid.printHeader())), header);
        QCOMPARE(markupText(parseMarkup(grid.printFooter()), MarkupFields{2, 5, QStringLiteral("1/2/24")}),
                 QStringLiteral("PAGE 2 of 5|Do Not Submit Printout to RUD RUR|1/2/24"));
        // The grid ends with its 6 data rows plus 5 empty ones, 11, not the 20 it started with,
        // and prints the whole grid again.
        QCOMPARE(grid.rowCount(), 11);
        QCOMPARE(grid.printRange(), PrintRange::Grid);
    }

    // Print in the preview: the notice, then the print dialog, on the
    // preview's page, then every page where the user chose (a PDF file
    // here), each with the page header, both column header rows and the
    // footer.
    void printButtonPrintsEveryPage() {
        ReportGrid grid;
        fillForm26(grid, 120);
        // Form type 1 gives the Form 26 header.
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(1, grid);
        const Vezedad::IdentityPtr identity = filer();
        const QString dir = TestSupport::root() + QStringLiteral("/print");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/form26.pdf");
        // Removed first, so the file checked at the end can only come from this print.
        QFile::remove(path);
        int previewPages = 0;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& d) {
            // The modal dialog is the preview form, whose preview widget knows the page count.
            auto& preview = static_cast<frmPrintPreview&>(d);
            previewPages = preview.preview()->pageCount();
            QVERIFY(previewPages > 1);
            // The same pages, their texts recorded.
            GridPrinter printer(grid);
            TextRecorder device;
            QPainter painter(&device);
            // A rectangle wider than it is tall, 3508 by 2480.
            const int pages = printer.print(painter, QRectF(0, 0, 3508, 2480), [&device] {
                device.newPage();
                return true;
            });
            painter.end();
            QVERIFY(pages > 1);
            for (int p = 0; p < pages; ++p) {
                const QString page = device.page(p);
                for (const QString& text :
                     {QStringLiteral("Form 26"), QStringLiteral("A/CO SUPPLY"), QStringLiteral("REPORTING YEAR 2024"),
                      QStringLiteral("APPLICATOR/TECHNICIAN PESTICIDE ANNUAL REPORT"),
                      QStringLiteral("Certification ID: C1234567"), QStringLiteral("All Columns are REQUIRED"),
                      QStringLiteral("Record Keeping Columns"), QStringLiteral("EPA Reg Number"),
                      QStringLiteral("Place of Appl."), QStringLiteral("Do Not Submit Printout to RUD RUR"),
                      QStringLiteral("PAGE %1 of %2").arg(p + 1).arg(pages)})
                    QVERIFY2(page.contains(text), qPrintable(QStringLiteral("page %1 lacks %2").arg(p + 1).arg(text)));
            }
            // Clicking Print leads on to the notice box and the print dialog scripted below.
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
        });
        // The notice box comes first.
        ui.expectBox();
        // Then the print dialog, answered by choosing a PDF file at path.
        ui.expectPrintToPdf(path);
        controller->PrintGrid(*identity, QString());
        // Records which orientation the print dialog was given.
        QCOMPARE(ui.dialogs().value(0).print.orientation, 2);
        // The notice's exact text, with '\r\n' between its sentences.
        QCOMPARE(ui.boxes().value(0).prompt,
                 QStringLiteral("This printout is intended for your own records.\r\n"
                                "Please do not submit the printed copy as your ZOV report.\r\n"
                                "Send the original data file(s) themselves, either by upload or email.\r\n"
                                "Contact us if you need assistance."));
        QCOMPARE(ui.boxes().value(0).buttons, 0);
        // The printed file has as many pages as the preview showed.
        QCOMPARE(pdfPages(path), previewPages);
        // 120 data rows plus the 5 empty rows given back.
        QCOMPARE(grid.rowCount(), 125);
    }

    // Cancel in the print dialog prints nothing and leaves the preview open,
    // to print from again.
    void cancelledPrintKeepsThePreviewOpen() {
        ReportGrid grid;
        fill(grid, 3);
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(8, grid);
        const QString path = TestSupport::root() + QStringLiteral("/again.pdf");
        QFile::remove(path);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
            QVERIFY(d.isVisible());
            // One print dialog so far, the cancelled one, and no file yet.
            QCOMPARE(ui.dialogs().size(), 1);
            QVERIFY(!QFile::exists(path));
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
            // A finished print closes the preview.
            QVERIFY(!d.isVisible());
        });
        ui.expectBox(); // the notice
        // Expectations are met in the order given. The first Print gets the notice and a cancelled
        // dialog, the second gets the notice again and a PDF file.
        ui.expectDialogCancel();
        ui.expectBox(); // the notice again
        ui.expectPrintToPdf(path);
        controller->PrintGrid(*filer(), QString());
        QCOMPARE(ui.boxes().size(), 2);
        QVERIFY(QFile::exists(path));
        // 3 rows plus the 5 empty ones.
        QCOMPARE(grid.rowCount(), 8);
    }

    // Qt's own print dialog offers a PDF file whether or not a printer is
    // installed: the file named there gets the preview's pages, on the
    // preview's landscape page.
    void printThroughTheRealDialog() {
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("this machine has a printer installed");
        ReportGrid grid;
        fillForm26(grid, 60);
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(1, grid);
        const QString path = TestSupport::root() + QStringLiteral("/chosen.pdf");
        QFile::remove(path);
        int previewPages = 0;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& d) {
            previewPages = static_cast<frmPrintPreview&>(d).preview()->pageCount();
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
        });
        ui.expectBox();
        // Qt's own dialog is shown for real, and the callback drives it as a user would.
        ui.expectRealDialog([&](QDialog& dialog) {
            QVERIFY(qobject_cast<QPrintDialog*>(&dialog));
            // The file name field is found by its object name, 'filename', and must be enabled
            // before a path is typed into it.
            auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(file && file->isEnabled());
            file->setText(path);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        controller->PrintGrid(*filer(), QString());
        QVERIFY(previewPages > 1);
        // The chosen file holds as many pages as the preview had, more than one for 60 rows of
        // Form 26.
        QCOMPARE(pdfPages(path), previewPages);
    }

    void failedPrintKeepsThePreviewOpen() {
        ReportGrid grid;
        fill(grid, 3);
        std::unique_ptr<CZelFarpoint> controller = modGlobals::New_CZelFarpoint(8, grid);
        TestSupport::UiScript ui;
        ui.expectModal([](QDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
            QVERIFY(d.isVisible());
            d.close();
        });
        ui.expectBox(); // the notice
        // A file inside a folder that does not exist, so writing fails and a second box reports
        // it.
        ui.expectPrintToPdf(TestSupport::root() + QStringLiteral("/no such folder/x.pdf"));
        ui.expectBox(); // the failure
        controller->PrintGrid(*filer(), QString());
        // The failure box's prompt, one line per part: the writer's message first, the place it
        // came from second.
        const QStringList lines = ui.boxes().value(1).prompt.split(u'\n');
        // The writer names the folder that is not there.
        QVERIFY2(lines.value(0).contains(QStringLiteral("Path not found: ") + TestSupport::root() +
                                         QStringLiteral("/no such folder")),
                 qPrintable(lines.value(0)));
        QCOMPARE(lines.value(1), QStringLiteral("In procedure cmdPrint_Click of Form frmPrintPreview"));
        // 3 rows plus 5: the grid gets its rows back even when printing fails.
        QCOMPARE(grid.rowCount(), 8);
    }
};

// Supplies a main that runs each private slot, with every _data slot feeding its test's rows.
QTEST_MAIN(tst_grid_print)
#include "tst_grid_print.moc"
