// The receive worker against the simulated camera's stream on loopback: what
// comes out of the queues is, byte for byte, what the camera sent, in every
// framing; a short login reply, refusals, silence, cut frames, lying headers
// and lost links end as they should, and the worker reconnects.
#include "WQSDK/player/LiveStreamReceiver.h"

#include "WQSDK/ResultCodes.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sim::StreamFrame;
using sim::StreamPlan;

namespace {

std::string mediaPath(const std::string &name)
{
    return wqtest::sourceDir() + "/resources/media/" + name;
}

// The video is cut for 25 pictures a second and merged with the audio into one send order. A clip
// that can't be read fails through EXPECT, not ASSERT, because GoogleTest's fatal assertions need
// a function returning void; the function then goes on with whatever was read, so callers check
// the frame counts themselves.
std::vector<StreamFrame> clipFrames()
{
    sim::Bytes video, audio;
    EXPECT_TRUE(sim::readClip(mediaPath("sample-stream-320x240.h264"), &video));
    EXPECT_TRUE(sim::readClip(mediaPath("sample-aac.aac"), &audio));
    return sim::interleave(sim::h264Frames(video, 25), sim::adtsFrames(audio));
}

// Synthetic frames of several fragments each, all H.264, the first a key frame.
std::vector<StreamFrame> syntheticFrames(size_t n, size_t payload = 1500)
{
    std::vector<StreamFrame> frames;
    for (size_t i = 0; i < n; ++i) {
        StreamFrame f;
        f.type = i == 0 ? sim::stream_type::H264Key : sim::stream_type::H264Other;
        // Stamps run 0, 40, 80 and so on, so each frame of a short clip has its own and a swapped
        // pair shows up in expectSame.
        f.timeStamp = int32_t(i * 40);
        // Frame i is i bytes longer than the first: 1500, 1501, 1502 by default. A frame delivered
        // with its neighbour's length therefore fails the comparison.
        f.payload.resize(payload + i);
        // Byte k of frame i is (i * 31 + k) modulo 256: frame 1 starts 31, 32 and frame 2 starts
        // 62, 63. Zero-filled gaps or bytes left over from another frame can't pass for the real
        // payload.
        for (size_t k = 0; k < f.payload.size(); ++k)
            f.payload[k] = uint8_t(i * 31 + k);
        frames.push_back(std::move(f));
    }
    return frames;
}

// Waits short enough for tests that have to sit through them: 20 empty waits of 20 ms take about
// 0.4 s, and reconnect pauses start at 10 ms and stop growing at 40 ms. Tests that compute
// expected durations depend on these values, so change both together.
LiveStreamTimings fastTimings()
{
    LiveStreamTimings t;
    t.connectWait = 1000ms;
    t.replyWait = 1000ms;
    t.packetWait = 20ms;
    t.fragmentWait = 20ms;
    t.headerRestWait = 200ms;
    t.idleSleep = 2ms;
    t.reconnectFirst = 10ms;
    t.reconnectMax = 40ms;
    return t;
}

// One frame as it came out of a queue, with the fields put in the same order for video and audio
// so that expectSame can check either against the frames sent.
struct Got {
    int32_t type;
    int32_t timeStamp;
    sim::Bytes payload;
};

// A player's share of the stream: its queues, locks and generation, a
// simulated camera, and the worker running on a thread of its own.
class StreamRig {
public:
    // Sets up everything except the worker: the server is already listening when this returns, but
    // nothing connects until start(). Tests may still change params or stop the listening in
    // between. With no plans given, the camera uses its own defaults.
    explicit StreamRig(std::vector<StreamFrame> frames, std::vector<StreamPlan> plans = {},
                       sim::Behaviour behaviour = {}, int32_t frameSlots = 100)
        : stream(std::make_shared<sim::CameraStream>(std::move(frames), std::move(plans))),
          server(sim::CameraStream::handler(stream), "camera-stream"),
          framesQ(InitQueueManager(frameSlots)), recordingQ(InitQueueManager(4)), audioQ(InitAudioQueue(50))
    {
        server.setBehaviour(behaviour);
        // Port 0 lets the system pick a free port, so server.port() can be read only after this
        // call, and params.login.nPort has to be filled in below it.
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        generation->m_isPlaying = true;
        // The same number as params.startGeneration below, which makes the worker the current one.
        // Once stop() raises this to 2 the two differ, and that is the worker's signal to leave.
        generation->m_nDataGettingID = 1;
        params.login.strIP = std::string("127.0.0.1");
        params.login.nPort = server.port();
        params.login.strUsername = "admin";
        params.login.strPassword = "pw";
        params.channel = 2;
        params.streamType = 1;
        // Raw pointers into this rig: the queues and locks stay owned here, so the worker has to
        // be joined before the rig's members go away.
        params.queues = {framesQ.get(), recordingQ.get(), &framesLock, audioQ.get(), &audioLock};
        params.generation = generation;
        params.startGeneration = 1;
        params.timings = fastTimings();
        // Runs while the test thread may be reading the results, hence the mutex. It captures the
        // rig itself, another reason why the worker must end before the rig does.
        params.onLinkEnded = [this](int32_t r) {
            std::lock_guard<std::mutex> lock(resultsMutex);
            results.push_back(r);
        };
    }

