// What live view costs: N player views in one window, each showing a live
// 1080p25 H.264 stream from a simulated camera on loopback, drawn by the GL
// driver there is (Mesa's software renderer on a machine without a GPU).
//
//   bench_LiveViewBench VIEWS SECONDS CLIP.h264
//
// After a warm-up it measures for SECONDS and prints one line: pictures sent
// by the cameras (= received over loopback), decoded and drawn per second per
// view; the process's CPU time per decoded picture against decoding the same
// clip alone on one thread (the ratio counts every thread of the process, and
// once more without the GL driver's own threads, "llvmpipe-N"; the simulated
// cameras' threads, in the same process, are left out); and the private
// resident memory (RssAnon) the streams added, per stream, against
// the ring queues' own size. A second line splits the CPU per picture by
// thread (main, the workers and the busiest of them, the GL driver) and gives
// the ratio once more against decoding alone at the cameras' pace, a picture
// every 40 ms. A third line gives the time from a frame's arrival to the main
// thread taking its picture for drawing, the pictures waiting in the picture
// queue, and the memory left once the streams stopped. The window is 1280 x
// 720 whatever N is, split
// into a grid, so the pixels drawn stay the same. Run by scripts/bench from
// the Release tree under its own Xvfb.
#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/PictureLatency.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// CPU seconds of the whole process (threads that ended included), of the GL
// driver's threads ("llvmpipe-N") and of the simulated cameras' threads alive
// now. The cameras' threads carry no name of their own, so they go by the
// process's name; the main thread, which has it too, is told apart by its id.
// Every other thread is one of the client's workers (receiving, decoding,
// pacing, the sound, the X connection), kept by id so that the busiest one,
// the decode worker for one view, can be told.
struct Cpu {
    double process = 0;
    double driver = 0;
    double cameras = 0;
    double main = 0; // the main thread's share of the client's
    std::map<QString, double> workers;
    double client() const { return process - driver - cameras; }
};

double ticksToSeconds(const QByteArray &stat)
{
    // Fields after the command name in parentheses: utime is the 12th, stime the 13th.
    const int close = stat.lastIndexOf(')');
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Cpu cpuNow()
{
    Cpu c;
    c.process = ticksToSeconds(readAll("/proc/self/stat"));
    const QByteArray processName = readAll("/proc/self/comm");
    const QString self = QString::number(getpid());
    const QDir tasks("/proc/self/task");
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray name = readAll("/proc/self/task/" + t + "/comm");
        const double seconds = ticksToSeconds(readAll("/proc/self/task/" + t + "/stat"));
        if (name.startsWith("llvmpipe"))
            c.driver += seconds;
        else if (t == self)
            c.main = seconds;
        else if (name == processName)
            c.cameras += seconds;
        else
            c.workers[t] = seconds;
    }
    return c;
}

// CPU seconds the client's workers spent between two readings: all of them,
// and the busiest single thread.
std::pair<double, double> workerSeconds(const Cpu &before, const Cpu &after)
{
    double all = 0, busiest = 0;
    for (const auto &[tid, seconds] : after.workers) {
        const auto was = before.workers.find(tid);
        const double spent = seconds - (was == before.workers.end() ? 0.0 : was->second);
        all += spent;
        busiest = std::max(busiest, spent);
    }
    return {all, busiest};
}

