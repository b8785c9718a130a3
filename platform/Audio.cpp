// Audio output and input queues over QtMultimedia or files; see Audio.h.
#include "platform/Audio.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kTickMs = 10;                  // how often a queue thread feeds its device
constexpr int kSinkBufferMs = 200;           // the sound server's buffer ahead of the speaker
constexpr int kPacedLeadDivisor = 20;        // a paced output runs 1/20 s ahead, like a device buffer
constexpr milliseconds kMainLookupBound{3000}; // longest wait for the main thread's device lookup
constexpr milliseconds kThreadEndBound{3000};  // longest wait for a queue thread to end
constexpr milliseconds kLookupAgainAfter{1000}; // with no output device, ask again after this
constexpr size_t kInputFileMax = 64u << 20;  // an input file larger than this is cut

std::mutex g_settingsMutex;
AudioSettings g_settings; // guarded by g_settingsMutex

QAudioFormat qtFormat(const AudioFormat &f)
{
    QAudioFormat q;
    q.setSampleRate(f.sampleRate);
    q.setChannelCount(f.channels);
    q.setSampleFormat(QAudioFormat::Int16);
    return q;
}

bool validFormat(const AudioFormat &f)
{
    return f.sampleRate >= 1000 && f.sampleRate <= 192000 && f.channels >= 1 && f.channels <= 8;
}

// The media backend keeps objects of the thread that first asks for devices;
// look devices up on the main thread so that no queue thread ends up owning
// them.
std::optional<QAudioDevice> lookupDevice(bool output, const std::string &id)
{
    std::optional<QAudioDevice> found;
    auto look = [&] {
        const QList<QAudioDevice> all = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
        if (!id.empty()) {
            for (const QAudioDevice &d : all)
                if (d.id() == QByteArray::fromStdString(id))
                    found = d;
            return;
        }
        const QAudioDevice d = output ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
        if (!d.isNull())
            found = d;
    };
    if (!QCoreApplication::instance())
        return std::nullopt;
    if (Dispatch::isMainThread())
        look();
    else if (!Dispatch::syncMain(look, kMainLookupBound))
        return std::nullopt;
    return found;
}

// The device if the sound server still lists it, else the default output
// (nothing when there is none: the server has gone).
std::optional<QAudioDevice> presentOutput(const QAudioDevice &device)
{
    if (auto listed = lookupDevice(true, device.id().toStdString()))
        return listed;
    return lookupDevice(true, std::string());
}

std::atomic<uint64_t> g_outputLookupsAsked{0};

// A device output's question to the main thread, which device to open, and
// its answer. Shared with the block posted to the main queue, which may
// run after the queue has gone (or never, once the application ends).
struct DeviceAnswer {
    std::mutex mutex;
    bool answered = false; // guarded: an answer waits to be taken
    std::optional<QAudioDevice> device; // guarded
};

// The queues whose thread runs a Qt event loop (the device queues). Such a
// thread must end before the application object goes: a timer it dispatches
// while the application is being destroyed reads the application object in
// the moment it is cleared (SIGSEGV in QCoreApplication::notifyInternal2, seen
// at exit with the shared sound output, which lives for the whole process).
// The application's post routine ends every one of them; a queue made after
// that starts no thread and hands every buffer back at once.
class EndsWithTheApplication {
public:
    // Ends the queue's thread for good; called on the main thread.
    virtual void endWithTheApplication() = 0;

protected:
    ~EndsWithTheApplication() = default;
};

std::mutex g_loopQueuesMutex;
std::vector<EndsWithTheApplication *> g_loopQueues; // guarded by g_loopQueuesMutex
const QCoreApplication *g_routineFor = nullptr;     // guarded: the application whose post routine is added
const QCoreApplication *g_endedApplication = nullptr; // guarded: the application whose queues were ended

void endLoopQueues()
{
    std::lock_guard<std::mutex> lock(g_loopQueuesMutex);
    g_endedApplication = QCoreApplication::instance();
    g_routineFor = nullptr;
    for (EndsWithTheApplication *q : g_loopQueues)
        q->endWithTheApplication();
}

