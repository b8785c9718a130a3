// The alarm-picture exchange against the simulated picture server: the 8004
// request's fields, the scripts a server may play after 8006 (chunks in and
// out of order, rectangles before and after the last chunk, bad lengths and
// indexes, too much picture, a split, short or refused reply, an early close,
// silence) and cancelling from another thread.
#include "WQSDK/connect/AlarmPictureGetter.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/ByteOrder.h"
#include "sim/AlarmPictureServer.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using sim::AlarmPictureServer;
using sim::Bytes;
using sim::PictureRect;
using sim::PictureScript;
using sim::PictureStep;

namespace {

// Runs the real picture getter over loopback TCP against a simulated server. A test usually sets
// the server's script with play(), calls fetch(), and compares the result with the picture sent
// and with the requests the server recorded. The script must be set before the fetch that is to
// meet it. The getter finds the server through process-wide settings, which the fixture sets
// before each test and resets afterwards. A result of 256 means a complete picture, -257 a failed
// exchange and -256 a cancelled one.
constexpr int32_t kDevice = 10001;
constexpr int32_t kAlarm = 77;
// Larger than 32 bits can hold (4294967295), so a time cut to 32 bits on its way would fail the
// comparisons.
constexpr int64_t kTime = 1700000123456;

// Makes a repeatable picture whose parts differ: the bytes at 0, 504 and 1008, where its chunks
// begin, are 0, 202 and 148. A chunk put in the wrong place therefore changes the result.
Bytes pictureOf(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t((i * 7 + i / 251) & 0xff);
    return b;
}

// Gives each test its own picture server with one account and an empty request record, on a free
// port.
class AlarmPictureGetterTest : public ::testing::Test {
protected:
    // The port is known only once the server has started, so the settings come last; a failed
    // start ends the set-up before they are touched.
    void SetUp() override
    {
        picture = std::make_shared<AlarmPictureServer>();
        picture->addAccount(kDevice, "admin", "sim-10001");
        server = std::make_unique<sim::TcpServer>(AlarmPictureServer::handler(picture), "alarm-picture");
        std::string why;
        ASSERT_TRUE(server->start("127.0.0.1", 0, &why)) << why;
        SdkSettings s;
        s.alarmPicturePort = server->port();
        SdkSettings::set(s);
    }
    // The settings outlive the fixture, so without the reset later tests would be pointed at the
    // port of a stopped server.
    void TearDown() override
    {
        server->stop();
        SdkSettings::reset();
    }

    // Runs one exchange on the calling thread and returns when it has ended. The defaults match
    // the account added in SetUp; the optionals let a test leave a value out altogether, which is
    // not the same as passing an empty text.
    AlarmImageResult fetch(const std::optional<std::string> &ip = std::string("127.0.0.1"),
                           const std::optional<std::string> &user = std::string("admin"),
                           const std::optional<std::string> &password = std::string("sim-10001"))
    {
        return AlarmPictureGetter::getAlarmImage(kDevice, kAlarm, kTime, ip, user, password);
    }

    // Replaces the server's script; it stays in force for every later exchange until the next
    // call. reply chooses how the request is answered, steps what the server does after that.
    void play(std::vector<PictureStep> steps, PictureScript::Reply reply = PictureScript::Reply::Right)
    {
        PictureScript script;
        script.reply = reply;
        script.steps = std::move(steps);
        picture->setScript(script);
    }

