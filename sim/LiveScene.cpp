// A simulated camera's view of its scene (see LiveScene.h).
#include "sim/LiveScene.h"

#include "sim/MemoryCard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace sim {

namespace {

// Builds a plain camera's live stream and its alarm pictures from sample clips. Each feed made by
// sceneFeed hands out one item per call, a sound block or a picture, whichever is due first. A
// picture is made by decoding the clip's next one, cutting out the window kept in the camera's
// settings and encoding that, so a move or a flip shows in the next picture encoded. Clips and
// their first pictures are cached for the whole process and shared, while each feed owns its
// decoder, encoder and positions. cameraThumbnail makes the same cut, but from the clip's first
// picture.
constexpr const char *kSceneClip = "sample-stream-640x360.h264";
constexpr const char *kFisheyeClip = "fisheye-960.h264";
constexpr const char *kSoundClip = "sample-aac.aac";
constexpr int kFrameRate = 25;
constexpr int kKeyEvery = 50;     // frames: a key frame every 2 s, as the sample clips have
constexpr int kSoundBlockMs = 128; // 1024 samples at 8 kHz

// FFmpeg's free functions take the address of the pointer and null it; here that is the deleter's
// own copy, which does no harm as the unique_ptr is done with it.
struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;

// Camera types 1 and 2 get no scene feed, and their thumbnail comes from the fisheye clip without
// any view applied.
bool isFisheye(const CameraData &c)
{
    return c.cameraType == 1 || c.cameraType == 2;
}

// A clip of the media folder as access units, read once. Kept by its whole
// path, and only once read: the media folder can change within a process (a
// test points it elsewhere), and a clip missing from one folder must not hide
// it in another.
const std::vector<StreamFrame> &clipUnits(const char *name)
{
    static std::mutex mutex;
    // Entries are never erased and a std::map does not move them, so a returned reference stays
    // good after the lock is released. SceneFeed relies on this for its whole life.
    static std::map<std::string, std::vector<StreamFrame>> clips;
    static const std::vector<StreamFrame> none;
    const std::string path = MemoryCards::defaultMediaDir() + "/" + name;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = clips.find(path);
    if (it == clips.end()) {
        Bytes bytes;
        std::vector<StreamFrame> units;
        if (readClip(path, &bytes))
            units = std::string(name).find(".aac") != std::string::npos ? adtsFrames(bytes) : h264Frames(bytes, kFrameRate);
        // A failed read is not stored, so a later call tries the file again. The shared empty
        // vector gives the caller something lasting to refer to.
        if (units.empty())
            return none;
        it = clips.emplace(path, std::move(units)).first;
    }
    return it->second;
}

Codec openDecoder()
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    Codec c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c)
        return {};
    // Decoding on several threads can hold pictures back; one thread with low delay gives each
    // picture as soon as its unit is in.
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(c.get(), codec, nullptr) == 0 ? std::move(c) : Codec();
}

// The decoder's next picture, fed with the clip's units from *next on (the
// clip looping); null when none comes.
Frame nextPicture(AVCodecContext *decoder, const std::vector<StreamFrame> &clip, size_t *next)
{
    Frame picture(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!picture || !packet || clip.empty())
        return {};
    // Each pass asks for a picture before it feeds a unit. The one pass beyond the clip's size
    // lets the last unit's picture be collected: with 3 units, the fourth pass can still receive
    // it. The bound also ends the loop for a clip that never decodes.
    for (size_t fed = 0; fed <= clip.size(); ++fed) {
        // cutView handles only planar 4:2:0 with 8-bit samples, so a picture in another format
        // counts as none.
        if (avcodec_receive_frame(decoder, picture.get()) == 0)
            return picture->format == AV_PIX_FMT_YUV420P ? std::move(picture) : Frame();
        // The position only grows and the remainder wraps it, so the clip loops and the caller's
        // next call carries on where this one stopped.
        const Bytes &unit = clip[*next % clip.size()].payload;
        *next += 1;
        // av_new_packet adds the zeroed padding that FFmpeg's decoders may read past the data; the
        // clip's own bytes do not promise it.
        if (av_new_packet(packet.get(), int(unit.size())) != 0)
            return {};
        std::memcpy(packet->data, unit.data(), unit.size());
        const int sent = avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return {};
    }
    return {};
}

