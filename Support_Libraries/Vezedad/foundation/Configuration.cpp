#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Numbers.h"
#include "Vezedad/foundation/Registry.h"
#include "Vezedad/foundation/Utilities.h"

#include <QDir>
#include <QStandardPaths>
#include <optional>

namespace Vezedad {

using namespace RegAPI;

const QString Configuration::RegistryKey = QStringLiteral("SOFTWARE\\ZIDIVO");

namespace {

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

const QString kConversionSource = QStringLiteral("Vezedad");

const char* const kWritableNames[] = {
    "OptionAVersion",        "OptionBVersion",        "OptionCVersion", "ReportYear",   "CountySelectorBehavior",
    "CountySelectorDefault", "CountySelectorSorting", "ReportRoot",     "ResourcePath", "BackColor"};

const QString kBaseAddress = QStringLiteral("BaseAddress");
const QString kBackColor = QStringLiteral("BackColor");
const QString kCountyBehavior = QStringLiteral("CountySelectorBehavior");
const QString kCountyDefault = QStringLiteral("CountySelectorDefault");
const QString kCountySorting = QStringLiteral("CountySelectorSorting");
const QString kHost = QStringLiteral("Host");
const QString kOptionA = QStringLiteral("OptionAVersion");
const QString kOptionB = QStringLiteral("OptionBVersion");
const QString kOptionC = QStringLiteral("OptionCVersion");
const QString kResourcePath = QStringLiteral("ResourcePath");
const QString kShowPrompt = QStringLiteral("ShowPrompt");
const QString kReportRoot = QStringLiteral("ReportRoot");
const QString kReportYear = QStringLiteral("ReportYear");
const QString kDefaultVersion = QStringLiteral("0.0.0");
constexpr qint32 kDefaultBackColor = 0xFFFFA0;

// Why a stored value cannot be the setting of its name (a year that is no
// number, a color that is none, a prompt that is neither shown nor hidden),
// for the user; empty when it can, or the name is no setting of the key.
// What a getter would refuse, or take for another value, is told at start
// instead, and the file holding it put aside.
QString unreadableSetting(const QString& key, const QString& name, const QVariant& value) {
    if (key.compare(Configuration::RegistryKey, Qt::CaseInsensitive) != 0) return QString();
    const auto is = [&](const QString& setting) { return name.compare(setting, Qt::CaseInsensitive) == 0; };
    const QString shown = value.typeId() == QMetaType::QString ? QLatin1Char('"') + value.toString() + QLatin1Char('"')
                                                               : value.toString();
    if (is(kReportYear)) {
        const auto d = variantToNumber(value);
        if (!d || !roundedTo<qint16>(*d)) return shown + QStringLiteral(" is no report year");
        return QString();
    }
    try {
        if (is(kBackColor) || is(kCountyBehavior) || is(kCountySorting)) toLong(value, kConversionSource);
        if (is(kShowPrompt)) toBoolean(value, kConversionSource);
    } catch (const ErrorInfo&) {
        return shown +
               (is(kShowPrompt) ? QStringLiteral(" is neither True nor False") : QStringLiteral(" is no whole number"));
    }
    return QString();
}

} // namespace

ConfigItem::ConfigItem(const QString& name, const QVariant& value) : Value(value), m_name(name) { MarkClean(); }

bool ConfigItem::IsDirty() const {
    if (!Value.isValid() || !m_original.isValid()) return Value.isValid() != m_original.isValid();
    if (isInteger(Value) && isInteger(m_original)) return Value.toLongLong() != m_original.toLongLong();
    if (isInteger(Value) != isInteger(m_original)) return true;
    return Value.toString() != m_original.toString();
}

Configuration::Configuration() {
    modGlobals::requireFactory(QStringLiteral("Configuration"));
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    m_defaultResourcePath = Globals::FSO().BuildPath(data, QStringLiteral("ZIDIVO"));
    Utilities::CreateFolder(m_defaultResourcePath);
}

Configuration::~Configuration() {
    try {
        saveAll(false);
    } catch (...) {
        // Nothing can be reported while the library ends; a setting that
        // could not be written stays as it was stored.
    }
    Clear();
}

QString Configuration::DefaultHost() {
    // Nothing listens on the discard port of this machine, so an unset host
    // fails at once instead of waiting for a time-out.
    return QStringLiteral("127.0.0.1:9");
}

QString Configuration::DefaultReportRoot() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs;
}

