// Read and write index arithmetic of the ring queues (FrameQueue, ImageQueue,
// AudioQueue), so that the three agree on what full, empty and a count mean.
//
// A ring of N slots keeps one slot free: it is empty when the read index
// equals the write index and full when the slot after the write index is the
// read index, so it holds at most N - 1 entries. The producer fills the slot
// at writeSlot() and then publishes it with advanceWrite(); the consumer
// copies the slot at readSlot() out and then frees it with advanceRead().
// The publishing stores release and the tests of the other side's index
// acquire, so a slot's contents are visible before its index moves.
//
// Works on any queue header with an int32_t `nQueueSize` (N >= 1) and
// std::atomic<int32_t> `nReadIndex` and `nWriteIndex`. Threads: as the queue's
// own contract says; every call but isEmpty() and count() runs under the lock
// that guards the queue, and those two may be used without it as a hint.
#pragma once

#include <atomic>
#include <cstdint>

namespace ringqueue {

// The index after i, wrapping at N.
template <class Queue>
int32_t nextIndex(const Queue *q, int32_t i)
{
    return (i + 1) % q->nQueueSize;
}

// The slot the producer fills next (meaningful while !isFull).
template <class Queue>
int32_t writeSlot(const Queue *q)
{
    return q->nWriteIndex.load(std::memory_order_relaxed);
}

// The slot the consumer takes next (meaningful while !isEmpty).
template <class Queue>
int32_t readSlot(const Queue *q)
{
    return q->nReadIndex.load(std::memory_order_relaxed);
}

template <class Queue>
bool isFull(const Queue *q)
{
    return nextIndex(q, writeSlot(q)) == q->nReadIndex.load(std::memory_order_acquire);
}

template <class Queue>
bool isEmpty(const Queue *q)
{
    return q->nReadIndex.load(std::memory_order_acquire) == q->nWriteIndex.load(std::memory_order_acquire);
}

// Publishes the slot at writeSlot() to the consumer.
template <class Queue>
void advanceWrite(Queue *q)
{
    q->nWriteIndex.store(nextIndex(q, writeSlot(q)), std::memory_order_release);
}

// Hands the slot at readSlot() back to the producer (taken or skipped).
template <class Queue>
void advanceRead(Queue *q)
{
    q->nReadIndex.store(nextIndex(q, readSlot(q)), std::memory_order_release);
}

// Entries waiting, 0 to N - 1.
template <class Queue>
int32_t count(const Queue *q)
{
    const int32_t r = q->nReadIndex.load(std::memory_order_acquire);
    const int32_t w = q->nWriteIndex.load(std::memory_order_acquire);
    if (r == w)
        return 0;
    if (w > r)
        return w - r;
    return q->nQueueSize - r + w;
}

// Empties the ring: both indexes back to slot 0. The slots keep their buffers.
template <class Queue>
void clear(Queue *q)
{
    q->nReadIndex.store(0, std::memory_order_release);
    q->nWriteIndex.store(0, std::memory_order_release);
}

} // namespace ringqueue
