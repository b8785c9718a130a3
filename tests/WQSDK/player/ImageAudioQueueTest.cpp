// Tests of the decoded-picture and audio ring queues.
#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/RingQueueAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Exercises the picture and audio ring queues: copying puts and gets, in-place filling and
// exchange of picture buffers, resets, and creation when an allocation fails. A queue of N slots
// holds N - 1 items, so small queues reach the full state and the wrap in a few puts. Live and
// file calls work on the same picture ring and differ in their result codes and in whether an
// empty picture is accepted. Picture buffers can change owner between caller and queue, so the
// tests follow who must give back or free each one.
TEST(ImageQueue, FullQueueRefusesAndKeepsQueuedPicturesInOrder)
{
    ImageQueuePtr q(InitImageQueue(4));
    ASSERT_TRUE(q);
    std::vector<uint8_t> pic(1000);
    for (int32_t i = 0; i < 3; ++i) {
        pic.assign(pic.size(), uint8_t(0x10 + i));
        // Size, time stamp, third value and width all vary with i (1000, 999, 998 bytes; widths
        // 40, 39, 38), so a get that mixes one picture's bytes with another's details fails a
        // check.
        ASSERT_EQ(PutImageToQueue(q.get(), pic.data(), 1000 - i, i, 25, 100 + i, ImageSize{40 - i, 25}), 1);
    }
    // The refused picture gets its own fill, so a put that copied its bytes before checking for
    // room would leave 0xEE in a queued picture.
    pic.assign(pic.size(), 0xEE);
    EXPECT_EQ(PutImageToQueue(q.get(), pic.data(), 1000, 99, 25, 0), 0) << "the N-th picture is refused";
    EXPECT_EQ(GetImageQueueCount(q.get()), 3);

    std::vector<uint8_t> out(IMAGE_DATA_CAPACITY);
    int32_t triple[3];
    ImageSize size;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(GetImageFromQueue(q.get(), out.data(), triple, &size), 1000 - i);
        EXPECT_EQ(out[0], uint8_t(0x10 + i)) << "not overwritten by the refused picture";
        EXPECT_EQ(out[size_t(1000 - i - 1)], uint8_t(0x10 + i));
        EXPECT_EQ(triple[0], 25);
        EXPECT_EQ(triple[1], i);
        EXPECT_EQ(triple[2], 100 + i);
        EXPECT_EQ(size.width, 40 - i) << "each picture keeps its own size";
        EXPECT_EQ(size.height, 25);
    }
    // An empty queue gives 0 from the live get and -2 from the file get. The frame queue has these
    // the other way round, so callers cannot share one test for "nothing there".
    EXPECT_EQ(GetImageFromQueue(q.get(), out.data(), triple), 0);
    EXPECT_EQ(GetFileImageFromQueue(q.get(), out.data(), triple), -2);
}

TEST(ImageQueue, PutAndGetResults)
{
    // One expected value serves two checks: a put returns 1 when it stores and 0 when it refuses,
    // which is also the picture count of a queue that was empty before.
    struct Case {
        const char *name;
        bool file;
        int32_t size;
        int32_t expected;
    };
    const Case cases[] = {
        {"live largest", false, IMAGE_DATA_CAPACITY, 1},
        {"live one too long", false, IMAGE_DATA_CAPACITY + 1, 0},
        {"live empty", false, 0, 0},
        {"file empty", true, 0, 1},
        {"file negative", true, -1, 0},
        {"file one too long", true, IMAGE_DATA_CAPACITY + 1, 0},
    };
    // One byte over the capacity, so the source is fully readable even at the size of the "one too
    // long" cases.
    std::vector<uint8_t> pic(size_t(IMAGE_DATA_CAPACITY) + 1, 0x77);
    std::vector<uint8_t> out(IMAGE_DATA_CAPACITY);
    int32_t triple[3];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageQueuePtr q(InitImageQueue(2));
        ASSERT_TRUE(q);
        const int32_t r = c.file ? PutFileImageToQueue(q.get(), pic.data(), c.size, 1, 30, 2)
                                 : PutImageToQueue(q.get(), pic.data(), c.size, 1, 30, 2);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(GetImageQueueCount(q.get()), c.expected);
        if (c.expected == 1) {
            // The file get reads back live puts too. It is needed for the "file empty" case, where
            // the stored size is 0: the live get also answers 0 for an empty queue, while the file
            // get says -2 for that.
            EXPECT_EQ(GetFileImageFromQueue(q.get(), out.data(), triple), c.size);
        }
    }
    int64_t extra = 0;
    EXPECT_EQ(PutImageToQueue(nullptr, pic.data(), 10, 0, 0, 0), 0);
    EXPECT_EQ(PutImageToQueue(nullptr, nullptr, 10, 0, 0, 0), 0);
    EXPECT_EQ(GetImageFromQueue(nullptr, out.data(), triple), -1);
    EXPECT_EQ(GetFileImageFromQueueEx(nullptr, out.data(), triple, &extra), -1);
    EXPECT_EQ(GetImageQueueCount(nullptr), -1);

    ImageQueuePtr q(InitImageQueue(3));
    ASSERT_TRUE(q);
    // The live and the file put go into one ring and come out in put order; sizes 5 and 6 tell
    // them apart, and -9 shows that the extra value keeps its sign.
    ASSERT_EQ(PutImageToQueueEx(q.get(), pic.data(), 5, 1, 30, 2, 555), 1);
    ASSERT_EQ(PutFileImageToQueueEx(q.get(), pic.data(), 6, 1, 30, 2, -9), 1);
    EXPECT_EQ(GetImageFromQueueEx(q.get(), out.data(), triple, &extra), 5);
    EXPECT_EQ(extra, 555);
    EXPECT_EQ(GetFileImageFromQueueEx(q.get(), out.data(), triple, &extra), 6);
    EXPECT_EQ(extra, -9);
}

