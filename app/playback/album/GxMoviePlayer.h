// The album's movie player: a full-window player of one local MP4 file,
// presented over the album browser.
//
// libavformat demuxes the file; the pictures go through the live player's
// decoder (FFMPEGDecoder, H.264 and HEVC turned to Annex B on the way) and
// its renderer (YUVRenderer), the AAC sound through the players' AAC decoder
// (AacDecoder, 8000 Hz mono) into the shared sound output (PCMDataPlayer).
// A worker thread reads, decodes and paces by the file's time stamps
// against the steady clock; pictures are drawn on the main thread.
//
// When the movie ends (its last picture shown), breaks (a file that does not
// open, a read error, not a single picture) or the user leaves it (its Done
// button), it says so once through playbackDidFinish with the reason; unless
// kept from doing so (setClosesWhenFinished(false)), it then dismisses
// itself. Owned by its Qt parent; main thread only, apart from its worker,
// which the destructor stops and joins.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PCMDataPlayer;
class UIButton;
class YUVRenderer;

namespace album {

// One step of a movie as MovieReader hands it out.
struct MovieStep {
    enum class Kind { Picture, Sound, End, Error };
    Kind kind = Kind::End;
    double seconds = 0;          // from the file's first packet
    std::vector<uint8_t> i420;   // Picture: packed I420 of width x height
    int width = 0;
    int height = 0;
    std::vector<int16_t> pcm;    // Sound: 8000 Hz mono
};

// Demuxes and decodes one movie file, step by step, with no pacing (the
// player paces; the fuzz target reads as fast as it can). Everything in the
// file is outside data: a broken file ends in an Error step, never a crash.
// Not thread-safe: one thread uses it at a time.
class MovieReader {
public:
    MovieReader();
    ~MovieReader();
    MovieReader(const MovieReader &) = delete;
    MovieReader &operator=(const MovieReader &) = delete;

    // False for a file that does not open or has no video stream the
    // decoder takes; next() then answers Error.
    bool open(const QString &path);
    bool hasSound() const;
    int width() const;
    int height() const;

    // The next picture or block of sound; End after the last one (Error
    // instead when not a single picture came out), Error on a read failure.
    MovieStep next();

    uint64_t picturesDecoded() const { return pictures_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    uint64_t pictures_ = 0;
};

} // namespace album

class GxMoviePlayer : public QWidget {
    Q_OBJECT

public:
    // The reasons playbackDidFinish gives (the error reason is 1).
    enum FinishReason : int { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

    // A player of the local file at url (a file URL or a plain path).
    explicit GxMoviePlayer(const QUrl &url, QWidget *parent = nullptr);
    ~GxMoviePlayer() override;

    QUrl url() const { return url_; }
    // Dismiss itself once the movie finishes (the default), or leave that to
    // whoever listens to playbackDidFinish.
    void setClosesWhenFinished(bool closes) { closesWhenFinished_ = closes; }
    bool closesWhenFinished() const { return closesWhenFinished_; }
    // The sound output; the players' shared one unless set before play().
    void setSoundOutput(std::shared_ptr<PCMDataPlayer> output) { sound_ = std::move(output); }

    // Covers the parent (or shows full-window without one), fading in when
    // animated.
    void present(bool animated);
    // Stops playing and takes the player off the screen; it is deleted later.
    void dismiss(bool animated);
    // Starts the worker; a second call does nothing.
    void play();
    // Stops without a finish report.
    void stop();

    bool isPlaying() const { return worker_.joinable() && !finished_; }
    bool isFinished() const { return finished_; }
    bool isDismissed() const { return dismissed_; }
    int finishReason() const { return reason_; }
    YUVRenderer *renderer() const { return renderer_; }
    UIButton *doneButton() const { return done_; }
    // Pictures handed to the renderer and PCM bytes handed to the sound
    // output so far.
    uint64_t picturesShown() const { return picturesShown_; }
    uint64_t soundBytes() const { return soundBytes_.load(); }

signals:
    void playbackDidFinish(int reason);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(QString path);
    // Sleeps until `seconds` after the start; false when stopped meanwhile.
    bool waitUntil(double seconds);
    void showPicture(std::shared_ptr<album::MovieStep> picture);
    void finish(int reason);
    void layoutViews();

    QUrl url_;
    bool closesWhenFinished_ = true;
    bool finished_ = false;
    bool dismissed_ = false;
    int reason_ = -1;
    uint64_t picturesShown_ = 0;
    std::shared_ptr<PCMDataPlayer> sound_;
    YUVRenderer *renderer_;
    UIButton *done_;

    std::thread worker_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::atomic<uint64_t> soundBytes_{0};
};
