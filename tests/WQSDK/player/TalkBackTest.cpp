// Tests of talk-back: the wire format byte for byte, and the talk worker
// against the simulated camera's talk sink, directly and through a relay:
// what the microphone captured is what the camera decodes, keep-alives while
// the user is silent, refusals back off.
#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/TalkBackWorker.h"
#include "WQSDK/player/TalkProtocol.h"
#include "platform/ByteOrder.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Sums two sines at 8000 samples a second, 440 Hz at 7000 and 1250 Hz at 3000. The peak cannot
// pass 10000, so the cast to 16 bits never overflows, and the same length gives the same samples
// each time, which lets a test compare them with what the sink decoded.
std::vector<int16_t> voice(size_t samples)
{
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i)
        v[i] = int16_t(7000 * std::sin(2 * M_PI * 440 * double(i) / 8000) + 3000 * std::sin(2 * M_PI * 1250 * double(i) / 8000));
    return v;
}

// Signal-to-noise ratio over the samples both vectors have, starting at `from`. Samples missing
// from the shorter one are not counted as error, so a caller that cares about length must check it
// separately. An error power of one hundredth of the signal gives 20 dB.
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got, size_t from)
{
    double signal = 0, err = 0;
    for (size_t i = from; i < std::min(ref.size(), got.size()); ++i) {
        signal += double(ref[i]) * ref[i];
        err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    // The floor on the error keeps identical inputs from dividing by zero; they score very high
    // instead.
    return 10 * std::log10(signal / std::max(err, 1e-9));
}

// Short waits for loopback. The reconnect pauses are left at their defaults, which the back-off
// test counts on, and the 150 ms keep-alive period is repeated as a number in the silent-user
// test, so change both together.
TalkBackTimings fastTimings()
{
    TalkBackTimings t;
    t.connectWait = std::chrono::milliseconds(1000);
    t.loginWait = std::chrono::milliseconds(1000);
    t.sendTimeout = std::chrono::milliseconds(1000);
    t.relayWait = std::chrono::milliseconds(1000);
    t.keepAliveEvery = std::chrono::milliseconds(150);
    return t;
}

// A running talk worker against a sink on loopback.
struct Talk {
    // Must be declared before the server, whose initializer builds its handler from this sink.
    std::shared_ptr<sim::TalkBackSink> sink = std::make_shared<sim::TalkBackSink>();
    sim::TcpServer server{sim::TalkBackSink::handler(sink), "talk"};
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
    std::shared_ptr<TalkBackSession> session = std::make_shared<TalkBackSession>();
    std::shared_ptr<TalkBackWorker> worker;
    std::thread thread;

    // Starts the server and builds the worker but does not run it, so a test can still set the
    // sink's script or the session before calling start(). `adjust` sees the filled-in parameters
    // last, just before the worker is made from them.
    explicit Talk(bool relay, TalkBackTimings timings = fastTimings(),
                  const std::function<void(TalkBackWorker::Params &)> &adjust = {})
    {
        EXPECT_TRUE(server.start(relay ? "127.0.0.2" : "127.0.0.1"));
        // The same number as startGeneration below: the worker counts as current only while the
        // two agree, and changing this one ends it.
        generation->m_nDataGettingID = 7;
        generation->m_isPlaying = true;
        TalkBackWorker::Params p;
        p.login.strUsername = "admin";
        p.login.strPassword = "secret";
        p.login.nDevID = 10001;
        p.login.strIP = "127.0.0.1";
        // In relay mode nothing listens on 5656. The number only travels inside the relay login,
        // where a test reads it back; the connection itself goes to nMRPort.
        p.login.nPort = relay ? 5656 : server.port();
        p.login.isMRMode = relay;
        p.login.strMRServer = "127.0.0.2";
        p.login.nMRPort = server.port();
        p.login.strDomain = "10001.relay.test";
        p.channel = 2;
        p.generation = generation;
        p.startGeneration = 7;
        p.session = session;
        p.timings = timings;
        // The default argument is an empty function, and calling one would throw.
        if (adjust)
            adjust(p);
        worker = std::make_shared<TalkBackWorker>(p);
    }
    void start()
    {
        // The thread holds its own reference to the worker, so the worker lives at least as long
        // as run() does.
        thread = std::thread([w = worker] { w->run(); });
    }
    // The order matters: the generation moves first so that run() returns, then the join can
    // finish, and only then does the server stop. The thread is not joinable when a test never
    // started it or has already joined it.
    ~Talk()
    {
        generation->m_nDataGettingID = 8; // the player stops
        if (thread.joinable())
            thread.join();
        server.stop();
    }
    // The recorder's delivery of PCM in 1010-byte blocks.
    void speak(const std::vector<int16_t> &pcm)
    {
        // Only whole blocks are delivered; a shorter tail is dropped. The sample offset serves as
        // the time stamp.
        for (size_t off = 0; off + ADPCM_BLOCK_SAMPLES <= pcm.size(); off += ADPCM_BLOCK_SAMPLES)
            session->putAudioDataToQueue(reinterpret_cast<const uint8_t *>(pcm.data() + off), ADPCM_BLOCK_PCM_BYTES,
                                         int32_t(off), AUDIO_TYPE_PCM);
    }
};

} // namespace

