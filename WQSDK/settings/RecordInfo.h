// A device's recording and memory-card settings: filled by the record read,
// sent by the record write, kept by the record panel as its reusable record
// (cache stamp: nServerInfoID, the saved credentials, refreshTime).
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/SettingsCacheStamp.h"
#include "platform/Clock.h"

#include <cstdint>

struct RecordInfo {
    bool bAutoRecord = false; // continuous recording
    bool bAlarmRecord = false; // recording on alarm
    bool isAudioEnable = true; // recordings include sound
    bool isNewVersion = false; // the frame-size flags and nFrameSize are meaningful
    bool bCanFormat = false; // the card can be formatted
    bool is1080PEnable = false;
    bool is960PEnable = false;
    bool is720PEnable = false;
    bool isD1Enable = false;
    bool isVGAEnable = false;
    bool isCIFEnable = false;
    bool isQVGAEnable = false;
    int32_t nRecordFullDiskOP = 0; // device's full-card action, written back unchanged
    int32_t nDiskSize = 0; // card size, MB
    int32_t nDiskRemainSize = 0; // free space, MB
    int32_t nResult = 0; // result code, 260 for a reused record
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nOPID = -1; // not set by the SDK
    int32_t nServerInfoID = -1; // cache stamp: device ID
    int32_t nRecordStat = 0; // card state: -11 no card, -12 write error
    int32_t nFrameSize = 0; // 1000 1080P, 1007 960P, 1001 720P, 1002 D1, 1003 VGA, 1004 CIF, 1005 QVGA
    double refreshTime = 0.0; // cache stamp: seconds since 1970
    OptText strSaveUsername; // cache stamp
    OptText strSavePassword; // cache stamp

    bool checkSaveAcount(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return cachestamp::matches(nServerInfoID, strSaveUsername, strSavePassword, devID, usr, pwd);
    }
    void stamp(int32_t devID, const OptText &usr, const OptText &pwd)
    {
        nServerInfoID = devID;
        strSaveUsername = usr;
        strSavePassword = pwd;
        refreshTime = platform::Clock::now();
    }
    bool canReuse(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return checkSaveAcount(devID, usr, pwd) && cachestamp::isFresh(refreshTime);
    }
};
