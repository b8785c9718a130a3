// Logins to a device: straight to it (the AES login 1167 -> 1168, the older
// clear-text login 167 -> 168 for devices that do not know the AES one) or
// through a relay server (1167 -> 1168 with the device's relay domain), and
// the relay's online check (172 -> 272). The two getDeviceParam entry points
// choose the road; the others are the single exchanges they use.
//
// Class operations only. Every operation blocks the calling worker thread
// until its exchange ends (bounded by LoginTimings); several may run at once
// on different workers. Each entry point starts a new operation id on
// OperationIds::loginHelper (or takes one its caller began), which ends the
// receive waits of every older login at their next check; an ended login
// still interprets what arrived.
// The logins write only their own new handle, apart from the firmware-update
// status that the AES login and the online check also write into the entry.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/OnlineResult.h"
#include "WQSDK/connect/WQDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LoginHelper {
public:
    LoginHelper() = delete;

    // The AES login when the entry holds a dotted IPv4 address and a port;
    // the older login when the device answers -100; the relay login when
    // neither gave a usable answer. None for no entry or a device ID <= 0.
    // A refusal (1011..1020, -259..-263, -274) is returned at once; -258
    // reaches the caller as -257.
    static std::shared_ptr<LoginHandle> getDeviceParam(const std::shared_ptr<WQDevice> &device);
    // The same under an operation id the caller began on
    // OperationIds::loginHelper, when the login is asked for (a tap) rather
    // than when its worker starts: of several asked in a row the last one
    // asked stays current, whichever worker starts first.
    static std::shared_ptr<LoginHandle> getDeviceParam(const std::shared_ptr<WQDevice> &device, uint32_t opID);
    // Only through the given relay host and port (entries of add type 13).
    // None for no entry.
    static std::shared_ptr<LoginHandle> getDeviceParam(
        const std::shared_ptr<WQDevice> &device, const std::optional<std::string> &mrserver, int32_t mrport);

    // The single exchanges; never none for an entry (none only without one).
    static std::shared_ptr<LoginHandle> getLoginHandleFromDevice_ex(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<LoginHandle> getLoginHandleFromDevice(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    // Through the relay host and port when given (port >= 1), else through
    // the relay chosen for the device ID (FunctionTools relay connect).
    static std::shared_ptr<LoginHandle> getLoginHandleFromMRServer(const std::shared_ptr<WQDevice> &device,
        const std::optional<std::string> &mrServer, int32_t mrPort, uint32_t opID);

    // The relay's online check. nResult 256 with the relay's state, or -257
    // and nOnlineStat -1 when no answer about this device came (an answer
    // that names another device counts as none). Not cancellable.
    static std::shared_ptr<OnlineResult> getDeviceOnlineStat(const std::shared_ptr<WQDevice> &device);

    // Wire sizes.
    static constexpr size_t kRequestBuffer = 520; // login request buffer (direct logins send 256 of it)
    static constexpr size_t kDirectRequestSent = 256;
    static constexpr size_t kReplyBuffer = 520; // login replies are read up to this
    static constexpr size_t kPasswordField = 112; // the doubly encrypted password's slot
    static constexpr size_t kUserSlotAes = 32; // user name slot of the AES and relay requests
    static constexpr size_t kUserSlotOlder = 50; // user name and password slots of the older request
    static constexpr size_t kOnlineRequestSent = 64;
    static constexpr size_t kOnlineReplySize = 16;
};
