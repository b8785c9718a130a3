// Decoded-picture ring queue; see ImageQueue.h for the contract.
#include "WQSDK/player/ImageQueue.h"

#include "WQSDK/player/RingIndex.h"
#include "WQSDK/player/RingSlots.h"
#include "WQSDK/player/RingSpares.h"

#include <cstring>
#include <utility>

namespace {

using ringqueue::giveBack;

// A buffer for a picture: a spare when there is one, else a new one.
uint8_t *takeSpare(t_image_queue *q)
{
    return ringqueue::takeSpare(q, size_t(IMAGE_DATA_CAPACITY));
}

// A size of exactly IMAGE_DATA_CAPACITY passes. Zero passes for the file puts alone, which may
// queue a picture without bytes.
bool badSize(int32_t size, bool acceptEmpty)
{
    return size > IMAGE_DATA_CAPACITY || size < 0 || (size == 0 && !acceptEmpty);
}

// Stores a picture into the write slot, whose buffer is *owned (made or
// handed over by the caller), and advances.
void store(t_image_queue *q, uint8_t *owned, const ImagePicture &p, bool withExtra64, LentPlanes *lent = nullptr)
{
    // The caller has already checked that the ring is not full, so the write slot holds no waiting
    // picture.
    t_yuv_data *slot = q->pImageList[ringqueue::writeSlot(q)];
    giveBack(q, slot->pData); // none normally: only queued slots hold buffers
    slot->pData = owned;
    slot->lent.reset();
    // A lent picture comes with a null owned, so the slot ends up with either a buffer or lent
    // planes. The reset leaves the caller's LentPlanes empty, as CommitLentPicture promises on
    // success.
    if (lent) {
        slot->lent = std::move(*lent);
        lent->reset();
    }
    slot->nTimeStamp = p.timeStamp;
    slot->nExtra = p.extra;
    slot->nDataSize = p.size;
    slot->nFrameRate = p.frameRate;
    if (withExtra64)
        slot->pExtra = p.extra64;
    slot->nWidth = p.picture.width;
    slot->nHeight = p.picture.height;
    slot->arrivedAt = p.arrivedAt;
    // Advancing comes last: the slot counts as queued from here on, so every field must be in
    // place first.
    ringqueue::advanceWrite(q);
}

int32_t put(t_image_queue *q, const uint8_t *data, int32_t size, int32_t timeStamp, int32_t frameRate,
            int32_t extra, const int64_t *extra64, ImageSize picture, bool acceptEmpty)
{
    if (!q || !data || badSize(size, acceptEmpty))
        return 0;
    // Checked before a buffer is taken, so a refused put allocates nothing and has nothing to give
    // back.
    if (ringqueue::isFull(q))
        return 0; // full: never overwrite a queued picture
    uint8_t *buffer = takeSpare(q);
    if (!buffer)
        return 0; // no memory for it: refused like a full queue
    if (size > 0)
        std::memcpy(buffer, data, size_t(size));
    // The last 0 is arrivedAt, unknown for copied pictures. Passing extra64 != nullptr as the flag
    // makes the plain puts leave the slot's pExtra alone.
    store(q, buffer, ImagePicture{size, timeStamp, frameRate, extra, picture, extra64 ? *extra64 : 0, 0},
          extra64 != nullptr);
    return 1;
}

// A get copies into dest, or with `exchange` swaps the slot's buffer with
// *exchange. Either way the slot is left without a buffer: the one no picture
// needs any more becomes a spare.
int32_t get(t_image_queue *q, uint8_t *dest, int32_t triple[3], int64_t *extra64, ImageSize *picture,
            int32_t emptyResult, uint8_t **exchange = nullptr, double *arrivedAt = nullptr,
            LentPlanes *lentOut = nullptr)
{
    if (!q)
        return -1;
    // Returns before any output is touched: on an empty queue the triple, the size, *exchange and
    // *lentOut keep what the caller had in them.
    if (ringqueue::isEmpty(q))
        return emptyResult;
    t_yuv_data *slot = q->pImageList[ringqueue::readSlot(q)];
    // Lets go of the picture the caller held from an earlier get, and leaves *lentOut empty when
    // this slot turns out to hold a plain buffer.
    if (lentOut)
        lentOut->reset();
    if (slot->lent) {
        if (lentOut) {
            *lentOut = std::move(slot->lent);
        } else {
            // A reader of packed pictures: packed for it.
            if (exchange && !*exchange)
                *exchange = static_cast<uint8_t *>(ringqueue::allocBlock(size_t(IMAGE_DATA_CAPACITY)));
            // Packing writes into the caller's own block, so nothing is swapped here and the
            // slot's null pData stays null. With no destination at all, the picture is dropped but
            // its values are still reported.
            uint8_t *to = exchange ? *exchange : dest;
            if (to)
                packLentPicture(slot->lent, slot->nWidth, slot->nHeight, to);
        }
        slot->lent.reset();
    } else if (exchange) {
        // After the swap the slot holds the caller's former block, possibly null, and the caller
        // holds the picture. No pixel is copied.
        std::swap(slot->pData, *exchange);
    } else if (slot->nDataSize > 0 && dest) {
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    }
    // One call serves all three paths: pData is now the buffer just copied from, the block the
    // caller swapped in, or null after a lent picture. Clearing the pointer afterwards keeps the
    // next store from giving the same buffer back twice.
    giveBack(q, slot->pData);
    slot->pData = nullptr;
    if (triple) {
        triple[0] = slot->nFrameRate;
        triple[1] = slot->nTimeStamp;
        triple[2] = slot->nExtra;
    }
    if (extra64)
        *extra64 = slot->pExtra;
    if (picture)
        *picture = ImageSize{slot->nWidth, slot->nHeight};
    if (arrivedAt)
        *arrivedAt = slot->arrivedAt;
    // Read before advancing, because the slot belongs to the producer again afterwards. For a lent
    // picture this is the packed size given at commit, not the size of its padded rows.
    const int32_t size = slot->nDataSize;
    ringqueue::advanceRead(q);
    return size;
}

} // namespace

