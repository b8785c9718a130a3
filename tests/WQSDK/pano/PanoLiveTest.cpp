// The panorama player's live view against the simulated camera, directly and
// through the simulated relay: every framing brings the clip's frames and
// pictures; the relay's stray markers and lying headers are tolerated up to
// their strike counts; predicted frames before the first key frame are
// dropped and the 50/51 types are unwrapped; refused or unreadable links back
// off; the picture the view holds is ffmpeg's decode of the frame; the circle
// sent with the pictures is the device's or the default for the picture size.
// PNGs of the fisheye view in the circle mode and in four perspective panes.
#include "WQSDK/pano/FisheyeCircle.h"
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Dispatch.h"
#include "sim/CameraStream.h"
#include "sim/RelayStream.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <fstream>

using namespace std::chrono_literals;

namespace {

constexpr int32_t kDeviceId = 20042;
const char *const kRelayAddress = "127.0.0.2";
const char *const kFisheyeClip = "fisheye-960.h264";

enum class Road { Direct, Relay };
const char *nameOf(Road r)
{
    return r == Road::Direct ? "direct" : "relay";
}

// A camera serving frames on loopback, and a relay in front of it.
struct World {
    World(std::vector<sim::StreamFrame> clip, sim::StreamPlan plan, Road road,
          std::vector<sim::RelayStreamPlan> relayPlans = {})
        : frames(std::move(clip)),
          stream(std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan})),
          cameraServer(sim::CameraStream::handler(stream), "camera-stream"),
          relay(sim::RelayStream::routeTo(kDeviceId, [this] { return cameraServer.port(); }), {},
                std::move(relayPlans)),
          relayServer(relay.connectionHandler(), "relay")
    {
        EXPECT_TRUE(cameraServer.start("127.0.0.1", 0));
        EXPECT_TRUE(relayServer.start(kRelayAddress, 0));
        login->strUsername = "admin";
        login->strPassword = "pw";
        login->nCamType = 2;
        if (road == Road::Direct) {
            login->strIP = std::string("127.0.0.1");
            login->nPort = cameraServer.port();
        } else {
            login->isMRMode = true;
            login->strMRServer = kRelayAddress;
            login->nMRPort = relayServer.port();
            login->strDomain = std::to_string(kDeviceId) + ".wq-relay.example";
            login->nPort = 5656;
        }
    }
    // Stream logins the camera saw (through the relay or not).
    size_t logins() const { return stream->logins().size(); }

    std::vector<sim::StreamFrame> frames;
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer cameraServer;
    sim::RelayStream relay;
    sim::TcpServer relayServer;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
};

sim::StreamPlan planOf(int32_t headerMode, bool loop = false)
{
    sim::StreamPlan p;
    p.headerMode = headerMode;
    p.frameGap = loop ? 40ms : 5ms;
    p.loop = loop;
    return p;
}

struct ShownPlayer {
    explicit ShownPlayer(int side = 320) : player(new WQPanoPlayer)
    {
        const auto &core = player->core();
        LiveStreamTimings &t = core->streamTimings;
        t.connectWait = t.replyWait = t.packetWait = t.fragmentWait = 1000ms;
        t.idleLimit = 1000; // a quiet camera keeps its link for the test's length
        t.reconnectFirst = 20ms;
        t.reconnectMax = 320ms;
        RelayStreamTimings &r = core->relayTimings;
        r.loginWriteWait = r.replyWait = r.fragmentWait = r.packetWait = r.headerRestWait = 1000ms;
        player->resize(side, side);
        player->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        EXPECT_TRUE(wqtest::waitUntil([&] { return player->isGLReady(); }));
    }
    ~ShownPlayer()
    {
        player->StopPlay();
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return player->core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 5s));
    }
    uint64_t framesReceived() const
    {
        const auto r = player->core()->liveReceiver.lock();
        return r ? r->framesReceived() : 0;
    }
    uint64_t linksOpened() const
    {
        const auto r = player->core()->liveReceiver.lock();
        return r ? r->linksOpened() : 0;
    }
    std::unique_ptr<WQPanoPlayer> player;
};

