// Playable files of the simulated recordings (see the header).
#include "sim/PlaybackLibrary.h"

#include "platform/ByteOrder.h"
#include "sim/CameraStream.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {

constexpr size_t kRelayOpenSize = 256;
constexpr int32_t kRelayOpenArgument = 1002;
const char *const kDefaultClip = "sample-stream-320x240.h264";
const char *const kSoundClip = "sample-aac.aac";

// The length test comes first: without it the subtraction would wrap round for a string shorter
// than the suffix, and compare() would throw.
bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The clip a recording's name ("<id>_<clip>") is made from when it is H.264.
std::string clipOfName(const std::string &name)
{
    // The name is cut at its first underscore, so the clip's own name may hold more of them:
    // "7_sample-stream-320x240.h264" gives "sample-stream-320x240.h264". A name without an
    // underscore, or one with another ending, plays the default clip.
    const size_t sep = name.find('_');
    const std::string clip = sep == std::string::npos ? std::string() : name.substr(sep + 1);
    return endsWith(clip, ".h264") ? clip : kDefaultClip;
}

// "WxH" in a clip's name, "-N." a square of N (the fisheye clip), else the
// sample size of 320 x 240.
void sizeOfName(const std::string &clip, int16_t &width, int16_t &height)
{
    const size_t dot = clip.rfind('.');
    size_t x = clip.find('x');
    if (x == std::string::npos || x > dot)
        x = dot; // "fisheye-960.h264": 960 x 960
    // The width is the number between the last dash before the x and the x itself. In
    // "sample-stream-320x240.h264" atoi reads "320x240.h264" as 320 and then "240.h264" as 240,
    // stopping at the first character that is not a digit.
    const size_t dash = clip.rfind('-', x);
    if (x == std::string::npos || dash == std::string::npos)
        return;
    const int w = std::atoi(clip.c_str() + dash + 1);
    const int h = x == dot ? w : std::atoi(clip.c_str() + x + 1);
    // Sizes outside 1 to 4095 leave the caller's values alone, as does text that atoi reads as 0.
    // The upper bound also keeps the casts to int16_t within range.
    if (w > 0 && w < 4096 && h > 0 && h < 4096) {
        width = int16_t(w);
        height = int16_t(h);
    }
}

} // namespace

PlaybackLibrary::PlaybackLibrary(std::string mediaDir, std::vector<Recording> recordings)
    : mediaDir_(std::move(mediaDir)), recordings_(std::move(recordings))
{
}

std::shared_ptr<const PlaybackLibrary::Clip> PlaybackLibrary::clipFor(const std::string &clipName) const
{
    // The lock is held while the files are read, so two connections opening the same clip at once
    // do not both load it; the second waits and finds the slot filled. Anything that already holds
    // mutex_ must not call this.
    std::lock_guard<std::mutex> lock(mutex_);
    auto &slot = clips_[clipName];
    if (slot)
        return slot;
    auto clip = std::make_shared<Clip>();
    Bytes video, sound;
    // Failing here leaves the slot null, so the clip is tried again at the next request instead of
    // being remembered as missing.
    if (!readClip(mediaDir_ + "/" + clipName, &video))
        return nullptr;
    std::vector<StreamFrame> v = h264Frames(video, kFrameRate), a;
    // Sound is optional: when its file does not read, the list stays empty and the clip plays
    // pictures only.
    if (readClip(mediaDir_ + "/" + kSoundClip, &sound))
        a = adtsFrames(sound);
    for (const StreamFrame &f : interleave(v, a)) {
        const bool isVideo = f.type == stream_type::H264Key || f.type == stream_type::H264Other;
        if (!isVideo && f.type != stream_type::Aac)
            continue;
        clip->frames.push_back({isVideo ? (f.type == stream_type::H264Key ? 50 : 51) : stream_type::Aac, f.payload});
        clip->videoFrames += isVideo ? 1 : 0;
    }
    // A recording ends with its last picture, as the recorders cut their
    // files: the player counts a file's end by its pictures, so sound
    // trailing the last picture would keep it short of 100 %.
    while (!clip->frames.empty() && clip->frames.back().type == stream_type::Aac)
        clip->frames.pop_back();
    sizeOfName(clipName, clip->width, clip->height);
    // file() divides by videoFrames, so a clip without pictures must not get past this point.
    if (clip->videoFrames == 0)
        return nullptr;
    // The slot is filled last, once the clip is complete; from here on it is shared as const and
    // not changed again.
    slot = clip;
    return slot;
}

