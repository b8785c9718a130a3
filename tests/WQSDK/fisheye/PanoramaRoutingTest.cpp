// What reaches the renderer from outside: touches routed to the panes
// (edges, pressed panes, selection, the transition groups), pictures and
// fisheye parameters with their limits, and one renderer per view.
#include "WQSDK/fisheye/FisheyePanorama.h"
#include "WQSDK/fisheye/ModelBase.h"

#include "tests/WQSDK/fisheye/PanoramaDriver.h"

#include <gtest/gtest.h>

#include <vector>

using fisheyetest::Driven;

TEST(PanoramaRouting, APointBelongsToThePaneWhoseLeftOrBottomEdgeItIsOn)
{
    // Mode 7 in a 400 x 200 view: quadrants split at x 200 and y 100.
    const struct {
        float x, y;
        int pane; // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    } cases[] = {
        { 0, 0, -1 }, // the top edge of the view (ny 1)
        { 0, 0.1f, 0 },
        { 200, 50, 1 }, // on the vertical border: the right-hand pane
        { 199.9f, 50, 0 },
        { 50, 100, 0 }, // on the horizontal border (ny 0.5): the upper pane's bottom edge
        { 50, 100.1f, 2 },
        { 200, 100, 1 }, // on both borders
        { 200, 100.1f, 3 },
        { 0, 199.9f, 2 },
        { 400, 150, -1 }, // the right edge of the view
        { 399.9f, 150, 3 },
        { 50, 200, 2 }, // the bottom edge of the view belongs to the bottom pane (ny 0)
        { -1, 50, -1 },
        { 50, -0.1f, -1 },
    };
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    r.SetMode(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const int want = c.pane;
        EXPECT_EQ(r.PaneAt(c.x, c.y), want);
        r.Touch(true, c.x, c.y);
        for (int i = 0; i < 4; ++i) {
            const FisheyePane p = r.Pane(i);
            EXPECT_EQ(p.pressed, i == want) << "pane " << i;
            EXPECT_EQ(p.inside, i == want) << "pane " << i;
            EXPECT_EQ(p.model->IsTouching(), i == want) << "pane " << i;
        }
        r.Touch(false, c.x, c.y);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(r.Pane(i).pressed);
    }
}

TEST(PanoramaRouting, DragsAndPinchesReachOnlyThePressedPane)
{
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    r.SetMode(7);
    CModelBase *bottomRight = r.Pane(3).model, *topLeft = r.Pane(0).model;
    // A drag with no finger down moves nothing, but the pointer positions
    // follow: in pane pixels from the pane's bottom left.
    r.TouchDrag(300, 150);
    EXPECT_EQ(bottomRight->m_lastDx, 0.0f);
    EXPECT_TRUE(bottomRight->m_touchInPane);
    EXPECT_EQ(bottomRight->m_touchX, 100.0f);
    EXPECT_EQ(bottomRight->m_touchY, 50.0f);
    EXPECT_FALSE(topLeft->m_touchInPane);
    EXPECT_EQ(topLeft->m_touchX, 300.0f);
    EXPECT_EQ(topLeft->m_touchY, -50.0f);

    // The drag is measured from the whole point where the finger went down.
    r.Touch(true, 300.7f, 150.2f);
    r.TouchDrag(310.5f, 140);
    EXPECT_EQ(bottomRight->m_lastDx, 10.5f);
    EXPECT_EQ(bottomRight->m_lastDy, 10.0f); // stored upward positive
    EXPECT_EQ(topLeft->m_lastDx, 0.0f);
    r.TouchDrag(320, 140);
    EXPECT_EQ(bottomRight->m_lastDx, 10.0f); // from 310, not 310.5
    r.Pinch(0.25f);
    EXPECT_EQ(bottomRight->m_lastPinch, 0.25f);
    EXPECT_EQ(topLeft->m_lastPinch, 0.0f);
    // Moved far enough to be no tap: every pane hears it.
    r.MarkMoved();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(r.Pane(i).model->m_moved);
    r.Touch(false, 320, 140);
    r.Pinch(0.5f);
    EXPECT_EQ(bottomRight->m_lastPinch, 0.25f);
}

TEST(PanoramaRouting, AFingerOnAnotherPaneTakesTheSelectionButNotOnTheOverview)
{
    // Mode 8 in 400 x 200: overview top left, perspectives top right, bottom
    // left and bottom right.
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    r.SetMode(8);
    auto selected = [&r] {
        std::vector<bool> s;
        for (int i = 0; i < 4; ++i)
            s.push_back(r.Pane(i).model->IsSelected());
        return s;
    };
    r.Touch(true, 50, 150); // bottom left
    r.Touch(false, 50, 150);
    EXPECT_EQ(selected(), (std::vector<bool> { false, false, true, false }));
    r.Touch(true, 350, 150); // bottom right
    r.Touch(false, 350, 150);
    EXPECT_EQ(selected(), (std::vector<bool> { false, false, false, true }));
    r.Touch(true, 50, 50); // the overview: the selection stays
    r.Touch(false, 50, 50);
    EXPECT_EQ(selected(), (std::vector<bool> { true, false, false, true }));

    // The overview draws the selected pane's outline, and while a finger is
    // on it the selected pane steers toward where it points.
    r.Render(); // the selected pane is drawn once before it has an outline
    EXPECT_FALSE(r.Pane(0).model->m_markerShown);
    r.Render();
    EXPECT_TRUE(r.Pane(0).model->m_markerShown);
    r.Touch(true, 50, 50);
    r.Render();
    EXPECT_TRUE(r.Pane(3).model->m_follow);
    EXPECT_FALSE(r.Pane(1).model->m_follow);
    r.Touch(false, 50, 50);
}

