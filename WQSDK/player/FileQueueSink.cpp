// Recording playback frames into the player's queues (see the header).
#include "WQSDK/player/FileQueueSink.h"

#include <mutex>

namespace {
int32_t codecKindOf(int32_t type)
{
    switch (type) {
    case FRAME_TYPE_H264_KEY:
    case FRAME_TYPE_H264_OTHER:
    case fileplayback::kTypeVideo0: // the cloud keeps a recording's own types
    case fileplayback::kTypeVideo1:
        return CODEC_KIND_H264;
    case FRAME_TYPE_MPEG4_KEY:
    case FRAME_TYPE_MPEG4_OTHER:
        return CODEC_KIND_MPEG4;
    case FRAME_TYPE_MJPEG:
        return CODEC_KIND_MJPEG;
    default:
        return CODEC_KIND_NONE;
    }
}
} // namespace

FileQueueSink::FileQueueSink(_tagQueueManager *frames, QueueCondition &framesLock, _tagAudioQueueManager *audio,
                             QueueCondition &audioLock, std::shared_ptr<const FilePlaybackPosition> position)
    : frames_(frames), framesLock_(framesLock), audio_(audio), audioLock_(audioLock), position_(std::move(position))
{
}

void FileQueueSink::opened(const fileplayback::OpenReply &reply)
{
    int32_t w = reply.width, h = reply.height;
    fileplayback::normalisePictureSize(w, h);
    std::lock_guard<QueueCondition> held(framesLock_);
    SetQueueManagerParam(frames_, w, h);
}

bool FileQueueSink::putVideo(const uint8_t *data, size_t size, int32_t frameIndex, int32_t frameRate, int32_t type,
                             int32_t seekId, int64_t recordedTime)
{
    int32_t r;
    {
        std::lock_guard<QueueCondition> held(framesLock_);
        // File puts leave the codec kind to us: the first video frame decides.
        if (frames_ != nullptr && frames_->nCodecKind == CODEC_KIND_NONE)
            frames_->nCodecKind = codecKindOf(type);
        r = PutFileFrameToQueueEx(frames_, data, int32_t(size), frameIndex, frameRate, type, seekId, recordedTime);
    }
    framesLock_.broadcast();
    if (r == 0)
        return false;
    ++videoPut_;
    return true;
}

void FileQueueSink::putAudio(const uint8_t *data, size_t size, int32_t frameIndex, int32_t type, int32_t seekId)
{
    if (audio_ == nullptr)
        return;
    int32_t r;
    {
        std::lock_guard<QueueCondition> held(audioLock_);
        // Under the lock the seek's emptying takes too: before it, the frame
        // goes with the queue; after it, the position already names the new
        // seek.
        if (position_ && position_->isStale(seekId))
            return;
        r = PutAudioToQueue(audio_, data, int32_t(size), frameIndex, type);
    }
    audioLock_.broadcast();
    if (r == 1)
        ++audioPut_;
}

size_t FileQueueSink::queuedVideoFrames() const
{
    const int32_t n = GetQueueFrameCount(frames_);
    return n > 0 ? size_t(n) : 0;
}
