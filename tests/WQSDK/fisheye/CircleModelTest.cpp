// The fisheye circle models: the camera distance that fits the visible part
// of the circle, the zoom return, and the overview's marker and steering
// limits.
#include "WQSDK/fisheye/ExpandOrigin.h"

#include "tests/WQSDK/fisheye/ModelDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using fisheyetest::Circle;
using fisheyetest::frame;
using fisheyetest::place;

TEST(CircleModels, HomeEyeFitsTheVisiblePartOfTheCircle)
{
    const Circle full; // visible 360 x 360
    const Circle cut { 1280, 720, 500, 640, 360 }; // visible 500 x 360: cut at top and bottom
    const Circle side { 1280, 720, 500, 100, 360 }; // near the left edge: 500 (to the right) x 360
    const struct {
        const char *what;
        Circle circle;
        int32_t mountType, w, h;
        float distance;
    } cases[] = {
        { "square pane, full circle", full, 0, 100, 100, 100 },
        { "wide pane fits the height", full, 0, 200, 100, 100 },
        { "tall pane fits the width", full, 0, 100, 200, 200 },
        { "cut circle on a square pane fits its width", cut, 0, 100, 100, 100 },
        { "cut circle on a wide pane fits its visible height", cut, 0, 300, 100, 72 },
        { "a circle near the picture's edge counts its larger side", side, 0, 300, 100, 72 },
        { "half-space camera looks along y", full, 1, 100, 200, 200 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int which = 0; which < 2; ++which) {
            CExpandOrigin origin;
            CExpandOrigin2 overview;
            CModelBase &m = which == 0 ? static_cast<CModelBase &>(origin) : overview;
            ASSERT_TRUE(place(m, c.mountType, c.w, c.h, c.circle));
            const float want[3]
                = { 0, c.mountType == 0 ? 0 : -c.distance, c.mountType == 0 ? c.distance : 0 };
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(m.m_homeEye[i], want[i], 1e-3);
                EXPECT_NEAR(m.m_eye[i], want[i], 1e-3);
                EXPECT_EQ(m.m_center[i], 0.0f);
            }
        }
    }
}

TEST(CircleModels, ZoomReturnsInFiftyFourFrames)
{
    CExpandOrigin m;
    ASSERT_TRUE(place(m, 0, 200, 200));
    // Released far out, turned by 36 degrees, at rest.
    m.m_zoom = 1.8f;
    m.m_pan = 36;
    int frames = 0;
    do {
        m.Step();
        ++frames;
        // The pan shrinks in proportion to the distance left.
        ASSERT_NEAR(m.m_pan, 36 * (m.m_zoom - 1) / 0.8f, 1e-3);
        m.UpdateMatrices(200, 200);
        ASSERT_NEAR(m.m_eye[2], m.m_homeEye[2] * m.m_zoom, 1e-3);
    } while (m.GetState() == 4 && frames < 100);
    EXPECT_EQ(frames, 54);
    EXPECT_EQ(m.GetState(), 3);
    EXPECT_EQ(m.m_zoom, 1.0f);
    EXPECT_EQ(m.m_pan, 0.0f);
    // At 1.5 or nearer nothing returns.
    CExpandOrigin near;
    ASSERT_TRUE(place(near, 0, 200, 200));
    near.m_zoom = 1.5f;
    frame(near);
    EXPECT_EQ(near.GetState(), 3);
    EXPECT_EQ(near.m_zoom, 1.5f);
}

TEST(CircleModels, TheOverviewsMarkerAndSteeringLimits)
{
    const float centreOnly[2] = { 0.5f, 0.3f };
    // Only a type-0 overview shows a marker; one longer than its buffer
    // keeps the previous marker.
    CExpandOrigin2 halfSpace;
    ASSERT_TRUE(place(halfSpace, 1, 200, 200));
    halfSpace.UpdateMarker(true, centreOnly, 1);
    EXPECT_FALSE(halfSpace.m_markerShown);

    CExpandOrigin2 m;
    ASSERT_TRUE(place(m, 0, 200, 200));
    m.UpdateMarker(true, centreOnly, 1);
    ASSERT_TRUE(m.m_markerShown);
    const float x = m.m_markerVertices[0][0];
    static float tooLong[2 * 3013];
    m.UpdateMarker(true, tooLong, 3013);
    EXPECT_TRUE(m.m_markerShown);
    EXPECT_EQ(m.m_markerVertexCount[0], 1);
    EXPECT_EQ(m.m_markerVertices[0][0], x);
    m.UpdateMarker(false, nullptr, 0);
    EXPECT_FALSE(m.m_markerShown);

    // A finger near the rim still gives a view at least 0.1 radian below
    // the horizon; outside the pane or without a marker it gives nothing.
    m.UpdateMarker(true, centreOnly, 1);
    m.SetTouching(true);
    const struct {
        const char *what;
        bool inside;
        float x, y;
        float pan, tilt;
    } touches[] = {
        { "near the top of the rim", true, 100, 199, 0, -5.7295775f },
        { "right of the centre, half way out", true, 150, 100, -90, -45 },
        { "left of the centre, half way out", true, 50, 100, 90, -45 },
        { "on the centre the pan stays", true, 100, 100, 90, -90 },
        { "outside the pane", false, 100, 150, 90, -90 },
        { "past the pane's edge", true, 200, 150, 90, -90 },
    };
    for (const auto &t : touches) {
        SCOPED_TRACE(t.what);
        m.SetTouchPoint(t.inside, t.x, t.y);
        m.Step();
        EXPECT_NEAR(m.m_pan, t.pan, 1e-3);
        EXPECT_NEAR(m.m_tilt, t.tilt, 1e-3);
    }
}
