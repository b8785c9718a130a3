// The shared part of every fisheye pane model; see the header.
#include "WQSDK/fisheye/ModelBase.h"

#include <algorithm>
#include <cmath>

namespace fisheye {

// The clamp at zero keeps the step of 0.05 from changing the sign: 0.03 becomes 0, not -0.02.
float PlainDecay(float speed)
{
    if (std::fabs(speed) <= 1e-6f)
        return 0.0f;
    if (speed > 0.0f)
        return std::max(0.0f, speed - 0.05f);
    return std::min(0.0f, speed + 0.05f);
}

// Slows in steps that shrink with the speed but stops at floor, a magnitude, so the drift goes on.
// With a floor of 0.2, 0.27 becomes 0.22, then 0.18 raised to 0.2, and stays there.
float CruiseDecay(float speed, float floor)
{
    float magnitude = std::fabs(speed);
    if (magnitude < 1e-4f)
        return 0.0f;
    // Without this return the max below would speed a slow pane up to the floor: 0.1 would become
    // 0.2.
    if (magnitude <= floor)
        return speed;
    if (magnitude > 0.25f)
        magnitude -= 0.05f;
    else if (magnitude > 0.2f)
        magnitude -= 0.04f;
    else if (magnitude > 0.15f)
        magnitude -= 0.03f;
    else if (magnitude > 0.1f)
        magnitude -= 0.02f;
    magnitude = std::max(magnitude, floor);
    return speed < 0.0f ? -magnitude : magnitude;
}

// Brings the pan into -180 to 180, both ends included: 190 becomes -170, 180 stays.
float WrapPan(float pan)
{
    // Infinity less 360 is still infinity, so the first loop would never end.
    if (!std::isfinite(pan))
        return 0.0f;
    if (std::fabs(pan) > 3600.0f) // whole turns at once, so a huge value cannot spin the loops below
        pan = std::fmod(pan, 360.0f);
    while (pan > 180.0f)
        pan -= 360.0f;
    while (pan < -180.0f)
        pan += 360.0f;
    return pan;
}

// The largest pan at which the side edge of the view stays within 90 degrees of the middle. The
// horizontal half angle follows from the vertical fov and the aspect: a fov of 90 in a square pane
// gives 45 and a limit of 45, in a 2:1 pane about 63.4 and 26.6.
float HalfSpacePanLimit(int32_t paneWidth, int32_t paneHeight, float fov)
{
    const float aspect = paneWidth > 0 ? Aspect(paneWidth, paneHeight) : 1.0f;
    const float halfAngle = Degrees(std::atan(aspect * std::tan(Radians(fov / 2.0f))));
    return 90.0f - halfAngle;
}

} // namespace fisheye

using namespace fisheye;

CModelBase::CModelBase()
{
    ClearState();
}

CModelBase::~CModelBase()
{
    ClearState();
}

bool CModelBase::Reset()
{
    ClearState();
    return true;
}

// Leaves the model undrawable: PrepareDraw refuses it until SetFisheyeParam has succeeded and
// Activate or a touch has changed the state.
void CModelBase::ClearState()
{
    // Not cleared: the running sums, the home eye, eye and centre, the
    // outline and marker buffers, and the border flag the renderer set.
    m_paramsSet = false;
    m_mountType = 0;
    m_imageWidth = m_imageHeight = 0;
    m_radius = m_centerX = m_centerY = 0;
    m_paneWidth = m_paneHeight = 0;
    m_touching = false;
    m_lastDx = m_lastDy = m_lastPinch = 0;
    m_dragDirection = 0;
    m_doubleTapped = false;
    m_doubleTapZoomOut = 0;
    m_dragged = false;
    m_touchInPane = false;
    m_touchX = m_touchY = -1;
    m_state = 0;
    m_moved = false;
    m_pan = m_tilt = 0;
    m_fov = 90;
    m_panSpeed = m_tiltSpeed = m_zoomSpeed = 0;
    m_follow = false;
    m_followPan = m_followTilt = 0;
    m_viewDirty = false;
    m_up[0] = 0;
    m_up[1] = 1;
    m_up[2] = 0;
    // The mesh is not owned, so its pointers are dropped without freeing anything.
    m_vertices = nullptr;
    m_texCoords = nullptr;
    m_vertexCount = m_indexCount = 0;
    for (Matrix4 *m : { &m_modelMatrix, &m_viewMatrix, &m_projMatrix, &m_modelViewMatrix, &m_texMatrix })
        MatrixLoadIdentity(*m);
    m_outlineEnabled = false;
    m_outlineCount = 0;
    m_markerShown = false;
    m_markerVertexCount[0] = m_markerVertexCount[1] = 0;
    m_markerCount = 0;
    m_selected = false;
}

