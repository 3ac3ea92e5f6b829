#include "ZozedizIZ/shell/ValidationRuns.h"

#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/ValidationTypes.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/shell/ExceptionReport.h"
#include "ZozedizIZ/shell/ProgressForm.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <utility>

namespace ZozedizIZ {

namespace {

// Files of 10,000 bytes or more are validated under the progress window.
constexpr qint64 kProgressThreshold = 10000;
// The validator's run stops after this many records with errors.
constexpr qint32 kMaxErrors = 1000;

// The form type a report file's name gives, by its first letter; 0 for a
// file that is no report file (only text files count).
qint32 formTypeOfName(const QString& name) {
    if (!Vezedad::ZelReport::IsReportFileName(name, Vezedad::zfotAll, Vezedad::zfitText)) return 0;
    switch (name.front().toUpper().unicode()) {
    case u'P': return Vezedad::zfotForm26;
    case u'A': return Vezedad::zfotForm26A;
    case u'M': return Vezedad::zfotForm25;
    case u'S': return Vezedad::zfotForm27;
    default: return 0;
    }
}

// A part of the summary that names files, each with what is said of it.
QString namedList(const QString& oneFile, const QString& manyFiles, const QStringList& named) {
    if (named.isEmpty()) return {};
    return QStringLiteral("\r\n\r\n") + (named.size() == 1 ? oneFile : manyFiles.arg(named.size())) +
           Vezedad::Ui::ListedInBox(named);
}

// The usual name of a validated file's exception report, in its folder.
QString usualReportPath(const QString& validatedPath) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    return fso.BuildPath(fso.GetParentFolderName(validatedPath),
                         QStringLiteral("exception_") + fso.GetBaseName(validatedPath) + QStringLiteral(".txt"));
}

// Whether a folder run takes the entry as a report file.
bool isReportEntry(const Vezedad::FolderEntry& entry) {
    return entry.kind != Vezedad::FolderEntry::Folder && formTypeOfName(entry.name) != 0;
}

// Claims the exception report of a file of a folder run: its usual name,
// unless a file listed before it claimed that name. Then its whole name keeps it apart
// (M1.TXT and M1.txt give exception_M1.txt and exception_M1.txt.txt) and
// says whose it is; the names go by the folder's files alone, not by which
// of them are valid, so each file keeps its report's name from run to run.
// Should that be taken too (a file named M1.txt.txt), a number follows.
QString claimReportPath(const QString& validatedPath, QSet<QString>& claimed) {
    QString path = usualReportPath(validatedPath);
    if (claimed.contains(path)) {
        Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
        const QString stem = fso.BuildPath(fso.GetParentFolderName(validatedPath),
                                           QStringLiteral("exception_") + fso.GetFileName(validatedPath));
        path = stem + QStringLiteral(".txt");
        for (int n = 2; claimed.contains(path); ++n) path = stem + QStringLiteral(" (%1).txt").arg(n);
    }
    claimed.insert(path);
    return path;
}

// The exception report of one validated file: the name a folder run of its
// folder gives it, so that a file run never takes the report of a file
// listed before it. A folder that cannot be listed (one the user may enter
// but not read) has no other file to keep apart from.
QString reportPathInItsFolder(const QString& validatedPath) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    const QString folder = fso.GetParentFolderName(validatedPath);
    const QString name = fso.GetFileName(validatedPath);
    QList<Vezedad::FolderEntry> entries;
    try {
        if (fso.FolderExists(folder)) entries = fso.Entries(folder);
    } catch (const Vezedad::ErrorInfo&) {
        entries.clear();
    }
    QSet<QString> claimed;
    for (const Vezedad::FolderEntry& entry : std::as_const(entries)) {
        if (entry.name != name && !isReportEntry(entry)) continue;
        const QString report = claimReportPath(QDir(folder).absoluteFilePath(entry.name), claimed);
        if (entry.name == name) return report;
    }
    return usualReportPath(validatedPath);
}

} // namespace

ValidationRuns::ValidationRuns() = default;

ValidationRuns::~ValidationRuns() = default;

void ValidationRuns::ValidateFile(const QString& path, qint32 formType) {
    const qint64 size = Vezedad::Globals::FSO().GetFileSize(path);
    m_pendingRun = 1;
    m_path = path;
    m_formType = formType;
    if (size >= kProgressThreshold)
        underProgress(QStringLiteral("Validating file ") + path, float(size));
    else
        RunFileValidation();
}