// The first picture of a clip, decoded once (kept as the clips are).
const AVFrame *firstPicture(const char *name)
{
    static std::mutex mutex;
    static std::map<std::string, Frame> pictures;
    const std::string path = MemoryCards::defaultMediaDir() + "/" + name;
    // The lock is held while clipUnits takes its own. clipUnits never takes this one, so the order
    // is fixed and the two cannot deadlock.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        Frame picture;
        if (Codec decoder = openDecoder()) {
            size_t next = 0;
            picture = nextPicture(decoder.get(), clipUnits(name), &next);
        }
        // A failure is not remembered, as in clipUnits, so the next call tries again.
        if (!picture)
            return nullptr;
        it = pictures.emplace(path, std::move(picture)).first;
    }
    // The map keeps ownership and never drops the picture. Callers on several threads share it and
    // must only read it.
    return it->second.get();
}

// cutView does no bounds checks of its own; this exact size, with a clamped view, is what keeps it
// inside the picture.
bool isScene(const AVFrame *f)
{
    return f && f->width == CameraView::kSceneWidth && f->height == CameraView::kSceneHeight;
}

// The view's window of a scene picture (YUV 4:2:0) into out, turned when
// the view says so.
void cutView(const AVFrame &scene, const CameraView &v, AVFrame &out)
{
    for (int p = 0; p < 3; ++p) {
        // Plane 0 is brightness at full size; planes 1 and 2 are colour at half size both ways. A
        // window at 160, 60 of 320 x 240 becomes 80, 30 of 160 x 120 there.
        const int shift = p == 0 ? 0 : 1;
        const int w = CameraView::kWidth >> shift, h = CameraView::kHeight >> shift;
        const int x = v.x >> shift, y = v.y >> shift;
        for (int r = 0; r < h; ++r) {
            // Rows are linesize bytes apart, which may be more than the width, so each row is
            // addressed and copied separately.
            const uint8_t *from = scene.data[p] + ptrdiff_t(y + r) * scene.linesize[p] + x;
            // Filling the rows from the bottom up and reversing each one makes a half turn: the
            // pixel at row 0, column 0 lands at row 239, column 319.
            uint8_t *to = out.data[p] + ptrdiff_t(v.turned ? h - 1 - r : r) * out.linesize[p];
            if (!v.turned)
                std::memcpy(to, from, size_t(w));
            else
                std::reverse_copy(from, from + w, to);
        }
    }
}

Frame newPicture(AVPixelFormat format, int width, int height)
{
    Frame f(av_frame_alloc());
    if (!f)
        return {};
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    f->format = format;
    f->width = width;
    f->height = height;
    return av_frame_get_buffer(f.get(), 0) == 0 ? std::move(f) : Frame();
}

Codec openH264Encoder()
{
    // libx264 is preferred because the options below are its own. Another encoder may not know
    // them; avcodec_open2 leaves unknown ones in the dictionary and does not fail for them.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    Codec c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c)
        return {};
    c->width = CameraView::kWidth;
    c->height = CameraView::kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so the pts given to the encoder is a plain picture count.
    c->time_base = AVRational { 1, kFrameRate };
    c->framerate = AVRational { kFrameRate, 1 };
    c->gop_size = kKeyEvery;
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->profile = FF_PROFILE_H264_BASELINE;
    // What a camera's encoder does: every picture at once, parameter sets
    // in front of each key frame (no global header).
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", "baseline", 0);
    av_dict_set(&options, "crf", "26", 0);
    const int opened = avcodec_open2(c.get(), codec, &options);
    // Options the encoder did not take are still in the dictionary, so it is freed whether or not
    // the opening worked.
    av_dict_free(&options);
    return opened == 0 ? std::move(c) : Codec();
}

// One stream connection's pictures and sound.
class SceneFeed {
public:
    // Any of these parts may come out empty, so usable() must be asked before the first next().
    explicit SceneFeed(std::shared_ptr<const CameraModel> camera)
        : camera_(std::move(camera))
        , scene_(clipUnits(kSceneClip))
        , sound_(clipUnits(kSoundClip))
        , decoder_(openDecoder())
        , encoder_(openH264Encoder())
        , view_(newPicture(AV_PIX_FMT_YUV420P, CameraView::kWidth, CameraView::kHeight))
        , packet_(av_packet_alloc())
    {
    }

