// Sound-wave tones: the symbol sequence of a text, the frequencies the
// rendered symbols really carry, and what reaches the sound output.
#include "WQSDK/connect/StringToSoundMaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

using Symbol = StringToSoundMaker::Symbol;

// Keeps the call names and the data blocks in two lists, so a test can check the order of calls
// apart from the sound bytes; a put adds an entry to both.
class RecordingOutput : public ToneSoundOutput {
public:
    void stopSound() override { calls.push_back("stop"); }
    void playSound() override { calls.push_back("play"); }
    void putStrAudioDataToQueue(const uint8_t *data, int size) override
    {
        calls.push_back("put");
        // Copies the bytes, so they can still be compared after the caller's buffer is gone.
        blocks.emplace_back(data, data + size);
    }
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> blocks;
};

// Joins byte pairs low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1. Halving the
// size drops an odd last byte.
std::vector<int16_t> samplesOf(const std::vector<uint8_t> &block)
{
    std::vector<int16_t> s(block.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(uint16_t(block[2 * i]) | uint16_t(block[2 * i + 1]) << 8);
    return s;
}

// Power of one frequency in the samples (Goertzel), normalised by length.
double power(const std::vector<int16_t> &samples, double frequency)
{
    // Phase step per sample at 48 kHz; 12000 Hz, for example, gives pi/2.
    const double w = 2.0 * M_PI * frequency / 48000.0;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The last two filter states yield the squared magnitude without complex numbers. An empty
    // vector would give 0/0, so the caller asserts the block length first.
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(samples.size());
}

} // namespace

TEST(SoundWave, SymbolsOfOneByte)
{
    const uint8_t byte = 0x5A;
    // A nibble's first tone is 11500 - 500 * (bits 0-1), its second 9000 - 500 * (bits 2-3), and
    // the third is 6500 for a high nibble, 6000 for a low one. Nibble 10 is binary 1010, so both
    // pairs are 2: 10500 and 8000. The check byte is the XOR of the data, here the byte itself.
    const std::vector<Symbol> expected = {
        { 13500, 0, 0 },
        { 12500, 0, 0 },
        { 11000, 8500, 6500 }, // nibble 5
        { 10500, 8000, 6000 }, // nibble 10
        { 11000, 8500, 6500 }, // check byte 0x5A, high nibble
        { 10500, 8000, 6000 }, // and low nibble
        { 5000, 0, 0 },
    };
    EXPECT_EQ(StringToSoundMaker::toneSymbols(&byte, 1), expected);
}

