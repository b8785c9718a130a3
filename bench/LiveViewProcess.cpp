// The live view as a whole process, for comparison with other players
// (ffplay, mpv) showing the same clip: live players of 640 x 360 each in one
// window (a grid), each fed by a simulated camera in a process of its own,
// so that everything the measured process spends is the live view's.
//
//   bench_LiveViewProcess camera CLIP.h264
//       Serves the clip (1080p, 25 pictures a second, once per connection,
//       then quiet with the link kept, so that no view restarts its stream)
//       on a loopback port, prints the port on a line of its own and serves
//       until its standard input closes.
//   bench_LiveViewProcess view PORT PICTURES [VIEWS]
//       Shows the stream from that port in VIEWS views (default 1), each on
//       a connection of its own, and ends once every view has decoded
//       PICTURES pictures and drawn all it decoded, or 3 s after the last
//       picture came or was drawn (a stream that ended short). Prints one
//       line on its standard error, summed over the views: pictures
//       decoded, shown (drawn on the screen), replaced unseen (a newer
//       picture came before the main thread took the older one, or before a
//       paint drew it), still in the picture queue at the end, and the rest
//       (refused by a full picture queue, or on the way when it ended); the
//       window's compositions where the views draw with
//       GL; and the most blocks of picture memory out at once (pictures
//       waiting, the decoder's reference pictures, those handed on and drawn,
//       and the spares), sampled every 0.1 s; and when, from the streams'
//       start, a picture was last replaced unseen (to that 0.1 s): at the
//       start or in the steady state; and the time from a frame's arrival to
//       the main thread taking its picture (mean, 95th percentile, most).
//
// bench/peers.py runs it against ffplay and mpv; scripts/bench starts both.
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/LentPicture.h"
#include "WQSDK/player/VideoPipeline.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

