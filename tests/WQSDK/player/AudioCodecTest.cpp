// Tests of the IMA-ADPCM encoder's per-stream state and of the codec's error
// on the kinds of sound talk-back carries (tones and noise).
#include "WQSDK/player/AdpcmCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<int16_t> tone(size_t samples, double hz, double amplitude)
{
    // The phase starts at 0, so the first sample is 0. Amplitudes must stay within 32767 to fit
    // the 16-bit samples.
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i)
        v[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000.0)));
    return v;
}

std::vector<int16_t> noise(size_t samples, int amplitude, unsigned seed)
{
    // The fixed seed repeats the noise from run to run, but another standard library may map the
    // generator's output differently, so no test should rely on exact values.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> v(samples);
    // Band-limited a little (a running mean of two), as a microphone's noise is.
    int last = 0;
    for (auto &s : v) {
        const int x = d(gen);
        // The mean never exceeds the amplitude. Draws of 6000 and then -2000 give 3000 and 2000.
        s = int16_t((x + last) / 2);
        last = x;
    }
    return v;
}

// Encodes the whole stream block after block with one state; returns the
// encoded blocks back to back.
std::vector<uint8_t> encodeStream(AdpcmEncoderState &state, const std::vector<int16_t> &pcm)
{
    std::vector<uint8_t> out;
    // Only whole blocks are coded: of 1200 samples, 1010 go into two blocks and the last 190 are
    // left out.
    for (size_t off = 0; off + ADPCM_BLOCK_SAMPLES <= pcm.size(); off += ADPCM_BLOCK_SAMPLES) {
        uint8_t block[ADPCM_BLOCK_BYTES];
        EXPECT_EQ(AdpcmEncodeBlock(state, pcm.data() + off, ADPCM_BLOCK_PCM_BYTES, block, int(sizeof block)), 0);
        out.insert(out.end(), block, block + sizeof block);
    }
    return out;
}

std::vector<int16_t> decodeStream(const std::vector<uint8_t> &blocks)
{
    std::vector<int16_t> out;
    // The decoder is given no state: each block's header holds its first sample and step index, so
    // blocks decode independently.
    for (size_t off = 0; off + ADPCM_BLOCK_BYTES <= blocks.size(); off += ADPCM_BLOCK_BYTES) {
        // The decoder wants one word of room beyond the samples it returns; without it a block
        // could come out short. The spare word is not copied to the result.
        int16_t words[ADPCM_BLOCK_SAMPLES + 1] = {};
        const int n = AdpcmDecodeBlock(0, blocks.data() + off, ADPCM_BLOCK_BYTES, words, ADPCM_BLOCK_SAMPLES + 1,
                                       ADPCM_BLOCK_SAMPLES, 1);
        EXPECT_EQ(n, ADPCM_BLOCK_SAMPLES);
        out.insert(out.end(), words, words + ADPCM_BLOCK_SAMPLES);
    }
    return out;
}

// Signal energy over error energy in decibels: 25 dB means the error has about 1/316 of the
// signal's energy. The floor of 1e-9 avoids dividing by zero when both are identical.
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got, size_t from)
{
    double signal = 0, err = 0;
    for (size_t i = from; i < std::min(ref.size(), got.size()); ++i) {
        signal += double(ref[i]) * ref[i];
        err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    return 10 * std::log10(signal / std::max(err, 1e-9));
}

} // namespace

