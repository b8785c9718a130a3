// Fuzzes what the push endpoint reads from whoever plays the push service: the
// body of a delivery as the user-info object, then its "cont" as the alarm
// payload, as the application delegate reads it. A message comes only from a
// delivery that is a JSON object with a text "cont", and names a device.
#include "app/alarms/AlarmMessage.h"
#include "platform/Push.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    const auto userInfo = platform::parsePushDelivery(body);
    if (!userInfo)
        return 0;
    if (!userInfo->is_object())
        std::abort();
    const auto cont = userInfo->find("cont");
    if (cont == userInfo->end() || !cont->is_string())
        return 0;
    for (const bool withTime : {false, true}) {
        const auto message = AlarmMessage::fromPushPayload(cont->get<std::string>(), withTime);
        if (message && !withTime && message->llAlarmTime != 0)
            std::abort();
    }
    return 0;
}
