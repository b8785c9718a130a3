// The record-operation waits; see RecordFileTimings.h.
#include "WQSDK/settings/RecordFileTimings.h"

#include <mutex>

namespace {
// Guards g_timings. current() and set() each take it once, and reset() takes it through set(), so
// reset() must not lock this non-recursive mutex itself.
std::mutex g_mutex;
RecordFileTimings g_timings;
} // namespace

RecordFileTimings RecordFileTimings::current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_timings;
}

void RecordFileTimings::set(const RecordFileTimings &timings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timings = timings;
}

void RecordFileTimings::reset()
{
    set(RecordFileTimings {});
}
