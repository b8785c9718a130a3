// What the live player shares with its video workers (the decode worker and
// the picture pacing worker): the video generation and the flags the workers
// poll, the frame and picture queues with their locks, and the slot of the
// current video decoder with its lock.
//
// Owned by the player: it holds the VideoGeneration and the decoder slot by
// std::shared_ptr and the queues for as long as any worker may run (a worker
// keeps its Params' keepAlive, which the player points at whatever owns the
// queues). The generation and the flags are written by the player on the main
// thread and read by the workers without a lock; a change takes effect at a
// worker's next turn. After moving the generation on, the player broadcasts
// the frame and picture locks so that a waiting worker notices at once.
#pragma once

#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/PictureLatency.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The player's video generation and the picture flags its workers poll.
struct VideoGeneration {
    std::atomic<int32_t> m_nPlayVideoID{0};     // video generation; only grows
    std::atomic<bool> m_isPauseRender{false};   // take pictures but draw none
    std::atomic<bool> shouldResizeView{false};  // nudge the view's size once, on the main thread
    std::atomic<bool> m_isScreenShotEnable{false}; // a picture is available for a snapshot
    std::atomic<bool> isRenderFresh{false};     // a picture was drawn since the start (main thread writes)
    std::atomic<uint64_t> picturesDecoded{0};   // pictures the decode workers got from the decoder, for the
                                                // owner and benchmarks; only grows
    PictureLatency latency; // frame arrival to the main thread's take, and pictures waiting
};

// The current video decoder. The decode worker makes, uses and releases it
// under `lock` (the player's _decodeCondition); the snapshot reads the
// decoder's last picture under the same lock.
struct VideoDecoderSlot {
    QueueCondition lock;                         // _decodeCondition
    std::unique_ptr<FFMPEGDecoder> videoDecoder; // guarded by lock; null between runs
    uint64_t decoderRun = 0; // guarded by lock; grows with every decoder made, so that a run
                             // tells its own decoder from a newer one at a reused address
};

// The player's queues as the video workers see them; none is owned here.
struct VideoQueues {
    _tagQueueManager *frames = nullptr;  // pQueueManager: received frames
    QueueCondition *framesLock = nullptr; // _arrayCondition
    t_image_queue *pictures = nullptr;   // pImageManager: decoded pictures
    QueueCondition *picturesLock = nullptr; // _arrayYUVCondition
};
