// The live player's recording switch: StartRecord, StopRecord and
// IsRecording over the player's recording queue, starting one
// RecordingWorker per recording on a high-priority global queue.
//
// Owned by the player core (which also owns the recording queue and its
// lock). StartRecord and StopRecord are called from the main thread (the
// live-view screen, the player's stop); IsRecording from the receive workers
// for every frame. All three may be called from any thread.
//
// Stopping does not wait for the worker: the file is complete only when the
// worker has finished it, which StartRecord's onFinished reports (on the
// worker's thread). A caller that saves the file elsewhere waits for that
// report instead of saving right after StopRecord.
#pragma once

#include "WQSDK/player/RecordingWorker.h"

#include <memory>
#include <mutex>
#include <string>

class StreamRecorder {
public:
    struct Setup {
        _tagQueueManager *queue = nullptr;   // pRecordingImageManager, owned by the player
        QueueCondition *queueLock = nullptr; // _arrayCondition, guards it
        std::weak_ptr<void> owner;           // the player core; each worker holds it while it runs
        RecordingTimings timings;
    };

    explicit StreamRecorder(Setup setup);
    StreamRecorder(const StreamRecorder &) = delete;
    StreamRecorder &operator=(const StreamRecorder &) = delete;

    // False when a recording is already on (nothing changes) or no worker
    // could be started. Else empties the recording queue, turns recording on,
    // raises the generation, stores the path and starts the worker, which
    // reports through onFinished when it has finished the file.
    bool StartRecord(const std::string &path, RecordingFinished onFinished = {});
    // Raises the generation and turns recording off; the worker finishes the
    // file by itself. Always true.
    bool StopRecord();
    bool IsRecording() const { return generation_->isRecording.load(); }

    std::string strMP4FilePath() const;
    const std::shared_ptr<RecordingGeneration> &generation() const { return generation_; }

private:
    const Setup setup_;
    const bool hasOwner_; // setup_.owner was given: workers must hold it
    const std::shared_ptr<RecordingGeneration> generation_ = std::make_shared<RecordingGeneration>();

    mutable std::mutex mutex_; // orders StartRecord and StopRecord callers
    std::string path_;         // guarded by mutex_
};
