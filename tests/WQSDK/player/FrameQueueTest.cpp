// Tests of the encoded-frame ring queue and the live receiver's key-frame wait.
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/RingQueueAlloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> frameBytes(int32_t size, uint8_t fill)
{
    return std::vector<uint8_t>(size_t(size), fill);
}

struct Got {
    int32_t size = 0;
    int32_t triple[3] = {0, 0, 0};
    std::vector<uint8_t> data = std::vector<uint8_t>(FRAME_DATA_CAPACITY);
};

// Puts a 4-byte frame whose bytes and time stamp carry `id`.
int32_t putTagged(_tagQueueManager *q, int32_t id, int32_t type)
{
    const uint8_t bytes[4] = {uint8_t(id), uint8_t(id >> 8), 0xAB, 0xCD};
    return PutFrameToQueue(q, bytes, 4, id, 25, type, 0);
}

} // namespace

TEST(FrameQueue, HoldsOneLessThanItsSlots)
{
    FrameQueuePtr q(InitQueueManager(5));
    ASSERT_TRUE(q);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(putTagged(q.get(), i, FRAME_TYPE_H264_OTHER), 2);
    EXPECT_EQ(GetQueueFrameCount(q.get()), 4);
    EXPECT_EQ(putTagged(q.get(), 99, FRAME_TYPE_H264_KEY), 0) << "the N-th put finds the queue full";
    EXPECT_EQ(GetQueueFrameCount(q.get()), 4);

    Got g;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
        EXPECT_EQ(g.triple[1], i) << "frames leave in the order they came";
        EXPECT_EQ(g.data[0], uint8_t(i));
    }
    EXPECT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), -2);
    EXPECT_EQ(IsQueueEmpty(q.get()), 1);
}

TEST(FrameQueue, WrapsAroundKeepingOrderAndContent)
{
    FrameQueuePtr q(InitQueueManager(4));
    ASSERT_TRUE(q);
    Got g;
    int32_t next = 0;
    // Several laps round the ring, with a varying fill level.
    for (int lap = 0; lap < 10; ++lap) {
        const int32_t fill = 1 + lap % 3;
        for (int32_t i = 0; i < fill; ++i)
            ASSERT_EQ(putTagged(q.get(), next + i, FRAME_TYPE_H264_OTHER), 2);
        EXPECT_EQ(GetQueueFrameCount(q.get()), fill);
        for (int32_t i = 0; i < fill; ++i) {
            ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
            EXPECT_EQ(g.triple[1], next + i);
            EXPECT_EQ(g.data[0], uint8_t(next + i));
            EXPECT_EQ(g.data[2], 0xAB);
        }
        next += fill;
    }
}

TEST(FrameQueue, CountAcrossTheWrap)
{
    FrameQueuePtr q(InitQueueManager(40));
    ASSERT_TRUE(q);
    q->nReadIndex = 38;
    q->nWriteIndex = 3;
    EXPECT_EQ(GetQueueFrameCount(q.get()), 5);
    EXPECT_EQ(IsQueueEmpty(q.get()), 0);
    EXPECT_EQ(GetQueueFrameCount(nullptr), -1);
    EXPECT_EQ(IsQueueEmpty(nullptr), 1);
}

TEST(FrameQueue, PutResultsBySizeAndKind)
{
    struct Case {
        const char *name;
        bool file;
        int32_t size;
        bool nullData;
        int32_t expected;
        bool stored;
    };
    const Case cases[] = {
        {"live largest", false, FRAME_DATA_CAPACITY, false, 2, true},
        {"live one too long", false, FRAME_DATA_CAPACITY + 1, false, 1, false},
        {"live empty", false, 0, false, 1, false},
        {"live negative", false, -5, false, 1, false},
        {"live no data", false, 10, true, 1, false},
        {"file largest", true, FRAME_DATA_CAPACITY, false, 1, true},
        {"file empty", true, 0, false, 1, true},
        {"file one too long", true, FRAME_DATA_CAPACITY + 1, false, 1, false},
        {"file negative", true, -1, false, 1, false},
    };
    const auto big = frameBytes(FRAME_DATA_CAPACITY + 1, 0x5A);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameQueuePtr q(InitQueueManager(3));
        ASSERT_TRUE(q);
        const uint8_t *data = c.nullData ? nullptr : big.data();
        testing::internal::CaptureStderr();
        const int32_t r = c.file ? PutFileFrameToQueue(q.get(), data, c.size, 7, 25, 1, 3)
                                 : PutFrameToQueue(q.get(), data, c.size, 7, 25, 1, 3);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(GetQueueFrameCount(q.get()), c.stored ? 1 : 0);
        if (!c.file && !c.stored) {
            EXPECT_NE(printed.find("QueueManager check pData NULL or nDataSize:"), std::string::npos);
        }
        if (c.stored) {
            Got g;
            const int32_t got = c.file ? GetFileFrameFromQueue(q.get(), g.data.data(), g.triple)
                                       : GetFrameFromQueue(q.get(), g.data.data(), g.triple);
            EXPECT_EQ(got, c.size);
            EXPECT_EQ(g.triple[0], 25);
            EXPECT_EQ(g.triple[1], 7);
            EXPECT_EQ(g.triple[2], 3);
            if (c.size > 0) {
                EXPECT_EQ(g.data[size_t(c.size) - 1], 0x5A);
            }
        }
    }
}

