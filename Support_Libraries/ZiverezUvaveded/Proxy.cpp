/*
 * Sends the filing service's requests over HTTP and turns each answer into a version, a ticket, a
 * receipt or a raised error. Public calls run inside trap under a name built from kTrail, build
 * their address from the base address fixed at construction, and pass method, headers and any body
 * to exchange. exchange follows up to five 307 or 308 redirects for requests with a body, while
 * sendOnce sends each single request in a local event loop under a time-out and wraps the body in
 * OneShotBody so a dropped connection cannot make the library resend it. The static Read functions
 * judge status and body alone.
 */
#include "ZiverezUvaveded/Proxy.h"
#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Utilities.h"
#include "ZiverezUvaveded/Globals.h"

#include <QBuffer>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace VezirodEdovud {

using Vezedad::ErrorInfo;
using Vezedad::TrailForm;

namespace {

// Prefix of the trail name each public call passes to trap; the method's own name is appended, as
// in kTrail + "Ping".
const QString kTrail = QStringLiteral("VezirodEdovud2:Proxy.");
// The most redirects one request follows.
constexpr int kMaxRedirects = 5;

// Failures of the connection itself (network and proxy layers) and replies
// that are not HTTP at all: the request got no whole answer. Qt also reports
// most HTTP statuses as errors; those are answers and are not here.
bool isTransportError(QNetworkReply::NetworkError error) {
    // Qt numbers its connection-layer errors from 1 to 99 and its proxy errors from 101 to 199;
    // ProtocolFailure lies outside that range and is added by name, while content errors and
    // HTTP-status errors fall outside and are left to the caller.
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolFailure;
}

QDomDocument parseReply(const QByteArray& body) {
    QDomDocument document;
    // A reply that is not well-formed reads as an empty document.
    if (!document.setContent(body)) return QDomDocument();
    return document;
}

// Leading part of the raised errors' messages: status "404" with text "Not Found" gives "Http
// Status 404: Not Found".
QString statusLine(const QString& status, const QString& text) {
    return QStringLiteral("Http Status ") + status + QStringLiteral(": ") + text;
}

// The body of a request that creates something on the service. When the
// service closes the connection before it answers, the network library would
// send the request again on its own, and the service would hold the
// submission twice. This body can be read through once and never rewound,
// so that resend fails and the request goes out at most once.
class OneShotBody : public QIODevice {
public:
    // The wrapper is opened at once so the network library can read it; only a reference is kept,
    // so source must outlive the wrapper, and reading starts wherever source stands.
    explicit OneShotBody(QIODevice& source) : m_source(source) { open(QIODevice::ReadOnly); }

    // Reports the source's size, which sendOnce turns into the Content-Length header.
    qint64 size() const override { return m_source.size(); }
    // A rewind succeeds only before the first read and only to position 0, moving both the
    // wrapper's own position and the source; once any byte has been read every seek fails, which
    // turns the library's resend attempt into ContentReSendError.
    bool seek(qint64 pos) override { return !m_started && pos == 0 && QIODevice::seek(0) && m_source.seek(0); }
    // The library may rewind through reset, so it is routed into the same one-time rule.
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Set on the first read, even one that returns no bytes, which closes off every later
        // rewind.
        m_started = true;
        return m_source.read(data, maxSize);
    }
    // The body is only ever read; any write reports failure.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_source;
    bool m_started = false;
};

} // namespace

Proxy::Proxy() {
    // The factory check runs before anything else is set up.
    Vezedad::requireFactory(modGlobals::factoryModule(), Vezedad::errFactoryMethodNotUsed,
                            QStringLiteral("VezirodEdovud::Proxy"),
                            QStringLiteral("Proxy class was not instantiated with factory method"));
    Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
    // The base address is read from configuration once, so later changes to Host or BaseAddress do
    // not reach an existing Proxy.
    m_baseAddress = ServiceAddress(settings.Host(), settings.BaseAddress());
    // Each Proxy owns its own network manager, in line with one Proxy per caller thread.
    m_network = std::make_unique<QNetworkAccessManager>();
}

