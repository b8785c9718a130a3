// A player's talk state; see TalkBackSession.h.
#include "WQSDK/player/TalkBackSession.h"

#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "platform/Clock.h"

#include <mutex>

// Captured microphone blocks are queued under _speakCondition, and the talk state is switched
// around them. startSpeak raises nSpeakID before it starts the recorder, so blocks captured in a
// new talk are stamped with the new number. The received sound is stopped before recording begins
// and started again after recording has been stopped.
TalkBackSession::TalkBackSession(int32_t kind) : kind_(kind), pRecordAudioCodedManager(InitAudioQueue(kQueueSlots)) {}

void TalkBackSession::putAudioDataToQueue(const uint8_t *data, int32_t size, int32_t /*id*/, int32_t type)
{
    if (!data || size <= 0)
        return;
    cfLastSpeakTime.store(platform::Clock::now());
    {
        std::lock_guard<QueueCondition> lock(_speakCondition);
        PutAudioToQueue(pRecordAudioCodedManager.get(), data, size, nSpeakID.load(), type);
    }
    _speakCondition.broadcast();
}

void TalkBackSession::clearQueue()
{
    std::lock_guard<QueueCondition> lock(_speakCondition);
    ResetAudioQueueManager(pRecordAudioCodedManager.get());
}

void TalkBackSession::startSpeak(WQMicRecorder *recorder, PCMDataPlayer *soundPlayer)
{
    nSpeakID.fetch_add(1);
    cfLastSpeakTime.store(platform::Clock::now());
    if (soundPlayer)
        soundPlayer->stopSound();
    if (recorder) {
        recorder->StartRecord();
        // The state is read back from the recorder, so a start that left it not running does not
        // count as speaking. Without a recorder the flag keeps its earlier value.
        isSpeaking.store(recorder->IsRunning());
    }
}

void TalkBackSession::stopSpeak(WQMicRecorder *recorder, PCMDataPlayer *soundPlayer)
{
    isSpeaking.store(false);
    if (recorder)
        recorder->StopRecord();
    if (soundPlayer)
        soundPlayer->playSound();
    cfLastSpeakTime.store(platform::Clock::now());
}
