// An I420 picture made into screen pixels on the CPU: the part of it a zoom
// shows, scaled to the drawable's size and converted in one libswscale pass
// (full-range BT.601, as the GL shader reads it), turned by 180 degrees when
// asked. What the live view draws with where OpenGL would only be a CPU
// rasterizer itself (Mesa's llvmpipe): there the GL path costs the upload,
// the shader run over every pixel and the window's composition on top, all
// on the CPU, where this costs one scaling pass into the widget's own
// backing store.
#pragma once

#include <QImage>

#include <cstdint>

struct SwsContext;

class PictureScaler {
public:
    PictureScaler() = default;
    PictureScaler(const PictureScaler &) = delete;
    PictureScaler &operator=(const PictureScaler &) = delete;
    ~PictureScaler();

    // Fills `out` (its size is the drawable's, Format_RGB32) with the centre
    // `zoom` part (0.1..1.0 of each side, as the GL zoom shows it) of the
    // W x H picture in `planes` (rows `strides` bytes apart; chroma planes
    // (W + 1) / 2 x (H + 1) / 2, of which W / 2 x H / 2 are read). False,
    // `out` untouched, for sizes it cannot scale.
    bool scale(const uint8_t *const planes[3], const int strides[3], int W, int H, float zoom, bool turned,
               QImage &out);

private:
    struct Shape {
        int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
        bool operator!=(const Shape &o) const
        {
            return srcW != o.srcW || srcH != o.srcH || dstW != o.dstW || dstH != o.dstH;
        }
    };
    SwsContext *ctx_ = nullptr;
    Shape shape_; // the sizes ctx_ was made and given its colour details for
};
