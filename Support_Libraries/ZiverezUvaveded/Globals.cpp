/*
 * Gives the upload library a single factory module with one per-thread slot per Slot value, and
 * gets each thread's Proxy from that module, making it through the factory the first time the slot
 * is asked for. The other helpers pass straight through to the foundation library's shared DOM,
 * its element appending and its report model. Release acts on the same module object that Proxy
 * fills.
 */
#include "ZiverezUvaveded/Globals.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/Proxy.h"

#include <QStringList>
#include <algorithm>

namespace VezirodEdovud {

namespace modGlobals {

namespace {
void showFactoryError(const Vezedad::ErrorInfo& error) {
    Vezedad::Ui::ShowProcedureError(error, QStringLiteral("Proxy"), Vezedad::Ui::OwnerKind::Module,
                                    QStringLiteral("modGlobals"));
}
} // namespace

const Vezedad::FactoryModule& factoryModule() {
    // A function-local static, built on the first call. Proxy and Release both reach it through
    // here, so both act on the one module.
    static const Vezedad::FactoryModule module(Vezedad::FactoryModule::UploadLibrary, slotCount);
    return module;
}

VezirodEdovud::Proxy& Proxy() {
    try {
        return Vezedad::perThreadService<VezirodEdovud::Proxy>(factoryModule(), slotProxy, [] {
            return Vezedad::createThroughFactory<VezirodEdovud::Proxy>(
                factoryModule(), Vezedad::FactoryFailure{Vezedad::errMissingCode, QStringLiteral("Proxy Factory"),
                                                         QStringLiteral("Proxy")});
        });
    } catch (...) {
        // Any exception from making the Proxy is shown to the user and not rethrown. Control then
        // reaches the raise below, so the caller gets rtObjectNotSet instead of the original
        // exception.
        showFactoryError(Vezedad::ErrorInfo::fromCurrentException());
    }
    Vezedad::raiseRuntimeError(Vezedad::rtObjectNotSet, QStringLiteral("VezirodEdovud2:Globals.Proxy"));
}

QDomDocument& GetDom() { return Vezedad::Globals::Dom(); }

QDomElement AppendTextElement(QDomElement& parent, const QString& elementName, const QString& text) {
    return Vezedad::modGlobals::AppendElement(parent, elementName, text);
}

qint16 CurrentReportYear() { return Vezedad::Globals::ZelReport().ReportYear(); }

std::shared_ptr<Vezedad::Identity> ReportIdentity() { return Vezedad::Globals::ZelReport().Identity(); }

QString TicketsText(QStringList texts) {
    // texts is taken by value, so the quoting below changes only this copy. An empty list gives an
    // empty text, and a single text comes back alone.
    if (texts.isEmpty()) return QString();
    for (QString& text : texts)
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            text = QLatin1Char('"') + text + QLatin1Char('"');
    // Example: {"1000","1001"} gives 1000 and 1001; {"A","","7"} gives "A", "" and 7.
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : texts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace modGlobals

VezirodEdovud::Proxy& Globals::Proxy() { return modGlobals::Proxy(); }

void Globals::Release() { modGlobals::factoryModule().release(); }

} // namespace VezirodEdovud
