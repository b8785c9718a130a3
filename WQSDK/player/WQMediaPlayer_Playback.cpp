// The player view's recording playback: start (device and cloud), stop, seek
// and re-login of a recording, and the data, decode, pacing and sound workers
// each start runs under new generations. Main thread; the workers run on
// global-queue threads and reach the view only through main-queue tasks that
// check the view and their generation first.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/player/FileDecodeWorker.h"
#include "WQSDK/player/FilePacingWorker.h"
#include "WQSDK/player/FileQueueSink.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PlayerLinkState.h"
#include "WQSDK/player/YUVRenderer.h"
#include "platform/ThreadName.h"

#include <cstring>

using platform::Dispatch;

namespace {

// Recording workers run at the default priority (live view's at high).
void runCountedFile(const std::shared_ptr<MediaPlayerCore> &core, std::function<void()> body)
{
    MediaPlayerCore::runWorker(core, Dispatch::Priority::Default, std::move(body));
}

} // namespace

std::pair<int32_t, int32_t> WQMediaPlayer::beginFileStart(bool samePlaybackRuns)
{
    // A start of the kind already playing stops it first; every start ends
    // the earlier workers through the generations and clears the view.
    if (samePlaybackRuns)
        StopPlay();
    const int32_t streamGen = core_->stream->m_nDataGettingID.fetch_add(1) + 1;
    const int32_t videoGen = core_->video->m_nPlayVideoID.fetch_add(1) + 1;
    core_->wakeWorkers();
    core_->video->shouldResizeView = true;
    renderer_->EnableRender(false);
    renderer_->clearView();
    return {streamGen, videoGen};
}

bool WQMediaPlayer::StartPlayBack(const LoginHandle &handle, const RecFileInfo *file)
{
    const auto [streamGen, videoGen] = beginFileStart(isPlayFile);
    if (file == nullptr)
        return true;
    isPlayFile = true;
    showPlayFace();
    login_ = handle;
    m_fileInfo = *file;
    fileTarget_ = deviceFileTarget(handle, file->nFileID, file->strFileName);
    startFileWorkers(streamGen, videoGen);
    return true;
}

bool WQMediaPlayer::StartCloudPlayBack(int32_t userID, int32_t devID, const std::string &pToken,
                                       const std::string &sToken, const std::string &ecsip, int32_t ecsport,
                                       const RecFileInfo *file)
{
    const auto [streamGen, videoGen] = beginFileStart(isPlayCloudFile);
    if (file == nullptr)
        return true;
    isPlayCloudFile = true;
    showPlayFace();
    strPrivateToken = pToken;
    m_fileInfo = *file;
    fileTarget_ = cloudFileTarget(userID, devID, sToken, ecsip, ecsport, file->nFileID, file->strFileName);
    startFileWorkers(streamGen, videoGen);
    return true;
}

void WQMediaPlayer::startFileWorkers(int32_t streamGen, int32_t videoGen)
{
    // A fresh position for every start: workers of an earlier start keep theirs.
    filePosition_ = std::make_shared<FilePlaybackPosition>();
    // Each open reads the handle anew, so a re-login reaches the next connection.
    filePosition_->recordHandle = fileTarget_.handle;
    fileTarget_.currentHandle = std::shared_ptr<const std::atomic<int64_t>>(filePosition_, &filePosition_->recordHandle);
    m_nTickCount->store(0);
    renderer_->EnableRender(true);

    auto progress = [view = QPointer<WQMediaPlayer>(this), position = filePosition_](int32_t percent) {
        if (!view || !view->playbackDelegate)
            return;
        view->playbackDelegate->onProgressChange(percent, position->timeID.load());
        if (view && percent >= 100)
            view->showPlayFace();
    };
    MediaPlayerCore::startFileWorkers(core_, {fileTarget_, filePosition_, fileTimings, streamGen, videoGen,
                                              pictureSink(), std::move(progress), {}, unreachableToDelegate(this)});
    showAcitvityView();
    if (core_->m_isAudioEnable)
        startAudio();
}

