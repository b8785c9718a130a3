// The receive worker's relay link against the simulated relay forwarding the
// simulated camera's stream on loopback: the frames that come out equal the
// camera's in every framing, the picture size marker reaches both frame
// queues, channel 0 is asked for as channel 1, short and refusing replies end
// as they should, a same-LAN failure falls back to the relay, and in 412-byte
// packets an idle marker between fragments restarts the frame.
#include "WQSDK/player/RelayStreamLink.h"
#include "WQSDK/player/StreamControl.h"

#include "WQSDK/ResultCodes.h"
#include "sim/CameraModel.h"
#include "sim/CameraStream.h"
#include "sim/RelayStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sim::StreamFrame;

namespace {

// The same id goes into the login domain and into the relay's route lookup, so a login that
// carries any other id finds no route to the camera.
constexpr int32_t kDeviceId = 20031;
const char *const kRelayAddress = "127.0.0.2";

// Gives each frame its own length and contents, so a lost, swapped or cut frame shows up when the
// payloads are compared. Frame i has payload + 7 * i bytes and byte k is (31 * i + k) mod 256: by
// default frame 2 has 1514 bytes and starts with 62. The bytes are not real H.264; the tests only
// compare them.
std::vector<StreamFrame> syntheticFrames(size_t n, size_t payload = 1500)
{
    std::vector<StreamFrame> frames;
    for (size_t i = 0; i < n; ++i) {
        StreamFrame f;
        f.type = sim::stream_type::H264Key; // every frame may start the decoder
        f.timeStamp = int32_t(i * 40);
        f.payload.resize(payload + i * 7);
        for (size_t k = 0; k < f.payload.size(); ++k)
            f.payload[k] = uint8_t(i * 31 + k);
        frames.push_back(std::move(f));
    }
    return frames;
}

// No wait set here is longer than a second, well inside the 10 s the tests allow for the frames to
// come through.
RelayStreamTimings fastRelayTimings()
{
    RelayStreamTimings t;
    t.loginWriteWait = 1000ms;
    t.replyWait = 1000ms;
    t.startWriteWait = 1000ms;
    t.packetWait = 50ms;
    t.fragmentWait = 50ms;
    t.headerRestWait = 500ms;
    t.packetIdleSleep = 5ms;
    t.fragmentIdleSleep = 5ms;
    return t;
}

// A camera streaming on 127.0.0.1, a relay forwarding it on 127.0.0.2, and a
// receive worker logged in to the relay.
class RelayRig {
public:
    // headerMode goes into the camera's plan and relayPlans to the relay. The default of 6 frames
    // stays far below the 100 that framesQ is created for, so a test can let them all arrive
    // before it takes any out.
    RelayRig(int32_t headerMode, std::vector<sim::RelayStreamPlan> relayPlans = {}, size_t frameCount = 6)
        : frames(syntheticFrames(frameCount)),
          stream(std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan(headerMode)})),
          cameraServer(sim::CameraStream::handler(stream), "camera-stream"),
          relay(
              [this](int32_t id) -> std::optional<sim::RelayRoute> {
                  if (id != kDeviceId)
                      return std::nullopt;
                  // The port is read when the relay asks for the route, not when this lambda is
                  // made: the camera server is only started in the constructor's body.
                  return sim::RelayRoute{nullptr, "127.0.0.1", cameraServer.port()};
              },
              {}, std::move(relayPlans)),
          relayServer(
              [r = relay](sim::Connection &c) {
                  // serve() wants the first four bytes already read. If they do not come within 2
                  // s, the handler returns without serving the connection.
                  sim::Bytes head;
                  if (c.readExact(4, head, 2000ms) == sim::ReadStatus::Ok)
                      r.serve(c, head);
              },
              "relay"),
          framesQ(InitQueueManager(100)), recordingQ(InitQueueManager(4)), audioQ(InitAudioQueue(10))
    {
        // Port 0 lets the system pick a free port, so nMRPort below can only be filled in once the
        // relay server has started.
        EXPECT_TRUE(cameraServer.start("127.0.0.1", 0));
        EXPECT_TRUE(relayServer.start(kRelayAddress, 0));
        generation->m_isPlaying = true;
        // Has to equal startGeneration below. stop() adds one, and the difference tells the worker
        // that its run is over.
        generation->m_nDataGettingID = 1;
        params.login.isMRMode = true;
        params.login.strMRServer = kRelayAddress;
        params.login.nMRPort = relayServer.port();
        params.login.strDomain = std::to_string(kDeviceId) + ".wq-relay.example";
        // No server of the rig uses this port. It only has to turn up unchanged in the login the
        // relay sees; the relay reaches the camera through the route above.
        params.login.nPort = 5656;
        params.login.strUsername = "admin";
        params.login.strPassword = "pw";
        params.login.bPTZ_PRI = true;
        params.channel = 0;
        params.streamType = 1;
        // These are plain pointers to queues and locks the rig owns, so the worker must have ended
        // before the rig's members go. One lock is passed for the picture and recording queues
        // together.
        params.queues = {framesQ.get(), recordingQ.get(), &framesLock, audioQ.get(), &audioLock};
        params.generation = generation;
        params.startGeneration = 1;
        params.timings.connectWait = 300ms;
        params.timings.replyWait = 300ms;
        params.timings.reconnectFirst = 10ms;
        params.timings.reconnectMax = 40ms;
        params.onLinkEnded = [this](int32_t r) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(r);
        };
    }
    // Also runs when an ASSERT leaves a test early. Without the join, destroying a running
    // std::thread would end the whole test program.
    ~RelayRig() { stop(); }

    // Static because the constructor calls it while the rig's members are still being built.
    static sim::StreamPlan plan(int32_t headerMode)
    {
        sim::StreamPlan p;
        p.headerMode = headerMode;
        return p;
    }

    // The receiver is built from params here, so a test that changes params has to do it before
    // start() or runOnce(). The RelayStreamLink is a local that ends with this call; the receiver
    // goes on with what link.link() returned.
    std::shared_ptr<LiveStreamReceiver> make()
    {
        receiver = std::make_shared<LiveStreamReceiver>(params);
        RelayStreamLink link(fastRelayTimings(), [] { return true; });
        link.setLinkStateObserver([this](int32_t state) {
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(state);
        });
        receiver->setRelayLink(link.link());
        return receiver;
    }
    std::vector<int32_t> linkStates()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    void start()
    {
        make();
        // The thread holds its own shared pointer, so the receiver lives at least as long as
        // run().
        worker = std::thread([r = receiver] { r->run(); });
    }
    void stop()
    {
        // The generation must change before the join, or the join would wait for a worker that has
        // no reason to end. A second call is harmless: the thread is no longer joinable, and after
        // runOnce() there is none.
        generation->m_nDataGettingID.fetch_add(1);
        if (worker.joinable())
            worker.join();
    }
    // One link on the test's thread.
    int32_t runOnce()
    {
        make();
        std::vector<uint8_t> buffer(livestream::kFrameBufferSize);
        // Runs a link of its own instead of the receiver's run(), so the code returned is that of
        // this single attempt.
        return RelayStreamLink(fastRelayTimings()).run(*receiver, buffer.data(), buffer.size());
    }
    std::vector<int32_t> linkResults()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
    // Empties the picture queue, so a second call returns only what came in between. The lock is
    // held throughout, and a negative length means that nothing is left.
    std::vector<sim::Bytes> takeVideo()
    {
        std::vector<sim::Bytes> out;
        std::vector<uint8_t> buf(FRAME_DATA_CAPACITY);
        int32_t triple[3];
        std::lock_guard<QueueCondition> lock(framesLock);
        for (;;) {
            const int32_t n = GetRecordFrameFromQueue(framesQ.get(), buf.data(), triple);
            if (n < 0)
                break;
            out.emplace_back(buf.begin(), buf.begin() + n);
        }
        return out;
    }
    int32_t videoCount() const { return GetQueueFrameCount(framesQ.get()); }

    // The order of these members matters, as they are built from top to bottom: stream takes
    // frames, cameraServer takes stream, and relayServer's handler copies relay.
    std::vector<StreamFrame> frames;
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer cameraServer;
    sim::RelayStream relay;
    sim::TcpServer relayServer;
    FrameQueuePtr framesQ;
    FrameQueuePtr recordingQ;
    AudioQueuePtr audioQ;
    QueueCondition framesLock, audioLock;
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
    LiveStreamReceiver::Params params;
    std::shared_ptr<LiveStreamReceiver> receiver;
    std::thread worker;
    // Guards results and states, which the link callbacks fill while the test's thread copies
    // them.
    std::mutex mutex;
    std::vector<int32_t> results;
    std::vector<int32_t> states;
};

