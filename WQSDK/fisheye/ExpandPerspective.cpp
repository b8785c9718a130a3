// The perspective view model; see the header.
#include "WQSDK/fisheye/ExpandPerspective.h"

#include <algorithm>
#include <cmath>

using namespace fisheye;

namespace {

// Degrees. For mounting type 0 it stands in as the pan limit, so the limit tests in MovePan never
// act there: UpdateMatrices wraps the pan, which stays far below this.
constexpr float kNoLimit = 3600000.0f;

// A difference of pans along the shorter arc; at exactly half a turn, the
// other way round.
float shorterArc(float d)
{
    // Takes off at most one full turn. From pan 170 to -170 the difference is -340 and the result
    // is 20, so the view turns 20 degrees onward instead of nearly all the way back.
    if (d == 0.0f)
        return 0.0f;
    const float other = d > 0.0f ? d - 360.0f : d + 360.0f;
    return std::fabs(other) <= std::fabs(d) ? other : d;
}

// A limit pair that keeps at least 1 degree of room either side of 0.
void atLeastOne(float &low, float &high)
{
    // Also repairs a pair that came out reversed when the view is wider than the picture: low 18.4
    // and high -18.4 become -1 and 1. The std::clamp in clampInto needs low <= high.
    low = std::min(low, -1.0f);
    high = std::max(high, 1.0f);
}

// Keeps value within [low, high]; true when it had to be moved.
bool clampInto(float &value, float low, float high)
{
    if (value >= low && value <= high)
        return false;
    value = std::clamp(value, low, high);
    return true;
}

// A speed moving `step` a frame toward `target` without passing it.
float toward(float speed, float target, float step)
{
    // With target 0.2 and step 0.05, a speed of 0.5 becomes 0.45 and one of 0.18 becomes 0.2.
    return speed > target ? std::max(speed - step, target) : std::min(speed + step, target);
}

} // namespace

ExpandPerspective::ExpandPerspective()
    : outline_(new float[kOutlineCapacity * 2]())
    , borderPoints_(new float[kOutlineCapacity * 3]())
    , borderLengths_(new float[kOutlineCapacity]())
{
    // The inherited pointer only borrows the buffer; outline_ owns it and the destructor clears
    // the pointer again.
    m_outline = outline_.get();
    ClearState();
}

ExpandPerspective::~ExpandPerspective()
{
    // The buffers are freed before the base class destructor runs, so the borrowed pointer must
    // not outlive this body.
    m_outline = nullptr;
}

void ExpandPerspective::ClearState()
{
    CExpandModelBase::ClearState();
    m_fov = 90;
    m_outlinePaneSize[0] = m_outlinePaneSize[1] = 0;
    m_outlinePan = m_outlineTilt = m_outlineFov = 0;
}

void ExpandPerspective::Activate()
{
    CExpandModelBase::Activate();
    m_zoomedOut = false;
    m_tiltSpeed = m_zoomSpeed = 0;
    m_outlinePaneSize[0] = m_outlinePaneSize[1] = 0; // the outline is rebuilt at the next Step
    m_outlinePan = m_outlineTilt = m_outlineFov = 0;
}

void ExpandPerspective::Deactivate()
{
    CExpandModelBase::Deactivate();
    // Otherwise Step would go on reporting 8 for a pinch that has already been answered.
    m_zoomedOut = false;
}

bool ExpandPerspective::SetFisheyeParam(
    int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius, float centerX, float centerY)
{
    if (!CExpandModelBase::SetFisheyeParam(mountType, imageWidth, imageHeight, radius, centerX, centerY))
        return false;
    // Zero lies outside the tilt range of mounting type 0; the next UpdateMatrices brings it to
    // -0.1 there.
    m_tilt = 0;
    return true;
}

void ExpandPerspective::ResetView(int32_t, int32_t)
{
    // The camera sits in the sphere's centre whatever the pane's size; only the angles and the
    // field of view change what it shows.
    std::fill(m_homeEye, m_homeEye + 3, 0.0f);
    std::fill(m_eye, m_eye + 3, 0.0f);
}

