// Snapshots of the live player: the decoder's current picture saved to the
// photo album reads back from the file pixel for pixel; nothing is saved when
// nothing plays.
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include "platform/PhotoAlbum.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Runs from no picture, through a playing stream and a stopped one, back to no picture, because
// the player must refuse a snapshot at both ends.
TEST(Snapshot, SavedPictureReadsBackFromTheAlbum)
{
    sim::Bytes video;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264", &video));
    sim::StreamPlan plan;
    plan.frameGap = 5ms;
    auto stream = std::make_shared<sim::CameraStream>(sim::h264Frames(video, 25), std::vector<sim::StreamPlan>{plan});
    sim::TcpServer server(sim::CameraStream::handler(stream), "camera-stream");
    // Port 0 lets the system choose a free port, so the login can take its port from the server
    // only after the start.
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    auto login = std::make_shared<LoginHandle>();
    login->strIP = std::string("127.0.0.1");
    login->nPort = server.port();

    WQMediaPlayer player;
    player.core()->streamTimings.fragmentWait = 100ms;
    player.core()->streamTimings.idleLimit = 1000;
    player.resize(320, 240);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));

    EXPECT_TRUE(player.screenShot().isNull());
    EXPECT_FALSE(player.saveScreenShot());

    ASSERT_TRUE(player.StartPlay(0, 0, false, login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player.isRenderFresh() && player.isScreenShotEnable(); }, 20s));
    // Let the clip run out so that the decoder's picture holds still.
    ASSERT_TRUE(wqtest::waitUntil([&] { return stream->framesSent() == stream->frames().size(); }, 20s));
    // Starts null, so the first picture seen can't pass. Two polls in a row must give the same
    // image, since a frame that was sent may still be waiting to be decoded.
    QImage current;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] {
            const QImage a = player.screenShot();
            const bool still = !a.isNull() && a == current;
            current = a;
            return still;
        },
        10s));
    EXPECT_EQ(current.size(), QSize(320, 240));

    QString path;
    bool ok = false;
    // The callback may run after the call returns and writes to these locals, so the wait below
    // must finish before they go. It sets ok before path, and path is what the wait watches.
    ASSERT_TRUE(player.saveScreenShot([&](bool saved, const QString &p) {
        ok = saved;
        path = p;
    }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !path.isEmpty(); }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(path.startsWith(platform::PhotoAlbum::folder()));
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    // QImage's comparison also looks at the format, so both sides are brought to RGB32 first.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), current.convertToFormat(QImage::Format_RGB32));
    player.StopPlay();
    EXPECT_TRUE(player.screenShot().isNull());
}
