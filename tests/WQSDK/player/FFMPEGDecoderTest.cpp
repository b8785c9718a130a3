// Tests of the video decoder object against ffmpeg's own decode of the sample
// clips in resources/media, and its refusal of pictures that do not fit.
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/ImageQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds sample clips to the decoder frame by frame and compares the result with raw pictures that
// the ffmpeg program writes for the same file. `splitFrames` cuts a clip into frames, `decodeAll`
// runs them through one decoder, and `referenceDecode` supplies the expected bytes, so the tests
// need ffmpeg on the command path. Pictures are compared as packed I420: 320 x 240 takes 76800
// bytes of Y and 19200 each of U and V, 115200 in all. Other tests cover size limits, random
// input, argument checks, snapshots, sound and the log callback.
std::string mediaPath(const std::string &name)
{
    return wqtest::sourceDir() + "/resources/media/" + name;
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Syntax { H264, HEVC, MPEG4 };

// Splits an elementary stream into the frames a camera would send: one access
// unit each, parameter sets travelling with the key frame. A unit ends where,
// after a picture's data, a start code opens a new picture or its headers.
std::vector<Bytes> splitFrames(const Bytes &s, Syntax syntax)
{
    std::vector<size_t> starts; // offsets of the byte after each 00 00 01
    // The bound i + 3 < size guarantees that the byte after a start code exists, so `s[p]` below
    // is always readable. A start code at the very end of the data is ignored.
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            starts.push_back(i + 3);
    std::vector<Bytes> units;
    size_t unitBegin = 0;
    bool unitHasPicture = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t p = starts[k];
        // The cut is made before the start code, so each unit keeps its own and begins with it.
        size_t codeBegin = p - 3;
        if (codeBegin > 0 && s[codeBegin - 1] == 0)
            --codeBegin; // four-byte start code
        bool picture = false, opensUnit = false;
        switch (syntax) {
        case Syntax::H264: {
            // The low five bits give the unit type: 0x67 & 0x1F is 7, a parameter set, and 0x65 &
            // 0x1F is 5, a key picture's slice. Types 1 to 5 carry picture data.
            const int type = s[p] & 0x1F;
            picture = type >= 1 && type <= 5;
            // A slice header begins with the number of its first macroblock, and zero is coded as
            // a single 1 bit. The top bit is therefore set only on the slice that starts a
            // picture; later slices of the same picture leave it clear and do not cut the unit.
            const bool firstSlice = picture && p + 1 < s.size() && (s[p + 1] & 0x80);
            opensUnit = firstSlice || (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
            break;
        }
        case Syntax::HEVC: {
            // HEVC keeps the type in bits 1 to 6 of a two-byte header, so the flag for the first
            // slice segment is the top bit of the third byte, not the second. Types below 32 carry
            // picture data.
            const int type = (s[p] >> 1) & 0x3F;
            picture = type < 32;
            const bool firstSlice = picture && p + 2 < s.size() && (s[p + 2] & 0x80);
            opensUnit = firstSlice || (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44);
            break;
        }
        case Syntax::MPEG4:
            picture = s[p] == 0xB6; // a VOP; everything else is a header of the next one
            opensUnit = true;
            break;
        }
        // Cuts only once the unit has picture data. With types 7, 8, 5, 1 in H.264, units 7 and 8
        // open nothing because no picture has come yet, 5 joins them, and the 1 that starts the
        // next picture makes the cut. Without the first condition each parameter set would become
        // a frame of its own.
        if (unitHasPicture && opensUnit) {
            units.emplace_back(s.begin() + long(unitBegin), s.begin() + long(codeBegin));
            unitBegin = codeBegin;
            unitHasPicture = false;
        }
        // Runs after the cut, so a picture that has just opened a new unit is counted for that
        // unit and not for the one closed.
        unitHasPicture = unitHasPicture || picture;
    }
    // No start code follows the last unit, so the remaining bytes are added here. Empty input
    // gives no units.
    if (unitBegin < s.size())
        units.emplace_back(s.begin() + long(unitBegin), s.end());
    return units;
}

// ffmpeg's own decode of a file as raw planar pictures of `pixFmt`.
Bytes referenceDecode(const std::string &input, const std::string &pixFmt, const std::string &tag)
{
    // The tag keeps the outputs of different clips apart, and -y lets a repeated run overwrite its
    // file. If the command fails the result is empty, which the callers check before they index
    // into it.
    const std::string out = wqtest::tempHome() + "/ref-" + tag + ".raw";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + input
                            + "' -f rawvideo -pix_fmt " + pixFmt + " '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return readFile(out);
}

// Peak signal-to-noise ratio for 8-bit samples. Equal buffers return 99 because the formula would
// divide by zero. If every byte is off by one the mean squared error is 1 and the result about
// 48.1 dB, so the 50 dB limit used below allows a mean squared error of about 0.65.
double psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

struct Decoded {
    std::vector<Bytes> pictures;
    int errors = 0;
};

// Decodes the frames in order on one decoder, since later pictures may depend on earlier ones.
// Each picture is copied out because `out` is used again for the next frame. A return of zero is
// neither a picture nor an error; only negative values are counted as errors.
Decoded decodeAll(FFMPEGDecoder &dec, const std::vector<Bytes> &frames)
{
    Decoded d;
    Bytes out(size_t(I420PictureBytes(DECODER_MAX_WIDTH, DECODER_MAX_HEIGHT)));
    for (const Bytes &f : frames) {
        const int32_t n = dec.decodeInData(f.data(), int32_t(f.size()), out.data(), int32_t(out.size()));
        if (n > 0)
            d.pictures.emplace_back(out.begin(), out.begin() + n);
        else if (n < 0)
            ++d.errors;
    }
    return d;
}

} // namespace

