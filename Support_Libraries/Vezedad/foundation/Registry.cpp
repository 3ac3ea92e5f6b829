#include "Vezedad/foundation/Registry.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/FileWriter.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/ui/Ui.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace Vezedad::RegAPI {

namespace {

struct OpenKeyInfo {
    HKEY hive;
    QString path;
    bool writable;
};

QMutex gHandleMutex;
QHash<HKEY, OpenKeyInfo> gHandles;
HKEY gNextHandle = 0x1000;

QString hiveFolder(HKEY hive) {
    if (hive == HKEY_CURRENT_USER) {
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
        return base + QStringLiteral("/ZIDIVO");
    }
    if (hive == HKEY_LOCAL_MACHINE) {
        QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        QString first = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
        if (first.isEmpty()) first = QStringLiteral("/etc/xdg");
        return first + QStringLiteral("/ZIDIVO");
    }
    return QString();
}

// Key and value names are compared without regard to case, as the registry
// does; the first spelling written is kept. The empty name is a name too
// (the value a key holds without one).
template <class Obj> std::optional<QString> findName(const Obj& object, const QString& name) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return std::nullopt;
}

QString normalKey(const QString& subKey) {
    QString k = subKey;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.startsWith(QLatin1Char('\\'))) k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\'))) k.chop(1);
    return k;
}

enum class HiveState { Sound, Unreadable, Damaged };

// bytes, when given, receives what the file holds; why, why it cannot be
// read.
HiveState readHive(HKEY hive, QJsonObject& out, QByteArray* bytesRead = nullptr, QString* why = nullptr) {
    out = QJsonObject();
    const QString path = hiveFile(hive);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return HiveState::Sound;
    QFile file;
    try {
        // Only a regular file is read: a FIFO of that name would hold every
        // start of the program.
        FileSystemObject().OpenForReading(file, path);
    } catch (const ErrorInfo& error) {
        if (why) *why = error.Description();
        return HiveState::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (why) *why = file.errorString();
        return HiveState::Unreadable;
    }
    if (bytesRead) *bytesRead = bytes;
    if (bytes.trimmed().isEmpty()) return HiveState::Sound;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return HiveState::Damaged;
    out = doc.object();
    return HiveState::Sound;
}

// A value as the registry functions give it: text, a 32-bit integer, bytes;
// invalid when its data does not fit its type, or its type is none the
// functions know.
QVariant storedValue(const QJsonValue& entry) {
    if (!entry.isObject()) return QVariant();
    const QJsonObject value = entry.toObject();
    const QJsonValue type = value.value(QStringLiteral("type")), data = value.value(QStringLiteral("data"));
    if (!type.isDouble()) return QVariant();
    const double kind = type.toDouble();
    if (kind == REG_SZ) return data.isString() ? QVariant(data.toString()) : QVariant();
    if (kind == REG_DWORD) {
        const double number = data.toDouble(-1.0);
        if (!data.isDouble() || number != std::floor(number) || number < -2147483648.0 || number > 4294967295.0)
            return QVariant();
        return QVariant(qint32(quint32(qint64(number))));
    }
    if (kind == REG_BINARY)
        return data.isString() ? QVariant(QByteArray::fromBase64(data.toString().toLatin1())) : QVariant();
    return QVariant();
}

QString shownJson(const QJsonValue& value) {
    QString text = value.isObject()  ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                   : value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
                   : value.isString() ? QLatin1Char('"') + value.toString() + QLatin1Char('"')
                   : value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
                   : value.isBool()   ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                      : QStringLiteral("null");
    if (text.size() > 40) text = text.left(37) + QStringLiteral("...");
    return text;
}