// Keeps only the bytes, to match takeVideo(); types and time stamps are not compared.
std::vector<sim::Bytes> payloadsOf(const std::vector<StreamFrame> &frames)
{
    std::vector<sim::Bytes> out;
    for (const StreamFrame &f : frames)
        out.push_back(f.payload);
    return out;
}

} // namespace

TEST(RelayStreamLink, FramesThroughTheRelayEqualTheCamerasInEveryFraming)
{
    for (const int32_t mode : {0, 1, 2, 13, 14}) {
        SCOPED_TRACE(mode);
        RelayRig rig(mode);
        rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() >= int32_t(rig.frames.size()); }, 10s));
        EXPECT_EQ(rig.takeVideo(), payloadsOf(rig.frames));
        // The size marker reached both frame queues.
        EXPECT_EQ(rig.framesQ->nWidth, 320);
        EXPECT_EQ(rig.recordingQ->nWidth, 320);
        EXPECT_EQ(rig.framesQ->nHeight, 240);

        // The worker may log in more than once, so only the first login is looked at.
        const std::vector<sim::RelayStreamLoginSeen> logins = rig.relay.logins();
        ASSERT_FALSE(logins.empty());
        const sim::RelayStreamLoginSeen &l = logins.front();
        EXPECT_TRUE(l.wellFormed);
        EXPECT_TRUE(l.started);
        EXPECT_EQ(l.deviceId, kDeviceId);
        EXPECT_EQ(l.port, 5656);
        EXPECT_EQ(l.user, "admin");
        EXPECT_EQ(l.password, "pw");
        EXPECT_EQ(l.sound, 4097);
        EXPECT_EQ(l.streamType, 1);
        // The byte is 0 although the rig sets bPTZ_PRI to true.
        EXPECT_EQ(l.ptzByte, 0);
        // Channel 0 with stream type 1 is asked for as channel 1, and kept.
        EXPECT_EQ(l.channel, 1);
        EXPECT_EQ(rig.stream->logins().front().channel, 1);
        EXPECT_EQ(rig.receiver->playingChannel(), 1);
        ASSERT_FALSE(rig.linkStates().empty());
        EXPECT_EQ(rig.linkStates().front(), 4097);
    }
}

