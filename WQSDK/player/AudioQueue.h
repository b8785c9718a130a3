// Audio ring queue: the fixed-capacity queue of audio blocks between the
// stream receivers, the audio decoder, the PCM output and the talk-back
// sender. Shared by the live player, the panorama player and the recording
// downloader.
//
// Contract
// - Capacity: a queue of N slots holds at most N - 1 blocks. Every slot owns an
//   AUDIO_DATA_CAPACITY-byte buffer allocated by InitAudioQueue; nothing is
//   allocated while audio flows.
// - Full: PutAudioToQueue stores nothing and returns 0; the block is dropped.
// - Empty: GetAudioFromQueue returns 0.
// - A get never truncates: a block longer than the caller's buffer stays
//   queued and the get returns -2.
// - Reset: the owner calls ResetAudioQueueManager under the queue's lock after
//   moving its workers' generation on, then broadcasts the lock's condition.
// - Threads: one producer and one consumer worker plus the owner. No function
//   takes a lock: every call runs under the QueueCondition that guards this
//   queue (for the live player _audioArrayCondition, _audioPCMArrayCondition or
//   _speakCondition); only IsAudioQueueEmpty may be called without it, as a
//   hint.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Bytes of one audio slot.
inline constexpr int32_t AUDIO_DATA_CAPACITY = 2048;

// Audio types of the stream, the queues and talk-back.
inline constexpr int32_t AUDIO_TYPE_PCM = 21;       // 16-bit, 8000 Hz, mono
inline constexpr int32_t AUDIO_TYPE_IMA_ADPCM = 22; // one 256-byte block of 505 samples
inline constexpr int32_t AUDIO_TYPE_AAC = 24;       // AAC in ADTS framing

// One audio slot.
struct _tagAudioData {
    int32_t nTimeStamp = 0;   // time stamp of the block
    int32_t nAudioType = 0;   // AUDIO_TYPE_*
    int32_t nDataSize = 0;    // bytes stored in pData
    uint8_t *pData = nullptr; // AUDIO_DATA_CAPACITY bytes, owned by the queue
};

// Audio queue header.
struct _tagAudioQueueManager {
    int32_t nQueueSize = 0;               // N
    int32_t nAudioKind = 0;               // first PCM or IMA-ADPCM type put, 0 before; nothing reads it
    _tagAudioData **pAudioList = nullptr; // N slots, owned by the queue
    std::atomic<int32_t> nReadIndex{0};   // slot to read next
    std::atomic<int32_t> nWriteIndex{0};  // slot to write next
};

_tagAudioQueueManager *InitAudioQueue(int32_t nQueueSize);
int32_t DestroyAudioQueue(_tagAudioQueueManager *queue); // accepts nullptr; always 1

struct AudioQueueDeleter {
    void operator()(_tagAudioQueueManager *q) const { DestroyAudioQueue(q); }
};
using AudioQueuePtr = std::unique_ptr<_tagAudioQueueManager, AudioQueueDeleter>;

// Empties the queue and forgets the audio kind; 1, or 0 for a missing queue.
int32_t ResetAudioQueueManager(_tagAudioQueueManager *queue);

// -2 missing queue; 0 full, or size above AUDIO_DATA_CAPACITY, negative, or
// data missing; 1 stored. The slot's buffer is zeroed before the copy.
int32_t PutAudioToQueue(_tagAudioQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t audioType);
// -1 missing queue; 0 empty; -2 block longer than destSize (it stays queued);
// else the block's length, with pair = (audio type, time stamp).
int32_t GetAudioFromQueue(_tagAudioQueueManager *queue, uint8_t *dest, int32_t destSize, int32_t pair[2]);
// 1 when empty (or missing), else 0.
int32_t IsAudioQueueEmpty(const _tagAudioQueueManager *queue);
// Blocks waiting; -1 for a missing queue.
int32_t GetAudioQueueCount(const _tagAudioQueueManager *queue);
