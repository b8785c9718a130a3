// The live stream's requests, fragment reassembly and frame hand-over, without
// a network: request bytes against hand-written layouts, the assembler against
// whole, cut, repeated and lying fragments, the dispatcher's key-frame wait
// and recording start against the real queues.
#include "WQSDK/player/StreamProtocol.h"
#include "WQSDK/player/FilePlaybackReceiver.h"
#include "WQSDK/player/RelayStreamLink.h"
#include "WQSDK/player/TalkBackWorker.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

using namespace livestream;

namespace {

// Byte i is seed + 7i modulo 256, so seed 8 gives 8, 15, 22 and so on. Values repeat only after
// 256 bytes, which makes a shifted or misplaced fragment show up in a comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// A stream frame: 12-byte header, then payload.
std::vector<uint8_t> frame(int32_t type, int32_t ts, size_t payload = 20)
{
    // All three header fields are little-endian: the timestamp at 0, a fixed 25 at 4 and the type
    // at 8.
    std::vector<uint8_t> f(12 + payload);
    wire::putLE32(f, 0, uint32_t(ts));
    wire::putLE32(f, 4, 25);
    wire::putLE32(f, 8, uint32_t(type));
    // The timestamp is also the payload's seed, so a frame taken from a queue can be recognised by
    // its bytes as well as by its number.
    const auto p = pattern(payload, uint8_t(ts));
    std::copy(p.begin(), p.end(), f.begin() + 12);
    return f;
}

} // namespace

// Each field is read back at its literal offset, so a moved field fails here. The single byte at 8
// puts what follows at odd offsets: the name fills 9 to 40, the password 41 to 72, and the next
// 32-bit values stand at 73 and 77.
TEST(StreamProtocol, LoginRequestLayout)
{
    const Request r = buildLoginRequest(3, "admin", "secret", 1);
    EXPECT_EQ(wire::getLE32s(r.data(), r.size(), 0), 4097);
    EXPECT_EQ(wire::getLE32s(r.data(), r.size(), 4), 3);
    EXPECT_EQ(r[8], 13);
    EXPECT_EQ(wire::getText(r.data(), r.size(), 9, 32), "admin");
    EXPECT_EQ(wire::getText(r.data(), r.size(), 41, 32), "secret");
    EXPECT_EQ(wire::getLE32s(r.data(), r.size(), 73), 1);
    EXPECT_EQ(wire::getLE32s(r.data(), r.size(), 77), 1);
    // The rest of the request must be zero, so that no leftover memory goes out with it.
    for (size_t i = 81; i < r.size(); ++i)
        ASSERT_EQ(r[i], 0) << i;

    // Names are cut to their 32-byte slot and never spill into the next field.
    struct Case {
        // A name of 32 characters fills its slot with no room for a terminator, and one of 40
        // loses its last 8. The password is read again each time because an overlong name would
        // run into it at offset 41.
        std::string user;
        std::string expect;
    } cases[] = {{"", ""}, {std::string(32, 'u'), std::string(32, 'u')}, {std::string(40, 'v'), std::string(32, 'v')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.size());
        const Request q = buildLoginRequest(0, c.user, "pw", 0);
        EXPECT_EQ(wire::getText(q.data(), q.size(), 9, 32), c.expect);
        EXPECT_EQ(wire::getText(q.data(), q.size(), 41, 32), "pw");
    }

    const Request s = buildStartRequest();
    EXPECT_EQ(wire::getLE32s(s.data(), s.size(), 0), 8193);
    EXPECT_EQ(wire::getLE32s(s.data(), s.size(), 4), 12289);
    for (size_t i = 8; i < s.size(); ++i)
        ASSERT_EQ(s[i], 0);
}

