// A small simulated world for the login, relay and dispatch tests: one camera
// (login peer on 127.0.0.1), a relay on 127.0.0.2 with its online-check port,
// and a dispatch server, with the SDK's settings pointed at them and the
// login waits shortened. Every relay host name resolves to 127.0.0.2 through
// the process's own host table; the fallback addresses are loopback
// addresses where nothing listens, so a fallback connect is refused at once.
//
// Made on the test's thread; the peers run on their own threads. The
// destructor puts the settings, globals and user defaults back.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/DispatchServer.h"
#include "sim/RelayServer.h"
#include "sim/TcpServer.h"

#include <memory>
#include <string>
#include <vector>

namespace logintest {

constexpr int32_t kCameraId = 10001;
const char *const kUser = "admin";
const char *const kPassword = "sim-secret";
const char *const kRelayAddress = "127.0.0.2";

sim::CameraData cameraData(int32_t id = kCameraId);

// The shortened waits every test of this folder uses.
void useShortTimings();
// Back to a clean SDK state: settings, timings, globals, zone, language.
void resetSdkState();

class LoginWorld {
public:
    LoginWorld();
    ~LoginWorld();
    LoginWorld(const LoginWorld &) = delete;
    LoginWorld &operator=(const LoginWorld &) = delete;

    // A device entry for the camera, reached directly on its port.
    std::shared_ptr<WQDevice> device(int32_t id = kCameraId) const;

    // Connections each peer accepted so far.
    size_t cameraConnections() const { return cameraServer.received().count(); }
    size_t relayConnections() const { return relayServer.received().count(); }
    size_t onlineConnections() const { return onlineServer.received().count(); }
    size_t dispatchConnections() const { return dispatchServer.received().count(); }

    std::shared_ptr<sim::CameraModel> camera;
    sim::CameraLogin cameraLogin;
    sim::TcpServer cameraServer;
    sim::RelayServer relay;
    sim::TcpServer relayServer;
    sim::TcpServer onlineServer;
    sim::DispatchServer dispatch;
    sim::TcpServer dispatchServer;
};

// Makes the string tables say the interface is Chinese ("lanName" = "cn")
// or not, and the first preferred language ("AppleLanguages").
void setLanguage(bool chineseInterface, const std::string &preferred);

} // namespace logintest
