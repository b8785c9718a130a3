// The player view plays a card recording (directly and through the relay)
// and a cloud recording end to end: pictures are drawn, the delegate hears
// the progress on the main thread up to 100 at the last frame, a seek outside
// the file changes nothing, a null file starts nothing, and a re-login's
// handle reaches the next open request.
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/FilePacingWorker.h"

#include "FilePlaybackSupport.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using fileplaybacktest::clipFile;

namespace {

// A shown player with a delegate and short link waits; a recording of the
// sample clip served in version 1.
struct PlayerRig {
    sim::FilePlaybackPeer peer;
    WQMediaPlayer player;
    fileplaybacktest::ProgressReports delegate;
    RecFileInfo file;

    PlayerRig(int32_t fileId, const std::string &name, sim::FilePlaybackScript script = {})
        : peer({clipFile(fileId, name)})
    {
        script.version = 1;
        peer.setScript(script);
        player.resize(320, 240);
        player.show();
        player.playbackDelegate = &delegate;
        player.fileTimings = fileplaybacktest::fastTimings();
        file.nFileID = fileId;
        file.strFileName = name;
    }
    bool reachesTheEnd()
    {
        return wqtest::waitUntil(
            [&] { return !delegate.reports.empty() && delegate.reports.back().first == 100; }, 20s);
    }
};

LoginHandle directHandle(const sim::TcpServer &camera, int64_t lHandle)
{
    LoginHandle h;
    h.strIP = camera.address();
    h.nPort = camera.port();
    h.lHandle = lHandle;
    return h;
}

} // namespace

TEST(FilePlaybackPlayer, PlaysACardRecordingToTheEnd)
{
    PlayerRig rig(3, "rec-0003.h264");
    sim::TcpServer camera([&](sim::Connection &c) { rig.peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());
    WQMediaPlayer &player = rig.player;

    EXPECT_TRUE(player.StartPlayBack(LoginHandle{}, nullptr));
    EXPECT_FALSE(player.isPlaying());

    EXPECT_TRUE(player.StartPlayBack(directHandle(camera, 11), &rig.file));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(rig.reachesTheEnd());
    EXPECT_TRUE(player.isRenderFresh());
    const auto &reports = rig.delegate.reports;
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].first, reports[i - 1].first);
    for (int percent : {0, 100, -1}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(player.SetPlayIndex(percent), player.filePosition()->timeID.load());
        EXPECT_FALSE(player.filePosition()->playIndexChange.load());
    }
    EXPECT_TRUE(player.StopPlayBack());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(rig.peer.opens().at(0).handle, 11);
}

TEST(FilePlaybackPlayer, PlaysACloudRecordingWithoutSendingThePrivateToken)
{
    PlayerRig rig(8, "cloud-8.h264");
    rig.peer.setCloudAccount(900, "server-token");
    sim::TcpServer server([&](sim::Connection &c) { rig.peer.serveCloud(c); }, "cloud-storage");
    ASSERT_TRUE(server.start());

    EXPECT_TRUE(rig.player.StartCloudPlayBack(900, 31, "the-private-token", "server-token", server.address(),
                                              server.port(), &rig.file));
    ASSERT_TRUE(rig.reachesTheEnd());
    EXPECT_TRUE(rig.player.StopCloudPlayBack());
    for (const sim::OpenSeen &o : rig.peer.opens()) {
        const std::string raw(o.raw.begin(), o.raw.end());
        EXPECT_EQ(raw.find("the-private-token"), std::string::npos);
        EXPECT_EQ(o.deviceId, 31);
    }
}

