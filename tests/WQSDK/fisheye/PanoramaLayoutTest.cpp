// The renderer's view modes: the pane rectangles, models and meshes of all
// 13 layouts and the viewports they are drawn into, the mounting filter, the
// first-entry spreads of the view directions, double-tap enlarging and the
// two animated transitions frame by frame.
#include "WQSDK/fisheye/FisheyePanorama.h"
#include "WQSDK/fisheye/ModelBase.h"
#include "WQSDK/fisheye/PanoMeshStore.h"

#include "tests/WQSDK/fisheye/PanoramaDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using fisheyetest::Driven;

namespace {

constexpr float kT = 0.33f, kTT = 0.66f;
constexpr int kT1 = -1, kT3 = -3; // the transitions in the slot column

struct PaneWant {
    int slot;
    float left, bottom, right, top;
    bool border;
    int indexCount;
};

CModelBase *modelOf(const CFisheyePanorama &r, int slot)
{
    if (slot == kT1)
        return r.DiscTransit();
    if (slot == kT3)
        return r.StripTransit();
    return r.Slot(slot);
}

} // namespace

TEST(PanoramaLayouts, EveryModeLaysOutItsPanes)
{
    constexpr int ring = CPanoMeshStore::kRingIndexCount, grid = CPanoMeshStore::kGridIndexCount;
    const struct {
        int mode;
        std::vector<PaneWant> panes;
    } cases[] = {
        { 0, { { 0, 0, 0, 1, 1, false, ring } } },
        { 1, { { kT1, 0, 0, 1, 1, false, ring } } }, // the transition from the circle runs
        { 2,
            { { 4, 0, 0, 1, 0.4f, false, ring }, { 3, 0.5f, 0.4f, 1, 1, true, ring },
                { 2, 0, 0.4f, 0.5f, 1, true, ring } } },
        { 3, { { 6, 0, 0, 1, 1, false, ring } } }, // first entry: the cylinder at once
        { 4, { { 7, 0, 0, 1, 1, false, grid } } },
        { 5, { { 8, 0, 0, 1, 1, false, grid } } },
        { 6, { { 9, 0, 0.5f, 1, 1, true, ring }, { 10, 0, 0, 1, 0.5f, true, ring } } },
        { 7,
            { { 11, 0, 0.5f, 0.5f, 1, true, ring }, { 12, 0.5f, 0.5f, 1, 1, true, ring },
                { 13, 0, 0, 0.5f, 0.5f, true, ring }, { 14, 0.5f, 0, 1, 0.5f, true, ring } } },
        { 8,
            { { 15, 0, 0.5f, 0.5f, 1, false, ring }, { 16, 0.5f, 0.5f, 1, 1, true, ring },
                { 17, 0, 0, 0.5f, 0.5f, true, ring }, { 18, 0.5f, 0, 1, 0.5f, true, ring } } },
        { 9,
            { { 19, 0, kT, kTT, 1, false, ring }, { 20, kTT, kTT, 1, 1, true, ring },
                { 21, kTT, kT, 1, kTT, true, ring }, { 22, kTT, 0, 1, kT, true, ring },
                { 23, kT, 0, kTT, kT, true, ring }, { 24, 0, 0, kT, kT, true, ring } } },
        { 10, { { 25, 0, 0.5f, 1, 1, false, ring }, { 26, 0, 0, 1, 0.5f, true, ring } } },
        { 11,
            { { 27, 0, kT, kTT, 1, false, ring }, { 28, kTT, kTT, 1, 1, true, ring },
                { 29, kTT, kT, 1, kTT, true, ring }, { 30, 0, 0, 1, kT, true, ring } } },
        { 12, { { 31, 0, 0, 1, 1, false, ring } } },
    };
    constexpr int kW = 1000, kH = 600;
    Driven d(0, kW, kH);
    CFisheyePanorama &r = *d.renderer;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        r.SetMode(c.mode);
        ASSERT_EQ(r.Mode(), c.mode);
        ASSERT_EQ(r.PaneCount(), int(c.panes.size()));
        for (int i = 0; i < r.PaneCount(); ++i)
            EXPECT_EQ(r.Pane(i).model->GetState(), 1) << "pane " << i;
        r.Render();
        ASSERT_EQ(d.gl->paneViewports.size(), c.panes.size()) << "every pane drawn once";
        for (size_t i = 0; i < c.panes.size(); ++i) {
            const PaneWant &w = c.panes[i];
            const FisheyePane p = r.Pane(int(i));
            SCOPED_TRACE(testing::Message() << "pane " << i);
            EXPECT_EQ(p.model, modelOf(r, w.slot));
            EXPECT_EQ(p.left, w.left);
            EXPECT_EQ(p.bottom, w.bottom);
            EXPECT_EQ(p.right, w.right);
            EXPECT_EQ(p.top, w.top);
            EXPECT_EQ(p.model->m_drawBorder, w.border);
            EXPECT_EQ(p.model->m_indexCount, w.indexCount);
            EXPECT_EQ(p.model->m_vertexCount, CPanoMeshStore::kVertexCount);
            // The viewport in whole pixels, each edge truncated on its own.
            const int x = int(w.left * kW), y = int(w.bottom * kH);
            EXPECT_EQ(d.gl->paneViewports[i], (std::array<int, 4> { x, y, int(w.right * kW) - x, int(w.top * kH) - y }));
        }
    }
}

