// Record of what a simulated server received (see ReceivedLog.h).
#include "sim/ReceivedLog.h"

namespace sim {

size_t ReceivedLog::open(const std::string &peer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({peer, {}});
    // Indexes keep rising across clear(): after three entries are cleared, the next one sits at
    // position 0 but gets index 3, so an old connection cannot write into it.
    return base_ + entries_.size() - 1;
}

void ReceivedLog::append(size_t index, const uint8_t *data, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection that outlived clear() writes nowhere.
    if (index < base_ || index - base_ >= entries_.size())
        return;
    Bytes &b = entries_[index - base_].bytes;
    b.insert(b.end(), data, data + size);
}

size_t ReceivedLog::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

Bytes ReceivedLog::bytes(size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This index is a position in the current list, without base_; it equals the value from open()
    // only until a clear() drops entries.
    return index < entries_.size() ? entries_[index].bytes : Bytes{};
}

std::vector<ReceivedEntry> ReceivedLog::entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<Bytes> ReceivedLog::all() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Bytes> out;
    out.reserve(entries_.size());
    for (const auto &e : entries_)
        out.push_back(e.bytes);
    return out;
}

void ReceivedLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Must come before entries_.clear(), which would reduce the size added here to zero.
    base_ += entries_.size();
    entries_.clear();
}

} // namespace sim
