// The wire format of recording playback, shared by the direct device link,
// the relay link and the cloud storage link: the open requests (64-byte
// direct, 256-byte relay and cloud forms), the 64-byte open reply, the
// 16-byte control message (start position, seek, credit), the 8-byte packet
// header and the 12-byte frame header; plus the arithmetic of seeks,
// progress, picture size and pacing that the playback workers share.
//
// Plain functions without state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fileplayback {

inline constexpr int32_t kOpenCode = 152;        // open request, direct and cloud
inline constexpr int32_t kOpenReplyCode = 252;   // accepted open
inline constexpr int32_t kRelayOpenCode = 1016;  // open request through the relay
inline constexpr int32_t kRelayOpenArgument = 1002;
inline constexpr int32_t kRelayWaitCode = 2000;  // the relay is still reaching the device
inline constexpr int32_t kControlCode = 158;     // start position, seek or credit
inline constexpr size_t kOpenSize = 64;
inline constexpr size_t kRelayOpenSize = 256;
inline constexpr size_t kCloudOpenSize = 256;
inline constexpr size_t kOpenReplySize = 64;
inline constexpr size_t kRelayReplyHead = 16;    // first part of a relayed reply (and a wait)
inline constexpr size_t kControlSize = 16;
inline constexpr size_t kPacketHeaderSize = 8;
inline constexpr size_t kFrameHeaderSize = 12;
inline constexpr size_t kMaxPayload = 504;       // payload bytes of one packet
inline constexpr size_t kFrameBufferSize = 262144; // one frame-queue slot
inline constexpr uint8_t kMarkerData = 31;       // relay data packet
inline constexpr uint8_t kMarkerKeepAlive = 111; // relay keep-alive, no payload
inline constexpr uint16_t kCredit = 100;         // frames granted per credit
inline constexpr size_t kDirectNameSlot = 50;
inline constexpr size_t kRelayNameSlot = 32;
inline constexpr size_t kDomainSlot = 50;
inline constexpr size_t kTokenSlot = 64;
inline constexpr size_t kCloudNameSlot = 176;

// Frame types of the file stream.
inline constexpr int32_t kTypePcm = 21;
inline constexpr int32_t kTypeAdpcm = 22;
inline constexpr int32_t kTypeAac = 24;
inline constexpr int32_t kTypeVideo0 = 50; // video type 0 in a recording
inline constexpr int32_t kTypeVideo1 = 51; // video type 1 in a recording
inline constexpr size_t kRecordedTimeSize = 4; // the time before the data of types 50 and 51
bool isAudioType(int32_t type); // PCM, IMA-ADPCM and AAC

using OpenRequest = std::array<uint8_t, kOpenSize>;
using BigRequest = std::array<uint8_t, kRelayOpenSize>;
using ControlMessage = std::array<uint8_t, kControlSize>;

// 152, handle (low 32 bits), file id, name (50-byte slot), 2, 0.
OpenRequest buildOpenRequest(int64_t handle, int32_t fileId, const std::string &fileName);
// 1016, 1002, domain, relay port, handle, file id, name (32-byte slot, no terminator when full).
BigRequest buildRelayOpenRequest(const std::string &domain, int32_t relayPort, int64_t handle,
                                 int32_t fileId, const std::string &fileName);
// 152, account id, server token (cut to 64 bytes), device id, file id, name (176-byte slot).
BigRequest buildCloudOpenRequest(int32_t accountId, const std::string &serverToken, int32_t deviceId,
                                 int32_t fileId, const std::string &fileName);

struct OpenReply {
    int32_t code = 0;
    int32_t fileTime = 0;   // file length in the device's position unit
    int32_t frameCount = 0; // frames in the file
    int16_t frameRate = 0;  // frames per second
    int16_t width = 0;      // pixels
    int16_t height = 0;     // pixels
    uint8_t version = 0;    // stream version; 2 or more starts in credit mode
};
// false when fewer than 64 bytes are given.
bool parseOpenReply(const uint8_t *data, size_t size, OpenReply &out);

// 158, position, frame index, credit, seek id (relay form; 0 otherwise).
ControlMessage buildControl(int32_t position, int32_t frameIndex, uint16_t credit, uint16_t seekId);

struct PacketHeader {
    uint8_t marker = 0;
    uint16_t count = 0;  // packets of the frame
    uint16_t index = 0;  // this packet's place, from 0
    uint16_t length = 0; // payload bytes
};
PacketHeader parsePacketHeader(const uint8_t *data, size_t size);
// A header the link can follow: payload at most 504 bytes and an index not above the count.
bool packetHeaderValid(const PacketHeader &h);

struct FrameHeader {
    int32_t index = 0;   // frame index within the file
    int32_t type = 0;
    uint16_t version = 0;
    uint16_t seekId = 0;
};
// false when fewer than 12 bytes are given.
bool parseFrameHeader(const uint8_t *data, size_t size, FrameHeader &out);

// The position a seek to percent of a file of fileTime units starts from;
// computed in 64 bits, never negative, never past the file.
int32_t seekPosition(int32_t percent, int32_t fileTime);
// Percentage of the file shown at frameIndex; 0 for a file without frames,
// capped to 0..100.
int32_t progressPercent(int32_t frameIndex, int32_t frameCount);
// A width of 1921 is a marker for 1920 x 1080.
void normalisePictureSize(int32_t &width, int32_t &height);
// Seconds between pictures; 0 (no pacing) for rates outside 1..50.
double pacingInterval(int32_t frameRate);

// The pacing wait of the file player: keeps the file's rate by carrying a
// late picture's lateness into the next wait. One per pacing worker.
class FilePacer {
public:
    // elapsed: seconds since the previous step. Returns the seconds to sleep
    // now (0 for none); never 0.9999 s or more.
    double step(double interval, double elapsed);
    void reset() { carry_ = 0; }
    double carry() const { return carry_; }

private:
    double carry_ = 0; // seconds of lateness still owed (<= 0)
};

} // namespace fileplayback
