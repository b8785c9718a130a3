// Encoded-frame ring queue: the fixed-capacity queue of received video frames
// between the stream receivers and the video decoder or the MP4 recorder.
// Shared by the live player, the panorama player and the recording downloader.
//
// Contract
// - Capacity: a queue of N slots holds at most N - 1 frames (one slot stays
//   free to tell full from empty). Slot buffers (FRAME_DATA_CAPACITY bytes
//   each) are made as frames fill the queue, not at creation: a put copies
//   into the slot at the write index, which takes a spare buffer or a new
//   one, and a get (or a key-frame skip) copies the slot out and gives its
//   buffer back. Up to kFrameQueueSpares given-back buffers wait for the next
//   frames, so a queue that keeps few frames holds few buffers, never more
//   than N - 1 + kFrameQueueSpares. A put that gets no memory stores nothing
//   and answers as for a full queue.
// - Memory back: a reset (ResetQueueManager, ClearQueue) gives the queued
//   frames' buffers back, and TrimFrameQueue frees the spares, so that a
//   stopped stream holds none.
// - Full: a put stores nothing and returns 0 (see the table of results on each
//   put). The caller decides what follows; the live receiver uses
//   PutLiveVideoFrame, which then drops frames until the next key frame fits.
// - Empty: GetFrameFromQueue / GetFrameFromQueueEx / GetRecordFrameFromQueue
//   return -2, the file gets return 0.
// - Key-frame wait: while bWaitKeyFrame is set the key-frame-skipping gets drop
//   frames up to the next key frame (types 0, 36 and the MJPEG picture 9).
// - Reset: the owner empties the queue with ResetQueueManager (or the MP4
//   recorder with ClearQueue) while holding the queue's lock, after it has
//   moved its workers' generation on, and broadcasts that lock's condition so
//   that a waiting worker sees the change at once.
// - Threads: one producer (a stream receiver), one consumer (the decode or
//   recording worker) and the owner's start/reset. The functions take no lock:
//   every call runs while the caller holds the QueueCondition that guards this
//   queue (the player's _arrayCondition). Only IsQueueEmpty and
//   GetQueueFrameCount may be called without it, as a hint: the indexes are
//   atomic, and the following get, under the lock, decides.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Bytes of one encoded frame slot (256 KiB).
inline constexpr int32_t FRAME_DATA_CAPACITY = 262144;

// Buffers a queue keeps for the next frames once frames gave them back.
inline constexpr int32_t kFrameQueueSpares = 2;

// Codec kinds learnt from the first suitable frame type.
inline constexpr int32_t CODEC_KIND_NONE = 0;
inline constexpr int32_t CODEC_KIND_H264 = 1001;
inline constexpr int32_t CODEC_KIND_MPEG4 = 1002;
inline constexpr int32_t CODEC_KIND_MJPEG = 1003;

// Video frame types of the stream and the queues.
inline constexpr int32_t FRAME_TYPE_H264_KEY = 0;
inline constexpr int32_t FRAME_TYPE_H264_OTHER = 1;
inline constexpr int32_t FRAME_TYPE_MJPEG = 9;
inline constexpr int32_t FRAME_TYPE_MPEG4_KEY = 36;
inline constexpr int32_t FRAME_TYPE_MPEG4_OTHER = 37;
inline constexpr int32_t FRAME_TYPE_H264_KEY_ALT = 50;   // stored as 0
inline constexpr int32_t FRAME_TYPE_H264_OTHER_ALT = 51; // stored as 1

// One encoded frame slot.
struct _tagFrameData {
    int32_t nTimeStamp = 0;  // time stamp from the frame header
    int32_t nExtra = 0;      // caller's value (0 live; seek id of file playback)
    int32_t nFrameType = 0;  // FRAME_TYPE_*
    int32_t nFrameRate = 0;  // frames per second from the frame header
    int32_t nDataSize = 0;   // bytes stored in pData
    int64_t pExtra = 0;      // extra value of the Ex variants only
    uint8_t *pData = nullptr; // FRAME_DATA_CAPACITY bytes, owned by the queue; null while the slot is free
    double arrivedAt = 0;     // when the live receiver had the frame's bytes (platform::Clock), 0 unknown
};

// Encoded-frame queue header.
struct _tagQueueManager {
    int32_t nQueueSize = 0;  // N, the number of slots
    int32_t nReserved = 0;   // always 0
    int32_t bWaitKeyFrame = 0; // gets skip to the next key frame while set
    _tagFrameData **pFrameList = nullptr; // N slots, owned by the queue
    std::atomic<int32_t> nReadIndex{0};  // slot to read next
    std::atomic<int32_t> nWriteIndex{0}; // slot to write next
    int32_t nCodecKind = 0;  // CODEC_KIND_*, 0 until learnt
    int32_t nWidth = 0;      // picture width in pixels from the stream login reply
    int32_t nHeight = 0;     // picture height in pixels from the stream login reply
    uint8_t *spares[kFrameQueueSpares] = {}; // buffers given back, for the next frames
    int32_t spareCount = 0;
    int32_t nDroppedFrames = 0; // frames the producer lost for the consumer (CountDroppedFrame)
};

