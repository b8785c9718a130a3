// The cloud recording list (150) against the simulated cloud file server,
// and against a hand-scripted one for the headers a real server should not
// send: the request's bytes, the span, the fisheye header, keep-alives,
// batches and every way the list fails.
#include "CloudExchangeWorld.h"

#include "app/cloud/CloudExchanges.h"
#include "app/settings/ClientSettings.h"
#include "platform/ByteOrder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace cloudtest;
using sim::Bytes;

namespace {

// The result starts at -1, a value no test here expects, so a handler that was not called cannot
// pass for an answer of 0, 1 or 2.
struct ListOutcome {
    int32_t result = -1;
    RecFileList files;
    std::shared_ptr<LoginHandle> handle;
    int calls = 0;
};

// The day is fixed to the one addDay() fills, so tests vary the time alone.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2017, 3, 5), QTime(hour, minute, second), Qt::LocalTime);
}

// Derives the other fields from the ID so that a mixed-up record shows: ID 3 gives size 1003, name
// rec3.mp4, length 63 and a start at second 7.
sim::CloudFile file(int32_t id, int h, int m, const std::string &name = {})
{
    return sim::CloudFile { id, 1000 + id, name.empty() ? "rec" + std::to_string(id) + ".mp4" : name, uint8_t(h),
        uint8_t(m), 7, uint16_t(60 + id) };
}

// The framework builds a new fixture for each test, so files, scripts and shortened waits set by
// one test do not reach the next.
class CloudFileListTest : public ::testing::Test {
protected:
    // The default span is 10:00 to 11:30. The odd day and time values are there to show which
    // parts of the three dates the request takes.
    CloudFileListInfo info(int fromHour = 10, int fromMinute = 0, int toHour = 11, int toMinute = 30) const
    {
        CloudFileListInfo i;
        i.record_type = 0x102; // only its low byte is sent
        i.user = world.user();
        i.device = world.device();
        i.date = at(23, 59, 59); // its time of day is not used
        i.start_time = QDateTime(QDate(2000, 1, 1), QTime(fromHour, fromMinute), Qt::LocalTime); // nor its day
        i.end_time = at(toHour, toMinute);
        return i;
    }

    // Waits for nothing: the handler writes to a local by reference, so it has to be called before
    // the operation returns, and exactly once.
    ListOutcome list(const CloudFileListInfo &i)
    {
        ListOutcome out;
        CLDNetworkOperation::shareOperation().cloudFileListWithInfoDict(
            i, [&out](int32_t result, const RecFileList &files, const std::shared_ptr<LoginHandle> &handle) {
                out.result = result;
                out.files = files;
                out.handle = handle;
                ++out.calls;
            });
        EXPECT_EQ(out.calls, 1);
        return out;
    }

    // Gives IDs from 1 and one file a minute from 10:00, so 45 files end at 10:44 and lie inside a
    // span of 10:00 to 11:00. Past 60 files the minutes start again at 0.
    void addDay(int count)
    {
        std::vector<sim::CloudFile> day;
        for (int i = 0; i < count; ++i)
            day.push_back(file(i + 1, 10, i % 60));
        world.files.addFiles(kDeviceId, 2017, 3, 5, day);
    }

    CloudExchangeWorld world;
};

