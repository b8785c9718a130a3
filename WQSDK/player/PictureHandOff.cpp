// The pacing worker's bounded hand-off to the main thread; see PictureHandOff.h.
#include "WQSDK/player/PictureHandOff.h"

#include <cstdlib>

HandedPicture::HandedPicture(size_t capacity)
    : bytes_(static_cast<uint8_t *>(std::calloc(1, capacity))), capacity_(bytes_ ? capacity : 0)
{
}

HandedPicture::~HandedPicture()
{
    std::free(bytes_);
}

const uint8_t *HandedPicture::plane(int i) const
{
    if (lent)
        return lent.data[i];
    if (!bytes_)
        return nullptr;
    const size_t luma = size_t(W) * size_t(H);
    return bytes_ + (i == 0 ? 0 : i == 1 ? luma : luma * 5 / 4);
}

int32_t HandedPicture::stride(int i) const
{
    if (lent)
        return lent.stride[i];
    return i == 0 ? W : W / 2;
}

const uint8_t *HandedPicture::packed(std::vector<uint8_t> &scratch) const
{
    if (!lent)
        return bytes_;
    scratch.resize(size_t(size));
    packLentPicture(lent, W, H, scratch.data());
    return scratch.data();
}

std::shared_ptr<PictureHandOff> PictureHandOff::create(size_t bufferBytes)
{
    return std::shared_ptr<PictureHandOff>(new PictureHandOff(bufferBytes));
}

void PictureHandOff::release(const std::weak_ptr<PictureHandOff> &pool, HandedPicture *picture)
{
    if (const auto p = pool.lock())
        p->giveBack(picture);
    else
        delete picture;
}

void PictureHandOff::giveBack(HandedPicture *picture)
{
    // A lent picture's block goes back to the decoder's memory at once, not
    // when the buffer is next used.
    picture->lent.reset();
    std::lock_guard<std::mutex> held(mutex_);
    free_.emplace_back(picture);
}

PicturePtr PictureHandOff::acquire()
{
    std::unique_ptr<HandedPicture> buffer;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        } else if (made_.load() < kMaxBuffers) {
            ++made_;
        } else {
            return nullptr;
        }
    }
    if (!buffer) {
        buffer = std::make_unique<HandedPicture>(bufferBytes_);
        if (buffer->capacity() < bufferBytes_) {
            --made_;
            return nullptr; // out of memory: the caller tries again later
        }
    }
    buffer->lent.reset();
    buffer->frameTime = 0; // a reused buffer does not pass on its last picture's times
    buffer->arrivedAt = 0;
    buffer->shown = false;
    return PicturePtr(buffer.release(), [pool = weak_from_this()](HandedPicture *p) { release(pool, p); });
}

bool PictureHandOff::publish(PicturePtr picture)
{
    PicturePtr replaced; // let go of outside the lock: its deleter takes the lock
    bool noneWaiting;
    {
        std::lock_guard<std::mutex> held(mutex_);
        noneWaiting = !waiting_;
        replaced = std::move(waiting_);
        waiting_ = std::move(picture);
    }
    if (replaced)
        ++replaced_;
    return noneWaiting;
}

PicturePtr PictureHandOff::take()
{
    std::lock_guard<std::mutex> held(mutex_);
    return std::move(waiting_);
}
