// Throughput of the encoded-frame ring queue: one put and one get per
// iteration under the queue's lock, at frame sizes from a small P-frame to a
// full slot, on one thread and with a producer and a consumer thread as the
// receive and decode workers use it. Reports bytes per second through the
// queue. A benchmark, not a test: run it from the Release tree (scripts/bench).
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kSlots = 40; // the live player's frame queue

void BM_FramePutGet(benchmark::State &state)
{
    const auto size = int32_t(state.range(0));
    FrameQueuePtr q(InitQueueManager(kSlots));
    QueueCondition lock;
    std::vector<uint8_t> in(size_t(size), 0x5A), out(FRAME_DATA_CAPACITY);
    int32_t triple[3];
    for (auto _ : state) {
        {
            std::lock_guard<QueueCondition> held(lock);
            benchmark::DoNotOptimize(PutFrameToQueue(q.get(), in.data(), size, 0, 25, FRAME_TYPE_H264_OTHER, 0));
        }
        {
            std::lock_guard<QueueCondition> held(lock);
            benchmark::DoNotOptimize(GetFrameFromQueue(q.get(), out.data(), triple));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FramePutGet)->Arg(512)->Arg(4096)->Arg(32768)->Arg(FRAME_DATA_CAPACITY);

// A producer thread puts while this thread gets, each under the lock, as the
// receive worker and the decode worker do; a full or empty queue is retried.
void BM_FrameProducerConsumer(benchmark::State &state)
{
    const auto size = int32_t(state.range(0));
    FrameQueuePtr q(InitQueueManager(kSlots));
    QueueCondition lock;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::vector<uint8_t> in(size_t(size), 0xA5);
        while (!stop.load(std::memory_order_relaxed)) {
            std::lock_guard<QueueCondition> held(lock);
            PutFrameToQueue(q.get(), in.data(), size, 0, 25, FRAME_TYPE_H264_OTHER, 0);
        }
    });
    std::vector<uint8_t> out(FRAME_DATA_CAPACITY);
    int32_t triple[3];
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t n;
        do {
            std::lock_guard<QueueCondition> held(lock);
            n = GetFrameFromQueue(q.get(), out.data(), triple);
        } while (n < 0);
        benchmark::DoNotOptimize(out.data());
        ++frames;
    }
    stop = true;
    producer.join();
    state.SetBytesProcessed(frames * size);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_FrameProducerConsumer)->Arg(4096)->Arg(65536)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
