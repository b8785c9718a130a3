// Downloads one recording from a device's memory card into an MP4 file and
// hands the finished file to the photo album.
//
// Two workers on default-priority global-queue threads share one encoded-
// frame queue (40 slots) under one lock:
// - the receive worker fetches the recording with the file playback link
//   (FilePlaybackReceiver: directly or through the relay, credits of 100
//   frames, flow modes 0/1/2) and puts its video frames into the queue; a
//   link that ends is opened again after a pause that grows while
//   connections bring nothing, resuming at the last frame received;
// - the writer worker takes them out in order, writes them through
//   MP4Converter from the first key frame on, reports progress to the
//   delegate, decides when the recording is complete, finishes the file and
//   saves it into the album; the file is deleted once the album holds it.
//
// Progress (RecFileDownloadDelegate::onDownloadProcess, on the writer's
// thread): 12 with 0 at once and every second while no frame has come; 10
// with each new percentage; 11 with 100 once the recording is complete and
// its file finished; -10 with the last percentage when the stream jumped
// back by 10 points or more, or went silent near its end without its last
// frames (the download is partial). After 11 or -10 the writer has ended;
// the caller stops the downloader. A stop finishes whatever was written and
// saves it too.
//
// The file is written under its unfinished name ("<path>.part") and named
// when the download ends: the path itself once complete, else
// "<name>(<devId>)-partial.mp4" (UnfinishedFile::partialPath), the name the
// album's copy then has too.
//
// Start and stop from any thread (the recording screen's); the workers hold
// the downloader while they run, so it outlives them.
#pragma once

#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class MP4Converter;
struct LoginHandle;
struct RecFileInfo;
class RecFileDownloader;

// Progress flags of a download.
inline constexpr int32_t kDownloadWaiting = 12;  // no frame yet
inline constexpr int32_t kDownloadProgress = 10; // a new percentage
inline constexpr int32_t kDownloadFinished = 11; // complete, file finished
inline constexpr int32_t kDownloadEnded = -10;   // ended early: the file holds part of the recording

class RecFileDownloadDelegate {
public:
    virtual ~RecFileDownloadDelegate() = default;
    // On the writer's thread, never the main thread.
    virtual void onDownloadProcess(RecFileDownloader *downloader, int32_t flag, int32_t process) = 0;
    // On the main thread once the album has taken the finished file (saved,
    // with the album's copy) or refused it (the downloaded file then stays
    // at downloadPath).
    virtual void onDownloadSaved(RecFileDownloader *, bool /*saved*/, const std::string & /*downloadPath*/,
                                 const std::string & /*albumPath*/)
    {
    }
};

// Every wait of the download in one place; tests shorten them.
struct RecFileDownloadTimings {
    FilePlaybackTimings fetch;                  // the receive side
    std::chrono::milliseconds writerPoll{100};  // one wait of the writer on an empty queue
    std::chrono::milliseconds waitingReport{1000}; // flag 12 this often before the first frame
    std::chrono::milliseconds endSilence{5000}; // silence near the end that ends the download
};

// What one frame did to the download's file and progress; the writer
// worker's rules without its thread and queue (also fuzzed).
class DownloadFileWriter {
public:
    enum class Step {
        None,     // nothing to report
        Progress, // the percentage changed (percent())
        Complete, // the last frame was written
        WentBack, // the stream went back by 10 points or more: the download ends
    };

    DownloadFileWriter(std::string path, int32_t width, int32_t height, int32_t totalFrames);
    ~DownloadFileWriter();
    DownloadFileWriter(const DownloadFileWriter &) = delete;
    DownloadFileWriter &operator=(const DownloadFileWriter &) = delete;

    // One frame from the queue: its data (no frame header), size, frame
    // rate, frame index and type (0 H.264 key frame, 1 other H.264 frame;
    // other video is not written).
    Step take(const uint8_t *data, int32_t size, int32_t frameRate, int32_t index, int32_t type);

    // Whether the recording's end was reached: the last frame the link
    // received (of any kind; sound is not queued) or taken here is the
    // recording's last (counted from 1, or from 0).
    bool reachedEnd(int32_t lastIndexReceived) const;
    // Writes the file's index; true when a playable file with at least one
    // picture exists at the path.
    bool finish();

    bool created() const { return writer_ != nullptr; }
    int32_t percent() const { return percent_; }
    int64_t picturesWritten() const;

private:
    const std::string path_;
    const int32_t width_;
    const int32_t height_;
    const int32_t totalFrames_;
    std::unique_ptr<MP4Converter> writer_; // none until the first key frame
    bool keyFrameSeen_ = false;
    int32_t previousIndex_ = 0;
    int32_t percent_ = 0; // last reported
};

class RecFileDownloader : public std::enable_shared_from_this<RecFileDownloader> {
public:
    static std::shared_ptr<RecFileDownloader> create(RecFileDownloadTimings timings = {});
    ~RecFileDownloader();
    RecFileDownloader(const RecFileDownloader &) = delete;
    RecFileDownloader &operator=(const RecFileDownloader &) = delete;

    // False (nothing changes) while a download runs or without a path, a
    // handle or a record. Else starts both workers for the recording at path
    // and returns true at once.
    bool StartDownLoadRecFile(const std::string &path, const std::shared_ptr<const LoginHandle> &handle,
                              const std::shared_ptr<RecFileInfo> &rec);
    // Ends both workers at their next check; always true.
    bool StopDownLoadRecFile();

    // Where a download of the device's recording named deviceFileName goes:
    // "<name>(<devId>).mp4" in the documents folder, the name being the base
    // name of the device's (no folders, no "..", no control characters), so
    // that a device cannot place the file anywhere else.
    static std::string downloadFilePath(const std::string &deviceFileName, int32_t devId);

    // The album's completion: the downloaded file is deleted once the album
    // holds its copy, and kept when it does not. Main thread.
    void videoDidFinishSaving(const std::string &path, bool saved, const std::string &albumPath);

    int32_t nTag = 0; // the caller's (the row index)
    void setDownloadDelegate(std::weak_ptr<RecFileDownloadDelegate> delegate);

    bool isDownloading() const { return isDownloading_.load(); }
    std::string strMP4FilePath() const;
    int32_t nFileID() const;
    std::string strFileName() const;
    // The fetch's shared state (frame total, resume index, credit, seek id).
    std::shared_ptr<const FilePlaybackPosition> position() const;

private:
    explicit RecFileDownloader(RecFileDownloadTimings timings);
    void fileDataGetterFuncPro(int32_t generation, FilePlaybackTarget target,
                               std::shared_ptr<FilePlaybackPosition> position);
    void downloadRecordingFunc(int32_t generation, std::string path, std::shared_ptr<FilePlaybackPosition> position);
    void report(int32_t flag, int32_t process);
    bool writerCurrent(int32_t generation) const
    {
        return isDownloading_.load() && nRecordingID_.load() == generation;
    }

    const RecFileDownloadTimings timings_;
    FrameQueuePtr pQueueManager_;   // 40 slots of 256 KB
    QueueCondition _arrayCondition; // guards pQueueManager_
    std::atomic<bool> isDownloading_{false};
    std::atomic<int32_t> m_nDataGettingID_{0}; // receive worker's generation
    std::atomic<int32_t> nRecordingID_{0};     // writer worker's generation

    mutable std::mutex mutex_; // guards the members below
    std::weak_ptr<RecFileDownloadDelegate> delegate_;
    std::string strMP4FilePath_;
    std::shared_ptr<RecFileInfo> m_fileInfo_;
    std::shared_ptr<FilePlaybackPosition> position_;
};
