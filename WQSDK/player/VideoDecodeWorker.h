// The live player's video decode worker: waits for the stream's first frame,
// makes the decoder for its codec and size, then moves frames from the frame
// queue through the decoder into the picture queue until the player's video
// generation moves on.
//
// Owned by the player (std::shared_ptr, held by the block that runs it);
// run() is the worker's body and runs on one global-queue thread. The
// counters may be read from any thread.
//
// It never polls: while the frame queue is empty it sleeps on the frame
// queue's condition, which the receiver broadcasts after every put and the
// player after every generation change; a single wait is bounded by
// frameWait so that even a missed broadcast costs at most that long.
//
// Each picture is queued with the size the decoder actually produced, never
// the size the stream login reply claimed; pictures the picture queue cannot
// hold (above 3 MiB of I420, so 2048 x 1536 and larger) are dropped.
#pragma once

#include "WQSDK/player/VideoPipeline.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class VideoDecodeWorker {
public:
    // Bytes of the worker's input buffer (one encoded frame). I420 pictures
    // are decoded straight into blocks of the picture queue's memory
    // (IMAGE_DATA_CAPACITY bytes each, the decoder's padded planes) and queued
    // as they lie; pictures of other layouts are copied out packed into a
    // buffer of the queue's. A picture above a slot is dropped. Each picture
    // keeps when its frame's bytes arrived.
    static constexpr int32_t kInputBufferBytes = 262144;
    static_assert(kInputBufferBytes >= FRAME_DATA_CAPACITY, "a whole frame slot fits");

    struct Params {
        VideoQueues queues;                           // the player's frame and picture queues
        std::shared_ptr<VideoDecoderSlot> decoder;    // the player's decoder slot
        std::shared_ptr<VideoGeneration> generation;  // the player's video generation
        int32_t startGeneration = 0;                  // the generation this worker belongs to
        std::chrono::milliseconds frameWait{100};     // longest single wait for a frame
        std::shared_ptr<void> keepAlive;              // the owner of the queues, held while the worker lives
    };

    explicit VideoDecodeWorker(Params params);
    VideoDecodeWorker(const VideoDecodeWorker &) = delete;
    VideoDecodeWorker &operator=(const VideoDecodeWorker &) = delete;

    // The worker's body (decodeImageData): returns when the generation moves
    // on, or at once when a queue or the decoder slot is missing or the first
    // frame's codec kind is none the decoder knows.
    void run();

    // True while the player's video generation is still this worker's.
    bool stillCurrent() const;

    // Counters for the owner and for tests.
    uint64_t framesTaken() const { return framesTaken_.load(); }       // frames taken from the frame queue
    uint64_t picturesQueued() const { return picturesQueued_.load(); } // pictures put into the picture queue
    uint64_t picturesRefused() const { return picturesRefused_.load(); } // decoded but refused: queue full or picture above a slot
    uint64_t decodeFailures() const { return decodeFailures_.load(); } // frames that gave an error result
    // True once the decoder for this run was made (and opened or not).
    bool decoderMade() const { return decoderMade_.load(); }

private:
    // Sleeps on the frame queue's condition until a frame waits or the
    // generation moves on; true when a frame waits and the worker is current.
    bool waitForFrame();

    const Params params_;
    std::atomic<uint64_t> framesTaken_{0};
    std::atomic<uint64_t> picturesQueued_{0};
    std::atomic<uint64_t> picturesRefused_{0};
    std::atomic<uint64_t> decodeFailures_{0};
    std::atomic<bool> decoderMade_{false};
};
