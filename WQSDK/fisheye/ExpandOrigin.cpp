// The fisheye circle models; see the header.
#include "WQSDK/fisheye/ExpandOrigin.h"

#include <algorithm>
#include <cmath>

using namespace fisheye;

namespace {

// 0.05 a frame toward zero; a speed within 1e-4 of it stops.
float circleDecay(float speed)
{
    if (std::fabs(speed) <= 1e-4f)
        return 0.0f;
    return PlainDecay(speed);
}

} // namespace

CExpandOrigin::CExpandOrigin()
{
    ClearState();
}

void CExpandOrigin::ClearState()
{
    CExpandModelBase::ClearState();
    m_zoom = 1;
}

void CExpandOrigin::Activate()
{
    CExpandModelBase::Activate();
    m_tiltSpeed = m_zoomSpeed = 0;
}

void CExpandOrigin::ResetView(int32_t w, int32_t h)
{
    FitCircleInPane(w, h);
}

void CExpandOrigin::UpdateMatrices(int32_t w, int32_t h)
{
    LoadPerspective(90.0f, w, h, 400.0f);
    if (std::fabs(m_lastPinch) > 1e-6f) {
        m_zoomSpeed = m_lastPinch;
        m_zoom += m_lastPinch;
    }
    const bool vertical = std::fabs(m_lastDy) > 1e-6f;
    if (vertical && h > 0) {
        // A finger moving up pushes the camera away, down pulls it closer.
        m_zoomSpeed = 4.0f * m_lastDy / float(h);
        m_zoom += m_zoomSpeed;
    }
    if (m_zoom < 1.0f) {
        m_zoom = 1;
        m_zoomSpeed = 0;
        // Still pulling closer, or spreading the fingers: into the sphere.
        if (std::fabs(m_lastDy) > 2.0f * std::fabs(m_lastDx) || m_lastPinch < -1e-6f)
            m_state = 8;
    } else if (m_zoom > 2.0f) {
        m_zoom = 2;
        m_zoomSpeed = 0;
    }
    if (m_mountType == 0) {
        if (!ApplyHorizontalDrag(w) && vertical)
            m_panSpeed = 0;
        m_tilt = 0;
        m_pan = WrapPan(m_pan);
        m_eye[0] = m_homeEye[0];
        m_eye[1] = m_homeEye[1];
        m_eye[2] = m_homeEye[2] * m_zoom;
    } else {
        m_panSpeed = 0;
        m_tilt = 0;
        m_eye[0] = m_homeEye[0];
        m_eye[1] = m_homeEye[1] * m_zoom;
        m_eye[2] = m_homeEye[2];
    }
    UpdateViewMatrices();
    UpdateTextureMatrix(true);
    ZeroFrameDeltas();
}

int32_t CExpandOrigin::Step()
{
    if (!m_touching) {
        if (std::fabs(m_panSpeed) > 1e-6f || std::fabs(m_zoomSpeed) > 1e-6f) {
            m_panSpeed = circleDecay(m_panSpeed);
            m_zoomSpeed = circleDecay(m_zoomSpeed);
            m_pan += m_panSpeed;
            m_zoom += m_zoomSpeed;
            if (std::fabs(m_panSpeed) <= 1e-6f && std::fabs(m_zoomSpeed) <= 1e-6f)
                m_moved = false;
        } else if (m_zoom > 1.5f && m_state != 4) {
            // Far out and at rest: back to the nearest distance, turning
            // back to pan 0 on the way.
            m_zoomBackStart = m_zoom;
            m_zoomBackStep = 0.015f;
            m_zoomBackPan = m_pan;
            m_panSpeed = m_zoomSpeed = 0;
            m_state = 4;
        }
    }
    if (m_state == 4) {
        m_zoom -= m_zoomBackStep;
        if (m_zoom < 1.0f) {
            m_zoom = 1;
            m_state = 3;
        }
        if (m_zoomBackStart > 1.0f && m_zoomBackStart <= 2.0f)
            m_pan = m_zoomBackPan * (m_zoom - 1.0f) / (m_zoomBackStart - 1.0f);
    }
    if (m_state == 1)
        m_state = 3;
    return m_state;
}

CExpandOrigin2::CExpandOrigin2()
    : marker_(new float[kMarkerCapacity * 3]())
{
    m_markerVertices[0] = marker_.get();
}

CExpandOrigin2::~CExpandOrigin2()
{
    m_markerVertices[0] = nullptr;
}

void CExpandOrigin2::ResetView(int32_t w, int32_t h)
{
    FitCircleInPane(w, h);
}

void CExpandOrigin2::UpdateMatrices(int32_t w, int32_t h)
{
    LoadPerspective(90.0f, w, h, 400.0f);
    UpdateViewMatrices();
    UpdateTextureMatrix(false);
    ZeroFrameDeltas();
}

void CExpandOrigin2::VisibleHalfExtents(float *halfWidth, float *halfHeight) const
{
    const float a = PaneAspect();
    const float visibleX = VisibleX(), visibleY = VisibleY();
    if (a <= visibleX / visibleY) {
        *halfWidth = visibleX;
        *halfHeight = visibleX / a;
    } else {
        *halfWidth = a * visibleY;
        *halfHeight = visibleY;
    }
}

void CExpandOrigin2::UpdateMarker(bool show, const float *outline, int32_t count)
{
    m_markerShown = false;
    if (!outline || count < 1 || m_mountType != 0)
        return;
    m_markerShown = show;
    if (m_markerCapacity < count)
        return;
    m_markerVertexCount[0] = count;
    m_markerCount = 1;
    float halfWidth, halfHeight;
    VisibleHalfExtents(&halfWidth, &halfHeight);
    // Equidistant projection: the polar angle grows linearly to the rim at
    // 90 degrees. The points are the pane's clip coordinates.
    for (int32_t i = 0; i < count; ++i) {
        const float azimuth = outline[2 * i], u = outline[2 * i + 1] / (kPi / 2.0f);
        marker_[3 * i] = (m_radius / halfWidth) * u * std::sin(azimuth);
        marker_[3 * i + 1] = (m_radius / halfHeight) * u * std::cos(azimuth);
        marker_[3 * i + 2] = -1.0f;
    }
}

int32_t CExpandOrigin2::Step()
{
    if (m_state > 4)
        m_state = 0;
    const float W = float(m_paneWidth), H = float(m_paneHeight);
    if (!m_markerShown || !m_touching || !m_touchInPane || m_touchX < 0.0f || m_touchX >= W || m_touchY < 0.0f
        || m_touchY >= H || m_radius <= 0.0f)
        return m_state;
    // The point of the picture under the finger, from the circle's centre,
    // y up; the angles a perspective view needs to look at it.
    float halfWidth, halfHeight;
    VisibleHalfExtents(&halfWidth, &halfHeight);
    const float x = halfWidth * (2.0f * m_touchX - W) / W;
    const float y = halfHeight * (2.0f * m_touchY - H) / H;
    const float rho = std::sqrt(x * x + y * y);
    if (rho > 0.0f) { // on the centre the azimuth is undefined: the pan stays
        const float azimuth = Degrees(std::acos(std::clamp(y / rho, -1.0f, 1.0f)));
        m_pan = x > 0.0f ? -azimuth : azimuth;
    }
    const float elevation = rho * (kPi / 2.0f) / m_radius - kPi / 2.0f;
    // Never quite the horizon: at most 0.1 radian below it.
    m_tilt = elevation > -0.1f ? -5.7295775f : Degrees(elevation);
    return m_state;
}
