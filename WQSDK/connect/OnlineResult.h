// The result of the relay online check: whether the relay answered and the
// device's online, alarm and firmware-update state as the relay reported
// them. Made and filled by the online check on its worker thread, then only
// read by the caller.
#pragma once

#include "WQSDK/ResultCodes.h"

#include <cstdint>

struct OnlineResult {
    int32_t nResult = ResultCode::ConnectFailed; // 256 when the relay answered, else -257
    int32_t nOnlineStat = 0; // online state from the relay; -1 while unanswered
    int32_t nAlarmStat = 0; // armed state from the relay
    int32_t DeviceSoftwareUpdateStatu = 0; // firmware-update status from the relay
};
