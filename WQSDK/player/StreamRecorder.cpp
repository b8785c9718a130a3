// The live player's recording switch; see StreamRecorder.h.
#include "WQSDK/player/StreamRecorder.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

// Recording is switched through a generation object shared with a detached worker, not by calling
// into that worker. StartRecord gives the worker the number its recording received; StopRecord
// moves that number on, clears the flag and wakes waiters on the queue condition. mutex_ keeps the
// two calls from interleaving, and the queue lock is taken inside it, so the lock order is mutex_
// first, then queueLock.
StreamRecorder::StreamRecorder(Setup setup)
    : setup_(std::move(setup)), hasOwner_(!setup_.owner.expired())
{
}

bool StreamRecorder::StartRecord(const std::string &path, RecordingFinished onFinished)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (generation_->isRecording.load() || !setup_.queue || !setup_.queueLock)
        return false;
    RecordingWorker::Params params;
    // The worker's params hold this strong reference, which keeps the player, and so the raw queue
    // and lock pointers, alive. hasOwner_ separates an owner that has since expired from one that
    // was never given, which may still record.
    params.keepAlive = setup_.owner.lock();
    if (hasOwner_ && !params.keepAlive)
        return false; // the player is going away
    params.generation = generation_;
    params.queue = setup_.queue;
    params.queueLock = setup_.queueLock;
    params.path = path;
    params.timings = setup_.timings;
    params.onFinished = std::move(onFinished);
    {
        std::lock_guard<QueueCondition> held(*setup_.queueLock);
        ClearQueue(setup_.queue);
        generation_->isRecording = true;
        // fetch_add returns the old value, so + 1 gives the number now stored: from 4 the worker
        // gets 5. Emptying the queue, setting the flag and raising the number share one hold of
        // the lock, so another holder sees all of it or none.
        params.startGeneration = generation_->nRecordingID.fetch_add(1) + 1;
    }
    setup_.queueLock->broadcast(); // an earlier worker ends at once
    path_ = path;
    auto worker = std::make_shared<RecordingWorker>(std::move(params));
    if (!platform::Dispatch::globalAsync(platform::Dispatch::Priority::High, [worker] {
            platform::nameThisThread("wq-recording");
            worker->run();
        })) {
        platform::log::warning("record", "no thread for the recording worker");
        std::lock_guard<QueueCondition> held(*setup_.queueLock);
        generation_->isRecording = false;
        generation_->nRecordingID.fetch_add(1);
        return false;
    }
    return true;
}

bool StreamRecorder::StopRecord()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (setup_.queueLock) {
        std::lock_guard<QueueCondition> held(*setup_.queueLock);
        generation_->nRecordingID.fetch_add(1);
        generation_->isRecording = false;
    } else {
        generation_->nRecordingID.fetch_add(1);
        generation_->isRecording = false;
    }
    if (setup_.queueLock)
        setup_.queueLock->broadcast();
    return true;
}

std::string StreamRecorder::strMP4FilePath() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return path_;
}
