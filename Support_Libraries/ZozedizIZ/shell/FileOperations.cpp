/*
 * Builds the file-type filters and runs the open, save and folder pickers for reports.
 * PrepareFilter turns a form type and a bit set of file kinds into a pipe-separated list of
 * description and pattern pairs, plus the 1-based index of the entry to preselect. PickFileOpen
 * and PickFileSave give that filter to the shared common dialog, starting in the report path or
 * the proposal's folder. A cancel comes back as an empty string, and any other dialog failure is
 * thrown as an ErrorInfo. BrowseFolder builds its own flag word and asks the UI layer for a
 * folder; a failure or an over-long path gives an empty string.
 */
#include "ZozedizIZ/shell/FileOperations.h"

#include "Vezedad/dialogs/GCommonDialog.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Dialogs.h"

#include <QDir>

namespace ZozedizIZ {

namespace {

// The folder picker's flags, as the picker has always taken them.
constexpr qint32 BIF_RETURNONLYFSDIRS = 0x1;
constexpr qint32 BIF_NEWDIALOGSTYLE = 0x40;
constexpr qint32 BIF_UAHINT = 0x100;
constexpr qint32 BIF_NONEWFOLDERBUTTON = 0x200;
constexpr qint32 BIF_SHAREABLE = 0x8000;

// The picker's path buffer holds 260 characters with the closing NUL.
constexpr qsizetype kMaxFolderPath = 259;

} // namespace

// The index ends on the last entry added, which is the most specific one. For example, text and
// Excel with a prefix give All (1), Text (2), prefixed Text (3), Excel (3+1=4) and prefixed Excel
// (3+2=5), so index 5 is preselected. Excel alone with no prefix gives index 2.
FileOperations::Filter FileOperations::PrepareFilter(qint32 formType, qint32 fileType) {
    const QString pre = Vezedad::ZelReport::Prefix(formType);
    // The form's name is looked up only when the form has a prefix, because only the prefixed
    // entries use it.
    const QString label = pre.isEmpty() ? QString() : Vezedad::Globals::GetFormName(formType, true);
    // With no kind bit set, the filter is just "All Files" at index 1.
    Filter filter{1, QStringLiteral("All Files (*.*)|*.*")};
    if (fileType & Vezedad::zfitText) {
        filter.text += QStringLiteral("|Text Files (*.txt)|*.txt");
        filter.index = 2;
        if (!pre.isEmpty()) {
            filter.text += u'|' + label + QStringLiteral(" Text Files ({pre}*.txt)|{pre}*.txt");
            filter.index = 3;
        }
    }
    if (fileType & Vezedad::zfitExcel) {
        // Counting from the entries already added keeps the Excel index right whether or not the
        // text entries came first.
        const qint32 before = filter.index;
        filter.text += QStringLiteral("|Excel Files (*.xls, *.xlsm, *.xlsx)|*.xls;*.xlsm;*.xlsx");
        filter.index = before + 1;
        if (!pre.isEmpty()) {
            filter.text += u'|' + label + QStringLiteral(" Excel Files ") +
                           QStringLiteral("({pre}*.xls, {pre}*.xlsm, {pre}*.xlsx)") +
                           QStringLiteral("|{pre}*.xls;{pre}*.xlsm;{pre}*.xlsx");
            filter.index = before + 2;
        }
    }
    // The placeholders are replaced once, at the end, so the prefix lands in both the description
    // and the pattern. When the prefix is empty, no placeholder was ever added, so nothing
    // changes.
    filter.text.replace(QStringLiteral("{pre}"), pre, Qt::CaseSensitive);
    return filter;
}

QString FileOperations::PickFileOpen(qint32 formType, qint32 fileType) {
    const QString location = QStringLiteral("ZozedizIZ::FileOperations.PickFileOpen");
    return Vezedad::trapArrow(location, [&] {
        const Filter filter = PrepareFilter(formType, fileType);
        Vezedad::OpenFileArgs args;
        args.FileName = Vezedad::Globals::vbEmptyString();
        args.FileMustExist = true;
        args.MultiSelect = false;
        args.ReadOnly = true;
        args.HideReadOnly = true;
        args.Filter = filter.text;
        args.FilterIndex = filter.index;
        args.InitDir = Vezedad::Globals::ZelReport().ReportPath();
        args.DlgTitle = QStringLiteral("Select File to Open");
        args.Owner = -1;
        args.Flags = 0;
        Vezedad::GCommonDialog& dialogs = Vezedad::Globals::ComDlg();
        // On success the dialog has written the chosen path into args.FileName.
        if (dialogs.VBGetOpenFileName(args)) return args.FileName;
        // A zero API return is taken as a cancel. Anything else is thrown with the dialog's
        // extended error code.
        if (dialogs.APIReturn() == 0) return QString();
        throw Vezedad::ErrorInfo(dialogs.ExtendedError(),
                                 QStringLiteral("Common dialog error while selecting data file"), location);
    });
}

// strPathAndFile is both the proposal and the result, and it is overwritten only when the user
// confirms. Example: for "D:\gone\a.txt" with no D:\gone, the dialog opens in the report path
// proposing "a.txt". The name is cleared if the report path already has a.txt, and the default
// extension is still "txt".
QString FileOperations::PickFileSave(qint32 formType, qint32 fileType, QString& strPathAndFile) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    QString folder = Vezedad::Globals::ZelReport().ReportPath();
    QString extension;
    QString proposal = strPathAndFile;
    if (!strPathAndFile.isEmpty()) {
        const QString parent = fso.GetParentFolderName(strPathAndFile);
        // A proposal whose folder was removed or renamed since starts in the
        // year folder under its own name: its old path would name a folder
        // that is no more. Another file of that name there is not offered:
        // Enter would replace a report that is not this one.
        if (fso.FolderExists(parent)) {
            folder = parent;
        } else {
            proposal = fso.GetFileName(strPathAndFile);
            if (fso.FileExists(fso.BuildPath(folder, proposal))) proposal.clear();
        }
        // The extension comes from the caller's path, so it stays even when the proposed name was
        // cleared.
        extension = fso.GetExtensionName(strPathAndFile);
    }
    const Filter filter = PrepareFilter(formType, fileType);
    Vezedad::SaveFileArgs args;
    args.FileName = proposal;
    args.OverWritePrompt = true;
    args.Filter = filter.text;
    args.FilterIndex = filter.index;
    args.InitDir = folder;
    args.DefaultExt = extension;
    args.Owner = -1;
    args.Flags = 0;
    Vezedad::GCommonDialog& dialogs = Vezedad::Globals::ComDlg();
    if (dialogs.VBGetSaveFileName(args)) {
        strPathAndFile = args.FileName;
        return strPathAndFile;
    }
    // A cancel leaves the caller's proposal as it was.
    if (dialogs.APIReturn() != 0)
        throw Vezedad::ErrorInfo(dialogs.ExtendedError(),
                                 QStringLiteral("Common dialog error while selecting file to save"),
                                 QStringLiteral("ZozedizIZ::FileOperations.PickFileSave"));
    // The cancel path returns an empty string.
    return QString();
}

