// The album's movie player; see GxMoviePlayer.h.
#include "app/playback/album/GxMoviePlayer.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/AudioDecodeWorker.h"
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/screenkit/MainWindow.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Log.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace album {

namespace {

// FFmpeg's free functions take the address of the pointer in order to null it; here that is only
// the deleter's own copy, so the unique_ptr's state is not disturbed. The two structs below work
// the same way.
struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FilterFreer {
    void operator()(AVBSFContext *f) const { av_bsf_free(&f); }
};

// A packet's time in seconds from `origin` (its decoding time, else its
// presentation time; the origin when it has neither).
double packetSeconds(const AVPacket *p, const AVStream *s, double origin)
{
    // Decoding times are preferred because they rise in file order, which is the order the worker
    // paces in. With a time base of 1/90000, a dts of 180000 and an origin of 0.5, the result is
    // 2.0 - 0.5 = 1.5 seconds; a time before the origin is clamped to 0.
    const int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (t == AV_NOPTS_VALUE || s->time_base.den == 0)
        return 0;
    return std::max(0.0, double(t) * av_q2d(s->time_base) - origin);
}

// The ADTS sampling-frequency index of a rate; -1 for a rate ADTS cannot name.
int adtsRateIndex(int rate)
{
    // The position in the table is the index written to the header, so the order must stay: 44100
    // gives 4, 8000 gives 11.
    static constexpr std::array<int, 13> kRates = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000,
                                                    12000, 11025, 8000, 7350 };
    const auto it = std::find(kRates.begin(), kRates.end(), rate);
    return it == kRates.end() ? -1 : int(it - kRates.begin());
}

} // namespace

// Everything one open file needs, kept out of the header so that its users need no FFmpeg
// includes. Both packets are allocated once and refilled for the whole file; open() refuses to go
// on if either allocation failed.
struct MovieReader::State {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVPacket, PacketFreer> packet{ av_packet_alloc() };
    std::unique_ptr<AVPacket, PacketFreer> filtered{ av_packet_alloc() };
    std::unique_ptr<AVBSFContext, FilterFreer> annexB; // null when the stream needs no conversion
    std::unique_ptr<FFMPEGDecoder> video;
    int videoStream = -1;
    // Sized once for the largest picture open() accepts, so decoding does not allocate here per
    // picture.
    std::vector<uint8_t> picture = std::vector<uint8_t>(size_t(I420PictureBytes(DECODER_MAX_WIDTH, DECODER_MAX_HEIGHT)));

    // The sound: raw AAC frames, each given an ADTS header for the decoder.
    std::unique_ptr<AacDecoder> aac;
    int audioStream = -1;
    std::array<uint8_t, 3> adts{}; // the header's fixed bytes 2 and the top of 3
    std::vector<uint8_t> frame;
    double origin = 0; // seconds of the file's first time stamp
    bool opened = false;
    bool ended = false;
};

MovieReader::MovieReader() : s_(std::make_unique<State>()) { }

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
MovieReader::~MovieReader() = default;

