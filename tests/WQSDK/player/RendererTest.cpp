// The I420 renderer under Xvfb, on each of its surfaces (GL and the CPU): a
// known test card drawn into the widget comes back from grab() in the
// shader's colours (checked against the same conversion done on the CPU),
// zoom magnifies about the centre, the turn shows the card upside down; and
// the CPU converters give the known values.
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/YUVConvert.h"
#include "WQSDK/player/YUVRenderer.h"

#include "platform/PhotoAlbum.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 320, kH = 240;

// Eight colour bars on top; below the middle the bars in reverse order and
// darker, so that both a left-right and an up-down turn show.
struct Bar {
    uint8_t y, u, v;
};
const Bar kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                      {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

Bar cardAt(int x, int y)
{
    const int bar = x / (kW / 8);
    if (y < kH / 2)
        return kBars[bar];
    Bar b = kBars[7 - bar];
    b.y = uint8_t(b.y / 2 + 8);
    return b;
}

std::vector<uint8_t> testCard()
{
    std::vector<uint8_t> card(kW * kH * 3 / 2);
    uint8_t *Y = card.data(), *U = Y + kW * kH, *V = U + kW * kH / 4;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Bar b = cardAt(x, y);
            Y[y * kW + x] = b.y;
            if (y % 2 == 0 && x % 2 == 0) {
                U[(y / 2) * (kW / 2) + x / 2] = b.u;
                V[(y / 2) * (kW / 2) + x / 2] = b.v;
            }
        }
    return card;
}

// The screen colour the renderer promises: full-range BT.601 on 0..1 texels.
QColor expected(const Bar &b)
{
    const double y = b.y / 255.0, u = b.u / 255.0 - 0.5, v = b.v / 255.0 - 0.5;
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return QColor(c(y + 1.402 * v), c(y - 0.344 * u - 0.714 * v), c(y + 1.772 * u));
}

void expectNear(const QColor &got, const QColor &want, int tolerance)
{
    EXPECT_LE(std::abs(got.red() - want.red()), tolerance) << got.red() << " vs " << want.red();
    EXPECT_LE(std::abs(got.green() - want.green()), tolerance) << got.green() << " vs " << want.green();
    EXPECT_LE(std::abs(got.blue() - want.blue()), tolerance) << got.blue() << " vs " << want.blue();
}

// Points well inside bars and halves, away from the filtered edges.
std::vector<QPoint> probes()
{
    std::vector<QPoint> p;
    for (int bar = 0; bar < 8; ++bar)
        for (int y : {30, 90, 150, 210})
            p.emplace_back(bar * 40 + 20, y);
    return p;
}

struct ShownRenderer {
    ShownRenderer()
    {
        EXPECT_EQ(view.drawsOnCpu(), qgetenv("WQ_PLAYER_DRAWING") == "cpu");
        EXPECT_EQ(view.glSurface() == nullptr, view.drawsOnCpu());
        view.resize(kW, kH);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(wqtest::waitUntil([&] { return view.isGLESSetup(); }));
    }
    ~ShownRenderer() { YUVRenderer::setReverse(false); }
    void draw()
    {
        const std::vector<uint8_t> card = testCard();
        view.renderYUVData(card.data(), int32_t(card.size()), kW, kH);
    }
    QImage grab() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    YUVRenderer view;
};

// Each case once on each surface, whatever the GL driver (the setting picks).
class Renderer : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        saved_ = qgetenv("WQ_PLAYER_DRAWING");
        qputenv("WQ_PLAYER_DRAWING", GetParam());
    }
    void TearDown() override { qputenv("WQ_PLAYER_DRAWING", saved_); }

private:
    QByteArray saved_;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Surfaces, Renderer, testing::Values("gl", "cpu"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_P(Renderer, DrawsTheTestCardInTheShaderColours)
{
    ShownRenderer r;
    ASSERT_TRUE(r.view.isRenderEnable());
    r.draw();
    const QImage shot = r.grab();
    wqtest::saveImage(shot, std::string("renderer-test-card-") + GetParam());
    ASSERT_EQ(shot.size(), QSize(kW, kH));
    for (const QPoint &p : probes()) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        expectNear(shot.pixelColor(p), expected(cardAt(p.x(), p.y())), 2);
    }
    // The read-back gives the same picture.
    const QImage back = r.view.snapshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), QSize(kW, kH));
    for (const QPoint &p : probes())
        expectNear(back.pixelColor(p), shot.pixelColor(p), 1);
}

