// The settings facade's forwarding; see DeviceConfigHellper.h.
#include "WQSDK/settings/DeviceConfigHellper.h"

#include "WQSDK/settings/AccountInfoSetting.h"
#include "WQSDK/settings/AlarmConfigSetting.h"
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/settings/DateTimeSetting.h"
#include "WQSDK/settings/DeviceVersionSetting.h"
#include "WQSDK/settings/NetworkSetting.h"
#include "WQSDK/settings/RecordSetting.h"

namespace {

// Puts the device's refusal reason of the exchange that made the record next
// to its result.
template <class Record>
std::shared_ptr<Record> withReason(std::shared_ptr<Record> record)
{
    // The read has already finished on this thread when its record arrives here as the argument,
    // so the last reason still belongs to it. Another exchange in between would replace that
    // reason. A null record is passed on as null.
    if (record)
        record->nReason = CommandExchange::lastRefusalReason();
    return record;
}

} // namespace

int32_t DeviceConfigHellper::lastRefusalReason()
{
    // The value belongs to the calling thread, so asking from another thread does not give the
    // reason of this one's exchange.
    return CommandExchange::lastRefusalReason();
}

std::shared_ptr<AccountInfo> DeviceConfigHellper::GetAccountInfo(const Device &d)
{
    return withReason(AccountInfoSetting::GetAccountInfo(d));
}

int32_t DeviceConfigHellper::SetAcountInfo(const Device &d, const std::shared_ptr<AccountInfo> &a)
{
    // A write returns a bare result code and the facade leaves the record's nReason alone. The
    // caller has to fetch the reason through lastRefusalReason before its next exchange on the
    // same thread.
    return AccountInfoSetting::SetAccountInfo(d, a);
}

std::shared_ptr<RecordInfo> DeviceConfigHellper::GetRecordInfo(const Device &d)
{
    return withReason(RecordSetting::GetRecordInfo(d));
}

int32_t DeviceConfigHellper::SetRecordInfo(const Device &d, const std::shared_ptr<RecordInfo> &a)
{
    return RecordSetting::SetRecordInfo(d, a);
}

int32_t DeviceConfigHellper::StartFormatSDCard(const Device &d)
{
    return RecordSetting::StartSDCardFormat(d);
}

std::shared_ptr<VersionInfo> DeviceConfigHellper::GetVersionInfo(const Device &d)
{
    return withReason(DeviceVersionSetting::GetVersionInfo(d));
}

std::shared_ptr<DeviceUpdateInfo> DeviceConfigHellper::GetDeviceUpdateInfo(const Device &d)
{
    return withReason(DeviceVersionSetting::GetDeviceUpdateInfo(d));
}

int32_t DeviceConfigHellper::StartDeviceUpdate(const Device &d)
{
    return DeviceVersionSetting::StartDeviceUpdate(d);
}

std::shared_ptr<DateTimeInfo> DeviceConfigHellper::GetDateTimeInfo(const Device &d)
{
    // A wrong password comes back as nResult -259 with nReason 1012, which separates it from the
    // other refusals folded into -259. A missing device gives null.
    return withReason(DateTimeSetting::GetDateTimeInfo(d));
}

int32_t DeviceConfigHellper::SetDateTimeInfo(const Device &d, const std::shared_ptr<DateTimeInfo> &a)
{
    // A time text the device rejects returns -275, and lastRefusalReason then gives 1014.
    return DateTimeSetting::SetDateTimeInfo(d, a);
}

std::shared_ptr<AlarmPromptInfo> DeviceConfigHellper::GetAlarmPromptInfo(const Device &d)
{
    return withReason(AlarmConfigSetting::GetAlarmPromptInfo(d));
}

int32_t DeviceConfigHellper::SetAlarmPromptInfo(const Device &d, const std::shared_ptr<AlarmPromptInfo> &a)
{
    return AlarmConfigSetting::SetAlarmPromptInfo(d, a);
}

int32_t DeviceConfigHellper::SetOneKeyAlarm(const Device &d, bool isAlarm)
{
    return AlarmConfigSetting::SetOneKeyAlarm(d, isAlarm);
}

std::shared_ptr<NetworkInfo> DeviceConfigHellper::GetNetworkInfo(const Device &d)
{
    return withReason(NetworkSetting::GetNetworkInfo(d));
}

int32_t DeviceConfigHellper::SetNetworkInfo(const Device &d, const std::shared_ptr<NetworkInfo> &a)
{
    return NetworkSetting::SetNetworkInfo(d, a);
}

std::shared_ptr<IPConfigInfo> DeviceConfigHellper::GetIPConfigInfo(const Device &d)
{
    return withReason(NetworkSetting::GetIPConfigInfo(d));
}

int32_t DeviceConfigHellper::SetIPConfigInfo(const Device &d, const std::shared_ptr<IPConfigInfo> &i)
{
    return NetworkSetting::SetIPConfigInfo(d, i);
}

std::optional<std::vector<WifiInfo>> DeviceConfigHellper::GetDeviceVisibleWifiList(const Device &d)
{
    // The list has no nReason field to fill, so this read does not go through withReason.
    return NetworkSetting::GetDeviceVisibleWifiList(d);
}

void DeviceConfigHellper::cancelConfig()
{
    // Each service is cancelled by its own call, so a settings service added to this facade needs
    // its own line here or its waits go on after a cancel.
    AccountInfoSetting::cancelConfig();
    RecordSetting::cancelConfig();
    DeviceVersionSetting::cancelConfig();
    // Ends date-and-time reads and writes together, since both use the same counter.
    DateTimeSetting::cancelConfig();
    AlarmConfigSetting::cancelConfig();
    NetworkSetting::cancelConfig();
}
