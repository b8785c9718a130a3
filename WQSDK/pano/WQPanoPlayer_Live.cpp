// The panorama player's live view: where it differs from the live player's
// workers it shares, and the fisheye circle sent with the pictures.
#include "WQSDK/pano/FisheyeCircle.h"
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Log.h"

#include <string>

namespace {
// A fisheye camera's relay tolerates, within one run of strikes, five
// markers of no meaning and ten lying data headers.
constexpr int kStrayMarkerLimit = 5;
constexpr int kBadHeaderLimit = 10;
// Pictures that come without a frame rate are paced as the cameras' usual one.
constexpr int32_t kFallbackFrameRate = 25;
} // namespace

void WQPanoPlayer::applyLiveParameters()
{
    core_->relayTimings.strayMarkerLimit = kStrayMarkerLimit;
    core_->relayTimings.badHeaderLimit = kBadHeaderLimit;
    core_->pacingFallbackRate = kFallbackFrameRate;
    // The fisheye cameras' types 50 and 51 put the frame time ahead of the picture.
    core_->frameTimeAhead = true;
    // An IMA-ADPCM block shorter than a whole one holds no sound worth playing.
    core_->wholeAdpcmBlocks = true;
}

void WQPanoPlayer::sendFisheyeCircle(int32_t width, int32_t height)
{
    // Sent with the first picture after a change of camera type or circle,
    // and whenever the picture size changes (a default circle depends on it).
    const bool changed = isPanoModeChange_.exchange(false);
    if (!changed && width == circleWidth_ && height == circleHeight_)
        return;
    if (changed && reverseToSetR_.exchange(false)) {
        // The picture was mirrored: so is the device's circle, once.
        nPanoX_ = width - nPanoX_.load();
        nPanoY_ = height - nPanoY_.load();
    }
    circleWidth_ = width;
    circleHeight_ = height;
    const FisheyeCircle device{nPanoX_.load(), nPanoY_.load(), nPanoRad_.load()};
    const FisheyeCircle c = fisheyeCircleFor(device, width, height);
    if (isFisheyeCircleGiven(device) && !isFisheyeCircleInside(device, width, height)
        && !(device == refusedCircle_)) {
        // Once for each bad circle: the next pictures of the stream bring the
        // same one again.
        refusedCircle_ = device;
        platform::log::warning("pano", "the device's fisheye circle (" + std::to_string(device.x) + ", "
                + std::to_string(device.y) + ") radius " + std::to_string(device.radius) + " lies outside its "
                + std::to_string(width) + " x " + std::to_string(height) + " picture; the default circle ("
                + std::to_string(c.x) + ", " + std::to_string(c.y) + ") radius " + std::to_string(c.radius)
                + " stands in");
    }
    InitFisheyeParam(nPanoType_.load(), c.x, c.y, c.radius);
}

QImage WQPanoPlayer::screenShot()
{
    return core_->currentPicture();
}

bool WQPanoPlayer::isShotcutEnable() const
{
    return core_->video->isRenderFresh.load();
}

LiveStreamReceiver::LinkState WQPanoPlayer::liveLinkState() const
{
    const auto receiver = core_->liveReceiver.lock();
    return receiver ? receiver->linkState() : LiveStreamReceiver::LinkState{};
}
