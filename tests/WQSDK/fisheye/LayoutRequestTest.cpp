// Each view asks the layout to hand it over (state 8) by its own gesture,
// and only by that: the perspective pinched out past 90 degrees, the circle
// pulled closer than its nearest distance, the strip rolled down, the
// cylinder unrolled up. The hand-over itself carries the pan speed across.
#include "WQSDK/fisheye/ExpandLnglat.h"
#include "WQSDK/fisheye/ExpandOrigin.h"
#include "WQSDK/fisheye/ExpandPerspective.h"

#include "tests/WQSDK/fisheye/ModelDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using fisheyetest::frame;
using fisheyetest::place;

TEST(LayoutRequests, EachViewAsksByItsOwnGesture)
{
    struct Gesture {
        float dx, dy, pinch;
    };
    using Make = std::function<std::unique_ptr<CModelBase>()>;
    const Make perspective = [] { return std::make_unique<ExpandPerspective>(); };
    const Make circle = [] { return std::make_unique<CExpandOrigin>(); };
    const Make strip = [] { return std::make_unique<CExpandLnglat360>(); };
    const Make cylinder = [] { return std::make_unique<CExpandLnglatCylinder>(); };
    const struct {
        const char *what;
        Make make;
        std::vector<Gesture> gestures; // one a frame
        std::vector<int> states; // after each frame's draw
    } cases[] = {
        { "perspective pinched out past 90", perspective, { { 0, 0, 1 }, { 0, 0, 2 } }, { 1, 8 } },
        { "perspective zoomed in stays", perspective, { { 0, 0, -1 }, { 0, 0, -1 } }, { 1, 1 } },
        { "circle pulled closer at zoom 1", circle, { { 0, 10, 0 } }, { 8 } },
        { "circle spread at zoom 1", circle, { { 0, 0, -0.1f } }, { 8 } },
        { "circle dragged sideways at zoom 1", circle, { { 10, 0, 0 }, { 0, 0, 0 } }, { 3, 3 } },
        { "circle dragged down, not mostly", circle, { { 6, 10, 0 } }, { 3 } },
        { "strip rolled: sums 2, 4, 6 of mostly downward drags", strip,
            { { 0, 2, 0 }, { 0.9f, 2, 0 }, { 0, 2, 0 } }, { 1, 1, 8 } },
        { "strip dragged down but mostly sideways", strip,
            { { 3, 2, 0 }, { 3, 2, 0 }, { 3, 2, 0 }, { 3, 2, 0 } }, { 1, 1, 1, 1 } },
        { "strip dragged up", strip, { { 0, -4, 0 }, { 0, -4, 0 } }, { 1, 1 } },
        { "cylinder unrolled upward", cylinder, { { 0, -4, 0 }, { 0, -4, 0 } }, { 1, 8 } },
        { "cylinder dragged down", cylinder, { { 0, 4, 0 }, { 0, 4, 0 } }, { 1, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CModelBase> m = c.make();
        ASSERT_TRUE(place(*m, 0, 400, 200));
        for (size_t i = 0; i < c.gestures.size(); ++i) {
            const Gesture &g = c.gestures[i];
            if (g.dx != 0 || g.dy != 0)
                m->OnDrag(g.dx, g.dy);
            if (g.pinch != 0)
                m->OnPinch(g.pinch);
            m->Step();
            m->UpdateMatrices(400, 200);
            EXPECT_EQ(m->GetState(), c.states[i]) << "frame " << i + 1;
        }
    }
}

TEST(LayoutRequests, TheHandOverCarriesThePanSpeed)
{
    // As the layout hands a view over: the pan speed goes across (clamped),
    // tilt and zoom do not, and so does the finger.
    CExpandOrigin from;
    ASSERT_TRUE(place(from, 0, 400, 200));
    from.OnDrag(30, 0);
    from.SetTouching(true);
    frame(from);
    float pan, tilt, zoom;
    from.GetSpeeds(&pan, &tilt, &zoom);
    ASSERT_EQ(pan, 5.0f);
    ExpandPerspective to;
    ASSERT_TRUE(place(to, 0, 400, 200));
    to.SetSpeeds(pan, 0, 0);
    to.SetTouching(from.IsTouching());
    float got[3];
    to.GetSpeeds(&got[0], &got[1], &got[2]);
    EXPECT_EQ(got[0], 0.0f); // a finger down stops the view it lands on
    to.SetTouching(false);
    to.SetSpeeds(pan, 0, 0);
    to.MarkMoved();
    to.m_dragDirection = 4;
    const float before = to.m_pan;
    frame(to);
    EXPECT_NEAR(to.m_pan - before, 4.95f, 1e-5); // it keeps turning, cruising down
}
