// Tests of the frame and audio record caches' capacity and order rules.
#include "WQSDK/player/AudioDataCache.h"
#include "WQSDK/player/ImageDataCache.h"

#include <gtest/gtest.h>

namespace {

// Four bytes, all equal to tag, so the first byte of a block tells which one came out.
ByteBlock block(uint8_t tag)
{
    return std::make_shared<const std::vector<uint8_t>>(4, tag);
}

} // namespace

TEST(ImageDataCache, EncodedListRefusesTheThirtiethBlock)
{
    ImageDataCache cache;
    // Each put returns the new number of blocks, so the 29th returns 29 and the list is full. Only
    // the first block has type 1; the later zeros must not replace it.
    for (int i = 0; i < 29; ++i)
        ASSERT_EQ(cache.PutImageData(block(uint8_t(i)), i, 25, i == 0 ? 1 : 0), i + 1);
    EXPECT_EQ(cache.PutImageData(block(99), 99, 25, 0), -1);
    EXPECT_EQ(cache.PutImageData(nullptr, 0, 25, 0), -1);
    EXPECT_EQ(cache.nImageType, 1) << "the first type put while 0";
    // Reading back exactly 0 to 28 shows that the refused puts changed nothing.
    for (int i = 0; i < 29; ++i) {
        const ByteBlock b = cache.GetData();
        ASSERT_TRUE(b);
        EXPECT_EQ((*b)[0], uint8_t(i)) << "oldest first";
    }
    EXPECT_FALSE(cache.GetData());
    EXPECT_FALSE(cache.HasData());
}

TEST(ImageDataCache, SecondPutDropsTheOldestToKeepTwentyNine)
{
    ImageDataCache cache;
    // Unlike PutImageData this put does not refuse: from the 29th block on the count stays at 29.
    // Of the 40 blocks, tags 11 to 39 remain.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(cache.PutImageData2(block(uint8_t(i)), i, 25, 0), std::min(i + 1, 29));
    EXPECT_EQ((*cache.GetData())[0], 11) << "the 11 oldest were dropped";
}

TEST(ImageDataCache, PictureListIsFirstInFirstOut)
{
    ImageDataCache cache;
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.PutFrame(nullptr, 1, 25, 0), -1);
    for (int i = 0; i < 3; ++i) {
        auto pic = std::make_shared<NSYUVData>();
        // A different width in each picture shows that id and picture stay together.
        pic->nWidth = 10 + i;
        EXPECT_EQ(cache.PutFrame(pic, 100 + i, 25, 36), i + 1);
    }
    EXPECT_EQ(cache.CacheSize(), 3);
    EXPECT_EQ(cache.nImageType, 36);
    for (int i = 0; i < 3; ++i) {
        auto rec = cache.GetOneFrame();
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->nId, 100 + i);
        EXPECT_EQ(rec->nFrameType, 36);
        EXPECT_EQ(rec->nFrameRate, 25);
        ASSERT_TRUE(rec->imageFrame);
        EXPECT_EQ(rec->imageFrame->nWidth, 10 + i);
        EXPECT_FALSE(rec->imageData);
    }
    EXPECT_FALSE(cache.GetOneFrame());

    // One entry in each of the two lists, so Clear has to empty both and also set the type back to
    // 0.
    cache.PutFrame(std::make_shared<NSYUVData>(), 1, 25, 1);
    cache.PutImageData(block(1), 1, 25, 1);
    cache.Clear();
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_FALSE(cache.HasData());
    EXPECT_EQ(cache.nImageType, 0);

    auto untouched = NSImageData::initData(nullptr, 5, 5, 5);
    EXPECT_EQ(untouched->nId, -1) << "a null object leaves the initial values";
}

TEST(AudioDataCache, EncodedListHoldsAHundredAndHandsOutTheNewest)
{
    AudioDataCache cache;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(cache.PutAudioData(block(uint8_t(i)), 4, 22), i + 1);
    EXPECT_EQ(cache.PutAudioData(block(200), 4, 22), -1);
    EXPECT_EQ(cache.PutAudioData(nullptr, 4, 22), -1);
    // The newest block comes out first, and it is 99, so the refused block 200 was not stored.
    // Each read removes its block, which is why the next gives 98.
    EXPECT_EQ((*cache.GetData())[0], 99);
    EXPECT_EQ((*cache.GetData())[0], 98);
    cache.Clear();
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_FALSE(cache.GetData());
}

TEST(AudioDataCache, FullPcmListReplacesItsNewestBlock)
{
    AudioDataCache cache;
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(cache.PutPCMData(block(uint8_t(i))), i + 1);
    // The list is full with tags 0 to 98, so the count stays at 99 and the new block takes the
    // place of the last one.
    EXPECT_EQ(cache.PutPCMData(block(200)), 99);
    EXPECT_EQ(cache.PutPCMData(nullptr), -1);
    EXPECT_EQ((*cache.GetPCMData())[0], 200);
    EXPECT_EQ((*cache.GetPCMData())[0], 97) << "block 98 was replaced";

    AudioDataCache two;
    two.PutPCMData(block(1));
    two.PutPCMData(block(2));
    // Hands the blocks out newest first and removes them, which leaves nothing here.
    const auto got = two.GetDataArray();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ((*got[0])[0], 2);
    EXPECT_EQ((*got[1])[0], 1);
    EXPECT_FALSE(two.hasAudio());

    // With five blocks waiting, one call takes three and leaves two, so hasAudio() stays true.
    for (int i = 0; i < 5; ++i)
        two.PutPCMData(block(uint8_t(i)));
    EXPECT_EQ(two.GetDataArray().size(), 3u);
    EXPECT_TRUE(two.hasAudio());
}
