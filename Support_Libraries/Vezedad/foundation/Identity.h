#pragma once
#include "Vezedad/foundation/VezedadExport.h"
#include "Vezedad/reportfile/ReportFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QDomElement;

namespace Vezedad {

class ZelReport;

// The identity fields, numbered as the report fields they match.
enum enumIdentityProperty : qint32 {
    idAll = -1,
    idBusRegNumber = 3,
    idCertificationId = 4,
    idCommercialSalesPermit = 5,
    idContactName = 15,
    idPhone = 16,
    idEmail = 17,
    idBusinessName = 31,
    idApplicatorName = 37,
};

class Identity;
using IdentityPtr = std::shared_ptr<Identity>;

namespace modGlobals {
// Inside the library only (not exported).
// The working identity of a report model, made by its factory and read from
// the model's year folder.
IdentityPtr Identity(ZelReport& owner);
// A new identity that cannot save (the clones).
IdentityPtr New_Identity();
} // namespace modGlobals

// Who files the reports. The working identity of a thread is owned by the
// report model and kept as "identity.txt" in the year folder; clones can
// never write that file. Every field change is checked by the validator's
// field rules and announced by PropertyChanged, and the working identity's
// changes also by its owner's.
//
// Made only by modGlobals::Identity (the working one, for its report model)
// and modGlobals::New_Identity (clones).
class VEZEDAD_EXPORT Identity : public QObject {
    Q_OBJECT
public:
    Identity();
    ~Identity() override;

    QString ApplicatorName() const { return m_applicatorName; }
    void setApplicatorName(const QString& value);
    QString BusinessName() const { return m_businessName; }
    void setBusinessName(const QString& value);
    QString BusRegNumber() const { return m_busRegNumber; }
    void setBusRegNumber(const QString& value);
    QString CertificationId() const { return m_certificationId; }
    void setCertificationId(const QString& value);
    QString ContactName() const { return m_contactName; }
    void setContactName(const QString& value);
    QString Email() const { return m_email; }
    void setEmail(const QString& value);
    QString Phone() const { return m_phone; }
    void setPhone(const QString& value);
    QString SalesPermitNumber() const { return m_salesPermitNumber; }
    void setSalesPermitNumber(const QString& value);

    bool CanSave() const { return m_canSave; }
    // True when a value was entered since the identity was last read or
    // saved.
    bool Changed() const { return m_changed; }

    IdentityPtr Clone() const;
    QString GetPropertyName(qint32 property) const;
    QString GetPropertyValue(qint32 property) const;
    void SetPropertyValue(qint32 property, QString& newValue);
    void SetPropertyValue(qint32 property, const QString& newValue);
    // Raises the error that setting property to value would raise, and
    // changes nothing; returns when the value would be taken. Tells a value
    // the identity already holds as a typed one would be told.
    void CheckPropertyValue(qint32 property, const QString& value) const;
    // Holds value as the text the user entered in the property's box,
    // whatever the field's rules say of it (CheckPropertyValue tells that),
    // so that what a box shows is what the identity holds, saves and sends.
    // Refuses, raising as SetPropertyValue does, only a character that the
    // file cannot keep as it is (a "|", a line break, a double quote, a
    // control character, one Windows-1252 lacks) and that the field did not
    // hold already.
    void TakeEnteredValue(qint32 property, const QString& value);

    // Empty arguments mean the report's year folder and "identity.txt"; the
    // caller's variables receive the values used. Reads the first line that
    // holds text only (in UTF-8 when the file is) and gives up (False) on
    // anything but a regular file, on a file in UTF-16 or on a line longer
    // than MaxLineLength.
    bool Read(QString& strPath, QString& strFile);
    bool Read(const QString& strPath = QString(), const QString& strFile = QString());
    // Replaces the file atomically: a failed write leaves the old file as it
    // was and raises the failure. A clone writes nothing.
    //
    // A file that exists but could not be read (by this identity's last Read
    // of it) is replaced only when the user says so: every save into it
    // asks until the user says Yes or the file is read again. After a No the
    // file stays as it is and nothing is saved.
    //
    // A file that another program or copy changed since this identity read
    // or last wrote it (or made where there was none) is replaced only when
    // the user changed the identity since and says so; an identity the user
    // did not change (a save at a year change or on exit) leaves the other
    // copy's file as it is, without a question: it holds nothing of the
    // user's that the file would lose.
    void Save(QString& strPath, QString& strFile);
    void Save(const QString& strPath = QString(), const QString& strFile = QString());

    // What the user is to hear of the last Read, once: how its text was
    // read (UTF-8, which a save, also the one at a year change or at exit,
    // writes as Windows-1252; a value that could mean two things; a
    // character a save cannot write), or that the file could not be read and
    // why, and that it is kept. Empty when there is nothing to tell, or it
    // was taken already.
    QString TakeReadNotice();

    // The free-standing "Identity" element, made in the shared XML document.
    QDomElement Serialize() const;

    // Far beyond any real identity line, and small enough that a damaged
    // file cannot fill the memory at start-up.
    static constexpr qsizetype MaxLineLength = 65536;

Q_SIGNALS:
    void PropertyChanged(qint32 eProperty, const QString& newValue);

private:
    friend IdentityPtr modGlobals::Identity(ZelReport& owner);
    friend IdentityPtr modGlobals::New_Identity();
    friend class ZelReport;

    struct Field;
    void CopyRecord(const Identity& other);
    QString ToLine() const;
    void ParseLine(const QString& line);
    static const Field* fieldOf(qint32 property);
    // The property's field; raises, naming procedure, for one it does not know.
    static const Field& knownField(qint32 property, const QString& procedure);
    void setField(const Field& field, const QString& value);
    void checkField(const Field& field, const QString& value) const;
    // Why the identity file's line would not read back as the identity it
    // holds (too long, a mark at its start, text a read takes for UTF-8);
    // empty when it would.
    QString lineProblem(const QString& line) const;
    // The line ToLine builds, with field holding value.
    QString lineWith(const Field& field, const QString& value) const;
    void NotifyChange(qint32 property, const QString& value);
    // False when no folder is given and there is no report model to ask.
    bool resolvePath(QString& strPath, QString& strFile) const;
    // Whether path may be written: not a file found unreadable, unless the
    // user agrees to replace it.
    bool mayReplace(const QString& path);
    // Knows the identity file in folder as reader last read it: a save there
    // then asks only of a change made since.
    void knowFileAs(const Identity& reader, const QString& folder);

    // A file that exists but could not be read, as it stood then.
    struct Unread {
        QString path; // absolute
        QString why;
        qint64 size = 0;
        qint64 modified = 0;
    };
    QList<Unread> m_unread;
    // Each file as this identity read or last wrote it (absolute path; the
    // null stamp: there was none).
    QHash<QString, ReportFile::FileStamp> m_known;
    // Changed by the user since the last read or save.
    bool m_changed = false;
    // What the last Read has to tell, until the user is told.
    QString m_readNotice;

    QString m_applicatorName;
    QString m_businessName;
    QString m_busRegNumber;
    QString m_certificationId;
    QString m_contactName;
    QString m_email;
    QString m_phone;
    QString m_salesPermitNumber;
    bool m_canSave = true;
    // The report model whose year folder an empty path means; the working
    // identity also announces its changes through it. Clones keep their
    // original's, for the folder only.
    QPointer<ZelReport> m_owner;
};

} // namespace Vezedad