    // Covers tests that return early on a failed ASSERT: destroying a std::thread that is still
    // joinable would terminate the whole test program.
    ~StreamRig() { stop(); }

    // The optional configure call runs after the receiver is built and before its thread exists,
    // so hooks such as the relay link are in place before the first connection attempt and need no
    // locking.
    void start(const std::function<void(LiveStreamReceiver &)> &configure = {})
    {
        receiver = std::make_shared<LiveStreamReceiver>(params);
        if (configure)
            configure(*receiver);
        // The lambda holds its own shared_ptr, so the receiver lives at least as long as run()
        // does.
        worker = std::thread([r = receiver] { r->run(); });
    }

    // Raises the generation, then waits for the worker to notice and return; after that nothing
    // adds to the queues or results. May be called repeatedly, or without start(): the joinable
    // check skips the join, which is how the destructor can follow a test's own stop().
    void stop()
    {
        generation->m_nDataGettingID.fetch_add(1);
        if (worker.joinable())
            worker.join();
    }

    std::vector<int32_t> linkResults()
    {
        std::lock_guard<std::mutex> lock(resultsMutex);
        return results;
    }

    // Everything queued, video then audio, in order.
    std::vector<Got> takeVideo()
    {
        std::vector<Got> out;
        std::vector<uint8_t> buf(FRAME_DATA_CAPACITY);
        int32_t triple[3];
        std::lock_guard<QueueCondition> lock(framesLock);
        for (;;) {
            // Each call takes one frame out, and a negative result means the queue is empty. A
            // length of 0 would still count as a frame here, unlike in takeAudio, where it ends
            // the loop.
            const int32_t n = GetRecordFrameFromQueue(framesQ.get(), buf.data(), triple);
            if (n < 0)
                break;
            // The queue reports the time stamp in slot 1 and the type in slot 2; slot 0 is not
            // compared. Audio below uses another order, type first and then time stamp.
            out.push_back({triple[2], triple[1], sim::Bytes(buf.begin(), buf.begin() + n)});
        }
        return out;
    }
    std::vector<Got> takeAudio()
    {
        std::vector<Got> out;
        uint8_t buf[AUDIO_DATA_CAPACITY];
        int32_t pair[2];
        std::lock_guard<QueueCondition> lock(audioLock);
        for (;;) {
            const int32_t n = GetAudioFromQueue(audioQ.get(), buf, sizeof buf, pair);
            if (n <= 0)
                break;
            out.push_back({pair[0], pair[1], sim::Bytes(buf, buf + n)});
        }
        return out;
    }
    int32_t videoCount() const { return GetQueueFrameCount(framesQ.get()); }

    // Members are initialised in the order declared here, whatever the constructor's list says.
    // The server's handler is made from the stream, so the stream has to stay above the server.
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer server;
    FrameQueuePtr framesQ;
    FrameQueuePtr recordingQ;
    AudioQueuePtr audioQ;
    QueueCondition framesLock, audioLock;
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
    LiveStreamReceiver::Params params;
    std::shared_ptr<LiveStreamReceiver> receiver;
    std::thread worker;
    std::mutex resultsMutex;
    std::vector<int32_t> results;
};

void expectSame(const std::vector<Got> &got, const std::vector<StreamFrame> &sent)
{
    // A fatal failure leaves only this helper, not the calling test. It also keeps got[i] below
    // within range when frames are lacking.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].timeStamp, sent[i].timeStamp);
        EXPECT_EQ(got[i].type, sent[i].type);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes instead of dumping
        // thousands of bytes.
        EXPECT_TRUE(got[i].payload == sent[i].payload) << "sizes " << got[i].payload.size() << " and "
                                                       << sent[i].payload.size();
    }
}

