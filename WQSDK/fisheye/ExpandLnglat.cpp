// The unrolled panorama models; see the header.
#include "WQSDK/fisheye/ExpandLnglat.h"

#include <cmath>

using namespace fisheye;

void CExpandLnglatTurning::SetViewAngles(float pan, float tilt)
{
    // The stored pan is 90 degrees behind the caller's: 0 is kept as -90, and GetViewAngles adds
    // the 90 back.
    m_pan = pan - 90.0f;
    m_tilt = tilt;
}

void CExpandLnglatTurning::GetViewAngles(float *pan, float *tilt) const
{
    *pan = m_pan + 90.0f;
    *tilt = m_tilt;
}

int32_t CExpandLnglatTurning::Step()
{
    DriftLikeAStrip();
    return m_state;
}

bool CExpandLnglat360::SetFisheyeParam(
    int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius, float centerX, float centerY)
{
    if (!CExpandLnglatTurning::SetFisheyeParam(mountType, imageWidth, imageHeight, radius, centerX, centerY))
        return false;
    // Equals a caller's pan of 0. When the base class refuses the parameters, this line is not
    // reached.
    m_pan = -90;
    return true;
}

void CExpandLnglat360::ResetView(int32_t, int32_t)
{
    // The distance at which a half-height of 100 just fills the field of view: at 90 degrees the
    // tangent is 1 and d is 100.
    const float d = 100.0f / std::tan(Radians(m_fov) / 2.0f);
    PlaceCamera({ 0, 0, d }, { 0, -d, 0 });
}

void CExpandLnglat360::LoadStripBox(int32_t w, int32_t h)
{
    // The height is fixed and the width follows the pane: an aspect of 2 gives a box 400 wide and
    // 200 high.
    const float a = Aspect(w, h);
    LoadOrtho(-100.0f * a, 100.0f * a, -100.0f, 100.0f, 400.0f);
}

void CExpandLnglat360B::LoadStripBox(int32_t, int32_t)
{
    // The half-width is 100 times pi, so the box is about 628 by 200 whatever the pane's size.
    LoadOrtho(-314.15927f, 314.15927f, -100.0f, 100.0f, 400.0f);
}

void CExpandLnglat360::UpdateMatrices(int32_t w, int32_t h)
{
    // A mostly downward drag rolls the strip into the cylinder.
    if (m_lastDy < -2.0f * std::fabs(m_lastDx) && std::fabs(m_sumDy) > 5.0f) {
        m_state = 8;
        // Cleared so that the movement already summed does not count towards another switch.
        m_sumDy = 0;
    }
    m_fov = 90;
    LoadStripBox(w, h);
    // The drag comes before the limit, so that the limit acts on the new pan; the frame deltas are
    // cleared last, after the steps that use them.
    ApplyHorizontalDrag(w, 0.0f);
    LimitStripPan(w, h, 90.0f);
    m_tilt = 0;
    UpdateViewMatrices();
    UpdateTextureMatrix(true); // turning the picture slides it along the strip
    ZeroFrameDeltas();
}

void CExpandLnglatCylinder::ResetView(int32_t, int32_t)
{
    PlaceCamera(kCylinderEye0, kCylinderEye1);
}

void CExpandLnglatCylinder::UpdateMatrices(int32_t w, int32_t h)
{
    // A mostly upward drag unrolls the cylinder.
    if (m_lastDy > 2.0f * std::fabs(m_lastDx) && std::fabs(m_sumDy) > 5.0f) {
        m_state = 8;
        m_sumDy = 0;
    }
    const float a = Aspect(w, h);
    float width = 220.0f, height = 220.0f / a;
    // Keeps the box at least 220 wide and about 300.5 high. An aspect of 0.5 gives 220 by 440, an
    // aspect of 2 about 601 by 300.5; at the threshold both branches agree.
    if (a > 0.73205084f) {
        height = 300.52557f;
        width = a * height;
    }
    LoadOrtho(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, 800.0f);
    ApplyHorizontalDrag(w);
    LimitStripPan(w, h, m_fov);
    m_tilt = 0;
    UpdateViewMatrices();
    UpdateTextureMatrix(true); // the cylinder turns about its axis
    ZeroFrameDeltas();
}

int32_t CExpandLnglatHori::Step()
{
    // States from 5 up are dropped back to 0, and unlike the turning models this one does not
    // drift.
    if (m_state >= 5)
        m_state = 0;
    return m_state;
}

void CExpandLnglatHori::ResetView(int32_t, int32_t)
{
    PlaceCamera({ 0, 0, 100 }, { 0, -100, 0 });
}

void CExpandLnglatHori::UpdateMatrices(int32_t, int32_t)
{
    // The box has the proportions of the circle's visible part, not the pane's.
    const float visibleX = VisibleX(), visibleY = VisibleY();
    // The longer side keeps its half-length of 100: a visible part twice as wide as high gives 100
    // by 50. A visible height of 0 falls back to a square box instead of dividing by zero.
    const float f = visibleY > 0.0f ? visibleX / visibleY : 1.0f;
    if (visibleX > visibleY)
        LoadOrtho(-100.0f, 100.0f, -100.0f / f, 100.0f / f, 400.0f);
    else
        LoadOrtho(-100.0f * f, 100.0f * f, -100.0f, 100.0f, 400.0f);
    UpdateViewMatrices();
    UpdateTextureMatrix(false);
    ZeroFrameDeltas();
}
