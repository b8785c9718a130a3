// The SDK's integer result codes, named once. Every result record carries one
// in its nResult field and every blocking SDK call returns one; screens turn
// them into words through resultKey(). The values are fixed: devices, relay
// servers and stored records speak them, so never renumber.
// Header only apart from resultKey(); usable from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ResultCode {

// --- success and accepted states ----------------------------------------
constexpr int32_t LoginSuccess = 256; // a login (or a settings exchange) was accepted
constexpr int32_t SearchBrokeOff = 258; // a recording search ended early after at least one batch
constexpr int32_t RecordReused = 260; // a settings record a configuration screen kept and shows again
constexpr int32_t DeviceOK = 1001; // status word of a device reply that accepted the request

// --- connection and reply failures --------------------------------------
constexpr int32_t ConnectFailed = -257; // device or relay not reachable, or no answer in time
constexpr int32_t NoValidReply = -258; // connected, but nothing usable came back (inside logins only)
constexpr int32_t CommandUnknown = -100; // the device does not know the command (the older login follows)

// --- device errors passed through from the device's reply ---------------
constexpr int32_t DeviceBadUser = 1011; // user name refused
constexpr int32_t DeviceBadPassword = 1012; // password refused
constexpr int32_t DeviceNoPrivilege = 1013; // the user lacks the privilege
constexpr int32_t DeviceBadTimeFormat = 1014; // time text not accepted
constexpr int32_t DeviceBadApPassword = 1015; // access-point password has a bad format
constexpr int32_t DeviceBadStationPassword = 1016; // station (Wi-Fi client) password has a bad format
constexpr int32_t DeviceBadPasswordFormat = 1017; // new device password has a bad format
constexpr int32_t DeviceError = 1018; // general device error
constexpr int32_t DeviceNoUpdate = 1019; // no firmware update available
constexpr int32_t DeviceNoUpdateApMode = 1020; // no update while the device is in access-point mode

// --- refusals of the older logins and failures of the settings services --
constexpr int32_t RefusedOther = -259; // refused for another reason (older login: r = -1)
constexpr int32_t RefusedBadUser = -260; // refused: bad user (older login: r = 0; settings: reason 1011)
constexpr int32_t RefusedOlderLogin = -261; // older login refused (r = 1)
constexpr int32_t RelayRefused = -262; // the relay server refused the login (relay sub-code -11)
constexpr int32_t RefusedDeviceError = -263; // refused with device error 1018 (older login: r = -2)
constexpr int32_t BadArgument = -274; // a missing argument or one outside its range; nothing was sent
constexpr int32_t TimeFormatFailed = -275; // the settings service's time text was not accepted
constexpr int32_t CommandNotSupported = -276; // the device does not support the settings command

// --- player links --------------------------------------------------------
constexpr int32_t StreamNotOpened = -101; // no stream could be opened (no connection or login reply)
constexpr int32_t StreamEnded = 4100; // the stream was opened and later ended or was refused
constexpr int32_t LinkConnecting = 4097; // link state: connecting (reported to ConnStatChange)
constexpr int32_t LinkLost = 4102; // link state: the receive link was lost

// --- smart link ----------------------------------------------------------
constexpr int32_t SmartLinkBadConfigId = -18; // config ID outside 1 to 9
constexpr int32_t SmartLinkShortPassword = -20; // password of 1 to 7 characters
constexpr int32_t SmartLinkStopped = 16; // the sender ran until it was stopped

} // namespace ResultCode

// The localisation key that names a result code for the user: "result" and
// the constant's name ("resultConnectFailed" for -257, ...), or
// "resultUnknown" for a code not listed above. The string tables map these
// keys to words.
std::string resultKey(int32_t code);
