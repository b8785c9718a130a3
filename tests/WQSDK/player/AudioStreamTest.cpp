// The live stream's sound end to end: the simulated camera pushes audio
// frames of each kind (PCM, IMA-ADPCM coded by the camera's own encoder, AAC
// in ADTS), the receive worker queues them and the audio decode worker turns
// them into the PCM the sound output would play.
#include "WQSDK/player/AudioDecodeWorker.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "sim/CameraStream.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Runs a receive worker and an audio decode worker on two threads, joined by the `audio` queue,
// and drains the `decoded` queue on the test's own thread. For each case the camera's frames
// travel over loopback TCP into `audio`, come out as 16-bit samples in `decoded`, and are gathered
// until the expected count is reached. Each worker is tied to its own generation number, so the
// test ends both by changing those numbers and joins them before the queues and locks they point
// to go away. Sample counts are checked for each case, sample values only where the source can be
// compared.
std::vector<int16_t> samplesOf(const sim::Bytes &b)
{
    std::vector<int16_t> s(b.size() / 2);
    memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Signal-to-noise ratio in decibels over the samples both sides have, starting at `from`. An exact
// match has zero error; the 1e-9 floor keeps the division finite, so PCM that comes back unchanged
// still gives a number far above its 90 dB limit.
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

TEST(AudioStream, EveryKindOfStreamSoundDecodesToPcm)
{
    sim::Bytes pcm;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-pcm.pcm", &pcm));
    sim::Bytes aac;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-aac.aac", &aac));
    const auto source = samplesOf(pcm);

    struct Case {
        const char *name;
        std::vector<sim::StreamFrame> frames;
        size_t expectedSamples;
        bool compareWithSource;
        double minSnrDb;
    };
    const auto ima = sim::imaAdpcmFrames(pcm);
    const auto adts = sim::adtsFrames(aac);
    // PCM goes out in 640-byte frames, 320 samples each, and must come back whole. An IMA-ADPCM
    // frame counts for 505 samples, so 10 frames must give 5050. An AAC frame counts for 1024,
    // with one frame fewer expected than was sent: 10 frames give 9216.
    const Case cases[] = {
        {"PCM (21)", sim::pcmFrames(pcm, 640), source.size(), true, 90.0},
        {"IMA-ADPCM (22)", ima, ima.size() * 505, true, 20.0},
        {"AAC (24)", adts, (adts.size() - 1) * 1024, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::StreamPlan plan;
        plan.frameGap = std::chrono::milliseconds(2);
        auto stream = std::make_shared<sim::CameraStream>(c.frames, std::vector<sim::StreamPlan>{plan});
        sim::TcpServer server(sim::CameraStream::handler(stream), "camera-stream");
        ASSERT_TRUE(server.start("127.0.0.1"));

        FrameQueuePtr frames(InitQueueManager(10));
        AudioQueuePtr audio(InitAudioQueue(50)), decoded(InitAudioQueue(50));
        QueueCondition framesLock, audioLock, decodedLock;
        auto generation = std::make_shared<StreamGeneration>();
        generation->m_isPlaying = true;
        generation->m_nDataGettingID = 1;
        LiveStreamReceiver::Params rp;
        rp.login.strIP = std::string("127.0.0.1");
        rp.login.nPort = server.port();
        rp.queues = {frames.get(), nullptr, &framesLock, audio.get(), &audioLock};
        rp.generation = generation;
        rp.startGeneration = 1;
        auto receiver = std::make_shared<LiveStreamReceiver>(rp);

        auto videoGeneration = std::make_shared<std::atomic<int32_t>>(3);
        AudioDecodeWorker::Params dp;
        dp.queues = {audio.get(), &audioLock, decoded.get(), &decodedLock};
        // An aliasing shared_ptr: it points at the flag inside `generation` but shares ownership
        // of the whole object, so the flag cannot vanish while the decoder holds it.
        dp.playing = std::shared_ptr<const std::atomic<bool>>(generation, &generation->m_isPlaying);
        dp.generation = videoGeneration;
        dp.startGeneration = 3;
        dp.idleWait = std::chrono::milliseconds(20);
        auto decoder = std::make_shared<AudioDecodeWorker>(dp);

        std::thread receive([receiver] { receiver->run(); });
        std::thread decode([decoder] { decoder->run(); });
        std::vector<int16_t> out;
        const bool whole = wqtest::waitUntil([&] {
            // Held for the whole drain, because the decoder thread fills the same queue. `n`
            // counts bytes, hence n / 2 samples.
            std::lock_guard<QueueCondition> lock(decodedLock);
            uint8_t buf[AUDIO_DATA_CAPACITY];
            int32_t pair[2];
            int32_t n;
            while ((n = GetAudioFromQueue(decoded.get(), buf, sizeof buf, pair)) > 0) {
                const auto *s = reinterpret_cast<const int16_t *>(buf);
                out.insert(out.end(), s, s + n / 2);
            }
            return out.size() >= c.expectedSamples;
        }, std::chrono::seconds(20));
        // Both numbers change before the broadcast, so a decoder woken from its wait on
        // `audioLock` already sees that its generation is over.
        generation->m_nDataGettingID = 2;
        videoGeneration->store(4);
        audioLock.broadcast();
        receive.join();
        decode.join();
        server.stop();

        EXPECT_TRUE(whole) << out.size() << " of " << c.expectedSamples;
        EXPECT_EQ(out.size(), c.expectedSamples);
        if (c.compareWithSource) {
            EXPECT_GT(snrDb(source, out, 505), c.minSnrDb) << "the camera's coding decodes here";
        }
    }
}
