// The perspective view over scripted frames: the field-of-view spring, the
// zoom-out request, following an overview's angles, drift after a fling,
// tilt limits of both mounting types, and the outline that becomes the
// overview's marker and steers the view back.
#include "WQSDK/fisheye/ExpandOrigin.h"
#include "WQSDK/fisheye/ExpandPerspective.h"

#include "tests/WQSDK/fisheye/ModelDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using fisheyetest::frame;
using fisheyetest::place;

TEST(ExpandPerspective, FieldOfViewSpringsBackToSixty)
{
    const struct {
        const char *what;
        float pinch, fovAfterPinch, settledFov;
        int32_t settledState;
    } cases[] = {
        { "spreading lowers it by 4 a unit", -1, 56, 60, 3 },
        { "not below 40", -7, 40, 60, 3 },
        { "pinching in widens it; its inertia carries it past 90, which asks to leave too", 1, 64, 90, 8 },
        { "past 90 asks to leave the view", 8, 90, 90, 8 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpandPerspective m;
        ASSERT_TRUE(place(m, 0, 200, 200));
        m.m_fov = 60;
        m.OnPinch(c.pinch);
        m.UpdateMatrices(200, 200);
        EXPECT_FLOAT_EQ(m.m_fov, c.fovAfterPinch);
        std::vector<float> fovs;
        for (int i = 0; i < 300; ++i) {
            frame(m);
            fovs.push_back(m.m_fov);
            ASSERT_GE(m.m_fov, 40.0f);
            ASSERT_LE(m.m_fov, 90.0f);
        }
        EXPECT_FLOAT_EQ(m.m_fov, c.settledFov);
        EXPECT_EQ(m.GetState(), c.settledState);
        if (c.settledFov == 60) {
            // Once the zoom speed has run out: 0.6 a frame, ending exactly on 60.
            size_t i = fovs.size() - 1;
            while (i > 0 && fovs[i - 1] == 60.0f)
                --i;
            ASSERT_GE(i, 3u);
            EXPECT_NEAR(fovs[i - 1], fovs[i - 2] + 0.6f, 1e-4);
            EXPECT_NEAR(fovs[i - 2], fovs[i - 3] + 0.6f, 1e-4);
        }
    }
    // The zoom-out request lasts until the layout activates the view again.
    ExpandPerspective m;
    ASSERT_TRUE(place(m, 0, 200, 200));
    m.OnPinch(2);
    m.UpdateMatrices(200, 200);
    EXPECT_EQ(frame(m), 8);
    EXPECT_EQ(frame(m), 8);
    m.Activate();
    EXPECT_EQ(frame(m), 1);
}

TEST(ExpandPerspective, FollowTakesTheShorterArcAndStopsOnTheTarget)
{
    const struct {
        const char *what;
        float pan, tilt, followPan, followTilt;
        float firstPanStep, firstTiltStep; // the smaller difference accelerates in proportion
    } cases[] = {
        { "350 degrees away is 10 the other way", 0, -45, 350, -40, -0.5f, 0.25f },
        { "across the seam", 170, -30, -170, -50, 0.5f, -0.5f },
        { "tilt the longer way", 10, -80, 15, -20, 0.5f * 5 / 60, 0.5f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpandPerspective m;
        ASSERT_TRUE(place(m, 0, 200, 200));
        m.SetViewAngles(c.pan, c.tilt);
        m.SetFollowAngles(true, c.followPan, c.followTilt);
        m.Step(); // steering happens in Step; the draw would wrap the pan
        EXPECT_NEAR(m.m_pan - c.pan, c.firstPanStep, 1e-5);
        EXPECT_NEAR(m.m_tilt - c.tilt, c.firstTiltStep, 1e-5);
        float travelled = std::fabs(m.m_pan - c.pan);
        int frames = 1;
        float last = m.m_pan;
        while (m.m_follow && frames < 200) {
            m.Step();
            travelled += std::fabs(fisheye::WrapPan(m.m_pan - last));
            last = m.m_pan;
            ++frames;
        }
        EXPECT_FALSE(m.m_follow);
        EXPECT_LT(frames, 200);
        EXPECT_EQ(m.m_pan, c.followPan); // exactly, not near
        EXPECT_EQ(m.m_tilt, c.followTilt);
        EXPECT_EQ(m.m_panSpeed, 0.0f);
        EXPECT_EQ(m.m_tiltSpeed, 0.0f);
        // The short way round: never more than the shorter arc.
        float arc = std::fabs(c.followPan - c.pan);
        arc = std::min(arc, 360 - arc);
        EXPECT_LE(travelled, arc + 1e-3f);
    }
}

TEST(ExpandPerspective, AFlingKeepsTurningAtTheCruiseFloor)
{
    const struct {
        int32_t mountType;
        float tilt, floor;
    } cases[] = { { 0, -60, 0.2f }, { 1, 0, 0.1f } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mountType);
        ExpandPerspective m;
        ASSERT_TRUE(place(m, c.mountType, 100, 100));
        m.SetViewAngles(0, c.tilt);
        m.SetTouching(true);
        m.OnDrag(0.5f, 0); // 0.9 degrees a frame
        m.MarkMoved();
        frame(m);
        m.SetTouching(false);
        m.MarkMoved(); // the finger went beyond the tap distance
        float pan = m.m_pan;
        for (int i = 0; i < 30; ++i) {
            frame(m);
            ASSERT_GT(m.m_pan, pan);
            pan = m.m_pan;
        }
        EXPECT_FLOAT_EQ(m.m_panSpeed, c.floor);
        EXPECT_NEAR(m.m_tilt, c.tilt, 1e-4);
        // A touch stops it at once.
        m.SetTouching(true);
        frame(m);
        EXPECT_EQ(m.m_pan, pan);
    }
    // Without the moved flag a drag only decays to a stop.
    ExpandPerspective m;
    ASSERT_TRUE(place(m, 0, 100, 100));
    m.SetViewAngles(0, -60);
    m.OnDrag(0.5f, 0);
    frame(m);
    for (int i = 0; i < 30; ++i)
        frame(m);
    EXPECT_EQ(m.m_panSpeed, 0.0f);
}

TEST(ExpandPerspective, TiltLimitsOfBothMountingTypes)
{
    struct Row {
        const char *what;
        int32_t mountType;
        float startTilt, dragDy;
        float lowest, highest, settled;
    };
    // Type 0 at fov 90: hard [-89.9, -0.1]; released above -45 it springs
    // back until the view's upper edge is on the horizon. Type 1 with a
    // full circle on a square pane: soft = hard = +-(89.9 x 0.8 - 45).
    const float halfSpace = 89.9f * 0.8f - 45;
    const Row rows[] = {
        { "type 0, dragged up to the horizon, springs back", 0, -60, 400, -89.9f, -0.1f, -45 },
        { "type 0, dragged down to the pole, stays", 0, -60, -400, -89.9f, -0.1f, -89.9f },
        { "type 1, dragged far up, held at its limit", 1, 0, 2000, -halfSpace, halfSpace, halfSpace },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ExpandPerspective m;
        ASSERT_TRUE(place(m, r.mountType, 200, 200));
        m.SetViewAngles(0, r.startTilt);
        for (int i = 0; i < 20; ++i) {
            m.OnDrag(0, r.dragDy); // a finger moving down raises the view
            frame(m);
            ASSERT_GE(m.m_tilt, r.lowest);
            ASSERT_LE(m.m_tilt, r.highest);
        }
        for (int i = 0; i < 200; ++i) {
            frame(m);
            ASSERT_GE(m.m_tilt, r.lowest);
            ASSERT_LE(m.m_tilt, r.highest);
        }
        EXPECT_NEAR(m.m_tilt, r.settled, 1e-4);
        EXPECT_EQ(m.m_tiltSpeed, 0.0f);
    }
    // Type 1: the pan stops at 90 degrees times the visible share of the
    // circle (a circle of radius 800 cut by the picture at 640: 72), and
    // springs back inside 72 - 45 once released.
    ExpandPerspective m;
    ASSERT_TRUE(place(m, 1, 200, 200, { 1280, 720, 800, 640, 360 }));
    m.SetViewAngles(0, 0);
    float lowest = 0;
    for (int i = 0; i < 30; ++i) {
        m.OnDrag(-50, 0);
        frame(m);
        lowest = std::min(lowest, m.m_pan);
    }
    EXPECT_FLOAT_EQ(lowest, -72.0f);
    for (int i = 0; i < 300; ++i)
        frame(m);
    EXPECT_GE(m.m_pan, -27.0f - 1e-3f);
    EXPECT_LE(m.m_pan, 27.0f);
    EXPECT_EQ(m.m_panSpeed, 0.0f);
}

TEST(ExpandPerspective, OutlineBecomesTheOverviewsMarkerAndSteersBack)
{
    // A pane needing more than 3018 border points gets no outline.
    {
        ExpandPerspective m;
        ASSERT_TRUE(place(m, 0, 1600, 1500));
        m.SetOutlineEnabled(true);
        m.SetTouching(true);
        m.Step();
        EXPECT_EQ(m.m_outlineCount, 0);
    }
    const struct {
        float pan, tilt;
    } views[] = { { 0, -45 }, { 30, -45 }, { -120, -70 }, { 170, -20 } };
    for (const auto &v : views) {
        SCOPED_TRACE(testing::Message() << v.pan << ", " << v.tilt);
        ExpandPerspective view;
        ASSERT_TRUE(place(view, 0, 120, 100));
        view.SetOutlineEnabled(true);
        view.SetTouching(true); // selects it
        view.SetViewAngles(v.pan, v.tilt);
        view.Step();
        const float *outline = nullptr;
        int32_t count = 0;
        view.GetOutline(&outline, &count);
        ASSERT_GT(count, 120 + 100 - 10);
        ASSERT_LE(count, 120 + 100 + 10);
        // Point 0 is the view's centre: as far from the fisheye axis as the
        // view looks below the horizon.
        EXPECT_NEAR(outline[1], fisheye::Radians(90 + v.tilt), 1e-4);
        // The outline is a closed loop that encloses its centre.
        EXPECT_NEAR(outline[2], outline[2 * (count - 1)], 1e-5);
        EXPECT_NEAR(outline[3], outline[2 * (count - 1) + 1], 1e-5);

        CExpandOrigin2 overview;
        ASSERT_TRUE(place(overview, 0, 300, 200));
        overview.UpdateMarker(true, outline, count);
        ASSERT_TRUE(overview.m_markerShown);
        ASSERT_EQ(overview.m_markerCount, 1);
        ASSERT_EQ(overview.m_markerVertexCount[0], count);
        const float *marker = overview.m_markerVertices[0];
        for (int i = 0; i < count; ++i) {
            ASSERT_LE(std::fabs(marker[3 * i]), 1.0f + 1e-4f);
            ASSERT_LE(std::fabs(marker[3 * i + 1]), 1.0f + 1e-4f);
            ASSERT_EQ(marker[3 * i + 2], -1.0f);
        }
        // A finger on the marker's centre gives the view's own angles back.
        overview.SetTouching(true);
        overview.SetTouchPoint(true, (marker[0] + 1) / 2 * 300, (marker[1] + 1) / 2 * 200);
        overview.Step();
        float pan = 0, tilt = 0;
        overview.GetViewAngles(&pan, &tilt);
        EXPECT_NEAR(pan, v.pan, 0.01);
        EXPECT_NEAR(tilt, v.tilt, 0.01);

        // Steered by those angles, a second view ends where the first looks.
        ExpandPerspective follower;
        ASSERT_TRUE(place(follower, 0, 120, 100));
        follower.SetViewAngles(0, -30);
        follower.SetFollowAngles(true, pan, tilt);
        for (int i = 0; i < 200 && follower.m_follow; ++i)
            follower.Step();
        EXPECT_EQ(follower.m_pan, pan);
        EXPECT_EQ(follower.m_tilt, tilt);
    }
}
