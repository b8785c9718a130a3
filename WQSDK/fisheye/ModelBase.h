// The model of one pane of the fisheye renderer: the view state of the pane
// (pan, tilt, field of view, speeds, touch state), the motion it makes from
// gestures with inertia and springs, and the matrices the shader places the
// pane's mesh with and looks the fisheye picture up with.
//
// CModelBase holds what every model shares: the fields, the gesture input,
// SetFisheyeParam, the texture-matrix form and the motion rules that the
// concrete models reuse. CExpandModelBase is the branch of the de-warping
// views, CTransitModelBase that of the animated transitions, which step
// through a morph of the mesh store.
//
// Conventions: angles in fields are degrees (pi is the single-precision
// 3.1415927), speeds degrees per frame, one frame one Step; all arithmetic
// is single precision. Matrices are fisheye::Matrix4 (column-major, see
// FisheyeMatrix.h); products are written in column-vector form, A · B
// applying B first; m_modelViewMatrix = m_viewMatrix · m_modelMatrix. Mesh
// texture coordinates are points of the unit fisheye disc; the texture
// matrix is S(1/w, 1/h) · T(cx, cy) · S(r) · R(p), R(p) turning (u, v) into
// (u cos p + v sin p, -u sin p + v cos p) or the identity.
//
// Mounting type 0: the optical axis is vertical and the pan wraps around
// (360-degree camera); any other value: the camera looks sideways into a
// half space and the pan is limited to what it sees.
//
// Models are not thread-safe: the renderer calls everything on the main
// thread. The fields are public because the renderer's draw reads them; only
// the model's own operations write them. Per-frame operations allocate
// nothing.
#pragma once

#include "WQSDK/fisheye/FisheyeMatrix.h"

#include <cstdint>

namespace fisheye {

constexpr float kPi = 3.1415927f;
inline float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}
inline float Degrees(float radians)
{
    return radians * 180.0f / kPi;
}

// w / h of a pane, 1 for a pane without height (no division by zero).
inline float Aspect(int32_t w, int32_t h)
{
    return h > 0 ? float(w) / float(h) : 1.0f;
}

// A speed moving 0.05 toward zero per frame; 0 where it would change sign or
// when it is already within 1e-6 of zero.
float PlainDecay(float speed);
// A flung view's speed: it loses 0.05 of magnitude a frame above 0.25, 0.04
// above 0.2, 0.03 above 0.15 and 0.02 above 0.1, but never drops below
// `floor`; a magnitude at or under the floor is kept (the view keeps
// turning), one under 1e-4 becomes 0. Negative speeds mirror positive ones.
float CruiseDecay(float speed, float floor);
// The pan brought into [-180, 180] by whole turns.
float WrapPan(float pan);
// 90 minus the horizontal half-angle of a pane: the pan of a half-space
// view stays within plus or minus this. The aspect is w / h.
float HalfSpacePanLimit(int32_t paneWidth, int32_t paneHeight, float fov);

} // namespace fisheye

class CModelBase {
public:
    CModelBase();
    virtual ~CModelBase();
    CModelBase(const CModelBase &) = delete;
    CModelBase &operator=(const CModelBase &) = delete;

