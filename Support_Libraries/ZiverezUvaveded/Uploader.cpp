/*
 * Runs the user's report upload from start to end and packs the chosen files into the year's
 * archive. SendReport checks metadata, folder and service, lets the user pick files in
 * frmFileList, packs them with CreateZip and hands request and archive to frmUploadResponse,
 * turning each way out into an UploadResult. CreateZip writes the archive at ArchivePath under the
 * report folder and gives back an empty path with a failure text when packing fails.
 */
#include "ZiverezUvaveded/Uploader.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Messages.h"
#include "ZiverezUvaveded/Proxy.h"
#include "ZiverezUvaveded/cZip.h"
#include "ZiverezUvaveded/frmFileList.h"
#include "ZiverezUvaveded/frmUploadResponse.h"

namespace VezirodEdovud {

namespace {

const QString kSendReport = QStringLiteral("VezirodEdovud::Uploader.SendReport");

// The archive holds files of the report folder itself, under their own names.
bool isBareFileName(const QString& name) {
    // Rejects the empty name, either slash, "." and "..": "a.xml" passes, "sub/a.xml" does not.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QStringLiteral(".") && name != QStringLiteral("..");
}

} // namespace

// E.g. year 7 gives <reportFolder>/ZelZipUpload/ZelFiles7.zip: one archive per year, so a new pack
// for the same year replaces the old one.
QString Uploader::ArchivePath(const QString& reportFolder, qint32 year) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    return fso.BuildPath(fso.BuildPath(reportFolder, QStringLiteral("ZelZipUpload")),
                         QStringLiteral("ZelFiles") + QString::number(year) + QStringLiteral(".zip"));
}

UploadResult Uploader::SendReport(const SubmitMetadataRequest* objRequest, const QString& strReportPath) {
    const auto send = [&]() -> UploadResult {
        // The checks stop at the first failure, and the service is checked before the user spends
        // time choosing files.
        if (!objRequest) return uprNoMetadata;
        if (!Vezedad::Globals::FSO().FolderExists(strReportPath)) return uprNoReportFolder;
        if (!Globals::Proxy().CheckService()) return uprNoConnection;

        frmFileList fileList;
        fileList.Initialize(objRequest->Metadata().ClientOption(), strReportPath);
        Vezedad::Ui::ExecModal(fileList);
        // Cancelling the file list ends here, before any archive is made.
        if (fileList.Cancelled()) return uprCancelled;

        QString archive, failure;
        bool zipped = false;
        // zipped is set only after CreateZip returns, so a raise inside it leaves zipped false and
        // yields uprZipFailure.
        Vezedad::Ui::GuardShowError(kSendReport, [&] {
            archive = CreateZip(strReportPath, objRequest->Metadata().ReportYear(), fileList.SelectedFiles(), failure);
            zipped = true;
        });
        if (!zipped) return uprZipFailure;
        // An empty path means CreateZip could not build the archive; failure starts with ": " so
        // it reads on from the message's first words.
        if (archive.isEmpty()) {
            Vezedad::Ui::MsgBox(QStringLiteral("Unable to create zip file") + failure +
                                    QStringLiteral("\r\n\r\nNothing was sent."),
                                Vezedad::Ui::vbOKOnly, QStringLiteral("Uploading Report"));
            return uprZipFailure;
        }

        frmUploadResponse response;
        response.Initialize(objRequest, archive);
        Vezedad::Ui::ExecModal(response);
        // A failed upload has been explained on the response page.
        return response.Succeeded() ? uprSuccess : uprError;
    };
    // result keeps uprError when send raises and does not finish.
    UploadResult result = uprError;
    Vezedad::Ui::GuardShowError(kSendReport, [&] { result = send(); });
    return result;
}

QString Uploader::CreateZip(const QString& reportFolder, qint32 year, const Vezedad::StringCollection& files,
                            QString& failure) {
    return Vezedad::trapArrow(QStringLiteral("VezirodEdovud::Uploader.CreateZip"), [&] {
        Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
        const QString archivePath = ArchivePath(reportFolder, year);
        // The ZelZipUpload folder is made first, since the archive is written inside it.
        Vezedad::Utilities::CreateFolder(fso.GetParentFolderName(archivePath));
        // The earlier archive stays until the new one is complete: the zip
        // step writes under a temporary name and replaces it only then.

        cZip zip;
        zip.setZipFile(archivePath);
        // Only file names are stored and no subfolders are walked, matching the bare names checked
        // below.
        zip.setStoreFolderNames(false);
        zip.setRecurseSubDirs(false);
        zip.ClearFileSpecs();
        for (const QString& name : files.Items()) {
            // A bad name raises before Zip runs, so nothing is written and any earlier archive
            // stays.
            if (!isBareFileName(name))
                throw Vezedad::ErrorInfo(Vezedad::errInvalidPropertyValue,
                                         QStringLiteral("'") + name +
                                             QStringLiteral("' is not the name of a file in the report folder."),
                                         QStringLiteral("VezirodEdovud::Uploader"));
            zip.AddFileSpec(fso.BuildPath(reportFolder, name));
        }
        zip.Zip();
        // Success needs both the zip step's own report and the archive on disk.
        if (zip.Success() && fso.FileExists(archivePath)) return archivePath;
        // The user is told what to mend: the file that could not be packed,
        // or the archive that could not be written, and why.
        const QString what = zip.FailedFile().isEmpty() ? archivePath + QStringLiteral(" could not be written.")
                                                        : QStringLiteral("\"") + fso.GetFileName(zip.FailedFile()) +
                                                              QStringLiteral("\" could not be packed.");
        // The second line is the zip step's reason, or a fixed note when it reported success yet
        // no archive is there; e.g. a failed "C:\r\a.xml" yields "a.xml" could not be packed.
        failure = QStringLiteral(": ") + what + QStringLiteral("\r\n") +
                  (zip.Success() ? QStringLiteral("The archive is not there.") : zip.FailureReason());
        // An empty path tells SendReport the archive failed, and failure holds why.
        return QString();
    });
}

} // namespace VezirodEdovud
