// The two animated transitions, each stepping through a morph of the mesh
// store while moving the camera, one frame per Step without a finger down:
// - CTransitOrigin2Pers: the flat disc into the hemisphere (80 frames), the
//   camera flying from the circle view's home position into the sphere's
//   centre and turning to the perspective view's direction; forward leads
//   from the circle to the perspective view.
// - CTransitLnglat2Cylinder: the strip bent into the cylinder (30 frames),
//   the camera rising from level to 30 degrees; forward leads from the strip
//   to the cylinder.
// A finger on the pane holds the transition; vertical drags scrub it (down
// forward, up back), and pinches step the circle transition. State 6 at the
// last frame and 7 at frame 0 tell the layout to hand over.
//
// Main thread only, like every model.
#pragma once

#include "WQSDK/fisheye/ModelBase.h"

class CTransitOrigin2Pers final : public CTransitModelBase {
public:
    void Activate() override;
    void StartTransit(bool forward, bool enable) override;
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;
};

class CTransitLnglat2Cylinder final : public CTransitModelBase {
public:
    // Like the strip and the cylinder, the pan is kept 90 degrees behind.
    void SetViewAngles(float pan, float tilt) override;
    void GetViewAngles(float *pan, float *tilt) const override;
    int32_t Step() override;
    void UpdateMatrices(int32_t paneWidth, int32_t paneHeight) override;
    void ResetView(int32_t paneWidth, int32_t paneHeight) override;
};
