// The players' audio decode worker; see AudioDecodeWorker.h.
#include "WQSDK/player/AudioDecodeWorker.h"

#include "WQSDK/player/AdpcmCodec.h"
#include "platform/Log.h"

#include <neaacdec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr size_t kAdtsHeaderBytes = 7;
constexpr size_t kAdtsFrameMax = 8192;  // the 13-bit length field's range
constexpr size_t kInputPadding = 8;     // zeros after a block handed to FAAD2
// One decoded frame at most: 2048 samples (SBR doubles 1024) for each of
// FAAD2's 64 channels. A frame that would not fit is an error, never a write
// or read past the buffer.
constexpr size_t kDecodedSamples = 2048 * 64;
constexpr int kOutputRate = 8000;

// Offset of the first ADTS frame that lies whole inside bytes, its length in
// *length; -1 when there is none.
long findAdts(const uint8_t *bytes, size_t count, size_t *length)
{
    if (!bytes || !length)
        return -1;
    for (size_t i = 0; i + kAdtsHeaderBytes <= count; ++i) {
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xF0) != 0xF0)
            continue;
        const size_t len = (size_t(bytes[i + 3] & 0x03) << 11) | (size_t(bytes[i + 4]) << 3) | (bytes[i + 5] >> 5);
        if (len > count - i)
            return -1;
        *length = len;
        return long(i);
    }
    return -1;
}

NeAACDecHandle faad(void *h)
{
    return static_cast<NeAACDecHandle>(h);
}

} // namespace

int FindAdtsFrame(const uint8_t *bytes, size_t count, uint8_t *dest, size_t destCapacity, size_t *length)
{
    size_t len = 0;
    const long at = findAdts(bytes, count, &len);
    if (at < 0 || !dest || !length || len > destCapacity)
        return -1;
    std::memcpy(dest, bytes + at, len);
    *length = len;
    return 0;
}

// ---- resampler ------------------------------------------------------------------

void AudioResampler::process(const int16_t *in, size_t count, int inRate, int outRate, std::vector<int16_t> &out)
{
    if (!in || count == 0 || inRate <= 0 || outRate <= 0)
        return;
    if (inRate == outRate) {
        out.insert(out.end(), in, in + count);
        inRate_ = inRate;
        return;
    }
    if (inRate != inRate_) {
        inRate_ = inRate;
        position_ = 0;
        previous_ = in[0];
    }
    const double step = double(inRate) / double(outRate);
    const double last = double(count - 1);
    double t = position_; // -1 <= t: index -1 is the block before's last sample
    while (t <= last) {
        const double fl = std::floor(t);
        const long i = long(fl);
        const double frac = t - fl;
        const double a = i < 0 ? previous_ : in[i];
        const double b = (i + 1 <= long(count - 1)) ? in[i + 1] : a;
        out.push_back(int16_t(std::lround(std::clamp(a + (b - a) * frac, -32768.0, 32767.0))));
        t += step;
    }
    position_ = t - double(count);
    previous_ = in[count - 1];
}

// ---- AAC ------------------------------------------------------------------------------

AacDecoder::AacDecoder() : handle_(NeAACDecOpen()), frame_(kAdtsFrameMax, 0), decoded_(kDecodedSamples) {}

AacDecoder::~AacDecoder()
{
    if (handle_)
        NeAACDecClose(faad(handle_));
}

bool AacDecoder::decode(const uint8_t *block, size_t size, std::vector<int16_t> &out)
{
    if (!handle_ || !block || size == 0)
        return false;
    size_t frameLength = 0;
    const long first = findAdts(block, size, &frameLength);
    if (!initialised_) {
        NeAACDecConfigurationPtr conf = NeAACDecGetCurrentConfiguration(faad(handle_));
        conf->defObjectType = LC;
        conf->defSampleRate = 4000;
        conf->outputFormat = FAAD_FMT_16BIT;
        conf->dontUpSampleImplicitSBR = 1;
        NeAACDecSetConfiguration(faad(handle_), conf);
        if (first < 0 || frameLength > frame_.size()) {
            platform::log::debug("player", "AAC block without an ADTS frame: decoder not set up yet");
            return false;
        }
        std::memcpy(frame_.data(), block + first, frameLength);
        unsigned long rate = 0;
        unsigned char channels = 0;
        const long r = NeAACDecInit(faad(handle_), frame_.data(), frameLength, &rate, &channels);
        if (r < 0) {
            // A failed set-up keeps what FAAD2 allocated for it and the next
            // one would allocate it again: start over with a fresh handle.
            NeAACDecClose(faad(handle_));
            handle_ = NeAACDecOpen();
            if (!initFailureLogged_)
                platform::log::warning("player", "AAC decoder refused the stream's first frame ("
                                                     + std::to_string(frameLength) + " bytes); sound stays off");
            initFailureLogged_ = true;
            return false;
        }
        platform::log::debug("player", "initialize decoder:" + std::to_string(r) + ", " + std::to_string(size) + ", "
                                           + std::to_string(rate) + ", " + std::to_string(unsigned(channels)) + ", "
                                           + std::to_string(frameLength));
        sampleRate_ = rate;
        channels_ = channels;
        initialised_ = true;
    }
    if (first < 0)
        return false;

    // FAAD2 takes a mutable pointer and reads in words: hand it a padded copy.
    std::vector<uint8_t> input(block + first, block + size);
    input.resize(input.size() + kInputPadding, 0);
    const size_t end = size - size_t(first);
    size_t offset = 0;
    bool any = false;
    while (offset + kAdtsHeaderBytes <= end) {
        NeAACDecFrameInfo info{};
        // Into a buffer of ours whose size FAAD2 is told: the count it
        // reports for a frame may exceed the buffer it sized at set-up (a
        // peer's frames can change their channels), and its own buffer
        // would then be read past its end.
        void *buffer = decoded_.data();
        void *samples = NeAACDecDecode2(faad(handle_), &info, input.data() + offset, end - offset, &buffer,
                                        decoded_.size() * sizeof(int16_t));
        if (info.error != 0) {
            platform::log::debug("player", std::string("E:") + NeAACDecGetErrorMessage(info.error));
            break;
        }
        if (info.bytesconsumed == 0)
            break;
        offset += info.bytesconsumed;
        if (!samples || info.samples == 0 || info.channels == 0)
            continue;
        // Keep the first channel of the interleaved output.
        const size_t frames = std::min<size_t>(info.samples, decoded_.size()) / info.channels;
        const int16_t *pcm = static_cast<const int16_t *>(samples);
        mono_.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            mono_[i] = pcm[i * info.channels];
        sampleRate_ = info.samplerate;
        channels_ = info.channels;
        resampler_.process(mono_.data(), frames, int(info.samplerate), kOutputRate, out);
        any = true;
    }
    return any;
}