// What of a hive cannot be read, each named for the user: a key that holds
// no values, a value stored without its kind or with data that does not fit
// it, and a value check says no setting can take. sound gets the hive
// without them. A name is read in its first spelling (names are compared
// without regard to case): where that one cannot be read, the name read as
// missing, so its other spellings go too, rather than come to light.
QStringList unreadableEntries(const QJsonObject& root, const ValueCheck& check, QJsonObject& sound) {
    QStringList found;
    sound = root;
    QSet<QString> goneKeys;
    for (auto key = root.begin(); key != root.end(); ++key) {
        const QString foldedKey = key.key().toCaseFolded();
        if (goneKeys.contains(foldedKey)) {
            sound.remove(key.key());
            continue;
        }
        if (!key.value().isObject()) {
            found << QStringLiteral("the key \"%1\" (%2, which holds no settings)")
                         .arg(key.key(), shownJson(key.value()));
            sound.remove(key.key());
            goneKeys.insert(foldedKey);
            continue;
        }
        const QJsonObject values = key.value().toObject();
        QJsonObject kept = values;
        QSet<QString> seen, gone;
        for (auto entry = values.begin(); entry != values.end(); ++entry) {
            const QString folded = entry.key().toCaseFolded();
            if (gone.contains(folded)) {
                kept.remove(entry.key());
                continue;
            }
            const QVariant value = storedValue(entry.value());
            QString why;
            if (!value.isValid())
                why = QStringLiteral("stored as %1, which is not a value of a kind the settings hold")
                          .arg(shownJson(entry.value()));
            else if (check)
                why = check(key.key(), entry.key(), value);
            const bool first = !seen.contains(folded);
            seen.insert(folded);
            if (why.isEmpty()) continue;
            found << QStringLiteral("\"%1\" (%2)").arg(entry.key(), why);
            kept.remove(entry.key());
            if (first) gone.insert(folded);
        }
        if (kept != values) sound.insert(key.key(), kept);
    }
    return found;
}

// A damaged hive reads as empty rather than stopping the program.
bool loadHive(HKEY hive, QJsonObject& out) { return readHive(hive, out) != HiveState::Unreadable; }

// Before a damaged hive is replaced by a sound one, its bytes are kept beside
// it, so that settings a person may still recover are not destroyed: under
// "registry.json.damaged", or "registry.json.damaged-2" and on when an
// earlier damage is kept there, which a later one must not destroy. A copy
// of the same bytes already there (a save that failed after making it) is
// used again. Returns ERROR_SUCCESS with the copy's name.
QString damagedName(const QString& path, int n) {
    return path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
}

qint32 keepDamagedHive(const QString& path, const QByteArray& bytes, QString& copy) {
    for (int n = 1;; ++n) {
        copy = damagedName(path, n);
        const QFileInfo info(copy);
        if (!info.exists() && !info.isSymLink()) break;
        if (!info.isFile() || info.size() != bytes.size()) continue;
        QFile earlier(copy);
        if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes) return ERROR_SUCCESS;
    }
    try {
        FileWriter file(copy);
        file.writeBytes(bytes);
        file.commit();
    } catch (const ErrorInfo& error) {
        return FileWriter::isDiskFull(error.Number()) ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

} // namespace

