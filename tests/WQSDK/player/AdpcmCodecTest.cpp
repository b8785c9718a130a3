// Tests of the IMA-ADPCM block codec and G.711 mu-law.
#include "WQSDK/player/AdpcmCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int16_t> sine(int samples, double hz, double amplitude, double phase = 0)
{
    std::vector<int16_t> v(size_t(samples), 0);
    for (int i = 0; i < samples; ++i)
        v[size_t(i)] = int16_t(std::lround(amplitude * std::sin(phase + 2 * M_PI * hz * i / 8000.0)));
    return v;
}

double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got, size_t from)
{
    double signal = 0, noise = 0;
    for (size_t i = from; i < ref.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        const double d = double(ref[i]) - got[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// Decodes one 505-sample block the way the audio worker does: stride 1 into
// a buffer with room for the extra word.
std::vector<int16_t> decodeBlock(const uint8_t *block, size_t blockBytes = ADPCM_BLOCK_BYTES)
{
    std::vector<int16_t> out(ADPCM_BLOCK_SAMPLES + 1, 0);
    const int n = AdpcmDecodeBlock(0, block, blockBytes, out.data(), out.size(), ADPCM_BLOCK_SAMPLES, 1);
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

} // namespace

TEST(ImaAdpcm, SineRoundTripThroughBlocks)
{
    // One second of speech-band tones, block after block as talk-back sends
    // them and playback decodes them.
    const int blocks = 16;
    const auto pcm = sine(ADPCM_BLOCK_SAMPLES * blocks, 440, 12000);
    std::vector<int16_t> decoded;
    for (int b = 0; b < blocks; ++b) {
        std::vector<uint8_t> block(2048, 0);
        ASSERT_EQ(AdpcmEncodeBlock(pcm.data() + b * ADPCM_BLOCK_SAMPLES, ADPCM_BLOCK_PCM_BYTES, block.data(),
                                   int(block.size())),
                  0);
        EXPECT_EQ(block[3], 0);
        EXPECT_TRUE(std::all_of(block.begin() + ADPCM_BLOCK_BYTES, block.end(), [](uint8_t x) { return x == 0; }))
            << "a block is exactly 256 bytes";
        const auto samples = decodeBlock(block.data());
        ASSERT_EQ(samples.size(), size_t(ADPCM_BLOCK_SAMPLES));
        EXPECT_EQ(samples[0], pcm[size_t(b * ADPCM_BLOCK_SAMPLES)]) << "the header sample comes back exactly";
        decoded.insert(decoded.end(), samples.begin(), samples.end());
    }
    // Skip the first block, where the step size is still adapting.
    EXPECT_GT(snrDb(pcm, decoded, ADPCM_BLOCK_SAMPLES), 25.0);
}

TEST(ImaAdpcm, BlockSizesAndLengthRules)
{
    const auto pcm = sine(600, 300, 8000);
    std::vector<uint8_t> a(600, 0xEE), b(600, 0xEE);
    ASSERT_EQ(AdpcmEncodeBlock(pcm.data(), 1010, a.data(), int(a.size())), 0);
    const int index = AdpcmEncoderStepIndex();
    // A second block from the same samples starts from the step index the
    // first ended with; the length above 1010 is cut to 1010.
    ASSERT_EQ(AdpcmEncodeBlock(pcm.data(), 1020, b.data(), int(b.size())), 0);
    EXPECT_EQ(b[2], index) << "the header carries the index the previous block ended with";
    EXPECT_EQ(a[ADPCM_BLOCK_BYTES], 0xEE) << "nothing written past 256 bytes";
    EXPECT_EQ(b[ADPCM_BLOCK_BYTES], 0xEE);

    std::vector<uint8_t> c(8, 0xEE);
    EXPECT_EQ(AdpcmEncodeBlock(pcm.data(), 1, c.data(), int(c.size())), -1);
    EXPECT_EQ(c[0], 0xEE) << "a refused length writes nothing";
    EXPECT_EQ(AdpcmEncodeBlock(pcm.data(), 1010, c.data(), int(c.size())), -1) << "output too small";

    EXPECT_EQ(AdpcmBlockBytesForSamples(505), 256);
    EXPECT_EQ(AdpcmBlockBytesForSamples(4), 6);
}

TEST(ImaAdpcm, ZeroCodesFromIndexZeroHoldThePredictor)
{
    uint8_t block[ADPCM_BLOCK_BYTES] = {};
    block[0] = 0x34; // first sample 0x1234
    block[1] = 0x12;
    const auto samples = decodeBlock(block);
    ASSERT_EQ(samples.size(), size_t(ADPCM_BLOCK_SAMPLES));
    for (int16_t s : samples)
        ASSERT_EQ(s, 0x1234);
}

TEST(ImaAdpcm, DecodeStaysInsideShortBlocksAndOutputs)
{
    uint8_t block[ADPCM_BLOCK_BYTES];
    for (int i = 0; i < ADPCM_BLOCK_BYTES; ++i)
        block[i] = uint8_t(i * 37);
    block[2] = 200; // out-of-range step index in the header is clamped
    struct Case {
        const char *name;
        size_t blockBytes;
        size_t outWords;
        int stride;
        int expected;
    };
    const Case cases[] = {
        {"whole block", 256, 506, 1, 505},
        {"block of 10 bytes", 10, 506, 1, 13},
        {"header only", 4, 506, 1, 1},
        {"shorter than a header", 3, 506, 1, -1},
        {"output of 11 words", 256, 11, 1, 10},
        {"stride 2", 256, 1010, 2, 505},
        {"stride 2, small output", 256, 100, 2, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> out(c.outWords + 4, 0x5555);
        const int n = AdpcmDecodeBlock(0, block, c.blockBytes, out.data(), c.outWords, ADPCM_BLOCK_SAMPLES, c.stride);
        EXPECT_EQ(n, c.expected);
        for (size_t i = c.outWords; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0x5555) << "word " << i << " past the output";
    }
}

TEST(ImaAdpcm, FullScaleSquareWaveSaturatesWithoutWrapping)
{
    std::vector<int16_t> square(ADPCM_BLOCK_SAMPLES);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 40) % 2 ? -32768 : 32767;
    int lowest = 0, highest = 0;
    // Several blocks, so the step index climbs to the top of the table.
    for (int round = 0; round < 4; ++round) {
        std::vector<uint8_t> block(ADPCM_BLOCK_BYTES);
        ASSERT_EQ(AdpcmEncodeBlock(square.data(), ADPCM_BLOCK_PCM_BYTES, block.data(), int(block.size())), 0);
        const auto out = decodeBlock(block.data());
        for (size_t i = 1; i < out.size(); ++i) {
            lowest = std::min<int>(lowest, out[i]);
            highest = std::max<int>(highest, out[i]);
            // Once the predictor sits at the target's full scale it must stay
            // there; a wrap past 16 bits would flip its sign.
            const bool atTop = square[i] > 0 && out[i - 1] > 30000;
            const bool atBottom = square[i] < 0 && out[i - 1] < -30000;
            if (square[i] == square[i - 1] && (atTop || atBottom)) {
                EXPECT_EQ(out[i] > 0, out[i - 1] > 0) << "sample " << i;
            }
        }
    }
    EXPECT_EQ(lowest, -32768);
    EXPECT_EQ(highest, 32767);
}

TEST(MuLaw, MatchesG711ReferenceValues)
{
    // Computed by hand from the ITU-T G.711 reference formula (G.191's
    // ulaw_compress: 14-bit magnitude plus 33, clip 8191, segment, inverted
    // mantissa; sign bit set for non-negative samples).
    struct Case {
        int16_t linear;
        uint8_t code;
    };
    const Case cases[] = {
        {0, 0xFF},    {-1, 0x7F},    {32767, 0x80}, {-32768, 0x00}, {100, 0xF2}, {-100, 0x73},
        {1000, 0xCE}, {-1000, 0x4E}, {8000, 0xA0},  {-8000, 0x20},  {4, 0xFE},   {123, 0xF0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linear);
        EXPECT_EQ(LinearToMuLaw(c.linear), c.code);
    }
}

TEST(MuLaw, RoundTrip)
{
    // Every code but negative zero expands to a value that compresses back to it.
    for (int code = 0; code < 256; ++code) {
        if (code == 0x7F)
            continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(LinearToMuLaw(MuLawToLinear(uint8_t(code))), code);
    }
    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x7F), 0);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
    // Every sample comes back within half a step of its segment.
    for (int s = -32768; s <= 32767; s += 7) {
        const int back = MuLawToLinear(LinearToMuLaw(int16_t(s)));
        ASSERT_LE(std::abs(back - s), std::abs(s) / 16 + 8) << s;
    }
}

TEST(MuLaw, AdpcmDecodeCanWriteMuLawWords)
{
    uint8_t block[8] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0}; // first sample 1000, zero codes
    int16_t out[4] = {};
    ASSERT_EQ(AdpcmDecodeBlock(1, block, sizeof block, out, 4, 3, 1), 3);
    EXPECT_EQ(uint16_t(out[0]), 0xCECE);
    EXPECT_EQ(uint16_t(out[3]), 0xCECE);
}
