/*
 * Turns the user's county-selector choice into a code for each report line, opening the
 * frmCountyCodes window when the choice is the pick list. The behaviour, default code and sort
 * order are read once in the constructor, each falling back to 0 or empty if reading throws. They
 * are written back by SaveSettings and again on destruction. The last accepted behaviour and
 * default are kept apart from the window's, so that a cancel restores them and
 * CheckBehaviorChanged signals only what the user accepted.
 */
#include "ZozedizIZ/editors/CountySelector.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/editors/frmCountyCodes.h"

#include <cmath>

namespace ZozedizIZ {

namespace {

// A code as typed, in at least two digits ("5" gives "05"); text that is not
// a number stays as it is.
QString twoDigitCode(const QString& code) {
    bool numeric = false;
    const double value = code.trimmed().toDouble(&numeric);
    // Non-numbers, infinities and magnitudes above 1e9 come back untouched, which keeps the
    // rounding below within qint64; "7.6" rounds to 8 and gives "08", "-3" gives "-03", and "123"
    // stays "123".
    if (!numeric || !std::isfinite(value) || std::fabs(value) > 1e9) return code;
    const qint64 whole = qint64(std::llround(value));
    const QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(2, QLatin1Char('0'));
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

// Any exception from read becomes the fallback, so one unreadable setting does not stop the others
// from being read.
template <class T, class Read> T readOr(T fallback, Read&& read) {
    try {
        return read();
    } catch (...) {
        return fallback;
    }
}

} // namespace

// A configuration that cannot be reached leaves behaviour 0 (pick list), no default code and
// sorting 0.
CountySelector::CountySelector(QObject* parent) : QObject(parent) {
    Vezedad::Configuration* settings = nullptr;
    try {
        settings = &Vezedad::Globals::Configuration();
    } catch (...) {
    }
    const qint32 behavior = settings ? readOr<qint32>(0, [&] { return settings->CountySelectorBehavior(); }) : 0;
    const QString defaultCode =
        settings ? readOr<QString>(QString(), [&] { return settings->CountySelectorDefault(); }) : QString();
    const qint32 sorting = settings ? readOr<qint32>(0, [&] { return settings->CountySelectorSorting(); }) : 0;
    // The accepted values start as the stored settings, so the first check after a window signals
    // only what differs from them.
    m_confirmedBehavior = behavior;
    m_confirmedDefault = defaultCode;

    m_dialog = std::make_unique<frmCountyCodes>();
    // Failures while priming or loading the window are swallowed, so the selector is still built.
    try {
        m_dialog->setBehavior(behavior);
        m_dialog->setDefaultCode(defaultCode);
        m_dialog->setSortOrder(sorting);
        m_dialog->Load();
    } catch (...) {
    }
}

CountySelector::~CountySelector() {
    // Save errors are swallowed so that destruction never throws; the window is unloaded only if
    // it was loaded.
    try {
        SaveSettings();
    } catch (...) {
    }
    if (m_dialog->Loaded()) m_dialog->Unload();
}

qint32 CountySelector::Behavior() const { return m_dialog->Behavior(); }

void CountySelector::setBehavior(qint32 value) {
    const qint32 before = m_dialog->Behavior();
    m_dialog->setBehavior(value);
    // Raised with what was stored, and only when that is a change.
    if (m_dialog->Behavior() != before) emit BehaviorChanged(m_dialog->Behavior());
}

QString CountySelector::BehaviorDescription() const { return m_dialog->BehaviorDescription(); }

QString CountySelector::DefaultCode() const { return m_dialog->DefaultCode(); }

void CountySelector::setDefaultCode(const QString& value) {
    const QString before = m_dialog->DefaultCode();
    // A default differing only in letter case is neither applied nor signalled, and a real change
    // is signalled only while the default code is in use.
    if (value.compare(before, Qt::CaseInsensitive) == 0) return;
    m_dialog->setDefaultCode(value);
    if (m_dialog->DefaultCode() != before && m_dialog->Behavior() == csUseDefaultCode)
        emit BehaviorChanged(csUseDefaultCode);
}

QString CountySelector::GetCountyCode(const QString& originalCode) {
    switch (m_dialog->Behavior()) {
    case csShowPickList: return SelectCounty(originalCode);
    case csUseDefaultCode: return m_dialog->DefaultCode();
    // A disabled pop-up, or any other stored value, gives "" so that the code is typed by hand.
    default: return QString();
    }
}

QString CountySelector::SelectCounty(const QString& originalCode) {
    // The list opens on the line's county, else on the one last picked,
    // else on none: Enter takes only what the user sees highlighted.
    m_dialog->setSelectedCode(originalCode.isEmpty() ? m_lastPicked : twoDigitCode(originalCode));
    // Cleared so that the window runs as the pick list rather than as the options window of Setup.
    m_dialog->setDoingSetup(false);
    Vezedad::Ui::ExecModal(*m_dialog);
    // A cancel undoes any behaviour or default changed in the window and gives no code.
    if (m_dialog->Cancelled()) {
        ResetBehavior();
        return QString();
    }
    // An empty selection keeps the earlier pick for later lines.
    if (!m_dialog->SelectedCode().isEmpty()) m_lastPicked = m_dialog->SelectedCode();
    // The user may have changed the behaviour in the window.
    QString code;
    switch (m_dialog->Behavior()) {
    case csShowPickList: code = m_dialog->SelectedCode(); break;
    case csUseDefaultCode: code = m_dialog->DefaultCode(); break;
    default: break;
    }
    CheckBehaviorChanged();
    return code;
}

void CountySelector::Setup() {
    m_dialog->setDoingSetup(true);
    try {
        Vezedad::Ui::ExecModal(*m_dialog);
        if (m_dialog->Cancelled()) {
            ResetBehavior();
        } else {
            if (!m_dialog->SelectedCode().isEmpty()) m_lastPicked = m_dialog->SelectedCode();
            CheckBehaviorChanged();
        }
    } catch (...) {
        // The setup flag is cleared on the throwing path as well as the normal one, so a later
        // pick list never opens in setup mode.
        m_dialog->setDoingSetup(false);
        throw;
    }
    m_dialog->setDoingSetup(false);
}

void CountySelector::SaveSettings() {
    // Unlike the constructor, this lets failures reach the caller; only the destructor swallows
    // them.
    Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
    settings.setCountySelectorBehavior(m_dialog->Behavior());
    settings.setCountySelectorDefault(m_dialog->DefaultCode());
    settings.setCountySelectorSorting(m_dialog->SortOrder());
    settings.SaveAllSettings();
}

void CountySelector::CheckBehaviorChanged() {
    const qint32 behavior = m_dialog->Behavior();
    const QString defaultCode = m_dialog->DefaultCode();
    bool changed = false;
    if (behavior != m_confirmedBehavior) {
        m_confirmedBehavior = behavior;
        changed = true;
    }
    // A new default counts only while it is in use; under another behaviour it stays unconfirmed,
    // and a cancel then restores the older one.
    if (defaultCode != m_confirmedDefault && behavior == csUseDefaultCode) {
        m_confirmedDefault = defaultCode;
        changed = true;
    }
    // One signal even when both changed, carrying the new behaviour.
    if (changed) emit BehaviorChanged(behavior);
}

void CountySelector::ResetBehavior() {
    // Puts the window back to the last accepted pair, discarding what the cancelled window
    // changed.
    m_dialog->setBehavior(m_confirmedBehavior);
    m_dialog->setDefaultCode(m_confirmedDefault);
}

} // namespace ZozedizIZ
