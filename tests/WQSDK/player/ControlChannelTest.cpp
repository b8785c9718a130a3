// The control worker against the simulated camera's stream on loopback: the
// camera records every 16-byte message in the order it arrived. Requests made
// before the stream starts go out in the first pass in the order 171, 190,
// 170, 8449; requests merge; focus requests that cannot go out are reported;
// nothing is written once the receive worker has closed the socket.
#include "WQSDK/player/StreamControl.h"

#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<sim::StreamFrame> someFrames()
{
    std::vector<sim::StreamFrame> frames(3);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].type = sim::stream_type::H264Key;
        frames[i].timeStamp = int32_t(i * 40);
        frames[i].payload.assign(700, uint8_t(i + 1));
    }
    return frames;
}

StreamControl::Settings fastSettings()
{
    StreamControl::Settings s;
    s.timings.writeWait = 100ms;
    s.timings.idlePass = 5ms;
    return s;
}

// A camera whose stream stays open after its frames, a receive worker on it
// and a control worker beside it.
class ControlRig {
public:
    explicit ControlRig(int32_t channel, std::shared_ptr<StreamControl> ctrl = std::make_shared<StreamControl>(fastSettings()))
        : control(std::move(ctrl)),
          stream(std::make_shared<sim::CameraStream>(someFrames())),
          server(sim::CameraStream::handler(stream), "camera-stream"),
          framesQ(InitQueueManager(20)), recordingQ(InitQueueManager(4)), audioQ(InitAudioQueue(10))
    {
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        generation->m_isPlaying = true;
        generation->m_nDataGettingID = 1;
        params.login.strIP = std::string("127.0.0.1");
        params.login.nPort = server.port();
        params.login.strUsername = "admin";
        params.login.strPassword = "pw";
        params.channel = channel;
        params.queues = {framesQ.get(), recordingQ.get(), &framesLock, audioQ.get(), &audioLock};
        params.generation = generation;
        params.startGeneration = 1;
        params.timings.fragmentWait = 500ms; // the link outlives every test
        params.timings.reconnectFirst = 10ms;
        receiver = std::make_shared<LiveStreamReceiver>(params);
    }
    ~ControlRig() { stop(); }

    void startStream() { receiveThread = std::thread([r = receiver] { r->run(); }); }
    void startControl() { controlThread = std::thread([c = control, r = receiver] { c->CtrlThreadFunc(r); }); }
    void stop()
    {
        generation->m_nDataGettingID.fetch_add(1);
        if (receiveThread.joinable())
            receiveThread.join();
        if (controlThread.joinable())
            controlThread.join();
    }
    std::vector<sim::Bytes> messages() const { return stream->controlMessages(); }

    std::shared_ptr<StreamControl> control;
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer server;
    FrameQueuePtr framesQ, recordingQ;
    AudioQueuePtr audioQ;
    QueueCondition framesLock, audioLock;
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
    LiveStreamReceiver::Params params;
    std::shared_ptr<LiveStreamReceiver> receiver;
    std::thread receiveThread, controlThread;
};

int32_t word(const sim::Bytes &m, size_t at) { return wire::getLE32s(m, at); }
int32_t half(const sim::Bytes &m, size_t at) { return wire::getLE16(m, at); }

} // namespace