// False when there is no application or it is ending: the queue must start
// no thread then.
bool registerLoopQueue(EndsWithTheApplication *q)
{
    std::lock_guard<std::mutex> lock(g_loopQueuesMutex);
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || app == g_endedApplication)
        return false;
    if (g_routineFor != app) {
        qAddPostRoutine(endLoopQueues);
        g_routineFor = app;
    }
    g_loopQueues.push_back(q);
    return true;
}

void unregisterLoopQueue(EndsWithTheApplication *q)
{
    std::lock_guard<std::mutex> lock(g_loopQueuesMutex);
    g_loopQueues.erase(std::remove(g_loopQueues.begin(), g_loopQueues.end(), q), g_loopQueues.end());
}

// A thread whose body may run an event loop (QThread::exec is protected).
class BodyThread final : public QThread {
public:
    explicit BodyThread(std::function<void(BodyThread &)> body) : body_(std::move(body)) {}
    int loop() { return exec(); }

protected:
    void run() override { body_(*this); }

private:
    std::function<void(BodyThread &)> body_;
};

struct Entry {
    uint64_t tag = 0;
    std::vector<uint8_t> bytes;
    size_t offset = 0; // bytes already played
};

void handBack(const AudioOutputQueue::BufferDone &done, const std::vector<uint64_t> &tags)
{
    if (!done)
        return;
    for (uint64_t t : tags)
        done(t);
}

void scaleSamples(uint8_t *data, size_t size, double volume)
{
    if (volume >= 0.999)
        return;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const int16_t s = int16_t(uint16_t(data[i] | (data[i + 1] << 8)));
        const int16_t v = int16_t(std::lround(s * std::clamp(volume, 0.0, 1.0)));
        data[i] = uint8_t(uint16_t(v) & 0xFF);
        data[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
}

// ---- WAV file --------------------------------------------------------------

void putLE32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t getLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A canonical 44-byte PCM WAV file that grows as bytes are appended; its
// sizes are kept right after every append so that readers see a whole file.
class WavWriter {
public:
    WavWriter(const std::string &path, const AudioFormat &f) : format_(f)
    {
        file_ = std::fopen(path.c_str(), "r+b");
        if (file_ && appendable()) {
            std::fseek(file_, 0, SEEK_END);
            return;
        }
        if (file_)
            std::fclose(file_);
        file_ = std::fopen(path.c_str(), "w+b");
        if (!file_) {
            log::warning("audio", "cannot write the WAV output file");
            return;
        }
        uint8_t h[44] = {};
        std::memcpy(h, "RIFF", 4);
        putLE32(h + 4, 36);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLE32(h + 16, 16);
        h[20] = 1; // PCM
        h[22] = uint8_t(f.channels);
        putLE32(h + 24, uint32_t(f.sampleRate));
        putLE32(h + 28, uint32_t(f.bytesPerSecond()));
        h[32] = uint8_t(f.channels * 2);
        h[34] = 16;
        std::memcpy(h + 36, "data", 4);
        std::fwrite(h, 1, sizeof h, file_);
        std::fflush(file_);
        dataBytes_ = 0;
    }
    ~WavWriter()
    {
        if (file_)
            std::fclose(file_);
    }
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    void append(const uint8_t *data, size_t size)
    {
        if (!file_ || size == 0)
            return;
        std::fseek(file_, 0, SEEK_END);
        std::fwrite(data, 1, size, file_);
        dataBytes_ += uint32_t(size);
        uint8_t v[4];
        putLE32(v, 36 + dataBytes_);
        std::fseek(file_, 4, SEEK_SET);
        std::fwrite(v, 1, 4, file_);
        putLE32(v, dataBytes_);
        std::fseek(file_, 40, SEEK_SET);
        std::fwrite(v, 1, 4, file_);
        std::fflush(file_);
    }

private:
    // An existing file we wrote before in the same format: append to it.
    bool appendable()
    {
        uint8_t h[44] = {};
        if (std::fread(h, 1, sizeof h, file_) != sizeof h || std::memcmp(h, "RIFF", 4) != 0
            || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || std::memcmp(h + 36, "data", 4) != 0)
            return false;
        if (h[22] != format_.channels || getLE32(h + 24) != uint32_t(format_.sampleRate) || h[34] != 16)
            return false;
        dataBytes_ = getLE32(h + 40);
        return true;
    }

    AudioFormat format_;
    std::FILE *file_ = nullptr;
    uint32_t dataBytes_ = 0; // bytes after the header
};

// ---- paced output: WAV file or discard --------------------------------------

class PacedOutputQueue final : public AudioOutputQueue {
public:
    PacedOutputQueue(const AudioFormat &f, BufferDone done, const std::string &wavPath)
        : format_(f), done_(std::move(done))
    {
        if (!wavPath.empty())
            wav_ = std::make_unique<WavWriter>(wavPath, f);
        thread_ = std::thread([this] {
            platform::nameThisThread("wq-audio-paced");
            loop();
        });
    }
    ~PacedOutputQueue() override
    {
        stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    bool enqueue(uint64_t tag, const uint8_t *data, size_t size) override
    {
        if (!data || size == 0) {
            handBack(done_, {tag});
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(Entry{tag, std::vector<uint8_t>(data, data + size), 0});
        }
        cv_.notify_all();
        return true;
    }
    void start() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            playing_ = true;
        }
        cv_.notify_all();
    }
    void stop() override
    {
        std::vector<uint64_t> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            playing_ = false;
            for (const Entry &e : pending_)
                dropped.push_back(e.tag);
            pending_.clear();
        }
        handBack(done_, dropped);
    }
    void setVolume(double volume) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        volume_ = volume;
    }
    AudioFormat format() const override { return format_; }
    size_t pendingBuffers() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }
    uint64_t bytesPlayed() const override { return played_.load(); }
    const char *backendName() const override { return wav_ ? "wav" : "discard"; }

