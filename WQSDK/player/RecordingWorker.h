// The live player's recording worker: moves the received H.264 frames of the
// player's recording queue into an MP4Converter, from the first key frame on,
// until the recording it belongs to ends (the player's recording generation
// moves on or recording is switched off) and the frames that came before the
// stop are written, then finishes the file and says how the recording ended.
// Every picture lasts the same time, one step of the frame rate the first
// key frame names, whenever its frame came: the time a frame spent on the
// network is not the camera's, and a late picture must not stand still.
//
// One RecordingWorker per recording, made by StreamRecorder::StartRecord and
// run on one global-queue thread (run() is the worker's body). The recording
// queue and its lock belong to the player, which the worker keeps alive
// through Params::keepAlive. The generation is written by the player (under
// the queue's lock, see StreamRecorder) and read by the worker.
#pragma once

#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The player's recording switch and generation, shared with its recording
// workers. Written by the player while it holds the recording queue's lock;
// the workers read them under that lock before every take.
struct RecordingGeneration {
    std::atomic<bool> isRecording{false};   // recording is on
    std::atomic<int32_t> nRecordingID{0};   // recording generation; raised by every start and stop
};

// Every wait of the worker in one place; tests shorten them.
struct RecordingTimings {
    // Longest sleep on an empty queue before the worker looks at its
    // generation again; a put or a stop wakes it at once.
    std::chrono::milliseconds frameWait{20};
};

// How a recording ended, reported once the worker is done with the file.
enum class RecordingStatus {
    Complete,       // the file is closed and holds a playable MP4
    NoKeyFrame,     // stopped before a key frame came: no file was made
    CreateFailed,   // the file could not be created: no file
    NothingWritten, // a key frame came but no picture could be written: no file
    Unfinished,     // pictures were written but the file could not be closed properly
};

struct RecordingOutcome {
    std::string path;           // the file the recording was for
    int32_t generation = 0;     // the recording generation of the worker
    RecordingStatus status = RecordingStatus::NoKeyFrame;
    int64_t samples = 0;        // pictures written
    int64_t syncSamples = 0;    // of which IDR pictures
    int64_t framesDropped = 0;  // frames not written: lost on the way into the queue, or taken and refused
};

// Called on the worker's thread once the file is closed (or was never made).
// A caller that saves the file elsewhere does so from here on, and only for
// RecordingStatus::Complete.
using RecordingFinished = std::function<void(const RecordingOutcome &)>;

class RecordingWorker {
public:
    struct Params {
        std::shared_ptr<RecordingGeneration> generation; // the player's recording generation
        int32_t startGeneration = 0;       // the generation this worker records for
        _tagQueueManager *queue = nullptr; // pRecordingImageManager, owned by the player
        QueueCondition *queueLock = nullptr; // _arrayCondition, guards the queue
        std::string path;                  // strMP4FilePath of this recording
        RecordingTimings timings;
        RecordingFinished onFinished;      // may be empty
        std::shared_ptr<void> keepAlive;   // the owner of the queue, held while the worker lives
    };

    explicit RecordingWorker(Params params);
    RecordingWorker(const RecordingWorker &) = delete;
    RecordingWorker &operator=(const RecordingWorker &) = delete;

    // The worker's body (recordingFunc): returns when the recording has
    // ended and its file is finished, after calling onFinished.
    void run();

    // True while the player records under this worker's generation. The
    // worker asks it with the queue's lock held.
    bool stillCurrent() const;
    // True when this worker's recording was the last one and has just been
    // stopped (no newer one began): the frames still queued are its own.
    bool stoppedJustNow() const;

private:
    const Params params_;
};
