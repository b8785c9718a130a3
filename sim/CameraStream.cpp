// The simulated camera's live stream; see CameraStream.h.
#include "sim/CameraStream.h"
#include "sim/LiveScene.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/ByteOrder.h"

namespace sim {

namespace {

using std::chrono::milliseconds;

// The login and the start request have this same size.
constexpr size_t kRequestSize = 256;
constexpr int32_t kLoginCommand = 4097;
constexpr int32_t kLoginAccepted = 4097;
constexpr int32_t kLoginRefused = 4099; // any code but 4097 refuses
constexpr int32_t kStartCommand = 8193;
constexpr int32_t kStartArgument = 12289;
constexpr size_t kPacketSize = 412;
// Applies to each read of a request separately, so the login and the start request each get the
// full wait.
constexpr milliseconds kRequestWait{5000};

// How a frame is cut for the wire. Fixed and Short share an 8-byte header and 404-byte chunks, but
// Fixed pads each packet to kPacketSize. Long has a 12-byte header and 500-byte chunks. None means
// the mode has no framing and no frames go out.
enum class Framing { Fixed, Short, Long, None };

// Modes 3 to 12 and negative ones end up as None, which serve() answers with a connection that
// carries control messages but no pictures.
Framing framingOf(int32_t mode)
{
    if (mode == 0 || mode == 1)
        return Framing::Fixed;
    if (mode == 2)
        return Framing::Short;
    if (mode >= 13)
        return Framing::Long;
    return Framing::None;
}

// Chunk and header must agree with kPacketSize: 8 + 404 = 412, so a full chunk exactly fills a
// Fixed packet.
size_t chunkOf(Framing f)
{
    return f == Framing::Long ? 500 : 404;
}

size_t headerOf(Framing f)
{
    return f == Framing::Long ? 12 : 8;
}

// The limit is the width of the count field in putFragmentHeader(): one byte or two. The largest
// frame is therefore 255 * 404 = 103020 bytes in the short forms and 65535 * 500 = 32767500 in the
// long one.
uint32_t maxCountOf(Framing f)
{
    return f == Framing::Long ? 0xFFFF : 0xFF;
}

// h must hold headerOf(f) bytes; those not set here keep their value, zero in a fresh fragment.
// sendFrame() calls this a second time on a finished fragment to plant a wrong length or index.
// The long form puts the count before the index, the short forms the index before the count.
void putFragmentHeader(uint8_t *h, Framing f, uint32_t index, uint32_t count, uint32_t length)
{
    if (f == Framing::Long) {
        wire::putLE16(h, 12, 3, uint16_t(count));
        wire::putLE16(h, 12, 5, uint16_t(index));
        wire::putLE16(h, 12, 7, uint16_t(length));
    } else {
        h[3] = uint8_t(index);
        h[4] = uint8_t(count);
        wire::putLE16(h, 8, 5, uint16_t(length));
    }
}

// Start codes (00 00 01) of an elementary stream: where each unit begins (a
// leading zero byte of a 4-byte start code included) and where its first
// byte after the start code is.
struct Unit {
    size_t begin;
    size_t body;
};

// In 00 00 00 01 65 the match is at 1, begin is 0 and body is 4. The loop stops early enough that
// body is a valid index, so callers read the byte there unchecked; a start code at the very end of
// the data makes no unit.
std::vector<Unit> startCodes(const Bytes &d)
{
    std::vector<Unit> units;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const size_t begin = (i > 0 && d[i - 1] == 0 && (units.empty() || units.back().body <= i - 1)) ? i - 1 : i;
            units.push_back({begin, i + 3});
            // With the loop's own step, the search resumes at body.
            i += 2;
        }
    }
    return units;
}

Bytes slice(const Bytes &d, size_t from, size_t to)
{
    return Bytes(d.begin() + std::ptrdiff_t(from), d.begin() + std::ptrdiff_t(to));
}

bool isAudio(int32_t type)
{
    return type == stream_type::Pcm || type == stream_type::ImaAdpcm || type == stream_type::Aac;
}

