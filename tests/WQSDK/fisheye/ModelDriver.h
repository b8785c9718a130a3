// Drives a pane model the way the renderer does: fisheye parameters, the
// layout's Activate, the pane size stored at the first draw with ResetView,
// then per frame Step followed by the draw's UpdateMatrices. Gestures are
// given between frames.
#pragma once

#include "WQSDK/fisheye/ModelBase.h"

namespace fisheyetest {

// A 1280 x 720 picture with a full circle of radius 360 in its middle.
struct Circle {
    int32_t width = 1280, height = 720;
    float radius = 360, cx = 640, cy = 360;
};

inline bool place(CModelBase &m, int32_t mountType, int32_t paneWidth, int32_t paneHeight, Circle c = {})
{
    if (!m.SetFisheyeParam(mountType, c.width, c.height, c.radius, c.cx, c.cy))
        return false;
    m.Activate();
    m.m_paneWidth = paneWidth;
    m.m_paneHeight = paneHeight;
    m.ResetView(paneWidth, paneHeight);
    m.m_viewDirty = false;
    m.UpdateMatrices(paneWidth, paneHeight);
    return true;
}

inline int32_t frame(CModelBase &m)
{
    const int32_t state = m.Step();
    m.UpdateMatrices(m.m_paneWidth, m.m_paneHeight);
    return state;
}

// The width and height of an orthographic box from its matrix.
inline float boxWidth(const CModelBase &m)
{
    return 2.0f / m.m_projMatrix[0];
}
inline float boxHeight(const CModelBase &m)
{
    return 2.0f / m.m_projMatrix[5];
}

} // namespace fisheyetest
