// The live player view: the widget the screens place and drive (start and
// stop of live view, sound switch, restart after a lost link, leaving and
// re-entering the foreground), with its renderer and overlay.
//
// Ownership: the widget is owned by its Qt parent and lives on the main
// thread. Everything the workers touch (generations, flags, queues, locks,
// the decoder slot, the control channel) lives in a MediaPlayerCore held by
// std::shared_ptr; each worker's block holds only the core, so the widget is
// never deleted on a worker thread and a worker never outlives what it uses.
// Workers reach the widget only through tasks on the main queue that check
// the core's weak link to the view and their generation first.
//
// The view observes "ON_RESIGN_ACTIVE" and "ON_BECOME_ACTIVE" itself (and
// handles them on the main queue), so screens need not forward them.
//
// Every public operation runs on the main thread.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/ForegroundObserver.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/PictureSink.h"
#include "WQSDK/player/PlaybackDelegate.h"
#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/RelayStreamLink.h"
#include "WQSDK/player/StreamControl.h"
#include "WQSDK/player/StreamRecorder.h"
#include "WQSDK/player/TalkBackSession.h"
#include "WQSDK/player/TalkBackWorker.h"
#include "WQSDK/player/VideoPipeline.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QLabel;
class FilePacingWorker;
class PlayerActivityView;
class QPushButton;
class PCMDataPlayer;
class WQMicRecorder;
struct NSYUVData;
class WQMediaPlayer;
class YUVRenderer;

// Link states the receivers report through ConnStatChange.
inline constexpr int32_t kLinkStateConnecting = 4097;
inline constexpr int32_t kLinkStateLost = 4102;

// What the player shares with its workers.
struct MediaPlayerCore {
    MediaPlayerCore();
    ~MediaPlayerCore();

    std::shared_ptr<StreamGeneration> stream = std::make_shared<StreamGeneration>(); // m_nDataGettingID, m_isPlaying
    std::shared_ptr<VideoGeneration> video = std::make_shared<VideoGeneration>();    // m_nPlayVideoID and picture flags
    std::atomic<int32_t> m_nPlayAudioID{0};    // sound generation; only grows
    std::atomic<bool> m_isAudioEnable{false};  // received sound is to be played
    std::shared_ptr<VideoDecoderSlot> decoder = std::make_shared<VideoDecoderSlot>(); // videoDecoder, _decodeCondition
    std::shared_ptr<StreamControl> control = std::make_shared<StreamControl>();       // control worker's requests
    std::shared_ptr<TalkBackSession> talk = std::make_shared<TalkBackSession>();      // talk-back queue and state
    // The MP4 recording switch over pRecordingImageManager; made by the view
    // once the core exists (its workers hold the core).
    std::unique_ptr<StreamRecorder> recorder;
    // The receive worker of the latest live start (main thread), for its counters.
    std::weak_ptr<LiveStreamReceiver> liveReceiver;
    // The picture pacing worker of the latest recording start (main thread), for its counters.
    std::weak_ptr<FilePacingWorker> filePacer;

    // The ring queues (slots as the player sets them up) and their locks.
    FrameQueuePtr pRecordingImageManager; // 30 frames for the MP4 recorder
    FrameQueuePtr pQueueManager;          // 40 received frames
    ImageQueuePtr pImageManager;          // 20 decoded pictures
    AudioQueuePtr pAudioQueueManager;     // 50 received audio blocks
    AudioQueuePtr pAudioPCMQueueManager;  // 50 decoded PCM blocks
    QueueCondition _arrayCondition;       // both frame queues
    QueueCondition _arrayYUVCondition;    // the picture queue
    QueueCondition _audioArrayCondition;  // the received-audio queue
    QueueCondition _audioPCMArrayCondition; // the decoded-audio queue
    // Pictures on their way from the pacing workers to the renderer: a few
    // buffers, at most one picture waiting for the main thread.
    std::shared_ptr<PictureHandOff> pictureHandOff = PictureHandOff::create(size_t(IMAGE_DATA_CAPACITY));

    // Wait lengths of the stream links (tests shorten them).
    LiveStreamTimings streamTimings;
    RelayStreamTimings relayTimings;
    TalkBackTimings talkTimings;
    // The pacing of pictures that come without a frame rate (see PicturePacingWorker).
    int32_t pacingFallbackRate = 0;
    // Whether types 50 and 51 carry their frame time ahead of the payload.
    bool frameTimeAhead = false;
    // Whether a received IMA-ADPCM block shorter than 256 bytes is refused.
    bool wholeAdpcmBlocks = false;
    // Longest wait of a worker's synchronous call to the main thread.
    std::chrono::milliseconds mainCallBound{1000};

