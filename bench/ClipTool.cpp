// Our side of the paired benchmarks that scripts/bench runs against the
// ffmpeg program, as a process of its own so that both sides are measured
// alike (CPU time of a whole process, start-up included):
//
//   bench_ClipTool decode CLIP.h264              decodes every access unit as
//       the live decode worker does (one thread, each picture decoded into a
//       block of a picture queue's memory and handed on as it lies; a
//       picture of another layout copied out packed I420 into a slot-sized
//       buffer) and prints the picture count;
//   bench_ClipTool record CLIP.h264 OUT.mp4 [TIMES]   reads the clip and
//       splits it into access units, then writes every one, the whole clip
//       TIMES times over (default 1), into one MP4 file through MP4Converter,
//       as stream recording does, and prints the frame count and the CPU
//       time of the writing alone (this thread's, from the file's creation to
//       its end), without the program's start and the clip's reading.
//
// Their counterparts: `ffmpeg -threads 1 -i CLIP -f null -` (the whole
// process), and `ffmpeg -benchmark -i concat:CLIP|CLIP... -c copy OUT.mp4`
// (the clip TIMES times over), whose own figure (its processing loop,
// without its start) less that of the same command writing nowhere
// (`-f null -`, the clip's reading) is its writing. A 60 s clip is written
// in a few hundredths of a second, a few scheduler ticks: the repeats make
// the figure large enough to compare.
#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/ImageQueue.h"
#include "WQSDK/player/MP4Converter.h"
#include "sim/CameraStream.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int decode(const std::string &path)
{
    sim::Bytes clip;
    if (!sim::readClip(path, &clip))
        return 2;
    const std::vector<sim::StreamFrame> frames = sim::h264Frames(clip, 25);
    FFMPEGDecoder::staticInitialize();
    ImageQueuePtr queue(InitImageQueue(20));
    FFMPEGDecoder decoder(FFMPEGDecoder::codecIDForName("H264"), 0, 0, 0, {}, ImageQueueMemory(queue.get()));
    if (!decoder.isDecoderInit())
        return 3;
    std::vector<uint8_t> slot(static_cast<size_t>(IMAGE_DATA_CAPACITY));
    long pictures = 0;
    for (const sim::StreamFrame &f : frames) {
        LentPlanes lent;
        int32_t bytes = decoder.decodeInPlace(f.payload.data(), int32_t(f.payload.size()), IMAGE_DATA_CAPACITY, lent);
        if (bytes > 0 && !lent)
            bytes = decoder.writeLastPicture(slot.data(), int32_t(slot.size()));
        if (bytes > 0)
            ++pictures;
    }
    std::printf("%ld\n", pictures);
    return pictures > 0 ? 0 : 4;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int record(const std::string &path, const std::string &out, int times)
{
    sim::Bytes clip;
    if (!sim::readClip(path, &clip))
        return 2;
    const std::vector<sim::StreamFrame> frames = sim::h264Frames(clip, 25);
    const double start = threadCpuSeconds();
    auto writer = MP4Converter::CreateWithMP4File(out, 1920, 1080, 25);
    if (!writer)
        return 3;
    long written = 0;
    for (int round = 0; round < times; ++round)
        for (const sim::StreamFrame &f : frames)
            written += writer->WriteVideoData(f.payload.data(), int32_t(f.payload.size())) ? 1 : 0;
    if (!writer->finish())
        return 4;
    std::printf("%ld frames written in %.3f s CPU\n", written, threadCpuSeconds() - start);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "decode") == 0)
        return decode(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "record") == 0) {
        const int times = argc == 5 ? std::atoi(argv[4]) : 1;
        if (times >= 1 && times <= 100)
            return record(argv[2], argv[3], times);
    }
    std::fprintf(stderr, "usage: %s decode CLIP | record CLIP OUT.mp4 [TIMES]\n", argv[0]);
    return 2;
}
