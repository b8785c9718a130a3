// The dispatch client against the simulated dispatch server: the device-ID
// field chosen for the devices on show, the request's blocks as the server
// decrypts them, the lists of the reply, and replies that are short, refused
// or missing.
#include "WQSDK/connect/DispaManager.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Clock.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/connect/LoginWorld.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace logintest;

TEST(DispaManager, DeviceFieldFollowsTheDevicesOnShow)
{
    // A single device sends its own ID. Several devices send a marker instead: 88888888 for
    // ordinary cameras only, 99999999 for panorama cameras only, and 88889999 for a mix. The kind
    // is told from the ID alone, as nothing else is passed in.
    const struct {
        const char *name;
        std::vector<int32_t> ids;
        uint32_t field;
    } rows[] = {
        { "one panorama camera", { 22000001 }, 22000001u },
        { "one ordinary camera", { kCameraId }, uint32_t(kCameraId) },
        { "three ordinary cameras", { 10001, 10002, 10003 }, 88888888u },
        { "two panorama cameras", { 22000001, 26500000 }, 99999999u },
        { "two ordinary and one panorama", { 10001, 22000001, 10002 }, 88889999u },
    };
    LoginWorld w;
    DispaManager &m = DispaManager::sharedDispaManager();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The world is shared by all rows, so requests pile up. Counting before the call shows
        // that it sent exactly one request, and that back() below belongs to this row.
        const size_t before = w.dispatch.requests().size();
        const auto reply = m.getIPfromDispa(row.ids, "tester");
        ASSERT_TRUE(reply);
        const auto requests = w.dispatch.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().deviceField, row.field);
    }
    EXPECT_EQ(m.getRequestStatu({ 10001 }), 0);
    EXPECT_EQ(&m, &DispaManager::sharedDispaManager());
}

TEST(DispaManager, AnswersByFieldGiveTheirLists)
{
    LoginWorld w;
    sim::DispatchScript script;
    script.lists.normal = { "127.0.0.2", "127.0.0.3" };
    script.lists.pano = { "127.0.0.4" };
    w.dispatch.setScript(script);
    // The fields go straight to getDispaIP(), without the choice made from a list of IDs. The
    // script holds both lists throughout, so an empty list in a row means that the marker did not
    // ask for it.
    const struct {
        int32_t field;
        std::vector<std::string> normal, pano;
    } rows[] = {
        { kCameraId, { "127.0.0.2", "127.0.0.3" }, { "127.0.0.4" } },
        { 88888888, { "127.0.0.2", "127.0.0.3" }, {} },
        { 99999999, {}, { "127.0.0.4" } },
        { 88889999, { "127.0.0.2", "127.0.0.3" }, { "127.0.0.4" } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        const auto reply = DispaManager::sharedDispaManager().getDispaIP(row.field, "tester");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->normalip, row.normal);
        EXPECT_EQ(reply->panoip, row.pano);
    }
}

TEST(DispaManager, RequestBlocksAsTheServerReadsThem)
{
    // The name fills a block of exactly 36 bytes: 40 characters are cut to 36, and "alice" is
    // followed by 31 zeros.
    const struct {
        std::string user;
        std::string expectedBlock; // 36 bytes
    } rows[] = {
        { std::string(40, 'n'), std::string(36, 'n') },
        { "alice", "alice" + std::string(31, '\0') },
        { "", std::string(36, '\0') },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.user);
        // A new world for each row, so that the one request and connection 0 below are this row's
        // own.
        LoginWorld w;
        ASSERT_TRUE(DispaManager::sharedDispaManager().getDispaIP(kCameraId, row.user));
        const auto requests = w.dispatch.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].userBlock, row.expectedBlock);
        EXPECT_EQ(requests[0].randomKey.size(), 16u);
        // The key is made of printable ASCII without the blank, so it can be handled as text and
        // never holds a NUL.
        for (char c : requests[0].randomKey)
            EXPECT_TRUE(c >= '!' && c <= '~');

        const sim::Bytes raw = w.dispatchServer.received().bytes(0);
        // The fields are little-endian and fit together as lengths: 4 + 64 = 68 is where the next
        // length stands, and 70 + 48 = 118 is where the 16 key bytes begin. The 36-byte name takes
        // 48 bytes once padded. The last 10 bytes stay zero.
        ASSERT_EQ(raw.size(), 144u);
        EXPECT_EQ(wire::getLE16(raw, 0), 100);
        EXPECT_EQ(wire::getLE16(raw, 2), 64);
        EXPECT_EQ(wire::getLE16(raw, 68), 48);
        EXPECT_EQ(std::string(raw.begin() + 118, raw.begin() + 134), requests[0].randomKey);
        for (size_t i = 134; i < 144; ++i)
            EXPECT_EQ(raw[i], 0) << i;
    }
}

