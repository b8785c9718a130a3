// Arrival-to-drawing times of live pictures; see PictureLatency.h.
#include "WQSDK/player/PictureLatency.h"

#include <algorithm>
#include <cmath>

namespace {

// Raises target to value unless it already holds as much. A failed exchange reloads seen, so the
// loop ends once another thread has stored something at least as large, and a smaller value never
// overwrites a larger one.
template <class T>
void raiseTo(std::atomic<T> &target, T value)
{
    T seen = target.load(std::memory_order_relaxed);
    while (value > seen && !target.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

} // namespace

void PictureLatency::addLatency(double seconds)
{
    // A clock set back between arrival and drawing gives no time at all.
    const double micros = std::max(0.0, seconds * 1e6);
    // The cap of 1e12 microseconds keeps the rounded value within integer range.
    const auto us = uint64_t(std::llround(std::min(micros, 1e12)));
    // For example, 2345 microseconds count in bucket 2, and everything from 3999000 on shares
    // bucket 3999.
    const auto bucket = size_t(std::min<uint64_t>(us / 1000, kBuckets - 1));
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    sumMicros_.fetch_add(us, std::memory_order_relaxed);
    raiseTo(maxMicros_, us);
}

void PictureLatency::addWaiting(int32_t pictures)
{
    // A negative count would wrap to a huge number in the unsigned sum.
    pictures = std::max(pictures, 0);
    waitingSum_.fetch_add(uint64_t(pictures), std::memory_order_relaxed);
    raiseTo(waitingMax_, pictures);
    takes_.fetch_add(1, std::memory_order_relaxed);
}

PictureLatency::Summary PictureLatency::summary() const
{
    Summary s;
    // The buckets are copied once, so total and both quantiles rest on the same counts even while
    // other threads keep adding.
    std::array<uint32_t, kBuckets> counts{};
    uint64_t total = 0;
    for (int i = 0; i < kBuckets; ++i) {
        counts[size_t(i)] = buckets_[size_t(i)].load(std::memory_order_relaxed);
        total += counts[size_t(i)];
    }
    s.pictures = total;
    if (total > 0) {
        s.mean = double(sumMicros_.load(std::memory_order_relaxed)) / 1e6 / double(total);
        s.max = double(maxMicros_.load(std::memory_order_relaxed)) / 1e6;
        // Nearest rank: the smallest time that at least q of the pictures did not exceed.
        auto quantile = [&](double q) {
            const auto rank = uint64_t(std::ceil(q * double(total) - 1e-9)); // 0.95 x 20 is 19, not a hair above
            uint64_t seen = 0;
            for (int i = 0; i < kBuckets; ++i) {
                seen += counts[size_t(i)];
                if (seen >= std::max<uint64_t>(rank, 1))
                    return (double(i) + 0.5) / 1000.0;
            }
            return (double(kBuckets) - 0.5) / 1000.0;
        };
        // With three pictures in buckets 10, 12 and 40, the median has rank 2 and gives 0.0125 s;
        // the 95th percentile has rank 3 and gives 0.0405 s.
        s.median = quantile(0.5);
        s.p95 = quantile(0.95);
    }
    s.takes = takes_.load(std::memory_order_relaxed);
    // Without a take the mean stays 0 instead of dividing by zero.
    if (s.takes > 0)
        s.waitingMean = double(waitingSum_.load(std::memory_order_relaxed)) / double(s.takes);
    s.waitingMax = waitingMax_.load(std::memory_order_relaxed);
    return s;
}

void PictureLatency::reset()
{
    for (auto &b : buckets_)
        b.store(0, std::memory_order_relaxed);
    sumMicros_ = 0;
    maxMicros_ = 0;
    takes_ = 0;
    waitingSum_ = 0;
    waitingMax_ = 0;
}

// Counts and sums are added while the two maxima are raised, so total's summary gives the mean and
// quantiles over all pictures together, not an average of averages.
void PictureLatency::mergeInto(PictureLatency &total) const
{
    for (size_t i = 0; i < buckets_.size(); ++i)
        total.buckets_[i].fetch_add(buckets_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    total.sumMicros_.fetch_add(sumMicros_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    raiseTo(total.maxMicros_, maxMicros_.load(std::memory_order_relaxed));
    total.takes_.fetch_add(takes_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    total.waitingSum_.fetch_add(waitingSum_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    raiseTo(total.waitingMax_, waitingMax_.load(std::memory_order_relaxed));
}
