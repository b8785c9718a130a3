// The player view's overlay operations (forwarded to its PlayerOverlay), its
// drawing requests and the link-state handler. Main thread.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/YUVRenderer.h"

// Carries the view's overlay and drawing calls to overlay_ and renderer_, so both must exist
// before these are called. No state is kept here; only the picture and link-state handlers first
// look at whether the view is playing.
void WQMediaPlayer::showAcitvityView()
{
    overlay_->showAcitvityView();
}

void WQMediaPlayer::hideAcitvityView()
{
    overlay_->hideAcitvityView();
    // Has an empty body in the header, so only the overlay call above has an effect.
    hidePlayFace();
}

void WQMediaPlayer::onHide()
{
    overlay_->onHide();
}

void WQMediaPlayer::onShow()
{
    overlay_->onShow();
}

void WQMediaPlayer::playViewResize()
{
    overlay_->playViewResize();
}

void WQMediaPlayer::ImageViewRefesh(std::shared_ptr<const NSYUVData> picture)
{
    // A picture that arrives once playing has ended is dropped, so it cannot be drawn over a view
    // that StopPlayBack has cleared.
    if (isPlaying())
        renderer_->render(std::move(picture));
}

bool WQMediaPlayer::scale(double gestureScale)
{
    return renderer_->scale(gestureScale);
}

void WQMediaPlayer::updateRender()
{
    renderer_->updateRender();
}

void WQMediaPlayer::freshRender()
{
    renderer_->freshRender();
}

void WQMediaPlayer::showCtrlPanel()
{
    overlay_->showCtrlPanel();
}

void WQMediaPlayer::delayShowCtrlPanel()
{
    overlay_->delayShowCtrlPanel();
}

void WQMediaPlayer::hideCtrlPanel()
{
    overlay_->hideCtrlPanel();
}

void WQMediaPlayer::resizeCtrlPanel()
{
    overlay_->resizeCtrlPanel();
}

void WQMediaPlayer::onStopClick()
{
    StopPlay();
}

// The title is discarded; only the message reaches the overlay.
void WQMediaPlayer::showAlertTitel(const QString &, const QString &message)
{
    overlay_->showAlertTitel(message);
}

void WQMediaPlayer::ConnStatChange(int32_t state)
{
    // Connecting (4097) returns here; only a lost link (4102) goes on.
    if (state != kLinkStateLost)
        return;
    if (isPlaying())
        restartImageGetter();
    else
        StopPlay();
}
