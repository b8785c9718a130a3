// The live player's picture pacing worker; see PicturePacingWorker.h.
#include "WQSDK/player/PicturePacingWorker.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

using platform::Clock;
using platform::Dispatch;

PicturePacingWorker::PicturePacingWorker(Params params)
    : params_(std::move(params)),
      nudge_(params_.generation, params_.startGeneration, [sink = params_.sink] {
          if (const auto s = sink.lock())
              s->nudgeViewSize();
      })
{
    if (!params_.sleep)
        params_.sleep = [this](double seconds) { sleepOnQueue(seconds); };
    // Its buffers change hands with the picture queue's slot buffers: same size.
    if (!params_.handOff || params_.handOff->bufferBytes() != size_t(IMAGE_DATA_CAPACITY))
        params_.handOff = PictureHandOff::create(size_t(IMAGE_DATA_CAPACITY));
}

bool PicturePacingWorker::stillCurrent() const
{
    const VideoGeneration *g = params_.generation.get();
    return g && g->m_nPlayVideoID.load() == params_.startGeneration;
}

double PicturePacingWorker::intervalForRate(int32_t frameRate)
{
    if (frameRate == 0)
        return std::numeric_limits<double>::infinity();
    return 1.01 / double(frameRate);
}

double PicturePacingWorker::pacedSleep(double interval, int32_t waiting)
{
    if (!(interval > kShortestSleep))
        return kShortestSleep;
    double adjustment = -0.005; // few waiting: a little slower, so the queue refills
    if (waiting >= kDrainDepth)
        adjustment = 0.2 * interval; // many waiting: drain to keep latency low
    else if (waiting >= 6)
        adjustment = 0;
    return interval - adjustment;
}

double PicturePacingWorker::emptySleep(double interval)
{
    // An interval of 0 (no rate seen yet, or a stream whose rate is 0) would
    // make the empty queue a busy loop: wait the short step instead.
    return std::isfinite(interval) && interval > 0 ? interval : kEmptySleep;
}

void PicturePacingWorker::sleepOnQueue(double seconds)
{
    // Sleeping on the picture queue's condition rather than a plain sleep
    // lets the player's broadcast after a generation change end it at once.
    const auto bound = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    std::unique_lock<QueueCondition> held(*params_.picturesLock);
    params_.picturesLock->waitFor(held, bound, [this] { return !stillCurrent(); });
}

int32_t PicturePacingWorker::waitingPictures() const
{
    std::lock_guard<QueueCondition> held(*params_.picturesLock);
    return GetImageQueueCount(params_.pictures);
}

void PicturePacingWorker::postActivityView(bool show)
{
    Dispatch::mainAsync([generation = params_.generation, g = params_.startGeneration, sink = params_.sink, show] {
        if (generation->m_nPlayVideoID.load() != g)
            return;
        if (const auto s = sink.lock())
            show ? s->showAcitvityView() : s->hideAcitvityView();
    });
}

void PicturePacingWorker::repeatActivityView(double &activityTime, bool &showing)
{
    const double now = Clock::now();
    if (now - activityTime < kActivityRepeat)
        return;
    if (stillCurrent()) {
        postActivityView(true);
        showing = true;
    }
    activityTime = now;
}

void PicturePacingWorker::handOn(PicturePtr picture)
{
    ++picturesHandedOn_;
    lastOut_ = picture;
    if (!params_.handOff->publish(std::move(picture)))
        return; // the task already posted takes this newer picture instead
    ++tasksPosted_;
    Dispatch::mainAsync([handOff = params_.handOff, generation = params_.generation, sink = params_.sink] {
        PicturePtr p = handOff->take();
        if (!p || generation->m_nPlayVideoID.load() != p->generation)
            return;
        if (p->arrivedAt > 0)
            generation->latency.addLatency(Clock::now() - p->arrivedAt);
        generation->isRenderFresh = true;
        if (const auto s = sink.lock())
            s->renderPicture(std::move(p));
    });
}

void PicturePacingWorker::holdForView()
{
    // A main thread a composition or two behind (a GL window's first
    // compositions, on a machine whose cores the decoders' key frames fill)
    // would otherwise see the picture it has not drawn replaced, and the
    // stream skip. Held pictures wait in the picture queue, so the hold
    // delays the stream by no more than the queue holds in its steady state:
    // from the drain depth on, or after the longest hold, the newest picture
    // replaces the one not drawn. After a hold that lasted its longest the
    // view is taken as not drawing (hidden, say): pictures go on unheld until
    // one is found drawn when the next is due.
    const auto undrawn = [this] {
        const PicturePtr last = lastOut_.lock();
        return last && !last->shown.load();
    };
    if (!undrawn()) {
        holding_ = true;
        return;
    }
    if (!holding_)
        return;
    const double start = Clock::now();
    bool held = false;
    while (undrawn() && stillCurrent() && waitingPictures() < kDrainDepth) {
        if (Clock::now() - start >= kLongestHold) {
            holding_ = false; // the view is not drawing
            break;
        }
        held = true;
        params_.sleep(kHoldStep);
    }
    if (held)
        ++picturesHeld_;
}

