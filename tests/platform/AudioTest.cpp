// Tests of the platform audio queues: every buffer comes back exactly once
// and in order (played, or dropped by stop), a WAV output paces like a device
// and keeps what was played, the microphone can be fed from a file.
#include "platform/Audio.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <iterator>
#include <mutex>

namespace {

using namespace platform::audio;

struct Returned {
    std::mutex m;
    std::vector<uint64_t> tags;
    AudioOutputQueue::BufferDone callback()
    {
        return [this](uint64_t t) {
            std::lock_guard<std::mutex> l(m);
            tags.push_back(t);
        };
    }
    std::vector<uint64_t> get()
    {
        std::lock_guard<std::mutex> l(m);
        return tags;
    }
};

std::vector<uint8_t> bytesOf(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + seed);
    return v;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(AudioOutput, WavOutputPacesAndKeepsEveryBufferInOrder)
{
    const std::string path = wqtest::tempHome() + "/out.wav";
    AudioSettings s;
    s.outputWavPath = path;
    AudioSettings::set(s);
    Returned returned;
    auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    AudioSettings::reset();
    ASSERT_STREQ(q->backendName(), "wav");

    std::vector<uint8_t> all;
    for (uint64_t tag = 1; tag <= 3; ++tag) {
        const auto b = bytesOf(4000, int(tag)); // a quarter second each
        all.insert(all.end(), b.begin(), b.end());
        ASSERT_TRUE(q->enqueue(tag, b.data(), b.size()));
    }
    q->start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !returned.get().empty(); }));
    EXPECT_GE(q->pendingBuffers(), 1u) << "played at the real rate, not all at once";
    ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == 3; }));
    EXPECT_EQ(returned.get(), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(q->bytesPlayed(), all.size());

    const auto file = readFile(path);
    ASSERT_EQ(file.size(), 44 + all.size());
    EXPECT_EQ(0, memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(file[24] | file[25] << 8, 8000) << "sample rate";
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.end()), all);
}

namespace {

// Voluntary context switches (wake-ups after a wait) of each thread of this
// process, by thread id.
std::map<std::string, long> threadWakeUps()
{
    std::map<std::string, long> out;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                out[task.path().filename().string()] = std::stol(line.substr(24));
    }
    return out;
}

} // namespace

TEST(AudioOutput, OutputWithNothingToPlaySleeps)
{
    // Without a sound device the output is paced by a thread of its own.
    // With nothing to play (never started, or started and drained) that
    // thread waits on its condition: while a second output plays half a
    // second at the real rate, the first one's thread wakes only a few times
    // (a 5 ms tick would wake it about 100 times).
    AudioSettings s;
    s.outputWavPath = wqtest::tempHome() + "/idle.wav";
    AudioSettings::set(s);
    Returned idleReturned;
    const auto threadsBefore = threadWakeUps();
    auto idle = AudioOutputQueue::create(AudioFormat{}, idleReturned.callback());
    std::string idleThread;
    for (const auto &[tid, n] : threadWakeUps())
        if (!threadsBefore.count(tid))
            idleThread = tid;
    ASSERT_FALSE(idleThread.empty());
    s.outputWavPath = wqtest::tempHome() + "/busy.wav";
    AudioSettings::set(s);
    Returned returned;
    auto busy = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    AudioSettings::reset();
    busy->start();

    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started, drained" : "never started");
        if (started) {
            const auto b = bytesOf(800, 1);
            ASSERT_TRUE(idle->enqueue(1, b.data(), b.size()));
            idle->start();
            ASSERT_TRUE(wqtest::waitUntil([&] { return idleReturned.get().size() == 1; }));
        }
        const long before = threadWakeUps()[idleThread];
        const size_t played = returned.get().size();
        for (uint64_t tag = 1; tag <= 2; ++tag) {
            const auto b = bytesOf(2000, int(tag)); // an eighth of a second each
            ASSERT_TRUE(busy->enqueue(tag, b.data(), b.size()));
        }
        ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == played + 2; }));
        const auto b = bytesOf(4000, 3); // and a quarter more
        ASSERT_TRUE(busy->enqueue(3, b.data(), b.size()));
        ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == played + 3; }));
        EXPECT_LE(threadWakeUps()[idleThread] - before, 5);
    }
}

TEST(AudioOutput, StopHandsBackEveryQueuedBuffer)
{
    const std::string path = wqtest::tempHome() + "/stop.wav";
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "wav");
        AudioSettings s;
        if (!device)
            s.outputWavPath = path;
        AudioSettings::set(s);
        Returned returned;
        auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
        AudioSettings::reset();
        if (device && std::string(q->backendName()) != "device")
            GTEST_SKIP() << "no sound server";
        const auto b = bytesOf(16000, 1); // one second each: none can finish
        for (uint64_t tag = 10; tag < 14; ++tag)
            q->enqueue(tag, b.data(), b.size());
        q->start();
        q->stop();
        EXPECT_EQ(q->pendingBuffers(), 0u);
        ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == 4; }));
        auto tags = returned.get();
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, (std::vector<uint64_t>{10, 11, 12, 13})) << "each exactly once";
        // A stopped queue plays again after start.
        q->enqueue(20, b.data(), 800);
        q->start();
        EXPECT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == 5; }));
    }
}

TEST(AudioOutput, DeviceOutputPlaysEverything)
{
    Returned returned;
    auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    if (std::string(q->backendName()) != "device")
        GTEST_SKIP() << "no sound server";
    for (uint64_t tag = 1; tag <= 4; ++tag) {
        const auto b = bytesOf(1010, int(tag));
        q->enqueue(tag, b.data(), b.size());
    }
    q->start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == 4; }));
    EXPECT_EQ(returned.get(), (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(q->bytesPlayed(), 4040u);
}

TEST(AudioInput, FileMicrophoneDeliversBuffersInOrder)
{
    const std::string path = wqtest::tempHome() + "/mic.raw";
    const auto content = bytesOf(1010 * 5 + 300, 7); // the tail short of a buffer is not delivered
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
    }
    AudioSettings s;
    s.inputFilePath = path;
    AudioSettings::set(s);
    std::mutex m;
    std::vector<uint8_t> got;
    std::vector<size_t> sizes;
    auto q = AudioInputQueue::create(AudioFormat{}, 1010, [&](const uint8_t *d, size_t n) {
        std::lock_guard<std::mutex> l(m);
        sizes.push_back(n);
        got.insert(got.end(), d, d + n);
    });
    AudioSettings::reset();
    ASSERT_TRUE(q);
    EXPECT_STREQ(q->backendName(), "file");
    q->start();
    EXPECT_TRUE(q->running());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<std::mutex> l(m);
        return sizes.size() == 5;
    }));
    q->stop();
    EXPECT_FALSE(q->running());
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(sizes, std::vector<size_t>(5, 1010));
    EXPECT_EQ(got, std::vector<uint8_t>(content.begin(), content.begin() + 5050));

    AudioSettings missing;
    missing.inputFilePath = wqtest::tempHome() + "/absent.raw";
    AudioSettings::set(missing);
    EXPECT_FALSE(AudioInputQueue::create(AudioFormat{}, 1010, {})) << "no microphone";
    AudioSettings::reset();
}
