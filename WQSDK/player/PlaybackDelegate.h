// The receiver of a recording's playing position: the playback screen
// implements it and sets itself as the player's playback delegate. Called on
// the main thread whenever the shown percentage changes; timeIndexID is the
// seek id current when the call runs, so a report of a position the screen
// has already left can be ignored. The player also tells it when it gives a
// recording up as unreachable.
#pragma once

#include <QPointer>

#include <functional>

class PlaybackDelegate {
public:
    virtual ~PlaybackDelegate() = default;
    virtual void onProgressChange(int progress, int timeIndexID) = 0;
    // No connection could open the recording for a while (the peer refuses,
    // does not answer or cannot be reached): the player has stopped trying
    // and its activity view, but not its playback. Main thread.
    virtual void onPlaybackUnreachable() {}
};

// What a player view does when its recording is given up as unreachable
// (main thread): its spinner goes, and its delegate hears it.
template <typename PlayerView> std::function<void()> unreachableToDelegate(PlayerView *player)
{
    return [view = QPointer<PlayerView>(player)] {
        if (!view)
            return;
        view->hideAcitvityView();
        if (view->playbackDelegate)
            view->playbackDelegate->onPlaybackUnreachable();
    };
}