TEST(PanoramaLayouts, TheMountingTypeFiltersTheModes)
{
    for (int mountType : { 0, 1 }) {
        Driven d(mountType);
        CFisheyePanorama &r = *d.renderer;
        for (int mode = -1; mode <= 13; ++mode) {
            SCOPED_TRACE(testing::Message() << "mount " << mountType << " mode " << mode);
            r.SetMode(4); // a mode every camera allows, left for each case
            ASSERT_EQ(r.Mode(), 4);
            const bool allowed
                = mode >= 0 && mode <= 12 && (mountType == 0 || mode == 0 || mode == 1 || mode == 4 || mode == 5);
            r.SetMode(mode);
            EXPECT_EQ(r.Mode(), allowed ? mode : 4);
        }
    }
}

TEST(PanoramaLayouts, AFirstEntrySpreadsTheViewsOnce)
{
    // (slot, angles) read after the mode's first entry, from the named slot
    // pointed at (30, -20) before it.
    const struct {
        int mode, from;
        std::vector<std::array<float, 2>> want; // pan, tilt of the following slots
        int firstSlot;
    } cases[] = {
        { 7, 11, { { 120, -20 }, { 210, -20 }, { 300, -20 } }, 12 },
        { 8, 16, { { 120, -20 }, { 210, -20 } }, 17 },
        { 9, 20, { { 102, -20 }, { 174, -20 }, { 246, -20 }, { 318, -20 } }, 21 },
        { 11, 28, { { 210, -20 } }, 29 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Driven d;
        CFisheyePanorama &r = *d.renderer;
        r.Slot(c.from)->SetViewAngles(30, -20);
        r.SetMode(c.mode);
        float pan, tilt;
        for (size_t i = 0; i < c.want.size(); ++i) {
            r.Slot(c.firstSlot + int(i))->GetViewAngles(&pan, &tilt);
            EXPECT_EQ(pan, c.want[i][0]) << "slot " << c.firstSlot + int(i);
            EXPECT_EQ(tilt, c.want[i][1]);
        }
        // Coming back keeps what the panes were turned to.
        r.Slot(c.firstSlot)->SetViewAngles(5, -5);
        r.SetMode(0);
        r.SetMode(c.mode);
        r.Slot(c.firstSlot)->GetViewAngles(&pan, &tilt);
        EXPECT_EQ(pan, 5);
    }
}

TEST(PanoramaLayouts, TheStripPairsFollowTheViewTheyCameFrom)
{
    Driven d;
    CFisheyePanorama &r = *d.renderer;
    r.Slot(0)->SetViewAngles(40, 0); // the circle's direction
    r.SetMode(2);
    float pan, tilt;
    r.Slot(2)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 40);
    r.Slot(3)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 220);
    // Mode 6 from mode 2 takes the strip's direction for its upper strip and
    // points the lower one the opposite way.
    r.Slot(4)->SetViewAngles(70, 0);
    r.SetMode(6);
    r.Slot(9)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 70);
    r.Slot(10)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 250);
    // From the half unwrap, mode 6 keeps its own upper strip.
    r.SetMode(4);
    r.Slot(9)->SetViewAngles(10, 0);
    r.SetMode(6);
    r.Slot(9)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 10);
    r.Slot(10)->GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 190);
}

