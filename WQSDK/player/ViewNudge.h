// The one size nudge a player view gets after a live stream or a recording
// starts: the start sets the video generation's shouldResizeView, and the
// pacing worker calls afterPicture() after each paced picture. While the flag
// is set this queues, one at a time, a main-queue task that (if the worker's
// generation is still the player's) nudges the view's size and clears the
// flag, so the view's layout and the renderer's buffers are rebuilt once the
// first pictures come.
//
// Owned by one pacing worker; afterPicture() runs on that worker's thread,
// the nudge on the main thread.
#pragma once

#include "WQSDK/player/VideoPipeline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ViewNudge {
public:
    // nudge runs on the main thread (the PictureSink's nudgeViewSize, or the
    // view's own); it may be empty, and the flag is still cleared.
    ViewNudge(std::shared_ptr<VideoGeneration> generation, int32_t startGeneration, std::function<void()> nudge);

    void afterPicture();

private:
    std::shared_ptr<VideoGeneration> generation_;
    int32_t startGeneration_ = 0;
    std::function<void()> nudge_;
    std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false); // a task is queued
};
