// The live player view's lifecycle: set-up, start and stop with the three
// generations, the workers of a live start, the sound switch, the restart
// after a lost link, background and foreground, teardown. Main thread.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/AudioDecodeWorker.h"
#include "WQSDK/player/ForegroundObserver.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PCMFeeder.h"
#include "WQSDK/player/PicturePacingWorker.h"
#include "WQSDK/player/PlayerLinkState.h"
#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/VideoDecodeWorker.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "WQSDK/player/YUVRenderer.h"
#include "WQSDK/settings/PTZXController.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"
#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"

#include <QFile>
#include <QResizeEvent>

#include <thread>

using platform::Dispatch;

MediaPlayerCore::MediaPlayerCore()
    : pRecordingImageManager(InitQueueManager(30)), pQueueManager(InitQueueManager(40)),
      pImageManager(InitImageQueue(20)), pAudioQueueManager(InitAudioQueue(50)),
      pAudioPCMQueueManager(InitAudioQueue(50))
{
}

MediaPlayerCore::~MediaPlayerCore() = default;

void MediaPlayerCore::resetQueues(const std::function<bool()> &stillCurrent)
{
    const auto current = [&stillCurrent] { return !stillCurrent || stillCurrent(); };
    {
        std::lock_guard<QueueCondition> lock(_arrayCondition);
        if (current()) {
            ResetQueueManager(pQueueManager.get());
            TrimFrameQueue(pQueueManager.get());
        }
    }
    _arrayCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_arrayYUVCondition);
        if (current())
            ResetImageQueue(pImageManager.get());
    }
    _arrayYUVCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_audioArrayCondition);
        if (current())
            ResetAudioQueueManager(pAudioQueueManager.get());
    }
    _audioArrayCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_audioPCMArrayCondition);
        if (current())
            ResetAudioQueueManager(pAudioPCMQueueManager.get());
    }
    _audioPCMArrayCondition.broadcast();
}

void MediaPlayerCore::suspendWorkers()
{
    stream->m_nDataGettingID.fetch_add(1);
    m_nPlayAudioID.fetch_add(1);
    video->m_nPlayVideoID.fetch_add(1);
    resetQueues();
}

std::pair<int32_t, int32_t> MediaPlayerCore::renewGenerations()
{
    resetQueues();
    const int32_t streamGen = stream->m_nDataGettingID.fetch_add(1) + 1;
    m_nPlayAudioID.fetch_add(1);
    const int32_t videoGen = video->m_nPlayVideoID.fetch_add(1) + 1;
    control->raiseSoundChange();
    return {streamGen, videoGen};
}

void MediaPlayerCore::wakeWorkers()
{
    _arrayCondition.broadcast();
    _arrayYUVCondition.broadcast();
    _audioArrayCondition.broadcast();
    _audioPCMArrayCondition.broadcast();
}