TEST(StreamProtocol, LoginReplyAndFraming)
{
    // The code stands at 0, the width at 8, the height at 12 and the header mode at 16, so only a
    // reply of 20 bytes carries the whole mode.
    uint8_t reply[20] = {};
    wire::putLE32(reply, sizeof reply, 0, 4097);
    wire::putLE32(reply, sizeof reply, 8, 640);
    wire::putLE32(reply, sizeof reply, 12, 360);
    wire::putLE32(reply, sizeof reply, 16, 13);
    LoginReply r;
    ASSERT_TRUE(parseLoginReply(reply, 20, r));
    EXPECT_EQ(r.code, 4097);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 360);
    EXPECT_EQ(r.headerMode, 13);
    // The same r still holds mode 13 from the parse before, and the buffer still has 13 at offset
    // 16. Getting 0 therefore shows both that the field is reset and that nothing beyond the given
    // length is read.
    ASSERT_TRUE(parseLoginReply(reply, 16, r)) << "16 bytes are enough";
    EXPECT_EQ(r.headerMode, 0) << "a 16-byte reply means mode 0";
    // The height takes bytes 12 to 15, so 15 bytes cut it short and the reply is refused.
    EXPECT_FALSE(parseLoginReply(reply, 15, r));

    // Modes 12 and 13 stand on either side of the step to the long header, and 200 shows that
    // larger values keep it. A negative mode must not be taken for a large unsigned one.
    struct Mode {
        int32_t mode;
        Framing framing;
    } modes[] = {{0, Framing::FixedPackets}, {1, Framing::FixedPackets}, {2, Framing::ShortHeader},
                 {3, Framing::None},         {12, Framing::None},        {13, Framing::LongHeader},
                 {200, Framing::LongHeader}, {-1, Framing::None}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.mode);
        EXPECT_EQ(framingFor(m.mode), m.framing);
    }

    // The short header has the index in byte 3, the count in byte 4 and a little-endian length
    // from byte 5: 0x94 + 0x01 x 256 = 148 + 256 = 404.
    const uint8_t shortHeader[8] = {0, 0, 0, 2, 5, 0x94, 0x01, 0};
    FragmentHeader h = parseFragmentHeader(shortHeader, 8, Framing::ShortHeader);
    EXPECT_EQ(h.index, 2u);
    EXPECT_EQ(h.count, 5u);
    EXPECT_EQ(h.length, 404u);
    // The long header turns the order round, with the count before the index, and gives each two
    // bytes: the count at 3 is 0x2C + 256 = 300, the index at 5 is 3, and the length at 7 is 0xF4
    // + 256 = 500.
    const uint8_t longHeader[12] = {0, 0, 0, 0x2C, 0x01, 0x03, 0x00, 0xF4, 0x01, 0, 0, 0};
    h = parseFragmentHeader(longHeader, 12, Framing::LongHeader);
    EXPECT_EQ(h.count, 300u);
    EXPECT_EQ(h.index, 3u);
    EXPECT_EQ(h.length, 500u);
}

