// The live view as a whole process, for comparison with other players
// (ffplay, mpv) showing the same clip: one live player filling a 640 x 360
// window, fed by a simulated camera in a process of its own, so that
// everything the measured process spends is the live view's.
//
//   bench_LiveViewProcess camera CLIP.h264
//       Serves the clip (1080p, 25 pictures a second, once per connection,
//       closing after the last picture) on a loopback port, prints the port
//       on a line of its own and serves until its standard input closes.
//   bench_LiveViewProcess view PORT PICTURES
//       Shows the stream from that port and ends when PICTURES pictures have
//       been decoded, or 3 s after the last picture came (the stream ended).
//
// bench/peers.py runs it against ffplay and mpv; scripts/bench starts both.
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/VideoPipeline.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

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
    plan.closeAtEnd = true;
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

int view(int argc, char **argv, int port, uint64_t pictures)
{
    QApplication app(argc, argv);
    FFMPEGDecoder::staticInitialize();
    QWidget window;
    window.setWindowTitle("wqclient live view");
    window.resize(640, 360);
    auto *player = new WQMediaPlayer(&window);
    player->setGeometry(window.rect());
    window.show();

    auto login = std::make_shared<LoginHandle>();
    login->strIP = std::string("127.0.0.1");
    login->nPort = port;
    login->strUsername = "admin";
    login->strPassword = "pw";
    bool started = false;
    uint64_t last = 0;
    QElapsedTimer sinceLast, sinceStart;
    sinceStart.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!started) {
            // The drawing surface first: pictures that come before it are not drawn.
            if (!player->renderer()->isGLESSetup() && sinceStart.elapsed() < 10000)
                return;
            started = player->StartPlay(0, 0, false, login);
            sinceLast.start();
            if (!started)
                app.exit(3);
            return;
        }
        const uint64_t decoded = player->core()->video->picturesDecoded.load();
        if (decoded != last) {
            last = decoded;
            sinceLast.restart();
        }
        if (decoded >= pictures || sinceLast.elapsed() > 3000) {
            std::fprintf(stderr, "live view: %llu pictures decoded, %llu drawn\n", (unsigned long long)decoded,
                         (unsigned long long)player->renderer()->picturesUploaded());
            player->StopPlay();
            app.exit(decoded > 0 ? 0 : 4);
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
    if (argc == 4 && std::strcmp(argv[1], "view") == 0)
        return view(argc, argv, std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10));
    std::fprintf(stderr, "usage: %s camera CLIP.h264 | view PORT PICTURES\n", argv[0]);
    return 2;
}
