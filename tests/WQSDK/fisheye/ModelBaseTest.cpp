// The shared part of the pane models: fisheye parameters and the matrices
// they give, gesture bookkeeping, the motion rules over scripted frames, and
// the transition base's frame handling.
#include "WQSDK/fisheye/ModelBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The base's own behaviour, with each frame made of the shared drag rule
// and the texture matrix only.
class Probe final : public CExpandModelBase {
public:
    // Returns the state untouched, so whatever changes during a frame in these tests comes from
    // the gesture calls or from UpdateMatrices.
    int32_t Step() override { return m_state; }
    void UpdateMatrices(int32_t w, int32_t h) override
    {
        // The order matters: the drag moves m_pan first, the texture matrix is then built from the
        // new angle, and the deltas are cleared last so that the next draw does not apply the same
        // drag again.
        ApplyHorizontalDrag(w);
        UpdateTextureMatrix(true);
        ZeroFrameDeltas();
    }
    void ResetView(int32_t, int32_t) override { }
};

// Exercises only the frame stepping of the transition base; matrices and view resets do nothing
// here, so a morph can be walked without a pane size or fisheye parameters.
class TransitProbe final : public CTransitModelBase {
public:
    int32_t Step() override
    {
        // Advancing comes before showing, so m_vertices already points at the new m_frame when
        // Step returns the state that the advance may have changed.
        AdvanceFrame();
        ShowCurrentFrame();
        return m_state;
    }
    void UpdateMatrices(int32_t, int32_t) override { }
    void ResetView(int32_t, int32_t) override { }
};

struct Xyzw {
    float x, y, z, w;
};

// Computes m · p with m column-major: the element at a given row and column sits at 4 * column +
// row, so the x translation is read from m[12].
Xyzw transformed(const fisheye::Matrix4 &m, Xyzw p)
{
    const float in[4] = { p.x, p.y, p.z, p.w };
    float out[4] = { 0, 0, 0, 0 };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[row] += m[size_t(4 * column + row)] * in[column];
    return { out[0], out[1], out[2], out[3] };
}

} // namespace

TEST(ModelBase, FisheyeParametersMustDescribeACircle)
{
    // The limits are inclusive: 100000 passes and 100001 does not. The circle may be far larger
    // than the 1280 x 720 picture. NAN needs its own row because it compares false with
    // everything, so a check written as "refuse if too small or too large" would let it through.
    const struct {
        float radius, cx, cy;
        bool accepted;
    } cases[] = {
        { 360, 640, 360, true },
        { 100000, 1, 1, true },
        { 0, 640, 360, false },
        { 360, -1, 360, false },
        { 360, 640, 100001, false },
        { NAN, 640, 360, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.cx << " " << c.cy);
        // A new probe for each row, so the flags and the zero radius after a refusal show that the
        // refused call stored nothing.
        Probe m;
        EXPECT_EQ(m.SetFisheyeParam(0, 1280, 720, c.radius, c.cx, c.cy), c.accepted);
        EXPECT_EQ(m.m_paramsSet, c.accepted);
        EXPECT_EQ(m.m_viewDirty, c.accepted);
        EXPECT_EQ(m.m_radius, c.accepted ? c.radius : 0.0f);
    }
}

TEST(ModelBase, MountingTypeTurnsTheMeshAndTheUp)
{
    // Both turns are about the x axis. Type 0 is a half turn, (1, 2, 3) to (1, -2, -3); the others
    // are a quarter turn, (1, 2, 3) to (1, 3, -2), which needs +z as the up vector because the
    // pole now lies along y.
    const struct {
        int type;
        Xyzw turned;
        float up[3];
    } cases[] = {
        { 0, { 1, -2, -3, 1 }, { 0, 1, 0 } }, // pole toward -z
        { 1, { 1, 3, -2, 1 }, { 0, 0, 1 } }, // pole toward +y
        { 7, { 1, 3, -2, 1 }, { 0, 0, 1 } }, // any type but 0 is a half-space camera
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        Probe m;
        // One component of each vector is made non-zero beforehand, so the zeros checked below
        // must come from SetFisheyeParam and not from construction.
        m.m_eye[0] = m.m_homeEye[1] = m.m_center[2] = 5;
        ASSERT_TRUE(m.SetFisheyeParam(c.type, 1280, 720, 360, 640, 360));
        const Xyzw p = transformed(m.m_modelMatrix, { 1, 2, 3, 1 });
        EXPECT_NEAR(p.x, c.turned.x, 1e-5);
        EXPECT_NEAR(p.y, c.turned.y, 1e-5);
        EXPECT_NEAR(p.z, c.turned.z, 1e-5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.m_up[i], c.up[i]);
            EXPECT_EQ(m.m_eye[i], 0.0f);
            EXPECT_EQ(m.m_homeEye[i], 0.0f);
            EXPECT_EQ(m.m_center[i], 0.0f);
        }
    }
}

