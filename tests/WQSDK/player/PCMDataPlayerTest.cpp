// Tests of the sound output: blocks reach the output whole and in order
// (split when longer than a buffer), a drained output restarts from fresh
// buffers, a stalled one is rebuilt, and stop gives every buffer back so that
// no feeder waits for ever. The output queue here is a stand-in that hands
// buffers back when the test says so.
#include "WQSDK/player/PCMDataPlayer.h"
#include "platform/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <thread>

namespace {

using platform::audio::AudioFormat;
using platform::audio::AudioOutputQueue;

// A scripted output: records what is queued; hands buffers back only when
// told to (or, with autoPlay, at once unless the buffer is held).
class FakeOutput final : public AudioOutputQueue {
public:
    FakeOutput(const AudioFormat &f, BufferDone done) : format_(f), done_(std::move(done)) {}

    struct Item {
        uint64_t tag;
        std::vector<uint8_t> bytes;
    };

    bool enqueue(uint64_t tag, const uint8_t *data, size_t size) override
    {
        bool playNow;
        {
            std::lock_guard<std::mutex> l(m);
            queued.push_back({tag, std::vector<uint8_t>(data, data + size)});
            all.push_back(queued.back());
            playNow = autoPlay && started && !holdTags.count(tag);
            if (playNow)
                queued.pop_back();
        }
        if (playNow)
            done_(tag);
        return true;
    }
    void start() override
    {
        std::lock_guard<std::mutex> l(m);
        started = true;
        ++starts;
    }
    void stop() override
    {
        std::deque<Item> dropped;
        {
            std::lock_guard<std::mutex> l(m);
            started = false;
            ++stops;
            dropped.swap(queued);
        }
        for (const Item &i : dropped)
            done_(i.tag);
    }
    void setVolume(double) override {}
    AudioFormat format() const override { return format_; }
    size_t pendingBuffers() const override
    {
        std::lock_guard<std::mutex> l(m);
        return queued.size();
    }
    uint64_t bytesPlayed() const override { return 0; }
    const char *backendName() const override { return "fake"; }

    // Plays the oldest queued buffer.
    bool playOne()
    {
        Item i;
        {
            std::lock_guard<std::mutex> l(m);
            if (queued.empty())
                return false;
            i = queued.front();
            queued.pop_front();
        }
        done_(i.tag);
        return true;
    }

    mutable std::mutex m;
    std::deque<Item> queued, all;
    std::set<uint64_t> holdTags;
    bool autoPlay = false;
    bool started = false;
    int starts = 0, stops = 0;

private:
    AudioFormat format_;
    BufferDone done_;
};

struct Outputs {
    std::mutex m;
    std::vector<FakeOutput *> made; // owned by the player
    bool autoPlay = false;
    FakeOutput *last()
    {
        std::lock_guard<std::mutex> l(m);
        return made.empty() ? nullptr : made.back();
    }
    PCMDataPlayer::OutputFactory factory()
    {
        return [this](const AudioFormat &f, AudioOutputQueue::BufferDone done) {
            auto q = std::make_unique<FakeOutput>(f, std::move(done));
            q->autoPlay = autoPlay;
            std::lock_guard<std::mutex> l(m);
            made.push_back(q.get());
            return std::unique_ptr<AudioOutputQueue>(std::move(q));
        };
    }
};

std::vector<uint8_t> pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + seed);
    return v;
}

} // namespace

