// A device's Wi-Fi mode with the settings of its own access point and of the
// network it joins as a station: filled by the network read, sent by the
// network write (NetworkSetting), kept by the network panel as its reusable
// record (cache stamp: nServerInfoID, the saved credentials, refreshTime).
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/SettingsCacheStamp.h"
#include "platform/Clock.h"

#include <cstdint>

struct NetworkInfo {
    bool isStationWifiSet = false; // kept for the screens; no service reads it
    bool isAPCheck = false; // on a write: send the access-point settings
    bool isMRMode = false; // kept for the screens; no service reads it
    bool isStationCheck = false; // on a write: send the station settings (when isAPCheck is false)
    int32_t nWifiMode = 0; // 1001 own access point, 1002 station
    int32_t nResult = 0; // result code of the operation, 260 for a reused record
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nOPID = -1; // the configuration screen's operation id of a confirmed write
    int32_t nServerInfoID = 0; // cache stamp: device ID
    int32_t nDeviceAppVersion = 0; // device application version (one byte on the wire)
    OptText strAPName = std::string(); // own access point's name
    OptText strAPPassword = std::string(); // own access point's password (never logged)
    OptText strStationName = std::string(); // network joined as a station
    OptText strStationPassword = std::string(); // its password (never logged)
    double refreshTime = 0.0; // cache stamp: seconds since 1970 of the last read or write
    OptText strSaveUsername; // cache stamp: user name the record was read with
    OptText strSavePassword; // cache stamp: password the record was read with

    bool checkSaveAcount(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return cachestamp::matches(nServerInfoID, strSaveUsername, strSavePassword, devID, usr, pwd);
    }
    // Stamps the record as read now for this device and these credentials.
    void stamp(int32_t devID, const OptText &usr, const OptText &pwd)
    {
        nServerInfoID = devID;
        strSaveUsername = usr;
        strSavePassword = pwd;
        refreshTime = platform::Clock::now();
    }
    // The stamp matches and is at most 30 s old: a screen may show it again.
    bool canReuse(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return checkSaveAcount(devID, usr, pwd) && cachestamp::isFresh(refreshTime);
    }
};
