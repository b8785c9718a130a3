// A picture buffer that FFmpeg's libraries may write into. libswscale and
// libavcodec write in SIMD blocks: past a row's last pixel up to the row
// length's alignment, and past a plane's last row, and they expect each plane
// and row to start on an aligned address. A buffer sized exactly for the
// pixels (width times height, rows as long as the width) lets those writes
// land in whatever the heap put next, where AddressSanitizer cannot see them
// (the libraries are not instrumented) and the damage shows only when a
// neighbouring block is freed, far from the cause.
//
// So every buffer handed to sws_scale or similar as a destination is one of
// these, laid out as av_frame_get_buffer lays out FFmpeg's own frames: row
// lengths widened until they are a multiple of kAlignment, the height rounded
// up to whole groups of 32 rows, each plane starting aligned with padding
// before the next, and FFmpeg's tail padding after the last. The layout is
// computed by libavutil's own av_image_fill_linesizes/_plane_sizes, not
// restated here.
//
// Past the padding lie guard bytes of a known pattern, which nothing may
// touch: guardsIntact() lets tests see a write past what the library was
// given, which the sanitizers would miss.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

class AlignedPicture {
public:
    // 64 bytes: the widest SIMD store libswscale makes (AVX-512), more than
    // av_cpu_max_align() asks for on any machine we run on.
    static constexpr int kAlignment = 64;
    static constexpr size_t kGuardBytes = 64;

    AlignedPicture() = default;

    // A new buffer for a width x height picture in `format` (any planar or
    // packed format libavutil knows). False, and empty, for a size or format
    // it cannot lay out, or without memory. The buffer's bytes are zero.
    bool allocate(AVPixelFormat format, int width, int height);
    void reset();

    bool isNull() const { return !block_; }
    int width() const { return width_; }
    int height() const { return height_; }
    AVPixelFormat format() const { return format_; }

    // The planes and their row lengths, as sws_scale takes them.
    uint8_t *const *data() const { return data_; }
    const int *linesize() const { return linesize_; }
    uint8_t *plane(int i) const { return data_[i]; }
    int stride(int i) const { return linesize_[i]; }

    // The bytes laid out from plane(0) on, padding included: the guard
    // bytes start there.
    size_t bytes() const { return bytes_; }
    // True while every guard byte past the padding holds its pattern.
    bool guardsIntact() const;

    // For a packed format (BGRA, RGB24...): a QImage of width() x height()
    // over this buffer's first plane, in a Qt format of the same pixel size,
    // which keeps the buffer alive as long as the image or a copy of it
    // lives. Null otherwise.
    // A writer that keeps such an image must not write into the buffer
    // while a copy is held elsewhere (QImage::isDetached()): it would
    // change a picture under its holder.
    QImage image(QImage::Format qtFormat) const;

private:
    std::shared_ptr<uint8_t> block_; // av_malloc'd: padding, then the guard bytes
    size_t bytes_ = 0; // the part libavutil laid out, padding included
    uint8_t *data_[4] = {};
    int linesize_[4] = {};
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
};