TEST(FilePlaybackPlayer, ReloginHandleReachesTheNextOpen)
{
    PlayerRig rig(3, "rec-0003.h264");
    rig.peer.setHandleCheck([](int32_t handle) { return handle == 22; }); // only the new login's handle
    sim::TcpServer camera([&](sim::Connection &c) { rig.peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());

    ASSERT_TRUE(rig.player.StartPlayBack(directHandle(camera, 11), &rig.file));
    // The stale handle is refused and the worker keeps opening the file.
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.peer.opens().size() >= 2; }, 10s));
    EXPECT_TRUE(rig.delegate.reports.empty());

    rig.player.ReSetPlaybackHandle(directHandle(camera, 22));
    ASSERT_TRUE(rig.reachesTheEnd());
    EXPECT_TRUE(rig.player.StopPlayBack());
    const auto opens = rig.peer.opens();
    ASSERT_GE(opens.size(), 3u);
    EXPECT_EQ(opens.front().handle, 11);
    EXPECT_EQ(opens.back().handle, 22);
    // Once replaced, the old handle never travels again.
    const auto first22 = std::find_if(opens.begin(), opens.end(), [](const sim::OpenSeen &o) { return o.handle == 22; });
    EXPECT_TRUE(std::all_of(first22, opens.end(), [](const sim::OpenSeen &o) { return o.handle == 22; }));
}

TEST(FilePlaybackPlayer, PlaysARelayedCardRecording)
{
    sim::FilePlaybackScript script;
    script.relayWaits = 3;
    script.keepAliveEvery = 10;
    PlayerRig rig(4, "rec-0004.h264", script);
    sim::TcpServer relay([&](sim::Connection &c) { rig.peer.serveRelay(c); }, "relay");
    ASSERT_TRUE(relay.start("127.0.0.2"));

    LoginHandle handle;
    handle.isMRMode = true;
    handle.strMRServer = relay.address();
    handle.nMRPort = relay.port();
    handle.strDomain = "10004.relay.sim";
    handle.lHandle = 5;
    ASSERT_TRUE(rig.player.StartPlayBack(handle, &rig.file));
    // The link state goes to the overlay on the main thread and waits for it;
    // the file plays through to the end all the same.
    ASSERT_TRUE(rig.reachesTheEnd());
    EXPECT_TRUE(rig.player.isRenderFresh());
    EXPECT_TRUE(rig.player.StopPlayBack());
    ASSERT_FALSE(rig.peer.opens().empty());
    EXPECT_EQ(rig.peer.opens().front().code, 1016);
    EXPECT_EQ(rig.peer.opens().front().handle, 5);
}

// A peer that sends each credit of 100 frames in one write, as fast as the
// link takes it: the 40-slot frame queue fills at once, and the receiver
// waits for room instead of dropping frames, so every picture of the
// recording is shown and playback reaches 100, directly and relayed.
TEST(FilePlaybackPlayer, BurstsOfAWholeCreditShowEveryFrame)
{
    for (const bool relayed : {false, true}) {
        SCOPED_TRACE(relayed ? "relay" : "direct");
        const sim::PlaybackFile clip = clipFile(6, "rec-0006.h264");
        const size_t count = 200;
        sim::PlaybackFile file = sim::FilePlaybackPeer::fileOf(6, "rec-0006.h264", clip.frames, count);
        file.frameRate = 50;
        sim::FilePlaybackPeer peer({file});
        sim::FilePlaybackScript script;
        script.version = 2;
        script.burst = true;
        peer.setScript(script);
        sim::TcpServer server([&](sim::Connection &c) { relayed ? peer.serveRelay(c) : peer.serveDevice(c); },
                              relayed ? "relay" : "camera");
        ASSERT_TRUE(server.start(relayed ? "127.0.0.2" : "127.0.0.1"));

        WQMediaPlayer player;
        fileplaybacktest::ProgressReports delegate;
        player.resize(320, 240);
        player.show();
        player.playbackDelegate = &delegate;
        player.fileTimings = fileplaybacktest::fastTimings();
        RecFileInfo info;
        info.nFileID = 6;
        info.strFileName = "rec-0006.h264";
        LoginHandle handle = directHandle(server, 12);
        if (relayed) {
            handle.isMRMode = true;
            handle.strMRServer = server.address();
            handle.nMRPort = server.port();
            handle.strDomain = "10006.relay.sim";
        }
        ASSERT_TRUE(player.StartPlayBack(handle, &info));
        const auto pacer = player.core()->filePacer.lock();
        ASSERT_TRUE(pacer);
        ASSERT_TRUE(wqtest::waitUntil([&] { return delegate.reached(100); }, 30s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return pacer->picturesShown() == count; }, 10s))
            << pacer->picturesShown() << " of " << count << " pictures shown";
        EXPECT_TRUE(player.StopPlayBack());
        EXPECT_EQ(peer.opens().size(), 1u);
        EXPECT_EQ(peer.sentIndices().size(), count);
    }
}

