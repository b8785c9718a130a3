// Recording playback wire format and shared arithmetic (see the header).
#include "WQSDK/player/FilePlaybackProtocol.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace fileplayback {

// Builds the open and control messages, parses replies and headers, and holds the arithmetic for
// seeking, progress and pacing. Fields are little-endian at fixed offsets, and the builders start
// from zeroed arrays, so bytes they do not write go out as 0. Parsers check the length before
// reading. The functions share no state; only FilePacer carries something from one call to the
// next.
static_assert(kOpenSize == 64 && kRelayOpenSize == 256 && kCloudOpenSize == 256);
// These sums tie the name slots to the offsets written below: 12 + 50 + 2 = 64, 70 + 32 + 154 =
// 256 and 80 + 176 = 256. Changing a slot means moving the fields behind it.
static_assert(12 + kDirectNameSlot + 2 == kOpenSize);
static_assert(70 + kRelayNameSlot + 154 == kRelayOpenSize);
static_assert(80 + kCloudNameSlot == kCloudOpenSize);

bool isAudioType(int32_t type)
{
    return type == kTypePcm || type == kTypeAdpcm || type == kTypeAac;
}

OpenRequest buildOpenRequest(int64_t handle, int32_t fileId, const std::string &fileName)
{
    OpenRequest r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kOpenCode));
    // Only the low 32 bits of the handle are sent: 0x100000005 goes out as 5.
    wire::putLE32(r.data(), r.size(), 4, uint32_t(uint64_t(handle) & 0xffffffffu));
    wire::putLE32(r.data(), r.size(), 8, uint32_t(fileId));
    wire::putText(r.data(), r.size(), 12, kDirectNameSlot, fileName, false);
    r[62] = 2;
    r[63] = 0;
    return r;
}

// The fields follow one another without alignment padding, so numbers sit at offsets such as 58
// and 62. The 154 bytes after the name stay 0.
BigRequest buildRelayOpenRequest(const std::string &domain, int32_t relayPort, int64_t handle,
                                 int32_t fileId, const std::string &fileName)
{
    BigRequest r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kRelayOpenCode));
    wire::putLE32(r.data(), r.size(), 4, uint32_t(kRelayOpenArgument));
    wire::putText(r.data(), r.size(), 8, kDomainSlot, domain, false);
    wire::putLE32(r.data(), r.size(), 58, uint32_t(relayPort));
    wire::putLE32(r.data(), r.size(), 62, uint32_t(uint64_t(handle) & 0xffffffffu));
    wire::putLE32(r.data(), r.size(), 66, uint32_t(fileId));
    wire::putText(r.data(), r.size(), 70, kRelayNameSlot, fileName, false);
    return r;
}

BigRequest buildCloudOpenRequest(int32_t accountId, const std::string &serverToken, int32_t deviceId,
                                 int32_t fileId, const std::string &fileName)
{
    BigRequest r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kOpenCode));
    wire::putLE32(r.data(), r.size(), 4, uint32_t(accountId));
    wire::putText(r.data(), r.size(), 8, kTokenSlot, serverToken, false);
    wire::putLE32(r.data(), r.size(), 72, uint32_t(deviceId));
    wire::putLE32(r.data(), r.size(), 76, uint32_t(fileId));
    wire::putText(r.data(), r.size(), 80, kCloudNameSlot, fileName, false);
    return r;
}

// On missing or short data it returns false and leaves out untouched.
bool parseOpenReply(const uint8_t *data, size_t size, OpenReply &out)
{
    if (data == nullptr || size < kOpenReplySize)
        return false;
    out.code = wire::getLE32s(data, size, 0);
    out.fileTime = wire::getLE32s(data, size, 12);
    out.frameCount = wire::getLE32s(data, size, 16);
    out.frameRate = wire::getLE16s(data, size, 20);
    out.width = wire::getLE16s(data, size, 24);
    out.height = wire::getLE16s(data, size, 26);
    // Read without a bounds-checking helper, so kOpenReplySize must stay above 35.
    out.version = data[35];
    return true;
}