TEST(DispaManager, ReplyParsing)
{
    auto reply = [](size_t size, uint16_t status, uint8_t n, uint8_t p) {
        std::vector<uint8_t> r(64, 0);
        wire::putLE16(r, 0, status);
        r[6] = n;
        r[7] = p;
        for (size_t i = 0; i < 14; ++i)
            wire::putBE32(r.data(), r.size(), 8 + 4 * i, 0x7f000000u + uint32_t(i + 1));
        return std::make_pair(r, size);
    };
    // The counts are limited by the 14 slots, then by the bytes received. Ten and ten leave 14 -
    // 10 = 4 for panorama. With 16 bytes, (16 - 8) / 4 = 2 addresses came, both normal; with 14
    // bytes only one is whole. Below 12 bytes, or with a status other than 200, there is no
    // answer.
    const struct {
        const char *name;
        std::pair<std::vector<uint8_t>, size_t> bytes;
        bool answered;
        size_t normal, pano;
    } rows[] = {
        { "two normal, one panorama", reply(64, 200, 2, 1), true, 2, 1 },
        { "12 bytes, empty lists", reply(12, 200, 0, 0), true, 0, 0 },
        { "11 bytes", reply(11, 200, 0, 0), false, 0, 0 },
        { "status 201", reply(64, 201, 1, 0), false, 0, 0 },
        { "counts above 14 are cut", reply(64, 200, 200, 200), true, 14, 0 },
        { "ten and ten", reply(64, 200, 10, 10), true, 10, 4 },
        { "16 bytes claiming two and one: the two that came", reply(16, 200, 2, 1), true, 2, 0 },
        { "14 bytes claiming three: the one whole address", reply(14, 200, 2, 1), true, 1, 0 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto &[bytes, received] = row.bytes;
        const auto parsed = DispaManager::parseReply(bytes.data(), bytes.size(), received);
        ASSERT_EQ(bool(parsed), row.answered);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->normalip.size(), row.normal);
        EXPECT_EQ(parsed->panoip.size(), row.pano);
        // True for the first row only. It also checks the order: panorama addresses follow
        // directly after the normal ones.
        if (row.normal == 2 && row.pano == 1) {
            EXPECT_EQ(parsed->normalip, (std::vector<std::string> { "127.0.0.1", "127.0.0.2" }));
            EXPECT_EQ(parsed->panoip, std::vector<std::string> { "127.0.0.3" });
        }
    }
    // An address of 0.0.0.0 names no server and is passed over.
    auto [bytes, received] = reply(64, 200, 2, 1);
    // Blanks the first normal address but leaves the counts at two and one. The blank still uses
    // up its slot, so the panorama list starts at the third address and not at the second.
    wire::putBE32(bytes.data(), bytes.size(), 8, 0);
    const auto parsed = DispaManager::parseReply(bytes.data(), bytes.size(), received);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->normalip, std::vector<std::string> { "127.0.0.2" });
    EXPECT_EQ(parsed->panoip, std::vector<std::string> { "127.0.0.3" });
}

