// Recording the live stream into an MP4 file in the documents folder and
// handing the finished file to the album.
#include "app/live/PlayViewController.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/live/LiveRecording.h"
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

// Runs a recording from the button press to the album. The press picks a path that is neither the
// latest recording nor one still waiting for the album, and the player writes to it while the
// other tools are locked. Stopping only notes the path in pendingAlbumSaves_ and asks the player
// to end; recordingFinished later finds that note and hands the file over. A finish report without
// a note means the recording ended by itself, and then only the locks are released.
QString PlayViewController::newRecordingPath() const
{
    return LiveRecording::newPath(_loginParam ? _loginParam->nDevID : 0, [this](const QString &path) {
        return pendingAlbumSaves_.count(path) > 0 || path == strurl;
    });
}

// The title changes in portrait only, since the landscape button carries no words.
void PlayViewController::setRecordButtonIdle(bool idle)
{
    setImageNamed(btnStartRecord_, QLatin1String(idle ? "btn_recording.png" : "btn_recording_click.png"));
    if (!isLandscape())
        btnStartRecord_->setTitle(L(idle ? "btnRecord" : "btnRecording"));
}

// The record button isn't in the list, since it has to stay usable to stop the recording. The talk
// control is made deaf to the mouse, not disabled.
void PlayViewController::SetbtnEnable(bool enable)
{
    talk_->view()->setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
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
        const bool started = LiveRecording::start(
            path,
            [this](const std::string &writingPath, RecordingFinished done) {
                return mediaPlayer_->StartRecord(writingPath, std::move(done));
            },
            this, [this](const QString &p, bool complete) { recordingFinished(p, complete); });
        // Nothing has been changed yet, so a failed start leaves the buttons and strurl as they
        // were.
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

// savedKey is read again only when the file is finished, so pass a string that lives that long,
// such as a literal. The note goes in before StopRecord, because a report that found none would be
// taken for a recording that ended by itself.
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
    // Read before the erase, which makes the iterator invalid.
    const char *savedKey = pending->second;
    pendingAlbumSaves_.erase(pending);
    // The hand-over may outlast the screen, so both callbacks check that it still exists.
    QPointer<PlayViewController> self(this);
    LiveRecording::handToAlbum(
        this, path, complete, savedKey,
        [self](const char *key) {
            if (self)
                self->showToast(key);
        },
        [self] {
            if (self)
                self->btnStartRecord_->setEnabled(true);
        });
}

void PlayViewController::deleteTempVideoWithPath(const QString &path)
{
    if (!QFile::exists(path))
        return;
    const bool removed = QFile::remove(path);
    platform::log::info("record", removed ? "temporary video deleted" : "temporary video not deleted");
}
