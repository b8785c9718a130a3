// Encoded-frame ring queue; see FrameQueue.h for the contract.
#include "WQSDK/player/FrameQueue.h"

#include <utility>

#include "WQSDK/player/RingIndex.h"
#include "WQSDK/player/RingSlots.h"
#include "WQSDK/player/RingSpares.h"

#include <cstdio>
#include <cstring>

namespace {

using ringqueue::isEmpty;
using ringqueue::isFull;

// The first recognised type settles the kind, and later frames of another codec don't change it
// until ResetQueueManager sets it back to CODEC_KIND_NONE. Types 50 and 51 teach nothing here;
// PutLiveVideoFrame turns them into 0 and 1 first.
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

// Copies one frame into the slot at the write index, which takes a buffer,
// and publishes it. False, storing nothing, when there is no memory for it.
bool store(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
           int32_t frameType, int32_t extra, const int64_t *extra64, double arrivedAt)
{
    _tagFrameData *slot = q->pFrameList[ringqueue::writeSlot(q)];
    if (!slot->pData)
        slot->pData = ringqueue::takeSpare(q, size_t(FRAME_DATA_CAPACITY));
    if (!slot->pData) {
        std::fprintf(stderr, "QueueManager no memory for a frame of %d bytes\n", size);
        return false;
    }
    // A file put may store a frame of size 0, which leaves the slot's buffer as it was.
    if (size > 0)
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nExtra = extra;
    slot->nFrameType = frameType;
    slot->nFrameRate = frameRate;
    slot->nDataSize = size;
    if (extra64)
        slot->pExtra = *extra64;
    slot->arrivedAt = arrivedAt;
    // The write index moves last. The early return above therefore leaves the queue's contents
    // unchanged, and a count read without the lock includes the frame only once its slot is
    // filled.
    ringqueue::advanceWrite(q);
    return true;
}

// Frees the slot at the read index (taken or skipped): its buffer goes back.
void release(_tagQueueManager *q)
{
    _tagFrameData *slot = q->pFrameList[ringqueue::readSlot(q)];
    ringqueue::giveBack(q, slot->pData);
    // The buffer now belongs to the spares or is gone. A pointer left here would make the next
    // store into this slot write to a buffer it no longer owns.
    slot->pData = nullptr;
    ringqueue::advanceRead(q);
}

// Copies the slot at the read index out and advances past it.
int32_t takeSlot(_tagQueueManager *q, uint8_t *dest, int32_t triple[3], bool thirdIsType, int64_t *extra64,
                 double *arrivedAt = nullptr)
{
    const _tagFrameData *slot = q->pFrameList[ringqueue::readSlot(q)];
    // With a null dest the frame is still consumed and its size returned, just not copied.
    if (slot->nDataSize > 0 && dest)
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    if (triple) {
        triple[0] = slot->nFrameRate;
        triple[1] = slot->nTimeStamp;
        triple[2] = thirdIsType ? slot->nFrameType : slot->nExtra;
    }
    if (extra64)
        *extra64 = slot->pExtra;
    if (arrivedAt)
        *arrivedAt = slot->arrivedAt;
    // Read before the release, which hands the slot back for the next frame.
    const int32_t size = slot->nDataSize;
    release(q);
    return size;
}

// Shared by the live and recording gets. With bWaitKeyFrame set and types 1, 1, 0, 1 queued, the
// first call releases both 1s, returns the 0 and clears the flag; the second call returns the last
// 1 by the plain path.
int32_t getSkipping(_tagQueueManager *q, uint8_t *dest, int32_t triple[3], bool thirdIsType, int64_t *extra64,
                    double *arrivedAt = nullptr)
{
    if (!q)
        return -1;
    if (isEmpty(q))
        return -2;
    if (!q->bWaitKeyFrame)
        return takeSlot(q, dest, triple, thirdIsType, extra64, arrivedAt);
    while (!isEmpty(q)) {
        if (IsKeyFrameType(q->pFrameList[ringqueue::readSlot(q)]->nFrameType)) {
            const int32_t size = takeSlot(q, dest, triple, thirdIsType, extra64, arrivedAt);
            q->bWaitKeyFrame = 0;
            return size;
        }
        release(q); // skipped: not a key frame
    }
    // The queue ran out before a key frame came. bWaitKeyFrame stays set, so the next call goes on
    // skipping.
    return -2;
}

int32_t putLive(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
                int32_t frameType, int32_t extra, const int64_t *extra64, double arrivedAt = 0)
{
    if (!q)
        return -1;
    learnCodecKind(q, frameType); // before the full test: a frame that does not fit still decides
    // Tested before the data, so a bad frame offered to a full queue gives 0, not 1.
    if (isFull(q))
        return 0;
    if (!data || size <= 0 || size > FRAME_DATA_CAPACITY) {
        std::fprintf(stderr, "QueueManager check pData NULL or nDataSize:%d error! ", size);
        return 1;
    }
    // Answering as for a full queue makes PutLiveVideoFrame start its key-frame wait, since this
    // frame is lost to the decoder too.
    if (!store(q, data, size, timeStamp, frameRate, frameType, extra, extra64, arrivedAt))
        return 0;
    return 2;
}

// Unlike putLive, this never learns the codec kind, so the caller has to set it, as
// FileQueueSink::putVideo does. Rejected data and a stored frame both give 1; only 0 means the
// frame may be offered again.
int32_t putFile(_tagQueueManager *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
                int32_t frameType, int32_t extra, const int64_t *extra64)
{
    if (!q || isFull(q))
        return 0;
    if (!data || size < 0 || size > FRAME_DATA_CAPACITY)
        return 1;
    // Done after the tests, so a refused or rejected frame leaves the flag alone. While it is
    // clear, the skipping gets also hand out file frames in order, whatever their type.
    q->bWaitKeyFrame = 0;
    if (!store(q, data, size, timeStamp, frameRate, frameType, extra, extra64, 0))
        return 0;
    return 1;
}

} // namespace

