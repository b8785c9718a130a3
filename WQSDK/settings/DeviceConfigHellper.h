// The one entry through which the screens reach the device settings
// services. Each operation forwards its arguments unchanged to one service
// and returns that service's result unchanged; cancelConfig ends the waits
// of every settings service at once (the version read, which keeps a
// counter of its own, goes on).
//
// No state and no instances. Called from the screens' worker threads; the
// forwarded operations block them as long as their exchanges take.
// cancelConfig may be called from any thread, usually the main thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AccountInfo.h"
#include "WQSDK/settings/AlarmPromptInfo.h"
#include "WQSDK/settings/DateTimeInfo.h"
#include "WQSDK/settings/DeviceUpdateInfo.h"
#include "WQSDK/settings/IPConfigInfo.h"
#include "WQSDK/settings/NetworkInfo.h"
#include "WQSDK/settings/RecordInfo.h"
#include "WQSDK/settings/VersionInfo.h"
#include "WQSDK/settings/WifiInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DeviceConfigHellper {
public:
    DeviceConfigHellper() = delete;

    using Device = std::shared_ptr<WQDevice>;

    static std::shared_ptr<AccountInfo> GetAccountInfo(const Device &device);
    static int32_t SetAcountInfo(const Device &device, const std::shared_ptr<AccountInfo> &account);
    static std::shared_ptr<RecordInfo> GetRecordInfo(const Device &device);
    static int32_t SetRecordInfo(const Device &device, const std::shared_ptr<RecordInfo> &account);
    static int32_t StartFormatSDCard(const Device &device);
    static std::shared_ptr<VersionInfo> GetVersionInfo(const Device &device);
    static std::shared_ptr<DeviceUpdateInfo> GetDeviceUpdateInfo(const Device &device);
    static int32_t StartDeviceUpdate(const Device &device);
    static std::shared_ptr<DateTimeInfo> GetDateTimeInfo(const Device &device);
    static int32_t SetDateTimeInfo(const Device &device, const std::shared_ptr<DateTimeInfo> &account);
    static std::shared_ptr<AlarmPromptInfo> GetAlarmPromptInfo(const Device &device);
    static int32_t SetAlarmPromptInfo(const Device &device, const std::shared_ptr<AlarmPromptInfo> &account);
    static int32_t SetOneKeyAlarm(const Device &device, bool isAlarm);
    static std::shared_ptr<NetworkInfo> GetNetworkInfo(const Device &device);
    static int32_t SetNetworkInfo(const Device &device, const std::shared_ptr<NetworkInfo> &account);
    static std::shared_ptr<IPConfigInfo> GetIPConfigInfo(const Device &device);
    static int32_t SetIPConfigInfo(const Device &device, const std::shared_ptr<IPConfigInfo> &info);
    static std::optional<std::vector<WifiInfo>> GetDeviceVisibleWifiList(const Device &device);

    // The device's reason word (1011 no such user, 1012 wrong password,
    // 1014 bad time format, ...) behind the refusal of the last read or
    // write made on the calling thread; 0 when it was not refused by the
    // device. The result codes fold reasons together (-259 stands for 1012
    // as for any unnamed reason); the reads put this value in their
    // record's nReason, a write's caller reads it right after the write.
    static int32_t lastRefusalReason();

    // Cancels the account, recording, version, date-and-time, alarm and
    // network services, in this order.
    static void cancelConfig();
};