private:
    void loop()
    {
        const int64_t bps = format_.bytesPerSecond();
        const int64_t lead = std::max<int64_t>(bps / kPacedLeadDivisor, 2);
        Clock::time_point clockStart = Clock::now();
        int64_t consumed = 0; // bytes taken since clockStart
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            if (!playing_ || pending_.empty()) {
                // Nothing to play: sleep until there is, rather than ticking
                // through silence. The clock starts again with the next
                // buffer, so a pause never turns into a burst later.
                cv_.wait(lock, [this] { return quit_ || (playing_ && !pending_.empty()); });
                clockStart = Clock::now();
                consumed = 0;
            } else {
                cv_.wait_for(lock, milliseconds(kTickMs / 2));
            }
            if (quit_)
                break;
            if (!playing_ || pending_.empty())
                continue;
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clockStart);
            int64_t allowed = elapsed.count() * bps / 1000000 + lead - consumed;
            allowed &= ~int64_t(1); // whole samples
            std::vector<uint64_t> done;
            while (allowed > 0 && !pending_.empty()) {
                Entry &e = pending_.front();
                const size_t n = std::min<size_t>(size_t(allowed), e.bytes.size() - e.offset);
                if (wav_) {
                    scaleSamples(e.bytes.data() + e.offset, n, volume_);
                    wav_->append(e.bytes.data() + e.offset, n);
                }
                e.offset += n;
                allowed -= int64_t(n);
                consumed += int64_t(n);
                played_.fetch_add(n);
                if (e.offset >= e.bytes.size()) {
                    done.push_back(e.tag);
                    pending_.pop_front();
                }
            }
            if (!done.empty()) {
                lock.unlock();
                handBack(done_, done);
                lock.lock();
            }
        }
    }

    const AudioFormat format_;
    const BufferDone done_;
    std::unique_ptr<WavWriter> wav_; // output thread only (null: discard)
    std::thread thread_;
    std::atomic<uint64_t> played_{0};

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    // guarded by mutex_
    std::deque<Entry> pending_;
    bool playing_ = false;
    bool quit_ = false;
    double volume_ = 1.0;
    // end guarded by mutex_
};

