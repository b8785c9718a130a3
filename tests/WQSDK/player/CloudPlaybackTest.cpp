// Cloud recording playback against the simulated cloud storage server: the
// 256-byte open with account, server token (cut to its 64-byte slot), device
// and file; the private token never leaves; a wrong token is refused; the
// recording's own video types are kept.
#include "FilePlaybackSupport.h"

#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fileplaybacktest;
using namespace std::chrono_literals;

namespace {

// Plays a recording through the file playback receiver from a storage peer behind a TCP server,
// then compares what the two ends saw. `cloudTarget` builds the request both tests start from, the
// peer records the opens it gets, and the sink keeps the frames the receiver delivers. One test
// lets a receiver run while it waits for the frames; the other calls `runConnection` itself and
// checks the result. The peer, server and sink are declared before the receiver because it, or the
// server's handler, refers to them until it ends.
const std::string kPrivateToken = "private-secret-token-XYZ";

FilePlaybackTarget cloudTarget(const sim::TcpServer &server, std::string serverToken)
{
    FilePlaybackTarget t;
    t.route = FileRoute::Cloud;
    t.host = server.address();
    t.port = server.port();
    t.accountId = 4242;
    t.deviceId = 77;
    t.fileId = 12;
    t.fileName = "cloud/2026/12/16/clip-12.h264";
    t.serverToken = std::move(serverToken);
    return t;
}

// Searches the raw bytes instead of treating the block as a C string, since zero bytes in a
// fixed-size open would end a string early. An empty `text` would be found in any block that has
// bytes.
bool contains(const sim::Bytes &raw, const std::string &text)
{
    return std::search(raw.begin(), raw.end(), text.begin(), text.end()) != raw.end();
}

} // namespace

TEST(CloudPlayback, PlaysWithAccountAndLongTokenCutToItsSlot)
{
    const std::string token(80, 'k');
    const int32_t count = 220;
    sim::FilePlaybackPeer storage(
        {sim::FilePlaybackPeer::fileOf(12, "cloud/2026/12/16/clip-12.h264", syntheticFrames(count), count)});
    // The peer is given only the first 64 of the token's 80 characters, so the open matches only
    // if the receiver does the cutting.
    storage.setCloudAccount(4242, token.substr(0, 64));
    sim::TcpServer server([&](sim::Connection &c) { storage.serveCloud(c); }, "cloud-storage");
    ASSERT_TRUE(server.start());
    auto position = std::make_shared<FilePlaybackPosition>();
    RecordingSink sink(position);
    {
        // The inner scope ends the receiver before the frames are read below, so a late extra
        // frame would show up in the count.
        RunningReceiver running(cloudTarget(server, token), position, sink);
        ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 10s));
    }
    const auto taken = sink.taken();
    ASSERT_EQ(taken.size(), size_t(count));
    for (size_t i = 0; i < taken.size(); ++i) {
        // Indices run 1, 2, 3 without gap or repeat, sound frames counted along with video.
        ASSERT_EQ(taken[i].index, int32_t(i + 1));
        if (!taken[i].audio) {
            EXPECT_TRUE(taken[i].type == 50 || taken[i].type == 51) << taken[i].type; // kept as recorded
        }
    }
    const auto opens = storage.opens();
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].raw.size(), 256u);
    EXPECT_EQ(opens[0].code, 152);
    EXPECT_EQ(opens[0].accountId, 4242);
    EXPECT_EQ(opens[0].token, token.substr(0, 64));
    // A 64-byte slot that ends at offset 72 starts at 8, so index 71 is its last byte; a
    // terminating zero there would mean only 63 characters were sent.
    EXPECT_EQ(opens[0].raw[72 - 1], 'k'); // the slot is filled to its end
    EXPECT_EQ(opens[0].deviceId, 77);
    EXPECT_EQ(opens[0].fileId, 12);
    EXPECT_EQ(opens[0].fileName, "cloud/2026/12/16/clip-12.h264");
    for (const auto &o : opens)
        EXPECT_FALSE(contains(o.raw, kPrivateToken));
}

TEST(CloudPlayback, WrongTokenIsRefused)
{
    sim::FilePlaybackPeer storage({sim::FilePlaybackPeer::fileOf(12, "clip-12.h264", syntheticFrames(10), 10)});
    storage.setCloudAccount(4242, "right-token");
    sim::TcpServer server([&](sim::Connection &c) { storage.serveCloud(c); }, "cloud-storage");
    ASSERT_TRUE(server.start());
    for (const std::string &tok : {std::string("wrong-token"), std::string()}) {
        SCOPED_TRACE(tok);
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        FilePlaybackTarget t = cloudTarget(server, tok);
        // Names the file the peer does hold, and the account matches too, so the token is the only
        // thing left to refuse.
        t.fileName = "clip-12.h264";
        FilePlaybackReceiver receiver(t, position, sink, fastTimings());
        // The callback keeps saying "go on", so the return has to come from the refusal and not
        // from a stop request.
        EXPECT_EQ(receiver.runConnection([] { return true; }), kFileOpenRefused);
        EXPECT_TRUE(sink.taken().empty());
    }
}