// The pacing worker's view of the player: forwards on the main thread to the
// widget while it exists. Held by the widget; the workers hold it weakly.
class WQMediaPlayer::Sink : public PictureSink {
public:
    explicit Sink(WQMediaPlayer *view) : view_(view) {}
    void renderPicture(PicturePtr picture) override
    {
        if (view_)
            view_->renderer_->renderPicture(std::move(picture));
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
    // Hiding also hides the play face: a picture hides only what shows.
    bool isActivityShown() const override { return view_ && view_->isActiviewVisible(); }
    void nudgeViewSize() override
    {
        if (view_)
            view_->nudgeViewSize();
    }

private:
    QPointer<WQMediaPlayer> view_;
};

namespace {

// How far a live stream's decoding gives way (nice steps): at 5 the main
// thread outweighs four decoders (1024 against 335 each); at two, four views
// still lost pictures to a key frame on every stream at once; at ten, four
// decoders beside two busy programs on the same two cores fell a third
// behind the streams.
constexpr int kDecodeNiceSteps = 5;

void runCounted(const std::shared_ptr<MediaPlayerCore> &core, std::function<void()> body)
{
    MediaPlayerCore::runWorker(core, Dispatch::Priority::High, std::move(body));
}

} // namespace

VideoQueues MediaPlayerCore::videoQueues()
{
    return {pQueueManager.get(), &_arrayCondition, pImageManager.get(), &_arrayYUVCondition};
}

void MediaPlayerCore::runWorker(const std::shared_ptr<MediaPlayerCore> &core, Dispatch::Priority priority,
                                std::function<void()> body)
{
    core->workersRunning.fetch_add(1);
    Dispatch::globalAsync(priority, [core, body = std::move(body)] {
        body();
        core->workersRunning.fetch_sub(1);
    });
}

void MediaPlayerCore::startAudioDecoder(const std::shared_ptr<MediaPlayerCore> &core, int32_t videoGeneration,
                                        Dispatch::Priority priority)
{
    AudioDecodeWorker::Params audio;
    audio.queues = {core->pAudioQueueManager.get(), &core->_audioArrayCondition, core->pAudioPCMQueueManager.get(),
                    &core->_audioPCMArrayCondition};
    audio.playing = std::shared_ptr<const std::atomic<bool>>(core->stream, &core->stream->m_isPlaying);
    audio.generation = std::shared_ptr<const std::atomic<int32_t>>(core->video, &core->video->m_nPlayVideoID);
    audio.startGeneration = videoGeneration;
    audio.wholeAdpcmBlocks = core->wholeAdpcmBlocks;
    audio.keepAlive = core;
    auto audioDecoder = std::make_shared<AudioDecodeWorker>(std::move(audio));
    runWorker(core, priority, [audioDecoder] {
        platform::nameThisThread("wq-audio-decode");
        audioDecoder->run();
    });
}

WQMediaPlayer::WQMediaPlayer(QWidget *parent)
    : QWidget(parent), core_(std::make_shared<MediaPlayerCore>()), sink_(std::make_shared<Sink>(this))
{
    core_->view = this;
    core_->recorder = std::make_unique<StreamRecorder>(StreamRecorder::Setup{
        core_->pRecordingImageManager.get(), &core_->_arrayCondition, core_, RecordingTimings{}});
    renderer_ = new YUVRenderer(this);
    renderer_->setGeometry(rect());
    overlay_ = new PlayerOverlay(this, [this] { return isPlaying(); }, [this] { onStopClick(); }, operationQueue_);
    m_nTickCount = overlay_->tickCounter();
    soundPlayer_ = GlobleVar::getSoundPlayer();
    aqRecorder_ = std::make_unique<WQMicRecorder>();
    aqRecorder_->setUser(core_->talk);
    foreground_ = ForegroundObserver(this, [this] { onApplicationWillResignActive(); },
                                     [this] { onApplicationDidBecomeActive(); });
}

WQMediaPlayer::~WQMediaPlayer()
{
    foreground_.remove();
    // Every worker ends at its next turn; what they use stays alive through
    // the core they hold, so nothing here waits for them.
    core_->stream->m_nDataGettingID.fetch_add(1);
    core_->video->m_nPlayVideoID.fetch_add(1);
    core_->m_nPlayAudioID.fetch_add(1);
    core_->stream->m_isPlaying = false;
    core_->recorder->StopRecord(); // its worker finishes the file and ends
    core_->wakeWorkers();
    overlay_->endFlash();
    core_->view = nullptr;
    if (soundPlayer_)
        soundPlayer_->stopSound();
    platform::log::info("player", "- - - - - - - - media player dealloc - - - - - - - -");
}

void WQMediaPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    renderer_->setGeometry(rect());
    overlay_->hostResized();
}

void WQMediaPlayer::nudgeViewSize()
{
    // A layout pass of the renderer without a change of size (widget sizes
    // are whole pixels, so the view cannot grow by half a point to force
    // one): the zoom that clearView reset at the start takes effect now
    // that the stream's first picture has arrived. That picture was handed
    // on just before and may still wait for its paint: it stays on the
    // drawable, or it would never be seen.
    renderer_->layoutKeepingPicture();
}

bool WQMediaPlayer::StartPlay(int32_t channel, int32_t streamType, bool audio,
                              const std::shared_ptr<LoginHandle> &login)
{
    std::lock_guard<std::mutex> lock(playMutex_);
    const int32_t streamGen = core_->stream->m_nDataGettingID.fetch_add(1) + 1;
    const int32_t videoGen = core_->video->m_nPlayVideoID.fetch_add(1) + 1;
    core_->wakeWorkers();
    core_->video->shouldResizeView = true;
    hideCtrlPanel();
    renderer_->clearView();
    showPlayFace();
    showAcitvityView();
    core_->m_isAudioEnable = audio;
    core_->control->setAudioEnable(audio);
    core_->control->raiseSoundChange();
    isPlayFile = isPlayCloudFile = false;
    core_->video->isRenderFresh = false;
    if (channel < 0 || channel > 255 || !login)
        return false;
    login_ = *login;
    privileges_ = {login->bCTRL_PRI, login->bPLAYBACK_PRI, login->bRECEIVE_PRI,
                   login->bSpeak_PRI, login->bAudio_PRI, login->bPTZ_PRI};
    m_nPlayingChn = channel;
    m_StreamType = streamType;
    core_->video->m_isPauseRender = false;
    core_->stream->m_isPlaying = true;
    m_nTickCount->store(0);
    renderer_->EnableRender(true);
    core_->resetQueues();
    core_->talk->clearQueue(); // speech captured for an earlier link is not for this one
    startStreamWorkers(streamGen);
    startVideoWorkers(videoGen);
    if (core_->m_isAudioEnable)
        startAudio();
    return true;
}

