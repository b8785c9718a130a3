// One Wi-Fi network a device sees, from the device's Wi-Fi list
// (NetworkSetting). A plain value record.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

struct WifiInfo {
    OptText strSSID = std::string(); // network name
    OptText strBSSID = std::string(); // access point's hardware address as the device reports it
    int32_t nFrequency = 0; // channel frequency as reported
    int32_t nSignalLevel = 0; // dBm; larger is stronger
    int32_t nFlag = 0; // 1: protected network (a lock is shown)
};
