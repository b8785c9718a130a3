// Fuzzes the video decoder's picture copy-out: an encoded frame from a peer
// (H.264, HEVC, MPEG-4 or MJPEG by the input's first byte) is decoded, and
// whatever picture size the decoder reports is copied out as packed I420
// into the player's fixed buffer and as a picture record with its planes.
#include "WQSDK/player/FFMPEGDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FFMPEGDecoder::staticInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> picture(1920 * 1080 * 3 / 2); // the player's buffer, allocated once
    if (size < 1)
        return 0;
    const std::string_view names[] = {"H264", "HEVC", "MPEG4", "MJPEG"};
    const int codec = FFMPEGDecoder::codecIDForName(names[data[0] & 3]);
    // A stream's announced size may differ from what the decoder finds.
    const int width = 16 * (1 + ((data[0] >> 2) & 7));
    const int height = 16 * (1 + ((data[0] >> 5) & 7));
    ++data;
    --size;
    FFMPEGDecoder decoder(codec, 0, width, height);
    if (!decoder.isDecoderInit())
        return 0;
    // Split in two frames at a start code, as a stream brings them.
    size_t cut = size;
    for (size_t i = 4; i + 4 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            cut = i;
            break;
        }
    (void)decoder.decodeInData(data, int32_t(cut), picture.data(), int32_t(picture.size()));
    (void)decoder.decodeFrameData(std::vector<uint8_t>(data + cut, data + size));
    (void)decoder.getCurrentImage();
    // A buffer too small for anything but the smallest pictures.
    uint8_t tiny[64];
    (void)decoder.decodeInData(data, int32_t(size), tiny, int32_t(sizeof tiny));
    return 0;
}