TEST(PCMDataPlayer, BlocksReachTheOutputWholeAndInOrder)
{
    Outputs outs;
    outs.autoPlay = true;
    PCMDataPlayer player(outs.factory());
    struct Case {
        const char *name;
        size_t size;
        std::vector<size_t> buffers;
    };
    const Case cases[] = {
        {"640 bytes: one buffer", 640, {640}},
        {"exactly one buffer", 1010, {1010}},
        {"2048 bytes: split, never written past a buffer", 2048, {1010, 1010, 28}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutput *out = outs.last();
        const size_t before = out->all.size();
        const auto block = pattern(c.size, int(c.size));
        player.putAudioDataToQueue(block.data(), uint32_t(block.size()));
        out = outs.last();
        std::vector<uint8_t> joined;
        std::vector<size_t> sizes;
        for (size_t i = before; i < out->all.size(); ++i) {
            sizes.push_back(out->all[i].bytes.size());
            joined.insert(joined.end(), out->all[i].bytes.begin(), out->all[i].bytes.end());
        }
        EXPECT_EQ(sizes, c.buffers);
        EXPECT_EQ(joined, block);
    }
    EXPECT_EQ(outs.made.size(), 1u) << "a healthy output is never rebuilt";
}

TEST(PCMDataPlayer, DrainedOutputRestartsFromFreshBuffers)
{
    Outputs outs;
    PCMDataPlayer player(outs.factory());
    const auto block = pattern(320, 1);
    player.putAudioDataToQueue(block.data(), 320);
    EXPECT_EQ(player.outputResets(), 1u);
    EXPECT_TRUE(outs.last()->started);
    player.putAudioDataToQueue(block.data(), 320);
    EXPECT_EQ(player.outputResets(), 1u) << "a buffer is still out: no reset";
    while (outs.last()->playOne()) {
    }
    EXPECT_FALSE(player.checkBufferHasUsed());
    player.putAudioDataToQueue(block.data(), 320);
    EXPECT_EQ(player.outputResets(), 2u) << "with every buffer back, the next put starts afresh";
}

TEST(PCMDataPlayer, BufferThatNeverComesBackRebuildsTheOutput)
{
    Outputs outs;
    PCMDataPlayer player(outs.factory());
    const auto block = pattern(1010, 2);
    // Fill all four buffers, then play 0, 1 and 3 again and again while 2
    // stays with the output.
    for (int i = 0; i < 4; ++i)
        player.putAudioDataToQueue(block.data(), 1010);
    FakeOutput *first = outs.last();
    uint64_t stuckTag;
    {
        std::lock_guard<std::mutex> l(first->m);
        stuckTag = first->all[2].tag;
    }
    int handOuts = 0;
    while (player.outputRebuilds() == 0 && handOuts < 20) {
        // Play everything but the stuck buffer.
        {
            std::lock_guard<std::mutex> l(first->m);
            first->holdTags.insert(stuckTag);
        }
        std::vector<uint64_t> play;
        {
            std::lock_guard<std::mutex> l(first->m);
            for (auto it = first->queued.begin(); it != first->queued.end();)
                if (it->tag != stuckTag) {
                    play.push_back(it->tag);
                    it = first->queued.erase(it);
                } else {
                    ++it;
                }
        }
        for (uint64_t t : play)
            player.playerCallback(t);
        player.putAudioDataToQueue(block.data(), 1010);
        ++handOuts;
    }
    EXPECT_EQ(player.outputRebuilds(), 1u);
    // The check runs every 8 hand-outs (the four that filled the output
    // included): the first check after buffer 2 stopped cycling finds it.
    EXPECT_EQ((handOuts + 4) % 8, 0);
    EXPECT_LE(handOuts + 4, 16);
    EXPECT_EQ(outs.made.size(), 2u) << "a new output queue in place of the stalled one";
    EXPECT_TRUE(outs.last()->started);
    EXPECT_EQ(outs.last()->all.size(), 1u) << "the block goes to the new output";
}

TEST(PCMDataPlayer, StopGivesEveryBufferBackSoAWaitingFeederGoesOn)
{
    Outputs outs;
    PCMDataPlayerTimings t;
    t.freeBufferLimit = std::chrono::seconds(60); // only stop may free the feeder here
    PCMDataPlayer player(outs.factory(), t);
    const auto block = pattern(1010, 3);
    for (int i = 0; i < 4; ++i)
        player.putAudioDataToQueue(block.data(), 1010);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        player.putAudioDataToQueue(block.data(), 1010); // no free buffer: waits
        fed.store(true);
    });
    EXPECT_FALSE(wqtest::waitUntil([&] { return fed.load(); }, std::chrono::milliseconds(200)));
    player.stopSound(); // talk-back starts
    EXPECT_TRUE(wqtest::waitUntil([&] { return fed.load(); }));
    feeder.join();
}