    // The view, for tasks that run on the main thread only (set and cleared
    // there, read there).
    QPointer<WQMediaPlayer> view;

    // Workers of this core still running (any thread).
    std::atomic<int32_t> workersRunning{0};

    // The decoder's current picture while playing; null otherwise.
    QImage currentPicture();
    // Sound wanted or not: the flag, and the device told at the next control pass.
    void setSoundWanted(bool on);
    // Empties the frame, picture and audio queues, each under its lock; with
    // stillCurrent, a queue is emptied only while it answers true (asked
    // under the queue's lock: a start that moved on has emptied it itself).
    void resetQueues(const std::function<bool()> &stillCurrent = {});
    // The frame and picture queues with their locks, as the decode workers take them.
    VideoQueues videoQueues();
    // Runs a worker body on a global queue, counted in workersRunning while it runs.
    static void runWorker(const std::shared_ptr<MediaPlayerCore> &core, platform::Dispatch::Priority priority,
                          std::function<void()> body);
    // Starts the audio decode worker of a video generation.
    static void startAudioDecoder(const std::shared_ptr<MediaPlayerCore> &core, int32_t videoGeneration,
                                  platform::Dispatch::Priority priority);
    // Wakes every worker waiting on a queue so that it sees a generation change.
    void wakeWorkers();

    // Leaving the foreground: every worker ends at its next check (the three
    // generations move on) and the frame, picture and audio queues are emptied.
    void suspendWorkers();
    // Coming back: the queues emptied, fresh stream, sound and video
    // generations, the sound state to be sent again. Returns the new stream
    // and video generations.
    std::pair<int32_t, int32_t> renewGenerations();
    // Sound on: a new sound generation, the output started, and one feeder of
    // decoded PCM into it, handed to schedule. Nothing unless playing with
    // sound enabled.
    static void startPcmFeed(const std::shared_ptr<MediaPlayerCore> &core,
                             const std::shared_ptr<PCMDataPlayer> &soundPlayer,
                             const std::function<void(platform::Block)> &schedule);

    // What a live start gives its stream workers.
    struct LiveStart {
        LoginHandle login;      // copied: addresses, port, credentials, modes
        int32_t channel = 0;
        int32_t streamType = 0;
        bool talkBack = false;  // the speak or PTZ privilege: the talk-back worker runs too
    };
    // The receive, control and (with talkBack) talk-back workers of a stream
    // generation, on the high-priority global queue; the receiver is kept in
    // liveReceiver.
    static void startLiveWorkers(const std::shared_ptr<MediaPlayerCore> &core, const LiveStart &start,
                                 int32_t generation);
    // The picture pacing, video decode and audio decode workers of a video
    // generation, on the high-priority global queue; pictures go to sink.
    static void startVideoWorkers(const std::shared_ptr<MediaPlayerCore> &core, int32_t generation,
                                  std::weak_ptr<PictureSink> sink);

    // What a recording playback start gives its workers; the players differ
    // only in where the pictures and the progress go.
    struct FileStart {
        FilePlaybackTarget target;
        std::shared_ptr<FilePlaybackPosition> position; // the start's own
        FilePlaybackTimings timings;
        int32_t streamGeneration = 0;
        int32_t videoGeneration = 0;
        std::weak_ptr<PictureSink> sink; // drawing, the activity view, the size nudge
        // The shown percentage changed. Main thread, only while the start's
        // video generation is current.
        std::function<void(int32_t percent)> progress;
        // The next picture shown came with its own time (seconds since 1970);
        // main thread, like progress. May be empty.
        std::function<void(int64_t seconds)> recordedTime;
        // No connection has opened the recording for the timings' give-up
        // bound; the receive worker has ended. Main thread, like progress.
        // May be empty (the receiver then never gives up).
        std::function<void()> unreachable;
    };
    // Playing on, the queues emptied, the sound state to be sent again, and
    // the receive, picture pacing, decode and audio decode workers of a
    // recording on the default-priority global queue.
    static void startFileWorkers(const std::shared_ptr<MediaPlayerCore> &core, FileStart start);
    // A recording's seek to percent of the file (0 < percent < 100, else
    // nothing changes): the new seek id is in force when this returns; the
    // queues are emptied and the receiver told of the seek on a worker
    // (seekQueue), since the queue locks are held by the workers for a
    // while on a loaded machine and the caller is the main thread. Returns
    // the seek id in force.
    static int32_t seekFile(const std::shared_ptr<MediaPlayerCore> &core,
                            const std::shared_ptr<FilePlaybackPosition> &position, int32_t percent);
    // Runs the seeks' emptying one after another, in the order of the seeks.
    platform::OperationQueue seekQueue{1};
    // Ends a recording's workers (through the generations) and clears the
    // picture flags; true when one was playing.
    bool endFilePlayback();
};

class WQMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit WQMediaPlayer(QWidget *parent = nullptr);
    ~WQMediaPlayer() override;

    // Starts live view of one channel: true when the workers were started,
    // false (nothing started, m_isPlaying unchanged) for a channel outside
    // 0..255 or no login.
    bool StartPlay(int32_t channel, int32_t streamType, bool audio, const std::shared_ptr<LoginHandle> &login);
    // Ends whatever plays; always true.
    bool StopPlay();
    void SetAudioParam(bool on);
    void enableAudio(bool on);
    void startAudio();
    void closeAudio();
    void onApplicationWillResignActive();
    void onApplicationDidBecomeActive();
    void restartImageGetter();
    void setPlayFace();

    // --- talk-back ----------------------------------------------------------------
    // The user starts talking: the received sound stops and the microphone
    // recorder runs; its blocks go to the talk worker of the live view.
    void startSpeak();
    // The user stops talking: the recorder stops, received sound plays again.
    void stopSpeak();
    // Whether the microphone recorder runs.
    bool isSpeaking() const;

    // The decoder's current picture while playing; null otherwise.
    QImage screenShot();
    // Saves the decoder's current picture to the photo album; false (and
    // nothing saved) when there is none. done runs on the main thread.
    bool saveScreenShot(std::function<void(bool ok, const QString &path)> done = {});

    // --- MP4 recording of the live stream -------------------------------------
    // False while a recording is on (nothing changes). Else the receive
    // worker copies every video frame from the next key frame on into the
    // recording queue and a worker writes them to path. The file is complete
    // only when onFinished reports it (on the worker's thread), shortly after
    // StopRecord; a screen that saves it to the album waits for that report.
    bool StartRecord(const std::string &path, RecordingFinished onFinished = {});
    // Ends the recording; the worker finishes the file by itself. Always true.
    bool StopRecord();
    bool IsRecording() const;
    // Completion of a save of a recording to the photo album: the recording's
    // own file is deleted once the album holds its copy; a failed save keeps
    // it. True when the file was deleted.
    static bool videoDidFinishSaving(const std::string &path, bool saved);

    // --- control requests, sent by the control worker on the stream's socket ---
    void SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step);
    // Goes to a stored preset; the handle is not needed (the live link carries it).
    void callPTZXLocationID(int32_t preset, const LoginHandle *handle = nullptr);
    // Stores the camera's current position as a preset over its own exchange
    // with the device; blocks, so callers run it off the main thread. The
    // device's result unchanged (256 when stored).
    static int32_t setPTZXLocationID(int32_t preset, const std::shared_ptr<const LoginHandle> &handle);
    void SetImageOrientation(int32_t value);
    // Only while playing; false (nothing raised) otherwise.
    bool focusIn(int32_t step);
    bool focusOut(int32_t step);
    // The six privilege flags in this order; a start copies them from its
    // login again.
    void SetPriValueCTRL(bool ctrl, bool playback, bool receive, bool speak, bool audio, bool ptz);
    struct Privileges {
        bool ctrl = false, playback = false, receive = false, speak = false, audio = false, ptz = false;
        bool operator==(const Privileges &) const = default;
    };
    Privileges privileges() const { return privileges_; }

    // --- recording playback (WQMediaPlayer_Playback.cpp) -------------------------
    // Plays a recording of the device's memory card over the handle's route;
    // a null file only clears the view. Always true.
    bool StartPlayBack(const LoginHandle &handle, const RecFileInfo *file);
    // Plays a recording of the cloud storage server at ecsip:ecsport. The
    // private token is kept and never sent. Always true.
    bool StartCloudPlayBack(int32_t userID, int32_t devID, const std::string &pToken, const std::string &sToken,
                            const std::string &ecsip, int32_t ecsport, const RecFileInfo *file);
    bool StopPlayBack();
    bool StopCloudPlayBack() { return StopPlayBack(); }
    // Seeks to percent (0 < percent < 100) of the file; returns the seek id.
    int32_t SetPlayIndex(int32_t percent);
    // The handle of a new record login, for the next open request.
    void ReSetPlaybackHandle(const LoginHandle &handle);
    // Receives progress reports on the main thread; not owned.
    PlaybackDelegate *playbackDelegate = nullptr;
    const std::shared_ptr<FilePlaybackPosition> &filePosition() const { return filePosition_; }
    FilePlaybackTimings fileTimings; // wait lengths of the playback link (tests shorten them)

    // --- overlay ---------------------------------------------------------------
    void showAcitvityView();
    void hideAcitvityView();
    void showCtrlPanel();
    void hideCtrlPanel();
    void delayShowCtrlPanel();
    void resizeCtrlPanel();
    void onStopClick();
    void showAlertTitel(const QString &title, const QString &message);
    void ConnStatChange(int32_t state);
    // While loading, hides the indicator, or shows it again animating.
    void onHide();
    void onShow();
    // A visible indicator becomes 80 x 80 points centred on the player; the
    // control panel follows the player's size.
    void playViewResize();
    // While playing, draws a picture given as separate planes.
    void ImageViewRefesh(std::shared_ptr<const NSYUVData> picture);
    // The renderer's zoom step from a pinch gesture's scale, and its redraws
    // after a size change, for the screens.
    bool scale(double gestureScale);
    void updateRender();
    void freshRender();
    void showPlayFace() {}
    void hidePlayFace() {}
    bool isShotcutEnable() const { return core_->video->isRenderFresh.load(); }

    // --- properties -------------------------------------------------------------
    bool isPlaying() const { return core_->stream->m_isPlaying.load(); }
    bool isRenderFresh() const { return core_->video->isRenderFresh.load(); }
    bool isScreenShotEnable() const { return core_->video->m_isScreenShotEnable.load(); }
    bool isActiviewVisible() const;
    int32_t streamGeneration() const { return core_->stream->m_nDataGettingID.load(); }
    int32_t videoGeneration() const { return core_->video->m_nPlayVideoID.load(); }
    int32_t soundGeneration() const { return core_->m_nPlayAudioID.load(); }
    int32_t tickCount() const { return m_nTickCount->load(); }
    int32_t playingChannel() const { return m_nPlayingChn; }
    int32_t streamType() const { return m_StreamType; }
    bool isAudioEnable() const { return core_->m_isAudioEnable.load(); }
    const LoginHandle &login() const { return login_; }
    const RecFileInfo &fileInfo() const { return m_fileInfo; }

    YUVRenderer *renderer() const { return renderer_; }
    QPushButton *stopButton() const;
    PlayerActivityView *activityView() const;
    WQMicRecorder *recorder() const { return aqRecorder_.get(); }
    QLabel *toast() const;
    const std::shared_ptr<MediaPlayerCore> &core() const { return core_; }
    PlayerOverlay &overlay() const { return *overlay_; }
    // Milliseconds between the panel timer's ticks (tests shorten it).
    void setPanelTick(std::chrono::milliseconds tick);
    // How a panel timer waits for its next tick (see PlayerOverlay).
    using PanelSleep = PlayerOverlay::PanelSleep;
    void setPanelSleep(PanelSleep sleep);
    size_t pendingOperations() const { return operationQueue_.operationCount(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Sink;
    void startStreamWorkers(int32_t generation);
    void startVideoWorkers(int32_t generation);
    void startFileWorkers(int32_t streamGeneration, int32_t videoGeneration);
    std::weak_ptr<PictureSink> pictureSink() const;
    // What both recording starts do first; returns the new stream and video generations.
    std::pair<int32_t, int32_t> beginFileStart(bool samePlaybackRuns);
    void nudgeViewSize();

    std::shared_ptr<MediaPlayerCore> core_;
    std::shared_ptr<Sink> sink_;          // the pacing worker's PictureSink, held weakly by the workers
    YUVRenderer *renderer_ = nullptr;     // child, fills the view
    std::shared_ptr<PCMDataPlayer> soundPlayer_; // the process-wide sound output
    std::unique_ptr<WQMicRecorder> aqRecorder_;  // talk-back microphone; delivers to core_->talk
    platform::OperationQueue operationQueue_{10}; // PCM feeding and the panel timer
    std::mutex playMutex_;                // _playCondition: start and stop never interleave

    LoginHandle login_;                   // connection fields copied at start
    Privileges privileges_;               // m_bCTRL_PRI ... m_bPTZ_PRI
    int32_t m_nPlayingChn = 0;
    int32_t m_StreamType = 0;
    bool isPlayFile = false, isPlayCloudFile = false; // file playback joins later; NO in live view
    RecFileInfo m_fileInfo;               // the recording being played; empty in live view
    FilePlaybackTarget fileTarget_;       // where the recording is opened; set by the playback starts
    std::shared_ptr<FilePlaybackPosition> filePosition_ = std::make_shared<FilePlaybackPosition>();
    std::string strPrivateToken;          // the cloud private token: kept, never sent

    // indicator, stop button and toast (a Qt child, main thread), and its
    // flash count, which the starts and stops reset
    PlayerOverlay *overlay_ = nullptr;
    std::shared_ptr<std::atomic<int32_t>> m_nTickCount;

    ForegroundObserver foreground_;
};