    // Used by both sides: the server's handler plays its script, while the tests change that
    // script and read the recorded requests.
    std::shared_ptr<AlarmPictureServer> picture;
    std::unique_ptr<sim::TcpServer> server;
};

// Checks the 128-byte layout: code at 0, device at 2, user in 6 to 37, password in 38 to 69, a
// zero at 70, time at 71, alarm at 79 and zeros from 83 on. The numbers are little-endian.
TEST_F(AlarmPictureGetterTest, RequestCarriesEveryFieldAtItsOffsetAndLongTextsAreCutToTheirSlots)
{
    // One text fills its 32-byte slot exactly, the other is 8 characters too long. The cut must
    // not spill into byte 70, which is checked separately.
    const std::string user32(32, 'u'), password40(40, 'p');
    const Bytes request = AlarmPictureGetter::buildRequest(kDevice, kAlarm, kTime, user32, password40);
    ASSERT_EQ(request.size(), 128u);
    EXPECT_EQ(wire::getLE16(request, 0), 8004);
    EXPECT_EQ(wire::getLE32s(request, 2), kDevice);
    EXPECT_EQ(std::string(request.begin() + 6, request.begin() + 38), user32); // no NUL: the slot is full
    EXPECT_EQ(std::string(request.begin() + 38, request.begin() + 70), std::string(32, 'p'));
    EXPECT_EQ(request[70], 0);
    EXPECT_EQ(int64_t(wire::getLE64(request.data(), request.size(), 71)), kTime);
    EXPECT_EQ(wire::getLE32s(request, 79), kAlarm);
    EXPECT_TRUE(std::all_of(request.begin() + 83, request.end(), [](uint8_t b) { return b == 0; }));

    // A missing user and an empty password must look the same on the wire: both slots and the byte
    // after them, 65 bytes in all, stay zero.
    const Bytes absent = AlarmPictureGetter::buildRequest(kDevice, kAlarm, kTime, std::nullopt, std::string());
    EXPECT_TRUE(std::all_of(absent.begin() + 6, absent.begin() + 71, [](uint8_t b) { return b == 0; }));

    // What the server read of a real exchange, and the start that followed.
    play(AlarmPictureServer::send(AlarmPictureServer::chunks(pictureOf(10))));
    EXPECT_EQ(fetch().nResult, 256);
    const auto seen = picture->requests();
    // An assertion rather than an expectation, because the lines below read the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 8004);
    EXPECT_EQ(seen[0].deviceId, kDevice);
    EXPECT_EQ(seen[0].user, "admin");
    EXPECT_EQ(seen[0].password, "sim-10001");
    EXPECT_EQ(seen[0].alarmTime, kTime);
    EXPECT_EQ(seen[0].alarmId, kAlarm);
    EXPECT_TRUE(seen[0].zeroFields);
    EXPECT_TRUE(seen[0].accepted);
    EXPECT_TRUE(seen[0].startSeen);
}

// The final chunk is shorter than the others, so when it comes first its place can only follow
// from its index, not from the bytes received so far.
TEST_F(AlarmPictureGetterTest, ChunksArePlacedByIndexWhateverTheirOrder)
{
    const Bytes bytes = pictureOf(1300); // three chunks: 504, 504, 292
    const std::vector<Bytes> chunks = AlarmPictureServer::chunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    // In order, the last two swapped, fully reversed, and the first two swapped.
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto &order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        std::vector<Bytes> sent;
        for (const size_t i : order)
            sent.push_back(chunks[i]);
        play(AlarmPictureServer::send(sent));
        const AlarmImageResult r = fetch();
        ASSERT_EQ(r.nResult, 256);
        EXPECT_EQ(r.imageData, bytes);
        // Without a rectangle packet the count is 0 and the array is absent, not present and
        // empty.
        EXPECT_EQ(r.nPCount, 0);
        EXPECT_FALSE(r.pArray.has_value());
    }
    // One chunk of a count of 1 completes at once.
    play(AlarmPictureServer::send({AlarmPictureServer::packet(161, 1, 0, 5, {1, 2, 3, 4, 5})}));
    const AlarmImageResult one = fetch();
    EXPECT_EQ(one.nResult, 256);
    EXPECT_EQ(one.imageData, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

// Covers three rules: a later rectangle packet replaces an earlier one, an unusable one is passed
// over, and the exchange ends with the last missing chunk, whatever the server still sends.
TEST_F(AlarmPictureGetterTest, RectanglesBeforeTheLastChunkCountAndLaterOnesAreNeverRead)
{
    // Two chunks, of 504 and 196 bytes, which leaves room for packets before, between and after
    // them.
    const Bytes bytes = pictureOf(700);
    const std::vector<Bytes> chunks = AlarmPictureServer::chunks(bytes);
    // x2 < x1 and y2 < y1: the origin is the smaller corner.
    const Bytes first = AlarmPictureServer::rects({{10, 20, 30, 60}});
    const Bytes second = AlarmPictureServer::rects({{100, 90, 40, 50}, {0, 0, 1, 1}, {5, 5, 5, 5}});
    const Bytes skipped = AlarmPictureServer::packet(162, 2, 0, 8, {1, 0, 1, 0, 2, 0, 2, 0}); // length != 2 x 8

    // The packet of 0x33 bytes carries neither code 161 nor 162 and is ignored. The skipped packet
    // follows the valid one, so this also shows that it does not clear the rectangles already
    // taken.
    play(AlarmPictureServer::send({first, chunks[0], second, skipped, Bytes(512, 0x33), chunks[1]}));
    AlarmImageResult r = fetch();
    ASSERT_EQ(r.nResult, 256);
    EXPECT_EQ(r.imageData, bytes);
    // 3 and not 4: the rectangle of the first packet is replaced, not added to.
    EXPECT_EQ(r.nPCount, 3);
    ASSERT_TRUE(r.pArray.has_value());
    // Corners become origin and size: (100, 90) and (40, 50) give x 40, y 50, width 60, height 40.
    // Equal corners give a rectangle of size 0, which is kept.
    EXPECT_EQ(*r.pArray, (std::vector<AlarmRect>{{40, 50, 60, 40}, {0, 0, 1, 1}, {5, 5, 0, 0}}));

    play(AlarmPictureServer::send({chunks[0], chunks[1], first}));
    r = fetch();
    ASSERT_EQ(r.nResult, 256);
    EXPECT_EQ(r.nPCount, 0);
    EXPECT_FALSE(r.pArray.has_value());

    // With nothing but the skipped packet the result is the same as with no rectangles at all.
    play(AlarmPictureServer::send({skipped, chunks[0], chunks[1]}));
    r = fetch();
    ASSERT_EQ(r.nResult, 256);
    EXPECT_EQ(r.nPCount, 0);
    EXPECT_FALSE(r.pArray.has_value());
}

// Each of these packets ends the exchange with -257, and no part of the picture is handed out,
// even where valid chunks came before the bad one.
TEST_F(AlarmPictureGetterTest, MalformedPacketsAndTooMuchPictureFailTheExchange)
{
    const std::vector<Bytes> chunks = AlarmPictureServer::chunks(pictureOf(1300));
    // 521 chunks of 504 bytes: more than 262,144 in all.
    const std::vector<Bytes> huge = AlarmPictureServer::chunks(pictureOf(504 * 521));
    struct Case {
        const char *name;
        std::vector<Bytes> packets;
    };
    // The arguments of packet() are code, count, index, length and data. Several cases sit just
    // past a limit: index 3 of a count of 3, length 505, and 521 full chunks, which make 262,584
    // bytes where 520 would make 262,080 and still fit. A rectangle count of 0 fails the exchange,
    // unlike the wrong rectangle length in the test above, which is only skipped.
    const std::vector<Case> cases = {
        {"zero length", {AlarmPictureServer::packet(161, 3, 0, 0, {})}},
        {"length past 504", {AlarmPictureServer::packet(161, 3, 0, 505, pictureOf(504))}},
        {"negative index", {chunks[0], AlarmPictureServer::packet(161, 3, -1, 10, pictureOf(10)), chunks[1]}},
        {"index not below the count", {chunks[0], AlarmPictureServer::packet(161, 3, 3, 10, pictureOf(10))}},
        {"repeated index", {chunks[0], chunks[0], chunks[1], chunks[2]}},
        {"count changes", {chunks[0], AlarmPictureServer::packet(161, 4, 1, 10, pictureOf(10))}},
        {"count below 1", {AlarmPictureServer::packet(161, 0, 0, 10, pictureOf(10))}},
        {"rectangle count below 1", {AlarmPictureServer::packet(162, 0, 0, 8, pictureOf(8)), chunks[0]}},
        {"more than 256 KiB", huge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        play(AlarmPictureServer::send(c.packets));
        const AlarmImageResult r = fetch();
        EXPECT_EQ(r.nResult, -257);
        EXPECT_TRUE(r.imageData.empty());
        EXPECT_FALSE(r.pArray.has_value());
    }
}

// A reply in pieces is no fault, but a wrong or incomplete one is, and so is a connection that
// closes before the picture is complete.
TEST_F(AlarmPictureGetterTest, RepliesAndPeersThatEndTheExchange)
{
    const std::vector<Bytes> chunks = AlarmPictureServer::chunks(pictureOf(1300));
    // A reply that arrives in two pieces is read whole.
    play(AlarmPictureServer::send(chunks), PictureScript::Reply::Split);
    EXPECT_EQ(fetch().nResult, 256);

    struct Case {
        const char *name;
        PictureScript::Reply reply;
        std::vector<PictureStep> steps;
    };
    std::vector<PictureStep> closeEarly = AlarmPictureServer::send({chunks[0]});
    closeEarly.push_back({PictureStep::Kind::Close, {}, 0ms});
    // 300 bytes are less than the chunk's 504 bytes of picture alone, so the close falls in the
    // middle of a packet.
    std::vector<PictureStep> halfPacket = {{PictureStep::Kind::Packet, Bytes(chunks[0].begin(), chunks[0].begin() + 300), 0ms},
                                           {PictureStep::Kind::Close, {}, 0ms}};
    const std::vector<Case> cases = {
        {"wrong reply code", PictureScript::Reply::WrongCode, AlarmPictureServer::send(chunks)},
        {"short reply, then close", PictureScript::Reply::Short, {}},
        {"close after one chunk", PictureScript::Reply::Right, closeEarly},
        {"close inside a packet", PictureScript::Reply::Right, halfPacket},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        play(c.steps, c.reply);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch().nResult, -257);
        // A closed peer ends the exchange at once, not after a wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
    // Entry 0 is the split reply at the top of this test, so entry 1 belongs to the first case of
    // the table, the wrong code.
    EXPECT_FALSE(picture->requests()[1].startSeen); // no 8006 after a wrong code

    // A request the server does not accept (unknown account) gets no 8005.
    play(AlarmPictureServer::send(chunks));
    EXPECT_EQ(fetch(std::string("127.0.0.1"), std::string("admin"), std::string("wrong")).nResult, -257);
}

// With a silent server the getter does not give up by itself during the test; cancel() ends the
// wait, with a result of its own that sets it apart from a failure.
TEST_F(AlarmPictureGetterTest, SilenceWaitsUntilCancelFromAnotherThread)
{
    play({{PictureStep::Kind::Silence, {}, 0ms}});
    // The async policy forces a thread of its own; a deferred call would not start until get().
    std::future<AlarmImageResult> running = std::async(std::launch::async, [this] { return fetch(); });
    // Waits until the server has seen the start message, so that the cancel meets an exchange
    // already waiting for packets and not one still being set up.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        const auto seen = picture->requests();
        return !seen.empty() && seen.back().startSeen;
    }));
    // A wait of zero only asks for the state: the fetch must still be running.
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
    std::thread([] { AlarmPictureGetter::cancel(); }).join();
    // The limit turns a cancel without effect into a failed assertion here, before get() would
    // block on it.
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.get().nResult, -256);

    // The next exchange is not cancelled by the earlier cancel.
    play(AlarmPictureServer::send(AlarmPictureServer::chunks(pictureOf(10))));
    EXPECT_EQ(fetch().nResult, 256);
}