ExpandPerspective::Limits ExpandPerspective::SoftLimits() const
{
    const float halfFov = m_fov / 2.0f;
    // The upper tilt limit keeps the top edge of the view at or below the horizon: with a
    // 90-degree field of view the tilt may rest no higher than -45.
    if (m_mountType == 0)
        return { -kNoLimit, kNoLimit, -89.9f, -halfFov };
    // The share of the radius that the picture really shows on each axis; without a radius it
    // counts as fully visible.
    const float ratioX = m_radius > 0.0f ? VisibleX() / m_radius : 1.0f;
    const float ratioY = m_radius > 0.0f ? VisibleY() / m_radius : 1.0f;
    // m_fov is the vertical angle, so the horizontal half angle goes through the tangent: at 90
    // degrees and aspect 2 it is 63.4, not 90.
    const float halfWidth = Degrees(std::atan(PaneAspect() * std::tan(Radians(halfFov))));
    Limits l;
    // Keeps the side edges of the view inside the picture. With the full width visible, a square
    // pane and 90 degrees, the pan may rest between -45 and 45.
    l.panHigh = 90.0f * ratioX - halfWidth;
    l.panLow = -l.panHigh;
    atLeastOne(l.panLow, l.panHigh);
    // At most 80 percent of the height counts: fully visible and at 90 degrees this gives 71.92 -
    // 45 = 26.92, and zooming in to 40 widens it to 51.92.
    l.tiltHigh = 89.9f * std::min(0.8f, ratioY) - halfFov;
    l.tiltLow = -l.tiltHigh;
    atLeastOne(l.tiltLow, l.tiltHigh);
    return l;
}

ExpandPerspective::Limits ExpandPerspective::HardLimits() const
{
    if (m_mountType == 0)
        return { -kNoLimit, kNoLimit, -89.9f, -0.1f };
    // The tilt keeps its soft limits here, so it has no room to overshoot in these mountings. Only
    // the pan has, until the middle of the view reaches the picture's edge.
    Limits l = SoftLimits();
    l.panHigh = 90.0f * (m_radius > 0.0f ? VisibleX() / m_radius : 1.0f);
    l.panLow = -l.panHigh;
    atLeastOne(l.panLow, l.panHigh);
    return l;
}

void ExpandPerspective::UpdateMatrices(int32_t w, int32_t h)
{
    const bool pinch = std::fabs(m_lastPinch) > 1e-6f;
    if (pinch) {
        // Only the speed left for the inertia is capped at 3; the field of view follows the
        // fingers in full.
        m_zoomSpeed = std::clamp(4.0f * m_lastPinch, -3.0f, 3.0f);
        m_fov += 4.0f * m_lastPinch;
    }
    // The field of view must be settled before the projection is loaded and before HardLimits is
    // called below, as both depend on it.
    if (m_fov > 90.0f) {
        m_fov = 90.0f;
        m_zoomedOut = true; // pinched out of the view: the layout takes over
        m_zoomSpeed = 0;
    } else if (m_fov < 40.0f) {
        m_fov = 40.0f;
        m_zoomSpeed = 0;
    }
    LoadPerspective(m_fov, w, h, 400.0f);

    if (!ApplyHorizontalDrag(w) && pinch)
        m_panSpeed = 0;
    if (std::fabs(m_lastDy) > 1e-6f && h > 0) {
        // A finger moving down (stored negative) raises the view.
        m_tiltSpeed = std::clamp(m_lastDy * -90.0f / float(h), -1.5f, 1.5f);
        m_tilt += m_tiltSpeed;
    } else if (pinch) {
        // A pinch without vertical movement ends an earlier tilt fling, which would otherwise go
        // on after the fingers lift.
        m_tiltSpeed = 0;
    }

    if (m_mountType == 0) {
        m_tilt = std::clamp(m_tilt, -89.9f, -0.1f);
        m_pan = WrapPan(m_pan);
    } else {
        const Limits hard = HardLimits();
        if (clampInto(m_pan, hard.panLow, hard.panHigh))
            m_panSpeed = 0;
        if (clampInto(m_tilt, hard.tiltLow, hard.tiltHigh))
            m_tiltSpeed = 0;
    }

    // Type 0 looks straight ahead in the mesh's frame and turns the picture
    // by the pan instead.
    AimAt(m_mountType == 0 ? 0.0f : m_pan, m_tilt);
    UpdateViewMatrices();
    UpdateTextureMatrix(m_mountType == 0);
    ZeroFrameDeltas();
}