// Feeds the fragments of one 25-byte frame to a new assembler for each case. Only a run of indexes
// from 0 to count - 1, with every piece but the last filling its chunk, may end in Complete.
TEST(FrameAssembler, WholeFramesComeOutAndBrokenOnesAreDropped)
{
    constexpr size_t chunk = 10;
    const auto data = pattern(25, 1); // three fragments: 10, 10, 5
    auto frag = [&](uint32_t index, uint32_t count, uint32_t length) {
        return FragmentHeader{index, count, length};
    };
    // The header's length is what the sender claims and received is what came. They differ only
    // where the link breaks: 5 bytes claimed, 3 arrived.
    struct Piece {
        FragmentHeader h;
        size_t received; // payload bytes that arrived
    };
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
        bool complete;
    } cases[] = {
        {"whole", {{frag(0, 3, 10), 10}, {frag(1, 3, 10), 10}, {frag(2, 3, 5), 5}}, true},
        {"middle fragment missing", {{frag(0, 3, 10), 10}, {frag(2, 3, 5), 5}}, false},
        {"fragment repeated", {{frag(0, 3, 10), 10}, {frag(1, 3, 10), 10}, {frag(1, 3, 10), 10}, {frag(2, 3, 5), 5}},
         false},
        {"last fragment short: the link broke in it", {{frag(0, 3, 10), 10}, {frag(1, 3, 10), 10}, {frag(2, 3, 5), 3}},
         false},
        {"a fragment before the last short of its chunk", {{frag(0, 3, 10), 10}, {frag(1, 3, 7), 7}, {frag(2, 3, 5), 5}},
         false},
        {"count changes mid-frame", {{frag(0, 3, 10), 10}, {frag(1, 4, 10), 10}, {frag(2, 3, 5), 5}}, false},
        {"index equal to count never completes", {{frag(0, 3, 10), 10}, {frag(1, 3, 10), 10}, {frag(3, 3, 5), 5}},
         false},
        {"no start", {{frag(1, 3, 10), 10}, {frag(2, 3, 5), 5}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(64, 0xEE);
        FrameAssembler a(buffer.data(), buffer.size(), chunk);
        FrameAssembler::Step last = FrameAssembler::Step::Incomplete;
        for (const Piece &p : c.pieces) {
            // The header check passes even for the broken cases, so it is add() that has to notice
            // the gap, the repeat or the changed count.
            ASSERT_TRUE(a.headerAcceptable(p.h));
            last = a.add(p.h, data.data() + size_t(p.h.index) * chunk, p.received);
        }
        EXPECT_EQ(last == FrameAssembler::Step::Complete, c.complete);
        if (c.complete) {
            ASSERT_EQ(a.frameSize(), 25u);
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 25), data);
        } else {
            // Some faults may be counted as soon as add() sees them, others only when the
            // unfinished frame is given up. Either way the total must be one.
            a.abandon();
            EXPECT_EQ(a.droppedFrames(), 1u) << "one broken frame, counted once";
        }
    }

    // A new frame after a cut one: the cut frame is dropped, the new one whole.
    std::vector<uint8_t> buffer(64);
    FrameAssembler a(buffer.data(), buffer.size(), chunk);
    EXPECT_EQ(a.add(frag(0, 3, 10), data.data(), 10), FrameAssembler::Step::Incomplete);
    const auto next = pattern(12, 90);
    // Dropped speaks of the old frame, not of this fragment: the fragment is kept as the start of
    // the new frame, and the next 2 bytes complete it at 10 + 2 = 12.
    EXPECT_EQ(a.add(frag(0, 2, 10), next.data(), 10), FrameAssembler::Step::Dropped);
    EXPECT_EQ(a.add(frag(1, 2, 2), next.data() + 10, 2), FrameAssembler::Step::Complete);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 12), next);
    EXPECT_EQ(a.droppedFrames(), 1u);
}

TEST(FrameAssembler, LyingHeadersAreRefused)
{
    std::vector<uint8_t> buffer(1000);
    // With chunks of 500, a buffer of 1000 has room for the fragments at index 0 and 1. Index 1
    // with 500 bytes ends exactly at the end and is accepted, while index 2 would start at 1000,
    // so even one byte is too many.
    FrameAssembler a(buffer.data(), buffer.size(), 500);
    EXPECT_TRUE(a.headerAcceptable({1, 2, 500}));
    EXPECT_FALSE(a.headerAcceptable({0, 1, 501})) << "length above the chunk";
    EXPECT_FALSE(a.headerAcceptable({3, 2, 10})) << "index above count";
    EXPECT_FALSE(a.headerAcceptable({2, 60000, 1})) << "beyond the frame buffer";
    EXPECT_FALSE(a.headerAcceptable({65535, 65535, 500})) << "the place would wrap a 32-bit product";
    // An index equal to the count passes when its bytes fit, here 0 bytes at offset 1000. Such a
    // frame is stopped later, as it never completes.
    EXPECT_TRUE(a.headerAcceptable({2, 2, 0}));
}