TEST(TalkProtocol, LoginsByteForByte)
{
    // Four different bytes in the device number, so a wrong byte order would show.
    const auto direct = talkback::buildDirectLogin("admin", "pw", 0x01020304);
    ASSERT_EQ(direct.size(), 412u);
    EXPECT_EQ(wire::getLE32(direct.data(), direct.size(), 0), 177u);
    EXPECT_EQ(wire::getText(direct.data(), direct.size(), 4, 32), "admin");
    EXPECT_EQ(wire::getText(direct.data(), direct.size(), 36, 32), "pw");
    EXPECT_EQ(wire::getLE32(direct.data(), direct.size(), 68), 0x01020304u);
    // The last field ends at 68 + 4 = 72; everything after it up to 412 must be zero.
    EXPECT_TRUE(std::all_of(direct.begin() + 72, direct.end(), [](uint8_t b) { return b == 0; }));
    // Forty characters against a 32-byte slot: the name fills bytes 4 to 35 with no terminator,
    // and byte 36 already belongs to the password.
    const auto longName = talkback::buildDirectLogin(std::string(40, 'u'), "", 1);
    EXPECT_EQ(wire::getText(longName.data(), longName.size(), 4, 32), std::string(32, 'u')) << "cut to its slot";
    EXPECT_EQ(longName[36], 0) << "an empty password leaves its slot zero";

    const auto relay = talkback::buildRelayLogin("dom.example", 5656, "admin", "pw", 3, 10001);
    ASSERT_EQ(relay.size(), 256u);
    const struct {
        // Offsets follow from the field sizes: the 50-byte domain at 8 ends at 58, the port at 58
        // is followed by two 50-byte texts at 62 and 112, and these end at 162. Words such as the
        // one at 58 are not aligned to four bytes.
        size_t off;
        uint32_t value;
    } words[] = {{0, 1011}, {4, 1001}, {58, 5656}, {162, 3}, {166, 10001}};
    for (const auto &w : words) {
        SCOPED_TRACE(w.off);
        EXPECT_EQ(wire::getLE32(relay.data(), relay.size(), w.off), w.value);
    }
    EXPECT_EQ(wire::getText(relay.data(), relay.size(), 8, 50), "dom.example");
    EXPECT_EQ(wire::getText(relay.data(), relay.size(), 62, 50), "admin");
    EXPECT_EQ(wire::getText(relay.data(), relay.size(), 112, 50), "pw");
    EXPECT_TRUE(std::all_of(relay.begin() + 170, relay.end(), [](uint8_t b) { return b == 0; }));

    const auto ka = talkback::buildKeepAlive();
    EXPECT_EQ(wire::getLE32(ka.data(), ka.size(), 0), 188u);

    talkback::LoginReply r;
    // Two little-endian words: 0x0115 is 277 and 0x03E8 is 1000. The remaining eight bytes are
    // zero-filled by the initializer.
    const uint8_t reply[16] = {0x15, 0x01, 0, 0, 0xE8, 0x03, 0, 0};
    EXPECT_TRUE(talkback::parseLoginReply(reply, 16, 16, r));
    EXPECT_EQ(r.code, 277);
    EXPECT_EQ(r.result, 1000);
    EXPECT_FALSE(talkback::parseLoginReply(reply, 15, 16, r)) << "one byte short";
    EXPECT_FALSE(talkback::parseLoginReply(reply, 16, 32, r)) << "a relay reply needs 32 bytes";
}