// On the thread of the windows, and never under the hive's lock: a box held
// open under the lock would hold every other writer of the settings.
void TellOfSettings(const QString& text) {
    const auto tell = [text] { Ui::MsgBox(text, Ui::vbExclamation | Ui::vbOKOnly, QStringLiteral("Settings")); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        tell();
    else
        QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
}

namespace {

// The user hears of a damaged hive when it is replaced, which happens once
// for each damage since the hive is sound afterwards, once its lock is let go.
void tellOfDamagedHive(const QString& path, const QString& copy, const QStringList& unreadable) {
    if (unreadable.isEmpty()) {
        TellOfSettings(QStringLiteral("The settings file ") + path +
                       QStringLiteral(" was damaged and could not be read, so its settings were not used. A new "
                                      "settings file takes its place now; the damaged file is kept as ") +
                       copy + QLatin1Char('.'));
        return;
    }
    const QString listed = unreadable.size() < 2
                               ? unreadable.value(0)
                               : QStringList(unreadable.mid(0, unreadable.size() - 1)).join(QStringLiteral(", ")) +
                                     QStringLiteral(" and ") + unreadable.last();
    TellOfSettings(QStringLiteral("The settings file ") + path + QStringLiteral(" holds ") +
                   (unreadable.size() == 1 ? QStringLiteral("a setting") : QStringLiteral("settings")) +
                   QStringLiteral(" that could not be read: ") + listed + QStringLiteral(". ") +
                   (unreadable.size() == 1 ? QStringLiteral("It was") : QStringLiteral("They were")) +
                   QStringLiteral(" not used: this run goes on with the other settings file's or the built-in ones. "
                                  "A new settings file with the settings that could be read takes its place now; the "
                                  "file as it was is kept as ") +
                   copy + QLatin1Char('.'));
}

// The settings are written at every change, where nobody can be asked
// first: a second name of their file keeps the settings it held, and the
// user hears which, once.
void tellOfSplitHive(const QString& path, const QString& others) {
    TellOfSettings(QStringLiteral("The settings file ") + path + QStringLiteral(" also had ") + others +
                   QStringLiteral(" (a hard link). The settings are now saved under ") + path +
                   QStringLiteral(" alone; the other name keeps the settings as they were."));
}

// Why the last change of a hive on this thread failed, in the system's
// words; empty when it did not fail or the result code says it all.
thread_local QString gLastWriteFailure;

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the hive's folder or file cannot be written, in the system's words;
// empty when it can.
QString writeRefusal(HKEY hive) {
    const QString folder = hiveFolder(hive);
    if (folder.isEmpty()) return Utilities::WinAPIError(ERROR_ACCESS_DENIED).trimmed();
    const QByteArray folderName = QFile::encodeName(folder);
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(folderName.toStdString()), made);
    if (made) return folder + QStringLiteral(" cannot be made (") + QString::fromLocal8Bit(made.message()) + u')';
    if (!QFileInfo(folder).isDir()) return folder + QStringLiteral(" is not a folder");
    if (::access(folderName.constData(), W_OK) != 0) {
        const int error = errno;
        return folder + QStringLiteral(" cannot be written to (") + systemText(error) + u')';
    }
    const QString file = hiveFile(hive);
    const QByteArray fileName = QFile::encodeName(file);
    if (QFileInfo::exists(file) && ::access(fileName.constData(), W_OK) != 0) {
        const int error = errno;
        return file + QStringLiteral(" cannot be written to (") + systemText(error) + u')';
    }
    return QString();
}

bool folderWritable(HKEY hive) { return writeRefusal(hive).isEmpty(); }

// Reads, changes and replaces the hive file under its lock (the writer's
// own, which every save of the file takes); keptAs receives the name of the
// copy of a damaged hive that was replaced.
template <class Change>
qint32 modifyHiveLocked(HKEY hive, Change&& change, QString& keptAs, QString& splitFrom, const ValueCheck& check,
                        QStringList& unreadable) {
    const QString path = hiveFile(hive);
    FileWriter::Lock lock(path);
    const FileWriter::Lock::Outcome taken = lock.take();
    if (taken != FileWriter::Lock::Outcome::Taken) {
        // What the lock says (which file, held by whom) is the failure told.
        try {
            lock.raise(QStringLiteral("FileSystemObject"));
        } catch (const ErrorInfo& error) {
            gLastWriteFailure = error.Description();
        }
    }
    switch (taken) {
    case FileWriter::Lock::Outcome::Taken: break;
    case FileWriter::Lock::Outcome::Refused: return ERROR_ACCESS_DENIED;
    case FileWriter::Lock::Outcome::NoRoom: return ERROR_DISK_FULL;
    case FileWriter::Lock::Outcome::Busy: return ERROR_LOCK_VIOLATION;
    }
    QJsonObject root;
    QByteArray bytes;
    const HiveState state = readHive(hive, root, &bytes);
    if (state == HiveState::Unreadable) return ERROR_ACCESS_DENIED;
    QString copy;
    // What cannot be read (a value without its kind, say) is left out of
    // the file that replaces this one, which is kept whole beside it first.
    QJsonObject sound;
    if (state == HiveState::Sound) unreadable = unreadableEntries(root, check, sound);
    if (state == HiveState::Damaged || !unreadable.isEmpty()) {
        const qint32 kept = keepDamagedHive(path, bytes, copy);
        if (kept != ERROR_SUCCESS) return kept;
        if (!unreadable.isEmpty()) root = sound;
    }
    const QJsonObject before = root;
    const qint32 rc = change(root);
    if (rc != ERROR_SUCCESS) return rc;
    // A change that changed nothing (opening a key that is already there,
    // storing the value already stored) leaves the file alone: every saved
    // setting creates its key first, and would otherwise write the hive twice.
    if (state == HiveState::Sound && unreadable.isEmpty() && root == before) return ERROR_SUCCESS;
    // The hive is replaced only once it is written whole: a full disk
    // leaves the settings as they were.
    const QString others = FileWriter::otherNamesText(path);
    try {
        FileWriter file(path, lock, QStringLiteral("FileSystemObject"),
                        others.isEmpty() ? FileWriter::Links::Refuse : FileWriter::Links::Break);
        file.writeBytes(QJsonDocument(root).toJson(QJsonDocument::Indented));
        file.commit();
    } catch (const ErrorInfo& error) {
        gLastWriteFailure = error.Description();
        return FileWriter::isDiskFull(error.Number()) ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    }
    keptAs = copy;
    splitFrom = others;
    return ERROR_SUCCESS;
}

template <class Change> qint32 modifyHive(HKEY hive, Change&& change, const ValueCheck& check = {}) {
    gLastWriteFailure = writeRefusal(hive);
    if (!gLastWriteFailure.isEmpty()) return ERROR_ACCESS_DENIED;
    QString keptAs;
    QString splitFrom;
    QStringList unreadable;
    const qint32 rc = modifyHiveLocked(hive, std::forward<Change>(change), keptAs, splitFrom, check, unreadable);
    if (!keptAs.isEmpty()) tellOfDamagedHive(hiveFile(hive), keptAs, unreadable);
    if (!splitFrom.isEmpty()) tellOfSplitHive(hiveFile(hive), splitFrom);
    return rc;
}

bool lookup(HKEY key, OpenKeyInfo& info) {
    QMutexLocker locker(&gHandleMutex);
    auto it = gHandles.constFind(key);
    if (it == gHandles.constEnd()) return false;
    info = *it;
    return true;
}

HKEY newHandle(HKEY hive, const QString& path, bool writable) {
    QMutexLocker locker(&gHandleMutex);
    const HKEY h = gNextHandle++;
    gHandles.insert(h, OpenKeyInfo{hive, path, writable});
    return h;
}

bool isHive(HKEY root) { return root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE; }

} // namespace