// Sets `opened` only as its last step. Each early return therefore leaves next() answering Error,
// and whatever was made up to then is released with State.
bool MovieReader::open(const QString &path)
{
    State &s = *s_;
    AVFormatContext *raw = nullptr;
    const QByteArray name = path.toLocal8Bit();
    // On failure avformat_open_input leaves raw null, so there is nothing to close. From the reset
    // below on, State owns the context.
    if (name.isEmpty() || avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0)
        return false;
    s.format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0 || !s.packet || !s.filtered)
        return false;
    s.videoStream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0)
        return false;
    const AVStream *vs = raw->streams[s.videoStream];
    const AVCodecParameters *vp = vs->codecpar;
    // Checked before the decoder is made, since the picture buffer holds no more than these
    // maxima.
    if (vp->width <= 0 || vp->height <= 0 || vp->width > DECODER_MAX_WIDTH || vp->height > DECODER_MAX_HEIGHT)
        return false;
    // The decoder takes Annex B with its parameter sets in the stream; an
    // MP4 keeps them in the track's configuration and lengths before units.
    const char *filter = vp->codec_id == AV_CODEC_ID_H264 ? "h264_mp4toannexb"
                       : vp->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb" : nullptr;
    if (filter) {
        const AVBitStreamFilter *f = av_bsf_get_by_name(filter);
        AVBSFContext *ctx = nullptr;
        if (!f || av_bsf_alloc(f, &ctx) < 0)
            return false;
        // Owned before the next call that can fail. The stream parameters and time base must both
        // be set before av_bsf_init, which reads them.
        s.annexB.reset(ctx);
        if (avcodec_parameters_copy(ctx->par_in, vp) < 0)
            return false;
        ctx->time_base_in = vs->time_base;
        if (av_bsf_init(ctx) < 0)
            return false;
    }
    s.video = std::make_unique<FFMPEGDecoder>(int(vp->codec_id), 0, vp->width, vp->height);
    if (!s.video->isDecoderInit())
        return false;
    // The video's start is the zero point for both streams, so sound keeps its offset to the
    // pictures.
    if (vs->start_time != AV_NOPTS_VALUE)
        s.origin = double(vs->start_time) * av_q2d(vs->time_base);

    // Sound is optional: when there is none, or none that can be played, audioStream stays -1 and
    // the movie plays silently. Channel counts are limited to what the three-bit ADTS channel
    // field can hold.
    const int audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters *ap = raw->streams[audio]->codecpar;
        const int rate = adtsRateIndex(ap->sample_rate);
        const int channels = ap->ch_layout.nb_channels;
        if (ap->codec_id == AV_CODEC_ID_AAC && rate >= 0 && channels >= 1 && channels <= 7) {
            // The profile field is the object type less one; LC when unknown.
            const int profile = ap->profile >= 0 && ap->profile <= 3 ? ap->profile : 1;
            // The channel number is split over two bytes: its top bit ends the first, its low two
            // bits start the second. Profile 1 at 44100 Hz (index 4) in stereo gives 64 + 16 + 0 =
            // 0x50 and 2 << 6 = 0x80.
            s.adts = { uint8_t((profile << 6) | (rate << 2) | (channels >> 2)), uint8_t((channels & 3) << 6), 0 };
            s.aac = std::make_unique<AacDecoder>();
            s.audioStream = audio;
        } else {
            platform::log::info("album", "movie sound not played: not AAC at a known rate");
        }
    }
    s.opened = true;
    return true;
}

bool MovieReader::hasSound() const { return s_->audioStream >= 0; }

int MovieReader::width() const { return s_->video ? int(s_->video->getDecodedFrameWidth()) : 0; }

int MovieReader::height() const { return s_->video ? int(s_->video->getDecodedFrameHeight()) : 0; }

// Reads packets until one yields a picture or sound, so one call may consume many: packets of
// other streams and those the decoders give nothing for are passed over.
MovieStep MovieReader::next()
{
    State &s = *s_;
    MovieStep step;
    if (!s.opened) {
        step.kind = MovieStep::Kind::Error;
        return step;
    }
    for (;;) {
        // The end is remembered in `ended`, so later calls give the same answer without reading
        // again.
        if (s.ended) {
            step.kind = pictures_ > 0 ? MovieStep::Kind::End : MovieStep::Kind::Error;
            return step;
        }
        const int read = av_read_frame(s.format.get(), s.packet.get());
        if (read == AVERROR_EOF) {
            s.ended = true;
            continue;
        }
        if (read < 0) {
            step.kind = MovieStep::Kind::Error;
            return step;
        }
        // Releases the packet's data on each way out of this pass, `continue` included. It unrefs
        // and does not free, as State keeps the packet for the next read.
        std::unique_ptr<AVPacket, void (*)(AVPacket *)> unref(s.packet.get(), av_packet_unref);
        const AVStream *stream = s.format->streams[s.packet->stream_index];
        // Taken before the filter below, which moves the packet's contents out and leaves it
        // blank.
        step.seconds = packetSeconds(s.packet.get(), stream, s.origin);
        // The ADTS length field has 13 bits and counts the 7 header bytes too, so 8191 is the
        // limit. A larger packet falls through to the stream test below and is skipped.
        if (s.packet->stream_index == s.audioStream && s.packet->size > 0 && s.packet->size + 7 < 8192) {
            const int length = s.packet->size + 7;
            // The length is spread over three bytes. A 300-byte packet gives 307: the top bits are
            // 0, the middle byte is 307 >> 3 = 0x26, and the low bits 3 give (3 << 5) | 0x1F =
            // 0x7F.
            s.frame.assign({ 0xFF, 0xF1, s.adts[0], uint8_t(s.adts[1] | (length >> 11)), uint8_t((length >> 3) & 0xFF),
                             uint8_t(((length & 7) << 5) | 0x1F), 0xFC });
            s.frame.insert(s.frame.end(), s.packet->data, s.packet->data + s.packet->size);
            step.pcm.clear();
            if (s.aac->decode(s.frame.data(), s.frame.size(), step.pcm) && !step.pcm.empty()) {
                step.kind = MovieStep::Kind::Sound;
                return step;
            }
            continue;
        }
        if (s.packet->stream_index != s.videoStream)
            continue;
        AVPacket *in = s.packet.get();
        if (s.annexB) {
            if (av_bsf_send_packet(s.annexB.get(), s.packet.get()) < 0)
                continue;
            // The output packet must be empty before it is received into; this drops the previous
            // unit's data.
            av_packet_unref(s.filtered.get());
            if (av_bsf_receive_packet(s.annexB.get(), s.filtered.get()) < 0)
                continue;
            in = s.filtered.get();
        }
        const int32_t n = s.video->decodeInData(in->data, in->size, s.picture.data(), int32_t(s.picture.size()));
        if (n <= 0)
            continue; // no picture yet, or a damaged unit the next key frame mends
        step.kind = MovieStep::Kind::Picture;
        // Asked of the decoder after each picture, because the size may differ from the one the
        // container declares.
        step.width = int(s.video->getDecodedFrameWidth());
        step.height = int(s.video->getDecodedFrameHeight());
        step.i420.assign(s.picture.begin(), s.picture.begin() + n);
        ++pictures_;
        return step;
    }
}

} // namespace album