int32_t ExpandPerspective::Step()
{
    if (m_touching) {
        // No inertia under the finger. The speeds set by UpdateMatrices are kept, and the first
        // Step after the release carries on with them.
        m_state = 3;
    } else if (m_follow) {
        Follow();
    } else {
        // Both limits are taken before MoveZoom changes the field of view, so the two axes work
        // with the same angles in this frame.
        const Limits soft = SoftLimits(), hard = HardLimits();
        MovePan(soft, hard);
        MoveTilt(soft, hard);
        MoveZoom();
    }
    // Comes after the movement so that it overrides any state set above.
    if (m_zoomedOut)
        m_state = 8;
    // Last, so that the outline matches the angles and field of view this frame ends with.
    UpdateOutline();
    return m_state;
}

void ExpandPerspective::Follow()
{
    const float dp = shorterArc(m_followPan - m_pan);
    const float dt = m_followTilt - m_tilt;
    // The normal end of steering: the snaps further down put both axes on the target, and the next
    // call finds no way left. It also keeps the division by the longer way from dividing by zero.
    if (std::fabs(dp) <= 1e-6f && std::fabs(dt) <= 1e-6f) {
        m_pan = m_followPan;
        m_tilt = m_followTilt;
        m_panSpeed = m_tiltSpeed = 0;
        m_follow = false;
        return;
    }
    // The axis with the longer way accelerates fully, the other in
    // proportion, so both arrive together.
    const float longer = std::max(std::fabs(dp), std::fabs(dt));
    // From rest with 30 degrees of pan and -10 of tilt to go, the factors are 1 and 1/3, so the
    // first speeds are 0.5 and -0.17.
    const float panFactor = std::fabs(dp) / longer, tiltFactor = std::fabs(dt) / longer;
    float sp = m_panSpeed, st = m_tiltSpeed;
    // A speed left over from a fling the wrong way is turned round at once instead of being braked
    // first.
    if (sp * dp < 0.0f)
        sp = -sp;
    if (st * dt < 0.0f)
        st = -st;
    if (st > 0.0f && m_tilt >= 0.0f)
        st = -st;
    // A resting axis starts toward its target (never half a degree away).
    const float panWay = sp != 0.0f ? sp : dp, tiltWay = st != 0.0f ? st : dt;
    sp = std::clamp(sp + (panWay >= 0.0f ? 0.5f : -0.5f) * panFactor, -8.0f, 8.0f);
    st = std::clamp(st + (tiltWay >= 0.0f ? 0.5f : -0.5f) * tiltFactor, -8.0f, 8.0f);
    m_pan += sp;
    m_tilt += st;
    // The remaining way has changed sign or is zero, so the target was reached or passed. With 2
    // degrees to go and a speed of 3, -1 is left and the pan snaps to the target.
    if (shorterArc(m_followPan - m_pan) * dp <= 0.0f) {
        m_pan = m_followPan;
        sp = 0;
    }
    if ((m_followTilt - m_tilt) * dt <= 0.0f) {
        m_tilt = m_followTilt;
        st = 0;
    }
    m_panSpeed = sp;
    m_tiltSpeed = st;
}

void ExpandPerspective::MovePan(const Limits &soft, const Limits &hard)
{
    float sp = m_panSpeed;
    const bool halfSpace = m_mountType != 0;
    const bool flungSideways = m_moved && (m_dragDirection == 3 || m_dragDirection == 4);
    const bool tiltOutside = m_tilt < soft.tiltLow || m_tilt > soft.tiltHigh;
    if (m_pan < soft.panLow || m_pan > soft.panHigh) {
        // Spring back, gently after a sideways fling of a half-space view.
        float cap = 5.0f;
        if (halfSpace && flungSideways)
            cap = sp > 0.6f ? 0.6f : sp > 0.4f ? 0.4f : 0.2f;
        const bool below = m_pan < soft.panLow;
        // The pull also brakes a view still moving outward before it turns it back. From rest 3
        // degrees outside, the speed grows 0.1, 0.2, 0.3 and would cross the limit in the eighth
        // frame at 0.8.
        sp = below ? std::min(sp + 0.1f, cap) : std::max(sp - 0.1f, -cap);
        const float next = m_pan + sp;
        if (next >= soft.panLow - 0.001f && next <= soft.panHigh + 0.001f) {
            if (tiltOutside) {
                // While the tilt is still outside its own limits, the pan does not take the step
                // across and waits just outside.
                sp = 0;
            } else if (std::fabs(sp) < 0.1f) {
                // Slow enough to settle: the view lands exactly on the limit instead of bouncing
                // on.
                sp = 0;
                m_pan = below ? soft.panLow : soft.panHigh;
            } else if (!m_moved) {
                // Arriving at 0.8 sends the view outward again at 0.24, and the spring then pulls
                // it back with less speed.
                sp *= -0.3f; // a bounce
                if (halfSpace)
                    m_tiltSpeed = 0;
            } else if (halfSpace) {
                // After a moving gesture there is no bounce: the view glides in and its speed
                // eases to 0.2 in either direction.
                sp = sp < 0.0f ? -toward(-sp, 0.2f, 0.05f) : toward(sp, 0.2f, 0.05f);
            }
        }
    } else if (flungSideways) {
        sp = CruiseDecay(sp, halfSpace ? 0.1f : 0.2f); // a flung view keeps turning slowly
    } else {
        sp = PlainDecay(sp);
    }
    if (std::fabs(sp) < 1e-4f)
        sp = 0;
    m_pan += sp;
    if (clampInto(m_pan, hard.panLow, hard.panHigh))
        sp = 0;
    m_panSpeed = sp;
}

