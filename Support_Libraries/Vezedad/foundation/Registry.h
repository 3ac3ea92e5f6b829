#pragma once
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/VezedadExport.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

// A small registry of our own with the semantics of the Windows registry
// functions the settings were written against: two hives of keys holding
// typed named values, result codes instead of exceptions. On this platform
// each hive is one file (see hiveFile), replaced atomically on every write and
// guarded by a lock file against a second process.
namespace Vezedad::RegAPI {

using HKEY = quintptr;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr qint32 ERROR_SUCCESS = 0;
constexpr qint32 ERROR_FILE_NOT_FOUND = sysFileNotFound;
constexpr qint32 ERROR_ACCESS_DENIED = sysAccessDenied;
constexpr qint32 ERROR_INVALID_HANDLE = sysInvalidHandle;
constexpr qint32 ERROR_LOCK_VIOLATION = sysLockViolation;
constexpr qint32 ERROR_INVALID_PARAMETER = sysInvalidParameter;
constexpr qint32 ERROR_DISK_FULL = sysDiskFull;

constexpr quint32 REG_NONE = 0;
constexpr quint32 REG_SZ = 1;
constexpr quint32 REG_BINARY = 3;
constexpr quint32 REG_DWORD = 4;

constexpr quint32 KEY_QUERY_VALUE = 0x1;
constexpr quint32 KEY_ALL_WRITE = 0x3F;

// The file that holds a hive: the per-user hive under $XDG_CONFIG_HOME, the
// machine hive under the first folder of $XDG_CONFIG_DIRS (/etc/xdg).
VEZEDAD_EXPORT QString hiveFile(HKEY hive);

VEZEDAD_EXPORT qint32 RegOpenKeyEx(HKEY root, const QString& subKey, quint32 access, HKEY& result);
VEZEDAD_EXPORT qint32 RegCreateKeyEx(HKEY root, const QString& subKey, quint32 access, HKEY& result);
// type receives the value's type; data its bytes (text without terminator
// for REG_SZ, in UTF-8, so that a setting holds any text; four little-endian
// bytes for REG_DWORD).
VEZEDAD_EXPORT qint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32& type, QByteArray& data);
VEZEDAD_EXPORT qint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const QByteArray& data);
VEZEDAD_EXPORT qint32 RegDeleteValue(HKEY key, const QString& valueName);
VEZEDAD_EXPORT qint32 RegCloseKey(HKEY key);

// Inside the library only. Why the last change of a hive on this thread
// failed, in the system's words ("... cannot be written to (Read-only file
// system)", a full disk's message); empty when it did not fail or its result
// code says all there is.
QString LastWriteFailure();
// Tells the user something of the settings, in the "Settings" box: at once on
// the thread of the windows, else queued to it.
void TellOfSettings(const QString& text);
// Why the hive cannot be written, in the system's words ("... cannot be
// written to (Read-only file system)"); empty when it can.
QString WriteRefusal(HKEY hive);
// Why a setting cannot take a value stored under key and name (its text is
// no number, say), for the user; empty when it can.
using ValueCheck = std::function<QString(const QString& key, const QString& name, const QVariant& value)>;
// At start: a hive file that is damaged (no settings can be read from it),
// or that holds values that cannot be read (stored without their kind, with
// data that does not fit it, or that check refuses), is put aside under a
// name of its own and a sound one takes its place (with the settings that
// could be read), as the first write into it would do; the user is told
// which file it was, which settings, and where it is kept, or, when it
// cannot be put aside, that those settings are not used. A file that cannot
// be read at all (another user's, a folder in its place) is put aside by
// its name, never written over. Told once a run for each damage.
void CheckForDamage(HKEY hive, const ValueCheck& check = {});

} // namespace Vezedad::RegAPI

namespace Vezedad::modRegistry {

// Thin wrappers that close what they open and, with raise set, raise a
// failing result as the error number (source "RegAPI::" + wrapper).
VEZEDAD_EXPORT RegAPI::HKEY OpenKey(RegAPI::HKEY root, const QString& subKey, bool raise, bool forWriting);
VEZEDAD_EXPORT RegAPI::HKEY CreateKey(RegAPI::HKEY root, const QString& subKey, bool raise);
VEZEDAD_EXPORT void CloseKey(RegAPI::HKEY key, bool raise);
VEZEDAD_EXPORT void RemoveValue(RegAPI::HKEY root, const QString& subKey, const QString& valueName, bool raise);
// Text, 32-bit integer, or an invalid QVariant for Empty.
VEZEDAD_EXPORT QVariant QueryValueEx(RegAPI::HKEY root, const QString& subKey, const QString& valueName, bool raise);
VEZEDAD_EXPORT void SetValueEx(RegAPI::HKEY root, const QString& subKey, const QString& valueName, quint32 type,
                               const QVariant& value, bool raise);

} // namespace Vezedad::modRegistry