namespace {

// Sound is handed to the output this much ahead of its time, so that the
// output's few buffers never run dry between two blocks.
constexpr double kSoundLead = 0.25;

} // namespace

GxMoviePlayer::GxMoviePlayer(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , url_(url)
{
    setObjectName(QStringLiteral("GxMoviePlayer"));
    fillBackground(this, Qt::black);
    renderer_ = new YUVRenderer(this);
    renderer_->setObjectName(QStringLiteral("movieRenderer"));
    renderer_->setRenderEnable(true);
    done_ = new UIButton(this);
    done_->setObjectName(QStringLiteral("movieDoneButton"));
    done_->setTitle(L("albumMovieDone"));
    done_->setTitleColor(Qt::white);
    // Stopping first joins the worker, so it can post nothing more. An end report already queued
    // arrives after this one and is ignored by finish().
    connect(done_, &QAbstractButton::clicked, this, [this] {
        stop();
        finish(UserExited);
    });
    // Escape leaves the movie as Done does.
    MainWindow::setBackAction(this, [this] { done_->click(); });
    hide();
    if (parent)
        parent->installEventFilter(this);
}

// The worker uses this object's members, and destroying a joinable std::thread terminates the
// program, so it must be joined here.
GxMoviePlayer::~GxMoviePlayer()
{
    stop();
}

void GxMoviePlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

bool GxMoviePlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Full-window over the parent, whatever size it takes.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void GxMoviePlayer::layoutViews()
{
    done_->setGeometry(width() - 80, 20, 72, 32);
    // The picture fits the player with its shape kept.
    const int w = renderer_->dataWidth();
    const int h = renderer_->dataHeight();
    // Before the first picture the renderer has no size to fit, so it fills the player.
    if (w <= 0 || h <= 0) {
        renderer_->setGeometry(rect());
        return;
    }
    // A 1280 x 720 picture in an 800 x 600 player becomes 800 x 450, placed 75 below the top.
    const QSize fit = QSize(w, h).scaled(size(), Qt::KeepAspectRatio);
    renderer_->setGeometry(QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit));
}

