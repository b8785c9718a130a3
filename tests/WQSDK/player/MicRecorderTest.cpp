// Tests of the talk-back microphone recorder: 1010-byte blocks of what the
// microphone hears (a file, or the sound server's pipe source) go to a user
// of the recorder's kind only; and the whole road from the microphone through
// the talk worker to the simulated camera, which decodes what it received.
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/TalkBackSession.h"
#include "WQSDK/player/TalkBackWorker.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using platform::audio::AudioSettings;

// A talk user that keeps what it was given.
class RecordingUser : public TalkAudioUser {
public:
    explicit RecordingUser(int32_t kind) : kind_(kind) {}
    int32_t talkUserKind() const override { return kind_; }
    void putAudioDataToQueue(const uint8_t *data, int32_t size, int32_t id, int32_t type) override
    {
        // Guards the lists while blocks may still be arriving, so count() can be called at that
        // time.
        std::lock_guard<std::mutex> l(m);
        sizes.push_back(size);
        ids.push_back(id);
        types.push_back(type);
        // Blocks are joined into one run of bytes, so a test can compare them with the source;
        // sizes keeps the block borders.
        bytes.insert(bytes.end(), data, data + size);
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> l(m);
        return sizes.size();
    }
    mutable std::mutex m;
    std::vector<int32_t> sizes, ids, types;
    std::vector<uint8_t> bytes;

private:
    int32_t kind_;
};

// A sine at 8000 samples a second with a peak of 9000, well inside the 16-bit range. At 700 Hz a
// cycle takes about 11.4 samples.
std::vector<int16_t> tone(size_t samples, double hz)
{
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i)
        v[i] = int16_t(9000 * std::sin(2 * M_PI * hz * double(i) / 8000));
    return v;
}

// Writes bare 16-bit samples with no header. The stream closes as the function returns, so the
// file is complete before a recorder opens it.
std::string writePcmFile(const std::vector<int16_t> &pcm, const char *name)
{
    const std::string path = wqtest::tempHome() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(pcm.data()), std::streamsize(pcm.size() * 2));
    return path;
}

