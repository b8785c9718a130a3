// Sound-wave tones: turns a text into a sequence of 50 ms tone symbols (one
// or three mixed sine tones at 48,000 samples a second, signed 16-bit) that a
// camera's microphone can pick up, and hands the samples to a sound output.
//
//   start mark   13500 Hz, then 12500 Hz
//   each nibble  (bits 0-1 -> 11500/11000/10500/10000 Hz,
//                 bits 2-3 -> 9000/8500/8000/7500 Hz,
//                 6500 Hz for an even nibble index, 6000 Hz for an odd one)
//   end mark     5000 Hz
// The nibbles are those of the text's bytes and one check byte (the XOR of
// all bytes), high nibble first.
//
// ToneGenerator holds the fade window; StringToSoundMaker owns one and a
// shared reference to its output. A maker is used from one thread at a time;
// the output may be replaced from another (guarded).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the tone maker needs of a sound output.
class ToneSoundOutput {
public:
    virtual ~ToneSoundOutput() = default;
    virtual void stopSound() = 0;
    virtual void playSound() = 0;
    // One block of signed 16-bit little-endian samples.
    virtual void putStrAudioDataToQueue(const uint8_t *data, int size) = 0;
};

class ToneGenerator {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kSamplesPerMs = 48;
    static constexpr int kWindowSize = 480; // 10 ms fade in and out
    static constexpr int kMaxSamples = 4800; // 100 ms
    static constexpr int kSymbolMs = 50;
    static constexpr double kAmplitude = 0.95;

    // Chooses the fade window and turns fading on: 1 raised cosine, 2 linear,
    // 3 sine, anything else flat.
    void init_tone_window(int kind);
    // One tone of b ms after c ms of silence and before d ms of silence, at
    // amplitude a (0 to 1). Empty when the lengths are negative or exceed
    // 100 ms together.
    std::vector<int16_t> make_tone(double frequency, int b, int c, int d, double a) const;
    // A 50 ms symbol: the mean of the tones of the non-zero frequencies
    // (silence when all are 0).
    std::vector<int16_t> mix_tones(const std::array<int, 3> &frequencies) const;

private:
    std::array<double, kWindowSize> window_ {};
    bool windowing_ = false;
};

class StringToSoundMaker {
public:
    using Symbol = std::array<int, 3>; // frequencies in Hz, 0 = none

    std::shared_ptr<ToneSoundOutput> soundPlayer() const;
    void setSoundPlayer(std::shared_ptr<ToneSoundOutput> player);

    // Restarts the output and plays the text's UTF-8 bytes as tones twice.
    bool PlayStringAsSound(const std::string &text);
    bool StopPlayStringAsSound();
    // Renders the symbols of the bytes and hands each to PutData.
    void generateTone(const uint8_t *data, size_t size);
    // Hands samples to the output when there are any and an output is set.
    bool PutData(const uint8_t *data, int size);
    // Waits 0.2 s.
    bool Finish();

    // The 2n + 5 symbols of n bytes.
    static std::vector<Symbol> toneSymbols(const uint8_t *data, size_t size);

private:
    mutable std::mutex playerMutex_;
    std::shared_ptr<ToneSoundOutput> player_; // guarded by playerMutex_
    ToneGenerator generator_;
};
