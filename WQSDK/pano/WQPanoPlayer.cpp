// The panorama player; see WQPanoPlayer.h.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "WQSDK/player/YUVConvert.h"
#include "platform/Log.h"

#include <QLabel>

#include <thread>
#include <vector>

using platform::Dispatch;

namespace {
// Plays a stream in a fisheye view, leaving the work to workers that share a MediaPlayerCore.
// StartPlay stores the stream's settings, renews the generation numbers and starts the workers;
// pictures come back through Sink, which sends the fisheye circle and then the planes to the view.
// StopPlay ends playing, while going to the background or an audio interruption only suspends the
// workers and leaves m_isPlaying set, which is how the return knows to start them again. Core and
// sink are shared objects apart from the widget, so a worker may outlast it.
constexpr const char *kLogArea = "pano";
} // namespace

// The pacing worker's view of the player: each picture goes to the fisheye
// view, with the fisheye parameters first when they changed. Main thread.
class WQPanoPlayer::Sink : public PictureSink {
public:
    explicit Sink(WQPanoPlayer *view) : view_(view) {}
    void renderPicture(PicturePtr picture) override
    {
        // The sink can outlive the player, in which case view_ has become null.
        if (!view_ || !picture)
            return;
        view_->sendFisheyeCircle(picture->W, picture->H);
        // The camera's own time of the picture, when it sent one.
        if (picture->frameTime > 0 && view_->lblTimeOSD) {
            // A picture without a positive time leaves the label as it was.
            view_->lblTimeOSD->setText(recordedTimeText(picture->frameTime));
            view_->lblTimeOSD->show();
        }
        // The renderer copies the planes (packed; a lent picture is packed
        // here first); the buffer goes back to its pool.
        view_->SetImageYUV(picture->packed(packed_), size_t(picture->size), picture->W, picture->H);
    }
    void showAcitvityView() override
    {
        if (view_)
            view_->showAcitvityView();
    }
    void hideAcitvityView() override
    {
        if (view_)
            view_->hideAcitvityView();
    }
    void nudgeViewSize() override {} // the renderer follows the view's size by itself

private:
    QPointer<WQPanoPlayer> view_;
    std::vector<uint8_t> packed_; // a lent picture packed
};

// Weak, so a holder does not by itself keep the sink alive after the player has gone.
std::weak_ptr<PictureSink> WQPanoPlayer::pictureSink() const
{
    return sink_;
}

WQPanoPlayer::WQPanoPlayer(QWidget *parent)
    : ZqFisheyePanoView(parent), core_(std::make_shared<MediaPlayerCore>()), sink_(std::make_shared<Sink>(this))
{
    // Made before the microphone recorder, which is given this same session as its user.
    core_->talk = std::make_shared<TalkBackSession>(TalkAudioUser::PanoPlayer);
    core_->recorder = std::make_unique<StreamRecorder>(StreamRecorder::Setup{
        core_->pRecordingImageManager.get(), &core_->_arrayCondition, core_, RecordingTimings{}});
    overlay_ = new PlayerOverlay(this, [this] { return isPlaying(); }, [this] { onStopClick(); }, operationQueue_);
    soundPlayer_ = GlobleVar::getSoundPlayer();
    aqRecorder_ = std::make_unique<WQMicRecorder>();
    aqRecorder_->setUser(core_->talk);
    aqRecorder_->setnUserType(TalkAudioUser::PanoPlayer);
    applyLiveParameters();

    auto &center = platform::NotificationCenter::defaultCenter();
    // Guarded rather than a bare this, since the block queued for the main thread may run after
    // the player has gone.
    QPointer<WQPanoPlayer> self(this);
    interruptionToken_ = center.addObserver(platform::audio::kInterruptionNotification,
                                            [self](const platform::Notification &n) {
        // The pointer form gives null, not an exception, when the notification carries another
        // type.
        const auto *i = std::any_cast<platform::audio::AudioInterruption>(&n.object);
        if (!i)
            return;
        // The interruption is copied because the notification is only borrowed for this call.
        Dispatch::mainAsync([self, interruption = *i] {
            if (self)
                self->handleInterruption(interruption);
        });
    });
    foreground_ = ForegroundObserver(this, [this] { onApplicationWillResignActive(); },
                                     [this] { onApplicationDidBecomeActive(); });
}

WQPanoPlayer::~WQPanoPlayer()
{
    // Observers go first so that a notification does not start work on a player being torn down.
    interruptionToken_.remove();
    foreground_.remove();
    // The workers end at their next turn and keep what they use alive
    // through the core; a recording's worker finishes its file.
    core_->stream->m_isPlaying = false;
    core_->suspendWorkers();
    core_->recorder->StopRecord();
    // Woken last, so that waiting workers find the stop requests already made.
    core_->wakeWorkers();
    overlay_->endFlash();
    if (soundPlayer_)
        soundPlayer_->stopSound();
}

