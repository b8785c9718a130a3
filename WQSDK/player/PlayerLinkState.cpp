// A worker's link state to the player view (see the header).
#include "WQSDK/player/PlayerLinkState.h"

#include "WQSDK/player/WQMediaPlayer.h"

std::function<void(int32_t state)> linkStateToView(std::weak_ptr<MediaPlayerCore> core,
                                                   std::function<bool()> stillCurrent)
{
    return [core = std::move(core), stillCurrent = std::move(stillCurrent)](int32_t state) {
        // The worker's function does not keep the core alive between reports; once the core is
        // gone a report is dropped.
        const auto c = core.lock();
        if (!c)
            return;
        platform::Dispatch::syncMain(
            [c, state] {
                // Tested on the main thread when the call runs, not when the worker queued it.
                if (c->view)
                    c->view->ConnStatChange(state);
            },
            c->mainCallBound, stillCurrent);
    };
}
