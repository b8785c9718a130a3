// Relay choice: the panorama-camera test, the zone host and fallback tables,
// host resolution rules, the order of the relay sources, and when the
// dispatch lists are fetched again.
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Clock.h"
#include "platform/Net.h"
#include "tests/WQSDK/connect/LoginWorld.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace logintest;

// The rows sit on the edges of the rule. Within the ids that begin with 26, those from 26200000 to
// 26799999 count, while 26199999 and 26800000 do not. Length matters as well: 2200001 has seven
// digits and 260000000 has nine, and both are refused although their first digits would fit.
TEST(RelayChoice, PanoramaCamerasAreToldByTheirId)
{
    const struct {
        int32_t id;
        bool pano;
    } rows[] = { { 22000001, true }, { 2200001, false }, { 23999999, true }, { 25000000, true },
        { 28000000, true }, { 26500000, true }, { 26199999, false }, { 26200000, true }, { 26799999, true },
        { 26800000, false }, { 26900000, false }, { 260000000, false }, { 24000000, false }, { -22000001, false },
        { 0, false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(FunctionTools::isPanoCamera(row.id), row.pano);
    }
}

// Only zone 0 looks at the interface language, and only there, in Chinese, does a panorama camera
// change the list: its own fallback goes first and pushes the others back, so CA, CB, CC becomes
// PA, CA, CB. Zone 12 is run in Chinese to show that a set zone overrides the language.
TEST(RelayChoice, FallbackListsByZoneAndDevice)
{
    LoginWorld w;
    const SdkSettings s = SdkSettings::current();
    const std::string CA = s.chinaFallbacks[0], CB = s.chinaFallbacks[1], CC = s.chinaFallbacks[2];
    // There are just two overseas addresses for three tries, so one of them comes twice in each
    // overseas row. The zones differ in which one leads and which one repeats.
    const std::string XA = s.overseasFallbacks[0], XB = s.overseasFallbacks[1], PA = s.panoFallback;
    const struct {
        int32_t zone;
        bool chinese;
        std::vector<std::string> byZone;
        std::vector<std::string> panoDevice; // by zone and a panorama device
    } rows[] = {
        { 0, true, { CA, CB, CC }, { PA, CA, CB } },
        { 0, false, { XA, XB, XA }, { XA, XB, XA } },
        { 1, false, { CA, CB, CC }, { CA, CB, CC } },
        { 2, false, { XB, XA, XA }, { XB, XA, XA } },
        { 12, true, { XB, XA, XA }, { XB, XA, XA } },
        { 3, false, { XA, XB, XA }, { XA, XB, XA } },
        { 10, false, { XA, XB, XA }, { XA, XB, XA } },
        { 4, false, { XA, XA, XB }, { XA, XA, XB } },
        { 9, false, { XA, XA, XB }, { XA, XA, XB } },
        { 11, false, { XB, XB, XA }, { XB, XB, XA } },
        { 13, false, { CA, CA, CA }, { CA, CA, CA } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.zone) + (row.chinese ? " cn" : " en"));
        GlobleVar::setZoneIndex(row.zone);
        setLanguage(row.chinese, "en-US");
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(FunctionTools::getMRServerIP(i), row.byZone[size_t(i)]) << i;
            EXPECT_EQ(FunctionTools::getMRServerIP(i, 22000001), row.panoDevice[size_t(i)]) << i;
            // An ordinary camera's id must give the same list as no id at all.
            EXPECT_EQ(FunctionTools::getMRServerIP(i, kCameraId), row.byZone[size_t(i)]) << i;
        }
    }
}

