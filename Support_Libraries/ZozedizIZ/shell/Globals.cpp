/*
 * Keeps this module's per-thread services and its message and version-notice helpers. A single
 * FactoryModule, made on first use, owns numbered service slots. Each accessor gets its object
 * from a slot through perThreadService, whose maker builds it directly, or through the factory for
 * the Controller and MoreApplicators. CheckVersion weighs the running version and the last one
 * announced against the server's current one, shows a notice at most once per new version, and
 * saves the settings straight away. Release frees this module's services and then the two lower
 * modules' globals.
 */
#include "ZozedizIZ/shell/Globals.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Proxy.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Controller.h"
#include "ZozedizIZ/shell/FileOperations.h"
#include "ZozedizIZ/shell/MoreApplicatorsDialog.h"
#include "ZozedizIZ/shell/Utilities.h"
#include "ZozedizIZ/shell/frmAbout.h"
#include "ZozedizIZ/shell/frmInfo.h"

namespace ZozedizIZ {

namespace modGlobals {

// A function-local static, so the module and its slotCount slots are built once, on the first call
// from any accessor.
const Vezedad::FactoryModule& factoryModule() {
    static const Vezedad::FactoryModule module(Vezedad::FactoryModule::UiLibrary, slotCount);
    return module;
}

Vezedad::ServiceSlots& services() { return factoryModule().services(); }

// Sets the module's factory flag, which InFactory reads back through takeFactoryFlag.
void SetFactoryFlag() { factoryModule().setFactoryFlag(); }

bool InFactory() { return factoryModule().takeFactoryFlag(); }

// The reported source is the class name prefixed with "ZozedizIZ::", paired with
// errFactoryMethodNotUsed.
void requireFactory(const QString& className) {
    Vezedad::requireFactory(factoryModule(), Vezedad::errFactoryMethodNotUsed,
                            QStringLiteral("ZozedizIZ::") + className,
                            QStringLiteral("Client code did not call factory method for ") + className);
}

// Describes a failed factory build as errMissingCode, naming the factory and the class, for the
// factory-built services below.
Vezedad::FactoryFailure factoryFailure(const QString& factoryName, const QString& className) {
    return Vezedad::FactoryFailure{Vezedad::errMissingCode,
                                   QStringLiteral("ZozedizIZ:") + factoryName + QStringLiteral(" Factory"), className};
}

ZozedizIZ::EpaDataList& EpaList() { return Globals::EpaList(); }

// The maker builds the object directly, with no factory flag, in the slotFileOperations slot.
ZozedizIZ::FileOperations& FileOperations() {
    return Vezedad::perThreadService<ZozedizIZ::FileOperations>(
        factoryModule(), slotFileOperations, [] { return std::make_unique<ZozedizIZ::FileOperations>(); });
}

// The maker goes through createThroughFactory, with the failure described as the "MoreApplicators
// Factory".
MoreApplicatorsDialog& MoreApplicators() {
    return Vezedad::perThreadService<MoreApplicatorsDialog>(factoryModule(), slotMoreApplicators, [] {
        return Vezedad::createThroughFactory<MoreApplicatorsDialog>(
            factoryModule(),
            factoryFailure(QStringLiteral("MoreApplicators"), QStringLiteral("MoreApplicatorsDialog")));
    });
}

ZozedizIZ::Utilities& Utilities() { return Globals::Utilities(); }

// Each placeholder is replaced case-sensitively, wherever it occurs. A placeholder that the
// message does not contain is simply not filled.
void ShowNewVersion(const QString& appName, const Vezedad::ClientVersion& thisVersion,
                    const Vezedad::ClientVersion& newVersion) {
    const QString caption = GetMessage(kvmNewVersionCaption);
    QString text = GetMessage(kvmNewVersionAvailable);
    text.replace(QStringLiteral("[appName]"), appName, Qt::CaseSensitive);
    text.replace(QStringLiteral("[thisVersion]"), thisVersion.Version(), Qt::CaseSensitive);
    text.replace(QStringLiteral("[newVersion]"), newVersion.Version(), Qt::CaseSensitive);
    ShowInfo(caption, text);
}

void ShowNoConnection() { ShowInfo(GetMessage(kvmNoNetConnectCaption), GetMessage(kvmNoNetConnection)); }

// Runs modally, so the caller goes on only after the user closes the form.
void ShowInfo(const QString& title, const QString& text) {
    frmInfo form;
    form.setWindowTitle(title);
    form.SetMessage(text);
    Vezedad::Ui::ExecModal(form);
}

} // namespace modGlobals

// The same fixed caption is returned on every call.
QString Globals::StdErrHeader() { return QStringLiteral("Warning"); }

void Globals::CheckVersion(qint32 kvoOption, qint16 intMajor, qint16 intMinor, qint16 intRevision) {
    using Vezedad::Utilities;
    Vezedad::trapArrow(QStringLiteral("ZozedizIZ::Globals.CheckVersion"), [&] {
        const QString shortName = Vezedad::Globals::GetOptionName(kvoOption, false);
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        QString lastText;
        // An option other than A, B or C leaves the last version empty and skips the save-back
        // switch below.
        switch (kvoOption) {
        case Vezedad::kvoOptionA: lastText = settings.OptionAVersion(); break;
        case Vezedad::kvoOptionB: lastText = settings.OptionBVersion(); break;
        case Vezedad::kvoOptionC: lastText = settings.OptionCVersion(); break;
        default: break;
        }
        // The build part is always 0; only the major, minor and revision numbers come from the
        // caller.
        const Vezedad::ClientVersionPtr running = Utilities::MakeVersionFromValues(intMajor, intMinor, 0, intRevision);
        const Vezedad::ClientVersionPtr last = Utilities::MakeVersionFromString(lastText);
        const Vezedad::ClientVersionPtr current = VezirodEdovud::Globals::Proxy().CurrentVersion(shortName);
        // No notice is shown if either the running version or the last one announced is at least
        // the server's. For example, running (2,1,0,3) with last announced equal to current
        // returns here, so each new version is announced once.
        if (running->CompareTo(*current) >= 0 || last->CompareTo(*current) >= 0) return;
        // The notice uses the option's long name, while the server lookup above used the short
        // one.
        modGlobals::ShowNewVersion(Vezedad::Globals::GetOptionName(kvoOption, true), *running, *current);
        switch (kvoOption) {
        case Vezedad::kvoOptionA: settings.setOptionAVersion(current->ToString()); break;
        case Vezedad::kvoOptionB: settings.setOptionBVersion(current->ToString()); break;
        case Vezedad::kvoOptionC: settings.setOptionCVersion(current->ToString()); break;
        default: break;
        }
        // Kept at once: a run that ends without its exit would announce the
        // same version again at the next start.
        settings.SaveAllSettings();
    });
}

ZozedizIZ::EpaDataList& Globals::EpaList() {
    // Only the entry object may make the shared list.
    return Vezedad::perThreadService<EpaDataList>(modGlobals::factoryModule(), modGlobals::slotEpaList,
                                                  [] { return std::unique_ptr<EpaDataList>(new EpaDataList); });
}

// The arguments reach Init only inside the maker, so they matter only when perThreadService builds
// a new controller for the slot.
ZozedizIZ::Controller* Globals::Controller(qint32 vOptionType, const Vezedad::ClientVersionPtr& rVersion) {
    return &Vezedad::perThreadService<ZozedizIZ::Controller>(
        modGlobals::factoryModule(), modGlobals::slotController, [&] {
            return Vezedad::createWithFactoryFlag<std::unique_ptr<ZozedizIZ::Controller>>(
                modGlobals::factoryModule(),
                modGlobals::factoryFailure(QStringLiteral("Controller"), QStringLiteral("Controller")), [&] {
                    auto controller = std::make_unique<ZozedizIZ::Controller>();
                    // Init runs before the controller is handed back, so the slot never holds an
                    // uninitialised controller.
                    controller->Init(vOptionType, rVersion);
                    return controller;
                });
        });
}

ZozedizIZ::FileOperations& Globals::FileOperations() { return modGlobals::FileOperations(); }

QString Globals::GetMessage(qint32 MsgId) { return modGlobals::GetMessage(MsgId); }

MoreApplicatorsDialog& Globals::MoreApplicators() { return modGlobals::MoreApplicators(); }

void Globals::ShowAbout(const QString& strTitle, const QString& strProductName, const QString& strDescription,
                        const QString& strVersion, const QString& strCompany, const QString& strContact,
                        const QString& strCopyright, const QIcon& objIcon) {
    frmAbout form;
    form.LoadInfo(strTitle, strProductName, strDescription, strVersion, strCompany, strContact, strCopyright, objIcon);
    Vezedad::Ui::ExecModal(form);
}

ZozedizIZ::Utilities& Globals::Utilities() {
    // Only the entry object may make the rules object.
    return Vezedad::perThreadService<ZozedizIZ::Utilities>(modGlobals::factoryModule(), modGlobals::slotUtilities, [] {
        return std::unique_ptr<ZozedizIZ::Utilities>(new ZozedizIZ::Utilities);
    });
}

// This module's services are freed first, while the lower modules they may use are still there.
void Globals::Release() {
    modGlobals::factoryModule().release();
    VezirodEdovud::Globals::Release();
    Vezedad::Globals::Release();
}

} // namespace ZozedizIZ