// Multiplies before dividing so that rounding does not add up: at 30 frames a second the times run
// 0, 33, 66, 100. Without a rate every time is 0.
int32_t timeOf(size_t index, int32_t frameRate)
{
    return frameRate > 0 ? int32_t(index * 1000 / size_t(frameRate)) : 0;
}

} // namespace

// Parameter sets and other units without a picture stay with the slice that follows, because
// frameBegin moves on only after a slice. Units of types 7, 8, 5, 1 give two frames: 7, 8 and 5 as
// a key frame, then 1. Since each slice ends a frame, a clip must be coded with one slice per
// picture. Data without slices gives no frames.
std::vector<StreamFrame> h264Frames(const Bytes &annexB, int32_t frameRate)
{
    std::vector<StreamFrame> out;
    const std::vector<Unit> units = startCodes(annexB);
    size_t frameBegin = units.empty() ? 0 : units.front().begin;
    bool key = false;
    for (size_t u = 0; u < units.size(); ++u) {
        const size_t end = u + 1 < units.size() ? units[u + 1].begin : annexB.size();
        // The low five bits hold the unit type: 0x67 gives 7, 0x65 gives 5.
        const int nalType = annexB[units[u].body] & 0x1F;
        key = key || nalType == 5;
        if (nalType == 1 || nalType == 5) { // one coded slice: one picture
            StreamFrame f;
            f.type = key ? stream_type::H264Key : stream_type::H264Other;
            f.timeStamp = timeOf(out.size(), frameRate);
            f.frameRate = frameRate;
            f.payload = slice(annexB, frameBegin, end);
            out.push_back(std::move(f));
            frameBegin = end;
            key = false;
        }
    }
    if (!out.empty() && frameBegin < annexB.size()) { // trailing parameter sets or fillers
        Bytes &last = out.back().payload;
        last.insert(last.end(), annexB.begin() + std::ptrdiff_t(frameBegin), annexB.end());
    }
    return out;
}

// Same gathering as h264Frames(), with B6 as the byte that marks a picture. Leading headers go
// into the first picture's payload, so a client can start decoding there.
std::vector<StreamFrame> mpeg4Frames(const Bytes &es, int32_t frameRate)
{
    std::vector<StreamFrame> out;
    const std::vector<Unit> units = startCodes(es);
    size_t frameBegin = units.empty() ? 0 : units.front().begin;
    for (size_t u = 0; u < units.size(); ++u) {
        if (es[units[u].body] != 0xB6) // headers travel with the next picture
            continue;
        const size_t end = u + 1 < units.size() ? units[u + 1].begin : es.size();
        // The top two bits after B6 are the coding type, 0 for an intra picture: 0x10 gives a key
        // frame, 0x50 does not. A picture cut off before that byte counts as not intra.
        const bool intra = units[u].body + 1 < es.size() && (es[units[u].body + 1] >> 6) == 0;
        StreamFrame f;
        f.type = intra ? stream_type::Mpeg4Key : stream_type::Mpeg4Other;
        f.timeStamp = timeOf(out.size(), frameRate);
        f.frameRate = frameRate;
        f.payload = slice(es, frameBegin, end);
        out.push_back(std::move(f));
        frameBegin = end;
    }
    return out;
}

std::vector<StreamFrame> mjpegFrames(const Bytes &jpegs, int32_t frameRate)
{
    // Inside a JPEG's coded data FF is always followed by 00 or a restart
    // marker, so FF D8 FF only opens a picture.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < jpegs.size(); ++i)
        if (jpegs[i] == 0xFF && jpegs[i + 1] == 0xD8 && jpegs[i + 2] == 0xFF)
            starts.push_back(i);
    std::vector<StreamFrame> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        StreamFrame f;
        f.type = stream_type::Mjpeg;
        f.timeStamp = timeOf(k, frameRate);
        f.frameRate = frameRate;
        // A picture runs up to the next one's start, so any bytes between two pictures travel with
        // the earlier. Bytes before the first start are dropped.
        f.payload = slice(jpegs, starts[k], k + 1 < starts.size() ? starts[k + 1] : jpegs.size());
        out.push_back(std::move(f));
    }
    return out;
}