int64_t rssAnon()
{
    for (const QByteArray &line : readAll("/proc/self/status").split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

void runFor(std::chrono::milliseconds ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred>
bool runUntil(Pred done, std::chrono::milliseconds bound)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > bound.count())
            return false;
        runFor(20ms);
    }
    return true;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU seconds per picture of decoding the clip alone on this thread, as the
// decode worker does: back to back (best of three passes), and once at the
// cameras' pace, a picture every 40 ms, as a live stream arrives. Between two
// pictures of a live stream other threads run on the core, so the decoder
// finds its reference pictures and tables out of the caches more often than
// when it decodes back to back; the paced figure shows what that alone costs.
double decodeAloneSecondsPerPicture(const std::vector<sim::StreamFrame> &frames, bool paced)
{
    std::vector<uint8_t> slot(static_cast<size_t>(IMAGE_DATA_CAPACITY));
    double best = 0;
    const size_t count = paced ? std::min<size_t>(frames.size(), 100) : frames.size();
    for (int pass = 0; pass < (paced ? 1 : 3); ++pass) {
        // Into a picture queue's memory, each picture let go of at once.
        ImageQueuePtr queue(InitImageQueue(20));
        FFMPEGDecoder decoder(FFMPEGDecoder::codecIDForName("H264"), 0, 1920, 1080, {}, ImageQueueMemory(queue.get()));
        double spent = 0;
        long pictures = 0;
        for (size_t i = 0; i < count; ++i) {
            const sim::StreamFrame &f = frames[i];
            if (paced)
                std::this_thread::sleep_for(40ms);
            const double t0 = threadCpuSeconds();
            LentPlanes lent;
            int32_t bytes = decoder.decodeInPlace(f.payload.data(), int32_t(f.payload.size()), IMAGE_DATA_CAPACITY, lent);
            if (bytes > 0 && !lent)
                bytes = decoder.writeLastPicture(slot.data(), int32_t(slot.size()));
            lent.reset();
            pictures += bytes > 0;
            spent += threadCpuSeconds() - t0;
        }
        const double each = spent / double(std::max(1L, pictures));
        if (best == 0 || each < best)
            best = each;
    }
    return best;
}

struct View {
    std::shared_ptr<sim::CameraStream> stream;
    std::unique_ptr<sim::TcpServer> server;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
    WQMediaPlayer *player = nullptr;
};

struct Counts {
    uint64_t sent = 0, decoded = 0, drawn = 0, replaced = 0;
};

Counts countsOf(const std::vector<View> &views)
{
    Counts c;
    for (const View &v : views) {
        c.sent += v.stream->framesSent();
        c.decoded += v.player->core()->video->picturesDecoded.load();
        c.drawn += v.player->renderer()->picturesUploaded();
        c.replaced += v.player->core()->pictureHandOff->picturesReplaced();
    }
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VIEWS SECONDS CLIP.h264\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    sim::Bytes clip;
    if (n < 1 || seconds < 1 || !sim::readClip(argv[3], &clip)) {
        std::fprintf(stderr, "bad arguments or no clip\n");
        return 2;
    }
    QApplication app(argc, argv);
    FFMPEGDecoder::staticInitialize();
    const std::vector<sim::StreamFrame> frames = sim::h264Frames(clip, 25);

    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    QWidget window;
    window.resize(1280, 720);
    std::vector<View> views(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        View &v = views[size_t(i)];
        sim::StreamPlan plan;
        plan.width = 1920;
        plan.height = 1080;
        plan.frameGap = 40ms;
        plan.loop = true;
        v.stream = std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan});
        v.server = std::make_unique<sim::TcpServer>(sim::CameraStream::handler(v.stream), "camera");
        if (!v.server->start("127.0.0.1", 0))
            return 3;
        v.login->strIP = std::string("127.0.0.1");
        v.login->nPort = v.server->port();
        v.login->strUsername = "admin";
        v.login->strPassword = "pw";
        v.player = new WQMediaPlayer(&window);
        v.player->setGeometry((i % columns) * 1280 / columns, (i / columns) * 720 / rows, 1280 / columns, 720 / rows);
    }
    window.show();
    if (!runUntil(
            [&] {
                for (const View &v : views)
                    if (!v.player->renderer()->isGLESSetup())
                        return false;
                return true;
            },
            30s)) {
        std::fprintf(stderr, "GL was not set up\n");
        return 3;
    }
    runFor(500ms);
    const int64_t rssWithout = rssAnon();

    for (View &v : views)
        v.player->StartPlay(0, 0, false, v.login);
    // Warm-up: every view draws, and its queues have gone round once.
    runUntil(
        [&] {
            for (const View &v : views)
                if (v.player->renderer()->picturesUploaded() < 30)
                    return false;
            return true;
        },
        60s);
    runFor(2s);

    for (View &v : views)
        v.player->core()->video->latency.reset(); // arrival-to-drawing times of the measured seconds only
    const Counts c0 = countsOf(views);
    const Cpu cpu0 = cpuNow();
    QElapsedTimer wall;
    wall.start();
    runFor(std::chrono::seconds(seconds));
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const Cpu cpu1 = cpuNow();
    const Counts c1 = countsOf(views);
    const int64_t rssWith = rssAnon();
    PictureLatency latency; // every view's times together
    for (View &v : views)
        v.player->core()->video->latency.mergeInto(latency);

    for (View &v : views)
        v.player->StopPlay();
    runUntil(
        [&] {
            for (const View &v : views)
                if (v.player->core()->workersRunning.load() != 0)
                    return false;
            return true;
        },
        10s);
    runFor(500ms);
    const int64_t rssStopped = rssAnon();
    const double alone = decodeAloneSecondsPerPicture(frames, false);
    const double paced = decodeAloneSecondsPerPicture(frames, true);

    const double decoded = double(c1.decoded - c0.decoded);
    const double client = cpu1.client() - cpu0.client();
    const double driver = cpu1.driver - cpu0.driver;
    const double all = client + driver; // the cameras' threads are not the client's
    const double perView = double(n) * elapsed;
    const int64_t queues = int64_t(40 + 30) * FRAME_DATA_CAPACITY + int64_t(20) * IMAGE_DATA_CAPACITY
                           + int64_t(50 + 50) * AUDIO_DATA_CAPACITY;
    const auto [workers, busiest] = workerSeconds(cpu0, cpu1);
    auto perPicture = [&](double seconds) { return decoded > 0 ? 1000.0 * seconds / decoded : 0; };
    std::printf("views %d: per view %.1f sent, %.1f decoded, %.1f drawn pictures/s (%.1f replaced unseen/s); "
                "CPU per decoded picture %.2f ms, decode alone %.2f ms: ratio %.2f without the GL driver's "
                "threads (%.2f ms of it on the main thread), %.2f with them (%.0f%% of a core for all views, %.0f%% "
                "of it the driver's); "
                "RssAnon added %.1f MB per stream (queues' own size %.1f MB, limit %.1f MB)\n",
                n, double(c1.sent - c0.sent) / perView, decoded / perView, double(c1.drawn - c0.drawn) / perView,
                double(c1.replaced - c0.replaced) / perView, perPicture(all), 1000.0 * alone,
                decoded > 0 ? client / decoded / alone : 0, perPicture(cpu1.main - cpu0.main),
                decoded > 0 ? all / decoded / alone : 0, 100.0 * all / elapsed, all > 0 ? 100.0 * driver / all : 0,
                double(rssWith - rssWithout) / double(n) / 1e6, double(queues) / 1e6, double(queues) / 1e6 + 20.0);
    // Where the client's share goes, per decoded picture: the main thread, the
    // workers (the busiest one apart: with one view, the decode worker) and
    // the rest of the process's own threads that ended meanwhile.
    std::printf("  per decoded picture: main thread %.2f ms, workers %.2f ms (busiest thread %.2f ms), "
                "other %.2f ms, GL driver %.2f ms; decode alone at the cameras' pace %.2f ms: ratio %.2f "
                "without the GL driver's threads\n",
                perPicture(cpu1.main - cpu0.main), perPicture(workers), perPicture(busiest),
                perPicture(client - (cpu1.main - cpu0.main) - workers), perPicture(driver), 1000.0 * paced,
                decoded > 0 ? client / decoded / paced : 0);
    // From a frame's arrival (its bytes received) to the main thread taking
    // its picture from the hand-off, over the pictures drawn; the pictures
    // left waiting in the picture queue as the pacing worker took one; and
    // the memory still held once the streams stopped.
    const PictureLatency::Summary l = latency.summary();
    std::printf("  arrival to drawing: mean %.1f ms, median %.1f ms, 95%% %.1f ms, max %.1f ms over %llu pictures "
                "(%.1f frame intervals of 40 ms at the median); pictures left waiting in the picture queue at each "
                "take: mean %.1f, max %d; RssAnon still added %.1f MB per stream after the streams stopped\n",
                1000.0 * l.mean, 1000.0 * l.median, 1000.0 * l.p95, 1000.0 * l.max,
                static_cast<unsigned long long>(l.pictures), l.median / 0.040, l.waitingMean, l.waitingMax,
                double(rssStopped - rssWithout) / double(n) / 1e6);
    views.clear();
    return 0;
}