Proxy::~Proxy() = default;

QString Proxy::ServiceAddress(const QString& host, const QString& path) {
    // A host given with its own secure scheme is taken as it stands.
    if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) return host + path;
    return QStringLiteral("http://") + host + path;
}

// Each segment is percent-encoded on its own, so a '/' or space inside it stays in that one
// segment (a space becomes %20), and segments are joined with '/'. The first is appended straight
// after the base address, so any separator between them must already end the base address; with no
// segments the base address comes back unchanged.
QString Proxy::address(const QStringList& segments) const {
    QString result = m_baseAddress;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) result += QLatin1Char('/');
        result += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    }
    return result;
}

Proxy::Answer Proxy::exchange(const QByteArray& method, const QString& address,
                              const QList<std::pair<QByteArray, QByteArray>>& headers, QIODevice* body, Wait wait) {
    QUrl url(address, QUrl::StrictMode);
    // StrictMode rejects addresses with characters that are not allowed, and a host-less address
    // has nowhere to connect; both raise TransportFailure before anything is sent.
    if (!url.isValid() || url.host().isEmpty())
        throw ErrorInfo(TransportFailure, QStringLiteral("The filing service address is not valid: ") + address,
                        QString());
    // A request with a body follows only the redirects that ask for the same
    // request at another address (307, 308): the service has not taken it,
    // so it goes there once, never to a less secure address.
    for (int hop = 0;; ++hop) {
        // Sends happen at hops 0 to 5, so one request goes out at most six times, each time to a
        // new address after a 307 or 308.
        Answer answer = sendOnce(method, url, headers, body, wait);
        // A request without a body returns its first answer here, as does a missing answer, any
        // status but 307 and 308, and the sixth answer.
        if (!body || !answer.answered || (answer.status != 307 && answer.status != 308) || hop >= kMaxRedirects)
            return answer;
        // A relative Location is resolved against the address just used.
        const QUrl next = url.resolved(answer.redirect);
        const bool downgrade = url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        // An invalid or host-less target, a move from https to anything else, or a body that
        // cannot be rewound ends the loop with the 307 or 308 answer itself, which the
        // body-carrying callers then reject as not the status they expect. The seek acts on the
        // caller's device, since the previous wrapper is already gone.
        if (!answer.redirect.isValid() || next.host().isEmpty() || downgrade || !body->seek(0)) return answer;
        url = next;
    }
}

