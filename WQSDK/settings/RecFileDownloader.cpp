// Recording download: start, stop, the receive worker and the file name (see
// the header); the writer worker is in RecFileDownloader_Writer.cpp.
#include "WQSDK/settings/RecFileDownloader.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/FileQueueSink.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>

using platform::Dispatch;

namespace {
constexpr int32_t kQueueSlots = 40;
} // namespace

std::shared_ptr<RecFileDownloader> RecFileDownloader::create(RecFileDownloadTimings timings)
{
    // make_shared cannot reach the private constructor. The object must be owned by a shared_ptr,
    // since starting a download calls shared_from_this().
    return std::shared_ptr<RecFileDownloader>(new RecFileDownloader(timings));
}

RecFileDownloader::RecFileDownloader(RecFileDownloadTimings timings)
    : timings_(timings), pQueueManager_(InitQueueManager(kQueueSlots))
{
}

RecFileDownloader::~RecFileDownloader() = default;

void RecFileDownloader::setDownloadDelegate(std::weak_ptr<RecFileDownloadDelegate> delegate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

std::string RecFileDownloader::strMP4FilePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return strMP4FilePath_;
}

int32_t RecFileDownloader::nFileID() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 means that no download was ever started; after a stop the last recording's ID stays
    // readable.
    return m_fileInfo_ ? m_fileInfo_->nFileID : -1;
}

std::string RecFileDownloader::strFileName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return m_fileInfo_ ? m_fileInfo_->strFileName : std::string();
}

std::shared_ptr<const FilePlaybackPosition> RecFileDownloader::position() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock covers only the pointer. The object behind it is the one the workers are using, so
    // its values can change while the caller reads them.
    return position_;
}

bool RecFileDownloader::StartDownLoadRecFile(const std::string &path, const std::shared_ptr<const LoginHandle> &handle,
                                             const std::shared_ptr<RecFileInfo> &rec)
{
    if (path.empty() || !handle || !rec || !pQueueManager_)
        return false;
    // Held until both workers are dispatched, so two simultaneous starts cannot both find
    // isDownloading_ false.
    std::lock_guard<std::mutex> lock(mutex_);
    if (isDownloading_.load())
        return false;
    m_fileInfo_ = rec;
    strMP4FilePath_ = path;
    FilePlaybackTarget target = deviceFileTarget(*handle, rec->nFileID, rec->strFileName);
    target.takeRecordedTime = true;
    // A fresh resume point, seek id and file position for every download;
    // workers of an earlier one keep theirs until they notice the change.
    auto position = std::make_shared<FilePlaybackPosition>();
    position_ = position;
    {
        // Workers of an earlier download may still be at the queue, hence its lock. It is taken
        // inside mutex_, so code holding _arrayCondition must not lock mutex_, or the two could
        // deadlock.
        std::lock_guard<QueueCondition> held(_arrayCondition);
        ResetQueueManager(pQueueManager_.get());
    }
    // Set before the dispatch: writerCurrent() needs the flag, and a writer that ran earlier would
    // return at once.
    isDownloading_ = true;
    // fetch_add returns the old value, so the 1 makes this the new one: from 4 the worker gets 5,
    // and a later stop moves the counter to 6, which ends it.
    const int32_t receiveGeneration = m_nDataGettingID_.fetch_add(1) + 1;
    const int32_t writerGeneration = nRecordingID_.fetch_add(1) + 1;
    _arrayCondition.broadcast();

    const std::shared_ptr<RecFileDownloader> self = shared_from_this();
    // Each task holds self, which keeps the downloader alive while it runs. The writer is
    // dispatched only if the receiver was accepted.
    const bool started = Dispatch::globalAsync([self, receiveGeneration, target, position] {
        self->fileDataGetterFuncPro(receiveGeneration, target, position);
    }) && Dispatch::globalAsync([self, writerGeneration, path, position] {
        self->downloadRecordingFunc(writerGeneration, path, position);
    });
    if (!started) {
        // The receiver may already be running when the writer was refused; moving the counters
        // ends it.
        ++m_nDataGettingID_;
        ++nRecordingID_;
        isDownloading_ = false;
        return false;
    }
    return true;
}

bool RecFileDownloader::StopDownLoadRecFile()
{
    // Returns without waiting for the workers. The counters move before the flag falls: with the
    // flag cleared first, a start on another thread could take new generations that these
    // increments would make stale.
    ++m_nDataGettingID_;
    ++nRecordingID_;
    isDownloading_ = false;
    _arrayCondition.broadcast(); // the writer looks at once
    return true;
}

void RecFileDownloader::fileDataGetterFuncPro(int32_t generation, FilePlaybackTarget target,
                                              std::shared_ptr<FilePlaybackPosition> position)
{
    // Video only: the file holds no sound.
    FileQueueSink sink(pQueueManager_.get(), _arrayCondition, nullptr, _arrayCondition);
    FilePlaybackReceiver receiver(std::move(target), std::move(position), sink, timings_.fetch);
    // The generation alone is enough here, because a stop and a failed start both move it.
    receiver.run([this, generation] { return m_nDataGettingID_.load() == generation; });
}

void RecFileDownloader::report(int32_t flag, int32_t process)
{
    // The delegate is called after mutex_ is released, so that it may use getters such as
    // strFileName(), which lock the same mutex.
    std::shared_ptr<RecFileDownloadDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->onDownloadProcess(this, flag, process);
}

void RecFileDownloader::videoDidFinishSaving(const std::string &path, bool saved, const std::string &albumPath)
{
    if (path.empty())
        return;
    // The downloaded file is the only copy until the album holds one.
    if (saved && QFile::exists(QString::fromStdString(path)))
        QFile::remove(QString::fromStdString(path));
    else if (!saved)
        platform::log::warning("download", "the album did not take the recording; it stays at " + path);
    // Reached for a refused save too, so the delegate hears of both outcomes.
    std::shared_ptr<RecFileDownloadDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->onDownloadSaved(this, saved, path, albumPath);
}

std::string RecFileDownloader::downloadFilePath(const std::string &deviceFileName, int32_t devId)
{
    // The device names the file: keep only its base name, without control
    // characters or "..", so the path cannot leave the documents folder.
    std::string name = deviceFileName;
    // Both separators count, whatever the platform: "rec\a/b..c" becomes "b..c", and a name ending
    // in a separator becomes empty.
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
    // Control characters go before the dots are looked at, since removing one from between two
    // dots would create a new "..".
    std::string clean;
    for (const char c : name)
        if (uint8_t(c) >= 0x20 && c != 0x7f)
            clean += c;
    // Erasing one dot and searching again shrinks any run to a single dot: "b..c" becomes "b.c",
    // and with device 7 the file is "b.c(7).mp4".
    for (size_t dots = clean.find(".."); dots != std::string::npos; dots = clean.find(".."))
        clean.erase(dots, 1);
    while (!clean.empty() && clean.front() == '.')
        clean.erase(0, 1);
    // A name of dots alone ends here: ".." shrinks to ".", then to nothing.
    if (clean.empty())
        clean = "recording";
    const std::string folder = FunctionTools::documentsFolder();
    QDir().mkpath(QString::fromStdString(folder));
    // The device ID keeps equal names from different devices apart; the same name from the same
    // device gives the same path again.
    return folder + "/" + clean + "(" + std::to_string(devId) + ").mp4";
}
