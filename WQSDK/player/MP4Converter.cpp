// MP4 file writer over libavformat's MP4 muxer; see MP4Converter.h.
#include "WQSDK/player/MP4Converter.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace {

constexpr const char *kLogArea = "mp4";

constexpr int kNalIdr = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr size_t kSpsMinBytes = 4; // NAL header, profile, compatibility, level
constexpr size_t kMaxConfigParameterSet = 65535; // its length field in the decoder configuration
constexpr size_t kPpsMinBytes = 2; // NAL header and at least one byte of ids
constexpr int kAudioSampleRate = 8000;     // what both audio configurations announce
constexpr int kAudioSampleDuration = 2048; // ticks of the audio track's time scale per sample

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Position of the next 00 00 01 at or after `from`, or `size` when none.
size_t findStartCode(const uint8_t *d, size_t size, size_t from)
{
    for (size_t i = from; i + 2 < size; ++i) {
        // No start code can begin at i, i + 1 or i + 2 when d[i + 2] > 1.
        if (d[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
            return i;
    }
    return size;
}

struct NalSpan {
    const uint8_t *data;
    size_t size;
};

// Cuts an Annex B unit into its NAL units (without start codes or the zero
// bytes that trail them). False when the unit does not begin with a start code
// or a NAL unit's forbidden bit is set (not H.264: an MPEG-4 or JPEG frame).
bool splitNalUnits(const uint8_t *d, size_t size, std::vector<NalSpan> &out)
{
    size_t pos;
    if (size >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1)
        pos = 3;
    else if (size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1)
        pos = 4;
    else
        return false;
    while (pos < size) {
        const size_t next = findStartCode(d, size, pos);
        size_t end = next;
        while (end > pos && d[end - 1] == 0)
            --end; // the first zero of a 4-byte start code, or trailing zero bytes
        if (end > pos) {
            if (d[pos] & 0x80)
                return false;
            out.push_back({d + pos, end - pos});
        }
        if (next >= size)
            break;
        pos = next + 3;
    }
    return true;
}

void putBE32(std::vector<uint8_t> &out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void putBE16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

bool same(const std::vector<uint8_t> &a, const uint8_t *b, size_t size)
{
    return a.size() == size && std::memcmp(a.data(), b, size) == 0;
}

} // namespace

void MP4Converter::FormatDeleter::operator()(AVFormatContext *ctx) const
{
    if (!ctx)
        return;
    if (ctx->pb)
        avio_closep(&ctx->pb);
    avformat_free_context(ctx);
}

void MP4Converter::PacketDeleter::operator()(AVPacket *pkt) const
{
    av_packet_free(&pkt);
}

int32_t MP4Converter::durationForFrameRate(int32_t frameRate)
{
    const int32_t rate = frameRate > 0 ? frameRate : MP4_DEFAULT_FRAME_RATE;
    return std::max<int32_t>(1, MP4_VIDEO_TIME_SCALE / rate);
}

std::unique_ptr<MP4Converter> MP4Converter::CreateWithMP4File(const std::string &path, int32_t width,
                                                              int32_t height, int32_t frameRate)
{
    if (path.empty()) {
        platform::log::warning(kLogArea, "error: MP4 file path is nil ...");
        return nullptr;
    }
    std::unique_ptr<MP4Converter> writer(new MP4Converter(path, width, height, frameRate));
    if (!writer->open()) {
        platform::log::warning(kLogArea, "error: create MP4 file failed ...");
        return nullptr;
    }
    return writer;
}

MP4Converter::MP4Converter(std::string path, int32_t width, int32_t height, int32_t frameRate)
    : path_(std::move(path)), videoWidth_(width), videoHeight_(height), videoFrameRate_(frameRate),
      sampleDuration_(durationForFrameRate(frameRate))
{
}

MP4Converter::~MP4Converter()
{
    if (isOpen_)
        finish();
}

bool MP4Converter::open()
{
    AVFormatContext *raw = nullptr;
    int r = avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr);
    if (r < 0 || !raw) {
        platform::log::warning(kLogArea, "mp4 muxer unavailable: " + avError(r));
        return false;
    }
    ctx_.reset(raw);
    packet_.reset(av_packet_alloc());
    if (!packet_)
        return false;
    // The path names a local file: "file:" keeps libavformat from reading a
    // protocol into a name with a colon in it.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    r = avio_open2(&ctx_->pb, ("file:" + path_).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        platform::log::warning(kLogArea, "cannot create " + path_ + ": " + avError(r));
        return false;
    }
    isOpen_ = true;
    return true;
}

