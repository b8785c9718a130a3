// A simulated camera's (or cloud storage server's) recording playback: after
// an open request (152 with handle, file id and name; 1016 through the
// relay; the 256-byte cloud form with account id, server token, device id,
// file id and name) it answers 252 with the file's length, frame count,
// frame rate, picture size and stream version, reads the client's 16-byte
// control messages (158: position, frame index, credit; through the relay a
// seek id at 14) and serves the file's frames from that position in packets
// of at most 504 bytes behind an 8-byte header (marker 31 through the relay),
// each frame with a 12-byte header (index, type, version, seek id). Version 1
// streams without waiting; version 2 sends 100 frames per credit. A control
// message with a position restarts there and tags the frames with it.
// Through the relay it sends 2000 waits before the answer and keep-alive
// headers (111) between frames. A script makes it misbehave: slow 2000 waits,
// a cut answer, bursts of frames, trickled payloads, a stall, a lost link.
//
// Frame indices run from 1 to the frame count and the position unit is one
// frame, so a seek to position p restarts at frame p. A first control message
// with position 0 and a frame index resumes at that frame (the last one the
// client received before its link ended).
//
// The files come from a list given at construction or from a source asked
// at every open (the fleet's memory cards and cloud storage make them on
// demand). Owned by a test or the fleet; serve*() and the request handlers
// run on connection threads; controls() and the setters from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/Connection.h"

namespace sim {

struct PlaybackFrame {
    int32_t type = 50; // 50/51 video, 21/22 PCM/ADPCM, 24 AAC
    Bytes payload;
};

struct PlaybackFile {
    int32_t fileId = 0;
    std::string name;
    int16_t frameRate = 25;
    int16_t width = 320;
    int16_t height = 240;
    std::vector<PlaybackFrame> frames;
    // The recording's first second by the camera's clock (seconds since
    // 1970), which stamped video carries; 0: none of its own.
    uint32_t startTime = 0;
};

struct FilePlaybackScript {
    uint8_t version = 2;           // 1 streams, 2 waits for credits of 100 frames
    int relayWaits = 0;            // 2000 messages before the relayed answer
    std::chrono::milliseconds relayWaitGap{0}; // pause before each of them (a relay slow to reach the device)
    size_t openReplyBytes = 64;    // bytes of the 64-byte open answer sent; the rest never comes
    // Each credit's frames (version 2; version 1: the rest of the file) go
    // out in one write, as fast as the link takes them.
    bool burst = false;
    int keepAliveEvery = 0;        // a 111 keep-alive after every n frames (relay); 0 none
    std::chrono::milliseconds frameGap{0}; // pause after each frame
    bool refuse = false;           // answer a code other than 252
    // A device that trickles: each packet of this frame (1-based index; 0
    // none) comes as its header with half the payload, then, after
    // trickleGap, the other half.
    int32_t trickleFrame = 0;
    std::chrono::milliseconds trickleGap{0};
    // Video of types 50 and 51 carries its 4-byte time (seconds since 1970,
    // little-endian) before the picture data.
    bool stampRecordedVideo = false;
    // When set, the stamp of every file's first second, whatever its own
    // (a test's fixed calendar); otherwise the file's own start, or
    // 1700000000 for a file that has none.
    std::optional<uint32_t> recordingStart;
    // The first connection that sends this frame (1-based; 0 never) closes
    // right after it; later connections play on.
    int32_t dropAfterFrame = 0;
    // After this frame (1-based; 0 never) nothing more is sent; the link
    // stays open.
    int32_t stallAfterFrame = 0;
    // After this many frames (-1 never) nothing more is sent until the
    // client seeks; then the file goes on from the new position. A device
    // slower than the client, without leaning on the run's timing.
    int32_t holdAfterFrames = -1;
};

struct ControlSeen {
    int32_t position = 0;
    int32_t frameIndex = 0;
    uint16_t credit = 0;
    uint16_t seekId = 0;
};

struct OpenSeen {
    int32_t code = 0;
    int32_t handle = 0;     // direct and relay forms
    int32_t fileId = 0;
    std::string fileName;
    int32_t accountId = 0;  // cloud form
    std::string token;      // cloud form, as received (up to 64 bytes)
    int32_t deviceId = 0;   // cloud form
    Bytes raw;
};

// The file an open request names (file id, name as received, possibly cut
// to its slot); null when there is none.
using PlaybackFileSource = std::function<std::shared_ptr<const PlaybackFile>(int32_t fileId, const std::string &name)>;

class FilePlaybackPeer {
public:
    explicit FilePlaybackPeer(std::vector<PlaybackFile> files);
    explicit FilePlaybackPeer(PlaybackFileSource source);

    void setScript(const FilePlaybackScript &script);
    // Accepts a handle of a record login; the default accepts any.
    void setHandleCheck(std::function<bool(int32_t)> check);
    // Cloud form: the account and the server token the server accepts.
    void setCloudAccount(int32_t accountId, std::string serverToken);
    // Cloud form: also accepts a token for which the check answers true
    // (the account's own access token, as the client sends it).
    void setCloudTokenCheck(std::function<bool(int32_t accountId, const std::string &token)> check);
    // Cloud form: the recordings of these devices carry each picture's
    // 4-byte time, as a fisheye camera records them, whatever the script says.
    void setStampedCloudDevices(std::set<int32_t> deviceIds);

    // Handlers for a connection of which head (possibly empty, at most the
    // whole request) was read already.
    void serveDevice(Connection &c, const Bytes &head = {}); // direct 152
    void serveRelay(Connection &c, const Bytes &head = {});  // 1016 through the relay
    void serveCloud(Connection &c, const Bytes &head = {});  // 256-byte cloud 152

    // For a RequestRouter on a camera's port: 152 (its code already read).
    static RequestHandler deviceRequests(std::shared_ptr<FilePlaybackPeer> peer);
    static std::vector<int32_t> deviceCodes() { return { 152 }; }

    std::vector<ControlSeen> controls() const;
    std::vector<OpenSeen> opens() const;
    // Frames sent so far (index of each), all connections.
    std::vector<int32_t> sentIndices() const;

    // A file made of the clip frames cycled to count frames (types 50 key, 51 other).
    static PlaybackFile fileOf(int32_t fileId, std::string name, const std::vector<PlaybackFrame> &clip, size_t count);

private:
    enum class Form { Device, Relay, Cloud };
    void serve(Connection &c, Form form, const Bytes &head);
    void stream(Connection &c, const PlaybackFile &file, Form form, const FilePlaybackScript &script);

    mutable std::mutex mutex_;
    PlaybackFileSource source_;
    FilePlaybackScript script_;
    std::function<bool(int32_t)> handleCheck_;
    int32_t cloudAccount_ = 0;
    std::string cloudToken_;
    std::function<bool(int32_t, const std::string &)> cloudTokenCheck_;
    std::set<int32_t> stampedCloudDevices_;
    std::vector<ControlSeen> controls_;
    std::vector<OpenSeen> opens_;
    std::vector<int32_t> sent_;
    bool dropped_ = false; // dropAfterFrame has closed a connection
};

} // namespace sim
