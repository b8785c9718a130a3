// Encoded-frame ring queue; see FrameQueue.h for the contract.
#include "WQSDK/player/FrameQueue.h"

#include "WQSDK/player/RingQueueAlloc.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

int32_t nextIndex(const _tagQueueManager *q, int32_t i)
{
    return (i + 1) % q->nQueueSize;
}

bool isFull(const _tagQueueManager *q)
{
    return nextIndex(q, q->nWriteIndex.load(std::memory_order_relaxed))
           == q->nReadIndex.load(std::memory_order_acquire);
}

bool isEmpty(const _tagQueueManager *q)
{
    return q->nReadIndex.load(std::memory_order_acquire) == q->nWriteIndex.load(std::memory_order_acquire);
}

void learnCodecKind(_tagQueueManager *q, int32_t frameType)
{
    if (q->nCodecKind != CODEC_KIND_NONE)
        return;
    switch (frameType) {
    case FRAME_TYPE_H264_KEY:
    case FRAME_TYPE_H264_OTHER:
        q->nCodecKind = CODEC_KIND_H264;
        break;
    case FRAME_TYPE_MPEG4_KEY:
    case FRAME_TYPE_MPEG4_OTHER:
        q->nCodecKind = CODEC_KIND_MPEG4;
        break;
    case FRAME_TYPE_MJPEG:
        q->nCodecKind = CODEC_KIND_MJPEG;
        break;
    default:
        break; // a later frame decides
    }
}

// Copies one frame into the slot at the write index and publishes it.
void store(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
           int32_t frameType, int32_t extra, const int64_t *extra64)
{
    const int32_t w = q->nWriteIndex.load(std::memory_order_relaxed);
    _tagFrameData *slot = q->pFrameList[w];
    if (size > 0)
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nExtra = extra;
    slot->nFrameType = frameType;
    slot->nFrameRate = frameRate;
    slot->nDataSize = size;
    if (extra64)
        slot->pExtra = *extra64;
    q->nWriteIndex.store(nextIndex(q, w), std::memory_order_release);
}

// Copies the slot at the read index out and advances past it.
int32_t takeSlot(_tagQueueManager *q, uint8_t *dest, int32_t triple[3], bool thirdIsType, int64_t *extra64)
{
    const int32_t r = q->nReadIndex.load(std::memory_order_relaxed);
    const _tagFrameData *slot = q->pFrameList[r];
    if (slot->nDataSize > 0 && dest)
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    if (triple) {
        triple[0] = slot->nFrameRate;
        triple[1] = slot->nTimeStamp;
        triple[2] = thirdIsType ? slot->nFrameType : slot->nExtra;
    }
    if (extra64)
        *extra64 = slot->pExtra;
    const int32_t size = slot->nDataSize;
    q->nReadIndex.store(nextIndex(q, r), std::memory_order_release);
    return size;
}

int32_t getSkipping(_tagQueueManager *q, uint8_t *dest, int32_t triple[3], bool thirdIsType, int64_t *extra64)
{
    if (!q)
        return -1;
    if (isEmpty(q))
        return -2;
    if (!q->bWaitKeyFrame)
        return takeSlot(q, dest, triple, thirdIsType, extra64);
    while (!isEmpty(q)) {
        const int32_t r = q->nReadIndex.load(std::memory_order_relaxed);
        if (IsKeyFrameType(q->pFrameList[r]->nFrameType)) {
            const int32_t size = takeSlot(q, dest, triple, thirdIsType, extra64);
            q->bWaitKeyFrame = 0;
            return size;
        }
        q->nReadIndex.store(nextIndex(q, r), std::memory_order_release);
    }
    return -2;
}

int32_t putLive(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
                int32_t frameType, int32_t extra, const int64_t *extra64)
{
    if (!q)
        return -1;
    learnCodecKind(q, frameType); // before the full test: a frame that does not fit still decides
    if (isFull(q))
        return 0;
    if (!data || size <= 0 || size > FRAME_DATA_CAPACITY) {
        std::fprintf(stderr, "QueueManager check pData NULL or nDataSize:%d error! ", size);
        return 1;
    }
    store(q, data, size, timeStamp, frameRate, frameType, extra, extra64);
    return 2;
}

int32_t putFile(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
                int32_t frameType, int32_t extra, const int64_t *extra64)
{
    if (!q || isFull(q))
        return 0;
    if (!data || size < 0 || size > FRAME_DATA_CAPACITY)
        return 1;
    q->bWaitKeyFrame = 0;
    store(q, data, size, timeStamp, frameRate, frameType, extra, extra64);
    return 1;
}

void freeSlot(_tagFrameData *slot)
{
    if (!slot)
        return;
    ringqueue::freeBlock(slot->pData);
    slot->~_tagFrameData();
    ringqueue::freeBlock(slot);
}

void freeQueue(_tagQueueManager *q, int32_t slotsMade)
{
    for (int32_t i = slotsMade - 1; i >= 0; --i)
        freeSlot(q->pFrameList[i]);
    ringqueue::freeBlock(q->pFrameList);
    q->~_tagQueueManager();
    ringqueue::freeBlock(q);
}

} // namespace

bool IsKeyFrameType(int32_t frameType)
{
    return frameType == FRAME_TYPE_H264_KEY || frameType == FRAME_TYPE_MPEG4_KEY || frameType == FRAME_TYPE_MJPEG;
}

