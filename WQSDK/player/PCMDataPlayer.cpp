// The players' sound output; see PCMDataPlayer.h.
#include "WQSDK/player/PCMDataPlayer.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace audio = platform::audio;

PCMDataPlayer::PCMDataPlayer(OutputFactory factory, Timings timings)
    : factory_(std::move(factory)), timings_(timings)
{
    std::lock_guard<std::mutex> q(queueMutex_);
    audioQueue_ = makeQueue(kSampleRate);
    audioQueue_->setVolume(1.0);
}

PCMDataPlayer::~PCMDataPlayer()
{
    // The queue's thread calls back into this object: end it first.
    std::unique_ptr<audio::AudioOutputQueue> q;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        q = std::move(audioQueue_);
    }
    if (q)
        q->stop();
    q.reset();
    platform::log::debug("player", "PCMDataPlayer dealloc...");
}

std::unique_ptr<audio::AudioOutputQueue> PCMDataPlayer::makeQueue(int rate)
{
    audio::AudioFormat f;
    f.sampleRate = rate;
    f.channels = 1;
    auto done = [this](uint64_t tag) { playerCallback(tag); };
    auto q = factory_ ? factory_(f, done) : audio::AudioOutputQueue::create(f, done);
    rate_.store(rate);
    return q;
}

void PCMDataPlayer::reset()
{
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        if (audioQueue_)
            audioQueue_->stop();
    }
    std::lock_guard<std::mutex> lock(bufMutex_);
    // Fresh buffers: a hand-back of an earlier allocation no longer matches.
    for (Buffer &b : buffers_) {
        b.bytes.assign(kBufferBytes, 0);
        b.tag = nextTag_++;
        b.used = false;
    }
    buffersAllocated_ = true;
    resets_.fetch_add(1);
}

void PCMDataPlayer::playSound()
{
    std::lock_guard<std::mutex> q(queueMutex_);
    if (audioQueue_)
        audioQueue_->start();
}

void PCMDataPlayer::stopSound()
{
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        if (!audioQueue_)
            return;
        audioQueue_->stop(); // hands every queued buffer back
    }
    // Whatever was handed out but not yet queued is free again as well.
    std::lock_guard<std::mutex> lock(bufMutex_);
    for (Buffer &b : buffers_)
        b.used = false;
}

void PCMDataPlayer::stopAudioQueue()
{
    std::unique_ptr<audio::AudioOutputQueue> old;
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        old = std::move(audioQueue_);
    }
    if (old)
        old->stop();
}

void PCMDataPlayer::replaceQueue(int rate)
{
    // Made outside the output's lock: a device output looks its device up
    // on the main thread, which may itself be waiting for this lock (a
    // screen starting or stopping the sound); the two then waited for each
    // other until the lookup gave up, and the sound went nowhere.
    std::unique_ptr<audio::AudioOutputQueue> fresh = makeQueue(rate);
    fresh->setVolume(1.0);
    std::unique_ptr<audio::AudioOutputQueue> old;
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        old = std::move(audioQueue_);
        if (old)
            old->stop();
        audioQueue_ = std::move(fresh);
    }
    // The old queue's thread ends outside the lock; its late hand-backs carry
    // tags of buffers that reset() will replace.
    old.reset();
}

bool PCMDataPlayer::checkBufferHasUsed() const
{
    std::lock_guard<std::mutex> lock(bufMutex_);
    return std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer &b) { return b.used; });
}

void PCMDataPlayer::playerCallback(uint64_t tag)
{
    std::lock_guard<std::mutex> lock(bufMutex_);
    for (Buffer &b : buffers_)
        if (b.tag == tag)
            b.used = false;
}