// An MJPEG picture counts as a key frame because each one decodes without any other. Type 50 does
// not count: it has to be stored as 0 to be found here.
bool IsKeyFrameType(int32_t frameType)
{
    return frameType == FRAME_TYPE_H264_KEY || frameType == FRAME_TYPE_MPEG4_KEY || frameType == FRAME_TYPE_MJPEG;
}

_tagQueueManager *InitQueueManager(int32_t nQueueSize)
{
    // Slots get their buffers as frames fill them.
    return ringqueue::makeRing(nQueueSize, &_tagQueueManager::pFrameList, 0,
                               ringqueue::CreationMessages{"InitQueueManager", false});
}

int32_t DestroyQueueManager(_tagQueueManager *queue)
{
    if (queue) {
        // The spares are listed in the queue's header, so they go while the header still exists.
        ringqueue::freeSpares(queue);
        ringqueue::freeRing(queue, &_tagQueueManager::pFrameList, queue->nQueueSize);
    }
    return 1;
}

int32_t ResetQueueManager(_tagQueueManager *queue)
{
    if (!queue)
        return 0;
    // Without this, learnCodecKind would keep the old stream's kind for the next stream.
    queue->nCodecKind = CODEC_KIND_NONE;
    ringqueue::giveBackAll(queue, &_tagQueueManager::pFrameList);
    ringqueue::clear(queue);
    queue->nWidth = 0;
    queue->nHeight = 0;
    queue->nDroppedFrames = 0;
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

// The codec kind and picture size survive, so frames put afterwards are taken as the same stream.
void ClearQueue(_tagQueueManager *queue)
{
    if (!queue)
        return;
    ringqueue::giveBackAll(queue, &_tagQueueManager::pFrameList);
    ringqueue::clear(queue);
    queue->nDroppedFrames = 0;
}

void CountDroppedFrame(_tagQueueManager *queue)
{
    if (queue)
        ++queue->nDroppedFrames;
}

int32_t TakeDroppedFrames(_tagQueueManager *queue)
{
    // The read and the zeroing are two plain steps, not an atomic one; the queue's lock keeps a
    // count made in between from being lost.
    return queue ? std::exchange(queue->nDroppedFrames, 0) : 0;
}

void TrimFrameQueue(_tagQueueManager *queue)
{
    if (queue)
        ringqueue::trimSpares(queue);
}

int32_t FrameQueueBuffersHeld(const _tagQueueManager *queue)
{
    return queue ? ringqueue::buffersHeld(queue, &_tagQueueManager::pFrameList) : -1;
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

// The third value is the caller's extra, so this get does not tell the frame's type; the Ex and
// recording gets give the type in its place.
int32_t GetFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3])
{
    return getSkipping(queue, dest, triple, false, nullptr);
}

