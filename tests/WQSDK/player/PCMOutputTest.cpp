// Tests of the decoded sound's road to the speaker: the feeding operation
// hands the decoded-audio queue to the shared sound output in order, heard
// through a WAV file that paces like a device, and through a sound-server
// sink recorded by the server's own recorder (parec). Also the SDK start-up.
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LibContext.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/PCMFeeder.h"
#include "tests/support/PrivateSink.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

using platform::audio::AudioSettings;

std::vector<int16_t> toneSequence(const std::vector<double> &freqs, size_t samplesEach)
{
    std::vector<int16_t> out;
    for (double f : freqs)
        for (size_t i = 0; i < samplesEach; ++i)
            out.push_back(int16_t(10000 * std::sin(2 * M_PI * f * double(i) / 8000)));
    return out;
}

// Power share of one frequency in a window (Goertzel).
double share(const int16_t *s, size_t n, double freq)
{
    const double coeff = 2 * std::cos(2 * M_PI * freq / 8000);
    double q1 = 0, q2 = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double q0 = coeff * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
        total += double(s[i]) * s[i];
    }
    return total > 0 ? (q1 * q1 + q2 * q2 - coeff * q1 * q2) / (total * double(n) / 2) : 0;
}

// The order in which the frequencies dominate windows of the recording.
std::vector<double> dominantOrder(const std::vector<int16_t> &rec, const std::vector<double> &freqs)
{
    std::vector<double> order;
    const size_t win = 800;
    for (size_t off = 0; off + win <= rec.size(); off += win) {
        for (double f : freqs) {
            if (share(rec.data() + off, win, f) > 0.8 && (order.empty() || order.back() != f))
                order.push_back(f);
        }
    }
    return order;
}

// Feeds the samples through a decoded-audio queue and the feeding operation
// into the player; returns once everything was handed over.
struct Feed {
    AudioQueuePtr pcm{InitAudioQueue(50)};
    QueueCondition lock;
    std::shared_ptr<std::atomic<bool>> playing = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int32_t>> generation = std::make_shared<std::atomic<int32_t>>(5);

    void run(const std::shared_ptr<PCMDataPlayer> &player, const std::vector<int16_t> &samples)
    {
        PcmFeedParams p;
        p.pcm = pcm.get();
        p.pcmLock = &lock;
        p.playing = playing;
        p.generation = generation;
        p.startGeneration = 5;
        p.soundPlayer = player;
        std::atomic<uint64_t> fed{0};
        const uint64_t enqueuedBefore = player->bytesEnqueued();
        std::thread t([&] { fed.store(playAudio(p)); });
        // Decoded blocks of 640 bytes, as a PCM stream brings them.
        size_t off = 0;
        const size_t per = 320;
        ASSERT_TRUE(wqtest::waitUntil([&] {
            {
                std::lock_guard<QueueCondition> l(lock);
                while (off < samples.size()) {
                    const size_t n = std::min(per, samples.size() - off);
                    if (PutAudioToQueue(pcm.get(), reinterpret_cast<const uint8_t *>(samples.data() + off),
                                        int32_t(n * 2), 0, AUDIO_TYPE_PCM) != 1)
                        break;
                    off += n;
                }
            }
            lock.broadcast();
            return off == samples.size() && IsAudioQueueEmpty(pcm.get());
        }, std::chrono::seconds(30)));
        // The feed ends with its generation; the last block may still wait
        // for a free output buffer, and a feed that ended queues nothing more.
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return player->bytesEnqueued() >= enqueuedBefore + samples.size() * 2; }, std::chrono::seconds(30)));
        generation->store(6);
        lock.broadcast();
        t.join();
    }
};

using wqtest::wavSamples;

} // namespace

TEST(PCMOutput, DecodedStreamReachesAWavOutputInOrder)
{
    const std::string wav = wqtest::tempHome() + "/played.wav";
    AudioSettings s;
    s.outputWavPath = wav;
    AudioSettings::set(s);
    const auto samples = toneSequence({400, 900, 1600}, 2400); // 0.9 s
    {
        auto player = std::make_shared<PCMDataPlayer>();
        Feed feed;
        feed.run(player, samples);
        ASSERT_TRUE(wqtest::waitUntil([&] { return wavSamples(wav).size() >= samples.size(); },
                                      std::chrono::seconds(10)));
    }
    AudioSettings::reset();
    EXPECT_EQ(wavSamples(wav), samples) << "every sample, once, in order";
}

TEST(PCMOutput, DecodedStreamIsHeardThroughTheNullSinkInOrder)
{
    // A sink of this test's own, so that other test programs' sound on the
    // shared sink cannot mix in.
    const wqtest::PrivateSink sink("pcm_test");
    ASSERT_TRUE(sink.ready()) << sink.error();

    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("--device=%1").arg(sink.monitor()),
                                          QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=8000"), QStringLiteral("--channels=1")});
    ASSERT_TRUE(parec.waitForStarted(5000));
    QByteArray bytes;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] { bytes += parec.readAllStandardOutput(); });

    AudioSettings s;
    s.outputDeviceId = sink.name();
    AudioSettings::set(s);
    const std::vector<double> freqs = {500, 1000, 1500, 2000};
    const auto samples = toneSequence(freqs, 3200); // 0.4 s each
    {
        auto player = std::make_shared<PCMDataPlayer>();
        Feed feed;
        feed.run(player, samples);
        // The last buffers still play after the feeder handed them over.
        wqtest::waitUntil([&] { return bytes.size() >= qsizetype(samples.size() * 2 + 8000); },
                          std::chrono::seconds(5));
    }
    AudioSettings::reset();
    parec.terminate();
    parec.waitForFinished(3000);

    std::vector<int16_t> rec(size_t(bytes.size() / 2));
    memcpy(rec.data(), bytes.constData(), rec.size() * 2);
    EXPECT_EQ(dominantOrder(rec, freqs), freqs) << "recorded " << rec.size() << " samples";
}

TEST(PCMOutput, SharedSoundOutputAndStartUp)
{
    const auto a = GlobleVar::getSoundPlayer();
    const auto b = GlobleVar::getSoundPlayer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b) << "one output for the whole process";
    EXPECT_TRUE(LibContext::InitResuorce());
    EXPECT_TRUE(LibContext::InitResuorce()) << "a second screen may run it again";
    EXPECT_TRUE(LibContext::ReleaseResuorce());
    const int32_t zone = LibContext::getZoneIndex();
    LibContext::setZoneIndex(3);
    EXPECT_EQ(LibContext::getZoneIndex(), 3);
    EXPECT_EQ(GlobleVar::getZoneIndex(), 3);
    LibContext::setZoneIndex(zone);
}