ConfigItem& Configuration::GetItem(const QString& name, const QVariant& defaultValue) {
    if (!m_checkedForDamage) {
        // A damaged file would otherwise pass for one without settings: the
        // run would go on with another report folder and year unawares.
        m_checkedForDamage = true;
        try {
            CheckForDamage(HKEY_CURRENT_USER, unreadableSetting);
            CheckForDamage(HKEY_LOCAL_MACHINE, unreadableSetting);
        } catch (...) {
            // Reading the settings never fails for their files.
        }
    }
    if (ConfigItem* cached = m_cache.find(name)) return *cached;
    QVariant value;
    try {
        value = modRegistry::QueryValueEx(HKEY_CURRENT_USER, RegistryKey, name, false);
        if (!value.isValid()) value = modRegistry::QueryValueEx(HKEY_LOCAL_MACHINE, RegistryKey, name, false);
    } catch (...) {
        value = QVariant();
    }
    if (!value.isValid()) value = defaultValue;
    m_cache.insert(name, ConfigItem(name, value));
    return *m_cache.find(name);
}

QVariant Configuration::GetRegSetting(const QString& name, const QVariant& defaultValue) {
    return trap(TrailForm::Bracket, QStringLiteral("Vezedad:Configuration.GetRegSetting"),
                [&] { return GetItem(name, defaultValue).Value; });
}

namespace {

// The same setting's value, as it reads back.
bool sameValue(const QVariant& stored, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return !stored.isValid();
    if (isInteger(value) != isInteger(stored)) return false;
    if (isInteger(value)) return stored.toLongLong() == qint64(qint32(value.toLongLong()));
    return stored.toString() == value.toString();
}

// After the machine's file took a setting, the user's value of it goes, or
// it would come first at the next start. Empty when it is gone (or reads as
// the value saved), else why it stays.
QString removeUserValue(const QString& name, const QVariant& value) {
    QString refused;
    try {
        modRegistry::RemoveValue(HKEY_CURRENT_USER, Configuration::RegistryKey, name, true);
        return QString();
    } catch (...) {
        refused = ErrorInfo::fromCurrentException().Description().trimmed();
    }
    const QVariant left = modRegistry::QueryValueEx(HKEY_CURRENT_USER, Configuration::RegistryKey, name, false);
    if (!left.isValid() || sameValue(left, value)) return QString();
    QString why = RegAPI::WriteRefusal(HKEY_CURRENT_USER);
    if (why.isEmpty()) why = RegAPI::LastWriteFailure();
    if (why.isEmpty()) why = refused;
    return RegAPI::hiveFile(HKEY_CURRENT_USER) +
           QStringLiteral(" holds another value of it, which comes first at every start, and cannot be changed: ") +
           why;
}

} // namespace

QString Configuration::SaveItem(ConfigItem& item) {
    const QVariant& value = item.Value;
    quint32 type = REG_SZ;
    if (!value.isValid() || value.isNull())
        type = REG_NONE;
    else if (isInteger(value))
        type = REG_DWORD;
    QString why;
    try {
        modRegistry::SetValueEx(HKEY_LOCAL_MACHINE, RegistryKey, item.Name(), type, value, true);
        why = removeUserValue(item.Name(), value);
    } catch (...) {
        try {
            modRegistry::SetValueEx(HKEY_CURRENT_USER, RegistryKey, item.Name(), type, value, true);
        } catch (...) {
            // The user's own hive is where the settings are meant to be kept
            // when the machine's refuses: its reason is the one to tell.
            why = RegAPI::LastWriteFailure();
            if (why.isEmpty()) why = ErrorInfo::fromCurrentException().Description().trimmed();
            if (why.isEmpty()) why = Utilities::WinAPIError(ERROR_ACCESS_DENIED).trimmed();
        }
    }
    // A change that reached neither hive stays pending, so that a later save
    // tries again instead of the user's setting being lost without a word.
    if (why.isEmpty()) {
        item.MarkClean();
        m_toldUnsaved.remove(item.Name());
    }
    return why;
}