TEST(FrameQueue, MissingQueueResults)
{
    uint8_t b[4] = {};
    int32_t t[3];
    int64_t x = 0;
    EXPECT_EQ(PutFrameToQueue(nullptr, b, 4, 0, 0, 0, 0), -1);
    EXPECT_EQ(PutFrameToQueueEx(nullptr, b, 4, 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(PutFileFrameToQueue(nullptr, b, 4, 0, 0, 0, 0), 0);
    EXPECT_EQ(GetFrameFromQueue(nullptr, b, t), -1);
    EXPECT_EQ(GetFrameFromQueueEx(nullptr, b, t, &x), -1);
    EXPECT_EQ(GetRecordFrameFromQueue(nullptr, b, t), -1);
    EXPECT_EQ(GetFileFrameFromQueue(nullptr, b, t), -1);
    EXPECT_EQ(ResetQueueManager(nullptr), 0);
    EXPECT_EQ(SetQueueManagerParam(nullptr, 1, 1), 0);
    EXPECT_EQ(DestroyQueueManager(nullptr), 1);
    ClearQueue(nullptr);
}

TEST(FrameQueue, CodecKindLearntFromFirstSuitableTypeEvenWhenFull)
{
    FrameQueuePtr q(InitQueueManager(2));
    ASSERT_TRUE(q);
    uint8_t b[1] = {1};
    EXPECT_EQ(PutFrameToQueue(q.get(), b, 1, 0, 25, 5, 0), 2);
    EXPECT_EQ(q->nCodecKind, CODEC_KIND_NONE) << "type 5 names no codec";
    EXPECT_EQ(PutFrameToQueue(q.get(), b, 1, 0, 25, FRAME_TYPE_MPEG4_KEY, 0), 0) << "queue of 2 holds 1";
    EXPECT_EQ(q->nCodecKind, CODEC_KIND_MPEG4);
    EXPECT_EQ(PutFrameToQueue(q.get(), b, 1, 0, 25, FRAME_TYPE_H264_KEY, 0), 0);
    EXPECT_EQ(q->nCodecKind, CODEC_KIND_MPEG4) << "the first kind stays until a reset";

    ResetQueueManager(q.get());
    EXPECT_EQ(PutFrameToQueue(q.get(), b, 1, 0, 25, FRAME_TYPE_MJPEG, 0), 2);
    EXPECT_EQ(q->nCodecKind, CODEC_KIND_MJPEG);
}

TEST(FrameQueue, WaitForKeyFrameGetSkipsToTheKeyFrame)
{
    FrameQueuePtr q(InitQueueManager(8));
    ASSERT_TRUE(q);
    const int32_t types[] = {1, 1, 0, 1};
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(putTagged(q.get(), i, types[i]), 2);
    q->bWaitKeyFrame = 1;
    Got g;
    EXPECT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
    EXPECT_EQ(g.triple[1], 2) << "the type-0 frame";
    EXPECT_EQ(q->bWaitKeyFrame, 0);
    EXPECT_EQ(GetQueueFrameCount(q.get()), 1);

    // Only other frames queued: the wait empties the queue and stays set.
    ResetQueueManager(q.get());
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(putTagged(q.get(), i, FRAME_TYPE_H264_OTHER), 2);
    q->bWaitKeyFrame = 1;
    EXPECT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), -2);
    EXPECT_EQ(IsQueueEmpty(q.get()), 1);
    EXPECT_EQ(q->bWaitKeyFrame, 1);

    // The MJPEG picture and the MPEG-4 key frame also end the wait; the record
    // get reports the type as the triple's third value.
    for (int32_t keyType : {FRAME_TYPE_MJPEG, FRAME_TYPE_MPEG4_KEY}) {
        SCOPED_TRACE(keyType);
        ResetQueueManager(q.get());
        ASSERT_EQ(putTagged(q.get(), 10, FRAME_TYPE_MPEG4_OTHER), 2);
        ASSERT_EQ(putTagged(q.get(), 11, keyType), 2);
        q->bWaitKeyFrame = 1;
        EXPECT_EQ(GetRecordFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
        EXPECT_EQ(g.triple[1], 11);
        EXPECT_EQ(g.triple[2], keyType);
    }

    // A file put clears the wait, and the file get never skips.
    ResetQueueManager(q.get());
    q->bWaitKeyFrame = 1;
    uint8_t b[1] = {9};
    ASSERT_EQ(PutFileFrameToQueue(q.get(), b, 1, 5, 25, FRAME_TYPE_H264_OTHER, 42), 1);
    EXPECT_EQ(q->bWaitKeyFrame, 0);
    EXPECT_EQ(GetFileFrameFromQueue(q.get(), g.data.data(), g.triple), 1);
    EXPECT_EQ(g.triple[2], 42);
    EXPECT_EQ(GetFileFrameFromQueue(q.get(), g.data.data(), g.triple), 0) << "empty file get";
}

TEST(FrameQueue, ExVariantsCarryTheExtraValue)
{
    FrameQueuePtr q(InitQueueManager(4));
    ASSERT_TRUE(q);
    uint8_t b[2] = {1, 2};
    ASSERT_EQ(PutFrameToQueueEx(q.get(), b, 2, 10, 25, FRAME_TYPE_H264_KEY, 0, 0x123456789ALL), 2);
    ASSERT_EQ(PutFileFrameToQueueEx(q.get(), b, 2, 11, 25, FRAME_TYPE_H264_OTHER, 7, -3), 1);
    Got g;
    int64_t extra = 0;
    EXPECT_EQ(GetFrameFromQueueEx(q.get(), g.data.data(), g.triple, &extra), 2);
    EXPECT_EQ(extra, 0x123456789ALL);
    EXPECT_EQ(g.triple[2], FRAME_TYPE_H264_KEY);
    EXPECT_EQ(GetFileFrameFromQueueEx(q.get(), g.data.data(), g.triple, &extra), 2);
    EXPECT_EQ(extra, -3);
    EXPECT_EQ(g.triple[2], 7);

    // The live receiver's arrival time goes with its frame; a frame put
    // without one into the same slot later does not inherit it.
    bool waiting = false;
    double arrived = -1;
    ClearQueue(q.get());
    ASSERT_EQ(PutLiveVideoFrame(q.get(), waiting, b, 2, 12, 25, FRAME_TYPE_H264_KEY, 5, 1234.5), 2);
    EXPECT_EQ(GetFrameFromQueueEx(q.get(), g.data.data(), g.triple, &extra, &arrived), 2);
    EXPECT_EQ(arrived, 1234.5);
    EXPECT_EQ(extra, 5);
    ClearQueue(q.get());
    ASSERT_EQ(PutLiveVideoFrame(q.get(), waiting, b, 2, 13, 25, FRAME_TYPE_H264_OTHER, 0), 2);
    EXPECT_EQ(GetFrameFromQueueEx(q.get(), g.data.data(), g.triple, &extra, &arrived), 2);
    EXPECT_EQ(arrived, 0.0);
}

TEST(FrameQueue, ResetForgetsEverythingButTheWaitFlag)
{
    FrameQueuePtr q(InitQueueManager(4));
    ASSERT_TRUE(q);
    SetQueueManagerParam(q.get(), 640, 480);
    putTagged(q.get(), 1, FRAME_TYPE_H264_KEY);
    putTagged(q.get(), 2, FRAME_TYPE_H264_OTHER);
    q->bWaitKeyFrame = 1;
    EXPECT_EQ(ResetQueueManager(q.get()), 1);
    EXPECT_EQ(q->nCodecKind, 0);
    EXPECT_EQ(q->nWidth, 0);
    EXPECT_EQ(q->nHeight, 0);
    EXPECT_EQ(IsQueueEmpty(q.get()), 1);
    EXPECT_EQ(q->bWaitKeyFrame, 1);

    // ClearQueue empties and keeps the rest.
    SetQueueManagerParam(q.get(), 320, 240);
    putTagged(q.get(), 3, FRAME_TYPE_H264_KEY);
    ClearQueue(q.get());
    EXPECT_EQ(IsQueueEmpty(q.get()), 1);
    EXPECT_EQ(q->nCodecKind, CODEC_KIND_H264);
    EXPECT_EQ(q->nWidth, 320);
}

TEST(FrameQueue, LiveVideoPutWaitsForKeyFrameAfterFullQueue)
{
    FrameQueuePtr q(InitQueueManager(4)); // holds 3
    ASSERT_TRUE(q);
    bool waiting = false;
    uint8_t b[1] = {0};
    auto put = [&](int32_t type, int32_t ts) { return PutLiveVideoFrame(q.get(), waiting, b, 1, ts, 25, type); };

    EXPECT_EQ(put(FRAME_TYPE_H264_KEY, 0), 2);
    EXPECT_EQ(put(FRAME_TYPE_H264_OTHER, 1), 2);
    EXPECT_EQ(put(FRAME_TYPE_H264_OTHER, 2), 2);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(put(FRAME_TYPE_H264_OTHER, 3), 0);
    EXPECT_TRUE(waiting) << "a full queue starts the wait";

    Got g;
    ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 1); // room again
    EXPECT_EQ(put(FRAME_TYPE_H264_OTHER, 4), 0) << "not a key frame: dropped";
    EXPECT_EQ(put(FRAME_TYPE_MJPEG, 5), 2) << "MJPEG pictures keep flowing and leave the wait alone";
    EXPECT_TRUE(waiting);
    EXPECT_EQ(put(FRAME_TYPE_H264_KEY_ALT, 6), 0) << "the key frame finds the queue full again";
    EXPECT_TRUE(waiting);
    ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 1);
    EXPECT_EQ(put(FRAME_TYPE_H264_KEY_ALT, 7), 2) << "type 50 is stored as a key frame";
    EXPECT_FALSE(waiting);
    EXPECT_EQ(put(FRAME_TYPE_H264_OTHER_ALT, 8), 0);

    // What is queued: 2, 5, 7 (its type rewritten to 0).
    const int32_t expectTs[] = {2, 5, 7};
    const int32_t expectType[] = {FRAME_TYPE_H264_OTHER, FRAME_TYPE_MJPEG, FRAME_TYPE_H264_KEY};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(GetRecordFrameFromQueue(q.get(), g.data.data(), g.triple), 1);
        EXPECT_EQ(g.triple[1], expectTs[i]);
        EXPECT_EQ(g.triple[2], expectType[i]);
    }
}

