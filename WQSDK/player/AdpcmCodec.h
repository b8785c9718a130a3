// IMA-ADPCM block coding and G.711 mu-law for the devices' voice (8000 Hz
// mono). The decoder serves the audio decode worker and the panorama player,
// the encoder the talk-back workers. Plain functions without locks; the
// encoder's step index is one process-wide state that only the single running
// talk-back writes.
//
// Block layout (little-endian): first sample (int16, also the starting
// predictor), step index (0..88), a reserved 0 byte, then the 4-bit codes two
// to a byte, low nibble first. A block of N samples has N - 1 codes; the
// devices use 505-sample blocks: 1010 bytes of PCM in 256 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ADPCM_BLOCK_SAMPLES = 505;
inline constexpr int ADPCM_BLOCK_BYTES = 256;
inline constexpr int ADPCM_BLOCK_PCM_BYTES = 1010;
inline constexpr int ADPCM_HEADER_BYTES = 4;

// Bytes an encoded block of `samples` samples takes (header and codes).
constexpr int AdpcmBlockBytesForSamples(int samples)
{
    return samples < 1 ? 0 : ADPCM_HEADER_BYTES + samples / 2;
}

// Decodes `count` samples (the header sample and count - 1 codes) of `block`.
// Sample k goes to word k * stride and again to the word after it. With
// `muLawOutput` set each word holds the sample's mu-law byte in both bytes.
// The block is a peer's bytes: only the codes inside `blockBytes` are read, and
// nothing is written outside `outWords` words. Returns the number of samples
// decoded, or -1 when the arguments leave room for none.
int AdpcmDecodeBlock(int muLawOutput, const uint8_t *block, std::size_t blockBytes, int16_t *out,
                     std::size_t outWords, int count, int stride);

// Encodes the samples of `pcm` (`pcmBytes` bytes; above 1010 only the first
// 1010 are used) into one block at `out`. The header's step index is the
// process-wide one, which goes on from block to block. Returns 0 when a block
// was written, -1 when pcmBytes is 1 or less or `outCapacity` is smaller than
// the block.
int AdpcmEncodeBlock(const int16_t *pcm, int pcmBytes, uint8_t *out, int outCapacity);

// The encoder's process-wide step index (0..88), which the next block's header
// will carry.
int AdpcmEncoderStepIndex();

// The state of one encoded stream: the step index its next block starts from.
// A talk-back connection keeps its own, so that the bytes of one stream do not
// depend on what another stream encoded in between (the process-wide index
// above is kept for callers that do not have a state of their own). Belongs to
// one thread at a time.
struct AdpcmEncoderState {
    int stepIndex = 0; // 0..88
};

// AdpcmEncodeBlock with the step index taken from and left in `state`.
int AdpcmEncodeBlock(AdpcmEncoderState &state, const int16_t *pcm, int pcmBytes, uint8_t *out, int outCapacity);

// G.711 mu-law (bias 33 on the 14-bit magnitude, clip 8191): 0 -> 0xFF,
// -1 -> 0x7F, 32767 -> 0x80, -32768 -> 0x00.
uint8_t LinearToMuLaw(int16_t sample);
// The G.711 expansion back to 16-bit linear (the middle of the code's step).
int16_t MuLawToLinear(uint8_t code);
