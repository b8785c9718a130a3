// Recording playback from the simulated camera's memory card on loopback:
// every frame in order in both stream versions, credits, seeks that restart
// at the new position with nothing of the old one left, the relay's waits
// and keep-alives, and links that end safely on silence or an oversized
// frame. Plus the shared seek, progress, size and pacing arithmetic.
#include "FilePlaybackSupport.h"

#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

using namespace fileplaybacktest;
using namespace std::chrono_literals;

namespace {

FilePlaybackTarget directTarget(const sim::TcpServer &server)
{
    FilePlaybackTarget t;
    t.route = FileRoute::Direct;
    t.host = server.address();
    t.port = server.port();
    t.handle = 0x100000007; // only the low 32 bits travel
    t.fileId = 5;
    t.fileName = "rec-0005.h264";
    return t;
}

// Recording 9 of the device "cam9.relay" through the relay server.
FilePlaybackTarget relayTarget(const sim::TcpServer &relay)
{
    FilePlaybackTarget t;
    t.route = FileRoute::Relay;
    t.host = relay.address();
    t.port = relay.port();
    t.domain = "cam9.relay";
    t.relayPort = 7000;
    t.handle = 33;
    t.fileId = 9;
    t.fileName = "rec-0009.h264";
    return t;
}

void expectWholeFileInOrder(const std::vector<Taken> &taken, int32_t count)
{
    ASSERT_EQ(taken.size(), size_t(count));
    for (size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ(taken[i].index, int32_t(i + 1));
        // AAC frames of a recording go to the audio side, everything else is video.
        EXPECT_EQ(taken[i].audio, taken[i].type == 24) << "frame " << taken[i].index;
    }
}

} // namespace

TEST(FilePlayback, PlaysEveryFrameInOrderInBothVersions)
{
    for (uint8_t version : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(version));
        const int32_t count = 350;
        sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(5, "rec-0005.h264", syntheticFrames(count), count)});
        sim::FilePlaybackScript script;
        script.version = version;
        peer.setScript(script);
        sim::TcpServer server([&](sim::Connection &c) { peer.serveDevice(c); }, "camera");
        ASSERT_TRUE(server.start());
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        {
            RunningReceiver running(directTarget(server), position, sink);
            ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 10s));
        }
        const std::vector<Taken> taken = sink.taken();
        expectWholeFileInOrder(taken, count);
        EXPECT_EQ(position->frameTotalCount.load(), count);

        // Video types of a recording become the live types 0 and 1.
        for (const Taken &t : taken) {
            if (!t.audio) {
                EXPECT_TRUE(t.type == 0 || t.type == 1) << t.type;
            }
        }

        // The progress first reaches 100 exactly at the last frame.
        for (const Taken &t : taken)
            EXPECT_EQ(fileplayback::progressPercent(t.index, count) == 100, t.index == count) << t.index;

        const auto opens = peer.opens();
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens[0].handle, 7);
        EXPECT_EQ(opens[0].fileId, 5);
        EXPECT_EQ(opens[0].fileName, "rec-0005.h264");
        EXPECT_EQ(opens[0].raw[62], 2);

        const auto controls = peer.controls();
        ASSERT_FALSE(controls.empty());
        EXPECT_EQ(controls[0].position, 0);
        if (version == 1) {
            EXPECT_EQ(controls.size(), 1u); // streams without credits
            EXPECT_EQ(controls[0].credit, 0);
        } else {
            EXPECT_EQ(controls[0].credit, 100);
            size_t credits = 0;
            for (size_t i = 1; i < controls.size(); ++i) {
                EXPECT_EQ(controls[i].position, 0);
                EXPECT_EQ(controls[i].credit, 100);
                ++credits;
            }
            EXPECT_GE(credits, 3u); // 350 frames need three more grants of 100
        }
    }
}