std::shared_ptr<const PlaybackFile> PlaybackLibrary::file(int32_t fileId, const std::string &name,
                                                          uint32_t startTime) const
{
    // The first recording that matches wins. An empty name matches by id alone; a name longer than
    // the recording's own does not match.
    const auto r = std::find_if(recordings_.begin(), recordings_.end(), [&](const Recording &x) {
        return x.fileId == fileId && (name.empty() || x.name.compare(0, name.size(), name) == 0);
    });
    if (r == recordings_.end())
        return nullptr;
    const std::shared_ptr<const Clip> clip = clipFor(clipOfName(r->name));
    if (!clip)
        return nullptr;
    // Whole passes of the clip (each starts with a key frame) until the
    // recording's length is covered.
    const size_t wanted = std::max<size_t>(1, size_t(r->length) * size_t(kFrameRate));
    // Rounded up to whole passes: 60 seconds want 1500 pictures, and a clip of 400 pictures then
    // needs (1500 + 399) / 400 = 4 passes, which is 1600 pictures.
    const size_t passes = std::max<size_t>(1, (wanted + clip->videoFrames - 1) / clip->videoFrames);
    // Passes are worked out in pictures but multiplied by all frames of the clip, sound included,
    // so the total ends on the last frame of a pass.
    auto f = std::make_shared<PlaybackFile>(
        FilePlaybackPeer::fileOf(r->fileId, r->name, clip->frames, passes * clip->frames.size()));
    f->frameRate = kFrameRate;
    f->width = clip->width;
    f->height = clip->height;
    f->startTime = startTime;
    return f;
}

PlaybackFileSource PlaybackLibrary::source() const
{
    // Captures the bare this pointer, so the library must outlive the returned source. Files
    // opened this way have a start time of 0.
    return [this](int32_t fileId, const std::string &name) { return file(fileId, name); };
}

FilePlaybackScript PlaybackLibrary::deviceScript()
{
    FilePlaybackScript script;
    script.frameGap = std::chrono::milliseconds(25);
    return script;
}

void PlaybackLibrary::setPeerScript(const FilePlaybackScript &script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    peerScript_ = script;
}

std::shared_ptr<FilePlaybackPeer> PlaybackLibrary::peerFor(const std::shared_ptr<MemoryCard> &card)
{
    // The callbacks set up below reach clipFor(), which takes this same non-recursive mutex. They
    // are only stored here; calling one before the lock is released would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto &peer = peers_[card->deviceId()];
    if (!peer) {
        // The peer stays in peers_ as long as the library lives, so a shared pointer in its
        // callbacks would keep the card alive just as long. Once the card is gone, files start at
        // 0 and handles are refused.
        const std::weak_ptr<MemoryCard> weak = card;
        peer = std::make_shared<FilePlaybackPeer>([this, weak](int32_t fileId, const std::string &name) {
            const auto c = weak.lock();
            return file(fileId, name, c ? c->startOf(fileId) : 0);
        });
        peer->setScript(peerScript_);
        peer->setHandleCheck([weak](int32_t handle) {
            const auto c = weak.lock();
            if (!c)
                return false;
            // A card that does not ask for handles accepts any value, but this is reached only
            // while the card still exists.
            if (!c->script().requireHandle)
                return true;
            const std::vector<int32_t> issued = c->handles();
            return std::find(issued.begin(), issued.end(), handle) != issued.end();
        });
    }
    return peer;
}

RequestHandler PlaybackLibrary::cameraRequests(std::shared_ptr<MemoryCard> card)
{
    return [this, card](Connection &c, const Bytes &head) {
        if (!card) {
            c.close();
            return;
        }
        // peerFor() has released the mutex by the time serveDevice() runs, so a long playback does
        // not hold up other connections.
        peerFor(card)->serveDevice(c, head);
    };
}

RequestHandler PlaybackLibrary::relayRequests(CardLookup cards)
{
    return [this, cards](Connection &c, const Bytes &head) {
        // Takes no more than 256 bytes from what was already read. With a head of 4 bytes, the
        // read below adds the other 252, so the fixed offsets used afterwards exist.
        Bytes request(head.begin(), head.begin() + long(std::min(head.size(), kRelayOpenSize)));
        if (request.size() < kRelayOpenSize
            && c.readExact(kRelayOpenSize - request.size(), request, std::chrono::seconds(5)) != ReadStatus::Ok)
            return;
        // An empty lookup function, a domain that names no device and a device without a card all
        // end as a null card, which closes the connection below.
        const std::shared_ptr<MemoryCard> card
            = cards ? cards(deviceOfRelayDomain(wire::getText(request, 8, 50))) : nullptr;
        if (!card || wire::getLE32s(request, 4) != kRelayOpenArgument) {
            c.close(); // a header that does not check out
            return;
        }
        // The relay hands the request to the device and the device's stream back.
        peerFor(card)->serveRelay(c, request);
    };
}

} // namespace sim
