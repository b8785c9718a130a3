// The alarm-picture exchange: devices whose alarm messages carry alarm
// version 20 keep the full picture on a picture server that speaks fixed-size
// packets over TCP (port SdkSettings::alarmPicturePort, 8889 built in).
//
//   client  8004 (128 bytes): code at 0, device ID at 2, user name at 6 and
//           password at 38 (32-byte slots, no NUL needed), zero at 70, alarm
//           time (i64) at 71, alarm id (i32, the message's nSaveID) at 79
//   server  8005 (8 bytes): code at 0
//   client  8006 (16 bytes): code at 0, then zeros
//   server  512-byte packets: flag at 0 (161 picture chunk, 162 rectangles,
//           anything else skipped), count (i16) at 2, index (i16) at 4,
//           payload length (i16, 1 to 504) at 6, payload at 8
// All integers little-endian. A rectangle entry is x1, y1, x2, y2 (i16).
//
// How this exchange differs from the simplest reading of the protocol, on
// purpose: chunks are placed by their index and the picture is complete only
// when every index of the count has arrived (an index outside the count, a
// repeated one or a count that changes fails); more than 262,144 bytes of
// picture fails; a peer that closes fails at once; the 8005 reply is read
// whole even when it arrives in pieces and the requests are sent whole; a
// rectangle's origin is its smaller corner and its size the absolute
// difference of the corners.
//
// Results: 256 complete, -256 cancelled (cancel() came last), -257 failed.
// One exchange is current at a time: a new one, or cancel(), ends the older
// one at its next check (within a wait slice). Blocks the calling worker;
// cancel() from any thread. Nothing of the request is logged.
#pragma once

#include "platform/Net.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A target rectangle in picture pixels.
struct AlarmRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AlarmRect &) const = default;
};

struct AlarmImageResult {
    int32_t nResult = -257; // 256 complete, -256 cancelled, -257 failed
    int32_t nPCount = 0; // rectangles of the last accepted rectangle packet
    std::vector<uint8_t> imageData; // the picture file's bytes; only with 256
    std::optional<std::vector<AlarmRect>> pArray; // only with 256 and a rectangle packet
};

// The server's packet stream after 8006, one 512-byte packet at a time. Kept
// apart from the socket so that the fuzz target and the tests drive it alone.
class AlarmPicturePackets {
public:
    static constexpr size_t kPacketSize = 512;
    static constexpr size_t kMaxPayload = 504;
    static constexpr size_t kMaxPicture = 262144;
    static constexpr uint8_t kChunkFlag = 161;
    static constexpr uint8_t kRectFlag = 162;

    enum class Step {
        More, // go on reading
        Complete, // every chunk is in: take the picture
        Failed, // a malformed packet: the exchange fails
    };

    // Handles one whole packet (kPacketSize bytes).
    Step handle(const uint8_t *packet);

    // The chunks joined in index order; valid once handle() said Complete.
    std::vector<uint8_t> picture() const;
    int32_t rectCount() const { return rectCount_; }
    const std::optional<std::vector<AlarmRect>> &rects() const { return rects_; }

private:
    Step handleChunk(int16_t count, int16_t index, const uint8_t *payload, size_t length);
    void handleRects(int16_t count, const uint8_t *payload, size_t length);

    int16_t chunkCount_ = 0; // 0 until the first chunk
    std::vector<std::vector<uint8_t>> chunks_; // by index; empty: not yet in
    size_t chunksIn_ = 0;
    size_t bytesIn_ = 0;
    int32_t rectCount_ = 0;
    std::optional<std::vector<AlarmRect>> rects_;
};

class AlarmPictureGetter {
public:
    AlarmPictureGetter() = delete;

    static constexpr int32_t kComplete = 256;
    static constexpr int32_t kCancelled = -256;
    static constexpr int32_t kFailed = -257;
    static constexpr uint16_t kRequestCode = 8004;
    static constexpr uint16_t kReplyCode = 8005;
    static constexpr uint16_t kStartCode = 8006;
    static constexpr size_t kRequestSize = 128;
    static constexpr size_t kReplySize = 8;
    static constexpr size_t kStartSize = 16;
    static constexpr size_t kTextSlot = 32;

    // One whole exchange with the picture server at ip (dotted IPv4 only: a
    // host name or nothing fails with nothing sent) on the picture port.
    static AlarmImageResult getAlarmImage(int32_t devID, int32_t aid, int64_t time,
                                          const std::optional<std::string> &ip,
                                          const std::optional<std::string> &usr,
                                          const std::optional<std::string> &pwd);
    // The exchange itself, current while the counter still holds opID.
    static AlarmImageResult getImageFromServer(int32_t devID, int32_t aid, int64_t time,
                                               const std::optional<std::string> &ip,
                                               const std::optional<std::string> &usr,
                                               const std::optional<std::string> &pwd, uint32_t opID);
    // Ends the running exchange with -256.
    static void cancel();

    // The 8004 request as it goes on the wire.
    static std::vector<uint8_t> buildRequest(int32_t devID, int32_t aid, int64_t time,
                                             const std::optional<std::string> &usr,
                                             const std::optional<std::string> &pwd);

    // Picture hosts come from outside data (the alarm message, the alarm
    // server's redirect). True when host is one of the configured alarm
    // servers or in SdkSettings::alarmPictureHosts. Otherwise a warning
    // naming the host is logged, and the answer is false only when
    // SdkSettings::alarmPictureHostPolicy is "refuse"; the built-in policy
    // "warn" lets it through.
    static bool pictureHostAllowed(const std::string &host, const char *what);
};
