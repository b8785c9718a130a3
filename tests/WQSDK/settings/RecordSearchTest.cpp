// The recording search against the simulated memory card, directly and
// through the relay: batches, keep-alives, the end signals, breaks, silence
// and supersession.
#include "WQSDK/settings/RecordFileHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/RecordFileTimings.h"
#include "tests/WQSDK/settings/RecordSearchWorld.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using recordtest::Receiver;
using recordtest::RecordSearchWorld;
using recordtest::Worker;

namespace {

// Chooses the road through the device entry: the relay-only entry has a camera address where
// nothing listens, so the login has to end at the relay. The check of isMRMode makes sure that a
// pass labelled relay really searches by relay.
std::shared_ptr<LoginHandle> login(RecordSearchWorld &w, bool relay)
{
    auto h = RecordFileHelper::getRecordOPHandle(relay ? w.relayOnlyDevice() : w.device());
    EXPECT_TRUE(h && h->nResult == ResultCode::LoginSuccess);
    EXPECT_EQ(h->isMRMode, relay);
    return h;
}

// The whole day of channel 0, type 1.
int32_t searchDay(const std::shared_ptr<LoginHandle> &h, const std::shared_ptr<Receiver> &r)
{
    // Blocks its thread until the search is over, while the batches are delivered on the main
    // thread. Tests that want them during the search run this in a Worker.
    return RecordFileHelper::getRecordFiles(h, r, 0, 1, 2026, 12, 16, 0, 0, 0, 23, 59, 59);
}

} // namespace

TEST(RecordSearch, EightyRecordsArriveAs39And39And2OnTheMainThread)
{
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        RecordSearchWorld w;
        sim::MemoryCardScript s;
        // Three waiting answers come before the records on the relay road. They must not be taken
        // for batches or change the totals below.
        s.relayWaits = 3;
        w.card->setScript(s);
        const auto h = login(w, relay);
        auto receiver = std::make_shared<Receiver>();
        // The search gets its own thread so that the main thread stays free to run the deliveries
        // while it waits for the result.
        Worker search([&] { return searchDay(h, receiver); });
        EXPECT_EQ(search.result(), ResultCode::LoginSuccess);
        ASSERT_TRUE(wqtest::waitUntil([&] { return receiver->count() == 3; }));
        const auto d = receiver->deliveries();
        // The total is a running sum and the size is the batch's own: 39, then 39 + 39 = 78, then
        // 78 + 2 = 80.
        const int32_t totals[] = { 39, 78, 80 }, sizes[] = { 39, 39, 2 };
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(d[i].total, totals[i]);
            EXPECT_EQ(d[i].size, sizes[i]);
            EXPECT_EQ(d[i].list.size(), size_t(sizes[i]));
            EXPECT_TRUE(d[i].onMain);
        }
        // Records in arrival order, as the card holds them.
        const auto recs = sim::MemoryCard::fromSampleClips(wqtest::sourceDir() + "/resources/media", 80);
        // Batch 2 starts after 78 records, so its second entry is record 79, the last one. The
        // first entry of batch 1 is record 39. A record lost or repeated where two batches meet
        // would shift both.
        EXPECT_EQ(d[2].list[1]->nFileID, recs[79].fileId);
        EXPECT_EQ(d[1].list[0]->strFileName, recs[39].name);
        EXPECT_EQ(d[1].list[0]->nFileSize, recs[39].size);
        EXPECT_EQ(d[1].list[0]->nStartHour, recs[39].hour);
        EXPECT_EQ(d[1].list[0]->nStartMin, recs[39].minute);
        EXPECT_EQ(d[1].list[0]->nFileTimeLen, recs[39].length);

        // What the device read: the login's handle, channel, type and times.
        ASSERT_EQ(w.card->seen().size(), 1u);
        const sim::SearchSeen seen = w.card->seen()[0];
        // The request code differs by road, while the handle, channel, type and times must reach
        // the card unchanged on both.
        EXPECT_EQ(seen.code, relay ? 1015 : 150);
        EXPECT_EQ(seen.handle, h->lHandle);
        EXPECT_EQ(seen.channel, 0);
        EXPECT_EQ(seen.type, 1);
        const uint16_t start[6] = { 2026, 12, 16, 0, 0, 0 }, end[6] = { 2026, 12, 16, 23, 59, 59 };
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(seen.start[i], start[i]);
            EXPECT_EQ(seen.end[i], end[i]);
        }
    }
}

