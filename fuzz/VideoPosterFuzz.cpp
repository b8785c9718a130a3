// Fuzzes the album's video posters: whatever lies in the album folder as an
// ".mp4" is opened with FFmpeg and its first picture decoded and scaled.
// The input is the file's bytes; the first byte picks the target size.
#include "FuzzSupport.h"

#include "app/screenkit/album/VideoPoster.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int side = 16 + data[0] * 4;
    const QImage poster = album::firstPicture(data + 1, size - 1, QSize(side, side));
    if (!poster.isNull() && (poster.width() > side || poster.height() > side))
        __builtin_trap();
    return 0;
}
