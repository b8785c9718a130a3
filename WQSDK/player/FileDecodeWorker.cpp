// Recording playback decode worker (see the header).
#include "WQSDK/player/FileDecodeWorker.h"

#include <mutex>
#include <vector>

namespace {
// Waits for the first frame, opens a decoder for the codec and size found in the frame queue, then
// carries frames through it into the picture queue until the play generation moves on. The decoder
// lives in a slot shared with others, so the worker remembers the run number it was given there
// and touches the decoder only while that number stands. The locks of the frame queue, the slot
// and the picture queue are taken one after another and never nested, so the order in which other
// threads take them cannot deadlock this one.
const std::vector<uint8_t> kPrivateData = {0x00, 0x00, 0x00, 0x01};
} // namespace

FileDecodeWorker::FileDecodeWorker(Params params) : params_(std::move(params)) {}

bool FileDecodeWorker::stillCurrent() const
{
    return params_.generation && params_.generation->m_nPlayVideoID.load() == params_.startGeneration;
}

// True means a frame is queued and this start is still current; false means run() has to end. Each
// wait is bounded by frameWait, so a generation change that signals nobody is still noticed on the
// next turn.
bool FileDecodeWorker::waitForFrame()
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

void FileDecodeWorker::run()
{
    const VideoQueues &q = params_.queues;
    if (!params_.generation || !params_.decoder || !params_.position || !q.frames || !q.framesLock || !q.pictures
        || !q.picturesLock)
        return;
    if (!waitForFrame())
        return;
    int32_t codecKind = CODEC_KIND_NONE, width = 0, height = 0;
    {
        std::lock_guard<QueueCondition> held(*q.framesLock);
        codecKind = q.frames->nCodecKind;
        width = q.frames->nWidth;
        height = q.frames->nHeight;
    }
    fileplayback::normalisePictureSize(width, height);
    const int codecID = FFMPEGDecoder::codecIDForCodecKind(codecKind);
    if (codecID == AV_CODEC_ID_NONE)
        return; // sound plays on without pictures
    {
        // The size is published before the first picture is put in.
        std::lock_guard<QueueCondition> held(*q.picturesLock);
        q.pictures->nWidth = width;
        q.pictures->nHeight = height;
    }
    VideoDecoderSlot &slot = *params_.decoder;
    FFMPEGDecoder *mine = nullptr;
    uint64_t myRun = 0;
    {
        // The generation is checked again under the slot's lock, so a start that was overtaken
        // while waiting does not replace a newer start's decoder.
        std::lock_guard<QueueCondition> held(slot.lock);
        if (!stillCurrent())
            return;
        // Frees the old decoder before the new one is built; the assignment alone would keep both
        // open for a moment.
        slot.videoDecoder.reset();
        slot.videoDecoder = std::make_unique<FFMPEGDecoder>(codecID, 0, width, height, kPrivateData);
        mine = slot.videoDecoder.get();
        // If decoderRun was 4, this run is 5. A later start makes it 6, and this worker then stops
        // at its next frame and leaves the newer decoder alone.
        myRun = ++slot.decoderRun;
    }
    std::vector<uint8_t> input(static_cast<size_t>(kInputBufferBytes));
    // The largest picture the decoder hands on, 2048 x 1536, takes 4718592 bytes as I420, so it
    // fits.
    std::vector<uint8_t> output(static_cast<size_t>(kOutputBufferBytes));

    while (waitForFrame()) {
        int32_t triple[3] = {0, 0, 0}; // frame rate, frame index, seek id
        int64_t recordedTime = 0;
        int32_t n;
        {
            std::lock_guard<QueueCondition> held(*q.framesLock);
            n = GetFileFrameFromQueueEx(q.frames, input.data(), triple, &recordedTime);
        }
        if (n < 0)
            continue;
        if (params_.position->isStale(triple[2])) {
            ++dropped_;
            continue;
        }
        int32_t bytes = 0;
        ImageSize picture;
        if (n > 1) {
            std::lock_guard<QueueCondition> held(slot.lock);
            // The raw pointer is valid only while this check holds, and so only under the slot's
            // lock. The picture's size is read under the same lock, before another decode can
            // change it.
            if (slot.decoderRun != myRun || !slot.videoDecoder)
                break;
            bytes = mine->decodeInData(input.data(), n, output.data(), int32_t(output.size()));
            if (bytes > 0)
                picture = {int32_t(mine->getDecodedFrameWidth()), int32_t(mine->getDecodedFrameHeight())};
            if (bytes <= 0)
                continue; // nothing came out: the pacing worker notices the gap
        } else {
            bytes = n; // a placeholder (1 byte) or an empty entry keeps time
            output[0] = input[0];
        }
        int32_t stored = 0;
        // A picture the queue does not take is offered again after each wait, not dropped, so a
        // full queue holds decoding back.
        while (stillCurrent()) {
            {
                std::lock_guard<QueueCondition> held(*q.picturesLock);
                if (!stillCurrent())
                    break; // the queue may have been emptied for a newer start
                stored = PutFileImageToQueueEx(q.pictures, output.data(), bytes, triple[1], triple[0], triple[2],
                                               recordedTime, picture);
            }
            if (stored)
                break;
            std::unique_lock<QueueCondition> held(*q.picturesLock);
            q.picturesLock->waitFor(held, params_.frameWait, [] { return false; });
        }
        // Still 0 here means the generation moved on during the retries; the picture is given up
        // and the outer loop ends.
        if (stored) {
            ++queued_;
            q.picturesLock->broadcast();
        }
    }
    std::lock_guard<QueueCondition> held(slot.lock);
    if (slot.decoderRun == myRun)
        slot.videoDecoder.reset();
}
