// Every drawing path that hands a buffer to libswscale, over many sizes.
// libswscale writes whole SIMD blocks past a row's end and a plane's last
// row; into a buffer sized exactly for the pixels those writes damage the
// heap, where AddressSanitizer cannot see them (the library is not
// instrumented). So each case checks guard bytes after the buffers written,
// and the pictures' last rows and columns, not only that nothing crashed.
#include "WQSDK/player/AlignedPicture.h"
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/PictureScaler.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A flat picture of one colour: every pixel drawn from it must come out the
// same, the last row and column included.
constexpr uint8_t kY = 81, kU = 90, kV = 240;

// An I420 picture in tight rows (as a copied record holds it), the planes
// back to back with nothing after them.
struct TightPicture {
    int W, H;
    Bytes y, u, v;
    TightPicture(int w, int h)
        : W(w)
        , H(h)
        , y(size_t(w) * h, kY)
        , u(size_t((w + 1) / 2) * ((h + 1) / 2), kU)
        , v(size_t((w + 1) / 2) * ((h + 1) / 2), kV)
    {
    }
};

// Target sizes: every width and height from 1 to 64 somewhere in the list,
// odd and even, then steps up to 1920.
std::vector<QSize> targetSizes()
{
    std::vector<QSize> sizes;
    for (int i = 1; i <= 64; ++i)
        sizes.emplace_back(i, 65 - i);
    for (int i = 1; i <= 64; i += 7)
        sizes.emplace_back(i, i);
    for (int s :
        { 65, 95, 127, 128, 129, 150, 255, 319, 320, 321, 480, 567, 568, 640, 719, 1023, 1080, 1279, 1920 })
        sizes.emplace_back(s, s * 9 / 16 + 1);
    sizes.emplace_back(1920, 1080);
    sizes.emplace_back(1, 568);
    sizes.emplace_back(568, 1);
    return sizes;
}

// Checks the image is `want` in size, every pixel the flat colour's (within
// the filters' rounding: an unwritten or misplaced pixel is far off), and no
// guard byte touched.
void expectFlat(const PictureScaler &scaler, QSize want, const std::string &what)
{
    ASSERT_TRUE(scaler.guardsIntact()) << what << ": a pass wrote past its buffer";
    const QImage &image = scaler.image();
    ASSERT_EQ(image.size(), want) << what;
    // Full-range BT.601 of (81, 90, 240): a strong red.
    const QRgb red = qRgb(238, 14, 13);
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            if (std::abs(qRed(p) - qRed(red)) > 12 || std::abs(qGreen(p) - qGreen(red)) > 12
                || std::abs(qBlue(p) - qBlue(red)) > 12) {
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << p;
                return;
            }
        }
    }
}

} // namespace

TEST(PictureBuffers, AlignedPictureFollowsFfmpegsLayoutAndItsGuardsSeeAWritePastIt)
{
    struct Case {
        AVPixelFormat format;
        int w, h;
    };
    for (const Case c : { Case { AV_PIX_FMT_YUV420P, 1, 1 }, Case { AV_PIX_FMT_YUV420P, 51, 7 },
             Case { AV_PIX_FMT_BGRA, 3, 5 }, Case { AV_PIX_FMT_RGB24, 333, 199 } }) {
        AlignedPicture p;
        ASSERT_TRUE(p.allocate(c.format, c.w, c.h));
        for (int i = 0; i < 4 && p.plane(i); ++i) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p.plane(i)) % AlignedPicture::kAlignment, 0u) << i;
            EXPECT_EQ(p.stride(i) % AlignedPicture::kAlignment, 0) << i;
        }
        EXPECT_TRUE(p.guardsIntact());
        p.plane(0)[p.bytes()] ^= 1;
        EXPECT_FALSE(p.guardsIntact()) << "a write just past the padding";
    }
    AlignedPicture none;
    EXPECT_FALSE(none.allocate(AV_PIX_FMT_YUV420P, 0, 5));
    EXPECT_FALSE(none.allocate(AV_PIX_FMT_NONE, 5, 5));
    EXPECT_TRUE(none.isNull());
}

TEST(PictureBuffers, ScalerOverEveryTargetSizeSourceZoomAndTurn)
{
    // Sources of the cameras' sizes and odd ones, in tight rows.
    struct Source {
        int w, h;
    };
    // Every target size from the small and odd sources; from the large ones
    // the steps and every seventh small size (each size change makes new
    // scaling contexts, which at 1080p costs more than the pass itself).
    const std::vector<QSize> targets = targetSizes();
    size_t n = 0;
    for (const Source s : { Source { 320, 240 }, Source { 333, 199 }, Source { 17, 9 }, Source { 2, 2 },
             Source { 640, 360 }, Source { 1280, 720 }, Source { 1920, 1080 } }) {
        const TightPicture pic(s.w, s.h);
        const uint8_t *planes[3] = { pic.y.data(), pic.u.data(), pic.v.data() };
        const int strides[3] = { s.w, (s.w + 1) / 2, (s.w + 1) / 2 };
        // One scaler for the whole list, as a view keeps one while its size
        // changes; a second one for zoomed passes, turned every other time.
        PictureScaler plain, zoomed;
        for (const QSize t : targets) {
            if (s.w >= 640 && t.width() <= 64 && t.width() % 7)
                continue;
            const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " to "
                + std::to_string(t.width()) + "x" + std::to_string(t.height());
            ASSERT_TRUE(plain.scale(planes, strides, s.w, s.h, 1.0f, false, t)) << what;
            expectFlat(plain, t, what);
            const bool turned = ++n % 2;
            ASSERT_TRUE(zoomed.scale(planes, strides, s.w, s.h, 0.35f, turned, t)) << what << " zoomed";
            expectFlat(zoomed, t, what + " zoomed");
        }
    }
}

