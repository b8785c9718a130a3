// The two transitions over scripted frames: run through on their own, held
// and scrubbed by a finger, stepped by pinches, with the camera of both
// mounting types at the ends, and the strip transition's box easing from
// the strip's to the cylinder's.
#include "WQSDK/fisheye/ExpandLnglat.h"
#include "WQSDK/fisheye/PanoMeshStore.h"
#include "WQSDK/fisheye/TransitModels.h"

#include "tests/WQSDK/fisheye/ModelDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using fisheyetest::boxHeight;
using fisheyetest::boxWidth;
using fisheyetest::frame;
using fisheyetest::place;

namespace {

CPanoMeshStore &meshes()
{
    static CPanoMeshStore *store = [] {
        auto *s = new CPanoMeshStore;
        s->StartBuild();
        return s;
    }();
    return *store;
}

// A transition given its morph as the layouts give it: sequence 0 with the
// disc's texture coordinates, or sequence 5 with the strip's.
std::unique_ptr<CTransitModelBase> transition(bool circle)
{
    std::unique_ptr<CTransitModelBase> t;
    if (circle)
        t = std::make_unique<CTransitOrigin2Pers>();
    else
        t = std::make_unique<CTransitLnglat2Cylinder>();
    const float *frames = nullptr, *tex = nullptr;
    int perFrame = 0, count = 0, n = 0;
    EXPECT_TRUE(meshes().GetMorph(circle ? 0 : 5, &frames, &perFrame, &count));
    EXPECT_TRUE(meshes().GetMeshTexCoords(circle ? 0 : 2, &tex, &n));
    t->SetMorphSequence(frames, tex, perFrame, CPanoMeshStore::kRingIndexCount, count);
    return t;
}

const float *frameVertices(const CTransitModelBase &t, int k)
{
    return t.m_morphVertices + size_t(k) * size_t(t.m_morphVertexCount) * 3;
}

} // namespace

