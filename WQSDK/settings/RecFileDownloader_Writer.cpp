// The recording download's writer worker and its per-frame rules (see
// RecFileDownloader.h).
#include "WQSDK/settings/RecFileDownloader.h"

#include "WQSDK/player/MP4Converter.h"
#include "platform/PhotoAlbum.h"
#include "platform/UnfinishedFile.h"

#include <QString>

#include <algorithm>
#include <vector>

using std::chrono::steady_clock;

namespace {
constexpr int32_t kNearTheEnd = 98;   // percent from which silence ends the download
constexpr int32_t kJumpBack = 10;     // percentage points back that end it
} // namespace

DownloadFileWriter::DownloadFileWriter(std::string path, int32_t width, int32_t height, int32_t totalFrames)
    : path_(std::move(path)), width_(width), height_(height), totalFrames_(totalFrames)
{
}

DownloadFileWriter::~DownloadFileWriter() = default;

int64_t DownloadFileWriter::picturesWritten() const
{
    return writer_ ? writer_->samplesWritten() : 0;
}

DownloadFileWriter::Step DownloadFileWriter::take(const uint8_t *data, int32_t size, int32_t frameRate,
                                                  int32_t index, int32_t type)
{
    // Nothing before the first key frame could be decoded: it neither makes
    // the file nor moves the progress.
    if (!keyFrameSeen_) {
        if (type != FRAME_TYPE_H264_KEY)
            return Step::None;
        keyFrameSeen_ = true;
        writer_ = MP4Converter::CreateWithMP4File(path_, width_, height_, frameRate);
    }
    if (previousIndex_ != 0 && index <= previousIndex_) {
        // A repeat after a reconnection is dropped; a real jump back ends it.
        if (fileplayback::progressPercent(index, totalFrames_) <= percent_ - kJumpBack)
            return Step::WentBack;
        return Step::None;
    }
    previousIndex_ = index;
    // The writer finds every frame's own parameter sets and pictures at its
    // start codes; other codecs cannot go into this file.
    if (writer_ && size > 0 && (type == FRAME_TYPE_H264_KEY || type == FRAME_TYPE_H264_OTHER))
        writer_->WriteVideoData(data, size);
    const int32_t percent = fileplayback::progressPercent(index, totalFrames_);
    if (percent == percent_)
        return Step::None;
    percent_ = percent;
    return percent >= 100 ? Step::Complete : Step::Progress;
}

bool DownloadFileWriter::reachedEnd(int32_t lastIndexReceived) const
{
    // Devices count frames from 1 or from 0: either way the last one is there.
    return totalFrames_ > 0 && std::max(previousIndex_, lastIndexReceived) >= totalFrames_ - 1;
}

bool DownloadFileWriter::finish()
{
    return writer_ && writer_->finish();
}

void RecFileDownloader::downloadRecordingFunc(int32_t generation, std::string path,
                                              std::shared_ptr<FilePlaybackPosition> position)
{
    _tagQueueManager *queue = pQueueManager_.get();
    auto woken = [&] { return !writerCurrent(generation) || !IsQueueEmpty(queue); };

    // Until the first frame: "waiting" at once and then every second.
    int32_t width = 0;
    int32_t height = 0;
    auto nextWaitingReport = steady_clock::now();
    for (;;) {
        bool arrived = false;
        {
            std::unique_lock<QueueCondition> held(_arrayCondition);
            if (!writerCurrent(generation))
                return; // no file was made
            if (!IsQueueEmpty(queue)) {
                width = queue->nWidth;
                height = queue->nHeight;
                arrived = true;
            }
        }
        if (arrived)
            break;
        if (steady_clock::now() >= nextWaitingReport) {
            report(kDownloadWaiting, 0);
            nextWaitingReport += timings_.waitingReport;
        }
        std::unique_lock<QueueCondition> held(_arrayCondition);
        _arrayCondition.waitFor(held, timings_.writerPoll, woken);
    }

    // Written under its unfinished name; named when the download ends.
    platform::UnfinishedFile part(path);
    // The total is known before the first frame enters the queue.
    DownloadFileWriter file(part.held() ? part.path() : std::string(), width, height,
                            position->frameTotalCount.load());
    std::vector<uint8_t> buffer(FRAME_DATA_CAPACITY);
    auto lastFrame = steady_clock::now();
    enum class End { Stopped, Complete, Partial } end = End::Stopped;
    for (;;) {
        int32_t size;
        int32_t triple[3] = {};
        {
            std::unique_lock<QueueCondition> held(_arrayCondition);
            if (!writerCurrent(generation))
                break;
            size = GetRecordFrameFromQueue(queue, buffer.data(), triple);
            if (size == -2) {
                // Silence near the end: complete only when the last frame is
                // here, else the device stopped short and the file is partial.
                if (file.percent() >= kNearTheEnd && steady_clock::now() - lastFrame >= timings_.endSilence) {
                    end = file.reachedEnd(position->videoFrameIndex.load()) ? End::Complete : End::Partial;
                    break;
                }
                _arrayCondition.waitFor(held, timings_.writerPoll, woken);
                continue;
            }
        }
        if (size < 0)
            break; // no queue
        _arrayCondition.broadcast(); // room for the receiver
        lastFrame = steady_clock::now();
        const DownloadFileWriter::Step step = file.take(buffer.data(), size, triple[0], triple[1], triple[2]);
        if (step == DownloadFileWriter::Step::Progress || step == DownloadFileWriter::Step::Complete)
            report(kDownloadProgress, file.percent());
        if (step == DownloadFileWriter::Step::Complete) {
            end = End::Complete;
            break;
        }
        if (step == DownloadFileWriter::Step::WentBack) {
            end = End::Partial;
            break;
        }
    }

    // The file is finished and named before anyone hears of the end, so
    // that whoever acts on "finished" finds it whole. What a stopped or cut
    // short download wrote is kept, named partial; a file without a picture
    // goes.
    const bool playable = file.finish();
    std::string kept;
    if (playable && end == End::Complete && part.finish())
        kept = path;
    else if (playable && part.finishPartial())
        kept = platform::UnfinishedFile::partialPath(path);
    if (end == End::Complete && kept == path)
        report(kDownloadFinished, 100);
    else if (end != End::Stopped)
        report(kDownloadEnded, file.percent());
    if (kept.empty())
        return;
    const std::shared_ptr<RecFileDownloader> self = shared_from_this();
    platform::PhotoAlbum::saveVideo(QString::fromStdString(kept), [self, kept](bool saved, const QString &albumPath) {
        self->videoDidFinishSaving(kept, saved, albumPath.toStdString());
    });
}