Proxy::Answer Proxy::sendOnce(const QByteArray& method, const QUrl& url,
                              const QList<std::pair<QByteArray, QByteArray>>& headers, QIODevice* body, Wait wait) {
    Answer answer;
    QNetworkRequest request(url);
    // HTTP/2 is turned off and the cache bypassed, so each request is its own exchange and no
    // stored answer stands in for the service.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& header : headers) request.setRawHeader(header.first, header.second);

    std::unique_ptr<OneShotBody> once;
    if (body) {
        // A fresh wrapper per send: each starts unread, so it can be sent once to a redirect's new
        // address.
        once = std::make_unique<OneShotBody>(*body);
        // Content-Length is the source's full size, e.g. a 4096-byte archive announces 4096, so
        // the source is expected at its start.
        request.setHeader(QNetworkRequest::ContentLengthHeader, once->size());
        // Manual redirects hand each 307 or 308 back to exchange, which alone decides whether to
        // send again.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, once.get());
    // owner is declared after once, so it is destroyed first: on every return path the reply goes
    // before the body device it reads from.
    std::unique_ptr<QNetworkReply> owner(reply);

    // Whole caps the entire request at quickMs; Silence caps each gap without transfer progress at
    // silenceMs.
    const int limit = wait == Wait::Whole ? m_timeouts.quickMs : m_timeouts.silenceMs;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The flag is set before the abort; the abort finishes the reply, whose finished signal ends
    // the loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    if (wait == Wait::Silence) {
        // Only silence ends a long transfer: any data moving restarts the clock.
        auto restart = [&timer] { timer.start(); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, restart);
    }
    timer.start(limit);
    // A reply that has already finished would never signal again, so the loop runs only for one
    // still under way.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const QString where = url.toString();
    // Checked first because the abort leaves an operation-cancelled error, which would otherwise
    // read as a plain transport failure; the limit is shown in seconds, e.g. 60000 ms reads as 60.
    if (timedOut) {
        answer.failure =
            QStringLiteral("The filing service did not answer within %1 seconds (%2).").arg(limit / 1000.0).arg(where);
        return answer;
    }
    // A missing status attribute means no HTTP status line arrived, which is treated below as no
    // answer.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    answer.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.redirect = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
    // The network library rewinds the body at once for these two statuses,
    // whatever the redirect policy, and fails when it cannot: still an answer.
    if (reply->error() == QNetworkReply::ContentReSendError && (code == 307 || code == 308)) {
        // The 307 or 308 counts as answered with no body, so exchange can still try the new
        // address.
        answer.answered = true;
        answer.status = code;
        return answer;
    }
    // OneShotBody refused the library's resend after a dropped connection, so there is no answer
    // to read.
    if (reply->error() == QNetworkReply::ContentReSendError) {
        answer.failure = QStringLiteral("The connection to the filing service closed before its whole answer "
                                        "arrived (%1); the request was not sent again.")
                             .arg(where);
        return answer;
    }
    // HTTP error statuses such as 404 also carry a reply error but are not transport errors, so
    // they pass on as answers with their status and body.
    if (isTransportError(reply->error()) || !status.isValid()) {
        answer.failure = reply->errorString();
        return answer;
    }
    answer.body = reply->readAll();
    // A connection that closed before the announced length arrived gave no
    // whole answer, whatever the network library made of it.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Content-Encoding is excluded because the body read here is already decoded and its length no
    // longer compares with the announced one. Example: 1000 bytes announced, 600 read, no
    // encoding: a failure with the body cleared.
    if (announced.isValid() && !reply->hasRawHeader("Content-Encoding") &&
        answer.body.size() < announced.toLongLong()) {
        answer.failure = QStringLiteral("The connection to the filing service closed before the whole reply arrived.");
        answer.body.clear();
        return answer;
    }
    answer.answered = true;
    answer.status = code;
    return answer;
}

// Marked noreturn so callers can use it as the whole of their no-answer branch.
void Proxy::raiseTransport(const Answer& answer) { throw ErrorInfo(TransportFailure, answer.failure, QString()); }

bool Proxy::CheckService() {
    if (Ping()) return true;
    // The pause blocks the thread outright; with default settings a silent service costs up to two
    // 5-second waits plus this 1-second pause.
    QThread::msleep(ulong(m_timeouts.retryPauseMs));
    return Ping();
}

bool Proxy::Ping() {
    return trap(TrailForm::JoinedArrow, kTrail + QStringLiteral("Ping"), [&] {
        const Answer answer = exchange("GET", m_baseAddress, {}, nullptr, Wait::Whole);
        // Only a 200 from the base address counts; another status or no answer reads as not alive.
        return answer.answered && answer.status == 200;
    });
}

Vezedad::ClientVersionPtr Proxy::CurrentVersion(const QString& pClient) {
    return trap(TrailForm::JoinedArrow, kTrail + QStringLiteral("CurrentVersion"), [&] {
        const Answer answer = exchange("GET", address({QStringLiteral("Client"), pClient, QStringLiteral("Version")}),
                                       {}, nullptr, Wait::Whole);
        // Only a missing answer raises; every status, good or bad, becomes a version in
        // ReadVersionReply.
        if (!answer.answered) raiseTransport(answer);
        return ReadVersionReply(answer.status, answer.body, pClient);
    });
}

Vezedad::ClientVersionPtr Proxy::ReadVersionReply(int status, const QByteArray& body, const QString& client) {
    // A 200 whose body is not well-formed XML reaches MakeVersionFromXml as an empty document.
    if (status == 200) return Vezedad::Utilities::MakeVersionFromXml(parseReply(body));
    return Vezedad::Utilities::MakeVersionFromString(QStringLiteral("No version information found for ") + client +
                                                     QStringLiteral(" at Report Service."));
}