// Signal power over error power in decibels, from sample "from" to the end of the shorter vector.
// An error power of a hundredth of the signal gives 20 dB.
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got, size_t from)
{
    double signal = 0, err = 0;
    for (size_t i = from; i < std::min(ref.size(), got.size()); ++i) {
        signal += double(ref[i]) * ref[i];
        err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    // The floor avoids dividing by zero when both vectors are identical.
    return 10 * std::log10(signal / std::max(err, 1e-9));
}

// Copies instead of casting the pointer, so the byte buffer needs no alignment for 16-bit access.
// An odd last byte is dropped.
std::vector<int16_t> asSamples(const std::vector<uint8_t> &b)
{
    std::vector<int16_t> s(b.size() / 2);
    memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

} // namespace

TEST(MicRecorder, BufferSizeForATime)
{
    struct Case {
        const char *name;
        WQMicRecorder::RecordFormat format;
        float seconds;
        uint32_t maxPacket;
        int bytes;
    };
    WQMicRecorder::RecordFormat pcm;
    WQMicRecorder::RecordFormat packets = pcm;
    // Zero bytes per frame marks a packed format, which is sized in packets instead of frames.
    packets.bytesPerFrame = 0;
    packets.framesPerPacket = 160;
    packets.bytesPerPacket = 33;
    WQMicRecorder::RecordFormat unknown = packets;
    unknown.bytesPerPacket = 0;
    // At 8 kHz, 0.063125 s is 505 frames: 1010 bytes of 16-bit PCM, or three whole packets of 160
    // frames with the remainder dropped. With no packet size in the format, the queue's 40 is
    // used. One millisecond is 8 frames, less than a packet, and is raised to one.
    const Case cases[] = {
        {"one block of 8 kHz PCM", pcm, 0.063125f, 0, 1010},
        {"a tenth of a second", pcm, 0.1f, 0, 1600},
        {"packed format: whole packets", packets, 0.063125f, 0, 3 * 33},
        {"packet size from the queue", unknown, 0.063125f, 40, 3 * 40},
        {"at least one packet", packets, 0.001f, 0, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WQMicRecorder::ComputeRecordBufferSize(c.format, c.seconds, c.maxPacket), c.bytes);
    }
}

TEST(MicRecorder, DeliversFileBlocksOnlyToAUserOfItsKind)
{
    // Six whole blocks, so no partial block is left at the end to blur the count.
    const auto pcm = tone(ADPCM_BLOCK_SAMPLES * 6, 600);
    AudioSettings s;
    s.inputFilePath = writePcmFile(pcm, "mic.pcm");
    AudioSettings::set(s);

    struct Case {
        const char *name;
        int32_t recorderKind;
        int32_t userKind;
        bool delivers;
    };
    const Case cases[] = {
        {"live player, kind 0", 0, TalkAudioUser::LivePlayer, true},
        {"panorama player, kind 1", 1, TalkAudioUser::PanoPlayer, true},
        {"kind 1 with a live player", 1, TalkAudioUser::LivePlayer, false},
        {"kind 0 with a panorama player", 0, TalkAudioUser::PanoPlayer, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto user = std::make_shared<RecordingUser>(c.userKind);
        WQMicRecorder rec;
        rec.setUser(user);
        rec.setnUserType(c.recorderKind);
        ASSERT_TRUE(rec.StartRecord());
        EXPECT_TRUE(rec.IsRunning());
        // The recorder's sample count rises even when the kinds differ, so the cases that expect
        // nothing still wait until the whole file has been heard.
        ASSERT_TRUE(wqtest::waitUntil([&] { return rec.mRecordPacket() >= int64_t(pcm.size()); }));
        rec.StopRecord();
        EXPECT_FALSE(rec.IsRunning());
        if (!c.delivers) {
            EXPECT_EQ(user->count(), 0u);
            // Blocks that were not handed over don't use up an ID.
            EXPECT_EQ(rec.nID(), 0);
            continue;
        }
        ASSERT_EQ(user->count(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(user->sizes[i], 1010);
            EXPECT_EQ(user->types[i], 21);
            // IDs start at 1 in each case because every case makes a new recorder.
            EXPECT_EQ(user->ids[i], int32_t(i + 1));
        }
        EXPECT_EQ(asSamples(user->bytes), pcm) << "what the microphone heard, in order";
    }
    // The settings are shared, so the input file must not stay in force for later tests.
    AudioSettings::reset();
}

TEST(MicRecorder, PipeMicrophoneReachesTheCameraThroughTalkBack)
{
    const char *pipe = std::getenv("WQ_MIC_PIPE");
    if (!pipe)
        GTEST_SKIP() << "no sound server pipe source (run through scripts/test)";
    AudioSettings::reset();

    // The camera's talk sink and the talk worker of a live player.
    auto sink = std::make_shared<sim::TalkBackSink>();
    sim::TcpServer server(sim::TalkBackSink::handler(sink), "talk");
    ASSERT_TRUE(server.start("127.0.0.1"));
    auto generation = std::make_shared<StreamGeneration>();
    // Matches startGeneration below; changing this number later is what lets the worker's run()
    // end.
    generation->m_nDataGettingID = 1;
    generation->m_isPlaying = true;
    auto session = std::make_shared<TalkBackSession>(TalkAudioUser::LivePlayer);
    TalkBackWorker::Params p;
    p.login.strIP = "127.0.0.1";
    // Read after start(), when the server has its port.
    p.login.nPort = server.port();
    p.login.strUsername = "admin";
    p.generation = generation;
    p.startGeneration = 1;
    p.session = session;
    auto worker = std::make_shared<TalkBackWorker>(p);
    // The lambda holds its own shared pointer, so the worker lives as long as its thread needs it.
    std::thread talkThread([worker] { worker->run(); });

    // What the recorder captured, kept beside the player's talk queue.
    class Tee : public TalkAudioUser {
    public:
        explicit Tee(std::shared_ptr<TalkBackSession> s) : session(std::move(s)) {}
        int32_t talkUserKind() const override { return LivePlayer; }
        void putAudioDataToQueue(const uint8_t *d, int32_t n, int32_t id, int32_t type) override
        {
            {
                // Held for the copy alone and released before the session is called, so the two
                // locks are never nested here.
                std::lock_guard<std::mutex> l(m);
                captured.insert(captured.end(), d, d + n);
            }
            session->putAudioDataToQueue(d, n, id, type);
        }
        std::shared_ptr<TalkBackSession> session;
        std::mutex m;
        std::vector<uint8_t> captured;
    };
    auto tee = std::make_shared<Tee>(session);
    WQMicRecorder rec;
    rec.setUser(tee);
    // The session is given the recorder and gets it going; the test does not call StartRecord
    // itself.
    session->startSpeak(&rec, nullptr);
    ASSERT_TRUE(session->isSpeaking.load());

    // Speak into the pipe at about the real rate.
    const auto speech = tone(8000 * 2, 700); // 2 s
    // Two seconds are 16000 samples or 32000 bytes; speaking is done once 24000 bytes have been
    // captured, so a little loss at the pipe's start or end does not fail the test.
    ASSERT_TRUE(wqtest::speakIntoMicPipe(pipe, speech, [&] {
        std::lock_guard<std::mutex> l(tee->m);
        return tee->captured.size() >= speech.size() * 2 * 3 / 4;
    }, std::chrono::seconds(20)));
    // The microphone stops first: the talk worker sends only while the user
    // speaks, so every block it captured is on its way before speaking ends.
    rec.StopRecord();

    std::vector<int16_t> captured;
    {
        std::lock_guard<std::mutex> l(tee->m);
        captured = asSamples(tee->captured);
    }
    // The camera receives whole blocks, so the count rounds down.
    const size_t blocks = captured.size() / ADPCM_BLOCK_SAMPLES;
    // Waits for equality, because blocks are still travelling through the worker and the socket
    // after the recorder has stopped.
    EXPECT_TRUE(wqtest::waitUntil([&] { return sink->blocks().size() == blocks; }, std::chrono::seconds(10)))
        << sink->blocks().size() << " of " << blocks;
    session->stopSpeak(&rec, nullptr);
    // The new number tells the worker its stream was replaced. It must come before the join, which
    // would otherwise wait on a worker that still sees itself as current.
    generation->m_nDataGettingID = 2;
    talkThread.join();
    server.stop();

    // The microphone heard the tone...
    int crossings = 0;
    // A tone changes sign twice a cycle, so half the crossings over the captured seconds is its
    // frequency: 2100 crossings in 1.5 s give 700 Hz.
    for (size_t i = 1; i < captured.size(); ++i)
        crossings += (captured[i - 1] < 0) != (captured[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / (double(captured.size()) / 8000), 700, 700 * 0.1);
    // ...and the camera decoded what the microphone captured.
    const auto decoded = sink->decodedPcm();
    ASSERT_EQ(decoded.size(), blocks * ADPCM_BLOCK_SAMPLES);
    // ADPCM is lossy, so the sound is compared by noise level and not sample by sample. The first
    // block is left out of the measure.
    EXPECT_GT(snrDb(captured, decoded, ADPCM_BLOCK_SAMPLES), 20.0);
}
