// Fuzzes what the alarm server and the push service send: a reply body read
// as a message list, as unread counts and as a picture, and a push's "cont"
// text (as it arrives, and the same bytes wrapped in Base64 so that the JSON
// reading behind the Base64 is reached too).
#include "app/alarms/AlarmMessage.h"
#include "app/alarms/AlarmServerClient.h"

#include <QByteArray>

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
    (void)alarmMessagesFromReply(reply);
    (void)alarmUnreadCountsFromReply(reply);
    (void)alarmPictureFromReply(reply);

    (void)AlarmMessage::fromPushPayload(bytes, true);
    (void)AlarmMessage::fromPushPayload(QByteArray::fromStdString(bytes).toBase64().toStdString(), true);
    return 0;
}
