// Raw pictures and PCM into an H.264 + AAC MP4 file (see the header).
#include "WQSDK/settings/recmp4.h"

#include "WQSDK/connect/FunctionTools.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr const char *kLogArea = "recmp4";

// The buffer starts zeroed and is passed with its full size, so it stays a terminated string
// whatever av_strerror puts there.
std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// Owns the libav objects for one movie. The pointers start null, so the constructor may stop at
// any step and the destructor still releases just what was made.
struct recmp4::Impl {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    SwsContext *scale = nullptr;
    SwrContext *resample = nullptr;
    AVAudioFifo *fifo = nullptr;   // resampled sound waiting for a whole encoder frame
    AVFrame *picture = nullptr;    // the reused I420 picture
    AVFrame *sound = nullptr;      // the reused encoder frame of sound
    AVPacket *packet = nullptr;
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kPictureBytes));
    // True from a successfully written file header until finishe(); the picture, sound and finish
    // calls do nothing while it is false.
    bool writing = false;
    bool audioStarted = false;
    int64_t audioNext = 0;         // time of the next sound frame, samples at 44,100 Hz

    ~Impl()
    {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resample);
        sws_freeContext(scale);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // avformat_free_context does not close the output file, so that comes first. After
        // finishe() pb is already null; a recorder destroyed without finishe() has its file closed
        // here with no trailer written.
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (or the flush, nullptr) and writes what comes out.
    bool encode(AVCodecContext *ctx, AVStream *stream, AVFrame *frame)
    {
        int r = avcodec_send_frame(ctx, frame);
        if (r < 0) {
            platform::log::warning(kLogArea, "encoder refused a frame: " + averror(r));
            return false;
        }
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
        // that a flush is complete; both are normal ends. Emptying the encoder here each time
        // keeps it ready for the next send.
        for (;;) {
            r = avcodec_receive_packet(ctx, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The encoder counts in its own time base, while the muxer may have chosen another for
            // the stream when the header was written. With a stream base of 1/15360, picture 3 at
            // 1/15 s becomes 3 * 1024 = 3072.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet); // takes the packet's data
            if (r < 0) {
                platform::log::warning(kLogArea, "write failed: " + averror(r));
                return false;
            }
        }
    }

    // Encodes whole frames of the waiting sound; at the end also the rest.
    bool drainSound(bool all)
    {
        // A frame size of 0 means the encoder takes any length; 1024 samples, the usual AAC frame,
        // is used then.
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        // With 2,500 samples waiting and frames of 1,024, a normal call encodes two frames and
        // leaves 452. With all set, a third frame carries those 452 samples and 572 of silence.
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // The encoder may still hold the previous buffer, so the frame lets go of it and gets
            // a new one. Unreferencing also resets the fields, which is why they are set again on
            // each pass.
            av_frame_unref(sound);
            sound->nb_samples = frameSize;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            if (av_frame_get_buffer(sound, 0) < 0)
                return false;
            // Must come before the read, which overwrites the first n samples and leaves the
            // silence behind them in a partial frame.
            av_samples_set_silence(sound->data, 0, frameSize, 1, audio->sample_fmt);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), n) < n)
                return false;
            sound->pts = audioNext;
            audioNext += frameSize;
            if (!encode(audio, audioStream, sound))
                return false;
        }
        return true;
    }
};

std::string recmp4::defaultPath()
{
    return FunctionTools::documentsFolder() + "/Movie2.mp4";
}