TEST(FilePlayback, SeekRestartsAtNewPositionWithoutOldFrames)
{
    const int32_t count = 3600;
    sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(5, "rec-0005.h264", syntheticFrames(60), count)});
    sim::TcpServer server([&](sim::Connection &c) { peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(server.start());
    auto position = std::make_shared<FilePlaybackPosition>();
    RecordingSink sink(position);
    RunningReceiver running(directTarget(server), position, sink);
    ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= 150; }, 10s));

    // Several seeks in a row, each while frames of the old position and
    // credits are on the way: a seek id ended by a credit before the seek
    // was sent would let those old frames through.
    for (const auto &[percent, position] : {std::pair{50, 1800}, std::pair{20, 720}, std::pair{80, 2880}}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(sink.seek(percent), position);
        ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= 150; }, 10s));
        const std::vector<Taken> taken = sink.taken();
        for (size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ(taken[i].index, int32_t(position + i)) << "frame " << i << " after the seek";

        bool seekSent = false;
        for (const sim::ControlSeen &c : peer.controls())
            seekSent = seekSent || (c.position == position && c.seekId == 0); // direct form: no seek id on the wire
        EXPECT_TRUE(seekSent);
    }
}

TEST(FilePlayback, SeekOutsideTheFileDoesNothing)
{
    for (int percent : {0, 100, -5, 250}) {
        SCOPED_TRACE(percent);
        FilePlaybackPosition p;
        p.fileTime = 3600;
        p.timeID = 17;
        p.fileTimeIndex = 40;
        EXPECT_EQ(p.setPlayIndex(percent), 17);
        EXPECT_FALSE(p.playIndexChange.load());
        EXPECT_EQ(p.fileTimeIndex.load(), 40);
    }
    // A position that computes to 0 also resets the frame index.
    FilePlaybackPosition p;
    p.fileTime = 50;
    p.videoFrameIndex = 30;
    EXPECT_EQ(p.setPlayIndex(1), 0);
    EXPECT_EQ(p.videoFrameIndex.load(), 0);
    EXPECT_TRUE(p.playIndexChange.load());
}

TEST(FilePlayback, SeekAndProgressArithmeticStaysInRange)
{
    struct Case { int32_t percent, fileTime, expected; };
    for (const Case &c : {Case{50, 3600, 1800}, Case{99, 2000000000, 1980000000}, Case{1, 50, 0},
                          Case{50, 0, 0}, Case{50, -10, 0}}) {
        SCOPED_TRACE(std::to_string(c.percent) + " of " + std::to_string(c.fileTime));
        EXPECT_EQ(fileplayback::seekPosition(c.percent, c.fileTime), c.expected);
    }
    struct Progress { int32_t index, count, expected; };
    for (const Progress &c : {Progress{1800, 3600, 50}, Progress{2000000000, 2000000000, 100},
                              Progress{5, 0, 0}, Progress{3599, 3600, 99}, Progress{4000, 3600, 100}}) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
        EXPECT_EQ(fileplayback::progressPercent(c.index, c.count), c.expected);
    }
}

