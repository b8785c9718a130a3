/*
 * Loads a named sound from the built-in resources, parses it as 16-bit PCM and plays it, repeated
 * if asked, through an audio output queue. play() fills the queue with up to two rounds; the
 * output's callback hops to the main thread, which counts a round as done and queues the next
 * until the loop count is spent. The state both sides use sits in Shared under its mutex, and its
 * generation number makes hops from an earlier play do nothing.
 */
#include "app/widgets/SoundEffect.h"

#include "app/widgets/Resources.h"
#include "platform/Audio.h"
#include "platform/ByteOrder.h"
#include "platform/Dispatch.h"

#include <QFile>

#include <mutex>

namespace {

// Two rounds in the output at a time: one playing, one waiting, so a loop
// has no gap while the next is queued from the main thread.
constexpr int kRoundsInFlight = 2;

uint32_t le32(const QByteArray &bytes, qsizetype at)
{
    return wire::getLE32(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), size_t(at));
}

uint16_t le16(const QByteArray &bytes, qsizetype at)
{
    return wire::getLE16(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), size_t(at));
}

} // namespace

bool readPcmWav(const QByteArray &file, QByteArray &pcm, int &sampleRate, int &channels)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const uint32_t size = le32(file, at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file has left is refused, which also keeps the
        // step to the next chunk from running far past the end.
        if (size > uint32_t(file.size() - body))
            return false;
        if (id == "fmt ") {
            if (size < 16)
                return false;
            const uint16_t encoding = le16(file, body);
            channels = le16(file, body + 2);
            sampleRate = int(le32(file, body + 4));
            const uint16_t bits = le16(file, body + 14);
            if (encoding != 1 || bits != 16 || channels < 1 || sampleRate < 1)
                return false;
            haveFormat = true;
        } else if (id == "data") {
            // Samples can't be interpreted before their format is known, so a data chunk ahead of
            // the format chunk fails the file.
            if (!haveFormat)
                return false;
            // An odd last byte is half a sample and is dropped: 7 bytes give 6.
            pcm = file.mid(body, qsizetype(size) & ~qsizetype(1));
            return !pcm.isEmpty();
        }
        at = body + qsizetype(size) + (size & 1); // chunks are padded to even sizes
    }
    return false;
}

// Held by a shared pointer so that hops can keep a weak one and find out that the sound is gone.
struct SoundEffect::Shared {
    std::mutex mutex;
    std::unique_ptr<platform::audio::AudioOutputQueue> output;
    uint64_t generation = 0; // moves on at every play and stop
    int rounds = 0; // queued since play()
    int inFlight = 0;
    bool playing = false;
};

std::unique_ptr<SoundEffect> SoundEffect::named(const QString &name)
{
    Resources::ensureLoaded();
    QFile file(QStringLiteral(":/sounds/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::unique_ptr<SoundEffect> sound(new SoundEffect);
    if (!readPcmWav(file.readAll(), sound->pcm_, sound->sampleRate_, sound->channels_))
        return nullptr;
    sound->shared_ = std::make_shared<Shared>();
    return sound;
}

SoundEffect::~SoundEffect()
{
    stop();
}

void SoundEffect::setVolume(double volume)
{
    volume_ = volume;
    std::lock_guard lock(shared_->mutex);
    if (shared_->output)
        shared_->output->setVolume(volume);
}

bool SoundEffect::play()
{
    stop();
    std::weak_ptr<Shared> weak = shared_;
    const QByteArray pcm = pcm_;
    const int loops = loops_;
    uint64_t generation;
    {
        std::lock_guard lock(shared_->mutex);
        generation = ++shared_->generation;
        shared_->rounds = 0;
        shared_->inFlight = 0;
    }
    // Queues rounds until kRoundsInFlight are in the output or the loop
    // count is spent. Runs on the main thread.
    auto topUp = [pcm, loops](Shared &s) {
        // A loop count of 0 plays once, 2 plays three times (rounds 0, 1 and 2 pass the test) and
        // a negative one repeats until stopped. The caller holds the mutex.
        while (s.output && s.inFlight < kRoundsInFlight && (loops < 0 || s.rounds <= loops)) {
            ++s.rounds;
            ++s.inFlight;
            s.output->enqueue(uint64_t(s.rounds), reinterpret_cast<const uint8_t *>(pcm.constData()),
                size_t(pcm.size()));
        }
        // Nothing in flight after topping up means the last round has come back.
        if (s.inFlight == 0)
            s.playing = false;
    };
    auto output = platform::audio::AudioOutputQueue::create(
        platform::audio::AudioFormat { sampleRate_, channels_ }, [weak, generation, topUp](uint64_t) {
            // On the output's own thread: the next round is queued from the
            // main thread, never from inside the output's callback.
            platform::Dispatch::mainAsync([weak, generation, topUp] {
                auto s = weak.lock();
                if (!s)
                    return;
                std::lock_guard lock(s->mutex);
                // A stop or a newer play has moved the number on; counting this round down would
                // spoil the new play's inFlight.
                if (s->generation != generation)
                    return;
                --s->inFlight;
                topUp(*s);
            });
        });
    if (!output)
        return false;
    output->setVolume(volume_);
    std::lock_guard lock(shared_->mutex);
    shared_->output = std::move(output);
    shared_->playing = true;
    topUp(*shared_);
    shared_->output->start();
    return true;
}

void SoundEffect::stop()
{
    std::unique_ptr<platform::audio::AudioOutputQueue> output;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->playing = false;
        // Moved out under the lock but stopped after it is released, so the mutex is not held
        // while the output shuts down.
        output = std::move(shared_->output);
    }
    if (output)
        output->stop(); // hands queued rounds back; their hops see the old generation
}

bool SoundEffect::isPlaying() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->playing;
}

int SoundEffect::roundsQueued() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->rounds;
}

uint64_t SoundEffect::bytesPlayed() const
{
    std::lock_guard lock(shared_->mutex);
    // Drops to 0 after stop(), which gives the output away, while roundsQueued() keeps its count
    // until the next play().
    return shared_->output ? shared_->output->bytesPlayed() : 0;
}