TEST(FFMPEGDecoder, DecodesSampleClipsLikeFfmpeg)
{
    struct Case {
        const char *file;
        const char *codec;
        Syntax syntax;
        bool wholeFileIsOneFrame;
        const char *referenceFormat; // JPEG pictures are full range
        bool inPlace;                // decoded into a picture memory's blocks (4:2:0), not copied
    };
    // For the JPEG files the syntax value has no effect: the whole file is one frame, so
    // `splitFrames` is not called.
    const Case cases[] = {
        {"sample-h264.h264", "H264", Syntax::H264, false, "yuv420p", true},
        {"sample-hevc.h265", "HEVC", Syntax::HEVC, false, "yuv420p", true},
        {"sample-mpeg4.m4v", "MPEG4", Syntax::MPEG4, false, "yuv420p", true},
        {"sample-mjpeg-420.jpg", "MJPEG", Syntax::H264, true, "yuvj420p", true},
        {"sample-mjpeg-422.jpg", "MJPEG", Syntax::H264, true, "yuvj420p", false},
    };
    const int w = 320, h = 240;
    const size_t pictureBytes = size_t(I420PictureBytes(w, h));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes stream = readFile(mediaPath(c.file));
        ASSERT_FALSE(stream.empty());
        const std::vector<Bytes> frames = c.wholeFileIsOneFrame ? std::vector<Bytes>{stream} : splitFrames(stream, c.syntax);
        const Bytes reference = referenceDecode(mediaPath(c.file), c.referenceFormat, c.file);
        ASSERT_FALSE(reference.empty()) << "ffmpeg could not decode the clip";
        const size_t referenceCount = reference.size() / pictureBytes;
        // Also checks `splitFrames` itself: a wrong cut would change the number of frames even if
        // the decoder managed to cope with it.
        EXPECT_EQ(frames.size(), referenceCount) << "one frame per picture";

        FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName(c.codec), 0, w, h);
        ASSERT_TRUE(dec.isDecoderInit());
        const Decoded got = decodeAll(dec, frames);
        EXPECT_EQ(got.errors, 0);
        EXPECT_EQ(got.pictures.size(), referenceCount) << "one picture out for each frame in";
        // Both bounds are needed because the count check above does not stop the test when the
        // numbers differ.
        for (size_t i = 0; i < got.pictures.size() && i < referenceCount; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got.pictures[i].size(), pictureBytes);
            // The same libavcodec as the ffmpeg program: byte-exact, or at
            // least above 50 dB where a layout conversion (4:2:2) is involved.
            const uint8_t *ref = reference.data() + i * pictureBytes;
            if (!std::equal(got.pictures[i].begin(), got.pictures[i].end(), ref)) {
                EXPECT_GT(psnr(got.pictures[i].data(), ref, pictureBytes), 50.0);
            }
        }
        EXPECT_EQ(dec.getDecodedFrameWidth(), uint64_t(w));
        EXPECT_EQ(dec.getDecodedFrameHeight(), uint64_t(h));

        // Decoded in place into a picture memory: every picture is held
        // until the clip ends (as queued and drawn pictures are) and then
        // equals the copied one, so the decoder never wrote into a picture
        // it had handed on; a 4:2:2 picture is copied out instead. Once the
        // decoder and the pictures are gone every block is back and freed.
        auto memory = std::make_shared<PictureMemory>(size_t(IMAGE_DATA_CAPACITY));
        {
            // Declared outside the decoder's scope so that the held pictures outlive the decoder.
            // That order is what the check on lent blocks after it relies on.
            std::vector<LentPlanes> held;
            std::vector<Bytes> copied;
            {
                FFMPEGDecoder inPlace(FFMPEGDecoder::codecIDForName(c.codec), 0, w, h, {}, memory);
                ASSERT_TRUE(inPlace.isDecoderInit());
                for (const Bytes &f : frames) {
                    LentPlanes lent;
                    const int32_t n = inPlace.decodeInPlace(f.data(), int32_t(f.size()), IMAGE_DATA_CAPACITY, lent);
                    if (n <= 0)
                        continue;
                    EXPECT_EQ(bool(lent), c.inPlace);
                    if (lent) {
                        held.push_back(std::move(lent));
                        continue;
                    }
                    Bytes out(static_cast<size_t>(n));
                    // Called before the next frame is decoded, while the picture just announced by
                    // `decodeInPlace` is still the last one.
                    ASSERT_EQ(inPlace.writeLastPicture(out.data(), n), n);
                    copied.push_back(std::move(out));
                }
            }
            // A clip is expected to fill either `held` or `copied`, never both, so the sum is the
            // length of the one in use and the index below fits it.
            ASSERT_EQ(held.size() + copied.size(), got.pictures.size());
            EXPECT_EQ(memory->lentCount(), int32_t(held.size())) << "the decoder let go; the pictures keep theirs";
            for (size_t i = 0; i < got.pictures.size(); ++i) {
                SCOPED_TRACE(i);
                Bytes picture(pictureBytes);
                if (c.inPlace) {
                    // Rows in a lent block may be longer than the picture is wide.
                    // `packLentPicture` drops that padding, which makes the result comparable with
                    // the packed copy.
                    EXPECT_GE(held[i].stride[0], w);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(held[i].data[1]) % 16, 0u) << "planes aligned for SIMD";
                    packLentPicture(held[i], w, h, picture.data());
                } else {
                    picture = copied[i];
                }
                EXPECT_TRUE(picture == got.pictures[i]);
            }
        }
        // With the decoder and then `held` destroyed, nothing refers to a block any more, so both
        // counts must have returned to zero.
        EXPECT_EQ(memory->lentCount(), 0);
        EXPECT_EQ(memory->spareCount(), 0) << "no decoder lends from it: nothing kept";
    }
}