// The drawable as an image, and the held picture saved to the album.
TEST_P(Renderer, ReadBackAndHeldPictureToTheAlbum)
{
    ShownRenderer r;
    EXPECT_FALSE(r.view.ScreenShotAndSaveToPath("unused.png")) << "no picture held yet";
    r.draw();
    const QImage shot = r.grab();
    const QImage back = r.view.glToUIImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), QSize(kW, kH));
    for (const QPoint &p : probes())
        expectNear(back.pixelColor(p), shot.pixelColor(p), 1);

    QString path;
    bool ok = false;
    ASSERT_TRUE(r.view.ScreenShotAndSaveToPath("unused.png", [&](bool saved, const QString &p) {
        ok = saved;
        path = p;
    }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !path.isEmpty(); }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(path.startsWith(platform::PhotoAlbum::folder()));
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(kW, kH));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              r.view.heldPictureBGR24().convertToFormat(QImage::Format_RGB32));
    for (const QPoint &p : probes())
        expectNear(saved.pixelColor(p), expected(cardAt(p.x(), p.y())), 3);
    platform::PhotoAlbum::deleteImageNow(path);
}

TEST_P(Renderer, ZoomStepsAndMagnifiesAboutTheCentre)
{
    ShownRenderer r;
    r.draw();
    struct Step {
        double gesture;
        int times;
        float fScale;
    };
    // Spread zooms in by 0.01 a step down to 0.1, pinch out by 0.05 up to 1.0;
    // exactly 1.0 counts as a spread.
    const Step steps[] = {{1.0, 1, 0.99f}, {0.5, 1, 1.0f}, {0.9, 3, 1.0f}, {1.5, 200, 0.1f}, {0.2, 6, 0.4f},
                          {0.2, 100, 1.0f}};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.gesture << " x" << s.times);
        for (int i = 0; i < s.times; ++i)
            EXPECT_TRUE(r.view.scale(s.gesture));
        EXPECT_NEAR(r.view.fScale(), s.fScale, 1e-4);
    }
    for (int i = 0; i < 50; ++i)
        r.view.scale(1.0);
    const double f = r.view.fScale();
    ASSERT_NEAR(f, 0.5, 1e-3);
    const QImage shot = r.grab();
    wqtest::saveImage(shot, std::string("renderer-zoom-2x-") + GetParam());
    // A widget pixel shows the card at centre + (pixel - centre) x fScale.
    for (const QPoint p : {QPoint(45, 40), QPoint(120, 100), QPoint(200, 150), QPoint(275, 200)}) {
        const int cx = int(kW / 2 + (p.x() + 0.5 - kW / 2) * f);
        const int cy = int(kH / 2 + (p.y() + 0.5 - kH / 2) * f);
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y() << " -> " << cx << "," << cy);
        expectNear(shot.pixelColor(p), expected(cardAt(cx, cy)), 2);
    }
    // clearView resets the zoom but keeps the loaded matrix until the next step.
    r.view.clearView();
    EXPECT_FLOAT_EQ(r.view.fScale(), 1.0f);
}

TEST_P(Renderer, TurnShowsTheCardUpsideDown)
{
    ShownRenderer r;
    YUVRenderer::setReverse(true);
    EXPECT_TRUE(YUVRenderer::isReversed());
    r.draw();
    const QImage shot = r.grab();
    wqtest::saveImage(shot, std::string("renderer-turned-") + GetParam());
    for (const QPoint &p : probes()) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        expectNear(shot.pixelColor(p), expected(cardAt(kW - 1 - p.x(), kH - 1 - p.y())), 2);
    }
    YUVRenderer::setReverse(false);
    r.draw();
    const QImage back = r.grab();
    for (const QPoint &p : probes())
        expectNear(back.pixelColor(p), expected(cardAt(p.x(), p.y())), 2);
}

