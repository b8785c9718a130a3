// Shared pieces of the recording playback and download tests: a frame sink
// that plays the decoder's part (drops what belongs to a superseded seek,
// records the rest in order), a running receiver on its own thread, and one
// camera's memory card served on its port and through a relay.
#pragma once

#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/PlaybackDelegate.h"
#include "sim/CameraStream.h"
#include "sim/FilePlayback.h"
#include "sim/PlaybackLibrary.h"
#include "sim/RecordSearch.h"
#include "sim/RequestRouter.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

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

    bool putVideo(const uint8_t *, size_t size, int32_t index, int32_t, int32_t type, int32_t seekId, int64_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!position_->isStale(seekId))
            taken_.push_back({index, type, size, false});
        return true;
    }
    void putAudio(const uint8_t *, size_t size, int32_t index, int32_t type, int32_t seekId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!position_->isStale(seekId))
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

// The 320 x 240 sample clip as a recording at 50 frames per second (video
// only, types 50 key and 51 other).
inline sim::PlaybackFile clipFile(int32_t fileId, const std::string &name)
{
    sim::Bytes clip;
    EXPECT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264", &clip));
    std::vector<sim::PlaybackFrame> frames;
    for (const sim::StreamFrame &f : sim::h264Frames(clip, 25))
        frames.push_back({f.type == sim::stream_type::H264Key ? 50 : 51, f.payload});
    sim::PlaybackFile file = sim::FilePlaybackPeer::fileOf(fileId, name, frames, frames.size());
    file.frameRate = 50;
    return file;
}

// The playback delegate of the player tests: every report, each checked to
// come on the main thread.
class ProgressReports : public PlaybackDelegate {
public:
    void onProgressChange(int progress, int timeIndexID) override
    {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.emplace_back(progress, timeIndexID);
    }
    bool reached(int percent) const { return !reports.empty() && reports.back().first >= percent; }
    std::vector<std::pair<int, int>> reports; // main thread only
};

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

constexpr int32_t kCardDevice = 10001;

inline std::string cardMediaDir() { return wqtest::sourceDir() + "/resources/media"; }

// A port whose requests (their 4-byte code read) go to the router.
inline sim::TcpServer::Handler routed(const sim::RequestRouter &router)
{
    return [handler = router.handler()](sim::Connection &c) {
        sim::Bytes head;
        if (c.readExact(4, head, std::chrono::seconds(5)) == sim::ReadStatus::Ok)
            handler(c, head);
    };
}

inline std::shared_ptr<sim::MemoryCard> makeCard()
{
    sim::CameraData data;
    data.deviceId = kCardDevice;
    return std::make_shared<sim::MemoryCard>(std::make_shared<sim::CameraModel>(data),
                                             sim::MemoryCard::fromSampleClips(cardMediaDir(), 12));
}

// One camera's card behind its port (search and playback) and behind a relay
// (at 127.0.0.2; the device's relay domain is "10001.relay.sim").
struct CardWorld {
    std::shared_ptr<sim::MemoryCard> card = makeCard();
    sim::PlaybackLibrary library{cardMediaDir(), sim::MemoryCard::fromSampleClips(cardMediaDir(), 12)};
    sim::TcpServer camera{routed(sim::RequestRouter()
                                     .route(sim::RecordSearch::cameraCodes(), sim::RecordSearch::cameraRequests(card))
                                     .route(sim::PlaybackLibrary::cameraCodes(), library.cameraRequests(card))),
                          "camera"};
    sim::TcpServer relay{routed(sim::RequestRouter().route(
                             sim::PlaybackLibrary::relayCodes(),
                             library.relayRequests([c = card](int32_t id) { return id == kCardDevice ? c : nullptr; }))),
                         "relay"};

    CardWorld()
    {
        EXPECT_TRUE(camera.start());
        EXPECT_TRUE(relay.start("127.0.0.2"));
    }
};

} // namespace fileplaybacktest