t_image_queue *InitImageQueue(int32_t nQueueSize)
{
    // Failures are reported under the frame queue's creation name.
    // Slots get their buffers as pictures fill them.
    t_image_queue *q = ringqueue::makeRing(nQueueSize, &t_image_queue::pImageList, 0,
                                           ringqueue::CreationMessages{"InitQueueManager", false});
    // Shared ownership lets lent pictures keep this memory alive after the queue is destroyed.
    if (q)
        q->memory = std::make_shared<PictureMemory>(size_t(IMAGE_DATA_CAPACITY));
    return q;
}

int32_t DestroyImageQueue(t_image_queue *queue)
{
    if (queue) {
        // The spares are reached through the queue header, so they are freed before the header is
        // handed to freeRing.
        ringqueue::freeSpares(queue);
        ringqueue::freeRing(queue, &t_image_queue::pImageList, queue->nQueueSize);
    }
    return 1;
}

int32_t ResetImageQueue(t_image_queue *queue)
{
    if (!queue)
        return 0;
    // The pictures dropped give their buffers back.
    ringqueue::giveBackAll(queue, &t_image_queue::pImageList);
    // Lent pictures lie outside pData, so each slot must release its planes separately. The loop
    // covers all N slots, whatever the read and write positions are, and therefore has to know
    // nothing about them.
    for (int32_t i = 0; i < queue->nQueueSize; ++i)
        queue->pImageList[i]->lent.reset();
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

uint8_t *ImageQueueAcquireBuffer(t_image_queue *queue)
{
    return queue ? takeSpare(queue) : nullptr;
}

int32_t CommitImageBuffer(t_image_queue *queue, uint8_t **buffer, const ImagePicture &picture)
{
    // All checks come before store, so a refusal leaves *buffer with the producer, still filled
    // and ready for another try. A size of 0 is refused here, as in the live puts.
    if (!queue || !buffer || !*buffer || badSize(picture.size, false) || ringqueue::isFull(queue))
        return 0;
    store(queue, *buffer, picture, true);
    *buffer = nullptr;
    return 1;
}

void ImageQueueReleaseBuffer(t_image_queue *queue, uint8_t *buffer)
{
    // Without a queue there is no spare list to return to, so the block is freed directly.
    if (queue)
        giveBack(queue, buffer);
    else
        ringqueue::freeBlock(buffer);
}

std::shared_ptr<PictureMemory> ImageQueueMemory(const t_image_queue *queue)
{
    return queue ? queue->memory : nullptr;
}

int32_t CommitLentPicture(t_image_queue *queue, LentPlanes *lent, const ImagePicture &picture)
{
    if (!queue || !lent || !*lent || badSize(picture.size, false) || ringqueue::isFull(queue))
        return 0;
    // The null buffer marks the slot as lent: its picture is reached through the planes alone.
    store(queue, nullptr, picture, true, lent);
    return 1;
}

void TrimImageQueue(t_image_queue *queue)
{
    if (!queue)
        return;
    // The memory lent to the decoder first, then the spares and the
    // allocator's free pages.
    if (queue->memory)
        queue->memory->trim();
    ringqueue::trimSpares(queue);
}

int32_t ImageQueueBuffersHeld(const t_image_queue *queue)
{
    if (!queue)
        return -1;
    // Sums four kinds of buffer. Two slots with their own buffer, one lent slot, one queue spare
    // and one spare in the picture memory give 2 + 1 + 1 + 1 = 5.
    int32_t held = ringqueue::buffersHeld(queue, &t_image_queue::pImageList);
    held += queue->memory ? queue->memory->spareCount() : 0;
    // Adds 1 for a slot that has planes but no buffer of its own, so no slot is counted twice.
    for (int32_t i = 0; i < queue->nQueueSize; ++i)
        held += !queue->pImageList[i]->pData && queue->pImageList[i]->lent;
    return held;
}

int32_t GetImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3], ImageSize *picture)
{
    // Returning 0 for empty is unambiguous here as long as the live puts fill the queue, since
    // they refuse pictures of size 0.
    return get(queue, dest, triple, nullptr, picture, 0);
}

int32_t GetImageFromQueueEx(t_image_queue *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                            ImageSize *picture)
{
    return get(queue, dest, triple, extra64, picture, 0);
}

int32_t GetFileImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3], ImageSize *picture)
{
    // File puts accept size 0, so 0 can be the byte count of a real picture; -2 keeps an empty
    // queue distinct from it.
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
    // With no lentOut passed on, a lent picture is packed into *buffer, so the caller sees packed
    // I420 whichever way the picture was stored.
    return get(queue, nullptr, triple, extra64, picture, 0, buffer);
}

int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture,
                           int64_t *extra64, double *arrivedAt)
{
    return get(queue, nullptr, triple, extra64, picture, 0, buffer, arrivedAt);
}

int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture,
                           int64_t *extra64, double *arrivedAt, LentPlanes *lent)
{
    return get(queue, nullptr, triple, extra64, picture, 0, buffer, arrivedAt, lent);
}

int32_t GetImageQueueCount(const t_image_queue *queue)
{
    // Reads the ring positions without changing them; a count taken without the lock may be out of
    // date by the time it is used.
    return queue ? ringqueue::count(queue) : -1;
}