TEST(RelayChoice, ZoneHostLookup)
{
    LoginWorld w;
    SdkSettings s = SdkSettings::current();
    // Each set's hosts resolve to addresses of their own, so the set is seen.
    s.overseasRelayHosts = { "h1.zone.test", "h2.zone.test", "h3.zone.test" };
    s.chinaRelayHosts = { "c1.zone.test", "c2.zone.test", "c3.zone.test" };
    s.panoRelayHosts = { "p1.zone.test", "p2.zone.test", "p3.zone.test" };
    // The table begins with zone 2, so zone 8 is entry 6.
    s.zoneHosts[8 - 2] = "eu1.zone.test";
    SdkSettings::set(s);
    const std::set<std::string> overseas { "127.0.1.1", "127.0.1.2", "127.0.1.3" };
    const std::set<std::string> china { "127.0.2.1", "127.0.2.2", "127.0.2.3" };
    for (int i = 0; i < 3; ++i) {
        platform::net::setHostEntry(s.overseasRelayHosts[size_t(i)], "127.0.1." + std::to_string(i + 1));
        platform::net::setHostEntry(s.chinaRelayHosts[size_t(i)], "127.0.2." + std::to_string(i + 1));
        platform::net::setHostEntry(s.panoRelayHosts[size_t(i)], "127.0.0.1"); // a panorama host may say so
    }
    platform::net::setHostEntry("eu1.zone.test", "127.0.0.1"); // refused: falls back to XA

    const struct {
        const char *name;
        int32_t zone;
        bool chinese;
        int32_t device;
        std::set<std::string> allowed;
    } rows[] = {
        { "English, ordinary camera", 0, false, kCameraId, overseas },
        { "English, panorama camera", 0, false, 22000001, overseas },
        { "Chinese, ordinary camera", 0, true, kCameraId, china },
        { "Chinese, panorama camera", 0, true, 22000001, { "127.0.0.1" } },
        { "China zone", 1, false, kCameraId, china },
        { "zone host resolving to 127.0.0.1", 8, false, kCameraId, { s.overseasFallbacks[0] } },
        { "unresolvable zone host", 5, false, kCameraId, { s.overseasFallbacks[1] } },
        { "zone 13", 13, false, kCameraId, { "192.168.0.1" } },
    };
    // Any address of the right set passes, since the draw within a set is free. The rows for zones
    // 8, 5 and 13 allow a single address, because there the answer comes from a fallback or is
    // fixed.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        GlobleVar::setZoneIndex(row.zone);
        setLanguage(row.chinese, "en-US");
        for (int i = 0; i < 6; ++i) // the host of a set is drawn at random
            EXPECT_EQ(row.allowed.count(FunctionTools::getMRServerDomainWithDeviceID(row.device)), 1u);
    }
    // The host table belongs to the whole process, so the names this test added are undone here
    // and not left for later tests.
    for (int i = 0; i < 3; ++i) {
        platform::net::setHostEntry(s.overseasRelayHosts[size_t(i)], "");
        platform::net::setHostEntry(s.chinaRelayHosts[size_t(i)], "");
        platform::net::setHostEntry(s.panoRelayHosts[size_t(i)], "");
    }
    platform::net::setHostEntry("eu1.zone.test", "");
}

TEST(RelayChoice, SourcesAreTriedInOrderAndTheAnsweringRelayIsKept)
{
    LoginWorld w;
    // The dispatch server is down and the zone host does not resolve: the
    // fallback list is next (XA refuses, XB answers).
    w.dispatchServer.stop();
    // The only overseas host left is a name that has no entry, which rules out the zone host as a
    // source.
    SdkSettings s = SdkSettings::current();
    s.overseasRelayHosts = { "nowhere.relay.test" };
    SdkSettings::set(s);
    sim::TcpServer fallbackRelay(w.relay.loginHandler(), "fallback");
    // The second relay takes the same port number as the first, because the settings hold one
    // relay port for all relay addresses. That works since the two listen on different addresses.
    ASSERT_TRUE(fallbackRelay.start(s.overseasFallbacks[1], w.relayServer.port()));

    {
        platform::net::Socket sock = FunctionTools::connectToMRServerWithdeviceID(kCameraId);
        EXPECT_TRUE(sock);
    }
    EXPECT_EQ(GlobleVar::getUsingMRServer().value_or(""), s.overseasFallbacks[1]);
    // A successful connect also notes the zone the relay was found in, so the zone does not count
    // as changed afterwards.
    EXPECT_FALSE(GlobleVar::isUsingZoneChange());

    // Next time the saved relay answers first (the lists are still empty, so
    // the dispatch server is asked again and fails again).
    {
        platform::net::Socket sock = FunctionTools::connectToMRServerWithdeviceID(kCameraId);
        EXPECT_TRUE(sock);
    }
    // The peer accepts on its own thread and may count a connection a little after the client has
    // its socket, hence the wait. A total of 2 means one connection for each of the two calls.
    ASSERT_TRUE(wqtest::waitUntil([&] { return fallbackRelay.received().count() == 2; }));

    // Nothing answers at all: an invalid socket.
    fallbackRelay.stop();
    EXPECT_FALSE(FunctionTools::connectToMRServerWithdeviceID(kCameraId));
}

