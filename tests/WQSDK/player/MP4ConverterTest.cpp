// The MP4 writer, checked from outside: ffprobe reads the track (codec, size,
// time base, samples, sync flags, durations), ffmpeg decodes every picture
// without a complaint, and libavformat's demuxer gives back the length-
// prefixed NAL units. Frames come from the sample clips the simulated camera
// streams, whole or cut into pieces at their start codes as the recording
// downloader hands them over, and as broken or foreign units.
#include "WQSDK/player/MP4Converter.h"

#include "tests/WQSDK/player/MP4TestTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mp4test::Probe;
using sim::StreamFrame;

namespace {

struct Nal {
    int type;
    sim::Bytes bytes; // with its start code
};

// Cuts a frame at its start codes (3 or 4 bytes), keeping each start code.
std::vector<Nal> nalsOf(const sim::Bytes &frame)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            starts.push_back(i > 0 && frame[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<Nal> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : frame.size();
        sim::Bytes b(frame.begin() + std::ptrdiff_t(starts[k]), frame.begin() + std::ptrdiff_t(end));
        const size_t body = b[2] == 1 ? 3 : 4;
        out.push_back({b[body] & 0x1F, std::move(b)});
    }
    return out;
}

int keyFrameCount(const std::vector<StreamFrame> &frames)
{
    int n = 0;
    for (const StreamFrame &f : frames)
        n += f.type == sim::stream_type::H264Key;
    return n;
}

void writeAll(MP4Converter &w, const std::vector<StreamFrame> &frames)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.WriteVideoData(frames[i].payload.data(), int32_t(frames[i].payload.size())));
    }
}

void expectCleanFile(const std::string &path, const char *codec, int width, int height, int64_t frames,
                     int64_t keyFrames, int64_t tick)
{
    const Probe p = mp4test::probe(path);
    ASSERT_TRUE(p.ok) << path;
    EXPECT_EQ(p.codec, codec);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.timeBase, "1/90000");
    EXPECT_EQ(p.frames, frames);
    EXPECT_EQ(p.keyFrames, keyFrames);
    for (size_t i = 0; i < p.durations.size(); ++i)
        ASSERT_EQ(p.durations[i], tick) << "sample " << i;
    EXPECT_NEAR(p.duration, double(frames * tick) / 90000.0, 1e-3);
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_EQ(mp4test::decodedFrames(path), frames);
}

} // namespace

TEST(MP4Converter, WholeFramesMakeAPlayableTrackWithOnlyIdrSamplesSynced)
{
    struct Case {
        const char *clip;
        int width, height;
        int32_t frameRate;
        int64_t tick; // expected sample duration
    };
    const Case cases[] = {
        {"sample-stream-320x240.h264", 320, 240, 25, 3600},
        {"sample-stream-640x360.h264", 640, 360, 25, 3600},
        {"sample-stream-320x240.h264", 320, 240, 10, 9000},
        {"sample-stream-320x240.h264", 320, 240, 0, 3600}, // no rate from the stream: 25 a second
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.frameRate));
        const std::vector<StreamFrame> frames = mp4test::clipFrames(c.clip);
        ASSERT_EQ(frames.size(), 75u);
        const std::string path = mp4test::tempPath("whole.mp4");
        auto w = MP4Converter::CreateWithMP4File(path, c.width, c.height, c.frameRate);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->videoTimeScale(), 90000);
        writeAll(*w, frames);
        EXPECT_TRUE(w->hasSPS());
        EXPECT_TRUE(w->hasPPS());
        EXPECT_EQ(w->videoId(), 1u);
        EXPECT_EQ(w->samplesWritten(), 75);
        EXPECT_TRUE(w->finish());
        EXPECT_FALSE(w->isOpen());
        EXPECT_FALSE(w->finish()) << "a second finish";
        expectCleanFile(path, "h264", c.width, c.height, 75, keyFrameCount(frames), c.tick);
        EXPECT_EQ(mp4test::probe(path).keyIndexes, (std::vector<int>{0, 50}));
    }
}