void CModelBase::ForgetGesture()
{
    m_lastDx = m_lastDy = m_lastPinch = 0;
    m_dragDirection = 0;
    m_moved = false;
    m_sumDx = m_sumDy = m_sumPinch = 0;
}

// The dirty flag makes the next PrepareDraw run ResetView even when the pane size is unchanged.
void CModelBase::Activate()
{
    ForgetGesture();
    m_state = 1;
    m_viewDirty = true;
}

// State 2 makes PrepareDraw refuse the model. The parameters, mesh and angles stay, so Activate
// alone can bring it back.
void CModelBase::Deactivate()
{
    ForgetGesture();
    m_state = 2;
    m_touching = false;
    m_doubleTapped = false;
    m_follow = false;
    m_markerShown = false;
    m_dragged = false;
    m_touchInPane = false;
    m_touchX = m_touchY = -1;
    m_panSpeed = m_tiltSpeed = m_zoomSpeed = 0;
}

bool CModelBase::SetFisheyeParam(
    int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius, float centerX, float centerY)
{
    // Checked before any member is written, so a refused call leaves the previous parameters
    // whole. The negated test also catches NaN, for which both comparisons are false.
    for (float v : { radius, centerX, centerY })
        if (!(v > 0.0f && v <= 100000.0f))
            return false;
    m_mountType = mountType;
    // Type 0 turns the mesh's pole to -z, (x, -y, -z); any other type to
    // +y, (x, z, -y): a rotation about the x axis by pi or pi/2.
    const float alpha = mountType == 0 ? kPi : kPi / 2.0f;
    MatrixLoadIdentity(m_modelMatrix);
    // Storage is column by column: elements 5 and 9 make the new y, 6 and 10 the new z. With alpha
    // = pi/2 that is y' = z and z' = -y.
    m_modelMatrix[5] = std::cos(alpha);
    m_modelMatrix[9] = std::sin(alpha);
    m_modelMatrix[6] = -std::sin(alpha);
    m_modelMatrix[10] = std::cos(alpha);
    m_up[0] = 0;
    // The up vector must not be parallel to the line of sight. PlaceCamera puts the eye on the z
    // axis for type 0 and on the y axis otherwise, so up is y in the first case and z in the
    // second.
    m_up[1] = mountType == 0 ? 1.0f : 0.0f;
    m_up[2] = mountType == 0 ? 0.0f : 1.0f;
    m_imageWidth = imageWidth;
    m_imageHeight = imageHeight;
    m_radius = radius;
    m_centerX = centerX;
    m_centerY = centerY;
    m_viewDirty = true;
    for (float *v : { m_homeEye, m_eye, m_center })
        std::fill(v, v + 3, 0.0f);
    m_paramsSet = true;
    return true;
}

// The new pane size is stored before ResetView, so PaneAspect already answers for it there, and
// the matrices come last because the reset may move the camera. A size of zero is let through;
// only negative sizes are refused.
bool CModelBase::PrepareDraw(int32_t paneWidth, int32_t paneHeight)
{
    if (!m_paramsSet || m_state == 0 || m_state == 2 || paneWidth < 0 || paneHeight < 0)
        return false;
    if (!(m_radius > 0.0f && m_radius <= 100000.0f))
        return false;
    if (paneWidth != m_paneWidth || paneHeight != m_paneHeight) {
        m_viewDirty = true;
        m_paneWidth = paneWidth;
        m_paneHeight = paneHeight;
    }
    if (m_viewDirty) {
        ResetView(paneWidth, paneHeight);
        m_viewDirty = false;
    }
    UpdateMatrices(paneWidth, paneHeight);
    return true;
}

// The speeds are cleared so that an earlier drift cannot carry the new angles away. The angles are
// stored as given, without wrapping or limits.
void CModelBase::SetViewAngles(float pan, float tilt)
{
    m_pan = pan;
    m_tilt = tilt;
    m_panSpeed = m_tiltSpeed = m_zoomSpeed = 0;
}

void CModelBase::GetViewAngles(float *pan, float *tilt) const
{
    *pan = m_pan;
    *tilt = m_tilt;
}

void CModelBase::UpdateMarker(bool, const float *, int32_t) { }