TEST(SoundWave, SymbolsOfTwoBytesAndOfNothing)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<Symbol> expected;
    };
    const Case cases[] = {
        { "empty: only the check byte 0", {},
            { { 13500, 0, 0 }, { 12500, 0, 0 }, { 11500, 9000, 6500 }, { 11500, 9000, 6000 }, { 5000, 0, 0 } } },
        // 0xF1 ^ 0x23 = 0xD2; nibble 0xF = bits 0-1 3, bits 2-3 3; 0xD = 1, 3.
        { "F1 23", { 0xF1, 0x23 },
            { { 13500, 0, 0 }, { 12500, 0, 0 }, { 10000, 7500, 6500 }, { 11000, 9000, 6000 },
                { 10500, 9000, 6500 }, { 10000, 9000, 6000 }, { 11000, 7500, 6500 }, { 10500, 9000, 6000 },
                { 5000, 0, 0 } } },
    };
    // For the empty case data() may be null, so toneSymbols must not read through it when the
    // length is 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StringToSoundMaker::toneSymbols(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(SoundWave, RenderedSymbolsCarryTheirFrequencies)
{
    auto output = std::make_shared<RecordingOutput>();
    StringToSoundMaker maker;
    maker.setSoundPlayer(output);
    const uint8_t byte = 0x5A;
    maker.generateTone(&byte, 1);
    const auto symbols = StringToSoundMaker::toneSymbols(&byte, 1);
    ASSERT_EQ(output->blocks.size(), symbols.size());

    const double candidates[] = { 13500, 12500, 11500, 11000, 10500, 10000, 9000, 8500, 8000, 7500, 6500, 6000,
        5000 };
    for (size_t k = 0; k < symbols.size(); ++k) {
        SCOPED_TRACE("symbol " + std::to_string(k));
        const auto samples = samplesOf(output->blocks[k]);
        ASSERT_EQ(samples.size(), 2400u); // 50 ms at 48 kHz
        // Faded in and out: silent at the edges, never above the amplitude.
        EXPECT_EQ(samples.front(), 0);
        EXPECT_LE(std::abs(samples.back()), 200);
        for (int16_t v : samples)
            ASSERT_LE(std::abs(int(v)), int(0.95 * 32767) + 1);
        double weakestPresent = 1e300, strongestAbsent = 0;
        for (double f : candidates) {
            // The zeros that pad a symbol equal no candidate, so { 13500, 0, 0 } counts as one
            // present tone and twelve absent ones.
            const bool present = f == symbols[k][0] || f == symbols[k][1] || f == symbols[k][2];
            const double p = power(samples, f);
            if (present)
                weakestPresent = std::min(weakestPresent, p);
            else
                strongestAbsent = std::max(strongestAbsent, p);
        }
        // Taking the weakest present tone means one loud tone cannot hide a missing one; a factor
        // of 20 in power is about 13 dB.
        EXPECT_GT(weakestPresent, 20.0 * strongestAbsent);
    }
}

TEST(SoundWave, PlayRestartsTheOutputAndSendsTheTextTwice)
{
    auto output = std::make_shared<RecordingOutput>();
    StringToSoundMaker maker;
    maker.setSoundPlayer(output);
    EXPECT_TRUE(maker.PlayStringAsSound("Z"));
    ASSERT_GE(output->calls.size(), 2u);
    EXPECT_EQ(output->calls[0], "stop");
    EXPECT_EQ(output->calls[1], "play");
    // 7 symbols per pass for one byte, two passes.
    ASSERT_EQ(output->blocks.size(), 14u);
    // Both passes must be byte for byte the same, so rendering may carry no state from the first
    // into the second.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(output->blocks[i], output->blocks[i + 7]);
    EXPECT_TRUE(maker.StopPlayStringAsSound());
    EXPECT_EQ(output->calls.back(), "stop");

    // Without an output nothing is handed anywhere, and nothing breaks.
    StringToSoundMaker silent;
    EXPECT_TRUE(silent.PlayStringAsSound("Z"));
    // Without an output the null data must not be read, although the size says 10; the call still
    // reports success.
    EXPECT_TRUE(silent.PutData(nullptr, 10));
}

TEST(SoundWave, MakeToneKeepsWithinItsBuffer)
{
    ToneGenerator g;
    g.init_tone_window(1);
    struct Case {
        // The three times are in milliseconds and their sum sets the length at 48 samples each: (5
        // + 2 + 3) * 48 = 480. A sum of exactly 100 is still accepted, 101 is not.
        int b, c, d;
        size_t size;
    };
    const Case cases[] = {
        { 50, 0, 0, 2400 },
        { 5, 2, 3, 480 }, // shorter than the fade window
        { 100, 0, 0, 4800 },
        { 90, 10, 1, 0 }, // over 100 ms: refused
        { -1, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.b) + "/" + std::to_string(c.c) + "/" + std::to_string(c.d));
        const auto tone = g.make_tone(1000, c.b, c.c, c.d, 0.95);
        EXPECT_EQ(tone.size(), c.size);
        // Leading silence stays silent.
        for (int i = 0; i < c.c * 48 && size_t(i) < tone.size(); ++i)
            ASSERT_EQ(tone[size_t(i)], 0);
    }
    // Three zero frequencies still fill a whole 50 ms symbol, with silence.
    EXPECT_EQ(g.mix_tones({ 0, 0, 0 }), std::vector<int16_t>(2400, 0));
}