TEST(ImageQueue, WrapsAroundAndResets)
{
    ImageQueuePtr q(InitImageQueue(3));
    ASSERT_TRUE(q);
    std::vector<uint8_t> out(IMAGE_DATA_CAPACITY);
    int32_t triple[3];
    int32_t expected = 0;
    // Each even i leaves one picture queued and the next odd i makes two, the most that 3 slots
    // hold, before the drain. Every drain therefore moves the start by 2 of 3 slots, so the wrap
    // falls at different points of the pair.
    for (int32_t i = 0; i < 20; ++i) {
        const uint8_t b[3] = {uint8_t(i), 1, 2};
        ASSERT_EQ(PutImageToQueue(q.get(), b, 3, i, 25, 0), 1);
        if (i % 2 == 0)
            continue; // let two build up before draining
        while (GetImageQueueCount(q.get()) > 0) {
            ASSERT_EQ(GetImageFromQueue(q.get(), out.data(), triple), 3);
            EXPECT_EQ(triple[1], expected);
            EXPECT_EQ(out[0], uint8_t(expected));
            ++expected;
        }
    }
    EXPECT_EQ(expected, 20);
    // Non-zero values are planted first, as the zero checks after the reset would otherwise prove
    // nothing.
    q->nWidth = 320;
    q->nHeight = 240;
    const uint8_t b[1] = {1};
    PutImageToQueue(q.get(), b, 1, 0, 25, 0);
    EXPECT_EQ(ResetImageQueue(q.get()), 1);
    EXPECT_EQ(GetImageQueueCount(q.get()), 0);
    EXPECT_EQ(q->nWidth, 0);
    EXPECT_EQ(q->nHeight, 0);
    EXPECT_EQ(ResetImageQueue(nullptr), 0);
}

