// The unrolled views of the fisheye picture, all with orthographic
// projections:
// - CExpandLnglat360: a window of the 360-degree strip (the ring from 0.15
//   to 1 of the radius unrolled) with the pane's proportions; drags and
//   flings pan it round the circle, a downward drag asks to roll it into the
//   cylinder (state 8).
// - CExpandLnglat360B: the whole strip squeezed into the pane.
// - CExpandLnglatCylinder: the strip wrapped round a cylinder seen from 30
//   degrees above; an upward drag asks to unroll it (state 8).
// - CExpandLnglatHori, CExpandLnglatVert: the fixed equirectangular half
//   unwraps (the same code on the 40 x 60 and the 60 x 40 grid).
// The strip and cylinder keep their pan 90 degrees behind the angles they
// show to the other views (SetViewAngles / GetViewAngles), so that a
// direction carries over between layouts.
//
// Main thread only, like every model.
#pragma once

#include "WQSDK/fisheye/ModelBase.h"

// What the strip and the cylinder share: the 90-degree offset of the pan,
// and a fling that keeps turning at 0.2 degrees a frame.
class CExpandLnglatTurning : public CExpandModelBase {
public:
    void SetViewAngles(float pan, float tilt) override;
    void GetViewAngles(float *pan, float *tilt) const override;
    int32_t Step() override;
};

class CExpandLnglat360 : public CExpandLnglatTurning {
public:
    bool SetFisheyeParam(int32_t mountType, int32_t imageWidth, int32_t imageHeight, float radius,
        float centerX, float centerY) override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;

protected:
    // 100 units of strip height fill the pane, the width in proportion.
    virtual void LoadStripBox(int32_t paneWidth, int32_t paneHeight);
};

class CExpandLnglat360B final : public CExpandLnglat360 {
protected:
    // The whole strip, whatever the pane's shape.
    void LoadStripBox(int32_t paneWidth, int32_t paneHeight) override;
};

class CExpandLnglatCylinder final : public CExpandLnglatTurning {
public:
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;
};

class CExpandLnglatHori : public CExpandModelBase {
public:
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;
};

class CExpandLnglatVert final : public CExpandLnglatHori { };

namespace fisheye {
// The cylinder's camera: 400 units away, 30 degrees above its middle plane
// once the mounting rotation is applied.
constexpr float kCylinderEye0[3] = { 0, -346.41016f, 200 };
constexpr float kCylinderEye1[3] = { 0, 200, 346.41016f };
} // namespace fisheye