void PicturePacingWorker::run()
{
    if (!params_.generation || !params_.pictures || !params_.picturesLock)
        return;
    VideoGeneration &gen = *params_.generation;

    PicturePtr buffer; // the hand-off buffer the next picture is taken into (or that holds it lent)
    int32_t W, H; // the stream's size from the queue header, for pictures that carry none
    {
        std::lock_guard<QueueCondition> held(*params_.picturesLock);
        W = params_.pictures->nWidth;
        H = params_.pictures->nHeight;
    }
    int32_t lastRate = 0;
    bool rateSeen = false; // a first picture of rate 0 still sets the interval
    double interval = 0;
    double lastHanded = Clock::now();
    double activityTime = lastHanded;
    bool showing = true;
    int32_t prebuffer = 0;
    if (stillCurrent())
        postActivityView(true);

    while (stillCurrent()) {
        if (prebuffer < 2) {
            const int32_t n = waitingPictures();
            if (n < 2) {
                params_.sleep(kPrebufferSleep);
                repeatActivityView(activityTime, showing);
                continue;
            }
            prebuffer = n; // prebuffering ends for good
            prebufferCount_ = n;
        }

        if (!buffer && !(buffer = params_.handOff->acquire())) {
            // Every buffer is out (a worker of an ended generation still holds
            // one): the picture stays queued until one comes back.
            params_.sleep(emptySleep(interval));
            continue;
        }
        int32_t triple[3] = {0, 0, 0}; // frame rate, time stamp, extra value
        int64_t frameTime = 0;
        double arrivedAt = 0;
        ImageSize own;
        int32_t len;
        int32_t left = 0;
        {
            std::lock_guard<QueueCondition> held(*params_.picturesLock);
            // The slot's buffer and ours change hands, or a lent picture moves
            // into ours: the picture is not copied.
            len = TakeImageFromQueue(params_.pictures, &buffer->buffer(), triple, &own, &frameTime, &arrivedAt,
                                     &buffer->lent);
            left = GetImageQueueCount(params_.pictures);
        }
        if (len <= 0) {
            params_.sleep(emptySleep(interval));
            repeatActivityView(activityTime, showing);
            continue;
        }
        ++picturesTaken_;
        gen.latency.addWaiting(left);

        if (!rateSeen || triple[0] != lastRate) {
            rateSeen = true;
            lastRate = triple[0];
            interval = intervalForRate(lastRate > 0 || params_.fallbackRate <= 0 ? lastRate : params_.fallbackRate);
            std::lock_guard<QueueCondition> held(*params_.picturesLock);
            W = params_.pictures->nWidth;
            H = params_.pictures->nHeight;
        }

        // The picture's own decoded size when it carries one: the stream
        // login reply's size may differ from what the decoder produced. The
        // renderer sizes its buffer work by W x H, so a picture whose bytes
        // are not exactly a W x H picture is never handed on.
        const bool sized = own.width > 0 && own.height > 0;
        const int32_t w = sized ? own.width : W;
        const int32_t h = sized ? own.height : H;
        const bool consistent = w > 0 && h > 0 && I420PictureBytes(w, h) == len;
        if (!consistent)
            ++picturesMismatched_;

        const double remaining = interval - (Clock::now() - lastHanded);
        if (remaining > 0 && remaining < kLongestRemaining)
            params_.sleep(pacedSleep(interval, waitingPictures())); // the whole interval, not the remainder
        // Unpaced pictures keep no schedule a hold could keep.
        if (consistent && !gen.m_isPauseRender.load() && interval > 0 && interval < kLongestRemaining)
            holdForView();
        lastHanded = activityTime = Clock::now();

        if (consistent && !gen.m_isPauseRender.load()) {
            buffer->size = len;
            buffer->W = w;
            buffer->H = h;
            buffer->timeStamp = triple[1];
            buffer->frameTime = frameTime;
            buffer->arrivedAt = arrivedAt;
            buffer->generation = params_.startGeneration;
            handOn(std::move(buffer));
            if (showing && stillCurrent()) {
                showing = false;
                postActivityView(false);
            }
        }
        nudge_.afterPicture();
        // A stop clears the flag after moving the generation on; one that
        // came between the check and the store is seen by the second check.
        if (stillCurrent()) {
            gen.m_isScreenShotEnable = true;
            if (!stillCurrent())
                gen.m_isScreenShotEnable = false;
        }
    }
}
