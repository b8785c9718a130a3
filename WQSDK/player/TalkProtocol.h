// Talk-back's wire format: the direct talk login (177 -> 277), the keep-alive
// (188), the relay talk login (1011 -> 2011) and the audio packets (180
// direct, 1013 relay) that carry one IMA-ADPCM block in pieces of at most 496
// bytes behind a 16-byte header. All integers little-endian; texts NUL-padded
// and cut to their slots; requests built in zero-filled buffers.
//
// Plain functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talkback {

inline constexpr int32_t kDirectLogin = 177;
inline constexpr int32_t kDirectLoginReply = 277;
inline constexpr int32_t kKeepAlive = 188;
inline constexpr int32_t kDirectAudio = 180;
inline constexpr int32_t kRelayLogin = 1011;
inline constexpr int32_t kRelayLoginArgument = 1001;
inline constexpr int32_t kRelayLoginReply = 2011;
inline constexpr int32_t kRelayAudio = 1013;
inline constexpr int32_t kTalkAccepted = 1000; // the reply's result when talk is accepted

inline constexpr size_t kDirectLoginSize = 412;
inline constexpr size_t kDirectReplySize = 16;
inline constexpr size_t kKeepAliveSize = 16;
inline constexpr size_t kRelayLoginSize = 256;  // bytes sent
inline constexpr size_t kRelayReplyMax = 256;   // one receive of at most this
inline constexpr size_t kRelayReplyMin = 32;    // fewer bytes are no reply
inline constexpr size_t kDirectCredentialSlot = 32;
inline constexpr size_t kRelayTextSlot = 50;
inline constexpr size_t kPacketHeaderSize = 16;
inline constexpr size_t kPacketPayloadMax = 496;
inline constexpr size_t kPacketMax = kPacketHeaderSize + kPacketPayloadMax;
inline constexpr uint8_t kPacketAudioType = 22; // IMA-ADPCM

using DirectLogin = std::array<uint8_t, kDirectLoginSize>;
using KeepAlive = std::array<uint8_t, kKeepAliveSize>;
using RelayLogin = std::array<uint8_t, kRelayLoginSize>;

// 177: user name at 4 and password at 36 (32-byte slots), device ID at 68.
DirectLogin buildDirectLogin(const std::string &user, const std::string &password, int32_t deviceId);
// 188 and zeros.
KeepAlive buildKeepAlive();
// 1011, 1001, domain at 8 (50), device port at 58, user at 62 (50), password
// at 112 (50), channel at 162, device ID at 166.
RelayLogin buildRelayLogin(const std::string &domain, int32_t port, const std::string &user,
                           const std::string &password, int32_t channel, int32_t deviceId);

struct LoginReply {
    int32_t code = 0;   // 277 or 2011 when the peer answered the talk login
    int32_t result = 0; // kTalkAccepted when talk is accepted
};
// Reads a reply of `size` received bytes; false when fewer than minSize arrived.
bool parseLoginReply(const uint8_t *data, size_t size, size_t minSize, LoginReply &out);

// Packets that carry a block of n bytes: ceiling(n / 496), 0 for n = 0.
size_t packetCount(size_t n);
// Writes packet `index` of a block of n bytes into out (kPacketMax bytes):
// header (command, packet count, index, type 22, payload length at 13,
// counter at 15) and payload. Returns the packet's size (16 + payload), or 0
// when index is past the block or the block needs more than 255 packets.
size_t buildPacket(int32_t command, const uint8_t *block, size_t n, size_t index, uint8_t counter,
                   uint8_t *out);

} // namespace talkback
