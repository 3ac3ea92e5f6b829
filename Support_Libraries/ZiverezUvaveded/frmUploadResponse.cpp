#include "ZiverezUvaveded/frmUploadResponse.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Proxy.h"
#include "ZiverezUvaveded/cZip.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace VezirodEdovud {

namespace {

constexpr qint32 kNoXmlParser = Vezedad::errWrongXmlVersion;
constexpr qint32 kStreamSendFailed = Vezedad::errWrongMdacVersion;
constexpr qint32 kBadIdValues = Vezedad::errInvalidPropertyValue;

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString link(const QString& address) {
    return QStringLiteral("<a href=\"") + escaped(address) + QStringLiteral("\">") + escaped(address) +
           QStringLiteral("</a> ");
}

// The non-visual library assembles its numbers around the bare code.
bool isCode(qint32 number, qint32 code) {
    const quint32 n = quint32(number);
    return number == code || ((n & 0xFFFF0000u) == 0x80040000u && qint32(n & 0x3FFu) == code);
}

QString webUploadAddress() {
    return Proxy::ServiceAddress(Vezedad::Globals::Configuration().Host(), QStringLiteral("/WebUpload.aspx"));
}

// Any non-zero answer other than "undetermined" counts as compliant.
QString complianceText(qint32 compliant) {
    switch (compliant) {
    case fcNotCompliant: return QStringLiteral("No");
    case fcUndetermined: return QStringLiteral("Unknown");
    default: return QStringLiteral("Yes");
    }
}

// A table of the files the service received: all of them, or those of the
// receipt that were sent.
QString filesTable(const UploadFileResponse& reply, const std::optional<QStringList>& onlyOf = std::nullopt) {
    const QString crlf = QStringLiteral("\r\n");
    QString table = QStringLiteral("<table><thead><tr><th width='30%'>File Name</th>") +
                    QStringLiteral("<th width='20%'>Length</th>") +
                    QStringLiteral("<th width='20%'>Compliant</th></tr></thead>") + crlf + QStringLiteral("<tbody>") +
                    crlf;
    for (const FileDescriptionPtr& file : reply.Files()) {
        if (onlyOf && !onlyOf->contains(file->Name(), Qt::CaseInsensitive)) continue;
        table += QStringLiteral("<tr><td align='right'>") + escaped(file->Name()) + QStringLiteral("</td>") +
                 QStringLiteral("<td align='right'>") + QString::number(file->Length()) + QStringLiteral("</td>") +
                 QStringLiteral("<td align='center'>") + complianceText(file->Compliant()) +
                 QStringLiteral("</td></tr>");
    }
    return table + QStringLiteral("</tbody></table>");
}

QString namesList(const QStringList& names) {
    QString list = QStringLiteral("<ul>");
    for (const QString& name : names) list += QStringLiteral("<li>") + escaped(name) + QStringLiteral("</li>");
    return list + QStringLiteral("</ul>");
}

// The page's heading: the year the receipt names, else the year the files
// were sent for; a receipt without a year of its own never heads the page
// with 0.
QString heading(const UploadFileResponse& reply) {
    const qint32 year = reply.ReportYear() > 0 ? reply.ReportYear() : reply.SentYear();
    return QStringLiteral("<html><body><h1>ZOV Report") +
           (year > 0 ? QStringLiteral(" for ") + QString::number(year) : QString()) + QStringLiteral("</h1>\r\n");
}

} // namespace

frmUploadResponse::frmUploadResponse(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUploadResponse"));
    setWindowTitle(QStringLiteral("ZIDIVO Client Upload Response "));

    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    Vezedad::Ui::SetAccessibleName(*WebBrowser1, QStringLiteral("Upload Response"));
    WebBrowser1->setReadOnly(true);
    // Only the page's own fixed links exist (everything the service sends is
    // escaped); they open in the desktop's browser.
    WebBrowser1->setOpenExternalLinks(true);
    cmdPrint = new QPushButton(QStringLiteral("&Print this Form"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdDone = new QPushButton(QStringLiteral("&Done"), this);
    cmdDone->setObjectName(QStringLiteral("cmdDone"));
    for (QPushButton* button : {cmdPrint, cmdDone}) button->setAutoDefault(false);
    // Enter closes the window wherever the focus is, also in the page.
    cmdDone->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdDone);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WebBrowser1, 1);
    layout->addLayout(buttons);
    // 14100 by 9780 twips at 15 twips a pixel.
    resize(940, 652);

    connect(cmdPrint, &QPushButton::clicked, this, &frmUploadResponse::cmdPrint_Click);
    connect(cmdDone, &QPushButton::clicked, this, &frmUploadResponse::cmdDone_Click);
    Vezedad::Ui::OnFirstActivation(*this, [this] { Form_Activate(); });
    Form_Load();
}

