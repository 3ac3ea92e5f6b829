/*
 * Connects the Control Center's main window to the work behind its commands. Each window event
 * reaches the controller through FormEvents, and its handler runs inside handle, which shows any
 * error in a box naming that handler. Opening, validating a file and uploading first check the
 * report folder or the identity, then save the identity. After that they either emit a signal for
 * the host or run the validation or the upload themselves. All handlers share the global report
 * object m_report, and Init must run before Show and before any upload, since the upload reads
 * m_version.
 */
#include "ZozedizIZ/shell/Controller.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Dialogs.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Messages.h"
#include "ZiverezUvaveded/Uploader.h"
#include "ZozedizIZ/shell/FileOperations.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/Utilities.h"
#include "ZozedizIZ/shell/ValidationRuns.h"
#include "ZozedizIZ/shell/frmChangeYear.h"
#include "ZozedizIZ/shell/frmController.h"
#include "ZozedizIZ/shell/frmValidationResponse.h"

#include <optional>

namespace ZozedizIZ {

namespace {

// Prefix of every error location, so that a handler's box reads as this prefix plus the handler's
// name, for example "ZozedizIZ::Controller.mobjForm_Upload".
const QString kLocation = QStringLiteral("ZozedizIZ::Controller.");

// One runner, made on first use and shared by every Controller. It starts empty, and an empty
// runner sends UploadReport to the upload library's own SendReport.
Controller::UploadRunner& uploadRunner() {
    static Controller::UploadRunner runner;
    return runner;
}

} // namespace

// The main window's events, each passed at once to the controller's handler.
class Controller::FormEvents : public frmControllerEvents {
public:
    // Only a reference is held. The controller owns this object through m_formEvents, so the
    // object cannot outlive its owner.
    explicit FormEvents(Controller& owner) : m_owner(owner) {}
    void ChangeReportRoot() override { m_owner.mobjForm_ChangeReportRoot(); }
    void ChangeYear() override { m_owner.mobjForm_ChangeYear(); }
    // The window's reference argument is passed on by value: a handler's changes never flow back
    // into the window.
    void DoValidation(qint32& formType) override { m_owner.mobjForm_DoValidation(formType); }
    void OpenExisting(qint32& eFormType, bool& perApplicator) override {
        m_owner.mobjForm_OpenExisting(eFormType, perApplicator);
    }
    void OpenNew(qint32& eFormType, bool& perApplicator) override {
        m_owner.mobjForm_OpenNew(eFormType, perApplicator);
    }
    // Only Cancel is forwarded; the second argument of the window's event is ignored.
    void QueryUnload(qint16& Cancel, qint16&) override { m_owner.mobjForm_QueryUnload(Cancel); }
    void ShowAbout() override { m_owner.mobjForm_ShowAbout(); }
    void Upload() override { m_owner.mobjForm_Upload(); }
    void Unloading() override { m_owner.mobjForm_Unloading(); }

private:
    Controller& m_owner;
};

// m_report binds to the global report object. The factory check runs before m_formEvents is made,
// so a controller made outside Globals raises before any window can be subscribed.
Controller::Controller() : m_report(Vezedad::Globals::ZelReport()), m_runs(std::make_unique<ValidationRuns>()) {
    modGlobals::requireFactory(QStringLiteral("Controller"));
    m_formEvents = std::make_unique<FormEvents>(*this);
}

Controller::~Controller() = default;

void Controller::Init(qint32 option, const Vezedad::ClientVersionPtr& version) {
    m_option = option;
    m_version = version ? version : Vezedad::Utilities::MakeVersionFromValues(0, 0, 0, 0);
}

// Moving in an empty function restores the library upload, because UploadReport only tests whether
// the runner is set.
void Controller::setUploadRunner(UploadRunner runner) { uploadRunner() = std::move(runner); }

void Controller::Hide() {
    if (mobjForm) mobjForm->hide();
}

void Controller::Show() {
    if (!mobjForm) {
        // Subscribed before Initialize, so the window's events reach this controller from the
        // start.
        auto form = std::make_unique<frmController>();
        form->Subscribe(m_formEvents.get());
        // A window that cannot take the option goes at once, so the next
        // Show starts afresh.
        form->Initialize(&m_report, m_option);
        mobjForm = std::move(form);
        mobjForm->show();
        // The report folder is checked only on the first Show. A later Show only shows the
        // existing window again.
        handle("Show", [this] { ReportFolderReady(); });
        return;
    }
    mobjForm->show();
}

void Controller::handle(const char* handler, const std::function<void()>& body) {
    // The window becomes the box's parent when it exists; before Show it is null.
    Vezedad::Ui::GuardShowError(kLocation + QLatin1String(handler), body, mobjForm.get());
}

qint32 Controller::ownerHandle() const {
    // 0 when there is no window or it is hidden, so the pickers then open with no owner window.
    return mobjForm && mobjForm->isVisible() ? Vezedad::Ui::HandleOfWindow(mobjForm.get()) : 0;
}

bool Controller::IdentityComplete(qint32 action, qint32 formType, const QString& heading, qint32 icon) {
    // An empty list means nothing is missing for this action and form type.
    const QString missing = Globals::Utilities().MissingInfoDisplay(action, formType);
    if (missing.isEmpty()) return true;
    // The heading ends in CR LF, so the list starts on a line of its own; the caller's icon is
    // combined with the single OK button, and 0 gives no icon.
    Vezedad::Ui::MsgBox(heading + missing, icon | Vezedad::Ui::vbOKOnly, Globals::StdErrHeader(), mobjForm.get());
    return false;
}

void Controller::SaveIdentity(const char* handler, const char* procedure) {
    // Two locations are used. For a new form the box names "…Controller.mobjForm_OpenNew" and the
    // error inside it names "…Controller.TryOpen". Because the save runs in its own handle, a
    // failure is shown here and does not stop the caller's action.
    handle(handler,
           [&] { Vezedad::trapArrow(kLocation + QLatin1String(procedure), [this] { m_report.SaveIdentity(); }); });
}

void Controller::mobjForm_ChangeReportRoot() {
    handle("mobjForm_ChangeReportRoot", [this] { PickReportRoot(); });
}

void Controller::mobjForm_ChangeYear() {
    handle("mobjForm_ChangeYear", [this] { PickReportYear(); });
}

void Controller::mobjForm_DoValidation(qint32 formType) {
    handle("mobjForm_DoValidation", [&] {
        // The four single-form types validate one file, zfotAll validates a folder, and any other
        // value does nothing.
        switch (formType) {
        case Vezedad::zfotForm26:
        case Vezedad::zfotForm26A:
        case Vezedad::zfotForm27:
        case Vezedad::zfotForm25: ValidateFile(formType); break;
        case Vezedad::zfotAll: ValidateFolder(); break;
        default: break;
        }
    });
}

void Controller::mobjForm_OpenExisting(qint32 formType, bool perApplicator) {
    handle("mobjForm_OpenExisting", [&] { TryOpen(formType, perApplicator, false); });
}

void Controller::mobjForm_OpenNew(qint32 formType, bool perApplicator) {
    handle("mobjForm_OpenNew", [&] { TryOpen(formType, perApplicator, true); });
}

void Controller::mobjForm_Upload() {
    handle("mobjForm_Upload", [this] { UploadReport(); });
}

// Emitted directly, with no handle wrapper: this handler has no work of its own that could fail.
void Controller::mobjForm_ShowAbout() { emit ShowAbout(); }

void Controller::mobjForm_QueryUnload(qint16& Cancel) {
    // With the year folder missing and nothing entered, the identity in
    // memory holds nothing that is not in its file: nothing to check or keep.
    if (!m_report.HasReportFolder() && !m_report.Identity()->Changed()) return;
    // uaExit asks what leaving needs, independent of any form type.
    const QString missing = Globals::Utilities().MissingInfoDisplay(uaExit, Vezedad::zfotNone);
    if (!missing.isEmpty()) {
        const qint32 answer = Vezedad::Ui::MsgBox(
            QStringLiteral("Some required information is missing or invalid.\r\n"
                           "If you continue, any changes you made to this screen may be lost.\r\n"
                           "Click 'OK' to exit anyway (without saving identity information) or 'Cancel' to correct "
                           "the information.\r\n") +
                missing,
            Vezedad::Ui::vbOKCancel | Vezedad::Ui::vbDefaultButton2, Globals::StdErrHeader(), mobjForm.get());
        // OK sets Cancel to 0 and Cancel sets it to 1, so the close goes ahead only when the user
        // chose to lose the changes.
        Cancel = answer == Vezedad::Ui::vbCancel ? 1 : 0;
        return;
    }
    // Leaving now would lose the identity's changes: the user decides.
    Vezedad::Ui::Guard(
        [this] { m_report.SaveIdentity(); },
        [&](const Vezedad::ErrorInfo& error) {
            const qint32 answer = Vezedad::Ui::MsgBox(
                QStringLiteral("The identity information could not be saved.\r\n") +
                    Vezedad::Ui::ErrorText(error, kLocation + QStringLiteral("mobjForm_QueryUnload")) +
                    QStringLiteral("\r\nClick 'OK' to exit anyway (without saving identity information) or 'Cancel' to "
                                   "stay."),
                Vezedad::Ui::vbOKCancel | Vezedad::Ui::vbDefaultButton2, Globals::StdErrHeader(), mobjForm.get());
            // Cancel is only ever raised here. On OK it keeps the value the window passed in, and
            // the window closes without the save.
            if (answer == Vezedad::Ui::vbCancel) Cancel = 1;
        });
}

void Controller::mobjForm_Unloading() {
    // Each step has its own guard with an empty handler. A failure to save the settings is dropped
    // and does not stop the Unloading signal while the window closes.
    Vezedad::Ui::Guard([] { Vezedad::Globals::Configuration().SaveAllSettings(); }, [](const Vezedad::ErrorInfo&) {});
    Vezedad::Ui::Guard([this] { emit Unloading(); }, [](const Vezedad::ErrorInfo&) {});
}

void Controller::PickReportRoot() {
    const QString folder = BrowseFolder(ownerHandle(), ReportRootPickerTitle(), true, false, true);
    // An empty result is a cancelled picker, and the report root stays as it was.
    if (!folder.isEmpty()) m_report.setReportRootPath(folder);
}

void Controller::PickReportYear() {
    const qint16 before = m_report.ReportYear();
    frmChangeYear dialog;
    // The dialog is told to write the year into m_report itself; comparing against before is how a
    // change is detected.
    dialog.setUpdatesReport(true);
    dialog.ShowDialog();
    // A new year whose folder was not made: its root is not there.
    if (m_report.ReportYear() != before) ReportFolderReady();
}

bool Controller::ReportFolderReady() {
    // Loops until the folder is there or the user gives up. Yes makes the folder and returns true.
    // No opens the root picker and then checks again, so a root that holds the year folder ends
    // the loop at the top. Cancel, or any other answer, returns false.
    for (;;) {
        if (m_report.HasReportFolder()) return true;
        const QString folder = m_report.ReportPath();
        // Cancel is the default: Enter makes nothing.
        const qint32 answer = Vezedad::Ui::MsgBox(
            QStringLiteral("The report folder ") + folder +
                QStringLiteral(" is not there. If it is on a network share or a removable disk, connect that "
                               "first, then answer.\r\n\r\nYes makes ") +
                folder +
                QStringLiteral(" anew, as an empty folder.\r\nNo lets you choose another report root.\r\nCancel "
                               "leaves it as it is: nothing is made."),
            Vezedad::Ui::vbYesNoCancel | Vezedad::Ui::vbExclamation | Vezedad::Ui::vbDefaultButton3,
            QStringLiteral("Report Folder Not Found"), mobjForm.get());
        // Connected while the question was up.
        if (m_report.HasReportFolder()) return true;
        if (answer == Vezedad::Ui::vbYes) {
            m_report.ConfirmReportFolder();
            return true;
        }
        if (answer != Vezedad::Ui::vbNo) return false;
        // A cancelled picker asks again.
        PickReportRoot();
    }
}

QString Controller::GetReportFolder() {
    // Returns an empty string when the user declines or cancels a picker, and callers treat that
    // as no folder. trapArrow adds this location to any error raised inside.
    return Vezedad::trapArrow(kLocation + QStringLiteral("GetReportFolder"), [this] {
        QString folder = m_report.ReportPath();
        // An empty folder made in its place would hold nothing to send or
        // check: the user chooses where the report files are.
        if (!m_report.HasReportFolder()) {
            const qint32 answer = Vezedad::Ui::MsgBox(
                QStringLiteral("The report folder ") + folder +
                    QStringLiteral(" is not there (it may be on a network share or a removable disk that is not "
                                   "connected).\r\nDo you want to choose the folder that contains your report "
                                   "files?"),
                Vezedad::Ui::vbYesNo | Vezedad::Ui::vbExclamation, QStringLiteral("ZOV Report Upload Utility"),
                mobjForm.get());
            // When the folder is missing, the user may pick a folder or get the empty string.
            return answer == Vezedad::Ui::vbYes
                       ? BrowseFolder(ownerHandle(), ReportFolderPickerTitle(), false, false, true)
                       : QString();
        }
        const qint32 answer = Vezedad::Ui::MsgBox(
            QStringLiteral("Did you save your report files in the ") + folder +
                QStringLiteral(" directory?\r\n(This is the default directory the program uses\r\nunless you changed "
                               "it by choosing another one.)"),
            Vezedad::Ui::vbYesNo, QStringLiteral("ZOV Report Upload Utility"), mobjForm.get());
        // When the folder exists, the user confirms the default or picks another; a cancelled
        // picker then also yields the empty string.
        if (answer == Vezedad::Ui::vbNo)
            folder = BrowseFolder(ownerHandle(), ReportFolderPickerTitle(), false, false, true);
        return folder;
    });
}

void Controller::TryOpen(qint32 formType, bool perApplicator, bool blnNew) {
    Vezedad::trapArrow(kLocation + QStringLiteral("TryOpen"), [&] {
        // A report is opened from and saved into the year folder.
        if (!ReportFolderReady()) return;
        if (!IdentityComplete(uaOpenForm, formType,
                              QStringLiteral("Some information is needed for the selected form.\r\n"
                                             "Please enter it and try again.\r\n"),
                              Vezedad::Ui::vbExclamation))
            return;
        // The handler name follows blnNew, so a save error's box names the command the user
        // actually gave.
        SaveIdentity(blnNew ? "mobjForm_OpenNew" : "mobjForm_OpenExisting", "TryOpen");
        // The signals take references, so copies are passed, and a receiver that changes them
        // leaves this call's arguments as they were.
        qint32 eventFormType = formType;
        bool eventPerApplicator = perApplicator;
        if (blnNew)
            emit OpenNew(eventFormType, eventPerApplicator);
        else
            emit OpenExisting(eventFormType, eventPerApplicator);
    });
}

void Controller::UploadReport() {
    Vezedad::trapArrow(kLocation + QStringLiteral("UploadReport"), [this] {
        // A year folder there again gives the identity its file first.
        m_report.HasReportFolder();
        if (!IdentityComplete(uaUpload, Vezedad::zfotNone,
                              QStringLiteral("Some required information is missing or invalid.\r\n"
                                             "Please correct it before uploading your report.\r\n"),
                              0))
            return;
        SaveIdentity("mobjForm_Upload", "UploadReport");
        const QString folder = GetReportFolder();
        // The empty string comes back when the user declined or cancelled in GetReportFolder.
        if (folder.isEmpty()) {
            Vezedad::Ui::MsgBox(QStringLiteral("Upload cancelled: no file location."), Vezedad::Ui::vbOKOnly,
                                QStringLiteral("Uploading Report"), mobjForm.get());
            return;
        }
        const qint16 year = UploadYear(folder);
        // 0 is UploadYear's answer when the user chose not to send.
        if (year == 0) return;
        VezirodEdovud::SubmitMetadataRequest request;
        // The request carries the agreed year, the client option, the version text and the
        // identity.
        request.Metadata().setReportYear(year);
        request.Metadata().setClientOption(m_option);
        request.Metadata().setClientVersion(m_version->ToString());
        request.setIdentity(m_report.Identity());
        const qint32 result =
            uploadRunner() ? uploadRunner()(request, folder) : VezirodEdovud::Uploader().SendReport(&request, folder);
        // These two results get a box here; any other result gets no message from this method.
        if (result == VezirodEdovud::uprNoConnection) modGlobals::ShowNoConnection();
        // Gone since it was chosen: a share that went offline, a folder
        // removed.
        if (result == VezirodEdovud::uprNoReportFolder)
            Vezedad::Ui::MsgBox(QStringLiteral("The folder ") + folder +
                                    QStringLiteral(" is not there (it may be on a network share or a removable "
                                                   "disk that is not connected). Nothing was sent."),
                                Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation, QStringLiteral("Uploading Report"),
                                mobjForm.get());
    });
}

qint16 Controller::UploadYear(const QString& folder) {
    const qint16 chosen = m_report.ReportYear();
    const std::optional<qint16> named = Vezedad::ZelReport::YearOfFolder(folder);
    // named is empty when the folder name gives no year; an empty optional never equals chosen, so
    // that case goes on to a question.
    if (named == chosen) return chosen;
    // Files of another year's folder go under that year, and a folder that
    // names no year goes under the chosen one, each only once the user says
    // so: a report filed under the wrong year cannot be taken back from here.
    // Enter answers No: nothing is sent.
    const QString title = QStringLiteral("ZOV Report Upload Utility");
    const qint32 style = Vezedad::Ui::vbYesNo | Vezedad::Ui::vbQuestion | Vezedad::Ui::vbDefaultButton2;
    // A year in the name that ValidateReportYear refuses is treated like no year: the question
    // below offers the chosen year instead. For example, a folder named one year below the chosen
    // one asks to upload under its own year, and Yes returns that year.
    if (named && m_report.ValidateReportYear(*named)) {
        const QString year = QString::number(*named);
        const qint32 answer = Vezedad::Ui::MsgBox(
            QStringLiteral("The folder ") + folder + QStringLiteral(" holds the report files for ") + year +
                QStringLiteral(", but the report year chosen in the Control Center is ") + QString::number(chosen) +
                QStringLiteral(".\r\nUpload its files as the report for ") + year +
                QStringLiteral("?\r\n(No sends nothing.)"),
            style, title, mobjForm.get());
        return answer == Vezedad::Ui::vbYes ? *named : 0;
    }
    const qint32 answer = Vezedad::Ui::MsgBox(
        QStringLiteral("The name of the folder ") + folder +
            QStringLiteral(" does not say which report year its files are for (a report folder is named ZOV and "
                           "the year, from ") +
            QString::number(m_report.ReportYearMin()) + QStringLiteral(" to ") +
            QString::number(m_report.ReportYearMax()) + QStringLiteral(").\r\nUpload its files as the report for ") +
            QString::number(chosen) + QStringLiteral(", the year chosen in the Control Center?\r\n(No sends nothing.)"),
        style, title, mobjForm.get());
    return answer == Vezedad::Ui::vbYes ? chosen : 0;
}

void Controller::ValidateFile(qint32 formType) {
    Vezedad::trapArrow(kLocation + QStringLiteral("ValidateFile"), [&] {
        // The file may be anywhere: a missing year folder is no hindrance,
        // but one there again gives the identity its file first.
        m_report.HasReportFolder();
        // The same gate as opening a form of this type.
        if (!IdentityComplete(uaOpenForm, formType,
                              QStringLiteral("Some information is needed for the selected form type.\r\n"
                                             "Please enter it and try again.\r\n"),
                              Vezedad::Ui::vbExclamation))
            return;
        SaveIdentity("mobjForm_DoValidation", "ValidateFile");
        const QString path = Globals::FileOperations().PickFileOpen(formType, Vezedad::zfitText);
        // An empty path is a cancelled file picker, and nothing is run.
        if (path.isEmpty()) return;
        {
            // The hourglass lives only in this block, so it is gone before any box or the verdict
            // dialog appears; it is only made when the window exists.
            std::optional<Vezedad::Ui::Hourglass> hourglass;
            if (mobjForm) hourglass.emplace(mobjForm.get());
            m_runs->ValidateFile(path, formType);
        }
        // A report that could not be written is told first; its verdict
        // follows all the same.
        if (const std::optional<Vezedad::ErrorInfo>& failure = m_runs->ReportError())
            Vezedad::Ui::ShowError(*failure, kLocation + QStringLiteral("ValidateFile"), mobjForm.get());
        Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
        const QString reportPath = m_runs->ReportPath();
        frmValidationResponse verdict(mobjForm.get());
        verdict.ShowDialog(fso.GetParentFolderName(path), fso.GetFileName(path),
                           reportPath.isEmpty() ? QString() : fso.GetFileName(reportPath), m_runs->Severity());
        if (verdict.Cancelled()) return;
        // Showing the report and loading the file are two separate choices, and both may apply.
        if (verdict.LoadReport()) Vezedad::Globals::Documentation().ShowFile(reportPath);
        if (verdict.LoadFile()) {
            // Under option A the host opens the file through the signal; under any other option
            // the file is shown with the documentation viewer.
            if (m_option == Vezedad::kvoOptionA) {
                qint32 eventFormType = formType;
                QString fileName = path;
                emit OpenReportFile(eventFormType, fileName);
            } else {
                Vezedad::Globals::Documentation().ShowFile(path);
            }
        }
    });
}

void Controller::ValidateFolder() {
    Vezedad::trapArrow(kLocation + QStringLiteral("ValidateFolder"), [&] {
        // As in ValidateFile, the check only refreshes the report state. This command has no
        // identity gate but still saves the identity.
        m_report.HasReportFolder();
        SaveIdentity("mobjForm_DoValidation", "ValidateFolder");
        // The hourglass only once the user has answered.
        const QString folder = GetReportFolder();
        // The hourglass lasts until the lambda returns, which covers the whole folder run.
        std::optional<Vezedad::Ui::Hourglass> hourglass;
        if (mobjForm) hourglass.emplace(mobjForm.get());
        m_runs->ValidateFolder(folder);
    });
}

} // namespace ZozedizIZ