TEST(RecordSearch, EndSignalsWithoutRecords)
{
    struct Case {
        const char *what;
        int recordings;
        // Sends -1 as the total although the card holds 80 recordings, so it is the signal that
        // ends the search and not an empty card.
        bool unknownTotal;
    };
    const Case cases[] = {
        { "total -1 at once", 80, true },
        { "total 0, first 0, count 0", 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordSearchWorld w(c.recordings);
        sim::MemoryCardScript s;
        s.unknownTotal = c.unknownTotal;
        w.card->setScript(s);
        const auto h = login(w, false);
        auto receiver = std::make_shared<Receiver>();
        Worker search([&] { return searchDay(h, receiver); });
        EXPECT_EQ(search.result(), ResultCode::LoginSuccess);
        // A day without recordings is a success with no delivery at all, not even an empty list.
        // Worker::result has already let the main loop run on, so a late delivery would be counted
        // here.
        EXPECT_EQ(receiver->count(), 0u);
    }
}

TEST(RecordSearch, BreakOffGives258AfterABatchAndMinus257Before)
{
    struct Case {
        const char *what;
        // -1 means that the card never closes by itself, which leaves silence as the sole reason
        // for the second case to end.
        int closeAfter;
        bool silent;
        size_t deliveries;
        int32_t result;
    };
    const Case cases[] = {
        { "close after one batch", 1, false, 1, ResultCode::SearchBrokeOff },
        { "silent device ends after the empty-wait limit", -1, true, 0, ResultCode::ConnectFailed },
    };
    for (const bool relay : { false, true }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (relay ? " (relay)" : " (direct)"));
            RecordSearchWorld w;
            sim::MemoryCardScript s;
            s.closeAfterBatches = c.closeAfter;
            s.silent = c.silent;
            w.card->setScript(s);
            const auto h = login(w, relay);
            auto receiver = std::make_shared<Receiver>();
            Worker search([&] { return searchDay(h, receiver); });
            EXPECT_EQ(search.result(), c.result);
            // Waiting for at least the expected number and then comparing exactly catches a
            // delivery too many as well as one too few.
            EXPECT_TRUE(wqtest::waitUntil([&] { return receiver->count() >= c.deliveries; }));
            EXPECT_EQ(receiver->count(), c.deliveries);
        }
    }
}

TEST(RecordSearch, KeepAlivesHoldTheSearchPastTheSilenceLimit)
{
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        RecordSearchWorld w;
        sim::MemoryCardScript s;
        // 30 keep-alives 40 ms apart before each batch: longer than ten
        // empty waits (1 s), yet no wait between them is empty.
        s.keepAlives = 30;
        // Well under the header wait of 100 ms, or 120 ms by relay, so each wait is answered in
        // time, while 30 gaps add up to 1.2 s.
        s.keepAliveGap = std::chrono::milliseconds(40);
        s.relayWaits = 30;
        w.card->setScript(s);
        const auto h = login(w, relay);
        auto receiver = std::make_shared<Receiver>();
        Worker search([&] { return searchDay(h, receiver); });
        // Three batches with 30 gaps of 40 ms before each take at least 3.6 s, hence the longer
        // limit.
        EXPECT_EQ(search.result(std::chrono::seconds(20)), ResultCode::LoginSuccess);
        ASSERT_TRUE(wqtest::waitUntil([&] { return receiver->count() == 3; }));
        EXPECT_EQ(receiver->deliveries().back().total, 80);
    }
}

