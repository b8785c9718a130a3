// The alarm message record and the ways a reply element or a push makes one
// (see AlarmMessage.h).
#include "app/alarms/AlarmMessage.h"

#include "app/alarms/AlarmJson.h"
#include "platform/OutsideJson.h"

#include <QByteArray>

using nlohmann::json;

QImage alarmPictureFromBase64(const std::string &text)
{
    // Without AbortOnBase64DecodingErrors Qt skips characters outside the
    // alphabet, so line breaks inside the text do no harm.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
    // Text without a single usable character ends here; other bytes go to Qt, which recognises the
    // picture format from their content.
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

std::shared_ptr<AlarmMessage> AlarmMessage::fromReplyElement(const json &element)
{
    if (!element.is_object())
        return nullptr;
    auto m = std::make_shared<AlarmMessage>();
    // An absent number becomes 0, not the -1 that the record starts with. nID is not set and keeps
    // -1, since the record is not a database row.
    m->nSaveID = alarmjson::integer32(element, "id");
    m->nDevID = alarmjson::integer32(element, "dev_id");
    m->nAlarmType = alarmjson::integer32(element, "alarm_type");
    m->nAlarmLevel = alarmjson::integer32(element, "version_num");
    m->llAlarmTime = alarmjson::integer(element, "last_fresh_time");
    m->strAccureTime = alarmjson::text(element, "alarm_time");
    m->strAlarmContent = alarmjson::text(element, "alarm_msg");
    // Read directly and not through alarmjson::text, which would turn a number into text and have
    // its digits decoded as a picture.
    const auto image = element.find("alarm_image");
    if (image != element.end() && image->is_string())
        m->imageData = alarmPictureFromBase64(image->get_ref<const std::string &>());
    m->hasPosition = alarmjson::truth(element, "has_position");
    m->strImageIP = alarmjson::text(element, "ip");
    return m;
}

std::shared_ptr<AlarmMessage> AlarmMessage::fromPushPayload(const std::string &cont, bool withAlarmTime)
{
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(cont));
    const json payload = platform::parseOutsideJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    // The lenient read accepts 1 and "1" alike. Testing for an object first also turns away a
    // payload that parsed to some other JSON value.
    if (!payload.is_object() || alarmjson::integer(payload, "T") != 1)
        return nullptr;
    const auto body = payload.find("B");
    if (body == payload.end() || !body->is_object())
        return nullptr;
    // The push carries fewer fields than a reply: the server's id and the level stay at -1 and the
    // picture stays null.
    auto m = std::make_shared<AlarmMessage>();
    m->nDevID = alarmjson::integer32(*body, "did");
    m->nAlarmType = alarmjson::integer32(*body, "aty");
    m->strAccureTime = alarmjson::text(*body, "att");
    m->strAlarmContent = alarmjson::text(*body, "ac");
    // The same "att" is read twice: a value of 1700000000 gives the text "1700000000" above and
    // the number here. Without the flag llAlarmTime stays 0.
    if (withAlarmTime)
        m->llAlarmTime = alarmjson::integer(*body, "att");
    return m;
}

// The returned keys are string literals, so callers may keep the pointer without owning it.
const char *alarmTypeTextKey(int32_t alarmType)
{
    switch (alarmType) {
    case AlarmType::Smoke:
        return "lblSmokeAlarm";
    case AlarmType::Motion:
        return "lblMotionAlarm";
    case AlarmType::PIR:
        return "lblPIRAlarm";
    default:
        return nullptr;
    }
}
