// A sound from the application's resources (":/sounds/<name>", 16-bit PCM
// WAV), played through the platform's sound output with a volume and a loop
// count: the stand-in for the phone's audio-file player. Each SoundEffect has
// an output queue of its own while it plays; a new one starts from the
// beginning. Main thread only (the output's hand-backs hop to the main
// queue to queue the next round).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class SoundEffect {
public:
    // Null when the resource is missing or not 16-bit PCM WAV.
    static std::unique_ptr<SoundEffect> named(const QString &name);
    ~SoundEffect();

    // 0.0 to 1.0; default 1.
    void setVolume(double volume);
    // Rounds after the first: 0 plays once, a negative count for ever.
    void setNumberOfLoops(int loops) { loops_ = loops; }

    // Starts from the beginning; false when the output could not be made.
    bool play();
    // Stops at once.
    void stop();
    bool isPlaying() const;

    // Rounds queued since play() (the first is 1).
    int roundsQueued() const;
    // Bytes the output has played since play().
    uint64_t bytesPlayed() const;
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    const QByteArray &pcm() const { return pcm_; }

    struct Shared;

private:
    SoundEffect() = default;

    QByteArray pcm_;
    int sampleRate_ = 8000;
    int channels_ = 1;
    double volume_ = 1.0;
    int loops_ = 0;
    std::shared_ptr<Shared> shared_;
};

// The PCM samples, rate and channels of a 16-bit PCM WAV file's bytes;
// false for anything else (other encodings, missing or short chunks).
bool readPcmWav(const QByteArray &file, QByteArray &pcm, int &sampleRate, int &channels);