ControlMessage buildControl(int32_t position, int32_t frameIndex, uint16_t credit, uint16_t seekId)
{
    ControlMessage m{};
    wire::putLE32(m.data(), m.size(), 0, uint32_t(kControlCode));
    wire::putLE32(m.data(), m.size(), 4, uint32_t(position));
    wire::putLE32(m.data(), m.size(), 8, uint32_t(frameIndex));
    wire::putLE16(m.data(), m.size(), 12, credit);
    wire::putLE16(m.data(), m.size(), 14, seekId);
    return m;
}

// Short or missing data gives a default header and no error, so a caller that needs to tell the
// difference has to check the size itself. Byte 1 is not read.
PacketHeader parsePacketHeader(const uint8_t *data, size_t size)
{
    PacketHeader h;
    if (data == nullptr || size < kPacketHeaderSize)
        return h;
    h.marker = data[0];
    h.count = wire::getLE16(data, size, 2);
    h.index = wire::getLE16(data, size, 4);
    h.length = wire::getLE16(data, size, 6);
    return h;
}

bool packetHeaderValid(const PacketHeader &h)
{
    // Both limits are inclusive: an index equal to the count passes.
    return h.length <= kMaxPayload && h.index <= h.count;
}

bool parseFrameHeader(const uint8_t *data, size_t size, FrameHeader &out)
{
    if (data == nullptr || size < kFrameHeaderSize)
        return false;
    out.index = wire::getLE32s(data, size, 0);
    out.type = wire::getLE32s(data, size, 4);
    out.version = wire::getLE16(data, size, 8);
    out.seekId = wire::getLE16(data, size, 10);
    return true;
}

int32_t seekPosition(int32_t percent, int32_t fileTime)
{
    if (percent <= 0 || fileTime <= 0)
        return 0;
    // Rounds down: 50 percent of 3601 gives 1800. The product is 64-bit because 100 times a large
    // fileTime would overflow 32 bits.
    const int64_t p = int64_t(std::min(percent, 100)) * int64_t(fileTime) / 100;
    return int32_t(std::clamp<int64_t>(p, 0, fileTime));
}

// Rounds down, so 999 of 1000 frames is 99 and 100 appears only once the index reaches the count.
// An unknown count (0 or less) gives 0, which also avoids dividing by zero.
int32_t progressPercent(int32_t frameIndex, int32_t frameCount)
{
    if (frameCount <= 0 || frameIndex <= 0)
        return 0;
    const int64_t p = int64_t(frameIndex) * 100 / int64_t(frameCount);
    return int32_t(std::min<int64_t>(p, 100));
}

void normalisePictureSize(int32_t &width, int32_t &height)
{
    if (width == 1921) {
        width = 1920;
        height = 1080;
    }
}

// 0 tells the pacing worker not to wait at all; 25 frames/s gives 0.04 s.
double pacingInterval(int32_t frameRate)
{
    if (frameRate < 1 || frameRate > 50)
        return 0;
    return 1.0 / frameRate;
}

// Lateness is carried as a negative amount. With an interval of 0.04 and 0.05 elapsed, the wait is
// -0.01: it returns 0 and keeps -0.01. If the next picture takes 0.01, the wait is 0.04 - 0.01 -
// 0.01 = 0.02, and the carry is cleared.
double FilePacer::step(double interval, double elapsed)
{
    const double wait = interval - elapsed + carry_;
    if (wait > 0 && wait < 0.9999) {
        carry_ = 0;
        return wait;
    }
    // A result of 0.9999 s or more also ends here: it is neither slept nor carried, so the carry
    // is never positive.
    carry_ = wait < 0 ? wait : 0;
    return 0;
}

} // namespace fileplayback