TEST(FrameQueue, EveryFailedAllocationUnwindsToNone)
{
    // Header, slot array, then a slot for each of 3 slots: 5 allocations
    // (the slots' buffers are made as frames come).
    for (int ok = 0; ok < 5; ++ok) {
        SCOPED_TRACE(ok);
        ringqueue::failAllocationAfter(ok);
        testing::internal::CaptureStderr();
        _tagQueueManager *q = InitQueueManager(3);
        const std::string printed = testing::internal::GetCapturedStderr();
        ringqueue::failAllocationAfter(-1);
        EXPECT_EQ(q, nullptr);
        EXPECT_NE(printed.find("InitQueueManager"), std::string::npos);
        DestroyQueueManager(q);
    }
    FrameQueuePtr q(InitQueueManager(3));
    EXPECT_TRUE(q) << "with the seam off creation succeeds";
}

TEST(FrameQueue, BuffersAreMadeAsFramesFillTheQueueAndGoBackWhenItEmpties)
{
    // A queue of 40 slots that never holds more than a few frames holds only
    // as many buffers (plus the spares), however often the ring goes round,
    // and every frame leaves whole although its buffer held other frames
    // before: the frames are of different sizes, so a reused buffer still
    // holds the tail of a longer one. Key-frame skips, a reset and a trim
    // give every buffer back.
    FrameQueuePtr q(InitQueueManager(40));
    ASSERT_TRUE(q);
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), 0) << "nothing is allocated at creation";
    Got g;
    int64_t extra = 0;
    for (int32_t i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const int32_t size = 1000 + (i * 7919) % 60000;
        const auto bytes = frameBytes(size, uint8_t(i));
        ASSERT_EQ(PutFrameToQueueEx(q.get(), bytes.data(), size, i, 25, FRAME_TYPE_H264_OTHER, 0, i * 3), 2);
        if (i < 4)
            continue; // four frames wait from here on
        const int32_t want = 1000 + ((i - 4) * 7919) % 60000;
        ASSERT_EQ(GetFrameFromQueueEx(q.get(), g.data.data(), g.triple, &extra), want);
        EXPECT_EQ(g.triple[1], i - 4);
        EXPECT_EQ(extra, (i - 4) * 3);
        EXPECT_EQ(g.data[0], uint8_t(i - 4));
        EXPECT_EQ(g.data[size_t(want) - 1], uint8_t(i - 4)) << "the frame's last byte is its own";
        EXPECT_LE(FrameQueueBuffersHeld(q.get()), 4 + kFrameQueueSpares);
    }

    // Frames skipped on the way to a key frame give their buffers back too.
    ClearQueue(q.get());
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(putTagged(q.get(), 300 + i, i == 4 ? FRAME_TYPE_H264_KEY : FRAME_TYPE_H264_OTHER), 2);
    q->bWaitKeyFrame = 1;
    ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
    EXPECT_EQ(g.triple[1], 304);
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), kFrameQueueSpares);

    // Filling it whole needs a buffer for every frame, never more; a reset
    // (the start or stop of a stream) and a trim leave none.
    while (putTagged(q.get(), 1, FRAME_TYPE_H264_OTHER) == 2) {
    }
    EXPECT_EQ(GetQueueFrameCount(q.get()), 39);
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), 39);
    ResetQueueManager(q.get());
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), kFrameQueueSpares) << "the dropped frames' buffers go back";
    TrimFrameQueue(q.get());
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), 0);
    EXPECT_EQ(FrameQueueBuffersHeld(nullptr), -1);
    TrimFrameQueue(nullptr);

    // And it fills again afterwards.
    ASSERT_EQ(putTagged(q.get(), 7, FRAME_TYPE_H264_KEY), 2);
    ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
    EXPECT_EQ(g.data[0], 7);
    EXPECT_EQ(g.data[3], 0xCD);
}

