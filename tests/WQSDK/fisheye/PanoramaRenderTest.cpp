// The renderer drawing a synthetic fisheye test card under Mesa's OpenGL ES
// 2.0: a circle of four quarters, each with an inner and an outer colour,
// on grey. Pixels read back at chosen points are classified by the nearest
// card colour (as the shader turns it into RGB); a picture per mode is kept
// for a person to look at.
#include "WQSDK/fisheye/FisheyePanorama.h"
#include "WQSDK/fisheye/ModelBase.h"

#include "tests/WQSDK/fisheye/EsContext.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kCardW = 640, kCardH = 480;
constexpr float kCx = 320, kCy = 240, kR = 240;
constexpr int kViewW = 480, kViewH = 360;

// Card classes: 0-3 the quarters' outer colours (counter-clockwise from the
// upper right as seen in the picture), 4-7 their inner colours, 8 grey
// outside the circle, 9 black (nothing drawn).
constexpr int kGrey = 8, kBlack = 9;
const std::array<std::array<int, 3>, 9> kCardRgb { {
    { 255, 0, 0 }, { 0, 200, 0 }, { 0, 0, 255 }, { 255, 255, 0 },
    { 200, 0, 200 }, { 0, 200, 200 }, { 255, 128, 0 }, { 255, 255, 255 },
    { 100, 100, 100 },
} };

struct Yuv {
    int y, u, v;
};

Yuv toYuv(const std::array<int, 3> &c)
{
    const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    auto level = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return { level(y), level(0.492 * (c[2] - y) + 128), level(0.877 * (c[0] - y) + 128) };
}

// What the shader makes of a card colour.
std::array<int, 3> shown(const Yuv &c)
{
    const double y = c.y / 255.0, u = c.u / 255.0 - 0.5, v = c.v / 255.0 - 0.5;
    auto level = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return { level(y + 1.13983 * v), level(y - 0.39465 * u - 0.58060 * v), level(y + 2.03211 * u) };
}

// The card's class at a picture point (x right, y down).
int cardClass(float x, float y)
{
    const float dx = x - kCx, dy = kCy - y;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r >= kR)
        return kGrey;
    float a = std::atan2(dy, dx);
    if (a < 0)
        a += 2 * fisheye::kPi;
    const int quarter = std::min(3, int(a / (fisheye::kPi / 2)));
    return r < kR / 2 ? 4 + quarter : quarter;
}

std::vector<uint8_t> testCard()
{
    std::vector<uint8_t> i420(size_t(kCardW) * kCardH * 3 / 2);
    uint8_t *Y = i420.data(), *U = Y + kCardW * kCardH, *V = U + kCardW * kCardH / 4;
    for (int y = 0; y < kCardH; ++y)
        for (int x = 0; x < kCardW; ++x) {
            const Yuv c = toYuv(kCardRgb[size_t(cardClass(x + 0.5f, y + 0.5f))]);
            Y[y * kCardW + x] = uint8_t(c.y);
            if (x % 2 == 0 && y % 2 == 0) {
                const Yuv b = toYuv(kCardRgb[size_t(cardClass(x + 1.0f, y + 1.0f))]);
                U[(y / 2) * (kCardW / 2) + x / 2] = uint8_t(b.u);
                V[(y / 2) * (kCardW / 2) + x / 2] = uint8_t(b.v);
            }
        }
    return i420;
}

struct Drawn {
    std::vector<uint8_t> rgba; // bottom row first
    // The nearest card class of the pixel at (x, y) from the top left, and
    // how far it is from it.
    int classAt(int x, int y, int *distance = nullptr) const
    {
        const uint8_t *p = &rgba[(size_t(kViewH - 1 - y) * kViewW + size_t(x)) * 4];
        int best = kBlack, bestD = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        for (size_t k = 0; k < kCardRgb.size(); ++k) {
            const auto c = shown(toYuv(kCardRgb[k]));
            const int d = (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]);
            if (d < bestD) {
                best = int(k);
                bestD = d;
            }
        }
        if (distance)
            *distance = int(std::sqrt(double(bestD)));
        return best;
    }
};

