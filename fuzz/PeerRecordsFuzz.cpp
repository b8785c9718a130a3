// Fuzzes the fixed-layout records peers send: a LAN search answer, a
// recording record (device and cloud forms) and a command reply read at every
// field offset. Each reader must stay inside the bytes it is given.
#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/settings/CommandFrame.h"
#include "WQSDK/settings/RecFileInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)DeviceScanner::decodeLoginInfoFromBytes(data, size);
    (void)RecFileInfo::fromDeviceRecord(data, size);
    (void)RecFileInfo::fromCloudRecord(data, size);
    // A command reply is always read into a zero-filled 412-byte buffer.
    uint8_t frame[commandframe::kFrameSize] = {};
    const size_t received = size < sizeof frame ? size : sizeof frame;
    std::memcpy(frame, data, received);
    const CommandReply reply(frame, received);
    for (size_t offset = 0; offset < 420; offset += 3) {
        (void)reply.int32At(offset);
        (void)reply.int16At(offset);
        (void)reply.byteAt(offset);
        (void)reply.textAt(offset, 32);
    }
    return 0;
}
