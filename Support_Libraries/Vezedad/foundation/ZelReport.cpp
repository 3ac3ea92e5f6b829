#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/ui/Ui.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <filesystem>
#include <optional>
#include <system_error>

namespace Vezedad {

ZelReport::ZelReport() {
    const QDate today = QDate::currentDate();
    m_maxYear = qint16(today.year());
    m_defaultYear = DefaultYearFor(today);
    ReportYear();
    m_identity = modGlobals::Identity(*this);
}

ZelReport::~ZelReport() = default;

qint16 ZelReport::DefaultYearFor(const QDate& today) {
    return qint16(today.month() > 4 ? today.year() : today.year() - 1);
}

qint16 ZelReport::ReportYear() {
    if (m_year == 0) {
        const qint16 stored = Globals::Configuration().ReportYear();
        if (ValidateReportYear(stored))
            SetReportYear(stored, false, YearFrom::Settings);
        else
            SetReportYear(m_defaultYear, false, YearFrom::Default);
    }
    return m_year;
}

void ZelReport::SetReportYear(qint16 year, bool keepIdentity, YearFrom from) {
    const QString root = ReportRootPath();
    const QString folder = YearFolderPath(root, year);
    FileSystemObject& fso = Globals::FSO();
    // A folder made anew where the user's was would take the reports saved
    // from now on, unseen, in place of the folder that is not connected.
    const bool mayMake =
        fso.FolderExists(folder) ||
        (from != YearFrom::Settings && (fso.FolderExists(root) || root == Configuration::DefaultReportRoot()));
    if (mayMake) {
        confirmFolder(folder, true, keepIdentity);
        m_missingFolder.clear();
    } else {
        m_missingFolder = folder;
    }
    m_year = year;
    if (m_allowPersistence) Globals::Configuration().setReportYear(year);
    Q_EMIT PropertyChanged(QStringLiteral("ReportYear"), QString::number(year));
}

void ZelReport::ChangeReportYear(qint32 intNewYear) {
    std::optional<ErrorInfo> unsaved = saveIdentityHere();
    if (intNewYear == ReportYear()) {
        if (unsaved) throw *unsaved;
        return;
    }
    if (!ValidateReportYear(intNewYear))
        throw ErrorInfo(CustomErrors::AssembleErrorCode(kvetValidation, kvesSerious, errInvalidPropertyValue),
                        QStringLiteral("Report Year must be between ") + QString::number(m_minYear) +
                            QStringLiteral(" and ") + QString::number(m_maxYear) + QStringLiteral(", inclusive."),
                        QStringLiteral("Vezedad::ZelReport.ReportYear"));
    const IdentityMove move = unsaved ? askBeforeLeaving(*unsaved, YearFolderPath(ReportRootPath(), qint16(intNewYear)))
                                      : IdentityMove::Follow;
    if (move == IdentityMove::Stay) return;
    SetReportYear(qint16(intNewYear), move == IdentityMove::Keep);
}

std::optional<ErrorInfo> ZelReport::saveIdentityHere() {
    try {
        SaveIdentity();
    } catch (...) {
        return ErrorInfo::fromCurrentException();
    }
    return std::nullopt;
}

void ZelReport::SaveIdentity() {
    if (!m_identity) return;
    // An identity that was never read from the missing folder, with nothing
    // entered since, holds nothing to keep. One read from a folder that is
    // gone since may be the only copy left: its save must fail aloud.
    if (!m_identity->Changed() && m_missingFolder == ReportPath() && !Globals::FSO().FolderExists(m_missingFolder))
        return;
    m_identity->Save();
}

bool ZelReport::HasReportFolder() {
    const QString folder = ReportPath();
    if (!Globals::FSO().FolderExists(folder)) return false;
    if (m_missingFolder == folder) {
        m_missingFolder.clear();
        if (m_identity && !m_identity->Changed()) confirmFolder(folder, false);
    }
    return true;
}

// The current folder may be gone, offline or read-only. What the user typed
// is then in no file yet, and the folder the identity goes to would read its
// own identity over it: the user hears of it before anything changes, and
// where that folder holds another identity, says which one to keep. Enter
// (Cancel) stays where the typed identity is and replaces nothing.
ZelReport::IdentityMove ZelReport::askBeforeLeaving(const ErrorInfo& unsaved, const QString& folder) {
    const QString here = ReportPath();
    const QString failure = QStringLiteral("The identity information could not be saved in ") + here +
                            QStringLiteral(":\r\n") + unsaved.Description().trimmed() + QStringLiteral("\r\n\r\n");
    const QString title = QStringLiteral("Identity Information");
    IdentityPtr there = m_identity->Clone();
    QStringList differences;
    if (there->Read(folder)) {
        for (qint32 id : {idBusinessName, idBusRegNumber, idCommercialSalesPermit, idCertificationId, idApplicatorName,
                          idContactName, idPhone, idEmail}) {
            const QString entered = m_identity->GetPropertyValue(id);
            const QString saved = there->GetPropertyValue(id);
            if (entered != saved)
                differences << m_identity->GetPropertyName(id) + QStringLiteral(": \"") + entered +
                                   QStringLiteral("\" entered now, \"") + saved + QStringLiteral("\" there");
        }
    }
    if (differences.isEmpty()) {
        const qint32 answer =
            Ui::MsgBox(failure +
                           QStringLiteral("Click 'OK' to go on: the identity entered now is "
                                          "saved in ") +
                           folder + QStringLiteral(" instead. Click 'Cancel' to stay in ") + here + QLatin1Char('.'),
                       Ui::vbOKCancel | Ui::vbExclamation, title);
        return answer == Ui::vbOK ? IdentityMove::Follow : IdentityMove::Stay;
    }
    const qint32 answer = Ui::MsgBox(
        failure + folder + QStringLiteral(" holds another identity:\r\n") + differences.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n\r\nKeep the identity entered now?\r\nYes saves it in ") + folder +
            QStringLiteral(" in place of the one there.\r\nNo takes the identity saved there; the one entered now "
                           "is lost.\r\nCancel stays in ") +
            here + QLatin1Char('.'),
        Ui::vbYesNoCancel | Ui::vbExclamation | Ui::vbDefaultButton3, title);
    if (answer == Ui::vbYes) {
        // The user chose over the file just read: only a change made to it
        // since is asked about again.
        m_identity->knowFileAs(*there, folder);
        return IdentityMove::Keep;
    }
    if (answer == Ui::vbNo) return IdentityMove::Follow;
    return IdentityMove::Stay;
}

QString ZelReport::ReportRootPath() {
    return m_unsavedRoot.isEmpty() ? Globals::Configuration().ReportRoot() : m_unsavedRoot;
}

namespace {

// The root named again in other letter case is no change. Where the file
// system tells letter case apart such a name is another folder, unless it
// leads to the very same one.
bool sameRoot(const QString& a, const QString& b) {
    if (a == b) return true;
    if (a.compare(b, Qt::CaseInsensitive) != 0) return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                                  std::filesystem::path(QFile::encodeName(b).toStdString()), ec);
    return same && !ec;
}

} // namespace

