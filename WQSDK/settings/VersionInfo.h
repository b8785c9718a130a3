// A device's firmware version information (application, kernel, hardware
// names and dates, and whether a newer firmware exists): filled by the
// version read. Its cache stamp compares nServerID.
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/SettingsCacheStamp.h"
#include "platform/Clock.h"

#include <cstdint>

struct VersionInfo {
    bool hasUpdate = false; // a newer firmware is available
    int32_t nResult = -1; // result code
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nServerID = -1; // device ID the record was read for
    int32_t nVersionID = 0; // 1 when the reply carried update information
    OptText strAPPVersionName = std::string();
    OptText strAPPVersionDate = std::string();
    OptText strKernalVersionName = std::string();
    OptText strKernalVersionDate = std::string();
    OptText strHardwareVersionName = std::string();
    OptText strHardwareVersionDate = std::string();
    double refreshTime = 0.0; // cache stamp: seconds since 1970
    OptText strNewVersionName = std::string(); // the newer firmware's name when hasUpdate
    OptText strSaveUsername; // cache stamp
    OptText strSavePassword; // cache stamp

    bool checkSaveAcount(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return cachestamp::matches(nServerID, strSaveUsername, strSavePassword, devID, usr, pwd);
    }
    void stamp(int32_t devID, const OptText &usr, const OptText &pwd)
    {
        nServerID = devID;
        strSaveUsername = usr;
        strSavePassword = pwd;
        refreshTime = platform::Clock::now();
    }
    bool canReuse(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return checkSaveAcount(devID, usr, pwd) && cachestamp::isFresh(refreshTime);
    }
};