UploadFileResponsePtr Proxy::UploadReport(const SubmitMetadataRequest& rSubmissionRequest, const QString& rReportFile,
                                          qint32* sentTicket) {
    return trap(TrailForm::Bracket, kTrail + QStringLiteral("UploadReport"), [&] {
        // An archive that cannot be read must fail before the service holds a
        // submission that no file will ever reach.
        QFile archive(rReportFile);
        openForSending(archive);
        const SubmitMetadataResponsePtr submission = SubmitMetadata(rSubmissionRequest);
        // The ticket is written out before the upload starts, so a caller whose upload then raises
        // still learns the submission it went under.
        if (sentTicket) *sentTicket = submission->Ticket();
        // The files go under the year their submission record names.
        return UploadFile(archive, submission->Ticket(), false, rSubmissionRequest.Metadata().ReportYear());
    });
}

SubmitMetadataResponsePtr Proxy::SubmitMetadata(const SubmitMetadataRequest& request) {
    return trap(TrailForm::Bracket, kTrail + QStringLiteral("SubmitMetadata"), [&] {
        // The record's XML text goes out as UTF-8 from an in-memory buffer that lives until the
        // exchange returns.
        QByteArray xml = request.XmlText().toUtf8();
        QBuffer body(&xml);
        body.open(QIODevice::ReadOnly);
        // The Silence wait lets a slow but moving transfer run on.
        const Answer answer = exchange("POST", address({QStringLiteral("Submission")}), {{"Content-Type", "text/xml"}},
                                       &body, Wait::Silence);
        if (!answer.answered) raiseTransport(answer);
        return ReadSubmissionReply(answer.status, answer.statusText, answer.body);
    });
}

SubmitMetadataResponsePtr Proxy::ReadSubmissionReply(int status, const QString& statusText, const QByteArray& body) {
    const QString text = QString::fromUtf8(body);
    if (status == 201) {
        // Built with new because the constructor is private and reachable only by Proxy, which
        // make_shared could not use.
        SubmitMetadataResponsePtr response(new SubmitMetadataResponse);
        response->Deserialize(parseReply(body));
        // Uploading under a made-up or rounded ticket would file the report
        // nowhere, or under another filer's submission.
        const QStringList named = response->TicketsNamed();
        // More than one ticket is checked before HasTicket so that case gets its own message; two
        // names read "two", three read "3".
        if (named.size() > 1)
            throw ErrorInfo(Vezedad::errUnexpectedHttpStatus,
                            statusLine(QString::number(status), statusText) +
                                QStringLiteral("\r\nThe filing service accepted the submission record but its "
                                               "reply named %1 submission numbers, %2, so the number your files "
                                               "would go under is not known; nothing was uploaded.")
                                    .arg(named.size() == 2 ? QStringLiteral("two") : QString::number(named.size()))
                                    .arg(modGlobals::TicketsText(named)),
                            QString());
        // Covers a reply with no Ticket element, one that could not be parsed, and a ticket of 0
        // or less.
        if (!response->HasTicket())
            throw ErrorInfo(Vezedad::errUnexpectedHttpStatus,
                            statusLine(QString::number(status), statusText) +
                                QStringLiteral("\r\nThe filing service accepted the submission record but its "
                                               "reply held no ticket number (a whole number above 0); nothing was "
                                               "uploaded."),
                            QString());
        return response;
    }
    // Only 201 counts as accepted; another status whose body mentions "Bad Id Values", in any
    // case, raises errInvalidPropertyValue with the service's own text, and the rest raise
    // errUnexpectedHttpStatus with status and body.
    if (text.contains(QLatin1String("Bad Id Values"), Qt::CaseInsensitive))
        throw ErrorInfo(Vezedad::errInvalidPropertyValue, text, QString());
    throw ErrorInfo(Vezedad::errUnexpectedHttpStatus,
                    statusLine(QString::number(status), statusText) + QStringLiteral("\r\n") + text, QString());
}

