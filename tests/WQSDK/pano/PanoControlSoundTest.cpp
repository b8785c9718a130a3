// The panorama player's control messages, talk-back and sound against the
// simulated camera: the camera's log of control messages holds the requests
// byte for byte in the order preset, mirror, move, sound; what the microphone
// hears through the sound server's pipe source is what the camera decodes;
// AAC at 8 and 16 kHz comes out of the sound output at its own speed.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Audio.h"
#include "platform/Dispatch.h"
#include "sim/CameraStream.h"
#include "sim/RelayStream.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace std::chrono_literals;
using platform::audio::AudioSettings;

namespace {

// A camera port on loopback that serves stream logins and talk-back logins.
struct Camera {
    explicit Camera(std::vector<sim::StreamFrame> frames, sim::StreamPlan plan)
        : stream(std::make_shared<sim::CameraStream>(std::move(frames), std::vector<sim::StreamPlan>{plan})),
          server(sim::TalkBackSink::handler(talk, sim::CameraStream::requestHandler(stream)), "camera")
    {
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        login->strIP = std::string("127.0.0.1");
        login->nPort = server.port();
        login->strUsername = "admin";
        login->strPassword = "pw";
        login->nDevID = 30043;
        login->nCamType = 2;
    }
    std::shared_ptr<sim::CameraStream> stream;
    std::shared_ptr<sim::TalkBackSink> talk = std::make_shared<sim::TalkBackSink>();
    sim::TcpServer server;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
};

sim::StreamPlan looping()
{
    sim::StreamPlan p;
    p.frameGap = 40ms;
    p.loop = true;
    return p;
}

void fastLinks(WQPanoPlayer &p)
{
    LiveStreamTimings &t = p.core()->streamTimings;
    t.connectWait = t.replyWait = t.packetWait = t.fragmentWait = 1000ms;
    t.idleLimit = 1000;
    t.reconnectFirst = 20ms;
    t.reconnectMax = 200ms;
    TalkBackTimings &k = p.core()->talkTimings;
    k.connectWait = k.loginWait = k.sendTimeout = k.relayWait = 1000ms;
}

bool allWorkersGone(const WQPanoPlayer &p)
{
    return wqtest::waitUntil(
        [&] { return p.core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 10s);
}

// A 16-byte control message as the camera reads it.
struct Msg {
    sim::Bytes b = sim::Bytes(16, 0);
    Msg &i32(size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return *this;
    }
    Msg &u16(size_t at, int v)
    {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return *this;
    }
};

using wqtest::wavSamples;

// Frequency of a tone from its zero crossings, over the loud part only.
double toneHz(const std::vector<int16_t> &s, int rate)
{
    size_t first = 0, last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > 2000) {
            first = first ? first : i;
            last = i;
        }
    int crossings = 0;
    for (size_t i = first + 1; i <= last && i < s.size(); ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return last > first ? crossings / 2.0 / (double(last - first) / rate) : 0;
}

} // namespace

TEST(PanoControl, MessagesGoOutOnTheStreamSocketInTheirOrder)
{
    Camera camera(mp4test::clipFrames("sample-stream-320x240.h264"), looping());
    WQPanoPlayer p;
    fastLinks(p);
    // Everything asked before the link is up goes out once it is.
    p.callPTZXLocationID(3);
    p.SetImageOrientation(1);
    p.SetPTZActionLeft(true, false, false, true, 5);
    ASSERT_TRUE(p.StartPlay(2, 0, true, camera.login));
    const std::vector<sim::Bytes> expected = {
        Msg().i32(0, 171).u16(4, 103).u16(8, 3).b,
        Msg().i32(0, 190).u16(4, 1).b,
        Msg().i32(0, 170).u16(4, 1000).u16(6, 1000).u16(8, 1001).u16(10, 1004).u16(12, 2).u16(14, 5).b,
        Msg().i32(0, 8449).i32(4, 2).i32(8, 4097).b,
    };
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.stream->controlMessages().size() >= 4; }, 20s));
    EXPECT_EQ(camera.stream->controlMessages(), expected);

    // During the stream: sound off, and a move with both sides pressed.
    p.SetAudioParam(false);
    p.SetPTZActionLeft(true, true, false, false, 7);
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.stream->controlMessages().size() >= 6; }, 20s));
    const std::vector<sim::Bytes> all = camera.stream->controlMessages();
    const std::vector<sim::Bytes> later(all.begin() + 4, all.end());
    const std::vector<sim::Bytes> expectedLater = {
        Msg().i32(0, 170).u16(4, 1000).u16(6, 1000).u16(8, 1000).u16(10, 1000).u16(12, 2).u16(14, 7).b,
        Msg().i32(0, 8449).i32(4, 2).i32(8, 4096).b,
    };
    EXPECT_EQ(later, expectedLater);
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoTalk, TheCameraDecodesWhatTheMicrophoneHeard)
{
    const char *pipe = std::getenv("WQ_MIC_PIPE");
    if (!pipe)
        GTEST_SKIP() << "no sound server pipe source (run through scripts/test)";
    AudioSettings::reset();
    Camera camera(mp4test::clipFrames("sample-stream-320x240.h264"), looping());
    camera.login->bSpeak_PRI = true;
    WQPanoPlayer p;
    fastLinks(p);
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !camera.talk->logins().empty(); }, 20s));
    EXPECT_EQ(camera.talk->logins().front().deviceId, 30043);
    EXPECT_EQ(camera.talk->logins().front().user, "admin");

    p.startSpeak();
    ASSERT_TRUE(p.isSpeaking());
    // Two seconds of a 700 Hz tone into the microphone, at about the real rate.
    std::vector<int16_t> speech(16000);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(9000 * std::sin(2 * M_PI * 700 * double(i) / 8000));
    // The camera decodes most of it (the recorder's last partial buffer may stay).
    ASSERT_TRUE(wqtest::speakIntoMicPipe(
        pipe, speech, [&] { return camera.talk->decodedPcm().size() >= speech.size() * 3 / 4; }, 30s));
    p.stopSpeak();

    // The camera heard the tone, and its blocks carry the talk packets' layout.
    const std::vector<int16_t> heard = camera.talk->decodedPcm();
    EXPECT_NEAR(toneHz(heard, 8000), 700, 35);
    for (const sim::TalkPacketSeen &packet : camera.talk->packets()) {
        EXPECT_EQ(packet.command, 180);
        EXPECT_EQ(packet.type, 22);
        EXPECT_LE(packet.length, 496);
    }
    // Aligned near the tone's first loud sample (the coder needs a few samples
    // to follow the onset), the decoded sound follows the input.
    size_t onset = 0;
    while (onset < heard.size() && std::abs(int(heard[onset])) < 3000)
        ++onset;
    double best = -100;
    for (size_t start = onset > 24 ? onset - 24 : 0; start < onset + 24; ++start) {
        double signal = 0, error = 0;
        for (size_t i = 0; i < 4000 && start + i < heard.size(); ++i) {
            const double ref = speech[i + 800]; // past the onset, where the coder has settled
            const double got = start + i + 800 < heard.size() ? heard[start + i + 800] : 0;
            signal += ref * ref;
            error += (ref - got) * (ref - got);
        }
        best = std::max(best, 10 * std::log10(signal / std::max(error, 1.0)));
    }
    EXPECT_GT(best, 10.0);
    EXPECT_EQ(camera.talk->protocolErrors(), 0u);
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoTalk, ThroughTheRelayBlocksTravelAsRelayPacketsWithTheTalkNumber)
{
    // A relay that takes talk logins (1011) and stream logins (1002) on one port.
    constexpr int32_t kDeviceId = 30043;
    Camera camera(mp4test::clipFrames("sample-stream-320x240.h264"), looping());
    auto relayTalk = std::make_shared<sim::TalkBackSink>();
    sim::RelayStream relay(sim::RelayStream::routeTo(kDeviceId, [&] { return camera.server.port(); }));
    sim::TcpServer relayServer(
        sim::TalkBackSink::handler(relayTalk, [relay](sim::Connection &c, const sim::Bytes &head) { relay.serve(c, head); }),
        "relay");
    ASSERT_TRUE(relayServer.start("127.0.0.2", 0));
    auto login = std::make_shared<LoginHandle>(*camera.login);
    login->isMRMode = true;
    login->strMRServer = "127.0.0.2";
    login->nMRPort = relayServer.port();
    login->strDomain = std::to_string(kDeviceId) + ".wq-relay.example";
    login->nPort = 5656;
    login->bSpeak_PRI = true;

    WQPanoPlayer p;
    fastLinks(p);
    ASSERT_TRUE(p.StartPlay(0, 0, false, login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !relayTalk->logins().empty(); }, 20s));
    const sim::TalkLoginSeen seen = relayTalk->logins().front();
    EXPECT_TRUE(seen.relay);
    EXPECT_EQ(seen.deviceId, kDeviceId);
    EXPECT_EQ(seen.port, 5656);

    // A block of 1000 ADPCM bytes as the recorder's user would queue it while talking.
    p.startSpeak();
    const int32_t talkNumber = p.core()->talk->nSpeakID.load();
    const std::vector<uint8_t> block(1000, 0x11);
    p.core()->talk->putAudioDataToQueue(block.data(), int32_t(block.size()), 1, AUDIO_TYPE_IMA_ADPCM);
    ASSERT_TRUE(wqtest::waitUntil(
        [&] {
            for (const sim::TalkBlockSeen &b : relayTalk->blocks())
                if (b.bytes == sim::Bytes(block.begin(), block.end()))
                    return true;
            return false;
        },
        20s));
    p.stopSpeak();
    for (const sim::TalkPacketSeen &packet : relayTalk->packets()) {
        EXPECT_EQ(packet.command, 1013);
        EXPECT_LE(packet.length, 496);
        EXPECT_EQ(packet.counter, uint8_t(talkNumber)) << "the talk number the block was queued under";
    }
    EXPECT_TRUE(camera.talk->logins().empty()) << "talk-back goes through the relay only";
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoSound, AacPlaysAtItsOwnSpeed)
{
    for (int rate : {8000, 16000}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const std::string aac = wqtest::tempHome() + "/pano-" + std::to_string(rate) + ".aac";
        const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate="
                                + std::to_string(rate) + " -t 2 -ac 1 -c:a aac -b:a 24k -f adts '" + aac + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        sim::Bytes clip;
        ASSERT_TRUE(sim::readClip(aac, &clip));
        const std::vector<sim::StreamFrame> frames = sim::adtsFrames(clip);
        ASSERT_FALSE(frames.empty());
        // The camera sends each frame in its own time: 1024 samples.
        sim::StreamPlan plan;
        plan.frameGap = std::chrono::milliseconds(1024 * 1000 / rate);
        Camera camera(frames, plan);

        const std::string wav = wqtest::tempHome() + "/pano-played-" + std::to_string(rate) + ".wav";
        AudioSettings s;
        s.outputWavPath = wav;
        AudioSettings::set(s);
        const std::shared_ptr<PCMDataPlayer> shared = GlobleVar::getSoundPlayer();
        GlobleVar::setSoundPlayer(std::make_shared<PCMDataPlayer>()); // its output opens on the WAV file
        {
            WQPanoPlayer p;
            fastLinks(p);
            ASSERT_TRUE(p.StartPlay(0, 0, true, camera.login));
            // Two seconds of sound are 16000 samples at the output's 8 kHz,
            // whatever the stream's rate (less what the coder's start holds back).
            const double seconds = double(frames.size()) * 1024 / rate;
            const size_t expected = size_t(seconds * 8000);
            EXPECT_TRUE(wqtest::waitUntil([&] { return wavSamples(wav).size() >= expected - 2048; }, 30s))
                << wavSamples(wav).size() << " of " << expected;
            p.StopPlay();
            EXPECT_TRUE(allWorkersGone(p));
            const std::vector<int16_t> played = wavSamples(wav);
            EXPECT_LE(played.size(), expected + 2048);
            // The tone is heard at its own pitch: neither sped up nor slowed down.
            EXPECT_NEAR(toneHz(played, 8000), 440, 440 * 0.05);
        }
        GlobleVar::setSoundPlayer(shared);
        AudioSettings::reset();
    }
}