// Walks from header to header by the length each one states. Seven bytes is the smallest ADTS
// header, so fewer remaining bytes end the walk.
std::vector<StreamFrame> adtsFrames(const Bytes &adts)
{
    std::vector<StreamFrame> out;
    size_t i = 0;
    while (i + 7 <= adts.size()) {
        if (adts[i] != 0xFF || (adts[i + 1] & 0xF0) != 0xF0)
            break; // lost sync: the rest is not ADTS
        // A 13-bit length that includes the header, spread over three bytes. Bytes 0x80, 0x20,
        // 0x9F give 0 + 256 + 4 = 260.
        const size_t length = (size_t(adts[i + 3] & 0x03) << 11) | (size_t(adts[i + 4]) << 3) | (adts[i + 5] >> 5);
        // A length of 0 would keep the loop in place for good. A last frame that runs past the end
        // of the clip is left out.
        if (length < 7 || i + length > adts.size())
            break;
        StreamFrame f;
        f.type = stream_type::Aac;
        f.timeStamp = int32_t(out.size() * 128); // 1024 samples at 8 kHz
        f.frameRate = 0;
        f.payload = slice(adts, i, i + length);
        out.push_back(std::move(f));
        i += length;
    }
    return out;
}

std::vector<StreamFrame> pcmFrames(const Bytes &pcm, size_t blockBytes)
{
    std::vector<StreamFrame> out;
    // A zero step would never advance the loop below.
    if (blockBytes == 0)
        return out;
    for (size_t i = 0; i < pcm.size(); i += blockBytes) {
        StreamFrame f;
        f.type = stream_type::Pcm;
        // This is the rate of 8 kHz 16-bit mono, so 320-byte blocks get the times 0, 20, 40. The
        // last block may be shorter than the others.
        f.timeStamp = int32_t(i / 16); // 16 bytes a millisecond
        f.frameRate = 0;
        f.payload = slice(pcm, i, std::min(pcm.size(), i + blockBytes));
        out.push_back(std::move(f));
    }
    return out;
}

// Merges two lists that must each be in time order already. On equal times video goes first: video
// 0, 40 with audio 0, 20, 40 comes out as v0, a0, a20, v40, a40.
std::vector<StreamFrame> interleave(const std::vector<StreamFrame> &video, const std::vector<StreamFrame> &audio)
{
    std::vector<StreamFrame> out;
    out.reserve(video.size() + audio.size());
    size_t v = 0, a = 0;
    while (v < video.size() || a < audio.size()) {
        if (a >= audio.size() || (v < video.size() && video[v].timeStamp <= audio[a].timeStamp))
            out.push_back(video[v++]);
        else
            out.push_back(audio[a++]);
    }
    return out;
}

namespace {

// An H.264 frame in the fisheye cameras' form, carrying the second given.
void stampPicture(StreamFrame &f, int32_t second)
{
    // Audio and the other picture formats pass unchanged. Frames already in the alternative form
    // do too, so a second call does not add a second stamp.
    if (f.type != stream_type::H264Key && f.type != stream_type::H264Other)
        return;
    f.type = f.type == stream_type::H264Key ? stream_type::H264KeyAlt : stream_type::H264OtherAlt;
    Bytes time(4);
    wire::putLE32(time, 0, uint32_t(second));
    // The time goes in front of the first start code and makes the payload four bytes longer.
    f.payload.insert(f.payload.begin(), time.begin(), time.end());
}

} // namespace

// Fractions of a second are cut off: a frame at 2040 ms with firstSecond 100 is stamped 102.
std::vector<StreamFrame> withFrameTimes(std::vector<StreamFrame> frames, int32_t firstSecond)
{
    for (StreamFrame &f : frames)
        stampPicture(f, firstSecond + f.timeStamp / 1000);
    return frames;
}

