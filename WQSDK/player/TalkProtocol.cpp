// Talk-back's wire format; see TalkProtocol.h.
#include "WQSDK/player/TalkProtocol.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace talkback {

// Messages are laid out by hand: little-endian numbers and text slots are written at fixed offsets
// into zero-filled buffers, so whatever is not written goes out as zero. For audio, a caller asks
// packetCount how many packets a block needs and then calls buildPacket for each index from 0,
// using one buffer of kPacketMax bytes.
static_assert(kPacketMax == 512);

DirectLogin buildDirectLogin(const std::string &user, const std::string &password, int32_t deviceId)
{
    DirectLogin r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kDirectLogin));
    wire::putText(r.data(), r.size(), 4, kDirectCredentialSlot, user, false);
    wire::putText(r.data(), r.size(), 36, kDirectCredentialSlot, password, false);
    wire::putLE32(r.data(), r.size(), 68, uint32_t(deviceId));
    return r;
}

KeepAlive buildKeepAlive()
{
    KeepAlive r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kKeepAlive));
    return r;
}

RelayLogin buildRelayLogin(const std::string &domain, int32_t port, const std::string &user,
                           const std::string &password, int32_t channel, int32_t deviceId)
{
    RelayLogin r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kRelayLogin));
    wire::putLE32(r.data(), r.size(), 4, uint32_t(kRelayLoginArgument));
    wire::putText(r.data(), r.size(), 8, kRelayTextSlot, domain, false);
    // Offset 58 is not a multiple of four: the fields are packed without padding, so a plain
    // struct would not match this layout.
    wire::putLE32(r.data(), r.size(), 58, uint32_t(port));
    wire::putText(r.data(), r.size(), 62, kRelayTextSlot, user, false);
    wire::putText(r.data(), r.size(), 112, kRelayTextSlot, password, false);
    wire::putLE32(r.data(), r.size(), 162, uint32_t(channel));
    wire::putLE32(r.data(), r.size(), 166, uint32_t(deviceId));
    return r;
}

bool parseLoginReply(const uint8_t *data, size_t size, size_t minSize, LoginReply &out)
{
    // The fixed limit of 8 protects the two reads below even when a caller passes a smaller
    // minSize. On false, out is left untouched.
    if (!data || size < minSize || size < 8)
        return false;
    out.code = wire::getLE32s(data, size, 0);
    out.result = wire::getLE32s(data, size, 4);
    return true;
}

size_t packetCount(size_t n)
{
    // Rounds up: one byte more than a full payload needs 2 packets, and an empty block needs none.
    return (n + kPacketPayloadMax - 1) / kPacketPayloadMax;
}

size_t buildPacket(int32_t command, const uint8_t *block, size_t n, size_t index, uint8_t counter, uint8_t *out)
{
    const size_t count = packetCount(n);
    // The count must fit the single byte at offset 4, hence the limit of 255. An empty block has
    // count 0, so even index 0 is refused.
    if (!block || !out || index >= count || count > 255)
        return 0;
    // Every packet but the last is full: two full payloads plus 10 bytes give a third packet with
    // length 10.
    const size_t length = index + 1 < count ? kPacketPayloadMax : n - kPacketPayloadMax * (count - 1);
    std::fill(out, out + kPacketHeaderSize, uint8_t(0));
    wire::putLE32(out, kPacketMax, 0, uint32_t(command));
    out[4] = uint8_t(count);
    out[5] = uint8_t(index);
    out[6] = kPacketAudioType;
    wire::putLE16(out, kPacketMax, 13, uint16_t(length));
    out[15] = counter;
    std::copy(block + index * kPacketPayloadMax, block + index * kPacketPayloadMax + length, out + kPacketHeaderSize);
    return kPacketHeaderSize + length;
}

} // namespace talkback
