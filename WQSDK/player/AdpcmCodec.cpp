// IMA-ADPCM block coding and G.711 mu-law; see AdpcmCodec.h.
#include "WQSDK/player/AdpcmCodec.h"

#include <algorithm>
#include <atomic>

namespace {

// Decoder and encoder are two halves of one predictor loop: each 4-bit code moves a running
// predictor by a fraction of the current step, then moves the index that picks the next step. Both
// sides share codeDifference, the clamps and the two tables, so they stay in step only while they
// apply the same updates. The one-stream encoder does the work, and the overload without a state
// wraps it around the process-wide index. The mu-law pair is independent of that loop, except that
// the decoder can emit its samples as mu-law.
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The two halves are equal because bit 8 is only the sign; codes with magnitude 0 to 3 shrink the
// step slowly, larger ones grow it fast.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The encoder's step index, carried from block to block and never reset.
std::atomic<int> g_encoderIndex{0};

int clampIndex(int i)
{
    return std::clamp(i, 0, 88);
}

int clampSample(int v)
{
    return std::clamp(v, -32768, 32767);
}

// The difference a code adds to the predictor at `step`.
int codeDifference(int code, int step)
{
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    return (code & 8) ? -diff : diff;
}

int16_t outputWord(int muLaw, int sample)
{
    if (!muLaw)
        return int16_t(sample);
    // Multiplying by 257 copies the byte into both halves of the word: 0xCE becomes 0xCECE.
    return int16_t(uint16_t(LinearToMuLaw(int16_t(sample)) * 257u));
}

} // namespace

int AdpcmDecodeBlock(int muLawOutput, const uint8_t *block, std::size_t blockBytes, int16_t *out,
                     std::size_t outWords, int count, int stride)
{
    if (!block || !out || count < 1 || stride < 1 || blockBytes < std::size_t(ADPCM_HEADER_BYTES))
        return -1;
    // Only as many samples as the block holds codes for and the output has room for.
    const std::size_t codesInBlock = (blockBytes - ADPCM_HEADER_BYTES) * 2;
    std::size_t samples = std::min<std::size_t>(std::size_t(count), codesInBlock + 1);
    if (outWords < 2)
        return -1;
    // Sample k also fills word k * stride + 1, so the last k is (outWords - 2) / stride; 506 words
    // at stride 1 give 505 samples.
    samples = std::min<std::size_t>(samples, (outWords - 2) / std::size_t(stride) + 1);

    int predictor = int16_t(uint16_t(block[0] | (block[1] << 8)));
    // The header byte is read as signed and clamped, so a peer's 200 becomes -56 and then 0, never
    // an index outside the table.
    int index = clampIndex(int(int8_t(block[2])));
    int step = kStepTable[index];

    auto store = [&](std::size_t k, int sample) {
        const int16_t w = outputWord(muLawOutput, sample);
        out[k * std::size_t(stride)] = w;
        out[k * std::size_t(stride) + 1] = w;
    };
    store(0, predictor);
    for (std::size_t k = 1; k < samples; ++k) {
        const uint8_t byte = block[ADPCM_HEADER_BYTES + (k - 1) / 2];
        const int code = ((k - 1) % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
        index = clampIndex(index + kIndexTable[code]);
        // Uses the step chosen before this code; step is reloaded only afterwards, matching the
        // encoder's order.
        predictor = clampSample(predictor + codeDifference(code, step));
        step = kStepTable[index];
        store(k, predictor);
    }
    return int(samples);
}

int AdpcmEncodeBlock(const int16_t *pcm, int pcmBytes, uint8_t *out, int outCapacity)
{
    AdpcmEncoderState state{g_encoderIndex.load(std::memory_order_relaxed)};
    const int r = AdpcmEncodeBlock(state, pcm, pcmBytes, out, outCapacity);
    // A refused block leaves the shared index as it was.
    if (r == 0)
        g_encoderIndex.store(state.stepIndex, std::memory_order_relaxed);
    return r;
}

int AdpcmEncodeBlock(AdpcmEncoderState &state, const int16_t *pcm, int pcmBytes, uint8_t *out, int outCapacity)
{
    if (!pcm || !out || pcmBytes <= 1)
        return -1;
    pcmBytes = std::min(pcmBytes, ADPCM_BLOCK_PCM_BYTES);
    // An odd trailing byte is dropped.
    const int samples = pcmBytes / 2;
    if (outCapacity < AdpcmBlockBytesForSamples(samples))
        return -1;

    int index = clampIndex(state.stepIndex);
    int predictor = pcm[0];
    out[0] = uint8_t(uint16_t(pcm[0]) & 0xFF);
    out[1] = uint8_t(uint16_t(pcm[0]) >> 8);
    out[2] = uint8_t(index);
    out[3] = 0;

    for (int k = 1; k < samples; ++k) {
        int diff = pcm[k] - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        const int step = kStepTable[index];
        // Successive approximation against step, step/2 and step/4. With step 7 and a difference
        // of 10: 10 >= 7 sets 4 and leaves 3, 3 >= 3 sets 2 and leaves 0, so the code is 6 and
        // codeDifference gives back 0 + 7 + 3 = 10.
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= (step >> 1)) {
            code |= 2;
            diff -= step >> 1;
        }
        if (diff >= (step >> 2))
            code |= 1;

        uint8_t &byte = out[ADPCM_HEADER_BYTES + (k - 1) / 2];
        // The low nibble overwrites the whole byte, so the output needs no clearing and an
        // unpaired last code leaves a zero high nibble.
        if ((k - 1) % 2 == 0)
            byte = uint8_t(code);
        else
            byte = uint8_t((byte & 0x0F) | (code << 4));

        // Follows the decoder's rounded value, not pcm[k], so quantisation errors do not pile up.
        predictor = clampSample(predictor + codeDifference(code, step));
        index = clampIndex(index + kIndexTable[code]);
    }
    state.stepIndex = index;
    return 0;
}

int AdpcmEncoderStepIndex()
{
    return g_encoderIndex.load(std::memory_order_relaxed);
}

uint8_t LinearToMuLaw(int16_t sample)
{
    // The complement maps -1 to 0 and -32768 to 32767, avoiding an overflowing negation.
    int magnitude = sample >= 0 ? (sample >> 2) + 33 : ((~sample) >> 2) + 33;
    magnitude = std::min(magnitude, 8191);
    int segment = 0;
    // Finds the segment from the highest set bit: sample 1000 gives magnitude 283, segment 3,
    // mantissa 1 and code 0xCE.
    while (segment < 7 && (magnitude >> (6 + segment)) != 0)
        ++segment;
    const int mantissa = (magnitude >> (segment + 1)) & 15;
    int code = ((7 - segment) << 4) | (15 - mantissa);
    if (sample >= 0)
        code |= 0x80;
    return uint8_t(code);
}

int16_t MuLawToLinear(uint8_t code)
{
    const int inverted = ~code & 0xFF;
    const int segment = (inverted >> 4) & 7;
    const int mantissa = inverted & 15;
    // Code 0xCE inverts to 0x31, so (8 + 132) << 3 less 132 gives 988 for the original 1000.
    const int magnitude = (((mantissa << 3) + 132) << segment) - 132;
    return int16_t((inverted & 0x80) ? -magnitude : magnitude);
}
