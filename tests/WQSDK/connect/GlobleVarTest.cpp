// SDK globals: relay-list age, zone index and its snapshot, the shown device
// list, ports from the settings, route memory, and operation counters.
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Exercises state that belongs to the whole process, so what one test writes would be visible to
// the next. The fixture therefore clears the globals, the route memory and the stored zone index
// both before and after each of its tests, and puts the settings back afterwards. Age limits are
// checked on a manual clock, and the shared values also under several threads at once. The
// operation counter tests at the end do without the fixture: they use a counter of their own, or
// compare only with an id they have just drawn.
class GlobleVarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobleVar::reset();
        AppVars::reset();
        // The zone index is also kept in the user defaults, where a leftover value would be picked
        // up by the next getZoneIndex; the zone test expects to start from 0.
        platform::UserDefaults::standard().remove("zone_index");
    }
    void TearDown() override
    {
        GlobleVar::reset();
        AppVars::reset();
        // SetUp does not reset the settings, so this keeps the replaced ports of one test from
        // breaking the 8800 and 8900 defaults another expects.
        SdkSettings::reset();
        platform::UserDefaults::standard().remove("zone_index");
    }
};

} // namespace

TEST_F(GlobleVarTest, RelayListsGoStaleAfterThreeHundredSeconds)
{
    platform::Clock::Manual clock;
    EXPECT_FALSE(GlobleVar::getLastGetIpTime());
    EXPECT_FALSE(GlobleVar::isOverTime()); // no fetch yet

    GlobleVar::setLastGetIpTime();
    ASSERT_TRUE(GlobleVar::getLastGetIpTime());
    EXPECT_DOUBLE_EQ(*GlobleVar::getLastGetIpTime(), clock.value());
    const struct {
        double after;
        // The limit itself still counts as fresh: 300 s is not stale, 301 s is.
        bool stale;
    } rows[] = { { 0, false }, { 299, false }, { 300, false }, { 301, true }, { 5000, true } };
    // Held once so that each row is an offset from the fetch and not from the row before it.
    const double fetched = clock.value();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.after);
        clock.set(fetched + row.after);
        EXPECT_EQ(GlobleVar::isOverTime(), row.stale);
    }
}

TEST_F(GlobleVarTest, ZoneCountsAsChangedUntilARelayWasFound)
{
    EXPECT_EQ(GlobleVar::getZoneIndex(), 0);
    EXPECT_TRUE(GlobleVar::isUsingZoneChange()); // snapshot starts at -1

    GlobleVar::saveUsingZoneIndex();
    EXPECT_FALSE(GlobleVar::isUsingZoneChange());
    GlobleVar::setZoneIndex(4);
    EXPECT_TRUE(GlobleVar::isUsingZoneChange());
    // The comparison is by value, not by a "was set" mark: going 0, 4, 0 against a snapshot of 0
    // ends as unchanged.
    GlobleVar::setZoneIndex(0);
    EXPECT_FALSE(GlobleVar::isUsingZoneChange());
}

TEST_F(GlobleVarTest, ZoneIndexLivesInTheUserDefaults)
{
    GlobleVar::setZoneIndex(8);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("zone_index"), 8);
    EXPECT_EQ(GlobleVar::getZoneIndex(), 8);

    // Another writer of the key (the zone screen, a later run) is seen on the
    // next read, and the read becomes the current zone.
    GlobleVar::saveUsingZoneIndex();
    platform::UserDefaults::standard().setInteger("zone_index", 2);
    // Must come before the getZoneIndex below: the current zone and the snapshot are both still 8
    // here, and that read turns the current zone into 2.
    EXPECT_FALSE(GlobleVar::isUsingZoneChange()); // not read yet
    EXPECT_EQ(GlobleVar::getZoneIndex(), 2);
    EXPECT_TRUE(GlobleVar::isUsingZoneChange());
}

TEST_F(GlobleVarTest, ShowingDeviceListIsCopiedAndEmptyReadsAsNone)
{
    EXPECT_FALSE(GlobleVar::getShowingDeviceList());
    // Setting an empty list reads back just like never setting one, so a caller cannot tell the
    // two apart.
    GlobleVar::setshowingDeviceList({});
    EXPECT_FALSE(GlobleVar::getShowingDeviceList());

    GlobleVar::setshowingDeviceList({ 11, 22, 33 });
    auto list = GlobleVar::getShowingDeviceList();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<int32_t> { 11, 22, 33 }));
    GlobleVar::setshowingDeviceList({ 44 });
    EXPECT_EQ(*list, (std::vector<int32_t> { 11, 22, 33 })); // the copy is the caller's
    EXPECT_EQ(*GlobleVar::getShowingDeviceList(), (std::vector<int32_t> { 44 }));
}

