// The live player's picture pacing worker: takes decoded pictures from the
// picture queue at the stream's frame rate, draining faster when many wait
// and slower when few do, and hands each to the main queue as a task that owns
// a copy of the picture; the task draws it through the player's PictureSink
// if the player's video generation is still the worker's. Each picture goes
// with its own decoded size (the stream header's size only for a picture that
// carries none), and only when its bytes are exactly a picture of that size.
// It also shows the
// loading activity view while no picture comes and hides it when pictures
// flow, and asks the view for its one size nudge after a stream starts.
//
// Owned by the player (std::shared_ptr, held by the block that runs it);
// run() is the worker's body and runs on one global-queue thread. The
// counters may be read from any thread.
//
// Pacing, with the interval I = 1.01 / frame rate seconds:
// - before the first picture, wait (0.05 s steps) until two pictures wait;
// - when the last picture went out less than I ago (and less than 0.999 s
//   remain), sleep I - 0.2 I with 10 or more pictures waiting, I with 6 to 9,
//   I + 0.005 s with 5 or fewer; an I of 0.02 s or less sleeps 0.02 s;
// - when a paced picture's predecessor has not been drawn yet (the renderer
//   sets its `shown`), hold the next one back (0.005 s steps) until it has,
//   for at most 0.1 s and only while fewer than 10 pictures wait behind
//   it; after that it replaces the one not drawn. After a hold of 0.1 s,
//   pictures are not held until one is found drawn when the next is due.
//   The next picture is paced from the end of the hold;
// - with no picture, sleep I (0.01 s when I is not a positive finite time);
// - with no picture for 2.99 s, show the activity view again.
// Times are read from platform::Clock and every sleep goes through the
// Sleeper, so a test can run the worker on a manual clock. The generation's
// PictureLatency counts, for each picture the main thread takes, the time
// since its frame's bytes arrived, and at each take the pictures left waiting.
#pragma once

#include "WQSDK/player/PictureSink.h"
#include "WQSDK/player/VideoPipeline.h"
#include "WQSDK/player/ViewNudge.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class PicturePacingWorker {
public:
    // Sleeps about `seconds` (> 0); may return early when the worker's
    // generation moves on.
    using Sleeper = std::function<void(double seconds)>;

    static constexpr double kPrebufferSleep = 0.05;   // s, step while fewer than two pictures wait
    static constexpr double kActivityRepeat = 2.99;   // s without a picture before the activity view shows again
    static constexpr double kEmptySleep = 0.01;       // s, empty queue without a usable interval
    static constexpr double kShortestSleep = 0.02;    // s, the least a paced picture waits
    static constexpr double kLongestRemaining = 0.999; // s, from which on a picture is not paced
    static constexpr int32_t kDrainDepth = 10;         // pictures waiting from which the queue drains
    static constexpr double kHoldStep = 0.005;         // s, step while the last picture is not drawn
    static constexpr double kLongestHold = 0.1;        // s, the most a picture is held back for it

    struct Params {
        t_image_queue *pictures = nullptr;       // pImageManager
        QueueCondition *picturesLock = nullptr;  // _arrayYUVCondition
        std::shared_ptr<VideoGeneration> generation; // the player's video generation and flags
        int32_t startGeneration = 0;             // the generation this worker belongs to
        std::weak_ptr<PictureSink> sink;         // renderer and overlay; used on the main thread only
        std::shared_ptr<PictureHandOff> handOff; // the player's pool; empty: one of the worker's own
        Sleeper sleep;                           // empty: sleeps on the picture queue's condition
        // Pictures whose frame rate is 0 or less are paced as this rate;
        // 0: handed on unpaced.
        int32_t fallbackRate = 0;
        std::shared_ptr<void> keepAlive;         // the owner of the queue, held while the worker lives
    };

    explicit PicturePacingWorker(Params params);
    PicturePacingWorker(const PicturePacingWorker &) = delete;
    PicturePacingWorker &operator=(const PicturePacingWorker &) = delete;

    // The worker's body (playImage): returns when the generation moves on, or
    // at once when the queue or the generation is missing.
    void run();

    bool stillCurrent() const;

    // 1.01 / frameRate seconds; infinite for a rate of 0, negative for a
    // negative rate (either means: hand pictures on unpaced).
    static double intervalForRate(int32_t frameRate);
    // The sleep before handing on a picture that is paced, with `waiting`
    // pictures left in the queue.
    static double pacedSleep(double interval, int32_t waiting);
    // The sleep of a turn that found the queue empty.
    static double emptySleep(double interval);

    // Counters for the owner and for tests.
    uint64_t picturesTaken() const { return picturesTaken_.load(); }     // pictures taken from the queue
    uint64_t picturesHandedOn() const { return picturesHandedOn_.load(); } // published for the main thread
    uint64_t tasksPosted() const { return tasksPosted_.load(); }           // main-queue tasks posted to take one
    int32_t prebufferCount() const { return prebufferCount_.load(); }    // pictures waiting when prebuffering ended
    uint64_t picturesMismatched() const { return picturesMismatched_.load(); } // not W x H pictures: dropped
    uint64_t picturesHeld() const { return picturesHeld_.load(); } // held back until the last was drawn

private:
    int32_t waitingPictures() const;
    // Posts showAcitvityView when the activity view has not been shown or a
    // picture handed on for kActivityRepeat.
    void repeatActivityView(double &activityTime, bool &showing);
    void postActivityView(bool show);
    void handOn(PicturePtr picture);
    // Holds the next picture back while the last one handed on has not been
    // drawn (see the pacing above).
    void holdForView();
    void sleepOnQueue(double seconds);

    Params params_;
    ViewNudge nudge_; // after params_: built from it
    std::atomic<uint64_t> picturesTaken_{0};
    std::atomic<uint64_t> picturesHandedOn_{0};
    std::atomic<uint64_t> tasksPosted_{0};
    std::atomic<int32_t> prebufferCount_{0};
    std::atomic<uint64_t> picturesMismatched_{0};
    std::atomic<uint64_t> picturesHeld_{0};
    std::weak_ptr<HandedPicture> lastOut_; // the picture handed on last (worker thread)
    bool holding_ = true;                   // whether pictures are held for the view (worker thread)
};
