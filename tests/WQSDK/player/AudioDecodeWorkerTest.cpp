// Tests of the audio decode worker: each received kind of sound block
// becomes 8000 Hz PCM in the decoded-audio queue, AAC included (made here by
// ffmpeg's own encoder at several rates), and the worker ends with its
// generation.
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/AudioDecodeWorker.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define WQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WQ_TEST_ASAN 1
#endif
#endif
#ifdef WQ_TEST_ASAN
// The sanitizer runtime's count of live heap bytes (its header does not come
// with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

struct Queues {
    explicit Queues(int32_t pcmSlots = 50) : pcm(InitAudioQueue(pcmSlots)) {}
    AudioQueuePtr audio{InitAudioQueue(50)};
    AudioQueuePtr pcm;
    QueueCondition audioLock, pcmLock;
    std::shared_ptr<std::atomic<bool>> playing = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int32_t>> generation = std::make_shared<std::atomic<int32_t>>(1);

    AudioDecodeWorker::Params params()
    {
        AudioDecodeWorker::Params p;
        p.queues = {audio.get(), &audioLock, pcm.get(), &pcmLock};
        p.playing = playing;
        p.generation = generation;
        p.startGeneration = 1;
        p.idleWait = std::chrono::milliseconds(20);
        return p;
    }
    // Takes every decoded block; appends the samples, returns the block sizes.
    std::vector<int32_t> drain(std::vector<int16_t> &samples)
    {
        std::vector<int32_t> sizes;
        std::lock_guard<QueueCondition> lock(pcmLock);
        uint8_t buf[AUDIO_DATA_CAPACITY];
        int32_t pair[2];
        int32_t n;
        while ((n = GetAudioFromQueue(pcm.get(), buf, sizeof buf, pair)) > 0) {
            EXPECT_EQ(pair[0], AUDIO_TYPE_PCM);
            sizes.push_back(n);
            const auto *s = reinterpret_cast<const int16_t *>(buf);
            samples.insert(samples.end(), s, s + n / 2);
        }
        return sizes;
    }
};

std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// ADTS frames of a file, split by the header's own length field.
std::vector<std::vector<uint8_t>> adtsFrames(const std::vector<uint8_t> &d)
{
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0;
    while (i + 7 <= d.size() && d[i] == 0xFF && (d[i + 1] & 0xF0) == 0xF0) {
        const size_t len = (size_t(d[i + 3] & 3) << 11) | (size_t(d[i + 4]) << 3) | (d[i + 5] >> 5);
        if (len < 7 || i + len > d.size())
            break;
        out.emplace_back(d.begin() + long(i), d.begin() + long(i + len));
        i += len;
    }
    return out;
}

// Frequency from the zero crossings of the middle of the signal.
double frequencyOf(const std::vector<int16_t> &s, double rate)
{
    const size_t from = s.size() / 4, to = s.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return crossings / 2.0 / (double(to - from) / rate);
}

std::string makeAac(int rate, int hz, const char *name)
{
    const std::string path = wqtest::tempHome() + "/" + name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=1").arg(hz).arg(rate),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-f"), QStringLiteral("adts"), QString::fromStdString(path)});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

} // namespace

TEST(AudioDecode, FindAdtsFrame)
{
    const std::vector<uint8_t> frame16 = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int result;
        size_t length;
    };
    std::vector<uint8_t> shifted = {0x00, 0x12};
    shifted.insert(shifted.end(), frame16.begin(), frame16.end());
    const Case cases[] = {
        {"frame of 16 at the start", frame16, 0, 16},
        {"after two bytes of other data", shifted, 0, 16},
        {"only six bytes", std::vector<uint8_t>(frame16.begin(), frame16.begin() + 6), -1, 0},
        {"frame longer than the bytes", std::vector<uint8_t>(frame16.begin(), frame16.begin() + 12), -1, 0},
        {"no sync word", std::vector<uint8_t>(20, 0x55), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t dest[32] = {};
        size_t len = 0;
        EXPECT_EQ(FindAdtsFrame(c.bytes.data(), c.bytes.size(), dest, sizeof dest, &len), c.result);
        if (c.result == 0) {
            EXPECT_EQ(len, c.length);
            EXPECT_EQ(0, memcmp(dest, frame16.data(), 16));
        }
    }
    uint8_t small[8];
    size_t len = 0;
    EXPECT_EQ(FindAdtsFrame(frame16.data(), frame16.size(), small, sizeof small, &len), -1)
        << "a frame larger than the destination is refused, not copied over its end";
}

