// Fuzzes the alarm server's picture replies as the picture worker reads them:
// the body as JSON, its "p_set" rectangles, its "param" path (Base64 that
// must hold UTF-8) and its "alarm_image" picture as the result handler
// decodes and draws it.
#include "app/alarms/AlarmPictureWorker.h"
#include "app/alarms/AlarmServerClient.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    AlarmHttpReply http;
    http.transportError = false;
    http.httpStatus = 200;
    http.body = bytes;
    const AlarmReply reply = readAlarmReply(http);
    if (reply.document.is_object()) {
        if (const auto it = reply.document.find("p_set"); it != reply.document.end())
            (void)AlarmPictureWorker::getAlarmRectArray(*it);
        if (const auto it = reply.document.find("param"); it != reply.document.end() && it->is_string())
            (void)AlarmPictureWorker::decodeBase64String(it->get<std::string>());
    }
    (void)AlarmPictureWorker::decodeBase64String(bytes);

    AlarmPictureResult result;
    result.picture = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    result.hasPosition = true;
    result.rects = {{1, 1, 2, 2}};
    (void)AlarmPictureWorker::apply(result, 0, 0, 0, 1.0, {});
    return 0;
}