bool MP4Converter::writeHeader()
{
    AVStream *st = avformat_new_stream(ctx_.get(), nullptr);
    if (!st)
        return false;
    st->time_base = AVRational{1, MP4_VIDEO_TIME_SCALE};
    AVCodecParameters *par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = videoWidth_;
    par->height = videoHeight_;

    // AVC decoder configuration record: one SPS, one PPS, 4-byte NAL lengths.
    std::vector<uint8_t> avcc = {1, sps_[1], sps_[2], sps_[3], 0xFC | 3, 0xE0 | 1};
    putBE16(avcc, uint16_t(sps_.size()));
    avcc.insert(avcc.end(), sps_.begin(), sps_.end());
    avcc.push_back(1);
    putBE16(avcc, uint16_t(pps_.size()));
    avcc.insert(avcc.end(), pps_.begin(), pps_.end());
    par->extradata = static_cast<uint8_t *>(av_mallocz(avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    std::memcpy(par->extradata, avcc.data(), avcc.size());
    par->extradata_size = int(avcc.size());

    if (audioId_ != 0) {
        AVStream *a = avformat_new_stream(ctx_.get(), nullptr);
        if (!a)
            return false;
        a->time_base = AVRational{1, audioTimeScale_};
        AVCodecParameters *ap = a->codecpar;
        ap->codec_type = AVMEDIA_TYPE_AUDIO;
        ap->codec_id = AV_CODEC_ID_AAC;
        ap->sample_rate = kAudioSampleRate;
        // Mono in native order, what AV_CHANNEL_LAYOUT_MONO names (whose braces
        // leave out the opaque member: -Wmissing-field-initializers). The
        // layout it replaces, still unset, owns nothing.
        av_channel_layout_default(&ap->ch_layout, 1);
        ap->frame_size = kAudioSampleDuration;
        ap->extradata = static_cast<uint8_t *>(av_mallocz(audioConfig_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ap->extradata)
            return false;
        std::memcpy(ap->extradata, audioConfig_.data(), audioConfig_.size());
        ap->extradata_size = int(audioConfig_.size());
        audioStream_ = a->index;
    }

    AVDictionary *options = nullptr;
    av_dict_set_int(&options, "movie_timescale", MP4_VIDEO_TIME_SCALE, 0);
    av_dict_set_int(&options, "video_track_timescale", MP4_VIDEO_TIME_SCALE, 0);
    const int r = avformat_write_header(ctx_.get(), &options);
    av_dict_free(&options);
    if (r < 0) {
        platform::log::warning(kLogArea, "error: MP4 add Video track failed ... " + avError(r));
        return false;
    }
    headerWritten_ = true;
    std::vector<std::vector<uint8_t>> waiting;
    waiting.swap(pendingAudio_);
    for (const std::vector<uint8_t> &sample : waiting)
        writeAudioSample(sample);
    return true;
}

void MP4Converter::appendNal(std::vector<uint8_t> &out, const uint8_t *nal, size_t size)
{
    putBE32(out, uint32_t(size));
    out.insert(out.end(), nal, nal + size);
}

bool MP4Converter::takeParameterSet(const uint8_t *nal, size_t size, int nalType)
{
    const bool isSps = nalType == kNalSps;
    if (size < (isSps ? kSpsMinBytes : kPpsMinBytes)) {
        platform::log::warning(kLogArea, "parameter set too short, dropped");
        return false;
    }
    std::vector<uint8_t> &slot = isSps ? sps_ : pps_;
    bool &has = isSps ? hasSPS_ : hasPPS_;
    if (!headerWritten_) {
        // The configuration gives each set a 16-bit length: a longer one
        // would be written with a wrapped length and break the file.
        if (size > kMaxConfigParameterSet) {
            platform::log::warning(kLogArea, "parameter set longer than 65,535 bytes, refused");
            return false;
        }
        if (has && same(slot, nal, size))
            return false;
        platform::log::debug(kLogArea, isSps ? "writeVideoFrame: if 7" : "writeVideoFrame: if 8");
        // No picture has used the earlier one: the latest describes what follows.
        slot.assign(nal, nal + size);
        has = true;
        if (isSps)
            videoId_ = 1;
        return true;
    }
    if (!parameterSetsInBand_ && same(slot, nal, size))
        return false; // a repeat of the configuration's own
    if (!parameterSetsInBand_)
        platform::log::info(kLogArea, "parameter sets changed; kept in the samples from here on");
    // Kept for good: once the decoder has seen a changed set, a set equal to the
    // configuration's is a change again.
    parameterSetsInBand_ = true;
    appendNal(sample_, nal, size);
    return false;
}

bool MP4Converter::WriteVideoData(const uint8_t *data, int32_t size, int32_t, int32_t, int32_t)
{
    if (!isOpen_)
        return false;
    if (size == 0)
        return WriteEmptyVideoData();
    if (!data || size < 0)
        return false;
    std::vector<NalSpan> nals;
    nals.reserve(8);
    if (!splitNalUnits(data, size_t(size), nals)) {
        platform::log::warning(kLogArea, "not an H.264 Annex B unit, dropped");
        return false;
    }

    // Parameter sets held from units without a picture go first.
    sample_.swap(pendingInBand_);
    pendingInBand_.clear();
    bool tookParameterSet = false;
    bool hasPicture = false;
    bool idr = false;
    for (const NalSpan &nal : nals) {
        const int type = nal.data[0] & 0x1F;
        if (type == kNalSps || type == kNalPps) {
            tookParameterSet = takeParameterSet(nal.data, nal.size, type) || tookParameterSet;
            continue;
        }
        hasPicture = true;
        idr = idr || type == kNalIdr;
        appendNal(sample_, nal.data, nal.size);
    }
    if (!hasPicture) {
        pendingInBand_.swap(sample_); // in-band parameter sets wait for their picture
        return tookParameterSet;
    }
    if (!headerWritten_) {
        if (!hasSPS_ || !hasPPS_) {
            platform::log::warning(kLogArea, "picture before the parameter sets, dropped");
            return tookParameterSet;
        }
        if (!idr) {
            platform::log::warning(kLogArea, "picture before the first IDR picture, dropped");
            return tookParameterSet;
        }
        if (!writeHeader()) {
            finish(); // the muxer cannot go on; nothing was written
            return false;
        }
    }
    return writeSample(idr) || tookParameterSet;
}

int MP4Converter::writePacket(int stream, const uint8_t *data, size_t size, int64_t time, int64_t duration,
                              int32_t timeScale, bool sync)
{
    AVStream *st = ctx_->streams[stream];
    const AVRational ticks{1, timeScale};
    AVPacket *pkt = packet_.get();
    pkt->data = const_cast<uint8_t *>(data);
    pkt->size = int(size);
    pkt->stream_index = stream;
    pkt->pts = pkt->dts = av_rescale_q(time, ticks, st->time_base);
    pkt->duration = av_rescale_q(duration, ticks, st->time_base);
    pkt->flags = sync ? AV_PKT_FLAG_KEY : 0;
    const int r = av_write_frame(ctx_.get(), pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    return r;
}

bool MP4Converter::writeSample(bool sync)
{
    const int r = writePacket(0, sample_.data(), sample_.size(), nextTime_, sampleDuration_, MP4_VIDEO_TIME_SCALE, sync);
    if (r < 0) {
        platform::log::warning(kLogArea, "error: MP4 write H264 failed ... " + avError(r));
        return false;
    }
    nextTime_ += sampleDuration_;
    ++samplesWritten_;
    if (sync)
        ++syncSamplesWritten_;
    return true;
}

bool MP4Converter::WriteAudioData(const uint8_t *data, int32_t size)
{
    if (!data || size <= 0)
        return false;
    return writeAudio(data, size_t(size), 48000, {0x0D, 0x88});
}

bool MP4Converter::writeAACData(const std::vector<uint8_t> &data)
{
    // One track for all the samples: a new track per sample would leave a
    // file of one-sample tracks.
    const bool ok = !data.empty() && writeAudio(data.data(), data.size(), 8000, {0x15, 0x88});
    if (!ok)
        platform::log::warning(kLogArea, "error: MP4 write AAC failed ...");
    return ok;
}

bool MP4Converter::writeAudio(const uint8_t *data, size_t size, int32_t timeScale,
                              const std::array<uint8_t, 2> &config)
{
    if (!isOpen_)
        return false;
    if (audioId_ == 0) {
        if (headerWritten_) {
            platform::log::warning(kLogArea, "error: MP4 add Audio track failed ... (pictures came first)");
            return false;
        }
        audioId_ = 2;
        audioTimeScale_ = timeScale;
        audioConfig_ = config;
    }
    std::vector<uint8_t> sample(data, data + size);
    if (!headerWritten_) {
        pendingAudio_.push_back(std::move(sample));
        return true;
    }
    return writeAudioSample(sample);
}

bool MP4Converter::writeAudioSample(const std::vector<uint8_t> &sample)
{
    if (audioStream_ < 0)
        return false;
    const int r = writePacket(audioStream_, sample.data(), sample.size(), nextAudioTime_, kAudioSampleDuration,
                              audioTimeScale_, true);
    if (r < 0) {
        platform::log::warning(kLogArea, "error: MP4 write audio failed ... " + avError(r));
        return false;
    }
    nextAudioTime_ += kAudioSampleDuration;
    ++audioSamplesWritten_;
    return true;
}

bool MP4Converter::WriteEmptyVideoData()
{
    if (!isOpen_ || samplesWritten_ == 0)
        return false;
    nextTime_ += sampleDuration_;
    return true;
}

bool MP4Converter::finish()
{
    if (!isOpen_)
        return false;
    isOpen_ = false;
    bool complete = false;
    if (headerWritten_) {
        const int r = av_write_trailer(ctx_.get());
        if (r < 0)
            platform::log::warning(kLogArea, "error: MP4 close failed ... " + avError(r));
        complete = r >= 0 && samplesWritten_ > 0;
    }
    int closed = 0;
    if (ctx_->pb)
        closed = avio_closep(&ctx_->pb);
    ctx_.reset();
    packet_.reset();
    if (closed < 0) {
        platform::log::warning(kLogArea, "error: MP4 close failed ... " + avError(closed));
        complete = false;
    }
    if (samplesWritten_ == 0) {
        // Not an MP4 at all: nobody should find it and save it.
        std::remove(path_.c_str());
        platform::log::info(kLogArea, "no picture written; " + path_ + " removed");
    }
    return complete;
}
