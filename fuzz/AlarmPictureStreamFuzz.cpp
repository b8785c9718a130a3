// Fuzzes what an alarm-picture server sends after the start request: the
// input is cut into 512-byte packets and handed to the packet reader as the
// exchange does, until the picture completes or a packet fails; a finished
// picture never holds more than the picture cap, and its rectangles have no
// negative size.
#include "WQSDK/connect/AlarmPictureGetter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AlarmPicturePackets packets;
    for (size_t at = 0; at + AlarmPicturePackets::kPacketSize <= size; at += AlarmPicturePackets::kPacketSize) {
        const AlarmPicturePackets::Step step = packets.handle(data + at);
        if (step == AlarmPicturePackets::Step::Failed)
            break;
        if (step == AlarmPicturePackets::Step::Complete) {
            if (packets.picture().size() > AlarmPicturePackets::kMaxPicture)
                std::abort();
            break;
        }
    }
    if (packets.rects())
        for (const AlarmRect &r : *packets.rects())
            if (r.width < 0 || r.height < 0)
                std::abort();
    return 0;
}