QString Proxy::ContentTypeFor(const QString& fileName) {
    // The extension is what follows the last dot and is compared with case: "a.tar.zip" gets
    // application/zip, while "r.ZIP" and names without a dot get application/octet-stream; "docx"
    // shares the type of "doc".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (extension == QLatin1String("zip")) return QStringLiteral("application/zip");
    if (extension == QLatin1String("doc") || extension == QLatin1String("docx"))
        return QStringLiteral("application/msword");
    if (extension == QLatin1String("xls")) return QStringLiteral("application/vnd.ms-excel");
    return QStringLiteral("application/octet-stream");
}

void Proxy::openForSending(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw ErrorInfo(Vezedad::errWrongMdacVersion,
                        QStringLiteral("The archive could not be read for sending: ") + file.fileName() +
                            QStringLiteral(" (") + file.errorString() + QStringLiteral(")."),
                        QString());
}

UploadFileResponsePtr Proxy::UploadFile(const QString& reportFile, qint32 ticket, bool partial) {
    QFile file(reportFile);
    // The file is not opened here; the other overload opens it and takes the current report
    // model's year.
    return UploadFile(file, ticket, partial, modGlobals::CurrentReportYear());
}

UploadFileResponsePtr Proxy::UploadFile(QFile& file, qint32 ticket, bool partial, qint16 year) {
    return trap(TrailForm::JoinedArrow, kTrail + QStringLiteral("UploadFile"), [&]() -> UploadFileResponsePtr {
        // A file already opened by UploadReport is used as it stands; an unopened one is opened
        // here.
        if (!file.isOpen()) openForSending(file);
        // Only the last part of the path is sent, both as the final address segment and for the
        // content type.
        const QString fileName = QFileInfo(file.fileName()).fileName();
        QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", ContentTypeFor(fileName).toLatin1()}};
        // The Expect header names 202, the only status the partial branch below accepts.
        if (partial) headers.append(std::pair<QByteArray, QByteArray>("Expect", "202-Accepted"));
        // E.g. year 7, ticket 12 and file "r.zip" give Submission/7/12/r.zip after the base
        // address.
        const QString target =
            address({QStringLiteral("Submission"), QString::number(year), QString::number(ticket), fileName});
        const Answer answer = exchange("POST", target, headers, &file, Wait::Silence);
        // Closed as soon as the exchange returns and before any raise, so the file is not left
        // open on an error status or a missing answer.
        file.close();
        if (!answer.answered) raiseTransport(answer);
        const QString status = statusLine(QString::number(answer.status), answer.statusText);
        if (partial) {
            // A partial upload yields no response object, only nullptr on 202.
            if (answer.status == 202) return nullptr;
            throw ErrorInfo(Vezedad::errUnexpectedHttpStatus,
                            status + QStringLiteral(" while uploading partial report."),
                            QStringLiteral("Proxy::UploadFile"));
        }
        return ReadReceipt(answer.status, answer.statusText, answer.body, ticket, year);
    });
}

UploadFileResponsePtr Proxy::ReadReceipt(int status, const QString& statusText, const QByteArray& body, qint32 ticket,
                                         qint16 year) {
    // Only 200 carries a receipt; any other status raises before the body is read.
    if (status != 200)
        throw ErrorInfo(Vezedad::errUnexpectedHttpStatus,
                        statusLine(QString::number(status), statusText) + QStringLiteral(" while uploading last file."),
                        QStringLiteral("Proxy::UploadFile(last file)"));
    auto response = std::make_shared<UploadFileResponse>();
    response->Deserialize(parseReply(body));
    // The sent ticket and year go on every response, read or not, so a caller can check that the
    // receipt names the ticket the files went under.
    response->setSentTicket(ticket);
    response->setSentYear(year);
    // The service took the files; the ticket they went under is still
    // known when its receipt cannot be read.
    if (!response->ReceiptRead()) response->setSentUnder(ticket, year);
    return response;
}

} // namespace VezirodEdovud
