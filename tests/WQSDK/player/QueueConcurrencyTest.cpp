// A producer and a consumer thread on each ring queue, sleeping on the
// queue's condition instead of polling: everything accepted arrives, once, in
// order.
#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int32_t kItems = 2000;

// The queue under test, seen through four calls made under the lock.
struct QueueOps {
    std::function<bool(int32_t id)> put;           // true when stored
    std::function<bool()> hasData;
    std::function<bool()> hasRoom;
    std::function<int32_t()> get;                  // the id taken, -1 when none
};

// Runs a producer that offers ids 0..kItems-1 and, when a put finds the queue
// full, either retries after a wait (lossless) or drops the id (lossy). The
// consumer takes until the producer is done and the queue is empty. Returns the
// ids accepted and the ids received.
void runPair(QueueOps ops, bool dropWhenFull, std::vector<int32_t> &accepted, std::vector<int32_t> &received)
{
    QueueCondition cond;
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        for (int32_t id = 0; id < kItems; ++id) {
            for (;;) {
                std::unique_lock<QueueCondition> held(cond);
                if (ops.put(id)) {
                    accepted.push_back(id);
                    break;
                }
                if (dropWhenFull)
                    break;
                // Full: sleep until the consumer made room (bounded wait).
                cond.waitFor(held, 100ms, ops.hasRoom);
            }
            cond.broadcast();
        }
        producerDone = true;
        cond.broadcast();
    });

    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<QueueCondition> held(cond);
            cond.waitFor(held, 100ms, [&] { return ops.hasData() || producerDone.load(); });
            const bool done = producerDone.load();
            bool tookAny = false;
            for (int32_t id; (id = ops.get()) >= 0;) {
                received.push_back(id);
                tookAny = true;
            }
            held.unlock();
            if (tookAny)
                cond.broadcast();
            if (done && !tookAny)
                break;
        }
    });
    producer.join();
    consumer.join();
}

std::vector<int32_t> iota(int32_t n)
{
    std::vector<int32_t> v(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = i;
    return v;
}

} // namespace

TEST(QueueConcurrency, ProducerAndConsumerKeepOrderAndLoseNothingAccepted)
{
    FrameQueuePtr frames(InitQueueManager(8));
    ImageQueuePtr images(InitImageQueue(5));
    AudioQueuePtr audio(InitAudioQueue(8));
    ASSERT_TRUE(frames && images && audio);
    std::vector<uint8_t> frameOut(FRAME_DATA_CAPACITY);
    std::vector<uint8_t> imageOut(IMAGE_DATA_CAPACITY);
    std::vector<uint8_t> audioOut(AUDIO_DATA_CAPACITY);

    // Each item carries its id both in its bytes and in its time stamp.
    auto bytesOf = [](int32_t id) {
        std::vector<uint8_t> b(64 + size_t(id % 200));
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(id + int32_t(i));
        return b;
    };
    auto checkBytes = [&](const uint8_t *data, int32_t size, int32_t id) {
        const auto expect = bytesOf(id);
        return size == int32_t(expect.size()) && std::equal(expect.begin(), expect.end(), data);
    };

    const QueueOps frameOps{
        [&](int32_t id) {
            const auto b = bytesOf(id);
            return PutFrameToQueue(frames.get(), b.data(), int32_t(b.size()), id, 25, FRAME_TYPE_H264_OTHER, 0)
                   == 2;
        },
        [&] { return IsQueueEmpty(frames.get()) == 0; },
        [&] { return GetQueueFrameCount(frames.get()) < frames->nQueueSize - 1; },
        [&] {
            int32_t t[3];
            const int32_t n = GetFrameFromQueue(frames.get(), frameOut.data(), t);
            if (n <= 0)
                return -1;
            return checkBytes(frameOut.data(), n, t[1]) ? t[1] : -1000;
        }};
    const QueueOps imageOps{
        [&](int32_t id) {
            const auto b = bytesOf(id);
            return PutImageToQueue(images.get(), b.data(), int32_t(b.size()), id, 25, 0) == 1;
        },
        [&] { return GetImageQueueCount(images.get()) > 0; },
        [&] { return GetImageQueueCount(images.get()) < images->nQueueSize - 1; },
        [&] {
            int32_t t[3];
            const int32_t n = GetImageFromQueue(images.get(), imageOut.data(), t);
            if (n <= 0)
                return -1;
            return checkBytes(imageOut.data(), n, t[1]) ? t[1] : -1000;
        }};
    const QueueOps audioOps{
        [&](int32_t id) {
            const auto b = bytesOf(id);
            return PutAudioToQueue(audio.get(), b.data(), int32_t(b.size()), id, AUDIO_TYPE_PCM) == 1;
        },
        [&] { return IsAudioQueueEmpty(audio.get()) == 0; },
        [&] { return GetAudioQueueCount(audio.get()) < audio->nQueueSize - 1; },
        [&] {
            int32_t p[2];
            const int32_t n = GetAudioFromQueue(audio.get(), audioOut.data(), AUDIO_DATA_CAPACITY, p);
            if (n <= 0)
                return -1;
            return checkBytes(audioOut.data(), n, p[1]) ? p[1] : -1000;
        }};

    struct Case {
        const char *name;
        const QueueOps *ops;
        bool dropWhenFull;
    };
    const Case cases[] = {
        {"frames, producer waits for room", &frameOps, false},
        {"pictures, producer waits for room", &imageOps, false},
        {"audio, producer waits for room", &audioOps, false},
        {"frames, producer drops when full", &frameOps, true},
        {"pictures, producer drops when full", &imageOps, true},
        {"audio, producer drops when full", &audioOps, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> accepted, received;
        runPair(*c.ops, c.dropWhenFull, accepted, received);
        if (!c.dropWhenFull) {
            EXPECT_EQ(accepted, iota(kItems));
        }
        EXPECT_EQ(received, accepted) << "every accepted item arrives once, intact and in order";
    }
}
