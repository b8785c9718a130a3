// The player of fisheye (panorama) cameras: the live player's stream client
// (its MediaPlayerCore: generations, ring queues and their locks, decoder
// slot, control channel, talk-back session, MP4 recording switch) drawn
// through the fisheye view instead of flat. The screens create one per
// screen and call it as they call the live player.
//
// Ownership and threads as in the live player: the widget lives on the main
// thread; everything the workers touch is in the core, which each worker
// holds. Notifications ("ON_RESIGN_ACTIVE", "ON_BECOME_ACTIVE", the audio
// session's interruption) are handled on the main queue. Every public
// operation runs on the main thread.
#pragma once

#include "WQSDK/pano/FisheyeCircle.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/pano/ZqFisheyePanoView.h"
#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/ForegroundObserver.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/PlaybackDelegate.h"
#include "WQSDK/player/RecordingWorker.h"
#include "WQSDK/settings/RecFileDownloader.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "platform/AudioSession.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MediaPlayerCore;
class PCMDataPlayer;
class PictureSink;
class PlayerOverlay;
class PlayerActivityView;
class QLabel;
class QPushButton;
class WQMicRecorder;

class WQPanoPlayer : public ZqFisheyePanoView {
    Q_OBJECT
public:
    explicit WQPanoPlayer(QWidget *parent = nullptr);
    ~WQPanoPlayer() override;

    // Camera type 1 (half-space view) gives mounting type 1, type 2 (360
    // degrees) mounting type 0; any other keeps the mounting type. In every
    // case the view takes the fisheye parameters again with the next picture.
    void setCamType(int32_t camType);

    // Starts live view of one channel: the live player's stream workers, with
    // every picture drawn de-warped. False (nothing started) for a channel
    // outside 0..255 or no login.
    bool StartPlay(int32_t channel, int32_t streamType, bool audio, const std::shared_ptr<LoginHandle> &login);
    // Ends whatever plays, a recording first; always true.
    bool StopPlay();
    // The decoder's current picture while playing; null otherwise.
    QImage screenShot();
    // A picture has been handed to the view since the start.
    bool isShotcutEnable() const;
    // How the live links fare (refusals back off; see LiveStreamReceiver).
    LiveStreamReceiver::LinkState liveLinkState() const;