// The position lives in a shared Loop, so copies of the returned feed advance together. No frames
// gives an empty feed, which also keeps front() and the division by the frame count valid.
FrameFeed loopWithFrameTimes(std::vector<StreamFrame> frames, std::function<int32_t()> clock)
{
    if (frames.empty())
        return {};
    struct Loop {
        std::vector<StreamFrame> frames;
        std::function<int32_t()> clock;
        int64_t length = 0; // milliseconds of one pass
        size_t next = 0;    // over all passes
    };
    auto loop = std::make_shared<Loop>();
    const int32_t rate = std::max<int32_t>(frames.front().frameRate, 1);
    // The last picture needs its own duration added, or the next pass would begin at the same time
    // as it. At 25 frames a second, 50 pictures end at 1960 and the pass is 2000 long. A missing
    // rate counts as 1 to avoid dividing by zero.
    loop->length = int64_t(frames.back().timeStamp) + 1000 / rate;
    loop->frames = std::move(frames);
    loop->clock = std::move(clock);
    return [loop]() -> std::optional<StreamFrame> {
        const size_t n = loop->frames.size();
        const size_t pass = loop->next / n;
        // A copy, so the stored frame stays unstamped and gets the clock's current second on each
        // pass.
        StreamFrame f = loop->frames[loop->next % n];
        ++loop->next;
        // Times keep rising from pass to pass: with a length of 2000, the frame at 40 comes out at
        // 2040 the second time round.
        f.timeStamp = int32_t(int64_t(pass) * loop->length + f.timeStamp);
        if (f.type == stream_type::H264Key || f.type == stream_type::H264Other)
            stampPicture(f, loop->clock());
        return f;
    };
}

bool readClip(const std::string &path, Bytes *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The 12 bytes in front are part of the frame as far as fragmenting goes; sendFrame() adds them
// when it works out a fragment's length.
Bytes frameBytes(const StreamFrame &frame)
{
    Bytes b(12 + frame.payload.size());
    wire::putLE32(b, 0, uint32_t(frame.timeStamp));
    wire::putLE32(b, 4, uint32_t(frame.frameRate));
    wire::putLE32(b, 8, uint32_t(frame.type));
    std::copy(frame.payload.begin(), frame.payload.end(), b.begin() + 12);
    return b;
}

// Cuts a frame from frameBytes() into chunks, each with its own header. 1000 bytes make two
// fragments of 500 in the long form, or 404, 404 and 192 in the others. The result is empty when
// the mode has no framing or the count does not fit its header field.
std::vector<Bytes> fragmentsOf(const Bytes &frame, int32_t headerMode)
{
    const Framing f = framingOf(headerMode);
    if (f == Framing::None)
        return {};
    const size_t chunk = chunkOf(f);
    const size_t header = headerOf(f);
    // Rounds up, and an empty frame still yields one fragment that is just a header.
    const size_t count = std::max<size_t>(1, (frame.size() + chunk - 1) / chunk);
    if (count > maxCountOf(f))
        return {};
    std::vector<Bytes> out;
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i * chunk;
        const size_t length = std::min(chunk, frame.size() - std::min(frame.size(), from));
        // A Fixed packet stays 412 bytes even for a short last chunk; the zeros after it are
        // padding, and the length in the header tells where the data ends.
        Bytes frag(f == Framing::Fixed ? kPacketSize : header + length, 0);
        putFragmentHeader(frag.data(), f, uint32_t(i), uint32_t(count), uint32_t(length));
        std::copy_n(frame.begin() + std::ptrdiff_t(from), length, frag.begin() + std::ptrdiff_t(header));
        out.push_back(std::move(frag));
    }
    return out;
}

// ---- CameraStream -------------------------------------------------------------