// Every drawable size shows the picture to its last column and row, upright
// and turned: the CPU surface's conversion writes whole groups of eight
// pixels a row, and a row of another length must not keep its last pixels
// unwritten.
TEST_P(Renderer, DrawsToTheLastColumnAndRowAtAnySize)
{
    ShownRenderer r;
    r.draw();
    for (const QSize size : {QSize(317, 240), QSize(322, 181), QSize(161, 121)})
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (turned ? " turned" : ""));
            YUVRenderer::setReverse(turned);
            r.view.resize(size);
            ASSERT_TRUE(wqtest::waitUntil([&] { return r.view.size() == size; }));
            r.view.freshRender();
            const QImage shot = r.grab();
            ASSERT_EQ(shot.size(), size);
            const int w = size.width(), h = size.height();
            for (const QPoint p : {QPoint(w - 1, h / 4), QPoint(w - 1, h * 3 / 4), QPoint(w / 16, h - 1),
                                   QPoint(w * 15 / 16, h - 1)}) {
                SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
                int cx = std::min(kW - 1, int((p.x() + 0.5) * kW / w));
                int cy = std::min(kH - 1, int((p.y() + 0.5) * kH / h));
                if (turned) {
                    cx = kW - 1 - cx;
                    cy = kH - 1 - cy;
                }
                expectNear(shot.pixelColor(p), expected(cardAt(cx, cy)), 3);
            }
        }
}

// Whether the machine may have a GPU's GL driver is told without loading
// one: a DRM card or render node, or NVIDIA's control device, and the GL
// library not told to draw in software.
TEST(RendererChoice, GpuDriverPossibleOnlyWithAGpuDeviceAndNoSoftwareSetting)
{
    struct Case {
        const char *name;
        std::vector<const char *> files; // under the device folder
        const char *software;            // LIBGL_ALWAYS_SOFTWARE
        bool possible;
    };
    const Case cases[] = {
        {"no devices", {}, "", false},
        {"a render node", {"dri/renderD128"}, "", true},
        {"a card", {"dri/card0"}, "", true},
        {"something else in dri", {"dri/by-path"}, "", false},
        {"NVIDIA's driver", {"nvidiactl"}, "", true},
        {"software asked", {"dri/renderD128"}, "1", false},
        {"software asked in words", {"dri/card0"}, "true", false},
        {"software not asked", {"dri/renderD128"}, "0", true},
        {"software refused in words", {"nvidiactl"}, "false", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dev;
        ASSERT_TRUE(dev.isValid());
        ASSERT_TRUE(QDir(dev.path()).mkpath("dri"));
        for (const char *f : c.files) {
            QFile file(dev.filePath(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(gpuDriverPossible(dev.path(), c.software), c.possible);
    }
}

TEST_P(Renderer, IgnoresPicturesItCannotHold)
{
    ShownRenderer r;
    const std::vector<uint8_t> card = testCard();
    struct Case {
        const uint8_t *data;
        int32_t size, W, H;
    };
    const Case cases[] = {{nullptr, 100, 10, 10}, {card.data(), 0, kW, kH}, {card.data(), 100, 0, 10},
                          {card.data(), 100, 10, -1}, {card.data(), 100, 4096, 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.W << "x" << c.H);
        r.view.renderYUVData(c.data, c.size, c.W, c.H);
        EXPECT_EQ(r.view.dataWidth(), 0);
    }
    // Drawing disabled (application not active): nothing is taken.
    r.view.setRenderEnable(false);
    r.draw();
    EXPECT_EQ(r.view.dataWidth(), 0);
}

TEST(YUVConvert, TableConversionGivesTheKnownColours)
{
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Case cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {128, 128, 200, 130, 72, 245},
                          {235, 128, 255, 255, 152, 255}, {16, 0, 128, 0, 50, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v));
        // A 3 x 3 picture: odd width and height take the last chroma sample.
        const uint8_t Y[9] = {c.y, c.y, c.y, c.y, c.y, c.y, c.y, c.y, c.y};
        const uint8_t U[1] = {c.u}, V[1] = {c.v};
        uint32_t out[9] = {};
        yuv::YUV420ToRGB32(out, Y, U, V, 3, 3, 3, 1, 12, yuv::defaultYUVTable());
        for (uint32_t px : out) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(&px);
            EXPECT_EQ(bytes[0], c.b);
            EXPECT_EQ(bytes[1], c.g);
            EXPECT_EQ(bytes[2], c.r);
            EXPECT_EQ(bytes[3], 0);
        }
    }
}

TEST(YUVConvert, FloatConversionToBGR24)
{
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Case cases[] = {{128, 128, 128, 128, 128, 128}, {128, 128, 255, 128, 37, 255}, {0, 0, 0, 0, 135, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v));
        const uint8_t Y[4] = {c.y, c.y, c.y, c.y}, U[1] = {c.u}, V[1] = {c.v};
        uint8_t out[12] = {};
        ASSERT_TRUE(yuv::YUV420_To_BGR24(Y, U, V, out, 2, 2));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i * 3 + 0], c.b);
            EXPECT_EQ(out[i * 3 + 1], c.g);
            EXPECT_EQ(out[i * 3 + 2], c.r);
        }
    }
    uint8_t out[12];
    const uint8_t p[4] = {};
    EXPECT_FALSE(yuv::YUV420_To_BGR24(nullptr, p, p, out, 2, 2));
    EXPECT_FALSE(yuv::YUV420_To_BGR24(p, p, p, nullptr, 2, 2));
}