// Keeps only the pointers, so the arrays must outlive their use by this model.
void CModelBase::SetMesh(
    const float *vertices, const float *texCoords, int32_t vertexCount, int32_t indexCount)
{
    m_vertices = vertices;
    m_texCoords = texCoords;
    m_vertexCount = vertexCount;
    m_indexCount = indexCount;
}

// A drag that moves, a pinch, a finger going down or Deactivate ends the following.
void CModelBase::SetFollowAngles(bool follow, float pan, float tilt)
{
    m_follow = follow;
    m_followPan = pan;
    m_followTilt = tilt;
}

// Vertical movement is stored negated, so m_sumDy grows when dy is negative. Each axis restarts
// its sum when the sign turns against the delta still stored: dx of 5, 3 and -2 leaves -2, not 6.
void CModelBase::OnDrag(float dx, float dy)
{
    const float previousDy = -m_lastDy; // stored negated
    if (m_lastDx * dx < 0.0f)
        m_sumDx = 0;
    if (previousDy * dy < 0.0f)
        m_sumDy = 0;
    m_lastDx = dx;
    m_lastDy = -dy;
    m_sumDx += dx;
    m_sumDy -= dy;
    // A report without movement neither counts as a drag nor ends the following.
    if (std::fabs(dx) > 1e-6f || std::fabs(dy) > 1e-6f) {
        m_dragged = true;
        m_follow = false;
    }
    // 1 is up, 2 down, 3 left and 4 right. Equal amounts count as horizontal, and no movement at
    // all gives 4.
    if (std::fabs(dx) >= std::fabs(dy))
        m_dragDirection = dx < 0.0f ? 3 : 4;
    else
        m_dragDirection = dy <= 0.0f ? 1 : 2;
}

void CModelBase::OnPinch(float step)
{
    if (m_lastPinch * step < 0.0f)
        m_sumPinch = 0;
    m_lastPinch = step;
    m_moved = false;
    m_dragDirection = 0;
    m_follow = false;
    m_sumPinch += step;
}

// A finger going down stops the drift at once. The sums are cleared on both down and up, so no
// gesture inherits the distance of the one before.
void CModelBase::SetTouching(bool down)
{
    if (down) {
        m_moved = false;
        m_panSpeed = m_tiltSpeed = m_zoomSpeed = 0;
        m_state = 3;
        m_dragDirection = 0;
        m_selected = true;
        m_follow = false;
        m_touching = true;
    } else {
        // m_moved and the speeds are left alone, so DriftLikeAStrip can carry the movement on
        // after the finger lifts.
        m_dragged = false;
        m_touching = false;
    }
    m_sumDx = m_sumDy = m_sumPinch = 0;
}

// The zoom direction is fixed at the tap: a fov of 75 or less asks for zooming out, a wider one,
// such as the initial 90, does not.
void CModelBase::OnDoubleTap()
{
    m_doubleTapped = true;
    m_doubleTapZoomOut = m_fov <= 75.0f ? 1 : 0;
}

void CModelBase::SetTouchPoint(bool inside, float x, float y)
{
    m_touchInPane = inside;
    m_touchX = x;
    m_touchY = y;
}

void CModelBase::GetSpeeds(float *pan, float *tilt, float *zoom) const
{
    *pan = m_panSpeed;
    *tilt = m_tiltSpeed;
    *zoom = m_zoomSpeed;
}

void CModelBase::SetSpeeds(float pan, float tilt, float zoom)
{
    m_panSpeed = std::clamp(pan, -5.0f, 5.0f);
    m_tiltSpeed = std::clamp(tilt, -3.0f, 3.0f);
    m_zoomSpeed = std::clamp(zoom, -3.0f, 3.0f);
}

void CModelBase::GetOutline(const float **points, int32_t *count) const
{
    *points = m_outline;
    *count = m_outlineCount;
}

// The distance from the circle's centre to the farther picture edge, at most the radius. With a
// width of 1920, a centre at 960 and a radius of 1000 it is 960.
float CModelBase::VisibleX() const
{
    return std::min(m_radius, std::max(m_centerX, float(m_imageWidth) - m_centerX));
}

float CModelBase::VisibleY() const
{
    return std::min(m_radius, std::max(m_centerY, float(m_imageHeight) - m_centerY));
}

float CModelBase::PaneAspect() const
{
    return m_paneWidth > 0 ? Aspect(m_paneWidth, m_paneHeight) : 1.0f;
}