TEST(DispaManager, FailuresGiveNothingButStillCountAsAFetch)
{
    // The failures differ in where they strike: before connecting, while waiting, while parsing,
    // and when no host can be reached. For the caller they all look the same.
    const struct {
        const char *name;
        std::vector<int32_t> ids;
        sim::Behaviour behaviour;
        bool serverUp;
    } rows[] = {
        { "empty list", {}, sim::Behaviour::normal(), true },
        { "silent server", { kCameraId }, sim::Behaviour::silence(), true },
        { "reply cut at 11 bytes", { kCameraId }, sim::Behaviour::cutAfter(11), true },
        { "garbage", { kCameraId }, sim::Behaviour::garbled(), true },
        { "server down, fallbacks too", { kCameraId }, sim::Behaviour::normal(), false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LoginWorld w;
        // With a clock that is set by hand the recorded time can be compared exactly, without a
        // tolerance.
        platform::Clock::Manual clock;
        w.dispatchServer.setBehaviour(row.behaviour);
        if (!row.serverUp)
            w.dispatchServer.stop();
        EXPECT_FALSE(DispaManager::sharedDispaManager().getIPfromDispa(row.ids, "tester"));
        // The time of the last fetch is recorded even when the fetch failed or had no devices to
        // ask for, so it tells when one was last tried, not when one last succeeded.
        ASSERT_TRUE(GlobleVar::getLastGetIpTime());
        EXPECT_EQ(*GlobleVar::getLastGetIpTime(), clock.value());
        // An empty list must return before any connection is made.
        if (row.ids.empty()) {
            EXPECT_EQ(w.dispatchConnections(), 0u);
        }
    }
}

// The asynchronous form reports on a worker thread: the counts, every address
// in reply order and the reply's word at offset 2; or what went wrong.
TEST(DispaManager, AsynchronousFormReportsToItsFunctions)
{
    // The defaults describe a failure, and both functions fill the same type, so one set of
    // comparisons below serves success and failure alike.
    struct Outcome {
        bool success = false;
        int32_t normal = 0, pano = 0;
        std::vector<std::string> addresses;
        uint32_t word2 = 0;
        std::string failure;
    };
    // A refusal carries the server's status in its message, while an unreachable server gives the
    // same "socket error" whatever the status column says.
    const struct {
        const char *name;
        uint16_t status;
        bool serverUp;
        std::optional<Outcome> expected;
    } rows[] = {
        { "lists", 200, true, Outcome{ true, 2, 1, { "127.0.0.2", "127.0.0.3", "127.0.0.4" }, 0xA1B2C3D4u, "" } },
        { "refused", 404, true, Outcome{ false, 0, 0, {}, 0, "receive data error 404" } },
        { "no server", 200, false, Outcome{ false, 0, 0, {}, 0, "socket error" } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LoginWorld w;
        sim::DispatchScript script;
        script.lists.normal = { "127.0.0.2", "127.0.0.3" };
        script.lists.pano = { "127.0.0.4" };
        script.status = row.status;
        script.word2 = 0xA1B2C3D4u;
        w.dispatch.setScript(script);
        if (!row.serverUp)
            w.dispatchServer.stop();
        // The functions run on a worker thread while this thread polls, so each access to the
        // result during the wait takes the lock.
        std::mutex mutex;
        std::optional<Outcome> got;
        DispaManager &m = DispaManager::sharedDispaManager();
        // An empty list reports nothing and connects nowhere.
        m.getIPfromDispa({}, "tester", [&](int32_t, int32_t, const std::vector<std::string> &, uint32_t) {
            ADD_FAILURE() << "success for an empty list";
        }, [&](const std::string &) { ADD_FAILURE() << "failure for an empty list"; });
        m.getIPfromDispa(
            { kCameraId }, "tester",
            [&](int32_t normal, int32_t pano, const std::vector<std::string> &addresses, uint32_t word2) {
                std::lock_guard<std::mutex> lock(mutex);
                got = Outcome{ true, normal, pano, addresses, word2, "" };
            },
            [&](const std::string &message) {
                std::lock_guard<std::mutex> lock(mutex);
                got = Outcome{ false, 0, 0, {}, 0, message };
            });
        // The call returns before the answer is there. Waiting here also keeps the row's locals,
        // which the functions capture by reference, in place while the worker reports.
        ASSERT_TRUE(wqtest::waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return got.has_value();
        }, std::chrono::seconds(30)));
        EXPECT_EQ(got->success, row.expected->success);
        EXPECT_EQ(got->normal, row.expected->normal);
        EXPECT_EQ(got->pano, row.expected->pano);
        EXPECT_EQ(got->addresses, row.expected->addresses);
        EXPECT_EQ(got->word2, row.expected->word2);
        EXPECT_EQ(got->failure, row.expected->failure);
        if (row.serverUp) {
            const auto requests = w.dispatch.requests();
            ASSERT_EQ(requests.size(), 1u) << "only the list with a device connected";
            // The block is shorter than in the synchronous form, 32 bytes instead of 36: six
            // letters and 26 zeros.
            EXPECT_EQ(requests[0].userBlock, "tester" + std::string(26, '\0')) << "a 32-byte user-name block";
            EXPECT_EQ(requests[0].deviceField, uint32_t(kCameraId));
        }
    }
}

TEST(DispaManager, UnresolvedHostUsesTheRegionsFallbackList)
{
    LoginWorld w;
    // Starts from the settings in force rather than from the defaults, so that only the host and
    // the two fallback lists change.
    SdkSettings s = SdkSettings::current();
    s.dispatchHost = "unknown.dispatch.test";
    s.chinaDispatchFallbacks = { "127.0.0.51", "127.0.0.1" };
    s.overseasDispatchFallbacks = { "127.0.0.61" };
    SdkSettings::set(s);
    // Zone 1 takes the Chinese list whatever the language, zone 0 goes by the language, and zone 5
    // takes the overseas list even in Chinese. Only the Chinese list leads to a server that
    // answers, so the result tells which list was used.
    const struct {
        int32_t zone;
        bool chinese;
        bool answered;
    } rows[] = { { 1, false, true }, { 0, true, true }, { 0, false, false }, { 5, true, false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.zone) + (row.chinese ? " cn" : " en"));
        GlobleVar::setZoneIndex(row.zone);
        setLanguage(row.chinese, "en-US");
        EXPECT_EQ(bool(DispaManager::sharedDispaManager().getDispaIP(kCameraId, "tester")), row.answered);
    }
}