void WQMediaPlayer::startStreamWorkers(int32_t generation)
{
    MediaPlayerCore::startLiveWorkers(
        core_, {login_, m_nPlayingChn, m_StreamType, privileges_.speak || privileges_.ptz}, generation);
}

std::weak_ptr<PictureSink> WQMediaPlayer::pictureSink() const
{
    return sink_;
}

void WQMediaPlayer::startVideoWorkers(int32_t generation)
{
    MediaPlayerCore::startVideoWorkers(core_, generation, sink_);
}

void MediaPlayerCore::startLiveWorkers(const std::shared_ptr<MediaPlayerCore> &core, const LiveStart &start,
                                       int32_t generation)
{
    LiveStreamReceiver::Params p;
    p.login = start.login;
    p.channel = start.channel;
    p.streamType = start.streamType;
    p.queues = {core->pQueueManager.get(), core->pRecordingImageManager.get(), &core->_arrayCondition,
                core->pAudioQueueManager.get(), &core->_audioArrayCondition};
    p.generation = core->stream;
    p.startGeneration = generation;
    // The receiver keeps the core, and so the recorder, alive.
    p.isRecording = [recorder = core->recorder.get()] { return recorder && recorder->IsRecording(); };
    p.timings = core->streamTimings;
    p.frameTimeAhead = core->frameTimeAhead;
    p.keepAlive = core;
    auto receiver = std::make_shared<LiveStreamReceiver>(std::move(p));
    core->liveReceiver = receiver;
    if (start.login.isMRMode) {
        RelayStreamLink relay(core->relayTimings, [c = core.get()] { return c->m_isAudioEnable.load(); });
        relay.setLinkStateObserver(linkStateToView(core, [stream = core->stream, generation] {
            return stream->m_nDataGettingID.load() == generation;
        }));
        receiver->setRelayLink(relay.link());
    }
    runCounted(core, [receiver] {
        platform::nameThisThread("wq-live-recv");
        receiver->run();
    });
    if (start.talkBack) {
        TalkBackWorker::Params talk;
        talk.login = start.login;
        talk.channel = start.channel;
        talk.streamType = start.streamType;
        talk.generation = core->stream;
        talk.startGeneration = generation;
        talk.session = core->talk;
        talk.timings = core->talkTimings;
        talk.keepAlive = core;
        auto talker = std::make_shared<TalkBackWorker>(std::move(talk));
        runCounted(core, [talker] {
            platform::nameThisThread("wq-talk-back");
            talker->run();
        });
    }
    runCounted(core, [core, receiver] {
        platform::nameThisThread("wq-stream-ctrl");
        core->control->CtrlThreadFunc(receiver);
    });
}

void MediaPlayerCore::startVideoWorkers(const std::shared_ptr<MediaPlayerCore> &core, int32_t generation,
                                        std::weak_ptr<PictureSink> sink)
{
    PicturePacingWorker::Params pacing;
    pacing.pictures = core->pImageManager.get();
    pacing.picturesLock = &core->_arrayYUVCondition;
    pacing.generation = core->video;
    pacing.startGeneration = generation;
    pacing.sink = std::move(sink);
    pacing.handOff = core->pictureHandOff;
    pacing.fallbackRate = core->pacingFallbackRate;
    pacing.keepAlive = core;
    auto pacer = std::make_shared<PicturePacingWorker>(std::move(pacing));
    runCounted(core, [pacer] {
        platform::nameThisThread("wq-live-pacing");
        pacer->run();
    });

    VideoDecodeWorker::Params decode;
    decode.queues = core->videoQueues();
    decode.decoder = core->decoder;
    decode.generation = core->video;
    decode.startGeneration = generation;
    decode.keepAlive = core;
    auto decoder = std::make_shared<VideoDecodeWorker>(std::move(decode));
    runCounted(core, [decoder] {
        platform::nameThisThread("wq-live-decode");
        // Decoding runs ahead into the picture queue; where the cores are
        // short (every view's key frame at once), the main thread and the
        // pacing, which must meet each picture's time, go first.
        platform::setThisThreadNice(platform::thisThreadNice() + kDecodeNiceSteps);
        decoder->run();
    });

    startAudioDecoder(core, generation, Dispatch::Priority::High);
}

