// An I420 picture made into screen pixels on the CPU: the part of it a zoom
// shows, scaled to the drawable's size and converted (full-range BT.601, as
// the GL shader reads it), turned by 180 degrees when asked. What the live
// view draws with where OpenGL would only be a CPU rasterizer itself (Mesa's
// llvmpipe): there the GL path costs the upload, the shader run over every
// pixel and the window's composition on top, all on the CPU, where this
// costs one scaling pass and one conversion into the widget's own backing
// store.
//
// Two libswscale passes: the planes scaled to the drawable's size (area
// averaging when the picture shrinks, which at the live view's usual
// 1080p-to-a-third is half the work of the bilinear filter and keeps fine
// detail from aliasing; bilinear, the same as area there, when it grows),
// then the small planes converted to pixels. One pass that scales and
// converts at once cost a fifth more: libswscale's vectorised code does the
// plane scaling and the plain conversion, not the two together.
//
// Both passes write into AlignedPicture buffers: libswscale's vectorised
// code writes whole blocks past a row's end and a plane's last row.
#pragma once

#include "WQSDK/player/AlignedPicture.h"

#include <QImage>

#include <cstdint>

struct SwsContext;

class PictureScaler {
public:
    PictureScaler() = default;
    PictureScaler(const PictureScaler &) = delete;
    PictureScaler &operator=(const PictureScaler &) = delete;
    ~PictureScaler();

    // Makes image() show the centre `zoom` part (0.1..1.0 of each side, as
    // the GL zoom shows it) of the W x H picture in `planes` (rows `strides`
    // bytes apart; chroma planes (W + 1) / 2 x (H + 1) / 2, of which
    // W / 2 x H / 2 are read), scaled to `pixels`. False, image() as it was,
    // for sizes it cannot scale.
    bool scale(const uint8_t *const planes[3], const int strides[3], int W, int H, float zoom, bool turned,
               QSize pixels);
    // The pixels made (Format_RGB32), `pixels` in size, over the padded
    // buffer the conversion wrote. Null before a scale.
    const QImage &image() const { return image_; }
    // True while no pass has written past what its buffers give it (for tests).
    bool guardsIntact() const { return small_.guardsIntact() && pixels_.guardsIntact(); }

private:
    struct Shape {
        int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
        bool operator!=(const Shape &o) const
        {
            return srcW != o.srcW || srcH != o.srcH || dstW != o.dstW || dstH != o.dstH;
        }
    };
    SwsContext *scaling_ = nullptr;    // planes to planes of the drawable's size; null when no scaling is needed
    SwsContext *converting_ = nullptr; // planes to pixels, same size
    Shape shape_;                      // the sizes the contexts were made for
    AlignedPicture small_;             // the scaled planes; null when no scaling is needed
    AlignedPicture pixels_;            // the converted pixels
    QImage image_;                     // image(), over pixels_
};