// Keeps the frames of one kind in their original order. AAC and PCM count as audio and whatever
// else there is as video, so the two calls with true and false split a clip without losing a
// frame.
std::vector<StreamFrame> ofKind(const std::vector<StreamFrame> &frames, bool audio)
{
    std::vector<StreamFrame> out;
    for (const StreamFrame &f : frames)
        if ((f.type == sim::stream_type::Aac || f.type == sim::stream_type::Pcm) == audio)
            out.push_back(f);
    return out;
}

} // namespace

TEST(LiveStreamReceiver, QueuedFramesEqualWhatTheCameraSentInEveryFraming)
{
    const std::vector<StreamFrame> frames = clipFrames();
    const auto video = ofKind(frames, false);
    const auto audio = ofKind(frames, true);
    // Guards against an empty clip, with which the comparisons below would pass while checking
    // nothing. The count also matters for the rig: nobody reads the queue while the worker runs,
    // so all 75 pictures have to fit in its 100 slots.
    ASSERT_EQ(video.size(), 75u);
    ASSERT_GT(audio.size(), 10u);
    struct Case {
        int32_t mode;
        bool shortReply;
    } cases[] = {{0, false}, {2, false}, {13, false}, {13, true} /* 16 bytes: mode 0 */};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.shortReply ? " short reply" : ""));
        StreamPlan plan;
        plan.headerMode = c.mode;
        plan.shortReply = c.shortReply;
        plan.width = 320;
        plan.height = 240;
        StreamRig rig(frames, {plan});
        rig.start();
        // framesReceived counts pictures and audio together, so it is compared with the
        // interleaved total, not with the video count.
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == frames.size(); }, 10s));
        EXPECT_EQ(rig.stream->connections(), 1u) << "one link carried the whole clip";
        rig.stop();

        // The size comes from the plan, through the camera, into the queue; the test never gives
        // it to the receiver directly.
        EXPECT_EQ(rig.framesQ->nWidth, 320);
        EXPECT_EQ(rig.framesQ->nHeight, 240);
        EXPECT_EQ(rig.framesQ->nCodecKind, CODEC_KIND_H264);
        expectSame(rig.takeVideo(), video);
        expectSame(rig.takeAudio(), audio);
        EXPECT_EQ(rig.receiver->framesDropped(), 0u);

        const auto logins = rig.stream->logins();
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_TRUE(logins[0].wellFormed);
        EXPECT_TRUE(logins[0].started);
        // Channel 2, stream type 1 and the credentials are those the rig's constructor put into
        // params, so this checks that they reach the camera unchanged.
        EXPECT_EQ(logins[0].channel, 2);
        EXPECT_EQ(logins[0].streamType, 1);
        EXPECT_EQ(logins[0].user, "admin");
        EXPECT_EQ(logins[0].password, "pw");
        EXPECT_TRUE(rig.receiver->isCtrlReady());
    }
}

TEST(LiveStreamReceiver, OtherCodecsArriveWhole)
{
    sim::Bytes m4v, mjpeg, pcm;
    ASSERT_TRUE(sim::readClip(mediaPath("sample-mpeg4.m4v"), &m4v));
    ASSERT_TRUE(sim::readClip(mediaPath("sample-stream.mjpeg"), &mjpeg));
    ASSERT_TRUE(sim::readClip(mediaPath("sample-pcm.pcm"), &pcm));
    struct Case {
        const char *name;
        std::vector<StreamFrame> video;
        int32_t codec;
    } cases[] = {{"mpeg4", sim::mpeg4Frames(m4v, 25), CODEC_KIND_MPEG4},
                 {"mjpeg", sim::mjpegFrames(mjpeg, 5), CODEC_KIND_MJPEG}};
    // Takes the first 12,800 bytes (320 * 40), which the sample file must be long enough to
    // supply. This keeps the audio small, since it waits in a queue of 50 slots until the worker
    // has stopped.
    const auto audio = sim::pcmFrames(sim::Bytes(pcm.begin(), pcm.begin() + 320 * 40));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.video.empty());
        const auto frames = sim::interleave(c.video, audio);
        StreamRig rig(frames);
        rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == frames.size(); }, 10s));
        rig.stop();
        EXPECT_EQ(rig.framesQ->nCodecKind, c.codec);
        expectSame(rig.takeVideo(), c.video);
        expectSame(rig.takeAudio(), audio);
    }
}

