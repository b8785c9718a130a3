// The unrolled panorama models over scripted frames: their orthographic
// boxes, the drift after a fling, the pan limits of both mounting types and
// the 90-degree offset of the angles they share with the other views.
#include "WQSDK/fisheye/ExpandLnglat.h"

#include "tests/WQSDK/fisheye/ModelDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using fisheyetest::boxHeight;
using fisheyetest::boxWidth;
using fisheyetest::Circle;
using fisheyetest::frame;
using fisheyetest::place;

// Puts the unrolled panorama models through scripted touches and frames and compares their box,
// speed and pan with worked-out numbers. A model whose box or movement is checked is first placed
// with a mounting type and a pane size, then dragged, then stepped by frames. The table cases each
// build a fresh model, so no speed or pan carries over. The closing checks pass angles in and out
// without running a frame.
TEST(UnrolledModels, OrthographicBoxes)
{
    using Make = std::function<std::unique_ptr<CModelBase>()>;
    const Make strip = [] { return std::make_unique<CExpandLnglat360>(); };
    const Make squeezed = [] { return std::make_unique<CExpandLnglat360B>(); };
    const Make cylinder = [] { return std::make_unique<CExpandLnglatCylinder>(); };
    const Make hori = [] { return std::make_unique<CExpandLnglatHori>(); };
    const Make vert = [] { return std::make_unique<CExpandLnglatVert>(); };
    const Circle full; // visible 360 x 360
    // Radius 400 about (640, 360) spans 800 across but only the picture's 720 down, a ratio of
    // 10:9.
    const Circle wide { 1280, 720, 400, 640, 360 }; // cut at top and bottom: 400 x 360
    const Circle tall { 720, 1280, 400, 360, 640 }; // 360 x 400
    const struct {
        const char *what;
        Make make;
        int32_t w, h;
        Circle circle;
        // The strip keeps height 200 and takes 200 * w / h as its width. The cylinder at aspect
        // 0.5 would be only 150 wide at height 300.5, so it gets width 220 and height 220 / 0.5 =
        // 440. The half unwraps ignore the pane: the circle's longer side becomes 200, so 400 x
        // 360 gives 200 x 180.
        float width, height;
    } cases[] = {
        { "strip keeps the pane's shape", strip, 400, 200, full, 400, 200 },
        { "strip on a tall pane", strip, 100, 300, full, 200.0f / 3, 200 },
        { "squeezed strip, whatever the pane", squeezed, 100, 300, full, 628.31854f, 200 },
        { "cylinder at aspect 1", cylinder, 300, 300, full, 300.52557f, 300.52557f },
        { "cylinder at aspect 2", cylinder, 400, 200, full, 601.05114f, 300.52557f },
        { "cylinder at aspect 0.5", cylinder, 100, 200, full, 220, 440 },
        { "half unwrap, circle wider than high", hori, 100, 300, wide, 200, 180 },
        { "half unwrap, circle higher than wide", vert, 300, 100, tall, 180, 200 },
        { "half unwrap, full circle", hori, 400, 100, full, 200, 200 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CModelBase> m = c.make();
        ASSERT_TRUE(place(*m, 0, c.w, c.h, c.circle));
        EXPECT_NEAR(boxWidth(*m), c.width, 1e-2);
        EXPECT_NEAR(boxHeight(*m), c.height, 1e-2);
    }
}

TEST(UnrolledModels, AFlingDriftsAndATouchStopsIt)
{
    const struct {
        const char *what;
        bool cylinder, moved;
        float dx, drift;
    } cases[] = {
        { "strip flung left drifts at -0.2", false, true, -10, -0.2f },
        { "cylinder flung right drifts at 0.2", true, true, 10, 0.2f },
        { "a short drag (a tap's distance) leaves no drift", false, false, -10, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CModelBase> m;
        if (c.cylinder)
            m = std::make_unique<CExpandLnglatCylinder>();
        else
            m = std::make_unique<CExpandLnglat360>();
        ASSERT_TRUE(place(*m, 0, 400, 200));
        m->SetTouching(true);
        m->OnDrag(c.dx, 0);
        // The first and last cases drag the same -10, so this flag alone decides whether a drift
        // remains.
        if (c.moved)
            m->MarkMoved();
        frame(*m);
        // A drag across the whole pane is half a turn: -10 of 400 gives -4.5 degrees per frame.
        EXPECT_FLOAT_EQ(m->m_panSpeed, c.dx * 180 / 400);
        m->SetTouching(false);
        for (int i = 0; i < 100; ++i)
            frame(*m);
        EXPECT_FLOAT_EQ(m->m_panSpeed, c.drift);
        const float pan = m->m_pan;
        frame(*m);
        // The pan may pass 180 between the two frames, where a plain difference would be off by
        // 360.
        EXPECT_NEAR(fisheye::WrapPan(m->m_pan - pan), c.drift, 1e-4);
        m->SetTouching(true); // stops at once: no speed, no moved flag
        frame(*m);
        frame(*m);
        EXPECT_EQ(m->m_panSpeed, 0.0f);
        EXPECT_FALSE(m->m_moved);
    }
}

TEST(UnrolledModels, PanLimitsAndAnglesSharedWithOtherViews)
{
    // Type 1 keeps the strip within +-(90 - hh), hh the pane's horizontal
    // half-angle at 90 degrees: atan(2) on a 2:1 pane. Type 0 wraps.
    const struct {
        int32_t mountType;
        float dx;
        // For type 1, atan(2) is 63.435 degrees, which leaves 90 - 63.435 = 26.565 either way.
        float low, high;
    } cases[] = {
        { 1, 30, -26.565052f, 26.565052f },
        { 1, -30, -26.565052f, 26.565052f },
        { 0, 30, -180, 180 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.mountType << " dx " << c.dx);
        CExpandLnglat360 m;
        ASSERT_TRUE(place(m, c.mountType, 400, 200));
        float extreme = 0;
        for (int i = 0; i < 100; ++i) {
            m.OnDrag(c.dx, 0);
            frame(m);
            ASSERT_GE(m.m_pan, c.low - 1e-4f);
            ASSERT_LE(m.m_pan, c.high + 1e-4f);
            extreme = c.dx > 0 ? std::max(extreme, m.m_pan) : std::min(extreme, m.m_pan);
        }
        // Only type 1 has an end to come to rest at; a wrapping pan need not land on 180 exactly.
        if (c.mountType == 1) {
            EXPECT_NEAR(extreme, c.dx > 0 ? c.high : c.low, 1e-4);
        }
    }
    // The strip, the cylinder and the grids hand angles across layouts.
    CExpandLnglat360 strip;
    ASSERT_TRUE(place(strip, 0, 400, 200));
    EXPECT_EQ(strip.m_pan, -90.0f); // new parameters face the strip's middle forward
    strip.SetSpeeds(1, 0, 0);
    strip.SetViewAngles(0, 0);
    EXPECT_EQ(strip.m_pan, -90.0f);
    // Starting from 1 shows that the 0 expected below was written by the getter.
    float pan = 1, tilt = 1;
    strip.GetViewAngles(&pan, &tilt);
    EXPECT_EQ(pan, 0.0f);
    EXPECT_EQ(strip.m_panSpeed, 1.0f); // the strip's angles leave its speed alone
    CExpandLnglatCylinder cylinder;
    cylinder.SetViewAngles(30, -10);
    cylinder.GetViewAngles(&pan, &tilt);
    // Stored pan is the shared angle less 90: 30 becomes -60, and reading adds the 90 back.
    EXPECT_EQ(cylinder.m_pan, -60.0f);
    EXPECT_EQ(pan, 30.0f);
    CExpandLnglatHori grid;
    grid.SetViewAngles(30, -10);
    // The grid stores the shared angle without that offset.
    EXPECT_EQ(grid.m_pan, 30.0f);
}
