// The player overlay: the stop button comes into view after a tap and hides
// itself after its delay; a second tap turns it off at once; the link-state
// handler stops the player on a lost link while idle and ignores other
// states; the toast goes after its time; the loading indicator follows
// the hide, show and resize hooks; a picture given as planes is drawn.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/PlayerActivityView.h"
#include "WQSDK/player/YUVRenderer.h"

#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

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

// Notes every time a widget comes into view or leaves it, with its place
// then: a busy main thread may run a show and the hide after it in one
// turn of the event loop, where a check of isVisible() between turns would
// never see the button.
class VisibilityLog : public QObject {
public:
    explicit VisibilityLog(QWidget *w) : widget_(w) { w->installEventFilter(this); }
    std::vector<std::pair<QEvent::Type, QRect>> events;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == widget_ && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            events.emplace_back(e->type(), widget_->geometry());
        return false;
    }

private:
    QWidget *widget_;
};

} // namespace

TEST(Overlay, StopButtonShowsThenHidesItself)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    p.setPanelTick(30ms);
    VisibilityLog log(p.stopButton());
    p.showCtrlPanel();
    EXPECT_EQ(p.tickCount(), 10);
    EXPECT_FALSE(p.stopButton()->isVisible()); // comes into view two ticks later
    ASSERT_TRUE(wqtest::waitUntil([&] { return log.events.size() >= 2; }, 10s));
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].first, QEvent::Show);
    EXPECT_EQ(log.events[0].second, QRect(115, 45, 90, 90));
    EXPECT_EQ(log.events[1].first, QEvent::Hide);
    EXPECT_FALSE(p.stopButton()->isVisible());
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

namespace {

// Panel timers that tick only when the test lets them: each timer number
// has its own count of ticks allowed; free lets every timer run.
class PanelSteps {
public:
    WQMediaPlayer::PanelSleep sleep()
    {
        return [this](int32_t timer, std::chrono::milliseconds) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_[timer];
            if (first_ == 0)
                first_ = timer;
            changed_.wait(lock, [&] { return free_ || allowed_[timer] > 0; });
            --waiting_[timer];
            --allowed_[timer];
        };
    }
    void allow(int32_t timer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++allowed_[timer];
        changed_.notify_all();
    }
    void freeAll()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_ = true;
        changed_.notify_all();
    }
    bool isWaiting(int32_t timer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_[timer] > 0;
    }
    int32_t first()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int32_t, int> allowed_, waiting_;
    int32_t first_ = 0;
    bool free_ = false;
};

} // namespace

// Tap, tap, tap while the first tap's timer sleeps late: when it wakes it
// sees that it was replaced and leaves the new count alone, so the stop
// button of the third tap still comes into view.
TEST(Overlay, ReplacedPanelTimerWakingLateLeavesTheNewCountAlone)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    PanelSteps steps;
    p.setPanelSleep(steps.sleep());
    p.showCtrlPanel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return steps.first() != 0 && steps.isWaiting(steps.first()); }));
    const int32_t late = steps.first(), current = late + 1;
    p.showCtrlPanel(); // off
    p.showCtrlPanel(); // on again, with the next timer
    EXPECT_EQ(p.tickCount(), 10);
    ASSERT_TRUE(wqtest::waitUntil([&] { return steps.isWaiting(current); }));
    steps.allow(current);
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.tickCount() == 9 && steps.isWaiting(current); }));
    steps.allow(late); // the late wake-up
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.pendingOperations() == 1; })) << "the replaced timer ended";
    EXPECT_EQ(p.tickCount(), 9);
    steps.allow(current);
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.stopButton()->isVisible(); }, 2s));
    steps.freeAll();
    EXPECT_TRUE(wqtest::waitUntil([&] { return !p.stopButton()->isVisible() && p.pendingOperations() == 0; }));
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

TEST(Overlay, LoadingIndicatorFollowsHideShowAndResize)
{
    PlayingPlayer pp; // no picture comes: the indicator stays up
    WQMediaPlayer &p = pp.player;
    PlayerActivityView *indicator = p.activityView();
    ASSERT_TRUE(p.isActiviewVisible());
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->geometry().center(), QRect(0, 0, 320, 180).center());

    p.onHide();
    EXPECT_FALSE(indicator->isVisible());
    p.onShow();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(indicator->isAnimating());

    p.playViewResize();
    EXPECT_EQ(indicator->geometry(), QRect(120, 50, 80, 80));
    EXPECT_FALSE(wqtest::saveWidgetPicture(&p, "player-loading").empty());

    // Not loading any more: the hooks leave it hidden.
    p.hideAcitvityView();
    EXPECT_FALSE(indicator->isAnimating());
    p.onShow();
    EXPECT_FALSE(indicator->isVisible());
    p.playViewResize();
    EXPECT_EQ(indicator->size(), QSize(80, 80)) << "a hidden indicator keeps its frame";
}

TEST(Overlay, PictureGivenAsPlanesIsDrawnOnlyWhilePlaying)
{
    PlayingPlayer pp;
    WQMediaPlayer &p = pp.player;
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer()->isGLESSetup(); }));
    // An odd width as the decoder hands it: chroma rows rounded up.
    auto planes = [](int W, int H, uint8_t y, uint8_t u, uint8_t v) {
        auto pic = std::make_shared<NSYUVData>();
        pic->nWidth = W;
        pic->nHeight = H;
        pic->yData.assign(size_t(W) * H, y);
        pic->uData.assign(size_t((W + 1) / 2) * ((H + 1) / 2), u);
        pic->vData.assign(size_t((W + 1) / 2) * ((H + 1) / 2), v);
        return pic;
    };
    const uint64_t before = p.renderer()->picturesDrawn();
    p.ImageViewRefesh(planes(33, 17, 120, 128, 200)); // reddish
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer()->picturesDrawn() > before; }));
    const QColor c = p.renderer()->snapshot().pixelColor(160, 90);
    // Full-range conversion of Y 120, U 128, V 200.
    EXPECT_NEAR(c.red(), 120 + 1.402 * 72, 3);
    EXPECT_NEAR(c.green(), 120 - 0.714 * 72, 3);
    EXPECT_NEAR(c.blue(), 120, 3);
    EXPECT_EQ(p.renderer()->dataWidth(), 0) << "the held picture is not touched";

    // Planes shorter than the size says are refused, as is anything while idle.
    auto shortPlanes = planes(32, 16, 10, 128, 128);
    shortPlanes->uData.resize(10);
    const uint64_t drawn = p.renderer()->picturesDrawn();
    p.ImageViewRefesh(shortPlanes);
    p.StopPlay();
    p.ImageViewRefesh(planes(32, 16, 10, 128, 128));
    QTest::qWait(0); // let any paint that was scheduled run
    EXPECT_EQ(p.renderer()->picturesDrawn(), drawn);
}