    // The renderer's initialisation: ClearState; always true.
    virtual bool Reset();
    // Every field back to its cleared value; the five matrices identity.
    virtual void ClearState();
    // The pane joins a new layout (state 1) / leaves it (state 2, not drawn).
    virtual void Activate();
    virtual void Deactivate();
    // The picture geometry: false (nothing changes) unless the radius and
    // centre each lie in (0, 100000]. Sets the mounting rotation, the up
    // vector, and asks for a new ResetView.
    virtual bool SetFisheyeParam(int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius,
        float centerX, float centerY);
    // Stores the angles and stops all motion.
    virtual void SetViewAngles(float pan, float tilt);
    virtual void GetViewAngles(float *pan, float *tilt) const;
    // The overview marker; only the overview model draws one.
    virtual void UpdateMarker(bool show, const float *outline, int32_t count);
    // One frame of motion; returns the state.
    virtual int32_t Step() = 0;
    // This frame's matrices for a pane of w x h pixels; ends by zeroing the
    // frame's drag and pinch deltas, so each delta acts on one frame only.
    virtual void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) = 0;
    // Chooses the home eye and the camera for a new pane size or geometry.
    virtual void ResetView(int32_t paneWidth, int32_t paneHeight) = 0;
    // The model's share of drawing a pane of w x h pixels: false when the
    // pane is not drawn (no fisheye parameters, cleared or deactivated, a
    // negative size, a radius outside (0, 100000]); otherwise a new size asks
    // for ResetView, which runs when due, and this frame's matrices are made.
    // The renderer does the GL part with the fields.
    bool PrepareDraw(int32_t paneWidth, int32_t paneHeight);

    int32_t GetState() const { return m_state; }
    // The pane's mesh (not owned; the mesh store owns it).
    void SetMesh(const float *vertices, const float *texCoords, int32_t vertexCount, int32_t indexCount);
    void SetFollowAngles(bool follow, float pan, float tilt);
    // Gestures, in view points: dy positive downward; a pinch step is
    // 1 - the gesture's scale (spreading the fingers is negative).
    void OnDrag(float dx, float dy);
    void OnPinch(float step);
    void SetTouching(bool down);
    void MarkMoved() { m_moved = true; }
    void OnDoubleTap();
    bool IsDoubleTapped() const { return m_doubleTapped; }
    void SetTouchPoint(bool inside, float x, float y);
    void GetSpeeds(float *pan, float *tilt, float *zoom) const;
    // Stored clamped: pan to [-5, 5], tilt and zoom to [-3, 3].
    void SetSpeeds(float pan, float tilt, float zoom);
    bool IsTouching() const { return m_touching; }
    bool IsSelected() const { return m_selected; }
    void ClearSelected() { m_selected = false; }
    void SetDrawBorder(bool draw) { m_drawBorder = draw; }
    void SetOutlineEnabled(bool enabled) { m_outlineEnabled = enabled; }
    // (azimuth, polar angle) pairs in radians, from a perspective pane.
    void GetOutline(const float **points, int32_t *count) const;

    // States: 0 cleared, 1 activated, 2 deactivated, 3 running, 4 animating,
    // 6 transition at its last frame, 7 at frame 0, 8 asks for a layout
    // switch.
    bool m_paramsSet = false; // SetFisheyeParam accepted; no pane is drawn without
    int32_t m_mountType = 0;
    int32_t m_imageWidth = 0; // picture pixels
    int32_t m_imageHeight = 0;
    float m_radius = 0; // fisheye circle, picture pixels
    float m_centerX = 0; // x right, y down, from the picture's top left
    float m_centerY = 0;
    int32_t m_paneWidth = 0; // as last drawn
    int32_t m_paneHeight = 0;
    bool m_touching = false; // a finger is down on the pane
    float m_lastDx = 0; // this frame's drag, right positive
    float m_lastDy = 0; // this frame's drag, stored negated: up positive
    float m_lastPinch = 0; // this frame's pinch step
    int32_t m_dragDirection = 0; // last drag: 1 up, 2 down, 3 left, 4 right, 0 none
    bool m_doubleTapped = false;
    int32_t m_doubleTapZoomOut = 0; // 1: the double tap came at a fov of 75 or less
    bool m_dragged = false; // a non-zero drag since the finger went down
    bool m_touchInPane = false;
    float m_touchX = -1; // pane pixels from the left
    float m_touchY = -1; // pane pixels from the bottom
    float m_sumDx = 0; // running sums, restarting when the delta turns
    float m_sumDy = 0; // (negated like m_lastDy)
    float m_sumPinch = 0;
    int32_t m_state = 0;
    bool m_moved = false; // the finger went beyond the tap distance
    float m_pan = 0;
    float m_tilt = 0;
    float m_fov = 90; // vertical field of view
    float m_panSpeed = 0;
    float m_tiltSpeed = 0;
    float m_zoomSpeed = 0; // in the model's own zoom unit
    bool m_follow = false; // steering toward the follow angles
    float m_followPan = 0;
    float m_followTilt = 0;
    bool m_viewDirty = false; // ResetView is due
    float m_homeEye[3] = { 0, 0, 0 };
    float m_eye[3] = { 0, 0, 0 };
    float m_center[3] = { 0, 0, 0 };
    float m_up[3] = { 0, 1, 0 };
    const float *m_vertices = nullptr; // xyz triples, not owned
    const float *m_texCoords = nullptr; // uv pairs, not owned
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    fisheye::Matrix4 m_modelMatrix; // the mounting rotation
    fisheye::Matrix4 m_viewMatrix;
    fisheye::Matrix4 m_projMatrix; // u_mProject
    fisheye::Matrix4 m_modelViewMatrix; // u_mModel
    fisheye::Matrix4 m_texMatrix; // u_mTex
    bool m_drawBorder = false;
    bool m_outlineEnabled = false;
    float *m_outline = nullptr; // owned by the perspective model
    int32_t m_outlineCount = 0;
    bool m_markerShown = false;
    float *m_markerVertices[2] = { nullptr, nullptr }; // clip-space xyz; marker 0 owned by the overview
    int32_t m_markerVertexCount[2] = { 0, 0 };
    int32_t m_markerCount = 0;
    bool m_selected = false; // took the last finger-down

