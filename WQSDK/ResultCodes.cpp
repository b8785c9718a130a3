// Code-to-key table of the SDK's result codes; see ResultCodes.h.
#include "WQSDK/ResultCodes.h"

// Walks a constant table from the top and returns the key of the first row whose code matches;
// -257, for example, stops at the fifth row and gives "resultConnectFailed". A code without a row
// falls through to "resultUnknown", so a caller gets a usable key for any integer. No state
// changes between calls, and each call returns a string of its own.
std::string resultKey(int32_t code)
{
    // The key points at a string literal, which lives as long as the program; the return statement
    // copies it into the std::string.
    struct Row {
        int32_t code;
        const char *key;
    };
    // Each constant of the header has one row here. The compiler does not tie the two together: a
    // new constant without a row shows up as "resultUnknown". The codes are all different, so the
    // order of the rows does not affect the answer.
    static constexpr Row rows[] = {
        { ResultCode::LoginSuccess, "resultLoginSuccess" },
        { ResultCode::SearchBrokeOff, "resultSearchBrokeOff" },
        { ResultCode::RecordReused, "resultRecordReused" },
        { ResultCode::DeviceOK, "resultDeviceOK" },
        { ResultCode::ConnectFailed, "resultConnectFailed" },
        { ResultCode::NoValidReply, "resultNoValidReply" },
        { ResultCode::CommandUnknown, "resultCommandUnknown" },
        { ResultCode::DeviceBadUser, "resultDeviceBadUser" },
        { ResultCode::DeviceBadPassword, "resultDeviceBadPassword" },
        { ResultCode::DeviceNoPrivilege, "resultDeviceNoPrivilege" },
        { ResultCode::DeviceBadTimeFormat, "resultDeviceBadTimeFormat" },
        { ResultCode::DeviceBadApPassword, "resultDeviceBadApPassword" },
        { ResultCode::DeviceBadStationPassword, "resultDeviceBadStationPassword" },
        { ResultCode::DeviceBadPasswordFormat, "resultDeviceBadPasswordFormat" },
        { ResultCode::DeviceError, "resultDeviceError" },
        { ResultCode::DeviceNoUpdate, "resultDeviceNoUpdate" },
        { ResultCode::DeviceNoUpdateApMode, "resultDeviceNoUpdateApMode" },
        { ResultCode::RefusedOther, "resultRefusedOther" },
        { ResultCode::RefusedBadUser, "resultRefusedBadUser" },
        { ResultCode::RefusedOlderLogin, "resultRefusedOlderLogin" },
        { ResultCode::RelayRefused, "resultRelayRefused" },
        { ResultCode::RefusedDeviceError, "resultRefusedDeviceError" },
        { ResultCode::BadArgument, "resultBadArgument" },
        { ResultCode::TimeFormatFailed, "resultTimeFormatFailed" },
        { ResultCode::CommandNotSupported, "resultCommandNotSupported" },
        { ResultCode::StreamNotOpened, "resultStreamNotOpened" },
        { ResultCode::StreamEnded, "resultStreamEnded" },
        { ResultCode::LinkConnecting, "resultLinkConnecting" },
        { ResultCode::LinkLost, "resultLinkLost" },
        { ResultCode::SmartLinkBadConfigId, "resultSmartLinkBadConfigId" },
        { ResultCode::SmartLinkShortPassword, "resultSmartLinkShortPassword" },
        { ResultCode::SmartLinkStopped, "resultSmartLinkStopped" },
    };
    for (const Row &row : rows) {
        if (row.code == code)
            return row.key;
    }
    // Reached by 0, for instance, or by the -256 of a cancelled picture exchange, neither of which
    // has a row.
    return "resultUnknown";
}
