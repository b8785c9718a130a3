// Video decoder object over libavcodec; see FFMPEGDecoder.h.
#include "WQSDK/player/FFMPEGDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The deprecated full-range ("J") formats name the same layout as their plain
// twins; swscale wants the plain one with the range given separately.
AVPixelFormat plainFormat(AVPixelFormat f, bool &fullRange)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return f;
    }
}

bool isFullRange(const AVFrame *frame, AVPixelFormat &plain)
{
    bool full = frame->color_range == AVCOL_RANGE_JPEG;
    plain = plainFormat(AVPixelFormat(frame->format), full);
    return full;
}

void setRanges(SwsContext *ctx, bool srcFull, bool dstFull)
{
    const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(ctx, coefficients, srcFull ? 1 : 0, coefficients, dstFull ? 1 : 0, 0, 1 << 16,
                             1 << 16);
}

void copyPlane(uint8_t *dst, int dstWidth, const uint8_t *src, int srcStride, int rows)
{
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * size_t(dstWidth), src + size_t(r) * size_t(srcStride), size_t(dstWidth));
}

} // namespace

void FFMPEGDecoder::ScalerDeleter::operator()(SwsContext *s) const
{
    sws_freeContext(s);
}

int FFMPEGDecoder::codecIDForName(std::string_view name)
{
    if (name == "H264")
        return AV_CODEC_ID_H264;
    if (name == "HEVC" || name == "H265")
        return AV_CODEC_ID_HEVC;
    if (name == "MPEG4")
        return AV_CODEC_ID_MPEG4;
    if (name == "MJPEG")
        return AV_CODEC_ID_MJPEG;
    return AV_CODEC_ID_NONE;
}

int FFMPEGDecoder::codecIDForLegacyID(int legacyID)
{
    switch (legacyID) {
    case 28:
        return AV_CODEC_ID_H264;
    case 13:
        return AV_CODEC_ID_MPEG4;
    case 8:
        return AV_CODEC_ID_MJPEG;
    default:
        return AV_CODEC_ID_NONE;
    }
}

int FFMPEGDecoder::codecIDForCodecKind(int32_t codecKind)
{
    switch (codecKind) {
    case 1001:
        return codecIDForName("H264");
    case 1002:
        return codecIDForName("MPEG4");
    case 1003:
        return codecIDForName("MJPEG");
    default:
        return AV_CODEC_ID_NONE;
    }
}

void FFMPEGDecoder::staticInitialize()
{
    av_log_set_level(AV_LOG_ERROR);
}

FFMPEGDecoder::FFMPEGDecoder(int codecID, int colorSpace, int width, int height,
                             const std::vector<uint8_t> &privateData, std::shared_ptr<PictureMemory> memory)
    : memory_(std::move(memory))
{
    if (memory_)
        memory_->attach();
    pVideoCodec = avcodec_find_decoder(AVCodecID(codecID));
    if (!pVideoCodec)
        return;
    pVideoCodecCtx.reset(avcodec_alloc_context3(pVideoCodec));
    pVideoSrcFrame.reset(av_frame_alloc());
    receiveFrame_.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!pVideoCodecCtx || !pVideoSrcFrame || !receiveFrame_ || !packet)
        return;
    // The stream's declared size is only a hint: the decoder takes the real
    // size from the bitstream, and every picture is checked on its own. A
    // size the decoder would refuse to open with is no hint at all.
    if (width > 0 && height > 0 && av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) >= 0) {
        pVideoCodecCtx->width = width;
        pVideoCodecCtx->height = height;
    }
    pVideoCodecCtx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One picture in, one out, with no frame-thread delay: cameras send no
    // B-frames and live view wants each picture as soon as its frame is in.
    pVideoCodecCtx->thread_count = 1;
    if (memory_) {
        pVideoCodecCtx->opaque = this;
        pVideoCodecCtx->get_buffer2 = &FFMPEGDecoder::lendBuffer;
    }
    isDecoderInit_ = avcodec_open2(pVideoCodecCtx.get(), pVideoCodec, nullptr) >= 0;
}

FFMPEGDecoder::~FFMPEGDecoder()
{
    // libavcodec's references go first, so that the blocks they held are
    // back before the memory learns that no decoder lends from it.
    receiveFrame_.reset();
    pVideoSrcFrame.reset();
    pVideoCodecCtx.reset();
    if (memory_)
        memory_->detach();
}