CameraStream::CameraStream(std::vector<StreamFrame> frames, std::vector<StreamPlan> plans,
                           std::shared_ptr<CameraModel> camera, FeedMaker feeds)
    : frames_(std::move(frames)), plans_(std::move(plans)), camera_(std::move(camera)), feeds_(std::move(feeds))
{
}

TcpServer::Handler CameraStream::handler(std::shared_ptr<CameraStream> stream)
{
    // The lambda's copy of the pointer keeps the stream alive for as long as the server holds the
    // handler.
    return [stream](Connection &conn) { stream->serve(conn); };
}

bool CameraStream::isStreamLogin(const Bytes &request)
{
    return request.size() >= kRequestSize && wire::getLE32s(request, 0) == kLoginCommand;
}

StreamPlan CameraStream::planFor(size_t connection) const
{
    if (plans_.empty())
        return {};
    // The last plan serves all later connections: with two plans, connections 0, 1, 2 get plans 0,
    // 1, 1.
    return plans_[std::min(connection, plans_.size() - 1)];
}

std::vector<StreamLoginSeen> CameraStream::logins() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

size_t CameraStream::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

size_t CameraStream::framesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return framesSent_;
}

void CameraStream::serve(Connection &conn)
{
    Bytes request;
    if (conn.readExact(kRequestSize, request, kRequestWait) != ReadStatus::Ok)
        return;
    serve(conn, request);
}

std::function<void(Connection &, const Bytes &)> CameraStream::requestHandler(std::shared_ptr<CameraStream> stream)
{
    // For a port shared with other protocols, where the first bytes were read to tell the request
    // apart.
    return [stream](Connection &conn, const Bytes &begun) { stream->serve(conn, begun); };
}

void CameraStream::serve(Connection &conn, const Bytes &begun)
{
    // Takes over what was already read and waits just for the rest: after 4 bytes, 252 more. Bytes
    // beyond one request are not kept.
    Bytes request(begun.begin(), begun.begin() + std::ptrdiff_t(std::min(begun.size(), kRequestSize)));
    if (request.size() < kRequestSize
        && conn.readExact(kRequestSize - request.size(), request, kRequestWait) != ReadStatus::Ok)
        return;
    StreamPlan plan;
    size_t loginIndex;
    {
        // The plan number and the log entry are taken under one lock, so connections arriving
        // together get plans of their own and do not mix up their entries. The entry is made
        // before any check, so refused logins are logged as well.
        std::lock_guard<std::mutex> lock(mutex_);
        plan = planFor(connections_++);
        loginIndex = logins_.size();
        StreamLoginSeen seen;
        seen.channel = wire::getLE32s(request, 4);
        seen.user = wire::getText(request, 9, 32);
        seen.password = wire::getText(request, 41, 32);
        seen.streamType = wire::getLE32s(request, 77);
        // Recorded for the caller of logins(); the answer does not depend on it.
        seen.wellFormed = request.size() >= kRequestSize && request[8] == 13 && wire::getLE32s(request, 73) == 1;
        logins_.push_back(seen);
    }
    if (!isStreamLogin(request)) {
        conn.close();
        return;
    }

    int32_t code = plan.replyCode;
    // Wrong credentials override the plan's code, while right ones leave it, so a scripted refusal
    // still refuses. Without a camera the plan alone decides.
    if (camera_) {
        const CameraData data = camera_->snapshot();
        if (wire::getText(request, 9, 32) != data.user || wire::getText(request, 41, 32) != data.password)
            code = kLoginRefused;
    }
    // The short form ends after the height and leaves out the header mode at offset 16.
    Bytes reply(plan.shortReply ? 16 : 20, 0);
    wire::putLE32(reply, 0, uint32_t(code));
    wire::putLE32(reply, 8, uint32_t(plan.width));
    wire::putLE32(reply, 12, uint32_t(plan.height));
    if (!plan.shortReply)
        wire::putLE32(reply, 16, uint32_t(plan.headerMode));
    // A refusal is written out before the connection closes, so the client can read the code.
    if (!conn.write(reply) || code != kLoginAccepted) {
        conn.close();
        return;
    }

    Bytes start;
    // No picture goes out until this second request has come with both expected words; anything
    // else closes the connection.
    if (conn.readExact(kRequestSize, start, kRequestWait) != ReadStatus::Ok
        || wire::getLE32s(start, 0) != kStartCommand || wire::getLE32s(start, 4) != kStartArgument) {
        conn.close();
        return;
    }
    {
        // The entry is found by index again because other connections may have grown the list, and
        // moved its elements, since the lock was released.
        std::lock_guard<std::mutex> lock(mutex_);
        logins_[loginIndex].started = true;
    }
    if (plan.shortReply)
        plan.headerMode = 0; // what a 16-byte reply tells the client
    // The connection stays open and control messages are still taken; just the pictures are
    // missing.
    if (plan.silentAfterStart || framingOf(plan.headerMode) == Framing::None) {
        Bytes pending;
        serveControl(conn, pending);
        return;
    }
    sendFrames(conn, plan);
}

