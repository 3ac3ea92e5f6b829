#pragma once
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/OrderedMap.h"
#include "Vezedad/foundation/VezedadExport.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QDate;

namespace Vezedad {

class Globals;
class Identity;
using IdentityPtr = std::shared_ptr<Identity>;

// The place of a report: the report root, the report year and the year
// folder under the root, the file-name prefix of each form, the listing of a
// form's files and the proposal of a free file name. One per caller thread,
// handed out by Globals::ZelReport().
class VEZEDAD_EXPORT ZelReport : public QObject {
    Q_OBJECT
public:
    ~ZelReport() override;

    bool AllowPersistence() const { return m_allowPersistence; }
    void setAllowPersistence(bool value) { m_allowPersistence = value; }
    // Saves the identity into the current year folder, then moves to the year,
    // making its folder under the report root; a root that is not there (a
    // share not connected) is not made, and the year's folder is then
    // missing (HasReportFolder).
    // When the current folder cannot take the identity (gone, offline,
    // read-only) the user is told before anything changes and chooses: go on
    // with the identity in memory into the new folder, or stay. Where the new
    // folder holds another identity the user says which one to keep (Yes the
    // one in memory, saved there in its place; No the one there; Cancel, the
    // default, stays). A new folder that cannot take the identity stops the
    // change and leaves everything as it was.
    void ChangeReportYear(qint32 intNewYear);
    qint16 DefaultYear() const { return m_defaultYear; }
    // The year folder's report files of the form types and the file type,
    // by IsReportFileName, in the folder's name order.
    qint32 FileCount(qint32 lngFormType, qint32 lngFileType = zfitBoth);
    OrderedMap<QString, QFileInfo> FileList(qint32 lngFormType, qint32 lngFileType = zfitBoth);
    // The one rule for a report file's name, wherever a folder's report files
    // are listed: it starts with one of the form types' prefix letters (any
    // name for form type 0) and ends in the file type's extension, letter
    // case aside. A name that only holds the extension before another ending
    // is none: what a save cut short on a stick or share leaves
    // ("A00.txt.zidivo-saving-k3J9xQab"), an editor's backup ("A00.txt~", "M2013.txt.bak").
    static bool IsReportFileName(const QString& name, qint32 formType, qint32 fileType);
    QString ReportPath();
    // The year a folder's name gives when it is named as a year folder is
    // ("ZOV" and four digits, letter case aside), whether or not that year
    // is in the range.
    static std::optional<qint16> YearOfFolder(const QString& folder);
    QString ReportRootPath();
    // Like a year change: the identity is saved into the current year folder
    // first (asking as a year change does when it cannot be), and the new
    // root's year folder must take it.
    void setReportRootPath(const QString& value);
    qint16 ReportYearMax() const { return m_maxYear; }
    qint16 ReportYearMin() const { return m_minYear; }
    qint16 ReportYear();
    bool ValidateReportYear(qint32 intYear) const { return m_minYear <= intYear && intYear <= m_maxYear; }
    static QString Prefix(qint32 formType);
    // Makes the year folder, and the root above it, at the user's word, and
    // gives it the identity: the file it holds, else the one in memory.
    void ConfirmReportFolder();
    // Whether the year folder is there. The year folder of the year the
    // settings hold is never made when it is missing: it was there before,
    // and the user works in it (a share not connected, a disk not plugged
    // in, a folder removed), so the user says what becomes of it. Once it
    // is there again, the identity takes its file, as a move to the folder
    // does, unless a value was entered meanwhile: the identity's next save
    // then asks before it replaces that file.
    bool HasReportFolder();
    // Saves the identity into the year folder. Where that folder was found
    // missing, so that the identity was never read from it, and nothing was
    // entered since, there is nothing to save.
    void SaveIdentity();
    // The form's prefix, strId, the lowest number (at least two digits) and
    // the file type's extension that no entry of the folder holds in any
    // letter case; a folder that does not exist becomes the report path.
    QString ProposeNewName(qint32 lngFormType, qint32 lngFileType, const QString& strId, QString& folderPath);
    QString ProposeNewName(qint32 lngFormType, qint32 lngFileType, const QString& strId);
    // The filer's one working identity; every read returns the same object.
    IdentityPtr Identity() const { return m_identity; }

    // The report year proposed on a given day: the year itself from May on,
    // the year before until the end of April, when last year's reports are due.
    static qint16 DefaultYearFor(const QDate& today);

Q_SIGNALS:
    void PropertyChanged(const QString& strName, const QString& strValue);

private:
    friend class Globals;
    friend class Vezedad::Identity;
    ZelReport();

    // The identity's own changes, announced as the model's.
    void RaisePropertyChanged(const QString& strName, const QString& strValue);
    // How the year was come to, which says whether its folder may be made
    // without a word when it is missing: the year the settings hold was
    // there before (never); the first year of a model whose settings hold
    // none, and a year the user chose, are made under a root that is there.
    enum class YearFrom { Settings, Default, Choice };
    // Moves to the year, once its folder holds the identity: the one it
    // holds already, unless keepIdentity saves the one in memory there. A
    // folder that may not be made is left missing, the identity as it is.
    void SetReportYear(qint16 year, bool keepIdentity = false, YearFrom from = YearFrom::Choice);
    // What the identity in memory does when it leaves its folder for another.
    enum class IdentityMove { Follow, Keep, Stay };
    // The failure of the identity's save into the current year folder, if any.
    std::optional<ErrorInfo> saveIdentityHere();
    // Asks the user what becomes of the identity that could not be saved
    // before it leaves for folder.
    IdentityMove askBeforeLeaving(const ErrorInfo& unsaved, const QString& folder);
    static QString FilePattern(qint32 formType, qint32 fileType);
    QString YearFolderPath(const QString& root, qint16 year) const;
    // Creates the folder; the identity then reads itself from it, or saves
    // itself there when the folder has no readable file; keepIdentity saves
    // it there whatever the folder holds. A folder that cannot take the
    // identity raises when identityMustFit is set.
    void confirmFolder(const QString& folder, bool identityMustFit, bool keepIdentity = false);

    bool m_allowPersistence = true;
    qint16 m_minYear = 2000;
    qint16 m_maxYear = 0;
    qint16 m_defaultYear = 0;
    qint16 m_year = 0;
    // The root chosen while persistence is off, which the settings then do
    // not keep; empty when the settings hold the root.
    QString m_unsavedRoot;
    // The year folder found missing and not made, whose identity file has
    // not been read; empty when there is none.
    QString m_missingFolder;
    IdentityPtr m_identity;
};

} // namespace Vezedad
