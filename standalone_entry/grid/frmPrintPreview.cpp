/*
 * Shows a report grid as printed pages and prints it. The constructor builds the dialog with a
 * Print button and runs Form_Load to size it. A caller then passes the grid to PrepareToPrint,
 * which writes page header and footer mark-up into the grid, turns m_printer to landscape, and
 * builds a GridPrinter over the grid plus a GridPreview that paints through that printer into
 * m_printer. Print shows a reminder, lets the user prepare m_printer, prints through the same
 * GridPrinter and closes the dialog; pressing it before PrepareToPrint raises rtObjectNotSet.
 */
#include "grid/frmPrintPreview.h"

#include "grid/GridPreview.h"
#include "grid/GridPrinter.h"
#include "grid/ReportGrid.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/shell/Twips.h"

#include <QHBoxLayout>
#include <QPageLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dazozuvi {

namespace {

// Used both as the dialog's object name and as the owner name handed to GuardShowProcedureError,
// so errors from the click handler and Form_Load carry the same owner.
const QString kOwner = QStringLiteral("frmPrintPreview");

// A value as the mark-up prints it: a single "/" would start a code.
QString literal(const QString& value) {
    QString text = value;
    return text.replace(QLatin1Char('/'), QStringLiteral("//"));
}

} // namespace

// Builds the button row and layout first and runs Form_Load last, so Form_Load works on a dialog
// that already has its layout.
frmPrintPreview::frmPrintPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(kOwner);
    setWindowTitle(QStringLiteral("ZOV Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));
    // The "&" makes Alt+R the button's shortcut. Its minimum size is given in twips (1/1440 inch),
    // here 1215 by 375.
    cmdPrint = new QPushButton(QStringLiteral("P&rint"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setMinimumSize(ZozedizIZ::Twips::toPixels(QSize(1215, 375)));
    // The click handler runs through GuardShowProcedureError with the procedure name
    // "cmdPrint_Click" and this form as owner.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        Vezedad::Ui::GuardShowProcedureError(
            QStringLiteral("cmdPrint_Click"), Vezedad::Ui::OwnerKind::Form, kOwner, [this] { cmdPrint_Click(); }, this);
    });

    // The button sits at the left of the top row, the stretch taking the rest of the width;
    // PrepareToPrint later adds the preview below this row.
    auto* top = new QHBoxLayout;
    top->addWidget(cmdPrint);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    // The pages stand 60 twips in from the window's edges.
    const int x = ZozedizIZ::Twips::toPixelsX(60);
    const int y = ZozedizIZ::Twips::toPixelsY(60);
    layout->setContentsMargins(x, y, x, y);
    layout->addLayout(top);
    // Run through the same guard as the click, under the name "Form_Load".
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("Form_Load"), Vezedad::Ui::OwnerKind::Form, kOwner, [this] { Form_Load(); }, this);
}

// m_preview is a child of the dialog, and the QDialog base destructor, which deletes children,
// runs only after members such as m_gridPrinter are destroyed; the explicit delete removes the
// preview while its GridPrinter still exists.
frmPrintPreview::~frmPrintPreview() {
    // The preview paints through the grid printer: it goes first.
    delete m_preview;
}

// Sets the background, then the opening size and the minimum size; both are in twips and converted
// to pixels.
void frmPrintPreview::Form_Load() {
    SetBackColor();
    // The window as designed is the smallest layout size: smaller, the pages
    // would no longer show.
    resize(ZozedizIZ::Twips::toPixels(QSize(12000, 9000)));
    // The minimum is half the opening size each way: 6000 by 4500 twips against 12000 by 9000.
    setMinimumSize(ZozedizIZ::Twips::toPixels(QSize(6000, 4500)));
}

void frmPrintPreview::SetBackColor() { Vezedad::Ui::SetBackColor(*this); }

// May be called more than once: each call rewrites the grid's header and footer and replaces both
// the GridPrinter and the preview. The grid must outlive the dialog's use of it, since only its
// address is kept in m_sheet and the GridPrinter is built on it.
void frmPrintPreview::PrepareToPrint(qint32 formType, const Vezedad::Identity& objIdentity, const QString& strExtraLine,
                                     ReportGrid& sheet) {
    // Header and footer are set before SetPrintOptions, whose sheet.refresh() then runs with them
    // in place.
    sheet.setPrintHeader(PageHeader(formType, objIdentity, strExtraLine));
    sheet.setPrintFooter(PageFooter());
    SetPrintOptions(sheet);
    m_sheet = &sheet;
    // The old preview is deleted before m_gridPrinter is reassigned, because the assignment
    // destroys the previous GridPrinter that the old preview paints through. Nulling it between
    // the two steps keeps the destructor from deleting it again if building the new objects fails.
    delete m_preview;
    m_preview = nullptr;
    m_gridPrinter = std::make_unique<GridPrinter>(sheet);
    m_preview = new GridPreview(*m_gridPrinter, m_printer, this);
    // layout() is the QVBoxLayout made in the constructor; stretch 1 gives the preview all spare
    // height under the button row.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_preview, 1);
    m_preview->refresh();
}