// Sets up in dependency order: muxer, encoders, streams, converters, buffers, file, header. A
// failed step returns early with writing still false, so a caller must ask isWriting().
recmp4::recmp4(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>())
{
    Impl &m = *impl_;
    const QString file = QString::fromStdString(path_);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Happens before the encoders are tried, so an earlier movie at this path is gone even when a
    // later step fails.
    QFile::remove(file);

    if (avformat_alloc_output_context2(&m.format, nullptr, "mp4", path_.c_str()) < 0 || !m.format) {
        platform::log::warning(kLogArea, "no MP4 writer for " + path_);
        return;
    }
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac) {
        platform::log::warning(kLogArea, "libavcodec has no H.264 or AAC encoder");
        return;
    }
    // MP4 keeps the codec parameters in the file header instead of in the packets. The encoders
    // must be told before they are opened.
    const bool globalHeader = (m.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    m.video = avcodec_alloc_context3(h264);
    m.video->width = kWidth;
    m.video->height = kHeight;
    m.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a picture's number serves directly as its time stamp.
    m.video->time_base = AVRational{1, kPicturesPerSecond};
    m.video->framerate = AVRational{kPicturesPerSecond, 1};
    m.video->bit_rate = kVideoBitRate;
    m.video->gop_size = kPicturesPerSecond;
    m.video->max_b_frames = 0;
    m.video->thread_count = 1;
    if (globalHeader)
        m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Pictures come as they happen: no look-ahead that would hold them back.
    av_opt_set(m.video->priv_data, "preset", "veryfast", 0);
    // Both options belong to libx264. Their results are not checked, so another H.264 encoder
    // without them can still be opened.
    av_opt_set(m.video->priv_data, "tune", "zerolatency", 0);
    int r = avcodec_open2(m.video, h264, nullptr);
    if (r < 0) {
        platform::log::warning(kLogArea, "the H.264 encoder did not open: " + averror(r));
        return;
    }

    m.audio = avcodec_alloc_context3(aac);
    m.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.audio->sample_rate = kAudioSampleRate;
    m.audio->bit_rate = kAudioBitRate;
    av_channel_layout_default(&m.audio->ch_layout, 1);
    m.audio->time_base = AVRational{1, kAudioSampleRate};
    if (globalHeader)
        m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(m.audio, aac, nullptr);
    if (r < 0) {
        platform::log::warning(kLogArea, "the AAC encoder did not open: " + averror(r));
        return;
    }

    m.videoStream = avformat_new_stream(m.format, nullptr);
    m.audioStream = avformat_new_stream(m.format, nullptr);
    if (!m.videoStream || !m.audioStream)
        return;
    // Copied after the encoders are open, because opening fills in the header data that the file
    // needs.
    avcodec_parameters_from_context(m.videoStream->codecpar, m.video);
    m.videoStream->time_base = m.video->time_base;
    avcodec_parameters_from_context(m.audioStream->codecpar, m.audio);
    m.audioStream->time_base = m.audio->time_base;

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // Turns 8 kHz 16-bit samples into 44.1 kHz floats: a block of 160 samples (20 ms) corresponds
    // to 882.
    if (swr_alloc_set_opts2(&m.resample, &m.audio->ch_layout, m.audio->sample_fmt, kAudioSampleRate, &mono,
                            AV_SAMPLE_FMT_S16, kPcmSampleRate, 0, nullptr)
            < 0
        || swr_init(m.resample) < 0)
        return;
    // One second is just the starting room; the FIFO grows when more is written.
    m.fifo = av_audio_fifo_alloc(m.audio->sample_fmt, 1, kAudioSampleRate);
    // Source and target have the same size, so this changes the pixel format and scales nothing.
    m.scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    m.picture = av_frame_alloc();
    m.sound = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!m.fifo || !m.scale || !m.picture || !m.sound || !m.packet)
        return;
    m.picture->format = AV_PIX_FMT_YUV420P;
    m.picture->width = kWidth;
    m.picture->height = kHeight;
    if (av_frame_get_buffer(m.picture, 0) < 0)
        return;

    r = avio_open(&m.format->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        platform::log::warning(kLogArea, "cannot create " + path_ + ": " + averror(r));
        return;
    }
    r = avformat_write_header(m.format, nullptr);
    if (r < 0) {
        platform::log::warning(kLogArea, "cannot start " + path_ + ": " + averror(r));
        return;
    }
    m.writing = true;
}

recmp4::~recmp4() = default;

bool recmp4::isWriting() const
{
    return impl_->writing;
}