// Cuts blocks of several sizes, checks each packet's header, and joins the payloads again to show
// that no byte was lost, repeated or moved.
TEST(TalkProtocol, BlocksAreCutInto496BytePackets)
{
    struct Case {
        const char *name;
        size_t n;
        std::vector<size_t> payloads;
    };
    const Case cases[] = {
        {"one IMA block", 256, {256}},
        {"992 bytes", 992, {496, 496}},
        {"1000 bytes", 1000, {496, 496, 8}},
        {"496 bytes", 496, {496}},
        {"497 bytes", 497, {496, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(c.n);
        // The pattern repeats every 256 bytes, which does not divide 496, so packets begin on
        // different values (0, then 240) and a swapped or misplaced payload fails the comparison.
        for (size_t i = 0; i < c.n; ++i)
            block[i] = uint8_t(i);
        // The count rounds up: 1000 bytes are two full payloads, 992 bytes, and a third of 8.
        ASSERT_EQ(talkback::packetCount(c.n), c.payloads.size());
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            uint8_t p[talkback::kPacketMax];
            const size_t size = talkback::buildPacket(180, block.data(), c.n, i, 9, p);
            // Each packet is a 16-byte header plus its payload, so a full one is 512 bytes. Only
            // the last payload is shorter; it is not padded.
            ASSERT_EQ(size, 16 + c.payloads[i]);
            EXPECT_EQ(wire::getLE32(p, size, 0), 180u);
            EXPECT_EQ(p[4], c.payloads.size());
            EXPECT_EQ(p[5], i);
            EXPECT_EQ(p[6], 22);
            EXPECT_TRUE(std::all_of(p + 7, p + 13, [](uint8_t b) { return b == 0; }));
            EXPECT_EQ(wire::getLE16(p, size, 13), c.payloads[i]);
            EXPECT_EQ(p[15], 9);
            joined.insert(joined.end(), p + 16, p + size);
        }
        EXPECT_EQ(joined, block);
        uint8_t p[talkback::kPacketMax];
        // The index counts from 0, so an index equal to the packet count is the first one out of
        // range, and it yields size 0 instead of a packet.
        EXPECT_EQ(talkback::buildPacket(180, block.data(), c.n, c.payloads.size(), 9, p), 0u) << "past the block";
    }
}

TEST(TalkBack, DirectTalkCarriesTheMicrophoneToTheCamera)
{
    Talk talk(false);
    talk.start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk.worker->linksAccepted() == 1; }));
    const auto logins = talk.sink->logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].relay);
    EXPECT_EQ(logins[0].user, "admin");
    EXPECT_EQ(logins[0].password, "secret");
    EXPECT_EQ(logins[0].deviceId, 10001);

    const auto pcm = voice(ADPCM_BLOCK_SAMPLES * 12);
    // A direct link sends queued audio only while this flag is set, so without it the wait below
    // would run out.
    talk.session->isSpeaking = true;
    talk.speak(pcm);
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk.sink->blocks().size() == 12; }));

    const auto packets = talk.sink->packets();
    ASSERT_EQ(packets.size(), 12u) << "1010 bytes of PCM make one packet";
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].command, 180);
        EXPECT_EQ(packets[i].count, 1);
        EXPECT_EQ(packets[i].index, 0);
        EXPECT_EQ(packets[i].type, 22);
        // 1010 bytes of PCM are coded into 256, which is under 496 and so fits one packet; with
        // the 16-byte header it makes 272 on the wire.
        EXPECT_EQ(packets[i].length, 256);
        EXPECT_EQ(packets[i].wireBytes, 272u);
        EXPECT_EQ(packets[i].counter, uint8_t(i + 1)) << "the connection's block counter, from 1";
    }
    const auto decoded = talk.sink->decodedPcm();
    // Checked before the ratio because snrDb ignores missing samples.
    ASSERT_EQ(decoded.size(), pcm.size());
    // The first block is left out: IMA ADPCM adapts its step size as it goes, so the start of a
    // signal can be coded less well than the rest.
    EXPECT_GT(snrDb(pcm, decoded, ADPCM_BLOCK_SAMPLES), 20.0) << "within the codec's error";
    EXPECT_EQ(talk.sink->protocolErrors(), 0u);
}

TEST(TalkBack, SilentUserSendsOnlyKeepAlives)
{
    Talk talk(false);
    // Taken before the worker starts, so the measured time can only be longer than the time it had
    // for sending.
    const auto started = std::chrono::steady_clock::now();
    talk.start();
    talk.session->isSpeaking = false;
    talk.speak(voice(ADPCM_BLOCK_SAMPLES * 3)); // left over in the queue, not to be sent
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk.sink->keepAliveTimes().size() >= 4; }));
    EXPECT_TRUE(talk.sink->packets().empty()) << "nothing but keep-alives while the user is silent";
    // One per 150 ms period, not more. Arrival gaps jitter under load, so the
    // bound is on the count: no more can have been sent in the time that passed.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The extra one allows for a keep-alive sent at the very start: four of them at 0, 150, 300
    // and 450 ms give 0.45 / 0.150 + 1 = 4.
    EXPECT_LE(double(talk.sink->keepAliveTimes().size()), elapsed / 0.150 + 1.0) << "after " << elapsed << " s";

    talk.session->isSpeaking = true; // talking again: the queued blocks go
    EXPECT_TRUE(wqtest::waitUntil([&] { return talk.sink->blocks().size() == 3; }));
}