// True for the frame types the key-frame-skipping gets stop at.
bool IsKeyFrameType(int32_t frameType);

// Creation and teardown. Init returns nullptr (after printing why and freeing
// what it had allocated) when any allocation fails. Destroy accepts nullptr and
// always returns 1.
_tagQueueManager *InitQueueManager(int32_t nQueueSize);
int32_t DestroyQueueManager(_tagQueueManager *queue);

// Owner's handle: destroys the queue when it goes.
struct FrameQueueDeleter {
    void operator()(_tagQueueManager *q) const { DestroyQueueManager(q); }
};
using FrameQueuePtr = std::unique_ptr<_tagQueueManager, FrameQueueDeleter>;

// Empties the queue and forgets the codec kind, size and dropped frames
// (not bWaitKeyFrame).
// 1, or 0 for a missing queue.
int32_t ResetQueueManager(_tagQueueManager *queue);
// Stores the stream's picture size; 1, or 0 for a missing queue.
int32_t SetQueueManagerParam(_tagQueueManager *queue, int32_t width, int32_t height);
// Empties the queue and its count of dropped frames, and nothing else.
void ClearQueue(_tagQueueManager *queue);
// The frames a producer lost on their way into the queue: the recording's
// feed counts the frame a full queue refused and those it passes over after
// it up to the next key frame (the file goes on only from one), and the
// recording worker takes the count into its report. Under the queue's lock.
void CountDroppedFrame(_tagQueueManager *queue);
// The count since the last take (0 for a missing queue); starts it again.
int32_t TakeDroppedFrames(_tagQueueManager *queue);
// Frees the spare buffers; with an empty queue, afterwards the queue holds no
// buffer at all.
void TrimFrameQueue(_tagQueueManager *queue);
// Buffers the queue holds now: the queued frames' and the spares; -1 for a
// missing queue.
int32_t FrameQueueBuffersHeld(const _tagQueueManager *queue);

// Live puts: -1 missing queue, 0 full (or no memory for the frame), 1 rejected
// data (missing, size <= 0 or above FRAME_DATA_CAPACITY; a message is
// printed), 2 stored. The codec kind is learnt before the full test.
int32_t PutFrameToQueue(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t frameRate, int32_t frameType, int32_t extra);
int32_t PutFrameToQueueEx(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                          int32_t frameRate, int32_t frameType, int32_t extra, int64_t extra64);
// File puts: 0 missing queue, full or no memory, 1 rejected data (missing,
// size < 0 or above FRAME_DATA_CAPACITY) or stored; size 0 is stored. Clears
// bWaitKeyFrame.
int32_t PutFileFrameToQueue(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                            int32_t frameRate, int32_t frameType, int32_t extra);
int32_t PutFileFrameToQueueEx(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                              int32_t frameRate, int32_t frameType, int32_t extra, int64_t extra64);

// Gets copy one frame into `dest` (at least FRAME_DATA_CAPACITY bytes), fill
// the triple and return the frame's size.
// Key-frame skipping: -1 missing queue, -2 empty (or emptied while skipping).
//   GetFrameFromQueue triple: frame rate, time stamp, extra value.
//   GetFrameFromQueueEx / GetRecordFrameFromQueue: frame rate, time stamp, type.
int32_t GetFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3]);
int32_t GetFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64);
// The same, also giving when the frame's bytes arrived (0 unknown).
int32_t GetFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                            double *arrivedAt);
int32_t GetRecordFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3]);
// The same, with the frame's 64-bit extra value.
int32_t GetRecordFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64);
// No skipping: -1 missing queue, 0 empty. Triple: frame rate, time stamp, extra.
int32_t GetFileFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3]);
int32_t GetFileFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64);

// Frames waiting (-1 for a missing queue); 1 when empty or missing, else 0.
int32_t GetQueueFrameCount(const _tagQueueManager *queue);
int32_t IsQueueEmpty(const _tagQueueManager *queue);

// The live receiver's video put with its wait for a key frame after a full
// queue. `waitingForKeyFrame` is the receiver's flag, kept across calls.
// - Types 50 and 51 are stored as 0 and 1.
// - An MJPEG picture (9) is put as it is and leaves the flag alone.
// - While waiting, only key frames (0, 36) are put; the wait ends unless that
//   put found the queue full. Other frames are dropped (result 0).
// - Not waiting: the frame is put; a full queue starts the wait.
// Returns the put's result (0 also for a frame dropped by the wait). extra64
// is kept with the frame (the frame time of types 50 and 51, else 0).
int32_t PutLiveVideoFrame(_tagQueueManager *queue, bool &waitingForKeyFrame, const uint8_t *data,
                          int32_t size, int32_t timeStamp, int32_t frameRate, int32_t frameType, int64_t extra64 = 0);
// The same, keeping with the frame when its bytes arrived (platform::Clock
// seconds), so that the time to its drawing can be measured.
int32_t PutLiveVideoFrame(_tagQueueManager *queue, bool &waitingForKeyFrame, const uint8_t *data,
                          int32_t size, int32_t timeStamp, int32_t frameRate, int32_t frameType, int64_t extra64,
                          double arrivedAt);
