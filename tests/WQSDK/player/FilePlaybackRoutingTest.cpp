// A recording that the memory card's search lists plays through the handlers
// wqsim routes: 152 on the camera's port and 1016 on the relay port (found by
// the relay domain), both from the same card, with the card's record handle.
// The files are the sample clips with sound, as long as the recordings.
#include "FilePlaybackSupport.h"

#include "platform/ByteOrder.h"
#include "platform/Net.h"
#include "sim/PlaybackLibrary.h"
#include "sim/RecordSearch.h"
#include "sim/RequestRouter.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace fileplaybacktest;
using namespace std::chrono_literals;
namespace net = platform::net;

namespace {

// Checks a chain from search to playback over loopback sockets. searchCard speaks the search
// protocol by hand and returns what the card lists; the first test feeds one listed id and name,
// with the same issued handle, into a receiver for each route and compares the frames with the
// library's own copy. The second test makes single connections to the camera port and varies
// handle, id and name to tell an accepted open from a refused one. CardWorld supplies card,
// library and servers, and must outlive the receivers.
struct Found {
    int32_t fileId = 0;
    std::string name;
    uint16_t length = 0; // seconds
};

// The day's recordings as the card lists them to a 150 search with handle.
std::vector<Found> searchCard(const sim::TcpServer &camera, int32_t handle)
{
    net::Socket s;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void;
    // after a failure the reads below fail and the list comes back short.
    EXPECT_EQ(net::connectTcp(camera.address(), camera.port(), 2000ms, s), net::NetError::Ok);
    uint8_t request[128] = {};
    wire::putLE32(request, sizeof request, 0, 150);
    wire::putLE32(request, sizeof request, 4, uint32_t(handle));
    request[9] = 1; // type
    // Six 16-bit fields each, so start fills bytes 10 to 21 and end bytes 30 to 41, covering the
    // whole day to its last second.
    const uint16_t start[6] = {2026, 12, 16, 0, 0, 0}, end[6] = {2026, 12, 16, 23, 59, 59};
    for (size_t i = 0; i < 6; ++i) {
        wire::putLE16(request, sizeof request, 10 + 2 * i, start[i]);
        wire::putLE16(request, sizeof request, 30 + 2 * i, end[i]);
    }
    EXPECT_EQ(net::sendAll(s.fd(), request, sizeof request, 2000ms), net::NetError::Ok);
    std::vector<Found> found;
    for (int batch = 0; batch < 10; ++batch) {
        uint8_t header[16];
        size_t got = 0;
        if (net::recvExact(s.fd(), header, sizeof header, got, 2000ms) != net::NetError::Ok)
            break;
        const int32_t total = wire::getLE32s(header, sizeof header, 4);
        const int32_t count = wire::getLE32s(header, sizeof header, 12);
        // The count is checked before it bounds the record loop, so a wrong code or an implausible
        // count ends the search with what was gathered.
        if (wire::getLE32s(header, sizeof header, 0) != 250 || count < 0 || count > 39)
            break;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t r[48];
            if (net::recvExact(s.fd(), r, sizeof r, got, 2000ms) != net::NetError::Ok)
                return found;
            found.push_back({wire::getLE32s(r, sizeof r, 0), wire::getText(r, sizeof r, 8, 32),
                             wire::getLE16(r, sizeof r, 46)});
        }
        // Without this stop the loop would wait for another header after the last batch until the
        // receive timed out.
        if (int32_t(found.size()) >= total)
            break;
    }
    return found;
}

} // namespace

