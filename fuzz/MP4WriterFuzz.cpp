// Fuzzes the MP4 writer's reading of the recorded stream: Annex B units
// split at their start codes, parameter sets taken into the track's
// configuration, pictures written as samples. The input is cut into units
// at "00 00 00 01" start codes as the recording queue hands them on; the
// file goes to a scratch folder and is finished and removed each time.
#include "WQSDK/player/MP4Converter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/wq-fuzz-mp4-" + std::to_string(::getpid()) + ".mp4";
    if (size < 1)
        return 0;
    const int32_t frameRate = data[0] % 61;
    ++data;
    --size;
    auto writer = MP4Converter::CreateWithMP4File(path, 320, 240, frameRate);
    if (!writer)
        return 0;
    size_t start = 0;
    for (size_t i = 1; i + 4 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            (void)writer->WriteVideoData(data + start, int32_t(i - start));
            start = i;
        }
    }
    (void)writer->WriteVideoData(data + start, int32_t(size - start));
    (void)writer->WriteEmptyVideoData();
    (void)writer->finish();
    std::remove(path.c_str());
    return 0;
}
