// Allocation of the ring queues' headers, slots and slot buffers, with a seam
// through which tests make the n-th allocation fail, so that every unwinding
// path of the queue creations runs. Shared by FrameQueue, ImageQueue and
// AudioQueue; called only by their Init and Destroy functions, on the owner's
// thread.
#pragma once

#include <cstddef>

namespace ringqueue {

// Zero-filled block of `bytes`, or nullptr when the system (or the test seam)
// refuses it. Free with freeBlock.
void *allocBlock(std::size_t bytes);
void freeBlock(void *block);

// Test seam: the next `successes` allocations succeed, the one after fails,
// then all succeed again. A negative value switches the seam off (default).
void failAllocationAfter(int successes);

} // namespace ringqueue