frmUploadResponse::~frmUploadResponse() = default;

void frmUploadResponse::Initialize(const SubmitMetadataRequest* request, const QString& archiveFile) {
    m_request = request;
    m_archiveFile = archiveFile;
}

void frmUploadResponse::Form_Load() {
    Vezedad::Ui::GuardShowError(
        QStringLiteral("VezirodEdovud::frmUploadResponse.Form_Load"),
        [this] {
            Vezedad::Ui::SetBackColor(*this);
            WebBrowser1->setHtml(QStringLiteral("<h3>Your files are being uploaded. Please be patient.</h3>"));
        },
        this);
}

void frmUploadResponse::Form_Activate() {
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("Form_Activate"), Vezedad::Ui::OwnerKind::Form, QStringLiteral("frmUploadResponse"),
        [this] { UploadToService(); }, this);
}

void frmUploadResponse::UploadToService() {
    const auto upload = [this] {
        repaint();
        if (!m_request) {
            if (!m_emptyRequest) m_emptyRequest = std::make_unique<SubmitMetadataRequest>();
            m_request = m_emptyRequest.get();
        }
        m_sentTicket = 0;
        // What goes is the archive's entries, or a file that is no archive.
        const std::optional<QStringList> entries = cZip::EntryNames(m_archiveFile);
        m_sentFiles = entries ? *entries : QStringList{QFileInfo(m_archiveFile).fileName()};
        const UploadFileResponsePtr reply = Globals::Proxy().UploadReport(*m_request, m_archiveFile, &m_sentTicket);
        if (!reply)
            throw Vezedad::ErrorInfo(Vezedad::errUnexpectedHttpStatus, QStringLiteral("The service sent no receipt."),
                                     QString());
        reply->setSentFiles(m_sentFiles);
        const Page page = PageFor(*reply);
        if (!page.succeeded) {
            WebBrowser1->setHtml(page.html);
            return;
        }
        DisplayResponse(*reply);
        m_succeeded = true;
    };
    // A failed upload is explained on the page itself.
    Vezedad::Ui::Guard(upload, [this](const Vezedad::ErrorInfo& error) {
        const QString trail =
            QStringLiteral("In VezirodEdovud::frmUploadResponse.UploadToService\r\n-->") + error.Source();
        WebBrowser1->setHtml(FailurePage(error, trail, m_sentTicket));
    });
}

frmUploadResponse::Page frmUploadResponse::PageFor(const UploadFileResponse& reply) {
    if (!reply.ReceiptRead()) return {UnreadReceiptPage(reply), false};
    if (!ConfirmsTicket(reply)) return {UnconfirmedTicketPage(reply), false};
    if (!FilingOf(reply).whole()) return {MismatchPage(reply), false};
    return {ReceiptPage(reply), true};
}

frmUploadResponse::Filing frmUploadResponse::FilingOf(const UploadFileResponse& reply) {
    Filing filing;
    if (!reply.SentFiles()) return filing;
    const QStringList& sent = *reply.SentFiles();
    // Names as the service keeps them, without regard to letter case.
    for (const QString& name : sent)
        if (!reply.Files().Exists(name)) filing.notFiled.append(name);
    for (const FileDescriptionPtr& file : reply.Files())
        if (!sent.contains(file->Name(), Qt::CaseInsensitive)) filing.notSent.append(file->Name());
    filing.repeated = reply.Files().Repeated();
    filing.repeated.removeDuplicates();
    filing.otherYear = reply.ReportYear() > 0 && reply.SentYear() > 0 && reply.ReportYear() != reply.SentYear();
    return filing;
}

