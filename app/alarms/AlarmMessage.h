// One alarm message of one device, as the alarm list shows it, the local
// database keeps it and the picture retrieval completes it. Three places make
// one: a reply of the alarm server's message operations (fromReplyElement),
// a row of the local database (filled field by field by the store) and an
// alarm push (fromPushPayload).
//
// A plain value record shared as std::shared_ptr<AlarmMessage>. It is filled
// completely on the worker that makes it before it is handed on; afterwards
// only imageData changes (the full picture replaces the small one), and that
// change is made by the owner on the main thread, where the record is read.
#pragma once

#include <QImage>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AlarmMessage {
    int32_t nID = -1; // row id in the local database; -1: not from the database
    int32_t nDevID = 0; // the device that raised the alarm
    int32_t nSaveID = -1; // the alarm server's id of the message
    int32_t nAlarmType = -1; // AlarmType below; other values are shown without a type text
    int32_t nAlarmLevel = -1; // the server's version number; 20: full picture on a TCP picture server
    int64_t llAlarmTime = 0; // the alarm time as the server counts it; sort key and fetch bookmark
    std::optional<std::string> strAlarmContent; // the alarm's text
    std::optional<std::string> strAccureTime; // the alarm time as display text, shown unchanged
    QImage imageData; // the picture; null when there is none
    bool hasPosition = false; // target rectangles are drawn into the full picture
    std::optional<std::string> strImageIP; // address of the picture server

    // A record from one element of a message reply's "value" list. Absent or
    // null keys read as 0, false or no text; an element that is not an object
    // gives nullptr.
    static std::shared_ptr<AlarmMessage> fromReplyElement(const nlohmann::json &element);

    // A record from an alarm push: cont is the Base64 text under the push's
    // "cont" key. Only a payload whose "T" is 1 (as a number or numeric text)
    // and whose "B" is an object makes one; anything else gives nullptr.
    // withAlarmTime: the background delivery also sets llAlarmTime from "att".
    static std::shared_ptr<AlarmMessage> fromPushPayload(const std::string &cont, bool withAlarmTime);
};

// The alarm kinds that have a text of their own (nAlarmType).
namespace AlarmType {
constexpr int32_t Smoke = 100;
constexpr int32_t Motion = 200;
constexpr int32_t PIR = 300;
} // namespace AlarmType

// The string key of an alarm type's text, or nullptr for a type without one
// (the label then keeps what it showed).
const char *alarmTypeTextKey(int32_t alarmType);

// A picture from Base64 text of a picture file: characters outside the Base64
// alphabet (line breaks, spaces) are skipped. A null QImage when the text
// gives no bytes or the bytes are no picture.
QImage alarmPictureFromBase64(const std::string &text);
