// The raw-picture recorder: BGRA pictures and 8 kHz PCM written as fast as
// the test can go become an H.264 + AAC mono MP4 in the album whose pictures
// are 1/15 s apart and whose sound lasts as long as the PCM given; nothing is
// written after the end.
#include "MP4TestTools.h"

#include "WQSDK/settings/recmp4.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>

using namespace std::chrono_literals;

TEST(recmp4, PicturesAndSoundBecomeAnH264AndMonoAacFileInTheAlbum)
{
    const std::string path = mp4test::tempPath("movie.mp4");
    recmp4 rec(path);
    ASSERT_TRUE(rec.isWriting());

    const int pictures = 45; // 3 s at 15 a second
    const int samplesPerPicture = recmp4::kPcmSampleRate / recmp4::kPicturesPerSecond;
    std::vector<uint8_t> bgra(static_cast<size_t>(recmp4::kPictureBytes));
    std::vector<int16_t> pcm(static_cast<size_t>(samplesPerPicture));
    int64_t sample = 0;
    for (int n = 0; n < pictures; ++n) {
        // A bar that moves, so every picture differs.
        for (int y = 0; y < recmp4::kHeight; ++y)
            for (int x = 0; x < recmp4::kWidth; ++x) {
                uint8_t *p = &bgra[size_t((y * recmp4::kWidth + x) * 4)];
                const bool bar = (x / 16) % 40 == n % 40;
                p[0] = uint8_t(bar ? 255 : x / 3);
                p[1] = uint8_t(y / 2);
                p[2] = uint8_t(bar ? 0 : 128);
                p[3] = 255;
            }
        ASSERT_TRUE(rec.writeVideoWithchar(bgra.data(), int32_t(bgra.size())));
        for (int16_t &s : pcm)
            s = int16_t(8000 * std::sin(2 * M_PI * 440 * double(sample++) / recmp4::kPcmSampleRate));
        ASSERT_TRUE(rec.writeAudioBytesWithDataBuffer(reinterpret_cast<const uint8_t *>(pcm.data()),
                                                      uint32_t(pcm.size() * 2)));
    }
    EXPECT_EQ(rec.framecount(), pictures);

    std::mutex mutex;
    bool finished = false, saved = false;
    std::string album;
    ASSERT_TRUE(rec.finishe([&](bool ok, const QString &albumPath) {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        saved = ok;
        album = albumPath.toStdString();
    }));
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }));
    ASSERT_TRUE(saved);

    // Nothing more goes into a finished file.
    EXPECT_FALSE(rec.writeVideoWithchar(bgra.data(), int32_t(bgra.size())));
    EXPECT_FALSE(rec.writeAudioBytesWithDataBuffer(reinterpret_cast<const uint8_t *>(pcm.data()), 100));
    EXPECT_EQ(rec.framecount(), pictures);
    EXPECT_FALSE(rec.finishe());

    const mp4test::Probe v = mp4test::probe(album);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, recmp4::kWidth);
    EXPECT_EQ(v.height, recmp4::kHeight);
    EXPECT_EQ(v.frameRate, "15/1");
    EXPECT_EQ(mp4test::decodedFrames(album), pictures);
    EXPECT_NEAR(v.duration, 3.0, 0.1);

    const mp4test::AudioProbe a = mp4test::audioProbe(album);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.codec, "aac");
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.sampleRate, recmp4::kAudioSampleRate);
    // 3 s of sound in frames of 1,024 samples (plus the encoder's priming).
    EXPECT_NEAR(double(a.packets), 3.0 * recmp4::kAudioSampleRate / 1024, 3);
    EXPECT_EQ(mp4test::decodeErrors(album), "");
}

TEST(recmp4, UnusablePathWritesNothing)
{
    // The folder cannot be made below a file.
    const std::string file = mp4test::tempPath("file-not-folder");
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    recmp4 rec(file + "/x/movie.mp4");
    EXPECT_FALSE(rec.isWriting());
    std::vector<uint8_t> bgra(static_cast<size_t>(recmp4::kPictureBytes));
    EXPECT_FALSE(rec.writeVideoWithchar(bgra.data(), int32_t(bgra.size())));
    EXPECT_FALSE(rec.finishe());
}