// The picture's number is taken before the conversion, so a picture that then fails still uses up
// its 1/15 s and counts in framecount().
bool recmp4::writeVideoWithchar(const uint8_t *bytes, int32_t size)
{
    Impl &m = *impl_;
    if (!m.writing || bytes == nullptr || size <= 0)
        return false;
    // Every picture is 1/15 s after the one before, whenever it comes.
    const int64_t time = framecount_++;
    // Clears what the previous picture left, since a short buffer covers just the upper rows:
    // 1,024,000 bytes fill 400 rows of 2,560, and the other 80 stay zero.
    std::fill(m.bgra.begin(), m.bgra.end(), uint8_t(0));
    std::memcpy(m.bgra.data(), bytes, size_t(std::min(size, kPictureBytes)));
    // The encoder may still refer to the last picture's buffer; this gives the frame one of its
    // own before it is overwritten.
    if (av_frame_make_writable(m.picture) < 0)
        return false;
    const uint8_t *src[1] = {m.bgra.data()};
    const int srcStride[1] = {kWidth * 4};
    sws_scale(m.scale, src, srcStride, 0, kHeight, m.picture->data, m.picture->linesize);
    m.picture->pts = time;
    return m.encode(m.video, m.videoStream, m.picture);
}

bool recmp4::writeAudioBytesWithDataBuffer(const uint8_t *bytes, uint32_t length)
{
    Impl &m = *impl_;
    if (!m.writing || bytes == nullptr || length < 2)
        return false;
    if (!m.audioStarted) {
        // Sound begins with the next picture and then keeps its own count.
        m.audioStarted = true;
        // After 30 pictures the sound starts at 30 * 44,100 / 15 = 88,200 samples, which is 2 s.
        m.audioNext = av_rescale(framecount_, kAudioSampleRate, kPicturesPerSecond);
    }
    const int inSamples = int(length / 2);
    // An upper bound that includes samples the resampler still holds, so the count really made can
    // be smaller.
    const int outRoom = swr_get_out_samples(m.resample, inSamples);
    if (outRoom <= 0)
        return true;
    std::vector<float> out(static_cast<size_t>(outRoom));
    uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(out.data())};
    const uint8_t *inPlanes[1] = {bytes};
    const int made = swr_convert(m.resample, outPlanes, outRoom, inPlanes, inSamples);
    if (made < 0)
        return false;
    if (made > 0 && av_audio_fifo_write(m.fifo, reinterpret_cast<void **>(outPlanes), made) < made)
        return false;
    return m.drainSound(false);
}

bool recmp4::finishe(platform::PhotoAlbum::SaveDone done)
{
    Impl &m = *impl_;
    if (!m.writing)
        return false;
    // Cleared before the flush, so a second call returns false and late writes are refused.
    m.writing = false;
    bool ok = true;
    if (m.audioStarted) {
        // What the resampler still holds, then the last partial frame.
        const int rest = swr_get_out_samples(m.resample, 0);
        if (rest > 0) {
            std::vector<float> out(static_cast<size_t>(rest));
            uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(out.data())};
            const int made = swr_convert(m.resample, outPlanes, rest, nullptr, 0);
            if (made > 0)
                av_audio_fifo_write(m.fifo, reinterpret_cast<void **>(outPlanes), made);
        }
        // The call stands left of && so that it runs even after an earlier failure; the two
        // flushes below are written the same way.
        ok = m.drainSound(true) && ok;
    }
    ok = m.encode(m.video, m.videoStream, nullptr) && ok;
    ok = m.encode(m.audio, m.audioStream, nullptr) && ok;
    // The trailer holds the MP4 index and needs all packets written before it. The file is then
    // closed before the album is given its path.
    const int r = av_write_trailer(m.format);
    avio_closep(&m.format->pb);
    // A movie without a picture counts as failed, even when it has sound.
    if (!ok || r < 0 || framecount_ == 0) {
        platform::log::warning(kLogArea, "the movie could not be finished: " + path_);
        return false;
    }
    platform::log::info(kLogArea, "finished " + path_);
    platform::PhotoAlbum::saveVideo(QString::fromStdString(path_), std::move(done));
    return true;
}