TEST_F(GlobleVarTest, RelaysAndPortsComeFromTheSettingsUntilReplaced)
{
    EXPECT_EQ(GlobleVar::getUsingMRPort(), 8800u);
    EXPECT_EQ(GlobleVar::getUsingPanoMRPort(), 8800u);
    EXPECT_EQ(GlobleVar::getUsingOnlineMRPort(), 8900u);

    SdkSettings s;
    s.relayPort = 40001;
    s.panoRelayPort = 40002;
    s.onlineCheckPort = 40003;
    SdkSettings::set(s);
    EXPECT_EQ(GlobleVar::getUsingMRPort(), 40001u);
    EXPECT_EQ(GlobleVar::getUsingPanoMRPort(), 40002u);
    EXPECT_EQ(GlobleVar::getUsingOnlineMRPort(), 40003u);
    // A port set explicitly wins over the one in the settings, 41000 over 40001.
    GlobleVar::setUsingMRPort(41000);
    EXPECT_EQ(GlobleVar::getUsingMRPort(), 41000u);

    EXPECT_FALSE(GlobleVar::getUsingMRServer());
    GlobleVar::setUsingMRServer("127.0.0.2");
    GlobleVar::setUsingPanoMRServer("127.0.0.3");
    EXPECT_EQ(GlobleVar::getUsingMRServer(), std::optional<std::string>("127.0.0.2"));
    EXPECT_EQ(GlobleVar::getUsingPanoMRServer(), std::optional<std::string>("127.0.0.3"));

    EXPECT_FALSE(GlobleVar::getNormalIPs());
    GlobleVar::setNormalIPs({ "127.0.0.4", "127.0.0.5" });
    EXPECT_EQ(GlobleVar::getNormalIPs()->size(), 2u);
    // Still none after the normal list was filled: the two lists are separate.
    EXPECT_FALSE(GlobleVar::getPanoIPs());
}

TEST_F(GlobleVarTest, SharedValuesSurviveConcurrentWritersAndReaders)
{
    // Writers replace whole values while readers read them: a reader sees one
    // of the written values, never a torn or freed one (ASan watches).
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, &stop] {
            for (int i = 0; i < 2000 && !stop; ++i) {
                // The length tells which letter belongs to it: writer 0 stores 20 times 'a',
                // writer 2 stores 22 times 'c'. A mix of two writes would break that pairing.
                GlobleVar::setDispaIPusername(std::string(20 + t, char('a' + t)));
                GlobleVar::setNormalIPs({ "127.0.0." + std::to_string(t + 1) });
                GlobleVar::setshowingDeviceList({ t, i });
            }
        });
    }
    int reads = 0;
    threads.emplace_back([&] {
        // Counts passes, not values found, so the loop ends even if no writer has stored anything
        // yet.
        while (reads < 2000) {
            if (auto name = GlobleVar::getDispaIPusername()) {
                const size_t n = name->size();
                EXPECT_TRUE(n >= 20 && n <= 22);
                // For example, a length of 21 must be all 'b'.
                EXPECT_EQ(*name, std::string(n, char('a' + (n - 20))));
            }
            if (auto ips = GlobleVar::getNormalIPs()) {
                EXPECT_EQ(ips->size(), 1u);
            }
            ++reads;
        }
    });
    for (auto &th : threads)
        th.join();
}

TEST_F(GlobleVarTest, RouteMemoryHoldsOneDeviceForSixtySeconds)
{
    platform::Clock::Manual clock;
    EXPECT_EQ(AppVars::getConnectMRMode(12345678), 0);

    AppVars::setConnectMRMode(12345678, Route::Relay);
    EXPECT_EQ(AppVars::getConnectMRMode(12345678), 2);
    EXPECT_EQ(AppVars::getConnectMRMode(87654321), 0);
    clock.advance(60.0);
    // The entry still holds at exactly 60 s and is gone at 60.5 s, where it reads as 0 like a
    // device never stored.
    EXPECT_EQ(AppVars::getConnectMRMode(12345678), 2);
    clock.advance(0.5);
    EXPECT_EQ(AppVars::getConnectMRMode(12345678), 0);

    AppVars::setConnectMRMode(12345678, Route::Direct);
    AppVars::setConnectMRMode(87654321, Route::Relay); // replaces the entry whole
    EXPECT_EQ(AppVars::getConnectMRMode(12345678), 0);
    EXPECT_EQ(AppVars::getConnectMRMode(87654321), 2);
}

TEST(OperationCounter, NewerOperationOrCancelEndsTheOlderOne)
{
    OperationCounter counter;
    const uint32_t first = counter.begin();
    EXPECT_TRUE(counter.isCurrent(first));
    const uint32_t second = counter.begin();
    EXPECT_FALSE(counter.isCurrent(first));
    EXPECT_TRUE(counter.isCurrent(second));
    counter.cancel();
    EXPECT_FALSE(counter.isCurrent(second));
    // An id must not come back after a cancel, or a wait still holding the old one would take
    // itself for current again.
    EXPECT_NE(counter.begin(), second);
}

TEST(OperationCounter, AWaitOnAnotherThreadSeesTheCancel)
{
    OperationCounter &counter = OperationIds::alarmConfig;
    const uint32_t op = counter.begin();
    std::atomic<bool> ended { false };
    std::thread waiter([&] {
        // A wait loop as the services run it: go on while the id is current.
        while (counter.isCurrent(op))
            std::this_thread::yield();
        ended = true;
    });
    // Holds however late the waiter gets to run, since nothing has ended the id yet.
    EXPECT_FALSE(ended.load());
    counter.cancel();
    EXPECT_TRUE(wqtest::waitUntil([&] { return ended.load(); }));
    waiter.join();
}

TEST(OperationCounter, ConcurrentEntriesGetDistinctIds)
{
    OperationCounter counter;
    // Sized before the threads start, so the references they hold stay valid; each thread fills
    // its own vector and only the counter is shared.
    std::vector<std::vector<uint32_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto &mine : ids)
        threads.emplace_back([&counter, &mine] {
            for (int i = 0; i < 1000; ++i)
                mine.push_back(counter.begin());
        });
    for (auto &t : threads)
        t.join();
    std::vector<uint32_t> all;
    for (const auto &mine : ids)
        all.insert(all.end(), mine.begin(), mine.end());
    // Sorting puts equal ids side by side, so one look at neighbours finds any duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // Four threads with 1000 entries each; a lost increment would leave the value below 4000.
    EXPECT_EQ(counter.value(), 4000u);
}
