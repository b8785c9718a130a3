// Steering pan-tilt cameras: the control loop that sends a move command
// every 0.3 s while an arrow of the pad is held.
#include "app/live/PlayViewController.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Dispatch.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <thread>

using platform::Dispatch;
using namespace std::chrono_literals;

void PlayViewController::startPtzCtrlThread()
{
    if (!_loginParam || !_loginParam->bPTZ_PRI)
        return;
    const int generation = ptz_->threadID.fetch_add(1) + 1;
    ptzCtrlThreadFucn(generation);
}

void PlayViewController::ptzCtrlThreadFucn(int generation)
{
    // The loop holds the shared state, never the screen; its commands go
    // to the main queue, where the screen may already be gone.
    QPointer<PlayViewController> self(this);
    Dispatch::globalAsync([state = ptz_, generation, wait = loopWait_, self] {
        const auto pause = [&wait](std::chrono::milliseconds d) {
            if (wait)
                wait(d);
            else
                std::this_thread::sleep_for(d);
        };
        while (state->threadID.load() == generation) {
            const bool left = state->left, right = state->right, up = state->up, down = state->down;
            if (left && right) {
                pause(50ms);
            } else if (!left && !right && !up && !down) {
                pause(300ms);
            } else if (up && down) {
                pause(50ms);
            } else {
                Dispatch::mainAsync([self, left, right, up, down] {
                    if (self)
                        self->sendPtzCommand(left, right, up, down, 0);
                });
                pause(300ms);
            }
        }
    });
}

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

int PlayViewController::getStep(QPointF translation) const
{
    const double larger = std::max(std::abs(translation.x()), std::abs(translation.y()));
    return larger > fStepDistance ? int(larger / fStepDistance) : 0;
}

void PlayViewController::handlePan(PanState state, QPointF translation)
{
    if (!_loginParam || !_loginParam->bPTZ_PRI)
        return;
    if (ptz_->left || ptz_->right || ptz_->up || ptz_->down)
        return; // the pad steers
    switch (state) {
    case PanState::Began:
        if (isLandscape()) {
            nToolViewShowTickCount = kTicksAfterTap;
            if (isAudioRecording_)
                return;
            topView_->hide();
            if (!bottomView_->isHidden())
                hideLandscapeBars();
        }
        direction = 0;
        break;
    case PanState::Changed:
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
