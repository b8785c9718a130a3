// The player view plays a card recording and a cloud recording end to end:
// pictures are drawn, the delegate hears the progress on the main thread up
// to 100 at the last frame, a seek outside the file changes nothing, and a
// null file starts nothing.
#include "WQSDK/player/WQMediaPlayer.h"

#include "FilePlaybackSupport.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class RecordingDelegate : public PlaybackDelegate {
public:
    void onProgressChange(int progress, int timeIndexID) override
    {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.emplace_back(progress, timeIndexID);
    }
    std::vector<std::pair<int, int>> reports; // main thread only
};

sim::PlaybackFile clipFile(int32_t fileId, const std::string &name)
{
    sim::Bytes clip;
    EXPECT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264", &clip));
    std::vector<sim::PlaybackFrame> frames;
    for (const sim::StreamFrame &f : sim::h264Frames(clip, 25))
        frames.push_back({f.type == sim::stream_type::H264Key ? 50 : 51, f.payload});
    sim::PlaybackFile file = sim::FilePlaybackPeer::fileOf(fileId, name, frames, frames.size());
    file.frameRate = 50;
    return file;
}

} // namespace

TEST(FilePlaybackPlayer, PlaysACardRecordingToTheEnd)
{
    sim::FilePlaybackPeer peer({clipFile(3, "rec-0003.h264")});
    sim::FilePlaybackScript script;
    script.version = 1;
    peer.setScript(script);
    sim::TcpServer camera([&](sim::Connection &c) { peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());

    WQMediaPlayer player;
    player.resize(320, 240);
    player.show();
    RecordingDelegate delegate;
    player.playbackDelegate = &delegate;
    player.fileTimings = fileplaybacktest::fastTimings();

    EXPECT_TRUE(player.StartPlayBack(LoginHandle{}, nullptr));
    EXPECT_FALSE(player.isPlaying());

    LoginHandle handle;
    handle.strIP = camera.address();
    handle.nPort = camera.port();
    handle.lHandle = 11;
    RecFileInfo file;
    file.nFileID = 3;
    file.strFileName = "rec-0003.h264";
    EXPECT_TRUE(player.StartPlayBack(handle, &file));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return !delegate.reports.empty() && delegate.reports.back().first == 100; }, 20s));
    EXPECT_TRUE(player.isRenderFresh());
    for (size_t i = 1; i < delegate.reports.size(); ++i)
        EXPECT_GT(delegate.reports[i].first, delegate.reports[i - 1].first);
    for (int percent : {0, 100, -1}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(player.SetPlayIndex(percent), player.filePosition()->timeID.load());
        EXPECT_FALSE(player.filePosition()->playIndexChange.load());
    }
    EXPECT_TRUE(player.StopPlayBack());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(peer.opens().at(0).handle, 11);
}

TEST(FilePlaybackPlayer, PlaysACloudRecordingWithoutSendingThePrivateToken)
{
    sim::FilePlaybackPeer storage({clipFile(8, "cloud-8.h264")});
    storage.setCloudAccount(900, "server-token");
    sim::FilePlaybackScript script;
    script.version = 1; // the whole clip at once would overrun the frame queue with one grant
    storage.setScript(script);
    sim::TcpServer server([&](sim::Connection &c) { storage.serveCloud(c); }, "cloud-storage");
    ASSERT_TRUE(server.start());

    WQMediaPlayer player;
    player.resize(320, 240);
    player.show();
    RecordingDelegate delegate;
    player.playbackDelegate = &delegate;
    player.fileTimings = fileplaybacktest::fastTimings();
    RecFileInfo file;
    file.nFileID = 8;
    file.strFileName = "cloud-8.h264";
    EXPECT_TRUE(player.StartCloudPlayBack(900, 31, "the-private-token", "server-token", server.address(),
                                          server.port(), &file));
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return !delegate.reports.empty() && delegate.reports.back().first == 100; }, 20s));
    EXPECT_TRUE(player.StopCloudPlayBack());
    for (const sim::OpenSeen &o : storage.opens()) {
        const std::string raw(o.raw.begin(), o.raw.end());
        EXPECT_EQ(raw.find("the-private-token"), std::string::npos);
        EXPECT_EQ(o.deviceId, 31);
    }
}