TEST(AudioDecode, PcmAndImaBlocksBecomePcm)
{
    Queues q;
    AudioDecodeWorker worker(q.params());
    AudioDecodeWorker::Params wholeOnly = q.params();
    wholeOnly.wholeAdpcmBlocks = true;
    AudioDecodeWorker wholeWorker(wholeOnly);

    std::vector<uint8_t> pcm(640);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i * 7);
    std::vector<int16_t> tone(ADPCM_BLOCK_SAMPLES * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 500 * double(i) / 8000));
    AdpcmEncoderState st;
    std::vector<uint8_t> two(2 * ADPCM_BLOCK_BYTES);
    AdpcmEncodeBlock(st, tone.data(), ADPCM_BLOCK_PCM_BYTES, two.data(), ADPCM_BLOCK_BYTES);
    AdpcmEncodeBlock(st, tone.data() + ADPCM_BLOCK_SAMPLES, ADPCM_BLOCK_PCM_BYTES, two.data() + ADPCM_BLOCK_BYTES,
                     ADPCM_BLOCK_BYTES);

    struct Case {
        const char *name;
        std::vector<uint8_t> block;
        int32_t type;
        std::vector<int32_t> sizes; // decoded blocks
        bool wholeBlocksOnly = false;
    };
    const Case cases[] = {
        {"PCM of 640 bytes unchanged", pcm, AUDIO_TYPE_PCM, {640}},
        {"one IMA block: 505 samples", std::vector<uint8_t>(two.begin(), two.begin() + ADPCM_BLOCK_BYTES),
         AUDIO_TYPE_IMA_ADPCM, {1010}},
        {"two IMA blocks in one frame", two, AUDIO_TYPE_IMA_ADPCM, {2020}},
        {"unknown type dropped", pcm, 23, {}},
        {"short IMA block: only what it holds", std::vector<uint8_t>(two.begin(), two.begin() + 10),
         AUDIO_TYPE_IMA_ADPCM, {26}},
        {"short IMA block refused where only whole blocks count",
         std::vector<uint8_t>(two.begin(), two.begin() + 10), AUDIO_TYPE_IMA_ADPCM, {}, true},
        {"whole block and a short rest: the rest refused",
         std::vector<uint8_t>(two.begin(), two.begin() + ADPCM_BLOCK_BYTES + 10), AUDIO_TYPE_IMA_ADPCM, {1010}, true},
        {"two whole blocks where only whole blocks count", two, AUDIO_TYPE_IMA_ADPCM, {2020}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (c.wholeBlocksOnly ? wholeWorker : worker).decodeBlock(c.block.data(), int32_t(c.block.size()), c.type, 77);
        std::vector<int16_t> samples;
        EXPECT_EQ(q.drain(samples), c.sizes);
        if (c.type == AUDIO_TYPE_PCM) {
            EXPECT_EQ(0, memcmp(samples.data(), c.block.data(), c.block.size()));
        }
        if (c.sizes == std::vector<int32_t>{2020}) {
            EXPECT_EQ(samples[0], tone[0]);
            EXPECT_EQ(samples[ADPCM_BLOCK_SAMPLES], tone[ADPCM_BLOCK_SAMPLES]) << "the second block's header sample";
        }
    }
}

TEST(AudioDecode, AacFromFfmpegDecodesToTheRightLengthAndFrequency)
{
    struct Case {
        int rate;
        int hz;
    };
    const Case cases[] = {{8000, 1000}, {16000, 1000}, {44100, 700}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = makeAac(c.rate, c.hz, ("tone-" + std::to_string(c.rate) + ".aac").c_str());
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the AAC clip";
        const auto frames = adtsFrames(readFile(path));
        ASSERT_GT(frames.size(), 5u);

        Queues q;
        AudioDecodeWorker worker(q.params());
        std::vector<int16_t> samples;
        for (const auto &f : frames) {
            worker.decodeBlock(f.data(), int32_t(f.size()), AUDIO_TYPE_AAC, 0);
            for (int32_t n : q.drain(samples))
                EXPECT_LE(n, AUDIO_DATA_CAPACITY);
        }
        // Every frame is 1024 samples at the clip's rate, played at 8000 Hz;
        // the decoder's one frame of delay gives nothing for the first.
        const double expected = double(frames.size() - 1) * 1024.0 * 8000.0 / c.rate;
        EXPECT_NEAR(double(samples.size()), expected, 3.0);
        EXPECT_GE(samples.size(), 8000u) << "one second of sound at least";
        EXPECT_NEAR(frequencyOf(samples, 8000), c.hz, c.hz * 0.03) << "played at its own rate, not at 8000 Hz";
    }
}