TEST(ImageQueue, BuffersFilledInPlaceAndPicturesTakenByExchange)
{
    // The decode worker's way in (fill a buffer of the queue's, then commit)
    // and the pacing worker's way out (exchange buffers with the read slot),
    // around the ring several times, with a full queue on the way.
    ImageQueuePtr q(InitImageQueue(3));
    ASSERT_TRUE(q);
    // It must have the full picture capacity, because the first take hands this buffer over to the
    // queue, where a later picture of any accepted size may be written into it.
    uint8_t *mine = static_cast<uint8_t *>(std::calloc(1, IMAGE_DATA_CAPACITY));
    uint8_t *filling = nullptr;
    int32_t triple[3];
    ImageSize size;
    double arrived = 0;
    uint8_t next = 1, expected = 1;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 3; ++i) {
            // A refused commit leaves its buffer here, so the next round starts with that one. In
            // round 0 the third picture is refused and round 1 refills the same buffer; acquiring
            // a new one over it would lose the only pointer to it.
            if (!filling)
                filling = ImageQueueAcquireBuffer(q.get());
            ASSERT_NE(filling, nullptr);
            std::memset(filling, next, 600); // written without the lock, as the decoder does
            // The pointer is passed by address because a successful commit sets it to null. Time
            // stamp and arrival time both come from next, so a picture paired with another's
            // details shows up below.
            const int32_t stored =
                CommitImageBuffer(q.get(), &filling, ImagePicture{600, next, 25, 0, {20, 20}, 0, 100.0 + next});
            EXPECT_EQ(stored, i < 2 ? 1 : 0) << "the third picture finds the queue full";
            EXPECT_EQ(filling == nullptr, stored == 1) << "a stored buffer is the queue's, a refused one the caller's";
            // Only a stored picture uses up its number: round 0 stores 1 and 2, is refused 3, and
            // round 1 offers 3 again. That keeps expected free of gaps.
            next += stored;
        }
        for (int i = 0; i < 2; ++i) {
            // After the take the old pointer belongs to the queue and may only be compared, not
            // read or freed.
            uint8_t *before = mine;
            ASSERT_EQ(TakeImageFromQueue(q.get(), &mine, triple, &size, nullptr, &arrived), 600);
            EXPECT_NE(mine, before) << "the buffers changed hands";
            EXPECT_EQ(mine[0], expected);
            EXPECT_EQ(mine[599], expected);
            EXPECT_EQ(triple[1], expected);
            EXPECT_EQ(size.width, 20);
            EXPECT_EQ(arrived, 100.0 + expected);
            ++expected;
        }
        EXPECT_EQ(TakeImageFromQueue(q.get(), &mine, triple), 0);
    }
    uint8_t *none = nullptr;
    EXPECT_EQ(CommitImageBuffer(q.get(), &none, ImagePicture{10}), 0);
    // filling still holds the buffer refused in the last round, so it is the size of 0 that causes
    // this refusal and not a missing buffer.
    EXPECT_EQ(CommitImageBuffer(q.get(), &filling, ImagePicture{0}), 0) << "an empty live picture";
    EXPECT_EQ(CommitImageBuffer(nullptr, &filling, ImagePicture{10}), 0);
    EXPECT_EQ(ImageQueueAcquireBuffer(nullptr), nullptr);
    // The refused commits left this buffer with the caller, who has to hand it back.
    ImageQueueReleaseBuffer(q.get(), filling);
    // After the exchanges this is no longer the buffer allocated above but one that came from the
    // queue, so the queue's buffers have to be ones that free() accepts.
    std::free(mine);
}

TEST(ImageQueue, BuffersAreMadeAsPicturesFillTheQueueAndGoBackWhenItEmpties)
{
    // A queue of 20 slots that never holds more than a few pictures holds
    // only as many buffers (plus the spares), however often the ring goes
    // round; copy puts and gets, in-place commits and exchanges alike. A
    // reset and a trim give every buffer back.
    ImageQueuePtr q(InitImageQueue(20));
    ASSERT_TRUE(q);
    EXPECT_EQ(ImageQueueBuffersHeld(q.get()), 0) << "nothing is allocated at creation";
    std::vector<uint8_t> pic(4000, 0x5A), out(IMAGE_DATA_CAPACITY);
    uint8_t *mine = static_cast<uint8_t *>(std::calloc(1, IMAGE_DATA_CAPACITY));
    int32_t triple[3];
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // The way in alternates by 2 and the way out goes by 3, so each pairing of copy or commit
        // with copy or exchange comes up within every six pictures.
        if (i % 2 == 0) {
            ASSERT_EQ(PutImageToQueue(q.get(), pic.data(), 4000, i, 25, 0), 1);
        } else {
            uint8_t *b = ImageQueueAcquireBuffer(q.get());
            ASSERT_NE(b, nullptr);
            std::memset(b, i, 4000);
            ASSERT_EQ(CommitImageBuffer(q.get(), &b, ImagePicture{4000, i, 25}), 1);
        }
        if (i < 3)
            continue; // three pictures wait from here on
        if (i % 3 == 0)
            ASSERT_EQ(GetImageFromQueue(q.get(), out.data(), triple), 4000);
        else
            ASSERT_EQ(TakeImageFromQueue(q.get(), &mine, triple), 4000);
        // At i = 3 the put makes four pictures and the get takes number 0, leaving three; the lag
        // of 3 and the bound of 3 plus spares hold from there on.
        EXPECT_EQ(triple[1], i - 3);
        EXPECT_LE(ImageQueueBuffersHeld(q.get()), 3 + kImageQueueSpares);
    }
    // Filling it whole needs a buffer for every picture, never more.
    while (PutImageToQueue(q.get(), pic.data(), 4000, 0, 25, 0) == 1) {
    }
    EXPECT_EQ(GetImageQueueCount(q.get()), 19);
    // An exact count: the spares must be used up before new buffers are made, or more than 19
    // would be held.
    EXPECT_EQ(ImageQueueBuffersHeld(q.get()), 19);
    ResetImageQueue(q.get());
    EXPECT_EQ(ImageQueueBuffersHeld(q.get()), kImageQueueSpares) << "the dropped pictures' buffers go back";
    // The reset keeps the spares for the next pictures, so it takes the trim after it to bring the
    // count to zero.
    TrimImageQueue(q.get());
    EXPECT_EQ(ImageQueueBuffersHeld(q.get()), 0);
    EXPECT_EQ(ImageQueueBuffersHeld(nullptr), -1);
    // And it fills again afterwards.
    ASSERT_EQ(PutImageToQueue(q.get(), pic.data(), 4000, 7, 25, 0), 1);
    ASSERT_EQ(GetImageFromQueue(q.get(), out.data(), triple), 4000);
    EXPECT_EQ(out[3999], 0x5A);
    std::free(mine);
}