bool WQMediaPlayer::StopPlay()
{
    std::lock_guard<std::mutex> lock(playMutex_);
    core_->stream->m_nDataGettingID.fetch_add(1);
    core_->m_nPlayAudioID.fetch_add(1);
    core_->video->m_nPlayVideoID.fetch_add(1);
    // Cleared after the generations move on: a worker that sets it again
    // looks at its generation once more and takes it back (see the pacers).
    core_->video->m_isScreenShotEnable = false;
    core_->video->m_isPauseRender = false;
    core_->wakeWorkers();
    {
        // Nothing of the stopped stream is decoded any more: the memory of
        // the frames it left queued goes back now, not at the next start.
        std::lock_guard<QueueCondition> held(core_->_arrayCondition);
        ResetQueueManager(core_->pQueueManager.get());
        TrimFrameQueue(core_->pQueueManager.get());
    }
    {
        // Nor drawn: the same for the pictures.
        std::lock_guard<QueueCondition> held(core_->_arrayYUVCondition);
        ResetImageQueue(core_->pImageManager.get());
        TrimImageQueue(core_->pImageManager.get());
    }
    if (core_->stream->m_isPlaying) {
        if (core_->recorder->IsRecording())
            core_->recorder->StopRecord();
        m_nTickCount->store(0);
        core_->stream->m_isPlaying = false;
        if (soundPlayer_)
            soundPlayer_->stopSound();
        // Lets the workers see the change before the view is cleared.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hideCtrlPanel();
        hideAcitvityView();
    }
    core_->talk->clearQueue();
    core_->video->isRenderFresh = false;
    showPlayFace();
    renderer_->EnableRender(false);
    renderer_->clearView();
    return true;
}

bool WQMediaPlayer::StartRecord(const std::string &path, RecordingFinished onFinished)
{
    return core_->recorder->StartRecord(path, std::move(onFinished));
}

bool WQMediaPlayer::StopRecord()
{
    return core_->recorder->StopRecord();
}

bool WQMediaPlayer::IsRecording() const
{
    return core_->recorder->IsRecording();
}

bool WQMediaPlayer::videoDidFinishSaving(const std::string &path, bool saved)
{
    platform::log::info("record", "delete " + path);
    if (path.empty())
        return false;
    if (!saved) {
        platform::log::warning("record", "the album did not take the recording; the file stays");
        return false;
    }
    if (!QFile::exists(QString::fromStdString(path))) {
        platform::log::info("record", "no  have");
        return false;
    }
    platform::log::info("record", " have");
    const bool removed = QFile::remove(QString::fromStdString(path));
    platform::log::info("record", removed ? "dele success" : "dele fail");
    return removed;
}

void WQMediaPlayer::SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step)
{
    core_->control->SetPTZActionLeft(left, right, up, down, step);
}

void WQMediaPlayer::callPTZXLocationID(int32_t preset, const LoginHandle *)
{
    core_->control->callPTZXLocationID(preset);
}

int32_t WQMediaPlayer::setPTZXLocationID(int32_t preset, const std::shared_ptr<const LoginHandle> &handle)
{
    return PTZXController::setPTZXPoint(handle, preset, PTZXController::kActionStore);
}

void WQMediaPlayer::SetImageOrientation(int32_t value)
{
    core_->control->SetImageOrientation(value);
}

bool WQMediaPlayer::focusIn(int32_t step)
{
    return core_->control->focusIn(step, core_->stream->m_isPlaying.load());
}

bool WQMediaPlayer::focusOut(int32_t step)
{
    return core_->control->focusOut(step, core_->stream->m_isPlaying.load());
}

void WQMediaPlayer::SetPriValueCTRL(bool ctrl, bool playback, bool receive, bool speak, bool audio, bool ptz)
{
    privileges_ = {ctrl, playback, receive, speak, audio, ptz};
}

void MediaPlayerCore::setSoundWanted(bool on)
{
    m_isAudioEnable = on;
    control->setAudioEnable(on);
}

void WQMediaPlayer::SetAudioParam(bool on)
{
    core_->setSoundWanted(on);
    if (on)
        startAudio();
    else
        closeAudio();
}

void WQMediaPlayer::enableAudio(bool on)
{
    core_->m_isAudioEnable = on;
    if (!soundPlayer_)
        return;
    if (on)
        soundPlayer_->playSound();
    else
        soundPlayer_->stopSound();
}

void WQMediaPlayer::startAudio()
{
    MediaPlayerCore::startPcmFeed(core_, soundPlayer_,
                                  [this](platform::Block feed) { operationQueue_.addOperation(std::move(feed)); });
}

