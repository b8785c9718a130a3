// The live player's video decode worker; see VideoDecodeWorker.h.
#include "WQSDK/player/VideoDecodeWorker.h"

#include <mutex>
#include <vector>

namespace {

// The decoder is given the start code of an Annex-B stream as its private
// data, as cameras' streams are; libavcodec finds the parameter sets in-band.
const std::vector<uint8_t> kPrivateData = {0x00, 0x00, 0x00, 0x01};

} // namespace

VideoDecodeWorker::VideoDecodeWorker(Params params) : params_(std::move(params)) {}

bool VideoDecodeWorker::stillCurrent() const
{
    const VideoGeneration *g = params_.generation.get();
    return g && g->m_nPlayVideoID.load() == params_.startGeneration;
}

bool VideoDecodeWorker::waitForFrame()
{
    _tagQueueManager *frames = params_.queues.frames;
    std::unique_lock<QueueCondition> held(*params_.queues.framesLock);
    while (stillCurrent()) {
        if (params_.queues.framesLock->waitFor(held, params_.frameWait,
                                               [&] { return !IsQueueEmpty(frames) || !stillCurrent(); }))
            return stillCurrent();
    }
    return false;
}

void VideoDecodeWorker::run()
{
    const VideoQueues &q = params_.queues;
    if (!params_.generation || !params_.decoder || !q.frames || !q.framesLock || !q.pictures || !q.picturesLock)
        return;

    // The stream's codec and size are known once its first frame is queued.
    if (!waitForFrame())
        return;
    int32_t codecKind = CODEC_KIND_NONE;
    int32_t width = 0, height = 0;
    {
        std::lock_guard<QueueCondition> held(*q.framesLock);
        codecKind = q.frames->nCodecKind;
        width = q.frames->nWidth;
        height = q.frames->nHeight;
    }
    {
        std::lock_guard<QueueCondition> held(*q.picturesLock);
        q.pictures->nWidth = width;
        q.pictures->nHeight = height;
    }
    const int codecID = FFMPEGDecoder::codecIDForCodecKind(codecKind);
    if (codecID == AV_CODEC_ID_NONE)
        return;

    VideoDecoderSlot &slot = *params_.decoder;
    FFMPEGDecoder *mine = nullptr;
    uint64_t myRun = 0;
    {
        std::lock_guard<QueueCondition> held(slot.lock);
        if (!stillCurrent())
            return;
        // A decoder left by an earlier run goes before this run's is made.
        slot.videoDecoder.reset();
        // I420 pictures are decoded straight into the picture queue's memory.
        slot.videoDecoder =
            std::make_unique<FFMPEGDecoder>(codecID, 0, width, height, kPrivateData, ImageQueueMemory(q.pictures));
        mine = slot.videoDecoder.get();
        myRun = ++slot.decoderRun;
    }
    decoderMade_ = true;

    // One input buffer for the whole run. I420 pictures are decoded into
    // blocks of the picture queue's memory and queued as they lie, padded rows
    // and all; only pictures of other layouts are copied out, into a buffer of
    // the queue's that the queue then keeps (a refused picture's buffer is
    // simply written again).
    std::vector<uint8_t> input(static_cast<size_t>(kInputBufferBytes));
    int32_t triple[3] = {0, 0, 0}; // frame rate, time stamp, extra value
    int64_t frameTime = 0;         // the camera's time of the frame (seconds since 1970), 0 without
    double arrivedAt = 0;          // when the frame's bytes arrived
    uint8_t *target = nullptr;     // the queue's buffer copies go into; its own until committed

    while (waitForFrame()) {
        int32_t n;
        {
            std::lock_guard<QueueCondition> held(*q.framesLock);
            n = GetFrameFromQueueEx(q.frames, input.data(), triple, &frameTime, &arrivedAt);
        }
        if (n <= 0)
            continue; // emptied while skipping to a key frame: wait again
        ++framesTaken_;

        int32_t bytes;
        ImageSize picture;
        LentPlanes lent;
        {
            std::lock_guard<QueueCondition> held(slot.lock);
            // The decoder is this run's unless a newer run replaced it, in
            // which case this run is no longer current either.
            if (slot.decoderRun != myRun || !slot.videoDecoder)
                break;
            bytes = mine->decodeInPlace(input.data(), n, IMAGE_DATA_CAPACITY, lent);
            if (bytes > 0)
                picture = {int32_t(mine->getDecodedFrameWidth()), int32_t(mine->getDecodedFrameHeight())};
        }
        if (bytes > 0 && !lent) {
            if (!target) {
                std::lock_guard<QueueCondition> held(*q.picturesLock);
                target = ImageQueueAcquireBuffer(q.pictures);
            }
            if (!target) {
                ++picturesRefused_; // no memory for the picture: dropped
                continue;
            }
            std::lock_guard<QueueCondition> held(slot.lock);
            if (slot.decoderRun != myRun || !slot.videoDecoder)
                break;
            bytes = mine->writeLastPicture(target, IMAGE_DATA_CAPACITY);
        }
        if (bytes == DECODE_ERR_TOO_LARGE) {
            ++picturesRefused_; // a picture larger than a slot: dropped
            continue;
        }
        if (bytes < 0)
            ++decodeFailures_;
        if (bytes <= 0)
            continue;
        params_.generation->picturesDecoded.fetch_add(1, std::memory_order_relaxed);

        int32_t stored;
        {
            std::lock_guard<QueueCondition> held(*q.picturesLock);
            // Checked under the queue's lock: a start moves the generation on
            // before it empties the queue under this lock, so a picture of the
            // old stream decoded meanwhile never lands in the emptied queue.
            if (!stillCurrent())
                break;
            const ImagePicture about{bytes, triple[1], triple[0], triple[2], picture, frameTime, arrivedAt};
            stored = lent ? CommitLentPicture(q.pictures, &lent, about) : CommitImageBuffer(q.pictures, &target, about);
        }
        if (stored) {
            ++picturesQueued_;
            q.picturesLock->broadcast();
        } else {
            ++picturesRefused_; // queue full: dropped (a lent block goes back once the decoder lets go of it)
        }
    }

    // The decoder goes first: its references to the queue's memory go with
    // it, and with no decoder lending from it the memory keeps no spares.
    {
        std::lock_guard<QueueCondition> held(slot.lock);
        if (slot.decoderRun == myRun)
            slot.videoDecoder.reset();
    }
    {
        // The buffer goes back, and with the stream over the queue's spares
        // go too: a stopped stream keeps no picture memory.
        std::lock_guard<QueueCondition> held(*q.picturesLock);
        ImageQueueReleaseBuffer(q.pictures, target);
        if (!stillCurrent())
            TrimImageQueue(q.pictures);
    }
    if (!stillCurrent()) {
        // The frame queue's spares as well (its frames, if a newer stream
        // queued any, stay for that stream's worker).
        std::lock_guard<QueueCondition> held(*q.framesLock);
        TrimFrameQueue(q.frames);
    }
}