void ExpandPerspective::MoveTilt(const Limits &soft, const Limits &hard)
{
    float st = m_tiltSpeed;
    const bool halfSpace = m_mountType != 0;
    if (m_tilt < soft.tiltLow || m_tilt > soft.tiltHigh) {
        const bool below = m_tilt < soft.tiltLow;
        // For mounting type 0 a drag can lift the tilt to -0.1, far above the soft limit. Released
        // at -30 with a 90-degree field of view, it is pulled down toward -45, by at most 3
        // degrees a frame.
        st = below ? std::min(st + 0.1f, 3.0f) : std::max(st - 0.1f, -3.0f);
        const float next = m_tilt + st;
        if (next >= soft.tiltLow - 0.001f && next <= soft.tiltHigh + 0.001f) {
            const bool panOutside = m_pan < soft.panLow || m_pan > soft.panHigh;
            // MovePan has already run in this frame, so these are the new pan and speed. The tilt
            // holds back while the pan is still on its way in.
            if (panOutside && std::fabs(m_panSpeed) > 1e-6f) {
                st = 0;
            } else if (std::fabs(st) < 0.1f) {
                st = 0;
                m_tilt = below ? soft.tiltLow : soft.tiltHigh;
            } else {
                st *= -0.3f;
                if (halfSpace)
                    m_panSpeed = 0;
            }
        }
    } else if (!(m_moved && halfSpace)) {
        st = PlainDecay(st);
    } else if (m_tilt > 0.0f) {
        // After a moving gesture a half-space view drifts back to the
        // horizon and stops there.
        st = toward(st, -0.1f, 0.05f);
        // The step that would cross zero is dropped, not shortened. The drift then starts again
        // from rest with steps of 0.05, so the view comes to rest less than 0.05 degrees from the
        // horizon.
        if (m_tilt + st < 0.0f)
            st = 0;
    } else if (m_tilt < 0.0f) {
        st = toward(st, 0.1f, 0.05f);
        if (m_tilt + st > 0.0f)
            st = 0;
    }
    if (std::fabs(st) < 1e-4f)
        st = 0;
    m_tilt += st;
    if (clampInto(m_tilt, hard.tiltLow, hard.tiltHigh))
        st = 0;
    m_tiltSpeed = st;
}

void ExpandPerspective::MoveZoom()
{
    m_zoomSpeed = std::clamp(PlainDecay(m_zoomSpeed), -3.0f, 3.0f);
    // The speed is added without a check at the end of this method, so the previous frame can have
    // left the value up to 3 degrees outside the range.
    if (m_fov > 90.0f) {
        m_fov = 90.0f;
        m_zoomSpeed = 0;
    } else if (m_fov < 40.0f) {
        m_fov = 40.0f;
        m_zoomSpeed = 0;
    }
    // A negative speed is still zooming in and may run on, unless the field of view has already
    // hit 40.
    if (m_fov < 60.0f && (m_zoomSpeed >= 0.0f || m_fov == 40.0f)) {
        // Zoomed in below 60: back to 60 once the inertia has run out.
        m_zoomSpeed = 0.6f;
        // From 40 the way back takes 34 frames: 33 steps reach 59.8 and the next is cut to 60.
        m_fov += 0.6f;
        if (m_fov >= 60.0f) {
            m_fov = 60.0f;
            m_state = 3;
            m_zoomSpeed = 0;
        }
    } else {
        m_fov += m_zoomSpeed;
    }
}