TEST(FFMPEGDecoder, HandsOnTheDecodedSizeNotTheDeclaredOne)
{
    const auto frames = splitFrames(readFile(mediaPath("sample-h264.h264")), Syntax::H264);
    ASSERT_FALSE(frames.empty());
    // The stream login reply (or a relay's size marker) claims a size; the
    // pictures are 320 x 240. A claim the decoder could not open with is no
    // hint at all: the valid small stream still decodes.
    struct Case {
        int w, h;
    };
    const Case cases[] = {{1920, 1080}, {16384, 16384}, {65535, 65535}, {40000, 8}, {0, 0}, {-1, 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, c.w, c.h);
        ASSERT_TRUE(dec.isDecoderInit());
        // Larger than the real picture and filled with 0xEE, so the byte at index 115200, just
        // after a 320 x 240 picture, reveals a write beyond it.
        Bytes out(size_t(I420PictureBytes(1920, 1080)), 0xEE);
        const int32_t n =
            dec.decodeInData(frames[0].data(), int32_t(frames[0].size()), out.data(), int32_t(out.size()));
        EXPECT_EQ(n, I420PictureBytes(320, 240));
        EXPECT_EQ(dec.getDecodedFrameWidth(), 320u);
        EXPECT_EQ(dec.getDecodedFrameHeight(), 240u);
        EXPECT_EQ(out[size_t(n)], 0xEE) << "nothing written past the picture";
    }
}