protected:
    // The visible extents of the circle in picture pixels: the larger
    // distance from the centre to the picture's edges, capped by the radius.
    float VisibleX() const;
    float VisibleY() const;
    // The pane's width over its height as last drawn; 1 before a draw.
    float PaneAspect() const;
    // The shared drag rule: a horizontal drag of this frame (larger than
    // `threshold` in size) turns the view by up to 180 degrees across the
    // pane, at most 5 degrees a frame. True when there was a drag.
    bool ApplyHorizontalDrag(int32_t paneWidth, float threshold = 1e-6f);
    // The pan of the unrolled views: limited to the half space for mounting
    // type 1, wrapped for type 0.
    void LimitStripPan(int32_t paneWidth, int32_t paneHeight, float fov);
    // m_homeEye and m_eye at (x, y, z) for mounting type 0 or at the other
    // position for any other type; m_center at the origin.
    void PlaceCamera(const float (&type0)[3], const float (&type1)[3]);
    // The camera distance at which the part of the circle inside the
    // picture fills a w x h pane (field of view m_fov), placed on the axis.
    void FitCircleInPane(int32_t paneWidth, int32_t paneHeight);
    // m_projMatrix as a perspective or an orthographic box alone.
    void LoadPerspective(float fov, int32_t paneWidth, int32_t paneHeight, float farZ);
    void LoadOrtho(float left, float right, float bottom, float top, float farZ);
    // The drift of the strip and the cylinder: after a fling (m_moved) the
    // pan speed cruises down to 0.2 a frame even under the finger; without
    // one, a finger holds the view and a free view slows to a stop.
    void DriftLikeAStrip();
    // m_center 100 units away in the direction of pan and tilt (degrees),
    // pan 0 along +y, tilt toward +z.
    void AimAt(float pan, float tilt);
    // m_viewMatrix from the camera fields, then m_modelViewMatrix.
    void UpdateViewMatrices();
    // m_texMatrix, with R(m_pan) when rotate is set.
    void UpdateTextureMatrix(bool rotate);
    void ZeroFrameDeltas();

private:
    // The frame's deltas, the running sums, the drag direction and the moved
    // flag: what a layout change forgets of a gesture.
    void ForgetGesture();
};

// The de-warping views. Reset clears the model's own state before the base's.
class CExpandModelBase : public CModelBase {
public:
    bool Reset() override;
};

// The animated transitions: a morph sequence of frames of one mesh topology.
class CTransitModelBase : public CModelBase {
public:
    // ClearState, then frame 0.
    bool Reset() override;
    // Direction (true toward the second view). With enable and a morph
    // given, forward starts at frame 0 and backward at the last frame;
    // otherwise only the direction changes.
    virtual void StartTransit(bool forward, bool enable);
    // The frames and the texture coordinates every frame is drawn with. With
    // both pointers and every count at least 1 the pane shows frame 0;
    // otherwise the pane has no mesh.
    void SetMorphSequence(const float *vertices, const float *texCoords, int32_t vertexCount,
        int32_t indexCount, int32_t frameCount);

    const float *m_morphVertices = nullptr; // all frames, one after another; not owned
    const float *m_morphTexCoords = nullptr;
    int32_t m_morphVertexCount = 0; // per frame
    int32_t m_morphIndexCount = 0;
    bool m_forward = true;
    int32_t m_frame = 0;
    int32_t m_frameCount = 0;

protected:
    // One frame in the current direction: state 6 on passing the last frame,
    // 7 on passing frame 0.
    void AdvanceFrame();
    // The pane shows frame m_frame (when it is a frame of the sequence).
    void ShowCurrentFrame();
    // Scrubbing: the drag sums set the direction; while the finger is down,
    // each heightShare x pane height / frames of vertical drag moves one
    // frame.
    void TakeDirectionFromDrag();
    void Scrub(int32_t paneHeight, float heightShare);
};
