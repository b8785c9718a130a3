// The simulated camera's talk-back sink (and the relay's, which passes talk
// on to the camera): accepts a talk login, then only listens. It never writes
// a byte after the login reply, as devices do.
//   direct  177 (412 bytes: user at 4, password at 36, 32-byte slots; device
//           ID at 68) -> 277 (16 bytes: 277, result; 1000 = talk accepted);
//           then 16-byte keep-alives (188) and audio packets (180)
//   relay   1011 (256 bytes: 1001 at 4, domain at 8, port at 58, user at 62,
//           password at 112, 50-byte slots; channel at 162, device ID at 166)
//           -> 2011 (32 bytes: 2011, result); then audio packets (1013)
// An audio packet is a 16-byte header (command; packet count at 4, index at
// 5, audio type at 6, payload length at 13 (16-bit, at most 496), counter at
// 15) and its payload; the packets of one block follow each other, index 0
// to count - 1. The sink records every login, keep-alive, packet and whole
// block, and decodes the IMA-ADPCM blocks (type 22) back to PCM with its own
// decoder, so that tests compare what the microphone heard with what the
// camera would play.
//
// Also here: the sim's IMA-ADPCM coding (505-sample, 256-byte blocks) and
// the type-22 frames the streaming camera can push.
//
// A TalkBackSink is shared (std::shared_ptr) by the handlers of its servers;
// serve() runs on the connection threads; the accessors are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/CameraModel.h"
#include "sim/CameraStream.h"
#include "sim/Connection.h"
#include "sim/Fleet.h"

namespace sim {

namespace ima {
// Decodes one block: the header sample and (size - 4) * 2 codes at most,
// `samples` in all.
std::vector<int16_t> decodeBlock(const uint8_t *block, size_t size, size_t samples);
// Encodes samples (at most 505) into one block, carrying the step index in
// and out through index.
Bytes encodeBlock(const int16_t *samples, size_t count, int &index);
} // namespace ima

// Raw 16-bit 8 kHz mono PCM as IMA-ADPCM stream frames: 1010 bytes of PCM to
// one 256-byte block, type 22.
std::vector<StreamFrame> imaAdpcmFrames(const Bytes &pcm);

struct TalkLoginSeen {
    bool relay = false;
    std::string user;
    std::string password;
    int32_t deviceId = 0;
    std::string domain;   // relay only
    int32_t port = 0;     // relay only
    int32_t channel = 0;  // relay only
    bool accepted = false;
};

struct TalkPacketSeen {
    int32_t command = 0;  // 180 or 1013
    uint8_t count = 0;
    uint8_t index = 0;
    uint8_t type = 0;
    uint16_t length = 0;
    uint8_t counter = 0;
    size_t wireBytes = 0; // header and payload
    bool zeroPadding = true; // header bytes 7 to 12 were zero
};

struct TalkBlockSeen {
    int32_t command = 0;
    uint8_t counter = 0;
    uint8_t type = 0;
    Bytes bytes;
};

struct TalkScript {
    int32_t result = 1000;        // the login reply's result (1000 accepts)
    int32_t replyCode = 0;        // 0: the right code (277 or 2011)
    bool closeAfterLogin = false; // close right after the reply
    bool noReply = false;         // read the login, then close without a word
};

class TalkBackSink {
public:
    using RequestHandler = std::function<void(Connection &, const Bytes &head)>;

    // camera: when given, the login's user name and password must match it
    // (else the reply carries result 1012).
    explicit TalkBackSink(std::shared_ptr<CameraModel> camera = nullptr);

    void setScript(const TalkScript &script);

    // A handler that reads a request's first four bytes and serves talk
    // logins (others close the connection).
    // other: serves every other request (a camera's stream logins on the same port).
    static TcpServer::Handler handler(std::shared_ptr<TalkBackSink> sink, RequestHandler other = {});
    // For a port that tells its requests apart by their command: talk logins
    // are served here, other requests go to `other` (else closed).
    static RequestHandler requestHandler(std::shared_ptr<TalkBackSink> sink, RequestHandler other = {});
    static bool isTalkLogin(const Bytes &head);

    // Serves a connection whose first four bytes (the command) are in head.
    void serve(Connection &conn, const Bytes &head);

    std::vector<TalkLoginSeen> logins() const;
    std::vector<TalkPacketSeen> packets() const;
    std::vector<TalkBlockSeen> blocks() const;
    // When each keep-alive arrived, seconds since the sink was made.
    std::vector<double> keepAliveTimes() const;
    // Audio packets' arrival times, likewise.
    std::vector<double> packetTimes() const;
    // Every IMA block decoded in arrival order (PCM blocks appended as they are).
    std::vector<int16_t> decodedPcm() const;
    size_t connections() const;
    size_t protocolErrors() const; // bad lengths, unknown commands, broken blocks
    // Forgets everything recorded (not the script).
    void clear();

    // The role "talk-back": a peer that serves talk logins of both kinds.
    // Options: "result" (1000), "closeAfterLogin" (false).
    static void registerRole(RoleRegistry &roles);

private:
    void serveTalk(Connection &conn, bool relay);
    double now() const;

    const std::shared_ptr<CameraModel> camera_;
    const std::chrono::steady_clock::time_point start_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    TalkScript script_;
    std::vector<TalkLoginSeen> logins_;
    std::vector<TalkPacketSeen> packets_;
    std::vector<double> packetTimes_;
    std::vector<TalkBlockSeen> blocks_;
    std::vector<double> keepAlives_;
    std::vector<int16_t> decoded_;
    size_t connections_ = 0;
    size_t errors_ = 0;
    // end guarded by mutex_
};

} // namespace sim