TEST_P(Renderer, ResizeRebuildsTheDrawableAtTheNewSize)
{
    ShownRenderer r;
    r.draw();
    r.view.resize(kW / 2, kH / 2);
    ASSERT_TRUE(wqtest::waitUntil([&] { return r.view.size() == QSize(kW / 2, kH / 2); }));
    // A layout pass clears the drawable until the picture is drawn again.
    r.view.layoutSubviews();
    const uint64_t drawn = r.view.picturesDrawn();
    const QImage cleared = r.grab();
    EXPECT_EQ(r.view.picturesDrawn(), drawn);
    EXPECT_EQ(cleared.pixelColor(kW / 4, kH / 4), QColor(0, 0, 0));
    r.view.freshRender();
    const QImage shot = r.grab();
    ASSERT_EQ(shot.size(), QSize(kW / 2, kH / 2));
    EXPECT_EQ(r.view.snapshot().size(), QSize(kW / 2, kH / 2));
    // The whole card, at half size: bar centres every 20 pixels.
    for (int bar = 0; bar < 8; ++bar)
        for (int y : {15, 45, 75, 105}) {
            SCOPED_TRACE(testing::Message() << bar << "," << y);
            expectNear(shot.pixelColor(bar * 20 + 10, y), expected(cardAt(bar * 40 + 20, y * 2)), 3);
        }
}

// A stream's start: clearView resets the zoom, the first picture comes, and
// the one layout pass after it applies the reset. The pass keeps that
// picture on the drawable, whether a paint drew it already or not, and the
// picture is drawn unzoomed.
TEST_P(Renderer, TheLayoutPassAtAStreamsStartKeepsItsFirstPicture)
{
    ShownRenderer r;
    r.draw();
    for (int i = 0; i < 50; ++i)
        r.view.scale(1.0);
    ASSERT_NEAR(r.view.fScale(), 0.5, 1e-3);
    r.grab(); // drawn zoomed
    r.view.clearView();
    for (const bool paintedFirst : {false, true}) {
        SCOPED_TRACE(paintedFirst ? "painted before the pass" : "not painted before the pass");
        const uint64_t uploaded = r.view.picturesUploaded();
        r.draw();
        if (paintedFirst)
            r.grab();
        r.view.layoutKeepingPicture();
        const QImage shot = r.grab();
        EXPECT_EQ(r.view.picturesUploaded(), uploaded + 1);
        for (const QPoint &p : probes()) {
            SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
            expectNear(shot.pixelColor(p), expected(cardAt(p.x(), p.y())), 2);
        }
    }
}

