// CPU conversions of I420 pictures for the player's capture operations.
#include "WQSDK/player/YUVConvert.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace yuv {

namespace {

constexpr uint32_t kFlagMask = (1u << 8) | (1u << 19) | (1u << 30);
constexpr int kBias = 512; // per field: a channel of -256..511 lands in 256..1023, bit 9 set for >= 0

// Packs signed per-channel shares into one word; the sum of entries equals
// the field-wise sums because every field total stays within its width.
uint32_t pack(long b, long r, long g)
{
    return uint32_t(b) + (uint32_t(r) << 11) + (uint32_t(g) << 22);
}

} // namespace

void buildYUVTable(uint32_t table[768])
{
    for (int i = 0; i < 256; ++i) {
        // Y outside the nominal 16..235 is clipped so that the extreme
        // chroma shares cannot push a field past its flag range.
        const int yc = std::clamp(i, 16, 235);
        const long y = std::lround(1.164 * (yc - 16));
        table[i] = pack(y + kBias, y + kBias, y + kBias);
        // Chroma shares are rounded up: with the Y share rounded to nearest
        // this reproduces the exact results at the usual test points.
        const double c = i - 128;
        table[256 + i] = pack(long(std::ceil(1.976 * c)), 0, long(std::ceil(-0.383 * c)));
        table[512 + i] = pack(0, long(std::ceil(1.596 * c)), long(std::ceil(-0.813 * c)));
    }
}

const uint32_t *defaultYUVTable()
{
    static const std::unique_ptr<uint32_t[]> table = [] {
        auto t = std::make_unique<uint32_t[]>(768);
        buildYUVTable(t.get());
        return t;
    }();
    return table.get();
}

static inline uint32_t toPixel(uint32_t sum)
{
    const uint32_t f = sum & kFlagMask;
    if (f) {
        sum |= f - (f >> 8);
        sum += ((~(sum >> 1)) & kFlagMask) >> 8;
    }
    return (sum & 0xFF) | ((sum >> 14) & 0xFF00) | ((sum << 5) & 0xFF0000);
}

uint32_t *YUV420ToRGB32(uint32_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, int width,
                        int height, int yStride, int uvStride, int outStride, const uint32_t *table)
{
    if (!out || !y || !u || !v || !table || width <= 0 || height <= 0)
        return out;
    auto *outBytes = reinterpret_cast<uint8_t *>(out);
    for (int i = 0; i < height; ++i) {
        const uint8_t *yr = y + size_t(i) * yStride;
        // The chroma planes have H/2 rows (integer halving): an odd last row
        // uses the last one.
        const int cr = std::min(i / 2, std::max(0, height / 2 - 1));
        const uint8_t *ur = u + size_t(cr) * uvStride;
        const uint8_t *vr = v + size_t(cr) * uvStride;
        auto *o = reinterpret_cast<uint32_t *>(outBytes + size_t(i) * outStride);
        for (int j = 0; j < width; ++j) {
            // An odd last column shares the chroma of the column before it.
            const int c = std::min(j / 2, std::max(0, width / 2 - 1));
            const uint32_t chroma = width >= 2 && height >= 2 ? table[256 + ur[c]] + table[512 + vr[c]]
                                               : table[256 + 128] + table[512 + 128];
            o[j] = toPixel(table[yr[j]] + chroma);
        }
    }
    return out;
}

bool YUV420_To_BGR24(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out, int width, int height)
{
    if (!y || !u || !v || !out || width <= 0 || height <= 0)
        return false;
    const int cw = width / 2;
    auto clampByte = [](double x) { return uint8_t(std::clamp(long(x), 0L, 255L)); }; // cut toward zero, then clamp
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const double Y = y[size_t(i) * width + j];
            // An odd last row or column has no chroma of its own: use the last.
            const size_t ci = size_t(std::min(i / 2, std::max(0, height / 2 - 1))) * cw +
                              size_t(std::min(j / 2, std::max(0, cw - 1)));
            const double U = cw > 0 && height >= 2 ? u[ci] - 128.0 : 0.0;
            const double V = cw > 0 && height >= 2 ? v[ci] - 128.0 : 0.0;
            uint8_t *px = out + (size_t(i) * width + j) * 3;
            px[0] = clampByte(Y + 1.771 * U);
            px[1] = clampByte(Y - 0.3456 * U - 0.7145 * V);
            px[2] = clampByte(Y + 1.4022 * V);
        }
    }
    return true;
}

} // namespace yuv