// Runs the same sequence for both codecs with new queues, since the wait has to end on either
// codec's key frame.
TEST(StreamFrameDispatcher, WaitsForAKeyFrameAfterAFullQueue)
{
    // Queue of 3 slots: holds 2.
    struct Codec {
        int32_t key;
        int32_t other;
    } codecs[] = {{FRAME_TYPE_H264_KEY, FRAME_TYPE_H264_OTHER}, {FRAME_TYPE_MPEG4_KEY, FRAME_TYPE_MPEG4_OTHER}};
    for (const Codec &c : codecs) {
        SCOPED_TRACE(c.key);
        FrameQueuePtr frames(InitQueueManager(3));
        AudioQueuePtr audio(InitAudioQueue(10));
        QueueCondition framesLock, audioLock;
        // Holds plain pointers only. The queues and locks are declared before the dispatcher, so
        // they outlive it.
        LiveStreamQueues q;
        q.frames = frames.get();
        q.framesLock = &framesLock;
        q.audio = audio.get();
        q.audioLock = &audioLock;
        // The recording callback is empty and no recording queue is set, so dispatching has to
        // work without either.
        StreamFrameDispatcher d(q, {});
        d.startLink();

        auto send = [&](int32_t type, int32_t ts) {
            const auto f = frame(type, ts);
            d.dispatch(f.data(), f.size());
        };
        send(c.other, 1); // a link starts waiting: dropped
        send(c.key, 2);
        send(c.other, 3);
        EXPECT_FALSE(d.waitingForKeyFrame());
        // Frames 2 and 3 have taken both places, so frame 4 is lost. Later frames that build on it
        // could not be decoded properly, hence the wait for a key frame.
        send(c.other, 4); // full
        EXPECT_TRUE(d.waitingForKeyFrame());

        uint8_t out[FRAME_DATA_CAPACITY];
        int32_t triple[3];
        // Taking frame 2 out frees a place. Frames 5 and 6 would now fit, so their loss below can
        // only come from the wait and not from a full queue.
        ASSERT_EQ(GetFrameFromQueue(frames.get(), out, triple), 20);
        EXPECT_EQ(triple[1], 2);
        send(c.other, 5);                  // dropped while waiting
        send(FRAME_TYPE_H264_OTHER_ALT, 6); // dropped as well (stored as 1)
        send(AUDIO_TYPE_AAC, 7);           // audio keeps flowing
        // Only frame 3 is left, as the audio frame went to its own queue.
        EXPECT_EQ(GetQueueFrameCount(frames.get()), 1);
        send(c.key, 8);
        EXPECT_FALSE(d.waitingForKeyFrame());

        // The queue goes from 3 straight to 8: what came before the gap stays, and the stream goes
        // on with a key frame.
        ASSERT_EQ(GetRecordFrameFromQueue(frames.get(), out, triple), 20);
        EXPECT_EQ(triple[1], 3);
        ASSERT_EQ(GetRecordFrameFromQueue(frames.get(), out, triple), 20);
        EXPECT_EQ(triple[1], 8);
        EXPECT_EQ(triple[2], c.key);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 20), pattern(20, 8)) << "the payload after the 12-byte header";
        // The audio pair has the type first and the timestamp second, unlike the video triple,
        // which has the timestamp at 1 and the type at 2.
        int32_t pair[2];
        EXPECT_EQ(GetAudioFromQueue(audio.get(), out, AUDIO_DATA_CAPACITY, pair), 20);
        EXPECT_EQ(pair[0], AUDIO_TYPE_AAC);
        EXPECT_EQ(pair[1], 7);
    }
}

