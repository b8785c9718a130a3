// Sound-wave tone maker; see StringToSoundMaker.h.
#include "WQSDK/connect/StringToSoundMaker.h"

#include "platform/Log.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr double kTwoPi = 6.283185308;
constexpr double kPi = 3.14159265358979323846;

} // namespace

// ---- ToneGenerator ------------------------------------------------------------------

void ToneGenerator::init_tone_window(int kind)
{
    for (int i = 0; i < kWindowSize; ++i) {
        switch (kind) {
        case 1:
            // Rises from 0 at i = 0 through 0.5 at i = 240 to just under 1 at i = 479; make_tone
            // reads the table forwards to fade in and backwards to fade out.
            window_[i] = (1.0 - std::cos(kPi * i / kWindowSize)) / 2.0;
            break;
        case 2:
            window_[i] = double(i) / kWindowSize;
            break;
        case 3:
            window_[i] = std::sin(kPi * i / (2.0 * kWindowSize));
            break;
        default:
            window_[i] = 1.0;
            break;
        }
    }
    // Nothing here turns fading off again; until the first call, make_tone leaves a tone's edges
    // hard.
    windowing_ = true;
}

std::vector<int16_t> ToneGenerator::make_tone(double frequency, int b, int c, int d, double a) const
{
    // 50 ms in total is 2400 samples and passes; 101 ms is 4848 and gives an empty result.
    if (b < 0 || c < 0 || d < 0 || (b + c + d) * kSamplesPerMs > kMaxSamples)
        return {};
    std::vector<int16_t> samples(size_t((b + c + d) * kSamplesPerMs), 0);
    const int start = c * kSamplesPerMs;
    const int toneSamples = b * kSamplesPerMs;
    // The phase starts at 0 with the tone itself, not with the leading silence. Amplitude 0.95
    // peaks at 31128; an amplitude above 1 would leave the 16-bit range.
    for (int i = 0; i < toneSamples; ++i)
        samples[size_t(start + i)] = int16_t(std::trunc(std::sin(frequency * kTwoPi / kSampleRate * i) * a * 32767));
    if (windowing_) {
        // A tone shorter than the window fades only over what it has.
        const int end = start + toneSamples;
        for (int i = 0; i < kWindowSize; ++i) {
            if (start + i < end)
                samples[size_t(start + i)] = int16_t(std::trunc(samples[size_t(start + i)] * window_[size_t(i)]));
            // The mirrored window ends on window_[0] at the tone's last sample. In a 240-sample
            // tone, out lies before start until i = 240, so those steps are skipped.
            const int out = end - kWindowSize + i;
            if (out >= start && out < end)
                samples[size_t(out)]
                    = int16_t(std::trunc(samples[size_t(out)] * window_[size_t(kWindowSize - 1 - i)]));
        }
    }
    return samples;
}

std::vector<int16_t> ToneGenerator::mix_tones(const std::array<int, 3> &frequencies) const
{
    const size_t count = size_t(kSymbolMs * kSamplesPerMs);
    // Three tones can add up past 16 bits, so they are summed wider; dividing by the number of
    // tones brings the mean back into range. A single-tone mark keeps its full level, while each
    // tone of a three-tone symbol has a third of it.
    std::vector<int64_t> sums(count, 0);
    int tones = 0;
    for (int f : frequencies) {
        if (f == 0)
            continue;
        const auto tone = make_tone(f, kSymbolMs, 0, 0, kAmplitude);
        for (size_t i = 0; i < count && i < tone.size(); ++i)
            sums[i] += tone[i];
        ++tones;
    }
    std::vector<int16_t> mixed(count, 0);
    if (tones > 0) {
        for (size_t i = 0; i < count; ++i)
            mixed[i] = int16_t(sums[i] / tones);
    }
    return mixed;
}

// ---- StringToSoundMaker -----------------------------------------------------------

std::shared_ptr<ToneSoundOutput> StringToSoundMaker::soundPlayer() const
{
    // The copy taken under the lock keeps the output alive for the caller, whose calls on it then
    // run unlocked even if setSoundPlayer replaces it meanwhile.
    std::lock_guard lock(playerMutex_);
    return player_;
}

void StringToSoundMaker::setSoundPlayer(std::shared_ptr<ToneSoundOutput> player)
{
    std::lock_guard lock(playerMutex_);
    player_ = std::move(player);
}

std::vector<StringToSoundMaker::Symbol> StringToSoundMaker::toneSymbols(const uint8_t *data, size_t size)
{
    static constexpr int kLow[4] = { 11500, 11000, 10500, 10000 };
    static constexpr int kHigh[4] = { 9000, 8500, 8000, 7500 };
    if (!data)
        size = 0;
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t check = 0;
    for (uint8_t b : bytes)
        check ^= b;
    // Null or empty input still gets a check byte, 0, so the shortest message has five symbols.
    bytes.push_back(check);

    std::vector<Symbol> symbols;
    symbols.reserve(2 * bytes.size() + 3);
    symbols.push_back({ 13500, 0, 0 });
    symbols.push_back({ 12500, 0, 0 });
    size_t k = 0;
    for (uint8_t b : bytes) {
        for (int nibble : { b >> 4, b & 0x0F }) {
            // Byte 0x41: nibble 4 gives 11500, 8500 and 6500 Hz, nibble 1 gives 11000, 9000 and
            // 6000 Hz. The alternating third tone makes neighbouring symbols differ even when
            // their nibbles are equal.
            symbols.push_back({ kLow[nibble & 3], kHigh[(nibble >> 2) & 3], k % 2 == 0 ? 6500 : 6000 });
            ++k;
        }
    }
    symbols.push_back({ 5000, 0, 0 });
    return symbols;
}

void StringToSoundMaker::generateTone(const uint8_t *data, size_t size)
{
    const auto symbols = toneSymbols(data, size);
    generator_.init_tone_window(1);
    for (const Symbol &symbol : symbols) {
        const auto samples = generator_.mix_tones(symbol);
        // Samples go out little-endian whatever the host order.
        std::vector<uint8_t> bytes(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Unsigned, so that the shift works on plain bits: -2 becomes 0xFFFE and goes out as
            // FE FF.
            const auto v = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = uint8_t(v & 0xFF);
            bytes[2 * i + 1] = uint8_t(v >> 8);
        }
        PutData(bytes.data(), int(bytes.size()));
    }
}

bool StringToSoundMaker::PutData(const uint8_t *data, int size)
{
    if (data && size > 0) {
        // Looked up for each block, so an output replaced during generateTone receives the
        // remaining symbols. With none set, the block is dropped and the result is still true.
        if (auto player = soundPlayer())
            player->putStrAudioDataToQueue(data, size);
    }
    return true;
}

bool StringToSoundMaker::PlayStringAsSound(const std::string &text)
{
    platform::log::debug("tones", "PlayStringAsSound: ");
    if (auto player = soundPlayer()) {
        player->stopSound();
        player->playSound();
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    // Each call sends a complete message with its own marks and check byte: a one-byte text makes
    // 7 symbols, or 350 ms, per call.
    generateTone(bytes, text.size());
    generateTone(bytes, text.size());
    platform::log::debug("tones", "PlayStringAsSound: end");
    return true;
}

bool StringToSoundMaker::StopPlayStringAsSound()
{
    if (auto player = soundPlayer())
        player->stopSound();
    return true;
}

bool StringToSoundMaker::Finish()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}
