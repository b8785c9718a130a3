// The players' PCM feeding operation (playAudio): hands the decoded-audio
// queue's blocks, in order, to the shared sound output while sound is on.
// There is no pause after a block: the output's free buffers set the pace.
//
// The player adds one such operation to its own operation queue whenever it
// turns sound on (a new sound generation); the operation ends by itself at
// its next turn once the player stops playing or the sound generation moves
// on. Runs on an operation-queue thread; the params' pointers are the
// player's, kept alive through keepAlive.
#pragma once

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class PCMDataPlayer;

struct PcmFeedParams {
    _tagAudioQueueManager *pcm = nullptr; // pAudioPCMQueueManager: decoded PCM
    QueueCondition *pcmLock = nullptr;    // _audioPCMArrayCondition
    // The player's play flag (m_isPlaying) and sound generation (m_nPlayAudioID).
    std::shared_ptr<const std::atomic<bool>> playing;
    std::shared_ptr<const std::atomic<int32_t>> generation;
    int32_t startGeneration = 0;
    std::shared_ptr<PCMDataPlayer> soundPlayer; // the player's soundPlayer
    std::chrono::milliseconds idleWait{10};     // longest wait for a block when none is queued
    std::shared_ptr<void> keepAlive;            // the owner of the queue
};

// The operation's body; returns the number of blocks handed to the output.
uint64_t playAudio(const PcmFeedParams &params);
