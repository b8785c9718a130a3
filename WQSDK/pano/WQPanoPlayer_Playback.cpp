// The panorama player's recordings: playback from the device's memory card
// (directly or through the relay) and from the cloud storage server, seek
// and stop, and the download of a card recording. The workers are the live
// player's recording workers; here the pictures go to the fisheye view and
// the progress to this player's delegate. Main thread.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/connect/NSDateFormatter.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/AudioSession.h"
#include "platform/Log.h"

#include <QLabel>

#include <string>

QString WQPanoPlayer::recordedTimeText(int64_t seconds)
{
    // The calendar year (not the week-based one, which turns over early in
    // the last days of December), in a zone chosen on purpose: the camera
    // stamps its own wall clock as seconds since 1970, so UTC shows that
    // clock whatever the zone of this computer.
    return QString::fromStdString(NSDateFormatter::dateAndTimeString(double(seconds), kRecordedTimeZone));
}

void WQPanoPlayer::takeFisheyeOf(const LoginHandle *login)
{
    nPanoX_ = login ? login->nPanoX : 0;
    nPanoY_ = login ? login->nPanoY : 0;
    nPanoRad_ = login ? login->nPanoRad : 0;
    if (login)
        setCamType(login->nCamType);
}

bool WQPanoPlayer::StartPlayBack(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo *file)
{
    if (isPlayFile_)
        StopPlay();
    core_->video->m_isScreenShotEnable = false;
    SetActive(true);
    isPanoModeChange_ = true;
    if (!handle || file == nullptr)
        return false;
    isPlayFile_ = true;
    isPlayCloudFile_ = false;
    takeFisheyeOf(handle.get());
    m_fileInfo = *file;
    // The recording is opened with the login's record handle alone.
    fileTarget_ = deviceFileTarget(*handle, file->nFileID, file->strFileName);
    startNewRecording();
    return true;
}

bool WQPanoPlayer::StartCloudPlayBack(int32_t userID, int32_t devID, const std::string &pToken,
                                      const std::string &sToken, const std::string &ecsip, int32_t ecsport,
                                      const RecFileInfo *file, const std::shared_ptr<LoginHandle> &login)
{
    core_->video->shouldResizeView = true;
    if (isPlayCloudFile_)
        StopPlay();
    using platform::audio::AudioSession;
    AudioSession::shared().setCategory(AudioSession::Playback, AudioSession::MixWithOthers);
    AudioSession::shared().setActive(true);
    core_->video->m_isScreenShotEnable = false;
    SetActive(true);
    isPanoModeChange_ = true;
    if (file == nullptr)
        return false;
    isPlayCloudFile_ = true;
    isPlayFile_ = false;
    strPrivateToken_ = pToken;
    takeFisheyeOf(login.get());
    m_fileInfo = *file;
    fileTarget_ = cloudFileTarget(userID, devID, sToken, ecsip, ecsport, file->nFileID, file->strFileName);
    startNewRecording();
    return true;
}

void WQPanoPlayer::startNewRecording()
{
    // A fresh position: workers of an earlier start keep theirs.
    filePosition_ = std::make_shared<FilePlaybackPosition>();
    const auto [streamGen, videoGen] = core_->renewGenerations();
    core_->wakeWorkers();
    startFileWorkers(streamGen, videoGen);
}

void WQPanoPlayer::startFileWorkers(int32_t streamGeneration, int32_t videoGeneration)
{
    overlay_->tickCounter()->store(0);
    auto progress = [view = QPointer<WQPanoPlayer>(this), position = filePosition_](int32_t percent) {
        if (view && view->playbackDelegate)
            view->playbackDelegate->onProgressChange(percent, position->timeID.load());
    };
    auto timeLabel = [view = QPointer<WQPanoPlayer>(this)](int64_t seconds) {
        if (view && view->lblTimeOSD) {
            view->lblTimeOSD->setText(recordedTimeText(seconds));
            view->lblTimeOSD->show();
        }
    };
    // Recorded video carries its time ahead of the picture: the label shows it.
    fileTarget_.takeRecordedTime = true;
    MediaPlayerCore::startFileWorkers(core_, {fileTarget_, filePosition_, fileTimings, streamGeneration,
                                              videoGeneration, pictureSink(), std::move(progress),
                                              std::move(timeLabel), unreachableToDelegate(this)});
    showAcitvityView();
    if (core_->m_isAudioEnable) {
        if (soundPlayer_)
            soundPlayer_->reset();
        startAudio();
    }
}

int32_t WQPanoPlayer::SetPlayIndex(int32_t percent)
{
    if (percent > 0 && percent < 100)
        showAcitvityView();
    return MediaPlayerCore::seekFile(core_, filePosition_, percent);
}

bool WQPanoPlayer::StopPlayBack()
{
    nPanoX_ = nPanoY_ = nPanoRad_ = 0;
    SetActive(false);
    if (core_->endFilePlayback()) {
        overlay_->tickCounter()->store(0);
        if (soundPlayer_)
            soundPlayer_->stopSound();
        hideCtrlPanel();
        hideAcitvityView();
    }
    return true;
}

bool WQPanoPlayer::StartDownloadFile(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo *file,
                                     const std::string &path)
{
    if (!handle || file == nullptr)
        return false;
    return downloader_->StartDownLoadRecFile(path, handle, std::make_shared<RecFileInfo>(*file));
}

bool WQPanoPlayer::StopDownloadFile()
{
    return downloader_->StopDownLoadRecFile();
}

void WQPanoPlayer::setDownloadTimings(const RecFileDownloadTimings &timings)
{
    if (!downloader_->isDownloading())
        downloader_ = RecFileDownloader::create(timings);
}