void ValidationRuns::ValidateFolder(const QString& folder) {
    m_path = folder;
    m_pendingRun = 2;
    m_formType = 0;
    m_summary.clear();
    underProgress(QStringLiteral("Validating files in folder ") + folder, 100);
    // Told once the progress window is gone: no empty window stays behind
    // the summary, and closing it gives the keys back to the window the run
    // was started from, not to the progress window's Stop.
    const QString summary = std::exchange(m_summary, QString());
    if (!summary.isEmpty())
        Vezedad::Ui::MsgBox(summary, Vezedad::Ui::vbInformation | Vezedad::Ui::vbOKOnly,
                            QStringLiteral("Folder Validation"));
}

void ValidationRuns::underProgress(const QString& description, float maximum) {
    ProgressForm progress;
    QObject::connect(&progress, &ProgressForm::Execute, [this] { mProgress_Execute(); });
    mProgress = &progress;
    try {
        progress.StartTracking(description, maximum, true);
    } catch (...) {
        mProgress = nullptr;
        throw;
    }
    mProgress = nullptr;
}

void ValidationRuns::mProgress_Execute() {
    if (m_pendingRun == 1)
        RunFileValidation();
    else if (m_pendingRun == 2)
        RunFolderValidation();
    if (mProgress) mProgress->Finished();
}

std::shared_ptr<void> ValidationRuns::subscribeToValidator() {
    // The run hears of every record by a plain call, after whoever else
    // listens to the validator's event.
    Vezedad::Validator& validator = Vezedad::Globals::Validator();
    m_held = false;
    auto before = std::make_shared<Vezedad::Validator::RecordListener>(
        validator.setRecordListener([this](qint32 RecordNumber, qint32 RecordLength, qint32 ErrorCount, bool& Cancel) {
            mValidator_RecordValidated(RecordNumber, RecordLength, ErrorCount, Cancel);
        }));
    return std::shared_ptr<void>(nullptr, [&validator, before](void*) { validator.setRecordListener(*before); });
}

void ValidationRuns::RunFileValidation() {
    const std::shared_ptr<void> subscription = subscribeToValidator();
    const Vezedad::FileValidationResultPtr result =
        Vezedad::Globals::Validator().ValidateFile(m_path, m_formType, kMaxErrors);
    showHeldFigures();
    m_severity = result->Severity();
    m_reportPath.clear();
    m_reportError.reset();
    try {
        m_reportPath = WriteExceptionReport(m_path, *result, reportPathInItsFolder(m_path));
    } catch (const Vezedad::ErrorInfo& e) {
        m_reportError = e;
    }
}

