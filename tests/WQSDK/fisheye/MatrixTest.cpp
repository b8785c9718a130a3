// The renderer's matrix functions against hand-computed matrices and
// points, in GL's column-major layout, and the degenerate inputs that must
// leave the destination alone.
#include "WQSDK/fisheye/FisheyeMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

using fisheye::Matrix4;

namespace {

struct Point {
    float x, y, z, w;
};

// m · p in column-vector form, m column-major.
Point transformed(const Matrix4 &m, Point p)
{
    const float in[4] = { p.x, p.y, p.z, p.w };
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = 0;
        for (int column = 0; column < 4; ++column)
            out[row] += m[size_t(4 * column + row)] * in[column];
    }
    return { out[0], out[1], out[2], out[3] };
}

void expectPoint(const Point &got, const Point &want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
    EXPECT_NEAR(got.w, want.w, 1e-5);
}

void expectMatrix(const Matrix4 &got, const Matrix4 &want)
{
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << "element " << i;
}

Matrix4 translation(float x, float y, float z)
{
    Matrix4 m = fisheye::IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

} // namespace

TEST(FisheyeMatrix, MultiplyAppliesTheFirstArgumentFirst)
{
    Matrix4 scale = fisheye::IdentityMatrix();
    scale[0] = scale[5] = scale[10] = 2;
    const Matrix4 move = translation(1, 2, 3);
    // MatrixMultiply(dst, move, scale) is scale · move: move, then scale.
    Matrix4 dst;
    fisheye::MatrixMultiply(dst, move, scale);
    expectPoint(transformed(dst, { 1, 1, 1, 1 }), { 4, 6, 8, 1 });
    // dst may be either operand.
    Matrix4 a = move;
    fisheye::MatrixMultiply(a, a, scale);
    expectMatrix(a, dst);
    Matrix4 b = scale;
    fisheye::MatrixMultiply(b, move, b);
    expectMatrix(b, dst);
}

TEST(FisheyeMatrix, ProjectionsAgainstHandValues)
{
    // Element [i][j] is m[4 i + j]: [2][3] = -1 sits at 11, translation at 12-14.
    const struct {
        const char *what;
        void (*build)(Matrix4 &);
        Matrix4 want;
    } cases[] = {
        { "frustum -1..1, near 1 far 3", [](Matrix4 &m) { fisheye::MatrixFrustum(m, -1, 1, -1, 1, 1, 3); },
            { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0 } },
        { "off-centre frustum", [](Matrix4 &m) { fisheye::MatrixFrustum(m, 0, 2, 0, 4, 2, 4); },
            { 2, 0, 0, 0, 0, 1, 0, 0, 1, 1, -3, -1, 0, 0, -8, 0 } },
        { "perspective 90 degrees, aspect 2",
            [](Matrix4 &m) { fisheye::MatrixPerspective(m, 90, 2, 1, 400); },
            { 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -401.0f / 399, -1, 0, 0, -800.0f / 399, 0 } },
        { "ortho 0..4 x 0..2 x -1..1", [](Matrix4 &m) { fisheye::MatrixOrtho(m, 0, 4, 0, 2, -1, 1); },
            { 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1 } },
        { "ortho of a strip pane", [](Matrix4 &m) { fisheye::MatrixOrtho(m, -200, 200, -100, 100, 1, 400); },
            { 0.005f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, -2.0f / 399, 0, 0, 0, -401.0f / 399, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Matrix4 m = fisheye::IdentityMatrix();
        c.build(m);
        expectMatrix(m, c.want);
    }
    // Multiplied onto what is there, as glFrustum does: the frustum acts
    // first (the near plane's corner goes to (1, 1, -1, 1)), then the
    // translation already in place.
    Matrix4 m = translation(0, 0, -2);
    fisheye::MatrixFrustum(m, -1, 1, -1, 1, 1, 3);
    expectPoint(transformed(m, { 1, 1, -1, 1 }), { 1, 1, -3, 1 });
}

TEST(FisheyeMatrix, DegenerateInputsLeaveTheDestination)
{
    const struct {
        const char *what;
        void (*build)(Matrix4 &);
    } cases[] = {
        { "frustum near 0", [](Matrix4 &m) { fisheye::MatrixFrustum(m, -1, 1, -1, 1, 0, 10); } },
        { "frustum far negative", [](Matrix4 &m) { fisheye::MatrixFrustum(m, -1, 1, -1, 1, -5, -1); } },
        { "frustum left = right", [](Matrix4 &m) { fisheye::MatrixFrustum(m, 1, 1, -1, 1, 1, 10); } },
        { "frustum bottom above top", [](Matrix4 &m) { fisheye::MatrixFrustum(m, -1, 1, 1, -1, 1, 10); } },
        { "frustum far = near", [](Matrix4 &m) { fisheye::MatrixFrustum(m, -1, 1, -1, 1, 2, 2); } },
        { "perspective with aspect 0", [](Matrix4 &m) { fisheye::MatrixPerspective(m, 60, 0, 1, 400); } },
        { "ortho left = right", [](Matrix4 &m) { fisheye::MatrixOrtho(m, 3, 3, -1, 1, 1, 10); } },
        { "ortho top = bottom", [](Matrix4 &m) { fisheye::MatrixOrtho(m, -1, 1, 2, 2, 1, 10); } },
        { "ortho near = far", [](Matrix4 &m) { fisheye::MatrixOrtho(m, -1, 1, -1, 1, 4, 4); } },
    };
    const Matrix4 before = translation(5, 6, 7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Matrix4 m = before;
        c.build(m);
        EXPECT_EQ(m, before);
    }
    // An ortho box may be mirrored (right < left): only a zero extent is refused.
    Matrix4 mirrored = fisheye::IdentityMatrix();
    fisheye::MatrixOrtho(mirrored, 1, -1, -1, 1, -1, 1);
    EXPECT_FLOAT_EQ(mirrored[0], -1);
}

TEST(FisheyeMatrix, LookAtPlacesTheEyeAtTheOriginLookingDownMinusZ)
{
    const struct {
        const char *what;
        float eye[3], center[3], up[3];
        Point world, camera;
    } cases[] = {
        { "from +z", { 0, 0, 5 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 2, 0, 1 }, { 1, 2, -5, 1 } },
        { "from +x with z up: the centre ahead", { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0, 1 },
            { 0, 0, -1, 1 } },
        { "from +x with z up: +y to the right", { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0, 1 },
            { 1, 0, -1, 1 } },
        { "from +x with z up: +z upward", { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 1, 1 },
            { 0, 1, -1, 1 } },
        { "an unnormalised up and a far centre", { 0, 0, 0 }, { 0, 100, 0 }, { 0, 0, 7 }, { 0, 3, 2, 1 },
            { 0, 2, -3, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Matrix4 m = translation(9, 9, 9); // overwritten, not multiplied onto
        fisheye::MatrixLookAt(m, c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0],
            c.up[1], c.up[2]);
        expectPoint(transformed(m, c.world), c.camera);
    }
    // The eye on the centre, or an up along the view: nothing to normalise,
    // and no division by zero either.
    for (const float upZ : { 0.0f, 1.0f }) {
        Matrix4 m;
        fisheye::MatrixLookAt(m, 0, 0, 3, 0, 0, upZ ? 0 : 3, 0, 0, upZ);
        for (float v : m)
            EXPECT_TRUE(std::isfinite(v));
    }
}
