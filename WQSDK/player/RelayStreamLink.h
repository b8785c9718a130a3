// One link of the live receive worker through a relay ("MR") server: the
// relay logs in to the device on the phone's behalf (1002 -> 2002), starts
// the stream (1003) and forwards the device's fragments, each with a marker
// byte: 127 data, 143 (412-byte packets) or 31 (headered fragments) the
// picture size, 111 idle. Frames go to the receiver's frame layer exactly as
// on the direct link.
//
// Stateless apart from its timings: link() makes the function the receiver
// runs through setRelayLink(); it runs on the receive worker's thread and uses
// the receiver's socket sharing, so the control worker may send on the link
// once it has started.
#pragma once

#include "WQSDK/player/LinkWaits.h"
#include "WQSDK/player/LiveStreamReceiver.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// Every wait of the relay link; the defaults are the product's, tests shorten them.
struct RelayStreamTimings {
    using Millis = std::chrono::milliseconds;
    Millis loginWriteWait{linkwaits::secondsAnd500us(5)}; // writable for the login request
    Millis replyWait{5000};       // the whole 32-byte login reply
    Millis startWriteWait{3500};  // writable for the start request
    Millis packetWait{3500};      // one readability wait, 412-byte packets
    Millis fragmentWait{2500};    // one readability wait, headered fragments
    Millis headerRestWait{2500};  // the rest of a fragment header once it began
    Millis packetIdleSleep{400};  // pause after an idle marker, 412-byte packets
    Millis fragmentIdleSleep{200}; // pause after an idle marker, headered fragments
    int idleLimit = 20;           // empty waits that end a link
    int strayMarkerLimit = 5;     // unknown markers (headered fragments) past which a link ends
    // Lying data headers (headered fragments) tolerated: each is a strike on
    // the same count as the unknown markers and the next header is read; one
    // more than this ends the link. 0: the first one ends it.
    int badHeaderLimit = 0;
};

namespace relaystream {

inline constexpr int32_t kLoginCommand = 1002;
inline constexpr int32_t kRelayMarker = 1001;
inline constexpr int32_t kLoginReplyCode = 2002;
inline constexpr int32_t kRelayRefuses = 101;
inline constexpr int32_t kStartCommand = 1003;
inline constexpr int32_t kStartArgument = 12289;
inline constexpr size_t kLoginBuffer = 520;  // built zeroed; the first kRequestSent go out
inline constexpr size_t kRequestSent = 256;
inline constexpr size_t kLoginReplySize = 32; // all of it is needed
inline constexpr uint8_t kMarkData = 127;
inline constexpr uint8_t kMarkSizeLong = 143; // 412-byte packets: 32-bit width at 1, height at 5
inline constexpr uint8_t kMarkSizeShort = 31; // headered fragments: 16-bit width at 1, height at 3
inline constexpr uint8_t kMarkIdle = 111;
inline constexpr int32_t kLinkConnecting = 4097; // link state reported before the connect

struct LoginFields {
    std::string domain;   // the device's relay domain
    int32_t port = 0;     // the device's port
    std::string user;
    std::string password;
    int32_t channel = 0;  // after the channel adjustment
    bool audio = false;   // sound wanted: 4097, else 4096
    int32_t streamType = 0;
    bool ptzAllowed = false; // the login's PTZ privilege: 0, else 1
};
std::array<uint8_t, kLoginBuffer> buildLogin(const LoginFields &f);
std::array<uint8_t, kRequestSent> buildStart();

struct LoginReply {
    int32_t code = 0;
    int32_t result = 0;
    int32_t headerMode = 0; // signed byte at 12
};
// False unless all 32 bytes arrived.
bool parseLoginReply(const uint8_t *data, size_t size, LoginReply &out);

// Channel 0 with stream type 1 is asked for as channel 1.
int32_t adjustedChannel(int32_t channel, int32_t streamType);

} // namespace relaystream

class RelayStreamLink {
public:
    // audioWanted: the player's m_isAudioEnable at the time of the link.
    explicit RelayStreamLink(RelayStreamTimings timings = {}, std::function<bool()> audioWanted = {});

    // Link state 4097 ("connecting"), reported while the generation is
    // current, before the connect; the player forwards it to its main thread
    // and returns once it has run. Called on the receive worker's thread.
    void setLinkStateObserver(std::function<void(int32_t state)> observer) { linkState_ = std::move(observer); }

    // The function for LiveStreamReceiver::setRelayLink (keeps a copy of this).
    LiveStreamReceiver::RelayLink link() const;

    // GetImageFromMRServer: ResultCode::StreamNotOpened when no relay stream
    // could be opened (no usable relay address, no connection, no or a short
    // reply), ResultCode::StreamEnded once the login reply came.
    int32_t run(LiveStreamReceiver &self, uint8_t *buffer, size_t length) const;

private:
    enum class End { Go, Ended };
    void readPackets(LiveStreamReceiver &self, uint8_t *buffer, size_t length) const;
    void readFragments(LiveStreamReceiver &self, int32_t headerMode, uint8_t *buffer, size_t length) const;
    bool pause(const LiveStreamReceiver &self, std::chrono::milliseconds d) const;

    RelayStreamTimings timings_;
    std::function<bool()> audioWanted_; // empty: no sound wanted
    std::function<void(int32_t)> linkState_; // may be empty
};