void ValidationRuns::RunFolderValidation() {
    // Every report file of the folder is either checked or named in the
    // summary: what cannot be read (a link to nothing, a pipe, a name that is
    // not UTF-8, a file that went or refused its reading on its turn) counts
    // as failed, with its reason, and the run goes on.
    struct Item {
        QString name;
        qint64 size = 0;
        QString unreadable; // why it cannot be read; empty for a file to check
        QString report;     // its exception report's path
    };
    QList<Item> items;
    qsizetype n = 0;
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    // Each report name belongs to one file of the run: no file's run
    // replaces or removes the report of another.
    QSet<QString> claimed;
    if (fso.FolderExists(m_path))
        for (const Vezedad::FolderEntry& entry : fso.Entries(m_path)) {
            if (!isReportEntry(entry)) continue;
            const QString why = entry.WhyUnreadable();
            n += why.isEmpty();
            items.append(
                {entry.name, entry.size, why, claimReportPath(QDir(m_path).absoluteFilePath(entry.name), claimed)});
        }
    const std::shared_ptr<void> subscription = subscribeToValidator();
    // A folder may hold more files than 16 bits count.
    qint32 validated = 0, passed = 0, warnings = 0, failed = 0;
    QStringList unread, ownNames, notWritten;
    qsizetype i = 0;
    for (const Item& item : std::as_const(items)) {
        ++validated;
        if (!item.unreadable.isEmpty()) {
            ++failed;
            unread.append(item.name + QStringLiteral(": ") + item.unreadable);
            continue;
        }
        const QString path = QDir(m_path).absoluteFilePath(item.name);
        mProgress->setDescription(QStringLiteral("Validating file %1 of %2: ").arg(++i).arg(n) + item.name);
        mProgress->setMaximumValue(float(item.size));
        m_bytes = 0;
        m_errors = 0;
        Vezedad::FileValidationResultPtr result;
        try {
            result = Vezedad::Globals::Validator().ValidateFile(path, formTypeOfName(item.name), kMaxErrors);
        } catch (const Vezedad::ErrorInfo& e) {
            ++failed;
            unread.append(item.name + QStringLiteral(": ") + e.Description());
        }
        showHeldFigures();
        if (result) {
            switch (result->Severity()) {
            case Vezedad::kvesOK: ++passed; break;
            case Vezedad::kvesWarning: ++warnings; break;
            default: ++failed; break;
            }
            try {
                if (!WriteExceptionReport(path, *result, item.report).isEmpty() && item.report != usualReportPath(path))
                    ownNames.append(item.name + QStringLiteral(": ") + QFileInfo(item.report).fileName());
            } catch (const Vezedad::ErrorInfo& e) {
                notWritten.append(
                    item.name +
                    (result->IsValid() ? QStringLiteral(" (valid; its older report stays): ") : QStringLiteral(": ")) +
                    e.Description());
            }
        }
        // A folder of small files moves the bar, repaints and hears Stop
        // between files too.
        mProgress->Update(QStringLiteral("Validated %1 lines; found %2 errors so far.")
                              .arg(result ? result->RecordCount() : 0)
                              .arg(m_errors),
                          float(item.size));
        if (mProgress->StopRequested()) break;
    }
    m_summary = QString::number(validated) + QStringLiteral(" files in folder ") + m_path +
                QStringLiteral(" have been validated.\r\n") + QString::number(passed) +
                QStringLiteral(" passed validation.\r\n") + QString::number(warnings) +
                QStringLiteral(" have warnings but are otherwise valid.\r\n") + QString::number(failed) +
                QStringLiteral(" failed validation.\r\nException reports (if any) are in the folder with "
                               "the files.") +
                namedList(QStringLiteral("1 file could not be read and is counted as failed:"),
                          QStringLiteral("%1 files could not be read and are counted as failed:"), unread) +
                namedList(QStringLiteral("The exception report of 1 file could not be written (or an older "
                                         "one removed); its verdict is counted above:"),
                          QStringLiteral("The exception reports of %1 files could not be written (or older "
                                         "ones removed); their verdicts are counted above:"),
                          notWritten) +
                namedList(QStringLiteral("1 file has the base name of a file before it, whose exception "
                                         "report has the usual name; its own report is:"),
                          QStringLiteral("%1 files have the base names of files before them, whose "
                                         "exception reports have the usual names; their own reports are:"),
                          ownNames);
}

void ValidationRuns::mValidator_RecordValidated(qint32 RecordNumber, qint32 RecordLength, qint32 ErrorCount,
                                                bool& Cancel) {
    if (!mProgress) return;
    if (RecordNumber == 1) {
        m_bytes = 0;
        m_errors = 0;
    }
    m_bytes += RecordLength;
    m_errors += ErrorCount;
    if (RecordNumber % 100 != 0) return;
    m_record = RecordNumber;
    m_recordBytes = m_bytes;
    m_recordErrors = m_errors;
    // The window would not paint figures made between its paints: they wait,
    // as do the user's clicks, for the next paint or the run's end.
    m_held = !mProgress->PaintDue();
    Cancel = m_held ? mProgress->StopRequested() : !showFigures();
}

bool ValidationRuns::showFigures() {
    m_held = false;
    return mProgress->Update(
        QStringLiteral("Validated %1 lines; found %2 errors so far.").arg(m_record).arg(m_recordErrors),
        float(m_recordBytes));
}

void ValidationRuns::showHeldFigures() {
    if (m_held && mProgress) showFigures();
}

QString ValidationRuns::WriteExceptionReport(const QString& strPath, const Vezedad::FileValidationResult& objResult,
                                             const QString& reportPath) {
    // The name its errors carry is the report controller's, whose part of
    // the work this is.
    return Vezedad::trapArrow(QStringLiteral("ZozedizIZ::Controller.WriteExceptionReport"), [&] {
        if (objResult.IsValid()) {
            ExceptionReport::Delete(reportPath, strPath);
            return QString();
        }
        ExceptionReport::Write(reportPath, strPath, objResult);
        return reportPath;
    });
}

} // namespace ZozedizIZ
