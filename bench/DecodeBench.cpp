// Decode throughput of the video decoder on a 1080p H.264 clip, against the
// ffmpeg program decoding the same clip on one thread into the null muxer,
// printed as a ratio (ours / ffmpeg's pictures per second; 1.0 means as fast).
// The clip (baseline, no B-frames, as cameras send) is made at run time into
// a temporary folder with ffmpeg, so nothing large is kept in the repository.
// A benchmark, not a test: run it from the Release tree (scripts/bench).
#include "WQSDK/player/FFMPEGDecoder.h"
#include "sim/CameraStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSeconds = 6; // 150 pictures at 25 fps

std::string g_clip;                        // path of the clip
std::vector<std::vector<uint8_t>> g_frames; // its access units, as the camera would send them
double g_bestOursSeconds = 0;              // fastest whole-clip decode seen in the benchmark

bool makeClip(const std::string &dir)
{
    g_clip = dir + "/bench-1080p.h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size="
                            + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=25 -t "
                            + std::to_string(kSeconds)
                            + " -c:v libx264 -profile:v baseline -bf 0 -g 50 -pix_fmt yuv420p -crf 23"
                              " -x264-params sliced-threads=0:slices=1 -bsf:v h264_mp4toannexb -f h264 '"
                            + g_clip + "'";
    if (std::system(cmd.c_str()) != 0)
        return false;
    sim::Bytes clip;
    if (!sim::readClip(g_clip, &clip))
        return false;
    for (const sim::StreamFrame &f : sim::h264Frames(clip, 25))
        g_frames.push_back(f.payload);
    return !g_frames.empty();
}

// Seconds ffmpeg -threads 1 takes to decode the clip into the null muxer, as
// its own -benchmark report gives them (real time, best of three).
double ffmpegSeconds()
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const std::string cmd = "ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -i '" + g_clip
                                + "' -f null - 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return 0;
        char line[512];
        double rtime = 0;
        while (std::fgets(line, sizeof line, p)) {
            if (const char *r = std::strstr(line, "rtime="))
                rtime = std::atof(r + 6);
        }
        pclose(p);
        if (rtime > 0 && (best == 0 || rtime < best))
            best = rtime;
    }
    return best;
}

// Decodes the whole clip with a fresh decoder per iteration, copying every
// picture out packed I420 as the decode worker does.
void BM_DecodeClip1080p(benchmark::State &state)
{
    std::vector<uint8_t> out(size_t(I420PictureBytes(DECODER_MAX_WIDTH, DECODER_MAX_HEIGHT)));
    int64_t pictures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FFMPEGDecoder decoder(FFMPEGDecoder::codecIDForName("H264"), 0, kWidth, kHeight);
        if (!decoder.isDecoderInit()) {
            state.SkipWithError("no H.264 decoder");
            return;
        }
        for (const auto &f : g_frames) {
            const int32_t n = decoder.decodeInData(f.data(), int32_t(f.size()), out.data(), int32_t(out.size()));
            if (n > 0)
                ++pictures;
        }
        benchmark::ClobberMemory();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (g_bestOursSeconds == 0 || s < g_bestOursSeconds)
            g_bestOursSeconds = s;
    }
    state.SetItemsProcessed(pictures);
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeClip1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec) / ("wq-decode-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir, ec);
    if (ec || !makeClip(dir.string())) {
        std::fprintf(stderr, "could not make the 1080p clip with ffmpeg\n");
        std::filesystem::remove_all(dir, ec);
        return 1;
    }
    FFMPEGDecoder::staticInitialize();
    const double theirs = ffmpegSeconds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double count = double(g_frames.size());
    if (theirs > 0 && g_bestOursSeconds > 0) {
        std::printf("1080p H.264, %zu pictures: ours %.1f pictures/s, ffmpeg -threads 1 %.1f pictures/s, "
                    "ratio %.2f\n",
                    g_frames.size(), count / g_bestOursSeconds, count / theirs, theirs / g_bestOursSeconds);
    } else {
        std::printf("ratio unavailable (ffmpeg %.3f s, ours %.3f s)\n", theirs, g_bestOursSeconds);
    }
    std::filesystem::remove_all(dir, ec);
    return 0;
}
