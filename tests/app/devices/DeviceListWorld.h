// The simulated peers the device list's workers talk to, on loopback: a
// relay online-check server on 127.0.0.2 that knows the cameras, a dispatch
// server, and a camera's LAN search answerer on 127.0.0.1 (the search
// question goes there instead of a broadcast, the answers to a free port).
// The SDK's settings and waits are pointed at them and put back by the
// destructor. Shared by the device-list and tab-screen tests; test thread.
#pragma once

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/DispatchServer.h"
#include "sim/LanSearchResponder.h"
#include "sim/RelayServer.h"
#include "sim/TcpServer.h"
#include "sim/UdpServer.h"
#include "tests/support/DemoSettings.h"
#include "tests/support/SimulatedRoads.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace listtest {

const char *const kRelayAddress = "127.0.0.2";

using wqtest::freeUdpPort;

inline sim::CameraData camera(int32_t id, bool online, bool updateAvailable)
{
    sim::CameraData c;
    c.deviceId = id;
    c.name = "Camera " + std::to_string(id);
    c.password = "sim-" + std::to_string(id);
    c.online = online;
    c.firmware.updateAvailable = updateAvailable;
    return c;
}

// A camera that answers logins on 127.0.0.1.
struct LoginCamera {
    explicit LoginCamera(sim::CameraData data)
        : model(std::make_shared<sim::CameraModel>(std::move(data))), login(model), server(login.handler(), "camera")
    {
        std::string why;
        EXPECT_TRUE(server.start("127.0.0.1", 0, &why)) << why;
    }
    ~LoginCamera() { server.stop(); }
    std::shared_ptr<sim::CameraModel> model;
    sim::CameraLogin login;
    sim::TcpServer server;
};

class DeviceListWorld {
public:
    DeviceListWorld()
        : front(std::make_shared<sim::CameraModel>(camera(10001, true, false)))
        , recorder(std::make_shared<sim::CameraModel>(camera(10003, false, true)))
        , relay([this](int32_t id) -> std::optional<sim::RelayRoute> {
            for (const auto &c : { front, recorder })
                if (c->deviceId() == id)
                    return sim::RelayRoute { c, "127.0.0.1", 1 };
            return std::nullopt;
        })
        , onlineServer(relay.onlineHandler(), "relay-online")
        , dispatchServer(dispatch.handler(), "dispatch")
    {
        std::string why;
        EXPECT_TRUE(onlineServer.start(kRelayAddress, 0, &why)) << why;
        EXPECT_TRUE(dispatchServer.start("127.0.0.1", 0, &why)) << why;
        sim::DispatchScript script;
        script.lists.normal = { kRelayAddress };
        script.lists.pano = { kRelayAddress };
        dispatch.setScript(script);

        answerPort = freeUdpPort();
        sim::LanSearchAnswerSpec spec;
        spec.answerPort = answerPort;
        lanServer = std::make_unique<sim::UdpServer>(
            sim::makeLanSearchResponder(spec, front, "127.0.0.1", 5656), "lan-search");
        EXPECT_TRUE(lanServer->start("127.0.0.1", 0, &why)) << why;

        // Logins go to a relay port where nothing listens.
        SdkSettings s = wqtest::simulatedRoadSettings(1, dispatchServer.port());
        s.onlineCheckPort = onlineServer.port();
        s.lanSearchAddress = "127.0.0.1";
        s.lanSearchPort = lanServer->port();
        s.lanAnswerPort = answerPort;
        SdkSettings::set(s);
        wqtest::resolveSimulatedHosts(kRelayAddress);

        using std::chrono::milliseconds;
        LoginTimings t;
        t.connect = milliseconds(1000);
        t.directWritable = t.relayWritable = t.onlineWritable = t.dispatchWritable = milliseconds(1000);
        t.directReadable = t.relayReadable = t.onlineReadable = t.dispatchReadable = milliseconds(500);
        t.directPause = t.relayPause = t.dispatchPause = milliseconds(5);
        LoginTimings::set(t);
        LanSearchTimings lan;
        lan.answerWait = milliseconds(100);
        lan.answerTimeouts = 2;
        lan.bindTries = 1;
        lan.fallbackWait = milliseconds(50);
        lan.fallbackTimeouts = 1;
        LanSearchTimings::set(lan);
    }

    ~DeviceListWorld()
    {
        DeviceScanner::reset();
        onlineServer.stop();
        dispatchServer.stop();
        lanServer->stop();
        SdkSettings::reset();
        LoginTimings::reset();
        LanSearchTimings::reset();
        wqtest::forgetSimulatedHosts();
    }

    // Online checks and LAN search questions received so far.
    size_t onlineChecks() const { return onlineServer.received().count(); }
    size_t lanQuestions() const { return lanServer->received().count(); }

    std::shared_ptr<sim::CameraModel> front; // 10001, online
    std::shared_ptr<sim::CameraModel> recorder; // 10003, offline, a firmware update waiting
    sim::RelayServer relay;
    sim::TcpServer onlineServer;
    sim::DispatchServer dispatch;
    sim::TcpServer dispatchServer;
    std::unique_ptr<sim::UdpServer> lanServer;
    uint16_t answerPort = 0;
};

} // namespace listtest
