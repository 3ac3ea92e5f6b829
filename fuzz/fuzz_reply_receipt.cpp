// Arbitrary replies to the upload of the archive of two files, sent under
// ticket 4711 for 2024. Either the page says "Upload Succeeded!", and the
// reply is a receipt read whole that names 4711 in its only "Ticket", lists
// each of the two files once and no other, and names no other year; or the
// page names 4711 as the number the files went under and never says that
// the upload succeeded.
#include "fuzz_reply_common.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "ZiverezUvaveded/Proxy.h"
#include "ZiverezUvaveded/frmUploadResponse.h"

using namespace VezirodEdovud;

namespace {
constexpr qint32 kTicket = 4711;
const QString kNamed = QStringLiteral("<b>4711</b>");
const QString kSucceeded = QStringLiteral("<h2>Upload Succeeded!</h2>");
const QStringList kSent{QStringLiteral("M2024.txt"), QStringLiteral("P2024.txt")};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int status = statusOf(data[0], 200);
    const QByteArray body = bodyOf(data, size);
    UploadFileResponsePtr reply;
    try {
        reply = Proxy::ReadReceipt(status, QStringLiteral("Status"), body, kTicket, 2024);
    } catch (const Vezedad::ErrorInfo& e) {
        if (status == 200) replyOracleFails("a receipt of status 200 raised", e.Description());
        const QString page = frmUploadResponse::FailurePage(e, QStringLiteral("In fuzz\r\n-->") + e.Source(), kTicket);
        if (!page.contains(kNamed) || page.contains(QStringLiteral("Succeeded")))
            replyOracleFails("failure page", page);
        return 0;
    }
    if (!reply) replyOracleFails("no reply");
    if (status != 200) replyOracleFails("a receipt from a reply of status", QString::number(status));
    reply->setSentFiles(kSent);
    const frmUploadResponse::Page page = frmUploadResponse::PageFor(*reply);
    if (page.succeeded != page.html.contains(kSucceeded)) replyOracleFails("success and page disagree", page.html);
    if (!page.html.contains(kNamed)) replyOracleFails("page does not name the ticket", page.html);
    if (!page.succeeded) return 0;
    // Success only for a receipt that names the ticket itself.
    QDomDocument document;
    if (!document.setContent(body)) replyOracleFails("success from a reply that is no XML");
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("UploadFileResponse")) replyOracleFails("success from another document");
    const QString written = root.firstChildElement(QStringLiteral("Ticket")).text();
    if (digitsValue(written) != kTicket) replyOracleFails("success for the ticket written as", written);
    for (QDomElement t = root.firstChildElement(QStringLiteral("Ticket")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("Ticket")))
        if (t.text().trimmed() != written.trimmed()) replyOracleFails("success with a second ticket", t.text());
    if (reply->Ticket() != kTicket) replyOracleFails("success with another ticket");
    const qint64 year = digitsValue(root.firstChildElement(QStringLiteral("Year")).text());
    if (year > 0 && year != 2024) replyOracleFails("success under another year", QString::number(year));
    QStringList listed;
    const QDomElement files = root.firstChildElement(QStringLiteral("Files"));
    for (QDomElement f = files.firstChildElement(QStringLiteral("FileDescription")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("FileDescription")))
        listed.append(f.firstChildElement(QStringLiteral("Name")).text().toCaseFolded());
    QStringList sent;
    for (const QString& name : kSent) sent.append(name.toCaseFolded());
    listed.sort();
    sent.sort();
    if (listed != sent) replyOracleFails("success for the files listed as", listed.join(QLatin1Char('|')));
    return 0;
}