std::vector<Bytes> CameraStream::controlMessages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

// What the camera itself does with a control message: it turns (170, counted
// in "ptzMoves") and flips its picture (190, the value in "imageOrientation"),
// so that a test sees the camera change whichever road the message took; its
// view of its scene follows both (LiveScene.h).
void CameraStream::applyControl(CameraModel &camera, const Bytes &m)
{
    const int32_t code = wire::getLE32s(m, 0);
    if (code == 170) {
        const nlohmann::json moves = camera.setting("ptzMoves");
        // An unset count reads as null and starts from 0, so the first move stores 1.
        camera.setSetting("ptzMoves", (moves.is_number() ? moves.get<int>() : 0) + 1);
        CameraView::move(camera, wire::getLE16(m, 8), wire::getLE16(m, 10), wire::getLE16(m, 14));
    } else if (code == 190) {
        camera.setSetting("imageOrientation", int(wire::getLE16(m, 4)));
        CameraView::orient(camera, wire::getLE16(m, 4));
    }
}

// Takes what has arrived and handles each whole 16-byte message; the remainder waits in pending
// for the next call. Of 40 bytes, two messages are handled and 8 bytes stay. A wait that runs out
// is not a failure: false means the connection closed or the server is stopping.
bool CameraStream::takeControl(Connection &conn, Bytes &pending, std::chrono::milliseconds wait)
{
    constexpr size_t kControlSize = 16;
    const ReadStatus st = conn.readSome(4096, pending, wait);
    if (st == ReadStatus::Closed || st == ReadStatus::Stopped)
        return false;
    size_t used = 0;
    while (pending.size() - used >= kControlSize) {
        Bytes m(pending.begin() + std::ptrdiff_t(used), pending.begin() + std::ptrdiff_t(used + kControlSize));
        if (camera_)
            applyControl(*camera_, m);
        // Locked only after the camera was changed, so the model's lock is not taken inside this
        // one, and a test that sees the message in controlMessages() finds its effect already in
        // place.
        std::lock_guard<std::mutex> lock(mutex_);
        controls_.push_back(std::move(m));
        used += kControlSize;
    }
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    return true;
}

void CameraStream::serveControl(Connection &conn, Bytes &pending)
{
    // The short wait lets the loop notice a stop within about 200 ms even when the client sends
    // nothing.
    while (conn.isOpen() && !conn.stopping() && takeControl(conn, pending, std::chrono::milliseconds(200))) {
    }
}

// Counts from the previous due time, not from now, so time spent sending does not slow the stream.
// With a gap of 40, a first call at 0 waits 40; a second at 43 is due at 80 and waits 37. After a
// hold, or more than a second late, the schedule restarts at now instead of sending a burst to
// catch up.
bool CameraStream::Pace::next(Connection &conn, std::chrono::milliseconds gap)
{
    const auto now = std::chrono::steady_clock::now();
    if (due == std::chrono::steady_clock::time_point{} || held || now - due > std::chrono::seconds(1))
        due = now;
    held = false;
    due += gap;
    return conn.pause(std::chrono::ceil<std::chrono::milliseconds>(due - now));
}

