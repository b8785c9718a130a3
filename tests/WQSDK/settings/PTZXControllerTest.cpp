// The PTZ preset service against the simulated camera, directly and through
// the simulated relay: a stored preset is 256, a refusal or silence -257, bad
// arguments -274 without any traffic, and a relay-mode handle never goes
// straight to the device.
#include "WQSDK/settings/PTZXController.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include "SettingsWorld.h"
#include "sim/Behaviour.h"

#include <gtest/gtest.h>

using namespace settingstest;
using namespace std::chrono_literals;

namespace {

// A SettingsWorld whose waits are cut to fractions of a second, so that the cases which run into a
// time limit end soon. PTZXTimings belongs to the process and not to this object. The destructor
// therefore puts the defaults back, or later tests would run with these values.
struct PresetWorld : SettingsWorld {
    PresetWorld()
    {
        useShortTimings();
        PTZXTimings t;
        t.writeWait = 500ms;
        t.readWait = 300ms;
        t.emptyPause = 10ms;
        PTZXTimings::set(t);
    }
    ~PresetWorld() { PTZXTimings::reset(); }

    // Fills the handle from the device entry without any login. Both addresses are set whatever
    // the mode, so the flag isMRMode alone decides the road, and a test can tell a wrong choice
    // from a missing address.
    LoginHandle handle(bool relayMode) const
    {
        const std::shared_ptr<WQDevice> d = device();
        LoginHandle h;
        h.isMRMode = relayMode;
        h.strIP = d->strServer;
        h.nPort = d->nPort;
        h.strUsername = textOf(d->strUsername);
        h.strPassword = textOf(d->strPassword);
        h.strDomain = d->strDomain;
        h.nDevID = d->nDevID;
        h.strMRServer = kRelayAddress;
        h.nMRPort = relayServer.port();
        return h;
    }

    // Reads how often the camera has stored a preset; the count is kept under the number's decimal
    // text. A preset never stored has no key and gives 0. Both contains checks come first so that
    // a missing key is never indexed.
    int presetCount(int32_t number) const
    {
        const sim::CameraData c = camera->snapshot();
        const std::string key = std::to_string(number);
        return c.settings.contains("presets") && c.settings["presets"].contains(key)
            ? c.settings["presets"][key].get<int>()
            : 0;
    }
};

} // namespace

TEST(PTZXController, StoresAndCallsPresetsOnBothRoutes)
{
    PresetWorld w;
    for (const bool relay : {false, true}) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        const LoginHandle h = w.handle(relay);
        // One world serves both passes, so the relay's connections are counted from here and not
        // from zero.
        const size_t relayBefore = w.relayConnections();
        // The two passes share one camera and need different numbers: with the same one, the
        // second store would raise the count to 2 and the check for 1 would fail.
        const int32_t preset = relay ? 7 : 0; // preset 0 is a preset like any other
        EXPECT_EQ(PTZXController::setPTZXPoint(&h, preset, PTZXController::kActionStore), PTZXResult::Stored);
        EXPECT_EQ(w.presetCount(preset), 1);
        EXPECT_EQ(PTZXController::setPTZXPoint(&h, preset, PTZXController::kActionCall), PTZXResult::Stored);
        // A preset never stored is refused by the camera.
        EXPECT_EQ(PTZXController::setPTZXPoint(&h, 30, PTZXController::kActionCall), PTZXResult::Failed);
        // Store, call and refused call each open a connection of their own, which makes 3 by
        // relay. The direct pass must leave the relay untouched.
        EXPECT_EQ(w.relayConnections() - relayBefore, relay ? 3u : 0u);

        // The last request is the refused call, so the body must hold the call action and preset
        // 30, not the preset stored above.
        const sim::Bytes q = relay ? w.lastRelayRequest() : w.lastCameraRequest();
        ASSERT_EQ(q.size(), relay ? 256u : 412u);
        // The same three integers follow at different places: action, preset and camera ID lie at
        // 126, 130 and 134 by relay, and at 68, 72 and 76 directly.
        const size_t body = relay ? 126 : 68;
        EXPECT_EQ(wire::getLE32s(q, 0), 129);
        EXPECT_EQ(wire::getLE32s(q, body), PTZXController::kActionCall);
        EXPECT_EQ(wire::getLE32s(q, body + 4), 30);
        EXPECT_EQ(wire::getLE32s(q, body + 8), kCameraId);
        if (relay) {
            EXPECT_EQ(wire::getLE32s(q, 4), 1001);
            EXPECT_EQ(wire::getText(q, 8, 50), textOf(h.strDomain));
        }
    }
}