TEST(FilePlayback, PictureSizeAndPacing)
{
    int32_t w = 1921, h = 1088;
    fileplayback::normalisePictureSize(w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    w = 1280, h = 720;
    fileplayback::normalisePictureSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);

    struct Rate { int32_t rate; double interval; };
    for (const Rate &r : {Rate{0, 0}, Rate{51, 0}, Rate{-3, 0}, Rate{25, 0.04}, Rate{50, 0.02}, Rate{1, 1.0}}) {
        SCOPED_TRACE(r.rate);
        EXPECT_DOUBLE_EQ(fileplayback::pacingInterval(r.rate), r.interval);
    }

    // A late picture's lateness is taken from the next wait; no wait of a second or more.
    fileplayback::FilePacer pacer;
    EXPECT_DOUBLE_EQ(pacer.step(0.04, 0.01), 0.03);
    EXPECT_DOUBLE_EQ(pacer.step(0.04, 0.07), 0.0);
    EXPECT_NEAR(pacer.carry(), -0.03, 1e-12);
    EXPECT_NEAR(pacer.step(0.04, 0.0), 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(pacer.step(1.0, 0.0), 0.0);
}

TEST(FilePlayback, RelayWaitsAndKeepAlives)
{
    const int32_t count = 230;
    sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(9, "rec-0009.h264", syntheticFrames(count), count)});
    sim::FilePlaybackScript script;
    script.relayWaits = 6;
    script.keepAliveEvery = 3;
    peer.setScript(script);
    sim::TcpServer relay([&](sim::Connection &c) { peer.serveRelay(c); }, "relay");
    ASSERT_TRUE(relay.start("127.0.0.2"));
    auto position = std::make_shared<FilePlaybackPosition>();
    RecordingSink sink(position);
    {
        RunningReceiver running(relayTarget(relay), position, sink);
        ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 10s));
    }
    expectWholeFileInOrder(sink.taken(), count);
    const auto opens = peer.opens();
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].code, 1016);
    EXPECT_EQ(opens[0].handle, 33);
    EXPECT_EQ(wire::getText(opens[0].raw, 8, 50), "cam9.relay");
    EXPECT_EQ(wire::getLE32s(opens[0].raw, 58), 7000);
}

// The relay may take long to reach the device: the open waits through its
// 2000 messages for as long as the playback runs (here 40 of the receiver's
// reply waits, a minute at the device's 1.5 s) and the file plays on that
// link. The open answer's last 48 bytes come in one receive: what came is
// read, the missing bytes read as zero.
TEST(FilePlayback, RelayOpenWaitsAsLongAsItTakesAndReadsWhatCame)
{
    struct Case {
        const char *what;
        int waits;
        size_t replyBytes;
    } cases[] = {
        {"2000 messages for 40 reply waits", 40, 64},
        {"an answer of 22 bytes", 0, 22}, // frame count and rate came; size and version did not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t count = 60;
        sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(9, "rec-0009.h264", syntheticFrames(count), count)});
        sim::FilePlaybackScript script;
        script.version = 1;
        script.relayWaits = c.waits;
        script.relayWaitGap = fastTimings().relayReplyWait;
        script.openReplyBytes = c.replyBytes;
        peer.setScript(script);
        sim::TcpServer relay([&](sim::Connection &conn) { peer.serveRelay(conn); }, "relay");
        ASSERT_TRUE(relay.start("127.0.0.2"));
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        {
            RunningReceiver running(relayTarget(relay), position, sink);
            ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 20s));
            EXPECT_EQ(running.receiver().connections(), 1u);
        }
        expectWholeFileInOrder(sink.taken(), count);
        EXPECT_EQ(peer.opens().size(), 1u);
        EXPECT_EQ(position->frameTotalCount.load(), count);
        EXPECT_EQ(position->frameRate.load(), 25);
    }
}

// A device that sends a packet's payload slowly keeps its connection: each
// wait inside a payload has its own bound, and only ten silent waits in a row
// end the link (the tests' packet wait is 0.2 s).
TEST(FilePlayback, TrickledPayloadKeepsTheLinkUntilTenSilentWaits)
{
    struct Case {
        std::chrono::milliseconds gap;
        bool linkKept;
    };
    const Case cases[] = {
        {600ms, true},   // three silent waits inside each payload of the frame
        {2600ms, false}, // thirteen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap.count());
        const int32_t count = 30;
        sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(5, "rec-0005.h264", syntheticFrames(count), count)});
        sim::FilePlaybackScript script;
        script.trickleFrame = 5; // two packets
        script.trickleGap = c.gap;
        peer.setScript(script);
        sim::TcpServer server([&](sim::Connection &conn) { peer.serveDevice(conn); }, "camera");
        ASSERT_TRUE(server.start());
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        RunningReceiver running(directTarget(server), position, sink);
        if (c.linkKept) {
            ASSERT_TRUE(wqtest::waitUntil([&] { return sink.taken().size() >= size_t(count); }, 10s));
            expectWholeFileInOrder(sink.taken(), count);
            EXPECT_EQ(peer.opens().size(), 1u) << "the playback never started again from the beginning";
        } else {
            EXPECT_TRUE(wqtest::waitUntil([&] { return peer.opens().size() >= 2; }, 10s));
        }
    }
}

