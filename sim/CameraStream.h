// The simulated camera's live stream: answers the stream login (command 4097)
// with the picture width, height and header mode, waits for the start request
// (8193), then pushes the frames of sample clips, each with its 12-byte frame
// header (time stamp, frame rate, frame type), cut into fragments in the
// framing of the chosen header mode:
//   modes 0 and 1   fixed 412-byte packets: 8-byte header, payload at byte 8
//   mode 2          8-byte header, then the payload (at most 404 bytes)
//   modes 13 and up 12-byte header, then the payload (at most 500 bytes)
// The 8-byte header carries the index in byte 3, the count in byte 4 and the
// length (16-bit) at byte 5; the 12-byte one the count (16-bit) at 3, the index
// at 5 and the length at 7. All integers little-endian.
//
// It can misbehave per connection (StreamPlan): refuse the login, reply with
// only 16 bytes (which means mode 0), send a mode that has no framing, cut a
// frame in the middle and go on with the next, close inside a frame, fall
// silent inside a frame, pause between frames, stay silent after the start,
// send a fragment with a bad length or index.
// Connection-level misbehaviour (silence, refusal, splits) comes from the
// server's Behaviour as for every peer.
//
// A CameraStream is shared (std::shared_ptr) by the handler of its server;
// serve() runs on the connection threads; the accessors are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/CameraModel.h"
#include "sim/Connection.h"
#include "sim/Fleet.h"

namespace sim {

// Frame types on the stream.
namespace stream_type {
constexpr int32_t H264Key = 0;
constexpr int32_t H264Other = 1;
constexpr int32_t Mjpeg = 9;
constexpr int32_t Pcm = 21;
constexpr int32_t ImaAdpcm = 22;
constexpr int32_t Aac = 24;
constexpr int32_t Mpeg4Key = 36;
constexpr int32_t Mpeg4Other = 37;
constexpr int32_t H264KeyAlt = 50;
constexpr int32_t H264OtherAlt = 51;
} // namespace stream_type

struct StreamFrame {
    int32_t type = 0;       // stream_type::*
    int32_t timeStamp = 0;  // milliseconds from the clip's start
    int32_t frameRate = 25; // frames per second
    Bytes payload;          // the frame's bytes after the 12-byte header
};

// Clip readers: one StreamFrame per access unit, picture or audio block.
// H.264 Annex B: one frame per coded picture (parameter sets travel with the
// key frame that follows them); type 0 for IDR pictures, else 1.
std::vector<StreamFrame> h264Frames(const Bytes &annexB, int32_t frameRate);
// MPEG-4 part 2 elementary stream: one frame per VOP (headers travel with the
// first); type 36 for intra VOPs, else 37.
std::vector<StreamFrame> mpeg4Frames(const Bytes &es, int32_t frameRate);
// Concatenated JPEG pictures: type 9 each.
std::vector<StreamFrame> mjpegFrames(const Bytes &jpegs, int32_t frameRate);
// AAC in ADTS framing: one ADTS frame each (1024 samples at 8 kHz), type 24.
std::vector<StreamFrame> adtsFrames(const Bytes &adts);
// Raw 16-bit 8 kHz mono PCM in blocks of blockBytes, type 21.
std::vector<StreamFrame> pcmFrames(const Bytes &pcm, size_t blockBytes = 320);
// The fisheye cameras' form of H.264 frames: types 0 and 1 become 50 and 51,
// whose payload begins with the frame's own time (int32 seconds since 1970):
// firstSecond plus the frame's time stamp in whole seconds. Other frames stay.
std::vector<StreamFrame> withFrameTimes(std::vector<StreamFrame> frames, int32_t firstSecond);
// Both lists in time-stamp order (video first at equal times).
std::vector<StreamFrame> interleave(const std::vector<StreamFrame> &video, const std::vector<StreamFrame> &audio);
// The whole file; false when it cannot be read.
bool readClip(const std::string &path, Bytes *out);

// The frame on the wire: 12-byte header, then the payload.
Bytes frameBytes(const StreamFrame &frame);
// The frame cut into the fragments of a header mode (each fragment with its
// header; in modes 0 and 1 each a full 412-byte packet). Empty when the frame
// needs more fragments than the mode can count, or the mode has no framing.
std::vector<Bytes> fragmentsOf(const Bytes &frame, int32_t headerMode);

// Frames made as a connection streams (a camera's picture as it changes):
// the next frame of that connection at each call; nothing when the stream
// cannot go on.
using FrameFeed = std::function<std::optional<StreamFrame>()>;
// A clip looped as a fisheye camera streams it: every pass in the form of
// withFrameTimes, each picture carrying the time it is made at (clock(),
// seconds since 1970), so the time goes on from pass to pass; the time
// stamps run on across the passes too. Nothing when the clip is empty.
FrameFeed loopWithFrameTimes(std::vector<StreamFrame> frames, std::function<int32_t()> clock);
// Makes the feed of a new connection; an empty feed: the frames given.
using FeedMaker = std::function<FrameFeed()>;

// What one stream connection does.
struct StreamPlan {
    int32_t replyCode = 4097;       // anything else refuses the login
    int32_t width = 320;            // picture size in the login reply
    int32_t height = 240;
    int32_t headerMode = 13;        // framing of the fragments
    bool shortReply = false;        // a 16-byte reply: no header mode, which means mode 0
    bool silentAfterStart = false;  // send no fragment at all after the start request
    std::optional<size_t> cutFrame;     // send only the first half of this frame's fragments
                                        // (of a one-fragment frame, nothing), then go on
    std::optional<size_t> closeInFrame; // close half-way through this frame's last fragment
    std::optional<size_t> silentInFrame; // send the first half of this frame's fragments (at least
                                         // one), then nothing more; the link stays open
    std::optional<size_t> badLengthFrame; // this frame's first fragment declares a length above the chunk
    std::optional<size_t> badIndexFrame;  // this frame's first fragment has an index above its count
    std::chrono::milliseconds frameGap{0}; // one picture every frameGap, as a camera's clock
                                           // gives them: the time to make and send one is
                                           // within the gap, and a picture late by less
                                           // than a second is caught up on
    bool loop = false;              // start the frames again after the last one
    bool closeAtEnd = false;        // close after the last frame; else stay open and quiet
    // While this answers true for the frame about to go (its index), the
    // camera waits before sending it, reading control messages, the link
    // kept: a camera no faster than the client takes its frames, without
    // leaning on the run's timing.
    std::function<bool(size_t frame)> holdBefore;
};

// One stream login as the camera read it.
struct StreamLoginSeen {
    int32_t channel = 0;
    int32_t streamType = 0;
    std::string user;
    std::string password;
    bool wellFormed = false;   // byte 8 is 13 and the word at 73 is 1
    bool started = false;      // the start request (8193, 12289) followed
};

class CameraStream {
public:
    // frames: what every accepted stream sends. plans: the plan of the first,
    // second, ... connection; the last one holds for every later connection
    // (none given: StreamPlan's defaults). camera: when given, the login's
    // user name and password must match it or the login is refused, and its
    // control messages change it (see applyControl). feeds: when given, each
    // connection streams what its feed makes until it ends (the plan's frame
    // gap paces it and its faults by frame index hold as for the frames), or
    // the frames when the feed comes out empty.
    CameraStream(std::vector<StreamFrame> frames, std::vector<StreamPlan> plans = {},
                 std::shared_ptr<CameraModel> camera = nullptr, FeedMaker feeds = {});