TEST(PanoramaLayouts, ADoubleTapEnlargesAPaneAndTheNextRestores)
{
    // View 400 x 300. Taps in view points (y down).
    const struct {
        const char *what;
        int mode;
        float x, y;
        int enlargedSlot; // -1: the full layout is rebuilt
    } cases[] = {
        { "mode 2, right perspective", 2, 300, 50, 3 },
        { "mode 2, the strip", 2, 200, 250, -1 },
        { "mode 7, top left", 7, 10, 10, 11 },
        { "mode 8, bottom left", 8, 10, 290, 17 },
        { "mode 8, the overview", 8, 10, 10, -1 },
        { "mode 9, bottom middle", 9, 200, 290, 23 },
        { "mode 10, the perspective", 10, 200, 290, 26 },
        { "mode 11, middle right", 11, 390, 150, 29 },
        { "mode 11, the bottom strip", 11, 200, 290, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Driven d(0, 400, 300);
        CFisheyePanorama &r = *d.renderer;
        r.SetMode(c.mode);
        const int full = r.PaneCount();
        r.DoubleTap(c.x, c.y);
        EXPECT_EQ(r.Mode(), c.mode);
        if (c.enlargedSlot < 0) {
            EXPECT_EQ(r.PaneCount(), full);
            continue;
        }
        ASSERT_EQ(r.PaneCount(), 1);
        const FisheyePane p = r.Pane(0);
        EXPECT_EQ(p.model, r.Slot(c.enlargedSlot));
        EXPECT_EQ((std::array<float, 4> { p.left, p.bottom, p.right, p.top }), (std::array<float, 4> { 0, 0, 1, 1 }));
        EXPECT_EQ(p.model->m_outlineEnabled, false);
        EXPECT_EQ(p.model->GetState(), 1);
        // The same mode by button changes nothing; a double tap anywhere
        // brings the full layout back with the outlines.
        r.SetMode(c.mode);
        EXPECT_EQ(r.PaneCount(), 1);
        r.DoubleTap(5, 5);
        EXPECT_EQ(r.PaneCount(), full);
        EXPECT_EQ(r.Slot(c.enlargedSlot)->m_outlineEnabled, c.mode != 7);
    }
    // A tap outside the view hits no pane and changes nothing.
    Driven d(0, 400, 300);
    d.renderer->SetMode(8);
    d.renderer->Slot(16)->OnDoubleTap();
    d.renderer->DoubleTap(500, 10);
    EXPECT_EQ(d.renderer->PaneCount(), 4);
}

TEST(PanoramaTransitions, CircleToPerspectiveAndBackFrameByFrame)
{
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    CTransitModelBase *t1 = r.DiscTransit();
    CModelBase *circle = r.Slot(0), *perspective = r.Slot(1);
    r.Render();
    ASSERT_EQ(d.shown(), circle);

    // The first switch runs the transition forward from frame 0, one frame a
    // pass; passing the last frame hands the pane to the perspective view.
    r.SetMode(1);
    ASSERT_EQ(d.shown(), t1);
    EXPECT_EQ(t1->m_frame, 0);
    EXPECT_TRUE(t1->m_forward);
    for (int pass = 1; pass < 80; ++pass) {
        r.Render();
        ASSERT_EQ(d.shown(), t1) << "pass " << pass;
        ASSERT_EQ(t1->m_frame, pass);
        ASSERT_EQ(d.gl->paneViewports.size(), 1u);
    }
    r.Render();
    EXPECT_EQ(d.shown(), perspective);
    EXPECT_EQ(r.Mode(), 1);
    EXPECT_EQ(r.TransitSide(), 1);
    EXPECT_EQ(t1->GetState(), 2);

    // Pinched out past 90 degrees, the perspective asks to leave: the
    // transition runs backward from its last frame to the circle, mode 0.
    r.Touch(true, 200, 100);
    r.Pinch(1);
    r.Render();
    ASSERT_EQ(d.shown(), perspective);
    r.Render(); // the request is taken up at the next pass's step
    ASSERT_EQ(d.shown(), t1);
    EXPECT_FALSE(t1->m_forward);
    EXPECT_EQ(t1->m_frame, 79);
    r.Render(); // the finger, handed over, holds it
    EXPECT_EQ(t1->m_frame, 79);
    r.Touch(false, 200, 100);
    for (int frame = 78; frame >= 0; --frame) {
        r.Render();
        ASSERT_EQ(d.shown(), t1);
        ASSERT_EQ(t1->m_frame, frame);
    }
    r.Render();
    EXPECT_EQ(d.shown(), circle);
    EXPECT_EQ(r.Mode(), 0);
    EXPECT_EQ(r.TransitSide(), 0);

    // The button for mode 0 while the transition runs forward reverses it
    // where it stands; a finger on the pane holds it.
    r.SetMode(1);
    for (int pass = 0; pass < 10; ++pass)
        r.Render();
    ASSERT_EQ(t1->m_frame, 10);
    r.SetMode(0);
    EXPECT_EQ(d.shown(), t1);
    EXPECT_FALSE(t1->m_forward);
    r.Render();
    EXPECT_EQ(t1->m_frame, 9);
    r.Touch(true, 200, 100);
    r.Render();
    EXPECT_EQ(t1->m_frame, 9);
    r.Touch(false, 200, 100);
    for (int pass = 0; pass < 10; ++pass)
        r.Render();
    EXPECT_EQ(d.shown(), circle);
    EXPECT_EQ(r.Mode(), 0);
}

TEST(PanoramaTransitions, CylinderToStripAndBackFrameByFrame)
{
    Driven d(0, 400, 200);
    CFisheyePanorama &r = *d.renderer;
    CTransitModelBase *t3 = r.StripTransit();
    CModelBase *strip = r.Slot(5), *cylinder = r.Slot(6);
    r.SetMode(3);
    ASSERT_EQ(d.shown(), cylinder);
    r.Render();

    // Unrolled by an upward drag: the transition from its last frame back to
    // frame 0, then the strip.
    r.Touch(true, 200, 100);
    for (int y : { 96, 92 }) {
        r.TouchDrag(200, float(y));
        r.Render();
    }
    r.Touch(false, 200, 92);
    ASSERT_EQ(cylinder->GetState(), 8);
    r.Render();
    ASSERT_EQ(d.shown(), t3);
    EXPECT_EQ(t3->m_frame, 29);
    for (int frame = 28; frame >= 0; --frame) {
        r.Render();
        ASSERT_EQ(d.shown(), t3);
        ASSERT_EQ(t3->m_frame, frame);
    }
    r.Render();
    EXPECT_EQ(d.shown(), strip);
    EXPECT_EQ(r.TransitSide(), 0);

    // Rolled by downward drags: forward through all 30 frames to the
    // cylinder again.
    r.Touch(true, 200, 100);
    for (int y : { 102, 104, 106 }) {
        r.TouchDrag(200, float(y));
        r.Render();
    }
    r.Touch(false, 200, 106);
    ASSERT_EQ(strip->GetState(), 8);
    r.Render();
    ASSERT_EQ(d.shown(), t3);
    EXPECT_EQ(t3->m_frame, 0);
    for (int frame = 1; frame < 30; ++frame) {
        r.Render();
        ASSERT_EQ(t3->m_frame, frame);
    }
    r.Render();
    EXPECT_EQ(d.shown(), cylinder);
    EXPECT_EQ(r.TransitSide(), 1);
    EXPECT_EQ(r.Mode(), 3);

    // Leaving for the strip mode and coming back resumes at the cylinder.
    r.SetMode(12);
    r.SetMode(3);
    EXPECT_EQ(d.shown(), cylinder);
}