void MediaPlayerCore::startFileWorkers(const std::shared_ptr<MediaPlayerCore> &core, FileStart start)
{
    core->video->m_isPauseRender = false;
    core->stream->m_isPlaying = true;
    core->resetQueues();
    core->control->raiseSoundChange();

    const std::shared_ptr<FilePlaybackPosition> position = start.position;
    const int32_t streamGen = start.streamGeneration, videoGen = start.videoGeneration;
    std::function<void()> unreachable;
    if (start.unreachable)
        unreachable = [weak = std::weak_ptr<MediaPlayerCore>(core), told = std::move(start.unreachable), streamGen] {
            Dispatch::mainAsync([weak, told, streamGen] {
                const auto c = weak.lock();
                if (c && c->stream->m_isPlaying.load() && c->stream->m_nDataGettingID.load() == streamGen)
                    told();
            });
        };
    runCountedFile(core, [core, position, target = start.target, timings = start.timings, streamGen,
                          unreachable = std::move(unreachable)] {
        platform::nameThisThread("wq-file-recv");
        FileQueueSink sink(core->pQueueManager.get(), core->_arrayCondition, core->pAudioQueueManager.get(),
                           core->_audioArrayCondition, position);
        FilePlaybackReceiver receiver(target, position, sink, timings);
        const auto current = [core, streamGen] {
            return core->stream->m_isPlaying.load() && core->stream->m_nDataGettingID.load() == streamGen;
        };
        // A relayed connection reports 4097 to the overlay before it connects.
        receiver.setLinkStateObserver(linkStateToView(core, current));
        receiver.setUnreachableObserver(unreachable);
        receiver.run(current);
    });

    FilePacingWorker::Params pacing;
    pacing.pictures = core->pImageManager.get();
    pacing.picturesLock = &core->_arrayYUVCondition;
    pacing.generation = core->video;
    pacing.startGeneration = videoGen;
    pacing.position = position;
    pacing.keepAlive = core;
    std::weak_ptr<MediaPlayerCore> weak = core;
    pacing.progress = [weak, position, progress = std::move(start.progress), videoGen](int32_t percent,
                                                                                        int32_t seekId) {
        Dispatch::mainAsync([weak, position, progress, percent, seekId, videoGen] {
            const auto c = weak.lock();
            // A report of an earlier recording must not reach the screen
            // after a newer start or a stop, nor one of the position before
            // a seek made since: it would carry the new seek id.
            if (c && progress && c->video->m_nPlayVideoID.load() == videoGen && !position->isStale(seekId))
                progress(percent);
        });
    };
    if (start.recordedTime)
        pacing.recordedTime = [weak, show = std::move(start.recordedTime), videoGen](int64_t seconds) {
            Dispatch::mainAsync([weak, show, seconds, videoGen] {
                const auto c = weak.lock();
                if (c && c->video->m_nPlayVideoID.load() == videoGen)
                    show(seconds);
            });
        };
    const std::weak_ptr<PictureSink> sink = start.sink;
    pacing.picture = [weak, sink, videoGen](std::vector<uint8_t> picture, int32_t w, int32_t h) {
        // Through the player's bounded hand-off, as live pictures go: a newer
        // picture replaces one the main thread has not taken yet.
        const auto c = weak.lock();
        if (!c)
            return;
        PicturePtr p = c->pictureHandOff->acquire();
        if (!p || picture.size() > p->capacity())
            return;
        std::memcpy(p->data(), picture.data(), picture.size());
        p->size = int32_t(picture.size());
        p->W = w;
        p->H = h;
        p->generation = videoGen;
        if (!c->pictureHandOff->publish(std::move(p)))
            return; // the task already posted takes this newer picture
        Dispatch::mainAsync([weak, sink] {
            const auto c = weak.lock();
            PicturePtr p = c ? c->pictureHandOff->take() : nullptr;
            const auto s = sink.lock();
            if (!p || !s || c->video->m_nPlayVideoID.load() != p->generation)
                return;
            if (s->isActivityShown())
                s->hideAcitvityView();
            c->video->isRenderFresh = true;
            s->renderPicture(std::move(p));
        });
    };
    pacing.nudgeView = [sink] {
        if (const auto s = sink.lock())
            s->nudgeViewSize();
    };
    pacing.showActivity = [weak, sink, videoGen] {
        Dispatch::mainAsync([weak, sink, videoGen] {
            const auto c = weak.lock();
            const auto s = sink.lock();
            if (c && s && c->video->m_nPlayVideoID.load() == videoGen)
                s->showAcitvityView();
        });
    };
    auto pacer = std::make_shared<FilePacingWorker>(std::move(pacing));
    core->filePacer = pacer;
    runCountedFile(core, [pacer] {
        platform::nameThisThread("wq-file-pacing");
        pacer->run();
    });

    FileDecodeWorker::Params decode;
    decode.queues = core->videoQueues();
    decode.decoder = core->decoder;
    decode.generation = core->video;
    decode.startGeneration = videoGen;
    decode.position = position;
    decode.keepAlive = core;
    auto decoder = std::make_shared<FileDecodeWorker>(std::move(decode));
    runCountedFile(core, [decoder] {
        platform::nameThisThread("wq-file-decode");
        decoder->run();
    });

    startAudioDecoder(core, videoGen, Dispatch::Priority::Default);
}

