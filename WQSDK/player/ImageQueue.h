// Decoded-picture ring queue: the fixed-capacity queue of I420 pictures
// between the video decode worker and the picture pacing worker. Shared by the
// live player, the panorama player and the recording downloader.
//
// Contract
// - Capacity: a queue of N slots holds at most N - 1 pictures. Slot buffers
//   (IMAGE_DATA_CAPACITY bytes each) are made as pictures fill the queue, not
//   at creation: only a slot that holds a picture owns one, and up to
//   kImageQueueSpares buffers that pictures gave back wait for the next ones,
//   so a queue that keeps few pictures holds few buffers, never more than
//   N - 1 + kImageQueueSpares. Puts copy into a slot, gets copy out of one.
//   The live player's workers copy less: the decode worker decodes into a
//   buffer of the queue's and commits it, and the pacing worker takes a
//   picture by exchanging buffers with its slot (functions below). Better
//   still, the decoder lays its pictures out in blocks of the queue's picture
//   memory (ImageQueueMemory) and the slot holds the lent picture with its
//   padded rows (LentPlanes); a get that copies packs it.
// - Memory back: a reset gives the queued pictures' buffers back, and
//   TrimImageQueue frees the spares, so that a stopped stream holds none.
// - Full: a put refuses the picture (result 0) and the queued pictures stay as
//   they are, in order; the decode worker drops the refused picture.
// - Empty: GetImageFromQueue returns 0, GetFileImageFromQueue returns -2.
// - Each slot also records the picture's own width and height when the
//   producer gives them, so that a consumer hands on the size of the picture
//   it actually holds even when the stream changes size mid-way.
// - Reset: the owner calls ResetImageQueue under the queue's lock after moving
//   its workers' generation on, then broadcasts the lock's condition.
// - Threads: one producer (decode worker), one consumer (pacing worker) and the
//   owner. No function takes a lock: every call runs under the QueueCondition
//   that guards this queue (the player's _arrayYUVCondition); only
//   GetImageQueueCount may be called without it, as a hint, and the producer
//   writes into a buffer it acquired without it (the buffer is its own until
//   it commits or releases it).
#pragma once

#include "WQSDK/player/LentPicture.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Bytes of one picture slot (3 MiB): the I420 size of pictures up to about 2.1
// million pixels (1920 x 1080 fits, 2048 x 1536 does not).
inline constexpr int32_t IMAGE_DATA_CAPACITY = 3145728;

// Buffers a queue keeps for the next pictures once pictures gave them back.
inline constexpr int32_t kImageQueueSpares = 2;

// One decoded picture slot.
struct t_yuv_data {
    uint8_t *pData = nullptr; // IMAGE_DATA_CAPACITY bytes, owned by the queue: Y, then U, then V
    int32_t nTimeStamp = 0;   // time stamp of the frame it was decoded from
    int32_t nExtra = 0;       // the frame's extra value
    int32_t nDataSize = 0;    // bytes stored in pData
    int32_t nFrameRate = 0;   // the frame's rate (frames per second)
    int64_t pExtra = 0;       // extra value of the Ex variants
    int32_t nWidth = 0;       // the picture's width in pixels, 0 when the producer gave none
    int32_t nHeight = 0;      // the picture's height in pixels, 0 when the producer gave none
    double arrivedAt = 0;     // when its frame's bytes were received (platform::Clock), 0 unknown
    LentPlanes lent;          // a picture the decoder wrote in place (pData null then)
};

// Decoded-picture queue header.
struct t_image_queue {
    int32_t nQueueSize = 0;               // N
    t_yuv_data **pImageList = nullptr;    // N slots, owned by the queue
    std::atomic<int32_t> nReadIndex{0};   // slot to read next
    std::atomic<int32_t> nWriteIndex{0};  // slot to write next
    int32_t nReserved = 0;                // always 0
    int32_t nWidth = 0;                   // picture width the decode worker set
    int32_t nHeight = 0;                  // picture height the decode worker set
    uint8_t *spares[kImageQueueSpares] = {}; // buffers given back, for the next pictures
    int32_t spareCount = 0;
    std::shared_ptr<PictureMemory> memory; // blocks the decoder lays pictures out in
};

// The width and height a picture put may carry (0 x 0: not given).
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

t_image_queue *InitImageQueue(int32_t nQueueSize);
int32_t DestroyImageQueue(t_image_queue *queue); // accepts nullptr; always 1

struct ImageQueueDeleter {
    void operator()(t_image_queue *q) const { DestroyImageQueue(q); }
};
using ImageQueuePtr = std::unique_ptr<t_image_queue, ImageQueueDeleter>;

// Empties the queue and forgets the size; 1, or 0 for a missing queue.
int32_t ResetImageQueue(t_image_queue *queue);