void GxMoviePlayer::present(bool animated)
{
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
    show();
    raise();
    setFocus();
    if (!animated)
        return;
    // The cross-dissolve in.
    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    auto *in = new QPropertyAnimation(fade, "opacity", this);
    in->setDuration(300);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    // Dropping the effect deletes it and returns the player to direct painting once it is fully
    // opaque.
    connect(in, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives no finish report. Deletion is deferred because the call can come from within finish() or a
// handler of the player's own button.
void GxMoviePlayer::dismiss(bool)
{
    if (dismissed_)
        return;
    dismissed_ = true;
    stop();
    hide();
    deleteLater();
}

void GxMoviePlayer::play()
{
    // The thread stays joinable after run() returns until stop() joins it, so a movie that has
    // played out is not started again.
    if (worker_.joinable() || finished_)
        return;
    // Settled before the thread starts, since the worker reads sound_ without a lock.
    if (!sound_)
        sound_ = GlobleVar::getSoundPlayer();
    const QString path = url_.isLocalFile() ? url_.toLocalFile() : url_.toString();
    worker_ = std::thread([this, path] { run(path); });
}

// Blocks until the worker leaves its current step, so it must not be called from the worker
// itself. The flag is not cleared again: a player that was stopped does not resume.
void GxMoviePlayer::stop()
{
    {
        // Setting the flag under the mutex keeps it from falling between the worker's check and
        // its sleep, where the wake-up would be lost and the join would last the whole wait.
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Takes the time still to wait, which run() works out from the clock. Zero or less returns at
// once, so late steps are not dropped and playback catches up.
bool GxMoviePlayer::waitUntil(double seconds)
{
    std::unique_lock<std::mutex> lock(waitMutex_);
    return !wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                           [this] { return stopping_.load(); });
}

void GxMoviePlayer::run(QString path)
{
    album::MovieReader reader;
    const bool opened = reader.open(path);
    if (!opened)
        platform::log::info("album", "movie does not open");
    // Started after opening, so the time spent probing the file does not make the first pictures
    // late.
    const auto start = std::chrono::steady_clock::now();
    const auto untilAt = [&](double seconds) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return waitUntil(seconds - now);
    };
    const auto stillWanted = [this] { return !stopping_.load(); };
    for (;;) {
        if (stopping_)
            return;
        auto step = std::make_shared<album::MovieStep>(reader.next());
        switch (step->kind) {
        case album::MovieStep::Kind::Picture:
            if (!untilAt(step->seconds))
                return;
            // Queued, not blocking: stop() holds the main thread in join(), and a worker waiting
            // for that thread would deadlock. The shared pointer spares copying the picture.
            QMetaObject::invokeMethod(this, [this, step] { showPicture(step); }, Qt::QueuedConnection);
            break;
        case album::MovieStep::Kind::Sound:
            // A block stamped 2.0 is handed over at 1.75.
            if (!untilAt(step->seconds - kSoundLead))
                return;
            if (sound_) {
                const auto bytes = uint32_t(step->pcm.size() * sizeof(int16_t));
                sound_->putAudioDataToQueue(reinterpret_cast<const uint8_t *>(step->pcm.data()), bytes, stillWanted);
                soundBytes_ += bytes;
            }
            break;
        case album::MovieStep::Kind::End:
        case album::MovieStep::Kind::Error: {
            const int reason = step->kind == album::MovieStep::Kind::End ? PlaybackEnded : PlaybackError;
            if (reason == PlaybackError)
                platform::log::info("album", "movie playback failed");
            // Goes through the same queue as the pictures, so it runs after the last of them. A
            // file that failed to open ends here too, through the reader's Error step.
            QMetaObject::invokeMethod(this, [this, reason] { finish(reason); }, Qt::QueuedConnection);
            return;
        }
        }
    }
}

void GxMoviePlayer::showPicture(std::shared_ptr<album::MovieStep> picture)
{
    // Pictures queued before a finish or dismissal can still arrive after it.
    if (finished_ || dismissed_)
        return;
    // Compared before rendering, while the renderer still has the previous picture's size; the
    // layout afterwards reads the new one.
    const bool resized = picture->width != renderer_->dataWidth() || picture->height != renderer_->dataHeight();
    renderer_->renderYUVData(picture->i420.data(), int32_t(picture->i420.size()), picture->width, picture->height);
    ++picturesShown_;
    if (resized)
        layoutViews();
}

void GxMoviePlayer::finish(int reason)
{
    if (finished_)
        return;
    // The first reason wins. Both fields are set before the signal, so listeners can already query
    // them.
    finished_ = true;
    reason_ = reason;
    if (reason == PlaybackError) {
        auto *failed = new UILabel(this);
        failed->setObjectName(QStringLiteral("movieFailedLabel"));
        failed->setText(L("albumMovieFailed"));
        failed->setTextColor(Qt::white);
        failed->setTextAlignment(Qt::AlignCenter);
        failed->setGeometry(0, height() / 2 - 20, width(), 40);
        // A child added to a visible widget stays hidden until shown.
        failed->show();
    }
    // Keep a pointer: a listener may delete the player.
    QPointer<GxMoviePlayer> self(this);
    emit playbackDidFinish(reason);
    // The pointer is tested before the member is read, and the setting is read only now, so a
    // listener may still change it.
    if (self && closesWhenFinished_)
        dismiss(true);
}