// A drag across the whole pane is worth 180 degrees, at most 5 per call: 10 on a pane 900 wide
// turns 2 degrees. The speed is kept for the drift that follows. On false, pan and speed are
// unchanged.
bool CModelBase::ApplyHorizontalDrag(int32_t paneWidth, float threshold)
{
    if (!(std::fabs(m_lastDx) > threshold) || paneWidth <= 0)
        return false;
    m_panSpeed = std::clamp(m_lastDx * 2.0f * 90.0f / float(paneWidth), -5.0f, 5.0f);
    m_pan += m_panSpeed;
    return true;
}

// Type 0 can turn all the way round, so its pan wraps; the others stop where the view's edge meets
// the half space. std::clamp needs a limit that is not negative, so fov must stay below 180.
void CModelBase::LimitStripPan(int32_t paneWidth, int32_t paneHeight, float fov)
{
    if (m_mountType == 0) {
        m_pan = WrapPan(m_pan);
        return;
    }
    const float limit = HalfSpacePanLimit(paneWidth, paneHeight, fov);
    m_pan = std::clamp(m_pan, -limit, limit);
}

void CModelBase::PlaceCamera(const float (&type0)[3], const float (&type1)[3])
{
    const float *eye = m_mountType == 0 ? type0 : type1;
    std::copy_n(eye, 3, m_homeEye);
    std::copy_n(eye, 3, m_eye);
    std::fill(m_center, m_center + 3, 0.0f);
}

// The distance is 100 times the visible share of the radius, divided by the tangent of the half
// angle. With the whole circle visible and a fov of 90, a square pane gives 100 and a 1:2 pane
// 200, since its width is the tighter side.
void CModelBase::FitCircleInPane(int32_t paneWidth, int32_t paneHeight)
{
    const float aspect = Aspect(paneWidth, paneHeight);
    const float t = std::tan(Radians(m_fov) / 2.0f);
    const float halfAngle = std::atan(aspect * t);
    const float visibleX = VisibleX(), visibleY = VisibleY();
    // A pane wider than the visible part of the circle fits its height,
    // otherwise its width.
    const float d = aspect > visibleX / visibleY ? 100.0f * (visibleY / m_radius) / t
                                                 : 100.0f * (visibleX / m_radius) / std::tan(halfAngle);
    // Either way the eye lies opposite the pole as turned by the model matrix and looks through
    // the origin towards it.
    PlaceCamera({ 0, 0, d }, { 0, -d, 0 });
}

void CModelBase::LoadPerspective(float fov, int32_t paneWidth, int32_t paneHeight, float farZ)
{
    MatrixLoadIdentity(m_projMatrix);
    MatrixPerspective(m_projMatrix, fov, Aspect(paneWidth, paneHeight), 1.0f, farZ);
}

void CModelBase::LoadOrtho(float left, float right, float bottom, float top, float farZ)
{
    MatrixLoadIdentity(m_projMatrix);
    MatrixOrtho(m_projMatrix, left, right, bottom, top, 1.0f, farZ);
}

// After a move the pan cruises on at no less than 0.2 per frame if it was that fast; a resting
// finger holds it; otherwise it runs out, 0.2 adding about 0.3 degrees in all. The pan is not
// limited here, which is LimitStripPan's part.
void CModelBase::DriftLikeAStrip()
{
    if (m_moved)
        m_panSpeed = CruiseDecay(m_panSpeed, 0.2f);
    else if (m_touching)
        return;
    else
        m_panSpeed = PlainDecay(m_panSpeed);
    m_pan += m_panSpeed;
}

// Puts the centre on a sphere of radius 100 about the origin: pan 0 and tilt 0 look along +y, pan
// 90 along -x, tilt 90 along +z.
void CModelBase::AimAt(float pan, float tilt)
{
    const float p = Radians(pan), t = Radians(tilt);
    m_center[0] = -100.0f * std::sin(p) * std::cos(t);
    m_center[1] = 100.0f * std::cos(p) * std::cos(t);
    m_center[2] = 100.0f * std::sin(t);
}

void CModelBase::UpdateViewMatrices()
{
    // Eye and centre must differ by now. SetFisheyeParam sets both to the origin, which gives no
    // direction to look in.
    MatrixLookAt(m_viewMatrix, m_eye[0], m_eye[1], m_eye[2], m_center[0], m_center[1], m_center[2], m_up[0],
        m_up[1], m_up[2]);
    MatrixMultiply(m_modelViewMatrix, m_modelMatrix, m_viewMatrix); // view · model
}

