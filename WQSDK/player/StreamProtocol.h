// The live stream's wire format and frame layer, shared by the direct link and
// the relay link of the receive worker: the 256-byte stream login and start
// requests, the login reply, the fragment headers of each header mode, the
// 12-byte frame header, the reassembly of fragments into whole frames, and
// the hand-over of frames to the player's ring queues.
//
// Plain functions and two small classes. A FrameAssembler and a
// StreamFrameDispatcher belong to one receive worker and are used only on its
// thread; the dispatcher takes the queues' locks itself for every put.
#pragma once

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace livestream {

// --- requests and replies ----------------------------------------------------
inline constexpr int32_t kLoginCommand = 4097;  // stream login request
inline constexpr int32_t kLoginAccepted = 4097; // reply code of an accepted login
inline constexpr int32_t kStartCommand = 8193;  // start request, first word
inline constexpr int32_t kStartArgument = 12289; // start request, second word
inline constexpr size_t kRequestSize = 256;     // both requests, zero-filled
inline constexpr size_t kLoginReplyMax = 412;   // one receive of at most this
inline constexpr size_t kLoginReplyMin = 16;    // shorter replies are no reply
inline constexpr size_t kCredentialSlot = 32;   // user name and password slots

using Request = std::array<uint8_t, kRequestSize>;

// The stream login: command, channel, 13, user name and password (NUL-padded,
// cut to their 32-byte slots; empty leaves the slot zero), 1, stream type.
Request buildLoginRequest(int32_t channel, const std::string &user, const std::string &password,
                          int32_t streamType);
// The start request: 8193, 12289.
Request buildStartRequest();

struct LoginReply {
    int32_t code = 0;       // kLoginAccepted when the device accepts
    int32_t width = 0;      // picture width in pixels
    int32_t height = 0;     // picture height in pixels
    int32_t headerMode = 0; // framing of what follows; 0 when the reply stops at 16 bytes
};
// Reads a reply of `size` received bytes (bytes past them read as zero);
// false when fewer than kLoginReplyMin bytes arrived.
bool parseLoginReply(const uint8_t *data, size_t size, LoginReply &out);

// --- fragments -----------------------------------------------------------------
enum class Framing {
    FixedPackets, // modes 0 and 1: 412-byte packets, 8-byte header, payload at byte 8
    ShortHeader,  // mode 2: 8-byte header, then exactly `length` payload bytes
    LongHeader,   // modes 13 and up: 12-byte header, then `length` payload bytes
    None,         // modes 3 to 12 (and negative ones): no framing, the link ends
};
Framing framingFor(int32_t headerMode);

inline constexpr size_t kPacketSize = 412;       // modes 0 and 1
inline constexpr size_t kShortHeaderSize = 8;    // modes 0 to 2
inline constexpr size_t kLongHeaderSize = 12;    // modes 13 and up
inline constexpr size_t kShortChunk = 404;       // payload per fragment, modes 0 to 2
inline constexpr size_t kLongChunk = 500;        // payload per fragment, modes 13 and up
inline constexpr size_t kFrameHeaderSize = 12;   // time stamp, frame rate, frame type
inline constexpr size_t kFrameBufferSize = 262144; // one worker run's frame buffer

size_t headerSizeFor(Framing framing); // 0 for None
size_t chunkSizeFor(Framing framing);  // 0 for None

struct FragmentHeader {
    uint32_t index = 0;  // place of the fragment in its frame
    uint32_t count = 0;  // fragments in the frame
    uint32_t length = 0; // payload bytes of this fragment
};
// Reads the 8-byte header (index byte 3, count byte 4, length 16-bit at 5) or
// the 12-byte one (count 16-bit at 3, index 16-bit at 5, length 16-bit at 7).
FragmentHeader parseFragmentHeader(const uint8_t *data, size_t size, Framing framing);

// --- frames ----------------------------------------------------------------------
inline constexpr int32_t kAudioPcm = AUDIO_TYPE_PCM;
inline constexpr int32_t kAudioAdpcm = AUDIO_TYPE_IMA_ADPCM;
inline constexpr int32_t kAudioAac = AUDIO_TYPE_AAC;

struct FrameHeader {
    int32_t timeStamp = 0;
    int32_t frameRate = 0; // frames per second
    int32_t frameType = 0; // FRAME_TYPE_* or an audio type
};
FrameHeader parseFrameHeader(const uint8_t *frame, size_t size);

// Puts the fragments of one frame after another into the caller's buffer and
// says when a frame is whole. Fragments of a frame arrive in order, index 0 to
// count - 1, every one but the last carrying a full chunk; a frame that breaks
// this (a fragment missing, repeated or short, a new frame starting early, or
// the link ending inside it) is dropped whole instead of being handed on with
// holes of zeros. Index 0 always starts a new frame.
class FrameAssembler {
public:
    enum class Step {
        Incomplete, // the frame goes on
        Complete,   // frameSize() bytes of the buffer hold a whole frame
        Dropped,    // the frame in progress (or this stray fragment) was dropped
    };

    // buffer: capacity bytes, owned by the caller (the worker run's frame buffer).
    FrameAssembler(uint8_t *buffer, size_t capacity, size_t chunk);

    // A header the link cannot go on from: length above the chunk, index above
    // count, or a place beyond the buffer.
    bool headerAcceptable(const FragmentHeader &h) const;

    // Adds one fragment whose header passed headerAcceptable(); `received` of
    // its `h.length` payload bytes arrived (fewer only when the link ended).
    Step add(const FragmentHeader &h, const uint8_t *payload, size_t received);

    // Forgets the frame in progress (the link ended inside it); true when one
    // was in progress (it is counted as dropped).
    bool abandon();

    // Frames dropped because they did not arrive whole.
    size_t droppedFrames() const { return dropped_; }

    size_t frameSize() const { return frameSize_; }
    const uint8_t *frame() const { return buffer_; }
    bool inFrame() const { return inFrame_; }

private:
    uint8_t *buffer_;
    size_t capacity_;
    size_t chunk_;
    bool inFrame_ = false;    // fragments 0..nextIndex_-1 of a frame are in
    uint32_t count_ = 0;      // fragments of the frame in progress
    uint32_t nextIndex_ = 0;  // index the next fragment must carry
    size_t frameSize_ = 0;    // size of the last complete frame
    bool skipping_ = false;   // stray fragments are being passed over until an index 0
    size_t dropped_ = 0;      // frames dropped so far
};

// The player's queues a receive worker fills, with the locks that guard them.
// All pointers are owned by the player and outlive the worker; a missing queue
// is skipped.
struct LiveStreamQueues {
    _tagQueueManager *frames = nullptr;    // pQueueManager: frames for the decoder
    _tagQueueManager *recording = nullptr; // pRecordingImageManager: frames for the MP4 recorder
    QueueCondition *framesLock = nullptr;  // _arrayCondition, guards both frame queues
    _tagAudioQueueManager *audio = nullptr; // pAudioQueueManager: received audio blocks
    QueueCondition *audioLock = nullptr;   // _audioArrayCondition
};

// Hands whole frames to the queues: audio (21, 22, 24) to the audio queue;
// MJPEG pictures (9) to the frame queue; other video (50 and 51 as 0 and 1)
// to the frame queue with the wait for a key frame after a full queue, and,
// while the player records, to the recording queue from the first H.264 key
// frame on, whether or not the frame queue waits (a recording queue found full
// makes the recording go on at the next key frame, and the frames up to it
// count as dropped in the queue, as do those a new link passes over while
// the player records). One per worker run;
// startLink() at the start of every link.
class StreamFrameDispatcher {
public:
    StreamFrameDispatcher(const LiveStreamQueues &queues, std::function<bool()> isRecording);

    // A new link waits for a key frame and has not started recording.
    void startLink();
    // Types 50 and 51 carry their frame time (int32, seconds since 1970)
    // ahead of the payload: taken off and kept with the frame. Off: the
    // bytes stay in the payload.
    void setFrameTimeAhead(bool on) { frameTimeAhead_ = on; }
    // Stores the picture size of a login reply (or a relay size marker) in
    // both frame queues.
    void setPictureSize(int32_t width, int32_t height);
    // One whole frame: its 12-byte header, then the payload. Frames shorter
    // than the header are ignored.
    void dispatch(const uint8_t *frame, size_t size);

    bool waitingForKeyFrame() const { return waitingForKeyFrame_; }

private:
    void putAudio(const FrameHeader &h, const uint8_t *payload, int32_t size);
    void putRecording(const FrameHeader &h, const uint8_t *payload, int32_t size);

    LiveStreamQueues queues_;
    std::function<bool()> isRecording_; // empty: the player does not record
    bool frameTimeAhead_ = false;
    bool waitingForKeyFrame_ = true;    // set when a link starts and after a full queue
    bool recordingStarted_ = false;     // the recording queue has had its first key frame
    bool recordingResumes_ = false;     // the recording lost its place and waits for a key frame
};

} // namespace livestream
