// The simulated world of the login tests (see LoginWorld.h).
#include "tests/WQSDK/connect/LoginWorld.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Net.h"
#include "platform/UserDefaults.h"

#include <QString>

#include <gtest/gtest.h>

namespace logintest {

namespace {

const std::vector<std::string> kRelayHosts { "h1.relay.test", "h2.relay.test", "h3.relay.test",
    "c1.relay.test", "c2.relay.test", "c3.relay.test", "p1.relay.test", "p2.relay.test", "p3.relay.test" };
const char *const kDispatchHost = "dispatch.relay.test";

sim::RouteLookup anyDeviceIsTheCamera(std::shared_ptr<sim::CameraModel> camera, const sim::TcpServer *server)
{
    return [camera, server](int32_t) -> std::optional<sim::RelayRoute> {
        return sim::RelayRoute { camera, server->address(), server->port() };
    };
}

} // namespace

sim::CameraData cameraData(int32_t id)
{
    sim::CameraData c;
    c.deviceId = id;
    c.name = "Test camera";
    c.user = kUser;
    c.password = kPassword;
    c.channels = 4;
    c.deviceType = 3;
    c.cameraType = 1;
    c.fisheyeX = 640;
    c.fisheyeY = 480;
    c.fisheyeRadius = 460;
    c.privileges.ptz = true;
    c.privileges.presets = true;
    c.presetCount = 8;
    c.firmware.updateStatus = 2;
    return c;
}

void useShortTimings()
{
    using std::chrono::milliseconds;
    LoginTimings t;
    t.connect = milliseconds(1000);
    t.directWritable = t.relayWritable = t.onlineWritable = t.dispatchWritable = milliseconds(1000);
    t.directReadable = t.relayReadable = t.onlineReadable = t.dispatchReadable = milliseconds(200);
    t.directPause = t.relayPause = t.dispatchPause = milliseconds(5);
    LoginTimings::set(t);
}

void setLanguage(bool chineseInterface, const std::string &preferred)
{
    FunctionTools::setLocalizer([chineseInterface](const std::string &key) {
        return key == "lanName" && chineseInterface ? QStringLiteral("cn") : QString();
    });
    platform::UserDefaults::standard().setStringList("AppleLanguages", { preferred });
}

void resetSdkState()
{
    SdkSettings::reset();
    LoginTimings::reset();
    GlobleVar::reset();
    FunctionTools::clearDomainCache();
    FunctionTools::setLocalizer({});
    platform::UserDefaults::standard().remove("zone_index");
    platform::UserDefaults::standard().remove("AppleLanguages");
    for (const std::string &host : kRelayHosts)
        platform::net::setHostEntry(host, "");
    platform::net::setHostEntry(kDispatchHost, "");
}

LoginWorld::LoginWorld()
    : camera(std::make_shared<sim::CameraModel>(cameraData()))
    , cameraLogin(camera)
    , cameraServer(cameraLogin.handler(), "camera")
    , relay(anyDeviceIsTheCamera(camera, &cameraServer))
    , relayServer(relay.loginHandler(), "relay")
    , onlineServer(relay.onlineHandler(), "relay-online")
    , dispatchServer(dispatch.handler(), "dispatch")
{
    resetSdkState();
    std::string why;
    EXPECT_TRUE(cameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(onlineServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(dispatchServer.start("127.0.0.1", 0, &why)) << why;

    sim::DispatchScript script;
    script.lists.normal = { kRelayAddress };
    script.lists.pano = { kRelayAddress };
    dispatch.setScript(script);

    SdkSettings s;
    s.relayPort = s.panoRelayPort = relayServer.port();
    s.onlineCheckPort = onlineServer.port();
    s.dispatchHost = kDispatchHost;
    s.dispatchPort = dispatchServer.port();
    s.overseasRelayHosts = { kRelayHosts[0], kRelayHosts[1], kRelayHosts[2] };
    s.chinaRelayHosts = { kRelayHosts[3], kRelayHosts[4], kRelayHosts[5] };
    s.panoRelayHosts = { kRelayHosts[6], kRelayHosts[7], kRelayHosts[8] };
    // Loopback addresses where nothing listens: a connect is refused at once.
    s.chinaFallbacks = { "127.0.0.21", "127.0.0.22", "127.0.0.23" };
    s.overseasFallbacks = { "127.0.0.31", "127.0.0.32" };
    s.panoFallback = "127.0.0.41";
    s.chinaDispatchFallbacks = { "127.0.0.51", "127.0.0.52", "127.0.0.53" };
    s.overseasDispatchFallbacks = { "127.0.0.61", "127.0.0.62", "127.0.0.63" };
    s.overseasDispatchPrefix = "127.0.0.6";
    SdkSettings::set(s);
    for (const std::string &host : kRelayHosts)
        platform::net::setHostEntry(host, kRelayAddress);
    platform::net::setHostEntry(kDispatchHost, "127.0.0.1");

    useShortTimings();
    setLanguage(false, "en-GB");
    GlobleVar::setshowingDeviceList({ kCameraId });
    GlobleVar::setDispaIPusername("tester@example.org");
}

LoginWorld::~LoginWorld()
{
    cameraServer.stop();
    relayServer.stop();
    onlineServer.stop();
    dispatchServer.stop();
    resetSdkState();
}

std::shared_ptr<WQDevice> LoginWorld::device(int32_t id) const
{
    auto d = std::make_shared<WQDevice>();
    d->setDevID(id);
    d->strName = "Porch";
    d->strServer = cameraServer.address();
    d->nPort = cameraServer.port();
    d->strUsername = kUser;
    d->strPassword = kPassword;
    return d;
}

} // namespace logintest