TEST_F(CloudFileListTest, TheRequestIsTheGoldenBytesAndTheSpanIsListedInOrder)
{
    // Added out of order and on both sides of the span: 9:55 and 11:31 fall outside, 10:00 shows
    // that the start itself counts, and the answer must be sorted to 2, 3, 4.
    world.files.addFiles(kDeviceId, 2017, 3, 5,
        { file(5, 11, 31), file(1, 9, 55), file(2, 10, 0), file(3, 10, 30), file(4, 11, 29) });
    // Right time of day, wrong day: it must not be listed.
    world.files.addFiles(kDeviceId, 2017, 3, 6, { file(9, 10, 15) });
    const ListOutcome out = list(info());
    ASSERT_EQ(out.result, 0);

    // Starts from zeros and is compared whole, so bytes not set below are checked to be zero too.
    Bytes expected(412, 0);
    wire::putLE32(expected, 0, 150);
    wire::putLE32(expected, 4, uint32_t(kUserId));
    // The text field takes bytes 8 to 71, which puts the device ID at 72.
    wire::putText(expected, 8, 64, kAccessToken);
    wire::putLE32(expected, 72, uint32_t(kDeviceId));
    // The low byte of the 0x102 given in info().
    expected[77] = 0x02;
    const uint16_t span[12] = { 2017, 3, 5, 10, 0, 0, 2017, 3, 5, 11, 30, 0 };
    // Two runs of six 16-bit values with a gap between them: the start fills 78 to 89, the end 98
    // to 109, and 90 to 97 stay zero. The hours, at i = 3, land at 84 and 104.
    for (size_t i = 0; i < 6; ++i) {
        wire::putLE16(expected, 78 + 2 * i, span[i]);
        wire::putLE16(expected, 98 + 2 * i, span[6 + i]);
    }
    expected[126] = 1;
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.fileServer), expected);

    ASSERT_EQ(out.files.size(), 3u);
    const int32_t ids[3] = { 2, 3, 4 };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(out.files[i]->nFileID, ids[i]);
    // Checks the middle file's fields against the values file() derives from ID 3.
    const RecFileInfo &f = *out.files[1];
    EXPECT_EQ(f.nFileSize, 1003);
    EXPECT_EQ(f.strFileName, "rec3.mp4");
    EXPECT_EQ(f.nStartHour, 10);
    EXPECT_EQ(f.nStartMin, 30);
    EXPECT_EQ(f.nStartSec, 7);
    EXPECT_EQ(f.nFileTimeLen, 63);
    ASSERT_TRUE(out.handle);
    EXPECT_EQ(out.handle->nCamType, 0); // no 351 header: the handle's initial values
    EXPECT_EQ(out.handle->nPanoRad, 0);
}

TEST_F(CloudFileListTest, TheServersScriptsGiveTheirResults)
{
    // 45 files need two batches of 39 and 6, which the early closes below depend on.
    addDay(45);
    struct Case {
        const char *what;
        sim::CloudFileScript script;
        int32_t result;
        size_t files;
    };
    sim::CloudFileScript plain, keepAlive, silent, fisheye, overlong, early, midBatch;
    // Keep-alives for longer than three empty header waits keep it going.
    keepAlive.keepAlives = 12;
    // Twelve gaps of 200 ms make 2.4 s, more than three header waits of 600 ms, while a single gap
    // stays well below one wait.
    keepAlive.keepAliveGap = std::chrono::milliseconds(200);
    silent.silent = true;
    fisheye.fisheye = sim::CloudFisheye { 2, 1296, 972, 950 };
    // One more than the 39 a batch may hold, so the list is refused although the server would send
    // it all.
    overlong.batchSize = 40;
    early.closeAfterHeaders = 1; // after the first batch
    midBatch.batchSize = 39;
    midBatch.closeAfterHeaders = 2; // both batches come, the end header never
    const std::vector<Case> cases {
        { "batches of 39", plain, 0, 45 },
        { "keep-alives", keepAlive, 0, 45 },
        { "silence", silent, 2, 0 },
        { "fisheye header", fisheye, 0, 45 },
        { "a batch of 40", overlong, 2, 0 },
        { "an early close", early, 2, 0 },
        { "a close before the end header", midBatch, 2, 0 },
    };
    // A failed list must hand over neither files nor handle, even when whole batches had arrived
    // before the failure, as in the two closing cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.files.setScript(c.script);
        const ListOutcome out = list(info(10, 0, 11, 0));
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.files.size(), c.files);
        EXPECT_EQ(bool(out.handle), c.result == 0);
        if (c.script.fisheye && out.handle) {
            EXPECT_EQ(out.handle->nCamType, 2);
            EXPECT_EQ(out.handle->nPanoX, 1296);
            EXPECT_EQ(out.handle->nPanoY, 972);
            EXPECT_EQ(out.handle->nPanoRad, 950);
        }
    }

    // Nothing in the span: {350, -1}.
    world.files.setScript({});
    // The day has files but none from 12:00 to 13:00, and an empty span gives 1 where a failure
    // gives 2.
    EXPECT_EQ(list(info(12, 0, 13, 0)).result, 1);
}