void MediaPlayerCore::startPcmFeed(const std::shared_ptr<MediaPlayerCore> &core,
                                   const std::shared_ptr<PCMDataPlayer> &soundPlayer,
                                   const std::function<void(platform::Block)> &schedule)
{
    if (!core->stream->m_isPlaying || !core->m_isAudioEnable)
        return;
    const int32_t gen = core->m_nPlayAudioID.fetch_add(1) + 1;
    if (soundPlayer)
        soundPlayer->playSound();
    PcmFeedParams feed;
    feed.pcm = core->pAudioPCMQueueManager.get();
    feed.pcmLock = &core->_audioPCMArrayCondition;
    feed.playing = std::shared_ptr<const std::atomic<bool>>(core->stream, &core->stream->m_isPlaying);
    feed.generation = std::shared_ptr<const std::atomic<int32_t>>(core, &core->m_nPlayAudioID);
    feed.startGeneration = gen;
    feed.soundPlayer = soundPlayer;
    feed.keepAlive = core;
    schedule([feed] { playAudio(feed); });
}

void WQMediaPlayer::closeAudio()
{
    core_->m_nPlayAudioID.fetch_add(1);
    if (soundPlayer_)
        soundPlayer_->stopSound();
}

void WQMediaPlayer::restartImageGetter()
{
    if (!core_->stream->m_isPlaying)
        return;
    const int32_t gen = core_->stream->m_nDataGettingID.fetch_add(1) + 1;
    core_->control->raiseSoundChange();
    startStreamWorkers(gen);
}

void WQMediaPlayer::onApplicationWillResignActive()
{
    if (core_->stream->m_isPlaying) {
        m_nTickCount->store(0);
        core_->suspendWorkers();
        if (soundPlayer_)
            soundPlayer_->stopSound();
    }
    renderer_->setRenderEnable(false);
}

void WQMediaPlayer::onApplicationDidBecomeActive()
{
    renderer_->setRenderEnable(renderer_->isGLESSetup());
    if (!core_->stream->m_isPlaying)
        return;
    m_nTickCount->store(0);
    const auto [streamGen, videoGen] = core_->renewGenerations();
    if (isPlayFile || isPlayCloudFile) {
        // A recording restarts its own link and workers under the new generations.
        startFileWorkers(streamGen, videoGen);
        return;
    }
    startStreamWorkers(streamGen);
    showAcitvityView();
    startVideoWorkers(videoGen);
    if (core_->m_isAudioEnable)
        startAudio();
}

void WQMediaPlayer::startSpeak()
{
    // The feeding operation ends too: stopping the output alone would let
    // its next block start the loudspeaker again, and the microphone would
    // carry the camera's own sound back to it.
    core_->m_nPlayAudioID.fetch_add(1);
    core_->talk->startSpeak(aqRecorder_.get(), soundPlayer_.get());
}

void WQMediaPlayer::stopSpeak()
{
    core_->talk->stopSpeak(aqRecorder_.get(), soundPlayer_.get());
    startAudio(); // feeds received sound again while playing with sound on
}

bool WQMediaPlayer::isSpeaking() const
{
    return aqRecorder_ && aqRecorder_->IsRunning();
}

void WQMediaPlayer::setPlayFace()
{
    renderer_->resetRenderData();
    renderer_->updateRender();
}

QImage WQMediaPlayer::screenShot()
{
    return core_->currentPicture();
}

QImage MediaPlayerCore::currentPicture()
{
    if (!stream->m_isPlaying)
        return {};
    std::lock_guard<QueueCondition> lock(decoder->lock);
    if (!decoder->videoDecoder)
        return {};
    return decoder->videoDecoder->getCurrentImage();
}

bool WQMediaPlayer::saveScreenShot(std::function<void(bool, const QString &)> done)
{
    const QImage image = screenShot();
    if (image.isNull())
        return false;
    platform::PhotoAlbum::saveImage(image, std::move(done));
    return true;
}

bool WQMediaPlayer::isActiviewVisible() const
{
    return overlay_->isActiviewVisible();
}

QPushButton *WQMediaPlayer::stopButton() const
{
    return overlay_->stopButton();
}

PlayerActivityView *WQMediaPlayer::activityView() const
{
    return overlay_->activityView();
}

QLabel *WQMediaPlayer::toast() const
{
    return overlay_->toast();
}

void WQMediaPlayer::setPanelTick(std::chrono::milliseconds tick)
{
    overlay_->setPanelTick(tick);
}

void WQMediaPlayer::setPanelSleep(PanelSleep sleep)
{
    overlay_->setPanelSleep(std::move(sleep));
}