int PCMDataPlayer::getNotUsedBuffer()
{
    int index = -1;
    int stalled = -1;
    {
        std::lock_guard<std::mutex> lock(bufMutex_);
        if (!buffersAllocated_)
            return -1;
        for (int i = 0; i < kBufferCount; ++i) {
            if (!buffers_[size_t(i)].used) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return -1;
        buffers_[size_t(index)].used = true;
        int *counts[kBufferCount] = {&a_, &b_, &c_, &d_};
        ++*counts[index];
        if (++z_ >= kStallHandOuts) {
            // Stalled: a buffer that is out (queued) and was not handed out
            // again in 8 hand-outs has not come back from the output. A free
            // buffer that merely was not needed is no sign of a stall.
            for (int i = 0; i < kBufferCount; ++i) {
                if (*counts[i] == 0 && buffers_[size_t(i)].used) {
                    stalled = i;
                    break;
                }
            }
            a_ = b_ = c_ = d_ = z_ = 0;
        }
    }
    if (stalled >= 0) {
        rebuildStalled(stalled);
        std::lock_guard<std::mutex> lock(bufMutex_);
        buffers_[size_t(index)].used = true; // the fresh buffer at the same index
    }
    return index;
}

void PCMDataPlayer::rebuildStalled(int stalledIndex)
{
    platform::log::info("player", "sound output stalled: rebuilding it");
    rebuilds_.fetch_add(1);
    stopSound();
    replaceQueue(rate_.load());
    {
        std::lock_guard<std::mutex> lock(bufMutex_);
        buffers_[size_t(stalledIndex)].used = false;
    }
    reset();
    playSound();
}

void PCMDataPlayer::putAudioDataToQueue(const uint8_t *data, uint32_t size, const std::function<bool()> &stillWanted)
{
    if (!data)
        return;
    // A block longer than a buffer goes out in buffer-sized pieces, in order.
    for (uint32_t off = 0; off < size; off += kBufferBytes)
        putBlock(data + off, std::min(kBufferBytes, size - off), kSampleRate, stillWanted);
}

void PCMDataPlayer::putStrAudioDataToQueue(const uint8_t *data, int size)
{
    if (!data || size <= 0)
        return;
    for (uint32_t off = 0; off < uint32_t(size); off += kBufferBytes)
        putBlock(data + off, std::min(kBufferBytes, uint32_t(size) - off), kToneSampleRate);
}

void PCMDataPlayer::putBlock(const uint8_t *data, uint32_t size, int rate, const std::function<bool()> &stillWanted)
{
    if (size == 0)
        return;
    std::lock_guard<std::mutex> feed(sysnLock_);

    if (stillWanted && !stillWanted())
        return; // a feed that has ended neither starts the output nor queues
    bool haveQueue;
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        haveQueue = audioQueue_ != nullptr;
    }
    if (!haveQueue || rate_.load() != rate) {
        replaceQueue(rate);
        haveQueue = false; // start it below from fresh buffers
    }
    if (!haveQueue || !checkBufferHasUsed()) {
        // Drained, stopped or never started: start again from fresh buffers.
        reset();
        {
            std::lock_guard<std::mutex> q(queueMutex_);
            // Under the lock every stop takes: a feed that ended meanwhile
            // does not start the output its stop has just stopped (a
            // stopped player's last block once started the shared output
            // again, for nobody).
            if (stillWanted && !stillWanted())
                return;
            audioQueue_->setVolume(1.0);
            audioQueue_->start();
        }
        std::lock_guard<std::mutex> lock(bufMutex_);
        a_ = b_ = c_ = d_ = z_ = 0;
    }

    int index = getNotUsedBuffer();
    auto waitingSince = std::chrono::steady_clock::now();
    while (index < 0) {
        if (std::chrono::steady_clock::now() - waitingSince >= timings_.freeBufferLimit) {
            // The output keeps every buffer: take it as stalled.
            rebuildStalled(0);
            waitingSince = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(timings_.freeBufferPoll);
        }
        index = getNotUsedBuffer();
    }

    uint64_t tag;
    {
        std::lock_guard<std::mutex> lock(bufMutex_);
        Buffer &b = buffers_[size_t(index)];
        std::memcpy(b.bytes.data(), data, std::min<size_t>(size, b.bytes.size()));
        tag = b.tag;
    }
    std::vector<uint8_t> copy;
    std::lock_guard<std::mutex> q(queueMutex_);
    {
        std::lock_guard<std::mutex> lock(bufMutex_);
        const Buffer &b = buffers_[size_t(index)];
        if (b.tag != tag || !b.used)
            return; // a stop in between gave the buffer back: the block is dropped with the rest
        if (stillWanted && !stillWanted()) {
            // The feed ended while this piece waited; stops take the output's
            // lock, so nothing is queued after one.
            buffers_[size_t(index)].used = false;
            return;
        }
        copy.assign(b.bytes.begin(), b.bytes.begin() + std::ptrdiff_t(std::min<size_t>(size, b.bytes.size())));
    }
    bytesEnqueued_.fetch_add(copy.size());
    audioQueue_->enqueue(tag, copy.data(), copy.size());
}