// ---- worker ------------------------------------------------------------------------

AudioDecodeWorker::AudioDecodeWorker(Params params) : params_(std::move(params))
{
    pcm_.reserve(AUDIO_DATA_CAPACITY);
}

bool AudioDecodeWorker::stillCurrent() const
{
    return params_.playing && params_.generation && params_.playing->load()
        && params_.generation->load() == params_.startGeneration;
}

void AudioDecodeWorker::run()
{
    const AudioDecodeQueues &q = params_.queues;
    if (!q.audio || !q.audioLock || !q.pcm || !q.pcmLock || !params_.generation || !params_.playing)
        return;
    std::vector<uint8_t> block(AUDIO_DATA_CAPACITY);
    while (stillCurrent()) {
        int32_t n = 0;
        int32_t pair[2] = {0, 0};
        {
            std::unique_lock<QueueCondition> lock(*q.audioLock);
            if (IsAudioQueueEmpty(q.audio)) {
                q.audioLock->waitFor(lock, params_.idleWait,
                                     [&] { return !IsAudioQueueEmpty(q.audio) || !stillCurrent(); });
                continue;
            }
            // The buffer is a whole slot, so no block is ever left behind (-2).
            n = GetAudioFromQueue(q.audio, block.data(), int32_t(block.size()), pair);
        }
        q.audioLock->broadcast();
        if (n <= 0)
            continue;
        decodeBlock(block.data(), n, pair[0], pair[1]);
    }
}

void AudioDecodeWorker::decodeBlock(const uint8_t *block, int32_t size, int32_t type, int32_t timeStamp)
{
    if (!block || size <= 0)
        return;
    pcm_.clear();
    switch (type) {
    case AUDIO_TYPE_AAC:
        aac_.decode(block, size_t(size), pcm_);
        break;
    case AUDIO_TYPE_PCM:
        pcm_.resize(size_t(size) / 2);
        std::memcpy(pcm_.data(), block, pcm_.size() * 2);
        break;
    case AUDIO_TYPE_IMA_ADPCM: {
        // Every whole 256-byte block of the frame; room for 505 samples and
        // the decoder's extra word, nothing written past it.
        int16_t words[ADPCM_BLOCK_SAMPLES + 1];
        const int32_t least = params_.wholeAdpcmBlocks ? ADPCM_BLOCK_BYTES : ADPCM_HEADER_BYTES;
        for (int32_t off = 0; off + least <= size && stillCurrent(); off += ADPCM_BLOCK_BYTES) {
            const size_t bytes = std::min<size_t>(ADPCM_BLOCK_BYTES, size_t(size - off));
            std::memset(words, 0, sizeof words);
            const int got = AdpcmDecodeBlock(0, block + off, bytes, words, ADPCM_BLOCK_SAMPLES + 1,
                                             ADPCM_BLOCK_SAMPLES, 1);
            if (got > 0)
                pcm_.insert(pcm_.end(), words, words + got);
        }
        break;
    }
    default:
        blocksDropped_.fetch_add(1);
        return;
    }
    if (pcm_.empty()) {
        blocksDropped_.fetch_add(1);
        return;
    }
    putPcm(pcm_.data(), pcm_.size(), timeStamp);
    blocksDecoded_.fetch_add(1); // counted once its sound is in the output queue
}

void AudioDecodeWorker::putPcm(const int16_t *samples, size_t count, int32_t timeStamp)
{
    const AudioDecodeQueues &q = params_.queues;
    if (!q.pcm || !q.pcmLock)
        return;
    // A slot holds AUDIO_DATA_CAPACITY bytes: longer output goes in slot-sized
    // pieces, in order.
    const size_t perSlot = size_t(AUDIO_DATA_CAPACITY) / 2;
    {
        std::lock_guard<QueueCondition> lock(*q.pcmLock);
        if (!stillCurrent())
            return; // the queue may have been emptied for a newer start
        for (size_t off = 0; off < count; off += perSlot) {
            const size_t n = std::min(perSlot, count - off);
            PutAudioToQueue(q.pcm, reinterpret_cast<const uint8_t *>(samples + off), int32_t(n * 2), timeStamp,
                            AUDIO_TYPE_PCM);
        }
    }
    q.pcmLock->broadcast();
}
