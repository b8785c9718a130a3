#include "WQSDK/player/PictureScaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <utility>

PictureScaler::~PictureScaler()
{
    sws_freeContext(scaling_);
    sws_freeContext(converting_);
}

namespace {

// A 180-degree turn of the top-left w x h pixels of `image` in place.
void turnInPlace(QImage &image, int w, int h)
{
    for (int y = 0; y < (h + 1) / 2; ++y) {
        auto *top = reinterpret_cast<uint32_t *>(image.scanLine(y));
        auto *bottom = reinterpret_cast<uint32_t *>(image.scanLine(h - 1 - y));
        const int n = top == bottom ? w / 2 : w;
        for (int x = 0; x < n; ++x)
            std::swap(top[x], bottom[w - 1 - x]);
    }
}

} // namespace

bool PictureScaler::scale(const uint8_t *const planes[3], const int strides[3], int W, int H, float zoom,
                          bool turned, QSize pixels)
{
    // Even sizes and offsets keep the chroma planes' rows and columns on the
    // luma grid the picture's own subsampling uses.
    const int evenW = W & ~1, evenH = H & ~1;
    if (evenW < 2 || evenH < 2 || pixels.width() < 1 || pixels.height() < 1)
        return false;
    zoom = std::clamp(zoom, 0.1f, 1.0f);
    const int cw = std::max(2, int(std::lround(evenW * zoom)) & ~1);
    const int ch = std::max(2, int(std::lround(evenH * zoom)) & ~1);
    const int x0 = ((evenW - cw) / 2) & ~1;
    const int y0 = ((evenH - ch) / 2) & ~1;
    const int dw = pixels.width(), dh = pixels.height();
    const Shape shape{cw, ch, dw, dh};
    if (shape != shape_ || !converting_) {
        sws_freeContext(scaling_);
        sws_freeContext(converting_);
        scaling_ = converting_ = nullptr;
        shape_ = {};
        // Area averaging when shrinking; when growing libswscale's area
        // filter is its bilinear one.
        if (cw != dw || ch != dh) {
            scaling_ = sws_getContext(cw, ch, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_YUV420P, SWS_AREA, nullptr,
                                      nullptr, nullptr);
            if (!scaling_)
                return false;
        }
        converting_ = sws_getContext(dw, dh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                     nullptr, nullptr);
        if (!converting_)
            return false;
        // Set once per context: the colour details rebuild the conversion tables.
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(converting_, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        small_.reset();
        if (scaling_ && !small_.allocate(AV_PIX_FMT_YUV420P, dw, dh))
            return false;
        image_ = QImage();
        if (!pixels_.allocate(AV_PIX_FMT_BGRA, dw, dh))
            return false;
        image_ = pixels_.image(QImage::Format_RGB32);
        if (image_.isNull())
            return false;
        shape_ = shape;
    } else if (!image_.isDetached()) {
        // A copy of the last image is held elsewhere: draw into new pixels
        // rather than change that picture under its holder.
        image_ = QImage();
        if (!pixels_.allocate(AV_PIX_FMT_BGRA, dw, dh)) {
            shape_ = {};
            return false;
        }
        image_ = pixels_.image(QImage::Format_RGB32);
    }
    const uint8_t *src[4] = {planes[0] + size_t(y0) * strides[0] + x0,
                             planes[1] + size_t(y0 / 2) * strides[1] + x0 / 2,
                             planes[2] + size_t(y0 / 2) * strides[2] + x0 / 2, nullptr};
    int srcStride[4] = {strides[0], strides[1], strides[2], 0};
    if (scaling_) {
        if (sws_scale(scaling_, src, srcStride, 0, ch, small_.data(), small_.linesize()) != dh)
            return false;
        for (int i = 0; i < 3; ++i) {
            src[i] = small_.plane(i);
            srcStride[i] = small_.stride(i);
        }
    }
    if (sws_scale(converting_, src, srcStride, 0, dh, pixels_.data(), pixels_.linesize()) != dh)
        return false;
    if (turned)
        turnInPlace(image_, dw, dh);
    return true;
}