// Tries no address, an empty one, a host name and a dotted address with text after it; the last
// shows that the whole text has to parse, not just its beginning.
TEST_F(AlarmPictureGetterTest, OnlyADottedAddressIsContacted)
{
    for (const std::optional<std::string> &ip :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("localhost"),
          std::optional<std::string>("127.0.0.1.example")}) {
        SCOPED_TRACE(ip.value_or("(none)"));
        EXPECT_EQ(fetch(ip).nResult, -257);
    }
    // The failures above must come from the address check itself, so nothing may have reached the
    // server, not even a connection without a request.
    EXPECT_EQ(server->received().count(), 0u);
    EXPECT_TRUE(picture->requests().empty());
}

TEST_F(AlarmPictureGetterTest, HostsOutsideTheAllowedOnesAreRefusedOnlyUnderTheRefusePolicy)
{
    play(AlarmPictureServer::send(AlarmPictureServer::chunks(pictureOf(10))));
    // Starts from the current settings so that the port stored in SetUp is kept.
    SdkSettings s = SdkSettings::current();
    s.alarmServer = "127.0.0.3";
    s.alarmPictureHosts = {"127.0.0.5"};
    SdkSettings::set(s);
    EXPECT_EQ(fetch().nResult, 256); // "warn": logged, still fetched
    s.alarmPictureHostPolicy = "refuse";
    SdkSettings::set(s);
    EXPECT_EQ(fetch().nResult, -257);
    // Still only the request of the first fetch: the refused one sent nothing to the server.
    EXPECT_EQ(picture->requests().size(), 1u);
    // The policy is still "refuse"; listing the address is enough to let the exchange through.
    s.alarmPictureHosts = {"127.0.0.1"};
    SdkSettings::set(s);
    EXPECT_EQ(fetch().nResult, 256);
}

} // namespace
