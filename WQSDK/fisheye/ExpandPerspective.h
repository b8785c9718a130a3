// The de-warped pan-tilt view: a pinhole camera at the centre of the
// hemisphere mesh, on whose inside the fisheye picture lies, looking by pan
// and tilt with a field of view from 40 to 90 degrees. Inertia with soft
// limits that spring back, a field of view that springs back to 60 after a
// zoom in, steering toward angles an overview pane gives (SetFollowAngles),
// and, for an overview pane, the outline of what it shows on the fisheye
// sphere. Pinching out past 90 degrees asks the layout to leave the view
// (state 8).
//
// Main thread only, like every model. The outline buffers are allocated
// once by the constructor.
#pragma once

#include "WQSDK/fisheye/ModelBase.h"

#include <memory>

class ExpandPerspective final : public CExpandModelBase {
public:
    static constexpr int32_t kOutlineCapacity = 3018;

    ExpandPerspective();
    ~ExpandPerspective() override;

    void ClearState() override;
    void Activate() override;
    void Deactivate() override;
    bool SetFisheyeParam(int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius,
        float centerX, float centerY) override;
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;

    int32_t m_outlineCapacity = kOutlineCapacity;
    bool m_zoomedOut = false; // pinched past 90 degrees: Step reports 8
    float m_outlinePan = 0; // angles the outline was made for; -3600 forces a new one
    float m_outlineTilt = 0;
    float m_outlineFov = 0; // field of view the border lengths were made for
    int32_t m_outlinePaneSize[2] = { 0, 0 }; // pane the border points were made for

    // Soft limits spring back, hard limits stop the view. Degrees.
    struct Limits {
        float panLow, panHigh, tiltLow, tiltHigh;
    };
    Limits SoftLimits() const;
    Limits HardLimits() const;

private:
    void Follow();
    void MovePan(const Limits &soft, const Limits &hard);
    void MoveTilt(const Limits &soft, const Limits &hard);
    void MoveZoom();
    void UpdateOutline();

    std::unique_ptr<float[]> outline_; // kOutlineCapacity (azimuth, polar angle) pairs
    std::unique_ptr<float[]> borderPoints_; // kOutlineCapacity xyz in camera space, pane pixels
    std::unique_ptr<float[]> borderLengths_; // kOutlineCapacity
};
