// Allocation helper of the ring queues; see RingQueueAlloc.h.
#include "WQSDK/player/RingQueueAlloc.h"

#include <atomic>
#include <cstdlib>

namespace ringqueue {

namespace {
// Hands out zero-filled heap blocks, with one process-wide countdown that failAllocationAfter()
// sets and allocBlock() uses up to refuse a chosen request.
std::atomic<int> g_successesLeft{-1}; // < 0: seam off
}

void *allocBlock(std::size_t bytes)
{
    int left = g_successesLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        // Set to 2, calls see 2, 1 and 0: two succeed, the third returns nullptr and leaves -1.
        const int next = left == 0 ? -1 : left - 1;
        if (g_successesLeft.compare_exchange_weak(left, next, std::memory_order_relaxed)) {
            if (left == 0)
                return nullptr;
            break;
        }
    }
    // Zero bytes become one, because calloc may return null for an empty request.
    return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void freeBlock(void *block)
{
    std::free(block);
}

void failAllocationAfter(int successes)
{
    g_successesLeft.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

} // namespace ringqueue