// Sends one frame, spoiled if the plan names index i, then takes waiting control messages and
// keeps the pace. True means go on with the next frame; false means this connection's stream is
// over.
bool CameraStream::sendFrame(Connection &conn, const StreamPlan &plan, size_t i, const StreamFrame &frame,
                             bool hasVideo, Bytes &control, Pace &pace)
{
    const Framing framing = framingOf(plan.headerMode);
    const size_t chunk = chunkOf(framing);
    std::vector<Bytes> frags = fragmentsOf(frameBytes(frame), plan.headerMode);
    if (frags.empty())
        return true; // too big for this mode's fragment count
    Bytes out;
    bool whole = true;
    bool closeAfter = false;
    bool silentAfter = false;
    // Drops the second half of the fragments and goes on with the next frame. Five fragments
    // become two; a single one becomes none, which is why the write below allows for empty output.
    if (plan.cutFrame == i) {
        frags.resize(frags.size() / 2);
        whole = false;
    } else if (plan.badLengthFrame == i || plan.badIndexFrame == i) {
        // Taken before the cut, so the header still announces the full count. The wrong length is
        // one more than a chunk can hold (501 or 405), and the wrong index lies beyond the count
        // while its length stays true.
        const uint32_t count = uint32_t(frags.size());
        if (plan.badLengthFrame == i)
            putFragmentHeader(frags[0].data(), framing, 0, count, uint32_t(chunk + 1));
        else
            putFragmentHeader(frags[0].data(), framing, count + 1, count,
                              std::min<uint32_t>(uint32_t(chunk), uint32_t(frame.payload.size() + 12)));
        frags.resize(1);
        whole = false;
    } else if (plan.silentInFrame == i) {
        // At least one fragment goes out before the silence, even for a frame that has no more.
        frags.resize(std::max<size_t>(1, frags.size() / 2));
        whole = false;
        silentAfter = true;
    } else if (plan.closeInFrame == i) {
        // The last fragment's header keeps its full length while half its data is cut away: with
        // length 192 and an 8-byte header, 104 bytes remain. Padding of a Fixed packet goes too.
        Bytes &last = frags.back();
        const size_t header = headerOf(framing);
        const size_t length = wire::getLE16(last, framing == Framing::Long ? 7 : 5);
        last.resize(header + length / 2);
        whole = false;
        closeAfter = true;
    }
    // Control messages are still handled while a test holds the stream, and a closed connection or
    // a stop ends the hold. The held mark makes the pace restart, so the frames after it are not
    // rushed.
    while (plan.holdBefore && plan.holdBefore(i)) {
        pace.held = true;
        if (!conn.isOpen() || conn.stopping() || !takeControl(conn, control, std::chrono::milliseconds(10)))
            return false;
    }
    for (const Bytes &f : frags)
        out.insert(out.end(), f.begin(), f.end());
    if (!out.empty() && !conn.write(out))
        return false;
    if (closeAfter) {
        conn.close();
        return false;
    }
    if (silentAfter) {
        serveControl(conn, control);
        return false;
    }
    // Spoiled frames do not count, nor do frames whose write failed.
    if (whole) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++framesSent_;
    }
    // A zero wait picks up what has already arrived without delaying the next picture.
    if (!takeControl(conn, control, std::chrono::milliseconds(0)))
        return false;
    // The gap paces the pictures: audio blocks go between them without
    // one, so that the pictures come at the frame rate the headers give, as
    // a camera sends them. (A stream of audio alone is paced block by block.)
    return !((!hasVideo || !isAudio(frame.type)) && plan.frameGap.count() > 0 && !pace.next(conn, plan.frameGap));
}

