#pragma once
#include "Vezedad/foundation/ErrorInfo.h"
#include "ZiverezUvaveded/Messages.h"
#include "ZiverezUvaveded/VezirodEdovudExport.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class QPushButton;
class QTextBrowser;

namespace VezirodEdovud {

// The window in which the upload happens: it shows a waiting line, sends the
// submission record and the archive when it is first activated, and then
// shows the service's receipt, or what went wrong, as a page that can be
// printed.
class VEZIRODEDOVUD_EXPORT frmUploadResponse : public QDialog {
    Q_OBJECT
public:
    explicit frmUploadResponse(QWidget* parent = nullptr);
    ~frmUploadResponse() override;

    // Called before the window is shown. Without a request an empty one is
    // sent.
    void Initialize(const SubmitMetadataRequest* request, const QString& archiveFile);

    // True once the service has taken the upload and its receipt, which
    // confirms the submission's ticket, is shown.
    bool Succeeded() const { return m_succeeded; }

    // The receipt page for a reply of the service.
    static QString ReceiptPage(const UploadFileResponse& reply);
    // The page for files the service took without a receipt that could be
    // read: the ticket and year they were sent under, compliance unknown.
    static QString UnreadReceiptPage(const UploadFileResponse& reply);
    // True when the receipt names the ticket the files were sent under: only
    // then is its number the user's to quote.
    static bool ConfirmsTicket(const UploadFileResponse& reply);
    // The page for a receipt that names no ticket, or another one: the
    // ticket the files were sent under, said to be unconfirmed, never the
    // receipt's.
    static QString UnconfirmedTicketPage(const UploadFileResponse& reply);
    // What a receipt says of the files that were sent, and of their year.
    struct Filing {
        QStringList notFiled;   // sent, but not listed
        QStringList notSent;    // listed, but not sent
        QStringList repeated;   // listed more than once
        bool otherYear = false; // under a year other than the one sent for
        bool whole() const { return notFiled.isEmpty() && notSent.isEmpty() && repeated.isEmpty() && !otherYear; }
    };
    // Whole when the receipt lists each file sent once, no other, under the
    // year sent; a receipt for an upload whose files are not known is taken
    // as it stands.
    static Filing FilingOf(const UploadFileResponse& reply);
    // The page for a receipt that confirms the ticket but not the files or
    // the year: what was filed and what was not, with the ticket.
    static QString MismatchPage(const UploadFileResponse& reply);
    // The page that explains a failed upload. A sentTicket above 0 is the
    // number the service gave the submission before the failure: the page
    // names it, since the files may have reached the service under it.
    static QString FailurePage(const Vezedad::ErrorInfo& error, const QString& trail, qint32 sentTicket = 0);
    // The page for a reply of the service to the upload, and whether it is
    // a success: only a receipt read whole that confirms the ticket, the
    // files sent and their year.
    struct Page {
        QString html;
        bool succeeded = false;
    };
    static Page PageFor(const UploadFileResponse& reply);

private:
    static QString failureText(const Vezedad::ErrorInfo& error, const QString& trail);
    void Form_Load();
    void Form_Activate();
    void UploadToService();
    void DisplayResponse(const UploadFileResponse& reply);
    void cmdPrint_Click();
    void cmdDone_Click();

    const SubmitMetadataRequest* m_request = nullptr;
    std::unique_ptr<SubmitMetadataRequest> m_emptyRequest;
    QString m_archiveFile;
    // The names of the files inside the archive, read before it is sent.
    QStringList m_sentFiles;
    bool m_succeeded = false;
    qint32 m_sentTicket = 0;

    QTextBrowser* WebBrowser1 = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdDone = nullptr;
};

} // namespace VezirodEdovud
