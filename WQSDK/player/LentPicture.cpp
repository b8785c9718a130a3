// Lent pictures and the picture memory they lie in; see LentPicture.h.
#include "WQSDK/player/LentPicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Copies width bytes of each row and steps the source by stride, which drops the padding. Offsets
// are computed in size_t so that large planes do not overflow 32 bits.
void copyRows(uint8_t *dst, int32_t width, const uint8_t *src, int32_t stride, int32_t rows)
{
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * size_t(width), src + size_t(r) * size_t(stride), size_t(width));
}

} // namespace

void packLentPicture(const LentPlanes &planes, int32_t W, int32_t H, uint8_t *out)
{
    // Chroma sizes round up so odd pictures keep their last column and row. For 5 x 3, cw is 3 and
    // ch is 2: Y takes 15 bytes, U starts at 15, V at 21, and the total is 27.
    const int32_t cw = (W + 1) / 2;
    const int32_t ch = (H + 1) / 2;
    copyRows(out, W, planes.data[0], planes.stride[0], H);
    uint8_t *u = out + size_t(W) * size_t(H);
    copyRows(u, cw, planes.data[1], planes.stride[1], ch);
    copyRows(u + size_t(cw) * size_t(ch), cw, planes.data[2], planes.stride[2], ch);
}

PictureMemory::~PictureMemory()
{
    // Blocks still out keep the pool alive through their references, so only
    // spares can be left here.
    for (uint8_t *b : spares_)
        std::free(b);
}

uint8_t *PictureMemory::take()
{
    uint8_t *block = nullptr;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (!spares_.empty()) {
            block = spares_.back();
            spares_.pop_back();
            // Reuse moves the block from one list to the other under a single lock, so it is never
            // in both.
            lent_.push_back(block);
            return block;
        }
    }
    // Not zero-filled: the decoder writes every byte a reader looks at.
    const size_t bytes = (blockBytes_ + kAlignment - 1) / kAlignment * kAlignment;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects. Allocation
    // runs outside the lock.
    block = static_cast<uint8_t *>(std::aligned_alloc(kAlignment, bytes));
    if (!block)
        return nullptr;
    std::lock_guard<std::mutex> held(mutex_);
    lent_.push_back(block);
    return block;
}

void PictureMemory::giveBack(uint8_t *block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> held(mutex_);
        const auto it = std::find(lent_.begin(), lent_.end(), block);
        if (it != lent_.end())
            lent_.erase(it);
        // Spares are kept only while someone is attached and fewer than kSpares wait; otherwise
        // the block is freed below, after the lock is released.
        if (attached_ > 0 && int32_t(spares_.size()) < kSpares) {
            spares_.push_back(block);
            return;
        }
    }
    std::free(block);
}

bool PictureMemory::isLent(const uint8_t *block) const
{
    std::lock_guard<std::mutex> held(mutex_);
    return std::find(lent_.begin(), lent_.end(), block) != lent_.end();
}

void PictureMemory::attach()
{
    std::lock_guard<std::mutex> held(mutex_);
    ++attached_;
}

void PictureMemory::detach()
{
    bool last;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // A detach at count 0 gives -1, which still counts as last and is then clamped back to 0,
        // so a later attach starts from 1.
        last = --attached_ <= 0;
        attached_ = std::max(attached_, 0);
    }
    if (last)
        trim();
}

void PictureMemory::trim()
{
    std::vector<uint8_t *> freed;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Swapping empties the list under the lock and leaves the freeing for afterwards. Lent
        // blocks are not touched.
        freed.swap(spares_);
    }
    for (uint8_t *b : freed)
        std::free(b);
}

int32_t PictureMemory::lentCount() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return int32_t(lent_.size());
}

int32_t PictureMemory::spareCount() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return int32_t(spares_.size());
}