// The manual clock starts at the first fetch. After 299 s the lists are still good, and 2 s more
// make 301 s and cause the second fetch, which starts the count anew. The change to zone 3 then
// forces a third fetch although no time has passed, and the step after it shows that the new zone
// has been noted.
TEST(RelayChoice, DispatchListsAreFetchedAgainWhenStaleOrTheZoneChanged)
{
    LoginWorld w;
    platform::Clock::Manual clock;
    const struct {
        const char *name;
        double advance; // seconds
        int32_t zone; // set before the connect; -1 leaves it
        size_t fetches; // dispatch requests in total afterwards
    } steps[] = {
        { "first connect: no relay found yet", 0, -1, 1 },
        { "299 s later", 299, -1, 1 },
        { "301 s after the fetch", 2, -1, 2 },
        { "at once again", 0, -1, 2 },
        { "zone changed", 0, 3, 3 },
        { "same zone", 0, -1, 3 },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        clock.advance(step.advance);
        if (step.zone >= 0)
            GlobleVar::setZoneIndex(step.zone);
        platform::net::Socket sock = FunctionTools::connectToMRServerWithdeviceID(kCameraId);
        EXPECT_TRUE(sock);
        EXPECT_EQ(w.dispatchConnections(), step.fetches);
        EXPECT_EQ(GlobleVar::getUsingMRServer().value_or(""), kRelayAddress);
    }
}

TEST(RelayChoice, ReplyWithNormalListOnlyKeepsAskingForPanoramaCameras)
{
    LoginWorld w;
    sim::DispatchScript script;
    script.lists.normal = { kRelayAddress };
    w.dispatch.setScript(script);
    // The panorama list is present but empty at the start, which is a different state from having
    // no list.
    GlobleVar::setPanoIPs({});
    const int32_t pano = 22000001;
    GlobleVar::setshowingDeviceList({ pano });

    // An empty panorama list is never good enough for a panorama camera, so each connect asks
    // again and the total equals the round. With both lists filled, a second connect at the same
    // time asks nothing, as the test above shows.
    for (size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        platform::net::Socket sock = FunctionTools::connectToMRServerWithdeviceID(pano);
        EXPECT_TRUE(sock); // through the zone host
        EXPECT_EQ(w.dispatchConnections(), round);
        EXPECT_TRUE(GlobleVar::getPanoIPs().value_or(std::vector<std::string> { "x" }).empty());
        EXPECT_EQ(GlobleVar::getNormalIPs().value_or(std::vector<std::string> {}), std::vector<std::string> { kRelayAddress });
    }
}

TEST(RelayChoice, SmallHelpers)
{
    EXPECT_TRUE(FunctionTools::isWithDot(std::string("a.b")));
    EXPECT_FALSE(FunctionTools::isWithDot(std::string("ab")));
    EXPECT_FALSE(FunctionTools::isWithDot(std::nullopt));
    // Letter case makes no difference, as h264 and H264 both give 28. A name that is not matched
    // gives 0, just like an empty or absent one.
    const struct {
        const char *name;
        int32_t id;
    } codecs[] = { { "h264", 28 }, { "H264", 28 }, { "AAC", 0 }, { "mjpeg", 8 }, { "H265", 174 }, { "adpcm", 69633 },
        { "", 0 } };
    for (const auto &c : codecs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FunctionTools::findCodecIDByCodecName(std::string(c.name)), c.id);
    }
    EXPECT_EQ(FunctionTools::findCodecIDByCodecName(std::nullopt), 0);
    EXPECT_FALSE(FunctionTools::getIpAddressForHost(std::nullopt));
    // A numeric address comes back as it is, without needing a host entry.
    EXPECT_EQ(FunctionTools::getIpAddressForHost(std::string("127.0.0.7")), "127.0.0.7");
    // Text that is no address and port 0 both give an invalid socket.
    EXPECT_FALSE(FunctionTools::connectToServer(std::string("not.an.address"), 80));
    EXPECT_FALSE(FunctionTools::connectToServer(std::string("127.0.0.1"), 0));
}