TEST(PCMDataPlayer, OutputThatKeepsEveryBufferIsRebuiltAfterTheLimit)
{
    Outputs outs;
    PCMDataPlayerTimings t;
    t.freeBufferLimit = std::chrono::milliseconds(200);
    PCMDataPlayer player(outs.factory(), t);
    const auto block = pattern(1010, 4);
    for (int i = 0; i < 5; ++i) // the fifth finds none free
        player.putAudioDataToQueue(block.data(), 1010);
    EXPECT_EQ(player.outputRebuilds(), 1u);
    EXPECT_EQ(outs.made.size(), 2u);
}

TEST(PCMDataPlayer, TonesPlayAtTheirOwnRate)
{
    Outputs outs;
    outs.autoPlay = true;
    PCMDataPlayer player(outs.factory());
    const auto block = pattern(960, 5);
    player.putStrAudioDataToQueue(block.data(), int(block.size()));
    EXPECT_EQ(outs.last()->format().sampleRate, 48000);
    player.putAudioDataToQueue(block.data(), 640);
    EXPECT_EQ(outs.last()->format().sampleRate, 8000);
}

// A device output looks its device up on the main thread while it is made.
// A feeder that makes a new output (here for a tone's rate) must not hold
// the output's lock meanwhile: the main thread, starting the sound for a
// screen just then, would wait for that lock while the lookup waits for it.
TEST(PCMDataPlayer, MakingAnOutputOffTheMainThreadNeverHoldsTheMainThreadBack)
{
    Outputs outs;
    outs.autoPlay = true;
    const PCMDataPlayer::OutputFactory fake = outs.factory();
    std::atomic<bool> lookingUp{false};
    std::atomic<int> lookups{0}, givenUp{0};
    PCMDataPlayer player([&](const AudioFormat &f, AudioOutputQueue::BufferDone done) {
        if (!platform::Dispatch::isMainThread()) {
            lookingUp = true;
            if (platform::Dispatch::syncMain([] {}, std::chrono::seconds(3)))
                ++lookups;
            else
                ++givenUp;
        }
        return fake(f, std::move(done));
    });
    const auto block = pattern(960, 5);
    std::thread feeder([&] { player.putStrAudioDataToQueue(block.data(), int(block.size())); });
    while (!lookingUp.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    player.playSound(); // the main thread, while the feeder's lookup waits for it
    EXPECT_TRUE(wqtest::waitUntil([&] { return lookups.load() + givenUp.load() == 1; }, std::chrono::seconds(10)));
    feeder.join();
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(givenUp.load(), 0) << "the lookup gave up: the main thread waited for the output's lock";
    EXPECT_EQ(outs.last()->format().sampleRate, 48000);
}

// A player's stop silences the shared output; its feeding operation ends at
// its next check. A block that operation was already handing over once
// found every buffer free and started the output again, which then played
// (or opened a device stream) for a player that had stopped. A feed that
// is no longer wanted now neither starts the output nor queues.
TEST(PCMDataPlayer, AFeedThatHasEndedNeverStartsTheOutputAgain)
{
    Outputs outs;
    PCMDataPlayer player(outs.factory());
    const auto block = pattern(2020, 7); // two buffers' worth
    std::atomic<bool> wanted{true};
    const auto stillWanted = [&] { return wanted.load(); };
    player.putAudioDataToQueue(block.data(), 1010, stillWanted);
    FakeOutput *out = outs.last();
    ASSERT_TRUE(out->started);
    const int starts = out->starts;

    wanted = false; // the player's stop: its generation moves on, then the output stops
    player.stopSound();
    player.putAudioDataToQueue(block.data(), uint32_t(block.size()), stillWanted);
    EXPECT_FALSE(out->started) << "a stopped player's block started the output";
    EXPECT_EQ(out->starts, starts);
    EXPECT_EQ(out->pendingBuffers(), 0u);
    EXPECT_FALSE(player.checkBufferHasUsed());
}
