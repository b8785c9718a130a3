// One alarm message of one device, as the alarm server, the push intake and
// the local database's alarm table give it. A plain value record: made on a
// worker, filled completely, then handed to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QImage;

struct AlarmMessage {
    int32_t nID = -1; // row id in the local alarm table; -1 when not from it
    int32_t nDevID = 0; // device that raised the alarm
    int32_t nSaveID = -1; // the alarm server's message id
    int32_t nAlarmType = -1; // 100 smoke, 200 motion, 300 PIR
    int32_t nAlarmLevel = -1; // the server's message version; 20: picture over TCP
    int64_t llAlarmTime = 0; // the server's alarm time (sort key and bookmark)
    std::optional<std::string> strAlarmContent; // alarm text
    std::optional<std::string> strAccureTime; // occurrence time as display text
    std::shared_ptr<const QImage> imageData; // the alarm picture, when any
    bool hasPosition = false; // the picture carries target rectangles
    std::optional<std::string> strImageIP; // picture server address
};
