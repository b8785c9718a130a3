// Tests of the platform audio queues: every buffer comes back exactly once
// and in order (played, or dropped by stop), a WAV output paces like a device
// and keeps what was played, the microphone can be fed from a file.
#include "platform/Audio.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateSink.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <iterator>
#include <mutex>
#include <thread>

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

namespace {

// A sound server of the test's own (the shared one of the test run must
// live on), with one null sink as its default output.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        const QString home = dir_.path();
        const QString runtime = home + "/runtime";
        std::filesystem::create_directories((runtime + "/pulse").toStdString());
        std::filesystem::permissions(runtime.toStdString(), std::filesystem::perms::owner_all);
        socket_ = runtime + "/pulse/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.remove("PULSE_SERVER");
        // Off the test run's session bus: a second server there finds the
        // bus name a sound server takes already owned and ends.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                       "--log-target=stderr", "--log-level=error",
                       "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                       "-L", "module-null-sink sink_name=wq_private rate=8000 channels=1"});
        ready_ = server_.waitForStarted(10000) &&
                 wqtest::waitUntil([&] { return QFileInfo::exists(socket_); }, std::chrono::seconds(10));
    }
    ~PrivateSoundServer()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }
    std::string address() const { return "unix:" + socket_.toStdString(); }
    std::string pid() const { return std::to_string(server_.processId()); }

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString socket_;
    bool ready_ = false;
};

// 100 ms of a 440 Hz tone at 8 kHz.
std::vector<uint8_t> toneBuffer()
{
    std::vector<uint8_t> b(1600);
    for (size_t i = 0; i < b.size() / 2; ++i) {
        const auto v = int16_t(6000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
        b[2 * i] = uint8_t(v & 0xff);
        b[2 * i + 1] = uint8_t((v >> 8) & 0xff);
    }
    return b;
}

// In the child: plays into the sound server, loses the output while sound
// plays (the server killed, or the sink it plays into unloaded), and goes on
// using the queue as the player does, then makes a new one.
void loseTheOutputWhilePlaying(bool wholeServer)
{
    std::unique_ptr<wqtest::PrivateSink> sink;
    if (!wholeServer) {
        sink = std::make_unique<wqtest::PrivateSink>("vanishing");
        ASSERT_TRUE(sink->ready()) << sink->error();
        AudioSettings s;
        s.outputDeviceId = sink->name();
        AudioSettings::set(s);
    }
    Returned returned;
    auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    ASSERT_STREQ(q->backendName(), "device");
    const std::vector<uint8_t> tone = toneBuffer();
    uint64_t tag = 0;
    for (; tag < 20; ++tag)
        q->enqueue(tag, tone.data(), tone.size());
    q->start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return q->bytesPlayed() >= 3200; }, std::chrono::seconds(20)));

    if (wholeServer)
        ASSERT_EQ(::kill(pid_t(std::stol(std::getenv("WQ_TEST_SOUND_SERVER_PID"))), SIGKILL), 0);
    else
        sink.reset(); // unloads the sink the queue plays into
    // The player goes on feeding and switching its sound for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        q->enqueue(tag++, tone.data(), tone.size());
        wqtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        if (tag % 10 == 0) {
            q->setVolume(tag % 20 ? 0.5 : 1.0);
            q->stop();
            q->start();
        }
    }
    q.reset();
    EXPECT_EQ(returned.get().size(), tag) << "every buffer came back";

    // A queue made afterwards plays somewhere (or discards) without harm.
    Returned later;
    auto again = AudioOutputQueue::create(AudioFormat{}, later.callback());
    again->enqueue(1, tone.data(), tone.size());
    again->start();
    wqtest::waitUntil([&] { return later.get().size() == 1; }, std::chrono::seconds(2));
    again.reset();
    AudioSettings::reset();
    std::printf("child: the program lived on\n");
}

} // namespace

// Sound output stopped under the client - the sound server ending, the
// device it plays into going away - leaves the program running; each case
// runs in a child process on a sound server of its own.
TEST(AudioOutput, TheOutputVanishingWhileSoundPlaysLeavesTheProgramRunning)
{
    const std::string role = platformtest::childRole();
    if (role == "server-killed" || role == "sink-unloaded") {
        loseTheOutputWhilePlaying(role == "server-killed");
        return;
    }
    if (!role.empty())
        GTEST_SKIP();
    for (const char *what : {"server-killed", "sink-unloaded"}) {
        SCOPED_TRACE(what);
        PrivateSoundServer server;
        ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
        const platformtest::ChildResult r = platformtest::runChildTest(
            "AudioOutput.TheOutputVanishingWhileSoundPlaysLeavesTheProgramRunning",
            {{platformtest::kChildVar, what}, {"PULSE_SERVER", server.address()},
             {"WQ_TEST_SOUND_SERVER_PID", server.pid()}});
        EXPECT_TRUE(r.finished) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("child: the program lived on"), std::string::npos) << r.output;
    }
}

