// First-picture decoding of album videos; see VideoPoster.h.
#include "app/screenkit/album/VideoPoster.h"

#include "WQSDK/player/AlignedPicture.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace album {

namespace {

// Packets read before giving up on a first picture: a file whose first
// few hundred packets decode to nothing has no poster worth waiting for.
constexpr int kMaxPackets = 600;

// The FFmpeg calls that take a pointer's address get the deleter's own copy; they null that copy,
// not the unique_ptr's.
struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScaleFreer {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
// The custom reader's context: av_free on its buffer, then on the context.
struct IOFreer {
    void operator()(AVIOContext *io) const
    {
        // FFmpeg may replace the buffer while probing, so the one to free is what the context
        // holds now, not the one first allocated.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

// Bytes in memory as a seekable stream.
struct MemoryStream {
    // The bytes are borrowed and must outlive the stream. Both callbacks keep at within 0 ...
    // size, so size - at cannot wrap.
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    static int read(void *opaque, uint8_t *buf, int want)
    {
        auto *m = static_cast<MemoryStream *>(opaque);
        const size_t left = m->size - m->at;
        const size_t n = std::min(left, size_t(want));
        // The end must be told by AVERROR_EOF; a return of 0 does not count as the end of the
        // stream.
        if (n == 0)
            return AVERROR_EOF;
        std::memcpy(buf, m->data + m->at, n);
        m->at += n;
        return int(n);
    }
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *m = static_cast<MemoryStream *>(opaque);
        // A question for the length, which must not move the position.
        if (whence & AVSEEK_SIZE)
            return int64_t(m->size);
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = int64_t(m->at); break;
        case SEEK_END: base = int64_t(m->size); break;
        default: return -1;
        }
        const int64_t to = base + offset;
        // With 1000 bytes, SEEK_END and -100 lead to 900. Position 1000 is allowed and the next
        // read reports the end; 1001 is refused and the position stays.
        if (to < 0 || to > int64_t(m->size))
            return -1;
        m->at = size_t(to);
        return to;
    }
};

QImage toImage(const AVFrame *frame, QSize target)
{
    const int w = frame->width;
    const int h = frame->height;
    // The decoded frame can differ in size from what the stream's header said, so the limit is
    // tested here again.
    if (w <= 0 || h <= 0 || w > kMaxPosterSide || h > kMaxPosterSide)
        return {};
    QSize out(w, h);
    if (target.isValid() && (w > target.width() || h > target.height()))
        out = out.scaled(target, Qt::KeepAspectRatio);
    // Fitting rounds down: 8000x2 into 100x100 gives 100x0, and a side of 0 cannot be scaled to.
    out = out.expandedTo(QSize(1, 1));
    std::unique_ptr<SwsContext, ScaleFreer> scale(sws_getContext(w, h, AVPixelFormat(frame->format), out.width(),
        out.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    // libswscale writes whole blocks past a row's end: into a buffer of its
    // own layout, not a QImage's tight rows.
    AlignedPicture pixels;
    if (!pixels.allocate(AV_PIX_FMT_BGRA, out.width(), out.height()))
        return {};
    // The scaler returns the rows it wrote; any other count means the picture is incomplete.
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, h, pixels.data(), pixels.linesize()) != out.height())
        return {};
    // BGRA bytes are ARGB32 pixels on a little-endian machine. The move to RGB32 drops the alpha,
    // so the poster is opaque.
    return pixels.image(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
}

// Feeds packets of the best video stream to its decoder until one picture comes out. The format
// context stays the caller's to close.
QImage decodeFirst(AVFormatContext *format, QSize target)
{
    if (avformat_find_stream_info(format, nullptr) < 0)
        return {};
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    const AVCodecParameters *par = format->streams[stream]->codecpar;
    // Tested before the decoder is opened, so an oversized header costs no picture buffers.
    if (par->width > kMaxPosterSide || par->height > kMaxPosterSide)
        return {};
    std::unique_ptr<AVCodecContext, CodecFreer> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
        return {};
    // Frame threading would hold pictures back until several packets are in; one thread gives the
    // first one sooner.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return {};
    // Null means that the decoder wants more packets, that it failed, or that toImage refused the
    // frame; the loop goes on in all three cases.
    const auto receive = [&]() -> QImage {
        if (avcodec_receive_frame(ctx.get(), frame.get()) == 0)
            return toImage(frame.get(), target);
        return {};
    };
    for (int n = 0; n < kMaxPackets; ++n) {
        const int read = av_read_frame(format, packet.get());
        // The end of the file and a read error both lead to the draining below, so a very short
        // video can still give its picture.
        if (read < 0)
            break;
        const bool mine = packet->stream_index == stream;
        const int sent = mine ? avcodec_send_packet(ctx.get(), packet.get()) : 0;
        // Released before the skip below, so packets of other streams are freed too; they also
        // count towards kMaxPackets.
        av_packet_unref(packet.get());
        // EAGAIN means that the decoder has output waiting, so the picture is fetched; after other
        // errors the next packet is tried.
        if (!mine || (sent < 0 && sent != AVERROR(EAGAIN)))
            continue;
        QImage image = receive();
        if (!image.isNull())
            return image;
    }
    // The decoder may hold the first picture until it is drained.
    avcodec_send_packet(ctx.get(), nullptr);
    return receive();
}

} // namespace

QImage firstPicture(const QString &path, QSize target)
{
    AVFormatContext *raw = nullptr;
    const QByteArray name = path.toLocal8Bit();
    // A failed open leaves raw null with nothing to free, so ownership is taken after it.
    if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0)
        return {};
    Format format(raw);
    return decodeFirst(format.get(), target);
}

QImage firstPicture(const uint8_t *data, size_t size, QSize target)
{
    // Declared first so that it is destroyed last: the reader holds its address.
    MemoryStream stream { data, size };
    constexpr int kBuffer = 4096;
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBuffer));
    if (!buffer)
        return {};
    std::unique_ptr<AVIOContext, IOFreer> io(
        avio_alloc_context(buffer, kBuffer, 0, &stream, &MemoryStream::read, nullptr, &MemoryStream::seek));
    if (!io) {
        // No context took the buffer over, so it is freed by hand; from here on IOFreer does it.
        av_free(buffer);
        return {};
    }
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return {};
    raw->pb = io.get();
    // Marks the reader as ours: closing the format leaves pb alone, and io frees it once.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0)
        return {}; // the context is freed by the failed open
    Format format(raw);
    QImage image = decodeFirst(format.get(), target);
    format.reset(); // before the reader it reads through
    return image;
}

} // namespace album