namespace {

// A setting as the user knows it.
QString settingFor(const QString& name, const QVariant& value) {
    const QString text = value.toString();
    if (name == kReportYear) return QStringLiteral("the report year ") + text;
    if (name == kReportRoot) return QStringLiteral("the report folder ") + QDir::toNativeSeparators(text);
    if (name == kBackColor) return QStringLiteral("the background color");
    if (name == kShowPrompt)
        return text == QLatin1String("True") ? QStringLiteral("showing the input prompts")
                                             : QStringLiteral("hiding the input prompts");
    if (name == kCountyDefault)
        return text.isEmpty() ? QStringLiteral("no default county") : QStringLiteral("the default county ") + text;
    if (name == kCountyBehavior || name == kCountySorting) return QStringLiteral("the county list's options");
    if (name == kOptionA || name == kOptionB || name == kOptionC)
        return QStringLiteral("the program version ") + text + QStringLiteral(" last announced");
    if (name == kResourcePath) return QStringLiteral("the resource folder ") + QDir::toNativeSeparators(text);
    return QStringLiteral("the setting ") + name;
}

QString listed(const QStringList& items) {
    if (items.size() < 2) return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

} // namespace

void Configuration::tellUnsaved(const QList<const ConfigItem*>& items, const QString& why) {
    QStringList what;
    for (const ConfigItem* item : items) {
        const auto told = m_toldUnsaved.constFind(item->Name());
        if (told != m_toldUnsaved.cend() && *told == item->Value) continue;
        m_toldUnsaved.insert(item->Name(), item->Value);
        const QString setting = settingFor(item->Name(), item->Value);
        if (!what.contains(setting)) what << setting;
    }
    if (what.isEmpty()) return;
    RegAPI::TellOfSettings(QStringLiteral("The settings could not be saved: ") + listed(what) +
                           QStringLiteral(" will not be there when the program starts next time.\r\n") + why +
                           QStringLiteral("\r\nThis run goes on with ") +
                           (what.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                           QStringLiteral(", and the program tries to save ") +
                           (what.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                           QStringLiteral(" again when it ends."));
}

void Configuration::setValue(const QString& name, const QVariant& defaultValue, const QVariant& value) {
    GetItem(name, defaultValue).Value = value;
}

qint32 Configuration::getLong(const QString& name, qint32 defaultValue) {
    return toLong(GetRegSetting(name, defaultValue), kConversionSource);
}

QString Configuration::getText(const QString& name, const QString& defaultValue) {
    return GetRegSetting(name, defaultValue).toString();
}

QString Configuration::BaseAddress() { return getText(kBaseAddress, QStringLiteral("/Report.svc/")); }
qint32 Configuration::BackColor() { return getLong(kBackColor, kDefaultBackColor); }
void Configuration::setBackColor(qint32 value) { setValue(kBackColor, kDefaultBackColor, value); }
qint32 Configuration::CountySelectorBehavior() { return getLong(kCountyBehavior, 0); }
void Configuration::setCountySelectorBehavior(qint32 value) { setValue(kCountyBehavior, 0, value); }
QString Configuration::CountySelectorDefault() { return getText(kCountyDefault, QString()); }
void Configuration::setCountySelectorDefault(const QString& value) { setValue(kCountyDefault, QString(), value); }
qint32 Configuration::CountySelectorSorting() { return getLong(kCountySorting, 0); }
void Configuration::setCountySelectorSorting(qint32 value) { setValue(kCountySorting, 0, value); }
QString Configuration::Host() { return getText(kHost, DefaultHost()); }
QString Configuration::OptionAVersion() { return getText(kOptionA, kDefaultVersion); }
void Configuration::setOptionAVersion(const QString& value) { setValue(kOptionA, kDefaultVersion, value); }
QString Configuration::OptionBVersion() { return getText(kOptionB, kDefaultVersion); }
void Configuration::setOptionBVersion(const QString& value) { setValue(kOptionB, kDefaultVersion, value); }
QString Configuration::OptionCVersion() { return getText(kOptionC, kDefaultVersion); }
void Configuration::setOptionCVersion(const QString& value) { setValue(kOptionC, kDefaultVersion, value); }
QString Configuration::ResourcePath() { return getText(kResourcePath, m_defaultResourcePath); }

void Configuration::setResourcePath(const QString& value) {
    Utilities::CreateFolder(value);
    setValue(kResourcePath, m_defaultResourcePath, value);
}

bool Configuration::ShowPrompt() {
    return toBoolean(GetRegSetting(kShowPrompt, QStringLiteral("True")), kConversionSource);
}

void Configuration::setShowPrompt(bool value) {
    setValue(kShowPrompt, QStringLiteral("True"), value ? QStringLiteral("True") : QStringLiteral("False"));
}

void Configuration::Clear() {
    m_cache.clear();
    m_toldUnsaved.clear();
}

QString Configuration::GetDynamicSetting(const QString& settingName) { return getText(settingName, QString()); }

void Configuration::SetDynamicSetting(const QString& settingName, const QString& strValue) {
    setValue(settingName, QString(), strValue);
}

void Configuration::Reset(qint32 lngValueID) {
    if (lngValueID < 0 || lngValueID > 9) return;
    if (ConfigItem* item = m_cache.find(QString::fromLatin1(kWritableNames[lngValueID]))) item->Reset();
}

void Configuration::SaveAllSettings() { saveAll(true); }

void Configuration::saveAll(bool tell) {
    QList<const ConfigItem*> unsaved;
    QString why;
    for (auto& entry : m_cache) {
        if (!entry.second.IsDirty()) continue;
        const QString failure = SaveItem(entry.second);
        if (failure.isEmpty()) continue;
        unsaved << &entry.second;
        why = failure;
    }
    if (tell && !unsaved.isEmpty()) tellUnsaved(unsaved, why);
}

QString Configuration::ReportRoot() { return getText(kReportRoot, DefaultReportRoot()); }
void Configuration::setReportRoot(const QString& value) {
    // Written at once, as the year is: the folder the user chose must not
    // depend on the program reaching its end.
    ConfigItem& item = GetItem(kReportRoot, DefaultReportRoot());
    item.Value = value;
    if (!item.IsDirty()) return;
    const QString why = SaveItem(item);
    if (!why.isEmpty()) tellUnsaved({&item}, why);
}

qint16 Configuration::ReportYear() {
    ConfigItem& item = GetItem(kReportYear, qint32(0));
    const auto d = variantToNumber(item.Value);
    const auto year = d ? roundedTo<qint16>(*d) : std::nullopt;
    // A year that is not a number, or one beyond the 16-bit range, reads as
    // no year at all, so that a damaged setting cannot stop every start.
    if (!year) {
        item.Value = qint32(0);
        return 0;
    }
    return *year;
}

void Configuration::setReportYear(qint16 value) {
    ConfigItem& item = GetItem(kReportYear, qint32(0));
    const auto d = variantToNumber(item.Value);
    if (d && *d == double(value)) return;
    item.Value = QVariant::fromValue<qint16>(value);
    const QString why = SaveItem(item);
    if (!why.isEmpty()) tellUnsaved({&item}, why);
}

} // namespace Vezedad
