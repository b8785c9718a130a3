// The players' PCM feeding operation; see PCMFeeder.h.
#include "WQSDK/player/PCMFeeder.h"

#include "WQSDK/player/PCMDataPlayer.h"

#include <mutex>
#include <vector>

// Moves blocks from the PCM queue to the sound output until the play flag drops or the sound
// generation leaves startGeneration, holding pcmLock only around the queue and not while the
// output takes the block.
uint64_t playAudio(const PcmFeedParams &p)
{
    if (!p.pcm || !p.pcmLock || !p.playing || !p.generation || !p.soundPlayer)
        return 0;
    auto current = [&p] { return p.playing->load() && p.generation->load() == p.startGeneration; };
    std::vector<uint8_t> block(AUDIO_DATA_CAPACITY);
    uint64_t fed = 0;
    while (current()) {
        int32_t n = 0;
        int32_t pair[2] = {0, 0};
        {
            std::unique_lock<QueueCondition> lock(*p.pcmLock);
            if (IsAudioQueueEmpty(p.pcm)) {
                p.pcmLock->waitFor(lock, p.idleWait, [&] { return !IsAudioQueueEmpty(p.pcm) || !current(); });
                continue;
            }
            n = GetAudioFromQueue(p.pcm, block.data(), int32_t(block.size()), pair);
        }
        p.pcmLock->broadcast();
        // A block taken just as the sound generation moves on is dropped here, neither played nor
        // counted.
        if (n > 0 && current()) {
            p.soundPlayer->putAudioDataToQueue(block.data(), uint32_t(n), current);
            ++fed;
        }
    }
    return fed;
}