// A relay that answers in full but refuses, or announces a header mode the client cannot read,
// ends as StreamEnded. A reply cut short or a relay that cannot be reached ends as
// StreamNotOpened.
TEST(RelayStreamLink, OneLinkResults)
{
    struct Case {
        const char *name;
        sim::RelayStreamPlan plan;
        std::string relayHost; // empty: the rig's relay
        int32_t expected;
    };
    sim::RelayStreamPlan shortReply;
    shortReply.shortReply = true;
    sim::RelayStreamPlan refusing;
    refusing.relayResult = 101;
    sim::RelayStreamPlan mode3, mode12;
    mode3.announcedMode = 3;
    mode12.announcedMode = 12;
    const std::vector<Case> cases = {
        {"header mode 3", mode3, "", ResultCode::StreamEnded},
        {"header mode 12", mode12, "", ResultCode::StreamEnded},
        {"31-byte reply", shortReply, "", ResultCode::StreamNotOpened},
        {"relay result 101", refusing, "", ResultCode::StreamEnded},
        {"relay at 127.0.0.1", {}, "127.0.0.1", ResultCode::StreamNotOpened},
        {"relay that does not resolve", {}, "no-such-relay.invalid", ResultCode::StreamNotOpened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The camera's own plan says 13 in every case, so modes 3 and 12 can only come from the
        // relay's plan.
        RelayRig rig(13, {c.plan});
        if (!c.relayHost.empty())
            rig.params.login.strMRServer = c.relayHost;
        EXPECT_EQ(rig.runOnce(), c.expected);
        EXPECT_FALSE(rig.receiver->isCtrlReady());
        // Exactly one login shows that a failed link does not try again by itself; with another
        // host the rig's relay must see none.
        EXPECT_EQ(rig.relay.logins().size(), c.relayHost.empty() ? 1u : 0u);
        EXPECT_EQ(rig.videoCount(), 0);
        // A stream the client cannot read is still started, as on the direct road.
        if (c.plan.announcedMode) {
            // The relay may note the start only after runOnce() has returned, hence the wait.
            EXPECT_TRUE(wqtest::waitUntil([&] { return rig.relay.logins().at(0).started; }));
        }
    }
}

TEST(RelayStreamLink, SameLanFailureFallsBackToTheRelay)
{
    RelayRig rig(13);
    rig.params.login.isSameLan = true;
    rig.params.login.strLanIP = std::string("127.0.0.1");
    // Spoils only the direct attempt: the relay's route uses the camera server's real port.
    rig.params.login.nPort = 1; // nothing listens there
    rig.start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() >= int32_t(rig.frames.size()); }, 10s));
    EXPECT_EQ(rig.takeVideo(), payloadsOf(rig.frames));
    const std::vector<int32_t> results = rig.linkResults();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), ResultCode::StreamNotOpened); // the direct attempt
}