TEST(LiveStreamReceiver, CutFrameIsDroppedAndTheNextArrivesWhole)
{
    const auto frames = syntheticFrames(4);
    for (int32_t mode : {0, 2, 13}) {
        SCOPED_TRACE(mode);
        StreamPlan plan;
        plan.headerMode = mode;
        // Frame numbers in a plan count from 0, so this cuts the second of the four frames. Frames
        // 0, 2 and 3 remain, which is the count of 3 awaited below.
        plan.cutFrame = 1;
        StreamRig rig(frames, {plan});
        rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == 3; }, 5s));
        rig.stop();
        expectSame(rig.takeVideo(), {frames[0], frames[2], frames[3]});
        EXPECT_EQ(rig.receiver->framesDropped(), 1u);
        EXPECT_EQ(rig.stream->connections(), 1u) << "a cut frame does not end the link";
    }
}

TEST(LiveStreamReceiver, FrameBrokenByALostLinkIsDroppedNotZeroFilled)
{
    // The link breaks half-way through the last fragment of frame 2; the next
    // link brings the clip again from its key frame.
    const auto frames = syntheticFrames(4);
    for (int32_t mode : {0, 13}) {
        SCOPED_TRACE(mode);
        StreamPlan broken;
        broken.headerMode = mode;
        broken.closeInFrame = 2;
        StreamPlan whole;
        whole.headerMode = mode;
        // The camera uses one plan per connection in this order, so the broken link comes first
        // and the reconnect gets the whole clip.
        StreamRig rig(frames, {broken, whole});
        rig.start();
        // Two frames from the first link (0 and 1) plus all four from the second. Frame 2 of the
        // first link is missing from the count and shows up as the one drop.
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == 6; }, 5s));
        rig.stop();
        expectSame(rig.takeVideo(), {frames[0], frames[1], frames[0], frames[1], frames[2], frames[3]});
        EXPECT_EQ(rig.receiver->framesDropped(), 1u);
        const auto results = rig.linkResults();
        // At least one, not exactly one: whether the second link has reported its end by now
        // depends on when stop() reaches it.
        ASSERT_GE(results.size(), 1u);
        EXPECT_EQ(results[0], ResultCode::StreamEnded);
    }
}

TEST(LiveStreamReceiver, LyingFragmentHeadersEndTheLink)
{
    const auto frames = syntheticFrames(3);
    struct Case {
        const char *name;
        int32_t mode;
        bool badLength;
    } cases[] = {{"length above chunk, mode 0", 0, true}, {"index above count, mode 2", 2, false},
                 {"length above chunk, mode 13", 13, true}, {"index above count, mode 13", 13, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag selects which of the two fields gets frame 1, the second frame; the other keeps
        // its default, so each case tells one lie.
        StreamPlan bad;
        bad.headerMode = c.mode;
        (c.badLength ? bad.badLengthFrame : bad.badIndexFrame) = 1;
        StreamPlan good;
        good.headerMode = c.mode;
        StreamRig rig(frames, {bad, good});
        rig.start();
        // One frame before the lie on the first link and three on the second, since the new link
        // starts the clip over.
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == 4; }, 5s));
        rig.stop();
        expectSame(rig.takeVideo(), {frames[0], frames[0], frames[1], frames[2]});
        EXPECT_EQ(rig.linkResults().at(0), ResultCode::StreamEnded);
    }
}

