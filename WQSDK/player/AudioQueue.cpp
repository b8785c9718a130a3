// Audio ring queue; see AudioQueue.h for the contract.
#include "WQSDK/player/AudioQueue.h"

#include "WQSDK/player/RingQueueAlloc.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

int32_t nextIndex(const _tagAudioQueueManager *q, int32_t i)
{
    return (i + 1) % q->nQueueSize;
}

bool isEmpty(const _tagAudioQueueManager *q)
{
    return q->nReadIndex.load(std::memory_order_acquire) == q->nWriteIndex.load(std::memory_order_acquire);
}

void freeSlot(_tagAudioData *slot)
{
    if (!slot)
        return;
    ringqueue::freeBlock(slot->pData);
    slot->~_tagAudioData();
    ringqueue::freeBlock(slot);
}

void freeQueue(_tagAudioQueueManager *q, int32_t slotsMade)
{
    for (int32_t i = slotsMade - 1; i >= 0; --i)
        freeSlot(q->pAudioList[i]);
    ringqueue::freeBlock(q->pAudioList);
    q->~_tagAudioQueueManager();
    ringqueue::freeBlock(q);
}

} // namespace

_tagAudioQueueManager *InitAudioQueue(int32_t nQueueSize)
{
    if (nQueueSize < 1)
        return nullptr;
    void *headerBlock = ringqueue::allocBlock(sizeof(_tagAudioQueueManager));
    if (!headerBlock) {
        std::fprintf(stderr, "InitAudioQueue error\n");
        return nullptr;
    }
    auto *q = new (headerBlock) _tagAudioQueueManager;
    q->nQueueSize = nQueueSize;
    q->pAudioList
        = static_cast<_tagAudioData **>(ringqueue::allocBlock(sizeof(_tagAudioData *) * size_t(nQueueSize)));
    if (!q->pAudioList) {
        std::fprintf(stderr, "InitAudioQueue array error\n");
        freeQueue(q, 0);
        return nullptr;
    }
    for (int32_t i = 0; i < nQueueSize; ++i) {
        void *slotBlock = ringqueue::allocBlock(sizeof(_tagAudioData));
        if (!slotBlock) {
            std::fprintf(stderr, "InitAudioQueue init queue i error\n");
            std::fprintf(stderr, "InitAudioQueue init fail\n");
            freeQueue(q, i);
            return nullptr;
        }
        auto *slot = new (slotBlock) _tagAudioData;
        slot->pData = static_cast<uint8_t *>(ringqueue::allocBlock(AUDIO_DATA_CAPACITY));
        if (!slot->pData) {
            std::fprintf(stderr, "InitAudioQueue init pData error\n");
            std::fprintf(stderr, "InitAudioQueue init fail\n");
            freeSlot(slot);
            freeQueue(q, i);
            return nullptr;
        }
        q->pAudioList[i] = slot;
    }
    return q;
}

int32_t DestroyAudioQueue(_tagAudioQueueManager *queue)
{
    if (queue)
        freeQueue(queue, queue->nQueueSize);
    return 1;
}

int32_t ResetAudioQueueManager(_tagAudioQueueManager *queue)
{
    if (!queue)
        return 0;
    queue->nAudioKind = 0;
    queue->nReadIndex.store(0, std::memory_order_release);
    queue->nWriteIndex.store(0, std::memory_order_release);
    return 1;
}

int32_t PutAudioToQueue(_tagAudioQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t audioType)
{
    if (!queue)
        return -2;
    if (queue->nAudioKind == 0 && (audioType == AUDIO_TYPE_PCM || audioType == AUDIO_TYPE_IMA_ADPCM))
        queue->nAudioKind = audioType;
    const int32_t w = queue->nWriteIndex.load(std::memory_order_relaxed);
    if (nextIndex(queue, w) == queue->nReadIndex.load(std::memory_order_acquire))
        return 0;
    _tagAudioData *slot = queue->pAudioList[w];
    if (!slot->pData || size > AUDIO_DATA_CAPACITY || size < 0 || (size > 0 && !data))
        return 0;
    std::memset(slot->pData, 0, AUDIO_DATA_CAPACITY);
    if (size > 0)
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nAudioType = audioType;
    slot->nDataSize = size;
    queue->nWriteIndex.store(nextIndex(queue, w), std::memory_order_release);
    return 1;
}

int32_t GetAudioFromQueue(_tagAudioQueueManager *queue, uint8_t *dest, int32_t destSize, int32_t pair[2])
{
    if (!queue)
        return -1;
    if (isEmpty(queue))
        return 0;
    const int32_t r = queue->nReadIndex.load(std::memory_order_relaxed);
    const _tagAudioData *slot = queue->pAudioList[r];
    if (!slot->pData || slot->nDataSize > destSize || (slot->nDataSize > 0 && !dest))
        return -2; // never truncate: the block waits for a large enough buffer
    if (slot->nDataSize > 0)
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    if (pair) {
        pair[0] = slot->nAudioType;
        pair[1] = slot->nTimeStamp;
    }
    const int32_t size = slot->nDataSize;
    queue->nReadIndex.store(nextIndex(queue, r), std::memory_order_release);
    return size;
}

int32_t IsAudioQueueEmpty(const _tagAudioQueueManager *queue)
{
    return (!queue || isEmpty(queue)) ? 1 : 0;
}

int32_t GetAudioQueueCount(const _tagAudioQueueManager *queue)
{
    if (!queue)
        return -1;
    const int32_t r = queue->nReadIndex.load(std::memory_order_acquire);
    const int32_t w = queue->nWriteIndex.load(std::memory_order_acquire);
    if (r == w)
        return 0;
    if (w > r)
        return w - r;
    return queue->nQueueSize - r + w;
}
