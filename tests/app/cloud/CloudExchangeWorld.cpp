// The simulated peers of the cloud TCP exchanges (see CloudExchangeWorld.h).
#include "CloudExchangeWorld.h"

#include "app/settings/ClientSettings.h"

#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/UserDefaults.h"
#include "sim/RequestRouter.h"
#include "tests/support/SimulatedRoads.h"

#include <gtest/gtest.h>

namespace cloudtest {

namespace {

using namespace std::chrono_literals;

// The relay has a loopback address of its own, so an address alone tells the relay's road from the
// camera's on 127.0.0.1. The dispatch lists and the simulated host names below both lead here.
const char *const kRelayAddress = "127.0.0.2";
const char *const kNowhere = "127.0.0.9"; // nothing listens: a connect is refused at once

// Returns a new model at each call. The world makes two with the same ID and password, so a login
// valid for one is valid for the other, yet a change to one model does not show in the other.
std::shared_ptr<sim::CameraModel> makeCamera()
{
    sim::CameraData c;
    c.deviceId = kDeviceId;
    c.name = "Cloud camera";
    c.user = kDeviceUser;
    c.password = kDevicePassword;
    return std::make_shared<sim::CameraModel>(c);
}

// Puts the login in front of the router, so a cloud command reaches its handler through the
// login's handler and not straight from the socket.
sim::TcpServer::Handler cameraPort(const std::shared_ptr<sim::CameraModel> &camera,
    const sim::CameraCloudCommands &commands)
{
    sim::RequestRouter router;
    router.route(sim::CameraCloudCommands::codes(), commands.requestHandler());
    return sim::CameraLogin(camera).handler(router.handler());
}

// Keeps a plain pointer to the server and asks for its address and port at lookup time. That
// matters because the lookup is made in the initialiser list, before the server has started and
// has a port. The server must outlive the lookup. ID 10001 gives a route, 10002 gives nullopt.
sim::RouteLookup toCamera(std::shared_ptr<sim::CameraModel> camera, const sim::TcpServer *server)
{
    return [camera, server](int32_t id) -> std::optional<sim::RelayRoute> {
        if (id != camera->deviceId())
            return std::nullopt;
        return sim::RelayRoute { camera, server->address(), server->port() };
    };
}

// Routes a single code, the envelope write, to the relay's commands, behind the relay's own login.
sim::TcpServer::Handler relayPort(const sim::RelayServer &relay, const sim::RelayCommands &commands)
{
    sim::RequestRouter router;
    router.route(sim::RelayCommands::kEnvelopeWrite, commands.requestHandler());
    return relay.loginHandler(router.handler());
}

// Runs at both ends of a world's life, since these settings are global to the process and would
// carry over from one test to the next.
void resetSdk()
{
    SdkSettings::reset();
    LoginTimings::reset();
    GlobleVar::reset();
    AppVars::reset();
    FunctionTools::clearDomainCache();
    // This value sits in the user defaults, which the resets above are not handed, so it is
    // removed by name.
    platform::UserDefaults::standard().remove("zone_index");
    wqtest::forgetSimulatedHosts();
    CloudExchangeTimings::reset();
}

} // namespace

// Members are built in the order the header declares them, whatever this list says: each model
// before its commands, those before their server, and the relayed camera's server before the two
// lookups that point at it. Keep that order when adding a peer.
CloudExchangeWorld::CloudExchangeWorld()
    : camera(makeCamera())
    , commands(camera)
    , cameraServer(cameraPort(camera, commands), "camera")
    , relayCamera(makeCamera())
    , relayCommandsOfCamera(relayCamera)
    , relayCameraServer(cameraPort(relayCamera, relayCommandsOfCamera), "relayed camera")
    , relayCommands(toCamera(relayCamera, &relayCameraServer))
    , relay(toCamera(relayCamera, &relayCameraServer))
    , relayServer(relayPort(relay, relayCommands), "relay")
    , dispatchServer(dispatch.handler(), "dispatch")
    , files(std::string())
    , fileServer(files.handler(), "cloud files")
{
    // Must come first, as it would wipe the settings made further down.
    resetSdk();
    std::string why;
    // Port 0 asks the system for a free port, so the code below reads port() after these starts.
    EXPECT_TRUE(cameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayCameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayServer.start(kRelayAddress, 0, &why)) << why;
    EXPECT_TRUE(dispatchServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(fileServer.start("127.0.0.1", 0, &why)) << why;

    sim::DispatchScript script;
    script.lists.normal = { kRelayAddress };
    script.lists.pano = { kRelayAddress };
    dispatch.setScript(script);
    SdkSettings::set(wqtest::simulatedRoadSettings(relayServer.port(), dispatchServer.port()));
    wqtest::resolveSimulatedHosts(kRelayAddress);
    // Set after the reset above, which clears the same globals.
    GlobleVar::setshowingDeviceList({ kDeviceId });
    GlobleVar::setDispaIPusername("tester@example.org");
    LoginTimings l;
    l.connect = 1000ms;
    l.dispatchWritable = 1000ms;
    l.dispatchReadable = 300ms;
    l.dispatchPause = 5ms;
    LoginTimings::set(l);

    // A few hundred milliseconds a wait: long enough for any answer on a
    // busy machine, short enough that a silent peer costs seconds.
    CloudExchangeTimings t;
    t.directWrite = t.relayWrite = t.fileListWrite = 1000ms;
    t.directReadWait = t.relayReadWait = 300ms;
    t.shortReplyPause = 20ms;
    t.fileHeaderWait = 600ms;
    t.fileRecordWait = 600ms;
    t.keepAlivePause = 10ms;
    CloudExchangeTimings::set(t);

    // The token, the user and the device's owner registered here match what user() and device()
    // hand out, which is why an unchanged request is accepted.
    files.addToken(kAccessToken, kUserId);
    files.setOwner(kDeviceId, kUserId);
    ShellConfig config = ShellConfig::current();
    config.cloudFileServer = fileServer.address();
    config.cloudFilePort = fileServer.port();
    ShellConfig::set(config);
}

// Stops the peers while the models and commands their handlers use still exist, and resets the
// settings after that.
CloudExchangeWorld::~CloudExchangeWorld()
{
    cameraServer.stop();
    relayCameraServer.stop();
    relayServer.stop();
    dispatchServer.stop();
    fileServer.stop();
    ShellConfig::set({});
    resetSdk();
}

WQDevice CloudExchangeWorld::device() const
{
    WQDevice d;
    d.setDevID(kDeviceId);
    d.strServer = cameraServer.address();
    d.nPort = cameraServer.port();
    d.strUsername = kDeviceUser;
    d.strPassword = kDevicePassword;
    return d;
}

WQDevice CloudExchangeWorld::relayOnlyDevice() const
{
    // The ID stays 10001, which is what the relay's lookup matches, so the fallback road still
    // finds a camera.
    WQDevice d = device();
    d.strServer = kNowhere;
    return d;
}

CLDUser CloudExchangeWorld::user() const
{
    CLDUser u;
    u.userID = kUserId;
    u.accessToken = kAccessToken;
    return u;
}

CLDService CloudExchangeWorld::service() const
{
    CLDService s;
    s.serviceID = kServiceId;
    return s;
}

sim::Bytes CloudExchangeWorld::lastBytes(const sim::TcpServer &server)
{
    // With no connection yet, n - 1 would wrap round to a huge index, hence the empty answer.
    const size_t n = server.received().count();
    return n ? server.received().bytes(n - 1) : sim::Bytes {};
}

} // namespace cloudtest
