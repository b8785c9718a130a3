// Draws per second of the fisheye renderer in each of its 13 view modes at
// 1280 x 720, under Mesa's software OpenGL ES 2.0 (llvmpipe), each draw with
// a new 1280 x 720 picture as live video brings. The goal is at least 50
// draws a second in every mode; the summary at the end says which modes
// reach it. A benchmark, not a test: run it from the Release tree
// (scripts/bench) with an X display (Xvfb will do).
#include "WQSDK/fisheye/FisheyePanorama.h"
#include "tests/WQSDK/fisheye/EsContext.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;
constexpr double kGoal = 50;

std::map<int, double> g_drawsPerSecond; // by mode

// A fisheye-like picture: rings and spokes, so that every texel differs.
std::vector<uint8_t> picture(int shift)
{
    std::vector<uint8_t> i420(size_t(kW) * kH * 3 / 2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float dx = float(x - kW / 2), dy = float(y - kH / 2);
            i420[size_t(y) * kW + size_t(x)]
                = uint8_t(int(std::sqrt(dx * dx + dy * dy) + std::atan2(dy, dx) * 40.0f) + shift);
        }
    for (size_t i = size_t(kW) * kH; i < i420.size(); ++i)
        i420[i] = uint8_t(i * 7 + size_t(shift));
    return i420;
}

void BM_FisheyeDraw(benchmark::State &state)
{
    const int mode = int(state.range(0));
    fisheyetest::EsContext target(kW, kH); // the tests' ES 2.0 target
    if (!target.ok || !target.context.isOpenGLES()) {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    const std::vector<uint8_t> pictures[2] = { picture(0), picture(60) };
    CFisheyePanorama renderer;
    fisheye_init(renderer);
    if (!fisheye_create_program(renderer)) {
        state.SkipWithError("the shader program did not build");
        return;
    }
    fisheye_set_view_size(renderer, kW, kH);
    fisheye_set_param(renderer, 0, kW / 2.0f, kH / 2.0f, kH / 2.0f);
    fisheye_set_image_yuv(renderer, pictures[0].data(), pictures[0].size(), kW, kH);
    fisheye_set_mode(renderer, mode);
    QOpenGLFunctions *gl = target.context.functions();
    // Past the transitions of modes 1 and 3, onto the view that stays.
    for (int i = 0; i < 100; ++i)
        fisheye_render(renderer);
    gl->glFinish();
    int n = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> &p = pictures[n++ & 1];
        fisheye_set_image_yuv(renderer, p.data(), p.size(), kW, kH);
        fisheye_render(renderer);
        gl->glFinish(); // the software renderer works until here
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["draws_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["mode"] = mode;
    renderer.ReleaseGL();
}

// Real time: the draw's work happens in Mesa's threads as well as here.
BENCHMARK(BM_FisheyeDraw)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const auto rate = r.counters.find("draws_per_s"), mode = r.counters.find("mode");
            if (rate != r.counters.end() && mode != r.counters.end() && !r.error_occurred)
                g_drawsPerSecond[int(mode->second.value)] = rate->second.value;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Mesa's software renderer and its ES 2.0 unless the caller chose.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nfisheye draws per second at %dx%d (goal %.0f):\n", kW, kH, kGoal);
    bool all = !g_drawsPerSecond.empty();
    for (const auto &[mode, rate] : g_drawsPerSecond) {
        std::printf("  mode %2d  %7.1f  %s\n", mode, rate, rate >= kGoal ? "ok" : "BELOW GOAL");
        all = all && rate >= kGoal;
    }
    std::printf("%s\n", all ? "every mode reaches the goal" : "not every mode reaches the goal");
    return 0;
}
