#include "WQSDK/player/PictureScaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

PictureScaler::~PictureScaler()
{
    sws_freeContext(ctx_);
}

bool PictureScaler::scale(const uint8_t *const planes[3], const int strides[3], int W, int H, float zoom,
                          bool turned, QImage &out)
{
    // Even sizes and offsets keep the chroma planes' rows and columns on the
    // luma grid the picture's own subsampling uses.
    const int evenW = W & ~1, evenH = H & ~1;
    if (evenW < 2 || evenH < 2 || out.isNull() || out.format() != QImage::Format_RGB32)
        return false;
    zoom = std::clamp(zoom, 0.1f, 1.0f);
    const int cw = std::max(2, int(std::lround(evenW * zoom)) & ~1);
    const int ch = std::max(2, int(std::lround(evenH * zoom)) & ~1);
    const int x0 = ((evenW - cw) / 2) & ~1;
    const int y0 = ((evenH - ch) / 2) & ~1;
    ctx_ = sws_getCachedContext(ctx_, cw, ch, AV_PIX_FMT_YUV420P, out.width(), out.height(), AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!ctx_) {
        shape_ = {};
        return false;
    }
    // The colour details rebuild the conversion tables: only for a context
    // made for other sizes (the cached one keeps them).
    const Shape shape{cw, ch, out.width(), out.height()};
    if (shape != shape_) {
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(ctx_, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        shape_ = shape;
    }
    const uint8_t *src[4] = {planes[0] + size_t(y0) * strides[0] + x0,
                             planes[1] + size_t(y0 / 2) * strides[1] + x0 / 2,
                             planes[2] + size_t(y0 / 2) * strides[2] + x0 / 2, nullptr};
    const int srcStride[4] = {strides[0], strides[1], strides[2], 0};
    uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
    if (sws_scale(ctx_, src, srcStride, 0, ch, dst, dstStride) != out.height())
        return false;
    if (turned)
        out.mirror(true, true);
    return true;
}
