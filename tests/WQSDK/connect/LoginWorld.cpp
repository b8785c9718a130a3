// The simulated world of the login tests (see LoginWorld.h).
#include "tests/WQSDK/connect/LoginWorld.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/UserDefaults.h"
#include "tests/support/SimulatedRoads.h"

#include <QString>

#include <gtest/gtest.h>

namespace logintest {

namespace {

// The lookup ignores the device id, so a relay login for any id lands on the one camera. Address
// and port are read at each lookup, not when the lambda is made, because the relay is built before
// the camera's server has started. The server is held by plain pointer and must outlive the relay.
sim::RouteLookup anyDeviceIsTheCamera(std::shared_ptr<sim::CameraModel> camera, const sim::TcpServer *server)
{
    return [camera, server](int32_t) -> std::optional<sim::RelayRoute> {
        return sim::RelayRoute { camera, server->address(), server->port() };
    };
}

} // namespace

// The relay login tests read these values back from the handle, for instance 4 channels, radius
// 460, 8 presets and update status 2. A change here has to be made in their expectations too.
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
    // The read waits bound how long a silent peer holds up a test. They must stay well below the
    // 3000 ms delay with which the online check test plays a late answer.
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
    wqtest::forgetSimulatedHosts();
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
    // Settings and globals outlive a single test, so the world first drops whatever an earlier one
    // left behind.
    resetSdkState();
    std::string why;
    // Port 0 lets the system pick a free port, so the settings below can be filled in only after
    // the servers have started. A constructor cannot use the ASSERT macros, hence EXPECT.
    EXPECT_TRUE(cameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(onlineServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(dispatchServer.start("127.0.0.1", 0, &why)) << why;

    // Both lists name the same relay, so ordinary and panorama cameras end up at one peer unless a
    // test sets its own script.
    sim::DispatchScript script;
    script.lists.normal = { kRelayAddress };
    script.lists.pano = { kRelayAddress };
    dispatch.setScript(script);

    SdkSettings s = wqtest::simulatedRoadSettings(relayServer.port(), dispatchServer.port());
    s.onlineCheckPort = onlineServer.port();
    SdkSettings::set(s);
    wqtest::resolveSimulatedHosts(kRelayAddress);

    useShortTimings();
    setLanguage(false, "en-GB");
    GlobleVar::setshowingDeviceList({ kCameraId });
    GlobleVar::setDispaIPusername("tester@example.org");
}

LoginWorld::~LoginWorld()
{
    // The peers stop while the camera, relay and dispatch objects behind their handlers still
    // exist.
    cameraServer.stop();
    relayServer.stop();
    onlineServer.stop();
    dispatchServer.stop();
    resetSdkState();
}

// The id changes only the entry: address, port and account remain those of the one camera,
// whatever id is asked for.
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
