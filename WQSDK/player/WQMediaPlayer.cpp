// The live player view's lifecycle: set-up, start and stop with the three
// generations, the workers of a live start, the sound switch, the restart
// after a lost link, background and foreground, teardown. Main thread.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/AudioDecodeWorker.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PCMFeeder.h"
#include "WQSDK/player/PicturePacingWorker.h"
#include "WQSDK/player/PlayerLinkState.h"
#include "WQSDK/player/VideoDecodeWorker.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "WQSDK/player/YUVRenderer.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"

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

void MediaPlayerCore::resetQueues()
{
    {
        std::lock_guard<QueueCondition> lock(_arrayCondition);
        ResetQueueManager(pQueueManager.get());
    }
    _arrayCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_arrayYUVCondition);
        ResetImageQueue(pImageManager.get());
    }
    _arrayYUVCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_audioArrayCondition);
        ResetAudioQueueManager(pAudioQueueManager.get());
    }
    _audioArrayCondition.broadcast();
    {
        std::lock_guard<QueueCondition> lock(_audioPCMArrayCondition);
        ResetAudioQueueManager(pAudioPCMQueueManager.get());
    }
    _audioPCMArrayCondition.broadcast();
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
    void renderYUVData(const uint8_t *data, int32_t size, int32_t W, int32_t H) override
    {
        if (view_)
            view_->renderer_->renderYUVData(data, size, W, H);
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
    void nudgeViewSize() override
    {
        if (view_)
            view_->nudgeViewSize();
    }

private:
    QPointer<WQMediaPlayer> view_;
};

namespace {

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
    audio.keepAlive = core;
    auto audioDecoder = std::make_shared<AudioDecodeWorker>(std::move(audio));
    runWorker(core, priority, [audioDecoder] { audioDecoder->run(); });
}

WQMediaPlayer::WQMediaPlayer(QWidget *parent)
    : QWidget(parent), core_(std::make_shared<MediaPlayerCore>()), sink_(std::make_shared<Sink>(this))
{
    core_->view = this;
    renderer_ = new YUVRenderer(this);
    renderer_->setGeometry(rect());
    createOverlay();
    soundPlayer_ = GlobleVar::getSoundPlayer();
    aqRecorder_ = std::make_unique<WQMicRecorder>();
    aqRecorder_->setUser(core_->talk);
    auto &center = platform::NotificationCenter::defaultCenter();
    QPointer<WQMediaPlayer> self(this);
    resignToken_ = center.addObserver("ON_RESIGN_ACTIVE", [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationWillResignActive();
        });
    });
    becomeToken_ = center.addObserver("ON_BECOME_ACTIVE", [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationDidBecomeActive();
        });
    });
}

WQMediaPlayer::~WQMediaPlayer()
{
    resignToken_.remove();
    becomeToken_.remove();
    // Every worker ends at its next turn; what they use stays alive through
    // the core they hold, so nothing here waits for them.
    core_->stream->m_nDataGettingID.fetch_add(1);
    core_->video->m_nPlayVideoID.fetch_add(1);
    core_->m_nPlayAudioID.fetch_add(1);
    core_->stream->m_isPlaying = false;
    core_->wakeWorkers();
    m_nTimmerID->fetch_add(1);
    core_->view = nullptr;
    if (soundPlayer_)
        soundPlayer_->stopSound();
    platform::log::info("player", "- - - - - - - - media player dealloc - - - - - - - -");
}

void WQMediaPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    renderer_->setGeometry(rect());
    resizeCtrlPanel();
    if (loadingActivityView_ && isActiviewVisible_)
        showAcitvityView();
}

