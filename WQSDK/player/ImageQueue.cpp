// Decoded-picture ring queue; see ImageQueue.h for the contract.
#include "WQSDK/player/ImageQueue.h"

#include "WQSDK/player/RingQueueAlloc.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

int32_t nextIndex(const t_image_queue *q, int32_t i)
{
    return (i + 1) % q->nQueueSize;
}

bool isEmpty(const t_image_queue *q)
{
    return q->nReadIndex.load(std::memory_order_acquire) == q->nWriteIndex.load(std::memory_order_acquire);
}

int32_t put(t_image_queue *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
            int32_t extra, const int64_t *extra64, ImageSize picture, bool acceptEmpty)
{
    if (!q || !data || size > IMAGE_DATA_CAPACITY || size < 0 || (size == 0 && !acceptEmpty))
        return 0;
    const int32_t w = q->nWriteIndex.load(std::memory_order_relaxed);
    if (nextIndex(q, w) == q->nReadIndex.load(std::memory_order_acquire))
        return 0; // full: never overwrite a queued picture
    t_yuv_data *slot = q->pImageList[w];
    if (size > 0)
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nExtra = extra;
    slot->nDataSize = size;
    slot->nFrameRate = frameRate;
    if (extra64)
        slot->pExtra = *extra64;
    slot->nWidth = picture.width;
    slot->nHeight = picture.height;
    q->nWriteIndex.store(nextIndex(q, w), std::memory_order_release);
    return 1;
}

int32_t get(t_image_queue *q, uint8_t *dest, int32_t triple[3], int64_t *extra64, ImageSize *picture,
            int32_t emptyResult)
{
    if (!q)
        return -1;
    if (isEmpty(q))
        return emptyResult;
    const int32_t r = q->nReadIndex.load(std::memory_order_relaxed);
    const t_yuv_data *slot = q->pImageList[r];
    if (slot->nDataSize > 0 && dest)
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    if (triple) {
        triple[0] = slot->nFrameRate;
        triple[1] = slot->nTimeStamp;
        triple[2] = slot->nExtra;
    }
    if (extra64)
        *extra64 = slot->pExtra;
    if (picture)
        *picture = ImageSize{slot->nWidth, slot->nHeight};
    const int32_t size = slot->nDataSize;
    q->nReadIndex.store(nextIndex(q, r), std::memory_order_release);
    return size;
}

void freeSlot(t_yuv_data *slot)
{
    if (!slot)
        return;
    ringqueue::freeBlock(slot->pData);
    slot->~t_yuv_data();
    ringqueue::freeBlock(slot);
}

void freeQueue(t_image_queue *q, int32_t slotsMade)
{
    for (int32_t i = slotsMade - 1; i >= 0; --i)
        freeSlot(q->pImageList[i]);
    ringqueue::freeBlock(q->pImageList);
    q->~t_image_queue();
    ringqueue::freeBlock(q);
}

} // namespace

t_image_queue *InitImageQueue(int32_t nQueueSize)
{
    if (nQueueSize < 1)
        return nullptr;
    void *headerBlock = ringqueue::allocBlock(sizeof(t_image_queue));
    if (!headerBlock) {
        std::fprintf(stderr, "InitQueueManager error\n");
        return nullptr;
    }
    auto *q = new (headerBlock) t_image_queue;
    q->nQueueSize = nQueueSize;
    q->pImageList = static_cast<t_yuv_data **>(ringqueue::allocBlock(sizeof(t_yuv_data *) * size_t(nQueueSize)));
    if (!q->pImageList) {
        std::fprintf(stderr, "InitQueueManager array error\n");
        freeQueue(q, 0);
        return nullptr;
    }
    for (int32_t i = 0; i < nQueueSize; ++i) {
        void *slotBlock = ringqueue::allocBlock(sizeof(t_yuv_data));
        if (!slotBlock) {
            std::fprintf(stderr, "InitQueueManager init queue i error\n");
            freeQueue(q, i);
            return nullptr;
        }
        auto *slot = new (slotBlock) t_yuv_data;
        slot->pData = static_cast<uint8_t *>(ringqueue::allocBlock(IMAGE_DATA_CAPACITY));
        if (!slot->pData) {
            std::fprintf(stderr, "InitQueueManager init pData error\n");
            freeSlot(slot);
            freeQueue(q, i);
            return nullptr;
        }
        q->pImageList[i] = slot;
    }
    return q;
}

int32_t DestroyImageQueue(t_image_queue *queue)
{
    if (queue)
        freeQueue(queue, queue->nQueueSize);
    return 1;
}

int32_t ResetImageQueue(t_image_queue *queue)
{
    if (!queue)
        return 0;
    queue->nReadIndex.store(0, std::memory_order_release);
    queue->nWriteIndex.store(0, std::memory_order_release);
    queue->nReserved = 0;
    queue->nWidth = 0;
    queue->nHeight = 0;
    return 1;
}

int32_t PutImageToQueue(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t frameRate, int32_t extra, ImageSize picture)
{
    return put(queue, data, size, timeStamp, frameRate, extra, nullptr, picture, false);
}

int32_t PutImageToQueueEx(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                          int32_t frameRate, int32_t extra, int64_t extra64, ImageSize picture)
{
    return put(queue, data, size, timeStamp, frameRate, extra, &extra64, picture, false);
}

int32_t PutFileImageToQueue(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                            int32_t frameRate, int32_t extra, ImageSize picture)
{
    return put(queue, data, size, timeStamp, frameRate, extra, nullptr, picture, true);
}

int32_t PutFileImageToQueueEx(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                              int32_t frameRate, int32_t extra, int64_t extra64, ImageSize picture)
{
    return put(queue, data, size, timeStamp, frameRate, extra, &extra64, picture, true);
}

int32_t GetImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3], ImageSize *picture)
{
    return get(queue, dest, triple, nullptr, picture, 0);
}

int32_t GetImageFromQueueEx(t_image_queue *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                            ImageSize *picture)
{
    return get(queue, dest, triple, extra64, picture, 0);
}

int32_t GetFileImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3], ImageSize *picture)
{
    return get(queue, dest, triple, nullptr, picture, -2);
}

int32_t GetFileImageFromQueueEx(t_image_queue *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                                ImageSize *picture)
{
    return get(queue, dest, triple, extra64, picture, -2);
}

int32_t GetImageQueueCount(const t_image_queue *queue)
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