// In one read: the 960-pixel clip's pictures are 69 MB, which a byte-wise
// read takes tens of seconds over in the sanitizer build.
sim::Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    sim::Bytes bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!in)
        return {};
    return bytes;
}

// ffmpeg's own decode of a clip in the media folder: I420 pictures back to back.
sim::Bytes ffmpegPictures(const std::string &clip)
{
    const std::string out = wqtest::tempHome() + "/pano-ref-" + clip + ".yuv";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + wqtest::sourceDir()
                            + "/resources/media/" + clip + "' -f rawvideo -pix_fmt yuv420p '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return readFile(out);
}

// The clip's frames as types 50 and 51: the frame time (seconds since 1970)
// ahead of each payload.
std::vector<sim::StreamFrame> asTimedTypes(std::vector<sim::StreamFrame> frames)
{
    int32_t seconds = 1'700'000'000;
    for (sim::StreamFrame &f : frames) {
        f.type = f.type == sim::stream_type::H264Key ? sim::stream_type::H264KeyAlt : sim::stream_type::H264OtherAlt;
        sim::Bytes timed(4);
        for (int i = 0; i < 4; ++i)
            timed[size_t(i)] = uint8_t(uint32_t(seconds) >> (8 * i));
        timed.insert(timed.end(), f.payload.begin(), f.payload.end());
        f.payload = std::move(timed);
        ++seconds;
    }
    return frames;
}

} // namespace

TEST(PanoLive, EveryFramingBringsTheClipDirectlyAndThroughTheRelay)
{
    for (Road road : {Road::Direct, Road::Relay}) {
        for (int32_t mode : {0, 2, 13}) {
            SCOPED_TRACE(std::string(nameOf(road)) + ", header mode " + std::to_string(mode));
            World world(mp4test::clipFrames("sample-stream-320x240.h264"), planOf(mode), road);
            ShownPlayer shown;
            WQPanoPlayer &p = *shown.player;
            ASSERT_TRUE(p.StartPlay(0, 0, false, world.login)) << "true once the workers run";
            ASSERT_TRUE(wqtest::waitUntil([&] { return shown.framesReceived() == world.frames.size(); }, 30s))
                << shown.framesReceived() << " of " << world.frames.size();
            EXPECT_TRUE(wqtest::waitUntil([&] { return p.picturesRendered() > 0 && p.isShotcutEnable(); }, 20s));
            EXPECT_EQ(shown.linksOpened(), 1u) << "one link carried the whole clip";
            EXPECT_EQ(world.logins(), 1u);
            EXPECT_EQ(world.relay.logins().size(), road == Road::Relay ? 1u : 0u);
        }
    }
}

TEST(PanoLive, ChannelZeroOfStreamTypeOneIsAskedForAsChannelOneThroughTheRelay)
{
    World world(mp4test::clipFrames("sample-stream-320x240.h264"), planOf(13), Road::Relay);
    ShownPlayer shown;
    ASSERT_TRUE(shown.player->StartPlay(0, 1, false, world.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !world.relay.logins().empty(); }, 20s));
    EXPECT_EQ(world.relay.logins().front().channel, 1);
    EXPECT_EQ(world.relay.logins().front().streamType, 1);
}

TEST(PanoLive, RelayStrikesEndTheLinkOnlyPastTheirCounts)
{
    struct Case {
        int32_t mode;
        size_t stray, bad;
        bool linkEnds;
    };
    const Case cases[] = {
        {13, 5, 0, false}, {13, 6, 0, true}, {13, 0, 10, false}, {13, 0, 11, true},
        {2, 5, 0, false},  {2, 0, 11, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.stray) + " stray markers, "
                     + std::to_string(c.bad) + " lying headers");
        sim::RelayStreamPlan junk;
        junk.junkAfterFragment = 0; // inside the first frame
        junk.strayMarkers = c.stray;
        junk.badDataHeaders = c.bad;
        World world(mp4test::clipFrames("sample-stream-320x240.h264"), planOf(c.mode), Road::Relay, {junk});
        ShownPlayer shown;
        ASSERT_TRUE(shown.player->StartPlay(0, 0, false, world.login));
        if (c.linkEnds) {
            EXPECT_TRUE(wqtest::waitUntil([&] { return world.relay.logins().size() >= 2; }, 20s));
            EXPECT_EQ(shown.framesReceived(), 0u) << "the link ended inside the first frame";
        } else {
            ASSERT_TRUE(wqtest::waitUntil([&] { return shown.framesReceived() == world.frames.size(); }, 30s))
                << shown.framesReceived() << " of " << world.frames.size();
            EXPECT_EQ(world.relay.logins().size(), 1u);
        }
    }
}

