// Pictures the decoder wrote straight into memory of the picture queue's,
// handed on without a copy.
//
// PictureMemory is a pool of picture blocks (IMAGE_DATA_CAPACITY bytes, 64-byte
// aligned) that a decoder lends its picture buffers from: libavcodec's
// get_buffer2 takes a block, and the block comes back when libavcodec's last
// reference to it and every picture handed on from it are gone, on whatever
// thread that is. Blocks that come back wait as spares for the next pictures
// (at most kSpares) while a decoder is attached; with none attached they are
// freed, so a stopped stream keeps no picture memory once its last picture is
// let go of. It has a mutex of its own that guards nothing but its lists and is
// never held while another lock is taken, so it may be called under any lock.
//
// LentPlanes is one such picture: its three planes, each with its own row
// length (the decoder's padded rows), and the reference that keeps the
// block. Readers use the strides; nobody writes into a lent picture (the
// decoder may still read it as a reference picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct LentPlanes {
    std::shared_ptr<const void> keeper; // holds the decoder's reference; null: no lent picture
    const uint8_t *data[3] = {nullptr, nullptr, nullptr}; // Y, U, V
    int32_t stride[3] = {0, 0, 0};                      // bytes from one row to the next

    explicit operator bool() const { return keeper != nullptr; }
    void reset() { *this = LentPlanes{}; }
};

// Writes a lent W x H picture packed I420 (Y rows of W bytes, then U and V of
// (W + 1) / 2 x (H + 1) / 2) into `out`, which holds I420PictureBytes(W, H).
void packLentPicture(const LentPlanes &planes, int32_t W, int32_t H, uint8_t *out);

class PictureMemory {
public:
    static constexpr int32_t kSpares = 2;
    static constexpr size_t kAlignment = 64; // of blocks, and of the planes the decoder lays out in them

    explicit PictureMemory(size_t blockBytes) : blockBytes_(blockBytes) {}
    ~PictureMemory();
    PictureMemory(const PictureMemory &) = delete;
    PictureMemory &operator=(const PictureMemory &) = delete;

    size_t blockBytes() const { return blockBytes_; }

    // A block for a picture (a spare or a new one); null without memory.
    uint8_t *take();
    // A block no reference needs any more.
    void giveBack(uint8_t *block);
    // Whether `block` is one of this pool's blocks now out.
    bool isLent(const uint8_t *block) const;

    // A decoder lending from the pool attaches for its life.
    void attach();
    void detach();

    // Frees the spares.
    void trim();

    // For the owner and tests.
    int32_t lentCount() const;
    int32_t spareCount() const;

private:
    const size_t blockBytes_;
    mutable std::mutex mutex_;
    std::vector<uint8_t *> lent_;   // guarded by mutex_
    std::vector<uint8_t *> spares_; // guarded by mutex_
    int32_t attached_ = 0;          // guarded by mutex_
};
