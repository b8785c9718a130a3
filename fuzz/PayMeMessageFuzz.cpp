// Fuzzes what a shop page posts as a "PayMe" script message: the Base64 body,
// the JSON array inside it, the deciphering of both cipher types and the
// order inside. An order comes only with a reason of None, and a refusal
// always names its reason.
#include "app/cloud/PayMeMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    payme::Refusal why = payme::Refusal::None;
    const auto order = payme::readMessage(body, &why);
    if (order.has_value() != (why == payme::Refusal::None))
        std::abort();
    if (order) {
        const platform::PayReq request = payme::paymentRequest(*order, "1900000109", 1481932800u);
        if (payme::signSet(request, "wqclient-pay", "1481932800", "key").size() != 32)
            std::abort();
    }
    return 0;
}
