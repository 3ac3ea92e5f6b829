// Arbitrary replies to the submission record. Either the reply gives a
// ticket, which is a whole number above 0 written as such in every "Ticket"
// of the reply (a reply that names two gives none), or it is refused with an
// error before anything is sent.
#include "fuzz_reply_common.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "ZiverezUvaveded/Proxy.h"

using namespace VezirodEdovud;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int status = statusOf(data[0], 201);
    const QByteArray body = bodyOf(data, size);
    SubmitMetadataResponsePtr response;
    try {
        response = Proxy::ReadSubmissionReply(status, QStringLiteral("Status"), body);
    } catch (const Vezedad::ErrorInfo& e) {
        if (e.Number() == 380) {
            if (status == 201 || !QString::fromUtf8(body).contains(QLatin1String("bad id values"), Qt::CaseInsensitive))
                replyOracleFails("380 for a reply without the refusal of identity numbers");
            return 0;
        }
        if (e.Number() != 1004) replyOracleFails("unexpected error", QString::number(e.Number()));
        if (!e.Description().startsWith(QStringLiteral("Http Status ") + QString::number(status)))
            replyOracleFails("error without the status", e.Description());
        return 0;
    }
    if (!response) replyOracleFails("no response");
    if (status != 201) replyOracleFails("a ticket from a reply of status", QString::number(status));
    if (response->Ticket() <= 0 || !response->HasTicket()) replyOracleFails("ticket not above 0");
    QDomDocument document;
    if (!document.setContent(body)) replyOracleFails("a ticket from a reply that is no XML");
    const QDomNodeList tickets = document.elementsByTagName(QStringLiteral("Ticket"));
    if (tickets.isEmpty()) replyOracleFails("a ticket from a reply without one");
    const QString written = tickets.at(0).toElement().text();
    if (digitsValue(written) != response->Ticket())
        replyOracleFails("ticket other than written:", written + " -> " + QString::number(response->Ticket()));
    for (int i = 1; i < tickets.size(); ++i)
        if (tickets.at(i).toElement().text().trimmed() != written.trimmed())
            replyOracleFails("a ticket from a reply that names two:", tickets.at(i).toElement().text());
    return 0;
}