TEST(PanoLive, RefusedAndUnreadableLinksBackOffAndSaySo)
{
    struct Case {
        const char *name;
        Road road;
        sim::StreamPlan camera;
        sim::RelayStreamPlan relay;
    };
    sim::StreamPlan refusing = planOf(13);
    refusing.replyCode = 4100;
    sim::RelayStreamPlan relayRefusing;
    relayRefusing.relayResult = 101;
    sim::RelayStreamPlan unreadableRelay;
    unreadableRelay.announcedMode = 7;
    const Case cases[] = {
        {"camera refuses the login", Road::Direct, refusing, {}},
        {"camera announces header mode 7", Road::Direct, planOf(7), {}},
        {"relay refuses the stream", Road::Relay, planOf(13), relayRefusing},
        {"relay announces header mode 7", Road::Relay, planOf(13), unreadableRelay},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world(mp4test::clipFrames("sample-stream-320x240.h264"), c.camera, c.road, {c.relay});
        ShownPlayer shown;
        WQPanoPlayer &p = *shown.player;
        EXPECT_EQ(p.liveLinkState().failedInARow, 0u);
        ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
        ASSERT_TRUE(wqtest::waitUntil([&] { return p.liveLinkState().failedInARow >= 5; }, 30s));
        const LiveStreamReceiver::LinkState s = p.liveLinkState();
        EXPECT_EQ(s.lastResult, ResultCode::StreamEnded);
        // 20 ms doubling per failure, at most 320 ms: 40, 80, 160, 320, 320...
        EXPECT_EQ(s.nextPause, 320ms);
        const size_t attempts = c.road == Road::Direct ? world.logins() : world.relay.logins().size();
        EXPECT_LE(attempts, size_t(s.failedInARow) + 1) << "one attempt per pause, no spinning";
        EXPECT_TRUE(p.isPlaying()) << "it keeps trying until stopped";
        EXPECT_EQ(p.picturesRendered(), 0u);
    }
}

TEST(PanoLive, PredictedFramesWaitForTheKeyFrameAndTimedTypesAreUnwrapped)
{
    // Two predicted frames ahead of a key frame and two more predicted ones.
    const std::vector<sim::StreamFrame> clip = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::vector<sim::StreamFrame> frames = {clip[1], clip[2], clip[0], clip[1], clip[2]};
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "types 50 and 51" : "types 0 and 1");
        World world(timed ? asTimedTypes(frames) : frames, planOf(13), Road::Direct);
        ShownPlayer shown;
        WQPanoPlayer &p = *shown.player;
        ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
        // The decode workers end before the first link is up: the frames stay queued.
        p.core()->video->m_nPlayVideoID.fetch_add(1);
        p.core()->wakeWorkers();
        ASSERT_TRUE(wqtest::waitUntil([&] { return shown.framesReceived() == frames.size(); }, 30s));

        std::vector<uint8_t> buffer(FRAME_DATA_CAPACITY);
        std::lock_guard<QueueCondition> lock(p.core()->_arrayCondition);
        _tagQueueManager *queue = p.core()->pQueueManager.get();
        ASSERT_EQ(GetQueueFrameCount(queue), 3) << "the two predicted frames ahead of the key frame were dropped";
        for (size_t i = 2; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            int32_t triple[3] = {};
            int64_t extra = 0;
            const int32_t n = GetFrameFromQueueEx(queue, buffer.data(), triple, &extra);
            ASSERT_EQ(n, int32_t(frames[i].payload.size()));
            EXPECT_TRUE(std::equal(frames[i].payload.begin(), frames[i].payload.end(), buffer.begin()))
                << "the payload without the frame time";
            EXPECT_EQ(triple[2], frames[i].type) << "50 and 51 queue as 0 and 1";
            EXPECT_EQ(extra, timed ? int64_t(1'700'000'000 + i) : 0);
        }
    }
}

