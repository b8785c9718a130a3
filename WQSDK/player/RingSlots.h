// Creation and teardown of a ring queue's header, slot list and slot buffers,
// shared by FrameQueue, ImageQueue and AudioQueue so that the three unwind a
// failed allocation the same way: whatever was made is freed again in reverse
// order and the creation returns nullptr after printing which step failed.
//
// Works on a queue header with `nQueueSize` and a list member of Slot
// pointers, and a Slot with a `uint8_t *pData` buffer. Every block comes from
// ringqueue::allocBlock (RingQueueAlloc.h), so the tests' allocation seam
// reaches each unwinding path. Called only by the queues' Init and Destroy
// functions, on the owner's thread.
#pragma once

#include "WQSDK/player/RingQueueAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

namespace ringqueue {

// What a failed creation prints, each line starting with the name of the
// queue's creation function.
struct CreationMessages {
    const char *name = "";           // e.g. "InitQueueManager"
    bool slotFailureSummary = false; // also print "<name> init fail" when a slot could not be made
};

template <class Slot>
void freeSlot(Slot *slot)
{
    if (!slot)
        return;
    freeBlock(slot->pData);
    slot->~Slot();
    freeBlock(slot);
}

// Frees the first `slotsMade` slots (latest first), the list and the header.
template <class Queue, class Slot>
void freeRing(Queue *q, Slot **Queue::*list, int32_t slotsMade)
{
    for (int32_t i = slotsMade - 1; i >= 0; --i)
        freeSlot((q->*list)[i]);
    freeBlock(q->*list);
    q->~Queue();
    freeBlock(q);
}

// A queue of n slots (n >= 1), each with a zero-filled buffer of slotBytes
// (none when slotBytes is 0: the queue gives its slots buffers as they fill);
// nullptr when n < 1 or any allocation fails.
template <class Queue, class Slot>
Queue *makeRing(int32_t n, Slot **Queue::*list, std::size_t slotBytes, const CreationMessages &say)
{
    if (n < 1)
        return nullptr;
    void *headerBlock = allocBlock(sizeof(Queue));
    if (!headerBlock) {
        std::fprintf(stderr, "%s error\n", say.name);
        return nullptr;
    }
    auto *q = new (headerBlock) Queue;
    q->nQueueSize = n;
    q->*list = static_cast<Slot **>(allocBlock(sizeof(Slot *) * std::size_t(n)));
    if (!(q->*list)) {
        std::fprintf(stderr, "%s array error\n", say.name);
        freeRing(q, list, 0);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        void *slotBlock = allocBlock(sizeof(Slot));
        if (!slotBlock) {
            std::fprintf(stderr, "%s init queue i error\n", say.name);
            if (say.slotFailureSummary)
                std::fprintf(stderr, "%s init fail\n", say.name);
            freeRing(q, list, i);
            return nullptr;
        }
        auto *slot = new (slotBlock) Slot;
        if (slotBytes == 0) {
            (q->*list)[i] = slot;
            continue;
        }
        slot->pData = static_cast<uint8_t *>(allocBlock(slotBytes));
        if (!slot->pData) {
            std::fprintf(stderr, "%s init pData error\n", say.name);
            if (say.slotFailureSummary)
                std::fprintf(stderr, "%s init fail\n", say.name);
            freeSlot(slot);
            freeRing(q, list, i);
            return nullptr;
        }
        (q->*list)[i] = slot;
    }
    return q;
}

} // namespace ringqueue