    // --- control, sound and talk-back of the live view (WQPanoPlayer_Control.cpp) ---
    // Requests the control worker sends on the stream socket, in the order
    // preset, mirror, move, sound.
    void SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step);
    void callPTZXLocationID(int32_t preset, const LoginHandle *handle = nullptr);
    // Stores the camera's position as a preset over its own exchange; blocks.
    static int32_t setPTZXLocationID(int32_t preset, const std::shared_ptr<const LoginHandle> &handle);
    // Mirror or flip; the device's circle is mirrored once with the next picture.
    void SetImageOrientation(int32_t value);
    // Sound on or off: the device is told, the feeder starts or ends.
    void SetAudioParam(bool on);
    void closeAudio();
    // Talking: received sound stops, the microphone goes to the camera.
    void startSpeak();
    void stopSpeak();
    bool isSpeaking() const;

    // Background: rendering off; while playing, every worker ends, the queues
    // are emptied and the sound stops (what plays is kept).
    void onApplicationWillResignActive();
    // Foreground: while playing, rendering on and the same kind of play
    // restarted with fresh generations.
    void onApplicationDidBecomeActive();
    // An interruption that begins is a trip to the background; one that ends
    // with the resume option brings the player back (sound session first).
    void handleInterruption(const platform::audio::AudioInterruption &interruption);

    // YUV 4:2:0 planes to packed B, G, R bytes (the device's own
    // coefficients); false when a pointer is null or a side is not positive.
    static bool YUV420_To_BGR24(const uint8_t *Y, const uint8_t *U, const uint8_t *V, uint8_t *bgr, int32_t width,
                                int32_t height);
    // The snapshot conversions of the kept planar picture: the player draws
    // through the renderer and keeps none, so both fail (false, null image).
    bool ScreenShotAndSaveToPath(const QString &ignored = {});
    QImage GetRBGImage() const;
    QImage snapshot() const { return {}; }
    // Zoom is the view's pinch: accepted and ignored.
    bool scale(double) { return true; }
    // Kept so that screens treat both players alike; nothing to do here.
    void freshRender() {}
    void updateRender() {}
    void clearView() {}
    void EnableRender(bool) {}
    void setReverse(bool) {}

    // --- recording switch ---------------------------------------------------------
    // As the live player's: false while a recording is on (nothing changes);
    // else frames from the next key frame on are written to path, an MP4 file
    // complete once onFinished reports it (on the worker's thread).
    bool StartRecord(const std::string &path, RecordingFinished onFinished = {});
    // Ends the recording; the worker finishes the file. Always true.
    bool StopRecord();
    bool IsRecording() const;
    // Completion of a save of a recording to the photo album (the live
    // player's rule: the file goes once the album holds its copy).
    static bool videoDidFinishSaving(const std::string &path, bool saved);

    // --- recording playback (WQPanoPlayer_Playback.cpp) ------------------------------
    // Plays a recording of the device's memory card from its start, directly
    // or through the relay as the login went; progress goes to
    // playbackDelegate on the main thread. A recording already playing stops
    // first. False (nothing starts; the drawing is on) without a login or a file.
    bool StartPlayBack(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo *file);
    // Seeks to percent of the file (only 0 < percent < 100, else nothing
    // changes); returns the seek id in force, which the progress reports of
    // this seek carry.
    int32_t SetPlayIndex(int32_t percent);
    // Ends the recording's workers; always true.
    bool StopPlayBack();
    // Plays a recording of the cloud storage server at ecsip:ecsport (dotted
    // IPv4), opened with the account's id and sToken; pToken is kept, never
    // sent. The login (may be null) gives the fisheye circle and camera type.
    // False (nothing starts) without a file.
    bool StartCloudPlayBack(int32_t userID, int32_t devID, const std::string &pToken, const std::string &sToken,
                            const std::string &ecsip, int32_t ecsport, const RecFileInfo *file,
                            const std::shared_ptr<LoginHandle> &login);
    bool StopCloudPlayBack() { return StopPlayBack(); }
    const std::shared_ptr<FilePlaybackPosition> &filePosition() const { return filePosition_; }
    // lblTimeOSD's text for a picture the camera stamped with seconds since
    // 1970 (live pictures and recordings alike): "yyyy-MM-dd HH:mm:ss" in
    // kRecordedTimeZone.
    static QString recordedTimeText(int64_t seconds);
    static constexpr const char *kRecordedTimeZone = "UTC";
    FilePlaybackTimings fileTimings; // wait lengths of the playback link (tests shorten them)

    // --- recording download -----------------------------------------------------------
    // Downloads a card recording into an MP4 file at path with the recording
    // downloader (its own connection and writer; progress to the downloader's
    // delegate). False (nothing changes) while a download runs, or without a
    // login, a file or a path.
    bool StartDownloadFile(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo *file,
                           const std::string &path);
    // Ends the download; always true.
    bool StopDownloadFile();
    RecFileDownloader &downloader() const { return *downloader_; }
    // Wait lengths of the next downloads (tests shorten them); ignored while one runs.
    void setDownloadTimings(const RecFileDownloadTimings &timings);

    // --- overlay --------------------------------------------------------------------
    void showAcitvityView();
    void hideAcitvityView();
    void showCtrlPanel();
    void hideCtrlPanel();
    void delayShowCtrlPanel();
    void resizeCtrlPanel();
    void playViewResize();
    void onHide();
    void onShow();
    void onStopClick();
    void showAlertTitel(const QString &title, const QString &message);
    void showPlayFace() {}
    void hidePlayFace() {}

    // --- properties -----------------------------------------------------------------
    int32_t nPanoType() const { return nPanoType_.load(); }
    bool isPanoModeChange() const { return isPanoModeChange_.load(); }
    int32_t nPanoX() const { return nPanoX_.load(); }
    int32_t nPanoY() const { return nPanoY_.load(); }
    int32_t nPanoRad() const { return nPanoRad_.load(); }
    // The device's fisheye circle (0 when it gave none).
    void setPanoCircle(int32_t x, int32_t y, int32_t radius);
    bool isPlaying() const;
    bool isPlayFile() const { return isPlayFile_; }
    bool isPlayCloudFile() const { return isPlayCloudFile_; }
    bool isAudioEnable() const;
    int32_t streamGeneration() const;
    int32_t videoGeneration() const;
    int32_t soundGeneration() const;
    int32_t recordingGeneration() const;
    const RecFileInfo &fileInfo() const { return m_fileInfo; }
    PlaybackDelegate *playbackDelegate = nullptr; // not owned
    QLabel *lblTimeOSD = nullptr;                 // the screen's picture-time label, not owned

    PlayerOverlay &overlay() const { return *overlay_; }
    QPushButton *stopButton() const;
    PlayerActivityView *activityView() const;
    const std::shared_ptr<MediaPlayerCore> &core() const { return core_; }
    WQMicRecorder *micRecorder() const { return aqRecorder_.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Sink;
    void startLiveWorkers(int32_t streamGeneration, int32_t videoGeneration);
    void startAudio();
    void takeFisheyeOf(const LoginHandle *login);
    void startNewRecording();
    void startFileWorkers(int32_t streamGeneration, int32_t videoGeneration);
    std::weak_ptr<PictureSink> pictureSink() const;
    // Live view (WQPanoPlayer_Live.cpp): what the panorama sets in the shared
    // workers, and the circle sent with the pictures.
    void applyLiveParameters();
    void sendFisheyeCircle(int32_t width, int32_t height);

    std::shared_ptr<MediaPlayerCore> core_;
    std::shared_ptr<Sink> sink_; // the pacing worker's PictureSink, held weakly by the workers
    std::shared_ptr<PCMDataPlayer> soundPlayer_;
    std::unique_ptr<WQMicRecorder> aqRecorder_;
    platform::OperationQueue operationQueue_{10}; // the stop button's flash timer
    PlayerOverlay *overlay_ = nullptr;            // Qt child

    LoginHandle login_;
    int32_t m_nPlayingChn = 0;
    int32_t m_StreamType = 0;
    bool talkBack_ = false; // speak or PTZ privilege of the login
    std::atomic<int32_t> nPanoType_{0};
    std::atomic<bool> isPanoModeChange_{false};
    std::atomic<int32_t> nPanoX_{0}, nPanoY_{0}, nPanoRad_{0};
    bool isPlayFile_ = false, isPlayCloudFile_ = false;
    RecFileInfo m_fileInfo;
    FilePlaybackTarget fileTarget_; // where the recording is opened; set by the playback starts
    std::shared_ptr<FilePlaybackPosition> filePosition_ = std::make_shared<FilePlaybackPosition>();
    std::string strPrivateToken_;   // the cloud start's second token: kept, never sent
    std::shared_ptr<RecFileDownloader> downloader_ = RecFileDownloader::create();
    int32_t circleWidth_ = 0, circleHeight_ = 0; // picture size of the circle last sent (main thread)
    FisheyeCircle refusedCircle_;                 // the device circle last logged as outside (main thread)
    std::atomic<bool> reverseToSetR_{false};     // mirror the device's circle with the next picture

    ForegroundObserver foreground_;
    platform::NotificationCenter::Token interruptionToken_;
};
