// How a receive worker's link state (4097 "connecting") reaches the player
// view's ConnStatChange: on the main thread, with the worker waiting until it
// has run. The wait is bounded by the core's mainCallBound and given up as
// soon as the worker's generation has ended, so a stop that holds the main
// thread cannot deadlock with the worker. Used by the live relay link and by
// recording playback.
//
// The function it returns is called on the worker's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct MediaPlayerCore;

std::function<void(int32_t state)> linkStateToView(std::weak_ptr<MediaPlayerCore> core,
                                                   std::function<bool()> stillCurrent);
