// A small simulated world for the settings tests: one camera on 127.0.0.1
// whose port answers the command family (and logins), a relay on 127.0.0.2
// that forwards commands to it in the plain and the envelope form, and a
// dispatch server that names the relay. The SDK's settings point at them,
// every wait is shortened, and relay host names resolve to 127.0.0.2 through
// the process's own host table.
//
// Made on the test's thread; the peers run on their own threads. The
// destructor stops them and puts the SDK's settings, timings and globals back.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "sim/CameraCommands.h"
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/DispatchServer.h"
#include "sim/RelayCommands.h"
#include "sim/RelayServer.h"
#include "sim/TcpServer.h"

#include <memory>
#include <string>

namespace settingstest {

constexpr int32_t kCameraId = 10001;
const char *const kUser = "admin";
const char *const kPassword = "sim-secret";
const char *const kRelayAddress = "127.0.0.2";
// A loopback address where nothing listens: the direct road is refused at once.
const char *const kNowhere = "127.0.0.9";

// The shortened waits of this folder (a few hundred milliseconds each).
void useShortTimings();
void resetSdkState();

class SettingsWorld {
public:
    SettingsWorld();
    ~SettingsWorld();
    SettingsWorld(const SettingsWorld &) = delete;
    SettingsWorld &operator=(const SettingsWorld &) = delete;

    // The camera's entry, reached directly on its port.
    std::shared_ptr<WQDevice> device() const;
    // The same camera whose direct address answers nothing: only the relay reaches it.
    std::shared_ptr<WQDevice> relayOnlyDevice() const;
    // The same camera whose direct address (127.0.0.3, the camera's port)
    // takes every request and never answers; the relay reaches the camera.
    // quiet counts what that address received.
    std::shared_ptr<WQDevice> quietDirectDevice();
    // The camera's entry with a stale direct address (127.0.0.4, the
    // camera's port), where another camera of the same ID answers: lanCamera,
    // with its own settings and scripts. The relay reaches `camera`.
    std::shared_ptr<WQDevice> staleAddressDevice();

    size_t cameraConnections() const { return cameraServer.received().count(); }
    size_t relayConnections() const { return relayServer.received().count(); }
    size_t dispatchConnections() const { return dispatchServer.received().count(); }
    // What the newest connection of each peer received.
    sim::Bytes lastCameraRequest() const;
    sim::Bytes lastRelayRequest() const;

    std::shared_ptr<sim::CameraModel> camera;
    sim::CameraCommands commands;
    sim::CameraLogin cameraLogin;
    sim::TcpServer cameraServer;
    sim::RelayCommands relayCommands;
    sim::RelayServer relay;
    sim::TcpServer relayServer;
    sim::DispatchServer dispatch;
    sim::TcpServer dispatchServer;
    sim::TcpServer quiet;
    std::shared_ptr<sim::CameraModel> lanCamera;
    sim::CameraCommands lanCommands;
    sim::CameraLogin lanLogin;
    sim::TcpServer lanServer;
};

} // namespace settingstest