// Waits for a queue's thread to end. A sound server that went away can hold
// Qt Multimedia's closing of a stream for a while on a loaded machine; the
// wait goes on past the bound (with a warning), since a QThread destroyed
// while it runs ends the program and its body still uses the queue.
void endThread(QThread &thread, const char *which)
{
    if (thread.wait(QDeadlineTimer(int(kThreadEndBound.count()))))
        return;
    log::warning("audio", std::string(which) + " thread did not end in time; still waiting");
    thread.wait();
}

// ---- device output through QAudioSink ----------------------------------------

// The sink lives on a thread of its own with an event loop; a timer there
// writes queued bytes into the sink as it has room (push mode), so the
// hand-back of a buffer follows the real rate once the server's buffer is full.
class DeviceOutputQueue final : public AudioOutputQueue, EndsWithTheApplication {
public:
    DeviceOutputQueue(const AudioFormat &f, BufferDone done, const QAudioDevice &device)
        : format_(f), done_(std::move(done)), device_(device)
    {
        const bool registered = registerLoopQueue(this);
        std::lock_guard<std::mutex> control(controlMutex_);
        if (!registered || ended_.load()) {
            ended_.store(true);
            return;
        }
        thread_ = std::make_unique<BodyThread>([this](BodyThread &t) { threadBody(t); });
        thread_->setObjectName(QStringLiteral("wq-audio-out"));
        thread_->start();
    }
    ~DeviceOutputQueue() override
    {
        unregisterLoopQueue(this);
        stop();
        endThreadForGood();
    }

    void endWithTheApplication() override
    {
        endThreadForGood();
        stop(); // what was still queued goes back
    }

    bool enqueue(uint64_t tag, const uint8_t *data, size_t size) override
    {
        if (!data || size == 0) {
            handBack(done_, {tag});
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ended_.load()) {
                pending_.push_back(Entry{tag, std::vector<uint8_t>(data, data + size), 0});
                return true;
            }
        }
        // No thread plays any more (the application has ended): the buffer
        // goes back at once, as if played into nothing.
        played_.fetch_add(uint64_t(size));
        handBack(done_, {tag});
        return true;
    }
    void start() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        playing_ = true;
    }
    void stop() override
    {
        std::vector<uint64_t> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            playing_ = false;
            ++stops_;
            for (const Entry &e : pending_)
                dropped.push_back(e.tag);
            pending_.clear();
        }
        handBack(done_, dropped);
    }
    void setVolume(double volume) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        volume_ = std::clamp(volume, 0.0, 1.0);
    }
    AudioFormat format() const override { return format_; }
    size_t pendingBuffers() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }
    uint64_t bytesPlayed() const override { return played_.load(); }
    const char *backendName() const override { return "device"; }