// A stream whose first frame FAAD2 refuses to set up from (here: the SSR
// profile, which it cannot decode) costs no memory block after block, and a
// stream it can decode that follows still plays.
TEST(AudioDecode, RefusedAacSetUpKeepsMemoryFlat)
{
    // ADTS, profile 2 (SSR), 8000 Hz, one channel, 64 bytes.
    std::vector<uint8_t> refused(64, 0);
    const uint8_t header[7] = {0xFF, 0xF1, uint8_t(2 << 6 | 11 << 2), 0x40, 64 >> 3, uint8_t((64 & 7) << 5 | 0x1F),
                               0xFC};
    std::copy(std::begin(header), std::end(header), refused.begin());
    AacDecoder decoder;
    std::vector<int16_t> out;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(decoder.decode(refused.data(), refused.size(), out));
#ifdef WQ_TEST_ASAN
    const size_t before = __sanitizer_get_current_allocated_bytes();
#endif
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(decoder.decode(refused.data(), refused.size(), out));
#ifdef WQ_TEST_ASAN
    // FAAD2 keeps about 13 KB per refused set-up when the handle is reused:
    // 6.5 MB for these blocks.
    const size_t after = __sanitizer_get_current_allocated_bytes();
    EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes";
#endif
    EXPECT_FALSE(decoder.initialised());
    EXPECT_TRUE(out.empty());

    const std::string path = makeAac(8000, 1000, "tone-after-refusal.aac");
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the AAC clip";
    for (const auto &f : adtsFrames(readFile(path)))
        decoder.decode(f.data(), f.size(), out);
    EXPECT_TRUE(decoder.initialised());
    EXPECT_GE(out.size(), 8000u);
}

TEST(AudioDecode, AFrameReportingMoreSamplesThanItsSetUpIsReadWithinItsBuffer)
{
    // A block the fuzzer made from the sample clip: its first frame sets the
    // decoder up for few samples, a later one reports more than the buffer
    // FAAD2 sized then. Reading its report was a read past that buffer.
    const auto block = readFile(wqtest::sourceDir() + "/tests/WQSDK/player/data/aac-frame-outgrowing-its-set-up.adts");
    ASSERT_EQ(block.size(), 2154u);
    Queues q;
    AudioDecodeWorker worker(q.params());
    worker.decodeBlock(block.data(), int32_t(block.size()), AUDIO_TYPE_AAC, 0);
    std::vector<int16_t> samples;
    for (int32_t n : q.drain(samples))
        EXPECT_LE(n, AUDIO_DATA_CAPACITY);
    // The clean clip still decodes after it, on a decoder of its own.
    AudioDecodeWorker clean(q.params());
    const auto frames = adtsFrames(readFile(wqtest::sourceDir() + "/resources/media/sample-aac.aac"));
    ASSERT_GT(frames.size(), 2u);
    for (const auto &f : frames)
        clean.decodeBlock(f.data(), int32_t(f.size()), AUDIO_TYPE_AAC, 0);
    samples.clear();
    q.drain(samples);
    EXPECT_GT(samples.size(), 1000u);
}

TEST(AudioDecode, WorkerDrainsTheQueueUntilItsGenerationMovesOn)
{
    const auto clip = adtsFrames(readFile(wqtest::sourceDir() + "/resources/media/sample-aac.aac"));
    ASSERT_GT(clip.size(), 10u);
    // Room for the whole clip's sound: a worker that falls behind and then
    // catches up at once must not meet a full output queue, which drops by
    // design (as the sound output would lag behind otherwise).
    Queues q(int32_t(clip.size()) + 1); // one slot per decoded frame
    auto worker = std::make_shared<AudioDecodeWorker>(q.params());
    std::thread t([worker] { worker->run(); });

    std::vector<int16_t> samples;
    size_t put = 0;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // Put frames as the receive worker would, a few at a time.
        {
            std::lock_guard<QueueCondition> lock(q.audioLock);
            for (int i = 0; i < 4 && put < clip.size(); ++i, ++put)
                if (PutAudioToQueue(q.audio.get(), clip[put].data(), int32_t(clip[put].size()), int32_t(put),
                                    AUDIO_TYPE_AAC) != 1)
                    break;
        }
        q.audioLock.broadcast();
        q.drain(samples);
        return put == clip.size() && worker->blocksDecoded() + worker->blocksDropped() == clip.size();
    }, std::chrono::seconds(20)));
    q.drain(samples);
    EXPECT_NEAR(double(samples.size()), (clip.size() - 1) * 1024.0, 3.0) << "all but the decoder's first frame";
    EXPECT_NEAR(frequencyOf(samples, 8000), 440, 20) << "the sample clip is a sine";

    q.generation->store(2);
    q.audioLock.broadcast();
    t.join(); // ends at its next turn
    EXPECT_FALSE(worker->stillCurrent());
}
