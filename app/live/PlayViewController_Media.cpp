// Recording the live stream into an MP4 file in the documents folder and
// handing the finished file to the album.
#include "app/live/PlayViewController.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using platform::Dispatch;

QString PlayViewController::newRecordingPath() const
{
    const QString dir = QString::fromStdString(FunctionTools::documentsFolder());
    QDir().mkpath(dir);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const int id = _loginParam ? _loginParam->nDevID : 0;
    // Two recordings of one device within a second must not share a file:
    // the second gets a number after the time.
    QString path = QStringLiteral("%1/%2(%3).mp4").arg(dir, stamp).arg(id);
    for (int n = 1; (QFileInfo::exists(path) || pendingAlbumSaves_.count(path) || path == strurl) && n < 1000; ++n)
        path = QStringLiteral("%1/%2_%3(%4).mp4").arg(dir, stamp).arg(n).arg(id);
    return path;
}

void PlayViewController::setRecordButtonIdle(bool idle)
{
    setImageNamed(btnStartRecord_, QLatin1String(idle ? "btn_recording.png" : "btn_recording_click.png"));
    if (!isLandscape())
        btnStartRecord_->setTitle(L(idle ? "btnRecord" : "btnRecording"));
}

void PlayViewController::SetbtnEnable(bool enable)
{
    btnMicView_->setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
    for (QWidget *w : {static_cast<QWidget *>(btnReverseImage_), static_cast<QWidget *>(btnShowMore_),
                       static_cast<QWidget *>(btnShowPTZ_), static_cast<QWidget *>(btnScreenShot_),
                       static_cast<QWidget *>(btnImgQL_), static_cast<QWidget *>(btnQualityHD_),
                       static_cast<QWidget *>(btnQualitySmooth_), static_cast<QWidget *>(btnPTZXLan_)})
        w->setEnabled(enable);
}

void PlayViewController::onRecordingClick()
{
    if (!isRecording_) {
        const QString path = newRecordingPath();
        QPointer<PlayViewController> self(this);
        const bool started = mediaPlayer_->StartRecord(path.toStdString(), [self, path](const RecordingOutcome &o) {
            const bool complete = o.status == RecordingStatus::Complete;
            Dispatch::mainAsync([self, path, complete] {
                if (self)
                    self->recordingFinished(path, complete);
            });
        });
        if (!started) {
            showToast("noticeRecordStartFail");
            return;
        }
        strurl = path;
        isRecording_ = true;
        setRecordButtonIdle(false);
        SetbtnEnable(false);
        return;
    }
    stopRecording("lblsavesuccess");
}

void PlayViewController::stopRecording(const char *savedKey)
{
    SetbtnEnable(true);
    setRecordButtonIdle(true);
    // The writer closes the file after this returns; the album gets it when
    // it reports the file finished (recordingFinished).
    pendingAlbumSaves_[strurl] = savedKey;
    mediaPlayer_->StopRecord();
    isRecording_ = false;
}

void PlayViewController::stopRecordingForClose()
{
    stopRecording("noticeRecordSavedToAlbum");
}

void PlayViewController::recordingFinished(const QString &path, bool complete)
{
    const auto pending = pendingAlbumSaves_.find(path);
    if (pending == pendingAlbumSaves_.end()) {
        // Ended without the user (the stream stopped): nothing goes to the album.
        if (isRecording_ && path == strurl) {
            isRecording_ = false;
            SetbtnEnable(true);
            setRecordButtonIdle(true);
        }
        return;
    }
    const char *savedKey = pending->second;
    pendingAlbumSaves_.erase(pending);
    if (!complete) {
        platform::log::warning("record", "the recording did not give a playable file");
        // A file that could not be finished stays for the user; without a
        // file (no key frame came) nothing was recorded.
        showToast(QFileInfo::exists(path) ? "noticeRecordSaveFail" : "noticeRecordEmpty");
        return;
    }
    QPointer<PlayViewController> self(this);
    platform::PhotoAlbum::saveVideo(path, [self, path, savedKey](bool ok, const QString &) {
        if (!self)
            return;
        if (!ok) {
            // The file stays in the documents folder, and the user is told.
            platform::log::warning("record", "the album did not take the recording");
            self->showToast("noticeRecordSaveFail");
            return;
        }
        self->showToast(savedKey);
        self->btnStartRecord_->setEnabled(true);
        WQMediaPlayer::videoDidFinishSaving(path.toStdString(), true);
    });
}

void PlayViewController::deleteTempVideoWithPath(const QString &path)
{
    if (!QFile::exists(path))
        return;
    const bool removed = QFile::remove(path);
    platform::log::info("record", removed ? "temporary video deleted" : "temporary video not deleted");
}
