// The data side of recording playback: one worker that opens a recording on
// the device (directly or through the relay) or on the cloud storage server,
// sends the start position, seeks and credits, reassembles the 8-byte-header
// packets into frames and hands each frame of the current seek to a sink
// (the player's frame and audio queues). A full frame queue makes the
// receiver wait for room: every frame of a recording is shown (or written).
// A connection that ends is opened again after a pause that grows while
// connections bring no frames.
//
// FilePlaybackPosition is shared: the seek (main thread) writes it, the
// receiver and the decode and pacing workers read it. A receiver belongs to
// one worker thread; run() returns when stillCurrent() turns false.
#pragma once

#include "WQSDK/player/FilePlaybackProtocol.h"
#include "WQSDK/player/LinkWaits.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr int32_t kFileLinkEnded = -101;  // the connection ended
inline constexpr int32_t kFileOpenRefused = 4100; // the peer refused the open request

struct FilePlaybackTimings {
    using Millis = std::chrono::milliseconds;
    Millis connectWait{linkwaits::secondsAnd500us(5)}; // connect and open-reply bound (direct and cloud)
    Millis packetWait{1500};           // one wait for the next packet
    int maxEmptyWaits = 15;            // silent packet waits inside a frame before the link ends
    int payloadEmptyWaits = 10;        // silent waits in a row inside one packet's payload that end the link
    Millis partialWait{500};           // after a partial header
    Millis relayReplyWait{1500};       // one wait for the relay's reply while it reaches the device
    Millis relayRestWait{2500};        // the rest of the relayed reply, writability
    Millis queueWaitStep{50};          // one wait for room in the frame queue
    int queueWaitSteps = 20;
    Millis reconnectFirst{50};         // pause before a new connection
    Millis reconnectMax{2000};         // longest pause after connections without frames
    // With an unreachable observer: no connection has opened the recording
    // for this long (the peer refuses, does not answer or cannot be reached)
    // and the playback gives up.
    Millis giveUpAfter{15000};
};

enum class FileRoute { Direct, Relay, Cloud };

// Where the recording is and what opens it; fixed for one playback.
struct FilePlaybackTarget {
    FileRoute route = FileRoute::Direct;
    std::string host;        // device address, relay server or cloud storage server (IPv4 text)
    uint16_t port = 0;
    std::string domain;      // relay form: the device's relay name
    int32_t relayPort = 0;   // relay form: the relay port sent in the request
    int64_t handle = 0;      // record-operation login handle (device and relay)
    // When set, read at every open instead of handle: a re-login replaces the
    // handle for the next connection without touching the running one.
    std::shared_ptr<const std::atomic<int64_t>> currentHandle;
    int32_t fileId = 0;
    std::string fileName;
    int32_t accountId = 0;   // cloud form
    int32_t deviceId = 0;    // cloud form
    std::string serverToken; // cloud form; the private token is never part of the target
    // Video of types 50 and 51 begins with its 4-byte time. Set, the time is
    // taken off (and handed to the sink) and the frame goes on as type 0 or 1
    // like any other video (the recording download, which writes the pictures
    // into a file, and the panorama playback, which shows the time); unset,
    // the types are mapped and the data is handed on whole (playback).
    bool takeRecordedTime = false;
};

struct LoginHandle;
// The recording on the device of a record-operation login: directly, or
// through the relay when the login went through one.
FilePlaybackTarget deviceFileTarget(const LoginHandle &handle, int32_t fileId, const std::string &fileName);
// A recording on the cloud storage server at a dotted IPv4 address (a host
// name or a port outside 1..65535 leaves the target without one, so it never
// connects), opened with the account and its server token.
FilePlaybackTarget cloudFileTarget(int32_t accountId, int32_t deviceId, const std::string &serverToken,
                                   const std::string &ecsip, int32_t ecsport, int32_t fileId,
                                   const std::string &fileName);

// What the main thread shares with the playback workers: the playing
// position (written by the seek) and the record handle (by a re-login).
struct FilePlaybackPosition {
    std::atomic<int32_t> fileTime{0};        // file length in the device's unit, from the open reply
    std::atomic<int32_t> frameTotalCount{0}; // frames in the file, from the open reply
    std::atomic<int32_t> frameRate{0};       // frames per second, from the open reply
    std::atomic<int32_t> width{0};           // pixels, from the open reply
    std::atomic<int32_t> height{0};
    std::atomic<int32_t> fileTimeIndex{0};   // position to start from
    std::atomic<int32_t> videoFrameIndex{0}; // last frame accepted
    std::atomic<int32_t> timeID{0};          // current seek id, 0 after a start and every credit
    std::atomic<int32_t> recvFrameCount{0};  // credit value sent: 100 in credit mode, else 0
    std::atomic<bool> playIndexChange{false}; // a seek waits to be sent
    std::atomic<int64_t> recordHandle{0};    // lHandle for the next open (the player's; see currentHandle)
    std::atomic<uint32_t> seeksBegun{0};     // seeks made (beginSeek)
    std::atomic<uint32_t> seeksPublished{0}; // the number of the last seek handed to the receiver

