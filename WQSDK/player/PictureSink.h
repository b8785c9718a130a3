// Where the picture pacing worker's output goes: the renderer draws each
// picture, the overlay shows and hides the loading activity view, and the
// player view nudges its size once after a stream starts so that the renderer
// rebuilds its buffers for the view.
//
// Implemented by the player view (its renderer and overlay). Every call comes
// on the main thread, from tasks the pacing worker posted to the main queue,
// and only while the worker's video generation is still the player's. The
// worker holds its sink weakly: a sink that is gone is simply not called.
#pragma once

#include "WQSDK/player/PictureHandOff.h"

#include <cstdint>

class PictureSink {
public:
    virtual ~PictureSink() = default;

    // One I420 picture (its own I420 size, picture->size bytes), packed or
    // lent (read through plane() and stride(), or packed()). The sink may
    // keep it, and write into a packed one, until it lets go of it; the
    // buffer then goes back to the player's hand-off pool, a lent picture's
    // block to the decoder's memory.
    virtual void renderPicture(PicturePtr picture) = 0;
    // The loading activity view: shown while no picture comes, hidden when
    // pictures flow.
    virtual void showAcitvityView() = 0;
    virtual void hideAcitvityView() = 0;
    // Whether the activity view shows (a recording's picture hides it only then).
    virtual bool isActivityShown() const { return true; }
    // Grows the view's frame by half a point each way from its own origin and
    // marks it for redisplay, so that its layout (and the renderer's buffers)
    // is rebuilt once the first pictures of a stream arrive.
    virtual void nudgeViewSize() = 0;
};