TEST(MP4Converter, EveryNalUnitOfASampleIsLengthPrefixed)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::string path = mp4test::tempPath("prefix.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);
    writeAll(*w, frames);
    ASSERT_TRUE(w->finish());

    const auto got = mp4test::samples(path);
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // What the sample must hold: the frame's NAL units other than the
        // parameter sets (which live in the track's configuration), each
        // behind its length.
        sim::Bytes expect;
        for (const Nal &n : nalsOf(frames[i].payload)) {
            if (n.type == 7 || n.type == 8)
                continue;
            const size_t body = n.bytes[2] == 1 ? 3 : 4;
            const auto len = uint32_t(n.bytes.size() - body);
            expect.insert(expect.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
            expect.insert(expect.end(), n.bytes.begin() + std::ptrdiff_t(body), n.bytes.end());
        }
        ASSERT_TRUE(got[i] == expect) << "sizes " << got[i].size() << " and " << expect.size();
    }
    // The first key frame brings SPS, PPS, SEI and the IDR slice: two NAL
    // units in its sample.
    ASSERT_EQ(nalsOf(frames[0].payload).size(), 4u);
}

TEST(MP4Converter, FramesCutAtTheirStartCodesGiveTheSameFile)
{
    // The recording downloader hands a key frame over as pieces: parameter
    // sets alone, then the rest. Each piece here is one NAL unit, except that
    // a SEI travels with the slice after it.
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::string path = mp4test::tempPath("pieces.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);
    int keyFrame = 0;
    for (const StreamFrame &f : frames) {
        if (f.type != sim::stream_type::H264Key) {
            ASSERT_TRUE(w->WriteVideoData(f.payload.data(), int32_t(f.payload.size())));
            continue;
        }
        sim::Bytes rest;
        for (const Nal &n : nalsOf(f.payload)) {
            if (n.type == 7 || n.type == 8) {
                // The first SPS and PPS define the track; repeats return false
                // and change nothing.
                EXPECT_EQ(w->WriteVideoData(n.bytes.data(), int32_t(n.bytes.size())), keyFrame == 0)
                    << "type " << n.type << " of key frame " << keyFrame;
                continue;
            }
            rest.insert(rest.end(), n.bytes.begin(), n.bytes.end());
        }
        EXPECT_TRUE(w->WriteVideoData(rest.data(), int32_t(rest.size())));
        ++keyFrame;
    }
    ASSERT_TRUE(w->finish());
    expectCleanFile(path, "h264", 320, 240, 75, 2, 3600);
}

TEST(MP4Converter, AChangedSequenceParameterSetTravelsInsideTheSamples)
{
    // The camera changes its picture size: the second clip's key frame brings
    // other parameter sets. The track keeps its first configuration (and size),
    // and the new sets go with the pictures, so every picture still decodes.
    std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::vector<StreamFrame> larger = mp4test::clipFrames("sample-stream-640x360.h264");
    frames.resize(50);
    frames.insert(frames.end(), larger.begin(), larger.end());
    const std::string path = mp4test::tempPath("resize.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);
    writeAll(*w, {frames.begin(), frames.begin() + 50});

    // The larger clip's SPS alone: refused for the track.
    const std::vector<Nal> key = nalsOf(larger[0].payload);
    ASSERT_EQ(key[0].type, 7);
    EXPECT_FALSE(w->WriteVideoData(key[0].bytes.data(), int32_t(key[0].bytes.size())));
    EXPECT_TRUE(w->hasSPS());
    sim::Bytes rest;
    for (size_t i = 1; i < key.size(); ++i)
        rest.insert(rest.end(), key[i].bytes.begin(), key[i].bytes.end());
    EXPECT_TRUE(w->WriteVideoData(rest.data(), int32_t(rest.size())));
    writeAll(*w, {larger.begin() + 1, larger.end()});
    ASSERT_TRUE(w->finish());

    const Probe p = mp4test::probe(path);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.frames, 125);
    EXPECT_EQ(p.keyFrames, 3);
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_EQ(mp4test::decodedFrames(path), 125);
}

TEST(MP4Converter, BrokenOrForeignUnitsAreRefusedWithoutHarm)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::string path = mp4test::tempPath("broken.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);

    struct Case {
        const char *what;
        sim::Bytes unit;
    };
    // A parameter set longer than the 16-bit length field of the track's
    // configuration holds.
    const auto oversized = [](uint8_t header, size_t body) {
        sim::Bytes unit = {0, 0, 0, 1, header, 0x42, 0x00, 0x1E};
        unit.resize(4 + body, 0xFF);
        return unit;
    };
    const Case before[] = {
        {"SPS of 65,536 bytes", oversized(0x67, 65536)},
        {"PPS of 70,000 bytes", oversized(0x68, 70000)},
        {"a P picture before any parameter set", frames[1].payload},
        {"start code only", {0, 0, 0, 1}},
        {"three bytes", {0, 0, 1}},
        {"one byte", {0x65}},
        {"no start code", {0x65, 0x88, 0x84, 0x00, 0x21}},
        {"SPS shorter than its header", {0, 0, 0, 1, 0x67, 0x42}},
        {"MPEG-4 picture", {0, 0, 1, 0xB6, 0x10, 0x20, 0x30}},
        {"forbidden bit", {0, 0, 0, 1, 0xE5, 0x01, 0x02}},
    };
    for (const Case &c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(w->WriteVideoData(c.unit.data(), int32_t(c.unit.size())));
    }
    EXPECT_FALSE(w->WriteVideoData(nullptr, 10));
    EXPECT_FALSE(w->WriteVideoData(frames[0].payload.data(), -1));
    EXPECT_FALSE(w->hasSPS());
    EXPECT_FALSE(w->hasPPS());
    EXPECT_FALSE(w->WriteEmptyVideoData()) << "no sample to lengthen yet";

    // Parameter sets with a P picture: the sets are taken, the picture is not
    // (the track opens with an IDR picture).
    std::vector<Nal> key = nalsOf(frames[50].payload);
    sim::Bytes setsAndP;
    for (const Nal &n : key)
        if (n.type == 7 || n.type == 8)
            setsAndP.insert(setsAndP.end(), n.bytes.begin(), n.bytes.end());
    setsAndP.insert(setsAndP.end(), frames[51].payload.begin(), frames[51].payload.end());
    EXPECT_TRUE(w->WriteVideoData(setsAndP.data(), int32_t(setsAndP.size())));
    EXPECT_EQ(w->samplesWritten(), 0);

    writeAll(*w, {frames.begin() + 50, frames.end()});
    for (const Case &c : before) {
        if (c.unit == frames[1].payload)
            continue; // a real P picture is welcome now
        SCOPED_TRACE(std::string("after the track opened: ") + c.what);
        EXPECT_FALSE(w->WriteVideoData(c.unit.data(), int32_t(c.unit.size())));
    }
    ASSERT_TRUE(w->finish());
    EXPECT_FALSE(w->WriteVideoData(frames[1].payload.data(), int32_t(frames[1].payload.size())))
        << "after finish";
    expectCleanFile(path, "h264", 320, 240, 25, 1, 3600);
}

TEST(MP4Converter, AnEmptySampleLengthensThePictureBeforeIt)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::string path = mp4test::tempPath("empty.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);
    writeAll(*w, {frames.begin(), frames.begin() + 3});
    EXPECT_TRUE(w->WriteVideoData(frames[0].payload.data(), 0)); // size 0: an empty sample
    writeAll(*w, {frames.begin() + 3, frames.begin() + 5});
    ASSERT_TRUE(w->finish());
    const Probe p = mp4test::probe(path);
    EXPECT_EQ(p.frames, 5);
    EXPECT_EQ(p.durations, (std::vector<int64_t>{3600, 3600, 7200, 3600, 3600}));
}

TEST(MP4Converter, FilesThatCannotBeMadeOrHoldNothing)
{
    EXPECT_FALSE(MP4Converter::CreateWithMP4File("", 320, 240, 25)) << "empty path";
    const std::string missingDir = mp4test::tempPath("no-such-dir") + "/x.mp4";
    EXPECT_FALSE(MP4Converter::CreateWithMP4File(missingDir, 320, 240, 25));
    EXPECT_FALSE(mp4test::fileExists(missingDir));

    // A writer that never got a picture leaves no file behind.
    const std::string nothing = mp4test::tempPath("nothing.mp4");
    auto w = MP4Converter::CreateWithMP4File(nothing, 320, 240, 25);
    ASSERT_TRUE(w);
    EXPECT_TRUE(mp4test::fileExists(nothing));
    EXPECT_FALSE(w->finish());
    EXPECT_FALSE(mp4test::fileExists(nothing));

    // A colon in the name is a file name, not a protocol.
    const std::string colon = mp4test::tempPath("cam1:12-30.mp4");
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    w = MP4Converter::CreateWithMP4File(colon, 320, 240, 25);
    ASSERT_TRUE(w);
    writeAll(*w, {frames.begin(), frames.begin() + 10});
    ASSERT_TRUE(w->finish());
    EXPECT_EQ(mp4test::probe(colon).frames, 10);
}

TEST(MP4Converter, SampleDurationFollowsTheFrameRate)
{
    const struct {
        int32_t rate;
        int32_t ticks;
    } cases[] = {{25, 3600}, {30, 3000}, {1, 90000}, {0, 3600}, {-5, 3600}, {90000, 1}, {200000, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(MP4Converter::durationForFrameRate(c.rate), c.ticks);
    }
}

// The audio track beside the video: AAC frames given before the first
// picture wait for it, later ones follow; one track for all of them.
TEST(MP4Converter, AacFramesMakeOneAudioTrackBesideTheVideo)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::vector<std::vector<uint8_t>> aac = mp4test::rawAacFrames("sample-aac.aac");
    ASSERT_GT(aac.size(), 10u);
    const std::string path = mp4test::tempPath("with-audio.mp4");
    auto w = MP4Converter::CreateWithMP4File(path, 320, 240, 25);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->writeAACData({}));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(w->writeAACData(aac[i]));
    EXPECT_EQ(w->audioSamplesWritten(), 0) << "waiting for the first picture";
    writeAll(*w, {frames.begin(), frames.begin() + 25});
    EXPECT_EQ(w->audioSamplesWritten(), 5);
    for (size_t i = 5; i < aac.size(); ++i)
        EXPECT_TRUE(w->writeAACData(aac[i]));
    EXPECT_TRUE(w->WriteAudioData(aac[0].data(), int32_t(aac[0].size()))) << "the same track";
    writeAll(*w, {frames.begin() + 25, frames.begin() + 50});
    ASSERT_TRUE(w->finish());
    EXPECT_FALSE(w->writeAACData(aac[0])) << "after finish";

    const mp4test::AudioProbe a = mp4test::audioProbe(path);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.codec, "aac");
    EXPECT_EQ(a.profile, "LC");
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.packets, int64_t(aac.size()) + 1);
    const mp4test::Probe v = mp4test::probe(path);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.frames, 50);

    // Audio that would begin after the first picture has no track to go to.
    const std::string late = mp4test::tempPath("late-audio.mp4");
    auto l = MP4Converter::CreateWithMP4File(late, 320, 240, 25);
    ASSERT_TRUE(l);
    writeAll(*l, {frames.begin(), frames.begin() + 5});
    EXPECT_FALSE(l->WriteAudioData(aac[0].data(), int32_t(aac[0].size())));
    EXPECT_FALSE(l->WriteAudioData(nullptr, 10));
    ASSERT_TRUE(l->finish());
    EXPECT_FALSE(mp4test::audioProbe(late).ok);
}