    // Sound is not required: without the sound clip the feed runs with pictures alone.
    bool usable() const { return decoder_ && encoder_ && view_ && packet_ && isScene(firstPicture(kSceneClip)); }

    // Takes no lock while it moves the counters, the decoder and the encoder on, so one feed must
    // not be called from two threads at once. A failed picture leaves the picture count as it was.
    std::optional<StreamFrame> next()
    {
        // Sound due before the next picture goes first; a picture first at
        // equal times.
        const int64_t pictureTime = int64_t(pictures_) * 1000 / kFrameRate;
        // soundTimeOf divides by the number of blocks and reads the last one, so it must not be
        // reached with an empty clip.
        if (!sound_.empty()) {
            const int64_t soundTime = soundTimeOf(soundBlocks_);
            // With blocks stamped 0 and 128 ms, the order is picture 0, sound 0, pictures 40, 80
            // and 120, sound 128, picture 160.
            if (soundTime < pictureTime) {
                // A copy, because the cached block is shared by the feeds and only this one's time
                // stamp may change.
                StreamFrame f = sound_[soundBlocks_ % sound_.size()];
                f.timeStamp = int32_t(soundTime);
                ++soundBlocks_;
                return f;
            }
        }
        StreamFrame f;
        if (!encodeNext(&f))
            return std::nullopt;
        f.timeStamp = int32_t(pictureTime);
        f.frameRate = kFrameRate;
        ++pictures_;
        return f;
    }

private:
    // The time of a block in the endlessly looped clip. With three blocks stamped 0, 128 and 256
    // one pass lasts 384 ms, so block 4 is the second block of the second pass: 384 + 128 = 512.
    int64_t soundTimeOf(size_t block) const
    {
        const size_t n = sound_.size();
        const int64_t length = int64_t(sound_.back().timeStamp) + kSoundBlockMs;
        return int64_t(block / n) * length + sound_[block % n].timeStamp;
    }

    bool encodeNext(StreamFrame *out)
    {
        // The encoder may want more than one picture before it gives a packet, so waiting packets
        // are asked for first and a picture is fed only when there is none. The limit stops an
        // encoder that never delivers.
        for (int tries = 0; tries < kKeyEvery; ++tries) {
            const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (got == 0) {
                out->type = (packet_->flags & AV_PKT_FLAG_KEY) ? stream_type::H264Key : stream_type::H264Other;
                out->payload.assign(packet_->data, packet_->data + packet_->size);
                av_packet_unref(packet_.get());
                return true;
            }
            if (got != AVERROR(EAGAIN))
                return false;
            const Frame scene = nextPicture(decoder_.get(), scene_, &sceneUnit_);
            // The encoder may still hold a reference to the last picture's buffer. Making the
            // frame writable gives it a fresh buffer in that case, so the cut does not change a
            // picture still in use.
            if (!isScene(scene.get()) || av_frame_make_writable(view_.get()) < 0)
                return false;
            cutView(*scene, CameraView::of(*camera_), *view_);
            // Counted apart from pictures_, because the encoder may have taken pictures it has not
            // yet given back. The pts must rise with each one.
            view_->pts = encoded_++;
            if (avcodec_send_frame(encoder_.get(), view_.get()) < 0)
                return false;
        }
        return false;
    }

    const std::shared_ptr<const CameraModel> camera_;
    const std::vector<StreamFrame> &scene_;
    const std::vector<StreamFrame> &sound_;
    Codec decoder_;
    Codec encoder_;
    Frame view_;
    Packet packet_;
    size_t sceneUnit_ = 0;   // the next unit of the scene clip to decode
    int64_t encoded_ = 0;    // pictures given to the encoder
    size_t pictures_ = 0;    // pictures sent
    size_t soundBlocks_ = 0; // sound blocks sent
};

