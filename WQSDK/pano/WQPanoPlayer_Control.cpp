// The panorama player's control requests, sound switch and talk-back: the
// live player's control channel, sound feeder and talk session on the shared
// core.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/WQMicRecorder.h"

void WQPanoPlayer::SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step)
{
    core_->control->SetPTZActionLeft(left, right, up, down, step);
}

void WQPanoPlayer::callPTZXLocationID(int32_t preset, const LoginHandle *)
{
    core_->control->callPTZXLocationID(preset);
}

int32_t WQPanoPlayer::setPTZXLocationID(int32_t preset, const std::shared_ptr<const LoginHandle> &handle)
{
    return WQMediaPlayer::setPTZXLocationID(preset, handle);
}

void WQPanoPlayer::SetImageOrientation(int32_t value)
{
    reverseToSetR_ = true;
    isPanoModeChange_ = true;
    core_->control->SetImageOrientation(value);
}

void WQPanoPlayer::SetAudioParam(bool on)
{
    core_->setSoundWanted(on);
    on ? startAudio() : closeAudio();
}

void WQPanoPlayer::closeAudio()
{
    core_->m_nPlayAudioID.fetch_add(1);
    if (soundPlayer_)
        soundPlayer_->stopSound();
}

void WQPanoPlayer::startSpeak()
{
    // The feeder ends with the output: the microphone must not hear the
    // camera's own sound and carry it back.
    core_->m_nPlayAudioID.fetch_add(1);
    core_->talk->startSpeak(aqRecorder_.get(), soundPlayer_.get());
}

void WQPanoPlayer::stopSpeak()
{
    core_->talk->stopSpeak(aqRecorder_.get(), soundPlayer_.get());
    startAudio();
}

bool WQPanoPlayer::isSpeaking() const
{
    return aqRecorder_ && aqRecorder_->IsRunning();
}