QString frmUploadResponse::MismatchPage(const UploadFileResponse& reply) {
    const QString crlf = QStringLiteral("\r\n");
    const Filing filing = FilingOf(reply);
    QString page = heading(reply);
    page += filing.notFiled.isEmpty() ? QStringLiteral("<h2>Receipt Does Not Match the Upload</h2>")
                                      : QStringLiteral("<h2>Not All Files Were Filed</h2>");
    const bool filesWhole = filing.notFiled.isEmpty() && filing.notSent.isEmpty() && filing.repeated.isEmpty();
    page += QStringLiteral("<p>Your files were sent to ZOV Support under the submission number <b>") +
            QString::number(reply.SentTicket()) +
            (filesWhole ? QStringLiteral("</b>, but the service's receipt files them under another report year.</p>")
                        : QStringLiteral("</b>, but the service's receipt does not list exactly the files that were "
                                         "sent.</p>")) +
            crlf;
    if (filing.otherYear)
        page += QStringLiteral("<p>They were sent as the report for <b>") + QString::number(reply.SentYear()) +
                QStringLiteral("</b>, but the receipt files them under <b>") + QString::number(reply.ReportYear()) +
                QStringLiteral("</b>.</p>") + crlf;
    QStringList filed = *reply.SentFiles();
    for (const QString& name : filing.notFiled) filed.removeAll(name);
    page += QStringLiteral("<h3>Filed: sent, and listed in the receipt</h3>") + crlf;
    page += filed.isEmpty() ? QStringLiteral("<p>None.</p>") : filesTable(reply, filed);
    page += crlf;
    if (!filing.notFiled.isEmpty())
        page += QStringLiteral("<h3>Not filed: sent, but not listed in the receipt</h3>") + namesList(filing.notFiled) +
                crlf;
    if (!filing.notSent.isEmpty())
        page += QStringLiteral("<h3>Listed in the receipt, but not sent</h3>") + namesList(filing.notSent) + crlf;
    if (!filing.repeated.isEmpty())
        page += QStringLiteral("<h3>Listed in the receipt more than once</h3>") + namesList(filing.repeated) + crlf;
    page += QStringLiteral("<p>Please include this number in all inquiries about your report, and ask ZOV Support "
                           "about it before you upload these files again.</p>") +
            crlf + QStringLiteral("</body></html>");
    return page;
}

QString frmUploadResponse::FailurePage(const Vezedad::ErrorInfo& error, const QString& trail, qint32 sentTicket) {
    // Once the service gave the submission its number, the files may have
    // reached it: the number is what an inquiry needs, and what keeps the
    // report from being filed twice.
    const QString ticket =
        sentTicket > 0
            ? QStringLiteral("<p>The service gave your submission the number <b>") + QString::number(sentTicket) +
                  QStringLiteral("</b>; whether it received your files is not known. Please include this number "
                                 "in all inquiries about your report, and ask ZOV Support before you upload it "
                                 "again.</p>")
            : QString();
    return failureText(error, trail) + ticket;
}

QString frmUploadResponse::failureText(const Vezedad::ErrorInfo& error, const QString& trail) {
    const QString webUpload = QStringLiteral("before uploading, or upload your files through the RUD ZOV web site ") +
                              link(webUploadAddress()).trimmed() + QStringLiteral(".</p>");
    // The old advice to download a Windows component would mislead here: the
    // XML component ships with the program, and 1006 means the archive could
    // not be read.
    if (isCode(error.Number(), kNoXmlParser))
        return QStringLiteral("<p>") + escaped(error.Description()) +
               QStringLiteral(" Please reinstall this program ") + webUpload;
    if (isCode(error.Number(), kStreamSendFailed))
        return QStringLiteral("<p>") + escaped(error.Description()) +
               QStringLiteral(" Please check that the archive can be read ") + webUpload;
    // The service's own words on identity numbers it refused.
    if (error.Number() == kBadIdValues) return escaped(error.Description());
    return QStringLiteral("<p>Error ") + QString::number(error.Number()) + QStringLiteral(": ") +
           escaped(error.Description()) + QStringLiteral("<br />") +
           escaped(trail).replace(QStringLiteral("\r\n"), QStringLiteral("<br />&nbsp;&nbsp;&nbsp;&nbsp;"));
}