TEST(StreamFrameDispatcher, RecordingStartsWithTheFirstH264KeyFrame)
{
    FrameQueuePtr frames(InitQueueManager(16));
    FrameQueuePtr recording(InitQueueManager(16));
    QueueCondition lock;
    LiveStreamQueues q;
    q.frames = frames.get();
    q.recording = recording.get();
    q.framesLock = &lock;
    bool recordingOn = true;
    // The callback reads the local flag by reference, so the test can switch recording between two
    // frames.
    StreamFrameDispatcher d(q, [&] { return recordingOn; });
    d.startLink();
    // The size has to reach both queues, so the width is checked on one and the height on the
    // other.
    d.setPictureSize(640, 360);
    EXPECT_EQ(frames->nWidth, 640);
    EXPECT_EQ(recording->nHeight, 360);

    // Timestamps run from 0 to 7 in this order. The live queue takes all eight, while the
    // recording leaves out the MJPEG frames at 3 and 6.
    const int32_t types[] = {FRAME_TYPE_H264_KEY_ALT, // ends the link's wait and opens the recording
                             FRAME_TYPE_H264_OTHER, FRAME_TYPE_MPEG4_KEY, FRAME_TYPE_MJPEG,
                             FRAME_TYPE_H264_KEY_ALT,
                             FRAME_TYPE_H264_OTHER_ALT, FRAME_TYPE_MJPEG, 5};
    int32_t ts = 0;
    for (int32_t t : types) {
        const auto f = frame(t, ts++);
        d.dispatch(f.data(), f.size());
    }
    EXPECT_EQ(GetQueueFrameCount(frames.get()), 8);
    uint8_t out[FRAME_DATA_CAPACITY];
    int32_t triple[3];
    const int32_t expectTs[] = {0, 1, 2, 4, 5, 7};
    // The ALT types come out as their plain H264 counterparts, so a reader of the recording needs
    // to know only one value for each kind. Type 5 passes unchanged.
    const int32_t expectType[] = {FRAME_TYPE_H264_KEY, FRAME_TYPE_H264_OTHER, FRAME_TYPE_MPEG4_KEY,
                                  FRAME_TYPE_H264_KEY, FRAME_TYPE_H264_OTHER, 5};
    ASSERT_EQ(GetQueueFrameCount(recording.get()), 6);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(GetRecordFrameFromQueue(recording.get(), out, triple), 20);
        EXPECT_EQ(triple[1], expectTs[i]);
        EXPECT_EQ(triple[2], expectType[i]);
    }

    // Recording off clears the start: it opens again at the next key frame.
    recordingOn = false;
    // The dispatcher learns of the switch only by asking the callback, so a frame has to pass
    // while recording is off. Turning the flag off and on with no frame between would go
    // unnoticed.
    auto f = frame(FRAME_TYPE_H264_OTHER, 20);
    d.dispatch(f.data(), f.size());
    recordingOn = true;
    f = frame(FRAME_TYPE_H264_OTHER, 21);
    d.dispatch(f.data(), f.size());
    // The six reads above emptied this queue, so 0 means that neither frame 20 nor frame 21 was
    // recorded, although recording was on again for 21.
    EXPECT_EQ(GetQueueFrameCount(recording.get()), 0);
}

// The links' waits written as "N s 500 µs" are N seconds and half a
// millisecond (rounded up to the socket waits' millisecond), on every road:
// not N.5 s, and not N s.
TEST(LinkWaits, SecondsAnd500MicrosecondsEverywhere)
{
    using std::chrono::milliseconds;
    // Default-constructed on purpose: the values under test are the ones a link uses when nobody
    // changes its timings.
    const LiveStreamTimings live;
    const TalkBackTimings talk;
    const RelayStreamTimings relay;
    const FilePlaybackTimings file;
    struct Case {
        const char *what;
        milliseconds wait;
        milliseconds expected;
    };
    // For N = 2 the wait is 2000.5 ms, which rounds up to 2001. Reading it as 2.5 s would give
    // 2500, and cutting off the fraction would give 2000.
    const Case cases[] = {
        {"direct stream: writable after connect", live.connectWait, milliseconds(2001)},
        {"direct stream: login reply", live.replyWait, milliseconds(2001)},
        {"direct stream: 412-byte packet", live.packetWait, milliseconds(2001)},
        {"direct talk: connect", talk.connectWait, milliseconds(3001)},
        {"direct talk: login and reply", talk.loginWait, milliseconds(3001)},
        {"relay talk: writable and reply", talk.relayWait, milliseconds(5001)},
        {"relay stream: writable for the login", relay.loginWriteWait, milliseconds(5001)},
        {"file open: writable and reply", file.connectWait, milliseconds(5001)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.wait, c.expected);
    }
    // Waits written as plain seconds stay as they are.
    EXPECT_EQ(talk.sendTimeout, milliseconds(3500));
    EXPECT_EQ(relay.startWriteWait, milliseconds(3500));
}
