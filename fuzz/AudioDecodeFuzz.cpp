// Fuzzes the live and recorded sound path from a received block to the
// decoded queue: the ADTS frame search, FAAD2 set up from the block's first
// frame, the resampler to 8 kHz, and the PCM and IMA-ADPCM blocks, as the
// audio decode worker takes them. The input's first byte picks the block's
// type; the rest is the block as the peer sent it.
#include "WQSDK/player/AudioDecodeWorker.h"
#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/QueueCondition.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AudioQueuePtr received{InitAudioQueue(4)};
    static AudioQueuePtr pcm{InitAudioQueue(50)};
    static QueueCondition receivedLock, pcmLock;
    if (size < 1)
        return 0;
    const int32_t types[] = {21, 22, 24, 24}; // PCM, IMA-ADPCM, AAC
    const int32_t type = types[data[0] & 3];
    const int outRate = 8000 + 1000 * (data[0] >> 2); // a stream's rate for the resampler
    ++data;
    --size;

    // The frame search alone, into an exact-size destination.
    std::vector<uint8_t> frame(size);
    size_t length = 0;
    (void)FindAdtsFrame(data, size, frame.data(), frame.size(), &length);
    // The resampler with the input read as samples.
    AudioResampler resampler;
    std::vector<int16_t> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(data[2 * i] | (data[2 * i + 1] << 8));
    std::vector<int16_t> out;
    resampler.process(samples.data(), samples.size(), outRate, 8000, out);
    resampler.process(samples.data(), samples.size(), 8000, outRate, out);

    // The worker's turn for one block.
    ResetAudioQueueManager(pcm.get());
    AudioDecodeWorker::Params p;
    p.queues = {received.get(), &receivedLock, pcm.get(), &pcmLock};
    auto playing = std::make_shared<std::atomic<bool>>(true);
    auto generation = std::make_shared<std::atomic<int32_t>>(1);
    p.playing = playing;
    p.generation = generation;
    p.startGeneration = 1;
    AudioDecodeWorker worker(std::move(p));
    worker.decodeBlock(data, int32_t(size), type, 0);
    return 0;
}