TEST(RecordSearch, NewerOperationSupersedesARunningSearch)
{
    struct Case {
        const char *what;
        bool failedHandle; // the newer search's handle is a failed login's
    };
    const Case cases[] = { { "newer search", false }, { "newer search with a failed handle", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordSearchWorld w;
        // Keep-alives every 40 ms: the first search would wait for ever.
        sim::MemoryCardScript s;
        s.keepAlives = 1000000;
        s.keepAliveGap = std::chrono::milliseconds(40);
        w.card->setScript(s);
        const auto h = login(w, false);
        auto first = std::make_shared<Receiver>();
        Worker older([&] { return searchDay(h, first); });
        // The older search must have reached the card before the newer one begins. Otherwise it
        // might start second and would then be the current one.
        ASSERT_TRUE(wqtest::waitUntil([&] { return w.card->seen().size() == 1; }));

        // Back to the default script, or the newer search would be held by keep-alives as well.
        w.card->setScript({});
        auto second = std::make_shared<Receiver>();
        auto failed = std::make_shared<LoginHandle>();
        failed->nResult = ResultCode::ConnectFailed;
        const int32_t newer = searchDay(c.failedHandle ? failed : h, second);
        // A failed handle is refused without a search, yet the call still counts as the newer
        // operation and ends the older search. A caller can't probe with a bad handle and leave a
        // running search undisturbed.
        EXPECT_EQ(newer, c.failedHandle ? ResultCode::BadArgument : ResultCode::LoginSuccess);
        EXPECT_EQ(older.result(), ResultCode::ConnectFailed);
        EXPECT_EQ(first->count(), 0u);
        if (!c.failedHandle) {
            EXPECT_TRUE(wqtest::waitUntil([&] { return second->count() == 3; }));
        }
    }
}

TEST(RecordSearch, NoHandleOrFailedHandleSendsNothing)
{
    RecordSearchWorld w;
    auto receiver = std::make_shared<Receiver>();
    EXPECT_EQ(searchDay(nullptr, receiver), ResultCode::BadArgument);
    auto failed = std::make_shared<LoginHandle>();
    failed->nResult = ResultCode::RefusedBadUser;
    EXPECT_EQ(searchDay(failed, receiver), ResultCode::BadArgument);
    // No login is made in this test, so the camera must have received nothing whatever: the
    // handle's result is checked before connecting.
    EXPECT_EQ(w.cameraServer.received().count(), 0u);
}

TEST(RecordSearch, DeviceThatRefusesTheHandleGivesMinus257)
{
    RecordSearchWorld w;
    auto h = login(w, false);
    h->lHandle = 99; // never handed out: the card closes
    auto receiver = std::make_shared<Receiver>();
    Worker search([&] { return searchDay(h, receiver); });
    // The card closes before any batch, so this is a failed connection and not a search that broke
    // off.
    EXPECT_EQ(search.result(), ResultCode::ConnectFailed);
    EXPECT_EQ(w.card->seen().back().problem, "unknown handle 99");
}

TEST(RecordSearch, BatchCutShortIsDeliveredUnlessSuperseded)
{
    struct Case {
        const char *what;
        bool supersede;
    };
    const Case cases[] = { { "device falls silent mid-batch", false }, { "newer search mid-batch", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordSearchWorld w;
        sim::MemoryCardScript s;
        // The card stops after 5 records of a batch that would hold 39, so the search is left
        // waiting in the middle of it.
        s.stallInFirstBatch = 5;
        w.card->setScript(s);
        const auto h = login(w, false);
        auto first = std::make_shared<Receiver>();
        Worker older([&] { return searchDay(h, first); });
        if (c.supersede) {
            ASSERT_TRUE(wqtest::waitUntil([&] { return w.card->seen().size() == 1; }));
            // A few record waits (of ten allowed) pass inside the batch.
            wqtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
            // Ten record waits of 100 ms are allowed, about 1 s, so after 300 ms the search must
            // still be inside the batch. Had it ended already, there would be nothing to
            // supersede.
            ASSERT_FALSE(older.done());
            auto failed = std::make_shared<LoginHandle>();
            failed->nResult = ResultCode::ConnectFailed;
            EXPECT_EQ(searchDay(failed, std::make_shared<Receiver>()), ResultCode::BadArgument);
            EXPECT_EQ(older.result(), ResultCode::ConnectFailed);
            // The records read so far are dropped, because the screen now belongs to a newer
            // operation.
            EXPECT_EQ(first->count(), 0u);
        } else {
            // Silence ends the batch, but the 5 records that did arrive are handed over. That is
            // why the result is SearchBrokeOff and not ConnectFailed.
            EXPECT_EQ(older.result(), ResultCode::SearchBrokeOff);
            ASSERT_TRUE(wqtest::waitUntil([&] { return first->count() == 1; }));
            EXPECT_EQ(first->deliveries()[0].total, 5);
            EXPECT_EQ(first->deliveries()[0].size, 5);
        }
    }
}

TEST(RecordSearch, WaitingAnswersKeepTheSearchAliveUntilANewerOne)
{
    // Silence ends a search after ten header waits (about 1 s here); a
    // device that keeps answering "still searching" (260, or the relay's
    // 2000) holds it for as long as the search is current.
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay 2000" : "direct 260");
        RecordSearchWorld w;
        sim::MemoryCardScript s;
        (relay ? s.relayWaits : s.keepAlives) = 1000000;
        s.keepAliveGap = std::chrono::milliseconds(10);
        w.card->setScript(s);
        const auto h = login(w, relay);
        auto receiver = std::make_shared<Receiver>();
        Worker search([&] { return searchDay(h, receiver); });
        // 300 answers at gaps of 10 ms take about 3 s, three times the silence limit. Watching
        // done() too stops the wait at once if the search gives up early.
        ASSERT_TRUE(wqtest::waitUntil(
            [&] { return w.card->waitHeadersSent() >= 300 || search.done(); }, std::chrono::seconds(30)));
        EXPECT_FALSE(search.done()) << "ended after " << w.card->waitHeadersSent() << " waiting answers";
        // The handle is not used: the call is made for its effect on the operation counter, which
        // ends the search.
        RecordFileHelper::getRecordOPHandle(w.device()); // a newer recording operation
        EXPECT_EQ(search.result(), ResultCode::ConnectFailed);
        EXPECT_EQ(receiver->count(), 0u);
    }
}

TEST(RecordSearch, BatchesOfASupersededSearchNeverReachItsScreen)
{
    RecordSearchWorld w;
    const auto h = login(w, false);
    // The older search runs to its end while the main thread is busy: its
    // batches wait on the main queue when the newer search begins.
    auto older = std::make_shared<Receiver>();
    int32_t olderResult = 0;
    // A plain thread with join, not a Worker: Worker::result runs the main loop while it waits,
    // and that would deliver the older batches before the newer search has begun.
    std::thread worker([&] { olderResult = searchDay(h, older); });
    worker.join();
    // The older search itself succeeded, so its batches can be held back only at the moment of
    // delivery.
    EXPECT_EQ(olderResult, ResultCode::LoginSuccess);
    auto newer = std::make_shared<Receiver>();
    EXPECT_EQ(searchDay(h, newer), ResultCode::LoginSuccess);
    ASSERT_TRUE(wqtest::waitUntil([&] { return newer->count() == 3; }));
    // The older batches were queued first, so they have had their turn by the time the newer three
    // have arrived. A count of zero means they were dropped, not that they are still waiting.
    EXPECT_EQ(older->count(), 0u) << "the older search's records were mixed into the newer one's";
}