// A picture as a JPEG of width x height.
Bytes jpegOf(const AVFrame &picture, int width, int height)
{
    // YUVJ420P is 4:2:0 with the full value range that JPEG uses, so the scaler converts the range
    // as well as the size.
    Scaler scaler(sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), width, height,
        AV_PIX_FMT_YUVJ420P, SWS_AREA, nullptr, nullptr, nullptr));
    Frame small = newPicture(AV_PIX_FMT_YUVJ420P, width, height);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    Codec c(codec ? avcodec_alloc_context3(codec) : nullptr);
    Packet packet(av_packet_alloc());
    if (!scaler || !small || !c || !packet)
        return {};
    sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, small->data, small->linesize);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->time_base = AVRational { 1, kFrameRate };
    // Asks for a fixed quantiser, here 4, in place of a bit rate. The value is set on the frame
    // too, as the encoder takes it from there.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 4;
    small->quality = c->global_quality;
    small->pts = 0;
    // The null frame tells the encoder that no more follows, so it must give out the one picture
    // even if it would have held it back.
    if (avcodec_open2(c.get(), codec, nullptr) != 0 || avcodec_send_frame(c.get(), small.get()) != 0
        || avcodec_send_frame(c.get(), nullptr) != 0 || avcodec_receive_packet(c.get(), packet.get()) != 0)
        return {};
    return Bytes(packet->data, packet->data + packet->size);
}

} // namespace

CameraView CameraView::of(const CameraModel &camera)
{
    CameraView v;
    const nlohmann::json kept = camera.setting("view");
    if (!kept.is_object())
        return v;
    // Forces a stored number into range, so a hand-edited setting cannot put the window outside
    // the scene. A missing or non-integer value takes the default; 161 becomes 160, and x = 900
    // becomes 320.
    const auto whole = [&kept](const char *key, int fallback, int most) {
        const auto it = kept.find(key);
        const int n = it != kept.end() && it->is_number_integer() ? it->get<int>() : fallback;
        return std::clamp(n, 0, most) & ~1; // even: the colour planes are half size
    };
    v.x = whole("x", v.x, kSceneWidth - kWidth);
    v.y = whole("y", v.y, kSceneHeight - kHeight);
    const auto turned = kept.find("turned");
    v.turned = turned != kept.end() && turned->is_boolean() && turned->get<bool>();
    return v;
}

void CameraView::move(CameraModel &camera, int horizontal, int vertical, int step)
{
    CameraView v = of(camera);
    // A step of 0 moves 16 pixels, 3 moves 48, and 20 is held to 8 and moves 128.
    const int by = kStep * std::clamp(step, 1, 8);
    // The axes are independent, so one call can move diagonally, and any other code leaves its
    // axis alone. From x = 304, three steps right give 352, stored as 320.
    v.x += horizontal == 1001 ? -by : horizontal == 1002 ? by : 0;
    v.y += vertical == 1003 ? -by : vertical == 1004 ? by : 0;
    camera.setSetting("view", { { "x", std::clamp(v.x, 0, kSceneWidth - kWidth) },
        { "y", std::clamp(v.y, 0, kSceneHeight - kHeight) }, { "turned", v.turned } });
}

void CameraView::orient(CameraModel &camera, int value)
{
    CameraView v = of(camera);
    // 1000 must be tested first, since it would otherwise count as just another non-zero value and
    // never turn the picture back.
    v.turned = value == 1000 ? !v.turned : value != 0;
    camera.setSetting("view", { { "x", v.x }, { "y", v.y }, { "turned", v.turned } });
}

FrameFeed sceneFeed(std::shared_ptr<const CameraModel> camera)
{
    if (!camera || isFisheye(camera->snapshot()))
        return {};
    auto feed = std::make_shared<SceneFeed>(std::move(camera));
    if (!feed->usable())
        return {};
    // The function holds the feed by shared_ptr: SceneFeed cannot be copied, and copies of the
    // function share one feed and its position.
    return [feed] { return feed->next(); };
}

Bytes cameraThumbnail(const CameraModel &camera)
{
    if (isFisheye(camera.snapshot())) {
        const AVFrame *fisheye = firstPicture(kFisheyeClip);
        return fisheye ? jpegOf(*fisheye, 120, 120) : Bytes();
    }
    const AVFrame *scene = firstPicture(kSceneClip);
    Frame view = newPicture(AV_PIX_FMT_YUV420P, CameraView::kWidth, CameraView::kHeight);
    if (!isScene(scene) || !view)
        return {};
    // The view is the current one, but the scene is the clip's first picture, whatever a running
    // stream has reached.
    cutView(*scene, CameraView::of(camera), *view);
    return jpegOf(*view, 160, 120);
}

} // namespace sim