// Having no proposal means the dialog starts in the report path with no name or default extension;
// the local copy is discarded, so the result comes back only through the return value.
QString FileOperations::PickFileSave(qint32 formType, qint32 fileType) {
    QString none;
    return PickFileSave(formType, fileType, none);
}

QString BrowseFolder(qint32 owner, const QString& title, bool allowNewFolder, bool usageHint, bool shareable) {
    try {
        // Only file-system folders are returned, and the new dialog style is always requested; the
        // other bits depend on the arguments.
        qint32 flags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        if (!allowNewFolder) flags |= BIF_NONEWFOLDERBUTTON;
        if (usageHint) flags |= BIF_UAHINT;
        if (shareable) flags |= BIF_SHAREABLE;
        Vezedad::Ui::DialogRequest request;
        request.kind = Vezedad::Ui::DialogKind::Folder;
        request.owner = Vezedad::Ui::WindowFromHandle(owner);
        // An empty title falls back to the generic prompt.
        request.title = title.isEmpty() ? QStringLiteral("Select A Folder") : title;
        request.flags = flags;
        request.file.allowNewFolder = allowNewFolder;
        const Vezedad::Ui::DialogAnswer answer = Vezedad::Ui::RunDialog(request);
        // Only a result of 1 with at least one path counts as a choice.
        if (answer.result != 1 || answer.files.isEmpty()) return QString();
        const QString path = QDir::toNativeSeparators(answer.files.first());
        // Paths longer than 259 characters are refused rather than cut, so a 260-character path
        // gives an empty string.
        return path.size() > kMaxFolderPath ? QString() : path;
    } catch (...) {
        // The picker reports nothing: any failure is no folder.
        return QString();
    }
}

QString ReportRootPickerTitle() { return QStringLiteral("Report Root contains the ZOVyyyy report folders"); }

QString ReportFolderPickerTitle() { return QStringLiteral("Select the Drive and Directory that contains your files"); }

} // namespace ZozedizIZ