QString frmUploadResponse::ReceiptPage(const UploadFileResponse& reply) {
    const QString crlf = QStringLiteral("\r\n");
    QString page = heading(reply);
    page += QStringLiteral("<h2>Upload Succeeded!</h2>") +
            QStringLiteral("<p>Your files were uploaded to ZOV Support <b>successfully.</b> ") +
            QStringLiteral("Your report has been assigned a submission number of <b>") +
            QString::number(reply.Ticket()) + QStringLiteral("</b>.</p>") + crlf;
    page += QStringLiteral("<p>Please include this number in all inquires about your report.</p>") + crlf;
    page += QStringLiteral("<h3>We received the following files:</h3>") + crlf;
    page += filesTable(reply) + QStringLiteral("</body></html>");
    return page;
}

bool frmUploadResponse::ConfirmsTicket(const UploadFileResponse& reply) {
    return reply.Ticket() > 0 && reply.Ticket() == reply.SentTicket() && reply.TicketsNamed().size() <= 1;
}

QString frmUploadResponse::UnconfirmedTicketPage(const UploadFileResponse& reply) {
    const QString crlf = QStringLiteral("\r\n");
    QString page = heading(reply) + QStringLiteral("<h2>Receipt Incomplete</h2>");
    const QStringList named = reply.TicketsNamed();
    // A receipt that names two numbers is named with both: neither is the
    // user's to quote on its own.
    QString gave = reply.Ticket() > 0 ? QStringLiteral("it named another submission number")
                                      : QStringLiteral("it named no submission number");
    if (named.size() > 1)
        gave = QStringLiteral("it named %1 submission numbers, %2")
                   .arg(named.size() == 2 ? QStringLiteral("two") : QString::number(named.size()),
                        escaped(modGlobals::TicketsText(named)));
    if (reply.SentTicket() > 0) {
        page += QStringLiteral("<p>Your files were sent to ZOV Support under the submission number <b>") +
                QString::number(reply.SentTicket()) +
                QStringLiteral("</b>, but the service's receipt did not confirm this number: ") + gave +
                QStringLiteral(".</p>") + crlf +
                QStringLiteral("<p>Please include this number in all inquiries about your report, and say that "
                               "its receipt did not confirm it.</p>") +
                crlf;
    } else {
        page += QStringLiteral("<p>Your files were sent to ZOV Support, but the service's receipt did not confirm "
                               "a submission number for them: ") +
                gave + QStringLiteral(".</p>") + crlf +
                QStringLiteral("<p>Please ask ZOV Support about your report before you upload it again.</p>") + crlf;
    }
    page += QStringLiteral("<h3>The receipt lists the following files:</h3>") + crlf;
    page += filesTable(reply) + QStringLiteral("</body></html>");
    return page;
}

QString frmUploadResponse::UnreadReceiptPage(const UploadFileResponse& reply) {
    const QString crlf = QStringLiteral("\r\n");
    return heading(reply) + QStringLiteral("<h2>Receipt Could Not Be Read</h2>") +
           QStringLiteral("<p>Your files were sent to ZOV Support under the submission number <b>") +
           QString::number(reply.Ticket()) + QStringLiteral("</b>, but the service's receipt could not be read.</p>") +
           crlf +
           QStringLiteral("<p>Whether your files are compliant is unknown. Please include this number in all "
                          "inquiries about your report.</p>") +
           crlf + QStringLiteral("</body></html>");
}

void frmUploadResponse::DisplayResponse(const UploadFileResponse& reply) {
    Vezedad::trapArrow(QStringLiteral("VezirodEdovud::frmUploadResponse.DisplayResponse"),
                       [&] { WebBrowser1->setHtml(ReceiptPage(reply)); });
}

void frmUploadResponse::cmdPrint_Click() {
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("cmdPrint_Click"), Vezedad::Ui::OwnerKind::Form, QStringLiteral("frmUploadResponse"),
        [this] {
            QPrinter printer;
            if (!Vezedad::Ui::PreparePrinter(printer, this)) return;
            if (!printer.isValid())
                throw Vezedad::ErrorInfo(Vezedad::errInvalidProcedureCall, QStringLiteral("No printer is available."),
                                         QStringLiteral("VezirodEdovud::frmUploadResponse"));
            // A receipt printed to a PDF file is put in place only when whole.
            Vezedad::Ui::PrintOut(
                printer,
                [this](QPagedPaintDevice& device, const QRectF&) {
                    WebBrowser1->document()->print(&device);
                    return true;
                },
                QStringLiteral("VezirodEdovud::frmUploadResponse.cmdPrint_Click"));
        },
        this);
}

void frmUploadResponse::cmdDone_Click() { accept(); }

} // namespace VezirodEdovud
