// Fuzzes the recording download's writer with a device's frames: any types,
// indexes (repeats, jumps back, gaps) and bytes (start codes anywhere, cut
// parameter sets) go through the per-frame rules into the MP4 writer and the
// file is finished. Nothing may read outside a frame or crash the writer.
//
// Input: a total frame count byte, then frames of [type byte][index step
// byte, signed][length, 2 bytes little-endian][data].
#include "WQSDK/settings/RecFileDownloader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = "/tmp/wq-download-fuzz-" + std::to_string(getpid()) + ".mp4";
    const int32_t total = data[0];
    DownloadFileWriter writer(path, 320, 240, total);
    size_t at = 1;
    int32_t index = 0;
    while (size - at >= 4) {
        const int32_t type = data[at] % 4 == 3 ? data[at] : data[at] % 4; // mostly H.264 types 0 and 1
        index += int8_t(data[at + 1]);
        const size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        at += 4;
        const size_t available = size - at < length ? size - at : length;
        // The frame in a buffer of its own size, so an over-read is caught.
        std::vector<uint8_t> frame(data + at, data + at + available);
        if (writer.take(frame.data(), int32_t(frame.size()), 25, index, type) == DownloadFileWriter::Step::WentBack)
            break;
        at += available;
    }
    (void)writer.reachedEnd(index);
    writer.finish();
    unlink(path.c_str());
    return 0;
}
