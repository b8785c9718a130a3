// The playback room's side of the screens' hand-offs
// (app/screenkit/Handoffs.h): the album browser.
#pragma once

#include "app/screenkit/Handoffs.h"

handoff::AlbumScreens *playbackHandoff();