void WQPanoPlayer::resizeEvent(QResizeEvent *event)
{
    ZqFisheyePanoView::resizeEvent(event);
    overlay_->hostResized();
}

void WQPanoPlayer::setCamType(int32_t camType)
{
    // Type 1 gives mode 1 and type 2 gives mode 0; other values keep the earlier mode but still
    // mark it changed.
    if (camType == 1)
        nPanoType_ = 1;
    else if (camType == 2)
        nPanoType_ = 0;
    isPanoModeChange_ = true;
}

void WQPanoPlayer::setPanoCircle(int32_t x, int32_t y, int32_t radius)
{
    nPanoX_ = x;
    nPanoY_ = y;
    nPanoRad_ = radius;
    // Only stored and marked here; the view gets the circle when the sink handles a picture.
    isPanoModeChange_ = true;
}

bool WQPanoPlayer::StartPlay(int32_t channel, int32_t streamType, bool audio,
                             const std::shared_ptr<LoginHandle> &login)
{
    core_->wakeWorkers();
    hideCtrlPanel();
    // A refused call has still woken the workers and hidden the panel, but has changed none of the
    // stream's settings.
    if (channel < 0 || channel > 255 || !login)
        return false;
    login_ = *login;
    setPanoCircle(login->nPanoX, login->nPanoY, login->nPanoRad);
    setCamType(login->nCamType);
    reverseToSetR_ = false; // a mirror asked before the start is not this stream's
    talkBack_ = login->bSpeak_PRI || login->bPTZ_PRI;
    m_nPlayingChn = channel;
    m_StreamType = streamType;
    // Makes a later return from the background restart live workers instead of file workers.
    isPlayFile_ = isPlayCloudFile_ = false;
    core_->m_isAudioEnable = audio;
    core_->control->setAudioEnable(audio);
    // Set before the workers start, since a cleared flag is what tells them to end.
    core_->stream->m_isPlaying = true;
    overlay_->tickCounter()->store(0);
    SetActive(true);
    // Fresh numbers set this start's workers apart from those of an earlier one that may still be
    // ending.
    const auto [streamGen, videoGen] = core_->renewGenerations();
    core_->talk->clearQueue(); // speech captured for an earlier link is not for this one
    startLiveWorkers(streamGen, videoGen);
    return true;
}

bool WQPanoPlayer::StopPlay()
{
    // Taken before anything is stopped. When nothing was playing, the recording, sound and overlay
    // steps are skipped, but the circle and the speech queue are still cleared and the result is
    // still true.
    const bool wasPlaying = core_->stream->m_isPlaying.load();
    // isFisheyeCircleGiven treats zeros as no circle, so this stream's circle is not carried over
    // to the next.
    setPanoCircle(0, 0, 0);
    // A recording ends before the workers are told to.
    if (wasPlaying && core_->recorder->IsRecording())
        core_->recorder->StopRecord();
    core_->suspendWorkers();
    core_->wakeWorkers();
    if (wasPlaying) {
        overlay_->tickCounter()->store(0);
        // Must come before the wait below, which holds up the calling thread for 100 ms.
        core_->stream->m_isPlaying = false;
        if (soundPlayer_)
            soundPlayer_->stopSound();
        // Lets the workers see the change before the view is cleared.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hideCtrlPanel();
        hideAcitvityView();
    }
    core_->talk->clearQueue();
    SetActive(false);
    return true;
}

void WQPanoPlayer::startLiveWorkers(int32_t streamGeneration, int32_t videoGeneration)
{
    MediaPlayerCore::startLiveWorkers(core_, {login_, m_nPlayingChn, m_StreamType, talkBack_}, streamGeneration);
    showAcitvityView();
    MediaPlayerCore::startVideoWorkers(core_, videoGeneration, sink_);
    if (core_->m_isAudioEnable) {
        if (soundPlayer_)
            soundPlayer_->reset();
        startAudio();
    }
}

void WQPanoPlayer::startAudio()
{
    // The feeder runs as a block of its own on the high-priority queue.
    MediaPlayerCore::startPcmFeed(core_, soundPlayer_, [core = core_](platform::Block feed) {
        // Captures the core, not this, so the feed can finish after the player has gone.
        MediaPlayerCore::runWorker(core, Dispatch::Priority::High, std::move(feed));
    });
}

void WQPanoPlayer::onApplicationWillResignActive()
{
    // Comes before the test, so an idle player's view is deactivated too; StartPlay activates it
    // again.
    SetActive(false);
    if (!core_->stream->m_isPlaying)
        return;
    overlay_->tickCounter()->store(0);
    // m_isPlaying stays true, marking that onApplicationDidBecomeActive is to start workers again.
    core_->suspendWorkers();
    core_->talk->clearQueue();
    if (soundPlayer_)
        soundPlayer_->stopSound();
}

