// The fisheye picture shown as it is, a circle on the flat disc mesh, seen by
// a perspective camera whose distance makes the circle's visible part fill
// the pane.
// - CExpandOrigin, the single circle view: horizontal drags spin it
//   (mounting type 0), pinches and vertical drags move the camera between
//   the nearest (zoom 1) and twice that distance, a zoom beyond 1.5 springs
//   back by 0.015 a frame, and pulling closer than the nearest distance asks
//   for the immersive view (state 8).
// - CExpandOrigin2, the overview of the split layouts: it never moves; it
//   draws the outline of the selected perspective pane as a marker, and a
//   finger on it gives the angles that pane should steer to.
//
// Main thread only, like every model.
#pragma once

#include "WQSDK/fisheye/ModelBase.h"

#include <memory>

class CExpandOrigin final : public CExpandModelBase {
public:
    CExpandOrigin();
    void ClearState() override;
    void Activate() override;
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;

    float m_zoom = 1; // distance factor of the home eye, 1 (nearest) to 2
    float m_zoomBackPan = 0; // pan when the zoom return started
    float m_zoomBackStart = 0; // zoom when it started
    float m_zoomBackStep = 0.015f; // zoom given back per frame
};

class CExpandOrigin2 final : public CExpandModelBase {
public:
    static constexpr int32_t kMarkerCapacity = 3012;

    CExpandOrigin2();
    ~CExpandOrigin2() override;
    // The outline is (azimuth, polar angle) pairs in radians; point 0 is the
    // view's centre. Shown only for mounting type 0; an outline longer than
    // the marker buffer leaves the previous marker.
    void UpdateMarker(bool show, const float *outline, int32_t count) override;
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;

    int32_t m_markerCapacity = kMarkerCapacity;

private:
    // Picture pixels from the circle's centre to the pane's edges.
    void VisibleHalfExtents(float *halfWidth, float *halfHeight) const;

    std::unique_ptr<float[]> marker_; // kMarkerCapacity xyz
};
