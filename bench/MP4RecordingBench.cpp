// Cost of recording one received H.264 frame into an MP4 file through
// MP4Converter, against `ffmpeg -c copy` remuxing the same Annex B stream into
// MP4. The stream is the camera's sample clip repeated to 3000 frames; the
// ffmpeg time is taken once per run, less the time ffmpeg needs for a
// one-frame stream (its start-up), and the ratio ours / ffmpeg's per frame is
// reported as the counter "ratio_to_ffmpeg_copy". A benchmark, not a test:
// run it from the Release tree (scripts/bench).
#include "WQSDK/player/MP4Converter.h"

#include "sim/CameraStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRepeats = 40; // 40 x 75 frames

std::string mediaDir()
{
    if (const char *env = std::getenv("WQSIM_MEDIA_DIR"))
        return env;
    return "resources/media"; // scripts/bench runs from the source root
}

std::string tempFile(const std::string &name)
{
    return "/tmp/wq-bench-" + std::to_string(getpid()) + "-" + name;
}

struct Stream {
    std::vector<sim::StreamFrame> frames; // the clip, kRepeats times
    std::string annexB;                   // the same as one Annex B file
    std::string oneFrame;                 // its first key frame alone
};

const Stream &stream()
{
    static const Stream s = [] {
        Stream out;
        sim::Bytes clip;
        if (!sim::readClip(mediaDir() + "/sample-stream-640x360.h264", &clip))
            return out;
        const std::vector<sim::StreamFrame> frames = sim::h264Frames(clip, 25);
        out.annexB = tempFile("stream.h264");
        out.oneFrame = tempFile("one.h264");
        std::ofstream all(out.annexB, std::ios::binary);
        for (int r = 0; r < kRepeats; ++r) {
            all.write(reinterpret_cast<const char *>(clip.data()), std::streamsize(clip.size()));
            out.frames.insert(out.frames.end(), frames.begin(), frames.end());
        }
        std::ofstream one(out.oneFrame, std::ios::binary);
        one.write(reinterpret_cast<const char *>(frames[0].payload.data()), std::streamsize(frames[0].payload.size()));
        return out;
    }();
    return s;
}

double secondsOf(const std::string &command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ffmpeg's seconds per frame for the remux, start-up taken out (best of 3).
double ffmpegSecondsPerFrame(size_t frames)
{
    const std::string out = tempFile("ffmpeg.mp4");
    auto remux = [&](const std::string &in) {
        return secondsOf("ffmpeg -nostdin -v error -y -r 25 -f h264 -i " + in + " -c copy -f mp4 " + out);
    };
    double whole = 1e9, startup = 1e9;
    for (int i = 0; i < 3; ++i) {
        whole = std::min(whole, remux(stream().annexB));
        startup = std::min(startup, remux(stream().oneFrame));
    }
    std::remove(out.c_str());
    return (whole - startup) / double(frames);
}

void BM_MP4RecordingPerFrame(benchmark::State &state)
{
    const Stream &s = stream();
    if (s.frames.empty()) {
        state.SkipWithError("sample clip missing");
        return;
    }
    const std::string out = tempFile("ours.mp4");
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto writer = MP4Converter::CreateWithMP4File(out, 640, 360, 25);
        for (const sim::StreamFrame &f : s.frames)
            benchmark::DoNotOptimize(writer->WriteVideoData(f.payload.data(), int32_t(f.payload.size())));
        writer->finish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += int64_t(s.frames.size());
    }
    std::remove(out.c_str());
    state.SetItemsProcessed(frames);

    const double ours = seconds / double(frames);
    const double ffmpeg = ffmpegSecondsPerFrame(s.frames.size());
    state.counters["ns_per_frame"] = ours * 1e9;
    state.counters["ffmpeg_copy_ns_per_frame"] = ffmpeg * 1e9;
    state.counters["ratio_to_ffmpeg_copy"] = ffmpeg > 0 ? ours / ffmpeg : -1;
}
BENCHMARK(BM_MP4RecordingPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