// Puts: 1 stored; 0 for a missing queue, missing data, a bad size (<= 0 for the
// live puts, < 0 for the file puts, or above IMAGE_DATA_CAPACITY) or a full queue.
int32_t PutImageToQueue(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t frameRate, int32_t extra, ImageSize picture = {});
int32_t PutImageToQueueEx(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                          int32_t frameRate, int32_t extra, int64_t extra64, ImageSize picture = {});
int32_t PutFileImageToQueue(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                            int32_t frameRate, int32_t extra, ImageSize picture = {});
int32_t PutFileImageToQueueEx(t_image_queue *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                              int32_t frameRate, int32_t extra, int64_t extra64, ImageSize picture = {});

// Filling a picture in place, for a producer that can write its picture
// straight into the queue's memory (the live decode worker's decoder does).
// ImageQueueAcquireBuffer (under the lock) gives the producer a buffer of
// IMAGE_DATA_CAPACITY bytes, a spare or a new one (null for a missing queue or
// no memory); the producer fills it without the lock. CommitImageBuffer (under
// the lock) stores the `picture.size` bytes in it with the put's checks and
// results: on 1 the queue owns the buffer and *buffer becomes null; on 0 (full,
// bad size, missing queue) the producer keeps it and may fill it again.
// ImageQueueReleaseBuffer (under the lock) gives an acquired buffer back.
struct ImagePicture {
    int32_t size = 0;       // bytes of the picture
    int32_t timeStamp = 0;
    int32_t frameRate = 0;
    int32_t extra = 0;
    ImageSize picture {};   // its width and height, 0 x 0 when not given
    int64_t extra64 = 0;    // the slot's 64-bit extra value
    double arrivedAt = 0;   // when its frame's bytes were received, 0 unknown
};
uint8_t *ImageQueueAcquireBuffer(t_image_queue *queue);
int32_t CommitImageBuffer(t_image_queue *queue, uint8_t **buffer, const ImagePicture &picture);
void ImageQueueReleaseBuffer(t_image_queue *queue, uint8_t *buffer);

// The memory a decoder lends its pictures from (null for a missing queue);
// made with the queue, it outlives it while pictures lent from it live.
std::shared_ptr<PictureMemory> ImageQueueMemory(const t_image_queue *queue);
// Stores a lent picture (under the lock) with CommitImageBuffer's checks and
// results: on 1 the queue holds it and *lent is empty; on 0 it stays the
// caller's. `picture.size` is its packed I420 size.
int32_t CommitLentPicture(t_image_queue *queue, LentPlanes *lent, const ImagePicture &picture);

// Frees the spare buffers and the picture memory's spares (under the lock);
// with an empty queue, afterwards the queue holds no buffer at all.
void TrimImageQueue(t_image_queue *queue);
// Buffers the queue holds now: the queued pictures' (lent ones too) and the
// spares, its own and its picture memory's (not those a producer or a
// consumer holds); -1 for a missing queue.
int32_t ImageQueueBuffersHeld(const t_image_queue *queue);

// Gets copy one picture into `dest` (at least IMAGE_DATA_CAPACITY bytes), fill
// the triple (frame rate, time stamp, extra value) and, when asked, the
// picture's size; they return its byte count. -1 for a missing queue; empty:
// 0 (GetImageFromQueue, Ex), -2 (GetFileImageFromQueue, Ex).
int32_t GetImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3], ImageSize *picture = nullptr);
int32_t GetImageFromQueueEx(t_image_queue *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                            ImageSize *picture = nullptr);
int32_t GetFileImageFromQueue(t_image_queue *queue, uint8_t *dest, int32_t triple[3],
                              ImageSize *picture = nullptr);
int32_t GetFileImageFromQueueEx(t_image_queue *queue, uint8_t *dest, int32_t triple[3], int64_t *extra64,
                                ImageSize *picture = nullptr);

// Like GetImageFromQueue, but instead of copying the picture out it exchanges
// the slot's buffer with *buffer, which must be a calloc'd block of
// IMAGE_DATA_CAPACITY bytes (or null): the caller then holds the picture, and
// the queue takes the caller's old block as a spare (or frees it).
int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture = nullptr,
                           int64_t *extra64 = nullptr);
// The same, also giving when the picture's frame arrived (0 unknown).
int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture,
                           int64_t *extra64, double *arrivedAt);
// The same for a consumer that reads lent pictures: a lent picture moves into
// *lent and *buffer stays as it was; any other is exchanged as above and
// *lent is emptied. Without `lent`, a lent picture is packed into *buffer (a
// new block when it is null).
int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture,
                           int64_t *extra64, double *arrivedAt, LentPlanes *lent);

// Pictures waiting; -1 for a missing queue.
int32_t GetImageQueueCount(const t_image_queue *queue);
