#include "WQSDK/player/AlignedPicture.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t alignUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

// av_frame_get_buffer's room between planes and after the last: its own
// 16 bytes plus the stride alignment, at least the alignment.
constexpr size_t kPlanePadding = std::max<size_t>(16 + 16, AlignedPicture::kAlignment);

uint8_t guardByte(size_t i)
{
    return uint8_t(0xA5 ^ (i * 37));
}

void releaseImage(void *info)
{
    delete static_cast<std::shared_ptr<uint8_t> *>(info);
}

} // namespace

void AlignedPicture::reset()
{
    block_.reset();
    bytes_ = 0;
    std::fill(std::begin(data_), std::end(data_), nullptr);
    std::fill(std::begin(linesize_), std::end(linesize_), 0);
    width_ = height_ = 0;
    format_ = AV_PIX_FMT_NONE;
}

bool AlignedPicture::allocate(AVPixelFormat format, int width, int height)
{
    reset();
    if (width < 1 || height < 1 || !av_pix_fmt_desc_get(format)
        || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return false;
    // Row lengths: the width widened to ever larger powers of two until the
    // first plane's row length is a multiple of the alignment, then every
    // row length rounded up to it (av_frame_get_buffer's rule).
    int lines[4] = {};
    for (int a = 1; a <= kAlignment; a += a) {
        if (av_image_fill_linesizes(lines, format, int(alignUp(size_t(width), size_t(a)))) < 0)
            return false;
        if (!(lines[0] & (kAlignment - 1)))
            break;
    }
    ptrdiff_t lines64[4] = {};
    for (int i = 0; i < 4 && lines[i]; ++i) {
        lines[i] = int(alignUp(size_t(lines[i]), kAlignment));
        lines64[i] = lines[i];
    }
    // Whole groups of 32 rows: a codec's or the scaler's last block of rows
    // may be written whole.
    const int paddedHeight = int(alignUp(size_t(height), 32));
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, paddedHeight, lines64) < 0)
        return false;
    size_t offsets[4] = {};
    size_t end = 0;
    for (int i = 0; i < 4 && sizes[i]; ++i) {
        offsets[i] = end;
        end = alignUp(end + sizes[i] + kPlanePadding, kAlignment);
    }
    const size_t bytes = end + kPlanePadding;
    // av_malloc aligns to what this FFmpeg's SIMD needs, which may be less
    // than kAlignment: take the alignment's worth more and start aligned.
    auto *raw = static_cast<uint8_t *>(av_malloc(bytes + kGuardBytes + kAlignment));
    if (!raw)
        return false;
    uint8_t *start = raw + (kAlignment - reinterpret_cast<uintptr_t>(raw) % kAlignment) % kAlignment;
    std::memset(start, 0, bytes);
    for (size_t i = 0; i < kGuardBytes; ++i)
        start[bytes + i] = guardByte(i);
    // The shared pointer's own address is the aligned start; its deleter
    // frees what av_malloc gave.
    block_ = std::shared_ptr<uint8_t>(start, [raw](uint8_t *) { av_free(raw); });
    bytes_ = bytes;
    for (int i = 0; i < 4; ++i) {
        data_[i] = sizes[i] ? start + offsets[i] : nullptr;
        linesize_[i] = sizes[i] ? lines[i] : 0;
    }
    width_ = width;
    height_ = height;
    format_ = format;
    return true;
}

bool AlignedPicture::guardsIntact() const
{
    if (!block_)
        return true;
    const uint8_t *guard = block_.get() + bytes_;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (guard[i] != guardByte(i))
            return false;
    }
    return true;
}

QImage AlignedPicture::image(QImage::Format qtFormat) const
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format_);
    if (!block_ || !d || (d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3
        || av_get_bits_per_pixel(d) != int(QImage::toPixelFormat(qtFormat).bitsPerPixel()))
        return {};
    return QImage(data_[0], width_, height_, linesize_[0], qtFormat, &releaseImage,
        new std::shared_ptr<uint8_t>(block_));
}
