// One wireless alarm sensor of a device, as the sensor manager lists it.
// A plain value record.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

struct AlarmDevice {
    bool isAlarmEnable = false; // the sensor raises alarms
    int32_t nID = -1; // the sensor's id on the device
    int32_t nIndex = 0; // position in the shown list
    int32_t nAddress = 0; // the sensor's address
    int32_t nAlarmType = 0; // sensor type code
    int32_t nAlarmLevel = 0; // alarm level code
    int32_t nPTZXID = -1; // preset the camera moves to on the sensor's alarm
    OptText strName; // absent until named
};
