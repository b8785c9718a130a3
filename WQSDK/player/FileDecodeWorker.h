// The decode worker of recording playback: waits for the first frame, makes
// the decoder for the frame queue's codec kind and size (a width of 1921
// stands for 1920 x 1080), then moves frames through the decoder into the
// picture queue with their frame rate, frame index and seek id, dropping
// frames of a superseded seek. A 1-byte frame becomes a 1-byte placeholder
// picture that only keeps time.
//
// Owned by the player (std::shared_ptr, held by the block that runs it);
// run() is the worker's body on one global-queue thread.
#pragma once

#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/VideoPipeline.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class FileDecodeWorker {
public:
    static constexpr int32_t kInputBufferBytes = 262144;
    static constexpr int32_t kOutputBufferBytes = 9437184;

    struct Params {
        VideoQueues queues;
        std::shared_ptr<VideoDecoderSlot> decoder;
        std::shared_ptr<VideoGeneration> generation;
        int32_t startGeneration = 0;
        std::shared_ptr<FilePlaybackPosition> position; // the current seek id
        std::chrono::milliseconds frameWait{10};        // one wait for a frame
        std::shared_ptr<void> keepAlive;
    };

    explicit FileDecodeWorker(Params params);
    void run();
    bool stillCurrent() const;

    uint64_t framesDropped() const { return dropped_.load(); }  // of a superseded seek
    uint64_t picturesQueued() const { return queued_.load(); }

private:
    bool waitForFrame();

    const Params params_;
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> queued_{0};
};
