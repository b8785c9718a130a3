// Fuzzes the CPU drawing's scaler: the input chooses the picture's size, the
// drawable's size, the zoom, the turn and the picture's bytes. libswscale is
// not instrumented, so a write past a buffer it was given shows only in the
// guard bytes after it: those are checked after every pass, with the image's
// size.
#include "WQSDK/player/PictureScaler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

int take16(const uint8_t *&data, size_t &size)
{
    int v = 0;
    for (int i = 0; i < 2 && size > 0; ++i, ++data, --size)
        v = v << 8 | *data;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int W = 2 + take16(data, size) % 1919;
    const int H = 2 + take16(data, size) % 1079;
    const int w = 1 + take16(data, size) % 2048;
    const int h = 1 + take16(data, size) % 1200;
    const float zoom = size > 0 ? float(data[0]) / 255.0f : 1.0f;
    const bool turned = size > 1 && (data[1] & 1);
    const size_t skip = std::min<size_t>(size, 2);
    data += skip;
    size -= skip;
    // The planes in tight rows, as a copied record holds them, filled with
    // the rest of the input over and over.
    const size_t cw = size_t((W + 1) / 2), ch = size_t((H + 1) / 2);
    std::vector<uint8_t> planes(size_t(W) * size_t(H) + 2 * cw * ch, 128);
    for (size_t i = 0; size > 0 && i < planes.size(); ++i)
        planes[i] = data[i % size];
    const uint8_t *p[3] = { planes.data(), planes.data() + size_t(W) * size_t(H),
        planes.data() + size_t(W) * size_t(H) + cw * ch };
    const int strides[3] = { W, int(cw), int(cw) };
    PictureScaler scaler;
    // Twice: once new, once at another size, as a view resizes.
    for (const QSize target : { QSize(w, h), QSize(h % 640 + 1, w % 480 + 1) }) {
        if (!scaler.scale(p, strides, W, H, zoom, turned, target))
            __builtin_trap();
        if (!scaler.guardsIntact() || scaler.image().size() != target)
            __builtin_trap();
    }
    return 0;
}