bool WQMediaPlayer::StopPlayBack()
{
    if (core_->endFilePlayback()) {
        m_nTickCount->store(0);
        if (soundPlayer_)
            soundPlayer_->stopSound();
        hideCtrlPanel();
        hideAcitvityView();
    }
    showPlayFace();
    renderer_->EnableRender(false);
    renderer_->clearView();
    return true;
}

int32_t WQMediaPlayer::SetPlayIndex(int32_t percent)
{
    if (percent > 0 && percent < 100)
        showAcitvityView();
    return MediaPlayerCore::seekFile(core_, filePosition_, percent);
}

bool MediaPlayerCore::endFilePlayback()
{
    video->m_isPauseRender = false;
    const bool wasPlaying = stream->m_isPlaying;
    if (wasPlaying) {
        stream->m_nDataGettingID.fetch_add(1);
        m_nPlayAudioID.fetch_add(1);
        video->m_nPlayVideoID.fetch_add(1);
        stream->m_isPlaying = false;
        wakeWorkers();
        // The frames left queued are not decoded any more: their memory goes
        // back now, not at the next start.
        std::lock_guard<QueueCondition> held(_arrayCondition);
        ResetQueueManager(pQueueManager.get());
        TrimFrameQueue(pQueueManager.get());
    }
    // Cleared after the generations move on: a worker that sets them again
    // looks at its generation once more and takes them back (see the pacers).
    video->m_isScreenShotEnable = false;
    video->isRenderFresh = false;
    return wasPlaying;
}

int32_t MediaPlayerCore::seekFile(const std::shared_ptr<MediaPlayerCore> &core,
                                  const std::shared_ptr<FilePlaybackPosition> &position, int32_t percent)
{
    const std::optional<FilePlaybackPosition::Seek> seek = position->beginSeek(percent);
    if (!seek)
        return position->timeID.load();
    // In seek order: an earlier seek's emptying never runs after a later
    // seek was sent (it would empty the later one's frames away). Nor after
    // a stop or a new start of the player, which empty the queues
    // themselves before new frames come.
    const int32_t streamGen = core->stream->m_nDataGettingID.load();
    const int32_t videoGen = core->video->m_nPlayVideoID.load();
    core->seekQueue.addOperation([weak = std::weak_ptr<MediaPlayerCore>(core), position, seek = *seek, streamGen,
                                  videoGen] {
        const auto c = weak.lock();
        if (!c)
            return;
        if (position->seeksBegun.load() == seek.number)
            c->resetQueues([&c, &position, &seek, streamGen, videoGen] {
                return c->stream->m_nDataGettingID.load() == streamGen && c->video->m_nPlayVideoID.load() == videoGen
                    && position->seeksBegun.load() == seek.number;
            });
        position->publishSeek(seek);
    });
    return seek->id;
}

void WQMediaPlayer::ReSetPlaybackHandle(const LoginHandle &handle)
{
    // Taken by the next connection's open request; a running one is untouched.
    fileTarget_.handle = handle.lHandle;
    filePosition_->recordHandle = handle.lHandle;
}