TEST(TalkBack, RelayTalkCarriesTheTalkNumber)
{
    Talk talk(true);
    // Above 255 on purpose: the packet has one byte for it, and 257 modulo 256 is 1. Set before
    // the start so that the first packet already carries it. Unlike the direct link's counter, it
    // stays the same from block to block.
    talk.session->nSpeakID = 257;
    talk.start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk.worker->linksAccepted() == 1; }));
    const auto logins = talk.sink->logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].relay);
    EXPECT_EQ(logins[0].domain, "10001.relay.test");
    EXPECT_EQ(logins[0].port, 5656);
    EXPECT_EQ(logins[0].channel, 2);
    EXPECT_EQ(logins[0].deviceId, 10001);

    const auto pcm = voice(ADPCM_BLOCK_SAMPLES * 4);
    talk.speak(pcm); // the relay link sends whatever is queued
    // A block of IMA-ADPCM bytes as it is: 1000 bytes go out as 496/496/8.
    std::vector<uint8_t> coded(1000, 0x11);
    talk.session->putAudioDataToQueue(coded.data(), int32_t(coded.size()), 0, AUDIO_TYPE_IMA_ADPCM);
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk.sink->blocks().size() == 5; }));
    const auto packets = talk.sink->packets();
    // Four PCM blocks of one packet each, then three packets for the 1000 coded bytes, which are
    // therefore at indexes 4 to 6.
    ASSERT_EQ(packets.size(), 7u);
    for (const auto &p : packets) {
        EXPECT_EQ(p.command, 1013);
        EXPECT_EQ(p.counter, 1) << "the talk number modulo 256";
    }
    EXPECT_EQ(packets[4].length, 496);
    EXPECT_EQ(packets[5].length, 496);
    EXPECT_EQ(packets[6].length, 8);
    EXPECT_EQ(talk.sink->blocks().back().bytes, coded);
    EXPECT_TRUE(talk.sink->keepAliveTimes().empty()) << "no keep-alive through the relay";
    const auto decoded = talk.sink->decodedPcm();
    // The sink's decoded audio also holds the samples of the fifth, already coded block, so it is
    // cut to the spoken length before the comparison.
    EXPECT_GT(snrDb(pcm, std::vector<int16_t>(decoded.begin(), decoded.begin() + long(pcm.size())), ADPCM_BLOCK_SAMPLES),
              20.0);
}

// Only channel 0 with stream type 1 is changed, to channel 1; channel 0 with type 0 and channel 2
// with type 1 are asked for as they are. Each case gets its own worker and sink, so the first
// login belongs to that case.
TEST(TalkBack, RelayTalkAsksForTheChannelTheRelayedStreamUses)
{
    struct Case {
        int32_t channel, streamType, asked;
    };
    const Case cases[] = {
        {0, 1, 1}, // the relayed stream moves to channel 1
        {0, 0, 0},
        {2, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channel << "/" << c.streamType);
        Talk talk(true, fastTimings(), [&](TalkBackWorker::Params &p) {
            p.channel = c.channel;
            p.streamType = c.streamType;
        });
        talk.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return talk.worker->linksAccepted() >= 1; }));
        const auto logins = talk.sink->logins();
        ASSERT_FALSE(logins.empty());
        EXPECT_EQ(logins[0].channel, c.asked);
    }
}

