// How the stream's frame dispatcher feeds the recording queue: the decoder
// queue's wait for a key frame leaves no hole in the recording, and a
// recording queue that overflows goes on at the next key frame rather than
// with pictures whose references are gone.
#include "WQSDK/player/StreamProtocol.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace livestream;

namespace {

std::vector<uint8_t> frame(int32_t type, int32_t ts)
{
    std::vector<uint8_t> f(kFrameHeaderSize + 16, uint8_t(ts));
    wire::putLE32(f.data(), f.size(), 0, uint32_t(ts));
    wire::putLE32(f.data(), f.size(), 4, 25);
    wire::putLE32(f.data(), f.size(), 8, uint32_t(type));
    return f;
}

struct Feed {
    explicit Feed(int32_t frameSlots, int32_t recordingSlots)
        : frames(InitQueueManager(frameSlots)), recording(InitQueueManager(recordingSlots))
    {
        LiveStreamQueues q;
        q.frames = frames.get();
        q.recording = recording.get();
        q.framesLock = &lock;
        dispatcher = std::make_unique<StreamFrameDispatcher>(q, [] { return true; });
        dispatcher->startLink();
    }
    void send(int32_t type, int32_t ts)
    {
        const auto f = frame(type, ts);
        dispatcher->dispatch(f.data(), f.size());
    }
    // Time stamps of the frames in the recording queue, emptying it.
    std::vector<int32_t> takeRecorded()
    {
        std::vector<int32_t> out;
        std::vector<uint8_t> buf(FRAME_DATA_CAPACITY);
        int32_t triple[3];
        std::lock_guard<QueueCondition> held(lock);
        while (GetRecordFrameFromQueue(recording.get(), buf.data(), triple) > 0)
            out.push_back(triple[1]);
        return out;
    }

    int32_t takeDropped()
    {
        std::lock_guard<QueueCondition> held(lock);
        return TakeDroppedFrames(recording.get());
    }

    FrameQueuePtr frames;
    FrameQueuePtr recording;
    QueueCondition lock;
    std::unique_ptr<StreamFrameDispatcher> dispatcher;
};

constexpr int32_t K = FRAME_TYPE_H264_KEY;
constexpr int32_t P = FRAME_TYPE_H264_OTHER;

} // namespace

TEST(RecordingFeed, TheDecodersWaitForAKeyFrameLeavesNoHole)
{
    // A decoder queue of 3 slots (2 frames) that nobody empties: it is full
    // from the third frame on and then waits for a key frame, dropping P
    // pictures; the recording keeps every frame, the first key frame of the
    // link (which ends the decoder's first wait) included.
    Feed feed(3, 16);
    const int32_t types[] = {K, P, P, P, P, K, P, P};
    for (int32_t ts = 0; ts < 8; ++ts)
        feed.send(types[ts], ts);
    EXPECT_TRUE(feed.dispatcher->waitingForKeyFrame());
    EXPECT_EQ(GetQueueFrameCount(feed.frames.get()), 2);
    EXPECT_EQ(feed.takeRecorded(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(RecordingFeed, AFullRecordingQueueGoesOnAtTheNextKeyFrame)
{
    Feed feed(64, 4); // the recording queue holds 3 frames
    // The P pictures before the recording's first key frame are not its own.
    feed.send(P, -2);
    feed.send(P, -1);
    const int32_t types[] = {K, P, P, P /* full: dropped */};
    for (int32_t ts = 0; ts < 4; ++ts)
        feed.send(types[ts], ts);
    EXPECT_EQ(feed.takeRecorded(), (std::vector<int32_t>{0, 1, 2}));
    // Room again, but the P pictures after the hole would not decode.
    feed.send(P, 4);
    feed.send(P, 5);
    feed.send(K, 6);
    feed.send(P, 7);
    EXPECT_EQ(feed.takeRecorded(), (std::vector<int32_t>{6, 7}));
    // Every frame the file lacks counts as dropped: the refused one and the
    // two passed over.
    EXPECT_EQ(feed.takeDropped(), 3);
    // A new link goes on at its first key frame too, and counts what it
    // passes over.
    feed.dispatcher->startLink();
    feed.send(P, 8);
    feed.send(K, 9);
    feed.send(P, 10);
    EXPECT_EQ(feed.takeRecorded(), (std::vector<int32_t>{9, 10}));
    EXPECT_EQ(feed.takeDropped(), 1);
}