TEST(FFMPEGDecoder, RefusesPicturesThatDoNotFit)
{
    const Bytes jpeg = readFile(mediaPath("sample-mjpeg-420.jpg"));
    ASSERT_FALSE(jpeg.empty());

    // A JPEG whose frame header declares 4000 x 3000 over 320 x 240 data.
    Bytes lying = jpeg;
    bool patched = false;
    // Finds the baseline frame header and overwrites both 16-bit sizes, high byte first: 3000
    // becomes 0x0B 0xB8 and 4000 becomes 0x0F 0xA0. The bound i + 8 keeps the last write inside
    // the file.
    for (size_t i = 0; i + 8 < lying.size(); ++i) {
        if (lying[i] == 0xFF && lying[i + 1] == 0xC0) { // start of frame: height, then width at +5, +7
            lying[i + 5] = 3000 >> 8;
            lying[i + 6] = 3000 & 0xFF;
            lying[i + 7] = 4000 >> 8;
            lying[i + 8] = 4000 & 0xFF;
            patched = true;
            break;
        }
    }
    // Without this check a file with no such header would be tested unchanged.
    ASSERT_TRUE(patched);

    // A real picture wider than the decoder hands on.
    const std::string wide = wqtest::tempHome() + "/wide.jpg";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=blue:s=2112x1200 "
                            "-frames:v 1 -c:v mjpeg -pix_fmt yuvj420p '" + wide + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Bytes wideJpeg = readFile(wide);

    struct Case {
        const char *name;
        const Bytes *frame;
        size_t capacity;
    };
    // The first buffer is one byte short, 115199 instead of 115200. The second holds 2048 x 1536,
    // far less than the declared 4000 x 3000 needs. The third has room for all of 2112 x 1200, so
    // there the refusal comes from the width limit and not from lack of space.
    const Case cases[] = {
        {"buffer smaller than the picture", &jpeg, size_t(I420PictureBytes(320, 240)) - 1},
        {"declared size beyond the buffer", &lying, size_t(I420PictureBytes(2048, 1536))},
        {"picture above 2048 wide", &wideJpeg, size_t(I420PictureBytes(2112, 1200))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("MJPEG"), 0, 320, 240);
        ASSERT_TRUE(dec.isDecoderInit());
        // Exactly `capacity` bytes, so a write past it is an ASan error; and
        // the buffer must be left as it was.
        Bytes out(c.capacity, 0xA5);
        const int32_t n = dec.decodeInData(c.frame->data(), int32_t(c.frame->size()), out.data(), int32_t(out.size()));
        EXPECT_LT(n, 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
    }
}

TEST(FFMPEGDecoder, GarbageGivesNoPictureAndTheDecoderRecovers)
{
    // The fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    struct Case {
        const char *codec;
        const char *file;
        Syntax syntax;
        bool single;
    };
    const Case cases[] = {
        {"H264", "sample-h264.h264", Syntax::H264, false},
        {"HEVC", "sample-hevc.h265", Syntax::HEVC, false},
        {"MPEG4", "sample-mpeg4.m4v", Syntax::MPEG4, false},
        {"MJPEG", "sample-mjpeg-420.jpg", Syntax::H264, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName(c.codec), 0, 320, 240);
        ASSERT_TRUE(dec.isDecoderInit());
        Bytes out(size_t(I420PictureBytes(320, 240)));
        // The sizes run from less than a start code to much more than a small frame. All go
        // through the same decoder, so whatever state they leave behind is still there when the
        // valid clip follows.
        for (size_t size : {1u, 3u, 4u, 17u, 200u, 5000u, 60000u}) {
            Bytes junk(size);
            for (auto &b : junk)
                b = uint8_t(random());
            // Zero and negative results are both accepted: the junk may be swallowed silently or
            // reported, but must not yield a picture.
            EXPECT_LE(dec.decodeInData(junk.data(), int32_t(junk.size()), out.data(), int32_t(out.size())), 0)
                << size << " random bytes";
        }
        const Bytes stream = readFile(mediaPath(c.file));
        const auto frames = c.single ? std::vector<Bytes>{stream} : splitFrames(stream, c.syntax);
        const Decoded after = decodeAll(dec, frames);
        // Asks for at least one picture, not all of them, because frames right after the junk may
        // be lost while the decoder finds its footing.
        EXPECT_FALSE(after.pictures.empty()) << "valid frames decode after garbage";
    }
}