TEST(LiveStreamReceiver, TwentyEmptyWaitsEndTheLink)
{
    // In the fixed-packet framing silence counts at any time, here right
    // after the start; in the headered ones only inside a frame, here after
    // half of the second frame's fragments.
    struct Case {
        int32_t mode;
        bool inFrame;
    } cases[] = {{0, false}, {2, true}, {13, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        StreamPlan silent;
        silent.headerMode = c.mode;
        if (c.inFrame)
            silent.silentInFrame = 1;
        else
            silent.silentAfterStart = true;
        const std::vector<StreamFrame> frames = syntheticFrames(2);
        StreamRig rig(frames, {silent});
        // Taken before the worker starts, so the time measured includes connecting and login. It
        // can only be longer than the silence itself, which suits the lower bound checked below.
        const auto started = std::chrono::steady_clock::now();
        rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !rig.linkResults().empty(); }, 5s));
        // The bound below is 300 ms against a nominal 400 ms (20 waits of 20 ms), which tolerates
        // waits that return slightly early but still catches a link that gives up after a few of
        // them.
        const auto took = std::chrono::steady_clock::now() - started;
        rig.stop();
        EXPECT_EQ(rig.linkResults().at(0), ResultCode::StreamEnded);
        // 20 waits of 20 ms each passed before the link gave up.
        EXPECT_GE(took, 20 * 15ms);
        if (c.inFrame) {
            expectSame(rig.takeVideo(), {frames[0]});
            EXPECT_EQ(rig.receiver->framesDropped(), 1u);
        } else {
            EXPECT_EQ(rig.videoCount(), 0);
        }
    }
}

// A camera with nothing to send between two frames keeps its link in the
// headered modes, however long the silence: here each pause is about 45
// empty waits, more than twice the 20 that end a link inside a frame (as 45 s
// are against the device's waits of 1.5 s).
TEST(LiveStreamReceiver, SilenceBetweenFramesKeepsTheLinkInTheHeaderedModes)
{
    for (int32_t mode : {2, 13}) {
        SCOPED_TRACE(mode);
        StreamPlan paused;
        paused.headerMode = mode;
        const LiveStreamTimings t = fastTimings();
        // 45 * (20 ms + 2 ms) is 990 ms a pause. If empty waits between frames counted, the link
        // would end after about 440 ms and the connection and login counts below would rise.
        paused.frameGap = 45 * (t.fragmentWait + t.idleSleep);
        const std::vector<StreamFrame> frames = syntheticFrames(3);
        StreamRig rig(frames, {paused});
        rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.videoCount() == 3; }, 20s));
        rig.stop();
        expectSame(rig.takeVideo(), frames);
        EXPECT_EQ(rig.stream->connections(), 1u);
        EXPECT_EQ(rig.stream->logins().size(), 1u);
        EXPECT_EQ(rig.receiver->linksOpened(), 1u);
        // The only link ended when the player stopped.
        EXPECT_LE(rig.linkResults().size(), 1u);
    }
}

// Calls GetImageFromDevice on the test's own thread instead of starting the worker. There is no
// reconnect loop, so each case yields the result of exactly one link.
TEST(LiveStreamReceiver, OneLinkResults)
{
    struct Case {
        const char *name;
        StreamPlan plan;
        sim::Behaviour behaviour;
        bool listening;
        int32_t result;
    };
    StreamPlan refused;
    refused.replyCode = 4098;
    StreamPlan noFraming;
    noFraming.headerMode = 5;
    // The dividing line is the login reply: once a whole reply has arrived, even a refusal gives
    // StreamEnded, while a missing or incomplete one, or no connection at all, gives
    // StreamNotOpened. Fifteen bytes is one short of the 16-byte short reply that is accepted
    // elsewhere.
    const Case cases[] = {
        {"login refused", refused, {}, true, ResultCode::StreamEnded},
        {"mode without framing", noFraming, {}, true, ResultCode::StreamEnded},
        {"no reply", {}, sim::Behaviour::silence(), true, ResultCode::StreamNotOpened},
        {"reply of 15 bytes", {}, sim::Behaviour::cutAfter(15), true, ResultCode::StreamNotOpened},
        {"nobody listens", {}, {}, false, ResultCode::StreamNotOpened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig rig(syntheticFrames(2), {c.plan}, c.behaviour);
        // The rig's constructor has already started the server, so params hold a real port, and
        // closing it now makes the connection attempt fail.
        if (!c.listening) {
            ASSERT_TRUE(rig.server.setListening(false));
        }
        LiveStreamReceiver receiver(rig.params);
        std::vector<uint8_t> buffer(livestream::kFrameBufferSize);
        EXPECT_EQ(receiver.GetImageFromDevice(buffer.data(), buffer.size()), c.result);
        EXPECT_EQ(receiver.framesReceived(), 0u);
        EXPECT_EQ(rig.videoCount(), 0);
    }
}

TEST(LiveStreamReceiver, StopsWhenTheGenerationMovesOn)
{
    StreamPlan endless;
    endless.loop = true;
    endless.frameGap = 5ms;
    // Only 8 slots and nobody reading them: the wait for more than 10 received frames shows that a
    // full queue does not stall the worker.
    StreamRig rig(syntheticFrames(3, 300), {endless}, {}, 8);
    rig.start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() > 10; }, 5s));
    // Raises the generation without calling stop(), so the closing of the connection can be
    // observed before anything joins the thread.
    rig.generation->m_nDataGettingID.fetch_add(1);
    // The worker leaves by itself at its next check and closes its socket.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.server.openConnections() == 0; }, 3s));
    // Joined here so that the send below surely meets a finished worker. The destructor's stop()
    // then finds nothing left to join.
    rig.worker.join();
    EXPECT_FALSE(rig.receiver->sendOnStream("x", 1, 100ms)) << "no stream once the worker ended";
    EXPECT_EQ(rig.stream->connections(), 1u);
}