TEST(AudioQueue, CapacitySizesAndOrder)
{
    AudioQueuePtr q(InitAudioQueue(4));
    ASSERT_TRUE(q);
    std::vector<uint8_t> block(AUDIO_DATA_CAPACITY + 1, 0x42);
    // The refused block goes first, so the kind is learnt while nothing has been stored yet.
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), AUDIO_DATA_CAPACITY + 1, 1, AUDIO_TYPE_PCM), 0);
    EXPECT_EQ(q->nAudioKind, AUDIO_TYPE_PCM) << "the kind is learnt even from a refused block";
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), AUDIO_DATA_CAPACITY, 1, AUDIO_TYPE_PCM), 1);
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), 10, 2, AUDIO_TYPE_AAC), 1);
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), -1, 3, AUDIO_TYPE_AAC), 0);
    EXPECT_EQ(PutAudioToQueue(q.get(), nullptr, 10, 3, AUDIO_TYPE_AAC), 0);
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), 256, 3, AUDIO_TYPE_IMA_ADPCM), 1);
    EXPECT_EQ(PutAudioToQueue(q.get(), block.data(), 256, 4, AUDIO_TYPE_IMA_ADPCM), 0) << "holds N - 1";
    // The queue's kind stays at the first one seen although AAC and ADPCM blocks followed. The
    // type of a single block comes from pair[0] of its get.
    EXPECT_EQ(q->nAudioKind, AUDIO_TYPE_PCM);
    EXPECT_EQ(GetAudioQueueCount(q.get()), 3);

    std::vector<uint8_t> out(AUDIO_DATA_CAPACITY, 0);
    int32_t pair[2];
    // The front block does not fit into 2047 bytes, so the get fails without moving on. It also
    // holds up the 10-byte block behind it until a caller offers enough room.
    EXPECT_EQ(GetAudioFromQueue(q.get(), out.data(), 2047, pair), -2) << "never truncated";
    EXPECT_EQ(GetAudioQueueCount(q.get()), 3) << "the long block stays queued";
    EXPECT_EQ(GetAudioFromQueue(q.get(), out.data(), AUDIO_DATA_CAPACITY, pair), AUDIO_DATA_CAPACITY);
    EXPECT_EQ(out[AUDIO_DATA_CAPACITY - 1], 0x42);
    EXPECT_EQ(pair[0], AUDIO_TYPE_PCM);
    EXPECT_EQ(pair[1], 1);
    EXPECT_EQ(GetAudioFromQueue(q.get(), out.data(), AUDIO_DATA_CAPACITY, pair), 10);
    EXPECT_EQ(pair[0], AUDIO_TYPE_AAC);
    EXPECT_EQ(GetAudioFromQueue(q.get(), out.data(), AUDIO_DATA_CAPACITY, pair), 256);
    EXPECT_EQ(pair[1], 3);
    EXPECT_EQ(GetAudioFromQueue(q.get(), out.data(), AUDIO_DATA_CAPACITY, pair), 0);
    EXPECT_EQ(IsAudioQueueEmpty(q.get()), 1);
}

