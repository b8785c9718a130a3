// Slot buffers made as a ring queue fills and given back as it empties,
// shared by the queues whose slots are large (FrameQueue, ImageQueue): a slot
// owns a buffer only while it holds an entry, and up to a few buffers that
// entries gave back wait as spares for the next ones, so that a queue keeping
// few entries holds few buffers instead of one per slot from its creation.
//
// Works on a queue header with `uint8_t *spares[K]`, `int32_t spareCount`
// and `nQueueSize`, and slots with `uint8_t *pData`. Every call runs under
// the lock that guards the queue. Blocks come from ringqueue::allocBlock, so
// the tests' allocation seam reaches the failures.
#pragma once

#include "WQSDK/player/RingQueueAlloc.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <malloc.h>

namespace ringqueue {

// A buffer of `bytes` for an entry: a spare when there is one, else a new
// one; nullptr when there is no memory.
template <class Queue>
uint8_t *takeSpare(Queue *q, std::size_t bytes)
{
    if (q->spareCount > 0) {
        uint8_t *b = q->spares[--q->spareCount];
        q->spares[q->spareCount] = nullptr;
        return b;
    }
    return static_cast<uint8_t *>(allocBlock(bytes));
}

// A buffer no entry needs any more: kept as a spare, or freed.
template <class Queue>
void giveBack(Queue *q, uint8_t *buffer)
{
    if (!buffer)
        return;
    if (q->spareCount < int32_t(std::size(q->spares)))
        q->spares[q->spareCount++] = buffer;
    else
        freeBlock(buffer);
}

// Gives back the buffers of every slot (the entries they held are dropped).
template <class Queue, class Slot>
void giveBackAll(Queue *q, Slot **Queue::*list)
{
    for (int32_t i = 0; i < q->nQueueSize; ++i) {
        Slot *slot = (q->*list)[i];
        giveBack(q, slot->pData);
        slot->pData = nullptr;
    }
}

template <class Queue>
void freeSpares(Queue *q)
{
    while (q->spareCount > 0) {
        freeBlock(q->spares[--q->spareCount]);
        q->spares[q->spareCount] = nullptr;
    }
}

// Frees the spares and hands the allocator's free pages back to the system:
// large blocks freed by now may sit in its free lists, still resident.
template <class Queue>
void trimSpares(Queue *q)
{
    freeSpares(q);
    malloc_trim(0);
}

// Buffers the queue holds: its entries' and the spares.
template <class Queue, class Slot>
int32_t buffersHeld(const Queue *q, Slot **Queue::*list)
{
    int32_t held = q->spareCount;
    for (int32_t i = 0; i < q->nQueueSize; ++i)
        held += (q->*list)[i]->pData != nullptr;
    return held;
}

} // namespace ringqueue