TEST(FFMPEGDecoder, ArgumentsAndUnopenedDecoder)
{
    // A name outside the table gives a decoder that never opens. Calls on it must return an error,
    // a null image or an empty record instead of failing harder.
    FFMPEGDecoder none(FFMPEGDecoder::codecIDForName("VP9?"), 0, 320, 240);
    EXPECT_FALSE(none.isDecoderInit());
    uint8_t in[16] = {0, 0, 0, 1, 0x67};
    Bytes out(1000);
    EXPECT_EQ(none.decodeInData(in, 16, out.data(), 1000), DECODE_ERR_ARGUMENTS);
    EXPECT_TRUE(none.getCurrentImage().isNull());
    EXPECT_FALSE(none.decodeFrameData(Bytes(in, in + 16)));

    FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, 320, 240);
    ASSERT_TRUE(dec.isDecoderInit());
    EXPECT_EQ(dec.decodeInData(in, 0, out.data(), 1000), DECODE_ERR_ARGUMENTS);
    EXPECT_EQ(dec.decodeInData(nullptr, 16, out.data(), 1000), DECODE_ERR_ARGUMENTS);
    EXPECT_EQ(dec.decodeInData(in, 16, nullptr, 1000), DECODE_ERR_ARGUMENTS);

    struct Name {
        const char *name;
        int id;
    };
    // Names are matched exactly, including case: H265 is a second name for HEVC, while lower-case
    // h264 gives no codec.
    for (const Name &n : {Name{"H264", AV_CODEC_ID_H264}, Name{"HEVC", AV_CODEC_ID_HEVC}, Name{"H265", AV_CODEC_ID_HEVC},
                          Name{"MPEG4", AV_CODEC_ID_MPEG4}, Name{"MJPEG", AV_CODEC_ID_MJPEG}, Name{"h264", AV_CODEC_ID_NONE}}) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(FFMPEGDecoder::codecIDForName(n.name), n.id);
    }
    // These numbers go through a table and are not cast to libavcodec's own ids: 28 gives H.264,
    // but 27 gives none.
    EXPECT_EQ(FFMPEGDecoder::codecIDForLegacyID(28), AV_CODEC_ID_H264);
    EXPECT_EQ(FFMPEGDecoder::codecIDForLegacyID(13), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(FFMPEGDecoder::codecIDForLegacyID(8), AV_CODEC_ID_MJPEG);
    EXPECT_EQ(FFMPEGDecoder::codecIDForLegacyID(27), AV_CODEC_ID_NONE);
    EXPECT_EQ(FFMPEGDecoder::codecIDForCodecKind(1002), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(FFMPEGDecoder::codecIDForCodecKind(5), AV_CODEC_ID_NONE);
}

TEST(FFMPEGDecoder, SnapshotImageOwnsItsPixelsAndMatchesFfmpeg)
{
    const std::string clip = mediaPath("sample-h264.h264");
    const auto frames = splitFrames(readFile(clip), Syntax::H264);
    // Two frames at least, so that the decoding after the snapshot really replaces the picture.
    ASSERT_GE(frames.size(), 2u);
    FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, 320, 240);
    ASSERT_TRUE(dec.isDecoderInit());
    EXPECT_TRUE(dec.getCurrentImage().isNull()) << "no picture yet";
    Bytes out(size_t(I420PictureBytes(320, 240)));
    ASSERT_GT(dec.decodeInData(frames[0].data(), int32_t(frames[0].size()), out.data(), int32_t(out.size())), 0);
    EXPECT_TRUE(dec.isFrameReady());
    const QImage first = dec.getCurrentImage();
    ASSERT_FALSE(first.isNull());
    ASSERT_EQ(first.width(), 320);
    ASSERT_EQ(first.height(), 240);
    wqtest::saveImage(first, "decoder-snapshot");

    const Bytes reference = referenceDecode(clip, "rgb24", "snapshot");
    // The reference holds the whole clip, but only its first 230400 bytes (320 x 240 x 3) are
    // compared, which is the picture the snapshot was taken from.
    ASSERT_GE(reference.size(), size_t(320 * 240 * 3));
    Bytes rgb;
    // Copied row by row, since QImage may pad each row to a four-byte boundary while the raw
    // reference has no padding.
    for (int y = 0; y < 240; ++y)
        rgb.insert(rgb.end(), first.constScanLine(y), first.constScanLine(y) + 320 * 3);
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(rgb[i]) - int(reference[i])));
    EXPECT_LE(worst, 2) << "every RGB level within 2 of ffmpeg's";

    // Later decoding must not change a picture already handed out.
    for (size_t i = 1; i < frames.size(); ++i)
        dec.decodeInData(frames[i].data(), int32_t(frames[i].size()), out.data(), int32_t(out.size()));
    Bytes again;
    for (int y = 0; y < 240; ++y)
        again.insert(again.end(), first.constScanLine(y), first.constScanLine(y) + 320 * 3);
    // Compares with the bytes taken before the later frames were decoded. An image that only
    // pointed into the decoder's buffers would differ here.
    EXPECT_EQ(again, rgb);

    EXPECT_TRUE(dec.clear());
    EXPECT_FALSE(dec.isFrameReady());
    EXPECT_TRUE(dec.getCurrentImage().isNull());
}