TEST(AudioCodec, RoundTripOfToneAndNoiseStaysWithinTheCodecsError)
{
    struct Case {
        const char *name;
        std::vector<int16_t> pcm;
        double minSnrDb; // IMA-ADPCM's known error: about 4 bits of resolution
    };
    const Case cases[] = {
        {"tone 440 Hz", tone(ADPCM_BLOCK_SAMPLES * 16, 440, 12000), 25.0},
        {"tone 1800 Hz, quiet", tone(ADPCM_BLOCK_SAMPLES * 16, 1800, 2000), 18.0},
        {"noise", noise(ADPCM_BLOCK_SAMPLES * 16, 6000, 7), 12.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so one sound's final step index does not colour the next.
        AdpcmEncoderState state;
        const auto decoded = decodeStream(encodeStream(state, c.pcm));
        // snrDb stops at the shorter of its inputs, so missing samples would go unnoticed without
        // this check.
        ASSERT_EQ(decoded.size(), c.pcm.size());
        // From the second block on: the first one adapts the step size.
        EXPECT_GT(snrDb(c.pcm, decoded, ADPCM_BLOCK_SAMPLES), c.minSnrDb);
    }
}

TEST(AudioCodec, SecondBlockHeaderCarriesTheFirstBlocksFinalStepIndex)
{
    const auto pcm = tone(ADPCM_BLOCK_SAMPLES * 2, 700, 9000);
    AdpcmEncoderState state;
    uint8_t first[ADPCM_BLOCK_BYTES], second[ADPCM_BLOCK_BYTES];
    ASSERT_EQ(AdpcmEncodeBlock(state, pcm.data(), ADPCM_BLOCK_PCM_BYTES, first, ADPCM_BLOCK_BYTES), 0);
    EXPECT_EQ(first[2], 0) << "a new stream starts from step index 0";
    // Copied now, because coding the second block changes the state.
    const int after = state.stepIndex;
    // Were the index still 0, the last check would also pass for an encoder that forgot it between
    // blocks.
    EXPECT_GT(after, 0) << "a loud tone raises the step index";
    ASSERT_EQ(AdpcmEncodeBlock(state, pcm.data() + ADPCM_BLOCK_SAMPLES, ADPCM_BLOCK_PCM_BYTES, second,
                               ADPCM_BLOCK_BYTES),
              0);
    EXPECT_EQ(second[2], after);
}

TEST(AudioCodec, OneStreamsBytesDoNotDependOnAnotherEncoder)
{
    // Both sounds have the same length, a whole number of blocks, so one offset serves for both
    // and the last block stays inside them.
    const auto voice = tone(ADPCM_BLOCK_SAMPLES * 6, 523, 10000);
    const auto other = noise(ADPCM_BLOCK_SAMPLES * 6, 20000, 3);

    AdpcmEncoderState alone;
    const auto expected = encodeStream(alone, voice);

    // The same stream again, while a second encoder (another talk-back, the
    // process-wide one) codes loud noise between each of its blocks.
    AdpcmEncoderState mine, theirs;
    std::vector<uint8_t> interleaved;
    for (size_t off = 0; off < voice.size(); off += ADPCM_BLOCK_SAMPLES) {
        uint8_t block[ADPCM_BLOCK_BYTES], scratch[ADPCM_BLOCK_BYTES];
        ASSERT_EQ(AdpcmEncodeBlock(theirs, other.data() + off, ADPCM_BLOCK_PCM_BYTES, scratch, ADPCM_BLOCK_BYTES), 0);
        // The overload without a state argument uses the process-wide encoder. Its output is
        // thrown away; only its effect on the other states matters.
        ASSERT_EQ(AdpcmEncodeBlock(other.data() + off, ADPCM_BLOCK_PCM_BYTES, scratch, ADPCM_BLOCK_BYTES), 0);
        ASSERT_EQ(AdpcmEncodeBlock(mine, voice.data() + off, ADPCM_BLOCK_PCM_BYTES, block, ADPCM_BLOCK_BYTES), 0);
        interleaved.insert(interleaved.end(), block, block + ADPCM_BLOCK_BYTES);
    }
    // A step index leaking in from the noise would show at the latest in byte 2 of the next
    // block's header.
    EXPECT_EQ(interleaved, expected);
}

TEST(AudioCodec, MuLawPoints)
{
    // 0 and -1 differ only in the top bit, which is set for non-negative samples: 255 against 127.
    // The other two are the ends of the range.
    const struct {
        int16_t linear;
        uint8_t code;
    } cases[] = {{0, 255}, {-1, 127}, {32767, 128}, {-32768, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linear);
        EXPECT_EQ(LinearToMuLaw(c.linear), c.code);
    }
}
