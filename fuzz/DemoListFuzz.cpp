// Fuzzes the demo device list reply of the preview server (and of the alarm
// server, its fallback): the JSON envelope, every entry's fields as text or
// number, and the Base64 picture. The first byte chooses the language.
#include "app/devices/DemoList.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    (void)DemoList::demoDevicesFromReply(body, (data[0] & 1) != 0);
    return 0;
}