TEST(TalkBack, RefusalsAndUnusableRelaysBackOff)
{
    {
        Talk talk(false);
        sim::TalkScript refuse;
        refuse.result = 1013;
        // Set before the start so that even the first login is refused.
        talk.sink->setScript(refuse);
        talk.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return talk.sink->logins().size() >= 3; }));
        // The logins did reach the sink, yet a refused one does not count as an accepted link.
        EXPECT_EQ(talk.worker->linksAccepted(), 0u);
        // 50, 100, 200, 400 ms...: a second holds only a handful of tries.
        wqtest::waitUntil([] { return false; }, std::chrono::milliseconds(800));
        // With the doubling pauses, tries begin near 0, 50, 150, 350 and 750 ms and the next only
        // near 1550, so about five are expected; seven leaves room for a slow machine, while
        // retrying without pauses would go far beyond it.
        EXPECT_LE(talk.worker->linksTried(), 7u);
        EXPECT_EQ(talk.worker->SpeakActionFunc(), ResultCode::StreamEnded) << "refused talk";
    }
    {
        // Never started: it only lends its server, generation and session to the worker built
        // below.
        Talk talk(true);
        TalkBackWorker::Params p;
        p.login.isMRMode = true;
        p.login.strMRServer = "127.0.0.1"; // the client never takes this for a relay
        p.login.nMRPort = talk.server.port();
        p.generation = talk.generation;
        p.startGeneration = 7;
        p.session = talk.session;
        TalkBackWorker w(p);
        EXPECT_EQ(w.SpeakActionMRFunc(), ResultCode::StreamNotOpened);
        EXPECT_EQ(talk.sink->connections(), 0u) << "no socket was opened";
    }
    // Default timings, since the expected pauses are the defaults: 50 ms first and 5000 ms at
    // most.
    const TalkBackTimings t;
    const struct {
        int last;
        bool accepted;
        int next;
    } cases[] = {{0, false, 50}, {50, false, 100}, {2000, false, 4000}, {4000, false, 5000}, {5000, false, 5000},
                 {4000, true, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        // A failed try doubles the last pause up to the limit, so 4000 gives 5000 and not 8000;
        // after 0 comes the first pause, and an accepted link returns to it whatever the last
        // pause was.
        EXPECT_EQ(TalkBackWorker::nextReconnectPause(std::chrono::milliseconds(c.last), c.accepted, t).count(), c.next);
    }
}

TEST(TalkBack, StoppingThePlayerEndsTheTalkConnection)
{
    auto talk = std::make_unique<Talk>(false);
    talk->start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return talk->worker->linksAccepted() == 1; }));
    // Any number other than the starting 7 ends the run.
    talk->generation->m_nDataGettingID = 9;
    // Returns only once run() has ended, and leaves the thread unjoinable, so the destructor does
    // not join it again.
    talk->thread.join();
    EXPECT_FALSE(talk->worker->stillCurrent());
    // Polled, because the server may notice the closed socket a little after the worker's thread
    // has ended.
    EXPECT_TRUE(wqtest::waitUntil([&] { return talk->server.openConnections() == 0; }))
        << "the socket was closed";
}

TEST(TalkBack, FleetRoleChecksTheCamerasCredentials)
{
    sim::RoleRegistry roles;
    // The role has to be registered before the registry is moved into the fleet.
    sim::TalkBackSink::registerRole(roles);
    sim::Fleet fleet(std::move(roles));
    sim::FleetConfig config;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(
        R"({"cameras":[{"id":10001,"user":"admin","password":"secret"}],"peers":[{"role":"talk-back","camera":10001}]})",
        &config, &error))
        << error;
    ASSERT_TRUE(fleet.start(config, &error)) << error;
    const sim::PeerInfo *peer = fleet.find("talk-back", 10001);
    ASSERT_NE(peer, nullptr);

    for (const char *password : {"wrong", "secret"}) {
        SCOPED_TRACE(password);
        auto generation = std::make_shared<StreamGeneration>();
        // The generation number and the worker's startGeneration both keep their defaults here, so
        // the worker starts out current.
        generation->m_isPlaying = true;
        TalkBackWorker::Params p;
        p.login.strIP = peer->address;
        p.login.nPort = peer->port;
        p.login.strUsername = "admin";
        p.login.strPassword = password;
        p.login.nDevID = 10001;
        p.generation = generation;
        p.session = std::make_shared<TalkBackSession>();
        p.timings = fastTimings();
        auto w = std::make_shared<TalkBackWorker>(p);
        if (std::string(password) == "wrong") {
            // A single attempt is called directly: run() would keep retrying after the refusal
            // until the generation moved.
            EXPECT_EQ(w->SpeakActionFunc(), ResultCode::StreamEnded) << "the camera refuses a bad password";
        } else {
            std::thread t([w] { w->run(); });
            EXPECT_TRUE(wqtest::waitUntil([&] { return w->linksAccepted() == 1; }));
            // Must come before the join, which would otherwise wait for a worker that still counts
            // as current.
            generation->m_nDataGettingID = 1;
            t.join();
        }
    }
    fleet.stop();
}
