// The fisheye view: its touch timing on the replaceable clock (double tap
// window and distance, the drag block after a pinch, the "moved" threshold),
// and, shown under Xvfb, its own ES 2.0 context drawing on the timer while
// active.
#include "WQSDK/fisheye/ModelBase.h"
#include "WQSDK/pano/ZqFisheyePanoView.h"

#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSurfaceFormat>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A 400 x 200 view in mode 7 (four quadrants of 200 x 100) with a picture,
// so that every pane has its model and circle.
struct QuadView {
    QuadView()
    {
        view.resize(400, 200);
        const std::vector<uint8_t> grey(1280 * 720 * 3 / 2, 128);
        view.SetImageYUV(grey.data(), grey.size(), 1280, 720);
        view.SetMode(7);
    }
    void tap(double x, double y)
    {
        view.touchesBegan({x, y});
        view.touchesEnded({x, y});
    }
    ZqFisheyePanoView view;
};

} // namespace

TEST(FisheyeView, DoubleTapNeedsTheSecondTapWithin200MsAndUnder100Points)
{
    const struct {
        double gapSeconds;
        double dx, dy;
        bool doubleTap;
    } cases[] = {
        {0.199, 0, 0, true},
        {0.200, 0, 0, true}, // the window is inclusive
        {0.201, 0, 0, false},
        {0.150, 99, 0, true},
        {0.150, 101, 0, false},
        {0.150, 0, 99, true},
        {0.150, 0, 101, false},
        {0.150, 100, 0, false}, // strictly less than 100 points
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gapSeconds << " s, " << c.dx << "," << c.dy);
        platform::Clock::Manual clock;
        QuadView q;
        ASSERT_EQ(q.view.renderer().PaneCount(), 4);
        q.tap(20, 20);
        clock.advance(c.gapSeconds);
        q.tap(20 + c.dx, 20 + c.dy);
        // A double tap in mode 7 enlarges the tapped pane to the whole view.
        EXPECT_EQ(q.view.renderer().PaneCount(), c.doubleTap ? 1 : 4);
    }
}

TEST(FisheyeView, ThirdTapAndTapAfterModeChangeDoNotDoubleTap)
{
    platform::Clock::Manual clock;
    {
        QuadView q;
        q.tap(20, 20);
        clock.advance(0.250); // a new count starts here
        q.tap(20, 20);
        EXPECT_EQ(q.view.renderer().PaneCount(), 4);
        clock.advance(0.100);
        q.tap(20, 20);
        ASSERT_EQ(q.view.renderer().PaneCount(), 1);
        clock.advance(0.050);
        q.tap(20, 20); // a double tap again would give back the four panes
        EXPECT_EQ(q.view.renderer().PaneCount(), 1);
    }
    {
        QuadView q;
        q.tap(20, 20);
        clock.advance(0.010);
        q.view.SetMode(7); // the mode on screen: only the tap count is reset
        q.tap(20, 20);
        EXPECT_EQ(q.view.renderer().PaneCount(), 4);
    }
}

TEST(FisheyeView, PinchBlocksDragsFor500Ms)
{
    const struct {
        double afterPinch;
        bool secondMoveDrags;
    } cases[] = {
        {0.499, false},
        {0.501, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.afterPinch);
        platform::Clock::Manual clock;
        QuadView q;
        CModelBase *pane = q.view.renderer().Pane(0).model;
        q.view.touchesBegan({100, 50});
        q.view.handlePinch(1.25);
        EXPECT_FLOAT_EQ(pane->m_lastPinch, -0.25f); // 1 - scale
        clock.advance(c.afterPinch);
        q.view.touchesMoved({105, 50}); // blocked, or the block lifts with this move
        EXPECT_EQ(pane->m_lastDx, 0.0f);
        EXPECT_EQ(pane->m_touchX, 105.0f) << "the pointer still follows";
        q.view.touchesMoved({110, 50});
        EXPECT_EQ(pane->m_lastDx != 0.0f, c.secondMoveDrags);
        q.view.touchesEnded({110, 50});
    }
}