namespace {

// An AVBuffer's end: its block goes back to the memory it came from.
void returnBlock(void *opaque, uint8_t *data)
{
    auto *memory = static_cast<std::shared_ptr<PictureMemory> *>(opaque);
    (*memory)->giveBack(data);
    delete memory;
}

size_t alignUp(size_t n, size_t alignment)
{
    return (n + alignment - 1) / alignment * alignment;
}

} // namespace

int FFMPEGDecoder::lendBuffer(AVCodecContext *ctx, AVFrame *frame, int flags)
{
    auto *self = static_cast<FFMPEGDecoder *>(ctx->opaque);
    const AVPixelFormat format = AVPixelFormat(frame->format);
    PictureMemory *memory = self ? self->memory_.get() : nullptr;
    if (!memory || !(ctx->codec->capabilities & AV_CODEC_CAP_DR1)
        || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) || frame->width < 1 || frame->height < 1)
        return avcodec_default_get_buffer2(ctx, frame, flags);

    // The layout libavcodec's own allocator makes: the size rounded up as the
    // codec needs (whole macroblocks, rows it reads beyond the picture), each
    // row length a multiple of the codec's alignment (widening until it is),
    // and each plane followed by padding the codec's SIMD code may touch.
    int w = frame->width;
    int h = frame->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(ctx, &w, &h, align);
    int linesize[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(linesize, format, w) < 0)
            return avcodec_default_get_buffer2(ctx, frame, flags);
        bool aligned = true;
        for (int i = 0; i < 3; ++i)
            aligned = aligned && (align[i] <= 0 || linesize[i] % align[i] == 0);
        if (aligned)
            break;
        w += w & ~(w - 1);
    }
    const size_t rows[3] = {size_t(h), size_t((h + 1) / 2), size_t((h + 1) / 2)};
    size_t offset[3] = {};
    size_t end = 0;
    for (int i = 0; i < 3; ++i) {
        offset[i] = end;
        end += alignUp(size_t(linesize[i]) * rows[i] + 16 + PictureMemory::kAlignment - 1, PictureMemory::kAlignment);
    }
    if (end > memory->blockBytes())
        return avcodec_default_get_buffer2(ctx, frame, flags);
    uint8_t *block = memory->take();
    if (!block)
        return avcodec_default_get_buffer2(ctx, frame, flags);
    auto *keep = new std::shared_ptr<PictureMemory>(self->memory_);
    frame->buf[0] = av_buffer_create(block, memory->blockBytes(), &returnBlock, keep, 0);
    if (!frame->buf[0]) {
        delete keep;
        memory->giveBack(block);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < 3; ++i) {
        frame->data[i] = block + offset[i];
        frame->linesize[i] = linesize[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

int32_t FFMPEGDecoder::receivePicture(const uint8_t *in, int32_t inSize)
{
    AVCodecContext *ctx = pVideoCodecCtx.get();
    bool got = false;
    auto drain = [&]() {
        int e;
        while ((e = avcodec_receive_frame(ctx, receiveFrame_.get())) == 0) {
            av_frame_unref(pVideoSrcFrame.get());
            av_frame_move_ref(pVideoSrcFrame.get(), receiveFrame_.get());
            got = true;
        }
        return e;
    };

    // The packet only borrows the caller's bytes; libavcodec copies what it
    // keeps because the packet has no buffer reference.
    packet->data = const_cast<uint8_t *>(in);
    packet->size = inSize;
    frameReady_ = false;
    int sent = avcodec_send_packet(ctx, packet.get());
    if (sent == AVERROR(EAGAIN)) {
        // Pictures still waiting to be taken: take them, then feed again.
        drain();
        sent = avcodec_send_packet(ctx, packet.get());
    }
    packet->data = nullptr;
    packet->size = 0;
    const int received = drain();
    frameReady_ = true;
    if (got) {
        hasPicture_ = true;
        return 1;
    }
    if (sent < 0 || (received != AVERROR(EAGAIN) && received != AVERROR_EOF))
        return DECODE_ERR_STREAM;
    return DECODE_NO_PICTURE;
}

bool FFMPEGDecoder::writeI420(uint8_t *y, uint8_t *u, uint8_t *v)
{
    const AVFrame *f = pVideoSrcFrame.get();
    const int w = f->width;
    const int h = f->height;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    AVPixelFormat plain = AV_PIX_FMT_NONE;
    const bool full = isFullRange(f, plain);

    if (plain == AV_PIX_FMT_YUV420P) {
        if (f->linesize[0] <= 0 || f->linesize[1] <= 0 || f->linesize[2] <= 0 || !f->data[0] || !f->data[1]
            || !f->data[2])
            return false;
        copyPlane(y, w, f->data[0], f->linesize[0], h);
        copyPlane(u, cw, f->data[1], f->linesize[1], ch);
        copyPlane(v, cw, f->data[2], f->linesize[2], ch);
        return true;
    }
    // Any other layout (4:2:2 JPEG pictures, 4:4:4, high bit depth) goes
    // through swscale, keeping the picture's range. Bicubic chroma filtering
    // is what the ffmpeg program uses, so pictures match its own output.
    SwsContext *ctx = sws_getCachedContext(i420ConvertCtx_.release(), w, h, plain, w, h, AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
    i420ConvertCtx_.reset(ctx);
    if (!ctx)
        return false;
    setRanges(ctx, full, full);
    // The caller's planes have tight rows, where libswscale's block writes
    // would run past each row and past the last plane: convert into padded
    // planes, then copy the pixels over.
    if ((i420Scratch_.width() != w || i420Scratch_.height() != h)
        && !i420Scratch_.allocate(AV_PIX_FMT_YUV420P, w, h))
        return false;
    if (sws_scale(ctx, f->data, f->linesize, 0, h, i420Scratch_.data(), i420Scratch_.linesize()) != h)
        return false;
    copyPlane(y, w, i420Scratch_.plane(0), i420Scratch_.stride(0), h);
    copyPlane(u, cw, i420Scratch_.plane(1), i420Scratch_.stride(1), ch);
    copyPlane(v, cw, i420Scratch_.plane(2), i420Scratch_.stride(2), ch);
    return true;
}

int32_t FFMPEGDecoder::lastPictureBytes(int32_t capacity) const
{
    const AVFrame *f = pVideoSrcFrame.get();
    if (f->width < 1 || f->width > DECODER_MAX_WIDTH || f->height < 1 || f->height > DECODER_MAX_HEIGHT)
        return DECODE_ERR_TOO_LARGE;
    const int64_t bytes = I420PictureBytes(f->width, f->height);
    if (bytes > capacity)
        return DECODE_ERR_TOO_LARGE;
    return int32_t(bytes);
}

int32_t FFMPEGDecoder::writeLastPicture(uint8_t *out, int32_t outCapacity)
{
    if (!isDecoderInit_ || !hasPicture_ || !out || outCapacity <= 0)
        return DECODE_ERR_ARGUMENTS;
    const int32_t bytes = lastPictureBytes(outCapacity);
    if (bytes <= 0)
        return bytes;
    const AVFrame *f = pVideoSrcFrame.get();
    const int64_t ySize = int64_t(f->width) * f->height;
    const int64_t cSize = int64_t((f->width + 1) / 2) * ((f->height + 1) / 2);
    if (!writeI420(out, out + ySize, out + ySize + cSize))
        return DECODE_ERR_CONVERT;
    return bytes;
}

int32_t FFMPEGDecoder::decodeInData(const uint8_t *in, int32_t inSize, uint8_t *out, int32_t outCapacity)
{
    if (!isDecoderInit_ || !in || inSize <= 0 || !out || outCapacity <= 0)
        return DECODE_ERR_ARGUMENTS;
    const int32_t r = receivePicture(in, inSize);
    if (r <= 0)
        return r;
    return writeLastPicture(out, outCapacity);
}

int32_t FFMPEGDecoder::decodeInPlace(const uint8_t *in, int32_t inSize, int32_t capacity, LentPlanes &lent)
{
    lent.reset();
    if (!isDecoderInit_ || !in || inSize <= 0 || capacity <= 0)
        return DECODE_ERR_ARGUMENTS;
    const int32_t r = receivePicture(in, inSize);
    if (r <= 0)
        return r;
    const int32_t bytes = lastPictureBytes(capacity);
    if (bytes <= 0)
        return bytes;
    const AVFrame *f = pVideoSrcFrame.get();
    AVPixelFormat plain = AV_PIX_FMT_NONE;
    isFullRange(f, plain);
    // Only a picture wholly in one of the memory's blocks is lent; the
    // planes are handed on as they are, full-range ones too, as the copy
    // would write them.
    if (plain != AV_PIX_FMT_YUV420P || !memory_ || !f->buf[0] || f->buf[1] || !memory_->isLent(f->buf[0]->data))
        return bytes;
    AVFrame *ref = av_frame_clone(f);
    if (!ref)
        return bytes; // copied out instead
    lent.keeper = std::shared_ptr<const void>(ref, [](const void *p) {
        AVFrame *frame = static_cast<AVFrame *>(const_cast<void *>(p));
        av_frame_free(&frame);
    });
    for (int i = 0; i < 3; ++i) {
        lent.data[i] = ref->data[i];
        lent.stride[i] = ref->linesize[i];
    }
    return bytes;
}

std::shared_ptr<NSYUVData> FFMPEGDecoder::decodeFrameData(const std::vector<uint8_t> &frame)
{
    if (!isDecoderInit_ || frame.empty() || frame.size() > size_t(INT32_MAX))
        return nullptr;
    if (receivePicture(frame.data(), int32_t(frame.size())) <= 0)
        return nullptr;
    const AVFrame *f = pVideoSrcFrame.get();
    if (f->width < 1 || f->width > DECODER_MAX_WIDTH || f->height < 1 || f->height > DECODER_MAX_HEIGHT)
        return nullptr;
    auto yuv = std::make_shared<NSYUVData>();
    yuv->nWidth = f->width;
    yuv->nHeight = f->height;
    const size_t cSize = size_t((f->width + 1) / 2) * size_t((f->height + 1) / 2);
    yuv->yData.resize(size_t(f->width) * size_t(f->height));
    yuv->uData.resize(cSize);
    yuv->vData.resize(cSize);
    if (!writeI420(yuv->yData.data(), yuv->uData.data(), yuv->vData.data()))
        return nullptr;
    return yuv;
}

bool FFMPEGDecoder::decodeFrame(const std::vector<uint8_t> &frame)
{
    if (!isDecoderInit_ || frame.empty() || frame.size() > size_t(INT32_MAX))
        return false;
    return receivePicture(frame.data(), int32_t(frame.size())) > 0;
}

QImage FFMPEGDecoder::getCurrentImage()
{
    if (!frameReady_ || !hasPicture_)
        return {};
    const AVFrame *f = pVideoSrcFrame.get();
    const int w = f->width;
    const int h = f->height;
    if (w <= 0 || h <= 0 || w > DECODER_MAX_WIDTH || h > DECODER_MAX_HEIGHT)
        return {};
    AVPixelFormat plain = AV_PIX_FMT_NONE;
    const bool full = isFullRange(f, plain);
    SwsContext *ctx = sws_getCachedContext(pVideoConvertCtx.release(), w, h, plain, w, h, AV_PIX_FMT_RGB24,
                                           SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    pVideoConvertCtx.reset(ctx);
    if (!ctx)
        return {};
    setRanges(ctx, full, true);
    // A buffer of libswscale's own layout, which the image then keeps.
    AlignedPicture rgb;
    if (!rgb.allocate(AV_PIX_FMT_RGB24, w, h))
        return {};
    if (sws_scale(ctx, f->data, f->linesize, 0, h, rgb.data(), rgb.linesize()) != h)
        return {};
    return rgb.image(QImage::Format_RGB888);
}

uint64_t FFMPEGDecoder::getDecodedFrameWidth() const
{
    if (hasPicture_)
        return uint64_t(pVideoSrcFrame->width);
    if (pVideoCodecCtx && pVideoCodecCtx->width > 0)
        return uint64_t(pVideoCodecCtx->width);
    return 0;
}

uint64_t FFMPEGDecoder::getDecodedFrameHeight() const
{
    if (hasPicture_)
        return uint64_t(pVideoSrcFrame->height);
    if (pVideoCodecCtx && pVideoCodecCtx->height > 0)
        return uint64_t(pVideoCodecCtx->height);
    return 0;
}

bool FFMPEGDecoder::clear()
{
    frameReady_ = false;
    return true;
}

std::vector<uint8_t> FFMPEGDecoder::copYUVData(const uint8_t *plane, int linesize, int width, int rows)
{
    if (!plane || width <= 0 || rows <= 0 || linesize <= 0)
        return {};
    std::vector<uint8_t> out(size_t(width) * size_t(rows), 0);
    const size_t perRow = size_t(std::min(linesize, width));
    for (int r = 0; r < rows; ++r)
        std::memcpy(out.data() + size_t(r) * size_t(width), plane + size_t(r) * size_t(linesize), perRow);
    return out;
}

// ---- audio, size, image and log helpers ------------------------------------------

bool FFMPEGDecoder::initAudioCodec(int codecID)
{
    pAudioCodecCtx.reset();
    pAudioCodec = avcodec_find_decoder(AVCodecID(codecID));
    if (!pAudioCodec || pAudioCodec->type != AVMEDIA_TYPE_AUDIO)
        return false;
    pAudioCodecCtx.reset(avcodec_alloc_context3(pAudioCodec));
    audioPacket_.reset(av_packet_alloc());
    audioFrame_.reset(av_frame_alloc());
    if (!pAudioCodecCtx || !audioPacket_ || !audioFrame_)
        return false;
    pAudioCodecCtx->sample_rate = 8000;
    // Mono in native order, what AV_CHANNEL_LAYOUT_MONO names (whose braces
    // leave out the opaque member: -Wmissing-field-initializers). The
    // layout it replaces, still unset, owns nothing.
    av_channel_layout_default(&pAudioCodecCtx->ch_layout, 1);
    pAudioCodecCtx->sample_fmt = AV_SAMPLE_FMT_S16;
    pAudioCodecCtx->bit_rate = 8000;
    if (avcodec_open2(pAudioCodecCtx.get(), pAudioCodec, nullptr) < 0) {
        pAudioCodecCtx.reset();
        return false;
    }
    return true;
}

int32_t FFMPEGDecoder::decodeAudioInData(const uint8_t *in, int32_t inSize, uint8_t *out, int32_t outCapacity)
{
    AVCodecContext *ctx = pAudioCodecCtx.get();
    if (!ctx || !in || inSize <= 0 || !out || outCapacity < 0)
        return -1;
    AVPacket *pkt = audioPacket_.get();
    pkt->data = const_cast<uint8_t *>(in);
    pkt->size = inSize;
    const int sent = avcodec_send_packet(ctx, pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    if (sent < 0)
        return 0;
    AVFrame *f = audioFrame_.get();
    if (avcodec_receive_frame(ctx, f) < 0)
        return 0;
    // The first plane's sound: every channel of a packed format, one of a
    // planar one; the plane's stride may hold padding after it.
    const AVSampleFormat fmt = AVSampleFormat(f->format);
    const int channels = av_sample_fmt_is_planar(fmt) ? 1 : f->ch_layout.nb_channels;
    const int bytes = f->nb_samples * channels * av_get_bytes_per_sample(fmt);
    int32_t result = 0;
    if (bytes > outCapacity)
        result = DECODE_ERR_TOO_LARGE;
    else if (bytes > 0 && bytes <= f->linesize[0]) {
        std::memcpy(out, f->data[0], size_t(bytes));
        result = bytes;
    }
    av_frame_unref(f);
    return result;
}

void FFMPEGDecoder::setFrameHeigtht(float height, float width)
{
    outHeight_ = height;
    outWidth_ = width;
    if (pVideoCodecCtx) {
        pVideoCodecCtx->height = int(height);
        pVideoCodecCtx->width = int(width);
    }
}

QImage FFMPEGDecoder::imageFromAVPicture(const uint8_t *rgb, int linesize, int width, int height)
{
    if (!rgb || width < 1 || height < 1 || width > DECODER_MAX_WIDTH || height > DECODER_MAX_HEIGHT
        || linesize < width * 3)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    for (int r = 0; r < height; ++r)
        std::memcpy(image.scanLine(r), rgb + size_t(r) * size_t(linesize), size_t(width) * 3);
    return image;
}

namespace {

std::atomic<FFMPEGDecoder::LogCallback> logCallback{nullptr};

void logBridge(void *avcl, int level, const char *format, va_list args)
{
    const FFMPEGDecoder::LogCallback callback = logCallback.load();
    if (!callback)
        return;
    // One buffer per thread: FFmpeg logs from its own threads too.
    thread_local char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    const AVClass *cls = avcl ? *static_cast<AVClass *const *>(avcl) : nullptr;
    const char *item = cls && cls->item_name ? cls->item_name(avcl) : "unknown";
    callback(level, item ? item : "unknown", text);
}

} // namespace

void FFMPEGDecoder::registerLogCallback(LogCallback callback)
{
    logCallback.store(callback);
    av_log_set_callback(callback ? logBridge : av_log_default_callback);
}