_tagQueueManager *InitQueueManager(int32_t nQueueSize)
{
    if (nQueueSize < 1)
        return nullptr;
    void *headerBlock = ringqueue::allocBlock(sizeof(_tagQueueManager));
    if (!headerBlock) {
        std::fprintf(stderr, "InitQueueManager error\n");
        return nullptr;
    }
    auto *q = new (headerBlock) _tagQueueManager;
    q->nQueueSize = nQueueSize;
    q->pFrameList = static_cast<_tagFrameData **>(ringqueue::allocBlock(sizeof(_tagFrameData *) * size_t(nQueueSize)));
    if (!q->pFrameList) {
        std::fprintf(stderr, "InitQueueManager array error\n");
        freeQueue(q, 0);
        return nullptr;
    }
    for (int32_t i = 0; i < nQueueSize; ++i) {
        void *slotBlock = ringqueue::allocBlock(sizeof(_tagFrameData));
        if (!slotBlock) {
            std::fprintf(stderr, "InitQueueManager init queue i error\n");
            freeQueue(q, i);
            return nullptr;
        }
        auto *slot = new (slotBlock) _tagFrameData;
        slot->pData = static_cast<uint8_t *>(ringqueue::allocBlock(FRAME_DATA_CAPACITY));
        if (!slot->pData) {
            std::fprintf(stderr, "InitQueueManager init pData error\n");
            freeSlot(slot);
            freeQueue(q, i);
            return nullptr;
        }
        q->pFrameList[i] = slot;
    }
    return q;
}

int32_t DestroyQueueManager(_tagQueueManager *queue)
{
    if (queue)
        freeQueue(queue, queue->nQueueSize);
    return 1;
}

int32_t ResetQueueManager(_tagQueueManager *queue)
{
    if (!queue)
        return 0;
    queue->nCodecKind = CODEC_KIND_NONE;
    queue->nReadIndex.store(0, std::memory_order_release);
    queue->nWriteIndex.store(0, std::memory_order_release);
    queue->nWidth = 0;
    queue->nHeight = 0;
    return 1;
}

int32_t SetQueueManagerParam(_tagQueueManager *queue, int32_t width, int32_t height)
{
    if (!queue)
        return 0;
    queue->nWidth = width;
    queue->nHeight = height;
    return 1;
}

void ClearQueue(_tagQueueManager *queue)
{
    if (!queue)
        return;
    queue->nReadIndex.store(0, std::memory_order_release);
    queue->nWriteIndex.store(0, std::memory_order_release);
}

int32_t PutFrameToQueue(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t frameRate, int32_t frameType, int32_t extra)
{
    return putLive(queue, data, size, timeStamp, frameRate, frameType, extra, nullptr);
}

int32_t PutFrameToQueueEx(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                          int32_t frameRate, int32_t frameType, int32_t extra, int64_t extra64)
{
    return putLive(queue, data, size, timeStamp, frameRate, frameType, extra, &extra64);
}

int32_t PutFileFrameToQueue(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                            int32_t frameRate, int32_t frameType, int32_t extra)
{
    return putFile(queue, data, size, timeStamp, frameRate, frameType, extra, nullptr);
}

int32_t PutFileFrameToQueueEx(_tagQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                              int32_t frameRate, int32_t frameType, int32_t extra, int64_t extra64)
{
    return putFile(queue, data, size, timeStamp, frameRate, frameType, extra, &extra64);
}

int32_t GetFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3])
{
    return getSkipping(queue, dest, triple, false, nullptr);
}

int32_t GetFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64)
{
    return getSkipping(queue, dest, triple, true, extra64);
}

int32_t GetRecordFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3])
{
    return getSkipping(queue, dest, triple, true, nullptr);
}

int32_t GetFileFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3])
{
    if (!queue)
        return -1;
    if (isEmpty(queue))
        return 0;
    return takeSlot(queue, dest, triple, false, nullptr);
}

int32_t GetFileFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64)
{
    if (!queue)
        return -1;
    if (isEmpty(queue))
        return 0;
    return takeSlot(queue, dest, triple, false, extra64);
}

int32_t GetQueueFrameCount(const _tagQueueManager *queue)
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

int32_t IsQueueEmpty(const _tagQueueManager *queue)
{
    return (!queue || isEmpty(queue)) ? 1 : 0;
}

int32_t PutLiveVideoFrame(_tagQueueManager *queue, bool &waitingForKeyFrame, const uint8_t *data,
                          int32_t size, int32_t timeStamp, int32_t frameRate, int32_t frameType)
{
    if (frameType == FRAME_TYPE_H264_KEY_ALT)
        frameType = FRAME_TYPE_H264_KEY;
    else if (frameType == FRAME_TYPE_H264_OTHER_ALT)
        frameType = FRAME_TYPE_H264_OTHER;

    if (frameType == FRAME_TYPE_MJPEG)
        return PutFrameToQueue(queue, data, size, timeStamp, frameRate, frameType, 0);

    if (waitingForKeyFrame) {
        if (frameType != FRAME_TYPE_H264_KEY && frameType != FRAME_TYPE_MPEG4_KEY)
            return 0;
        const int32_t r = PutFrameToQueue(queue, data, size, timeStamp, frameRate, frameType, 0);
        waitingForKeyFrame = (r == 0);
        return r;
    }
    const int32_t r = PutFrameToQueue(queue, data, size, timeStamp, frameRate, frameType, 0);
    waitingForKeyFrame = (r == 0);
    return r;
}