TEST(FrameQueue, APutWithoutMemoryStoresNothingAndTheQueueGoesOn)
{
    // No memory for a frame's buffer: the put answers as for a full queue
    // (the live put then waits for a key frame, the file put is tried
    // again), and the frames queued before stay as they were.
    FrameQueuePtr q(InitQueueManager(4));
    ASSERT_TRUE(q);
    ASSERT_EQ(putTagged(q.get(), 1, FRAME_TYPE_H264_KEY), 2);
    const uint8_t b[2] = {1, 2};
    bool waiting = false;
    testing::internal::CaptureStderr();
    ringqueue::failAllocationAfter(0); // the next allocation fails
    const int32_t live = PutLiveVideoFrame(q.get(), waiting, b, 2, 2, 25, FRAME_TYPE_H264_OTHER);
    ringqueue::failAllocationAfter(0);
    const int32_t file = PutFileFrameToQueue(q.get(), b, 2, 3, 25, FRAME_TYPE_H264_OTHER, 0);
    ringqueue::failAllocationAfter(-1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no memory"), std::string::npos);
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(waiting) << "the live put waits for the next key frame";
    EXPECT_EQ(file, 0);
    EXPECT_EQ(GetQueueFrameCount(q.get()), 1);
    EXPECT_EQ(FrameQueueBuffersHeld(q.get()), 1);
    Got g;
    ASSERT_EQ(GetFrameFromQueue(q.get(), g.data.data(), g.triple), 4);
    EXPECT_EQ(g.triple[1], 1);
    EXPECT_EQ(PutLiveVideoFrame(q.get(), waiting, b, 2, 4, 25, FRAME_TYPE_H264_KEY), 2);
    EXPECT_FALSE(waiting);
}
