// The live player's recording worker; see RecordingWorker.h.
#include "WQSDK/player/RecordingWorker.h"

#include "WQSDK/player/MP4Converter.h"
#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr const char *kLogArea = "record";

// Frame types the MP4 writer cannot take: it holds H.264 only.
bool isOtherCodec(int32_t type)
{
    return type == FRAME_TYPE_MJPEG || type == FRAME_TYPE_MPEG4_KEY || type == FRAME_TYPE_MPEG4_OTHER;
}

} // namespace

RecordingWorker::RecordingWorker(Params params) : params_(std::move(params)) {}

bool RecordingWorker::stillCurrent() const
{
    const RecordingGeneration *g = params_.generation.get();
    return g && g->isRecording.load() && g->nRecordingID.load() == params_.startGeneration;
}

bool RecordingWorker::stoppedJustNow() const
{
    const RecordingGeneration *g = params_.generation.get();
    return g && !g->isRecording.load() && g->nRecordingID.load() == params_.startGeneration + 1;
}

void RecordingWorker::run()
{
    RecordingOutcome outcome;
    outcome.path = params_.path;
    outcome.generation = params_.startGeneration;
    auto report = [&] {
        if (params_.onFinished)
            params_.onFinished(outcome);
    };
    _tagQueueManager *queue = params_.queue;
    QueueCondition *lock = params_.queueLock;
    if (!queue || !lock) {
        report();
        return;
    }

    // One frame buffer for the whole recording.
    std::vector<uint8_t> buffer(FRAME_DATA_CAPACITY);
    const auto wait = params_.timings.frameWait;
    auto woken = [&] { return !stillCurrent() || !IsQueueEmpty(queue); };

    int32_t width = 0;
    int32_t height = 0;
    {
        std::unique_lock<QueueCondition> held(*lock);
        while (!woken())
            lock->waitFor(held, wait, woken);
        if (!stillCurrent() && (IsQueueEmpty(queue) || !stoppedJustNow())) {
            held.unlock();
            report();
            return;
        }
        width = queue->nWidth;
        height = queue->nHeight;
    }
    char line[48];
    std::snprintf(line, sizeof line, "===(%i, %i)", int(width), int(height));
    platform::log::debug(kLogArea, line);

    std::unique_ptr<MP4Converter> writer;
    bool isInit = false; // a key frame came and the writer's creation was tried
    int32_t triple[3] = {};
    for (;;) {
        int32_t size;
        {
            std::unique_lock<QueueCondition> held(*lock);
            // The player moves the generation on under this lock, so a frame
            // taken here always belongs to this recording, never to the next.
            // Frames that came before the stop still belong in it: the queue
            // is emptied first, unless a newer recording has begun.
            const bool current = stillCurrent();
            if (!current && !stoppedJustNow())
                break;
            // What the feed lost on the way in (a full queue, then the wait
            // for a key frame) is this recording's too.
            outcome.framesDropped += TakeDroppedFrames(queue);
            size = GetRecordFrameFromQueue(queue, buffer.data(), triple);
            if (size == -2) {
                if (!current)
                    break; // emptied after the stop
                lock->waitFor(held, wait, woken);
                continue;
            }
        }
        if (size < 0)
            break; // no queue
        lock->broadcast(); // room for the receiver
        const int32_t frameRate = triple[0];
        const int32_t type = triple[2];
        if (size == 0)
            continue;
        if (!isInit) {
            if (type != FRAME_TYPE_H264_KEY) {
                ++outcome.framesDropped;
                continue;
            }
            isInit = true;
            writer = MP4Converter::CreateWithMP4File(params_.path, width, height, frameRate);
        }
        if (!writer || isOtherCodec(type) || !writer->WriteVideoData(buffer.data(), size))
            ++outcome.framesDropped;
    }

    if (!isInit) {
        outcome.status = RecordingStatus::NoKeyFrame;
    } else if (!writer) {
        outcome.status = RecordingStatus::CreateFailed;
    } else {
        platform::log::debug(kLogArea, "end 2");
        const bool complete = writer->finish();
        outcome.samples = writer->samplesWritten();
        outcome.syncSamples = writer->syncSamplesWritten();
        if (complete)
            outcome.status = RecordingStatus::Complete;
        else
            outcome.status = outcome.samples > 0 ? RecordingStatus::Unfinished : RecordingStatus::NothingWritten;
        writer.reset();
    }
    {
        // The recording queue's spare buffers go with the recording (frames
        // of a newer recording, if any came, stay for its worker).
        std::lock_guard<QueueCondition> held(*lock);
        TrimFrameQueue(queue);
    }
    report();
}
