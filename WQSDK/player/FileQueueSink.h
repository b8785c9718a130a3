// Where the recording playback link puts its frames in the player: video into
// the frame queue (with frame rate, frame index and seek id), sound into the
// audio queue (frame index as time stamp), each put under its queue's lock
// and followed by a broadcast that wakes the waiting worker; the open reply's
// picture size goes to the frame queue's header.
//
// Without an audio queue (the recording download keeps pictures only) sound
// is dropped.
//
// Made by the player for one data worker and used on that worker's thread;
// the queues belong to the player's core, which the owner keeps alive.
#pragma once

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <memory>

class FileQueueSink : public FileFrameSink {
public:
    // position: the playback's seek position, when sound of a replaced seek
    // is to be dropped at the put (the player's seek sets the position, then
    // empties the queues under their locks: a frame checked before the seek
    // but put after the emptying would play the old position's sound).
    FileQueueSink(_tagQueueManager *frames, QueueCondition &framesLock, _tagAudioQueueManager *audio,
                  QueueCondition &audioLock, std::shared_ptr<const FilePlaybackPosition> position = {});

    void opened(const fileplayback::OpenReply &reply) override;
    bool putVideo(const uint8_t *data, size_t size, int32_t frameIndex, int32_t frameRate, int32_t type,
                  int32_t seekId, int64_t recordedTime) override;
    void putAudio(const uint8_t *data, size_t size, int32_t frameIndex, int32_t type, int32_t seekId) override;
    size_t queuedVideoFrames() const override;

    uint64_t videoPut() const { return videoPut_.load(); }
    uint64_t audioPut() const { return audioPut_.load(); }

private:
    _tagQueueManager *frames_;       // not owned
    QueueCondition &framesLock_;
    _tagAudioQueueManager *audio_;   // not owned
    QueueCondition &audioLock_;
    std::shared_ptr<const FilePlaybackPosition> position_; // may be null
    std::atomic<uint64_t> videoPut_{0};
    std::atomic<uint64_t> audioPut_{0};
};
