// Fuzzes IMA-ADPCM decoding of a peer's audio blocks into a fixed output.
#include "WQSDK/player/AdpcmCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int16_t out[1024];
    for (int muLaw = 0; muLaw < 2; ++muLaw)
        (void)AdpcmDecodeBlock(muLaw, data, size, out, sizeof out / sizeof out[0], 505, 1);
    return 0;
}