TEST(PanoLive, TheViewHoldsFfmpegsPictureOfTheClip)
{
    struct Case {
        const char *clip;
        int w, h;
    };
    for (const Case &c : {Case{"sample-stream-320x240.h264", 320, 240}, Case{kFisheyeClip, 960, 960}}) {
        SCOPED_TRACE(c.clip);
        // At the clip's own pace, and never more frames ahead of the pacing
        // worker than the picture queue holds. Either full queue drops by
        // design, as a decoder or a pacer lagging on a loaded machine would
        // fill them: the frame queue up to the next key frame, the picture
        // queue the picture being put (the last ones, when the decoder caught
        // up on the clip's end all at once), and the view would keep an
        // earlier picture.
        // The camera's thread keeps the player's core while it looks.
        auto watched = std::make_shared<std::pair<std::mutex, std::shared_ptr<MediaPlayerCore>>>();
        sim::StreamPlan plan = planOf(13);
        plan.frameGap = 40ms;
        plan.holdBefore = [watched](size_t frame) {
            std::shared_ptr<MediaPlayerCore> core;
            {
                std::lock_guard<std::mutex> lock(watched->first);
                core = watched->second;
            }
            const auto receiver = core ? core->liveReceiver.lock() : nullptr;
            if (!receiver)
                return true;
            // Frames sent less those the decoder took, and the pictures
            // waiting for the pacing worker (the counts as hints, without
            // the queues' locks: half the picture queue leaves room for that).
            const int64_t taken
                = int64_t(receiver->framesReceived()) - GetQueueFrameCount(core->pQueueManager.get());
            const int64_t ahead = int64_t(frame) - taken + GetImageQueueCount(core->pImageManager.get());
            return ahead >= core->pImageManager->nQueueSize / 2;
        };
        World world(mp4test::clipFrames(c.clip), plan, Road::Direct);
        ShownPlayer shown;
        WQPanoPlayer &p = *shown.player;
        {
            std::lock_guard<std::mutex> lock(watched->first);
            watched->second = p.core();
        }
        ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
        ASSERT_TRUE(wqtest::waitUntil([&] { return shown.framesReceived() == world.frames.size(); }, 30s));
        // The picture the view holds settles on ffmpeg's decode of the last frame.
        const sim::Bytes reference = ffmpegPictures(c.clip);
        const size_t bytes = size_t(c.w) * size_t(c.h) * 3 / 2;
        ASSERT_EQ(reference.size(), world.frames.size() * bytes);
        const sim::Bytes last(reference.end() - std::ptrdiff_t(bytes), reference.end());
        int w = 0, h = 0;
        EXPECT_TRUE(wqtest::waitUntil([&] { return p.renderer().PictureI420(w, h) == last; }, 30s));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(PanoLive, DefaultCircleByPictureSize)
{
    struct Case {
        int32_t w, h;
        FisheyeCircle circle;
    };
    const Case cases[] = {
        {960, 960, {480, 480, 470}},   {1280, 960, {658, 484, 450}}, {1920, 1080, {961, 518, 601}},
        {1440, 1080, {961, 518, 601}}, {1280, 720, {640, 360, 720}}, {321, 241, {160, 120, 241}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(defaultFisheyeCircle(c.w, c.h), c.circle);
        EXPECT_EQ(fisheyeCircleFor({}, c.w, c.h), c.circle);
        EXPECT_EQ(fisheyeCircleFor({0, 500, 400}, c.w, c.h), c.circle) << "a partial device circle is none";
        EXPECT_EQ(fisheyeCircleFor({c.w / 2, c.h / 2, 400}, c.w, c.h), (FisheyeCircle{c.w / 2, c.h / 2, 400}));
        // A circle centred outside the picture is another picture's: the
        // default stands in, so that the view is not left black.
        EXPECT_EQ(fisheyeCircleFor({c.w, c.h / 2, 400}, c.w, c.h), c.circle) << "centre right of the picture";
        EXPECT_EQ(fisheyeCircleFor({c.w / 2, c.h + 100, 400}, c.w, c.h), c.circle) << "centre below the picture";
    }

    // Through the player: the circle reaches the renderer with the pictures.
    struct Played {
        const char *clip;
        FisheyeCircle device, expected;
    };
    const Played played[] = {
        {kFisheyeClip, {}, {480, 480, 470}},
        {"sample-stream-320x240.h264", {}, {160, 120, 240}},
        {kFisheyeClip, {470, 490, 460}, {470, 490, 460}},
        // The circle of a larger picture: outside this one, the default
        // stands in and the refusal is logged once.
        {"sample-stream-320x240.h264", {640, 480, 460}, {160, 120, 240}},
    };
    for (const Played &c : played) {
        SCOPED_TRACE(std::string(c.clip) + " device circle " + std::to_string(c.device.radius));
        const bool refused = isFisheyeCircleGiven(c.device) && !(c.device == c.expected);
        wqtest::LogCapture logged(QStringLiteral("lies outside"));
        World world(mp4test::clipFrames(c.clip), planOf(13), Road::Direct);
        world.login->nPanoX = c.device.x;
        world.login->nPanoY = c.device.y;
        world.login->nPanoRad = c.device.radius;
        ShownPlayer shown;
        WQPanoPlayer &p = *shown.player;
        ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
        float x = 0, y = 0, r = 0;
        EXPECT_TRUE(wqtest::waitUntil(
            [&] {
                p.renderer().Circle(x, y, r);
                return p.picturesRendered() > 0 && r == float(c.expected.radius);
            },
            20s));
        EXPECT_EQ(x, float(c.expected.x));
        EXPECT_EQ(y, float(c.expected.y));
        EXPECT_EQ(p.renderer().MountType(), 0) << "camera type 2";
        if (refused) {
            const uint64_t drawn = p.picturesRendered();
            ASSERT_TRUE(wqtest::waitUntil([&] { return p.picturesRendered() > drawn + 10; }, 20s));
            EXPECT_EQ(logged.hits(), 1) << "logged once, not with every picture";
            continue;
        }
        EXPECT_EQ(logged.hits(), 0);
        if (c.device.radius == 0)
            continue;
        // A mirrored picture mirrors the device's circle, once.
        p.SetImageOrientation(1);
        EXPECT_TRUE(wqtest::waitUntil(
            [&] {
                p.renderer().Circle(x, y, r);
                return x == float(960 - c.device.x) && y == float(960 - c.device.y);
            },
            20s));
        EXPECT_EQ(r, float(c.device.radius));
        EXPECT_EQ(p.nPanoX(), 960 - c.device.x) << "the stored centre stays mirrored";
    }
}

TEST(PanoLive, FisheyeViewPictures)
{
    World world(mp4test::clipFrames(kFisheyeClip), planOf(13, true), Road::Direct);
    ShownPlayer shown(480);
    WQPanoPlayer &p = *shown.player;
    ASSERT_TRUE(p.StartPlay(0, 0, false, world.login));
    struct Shot {
        int mode;
        int panes;
        const char *name;
    };
    const Shot shots[] = {{0, 1, "pano-live-mode0-circle"}, {7, 4, "pano-live-mode7-four-views"}};
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.name);
        p.SetMode(s.mode);
        ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer().Mode() == s.mode; }, 10s));
        EXPECT_EQ(p.renderer().PaneCount(), s.panes);
        // Pictures drawn in this mode, with the circle of the clip.
        const uint64_t drawn = p.picturesRendered();
        ASSERT_TRUE(wqtest::waitUntil([&] { return p.picturesRendered() > drawn + 5; }, 20s));
        const std::string path = wqtest::saveWidgetPicture(&p, s.name);
        ASSERT_FALSE(path.empty());
        // Not black: the picture is drawn in every mode.
        const QImage grab(QString::fromStdString(path));
        ASSERT_FALSE(grab.isNull());
        int lit = 0, samples = 0;
        for (int y = 0; y < grab.height(); y += 8)
            for (int x = 0; x < grab.width(); x += 8, ++samples)
                lit += qGray(grab.pixel(x, y)) > 40 ? 1 : 0;
        EXPECT_GT(lit, samples / 3);
    }
}