void CameraStream::sendFrames(Connection &conn, const StreamPlan &plan)
{
    Bytes control; // a control message begun but not whole yet
    Pace pace;
    // Each connection gets a feed of its own, so two clients do not take pictures from each other.
    // Without a maker, or when it returns an empty feed, the stored frames are sent.
    if (FrameFeed feed = feeds_ ? feeds_() : FrameFeed()) {
        // A picture made for this connection as it goes, until it ends.
        for (size_t i = 0; conn.isOpen() && !conn.stopping(); ++i) {
            // No value ends the stream. The plan's loop and closeAtEnd play no part here, and the
            // feed's frames are paced as those of a stream with pictures.
            const std::optional<StreamFrame> frame = feed();
            if (!frame || !sendFrame(conn, plan, i, *frame, true, control, pace))
                return;
        }
        return;
    }
    const bool hasVideo
        = std::any_of(frames_.begin(), frames_.end(), [&](const StreamFrame &f) { return !isAudio(f.type); });
    // The index and the frames' own times start over with each pass, so a frame the plan spoils
    // without ending the stream is spoiled again in every pass.
    do {
        for (size_t i = 0; i < frames_.size(); ++i)
            if (!sendFrame(conn, plan, i, frames_[i], hasVideo, control, pace))
                return;
    } while (plan.loop && conn.isOpen() && !conn.stopping());
    // Otherwise the connection stays open after the last frame and goes on taking control
    // messages.
    if (plan.closeAtEnd)
        conn.close();
    else
        serveControl(conn, control);
}

void CameraStream::registerRole(RoleRegistry &roles)
{
    roles.addTcp("camera-stream", [](const PeerContext &ctx) -> TcpServer::Handler {
        const nlohmann::json &o = ctx.spec.options;
        std::string mediaDir = "resources/media";
        if (const char *env = std::getenv("WQSIM_MEDIA_DIR"))
            mediaDir = env;
        // The "mediaDir" option wins over the environment variable, which wins over the built-in
        // path.
        mediaDir = o.value("mediaDir", mediaDir);
        auto pathOf = [&mediaDir](const std::string &p) {
            // Relative names are looked up in the media directory; absolute and empty ones stay as
            // they are.
            return p.empty() || p[0] == '/' ? p : mediaDir + "/" + p;
        };
        const int32_t rate = o.value("frameRate", 25);
        auto endsWith = [](const std::string &s, const char *suffix) {
            const std::string x(suffix);
            return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
        };
        std::vector<StreamFrame> video, audio;
        Bytes clip;
        const std::string videoPath = o.value("video", std::string("sample-stream-320x240.h264"));
        // An empty "video" leaves the list empty, which gives a stream of audio alone.
        if (!videoPath.empty() && readClip(pathOf(videoPath), &clip)) {
            // The file's ending picks the parser, and a name with neither ending is read as H.264.
            if (endsWith(videoPath, ".m4v"))
                video = mpeg4Frames(clip, rate);
            else if (endsWith(videoPath, ".mjpeg"))
                video = mjpegFrames(clip, rate);
            else
                video = h264Frames(clip, rate);
        }
        const std::string audioPath = o.value("audio", std::string());
        // The buffer from the video is reused, as readClip() replaces its contents. Names not
        // ending in .pcm are read as ADTS.
        if (!audioPath.empty() && readClip(pathOf(audioPath), &clip))
            audio = endsWith(audioPath, ".pcm") ? pcmFrames(clip) : adtsFrames(clip);

        StreamPlan plan;
        plan.width = o.value("width", 320);
        plan.height = o.value("height", 240);
        plan.headerMode = o.value("headerMode", 13);
        // By default the gap follows the frame rate, 40 ms at 25 frames a second; a rate below 1
        // counts as 1 here to keep the division valid.
        plan.frameGap = milliseconds(o.value("frameGapMs", 1000 / std::max(1, rate)));
        plan.loop = o.value("loop", true);
        // One plan is enough, since planFor() repeats the last one for every connection.
        return handler(std::make_shared<CameraStream>(interleave(video, audio), std::vector<StreamPlan>{plan},
                                                      ctx.camera));
    });
}

} // namespace sim