// The list's bound holds back a server that never ends its list; records
// that keep arriving start it again, so a slow list that makes progress is
// read to its end.
TEST_F(CloudFileListTest, TheListsBoundEndsKeepAlivesButNotRecordsStillArriving)
{
    using namespace std::chrono_literals;
    addDay(6);
    CloudExchangeTimings t = CloudExchangeTimings::current();
    // Changes one wait and keeps the world's others. The world's destructor resets it.
    t.fileListLimit = 2s;
    CloudExchangeTimings::set(t);
    struct Case {
        const char *what;
        sim::CloudFileScript script;
        int32_t result;
        size_t files;
    };
    sim::CloudFileScript slow, endless, longKeepAlives;
    // Six records in one batch and in batches of one, each 400 ms after
    // the one before: 2.4 s of list under a 2 s bound.
    slow.recordGap = 400ms;
    sim::CloudFileScript slowBatches = slow;
    // With one record a batch, a header comes between records, so progress must count across
    // batches and not just inside one.
    slowBatches.batchSize = 1;
    endless.keepAlives = -1;
    // 100 ms is far below the 600 ms header wait, so it is the list's bound that ends this case
    // and not a silent header.
    endless.keepAliveGap = 100ms;
    // Keep-alives are no progress: records after the bound come too late.
    longKeepAlives.keepAlives = 25;
    // 25 gaps of 100 ms make 2.5 s, past the 2 s bound, so the records that follow are not read.
    longKeepAlives.keepAliveGap = 100ms;
    const std::vector<Case> cases {
        { "a record every 400 ms", slow, 0, 6 },
        { "a batch of one every 400 ms", slowBatches, 0, 6 },
        { "keep-alives without end", endless, 2, 0 },
        { "keep-alives past the bound, then the records", longKeepAlives, 2, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.files.setScript(c.script);
        // Made before the list starts so that it sees the message. The log tells the bound's
        // failures from other ways to reach result 2.
        wqtest::LogCapture bounded(QStringLiteral("did not end its list in time"));
        const ListOutcome out = list(info(10, 0, 11, 0));
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.files.size(), c.files);
        EXPECT_EQ(bounded.hits() > 0, c.result == 2);
    }
}

TEST_F(CloudFileListTest, TheServerRefusesAnotherUsersTokenOrDeviceAndALongTokenIsNeverSent)
{
    addDay(3);
    CloudFileListInfo wrongUser = info();
    // The token is genuine but belongs to another user ID, so the server names the token as the
    // problem, not the user.
    wrongUser.user.userID = kUserId + 1;
    CloudFileListInfo wrongDevice = info();
    wrongDevice.device.setDevID(kDeviceId + 1);
    CloudFileListInfo wrongToken = info();
    wrongToken.user.accessToken = "tok-900001-forged";
    for (const CloudFileListInfo &i : { wrongUser, wrongDevice, wrongToken })
        EXPECT_EQ(list(i).result, 2);
    // The server's notes follow the order of the requests, so each index matches its case above.
    const auto seen = world.files.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].problem, "access token");
    EXPECT_EQ(seen[1].problem, "device");
    EXPECT_EQ(seen[2].problem, "access token");

    CloudFileListInfo longToken = info();
    // 64 characters fill the 64-byte field and leave no room for a closing zero. The request fails
    // before connecting, which the unchanged count of three connections shows.
    longToken.user.accessToken = std::string(64, 'k');
    EXPECT_EQ(list(longToken).result, 2);
    EXPECT_EQ(CloudExchangeWorld::connections(world.fileServer), 3u);
}