// Fixed text: one font definition followed by the footer line that uses it; only the header
// carries data.
QString frmPrintPreview::PageFooter() {
    return QStringLiteral(R"(/fn"Arial"/fz"12"/fb0/fi0/fk0/fu0/fs1)") +
           QStringLiteral("/f1/lPAGE /p of /pc/cDo Not Submit Printout to RUD RUR/r/date");
}

// Begins with three font definitions, then adds the form name, the business name and the reporting
// year from ZelReport, a title line and the identity line, each piece tagged with one of the
// defined font numbers.
QString frmPrintPreview::PageHeader(qint32 formType, const Vezedad::Identity& objIdentity,
                                    const QString& strExtraLine) {
    QString header = QStringLiteral(R"(/fn"Arial"/fz"14"/fb0/fi0/fk0/fu0/fs2)") +
                     QStringLiteral(R"(/fn"Arial"/fz"16"/fb0/fi0/fk0/fu0/fs3)") +
                     QStringLiteral(R"(/fn"Arial"/fz"20"/fb0/fi0/fk0/fu0/fs4)");
    header += QStringLiteral("/f2/l") + literal(Vezedad::Globals::GetFormName(formType, true));
    header += QStringLiteral("/f4/c") + literal(objIdentity.BusinessName());
    header += QStringLiteral("/f2/rREPORTING YEAR ") + QString::number(Vezedad::Globals::ZelReport().ReportYear()) +
              QStringLiteral("/n/n");
    header += QStringLiteral("/f3/c") + FormTitle(formType) + QStringLiteral("/n");
    header += IdentityLine(formType, objIdentity);
    // The extra line is added only when given; an empty string adds nothing, not even a blank
    // line.
    if (!strExtraLine.isEmpty()) header += QStringLiteral("/n/f3/c") + literal(strExtraLine) + QStringLiteral("/n");
    return header;
}

// Form types not listed here get an empty title; zfotForm26A has a title but IdentityLine returns
// nothing for it.
QString frmPrintPreview::FormTitle(qint32 formType) {
    switch (formType) {
    case Vezedad::zfotForm26: return QStringLiteral("APPLICATOR//TECHNICIAN PESTICIDE ANNUAL REPORT");
    case Vezedad::zfotForm26A: return QStringLiteral("LIST OF COMMERCIAL APPLICATORS AND TECHNICIANS");
    case Vezedad::zfotForm27:
        return QStringLiteral("ANNUAL REPORT FOR PESTICIDE SALES TO CERTIFIED PRIVATE APPLICATORS");
    case Vezedad::zfotForm25: return QStringLiteral("ANNUAL REPORT FOR RESTRICTED PESTICIDE SALES");
    default: return QString();
    }
}

// Form 26 gets three fields on one line (certification id, applicator name, business id); forms 27
// and 25 share the sales permit line; any other type adds nothing.
QString frmPrintPreview::IdentityLine(qint32 formType, const Vezedad::Identity& objIdentity) {
    switch (formType) {
    case Vezedad::zfotForm26:
        return QStringLiteral("/f2/lCertification ID: ") + literal(objIdentity.CertificationId()) +
               QStringLiteral("/cApplicator//Technician: ") + literal(objIdentity.ApplicatorName()) +
               QStringLiteral("/rBusiness//Agency ID: ") + literal(objIdentity.BusRegNumber()) + QStringLiteral("/n/n");
    case Vezedad::zfotForm27:
    case Vezedad::zfotForm25:
        return QStringLiteral("/f2/cCommercial Sales Permit Number: ") + literal(objIdentity.SalesPermitNumber()) +
               QStringLiteral("/n/n");
    default: return QString();
    }
}

// Only the orientation is set here; the refresh then redraws the grid after the header and footer
// were just written into it.
void frmPrintPreview::SetPrintOptions(ReportGrid& sheet) {
    // Report grids are wide: their pages lie across. The grid printer prints
    // texts without the check colours and shrinks columns to the page's width.
    m_printer.setPageOrientation(QPageLayout::Landscape);
    sheet.refresh();
}

// The reminder is shown on every click before anything else, so it also appears when the printer
// setup is then cancelled.
void frmPrintPreview::cmdPrint_Click() {
    Vezedad::Ui::MsgBox(QStringLiteral("This printout is intended for your own records.\r\n"
                                       "Please do not submit the printed copy as your ZOV report.\r\n"
                                       "Send the original data file(s) themselves, either by upload or email.\r\n"
                                       "Contact us if you need assistance."),
                        Vezedad::Ui::vbOKOnly, QString(), this);
    // Without PrepareToPrint there is no GridPrinter, and the click ends in rtObjectNotSet with
    // this class as its source.
    if (!m_gridPrinter)
        Vezedad::raiseRuntimeError(Vezedad::rtObjectNotSet, QStringLiteral("Dazozuvi::frmPrintPreview"));
    // If PreparePrinter returns false the dialog stays open and nothing is printed.
    if (!Vezedad::Ui::PreparePrinter(m_printer, this)) return;
    // A failure is shown by the handler and the preview stays open.
    m_gridPrinter->printOut(m_printer);
    // The dialog closes only after printOut has returned.
    accept();
}

} // namespace Dazozuvi
