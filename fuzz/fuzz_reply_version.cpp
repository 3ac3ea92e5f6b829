// Arbitrary replies to the version request. Whatever the reply, a version
// comes of it; the version the program announces is kept in the settings as
// its text, and that text reads back as the same version, so that the next
// start does not announce it again.
#include "fuzz_reply_common.h"

#include "Vezedad/foundation/ClientVersion.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Utilities.h"
#include "ZiverezUvaveded/Proxy.h"

using namespace Vezedad;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int status = statusOf(data[0], 200);
    const QByteArray body = bodyOf(data, size);
    const ClientVersionPtr current = VezirodEdovud::Proxy::ReadVersionReply(status, body, QStringLiteral("OptionA"));
    if (!current) replyOracleFails("no version");
    const ClientVersionPtr announced = Utilities::MakeVersionFromString(current->ToString());
    if (announced->CompareTo(*current) != 0 || current->CompareTo(*announced) != 0)
        replyOracleFails("announced version reads back otherwise:",
                         current->ToString() + " / " + announced->ToString());
    // The comparison with the running version is an order.
    const ClientVersionPtr running = Utilities::MakeVersionFromValues(1, 2, 0, 3);
    if (running->CompareTo(*current) != -current->CompareTo(*running)) replyOracleFails("comparison not antisymmetric");
    if (status != 200 && current->CompareTo(*Utilities::MakeVersionFromValues(0, 0, 0, 0)) != 0)
        replyOracleFails("a version without a version reply:", current->ToString());
    return 0;
}