TEST(RelayStreamLink, IdleMarkerEndingAFrameRestartsIt)
{
    // Frame 0 takes four 412-byte packets; the idle marker (bytes 3 and 4
    // zero) follows the first packet of frame 1, which is then dropped rather
    // than handed on with holes; every other frame arrives whole.
    sim::RelayStreamPlan p;
    // Packets count from 0 here: frame 0 takes 0 to 3, so 4 is the first packet of frame 1.
    p.idleAfterFragment = 4;
    RelayRig rig(0, {p});
    rig.start();
    std::vector<StreamFrame> expected = rig.frames;
    expected.erase(expected.begin() + 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() >= int32_t(expected.size()); }, 10s));
    // Five frames in the queue do not prove that the sixth was dropped, as it might still be on
    // its way. So the test also waits until all 4 * 6 = 24 packets have been forwarded.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.relay.fragmentsForwarded() >= 4 * rig.frames.size(); }, 5s));
    EXPECT_EQ(rig.takeVideo(), payloadsOf(expected));
}

// The marker comes after the same packet count as in the test before, but in header mode 2 it
// costs nothing: all six frames are expected, frame 1 included.
TEST(RelayStreamLink, IdleMarkerBetweenHeaderedFragmentsKeepsTheFrame)
{
    sim::RelayStreamPlan p;
    p.idleAfterFragment = 4;
    RelayRig rig(2, {p});
    rig.start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() >= int32_t(rig.frames.size()); }, 10s));
    EXPECT_EQ(rig.takeVideo(), payloadsOf(rig.frames));
}

TEST(RelayStreamLink, ControlMessagesTravelTheRelayLinkToTheCamera)
{
    RelayRig rig(13);
    rig.start();
    // Frames in the queue show that the link is up, which pass() needs to have something to write
    // to.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() >= int32_t(rig.frames.size()); }, 10s));
    StreamControl::Settings s;
    s.timings.writeWait = 200ms;
    StreamControl control(s);
    control.callPTZXLocationID(9);
    control.setAudioEnable(true);
    ASSERT_TRUE(control.pass(*rig.receiver));
    // pass() returns before the messages have crossed the relay, so the camera's list is polled
    // until both are there.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.stream->controlMessages().size() >= 2; }, 5s));
    const std::vector<sim::Bytes> m = rig.stream->controlMessages();
    EXPECT_EQ(wire::getLE32s(m[0], 0), 171);
    // The location 9 asked for above, as 16 bits at byte 8.
    EXPECT_EQ(wire::getLE16(m[0], 8), 9);
    EXPECT_EQ(wire::getLE32s(m[1], 0), 8449);
    EXPECT_EQ(wire::getLE32s(m[1], 4), 1); // the adjusted channel
}