// Draws the card in a mode (passes render passes) and keeps its picture.
Drawn draw(int mode, int passes, const std::string &picture)
{
    fisheyetest::EsContext es(kViewW, kViewH);
    EXPECT_TRUE(es.ok);
    Drawn out;
    if (!es.ok)
        return out;
    {
        CFisheyePanorama renderer;
        fisheye_init(renderer);
        EXPECT_TRUE(fisheye_create_program(renderer));
        fisheye_set_view_size(renderer, kViewW, kViewH);
        fisheye_set_param(renderer, 0, kCx, kCy, kR);
        const std::vector<uint8_t> card = testCard();
        fisheye_set_image_yuv(renderer, card.data(), card.size(), kCardW, kCardH);
        fisheye_set_mode(renderer, mode);
        EXPECT_EQ(renderer.Mode(), mode);
        for (int i = 0; i < passes; ++i)
            fisheye_render(renderer);
        out.rgba = es.read();
        renderer.ReleaseGL();
    }
    QImage image(out.rgba.data(), kViewW, kViewH, QImage::Format_RGBA8888);
    wqtest::saveImage(image.mirrored(false, true), picture);
    return out;
}

} // namespace

TEST(PanoramaRender, TheCircleShowsThePictureAsItIs)
{
    // The circle fills the view's height, centred, neither turned nor
    // mirrored; around it nothing is drawn.
    const Drawn d = draw(0, 2, "fisheye-mode-0");
    ASSERT_FALSE(d.rgba.empty());
    const float scale = 2 * kR / kViewH; // picture pixels a view pixel
    int checked = 0;
    for (int y = 2; y < kViewH; y += 7)
        for (int x = 2; x < kViewW; x += 7) {
            const float px = kCx + (x + 0.5f - kViewW / 2.0f) * scale;
            const float py = kCy + (y + 0.5f - kViewH / 2.0f) * scale;
            const float r = std::hypot(px - kCx, py - kCy);
            // Away from the card's edges, where filtering mixes colours.
            constexpr float margin = 4;
            if (std::fabs(r - kR) < margin || std::fabs(r - kR / 2) < margin || std::fabs(px - kCx) < margin
                || std::fabs(py - kCy) < margin)
                continue;
            const int want = r < kR ? cardClass(px, py) : kBlack;
            int distance;
            ASSERT_EQ(d.classAt(x, y, &distance), want) << "view point " << x << "," << y;
            ASSERT_LE(distance, 12) << "view point " << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 2000); // the margins left most of the view to check
}

TEST(PanoramaRender, TheUnwrappedModesShowTheQuartersInPlace)
{
    // Points in view pixels from the top left and the card class expected.
    struct Point {
        int x, y, cls;
    };
    enum { kRed, kGreen, kBlue, kYellow, kMagenta, kCyan, kOrange, kWhite };
    const struct {
        int mode, passes;
        std::vector<Point> points;
    } cases[] = {
        // After the transition: looking outward toward the picture's top,
        // its left quarter on the left; the rim's far side above is empty
        // and the inner ring lies at the viewer's feet.
        { 1, 90,
            { { 120, 250, kGreen }, { 360, 250, kRed }, { 240, 40, kBlack }, { 20, 100, kBlack },
                { 200, 352, kCyan }, { 280, 352, kMagenta } } },
        // The horizontal half unwrap: the whole circle stretched over the
        // view, quarters in their corners, the inner ring in the middle.
        { 4, 2,
            { { 60, 60, kGreen }, { 420, 60, kRed }, { 60, 300, kBlue }, { 420, 300, kYellow }, { 180, 130, kCyan },
                { 300, 130, kMagenta }, { 180, 230, kOrange }, { 300, 230, kWhite }, { 3, 100, kGreen },
                { 476, 260, kYellow } } },
        // The strip's window, centred on the picture's top: the outer ring
        // above, the inner below, the two upper quarters either side.
        { 12, 2,
            { { 120, 100, kGreen }, { 360, 100, kRed }, { 120, 300, kCyan }, { 360, 300, kMagenta },
                { 230, 100, kGreen }, { 250, 100, kRed }, { 3, 3, kGreen }, { 476, 356, kMagenta } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const Drawn d = draw(c.mode, c.passes, "fisheye-mode-" + std::to_string(c.mode));
        ASSERT_FALSE(d.rgba.empty());
        for (const Point &p : c.points) {
            int distance;
            EXPECT_EQ(d.classAt(p.x, p.y, &distance), p.cls) << "view point " << p.x << "," << p.y;
            EXPECT_LE(distance, 12) << "view point " << p.x << "," << p.y;
        }
    }
}