int camera(const char *clipPath)
{
    sim::Bytes clip;
    if (!sim::readClip(clipPath, &clip)) {
        std::fprintf(stderr, "no clip at %s\n", clipPath);
        return 2;
    }
    sim::StreamPlan plan;
    plan.width = 1920;
    plan.height = 1080;
    plan.frameGap = 40ms;
    plan.closeAtEnd = false; // a closed link would make the player start the stream again
    auto stream = std::make_shared<sim::CameraStream>(sim::h264Frames(clip, 25), std::vector<sim::StreamPlan>{plan});
    sim::TcpServer server(sim::CameraStream::handler(stream), "camera");
    if (!server.start("127.0.0.1", 0))
        return 3;
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

struct Counts {
    uint64_t decoded = 0, shown = 0, replaced = 0;
    bool operator!=(const Counts &o) const
    {
        return decoded != o.decoded || shown != o.shown || replaced != o.replaced;
    }
};

int view(int argc, char **argv, int port, uint64_t pictures, int views)
{
    QApplication app(argc, argv);
    FFMPEGDecoder::staticInitialize();
    const int columns = int(std::ceil(std::sqrt(double(views))));
    const int rows = (views + columns - 1) / columns;
    QWidget window;
    window.setWindowTitle("wqclient live view");
    window.resize(640 * columns, 360 * rows);
    std::vector<WQMediaPlayer *> players;
    for (int i = 0; i < views; ++i) {
        auto *player = new WQMediaPlayer(&window);
        player->setGeometry((i % columns) * 640, (i / columns) * 360, 640, 360);
        players.push_back(player);
    }
    window.show();
    // The window's compositions, where the views draw with GL (a GL widget's
    // window is composed anew, all of it, whenever one of them paints).
    uint64_t compositions = 0;
    if (QOpenGLWidget *gl = players.front()->renderer()->glSurface())
        QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&] { ++compositions; });

    auto login = std::make_shared<LoginHandle>();
    login->strIP = std::string("127.0.0.1");
    login->nPort = port;
    login->strUsername = "admin";
    login->strPassword = "pw";
    bool started = false;
    Counts last;
    QElapsedTimer sinceLast, sinceStart, streamTime;
    // When the streams' time last saw a picture replaced unseen (to the
    // check's tenth of a second): where losses come from, start or steady.
    qint64 lastReplacedAt = -1;
    sinceStart.start();
    auto counts = [&] {
        Counts c;
        for (WQMediaPlayer *p : players) {
            c.decoded += p->core()->video->picturesDecoded.load();
            c.shown += p->renderer()->picturesUploaded();
            c.replaced += p->core()->pictureHandOff->picturesReplaced() + p->renderer()->picturesReplaced();
        }
        return c;
    };
    // The picture memory's blocks (lent to the decoder, the picture queue,
    // the hand-off and the renderer, and its spares), at most, over the views.
    int32_t blocksMost = 0;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        int32_t blocks = 0;
        for (WQMediaPlayer *p : players)
            if (const auto memory = ImageQueueMemory(p->core()->pImageManager.get()))
                blocks += memory->lentCount() + memory->spareCount();
        blocksMost = std::max(blocksMost, blocks);
        if (!started) {
            // The drawing surfaces first: pictures that come before them are not drawn.
            for (WQMediaPlayer *p : players)
                if (!p->renderer()->isGLESSetup() && sinceStart.elapsed() < 10000)
                    return;
            for (WQMediaPlayer *p : players)
                if (!p->StartPlay(0, 0, false, login))
                    app.exit(3);
            started = true;
            sinceLast.start();
            streamTime.start();
            return;
        }
        const Counts c = counts();
        if (c.replaced != last.replaced)
            lastReplacedAt = streamTime.elapsed();
        if (c != last) {
            last = c;
            sinceLast.restart();
        }
        bool done = true;
        for (WQMediaPlayer *p : players) {
            const uint64_t decoded = p->core()->video->picturesDecoded.load();
            const uint64_t accounted = p->renderer()->picturesUploaded() + p->renderer()->picturesReplaced()
                                       + p->core()->pictureHandOff->picturesReplaced();
            done = done && decoded >= pictures && accounted >= decoded;
        }
        if (done || sinceLast.elapsed() > 3000) {
            uint64_t inRenderer = 0, queued = 0;
            for (WQMediaPlayer *p : players) {
                inRenderer += p->renderer()->picturesReplaced();
                queued += uint64_t(std::max(0, GetImageQueueCount(p->core()->pImageManager.get())));
            }
            // What the counts do not place: refused by a full picture queue,
            // or between the queue and the hand-off when the run ended.
            const uint64_t placed = c.shown + c.replaced + queued;
            PictureLatency latency; // every view's times together
            for (WQMediaPlayer *p : players)
                p->core()->video->latency.mergeInto(latency);
            const PictureLatency::Summary l = latency.summary();
            std::fprintf(stderr,
                         "live view, %d view%s: %llu pictures decoded, %llu shown, %llu replaced unseen (%llu of them "
                         "before a paint drew them), %llu still queued, %llu otherwise not shown; %llu compositions; "
                         "picture memory at most %d blocks of %.1f MiB; the last replaced at %s; arrival to "
                         "drawing: mean %.0f ms, 95%% %.0f ms, max %.0f ms\n",
                         views, views == 1 ? "" : "s", (unsigned long long)c.decoded, (unsigned long long)c.shown,
                         (unsigned long long)c.replaced, (unsigned long long)inRenderer, (unsigned long long)queued,
                         (unsigned long long)(c.decoded > placed ? c.decoded - placed : 0),
                         (unsigned long long)compositions, blocksMost, double(IMAGE_DATA_CAPACITY) / 1048576.0,
                         lastReplacedAt < 0 ? "none"
                                            : qPrintable(QString::asprintf("%.1f s", double(lastReplacedAt) / 1000.0)),
                         1000.0 * l.mean, 1000.0 * l.p95, 1000.0 * l.max);
            for (WQMediaPlayer *p : players)
                p->StopPlay();
            app.exit(c.decoded > 0 ? 0 : 4);
        }
    });
    check.start(100);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "camera") == 0)
        return camera(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "view") == 0) {
        const int views = argc == 5 ? std::atoi(argv[4]) : 1;
        if (views >= 1 && views <= 16)
            return view(argc, argv, std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10), views);
    }
    std::fprintf(stderr, "usage: %s camera CLIP.h264 | view PORT PICTURES [VIEWS]\n", argv[0]);
    return 2;
}