private:
    void endThreadForGood()
    {
        std::lock_guard<std::mutex> control(controlMutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_); // enqueue() sees it with the queue
            ended_.store(true);
        }
        quit_.store(true);
        if (thread_) {
            thread_->quit();
            endThread(*thread_, "output");
        }
    }

    // Asks the main thread which device to open (the queue's own while the
    // sound server lists it, else the default one); the answer comes to the
    // tick through `answer`. The output thread never waits for the main
    // thread: a main thread that is ending this thread (at the
    // application's end) or busy would hold the output, and the end waited
    // for it up to the lookup's bound.
    void askForDevice(const std::shared_ptr<DeviceAnswer> &answer)
    {
        g_outputLookupsAsked.fetch_add(1);
        Dispatch::mainAsync([answer, device = device_] {
            std::optional<QAudioDevice> found = presentOutput(device);
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->device = std::move(found);
            answer->answered = true;
        });
    }

    void threadBody(BodyThread &self)
    {
        std::unique_ptr<QAudioSink> sink;
        QIODevice *io = nullptr;
        uint64_t seenStops = 0;
        double sinkVolume = -1;
        bool lostLogged = false;
        const auto answer = std::make_shared<DeviceAnswer>();
        bool asked = false; // a question is with the main thread
        auto askAgainAt = std::chrono::steady_clock::now(); // after "no device": not before this
        auto nothingSince = std::chrono::steady_clock::now(); // without a sink: bytes taken up to here
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            bool playing = false;
            uint64_t stops = 0;
            double volume = 1.0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                playing = playing_;
                stops = stops_;
                volume = volume_;
            }
            // The sink is made, stopped and asked outside the lock: a sound
            // server that hangs or has gone must never hold up the callers
            // of enqueue() and stop().
            if (sink && (sink->error() == QAudio::FatalError || sink->error() == QAudio::OpenError)) {
                // The stream failed under us (the server ended, the device
                // went): the next sound opens another.
                sink->stop();
                sink.reset();
                io = nullptr;
            }
            // A stop keeps the stream: what the sound server holds (its
            // buffer, kSinkBufferMs at most) plays out, and the next start
            // goes on in the same stream. A fresh stream starts slowly: a
            // sound server may take its first moment and then nothing for a
            // second or more (PulseAudio's null sink keeps its idle
            // two-second cycle until its next turn), a pause heard at every
            // start when each stop closed the stream.
            seenStops = stops;
            if (playing && !sink && !quit_.load()) {
                // Qt waits for ever to open a stream on a device that has
                // gone: open only one that is still there (else the default
                // output), and play into nothing while there is none.
                std::optional<std::optional<QAudioDevice>> device;
                {
                    std::lock_guard<std::mutex> lock(answer->mutex);
                    if (answer->answered) {
                        device = std::move(answer->device);
                        answer->answered = false;
                        answer->device.reset();
                        asked = false;
                    }
                }
                if (!device && !asked && std::chrono::steady_clock::now() >= askAgainAt) {
                    askForDevice(answer);
                    asked = true;
                }
                if (device) {
                    if (*device) {
                        sink = std::make_unique<QAudioSink>(**device, qtFormat(format_));
                        sink->setBufferSize(qsizetype(format_.bytesPerSecond()) * kSinkBufferMs / 1000);
                        sinkVolume = -1;
                        io = sink->start();
                        if (!io) {
                            sink.reset();
                            io = nullptr;
                        }
                    } else {
                        askAgainAt = std::chrono::steady_clock::now() + kLookupAgainAfter;
                        if (!lostLogged) {
                            log::warning("audio", "the sound output has gone: sound is discarded at the real rate");
                            lostLogged = true;
                        }
                    }
                    if (sink)
                        lostLogged = false;
                }
                nothingSince = std::chrono::steady_clock::now();
            }
            if (sink && sinkVolume != volume) {
                sink->setVolume(volume);
                sinkVolume = volume;
            }
            std::vector<uint64_t> done;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (playing_ && stops_ == seenStops) {
                    // Without a sink the bytes go at the real rate, as a
                    // device would take them.
                    qsizetype room = 0;
                    if (io) {
                        room = sink->bytesFree() & ~qsizetype(1);
                    } else if (playing && !asked) {
                        // (While the main thread is asked which device to
                        // open, the buffers wait for it.)
                        const auto now = std::chrono::steady_clock::now();
                        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - nothingSince).count();
                        room = qsizetype(us * format_.bytesPerSecond() / 1000000) & ~qsizetype(1);
                        if (room > 0)
                            nothingSince = now;
                    }
                    while (room > 0 && !pending_.empty()) {
                        Entry &e = pending_.front();
                        const qsizetype n = std::min<qsizetype>(room, qsizetype(e.bytes.size() - e.offset));
                        const qint64 w = io ? io->write(reinterpret_cast<const char *>(e.bytes.data() + e.offset), n) : n;
                        if (w <= 0)
                            break;
                        e.offset += size_t(w);
                        room -= qsizetype(w);
                        played_.fetch_add(uint64_t(w));
                        if (e.offset >= e.bytes.size()) {
                            done.push_back(e.tag);
                            pending_.pop_front();
                        }
                        if (w < n)
                            break;
                    }
                }
            }
            handBack(done_, done);
        });
        timer.start(kTickMs);
        self.loop();
        timer.stop();
        if (sink)
            sink->stop();
    }

    const AudioFormat format_;
    const BufferDone done_;
    const QAudioDevice device_;
    std::mutex controlMutex_; // serialises making and ending the thread
    std::unique_ptr<BodyThread> thread_; // guarded by controlMutex_
    std::atomic<bool> ended_{false}; // the thread has ended for good (or never started)
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> played_{0};

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::deque<Entry> pending_;
    bool playing_ = false;
    uint64_t stops_ = 0;
    double volume_ = 1.0;
    // end guarded by mutex_
};

