// The hand-off of decoded pictures from a player's pacing worker to the main
// thread: a small pool of picture buffers per player, of which at most one
// waits for the main thread at a time. A newer picture replaces the one still
// waiting, so a main thread that is busy for seconds costs no memory beyond
// the pool and, once free again, draws the newest picture instead of a
// backlog.
//
// How a picture travels: the worker acquire()s a buffer, fills it (it
// exchanges the buffer for the picture queue's slot buffer holding the next
// picture, so no bytes are copied), and publish()es it; when no
// picture was waiting, it posts one task to the main queue, which take()s the
// waiting picture (whichever is newest by then) and gives it to the renderer.
// The renderer keeps the picture it draws until the next one replaces it; a
// buffer goes back to the pool when its last holder lets go of it (the
// PicturePtr's deleter), on whatever thread that is.
//
// Owned by the player (std::shared_ptr); the workers and the main-queue tasks
// hold it too. Every member may be called from any thread.
#pragma once

#include "WQSDK/player/LentPicture.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One I420 picture of W x H pixels: packed in a buffer that is reused from
// picture to picture, or lent (the decoder's planes with their own row
// lengths, `lent` set). A packed one is written only by whoever holds it alone
// (the worker that acquired it, or the renderer once it took it); a lent one
// is never written. Readers go through plane() and stride().
class HandedPicture {
public:
    // A buffer of `capacity` bytes; capacity() is 0 when it could not be had.
    explicit HandedPicture(size_t capacity);
    ~HandedPicture();
    HandedPicture(const HandedPicture &) = delete;
    HandedPicture &operator=(const HandedPicture &) = delete;

    uint8_t *data() { return bytes_; }
    const uint8_t *data() const { return bytes_; }
    size_t capacity() const { return capacity_; }
    // The buffer itself, for exchanging it with a ring queue slot's buffer of
    // the same capacity: both come from calloc and go back with free.
    uint8_t *&buffer() { return bytes_; }

    // Plane i (Y, U, V) and its row length: the lent planes, or the packed
    // layout (U at W x H, V at W x H x 5 / 4, rows of W / 2).
    const uint8_t *plane(int i) const;
    int32_t stride(int i) const;
    // The picture packed I420 (as a decoder's copy writes it): the buffer
    // itself, or for a lent one a copy in `scratch`.
    const uint8_t *packed(std::vector<uint8_t> &scratch) const;

    LentPlanes lent;        // the decoder's planes when the picture is lent
    int32_t size = 0;       // bytes of the picture (packed I420 size for a lent one)
    int32_t W = 0;          // pixels
    int32_t H = 0;
    int32_t timeStamp = 0;  // of the frame it was decoded from
    int64_t frameTime = 0;  // the camera's time of that frame, seconds since 1970 (0: none came)
    int32_t generation = 0; // the video generation of the worker that handed it on
    double arrivedAt = 0;   // when its frame's bytes were received (platform::Clock), 0 unknown
    // Set by the renderer once the picture is on its way to the screen (its
    // paint took it); the pacing worker holds the next picture back until then.
    std::atomic<bool> shown{false};

private:
    // calloc'd, as the queue's slot buffers are: a large block's pages become
    // resident only as pictures are written into them.
    uint8_t *bytes_;
    size_t capacity_;
};

using PicturePtr = std::shared_ptr<HandedPicture>;

class PictureHandOff : public std::enable_shared_from_this<PictureHandOff> {
public:
    // One being filled by the worker, one waiting, one drawn by the renderer,
    // and one for the worker of an ended generation that has not yet noticed.
    static constexpr int kMaxBuffers = 4;

    static std::shared_ptr<PictureHandOff> create(size_t bufferBytes);

    // A buffer for the producer to fill, never one that waits or is drawn;
    // null when all kMaxBuffers are out (the caller leaves the picture queued
    // and tries again later). Buffers are made on first need.
    PicturePtr acquire();
    // Makes `picture` the one waiting for the main thread. True when none was
    // waiting: the caller then posts one task that take()s it. A picture still
    // waiting is replaced and its buffer goes back to the pool.
    bool publish(PicturePtr picture);
    // The waiting picture (main thread), or null when a task before took it.
    PicturePtr take();

    size_t bufferBytes() const { return bufferBytes_; }
    // For the owner, benchmarks and tests.
    int32_t buffersMade() const { return made_.load(); }
    uint64_t picturesReplaced() const { return replaced_.load(); } // published, never taken

private:
    explicit PictureHandOff(size_t bufferBytes) : bufferBytes_(bufferBytes) {}
    void giveBack(HandedPicture *picture);
    static void release(const std::weak_ptr<PictureHandOff> &pool, HandedPicture *picture);

    const size_t bufferBytes_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<HandedPicture>> free_; // guarded by mutex_
    PicturePtr waiting_;                                // guarded by mutex_
    std::atomic<int32_t> made_{0};
    std::atomic<uint64_t> replaced_{0};
};
