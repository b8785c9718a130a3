// The live player through the simulated relay: pictures the camera sends
// through the relay are drawn, the relay's link state reaches the overlay on
// the main thread, and a stop issued while a worker waits for the main
// thread ends every worker (the worker's wait gives up once its generation
// has ended instead of holding on).
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include "platform/Dispatch.h"
#include "sim/CameraStream.h"
#include "sim/RelayStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr int32_t kDeviceId = 20031;
const char *const kRelayAddress = "127.0.0.2";

struct RelayWorld {
    RelayWorld()
        : stream(std::make_shared<sim::CameraStream>(clip(), std::vector<sim::StreamPlan>{plan()})),
          cameraServer(sim::CameraStream::handler(stream), "camera-stream"),
          relay(
              [this](int32_t id) -> std::optional<sim::RelayRoute> {
                  if (id != kDeviceId)
                      return std::nullopt;
                  return sim::RelayRoute{nullptr, "127.0.0.1", cameraServer.port()};
              },
              {}, {}),
          relayServer(
              [r = relay](sim::Connection &c) {
                  sim::Bytes head;
                  if (c.readExact(4, head, 2000ms) == sim::ReadStatus::Ok)
                      r.serve(c, head);
              },
              "relay")
    {
        EXPECT_TRUE(cameraServer.start("127.0.0.1", 0));
        EXPECT_TRUE(relayServer.start(kRelayAddress, 0));
        login->isMRMode = true;
        login->strMRServer = kRelayAddress;
        login->nMRPort = relayServer.port();
        login->strDomain = std::to_string(kDeviceId) + ".wq-relay.example";
        login->nPort = 5656;
        login->strUsername = "admin";
        login->strPassword = "pw";
    }
    static std::vector<sim::StreamFrame> clip()
    {
        sim::Bytes video;
        EXPECT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264", &video));
        return sim::h264Frames(video, 25);
    }
    static sim::StreamPlan plan()
    {
        sim::StreamPlan p;
        p.frameGap = 5ms;
        return p;
    }
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer cameraServer;
    sim::RelayStream relay;
    sim::TcpServer relayServer;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
};

// Shorter than the defaults, yet long enough that a machine under heavy
// load does not take a slow fragment for a dead link (each such break costs
// a reconnect and restarts the clip).
void fastRelay(WQMediaPlayer &p)
{
    p.core()->relayTimings.loginWriteWait = 1000ms;
    p.core()->relayTimings.replyWait = 1000ms;
    p.core()->relayTimings.fragmentWait = 1000ms;
    p.core()->relayTimings.packetWait = 1000ms;
    p.core()->streamTimings.reconnectFirst = 20ms;
    p.core()->streamTimings.reconnectMax = 200ms;
}

} // namespace

TEST(PlayerRelay, PicturesThroughTheRelayAreDrawn)
{
    RelayWorld world;
    WQMediaPlayer p;
    fastRelay(p);
    p.resize(320, 240);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
    // Bounded only against a hang: the first picture takes a relay login, a
    // stream login and a decoder start, all slow under ASan on a busy machine.
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.isRenderFresh(); }, 60s))
        << "relay logins " << world.relay.logins().size() << ", stream logins " << world.stream->logins().size();
    EXPECT_FALSE(world.relay.logins().empty());
    // The picture was handed over; it is drawn at the renderer's next paint.
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.renderer()->picturesDrawn() > 0; }, 10s));
    p.StopPlay();
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return p.core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 5s));
}

TEST(PlayerRelay, StopWhileAWorkerWaitsForTheMainThreadEndsEveryWorker)
{
    RelayWorld world;
    WQMediaPlayer p;
    fastRelay(p);
    // A wait far longer than the test: only the generation check ends it early.
    p.core()->mainCallBound = 120s;
    ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
    // The main thread runs no queued block between the start and the stop
    // (which holds it for its 0.1 s pause): a link-state call of the relay
    // worker is left waiting when the stop moves the generation on, and is
    // then withdrawn rather than run late.
    p.StopPlay();
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return p.core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 5s));
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(world.relay.logins().empty());
}
