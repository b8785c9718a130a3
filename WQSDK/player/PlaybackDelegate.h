// The receiver of a recording's playing position: the playback screen
// implements it and sets itself as the player's playback delegate. Called on
// the main thread whenever the shown percentage changes; timeIndexID is the
// seek id current when the call runs, so a report of a position the screen
// has already left can be ignored.
#pragma once

class PlaybackDelegate {
public:
    virtual ~PlaybackDelegate() = default;
    virtual void onProgressChange(int progress, int timeIndexID) = 0;
};