TEST(AudioQueue, StoredBlockIsZeroFilledBeyondItsSize)
{
    AudioQueuePtr q(InitAudioQueue(2));
    ASSERT_TRUE(q);
    std::vector<uint8_t> big(AUDIO_DATA_CAPACITY, 0xFF);
    std::vector<uint8_t> out(AUDIO_DATA_CAPACITY);
    int32_t pair[2];
    ASSERT_EQ(PutAudioToQueue(q.get(), big.data(), AUDIO_DATA_CAPACITY, 0, AUDIO_TYPE_PCM), 1);
    ASSERT_EQ(GetAudioFromQueue(q.get(), out.data(), AUDIO_DATA_CAPACITY, pair), AUDIO_DATA_CAPACITY);
    const uint8_t small[2] = {1, 2};
    ASSERT_EQ(PutAudioToQueue(q.get(), small, 2, 0, AUDIO_TYPE_PCM), 1);
    // The slot is the one used before (2 slots), so old bytes would show here.
    const _tagAudioData *slot = q->pAudioList[1];
    EXPECT_EQ(slot->pData[0], 1);
    // Index 2 is the first byte past the 2-byte block; with the last byte of the slot it covers
    // both ends of the zeroed tail.
    EXPECT_EQ(slot->pData[2], 0);
    EXPECT_EQ(slot->pData[AUDIO_DATA_CAPACITY - 1], 0);
}

TEST(AudioQueue, ResetAndMissingQueue)
{
    AudioQueuePtr q(InitAudioQueue(3));
    ASSERT_TRUE(q);
    const uint8_t b[4] = {};
    PutAudioToQueue(q.get(), b, 4, 0, AUDIO_TYPE_IMA_ADPCM);
    EXPECT_EQ(q->nAudioKind, AUDIO_TYPE_IMA_ADPCM);
    EXPECT_EQ(ResetAudioQueueManager(q.get()), 1);
    EXPECT_EQ(q->nAudioKind, 0);
    EXPECT_EQ(IsAudioQueueEmpty(q.get()), 1);

    uint8_t out[8];
    int32_t pair[2];
    // A missing queue gives -2 here but 0 from the picture put, and for the audio get -2 means too
    // little room, so the codes have to be read per function.
    EXPECT_EQ(PutAudioToQueue(nullptr, b, 4, 0, AUDIO_TYPE_PCM), -2);
    EXPECT_EQ(GetAudioFromQueue(nullptr, out, 8, pair), -1);
    EXPECT_EQ(IsAudioQueueEmpty(nullptr), 1);
    EXPECT_EQ(ResetAudioQueueManager(nullptr), 0);
    EXPECT_EQ(DestroyAudioQueue(nullptr), 1);
}

TEST(RingQueues, FailedAllocationsUnwindToNone)
{
    struct Case {
        const char *name;
        bool (*create)();
        const char *message;
    };
    // The messages are matched as part of the printed text. The picture queue reports under the
    // same name as the frame queue, so the text alone does not tell which of the two failed.
    const Case cases[] = {
        {"picture", [] {
             t_image_queue *q = InitImageQueue(2);
             // Destroying comes without a null check, so the same function serves the failing runs
             // and the successful one at the end.
             DestroyImageQueue(q);
             return q != nullptr;
         }, "InitQueueManager"},
        {"audio", [] {
             _tagAudioQueueManager *q = InitAudioQueue(2);
             DestroyAudioQueue(q);
             return q != nullptr;
         }, "InitAudioQueue"},
    };
    // Header, slot array, then each of 2 slots: with its buffer for the audio
    // queue (6 allocations); the picture queue's slots get theirs as pictures
    // fill them (4 allocations).
    for (const Case &c : cases) {
        // Two allocations for header and slot array, plus one per slot (2 + 2 = 4) or two per slot
        // (2 + 2 * 2 = 6). The count must follow the code: too high and the last run succeeds, too
        // low and a failure point goes untested.
        const int allocations = std::string(c.name) == "picture" ? 4 : 6;
        for (int ok = 0; ok < allocations; ++ok) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(ok));
            ringqueue::failAllocationAfter(ok);
            testing::internal::CaptureStderr();
            const bool made = c.create();
            const std::string printed = testing::internal::GetCapturedStderr();
            // The setting is not tied to a queue, so left on it could reach creations that are
            // meant to succeed, such as the one after this loop.
            ringqueue::failAllocationAfter(-1);
            EXPECT_FALSE(made);
            EXPECT_NE(printed.find(c.message), std::string::npos);
        }
        EXPECT_TRUE(c.create());
    }
}
