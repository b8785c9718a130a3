// The transition models; see the header.
#include "WQSDK/fisheye/TransitModels.h"

#include "WQSDK/fisheye/ExpandLnglat.h"

#include <algorithm>
#include <cmath>

using namespace fisheye;

// Works out the camera and projection for the two mesh morphs. Step moves the frame counter on
// while no finger is down. UpdateMatrices applies the gestures, turns the counter into a fraction
// of the way, derives eye and projection from it, then updates the matrices and shows that frame's
// mesh. The camera's place on its path therefore follows from the counter, whether Step or a
// finger moved it.
void CTransitOrigin2Pers::Activate()
{
    CTransitModelBase::Activate();
    m_tiltSpeed = m_zoomSpeed = 0;
}

void CTransitOrigin2Pers::StartTransit(bool forward, bool enable)
{
    CTransitModelBase::StartTransit(forward, enable);
    if (forward)
        m_tilt = 0;
}

void CTransitOrigin2Pers::ResetView(int32_t w, int32_t h)
{
    FitCircleInPane(w, h);
}

int32_t CTransitOrigin2Pers::Step()
{
    if (m_touching)
        return m_state;
    AdvanceFrame();
    // Set to exactly zero once at or below 1e-4, so the drift ends instead of decaying on and on.
    m_panSpeed = std::fabs(m_panSpeed) > 1e-4f ? PlainDecay(m_panSpeed) : 0.0f;
    m_pan += m_panSpeed;
    return m_state;
}

void CTransitOrigin2Pers::UpdateMatrices(int32_t w, int32_t h)
{
    TakeDirectionFromDrag();
    if (m_lastPinch < 0.0f) { // spreading: toward the sphere
        m_forward = true;
        AdvanceFrame();
    } else if (m_lastPinch > 0.0f) {
        m_forward = false;
        AdvanceFrame();
    }
    Scrub(h, 0.6f);
    LoadPerspective(90.0f, w, h, 800.0f);

    const int32_t k = m_frame;
    const float done = m_frameCount > 0 ? float(k) / float(m_frameCount) : 0.0f;
    if (m_mountType == 0) {
        ApplyHorizontalDrag(w);
        m_pan = WrapPan(m_pan);
        m_tilt = std::clamp(m_tilt, -89.9f, -0.1f);
        if (k == 0)
            m_tilt = 0;
        // From straight down the axis to the perspective view's direction.
        const float e = Radians((m_tilt + 90.0f) * done);
        // With tilt -30 at frame 40 of 80, e is 30 degrees: the eye is halfway to the centre and
        // the aim point is (0, 50, -86.6).
        m_eye[0] = m_eye[1] = 0;
        m_eye[2] = m_homeEye[2] * (1.0f - done);
        m_center[0] = 0;
        m_center[1] = 100.0f * std::sin(e);
        m_center[2] = -100.0f * std::cos(e);
    } else {
        m_pan = std::clamp(m_pan, -90.0f, 90.0f);
        m_tilt = std::clamp(m_tilt, -89.9f, 89.9f);
        // At frame 0 done is 0, so this changes nothing in the aim; it drops old angles before
        // later frames would swing toward them.
        if (k == 0 && m_tilt != 0.0f)
            m_pan = m_tilt = 0;
        m_eye[0] = m_eye[2] = 0;
        m_eye[1] = m_homeEye[1] * (1.0f - done);
        AimAt(m_pan * done, m_tilt * done);
    }
    UpdateViewMatrices();
    UpdateTextureMatrix(m_mountType == 0);
    ShowCurrentFrame();
    ZeroFrameDeltas();
}

void CTransitLnglat2Cylinder::SetViewAngles(float pan, float tilt)
{
    m_pan = pan - 90.0f;
    m_tilt = tilt;
}

void CTransitLnglat2Cylinder::GetViewAngles(float *pan, float *tilt) const
{
    *pan = m_pan + 90.0f;
    *tilt = m_tilt;
}

void CTransitLnglat2Cylinder::ResetView(int32_t, int32_t)
{
    PlaceCamera(kCylinderEye0, kCylinderEye1);
}

int32_t CTransitLnglat2Cylinder::Step()
{
    if (!m_touching)
        AdvanceFrame();
    // Runs even with a finger down, unlike the frame counter.
    DriftLikeAStrip();
    return m_state;
}

void CTransitLnglat2Cylinder::UpdateMatrices(int32_t w, int32_t h)
{
    TakeDirectionFromDrag();
    Scrub(h, 0.2f);
    const int32_t k = m_frame;
    const float f = m_frameCount > 1 ? float(k) / float(m_frameCount - 1) : 1.0f;
    // The camera rises from level to 30 degrees (a little above level at
    // frame 0, so the flat strip is not seen edge on).
    const float g = k == 0 && m_frameCount > 0 ? 0.10471976f / float(m_frameCount) : f * 0.5235988f;
    m_eye[0] = 0;
    m_eye[1] = -400.0f * std::cos(g);
    m_eye[2] = 400.0f * std::sin(g);

    // The box eases from the strip's (200 a x 200) to the cylinder's.
    const float a = Aspect(w, h);
    // The height grows from about 200 at frame 0 to 2.2 * 141.42 * cos(15 degrees), about 300.5,
    // at f = 1.
    const float o = 2.0f + 0.2f * f;
    float height = o * 141.42135f * std::cos(0.7853982f - g);
    float width = a * height;
    // True when the box is no wider than 100 * o. For a = 0.5 at f = 1, width 150 becomes 220 and
    // height 440; at f = 0 the width stays a * height.
    if (a <= 100.0f * o / height) {
        width = 100.0f * o + (1.0f - f) * (a * height - 100.0f * o);
        height = width / a;
    }
    LoadOrtho(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, 1600.0f);

    ApplyHorizontalDrag(w);
    LimitStripPan(w, h, m_fov);
    UpdateViewMatrices();
    UpdateTextureMatrix(true);
    ShowCurrentFrame();
    ZeroFrameDeltas();
}
