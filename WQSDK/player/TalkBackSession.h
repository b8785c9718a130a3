// The talk state a player keeps for talk-back: whether the user is talking,
// the talk number, the time of the last talk activity, and the queue of
// captured microphone blocks waiting to be sent with the lock that guards it.
// It is also what the microphone recorder delivers to: the live player's
// session reports user kind 0, the panorama player's kind 1, and a recorder
// delivers only to a user of its own kind.
//
// Owned by the player (std::shared_ptr; the talk worker and the recorder hold
// it). putAudioDataToQueue runs on the recorder's audio thread, the speak
// operations on the main thread, the talk worker takes blocks on its own
// thread under _speakCondition.
#pragma once

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PCMDataPlayer;
class WQMicRecorder;

// What the microphone recorder delivers to: a player's talk side.
class TalkAudioUser {
public:
    enum Kind : int32_t {
        LivePlayer = 0, // WQMediaPlayer
        PanoPlayer = 1, // WQPanoPlayer
    };
    virtual ~TalkAudioUser() = default;
    virtual int32_t talkUserKind() const = 0;
    // One captured block (PCM bytes, byte count, block number, audio type).
    virtual void putAudioDataToQueue(const uint8_t *data, int32_t size, int32_t id, int32_t type) = 0;
};

class TalkBackSession : public TalkAudioUser {
public:
    static constexpr int32_t kQueueSlots = 100; // pRecordAudioCodedManager

    explicit TalkBackSession(int32_t kind = LivePlayer);

    int32_t talkUserKind() const override { return kind_; }
    // Ignores a missing buffer or a count of 0 or less; else notes the time
    // and queues the block with the talk number as its time stamp. A block
    // put into a full queue is dropped.
    void putAudioDataToQueue(const uint8_t *data, int32_t size, int32_t id, int32_t type) override;

    // startSpeak's talk part: talk number + 1, time noted, the received
    // sound stopped, the recorder started; speaking only when a recorder
    // exists (and it started).
    void startSpeak(WQMicRecorder *recorder, PCMDataPlayer *soundPlayer);
    // stopSpeak's talk part: not speaking, recorder stopped, received sound
    // started again, time noted.
    void stopSpeak(WQMicRecorder *recorder, PCMDataPlayer *soundPlayer);

    // Drops every block waiting to be sent (a new or ended live view).
    void clearQueue();

    _tagAudioQueueManager *queue() const { return pRecordAudioCodedManager.get(); }
    QueueCondition &speakCondition() { return _speakCondition; }

    std::atomic<bool> isSpeaking{false};
    std::atomic<int32_t> nSpeakID{0};
    std::atomic<double> cfLastSpeakTime{0.0}; // platform::Clock seconds

private:
    const int32_t kind_;
    QueueCondition _speakCondition;
    AudioQueuePtr pRecordAudioCodedManager; // guarded by _speakCondition
};