// ---- input ---------------------------------------------------------------------

// Cuts recorded bytes into buffers of the queue's size.
class Chunker {
public:
    Chunker(size_t size, AudioInputQueue::BufferFilled filled) : size_(size), filled_(std::move(filled)) {}
    void add(const uint8_t *data, size_t n)
    {
        while (n > 0) {
            const size_t take = std::min(n, size_ - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + take);
            data += take;
            n -= take;
            if (buffer_.size() == size_) {
                if (filled_)
                    filled_(buffer_.data(), buffer_.size());
                buffer_.clear();
            }
        }
    }
    void clear() { buffer_.clear(); }

private:
    const size_t size_;
    const AudioInputQueue::BufferFilled filled_;
    std::vector<uint8_t> buffer_;
};

class DeviceInputQueue final : public AudioInputQueue, EndsWithTheApplication {
public:
    DeviceInputQueue(const AudioFormat &f, size_t bufferBytes, BufferFilled filled, const QAudioDevice &device)
        : format_(f), bufferBytes_(bufferBytes), filled_(std::move(filled)), device_(device)
    {
        if (!registerLoopQueue(this))
            ended_.store(true);
    }
    ~DeviceInputQueue() override
    {
        unregisterLoopQueue(this);
        stop();
    }

    void endWithTheApplication() override
    {
        ended_.store(true);
        stop();
    }

    void start() override
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        if (thread_ || ended_.load()) // after the application's end the microphone stays silent
            return;
        thread_ = std::make_unique<BodyThread>([this](BodyThread &t) { threadBody(t); });
        thread_->setObjectName(QStringLiteral("wq-audio-in"));
        thread_->start();
        running_.store(true);
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        running_.store(false);
        if (!thread_)
            return;
        thread_->quit();
        endThread(*thread_, "input");
        thread_.reset();
    }
    bool running() const override { return running_.load(); }
    AudioFormat format() const override { return format_; }
    const char *backendName() const override { return "device"; }

private:
    void threadBody(BodyThread &self)
    {
        Chunker chunker(bufferBytes_, filled_);
        QAudioSource source(device_, qtFormat(format_));
        source.setBufferSize(qsizetype(bufferBytes_) * 3);
        QIODevice *io = source.start();
        auto drain = [&] {
            if (!io || !running_.load())
                return;
            const QByteArray bytes = io->readAll();
            chunker.add(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        };
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, drain);
        if (io)
            QObject::connect(io, &QIODevice::readyRead, &timer, drain);
        timer.start(kTickMs);
        self.loop();
        timer.stop();
        source.stop();
    }

    const AudioFormat format_;
    const size_t bufferBytes_;
    const BufferFilled filled_;
    const QAudioDevice device_;
    std::mutex controlMutex_; // serialises start() and stop()
    std::unique_ptr<BodyThread> thread_; // guarded by controlMutex_
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false}; // the application has ended: no thread any more
};

// Reads a file of raw PCM (a WAV file's 44-byte header is skipped) at the
// real rate, one buffer at a time; at its end the microphone falls silent.
class FileInputQueue final : public AudioInputQueue {
public:
    FileInputQueue(const AudioFormat &f, size_t bufferBytes, BufferFilled filled, std::vector<uint8_t> bytes)
        : format_(f), bufferBytes_(bufferBytes), filled_(std::move(filled)), bytes_(std::move(bytes))
    {
    }
    ~FileInputQueue() override { stop(); }

