// The sound output of the players: plays 8000 Hz mono signed 16-bit PCM
// through the platform's output queue with four buffers of 1010 bytes
// (63.125 ms each), and recovers by itself when the output drains (the next
// block restarts it from fresh buffers) or stalls (a buffer that has been out
// for 8 hand-outs: the output queue is rebuilt). A feed that is no longer
// wanted never starts the output again: a stopped player's last block must
// not wake the shared output its stop has just silenced.
//
// One object serves the whole process (GlobleVar::getSoundPlayer); the live
// and panorama players' feeding operations call putAudioDataToQueue from
// their operation-queue threads, talk-back calls stopSound/playSound from the
// main thread, and the output queue hands buffers back on its own thread.
// Every member may be called from any thread.
//
// Locks: sysnLock_ lets one block be fed at a time (the wait for a free buffer
// happens under it); queueMutex_ guards the output queue object; bufMutex_
// guards the buffers' flags and the hand-out counters. Order: sysnLock_, then
// queueMutex_, then (inside the queue's hand-back) bufMutex_; nothing calls
// into the output queue while holding bufMutex_.
#pragma once

#include "WQSDK/connect/StringToSoundMaker.h"
#include "platform/Audio.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct PCMDataPlayerTimings {
    std::chrono::milliseconds freeBufferPoll{20}; // a put asks again for a free buffer this often
    // A put that found no free buffer for this long rebuilds the output: a
    // device that never hands buffers back must not hold the feeding
    // operation (and every other player's) for ever.
    std::chrono::milliseconds freeBufferLimit{2000};
};

class PCMDataPlayer : public ToneSoundOutput {
public:
    static constexpr int kSampleRate = 8000;       // the players' sound
    static constexpr int kToneSampleRate = 48000;  // the sound-wave tones
    static constexpr int kBufferCount = 4;
    static constexpr uint32_t kBufferBytes = 1010; // 505 samples
    static constexpr int kStallHandOuts = 8;       // hand-outs between stall checks

    using OutputFactory = std::function<std::unique_ptr<platform::audio::AudioOutputQueue>(
        const platform::audio::AudioFormat &, platform::audio::AudioOutputQueue::BufferDone)>;

    using Timings = PCMDataPlayerTimings;

    // init: the lock, the format and an output queue (from the platform, or
    // from factory for tests); no buffers until the first put.
    explicit PCMDataPlayer(OutputFactory factory = {}, Timings timings = {});
    ~PCMDataPlayer() override;
    PCMDataPlayer(const PCMDataPlayer &) = delete;
    PCMDataPlayer &operator=(const PCMDataPlayer &) = delete;

    // Stops the output and allocates four fresh buffers on it.
    void reset();
    // Starts the output queue.
    void playSound() override;
    // Stops the output at once; every queued buffer comes back free.
    void stopSound() override;
    // Plays one block of 8000 Hz PCM (several buffers when it is longer than
    // one); blocks the caller while no buffer is free.
    // stillWanted, when given, is asked under the output's lock right before
    // each piece is queued: a feed whose sound generation moved on (a talk
    // started, sound turned off) queues nothing after the stop that came
    // with it.
    void putAudioDataToQueue(const uint8_t *data, uint32_t size, const std::function<bool()> &stillWanted = {});
    // The tone maker's blocks: 48000 Hz PCM, played at that rate.
    void putStrAudioDataToQueue(const uint8_t *data, int size) override;

    // Whether any buffer is handed out or queued and not yet played.
    bool checkBufferHasUsed() const;
    // Hands out the first free buffer (its index), with the stall check; -1
    // when all four are in use.
    int getNotUsedBuffer();
    // The output queue handed back the buffer named tag.
    void playerCallback(uint64_t tag);
    // Forgets the output queue (stopped); the next put makes a new one.
    void stopAudioQueue();

    // For the owner and tests.
    int sampleRate() const { return rate_.load(); }
    uint64_t outputRebuilds() const { return rebuilds_.load(); } // stall rebuilds
    uint64_t outputResets() const { return resets_.load(); }     // resets (each with fresh buffers)
    uint64_t bytesEnqueued() const { return bytesEnqueued_.load(); }

private:
    struct Buffer {
        std::vector<uint8_t> bytes; // kBufferBytes, the block being handed to the output
        uint64_t tag = 0;           // names this allocation to the output queue
        bool used = false;          // handed out or queued, not yet played
    };

    // One block of at most kBufferBytes at `rate`.
    void putBlock(const uint8_t *data, uint32_t size, int rate, const std::function<bool()> &stillWanted = {});
    // A new output queue at rate in place of the current one (stopped first).
    void replaceQueue(int rate);
    std::unique_ptr<platform::audio::AudioOutputQueue> makeQueue(int rate);
    void rebuildStalled(int stalledIndex);

    const OutputFactory factory_;
    const Timings timings_;

    std::mutex sysnLock_; // serialises the feeding of buffers

    mutable std::mutex queueMutex_;
    std::unique_ptr<platform::audio::AudioOutputQueue> audioQueue_; // guarded by queueMutex_

    mutable std::mutex bufMutex_;
    // guarded by bufMutex_
    std::array<Buffer, kBufferCount> buffers_;
    bool buffersAllocated_ = false;
    int a_ = 0, b_ = 0, c_ = 0, d_ = 0; // hand-outs of buffer 0..3 since the last stall check
    int z_ = 0;                         // hand-outs since the last stall check
    uint64_t nextTag_ = 1;
    // end guarded by bufMutex_

    std::atomic<int> rate_{kSampleRate}; // rate of the current output queue
    std::atomic<uint64_t> rebuilds_{0};
    std::atomic<uint64_t> resets_{0};
    std::atomic<uint64_t> bytesEnqueued_{0};
};