TEST(LiveStreamReceiver, ControlSendsGoOutOnTheStreamSocket)
{
    StreamRig rig(syntheticFrames(1));
    rig.start();
    // A received frame proves that login and start are done and the stream socket is in use.
    // Sending earlier could find no stream.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.receiver->framesReceived() == 1; }, 5s));
    // Login and start take 512 bytes on this connection, so these four bring the total awaited
    // below to 516 and must be the last four the camera received.
    const uint8_t packet[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    ASSERT_TRUE(rig.receiver->sendOnStream(packet, sizeof packet, 500ms));
    // The camera saw login, start, then the control packet.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.server.received().bytes(0).size() == 516; }, 3s));
    const sim::Bytes got = rig.server.received().bytes(0);
    EXPECT_EQ(sim::Bytes(got.end() - 4, got.end()), sim::Bytes(packet, packet + 4));
}

TEST(LiveStreamReceiver, SameLanFailureFallsBackToTheRelayAtOnce)
{
    StreamRig rig(syntheticFrames(1));
    ASSERT_TRUE(rig.server.setListening(false));
    rig.params.login.isSameLan = true;
    rig.params.login.isMRMode = true;
    rig.params.login.strLanIP = std::string("127.0.0.1");
    rig.params.login.strIP = std::string("127.0.0.9"); // not used on the same LAN
    // Incremented by the relay hook on the worker's thread and read by the test's thread while it
    // waits.
    std::atomic<int> relayLinks{0};
    rig.start([&](LiveStreamReceiver &r) {
        r.setRelayLink([&](LiveStreamReceiver &, uint8_t *, size_t) {
            relayLinks.fetch_add(1);
            // Reporting failure makes the worker go round again, which is how a second relay
            // attempt comes about.
            return ResultCode::StreamNotOpened;
        });
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return relayLinks.load() >= 2; }, 5s));
    rig.stop();
    const auto results = rig.linkResults();
    ASSERT_GE(results.size(), 2u);
    // Every direct attempt that failed was followed by a relay attempt.
    for (int32_t r : results)
        EXPECT_EQ(r, ResultCode::StreamNotOpened);
    // Each relay attempt follows a failed direct one, so n relay calls mean n direct results and
    // at least n - 1 relay results; the last relay call may not have reported. Two calls, for
    // example, need three results or more.
    EXPECT_GE(results.size(), 2u * size_t(relayLinks.load()) - 1);
}

TEST(LiveStreamReceiver, ReconnectsBackOffWhileLinksFail)
{
    // nextReconnectPause is a static function of its arguments, so it is checked with plain
    // numbers, without a rig, a thread or real waiting.
    LiveStreamTimings t;
    t.reconnectFirst = std::chrono::milliseconds(50);
    t.reconnectMax = std::chrono::milliseconds(5000);
    using ms = std::chrono::milliseconds;
    // The pause doubles until the cap: 50 gives 100, and 3200 would give 6400 but is held at 5000.
    // A link that brought frames resets it to the first pause, and a last pause of 0 also yields
    // 50, because doubling 0 would never grow.
    struct Case {
        ms last;
        bool frames;
        ms next;
    } cases[] = {{ms(50), false, ms(100)}, {ms(100), false, ms(200)}, {ms(3200), false, ms(5000)},
                 {ms(5000), false, ms(5000)}, {ms(5000), true, ms(50)}, {ms(0), false, ms(50)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last.count());
        EXPECT_EQ(LiveStreamReceiver::nextReconnectPause(c.last, c.frames, t), c.next);
    }
}