QString LastWriteFailure() { return gLastWriteFailure; }

QString WriteRefusal(HKEY hive) { return writeRefusal(hive); }

namespace {

// Whether the user was told already, this run, of a hive file in the state
// its bytes (or its trouble) name: once a run, not at every settings object
// a thread makes.
bool toldBefore(const QString& path, const QByteArray& what) {
    static QMutex toldMutex;
    static QSet<QByteArray> told;
    QMutexLocker locker(&toldMutex);
    const QByteArray key = path.toUtf8() + '\0' + QCryptographicHash::hash(what, QCryptographicHash::Sha1);
    if (told.contains(key)) return true;
    told.insert(key);
    return false;
}

// A hive file that exists but cannot be read (another user's, a folder in
// its place): its settings are not used, and it is put aside under the name
// a damaged file is kept under, so that a new file can take the settings of
// this run without destroying it. Where it cannot be put aside, it stays,
// and nothing is written over it.
void putAsideUnreadable(HKEY hive, const QString& why) {
    const QString path = hiveFile(hive);
    QString copy, failure;
    {
        FileWriter::Lock lock(path);
        if (lock.take() != FileWriter::Lock::Outcome::Taken) {
            try {
                lock.raise(QStringLiteral("FileSystemObject"));
            } catch (const ErrorInfo& error) {
                failure = error.Description();
            }
        } else {
            for (int n = 1;; ++n) {
                copy = damagedName(path, n);
                const QFileInfo info(copy);
                if (!info.exists() && !info.isSymLink()) break;
            }
            if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) != 0) {
                failure = systemText(errno);
                copy.clear();
            }
        }
    }
    if (copy.isEmpty() && toldBefore(path, "unreadable")) return;
    const QString start = QStringLiteral("The settings file ") + path + QStringLiteral(" cannot be read (") + why +
                          QStringLiteral("), so its settings are not used: this run goes on with the settings of the "
                                         "other file and the built-in ones, among them the report folder and year. ");
    if (!copy.isEmpty())
        TellOfSettings(start + QStringLiteral("It is put aside as ") + copy +
                       QStringLiteral(", and a new settings file takes its place."));
    else
        TellOfSettings(start + QStringLiteral("It could not be put aside (") + failure +
                       QStringLiteral(") and stays as it is; no setting is saved in it."));
}

} // namespace