TEST(PTZXController, RelayModeNeverGoesDirect)
{
    PresetWorld w;
    LoginHandle h = w.handle(true);
    // Makes the direct road tempting: the LAN address is the camera's real one, so a direct
    // request would succeed as well. Only the connection counts below can show which road was
    // taken.
    h.isSameLan = true;
    h.strLanIP = h.strIP;
    const size_t cameraBefore = w.cameraConnections();
    EXPECT_EQ(PTZXController::setPTZXPoint(&h, 3, PTZXController::kActionStore), PTZXResult::Stored);
    EXPECT_EQ(w.relayConnections(), 1u);
    // The camera got exactly one connection: the relay's forwarding.
    EXPECT_EQ(w.cameraConnections() - cameraBefore, 1u);
}

TEST(PTZXController, BadArgumentsSendNothing)
{
    PresetWorld w;
    const LoginHandle h = w.handle(false);
    EXPECT_EQ(PTZXController::setPTZXPoint(&h, -1, PTZXController::kActionStore), PTZXResult::BadArguments);
    // The cast selects the raw-pointer form; the next check passes an empty shared pointer to the
    // other form.
    EXPECT_EQ(PTZXController::setPTZXPoint(static_cast<const LoginHandle *>(nullptr), 1, 102),
              PTZXResult::BadArguments);
    EXPECT_EQ(PTZXController::setPTZXPoint(std::shared_ptr<const LoginHandle>(), 1, 102), PTZXResult::BadArguments);
    // The handle used with preset -1 is good and its camera is listening, so a count of zero shows
    // that the arguments are judged before connecting.
    EXPECT_EQ(w.cameraConnections(), 0u);
    EXPECT_EQ(w.relayConnections(), 0u);
}

TEST(PTZXController, FailuresGiveMinus257)
{
    struct Case {
        const char *name;
        // Runs after the world and the handle are built and spoils one of them. Each case gets a
        // fresh world, so no script or behaviour carries over to the next.
        std::function<void(PresetWorld &, LoginHandle &)> setup;
    };
    const std::vector<Case> cases = {
        {"another status", [](PresetWorld &w, LoginHandle &) {
             sim::CommandScript s;
             // Scripts are keyed by the request's code, the 129 found at byte 0 of the request.
             // Here the status differs from success; the next case alters the reply's code
             // instead.
             s.refuse[129] = 1018;
             w.commands.setScript(s);
         }},
        {"another reply code", [](PresetWorld &w, LoginHandle &) {
             sim::CommandScript s;
             s.replyCode[129] = 228;
             w.commands.setScript(s);
         }},
        {"another device", [](PresetWorld &, LoginHandle &h) { h.nDevID += 1; }},
        {"nothing listens", [](PresetWorld &, LoginHandle &h) { h.strIP = std::string(kNowhere); }},
        {"silent camera", [](PresetWorld &w, LoginHandle &) {
             sim::Behaviour b;
             b.silent = true;
             w.cameraServer.setBehaviour(b);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresetWorld w;
        LoginHandle h = w.handle(false);
        c.setup(w, h);
        EXPECT_EQ(PTZXController::setPTZXPoint(&h, 2, PTZXController::kActionStore), PTZXResult::Failed);
    }
}

TEST(PTZXController, ReplyInPiecesIsJudgedWhole)
{
    PresetWorld w;
    sim::Behaviour b;
    // The first piece, 3 bytes, is shorter than a single 32-bit field, so a reply judged after one
    // read would be incomplete.
    b.splitSizes = {3, 5, 100};
    w.cameraServer.setBehaviour(b);
    const LoginHandle h = w.handle(false);
    EXPECT_EQ(PTZXController::setPTZXPoint(&h, 4, PTZXController::kActionStore), PTZXResult::Stored);
}

TEST(PTZXPicture, StartsEmpty)
{
    const PTZXPicture p;
    EXPECT_EQ(p.nID, -1);
    EXPECT_EQ(p.nDevID, -1);
    EXPECT_EQ(p.nPTZXID, -1);
    EXPECT_EQ(p.imageData, nullptr);
}

// The live player stores the camera's position as a preset through this
// service, with the store action, and hands on its result.
TEST(PTZXController, PlayerStoresAPresetThroughTheService)
{
    PresetWorld w;
    const auto h = std::make_shared<const LoginHandle>(w.handle(false));
    EXPECT_EQ(WQMediaPlayer::setPTZXLocationID(9, h), PTZXResult::Stored);
    EXPECT_EQ(w.presetCount(9), 1);
    // Byte 68 is where the action starts in a direct request.
    EXPECT_EQ(wire::getLE32s(w.lastCameraRequest(), 68), PTZXController::kActionStore);
    EXPECT_EQ(WQMediaPlayer::setPTZXLocationID(9, nullptr), -274);
}
