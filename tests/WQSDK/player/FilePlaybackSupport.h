// Shared pieces of the recording playback tests: a frame sink that plays the
// decoder's part (drops what belongs to a superseded seek, records the rest
// in order) and a running receiver on its own thread.
#pragma once

#include "WQSDK/player/FilePlaybackReceiver.h"
#include "sim/FilePlayback.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fileplaybacktest {

struct Taken {
    int32_t index = 0;
    int32_t type = 0;
    size_t size = 0;
    bool audio = false;
};

class RecordingSink : public FileFrameSink {
public:
    explicit RecordingSink(std::shared_ptr<FilePlaybackPosition> position) : position_(std::move(position)) {}

    bool putVideo(const uint8_t *, size_t size, int32_t index, int32_t, int32_t type, int32_t seekId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!position_->isStale(seekId))
            taken_.push_back({index, type, size, false});
        return true;
    }
    void putAudio(const uint8_t *, size_t size, int32_t index, int32_t type) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_.push_back({index, type, size, true});
    }
    size_t queuedVideoFrames() const override { return 0; }

    std::vector<Taken> taken() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return taken_;
    }
    // The seek as the player makes it: new position, then the queues emptied.
    int32_t seek(int percent)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int32_t id = position_->setPlayIndex(percent);
        taken_.clear();
        return id;
    }

private:
    std::shared_ptr<FilePlaybackPosition> position_;
    mutable std::mutex mutex_;
    std::vector<Taken> taken_;
};

inline FilePlaybackTimings fastTimings()
{
    using std::chrono::milliseconds;
    FilePlaybackTimings t;
    t.connectWait = milliseconds(2000);
    t.packetWait = milliseconds(200);
    t.relayReplyWait = milliseconds(100);
    t.relayRestWait = milliseconds(1000);
    t.relayOpenDeadline = milliseconds(3000);
    t.queueWaitStep = milliseconds(5);
    t.reconnectFirst = milliseconds(20);
    t.reconnectMax = milliseconds(200);
    return t;
}

// Frames of varied size: every 25th a key frame, every 7th AAC audio, some
// spanning several packets.
inline std::vector<sim::PlaybackFrame> syntheticFrames(size_t n)
{
    std::vector<sim::PlaybackFrame> out;
    for (size_t i = 0; i < n; ++i) {
        sim::PlaybackFrame f;
        f.type = i % 7 == 3 ? 24 : (i % 25 == 0 ? 50 : 51);
        f.payload.assign(20 + (i * 137) % 1600, uint8_t(i));
        out.push_back(std::move(f));
    }
    return out;
}

// A receiver running on its own thread until the object goes.
class RunningReceiver {
public:
    RunningReceiver(FilePlaybackTarget target, std::shared_ptr<FilePlaybackPosition> position, FileFrameSink &sink)
        : receiver_(std::move(target), std::move(position), sink, fastTimings()),
          thread_([this] { receiver_.run([this] { return running_.load(); }); })
    {
    }
    ~RunningReceiver()
    {
        running_ = false;
        thread_.join();
    }
    FilePlaybackReceiver &receiver() { return receiver_; }

private:
    std::atomic<bool> running_{true};
    FilePlaybackReceiver receiver_;
    std::thread thread_;
};

} // namespace fileplaybacktest
