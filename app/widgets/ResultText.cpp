#include "app/widgets/ResultText.h"

#include "WQSDK/ResultCodes.h"

namespace resulttext {

namespace {

struct Row {
    int32_t code; // a device reason word, or an SDK result code
    const char *key;
};

// The device's reason words, also when a device passes one as the result.
constexpr Row kReasons[] = {
    { ResultCode::DeviceBadUser, "noticeNOUser" },
    { ResultCode::DeviceBadPassword, "noticePWDErr" },
    { ResultCode::DeviceNoPrivilege, "noticeNOPRI" },
    { ResultCode::DeviceBadTimeFormat, "noticeTimeFMTErr" },
    { ResultCode::DeviceBadApPassword, "noticeAPPWDFMTErr" },
    { ResultCode::DeviceBadStationPassword, "noticeStationPWDFMTErr" },
    { ResultCode::DeviceBadPasswordFormat, "noticePWDFMTErr" },
    { ResultCode::DeviceError, "noticeDeviceError" },
    { ResultCode::DeviceNoUpdate, "noticeDeviceNOUpdate" },
    { ResultCode::DeviceNoUpdateApMode, "noticeAPCanNotUpdate" },
};

// The SDK's codes, for a result whose reason is not known.
constexpr Row kCodes[] = {
    { ResultCode::RefusedBadUser, "noticeNOUser" }, // reason 1011
    { ResultCode::RefusedOlderLogin, "noticePWDErr" },
    { ResultCode::RefusedDeviceError, "noticeDeviceError" }, // reason 1018
    { ResultCode::TimeFormatFailed, "noticeTimeFMTErr" }, // reason 1014
    { ResultCode::CommandNotSupported, "noticeMsgVersionNoSuport" },
    { ResultCode::RefusedOther, "noticeDeviceRefused" }, // refused for a reason without a code of its own
};

const char *find(const Row *rows, size_t n, int32_t code)
{
    for (size_t i = 0; i < n; ++i)
        if (rows[i].code == code)
            return rows[i].key;
    return nullptr;
}

} // namespace

const char *reasonKey(int32_t code, int32_t reason)
{
    const bool refused = code != ResultCode::LoginSuccess && code != ResultCode::RecordReused
        && code != ResultCode::ConnectFailed;
    if (refused && reason != 0)
        if (const char *key = find(kReasons, std::size(kReasons), reason))
            return key;
    if (const char *key = find(kReasons, std::size(kReasons), code))
        return key;
    if (const char *key = find(kCodes, std::size(kCodes), code))
        return key;
    return noRecordKey();
}

const char *noRecordKey()
{
    return "noticeCNNFail";
}

} // namespace resulttext
