// The view's size nudge after a start (see the header).
#include "WQSDK/player/ViewNudge.h"

#include "platform/Dispatch.h"

ViewNudge::ViewNudge(std::shared_ptr<VideoGeneration> generation, int32_t startGeneration, std::function<void()> nudge)
    : generation_(std::move(generation)), startGeneration_(startGeneration), nudge_(std::move(nudge))
{
}

void ViewNudge::afterPicture()
{
    if (!generation_ || !generation_->shouldResizeView.load())
        return;
    // One nudge in flight at a time; the flag is cleared when it has run.
    if (pending_->exchange(true))
        return;
    platform::Dispatch::mainAsync([pending = pending_, generation = generation_, g = startGeneration_, nudge = nudge_] {
        if (generation->m_nPlayVideoID.load() == g && generation->shouldResizeView.load()) {
            if (nudge)
                nudge();
            generation->shouldResizeView = false;
        }
        pending->store(false);
    });
}