    // A handler for a TcpServer that serves this stream on every connection.
    static TcpServer::Handler handler(std::shared_ptr<CameraStream> stream);

    // Reads the 256-byte login request and serves the connection.
    void serve(Connection &conn);
    // Serves a connection whose login request was begun: `begun` holds its
    // first bytes (at least the 4-byte command, as a device port that tells
    // its requests apart by their command has read); the rest of the 256 is
    // read here.
    void serve(Connection &conn, const Bytes &begun);
    // The same as a function for such a port's "other requests" hook: it
    // serves stream logins and closes the connection on any other command.
    static std::function<void(Connection &, const Bytes &)> requestHandler(std::shared_ptr<CameraStream> stream);
    // True when the request is a stream login (command 4097).
    static bool isStreamLogin(const Bytes &request);

    std::vector<StreamLoginSeen> logins() const;
    size_t connections() const;
    // Frames sent whole (misbehaving ones not counted), over all connections.
    size_t framesSent() const;
    // Every 16-byte control message the client wrote on its stream sockets
    // after the start request, in the order they arrived (all connections).
    std::vector<Bytes> controlMessages() const;
    // The frames every connection sends, as given.
    const std::vector<StreamFrame> &frames() const { return frames_; }

    // The role "camera-stream": a peer that serves a camera's stream. Options:
    //   "video": clip path (".h264", ".m4v" or ".mjpeg"), "audio": clip path
    //   (".aac" or ".pcm"), relative paths under "mediaDir" (default: the
    //   WQSIM_MEDIA_DIR environment variable, else "resources/media");
    //   "frameRate" (25), "width" (320), "height" (240), "headerMode" (13),
    //   "frameGapMs" (40: the time from one picture to the next; audio blocks
    //   go between pictures), "loop" (true).
    static void registerRole(RoleRegistry &roles);

private:
    StreamPlan planFor(size_t connection) const;
    void sendFrames(Connection &conn, const StreamPlan &plan);
    // When a connection's next picture is due. Pictures follow a clock, not
    // a pause after each: the time the camera takes to make and send one
    // (encoding the scene's window) would otherwise slow its frame rate.
    struct Pace {
        std::chrono::steady_clock::time_point due{};
        bool held = false; // the last picture waited on holdBefore: start again from it
        // Waits until the next picture is due, gap after the last one was;
        // counted from now for the first picture, after a hold, or when more
        // than a second late. False once the server stops.
        bool next(Connection &conn, std::chrono::milliseconds gap);
    };
    // Sends the i-th frame of the connection as the plan says; false once
    // the connection is done with (closed, gone silent or ended).
    bool sendFrame(Connection &conn, const StreamPlan &plan, size_t i, const StreamFrame &frame, bool hasVideo,
                   Bytes &control, Pace &pace);
    // Reads what the client wrote (waiting at most wait) and records each
    // whole 16-byte control message; pending keeps a partial one. False once
    // the connection has ended.
    bool takeControl(Connection &conn, Bytes &pending, std::chrono::milliseconds wait);
    static void applyControl(CameraModel &camera, const Bytes &m);
    // Records control messages until the client closes or the server stops.
    void serveControl(Connection &conn, Bytes &pending);

    const std::vector<StreamFrame> frames_;
    const std::vector<StreamPlan> plans_;
    const std::shared_ptr<CameraModel> camera_;
    const FeedMaker feeds_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::vector<StreamLoginSeen> logins_;
    size_t connections_ = 0;
    size_t framesSent_ = 0;
    std::vector<Bytes> controls_;
    // end guarded by mutex_
};

} // namespace sim