TEST(FFMPEGDecoder, PlaneRecordMatchesPackedPicture)
{
    const auto frames = splitFrames(readFile(mediaPath("sample-mpeg4.m4v")), Syntax::MPEG4);
    ASSERT_GE(frames.size(), 3u);
    FFMPEGDecoder packed(FFMPEGDecoder::codecIDForName("MPEG4"), 0, 320, 240);
    // Two decoders, because each frame changes the state the next one is predicted from; giving a
    // frame twice to a single decoder would not decode the same picture.
    FFMPEGDecoder planes(FFMPEGDecoder::codecIDForName("MPEG4"), 0, 320, 240);
    Bytes out(size_t(I420PictureBytes(320, 240)));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(packed.decodeInData(frames[i].data(), int32_t(frames[i].size()), out.data(), int32_t(out.size())),
                  int32_t(out.size()));
        const auto rec = planes.decodeFrameData(frames[i]);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->nWidth, 320);
        EXPECT_EQ(rec->nHeight, 240);
        // Y, then U, then V is the order of the packed picture, so joined planes free of row
        // padding must equal `out` byte for byte.
        Bytes joined = rec->yData;
        joined.insert(joined.end(), rec->uData.begin(), rec->uData.end());
        joined.insert(joined.end(), rec->vData.begin(), rec->vData.end());
        EXPECT_EQ(joined, out);
    }
}

TEST(FFMPEGDecoder, CopyPlaneRowsWithoutStride)
{
    const uint8_t plane[] = {1, 2, 3, 9, 9, 4, 5, 6, 9, 9};
    // Rows start 5 bytes apart and 3 are taken from each: bytes 0 to 2, then 5 to 7, skipping the
    // 9s.
    EXPECT_EQ(FFMPEGDecoder::copYUVData(plane, 5, 3, 2), (Bytes{1, 2, 3, 4, 5, 6}));
    // With a stride below the width only 2 bytes of each row exist. The rows start at bytes 0 and
    // 2, giving 1, 2 and 3, 9, and the third column is filled with zero instead of being read from
    // the next row.
    EXPECT_EQ(FFMPEGDecoder::copYUVData(plane, 2, 3, 2), (Bytes{1, 2, 0, 3, 9, 0}));
    EXPECT_TRUE(FFMPEGDecoder::copYUVData(nullptr, 5, 3, 2).empty());
}

// The audio decoder beside the video one: G.711 mu-law bytes become 16-bit
// samples (one per byte), copied without the frame's padding.
TEST(FFMPEGDecoder, AudioDecoderGivesTheSamplesOfItsFirstPlane)
{
    FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, 320, 240);
    uint8_t out[64] = {};
    const uint8_t codes[] = {0xFF, 0x7F, 0x80, 0x00, 0xF0};
    EXPECT_EQ(dec.decodeAudioInData(codes, int32_t(sizeof codes), out, int32_t(sizeof out)), -1) << "not open";
    EXPECT_FALSE(dec.initAudioCodec(FFMPEGDecoder::codecIDForName("H264"))) << "not an audio codec";
    ASSERT_TRUE(dec.initAudioCodec(AV_CODEC_ID_PCM_MULAW));
    // Five codes give five 16-bit samples, hence 10 bytes.
    ASSERT_EQ(dec.decodeAudioInData(codes, int32_t(sizeof codes), out, int32_t(sizeof out)), 10);
    int16_t samples[5];
    std::memcpy(samples, out, sizeof samples);
    // Mu-law stores its bits inverted, with the top bit set for positive values. 0xF0 inverts to
    // 0x0F, segment 0 and step 15: (15 * 8 + 132) - 132 = 120. 0xFF and 0x7F are the two zeros,
    // 0x80 and 0x00 the two extremes.
    const int16_t expected[5] = {0, 0, 32124, -32124, 120};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(samples[i], expected[i]) << i;
    // One byte less than the 10 needed is refused as a whole, not cut to four samples.
    EXPECT_EQ(dec.decodeAudioInData(codes, int32_t(sizeof codes), out, 9), DECODE_ERR_TOO_LARGE);
    EXPECT_EQ(dec.decodeAudioInData(nullptr, 5, out, int32_t(sizeof out)), -1);
}