TEST(FilePlaybackPlayer, NoProgressOrSnapshotFlagAfterAStop)
{
    sim::FilePlaybackScript paced;
    paced.frameGap = 100ms; // seconds of playing left when it is stopped
    PlayerRig rig(5, "rec-0005.h264", paced);
    sim::TcpServer camera([&](sim::Connection &c) { rig.peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(rig.player.StartPlayBack(directHandle(camera, 12), &rig.file));
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.delegate.reports.size() >= 3; }, 20s));
    ASSERT_TRUE(rig.delegate.reports.back().first < 100) << "stopped mid-file";

    EXPECT_TRUE(rig.player.StopPlayBack());
    const size_t reported = rig.delegate.reports.size();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.player.core()->workersRunning.load() == 0; }, 30s));
    QCoreApplication::processEvents(); // whatever the workers queued for the main thread runs now
    EXPECT_EQ(rig.delegate.reports.size(), reported) << "a stopped recording reported its progress";
    EXPECT_FALSE(rig.player.isScreenShotEnable());
}

// A seek empties the player's queues, whose locks the workers hold while
// they copy frames and pictures (for long, on a loaded machine). The seek
// once did that on the main thread, which then waited for those locks: the
// window froze, up to 1.3 s. It now returns while every queue is held; the
// emptying follows on a worker, the peer is asked for the new position only
// after it, and playing goes on from there.
TEST(FilePlaybackPlayer, ASeekReturnsWhileTheQueuesAreHeld)
{
    sim::FilePlaybackScript paced;
    paced.frameGap = 100ms; // seconds of playing left when it seeks
    PlayerRig rig(5, "rec-0005.h264", paced);
    sim::TcpServer camera([&](sim::Connection &c) { rig.peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(rig.player.StartPlayBack(directHandle(camera, 12), &rig.file));
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.delegate.reports.size() >= 2; }, 20s));

    MediaPlayerCore &core = *rig.player.core();
    std::atomic<bool> held{false}, released{false}, gaveUp{false};
    std::thread holder([&] {
        std::scoped_lock all(core._arrayCondition, core._arrayYUVCondition, core._audioArrayCondition,
                             core._audioPCMArrayCondition);
        held = true;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        gaveUp = !released.load();
    });
    while (!held)
        std::this_thread::sleep_for(1ms);
    const int32_t id = rig.player.SetPlayIndex(50);
    const auto sentAt = [&](int32_t position) {
        const auto controls = rig.peer.controls();
        return std::any_of(controls.begin(), controls.end(),
                           [&](const sim::ControlSeen &c) { return c.position == position; });
    };
    EXPECT_FALSE(sentAt(id)) << "the seek went out before the queues were emptied for it";
    released = true;
    holder.join();
    EXPECT_FALSE(gaveUp) << "the seek waited for the queues";
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, rig.player.filePosition()->timeID.load());
    EXPECT_TRUE(wqtest::waitUntil([&] { return sentAt(id); }, 20s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return rig.delegate.reached(50); }, 20s));
    EXPECT_TRUE(rig.player.StopPlayBack());
}
