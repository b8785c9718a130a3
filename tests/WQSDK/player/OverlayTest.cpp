// The player overlay: the stop button comes into view after a tap and hides
// itself after its delay; a second tap turns it off at once; the link-state
// handler stops the player on a lost link while idle and ignores other
// states; the toast goes after its time.
#include "WQSDK/player/WQMediaPlayer.h"

#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct PlayingPlayer {
    PlayingPlayer()
        : stream(std::make_shared<sim::CameraStream>(std::vector<sim::StreamFrame>{})),
          server(sim::CameraStream::handler(stream), "camera-stream")
    {
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        auto login = std::make_shared<LoginHandle>();
        login->strIP = std::string("127.0.0.1");
        login->nPort = server.port();
        player.core()->streamTimings.fragmentWait = 100ms;
        player.resize(320, 180);
        player.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&player));
        EXPECT_TRUE(player.StartPlay(0, 0, false, login));
    }
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer server;
    WQMediaPlayer player;
};

} // namespace

TEST(Overlay, StopButtonShowsThenHidesItself)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    p.setPanelTick(30ms);
    p.showCtrlPanel();
    EXPECT_EQ(p.tickCount(), 10);
    EXPECT_FALSE(p.stopButton()->isVisible()); // comes into view two ticks later
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.stopButton()->isVisible(); }, 2s));
    EXPECT_EQ(p.stopButton()->geometry(), QRect(115, 45, 90, 90));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.stopButton()->isVisible(); }, 3s));
    EXPECT_EQ(p.tickCount(), 0);
    EXPECT_TRUE(p.isPlaying());
}

TEST(Overlay, SecondTapTurnsThePanelOffAndTheButtonStops)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    p.setPanelTick(30ms);
    p.showCtrlPanel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.stopButton()->isVisible(); }, 2s));
    p.showCtrlPanel();
    EXPECT_EQ(p.tickCount(), 0);
    EXPECT_FALSE(p.stopButton()->isVisible());

    p.showCtrlPanel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.stopButton()->isVisible(); }, 2s));
    p.stopButton()->click();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.stopButton()->isVisible());
    // Not playing: a tap shows nothing.
    p.showCtrlPanel();
    EXPECT_EQ(p.tickCount(), 0);
}

TEST(Overlay, LinkStatesAndToast)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    const int32_t s = p.streamGeneration(), v = p.videoGeneration();
    p.ConnStatChange(kLinkStateConnecting);
    EXPECT_EQ(p.streamGeneration(), s);
    // A lost link while playing restarts only the stream workers.
    p.ConnStatChange(kLinkStateLost);
    EXPECT_EQ(p.streamGeneration(), s + 1);
    EXPECT_EQ(p.videoGeneration(), v);
    EXPECT_TRUE(p.isPlaying());
    p.StopPlay();
    // While idle it stops (which moves every generation on).
    p.ConnStatChange(kLinkStateLost);
    EXPECT_EQ(p.streamGeneration(), s + 3);

    p.showAlertTitel("title", "message shown");
    EXPECT_TRUE(p.toast()->isVisible());
    EXPECT_EQ(p.toast()->text(), QString("message shown"));
    EXPECT_TRUE(wqtest::waitUntil([&] { return !p.toast()->isVisible(); }, 3s));
}
