// The recording list's downloads: one at a time, downloaders taken from a
// pool, the row following each report, and the album's answer once the
// downloader has saved the finished file. See RecFileSearchViewController.h.
//
// The downloader itself saves the file it finished into the album (and
// deletes its own copy once the album holds one), so the screen only waits
// for that answer: a second save here would put the recording in the album
// twice. Reports are matched to the running downloader and its record, not
// to a row number alone: a stopped downloader's late reports change nothing,
// and a later batch that re-sorts the list moves the record, not the report.
#include "app/playback/RecFileSearchViewController.h"

#include "app/playback/RecFileTableViewCell.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"

#include "WQSDK/connect/LoginHandle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

// The downloaders' reports, moved to the main thread; holds the screen weakly.
class RecFileSearchViewController::DownloadReceiver : public RecFileDownloadDelegate {
public:
    explicit DownloadReceiver(RecFileSearchViewController *screen) : screen_(screen) { }

    void onDownloadProcess(RecFileDownloader *downloader, int32_t flag, int32_t process) override
    {
        QPointer<RecFileSearchViewController> screen = screen_;
        platform::Dispatch::mainAsync([screen, downloader, flag, process] {
            if (screen)
                screen->onDownloadProcess(downloader, flag, process);
        });
    }
    void onDownloadSaved(RecFileDownloader *, bool saved, const std::string &downloadPath,
        const std::string &albumPath) override
    {
        if (screen_)
            screen_->onDownloadSaved(downloadPath, saved, albumPath);
    }

private:
    QPointer<RecFileSearchViewController> screen_;
};

void RecFileSearchViewController::askBeforeStopping(const char *messageKey, std::function<void()> onOK)
{
    // Cancel first, OK second, as every question of the program asks.
    auto *alert = new TwoButtonAlertView(L("lblDownloading"), L(messageKey), L("btnCancel"), L("btnOK"));
    alert->setObjectName(QStringLiteral("DownloadStopAlert"));
    alert->setRightBlock(std::move(onOK));
    alert->show();
}

void RecFileSearchViewController::DownOneRecfile(int row)
{
    nFileSelectedIndex_ = row;
    if (usingDownloaders_.empty()) {
        StartDownloadOneRecfileWithIndex(row);
        return;
    }
    QPointer<RecFileSearchViewController> self(this);
    askBeforeStopping("lblifCancelDownload", [self, row] {
        if (!self)
            return;
        // Another row's download gives way to this one; this row's own
        // download is cancelled.
        const bool other = self->usingDownloaders_.count(row) == 0;
        self->StopAllDownload();
        if (other)
            self->StartDownloadOneRecfileWithIndex(row);
    });
}

void RecFileSearchViewController::StartDownloadOneRecfileWithIndex(int row)
{
    if (row < 0 || size_t(row) >= recFileList_.size() || !lLoginHandel_)
        return;
    if (!downloadReceiver_)
        downloadReceiver_ = std::make_shared<DownloadReceiver>(this);
    std::shared_ptr<RecFileDownloader> downloader;
    if (!reuseDownloaders_.empty()) {
        downloader = reuseDownloaders_.back();
        reuseDownloaders_.pop_back();
    } else {
        downloader = RecFileDownloader::create(downloadTimings);
    }
    downloader->nTag = row;
    downloader->setDownloadDelegate(downloadReceiver_);
    const std::shared_ptr<RecFileInfo> record = recFileList_[size_t(row)];
    // The device names the file; the path keeps only its base name, inside
    // the documents folder.
    const std::string path = RecFileDownloader::downloadFilePath(record->strFileName, lLoginHandel_->nDevID);
    record->nDownloadStat = 0;
    record->nDownloadProcess = 0;
    if (!downloader->StartDownLoadRecFile(path, lLoginHandel_, record)) {
        // A downloader that would not start (it still ran) stays out of the pool.
        record->nDownloadStat = -10;
        reloadFileRow(record);
        return;
    }
    usingDownloaders_[row] = downloader;
    VideoPaths_[row] = path;
    downloadRecords_[downloader.get()] = record;
    reloadFileRow(record);
}

void RecFileSearchViewController::StopOneDownloader(const std::shared_ptr<RecFileDownloader> &downloader)
{
    downloader->StopDownLoadRecFile();
    usingDownloaders_.erase(downloader->nTag);
    downloadRecords_.erase(downloader.get());
    reuseDownloaders_.push_back(downloader);
}

void RecFileSearchViewController::StopAllDownload()
{
    if (usingDownloaders_.empty())
        return;
    const auto running = usingDownloaders_;
    for (const auto &[row, downloader] : running) {
        const auto it = downloadRecords_.find(downloader.get());
        const std::shared_ptr<RecFileInfo> record = it == downloadRecords_.end() ? nullptr : it->second;
        StopOneDownloader(downloader);
        VideoPaths_.erase(row);
        if (record) {
            record->nDownloadStat = 1;
            reloadFileRow(record);
        }
    }
}

void RecFileSearchViewController::onDownloadProcess(RecFileDownloader *downloader, int32_t flag, int32_t process)
{
    // Only the running downloader's reports count: one stopped by the user
    // may still have a report on its way.
    const auto it = downloadRecords_.find(downloader);
    if (it == downloadRecords_.end())
        return;
    const std::shared_ptr<RecFileInfo> record = it->second;
    const int tag = downloader->nTag;
    const auto using_ = usingDownloaders_.find(tag);
    if (using_ == usingDownloaders_.end() || using_->second.get() != downloader)
        return;
    const std::shared_ptr<RecFileDownloader> running = using_->second;
    const int32_t old = record->nDownloadStat;
    switch (flag) {
    case kDownloadFinished: {
        record->nDownloadStat = 11;
        record->nDownloadProcess = 1;
        const auto path = VideoPaths_.find(tag);
        if (path != VideoPaths_.end()) {
            // The downloader saves the file; its answer names the record.
            savingRecords_[path->second] = record;
            VideoPaths_.erase(path);
        }
        StopOneDownloader(running);
        break;
    }
    case kDownloadWaiting:
        if (old != -10 && old != -11)
            record->nDownloadStat = 12;
        break;
    case kDownloadProgress:
        if (old != -11 && old != -10 && old != 11) {
            record->nDownloadStat = 10;
            record->nDownloadProcess = float(process) * 0.01f;
            reloadFileRow(record);
        }
        break;
    case kDownloadEnded:
    case -11:
        if (old != 11) {
            // Ended before the recording's end (went back, or went silent
            // short of the last frames): not finished.
            record->nDownloadStat = flag;
            StopOneDownloader(running);
            VideoPaths_.erase(tag);
        }
        break;
    default:
        break;
    }
    if (flag != old)
        reloadFileRow(record);
}

void RecFileSearchViewController::onDownloadSaved(const std::string &path, bool saved, const std::string &)
{
    // The downloader also saves what a stopped or cut-short download wrote;
    // the album page shows whatever the album took.
    if (saved)
        platform::NotificationCenter::defaultCenter().post(kReloadAlbum);
    const auto it = savingRecords_.find(path);
    if (it == savingRecords_.end())
        return;
    savingRecords_.erase(it);
    if (saved) {
        showToast(L("lblsavesuccess"), 1000);
        return;
    }
    // The file stays where the download wrote it; say so.
    showToast(L("noticeAlbumSaveFail").arg(QFileInfo(QString::fromStdString(path)).fileName()), 3000);
}
