// The simulated peers of the cloud TCP exchanges: a camera on 127.0.0.1
// answering the device token and service activation commands, a relay on
// 127.0.0.2 that forwards them to a second camera of the same ID (so that a
// test can tell the two roads' answers apart), a dispatch server naming the
// relay, and a cloud file server the client settings point at. Every wait
// of the exchanges is shortened.
//
// Made on the test's thread; the destructor stops the peers and puts the
// SDK's and the shell's settings back.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"
#include "sim/CameraCloudCommands.h"
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/CloudFileServer.h"
#include "sim/DispatchServer.h"
#include "sim/RelayCommands.h"
#include "sim/RelayServer.h"
#include "sim/TcpServer.h"

#include <memory>
#include <string>

namespace cloudtest {

constexpr int32_t kDeviceId = 10001;
constexpr int32_t kUserId = 900001;
constexpr int32_t kServiceId = 7001;
const char *const kDeviceUser = "admin";
const char *const kDevicePassword = "sim-secret-pw";
const char *const kAccessToken = "tok-900001-5eed-cafe";

class CloudExchangeWorld {
public:
    CloudExchangeWorld();
    ~CloudExchangeWorld();
    CloudExchangeWorld(const CloudExchangeWorld &) = delete;
    CloudExchangeWorld &operator=(const CloudExchangeWorld &) = delete;

    // The camera reached on its own address and port.
    WQDevice device() const;
    // The same camera whose own address refuses: only the relay reaches it.
    WQDevice relayOnlyDevice() const;
    CLDUser user() const;
    CLDService service() const;

    // Connections each peer took, and the bytes of the newest one.
    static size_t connections(const sim::TcpServer &server) { return server.received().count(); }
    static sim::Bytes lastBytes(const sim::TcpServer &server);

    std::shared_ptr<sim::CameraModel> camera;
    sim::CameraCloudCommands commands;
    sim::TcpServer cameraServer;
    // The camera as the relay reaches it.
    std::shared_ptr<sim::CameraModel> relayCamera;
    sim::CameraCloudCommands relayCommandsOfCamera;
    sim::TcpServer relayCameraServer;
    sim::RelayCommands relayCommands;
    sim::RelayServer relay;
    sim::TcpServer relayServer;
    sim::DispatchServer dispatch;
    sim::TcpServer dispatchServer;
    sim::CloudFileServer files;
    sim::TcpServer fileServer;
};

} // namespace cloudtest