TEST(PictureBuffers, ScalerDrawsIntoNewPixelsWhileAnEarlierImageIsHeld)
{
    const TightPicture pic(64, 48);
    const uint8_t *planes[3] = { pic.y.data(), pic.u.data(), pic.v.data() };
    const int strides[3] = { 64, 32, 32 };
    PictureScaler scaler;
    ASSERT_TRUE(scaler.scale(planes, strides, 64, 48, 1.0f, false, QSize(40, 30)));
    const QImage held = scaler.image();
    const QImage before = held.copy();
    TightPicture dark(64, 48);
    std::fill(dark.y.begin(), dark.y.end(), uint8_t(16));
    std::fill(dark.u.begin(), dark.u.end(), uint8_t(128));
    std::fill(dark.v.begin(), dark.v.end(), uint8_t(128));
    const uint8_t *darkPlanes[3] = { dark.y.data(), dark.u.data(), dark.v.data() };
    ASSERT_TRUE(scaler.scale(darkPlanes, strides, 64, 48, 1.0f, true, QSize(40, 30)));
    EXPECT_EQ(held, before) << "the held picture changed under its holder";
    EXPECT_NE(scaler.image(), before);
    EXPECT_TRUE(scaler.guardsIntact());
}

namespace {

// One JPEG picture of w x h in 4:2:2 (the layout the decoder converts with
// libswscale), flat in the test colour.
Bytes jpeg422(int w, int h)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> c(
        avcodec_alloc_context3(codec), [](AVCodecContext *p) { avcodec_free_context(&p); });
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational { 1, 25 };
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> f(av_frame_alloc(), [](AVFrame *p) { av_frame_free(&p); });
    f->format = AV_PIX_FMT_YUVJ422P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return {};
    for (int y = 0; y < h; ++y) {
        std::memset(f->data[0] + y * f->linesize[0], kY, size_t(w));
        std::memset(f->data[1] + y * f->linesize[1], kU, size_t((w + 1) / 2));
        std::memset(f->data[2] + y * f->linesize[2], kV, size_t((w + 1) / 2));
    }
    f->pts = 0;
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> p(
        av_packet_alloc(), [](AVPacket *q) { av_packet_free(&q); });
    if (avcodec_send_frame(c.get(), f.get()) < 0 || avcodec_send_frame(c.get(), nullptr) < 0
        || avcodec_receive_packet(c.get(), p.get()) < 0)
        return {};
    return Bytes(p->data, p->data + p->size);
}

} // namespace

TEST(PictureBuffers, DecoderConversionsIntoTightPlanesAndSnapshotsOverPictureSizes)
{
    std::vector<QSize> sizes;
    for (int i = 1; i <= 64; i += 3)
        sizes.emplace_back(i, 65 - i);
    for (int s : { 65, 127, 150, 321, 640, 1279 })
        sizes.emplace_back(s, s * 3 / 4 + 1);
    constexpr size_t kGuard = 256;
    for (const QSize size : sizes) {
        const int w = size.width(), h = size.height();
        const std::string what = std::to_string(w) + "x" + std::to_string(h);
        const Bytes jpeg = jpeg422(w, h);
        ASSERT_FALSE(jpeg.empty()) << what;
        FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("MJPEG"), 0, w, h);
        ASSERT_TRUE(dec.isDecoderInit()) << what;
        // The caller's buffer, exactly the picture's bytes, then guards.
        const size_t bytes = size_t(I420PictureBytes(w, h));
        Bytes out(bytes + kGuard, 0xEE);
        ASSERT_EQ(
            dec.decodeInData(jpeg.data(), int32_t(jpeg.size()), out.data(), int32_t(bytes)), int32_t(bytes))
            << what;
        for (size_t i = bytes; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << what << ": the conversion wrote past the caller's planes";
        EXPECT_NEAR(out[0], kY, 2) << what;
        EXPECT_NEAR(out[size_t(w) * h - 1], kY, 2) << what << ": the last luma pixel";
        EXPECT_NEAR(out[bytes - 1], kV, 3) << what << ": the last chroma pixel";

        const QImage snapshot = dec.getCurrentImage();
        ASSERT_EQ(snapshot.size(), size) << what;
        const QRgb last = snapshot.pixel(w - 1, h - 1);
        EXPECT_GT(qRed(last), 200) << what;
        EXPECT_EQ(last, snapshot.pixel(0, 0)) << what;
    }
}
