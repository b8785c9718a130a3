// The pacing worker of recording playback: takes decoded pictures from the
// picture queue, skips those of a superseded seek, reports the playing
// position as a percentage of the file's frames whenever it changes, hands
// each picture on at the file's own frame rate (keeping the rate by carrying
// a late picture's lateness into the next wait) and asks for the activity
// view after 2.99 s without pictures. A 1-byte picture only keeps time.
// After the first paced picture of a start it nudges the view's size once.
//
// Owned by the player (std::shared_ptr, held by the block that runs it);
// run() is the worker's body on one global-queue thread. The callbacks run on
// that thread: the player turns them into main-queue tasks (the progress
// task calls the PlaybackDelegate there, the picture task owns its copy).
#pragma once

#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/QueueCondition.h"
#include "WQSDK/player/VideoPipeline.h"
#include "WQSDK/player/ViewNudge.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FilePacingWorker {
public:
    static constexpr int32_t kPictureBufferBytes = 9437184;
    static constexpr double kActivityRepeat = 2.99; // s without a picture before the activity view shows
    static constexpr double kEmptySleep = 0.01;     // s, one turn on an empty queue

    struct Params {
        t_image_queue *pictures = nullptr;          // pImageManager
        QueueCondition *picturesLock = nullptr;     // _arrayYUVCondition
        std::shared_ptr<VideoGeneration> generation; // m_nPlayVideoID, m_isPauseRender, flags
        int32_t startGeneration = 0;
        std::shared_ptr<FilePlaybackPosition> position; // seek id and frame count
        // The shown percentage changed, at a picture of this seek id.
        std::function<void(int32_t percent, int32_t seekId)> progress;
        std::function<void(std::vector<uint8_t> picture, int32_t W, int32_t H)> picture; // draw this
        // A picture that came with its own time (seconds since 1970) is shown next.
        std::function<void(int64_t seconds)> recordedTime;
        std::function<void()> showActivity;          // no pictures for a while
        std::function<void()> nudgeView;             // the view's size nudge; run on the main thread
        std::function<void(double seconds)> sleep;   // empty: std::this_thread::sleep_for
        std::shared_ptr<void> keepAlive;             // the owner of the queue
    };

    explicit FilePacingWorker(Params params);
    void run();
    bool stillCurrent() const;

    uint64_t picturesShown() const { return shown_.load(); }   // handed on to be drawn
    uint64_t picturesSkipped() const { return skipped_.load(); } // of a superseded seek
    uint64_t pacedWaits() const { return paced_.load(); }       // waits that kept the frame rate

private:
    void sleepFor(double seconds);

    Params params_;
    ViewNudge nudge_; // after params_: built from it
    std::atomic<uint64_t> shown_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> paced_{0};
};