TEST(FisheyeView, AMoveOfMoreThan20PointsMarksTheTouchMoved)
{
    const struct {
        double dx, dy;
        bool moved;
    } cases[] = {
        {20, 0, false},
        {21, 0, true},
        {0, 20, false},
        {0, 21, true},
        {-21, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        platform::Clock::Manual clock;
        QuadView q;
        q.view.touchesBegan({100, 50});
        q.view.touchesMoved({100 + c.dx, 50 + c.dy});
        EXPECT_EQ(q.view.renderer().Pane(0).model->m_moved, c.moved);
    }
}

TEST(FisheyeView, DrawsThroughItsOwnEs2ContextOnlyWhileActiveWithAPicture)
{
    const QSurfaceFormat appDefault = QSurfaceFormat::defaultFormat();
    ZqFisheyePanoView view;
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(wqtest::waitUntil([&] { return view.isGLReady(); }));
    ASSERT_NE(view.glSurface(), nullptr);
    ASSERT_NE(view.glSurface()->context(), nullptr);
    EXPECT_TRUE(view.glSurface()->context()->isOpenGLES());
    EXPECT_EQ(view.glSurface()->format().renderableType(), QSurfaceFormat::OpenGLES);
    EXPECT_EQ(QSurfaceFormat::defaultFormat(), appDefault) << "the application's default stays as it was";

    // Each grab draws one pass at once, between turns of the event loop (so
    // the view's timer adds none): the counts are exact however slow the
    // machine draws.
    QOpenGLWidget *surface = view.glSurface();
    // Active but no picture yet: a pass draws black only.
    surface->grabFramebuffer();
    EXPECT_EQ(view.picturesRendered(), 0u);
    const std::vector<uint8_t> grey(640 * 480 * 3 / 2, 128);
    view.SetImageYUV(grey.data(), grey.size(), 640, 480);
    for (uint64_t pass = 1; pass <= 3; ++pass) {
        surface->grabFramebuffer();
        EXPECT_EQ(view.picturesRendered(), pass);
    }
    // The view's own timer draws too while it is active with a picture.
    EXPECT_TRUE(wqtest::waitUntil([&] { return view.picturesRendered() > 3; }, 30s));

    view.SetActive(false);
    const uint64_t drawn = view.picturesRendered();
    surface->grabFramebuffer(); // black: the picture was forgotten
    EXPECT_EQ(view.picturesRendered(), drawn);
    EXPECT_FALSE(view.isActive());

    view.SetActive(true);
    view.SetImageYUV(grey.data(), grey.size(), 640, 480);
    surface->grabFramebuffer();
    EXPECT_EQ(view.picturesRendered(), drawn + 1);
}

// Without a GL driver the view cannot make its context: it logs it, stays
// black, tells the user why no picture comes (it once stayed black without
// a word), and the program goes on (run in a child process whose GL driver
// cannot be loaded).
TEST(FisheyeView, WithoutAGLContextTheViewStaysBlankAndTheProgramGoesOn)
{
    if (qEnvironmentVariableIsSet("WQ_TEST_NO_GL_CHILD")) {
        ZqFisheyePanoView view;
        view.resize(320, 240);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const std::vector<uint8_t> grey(640 * 480 * 3 / 2, 128);
        view.SetImageYUV(grey.data(), grey.size(), 640, 480);
        view.repaint();
        view.touchesBegan({10, 10});
        view.touchesEnded({10, 10});
        EXPECT_EQ(view.glSurface(), nullptr);
        EXPECT_FALSE(view.isGLReady());
        EXPECT_EQ(view.picturesRendered(), 0u);
        const QImage shown = view.grab().toImage();
        EXPECT_EQ(shown.pixel(3, 3), qRgb(0, 0, 0)) << "a black view";
        // Without string tables, the text the SDK falls back on.
        EXPECT_TRUE(view.noGLText().contains("OpenGL")) << view.noGLText().toStdString();
        auto *said = view.findChild<QLabel *>(QStringLiteral("fisheyeNoGL"));
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->isVisible());
        EXPECT_TRUE(view.rect().contains(said->geometry()));
        EXPECT_GT(said->y(), view.height() / 2) << "below the middle, clear of a spinner";
        int light = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                light += qGray(shown.pixel(x, y)) > 128;
        EXPECT_GT(light, 50) << "the words are drawn over the black";
        std::printf("child: the view lived on\n");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WQ_TEST_NO_GL_CHILD", "1");
    env.insert("LIBGL_DRIVERS_PATH", "/nonexistent");
    env.insert("MESA_LOADER_DRIVER_OVERRIDE", "nonexistent");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FisheyeView.WithoutAGLContextTheViewStaysBlankAndTheProgramGoesOn"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("child: the view lived on")) << out.toStdString();
    EXPECT_TRUE(out.contains("Failed to initialize OpenGLES 2.0 context")) << out.toStdString();
}