void CheckForDamage(HKEY hive, const ValueCheck& check) {
    const QString path = hiveFile(hive);
    if (path.isEmpty()) return;
    QJsonObject root, sound;
    QByteArray bytes;
    QString why;
    const HiveState state = readHive(hive, root, &bytes, &why);
    if (state == HiveState::Unreadable) {
        putAsideUnreadable(hive, why);
        return;
    }
    if (state == HiveState::Sound && unreadableEntries(root, check, sound).isEmpty()) return;
    // Replacing it with what it holds (nothing that can be read, or what can
    // be of it) keeps its bytes aside and tells where.
    const qint32 rc = modifyHive(
        hive, [](QJsonObject&) { return ERROR_SUCCESS; }, check);
    if (rc == ERROR_SUCCESS) return;
    // It stays as it is: the user hears of it once a run.
    if (toldBefore(path, bytes)) return;
    QString failure = LastWriteFailure();
    if (failure.isEmpty()) failure = Utilities::WinAPIError(rc).trimmed();
    TellOfSettings(QStringLiteral("The settings file ") + path +
                   (state == HiveState::Damaged ? QStringLiteral(" is damaged and could not be read, so its settings "
                                                                 "are not used")
                                                : QStringLiteral(" holds settings that could not be read, so they "
                                                                 "are not used")) +
                   QStringLiteral(": this run goes on with the settings of the other file and the built-in ones, "
                                  "among them the report folder and year. The file could not be put aside and stays "
                                  "as it is.\r\n") +
                   failure);
}

QString hiveFile(HKEY hive) {
    const QString folder = hiveFolder(hive);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/registry.json");
}

