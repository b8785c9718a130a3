// Decoded-picture ring queue; see ImageQueue.h for the contract.
#include "WQSDK/player/ImageQueue.h"

#include "WQSDK/player/RingIndex.h"
#include "WQSDK/player/RingSlots.h"

#include <cstring>
#include <utility>

namespace {

int32_t put(t_image_queue *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
            int32_t extra, const int64_t *extra64, ImageSize picture, bool acceptEmpty)
{
    if (!q || !data || size > IMAGE_DATA_CAPACITY || size < 0 || (size == 0 && !acceptEmpty))
        return 0;
    if (ringqueue::isFull(q))
        return 0; // full: never overwrite a queued picture
    t_yuv_data *slot = q->pImageList[ringqueue::writeSlot(q)];
    if (size > 0 && data != slot->pData) // a committed picture is already in place
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nExtra = extra;
    slot->nDataSize = size;
    slot->nFrameRate = frameRate;
    if (extra64)
        slot->pExtra = *extra64;
    slot->nWidth = picture.width;
    slot->nHeight = picture.height;
    ringqueue::advanceWrite(q);
    return 1;
}

// A get copies into dest, or with `exchange` swaps the slot's buffer with
// *exchange.
int32_t get(t_image_queue *q, uint8_t *dest, int32_t triple[3], int64_t *extra64, ImageSize *picture,
            int32_t emptyResult, uint8_t **exchange = nullptr)
{
    if (!q)
        return -1;
    if (ringqueue::isEmpty(q))
        return emptyResult;
    t_yuv_data *slot = q->pImageList[ringqueue::readSlot(q)];
    if (exchange && *exchange)
        std::swap(slot->pData, *exchange);
    else if (slot->nDataSize > 0 && dest)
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
    ringqueue::advanceRead(q);
    return size;
}

} // namespace

t_image_queue *InitImageQueue(int32_t nQueueSize)
{
    // Failures are reported under the frame queue's creation name.
    return ringqueue::makeRing(nQueueSize, &t_image_queue::pImageList, IMAGE_DATA_CAPACITY,
                               ringqueue::CreationMessages{"InitQueueManager", false});
}

int32_t DestroyImageQueue(t_image_queue *queue)
{
    if (queue)
        ringqueue::freeRing(queue, &t_image_queue::pImageList, queue->nQueueSize);
    return 1;
}

int32_t ResetImageQueue(t_image_queue *queue)
{
    if (!queue)
        return 0;
    ringqueue::clear(queue);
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

t_yuv_data *ImageQueueWriteSlot(t_image_queue *queue)
{
    return queue ? queue->pImageList[ringqueue::writeSlot(queue)] : nullptr;
}

int32_t CommitImageToQueue(t_image_queue *queue, const t_yuv_data *slot, int32_t size, int32_t timeStamp,
                           int32_t frameRate, int32_t extra, ImageSize picture, int64_t extra64)
{
    if (!queue || !slot || queue->pImageList[ringqueue::writeSlot(queue)] != slot)
        return 0;
    return put(queue, slot->pData, size, timeStamp, frameRate, extra, &extra64, picture, false);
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

int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture,
                           int64_t *extra64)
{
    return get(queue, nullptr, triple, extra64, picture, 0, buffer);
}

int32_t GetImageQueueCount(const t_image_queue *queue)
{
    return queue ? ringqueue::count(queue) : -1;
}