int32_t GetFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64)
{
    return getSkipping(queue, dest, triple, true, extra64);
}

int32_t GetFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                            double *arrivedAt)
{
    return getSkipping(queue, dest, triple, true, extra64, arrivedAt);
}

int32_t GetRecordFrameFromQueue(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3])
{
    return getSkipping(queue, dest, triple, true, nullptr);
}

int32_t GetRecordFrameFromQueueEx(_tagQueueManager *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64)
{
    return getSkipping(queue, dest, triple, true, extra64);
}

// Ignores bWaitKeyFrame and takes the oldest frame whatever its type. A stored frame of size 0
// also returns 0, but it is consumed and fills the triple, while an empty queue leaves the triple
// untouched.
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
    // The missing queue's -1 is not a count; callers that need a size have to clamp it, as
    // FileQueueSink::queuedVideoFrames does.
    return queue ? ringqueue::count(queue) : -1;
}

int32_t IsQueueEmpty(const _tagQueueManager *queue)
{
    // A missing queue reads as empty, so a worker testing this finds nothing to take.
    return (!queue || isEmpty(queue)) ? 1 : 0;
}

int32_t PutLiveVideoFrame(_tagQueueManager *queue, bool &waitingForKeyFrame, const uint8_t *data,
                          int32_t size, int32_t timeStamp, int32_t frameRate, int32_t frameType, int64_t extra64)
{
    return PutLiveVideoFrame(queue, waitingForKeyFrame, data, size, timeStamp, frameRate, frameType, extra64, 0);
}

int32_t PutLiveVideoFrame(_tagQueueManager *queue, bool &waitingForKeyFrame, const uint8_t *data,
                          int32_t size, int32_t timeStamp, int32_t frameRate, int32_t frameType, int64_t extra64,
                          double arrivedAt)
{
    // Mapped before anything else, because the tests below and IsKeyFrameType know only 0 and 1.
    // An unmapped 50 would be dropped during a wait instead of ending it.
    if (frameType == FRAME_TYPE_H264_KEY_ALT)
        frameType = FRAME_TYPE_H264_KEY;
    else if (frameType == FRAME_TYPE_H264_OTHER_ALT)
        frameType = FRAME_TYPE_H264_OTHER;

    // The result is not written to the flag: a lost MJPEG picture spoils no later one, so there is
    // nothing to wait for.
    if (frameType == FRAME_TYPE_MJPEG)
        return putLive(queue, data, size, timeStamp, frameRate, frameType, 0, nullptr, arrivedAt);

    if (waitingForKeyFrame) {
        // These frames build on one that was lost, so they are dropped even if the queue has room
        // again. They never reach putLive, so they don't teach the codec kind either.
        if (frameType != FRAME_TYPE_H264_KEY && frameType != FRAME_TYPE_MPEG4_KEY)
            return 0;
        const int32_t r = putLive(queue, data, size, timeStamp, frameRate, frameType, 0, &extra64, arrivedAt);
        // Only 0 prolongs the wait: a key frame that found no room is lost as well, and the next
        // one has to be awaited.
        waitingForKeyFrame = (r == 0);
        return r;
    }
    const int32_t r = putLive(queue, data, size, timeStamp, frameRate, frameType, 0, &extra64, arrivedAt);
    // Say a type 1 frame meets a full queue: r is 0 and the wait starts. The following 1s return 0
    // from the branch above, until a 0 or 36 fits, gives 2 and clears the flag.
    waitingForKeyFrame = (r == 0);
    return r;
}
