// A device's firmware-update information: the running and the available
// firmware's numbers, names and dates. Filled by the update-information read.
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

struct DeviceUpdateInfo {
    int32_t nResult = -1; // result code
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nServerID = -1; // not set by the SDK
    int32_t nCurrentVersion = -1; // number of the running firmware
    int32_t nNewVersion = -1; // number of the available firmware
    OptText strCurrentVersionName; // absent until read
    OptText strCurrentVersionDate;
    OptText strNewVersionName;
    OptText strNewVersionDate;
};