void WQPanoPlayer::onApplicationDidBecomeActive()
{
    if (!core_->stream->m_isPlaying)
        return;
    SetActive(true);
    overlay_->tickCounter()->store(0);
    const auto [streamGen, videoGen] = core_->renewGenerations();
    core_->talk->clearQueue();
    if (isPlayFile_ || isPlayCloudFile_)
        startFileWorkers(streamGen, videoGen); // the position is kept: the recording goes on
    else
        startLiveWorkers(streamGen, videoGen);
}

void WQPanoPlayer::handleInterruption(const platform::audio::AudioInterruption &interruption)
{
    using platform::audio::AudioInterruption;
    using platform::audio::AudioSession;
    if (interruption.type == AudioInterruption::Began) {
        platform::log::debug(kLogArea, "电话中断");
        onApplicationWillResignActive();
        return;
    }
    // An interruption that ends without the resume hint leaves play suspended until the
    // application next becomes active.
    if (interruption.options != AudioInterruption::ShouldResume)
        return;
    platform::log::debug(kLogArea, "中断结束");
    // The session is set up before the workers restart, since live ones may bring the sound back
    // at once.
    AudioSession::shared().setCategory(AudioSession::Playback,
                                       AudioSession::MixWithOthers | AudioSession::DuckOthers);
    AudioSession::shared().setActive(true);
    onApplicationDidBecomeActive();
}

bool WQPanoPlayer::YUV420_To_BGR24(const uint8_t *Y, const uint8_t *U, const uint8_t *V, uint8_t *bgr,
                                   int32_t width, int32_t height)
{
    return yuv::YUV420_To_BGR24(Y, U, V, bgr, width, height);
}

bool WQPanoPlayer::ScreenShotAndSaveToPath(const QString &)
{
    // The pictures go straight into the renderer; there is no kept picture
    // to save. The live player's saveScreenShot is the one that works.
    return false;
}

QImage WQPanoPlayer::GetRBGImage() const
{
    // Always a null image, because no picture is kept here; callers should test isNull before
    // using it.
    return {};
}

bool WQPanoPlayer::StartRecord(const std::string &path, RecordingFinished onFinished)
{
    return core_->recorder->StartRecord(path, std::move(onFinished));
}

bool WQPanoPlayer::StopRecord()
{
    return core_->recorder->StopRecord();
}

bool WQPanoPlayer::IsRecording() const
{
    return core_->recorder->IsRecording();
}

bool WQPanoPlayer::videoDidFinishSaving(const std::string &path, bool saved)
{
    return WQMediaPlayer::videoDidFinishSaving(path, saved);
}

bool WQPanoPlayer::isPlaying() const
{
    return core_->stream->m_isPlaying.load();
}

bool WQPanoPlayer::isAudioEnable() const
{
    return core_->m_isAudioEnable.load();
}

// A snapshot of a counter that each start renews, so it may be out of date by the time it is
// compared.
int32_t WQPanoPlayer::streamGeneration() const
{
    return core_->stream->m_nDataGettingID.load();
}

int32_t WQPanoPlayer::videoGeneration() const
{
    return core_->video->m_nPlayVideoID.load();
}

int32_t WQPanoPlayer::soundGeneration() const
{
    return core_->m_nPlayAudioID.load();
}

int32_t WQPanoPlayer::recordingGeneration() const
{
    return core_->recorder->generation()->nRecordingID.load();
}

// --- overlay ------------------------------------------------------------------------

void WQPanoPlayer::showAcitvityView()
{
    overlay_->showAcitvityView();
}

void WQPanoPlayer::hideAcitvityView()
{
    overlay_->hideAcitvityView();
}

void WQPanoPlayer::showCtrlPanel()
{
    overlay_->showCtrlPanel();
}

void WQPanoPlayer::hideCtrlPanel()
{
    overlay_->hideCtrlPanel();
}

void WQPanoPlayer::delayShowCtrlPanel()
{
    overlay_->delayShowCtrlPanel();
}

void WQPanoPlayer::resizeCtrlPanel()
{
    overlay_->resizeCtrlPanel();
}

void WQPanoPlayer::playViewResize()
{
    overlay_->playViewResize();
}

void WQPanoPlayer::onHide()
{
    overlay_->onHide();
}

void WQPanoPlayer::onShow()
{
    overlay_->onShow();
}

void WQPanoPlayer::onStopClick()
{
    StopPlay();
}

void WQPanoPlayer::showAlertTitel(const QString &, const QString &message)
{
    // The overlay is given only the message; the title is not used.
    overlay_->showAlertTitel(message);
}

QPushButton *WQPanoPlayer::stopButton() const
{
    return overlay_->stopButton();
}

PlayerActivityView *WQPanoPlayer::activityView() const
{
    return overlay_->activityView();
}