TEST_P(Renderer, HandedPicturesOfChangingSizeAreDrawnWithoutACopy)
{
    // The textures are updated in place while the size stays, and made anew
    // when it changes: a card, a small grey picture, the card again, each
    // handed over as a buffer the renderer keeps.
    ShownRenderer r;
    const std::vector<uint8_t> card = testCard();
    auto handed = [](const std::vector<uint8_t> &bytes, int W, int H) {
        auto p = std::make_shared<HandedPicture>(bytes.size() + 4096);
        std::copy(bytes.begin(), bytes.end(), p->data());
        p->size = int32_t(bytes.size());
        p->W = W;
        p->H = H;
        return p;
    };
    const std::vector<uint8_t> grey(size_t(I420PictureBytes(64, 48)), 128);
    const Bar greyBar{128, 128, 128};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PicturePtr first = handed(card, kW, kH);
        const std::weak_ptr<HandedPicture> kept = first;
        r.view.renderPicture(std::move(first));
        EXPECT_FALSE(kept.lock()->shown) << "not drawn before a paint";
        QImage shot = r.grab();
        EXPECT_TRUE(kept.lock()->shown) << "drawn: the pacing worker may hand on the next";
        for (const QPoint &p : probes())
            expectNear(shot.pixelColor(p), expected(cardAt(p.x(), p.y())), 2);
        EXPECT_EQ(r.view.GetRBGImage().size(), QSize(kW, kH));
        EXPECT_FALSE(kept.expired()) << "the renderer holds the buffer it was handed";

        r.view.renderPicture(handed(grey, 64, 48));
        EXPECT_TRUE(kept.expired()) << "and lets go of it for the next one";
        shot = r.grab();
        for (const QPoint &p : probes())
            expectNear(shot.pixelColor(p), expected(greyBar), 2);
        EXPECT_EQ(r.view.dataWidth(), 64);
    }
    const uint64_t uploaded = r.view.picturesUploaded();
    r.grab(); // a repaint without a new picture uploads nothing
    EXPECT_EQ(r.view.picturesUploaded(), uploaded);

    // A buffer too small for the size it claims is not drawn.
    auto small = std::make_shared<HandedPicture>(100);
    small->size = 100;
    small->W = kW;
    small->H = kH;
    r.view.renderPicture(small);
    EXPECT_EQ(r.view.dataWidth(), 64);
}

TEST_P(Renderer, LentPicturesWithPaddedRowsDrawLikePackedOnes)
{
    // A picture the decoder wrote in place keeps its padded rows (junk in
    // the padding): drawn, and converted on the CPU for snapshots, just as
    // the same picture packed; the renderer never writes into it, holds its
    // block while it shows it and lets go of it for the next picture.
    ShownRenderer r;
    r.draw();
    const QImage packedRGB = r.view.GetRBGImage();
    const QImage packedBGR = r.view.heldPictureBGR24();
    ASSERT_FALSE(packedRGB.isNull());

    const std::vector<uint8_t> card = testCard();
    const int strides[3] = {kW + 64, kW / 2 + 32, kW / 2 + 32};
    const size_t planeBytes[3] = {size_t(strides[0]) * kH, size_t(strides[1]) * (kH / 2),
                                  size_t(strides[2]) * (kH / 2)};
    auto block = std::make_shared<std::vector<uint8_t>>(planeBytes[0] + planeBytes[1] + planeBytes[2], 0xEE);
    const uint8_t *from[3] = {card.data(), card.data() + kW * kH, card.data() + kW * kH * 5 / 4};
    const int widths[3] = {kW, kW / 2, kW / 2};
    const int rows[3] = {kH, kH / 2, kH / 2};
    LentPlanes lent;
    uint8_t *at = block->data();
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < rows[i]; ++row)
            std::memcpy(at + size_t(row) * strides[i], from[i] + size_t(row) * widths[i], size_t(widths[i]));
        lent.data[i] = at;
        lent.stride[i] = strides[i];
        at += planeBytes[i];
    }
    const std::vector<uint8_t> before = *block;
    const std::weak_ptr<std::vector<uint8_t>> kept = block;
    lent.keeper = std::move(block);

    auto picture = std::make_shared<HandedPicture>(0); // no buffer of its own
    picture->lent = std::move(lent);
    picture->size = int32_t(I420PictureBytes(kW, kH));
    picture->W = kW;
    picture->H = kH;
    r.view.renderPicture(std::move(picture));
    const QImage shot = r.grab();
    for (const QPoint &p : probes())
        expectNear(shot.pixelColor(p), expected(cardAt(p.x(), p.y())), 2);
    EXPECT_EQ(r.view.GetRBGImage(), packedRGB);
    EXPECT_EQ(r.view.heldPictureBGR24(), packedBGR);
    ASSERT_FALSE(kept.expired()) << "held while shown";
    EXPECT_TRUE(*kept.lock() == before) << "nothing written into the lent picture";

    r.draw();
    EXPECT_TRUE(kept.expired()) << "let go of for the next picture";
}