    void start() override
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        if (thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> l(mutex_);
            quit_ = false;
        }
        running_.store(true);
        thread_ = std::thread([this] {
            platform::nameThisThread("wq-audio-file");
            loop();
        });
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        running_.store(false);
        {
            std::lock_guard<std::mutex> l(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool running() const override { return running_.load(); }
    AudioFormat format() const override { return format_; }
    const char *backendName() const override { return "file"; }

private:
    void loop()
    {
        const auto per = std::chrono::microseconds(int64_t(bufferBytes_) * 1000000 / format_.bytesPerSecond());
        auto due = Clock::now() + per;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_ && position_ + bufferBytes_ <= bytes_.size()) {
            if (cv_.wait_until(lock, due, [this] { return quit_; }))
                break;
            lock.unlock();
            if (filled_)
                filled_(bytes_.data() + position_, bufferBytes_);
            lock.lock();
            position_ += bufferBytes_;
            due += per;
        }
    }

    const AudioFormat format_;
    const size_t bufferBytes_;
    const BufferFilled filled_;
    const std::vector<uint8_t> bytes_;
    size_t position_ = 0; // input thread only: the next buffer's offset
    std::mutex controlMutex_;
    std::thread thread_; // guarded by controlMutex_
    std::mutex mutex_;
    std::condition_variable cv_;
    bool quit_ = false; // guarded by mutex_
    std::atomic<bool> running_{false};
};

std::optional<std::vector<uint8_t>> readInputFile(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < kInputFileMax)
        bytes.insert(bytes.end(), chunk, chunk + std::min(n, kInputFileMax - bytes.size()));
    std::fclose(f);
    if (bytes.size() >= 44 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        bytes.erase(bytes.begin(), bytes.begin() + 44);
    return bytes;
}

} // namespace

AudioSettings AudioSettings::current()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings;
}

void AudioSettings::set(const AudioSettings &settings)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
}

void AudioSettings::reset()
{
    set(AudioSettings{});
}

std::unique_ptr<AudioOutputQueue> AudioOutputQueue::create(const AudioFormat &format, BufferDone done)
{
    AudioFormat f = format;
    if (!validFormat(f))
        f = AudioFormat{};
    const AudioSettings s = AudioSettings::current();
    if (!s.outputWavPath.empty())
        return std::make_unique<PacedOutputQueue>(f, std::move(done), s.outputWavPath);
    if (const auto device = lookupDevice(true, s.outputDeviceId))
        return std::make_unique<DeviceOutputQueue>(f, std::move(done), *device);
    log::info("audio", "no sound output device: output is discarded at the real rate");
    return std::make_unique<PacedOutputQueue>(f, std::move(done), std::string());
}

std::unique_ptr<AudioInputQueue> AudioInputQueue::create(const AudioFormat &format, size_t bufferBytes,
                                                         BufferFilled filled)
{
    if (!validFormat(format) || bufferBytes < 2 || bufferBytes > (1u << 20))
        return nullptr;
    const AudioSettings s = AudioSettings::current();
    if (!s.inputFilePath.empty()) {
        auto bytes = readInputFile(s.inputFilePath);
        if (!bytes)
            return nullptr;
        return std::make_unique<FileInputQueue>(format, bufferBytes, std::move(filled), std::move(*bytes));
    }
    if (const auto device = lookupDevice(false, s.inputDeviceId))
        return std::make_unique<DeviceInputQueue>(format, bufferBytes, std::move(filled), *device);
    return nullptr;
}

uint64_t outputDeviceLookupsAsked()
{
    return g_outputLookupsAsked.load();
}

bool hasOutputDevice()
{
    return lookupDevice(true, AudioSettings::current().outputDeviceId).has_value();
}

bool hasInputDevice()
{
    return lookupDevice(false, AudioSettings::current().inputDeviceId).has_value();
}

} // namespace platform::audio
