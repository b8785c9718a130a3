// Decoded-picture ring queue: the fixed-capacity queue of I420 pictures
// between the video decode worker and the picture pacing worker. Shared by the
// live player, the panorama player and the recording downloader.
//
// Contract
// - Capacity: a queue of N slots holds at most N - 1 pictures. Every slot owns
//   an IMAGE_DATA_CAPACITY-byte buffer allocated by InitImageQueue; puts copy
//   into a slot, gets copy out of one; nothing is allocated while pictures flow.
//   The live player's workers copy less: the decode worker decodes into the
//   write slot in place and commits it, and the pacing worker takes a picture
//   by exchanging buffers with its slot (functions below).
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
//   may write into the write slot's buffer without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Bytes of one picture slot (3 MiB): the I420 size of pictures up to about 2.1
// million pixels (1920 x 1080 fits, 2048 x 1536 does not).
inline constexpr int32_t IMAGE_DATA_CAPACITY = 3145728;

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

// Filling the write slot in place, for a producer that can write its picture
// straight into a slot (the live decode worker's decoder does): the slot the
// next put fills is never read by a get before that put, even when the queue
// is full, so the single producer may write into its buffer without the lock.
// ImageQueueWriteSlot (under the lock) names the slot, or null for a missing
// queue; CommitImageToQueue (under the lock) stores the `size` bytes already in
// it with the put's checks and results (and extra64 as the slot's extra value),
// and also refuses (0) when `slot` is no longer the write slot because the
// queue was reset meanwhile.
t_yuv_data *ImageQueueWriteSlot(t_image_queue *queue);
int32_t CommitImageToQueue(t_image_queue *queue, const t_yuv_data *slot, int32_t size, int32_t timeStamp,
                           int32_t frameRate, int32_t extra, ImageSize picture = {}, int64_t extra64 = 0);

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
// IMAGE_DATA_CAPACITY bytes: the caller then holds the picture, the slot the
// caller's old block (freed with the queue).
int32_t TakeImageFromQueue(t_image_queue *queue, uint8_t **buffer, int32_t triple[3], ImageSize *picture = nullptr,
                           int64_t *extra64 = nullptr);

// Pictures waiting; -1 for a missing queue.
int32_t GetImageQueueCount(const t_image_queue *queue);
