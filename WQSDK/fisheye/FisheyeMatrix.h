// The matrix functions of the fisheye renderer: projection, view and product
// of 4 x 4 single-precision matrices in the layout GL takes unchanged
// (column-major: element [i][j] is m[4 i + j], so m[i*4 .. i*4+3] is column
// i and m[12..14] hold the translation). Plain functions without state; any
// thread.
//
// "Multiplying F onto dst" means dst := MatrixMultiply(F, dst), which in
// column-vector terms is dst · F: F acts first, as with glFrustum/glOrtho.
// Degenerate boxes (a zero or, for the frustum, negative extent or clip
// distance) leave dst unchanged rather than filling it with infinities.
#pragma once

#include <array>

namespace fisheye {

using Matrix4 = std::array<float, 16>;

// dst[i][j] = sum over k of a[i][k] * b[k][j]; dst may be a or b.
void MatrixMultiply(Matrix4 &dst, const Matrix4 &a, const Matrix4 &b);
void MatrixLoadIdentity(Matrix4 &dst);
// glFrustum's matrix multiplied onto dst; nothing when right - left,
// top - bottom or far - near is not positive, or near or far is not positive.
void MatrixFrustum(Matrix4 &dst, float left, float right, float bottom, float top, float nearZ, float farZ);
// A symmetric frustum with the vertical field of view fovy (degrees).
void MatrixPerspective(Matrix4 &dst, float fovy, float aspect, float nearZ, float farZ);
// glOrtho's matrix multiplied onto dst; nothing when any extent is 0.
void MatrixOrtho(Matrix4 &dst, float left, float right, float bottom, float top, float nearZ, float farZ);
// Overwrites dst with gluLookAt's view matrix. A vector of length 0 is left
// as it is instead of being normalised (no division by zero).
void MatrixLookAt(Matrix4 &dst, float eyeX, float eyeY, float eyeZ, float centerX, float centerY,
    float centerZ, float upX, float upY, float upZ);

inline Matrix4 IdentityMatrix()
{
    Matrix4 m;
    MatrixLoadIdentity(m);
    return m;
}

} // namespace fisheye
