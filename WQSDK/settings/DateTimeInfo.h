// A device's date, time and time zone: filled by the date-and-time read,
// sent by the date-and-time write (DateTimeSetting).
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>
#include <string>

struct DateTimeInfo {
    bool bTimeZoneEnable = false; // nTimeZone is valid and goes with a write
    int32_t nResult = 0; // result code of the last read or write made with the record
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nOPID = -1; // operation id slot; nothing reads it
    int32_t nDateType = 0; // the device's date type, sent back unchanged
    // Whole hours from UTC, -12 to +12; the action that copies the phone's
    // clock to the device sends -13 with the zone flag on.
    int32_t nTimeZone = 8;
    // The device's local time as "yyyy-MM-dd HH:mm:ss", at most 32 bytes on
    // the wire; absent when the device sent bytes that are not UTF-8.
    OptText strDateTime = std::string("1972-01-01 00:00:00");
};