TEST(PanoramaRouting, ATransitionGroupFollowsTheFingerWhicheverIsShown)
{
    const struct {
        int mode;
        std::vector<int> slotList; // the group's expand slots
        bool strip; // the group's transition is T3
    } cases[] = { { 1, { 0, 1 }, false }, { 3, { 5, 6 }, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Driven d(0, 400, 200);
        CFisheyePanorama &r = *d.renderer;
        r.SetMode(c.mode);
        std::vector<CModelBase *> group { c.strip ? r.StripTransit() : r.DiscTransit() };
        for (int s : c.slotList)
            group.push_back(r.Slot(s));
        r.Touch(true, 200, 100);
        for (CModelBase *m : group)
            EXPECT_TRUE(m->IsTouching());
        EXPECT_TRUE(r.Pane(0).pressed);
        r.Touch(false, 200, 100);
        for (CModelBase *m : group)
            EXPECT_FALSE(m->IsTouching());
    }
}

TEST(PanoramaRouting, WithoutAViewSizeTouchesDoNothing)
{
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    r.Clean();
    r.Init(); // the view size is gone until the view sets it again
    r.SetViewSize(0, 480);
    r.SetViewSize(640, 10000);
    r.Touch(true, 10, 10);
    r.HitTest(10, 10);
    EXPECT_FALSE(r.Pane(0).pressed);
    EXPECT_FALSE(r.Pane(0).model->IsTouching());
    EXPECT_EQ(r.Pane(0).model->m_touchX, -1.0f);
    r.SetViewSize(640, 480);
    r.Touch(true, 10, 10);
    EXPECT_TRUE(r.Pane(0).pressed);
}

TEST(PanoramaIntake, PicturesAndTheCircleWithinTheirLimits)
{
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    CModelBase *m = r.Slot(0);
    // The first picture without a circle: half its smaller side, centred.
    r.Clean();
    r.Init();
    r.SetViewSize(400, 200);
    d.picture(1280, 720);
    EXPECT_EQ(m->m_radius, 360.0f);
    EXPECT_EQ(m->m_centerX, 640.0f);
    EXPECT_EQ(m->m_centerY, 360.0f);
    EXPECT_EQ(m->m_imageWidth, 1280);

    // A new radius reaches the models with the next picture, not before.
    r.SetFisheyeParam(0, 640, 360, 300);
    EXPECT_EQ(m->m_radius, 360.0f);
    d.picture(1280, 720);
    EXPECT_EQ(m->m_radius, 300.0f);

    // Pictures outside the limits leave the models as they are; a smaller
    // picture after them is taken.
    const struct {
        int w, h;
    } refused[] = { { 2560, 1440 }, { 0, 480 }, { 10001, 1 }, { 1920, 1089 } };
    for (const auto &c : refused) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        d.picture(c.w, c.h);
        EXPECT_EQ(m->m_imageWidth, 1280);
        EXPECT_EQ(m->m_imageHeight, 720);
    }
    d.picture(1920, 1088);
    EXPECT_EQ(m->m_imageWidth, 1920);
    // A block shorter than its three planes is ignored.
    const std::vector<uint8_t> shortBlock(640 * 480 * 3 / 2 - 1, 128);
    fisheye_set_image_yuv(r, shortBlock.data(), shortBlock.size(), 640, 480);
    EXPECT_EQ(m->m_imageWidth, 1920);
}

TEST(PanoramaIntake, AnOversizedFirstPictureLeavesNoCircleBehind)
{
    // Dropped unseen, a 2560 x 1440 picture must not decide the circle of
    // the 1280 x 720 pictures after it.
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    r.Clean();
    r.Init();
    d.picture(2560, 1440);
    d.picture(1280, 720);
    EXPECT_EQ(r.Slot(0)->m_radius, 360.0f);
    EXPECT_EQ(r.Slot(0)->m_centerX, 640.0f);
}

TEST(PanoramaViews, EachViewKeepsItsOwnRenderer)
{
    // A second view opening must not reset the first one's layout or finger.
    Driven first(0, 400, 200);
    first.renderer->SetMode(7);
    first.renderer->Touch(true, 300, 150);
    Driven second(0, 400, 200);
    second.renderer->Init();
    EXPECT_EQ(first.renderer->Mode(), 7);
    EXPECT_EQ(first.renderer->PaneCount(), 4);
    EXPECT_TRUE(first.renderer->Pane(3).pressed);
    EXPECT_TRUE(first.renderer->Pane(3).model->IsTouching());
    EXPECT_EQ(second.renderer->Mode(), 0);
}
