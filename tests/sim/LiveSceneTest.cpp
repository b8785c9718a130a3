// A plain camera's live picture is its view of a larger scene: where its
// pan-tilt moves put the window, turned upside down after a flip, and kept
// in its settings; the small pictures of its alarms show the same view (a
// fisheye camera's, its fisheye picture).
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "sim/LiveScene.h"
#include "tests/support/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

struct Luma {
    int width = 0, height = 0;
    std::vector<uint8_t> samples;
    int at(int x, int y) const { return samples[size_t(y) * size_t(width) + size_t(x)]; }
};

// The first picture of an H.264 access unit (with its parameter sets), as
// its luma plane; empty when it does not decode.
Luma decodeLuma(const sim::Bytes &unit)
{
    Luma out;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    AVPacket *p = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    if (c && p && f && avcodec_open2(c, codec, nullptr) == 0 && av_new_packet(p, int(unit.size())) == 0) {
        std::copy(unit.begin(), unit.end(), p->data);
        avcodec_send_packet(c, p);
        avcodec_send_packet(c, nullptr);
        if (avcodec_receive_frame(c, f) == 0) {
            out.width = f->width;
            out.height = f->height;
            for (int y = 0; y < f->height; ++y)
                out.samples.insert(out.samples.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
        }
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return out;
}

// The mean difference of the picture from the scene's window at (x, y),
// turned or not.
double differenceFromWindow(const Luma &picture, const Luma &scene, int x, int y, bool turned)
{
    double sum = 0;
    for (int r = 0; r < picture.height; ++r)
        for (int c = 0; c < picture.width; ++c) {
            const int sr = turned ? picture.height - 1 - r : r, sc = turned ? picture.width - 1 - c : c;
            sum += std::abs(picture.at(c, r) - scene.at(x + sc, y + sr));
        }
    return sum / (double(picture.width) * picture.height);
}

// The first picture a new live stream connection of the camera sends.
Luma firstLivePicture(const std::shared_ptr<sim::CameraModel> &camera)
{
    const sim::FrameFeed feed = sim::sceneFeed(camera);
    if (!feed)
        return {};
    for (int i = 0; i < 20; ++i) {
        const std::optional<sim::StreamFrame> f = feed();
        if (!f)
            return {};
        if (f->type == sim::stream_type::H264Key)
            return decodeLuma(f->payload);
    }
    return {};
}

class LiveScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("WQSIM_MEDIA_DIR", (wqtest::sourceDir() + "/resources/media").c_str(), 1);
    }
};

} // namespace

TEST_F(LiveScene, APlainCameraShowsItsViewOfTheSceneAsItTurnsAndFlips)
{
    sim::Bytes clip;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-640x360.h264", &clip));
    const Luma scene = decodeLuma(sim::h264Frames(clip, 25).at(0).payload);
    ASSERT_EQ(scene.width, 640);

    sim::CameraData data;
    data.deviceId = 601;
    const auto camera = std::make_shared<sim::CameraModel>(data);
    using View = sim::CameraView;
    const struct {
        const char *what;
        std::function<void()> change;
        int x, y;
        bool turned;
    } rows[] = {
        { "upright in the middle", [] {}, 160, 60, false },
        { "three steps right, two down", [&] { View::move(*camera, 1002, 1000, 3); View::move(*camera, 1000, 1004, 2); },
            208, 92, false },
        { "held left past the edge", [&] { for (int i = 0; i < 4; ++i) View::move(*camera, 1001, 1000, 8); }, 0, 92,
            false },
        { "flipped", [&] { View::orient(*camera, 1000); }, 0, 92, true },
        { "up a step, flipped", [&] { View::move(*camera, 1000, 1003, 0); }, 0, 76, true },
        { "flipped back", [&] { View::orient(*camera, 1000); }, 0, 76, false },
        { "set upside down", [&] { View::orient(*camera, 1); }, 0, 76, true },
        { "set upright", [&] { View::orient(*camera, 0); }, 0, 76, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        const View v = View::of(*camera);
        EXPECT_EQ(v.x, row.x);
        EXPECT_EQ(v.y, row.y);
        EXPECT_EQ(v.turned, row.turned);
        const Luma picture = firstLivePicture(camera);
        ASSERT_EQ(picture.width, 320);
        ASSERT_EQ(picture.height, 240);
        EXPECT_LT(differenceFromWindow(picture, scene, row.x, row.y, row.turned), 6.0);
        if (row.x != 160 || row.turned) {
            EXPECT_GT(differenceFromWindow(picture, scene, 160, 60, false), 12.0) << "the picture moved";
        }
    }
    // The camera keeps where it looks among its settings.
    EXPECT_EQ(camera->setting("view"), (nlohmann::json { { "x", 0 }, { "y", 76 }, { "turned", false } }));
}

TEST_F(LiveScene, AnAlarmsSmallPictureShowsWhatTheCameraSees)
{
    sim::CameraData plain;
    plain.deviceId = 601;
    sim::CameraData fisheye = plain;
    fisheye.deviceId = 602;
    fisheye.cameraType = 1;
    const struct {
        const char *what;
        sim::CameraData camera;
        QSize size;
    } rows[] = {
        { "a plain camera", plain, QSize(160, 120) },
        { "a fisheye camera", fisheye, QSize(120, 120) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const sim::Bytes jpeg = sim::cameraThumbnail(sim::CameraModel(row.camera));
        const QImage picture = QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), row.size);
        EXPECT_GT(wqtest::coarseColours(picture), 20) << "a picture, not a block of one colour";
    }
}
