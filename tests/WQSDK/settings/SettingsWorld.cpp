// The simulated world of the settings tests (see SettingsWorld.h).
#include "tests/WQSDK/settings/SettingsWorld.h"

#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/settings/SettingsTimings.h"
#include "platform/UserDefaults.h"
#include "sim/Behaviour.h"
#include "sim/RequestRouter.h"
#include "tests/support/SimulatedRoads.h"

#include <gtest/gtest.h>

namespace settingstest {

namespace {

// Both cameras of the world are built from this, so they share an ID and a login but each keeps
// its own state.
sim::CameraData cameraData()
{
    sim::CameraData c;
    c.deviceId = kCameraId;
    c.name = "Settings camera";
    c.user = kUser;
    c.password = kPassword;
    return c;
}

// The server is held by pointer and asked on each lookup, because its port is not known until it
// has started, which is after this is built. The server must outlive the lookup; the camera is
// kept alive by the shared pointer.
sim::RouteLookup toTheCamera(std::shared_ptr<sim::CameraModel> camera, const sim::TcpServer *server)
{
    return [camera, server](int32_t id) -> std::optional<sim::RelayRoute> {
        if (id != camera->deviceId())
            return std::nullopt;
        return sim::RelayRoute { camera, server->address(), server->port() };
    };
}

// Only the listed codes are routed to the handler.
sim::RequestHandler commandsOnly(const sim::RequestHandler &handler, const std::vector<int32_t> &codes)
{
    sim::RequestRouter router;
    router.route(codes, handler);
    return router.handler();
}

} // namespace

// Both structs start from their defaults, so a wait not listed here keeps its normal length.
void useShortTimings()
{
    using std::chrono::milliseconds;
    LoginTimings l;
    l.connect = milliseconds(1000);
    l.dispatchWritable = milliseconds(1000);
    l.dispatchReadable = milliseconds(200);
    l.dispatchPause = milliseconds(5);
    LoginTimings::set(l);
    SettingsTimings s;
    s.oneSecond = milliseconds(400);
    s.twoSeconds = milliseconds(800);
    s.threeSeconds = milliseconds(800);
    s.fiveSeconds = milliseconds(1500);
    s.roadDeadline = milliseconds(8000);
    SettingsTimings::set(s);
}

// This state is global to the process. The constructor and the destructor both call this, so a
// world neither inherits settings from an earlier test nor leaves its own behind.
void resetSdkState()
{
    SdkSettings::reset();
    LoginTimings::reset();
    SettingsTimings::reset();
    GlobleVar::reset();
    AppVars::reset();
    FunctionTools::clearDomainCache();
    platform::UserDefaults::standard().remove("zone_index");
    wqtest::forgetSimulatedHosts();
}

// Later members are built from earlier ones, such as the handlers from the camera. C++ initialises
// them in the order of their declaration, so the header must keep this order.
SettingsWorld::SettingsWorld()
    : camera(std::make_shared<sim::CameraModel>(cameraData()))
    , commands(camera)
    , cameraLogin(camera)
    , cameraServer(
          cameraLogin.handler(commandsOnly(commands.requestHandler(), sim::CameraCommands::familyCodes())),
          "camera")
    , relayCommands(toTheCamera(camera, &cameraServer))
    , relay(toTheCamera(camera, &cameraServer))
    , relayServer(
          relay.loginHandler(commandsOnly(relayCommands.requestHandler(), sim::RelayCommands::codes())),
          "relay")
    , dispatchServer(dispatch.handler(), "dispatch")
    , quiet({}, "quiet")
    , lanCamera(std::make_shared<sim::CameraModel>(cameraData()))
    , lanCommands(lanCamera)
    , lanLogin(lanCamera)
    , lanServer(
          lanLogin.handler(commandsOnly(lanCommands.requestHandler(), sim::CameraCommands::familyCodes())),
          "camera at a stale address")
{
    resetSdkState();
    std::string why;
    // Port 0 lets the system choose a free port. EXPECT is used because ASSERT can't be used in a
    // constructor.
    EXPECT_TRUE(cameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(dispatchServer.start("127.0.0.1", 0, &why)) << why;

    sim::DispatchScript script;
    script.lists.normal = { kRelayAddress };
    script.lists.pano = { kRelayAddress };
    dispatch.setScript(script);

    // The settings need the real ports, so this follows the starts. It also has to follow
    // resetSdkState(), which would wipe it.
    SdkSettings::set(wqtest::simulatedRoadSettings(relayServer.port(), dispatchServer.port()));
    wqtest::resolveSimulatedHosts(kRelayAddress);

    useShortTimings();
    GlobleVar::setshowingDeviceList({ kCameraId });
    GlobleVar::setDispaIPusername("tester@example.org");
}

SettingsWorld::~SettingsWorld()
{
    // The servers stop before the global state is reset and the members go away, so none is still
    // serving requests by then.
    cameraServer.stop();
    relayServer.stop();
    dispatchServer.stop();
    quiet.stop();
    lanServer.stop();
    resetSdkState();
}

// Each call makes a new object, so a test can change its login or address without touching other
// devices.
std::shared_ptr<WQDevice> SettingsWorld::device() const
{
    auto d = std::make_shared<WQDevice>();
    d->setDevID(kCameraId);
    d->strName = "Hall";
    d->strServer = cameraServer.address();
    d->nPort = cameraServer.port();
    d->strUsername = kUser;
    d->strPassword = kPassword;
    return d;
}

std::shared_ptr<WQDevice> SettingsWorld::relayOnlyDevice() const
{
    auto d = device();
    d->strServer = kNowhere;
    return d;
}

std::shared_ptr<WQDevice> SettingsWorld::quietDirectDevice()
{
    quiet.setBehaviour(sim::Behaviour::silence());
    std::string why;
    // The device keeps the camera's port and changes only its address, so the silent peer has to
    // listen on that same port at another loopback address.
    EXPECT_TRUE(quiet.start("127.0.0.3", cameraServer.port(), &why)) << why;
    auto d = device();
    d->strServer = quiet.address();
    return d;
}

std::shared_ptr<WQDevice> SettingsWorld::staleAddressDevice()
{
    std::string why;
    // This camera answers with the same ID and login but has its own state and command log, so a
    // test can tell which of the two was reached.
    EXPECT_TRUE(lanServer.start("127.0.0.4", cameraServer.port(), &why)) << why;
    auto d = device();
    d->strServer = lanServer.address();
    return d;
}

sim::Bytes SettingsWorld::lastCameraRequest() const
{
    // With no requests the result is empty; the check also keeps n - 1 from wrapping around at
    // zero.
    const size_t n = cameraServer.received().count();
    return n ? cameraServer.received().bytes(n - 1) : sim::Bytes {};
}

sim::Bytes SettingsWorld::lastRelayRequest() const
{
    const size_t n = relayServer.received().count();
    return n ? relayServer.received().bytes(n - 1) : sim::Bytes {};
}

} // namespace settingstest