void ExpandPerspective::UpdateOutline()
{
    const int32_t W = m_paneWidth, H = m_paneHeight;
    // Returning here leaves the previous outline as it is. The border has roughly W + H points,
    // 208 for a pane of 100 x 100, so the capacity test makes sure that none is dropped by add.
    if (m_mountType != 0 || !m_outlineEnabled || !m_selected || W < 1 || H < 1
        || m_outlineCapacity < W + H + 10)
        return;
    bool rebuilt = false;
    // Three stages, each redone only when its input changes: the border points depend on the pane
    // size, their depth and length on the field of view, and the final angles on pan and tilt.
    if (W != m_outlinePaneSize[0] || H != m_outlinePaneSize[1]) {
        // The pane's border in pane pixels, x right and z up from its
        // centre; the forward component y follows from the field of view.
        const int hw = W / 2, hh = H / 2;
        int n = 0;
        auto add = [&](int x, int z) {
            if (n >= m_outlineCapacity)
                return;
            borderPoints_[3 * n] = float(x);
            borderPoints_[3 * n + 2] = float(z);
            ++n;
        };
        // Point 0 is the middle of the view. The border follows clockwise from the top middle in
        // steps of 2 pixels and closes where it began.
        add(0, 0);
        add(0, hh);
        if (hw + 1 < W) {
            const int steps = (std::max(W, hw + 3) - hw - 2) / 2;
            for (int x = 1; x <= 1 + 2 * steps; x += 2)
                add(x, hh);
        }
        add(hw, H - 1 - hh);
        for (int j = H - 1; j >= 0; j -= 2)
            add(hw, j - hh);
        add(W - 1 - hw, -hh);
        for (int j = W - 1; j >= 0; j -= 2)
            add(j - hw, -hh);
        add(-hw, -hh);
        for (int k = 0; k < H; k += 2)
            add(-hw, -hh + k);
        add(-hw, hh);
        for (int k = 0; k <= hw; k += 2)
            add(-hw + k, hh);
        add(0, hh);
        m_outlineCount = n;
        m_outlinePaneSize[0] = W;
        m_outlinePaneSize[1] = H;
        rebuilt = true;
    }
    if (rebuilt || m_fov != m_outlineFov) {
        // The distance at which the pane's height fills the field of view: a height of 600 needs
        // 300 at 90 degrees and about 520 at 60.
        const float forward = (float(H) / 2.0f) / std::tan(Radians(m_fov) / 2.0f);
        for (int i = 0; i < m_outlineCount; ++i) {
            float *p = &borderPoints_[3 * i];
            p[1] = forward;
            borderLengths_[i] = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
        m_outlineFov = m_fov;
        m_outlinePan = -3600;
    }
    if (m_pan == m_outlinePan && m_tilt == m_outlineTilt)
        return;
    // Each border point seen from the sphere's centre: its angle from the
    // fisheye axis (the rim at pi/2) and its azimuth about it.
    const float p = Radians(m_pan), t = Radians(m_tilt);
    const float sp = std::sin(p), cp = std::cos(p), st = std::sin(t), ct = std::cos(t);
    for (int i = 0; i < m_outlineCount; ++i) {
        const float x = borderPoints_[3 * i], y = borderPoints_[3 * i + 1], z = borderPoints_[3 * i + 2];
        // theta is measured from straight up, while the fisheye axis points down, hence kPi -
        // theta. At tilt -45 the middle point has theta 135 degrees and polar angle 45. Points
        // above the horizon are held on the rim.
        const float theta = std::acos(std::clamp((st * y + ct * z) / borderLengths_[i], -1.0f, 1.0f));
        const float polar = std::min(kPi - theta, kPi / 2.0f);
        // The horizontal parts of the direction after tilting and then panning. For the middle
        // point the azimuth becomes minus the pan: pan 30 gives -30.
        const float g = cp * x + sp * ct * y - sp * st * z;
        const float e = cp * ct * y - sp * x - cp * st * z;
        const float across = std::sqrt(g * g + e * e);
        // Straight along the axis there is no azimuth, so 0 is used. acos only covers half a turn;
        // the sign of g picks the side.
        float azimuth = across > 1e-6f ? std::acos(std::clamp(e / across, -1.0f, 1.0f)) : 0.0f;
        if (g >= 0.0f)
            azimuth = -azimuth;
        outline_[2 * i] = azimuth;
        outline_[2 * i + 1] = polar;
    }
    m_outlinePan = m_pan;
    m_outlineTilt = m_tilt;
}