TEST(FilePlaybackRouting, RecordingFoundByTheSearchPlaysWholeDirectAndRelayed)
{
    CardWorld w;
    const int32_t handle = w.card->issueHandle();
    const std::vector<Found> found = searchCard(w.camera, handle);
    // ASSERT, since found[4] below is read without a check of its own.
    ASSERT_EQ(found.size(), 12u);
    const Found &rec = found[4];

    // Direct goes first and relay second; the front and back checks on the opens at the end depend
    // on this order.
    for (const bool relayed : {false, true}) {
        SCOPED_TRACE(relayed ? "relay" : "direct");
        FilePlaybackTarget t;
        t.route = relayed ? FileRoute::Relay : FileRoute::Direct;
        t.host = relayed ? w.relay.address() : w.camera.address();
        t.port = relayed ? w.relay.port() : w.camera.port();
        t.domain = std::to_string(kCardDevice) + ".relay.sim";
        t.relayPort = w.camera.port();
        t.handle = handle;
        t.fileId = rec.fileId;
        t.fileName = rec.name;
        const auto file = w.library.file(rec.fileId, rec.name);
        ASSERT_TRUE(file);
        const int32_t count = int32_t(file->frames.size());
        // The recording's length at 25 frames a second, in whole passes of the clip.
        size_t video = 0;
        for (const sim::PlaybackFrame &f : file->frames)
            video += f.type == 50 || f.type == 51 ? 1 : 0;
        // At least, not exactly: a 10 second recording needs 250 video frames, and whole passes of
        // the clip may overshoot that.
        EXPECT_GE(video, size_t(rec.length) * 25);

        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        {
            // The inner scope stops and joins the receiver's thread before the frames are
            // compared, so the sink no longer changes.
            RunningReceiver running(t, position, sink);
            ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 20s));
        }
        const std::vector<Taken> taken = sink.taken();
        ASSERT_EQ(taken.size(), size_t(count));
        for (size_t i = 0; i < taken.size(); ++i) {
            // Received indexes start at 1 while the library's frames start at 0, so taken[0] must
            // carry index 1.
            ASSERT_EQ(taken[i].index, int32_t(i + 1));
            EXPECT_EQ(taken[i].audio, file->frames[i].type == 24);
            EXPECT_EQ(taken[i].size, file->frames[i].payload.size());
        }
        EXPECT_EQ(position->frameTotalCount.load(), count);
        EXPECT_EQ(position->width.load(), file->width);
        EXPECT_EQ(position->frameRate.load(), 25);
    }
    // Both forms reached the one playback peer of the card's device.
    const auto opens = w.library.peerFor(w.card)->opens();
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens.front().code, 152);
    EXPECT_EQ(opens.back().code, 1016);
}

TEST(FilePlaybackRouting, OpenNeedsAHandleOfTheCardAndARecordingItHolds)
{
    CardWorld w;
    const int32_t handle = w.card->issueHandle();
    struct Case {
        const char *what;
        int32_t handle;
        int32_t fileId;
        std::string name;
        bool plays;
    };
    const std::string name3 = sim::MemoryCard::fromSampleClips(cardMediaDir(), 12)[2].name;
    // The last case keeps a valid handle and id, so only the name mismatch can cause its refusal.
    for (const Case &c : {Case{"good", handle, 3, name3, true}, Case{"unknown handle", handle + 100, 3, name3, false},
                          Case{"no such file", handle, 99, "99_x", false},
                          Case{"name of another file", handle, 3, "4_", false}}) {
        SCOPED_TRACE(c.what);
        FilePlaybackTarget t;
        t.host = w.camera.address();
        t.port = w.camera.port();
        t.handle = c.handle;
        t.fileId = c.fileId;
        t.fileName = c.name;
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        FilePlaybackReceiver receiver(t, position, sink, fastTimings());
        // Zero means still running; the wait below relies on both expected results being nonzero.
        std::atomic<int32_t> result{0};
        std::thread worker([&] {
            // An accepted open ends itself once ten frames have arrived, while a refused one never
            // gets there and must return on its own.
            result = receiver.runConnection([&] { return sink.taken().size() < 10; });
        });
        const bool ended = wqtest::waitUntil([&] { return result.load() != 0; }, 10s);
        // Joined before the ASSERT, because a failing ASSERT returns at once and destroying a
        // joinable std::thread terminates the program.
        worker.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(result.load(), c.plays ? kFileLinkEnded : kFileOpenRefused);
        EXPECT_EQ(sink.taken().size() >= 10, c.plays);
    }
}