TEST(TransitModels, RunFrameByFrameToTheirEnds)
{
    const struct {
        const char *what;
        bool circle, forward;
        int frames, endState, endFrame;
    } cases[] = {
        { "disc to sphere", true, true, 80, 6, 79 },
        { "sphere back to disc", true, false, 80, 7, 0 },
        { "strip to cylinder", false, true, 30, 6, 29 },
        { "cylinder back to strip", false, false, 30, 7, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTransitModelBase> t = transition(c.circle);
        t->StartTransit(c.forward, true);
        ASSERT_TRUE(place(*t, 0, 300, 200));
        EXPECT_EQ(t->m_vertices, frameVertices(*t, c.forward ? 0 : c.frames - 1));
        int steps = 0, state = 1;
        while (state != c.endState && steps < 200) {
            state = frame(*t);
            ++steps;
            ASSERT_EQ(t->m_vertices, frameVertices(*t, t->m_frame)); // the pane draws the current frame
        }
        // Every frame is shown once; the report comes one step after the end.
        EXPECT_EQ(steps, c.frames);
        EXPECT_EQ(t->m_frame, c.endFrame);
    }
}

TEST(TransitModels, AFingerHoldsAndDragsScrub)
{
    // Step per frame: circle 0.6 x 400 / 80 = 3 points, strip 0.2 x 300 / 30 = 2.
    struct Drag {
        float dy;
        int framesAfter; // the frame after each of three draws following the drag
    };
    const struct {
        const char *what;
        bool circle;
        int h, start;
        std::vector<Drag> drags;
    } cases[] = {
        { "circle: 10 points down is three frames forward", true, 400, 10,
            { { 10, 11 }, { 0, 12 }, { 0, 13 }, { 0, 13 } } },
        { "circle: then 8 up, less the 1 point left over, turns back two", true, 400, 10,
            { { 10, 11 }, { 0, 12 }, { 0, 13 }, { -8, 12 }, { 0, 11 }, { 0, 11 } } },
        { "strip: 5 points up is two frames back", false, 300, 10, { { -5, 9 }, { 0, 8 }, { 0, 8 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTransitModelBase> t = transition(c.circle);
        t->StartTransit(true, true);
        ASSERT_TRUE(place(*t, 0, 400, c.h));
        for (int i = 0; i < c.start; ++i)
            frame(*t);
        ASSERT_EQ(t->m_frame, c.start);
        t->SetTouching(true);
        frame(*t);
        EXPECT_EQ(t->m_frame, c.start); // held
        for (const Drag &d : c.drags) {
            if (d.dy != 0)
                t->OnDrag(0, d.dy);
            frame(*t);
            EXPECT_EQ(t->m_frame, d.framesAfter);
        }
    }
    // Pinches step the circle transition, spreading forward.
    std::unique_ptr<CTransitModelBase> t = transition(true);
    t->StartTransit(false, true);
    ASSERT_TRUE(place(*t, 0, 400, 400));
    t->SetTouching(true);
    const struct {
        float pinch;
        int frame;
        bool forward;
    } pinches[] = { { 0.1f, 78, false }, { -0.1f, 79, true }, { -0.1f, 79, true }, { 0.2f, 78, false } };
    for (const auto &p : pinches) {
        t->OnPinch(p.pinch);
        t->UpdateMatrices(400, 400);
        EXPECT_EQ(t->m_frame, p.frame);
        EXPECT_EQ(t->m_forward, p.forward);
    }
}

TEST(TransitModels, CameraAtTheEndsForBothMountingTypes)
{
    // The circle transition of type 0 starts looking straight down the axis
    // from the circle view's home distance, and ends almost at the sphere's
    // centre looking along the perspective view (tilt -30 here).
    {
        std::unique_ptr<CTransitModelBase> t = transition(true);
        t->StartTransit(true, true);
        ASSERT_TRUE(place(*t, 0, 200, 200));
        t->SetViewAngles(40, -30);
        t->UpdateMatrices(200, 200);
        EXPECT_EQ(t->m_tilt, 0.0f); // at frame 0
        EXPECT_NEAR(t->m_eye[2], 100, 1e-3);
        EXPECT_NEAR(t->m_center[1], 0, 1e-3);
        EXPECT_NEAR(t->m_center[2], -100, 1e-3);
        frame(*t);
        EXPECT_EQ(t->m_tilt, -0.1f); // back within its limits
        t->m_tilt = -30;
        while (t->m_frame < 79)
            frame(*t);
        EXPECT_NEAR(t->m_eye[2], 100.0f / 80, 1e-3);
        const float e = fisheye::Radians(60.0f * 79 / 80);
        EXPECT_NEAR(t->m_center[1], 100 * std::sin(e), 1e-3);
        EXPECT_NEAR(t->m_center[2], -100 * std::cos(e), 1e-3);
    }
    // Type 1: the camera moves along y and turns by the pan.
    {
        std::unique_ptr<CTransitModelBase> t = transition(true);
        t->StartTransit(false, true);
        ASSERT_TRUE(place(*t, 1, 200, 200));
        t->SetViewAngles(120, 10); // the pan is held within +-90
        t->UpdateMatrices(200, 200);
        EXPECT_EQ(t->m_pan, 90.0f);
        EXPECT_NEAR(t->m_eye[1], -100.0f / 80, 1e-3);
        const float p = fisheye::Radians(90.0f * 79 / 80), tl = fisheye::Radians(10.0f * 79 / 80);
        EXPECT_NEAR(t->m_center[0], -100 * std::sin(p) * std::cos(tl), 1e-3);
        EXPECT_NEAR(t->m_center[2], 100 * std::sin(tl), 1e-3);
    }
    // The strip transition rises from level to the cylinder's camera, for
    // both types alike.
    for (int32_t type : { 0, 1 }) {
        SCOPED_TRACE(type);
        std::unique_ptr<CTransitModelBase> t = transition(false);
        t->StartTransit(true, true);
        ASSERT_TRUE(place(*t, type, 300, 200));
        EXPECT_NEAR(t->m_eye[1], -400 * std::cos(0.10471976f / 30), 1e-3);
        while (t->m_frame < 29)
            frame(*t);
        EXPECT_NEAR(t->m_eye[1], fisheye::kCylinderEye0[1], 1e-3);
        EXPECT_NEAR(t->m_eye[2], fisheye::kCylinderEye0[2], 1e-3);
    }
}

TEST(TransitModels, TheStripBoxEasesIntoTheCylinders)
{
    const struct {
        int32_t w, h;
        float firstWidth, firstHeight, lastWidth, lastHeight;
    } cases[] = {
        { 400, 200, 2 * 200.7f, 200.7f, 2 * 300.52557f, 300.52557f },
        { 150, 300, 0.5f * 200.7f, 200.7f, 220, 440 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        std::unique_ptr<CTransitModelBase> t = transition(false);
        t->StartTransit(true, true);
        ASSERT_TRUE(place(*t, 0, c.w, c.h));
        EXPECT_NEAR(boxWidth(*t), c.firstWidth, 0.1);
        EXPECT_NEAR(boxHeight(*t), c.firstHeight, 0.1);
        while (t->m_frame < 29)
            frame(*t);
        EXPECT_NEAR(boxWidth(*t), c.lastWidth, 1e-2);
        EXPECT_NEAR(boxHeight(*t), c.lastHeight, 1e-2);
        // The same box as the cylinder model's at its last frame.
        CExpandLnglatCylinder cylinder;
        ASSERT_TRUE(place(cylinder, 0, c.w, c.h));
        EXPECT_NEAR(boxWidth(*t), boxWidth(cylinder), 1e-2);
        EXPECT_NEAR(boxHeight(*t), boxHeight(cylinder), 1e-2);
    }
}