// Takes coordinates on the unit circle to texture coordinates. For a 1000 x 1000 picture with
// centre 500, 500 and radius 500, (1, 0) lands on (1, 0.5), and with a pan of 90 on (0.5, 0).
// Without a picture size the matrix stays the identity.
void CModelBase::UpdateTextureMatrix(bool rotate)
{
    MatrixLoadIdentity(m_texMatrix);
    if (m_imageWidth <= 0 || m_imageHeight <= 0)
        return;
    // S(1/w, 1/h) · T(cx, cy) · S(r) · R(p), written out.
    const float p = rotate ? Radians(m_pan) : 0.0f;
    const float sx = 1.0f / float(m_imageWidth), sy = 1.0f / float(m_imageHeight);
    const float c = std::cos(p), s = std::sin(p);
    m_texMatrix[0] = sx * m_radius * c;
    m_texMatrix[4] = sx * m_radius * s;
    m_texMatrix[1] = -sy * m_radius * s;
    m_texMatrix[5] = sy * m_radius * c;
    m_texMatrix[12] = sx * m_centerX;
    m_texMatrix[13] = sy * m_centerY;
}

// Keeps one drag report from being applied again in the next frame. The running sums stay, as
// Scrub consumes them bit by bit.
void CModelBase::ZeroFrameDeltas()
{
    m_lastDx = m_lastDy = m_lastPinch = 0;
}

bool CExpandModelBase::Reset()
{
    ClearState();
    return CModelBase::Reset();
}

bool CTransitModelBase::Reset()
{
    ClearState();
    m_frame = 0;
    return true;
}

// The direction is taken even when the start is refused. SetMorphSequence leaves m_texCoords null
// for an incomplete sequence, so such a one cannot start.
void CTransitModelBase::StartTransit(bool forward, bool enable)
{
    m_forward = forward;
    if (!enable || !m_morphVertices || !m_texCoords)
        return;
    m_frame = forward ? 0 : m_frameCount - 1;
    m_vertexCount = m_morphVertexCount;
    m_indexCount = m_morphIndexCount;
    ShowCurrentFrame();
}

// The frames lie one after another, each of vertexCount x 3 floats. The mesh points at the first
// until ShowCurrentFrame moves it.
void CTransitModelBase::SetMorphSequence(const float *vertices, const float *texCoords, int32_t vertexCount,
    int32_t indexCount, int32_t frameCount)
{
    m_morphVertices = vertices;
    m_morphTexCoords = texCoords;
    m_morphVertexCount = vertexCount;
    m_morphIndexCount = indexCount;
    m_frameCount = frameCount;
    if (vertices && texCoords && vertexCount >= 1 && indexCount >= 1 && frameCount >= 1)
        SetMesh(vertices, texCoords, vertexCount, indexCount);
    else
        SetMesh(nullptr, nullptr, 0, 0);
}

// The end is reported one call after the last frame is reached, so that frame can be shown first:
// of 30 frames, the call at 29 stays at 29 and sets state 6. Backwards, the call at 0 sets state
// 7.
void CTransitModelBase::AdvanceFrame()
{
    if (m_forward) {
        if (++m_frame >= m_frameCount) {
            m_frame = m_frameCount - 1;
            m_state = 6;
        }
    } else if (m_frame <= 0) {
        m_frame = 0;
        m_state = 7;
    } else {
        --m_frame;
    }
}

void CTransitModelBase::ShowCurrentFrame()
{
    if (!m_morphVertices || m_frame < 0 || m_frame >= m_frameCount)
        return;
    // Frame 2 of a 1000-vertex morph starts at float 6000. All frames share one set of texture
    // coordinates.
    m_vertices = m_morphVertices + size_t(m_frame) * size_t(m_morphVertexCount) * 3;
    m_texCoords = m_morphTexCoords;
}

// Equal sums, such as both zero just after a touch, keep the current direction.
void CTransitModelBase::TakeDirectionFromDrag()
{
    // Mostly vertical drag sums: upward back, downward forward.
    if (std::fabs(m_sumDy) > std::fabs(m_sumDx))
        m_forward = !(m_sumDy > 0.0f);
}

// Moves at most one frame per call and keeps the rest: a pane 600 high, a share of 0.5 and 30
// frames give a step of 10, so a sum of 25 yields two frames over two calls and leaves 5. The
// direction comes from m_forward, not from the sum's sign.
void CTransitModelBase::Scrub(int32_t paneHeight, float heightShare)
{
    if (!m_touching || m_frameCount <= 0)
        return;
    // One frame for every heightShare x pane height / frames of drag.
    const float step = heightShare * float(paneHeight) / float(m_frameCount);
    if (std::fabs(m_sumDy) > step) {
        m_sumDy += m_sumDy > 0.0f ? -step : step;
        AdvanceFrame();
    }
}
