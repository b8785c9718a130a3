// How long a live picture takes from its frame's arrival (the receiver had
// the frame's bytes) to the main thread taking it from the hand-off for
// drawing, and how many pictures were still waiting in the picture queue when
// the pacing worker took one. For the owner, benchmarks and tests: the player
// keeps one per video pipeline (VideoGeneration::latency).
//
// Every member may be called from any thread; add*() are lock-free. The
// quantiles come from 1 ms buckets (up to kBuckets ms; longer times count in
// the last one), so they are good to half a millisecond; the mean and the
// largest time are exact.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class PictureLatency {
public:
    static constexpr int kBuckets = 4000; // 1 ms each

    // A picture taken by the main thread `seconds` after its frame arrived.
    void addLatency(double seconds);
    // Pictures left waiting in the picture queue as the pacing worker took one.
    void addWaiting(int32_t pictures);

    struct Summary {
        uint64_t pictures = 0;    // latencies counted
        double mean = 0;          // seconds
        double median = 0;        // seconds (bucket middle)
        double p95 = 0;           // seconds (bucket middle)
        double max = 0;           // seconds
        uint64_t takes = 0;       // pacing worker's takes counted
        double waitingMean = 0;   // pictures left waiting, on average
        int32_t waitingMax = 0;
    };
    Summary summary() const;
    // Starts counting afresh (for a measured window).
    void reset();
    // Adds this one's counts to `total` (several players' times together).
    void mergeInto(PictureLatency &total) const;

private:
    std::array<std::atomic<uint32_t>, kBuckets> buckets_{};
    std::atomic<uint64_t> sumMicros_{0};
    std::atomic<uint64_t> maxMicros_{0};
    std::atomic<uint64_t> takes_{0};
    std::atomic<uint64_t> waitingSum_{0};
    std::atomic<int32_t> waitingMax_{0};
};