// A server that says exactly the given bytes after reading the request.
class ScriptedFileServer {
public:
    // Points the client's file port at itself and leaves the address as the world set it, so it
    // needs a live world and must be made before the list is asked for. The reply is captured by
    // value because the handler outlives the constructor's argument.
    explicit ScriptedFileServer(Bytes reply)
        : server_(
              [reply](sim::Connection &c) {
                  Bytes request;
                  // The whole request is read first, since closing a TCP socket with unread input
                  // can reset the connection and lose the reply.
                  if (c.readExact(412, request, std::chrono::milliseconds(5000)) == sim::ReadStatus::Ok)
                      c.write(reply);
                  // The close is what cuts the short replies off; without it the client would sit
                  // out its wait.
                  c.close();
              },
              "scripted files")
    {
        std::string why;
        EXPECT_TRUE(server_.start("127.0.0.1", 0, &why)) << why;
        ShellConfig config = ShellConfig::current();
        config.cloudFilePort = server_.port();
        ShellConfig::set(config);
    }

private:
    sim::TcpServer server_;
};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(CloudFileListTest, HeadersAServerShouldNotSendAreReadSafely)
{
    using sim::CloudFileServer;
    const auto h = &CloudFileServer::header;
    // Starts at 10:00 and goes up by a minute, so the records lie inside the default span.
    const auto records = [](int n) {
        Bytes out;
        for (int i = 0; i < n; ++i) {
            const Bytes r = CloudFileServer::record(file(i + 1, 10, i));
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    const Bytes fullName = CloudFileServer::record(file(1, 10, 0, std::string(32, 'N')));
    Bytes fisheye = h(351, 0, 0);
    // A 351 header packs its own fields after the code: the camera type in byte 4, then three
    // 16-bit values at the odd offsets 5, 7 and 9, which is why they are written byte-wise and not
    // through h().
    fisheye[4] = 1;
    wire::putLE16(fisheye.data(), fisheye.size(), 5, 480);
    wire::putLE16(fisheye.data(), fisheye.size(), 7, 481);
    wire::putLE16(fisheye.data(), fisheye.size(), 9, 470);
    struct Case {
        const char *what;
        Bytes reply;
        int32_t result;
        size_t files;
    };
    // The second number steers the reader: 1 announces as many records as the third says, -2 ends
    // the list and -1 means no recordings, even under code 777. A count of 0 or -3 reads no record
    // and goes on to the next header. In the case with v 0 the count of 2 is ignored; taking it
    // would swallow the end header as record data.
    const std::vector<Case> cases {
        { "three records", join({ h(350, 1, 3), records(3), h(350, -2, 0) }), 0, 3 },
        { "no recordings", join({ h(350, -1, 0) }), 1, 0 },
        { "another code with -1", join({ h(777, -1, 0) }), 1, 0 },
        { "keep-alive then end", join({ h(260, 0, 0), h(260, 0, 0), h(350, 1, 1), records(1), h(350, -2, 0) }), 0,
            1 },
        { "a batch of none", join({ h(350, 1, 0), h(350, 1, -3), h(350, -2, 0) }), 0, 0 },
        { "a batch of 40", join({ h(350, 1, 40), records(40), h(350, -2, 0) }), 2, 0 },
        { "a 350 with v 0 is passed over", join({ h(350, 0, 2), h(350, -2, 0) }), 0, 0 },
        { "a record cut short", join({ h(350, 1, 2), records(1), Bytes(20, 1) }), 2, 0 },
        { "a header cut short", join({ h(350, 1, 1), records(1), Bytes(10, 0) }), 2, 0 },
        { "a name filling its slot", join({ h(350, 1, 1), fullName, h(350, -2, 0) }), 0, 1 },
        { "fisheye", join({ fisheye, h(350, -2, 0) }), 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one case; the next one takes over the port setting.
        ScriptedFileServer server(c.reply);
        const ListOutcome out = list(info());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.files.size(), c.files);
        // The emptiness check keeps a failed count above from turning into an access past the end.
        // All 32 letters must come back, with nothing read from beyond the slot.
        if (std::string(c.what) == "a name filling its slot" && !out.files.empty()) {
            EXPECT_EQ(out.files[0]->strFileName, std::string(32, 'N'));
        }
        if (std::string(c.what) == "fisheye" && out.handle) {
            EXPECT_EQ(out.handle->nCamType, 1);
            EXPECT_EQ(out.handle->nPanoX, 480);
            EXPECT_EQ(out.handle->nPanoY, 481);
            EXPECT_EQ(out.handle->nPanoRad, 470);
        }
    }
}

// With the server stopped the connect fails, and that gives 2, the same as a broken list.
TEST_F(CloudFileListTest, NoServerOrNoDateGivesTwo)
{
    world.fileServer.stop();
    EXPECT_EQ(list(info()).result, 2);
    CloudFileListInfo undated = info();
    undated.date = QDateTime();
    EXPECT_EQ(list(undated).result, 2);
}

} // namespace
