// The players' audio decode worker: takes received sound blocks from the
// received-audio queue, decodes them to 8000 Hz mono signed 16-bit PCM and
// puts the PCM into the decoded-audio queue, from which the feeding operation
// (PCMFeeder.h) hands it to the sound output.
//   type 21 PCM        passed on unchanged
//   type 22 IMA-ADPCM  each 256-byte block of the frame to 505 samples (a
//                      shorter rest: see Params::wholeAdpcmBlocks)
//   type 24 AAC (ADTS) through FAAD2; the first channel is kept, and sound at
//                      another rate than 8000 Hz is resampled to 8000 Hz
// Other types are dropped. A put into a full decoded-audio queue is dropped;
// nothing waits for room.
//
// Owned by the player (std::shared_ptr, so that the block running it keeps it
// alive); run() is the worker's body on one high-priority global-queue thread
// and runs until the player stops playing or its video generation moves on.
// It runs even while sound is off, so the received queue never backs up.
// AacDecoder and AudioResampler belong to one worker run.
#pragma once

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Finds the first ADTS frame in bytes (a byte 0xFF followed by one whose high
// four bits are all set; its length from bytes 3 to 5) and copies it to dest.
// 0 with *length set, or -1: missing arguments, fewer than 7 bytes left, a
// frame longer than what remains, or longer than destCapacity.
int FindAdtsFrame(const uint8_t *bytes, size_t count, uint8_t *dest, size_t destCapacity, size_t *length);

// Linear-interpolation resampler of one mono stream, keeping its phase from
// block to block.
class AudioResampler {
public:
    // Appends the resampled samples of in (at inRate) to out (at outRate).
    // A change of rate starts the phase afresh.
    void process(const int16_t *in, size_t count, int inRate, int outRate, std::vector<int16_t> &out);

private:
    int inRate_ = 0;
    double position_ = 0; // input position of the next output sample, from the block start
    int16_t previous_ = 0; // last input sample of the block before
};

// One FAAD2 decoder, opened on construction and closed on destruction.
class AacDecoder {
public:
    AacDecoder();
    ~AacDecoder();
    AacDecoder(const AacDecoder &) = delete;
    AacDecoder &operator=(const AacDecoder &) = delete;

    // Decodes every ADTS frame of the block; appends 8000 Hz mono PCM to out.
    // The decoder is set up from the block's first frame; a block without
    // one leaves it unset for the next. False when nothing could be decoded
    // (the reason is logged; the decoder stays usable).
    bool decode(const uint8_t *block, size_t size, std::vector<int16_t> &out);

    bool initialised() const { return initialised_; }
    unsigned long sampleRate() const { return sampleRate_; } // as the stream reports it
    unsigned channels() const { return channels_; }

private:
    void *handle_ = nullptr;     // NeAACDecHandle
    bool initialised_ = false;
    bool initFailureLogged_ = false; // a refused set-up is logged once, not per block
    unsigned long sampleRate_ = 8000;
    unsigned channels_ = 0;
    std::vector<uint8_t> frame_; // the first ADTS frame, for the set-up
    std::vector<int16_t> mono_;  // the first channel of one decoded frame
    std::vector<int16_t> decoded_; // FAAD2 writes one frame's interleaved samples here, never past its size
    AudioResampler resampler_;
};

// The player's audio queues as the decode worker sees them; none is owned here.
struct AudioDecodeQueues {
    _tagAudioQueueManager *audio = nullptr; // pAudioQueueManager: received blocks
    QueueCondition *audioLock = nullptr;    // _audioArrayCondition
    _tagAudioQueueManager *pcm = nullptr;   // pAudioPCMQueueManager: decoded PCM
    QueueCondition *pcmLock = nullptr;      // _audioPCMArrayCondition
};

class AudioDecodeWorker {
public:
    struct Params {
        AudioDecodeQueues queues;
        // The player's play flag (m_isPlaying) and video generation
        // (m_nPlayVideoID); the player may point these into its own records
        // with std::shared_ptr's aliasing constructor.
        std::shared_ptr<const std::atomic<bool>> playing;
        std::shared_ptr<const std::atomic<int32_t>> generation;
        int32_t startGeneration = 0;         // the generation this worker belongs to
        std::chrono::milliseconds idleWait{200}; // longest wait for a block when none is queued
        // IMA-ADPCM: only whole 256-byte blocks are decoded and a shorter one
        // is refused; off, a short block gives the samples its codes hold.
        bool wholeAdpcmBlocks = false;
        std::shared_ptr<void> keepAlive;     // the owner of the queues, held while the worker lives
    };

    explicit AudioDecodeWorker(Params params);

    // decodeAudioData: decodes until the player stops or the generation
    // moves on. Ends at once without both queues or the generation.
    void run();

    // Decodes one received block into PCM and puts it into the decoded
    // queue (the body of one turn; for tests).
    void decodeBlock(const uint8_t *block, int32_t size, int32_t type, int32_t timeStamp);

    bool stillCurrent() const;

    uint64_t blocksDecoded() const { return blocksDecoded_.load(); }
    uint64_t blocksDropped() const { return blocksDropped_.load(); }

private:
    void putPcm(const int16_t *samples, size_t count, int32_t timeStamp);

    const Params params_;
    // worker thread only
    AacDecoder aac_;
    std::vector<int16_t> pcm_; // one block's decoded samples
    std::atomic<uint64_t> blocksDecoded_{0};
    std::atomic<uint64_t> blocksDropped_{0};
};