TEST(ControlChannel, PendingRequestsGoOutInOrderOnceTheStreamStarts)
{
    ControlRig rig(0x10002); // 170 carries the low 16 bits, 8449 all 32
    StreamControl &c = *rig.control;
    // Made before any stream: they wait for it.
    c.SetPTZActionLeft(true, false, false, false, 3);
    c.SetPTZActionLeft(false, true, true, false, 4); // merges: left and right cancel, up stays
    c.SetImageOrientation(1000);
    c.callPTZXLocationID(6);
    c.setAudioEnable(true);
    rig.startControl();
    std::this_thread::yield();
    EXPECT_TRUE(rig.messages().empty());
    rig.startStream();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.messages().size() >= 4; }, 5s));

    const std::vector<sim::Bytes> m = rig.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(word(m[0], 0), 171);
    EXPECT_EQ(half(m[0], 4), 103);
    EXPECT_EQ(half(m[0], 8), 6);
    EXPECT_EQ(word(m[1], 0), 190);
    EXPECT_EQ(half(m[1], 4), 1000);
    EXPECT_EQ(word(m[2], 0), 170);
    EXPECT_EQ(half(m[2], 4), 1000);
    EXPECT_EQ(half(m[2], 6), 1000);
    EXPECT_EQ(half(m[2], 8), 1000); // left and right together
    EXPECT_EQ(half(m[2], 10), 1003);
    EXPECT_EQ(half(m[2], 12), 2);
    EXPECT_EQ(half(m[2], 14), 4);
    EXPECT_EQ(word(m[3], 0), 8449);
    EXPECT_EQ(word(m[3], 4), 0x10002);
    EXPECT_EQ(word(m[3], 8), 4097);
    for (const sim::Bytes &b : m) {
        SCOPED_TRACE(word(b, 0));
        // Every byte not named is zero.
        const size_t used = word(b, 0) == 170 ? 16 : word(b, 0) == 8449 ? 12 : word(b, 0) == 171 ? 10 : 6;
        for (size_t i = used; i < 16; ++i)
            EXPECT_EQ(b[i], 0) << i;
    }
    EXPECT_EQ(half(m[0], 6), 0);

    // One request gives one message: the flags were cleared.
    c.SetPTZActionLeft(false, false, false, true, 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.messages().size() >= 5; }, 5s));
    const sim::Bytes last = rig.messages().back();
    EXPECT_EQ(word(last, 0), 170);
    EXPECT_EQ(half(last, 8), 1000);
    EXPECT_EQ(half(last, 10), 1004);
    rig.stop();
    EXPECT_EQ(rig.messages().size(), 5u);
}

TEST(ControlChannel, DirectionsTable)
{
    struct Case {
        bool left, right, up, down;
        int32_t h, v;
    };
    const std::vector<Case> cases = {
        {true, false, false, false, 1001, 1000}, {false, true, false, false, 1002, 1000},
        {false, false, true, false, 1000, 1003}, {false, false, false, true, 1000, 1004},
        {true, true, true, true, 1000, 1000},    {false, false, false, false, 1000, 1000},
    };
    ControlRig rig(1);
    rig.startStream();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->isCtrlReady(); }, 5s));
    StreamControl &c = *rig.control;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &k = cases[i];
        c.SetPTZActionLeft(k.left, k.right, k.up, k.down, 2);
        ASSERT_TRUE(c.pass(*rig.receiver));
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.messages().size() >= i + 1; }, 5s));
        const sim::Bytes m = rig.messages().back();
        EXPECT_EQ(half(m, 8), k.h);
        EXPECT_EQ(half(m, 10), k.v);
    }
}

TEST(ControlChannel, FocusThatCannotGoOutIsReported)
{
    std::atomic<int> lostAction{0};
    StreamControl::Settings s = fastSettings();
    s.onFocusLost = [&](int32_t action, int32_t) { lostAction = action; };
    auto control = std::make_shared<StreamControl>(s);
    ControlRig rig(1, control);
    EXPECT_FALSE(control->focusIn(3, false)); // not playing: nothing raised
    EXPECT_FALSE(control->pass(*rig.receiver));
    EXPECT_EQ(control->focusLost(), 0u);

    // No stream yet: the focus request is reported lost; a preset stays pending.
    EXPECT_TRUE(control->focusOut(3, true));
    control->callPTZXLocationID(2);
    control->pass(*rig.receiver);
    EXPECT_EQ(control->focusLost(), 1u);
    EXPECT_EQ(lostAction.load(), 1001);

    rig.startStream();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->isCtrlReady(); }, 5s));
    EXPECT_TRUE(control->focusIn(5, true));
    control->pass(*rig.receiver);
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.messages().size() >= 2; }, 5s));
    const std::vector<sim::Bytes> m = rig.messages();
    EXPECT_EQ(word(m[0], 0), 175);
    EXPECT_EQ(word(m[0], 4), 1000);
    EXPECT_EQ(word(m[0], 8), 5);
    EXPECT_EQ(word(m[1], 0), 171);
    EXPECT_EQ(half(m[1], 8), 2);
    EXPECT_EQ(control->focusLost(), 1u);
}

TEST(ControlChannel, NothingIsWrittenOnAClosedStreamSocket)
{
    ControlRig rig(1);
    rig.startStream();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->isCtrlReady(); }, 5s));
    // The receive worker ends its link and closes the socket; the flag that
    // says a stream once started stays set, but no message may go out.
    rig.stop();
    rig.receiver->closeStreamSocket();
    rig.control->SetImageOrientation(1000);
    EXPECT_FALSE(rig.control->pass(*rig.receiver));
    EXPECT_TRUE(rig.messages().empty());
}