TEST(ModelBase, TextureMatrixPutsTheUnitDiscOnTheCircle)
{
    // A 1280 x 720 picture with a circle of radius 300 about (600, 350).
    const struct {
        const char *what;
        float pan, u, v;
        float pixelX, pixelY;
    } cases[] = {
        { "centre", 0, 0, 0, 600, 350 },
        { "rim to the right", 0, 1, 0, 900, 350 },
        { "rim downward", 0, 0, 1, 600, 650 },
        { "half way, turned a quarter: (u, v) becomes (v, -u)", 90, 0.5f, 0, 600, 200 },
        { "turned half round", 180, 0, 1, 600, 50 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Probe m;
        ASSERT_TRUE(m.SetFisheyeParam(0, 1280, 720, 300, 600, 350));
        m.SetViewAngles(c.pan, 0);
        // m_texMatrix is rebuilt from the pan here, so the angle has to be set before this call.
        m.UpdateMatrices(100, 100);
        const Xyzw t = transformed(m.m_texMatrix, { c.u, c.v, 1, 1 });
        // The matrix yields coordinates as fractions of the picture, so they are scaled back to
        // pixels. For the quarter turn, (0.5, 0) becomes (0, -0.5), and 350 - 0.5 * 300 gives row
        // 200.
        EXPECT_NEAR(t.x * 1280, c.pixelX, 1e-3);
        EXPECT_NEAR(t.y * 720, c.pixelY, 1e-3);
    }
}

TEST(ModelBase, DragsKeepSumsAndADirection)
{
    struct Drag {
        float dx, dy;
    };
    // The larger component picks the direction: 1 up, 2 down, 3 left, 4 right. Since sumDy is
    // negated, two drags of +2 give -4, and a following -1 starts afresh at +1.
    const struct {
        const char *what;
        std::vector<Drag> drags;
        float sumDx, sumDy;
        int direction;
    } cases[] = {
        { "same way keeps adding", { { 3, 0 }, { 2, 0 } }, 5, 0, 4 },
        { "turning back restarts", { { 3, 0 }, { 2, 0 }, { -1, 0 } }, -1, 0, 3 },
        { "vertical sums are negated", { { 0, 2 }, { 0, 2 } }, 0, -4, 2 },
        { "a vertical turn restarts", { { 0, 2 }, { 0, 2 }, { 0, -1 } }, 0, 1, 1 },
        { "equal sizes count as horizontal", { { -2, 2 } }, -2, -2, 3 },
        { "upward", { { 1, -3 } }, 1, 3, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Probe m;
        // Steering is switched on first; otherwise the m_follow check below would pass without the
        // drag having done anything.
        m.SetFollowAngles(true, 10, 10);
        for (const Drag &d : c.drags)
            m.OnDrag(d.dx, d.dy);
        EXPECT_FLOAT_EQ(m.m_sumDx, c.sumDx);
        EXPECT_FLOAT_EQ(m.m_sumDy, c.sumDy);
        EXPECT_EQ(m.m_dragDirection, c.direction);
        EXPECT_TRUE(m.m_dragged);
        EXPECT_FALSE(m.m_follow); // a drag takes over from steering
    }
}

TEST(ModelBase, ADragTurnsTheViewInItsOwnFrameOnly)
{
    // The speed is dx * 180 / paneWidth, held within ±5: 10 over 360 gives 5, 0.5 over 720 gives
    // 0.125, and 40 over 360 would give 20 but is cut to 5.
    const struct {
        float dx;
        int paneWidth;
        float speed;
    } cases[]
        = { { 10, 360, 5 }, { -4, 360, -2 }, { 40, 360, 5 }, { -1000, 360, -5 }, { 0.5f, 720, 0.125f } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " over " << c.paneWidth);
        Probe m;
        // Starting from 20 tells adding to the pan apart from overwriting it: the first row must
        // end at 25.
        m.SetViewAngles(20, 0);
        m.OnDrag(c.dx, 0);
        m.UpdateMatrices(c.paneWidth, 100);
        EXPECT_FLOAT_EQ(m.m_panSpeed, c.speed);
        EXPECT_FLOAT_EQ(m.m_pan, 20 + c.speed);
        EXPECT_EQ(m.m_lastDx, 0.0f);
        m.UpdateMatrices(c.paneWidth, 100); // the delta is spent
        EXPECT_FLOAT_EQ(m.m_pan, 20 + c.speed);
    }
}

TEST(ModelBase, TouchesAndLayoutChanges)
{
    Probe m;
    // Pan is clamped to ±5 and tilt to ±3, so 7 and -4 are both cut while the zoom speed of 0.5
    // passes unchanged.
    m.SetSpeeds(7, -4, 0.5f);
    float pan, tilt, zoom;
    m.GetSpeeds(&pan, &tilt, &zoom);
    EXPECT_EQ(pan, 5.0f);
    EXPECT_EQ(tilt, -3.0f);
    EXPECT_EQ(zoom, 0.5f);

    // Leaves drag sums and the moved flag set, so the checks after SetTouching(true) show that a
    // finger going down clears them.
    m.OnDrag(5, 5);
    m.MarkMoved();
    m.SetTouching(true);
    EXPECT_EQ(m.m_state, 3);
    EXPECT_TRUE(m.IsTouching());
    EXPECT_TRUE(m.IsSelected());
    EXPECT_FALSE(m.m_moved);
    EXPECT_EQ(m.m_panSpeed, 0.0f);
    EXPECT_EQ(m.m_sumDx, 0.0f);
    m.SetTouchPoint(true, 12, 34);
    // 75 degrees is the boundary and belongs to the zoom-out side; just above it, at 75.5, the
    // next double tap chooses the other way.
    m.m_fov = 75;
    m.OnDoubleTap();
    EXPECT_EQ(m.m_doubleTapZoomOut, 1);
    m.m_fov = 75.5f;
    m.OnDoubleTap();
    EXPECT_EQ(m.m_doubleTapZoomOut, 0);

    m.Deactivate();
    EXPECT_EQ(m.m_state, 2);
    EXPECT_FALSE(m.IsTouching());
    EXPECT_FALSE(m.IsDoubleTapped());
    EXPECT_EQ(m.m_touchX, -1.0f);
    EXPECT_EQ(m.m_touchY, -1.0f);
    EXPECT_TRUE(m.IsSelected()); // the frame's highlight is the layout's matter
    m.Activate();
    EXPECT_EQ(m.m_state, 1);
    EXPECT_TRUE(m.m_viewDirty);

    m.SetDrawBorder(true);
    // Together with the 75.5 left in m_fov, this gives Reset non-default values to restore.
    m.m_pan = 33;
    EXPECT_TRUE(m.Reset());
    EXPECT_EQ(m.m_state, 0);
    EXPECT_EQ(m.m_pan, 0.0f);
    EXPECT_EQ(m.m_fov, 90.0f);
    EXPECT_TRUE(m.m_drawBorder); // set once by the renderer, kept
}

TEST(MotionRules, SpeedsOverScriptedFrames)
{
    // Plain loses 0.05 a frame and ends at exactly 0 without changing sign. The cruise rules stop
    // at a floor instead, with steps that shrink near it: 0.3, 0.25, 0.21, 0.2. A speed already
    // under the floor is kept, unless it is tiny, when it becomes 0.
    enum Rule { Plain, Cruise02, Cruise01 };
    const struct {
        const char *what;
        Rule rule;
        float start;
        std::vector<float> frames;
    } cases[] = {
        { "plain decay stops without turning", Plain, 0.12f, { 0.07f, 0.02f, 0, 0 } },
        { "plain decay, negative", Plain, -0.12f, { -0.07f, -0.02f, 0 } },
        { "plain decay drops a crumb", Plain, 1e-7f, { 0 } },
        { "cruise down to 0.2", Cruise02, 0.3f, { 0.25f, 0.21f, 0.2f, 0.2f } },
        { "cruise down to -0.2", Cruise02, -0.3f, { -0.25f, -0.21f, -0.2f } },
        { "cruise from 1", Cruise02, 1.0f, { 0.95f, 0.9f } },
        { "a slow view keeps its speed", Cruise02, 0.15f, { 0.15f, 0.15f } },
        { "cruise drops a crumb", Cruise02, 5e-5f, { 0 } },
        { "cruise down to 0.1", Cruise01, 0.3f, { 0.25f, 0.21f, 0.17f, 0.14f, 0.12f, 0.1f, 0.1f } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        float s = c.start;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // Each result is fed into the next frame, so an error in one step carries on into the
            // frames after it.
            s = c.rule == Plain ? fisheye::PlainDecay(s)
                                : fisheye::CruiseDecay(s, c.rule == Cruise02 ? 0.2f : 0.1f);
            EXPECT_NEAR(s, c.frames[i], 1e-6) << "frame " << i + 1;
        }
    }
}

TEST(MotionRules, PanWrapAndHalfSpaceLimit)
{
    // Both ends of the range are legal results: 180 stays 180, and -540 plus one turn stays at
    // -180 instead of flipping to 180.
    const struct {
        float pan, wrapped;
    } wraps[] = { { 180, 180 }, { 181, -179 }, { -181, 179 }, { 725, 5 }, { -540, -180 }, { 1e30f, 0 },
        { INFINITY, 0 } };
    for (const auto &w : wraps) {
        SCOPED_TRACE(w.pan);
        const float got = fisheye::WrapPan(w.pan);
        EXPECT_GE(got, -180.0f);
        EXPECT_LE(got, 180.0f);
        // At 1e30 neighbouring floats lie much further apart than 360, so no exact angle can be
        // expected; for that row and infinity only the range is checked, which a NaN would also
        // fail.
        if (std::isfinite(w.pan) && std::fabs(w.pan) < 1e6f) {
            EXPECT_NEAR(got, w.wrapped, 1e-4);
        }
    }
    // hh = atan(aspect x tan(fov / 2)); the pan stays within 90 - hh.
    const struct {
        // For 200 x 100 at 60 degrees, atan(2 * tan 30) is 49.1066, leaving 40.8934. A width of 0
        // gives the same 45 as a square pane, and a field of view of 0 leaves the full 90.
        int w, h;
        float fov, limit;
    } limits[] = { { 100, 100, 90, 45 }, { 200, 100, 60, 90 - 49.106605f }, { 0, 100, 90, 45 },
        { 100, 100, 0, 90 } };
    for (const auto &l : limits) {
        SCOPED_TRACE(testing::Message() << l.w << "x" << l.h << " fov " << l.fov);
        EXPECT_NEAR(fisheye::HalfSpacePanLimit(l.w, l.h, l.fov), l.limit, 1e-4);
    }
}

TEST(TransitBase, FramesStepThroughTheMorph)
{
    // The probe's m_vertices points straight into this buffer, so it must outlive the probes and
    // not be resized. Frame 2 begins at float 2 * 2 * 3 = 12.
    std::vector<float> frames(4 * 2 * 3); // four frames of two vertices
    const float tex[4] = { 0, 0, 1, 1 };
    const struct {
        const char *what;
        bool forward;
        std::vector<int> frames; // after each step
        std::vector<int> states;
    } cases[] = {
        { "forward reports 6 one step past the last frame", true, { 1, 2, 3, 3 }, { 1, 1, 1, 6 } },
        { "backward reports 7 one step past frame 0", false, { 2, 1, 0, 0 }, { 1, 1, 1, 7 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TransitProbe t;
        t.SetMorphSequence(frames.data(), tex, 2, 3, 4);
        EXPECT_EQ(t.m_vertices, frames.data());
        // The direction decides the starting frame, 0 forward or 3 backward, and Activate
        // afterwards leaves that frame alone while putting the state at 1.
        t.StartTransit(c.forward, true);
        t.Activate();
        EXPECT_EQ(t.m_frame, c.forward ? 0 : 3);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(t.Step(), c.states[i]);
            EXPECT_EQ(t.m_frame, c.frames[i]);
            EXPECT_EQ(t.m_vertices, frames.data() + c.frames[i] * 2 * 3);
        }
    }
    // Without a morph the pane has no mesh and a start only sets the way.
    TransitProbe empty;
    // Missing texture coordinates reject the whole morph, even though the vertex frames passed
    // with them are valid.
    empty.SetMorphSequence(frames.data(), nullptr, 2, 3, 4);
    EXPECT_EQ(empty.m_vertices, nullptr);
    EXPECT_EQ(empty.m_vertexCount, 0);
    empty.StartTransit(false, true);
    EXPECT_FALSE(empty.m_forward);
    // A backward start otherwise begins on the last frame; with no frames stored it stays at 0.
    EXPECT_EQ(empty.m_frame, 0);
    EXPECT_EQ(empty.m_vertices, nullptr);
}
