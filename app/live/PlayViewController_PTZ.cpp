// Steering pan-tilt cameras: the pad's loop (a move command every 0.3 s
// while an arrow is held), swipes over the picture and the pinch.
#include "app/live/PlayViewController.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include <algorithm>
#include <cmath>


// Turns the pad's arrows and swipes over the picture into move commands. The pad sends while an
// arrow is held; a swipe fixes its direction on the way and sends one command, sized by its
// length, when it ends. Both go through sendPtzCommand, and a held arrow makes swipes be ignored.
void PlayViewController::startPtzCtrlThread()
{
    ptzPad_->startLoop();
}

// The fields record the request even when the device lacks bPTZ_PRI; only the sending depends on
// it.
void PlayViewController::sendPtzCommand(bool left, bool right, bool up, bool down, int step)
{
    isPTZLeft = left;
    isPTZRight = right;
    isPTZUP = up;
    isPTZDown = down;
    nStep = step;
    if (_loginParam && _loginParam->bPTZ_PRI)
        mediaPlayer_->SetPTZActionLeft(left, right, up, down, step);
}

// The longer axis wins, and a tie counts as vertical: (30, -30) can only give kPanUp.
long PlayViewController::determineCameraDirectionIfNeeded(QPointF translation)
{
    nStep = 0;
    const double x = std::abs(translation.x()), y = std::abs(translation.y());
    if (x > y) {
        if (x <= kPanThreshold)
            return 0;
        return translation.x() > 0 ? kPanRight : kPanLeft;
    }
    if (y <= kPanThreshold)
        return 0;
    return translation.y() > 0 ? kPanDown : kPanUp;
}

// Whole multiples of fStepDistance, rounded down. If it were 40, a swipe of 100 would give 2 and
// one of exactly 40 would give 0.
int PlayViewController::getStep(QPointF translation) const
{
    const double larger = std::max(std::abs(translation.x()), std::abs(translation.y()));
    return larger > fStepDistance ? int(larger / fStepDistance) : 0;
}

void PlayViewController::handlePan(PanState state, QPointF translation)
{
    if (!_loginParam || !_loginParam->bPTZ_PRI)
        return;
    if (ptzPad_->anyHeld())
        return; // the pad steers
    switch (state) {
    case PanState::Began:
        if (isLandscape()) {
            nToolViewShowTickCount = kTicksAfterTap;
            if (talk_->isAudioRecording())
                return;
            topView_->hide();
            if (!bottomView_->isHidden())
                hideLandscapeBars();
        }
        direction = 0;
        break;
    case PanState::Changed:
        // Once found, the direction holds until the next swipe begins, even if the finger curves
        // away.
        if (direction == 0)
            direction = determineCameraDirectionIfNeeded(translation);
        break;
    case PanState::Ended: {
        nStep = getStep(translation);
        if (direction == 0)
            return;
        sendPtzCommand(direction == kPanLeft, direction == kPanRight, direction == kPanUp, direction == kPanDown, nStep);
        break;
    }
    }
}

void PlayViewController::handlePinch(double scale)
{
    mediaPlayer_->scale(scale);
}
