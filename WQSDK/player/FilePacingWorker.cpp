// Recording playback pacing worker (see the header).
#include "WQSDK/player/FilePacingWorker.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
// Takes decoded pictures from the queue one at a time and hands them to the callbacks at the
// file's frame rate, sleeping between them for what the pacer says is left of each interval. Times
// come from a steady clock, so changes to the system time do not disturb the pacing. The queue
// lock covers only the copy into a local buffer; callbacks and sleeps run without it, so the
// decode worker can refill the queue meanwhile.
double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

FilePacingWorker::FilePacingWorker(Params params)
    : params_(std::move(params)), nudge_(params_.generation, params_.startGeneration, params_.nudgeView)
{
}

bool FilePacingWorker::stillCurrent() const
{
    return params_.generation && params_.generation->m_nPlayVideoID.load() == params_.startGeneration;
}

void FilePacingWorker::sleepFor(double seconds)
{
    if (seconds <= 0)
        return;
    if (params_.sleep)
        params_.sleep(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void FilePacingWorker::run()
{
    if (params_.pictures == nullptr || params_.picturesLock == nullptr || !params_.generation || !params_.position)
        return;
    std::vector<uint8_t> buffer(kPictureBufferBytes);
    // Percentages lie in 0..100, so starting lastPercent at -1 makes the first one count as a
    // change, even 0.
    int32_t lastRate = -1;
    double interval = 0;
    int32_t lastPercent = -1;
    double lastPicture = nowSeconds();
    double previousStep = lastPicture;
    fileplayback::FilePacer pacer;

    while (stillCurrent()) {
        int32_t triple[3] = {0, 0, 0}; // frame rate, frame index, seek id
        int64_t recordedTime = 0;
        ImageSize size;
        int32_t got;
        {
            std::lock_guard<QueueCondition> lock(*params_.picturesLock);
            got = GetFileImageFromQueueEx(params_.pictures, buffer.data(), triple, &recordedTime, &size);
        }
        if (got < 0) {
            pacer.reset();
            if (nowSeconds() - lastPicture >= kActivityRepeat && stillCurrent()) {
                if (params_.showActivity)
                    params_.showActivity();
                // Restarting the clock makes the request repeat every 2.99 s for as long as the
                // queue stays empty.
                lastPicture = nowSeconds();
            }
            sleepFor(kEmptySleep);
            continue;
        }
        const int32_t rate = triple[0], index = triple[1], seekId = triple[2];
        // Superseded pictures are passed over without a sleep, so a backlog from before a seek
        // drains at once.
        if (params_.position->isStale(seekId)) {
            ++skipped_;
            continue;
        }
        if (rate != lastRate) {
            lastRate = rate;
            interval = fileplayback::pacingInterval(rate);
        }
        // While rendering is paused, pictures are still taken and paced but not reported or drawn.
        // lastPercent stays as it was, so a position that moved during the pause is reported with
        // the first picture after it.
        if (!params_.generation->m_isPauseRender.load()) {
            const int32_t percent = fileplayback::progressPercent(index, params_.position->frameTotalCount.load());
            if (percent != lastPercent) {
                lastPercent = percent;
                if (params_.progress)
                    params_.progress(percent, seekId);
            }
            if (got > 1 && recordedTime > 0 && params_.recordedTime && stillCurrent())
                params_.recordedTime(recordedTime);
            if (got > 1 && params_.picture) {
                int32_t w = size.width, h = size.height;
                fileplayback::normalisePictureSize(w, h);
                // The callback gets its own copy because the next turn overwrites the buffer.
                params_.picture(std::vector<uint8_t>(buffer.begin(), buffer.begin() + got), w, h);
                ++shown_;
            }
        }
        // Frame rates outside 1..50 are shown as fast as they come.
        if (interval > 0) {
            const double before = nowSeconds();
            // The elapsed time runs from the end of the last sleep, so it covers the work and not
            // the sleep. At 25 frames/s the interval is 0.04 s; after 0.01 s of work the wait is
            // 0.03 s.
            const double wait = pacer.step(interval, before - previousStep);
            if (wait > 0)
                ++paced_;
            sleepFor(wait);
            lastPicture = before;
            previousStep = nowSeconds();
        } else {
            lastPicture = previousStep = nowSeconds();
        }
        nudge_.afterPicture();
        // A stop clears the flag after moving the generation on; one that
        // came between the check and the store is seen by the second check.
        if (stillCurrent()) {
            params_.generation->m_isScreenShotEnable = true;
            if (!stillCurrent())
                params_.generation->m_isScreenShotEnable = false;
        }
    }
}