    // A seek in two halves, so that the player's thread never waits for its
    // queues: beginSeek (the caller's thread) puts the new id in force at
    // once, so that frames, pictures and sound of the old position are stale
    // from then on; publishSeek (after the queues were emptied, on any
    // thread) hands the position to the receiver, which sends it. The
    // receiver never sends a position before the queues were emptied for it,
    // so nothing of the new position is emptied away.
    struct Seek {
        int32_t id = 0;      // the seek id, which is also the position sent
        uint32_t number = 0; // which seek this is (seeksBegun after it)
    };
    // Only for 0 < percent < 100; nothing otherwise.
    std::optional<Seek> beginSeek(int percent);
    // Tells the receiver of the seek, unless a newer one has begun since
    // (it publishes itself).
    void publishSeek(const Seek &seek);
    // Whether the latest seek has begun and not yet been handed over.
    bool seekPending() const { return seeksBegun.load() != seeksPublished.load(); }
    // Both halves at once, for a caller with no queues to empty; returns the
    // seek id in force.
    int32_t setPlayIndex(int percent);
    // Whether a frame or picture with seekId belongs to a superseded position.
    bool isStale(int32_t seekId) const;
};

// Receives the frames of the current seek. Called on the receiver's thread.
class FileFrameSink {
public:
    virtual ~FileFrameSink() = default;
    virtual void opened(const fileplayback::OpenReply &) {}
    // false: the queue is full. recordedTime: the frame's own time in
    // seconds since 1970 when the target takes it off (else 0).
    virtual bool putVideo(const uint8_t *data, size_t size, int32_t frameIndex, int32_t frameRate,
                          int32_t type, int32_t seekId, int64_t recordedTime) = 0;
    // seekId as for putVideo: a sink that can see the seek position drops a
    // frame whose seek has been replaced since the receiver looked.
    virtual void putAudio(const uint8_t *data, size_t size, int32_t frameIndex, int32_t type, int32_t seekId) = 0;
    virtual size_t queuedVideoFrames() const = 0;
};

class FilePlaybackReceiver {
public:
    using StillCurrent = std::function<bool()>;

    FilePlaybackReceiver(FilePlaybackTarget target, std::shared_ptr<FilePlaybackPosition> position,
                         FileFrameSink &sink, FilePlaybackTimings timings = {});

    // Link state 4097 ("connecting"), reported before each relayed connect
    // while the generation holds; the player hands it to its main thread and
    // returns once it has run. Called on the receiver's thread.
    void setLinkStateObserver(std::function<void(int32_t state)> observer) { linkState_ = std::move(observer); }
    // Told once, on the receiver's thread, when no connection has opened the
    // recording for timings.giveUpAfter; run() then ends. Without one,
    // run() goes on connecting for as long as it is current.
    void setUnreachableObserver(std::function<void()> observer) { unreachable_ = std::move(observer); }

    // Connections one after another until stillCurrent() is false (or the
    // recording is taken as unreachable).
    void run(const StillCurrent &stillCurrent);
    // One connection: kFileLinkEnded or kFileOpenRefused.
    int32_t runConnection(const StillCurrent &stillCurrent);

    uint64_t framesAccepted() const { return framesAccepted_.load(); }
    uint64_t connections() const { return connections_.load(); }
    uint64_t opens() const { return opens_.load(); } // connections whose open the peer accepted

private:
    struct Link;
    int32_t open(Link &link, const StillCurrent &current);
    int32_t receive(Link &link, const StillCurrent &current);
    // seekId: sent in a relayed control message (0 for credits).
    bool sendControl(Link &link, int32_t position, uint16_t seekId, const StillCurrent &current,
                     std::chrono::milliseconds bound);
    void applyFrame(Link &link, const uint8_t *frame, size_t size, const StillCurrent &current);
    // Receives one packet's payload of length bytes into dst, advancing
    // offset by what arrived; false when the link ends on the way.
    bool receivePayload(int fd, uint8_t *dst, size_t length, size_t &offset, const StillCurrent &current);
    void waitForRoom(const StillCurrent &current, std::chrono::milliseconds step);

    FilePlaybackTarget target_;
    std::shared_ptr<FilePlaybackPosition> position_;
    FileFrameSink &sink_;
    FilePlaybackTimings timings_;
    std::function<void(int32_t)> linkState_; // may be empty
    std::function<void()> unreachable_;      // may be empty
    std::vector<uint8_t> frame_; // the 262,144-byte assembly buffer, reused
    std::atomic<uint64_t> framesAccepted_{0};
    std::atomic<uint64_t> connections_{0};
    std::atomic<uint64_t> opens_{0};
};
