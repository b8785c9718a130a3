// Fuzzes the device archive (WQDevice::decode): the JSON object of the six
// archived fields, each key of the right type or not, numbers beyond 32 bits.
// A decoded entry archives again and decodes to the same fields.
#include "WQSDK/connect/WQDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<WQDevice> d = WQDevice::decode(std::string(reinterpret_cast<const char *>(data), size));
    if (!d)
        return 0;
    const std::optional<WQDevice> again = WQDevice::decode(d->encode());
    if (!again || again->encode() != d->encode())
        std::abort(); // the archive does not hold what it was given
    return 0;
}