void ZelReport::setReportRootPath(const QString& value) {
    if (sameRoot(value, ReportRootPath())) return;
    // The identity the user typed stays in the folder it was typed for, as
    // at a year change.
    const QString folder = YearFolderPath(value, ReportYear());
    const std::optional<ErrorInfo> unsaved = saveIdentityHere();
    const IdentityMove move = unsaved ? askBeforeLeaving(*unsaved, folder) : IdentityMove::Follow;
    if (move == IdentityMove::Stay) return;
    Utilities::CreateFolder(value);
    confirmFolder(folder, true, move == IdentityMove::Keep);
    m_missingFolder.clear();
    if (m_allowPersistence) {
        Globals::Configuration().setReportRoot(value);
        m_unsavedRoot.clear();
    } else {
        m_unsavedRoot = value;
    }
    Q_EMIT PropertyChanged(QStringLiteral("ReportRootPath"), value);
}

QString ZelReport::YearFolderPath(const QString& root, qint16 year) const {
    return Globals::FSO().BuildPath(root, QStringLiteral("ZOV") + QString::number(year).rightJustified(4, u'0'));
}

QString ZelReport::ReportPath() { return YearFolderPath(ReportRootPath(), ReportYear()); }

std::optional<qint16> ZelReport::YearOfFolder(const QString& folder) {
    static const QRegularExpression named(QStringLiteral("\\AZOV([0-9]{4})\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = named.match(Globals::FSO().GetFileName(QDir::cleanPath(folder)));
    if (!match.hasMatch()) return std::nullopt;
    return qint16(match.captured(1).toInt());
}

void ZelReport::ConfirmReportFolder() {
    confirmFolder(ReportPath(), true);
    m_missingFolder.clear();
}

void ZelReport::confirmFolder(const QString& folder, bool identityMustFit, bool keepIdentity) {
    Utilities::CreateFolder(folder);
    if (m_identity && keepIdentity) {
        m_identity->Save(folder);
        return;
    }
    if (!m_identity || m_identity->Read(folder)) return;
    try {
        m_identity->Save(folder);
    } catch (...) {
        // The current folder keeps no copy then; the identity itself is
        // unchanged and is saved again before any report is opened or sent.
        if (identityMustFit) throw;
    }
}

void ZelReport::RaisePropertyChanged(const QString& strName, const QString& strValue) {
    Q_EMIT PropertyChanged(strName, strValue);
}

QString ZelReport::Prefix(qint32 formType) {
    switch (formType) {
    case zfotForm26: return QStringLiteral("P");
    case zfotForm26A: return QStringLiteral("A");
    case zfotForm27: return QStringLiteral("S");
    case zfotForm25: return QStringLiteral("M");
    case zfotIdentity: return QStringLiteral("I");
    default: return QString();
    }
}

QString ZelReport::FilePattern(qint32 formType, qint32 fileType) {
    QString letters;
    for (qint32 t : {zfotForm26A, zfotForm26, zfotForm25, zfotForm27, zfotIdentity})
        if (formType & t) letters += Prefix(t);
    if (!letters.isEmpty()) letters = QLatin1Char('[') + letters + QLatin1Char(']');
    QString extension;
    switch (fileType) {
    case zfitText: extension = QStringLiteral("[.]txt"); break;
    case zfitExcel: extension = QStringLiteral("[.]xls[mx]?"); break;
    case zfitBoth: extension = QStringLiteral("[.]((txt)|(xls[mx]?))"); break;
    default: break;
    }
    // The name ends in the extension: \z, since $ would also let a name end
    // in a line feed after it.
    return QLatin1Char('^') + letters + QStringLiteral(".*") + extension + QStringLiteral("\\z");
}

namespace {

QRegularExpression fileNameRule(const QString& pattern) {
    // A name is a name whatever it holds, a line feed too.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool ZelReport::IsReportFileName(const QString& name, qint32 formType, qint32 fileType) {
    return fileNameRule(FilePattern(formType, fileType)).match(name).hasMatch();
}

OrderedMap<QString, QFileInfo> ZelReport::FileList(qint32 lngFormType, qint32 lngFileType) {
    const QRegularExpression rule = fileNameRule(FilePattern(lngFormType, lngFileType));
    OrderedMap<QString, QFileInfo> files;
    for (const QFileInfo& file : Globals::FSO().Files(ReportPath()))
        if (rule.match(file.fileName()).hasMatch()) files.insert(file.fileName(), file);
    return files;
}

qint32 ZelReport::FileCount(qint32 lngFormType, qint32 lngFileType) {
    return qint32(FileList(lngFormType, lngFileType).size());
}

QString ZelReport::ProposeNewName(qint32 lngFormType, qint32 lngFileType, const QString& strId, QString& folderPath) {
    FileSystemObject& fso = Globals::FSO();
    if (!fso.FolderExists(folderPath)) folderPath = ReportPath();
    if (lngFormType == zfotIdentity) return Globals::IdentityFileName();
    const QString prefix = Prefix(lngFormType);
    const QString extension = lngFileType == zfitText    ? QStringLiteral(".txt")
                              : lngFileType == zfitExcel ? QStringLiteral(".xlsm")
                                                         : QString();
    // The upload and the filing service tell names apart without regard to
    // letter case: a name is free only when nothing in the folder has it in
    // any case.
    QSet<QString> taken;
    for (const QString& name :
         QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        taken.insert(name.toCaseFolded());
    for (qint64 n = 0;; ++n) {
        const QString name = prefix + strId + QString::number(n).rightJustified(2, u'0') + extension;
        if (!taken.contains(name.toCaseFolded())) return fso.BuildPath(folderPath, name);
    }
}

QString ZelReport::ProposeNewName(qint32 lngFormType, qint32 lngFileType, const QString& strId) {
    QString folderPath;
    return ProposeNewName(lngFormType, lngFileType, strId, folderPath);
}

Vezedad::ZelReport& Globals::ZelReport() {
    return perThreadService<Vezedad::ZelReport>(modGlobals::factoryModule(), modGlobals::slotZelReport, [] {
        return std::unique_ptr<Vezedad::ZelReport>(new Vezedad::ZelReport);
    });
}

} // namespace Vezedad