qint32 RegOpenKeyEx(HKEY root, const QString& subKey, quint32 access, HKEY& result) {
    result = 0;
    if (!isHive(root)) return ERROR_INVALID_HANDLE;
    QJsonObject hive;
    if (!loadHive(root, hive)) return ERROR_ACCESS_DENIED;
    const QString path = normalKey(subKey);
    const std::optional<QString> found = findName(hive, path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    const bool writable = (access & ~KEY_QUERY_VALUE) != 0;
    if (writable && !folderWritable(root)) return ERROR_ACCESS_DENIED;
    result = newHandle(root, *found, writable);
    return ERROR_SUCCESS;
}

qint32 RegCreateKeyEx(HKEY root, const QString& subKey, quint32 access, HKEY& result) {
    result = 0;
    if (!isHive(root)) return ERROR_INVALID_HANDLE;
    const QString path = normalKey(subKey);
    QString stored;
    const qint32 rc = modifyHive(root, [&](QJsonObject& hive) {
        const std::optional<QString> found = findName(hive, path);
        stored = found.value_or(path);
        if (!found) hive.insert(path, QJsonObject());
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    result = newHandle(root, stored, (access & ~KEY_QUERY_VALUE) != 0);
    return ERROR_SUCCESS;
}

qint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32& type, QByteArray& data) {
    OpenKeyInfo info;
    if (!lookup(key, info)) return ERROR_INVALID_HANDLE;
    QJsonObject hive;
    if (!loadHive(info.hive, hive)) return ERROR_ACCESS_DENIED;
    const QJsonObject values = hive.value(info.path).toObject();
    const std::optional<QString> name = findName(values, valueName);
    if (!name) return ERROR_FILE_NOT_FOUND;
    const QJsonObject value = values.value(*name).toObject();
    type = quint32(value.value(QStringLiteral("type")).toInt());
    const QJsonValue raw = value.value(QStringLiteral("data"));
    // A value whose data does not fit its type (the file was edited by hand
    // or by another program) has no usable data: it counts as a value of no
    // known type.
    const auto unusable = [&] {
        type = REG_NONE;
        data.clear();
        return ERROR_SUCCESS;
    };
    if (type == REG_SZ) {
        if (!raw.isString()) return unusable();
        data = raw.toString().toUtf8();
    } else if (type == REG_DWORD) {
        const double number = raw.toDouble(-1.0);
        if (!raw.isDouble() || number != std::floor(number) || number < -2147483648.0 || number > 4294967295.0)
            return unusable();
        data.resize(4);
        qToLittleEndian<quint32>(quint32(qint64(number)), data.data());
    } else {
        data = QByteArray::fromBase64(raw.toString().toLatin1());
    }
    return ERROR_SUCCESS;
}

qint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const QByteArray& data) {
    OpenKeyInfo info;
    if (!lookup(key, info)) return ERROR_INVALID_HANDLE;
    if (!info.writable) return ERROR_ACCESS_DENIED;
    QJsonObject value;
    value.insert(QStringLiteral("type"), qint64(type));
    if (type == REG_SZ) {
        // Only the terminator goes: a text may end in NUL characters of its own.
        QByteArray bytes = data;
        if (bytes.endsWith('\0')) bytes.chop(1);
        value.insert(QStringLiteral("data"), QString::fromUtf8(bytes));
    } else if (type == REG_DWORD) {
        if (data.size() != 4) return ERROR_INVALID_PARAMETER;
        value.insert(QStringLiteral("data"), qint64(qFromLittleEndian<quint32>(data.constData())));
    } else {
        value.insert(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
    }
    return modifyHive(info.hive, [&](QJsonObject& hive) {
        const std::optional<QString> path = findName(hive, info.path);
        if (!path) return ERROR_FILE_NOT_FOUND; // deleted by another process meanwhile
        QJsonObject values = hive.value(*path).toObject();
        values.insert(findName(values, valueName).value_or(valueName), value);
        hive.insert(*path, values);
        return ERROR_SUCCESS;
    });
}

qint32 RegDeleteValue(HKEY key, const QString& valueName) {
    OpenKeyInfo info;
    if (!lookup(key, info)) return ERROR_INVALID_HANDLE;
    if (!info.writable) return ERROR_ACCESS_DENIED;
    QJsonObject current;
    if (!loadHive(info.hive, current)) return ERROR_ACCESS_DENIED;
    const std::optional<QString> currentPath = findName(current, info.path);
    if (!currentPath || !findName(current.value(*currentPath).toObject(), valueName)) return ERROR_FILE_NOT_FOUND;
    return modifyHive(info.hive, [&](QJsonObject& hive) {
        const std::optional<QString> path = findName(hive, info.path);
        if (!path) return ERROR_FILE_NOT_FOUND;
        QJsonObject values = hive.value(*path).toObject();
        if (!findName(values, valueName)) return ERROR_FILE_NOT_FOUND;
        // A file edited by hand may spell one name twice; every spelling is
        // that value, so none may come to light once it is deleted.
        while (const std::optional<QString> name = findName(values, valueName)) values.remove(*name);
        hive.insert(*path, values);
        return ERROR_SUCCESS;
    });
}

qint32 RegCloseKey(HKEY key) {
    QMutexLocker locker(&gHandleMutex);
    return gHandles.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace Vezedad::RegAPI

namespace Vezedad::modRegistry {

using namespace RegAPI;

namespace {
[[noreturn]] void raiseResult(qint32 rc, const QString& wrapper, const QString& suffix = QString()) {
    throw ErrorInfo(rc, Utilities::WinAPIError(rc) + suffix, QStringLiteral("RegAPI::") + wrapper);
}

// Closes a key on every way out of a wrapper.
struct KeyCloser {
    HKEY key = 0;
    ~KeyCloser() {
        if (key) RegCloseKey(key);
    }
};
} // namespace

HKEY OpenKey(HKEY root, const QString& subKey, bool raise, bool forWriting) {
    HKEY key = 0;
    const qint32 rc = RegOpenKeyEx(root, subKey, forWriting ? KEY_ALL_WRITE : KEY_QUERY_VALUE, key);
    if (rc != ERROR_SUCCESS) {
        if (raise) raiseResult(rc, QStringLiteral("OpenKey"));
        return 0;
    }
    return key;
}

HKEY CreateKey(HKEY root, const QString& subKey, bool raise) {
    HKEY key = 0;
    const qint32 rc = RegCreateKeyEx(root, subKey, KEY_ALL_WRITE, key);
    if (rc != ERROR_SUCCESS) {
        if (raise) raiseResult(rc, QStringLiteral("CreateKey"));
        return 0;
    }
    return key;
}

void CloseKey(HKEY key, bool raise) {
    const qint32 rc = RegCloseKey(key);
    if (rc != ERROR_SUCCESS && raise) raiseResult(rc, QStringLiteral("CloseKey"));
}

void RemoveValue(HKEY root, const QString& subKey, const QString& valueName, bool raise) {
    KeyCloser closer{OpenKey(root, subKey, raise, true)};
    if (!closer.key) return;
    const qint32 rc = RegDeleteValue(closer.key, valueName);
    if (rc != ERROR_SUCCESS && raise)
        raiseResult(rc, QStringLiteral("RemoveValue"), QStringLiteral(" when removing ") + valueName);
}

QVariant QueryValueEx(HKEY root, const QString& subKey, const QString& valueName, bool raise) {
    KeyCloser closer{OpenKey(root, subKey, raise, false)};
    if (!closer.key) return QVariant();
    quint32 type = 0;
    QByteArray data;
    const qint32 rc = RegQueryValueEx(closer.key, valueName, type, data);
    if (rc != ERROR_SUCCESS) {
        if (raise) raiseResult(rc, QStringLiteral("QueryValueEx (Get Type)"));
        return QVariant();
    }
    if (type == REG_SZ) return QVariant(QString::fromUtf8(data));
    if (type == REG_DWORD && data.size() == 4) return QVariant(qFromLittleEndian<qint32>(data.constData()));
    if (type == REG_DWORD) {
        if (raise) raiseResult(ERROR_INVALID_PARAMETER, QStringLiteral("QueryValueEx (Get Long)"));
        return QVariant();
    }
    if (raise)
        throw ErrorInfo(errInvalidPropertyValue, QStringLiteral("Unsupported data type"),
                        QStringLiteral("RegAPI::QueryValueEx"));
    return QVariant();
}

void SetValueEx(HKEY root, const QString& subKey, const QString& valueName, quint32 type, const QVariant& value,
                bool raise) {
    KeyCloser closer{CreateKey(root, subKey, raise)};
    if (!closer.key) return;
    qint32 rc = ERROR_SUCCESS;
    if (type == REG_NONE) {
        rc = RegDeleteValue(closer.key, valueName);
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS; // nothing to delete is what was wanted
    } else if (type == REG_SZ) {
        rc = RegSetValueEx(closer.key, valueName, REG_SZ, value.toString().toUtf8() + '\0');
    } else if (type == REG_DWORD) {
        QByteArray bytes(4, '\0');
        qToLittleEndian<qint32>(qint32(value.toLongLong()), bytes.data());
        rc = RegSetValueEx(closer.key, valueName, REG_DWORD, bytes);
    } else {
        rc = errInvalidPropertyValue;
    }
    if (rc != ERROR_SUCCESS && raise) raiseResult(rc, QStringLiteral("SetValueEx"));
}

} // namespace Vezedad::modRegistry
