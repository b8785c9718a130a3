// Projection, view and product matrices for the fisheye renderer; see the
// header for the layout.
#include "WQSDK/fisheye/FisheyeMatrix.h"

#include <cmath>

namespace fisheye {

namespace {

constexpr float kPi = 3.1415927f;

float &at(Matrix4 &m, int i, int j)
{
    // Points are row vectors, so the translation stands in row 3, at elements 12 to 14. This is
    // the order in which OpenGL reads a column-major matrix.
    return m[size_t(4 * i + j)];
}

struct Vec3 {
    float x, y, z;
};

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void normalise(Vec3 &v)
{
    const float length = std::sqrt(dot(v, v));
    // A zero vector stays zero instead of turning into NaN.
    if (length == 0.0f)
        return;
    v = { v.x / length, v.y / length, v.z / length };
}

} // namespace

void MatrixMultiply(Matrix4 &dst, const Matrix4 &a, const Matrix4 &b)
{
    // The product is built apart from its inputs, so dst may also be a or b. The projection
    // functions below rely on this.
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[size_t(4 * i + k)] * b[size_t(4 * k + j)];
            at(out, i, j) = sum;
        }
    dst = out;
}

void MatrixLoadIdentity(Matrix4 &dst)
{
    dst.fill(0.0f);
    at(dst, 0, 0) = at(dst, 1, 1) = at(dst, 2, 2) = at(dst, 3, 3) = 1.0f;
}

void MatrixFrustum(Matrix4 &dst, float left, float right, float bottom, float top, float nearZ, float farZ)
{
    const float dx = right - left, dy = top - bottom, dz = farZ - nearZ;
    // Written as negated comparisons so that NaN is refused too; dst then stays as it was.
    if (!(dx > 0.0f) || !(dy > 0.0f) || !(dz > 0.0f) || !(nearZ > 0.0f) || !(farZ > 0.0f))
        return;
    Matrix4 f {};
    at(f, 0, 0) = 2.0f * nearZ / dx;
    at(f, 1, 1) = 2.0f * nearZ / dy;
    at(f, 2, 0) = (right + left) / dx;
    at(f, 2, 1) = (top + bottom) / dy;
    at(f, 2, 2) = -(nearZ + farZ) / dz;
    at(f, 2, 3) = -1.0f;
    at(f, 3, 2) = -2.0f * nearZ * farZ / dz;
    // The projection is multiplied onto what dst already holds, so dst must be loaded first, with
    // the identity for a plain projection. A point at -nearZ ends at depth -1, one at -farZ at 1.
    MatrixMultiply(dst, f, dst);
}

void MatrixPerspective(Matrix4 &dst, float fovy, float aspect, float nearZ, float farZ)
{
    // fovy is the full vertical angle in degrees and this takes the tangent of its half: 90 gives
    // 1, so h equals nearZ.
    const float h = std::tan(fovy / 360.0f * kPi) * nearZ;
    const float w = h * aspect;
    MatrixFrustum(dst, -w, w, -h, h, nearZ, farZ);
}

void MatrixOrtho(Matrix4 &dst, float left, float right, float bottom, float top, float nearZ, float farZ)
{
    const float dx = right - left, dy = top - bottom, dz = farZ - nearZ;
    // Only an empty range is refused. Unlike in MatrixFrustum, swapped bounds are accepted and
    // mirror that axis.
    if (dx == 0.0f || dy == 0.0f || dz == 0.0f)
        return;
    Matrix4 o;
    MatrixLoadIdentity(o);
    at(o, 0, 0) = 2.0f / dx;
    at(o, 1, 1) = 2.0f / dy;
    at(o, 2, 2) = -2.0f / dz;
    at(o, 3, 0) = -(right + left) / dx;
    at(o, 3, 1) = -(top + bottom) / dy;
    at(o, 3, 2) = -(nearZ + farZ) / dz;
    MatrixMultiply(dst, o, dst);
}

void MatrixLookAt(Matrix4 &dst, float eyeX, float eyeY, float eyeZ, float centerX, float centerY,
    float centerZ, float upX, float upY, float upZ)
{
    const Vec3 eye { eyeX, eyeY, eyeZ };
    Vec3 forward { centerX - eyeX, centerY - eyeY, centerZ - eyeZ };
    normalise(forward);
    Vec3 side = cross(forward, Vec3 { upX, upY, upZ });
    normalise(side);
    // The given up vector need not be at right angles to the view, but it must not be parallel to
    // it: side and up would then both be zero.
    Vec3 up = cross(side, forward);
    normalise(up);
    // Unlike the projections, this replaces dst, so it has to come before anything that is
    // multiplied on.
    MatrixLoadIdentity(dst);
    at(dst, 0, 0) = side.x;
    at(dst, 1, 0) = side.y;
    at(dst, 2, 0) = side.z;
    at(dst, 0, 1) = up.x;
    at(dst, 1, 1) = up.y;
    at(dst, 2, 1) = up.z;
    at(dst, 0, 2) = -forward.x;
    at(dst, 1, 2) = -forward.y;
    at(dst, 2, 2) = -forward.z;
    // Moves the eye to the origin. An eye at (0, 0, 5) looking at the origin puts the origin at z
    // = -5, in front of the camera.
    at(dst, 3, 0) = -dot(side, eye);
    at(dst, 3, 1) = -dot(up, eye);
    at(dst, 3, 2) = dot(forward, eye);
}

} // namespace fisheye