TEST(FFMPEGDecoder, RequestedSizeAndRgbPictureAsImage)
{
    FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, 320, 240);
    // Height comes first, then width. The float getters return the values as given, while the
    // decoded size drops the fraction: 180.75 reads as 180, not 181.
    dec.setFrameHeigtht(180.75f, 352.5f);
    EXPECT_FLOAT_EQ(dec.outHeight(), 180.75f);
    EXPECT_FLOAT_EQ(dec.outWidth(), 352.5f);
    EXPECT_EQ(dec.getDecodedFrameWidth(), 352u) << "whole pixels until a picture comes";
    EXPECT_EQ(dec.getDecodedFrameHeight(), 180u);

    // 2 x 2 pixels in rows of 8 bytes (two bytes of padding each).
    const uint8_t rgb[16] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 10, 20, 30, 9, 9};
    // Two RGB pixels take 6 of each row's 8 bytes, so the second row starts at index 8. If the
    // stride were ignored, the 9s used as padding would show up as colour.
    const QImage image = FFMPEGDecoder::imageFromAVPicture(rgb, 8, 2, 2);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(10, 20, 30));
    // A stride of 5 cannot hold the 6 bytes of a row, so the result is a null image.
    EXPECT_TRUE(FFMPEGDecoder::imageFromAVPicture(rgb, 5, 2, 2).isNull()) << "rows shorter than the width";
    EXPECT_TRUE(FFMPEGDecoder::imageFromAVPicture(nullptr, 8, 2, 2).isNull());
}

namespace {

struct LoggedLine {
    int level;
    std::string item, text;
};
// Globals, because the callback signature has no argument through which a test could pass its own
// storage.
std::mutex loggedMutex;
std::vector<LoggedLine> logged;

// Copies both strings, so nothing kept depends on the caller's buffers, and takes the mutex
// because libavcodec may log from its worker threads.
void keepLog(int level, const char *item, const char *message)
{
    std::lock_guard<std::mutex> lock(loggedMutex);
    logged.push_back({level, item, message});
}

} // namespace

TEST(FFMPEGDecoder, LogCallbackReceivesFfmpegsMessages)
{
    FFMPEGDecoder::registerLogCallback(keepLog);
    // Logged without a context, so there is no component to name and the item is expected to read
    // "unknown". It is sent before the decoder is created, which is why it can be checked as the
    // first entry.
    av_log(nullptr, AV_LOG_ERROR, "plain %d\n", 7);
    FFMPEGDecoder dec(FFMPEGDecoder::codecIDForName("H264"), 0, 320, 240);
    // A frame of garbage makes the H.264 decoder itself complain.
    const Bytes garbage = {0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes out(size_t(I420PictureBytes(320, 240)));
    // The byte 0x65 announces a key picture's slice, but no parameter sets came before it, so the
    // decoder has nothing to interpret it with.
    dec.decodeInData(garbage.data(), int32_t(garbage.size()), out.data(), int32_t(out.size()));
    // Unregistering comes before the last message, which must therefore be missing from the list.
    FFMPEGDecoder::registerLogCallback(nullptr);
    av_log(nullptr, AV_LOG_ERROR, "after\n");

    std::lock_guard<std::mutex> lock(loggedMutex);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0].level, AV_LOG_ERROR);
    EXPECT_EQ(logged[0].item, "unknown");
    EXPECT_EQ(logged[0].text, "plain 7\n");
    // Starts at the second entry, since the first is the test's own message. Looking for any match
    // leaves room for other messages around the decoder's complaint.
    EXPECT_TRUE(std::any_of(logged.begin() + 1, logged.end(), [](const LoggedLine &l) { return l.item == "h264"; }));
    EXPECT_TRUE(std::none_of(logged.begin(), logged.end(), [](const LoggedLine &l) { return l.text == "after\n"; }));
}
