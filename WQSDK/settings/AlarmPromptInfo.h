// A device's alarm and prompt settings: the prompt sound and language, the
// external alarm input, the alarm switches, the alarm time slots and the
// alarm-area grid (one decimal text per cell, rows x columns in the device's
// order). Filled by the alarm read and sent by the alarm write
// (AlarmConfigSetting). Its cache stamp compares nServerID; refreshTime is
// never set, so a stored alarm record always counts as stale.
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AlarmTimeModel.h"
#include "WQSDK/settings/SettingsCacheStamp.h"

#include <cstdint>
#include <string>
#include <vector>

struct AlarmPromptInfo {
    bool hasSoundCtrl = false; // the device has prompt-sound settings
    bool bSoundMainSwitch = false; // prompt sound on
    bool bAlarmAudioSwitch = false; // alarm sound on
    bool hasExternalIOCtrl = false; // the device has an external alarm input
    bool hasAlarmCtrl = false; // the device has alarm settings
    bool bMotionAlarmSwitch = false; // motion-detection alarm on
    bool bPRIAlarmSwitch = false; // passive-infrared alarm on
    bool bSmokeAlarmSwitch = false; // smoke alarm on
    bool bMainAlarmSwitch = false; // alarm armed (main switch)
    bool canSetAlarmArea = false; // the device takes time slots and an alarm area
    bool isAlldayAlarm = false; // no time slot is selected: the alarm is active all day
    int32_t nResult = -1; // result code of the read
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    int32_t nServerID = -1; // device ID the record was read for
    int32_t nLanguage = 0; // prompt language code (1000, 1100)
    int32_t nIOMode = 0; // external input mode (10 to 13)
    int32_t AlarmTimeCount = 0; // time slots the device reported (at most 3)
    int32_t AlarmAreaCount = 0; // AlarmAreaRow x AlarmAreaColumn (at most 64)
    int32_t AlarmAreaRow = 0; // rows of the alarm-area grid
    int32_t AlarmAreaColumn = 0; // columns of the alarm-area grid
    int32_t nOPID = 0; // operation id slot; nothing reads it
    double refreshTime = 0.0; // cache stamp: seconds since 1970; never set
    OptText strSaveUsername; // cache stamp
    OptText strSavePassword; // cache stamp
    std::vector<std::string> alarmAreaArr; // one decimal text per grid cell, each a signed byte
    std::vector<AlarmTimeModel> alarmTimeArr; // the time slots in the device's order

    bool checkSaveAcount(int32_t devID, const OptText &usr, const OptText &pwd) const
    {
        return cachestamp::matches(nServerID, strSaveUsername, strSavePassword, devID, usr, pwd);
    }
};