void WQMediaPlayer::nudgeViewSize()
{
    // A layout pass of the renderer without a change of size (widget sizes
    // are whole pixels, so the view cannot grow by half a point to force
    // one): the zoom that clearView reset at the start takes effect now
    // that the stream's first picture has arrived.
    renderer_->layoutSubviews();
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
    const std::shared_ptr<MediaPlayerCore> core = core_;
    LiveStreamReceiver::Params p;
    p.login = login_;
    p.channel = m_nPlayingChn;
    p.streamType = m_StreamType;
    p.queues = {core->pQueueManager.get(), core->pRecordingImageManager.get(), &core->_arrayCondition,
                core->pAudioQueueManager.get(), &core->_audioArrayCondition};
    p.generation = core->stream;
    p.startGeneration = generation;
    p.timings = core->streamTimings;
    p.keepAlive = core;
    auto receiver = std::make_shared<LiveStreamReceiver>(std::move(p));
    if (login_.isMRMode) {
        RelayStreamLink relay(core->relayTimings, [c = core.get()] { return c->m_isAudioEnable.load(); });
        relay.setLinkStateObserver(linkStateToView(core, [stream = core->stream, generation] {
            return stream->m_nDataGettingID.load() == generation;
        }));
        receiver->setRelayLink(relay.link());
    }
    runCounted(core, [receiver] { receiver->run(); });
    if (login_.bSpeak_PRI || login_.bPTZ_PRI) {
        TalkBackWorker::Params talk;
        talk.login = login_;
        talk.channel = m_nPlayingChn;
        talk.generation = core->stream;
        talk.startGeneration = generation;
        talk.session = core->talk;
        talk.timings = core->talkTimings;
        talk.keepAlive = core;
        auto talker = std::make_shared<TalkBackWorker>(std::move(talk));
        runCounted(core, [talker] { talker->run(); });
    }
    runCounted(core, [core, receiver] { core->control->CtrlThreadFunc(receiver); });
}

void WQMediaPlayer::startVideoWorkers(int32_t generation)
{
    const std::shared_ptr<MediaPlayerCore> core = core_;
    PicturePacingWorker::Params pacing;
    pacing.pictures = core->pImageManager.get();
    pacing.picturesLock = &core->_arrayYUVCondition;
    pacing.generation = core->video;
    pacing.startGeneration = generation;
    pacing.sink = sink_;
    pacing.keepAlive = core;
    auto pacer = std::make_shared<PicturePacingWorker>(std::move(pacing));
    runCounted(core, [pacer] { pacer->run(); });

    VideoDecodeWorker::Params decode;
    decode.queues = core->videoQueues();
    decode.decoder = core->decoder;
    decode.generation = core->video;
    decode.startGeneration = generation;
    decode.keepAlive = core;
    auto decoder = std::make_shared<VideoDecodeWorker>(std::move(decode));
    runCounted(core, [decoder] { decoder->run(); });

    MediaPlayerCore::startAudioDecoder(core, generation, Dispatch::Priority::High);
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
    if (core_->stream->m_isPlaying) {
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

void WQMediaPlayer::SetAudioParam(bool on)
{
    core_->m_isAudioEnable = on;
    core_->control->setAudioEnable(on);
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
    if (!core_->stream->m_isPlaying || !core_->m_isAudioEnable)
        return;
    const int32_t gen = core_->m_nPlayAudioID.fetch_add(1) + 1;
    if (soundPlayer_)
        soundPlayer_->playSound();
    PcmFeedParams feed;
    feed.pcm = core_->pAudioPCMQueueManager.get();
    feed.pcmLock = &core_->_audioPCMArrayCondition;
    feed.playing = std::shared_ptr<const std::atomic<bool>>(core_->stream, &core_->stream->m_isPlaying);
    feed.generation = std::shared_ptr<const std::atomic<int32_t>>(core_, &core_->m_nPlayAudioID);
    feed.startGeneration = gen;
    feed.soundPlayer = soundPlayer_;
    feed.keepAlive = core_;
    operationQueue_.addOperation([feed] { playAudio(feed); });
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
        core_->stream->m_nDataGettingID.fetch_add(1);
        core_->m_nPlayAudioID.fetch_add(1);
        core_->video->m_nPlayVideoID.fetch_add(1);
        core_->resetQueues();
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
    core_->resetQueues();
    const int32_t streamGen = core_->stream->m_nDataGettingID.fetch_add(1) + 1;
    core_->m_nPlayAudioID.fetch_add(1);
    const int32_t videoGen = core_->video->m_nPlayVideoID.fetch_add(1) + 1;
    core_->control->raiseSoundChange();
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
    if (!core_->stream->m_isPlaying)
        return {};
    std::lock_guard<QueueCondition> lock(core_->decoder->lock);
    if (!core_->decoder->videoDecoder)
        return {};
    return core_->decoder->videoDecoder->getCurrentImage();
}

bool WQMediaPlayer::saveScreenShot(std::function<void(bool, const QString &)> done)
{
    const QImage image = screenShot();
    if (image.isNull())
        return false;
    platform::PhotoAlbum::saveImage(image, std::move(done));
    return true;
}