// A device output asks the main thread which device to open before it
// opens its stream (Qt waits for ever on a device that has gone). Asked
// while the main thread was ending the output itself (the program's end, a
// quit from the live view), its thread once waited for the main thread
// while the main thread waited for the thread, until the lookup gave up:
// "output thread did not end in time" after 3 s. The question is posted
// now; the thread ends at once, on no time-out.
TEST(AudioOutput, AnOutputAskingForItsDeviceEndsWithoutWaitingForTheMainThread)
{
    Returned returned;
    auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    if (std::string(q->backendName()) != "device")
        GTEST_SKIP() << "no sound server";
    const std::vector<uint8_t> tone = toneBuffer();
    const uint64_t asked = outputDeviceLookupsAsked();
    q->enqueue(1, tone.data(), tone.size());
    q->start();
    // The main thread takes no events from here on, as while it ends the
    // program; it only looks whether the output has asked.
    for (int i = 0; i < 20000 && outputDeviceLookupsAsked() == asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(outputDeviceLookupsAsked(), asked);
    wqtest::LogCapture late(QStringLiteral("did not end in time"));
    q.reset();
    EXPECT_EQ(late.hits(), 0) << "the output's thread waited for the main thread";
    EXPECT_EQ(returned.get().size(), 1u) << "the buffer it held came back";
}

// A stop keeps the device's stream: the next start plays on in it, without
// asking for the device again or opening a stream anew (a fresh stream on
// the sound server starts with a pause: its first moment, then nothing for
// a second or more).
TEST(AudioOutput, AStopKeepsTheDevicesStreamForTheNextStart)
{
    Returned returned;
    auto q = AudioOutputQueue::create(AudioFormat{}, returned.callback());
    if (std::string(q->backendName()) != "device")
        GTEST_SKIP() << "no sound server";
    const std::vector<uint8_t> tone = toneBuffer();
    q->enqueue(1, tone.data(), tone.size());
    q->start();
    ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == 1; }));
    const uint64_t asked = outputDeviceLookupsAsked();
    for (uint64_t tag = 2; tag <= 4; ++tag) {
        q->stop();
        q->start();
        q->enqueue(tag, tone.data(), tone.size());
        ASSERT_TRUE(wqtest::waitUntil([&] { return returned.get().size() == tag; }));
    }
    EXPECT_EQ(outputDeviceLookupsAsked(), asked) << "a stop closed the stream";
    EXPECT_EQ(returned.get(), (std::vector<uint64_t>{1, 2, 3, 4}));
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

namespace {

// A playing output that outlives the application object, as the shared
// sound output of the players does: its thread's timer must not fire while
// the application is destroyed. Checked after main() has destroyed the
// application: the queue's thread has ended, so a buffer comes back at once.
struct OutputAfterTheApplication {
    Returned returned;
    std::unique_ptr<AudioOutputQueue> queue;
    ~OutputAfterTheApplication()
    {
        if (!queue)
            return;
        const std::vector<uint8_t> b = toneBuffer();
        const size_t before = returned.get().size();
        queue->enqueue(1000, b.data(), b.size());
        const std::vector<uint64_t> now = returned.get();
        if (QCoreApplication::instance() == nullptr && now.size() == before + 1 && now.back() == 1000)
            std::printf("child: the output had ended with the application\n");
        std::fflush(stdout);
        queue.reset();
    }
};

} // namespace

TEST(AudioOutput, APlayingOutputEndsItsThreadWithTheApplication)
{
    if (platformtest::childRole() == "outlives-the-application") {
        static OutputAfterTheApplication holder; // destroyed after main() returned
        holder.queue = AudioOutputQueue::create(AudioFormat{}, holder.returned.callback());
        ASSERT_STREQ(holder.queue->backendName(), "device");
        const std::vector<uint8_t> tone = toneBuffer();
        for (uint64_t tag = 0; tag < 50; ++tag) // 5 s: still playing at exit
            holder.queue->enqueue(tag, tone.data(), tone.size());
        holder.queue->start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return holder.queue->bytesPlayed() >= 3200; }, std::chrono::seconds(20)));
        return;
    }
    if (!platformtest::childRole().empty())
        GTEST_SKIP();
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    const platformtest::ChildResult r =
        platformtest::runChildTest("AudioOutput.APlayingOutputEndsItsThreadWithTheApplication",
                                   {{platformtest::kChildVar, "outlives-the-application"},
                                    {"PULSE_SERVER", server.address()},
                                    {"WQ_TEST_RETURN_FROM_MAIN", "1"}});
    EXPECT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("child: the output had ended with the application"), std::string::npos) << r.output;
}