TEST(FilePlayback, FrameLargerThanTheBufferEndsTheLink)
{
    sim::TcpServer camera(
        [](sim::Connection &c) {
            sim::Bytes req;
            if (c.readExact(64, req, 2s) != sim::ReadStatus::Ok)
                return;
            sim::Bytes reply(64, 0);
            wire::putLE32(reply, 0, 252);
            wire::putLE32(reply, 16, 10);
            reply[35] = 1;
            c.write(reply);
            sim::Bytes control;
            c.readExact(16, control, 2s);
            // 600 packets of 504 bytes announced for one frame: more than 256 KiB.
            for (uint16_t i = 0; i < 600 && c.isOpen(); ++i) {
                sim::Bytes p(8 + 504, uint8_t(i));
                p[0] = 0;
                wire::putLE16(p, 2, 600);
                wire::putLE16(p, 4, i);
                wire::putLE16(p, 6, 504);
                if (!c.write(p))
                    return;
            }
            c.drain(2000ms);
        },
        "camera");
    ASSERT_TRUE(camera.start());
    auto position = std::make_shared<FilePlaybackPosition>();
    RecordingSink sink(position);
    FilePlaybackReceiver receiver(directTarget(camera), position, sink, fastTimings());
    EXPECT_EQ(receiver.runConnection([] { return true; }), kFileLinkEnded);
    EXPECT_TRUE(sink.taken().empty());
}

TEST(FilePlayback, RelayedConnectionReportsConnectingBeforeItsOpen)
{
    for (const FileRoute route : {FileRoute::Relay, FileRoute::Direct, FileRoute::Cloud}) {
        SCOPED_TRACE(int(route));
        sim::FilePlaybackPeer peer({sim::FilePlaybackPeer::fileOf(9, "rec-0009.h264", syntheticFrames(5), 5)});
        sim::FilePlaybackScript script;
        script.refuse = true; // every open refused: the worker opens again and again
        peer.setScript(script);
        sim::TcpServer server(
            [&](sim::Connection &c) {
                if (route == FileRoute::Relay)
                    peer.serveRelay(c);
                else if (route == FileRoute::Cloud)
                    peer.serveCloud(c);
                else
                    peer.serveDevice(c);
            },
            "peer");
        ASSERT_TRUE(server.start("127.0.0.2"));
        FilePlaybackTarget t;
        t.route = route;
        t.host = server.address();
        t.port = server.port();
        t.domain = "10009.relay.sim";
        t.fileId = 9;
        auto position = std::make_shared<FilePlaybackPosition>();
        RecordingSink sink(position);
        std::mutex mutex;
        std::vector<int32_t> states;
        std::vector<size_t> opensBefore; // opens the peer had read when each state came
        std::atomic<bool> running{true};
        FilePlaybackReceiver receiver(t, position, sink, fastTimings());
        receiver.setLinkStateObserver([&](int32_t state) {
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(state);
            opensBefore.push_back(peer.opens().size());
        });
        std::thread worker([&] { receiver.run([&] { return running.load(); }); });
        const bool reopened = wqtest::waitUntil([&] { return peer.opens().size() >= 3; }, 10s);
        running = false;
        worker.join();
        ASSERT_TRUE(reopened);
        std::lock_guard<std::mutex> lock(mutex);
        if (route != FileRoute::Relay) {
            EXPECT_TRUE(states.empty());
            continue;
        }
        // One report per connection, each before that connection's open request.
        EXPECT_GE(states.size(), receiver.connections() - 1);
        EXPECT_LE(states.size(), receiver.connections());
        for (size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(states[i], 4097);
            EXPECT_EQ(opensBefore[i], i);
        }
    }
}
