// The simulated camera's talk-back sink; see TalkBack.h.
#include "sim/TalkBack.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace sim {

namespace {

using std::chrono::milliseconds;

// Plays the camera's end of a talk session and records what it heard, and also codes PCM to and
// from IMA-ADPCM. The first four bytes of a connection pick the protocol, direct or relay; the
// login is then read, judged against the camera model and the script, recorded and answered. After
// an accepted login one loop reads headers and payloads, joins packets into blocks, and decodes
// finished blocks into one growing PCM record. Connection threads share these records and the
// script under one mutex, while the half-built block stays local to its connection.
constexpr int32_t kDirectLogin = 177;
constexpr int32_t kDirectReply = 277;
constexpr int32_t kKeepAlive = 188;
constexpr int32_t kDirectAudio = 180;
constexpr int32_t kRelayLogin = 1011;
constexpr int32_t kRelayReply = 2011;
constexpr int32_t kRelayAudio = 1013;
constexpr int32_t kAccepted = 1000;
constexpr int32_t kBadPassword = 1012;
constexpr size_t kDirectLoginSize = 412;
constexpr size_t kRelayLoginSize = 256;
constexpr size_t kDirectReplySize = 16;
constexpr size_t kRelayReplySize = 32;
constexpr size_t kHeaderSize = 16;
constexpr size_t kPayloadMax = 496;
// Bounds the wait for the command, for the rest of a login and for a packet's payload; the gap
// between packets has the longer limit below.
constexpr milliseconds kRequestWait{5000};
constexpr milliseconds kIdleLimit{30000}; // a talk connection silent this long is closed
constexpr size_t kBlockSamples = 505;
// Two bytes for each of the 505 samples. Coded, they take 4 header bytes plus 504 codes at two a
// byte, 256 bytes in all.
constexpr size_t kBlockPcmBytes = 1010;
constexpr uint8_t kTypePcm = 21;
constexpr uint8_t kTypeIma = 22;

// The 89 entries are why a step index is clamped to 0..88 before each lookup.
constexpr int kSteps[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};
// Indexed by the code without its sign bit. Codes 0 to 3 shrink the step by one entry, codes 4 to
// 7 grow it by 2 to 8 entries, so the step follows the loudness of the signal.
constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// What a 4-bit code adds to the predictor at a step (IMA rules).
int difference(int code, int step)
{
    // The eighth of a step is added whatever the code is, so code 0 still moves the predictor once
    // the step reaches 8. With step 16, code 5 gives 2 + 16 + 4 = 22 and code 13 gives -22.
    int d = step >> 3;
    if (code & 4)
        d += step;
    if (code & 2)
        d += step >> 1;
    if (code & 1)
        d += step >> 2;
    return (code & 8) ? -d : d;
}

} // namespace

namespace ima {

// Needs no state from earlier blocks: the 4-byte header holds the first sample and the step index.
// A null or too short block, or a request for no samples, gives an empty result.
std::vector<int16_t> decodeBlock(const uint8_t *block, size_t size, size_t samples)
{
    std::vector<int16_t> out;
    if (!block || size < 4 || samples == 0)
        return out;
    // A short block yields fewer samples than asked for rather than reading past its end: 256
    // bytes hold 252 * 2 + 1 = 505, 100 bytes hold 193.
    samples = std::min(samples, (size - 4) * 2 + 1);
    // The cast through int16_t restores the sign, so bytes FF FF become -1 and not 65535.
    int predictor = int16_t(uint16_t(block[0] | (block[1] << 8)));
    // The index byte comes from the peer and is used as a table index, so it is forced into range
    // first.
    int index = std::clamp(int(int8_t(block[2])), 0, 88);
    out.push_back(int16_t(predictor));
    for (size_t k = 1; k < samples; ++k) {
        const uint8_t byte = block[4 + (k - 1) / 2];
        // The low half of each byte comes first: sample 1 is the low half of byte 4, sample 2 its
        // high half.
        const int code = (k - 1) % 2 == 0 ? (byte & 0x0F) : (byte >> 4);
        predictor = std::clamp(predictor + difference(code, kSteps[index]), -32768, 32767);
        index = std::clamp(index + kIndexAdjust[code & 7], 0, 88);
        out.push_back(int16_t(predictor));
    }
    return out;
}

// Works greedily, sample by sample, and follows the decoder's own predictor rather than the true
// samples, so rounding errors don't build up. Samples beyond 505 are ignored; null or empty input
// returns an empty block and leaves index as it was.
Bytes encodeBlock(const int16_t *samples, size_t count, int &index)
{
    count = std::min(count, kBlockSamples);
    if (!samples || count == 0)
        return {};
    // The first sample sits in the header, so count - 1 codes remain; count / 2 rounds their bytes
    // up. Four samples leave 3 codes in 2 bytes, with the last half byte zero.
    Bytes out(4 + count / 2, 0);
    index = std::clamp(index, 0, 88);
    wire::putLE16(out, 0, uint16_t(samples[0]));
    // Written before the loop moves index on: the decoder must begin with the step that coded the
    // first difference.
    out[2] = uint8_t(index);
    int predictor = samples[0];
    for (size_t k = 1; k < count; ++k) {
        const int step = kSteps[index];
        int diff = samples[k] - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // Takes the difference apart into a step, a half and a quarter. From index 0 (step 7) a
        // difference of 10 sets 4 and leaves 3, then sets 2 and leaves 0: code 6, which decodes to
        // 7 + 3 = 10 and moves the index to 6.
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= step / 2) {
            code |= 2;
            diff -= step / 2;
        }
        if (diff >= step / 4)
            code |= 1;
        uint8_t &b = out[4 + (k - 1) / 2];
        b = (k - 1) % 2 == 0 ? uint8_t(code) : uint8_t(b | (code << 4));
        // Must match decodeBlock() exactly, clamps included, or the two sides drift apart within
        // the block.
        predictor = std::clamp(predictor + difference(code, step), -32768, 32767);
        index = std::clamp(index + kIndexAdjust[code & 7], 0, 88);
    }
    return out;
}

} // namespace ima

// Cuts the PCM into whole blocks; a tail shorter than 1010 bytes is dropped, so 2500 bytes give
// two frames and lose 480.
std::vector<StreamFrame> imaAdpcmFrames(const Bytes &pcm)
{
    std::vector<StreamFrame> out;
    // Kept across blocks, so each block starts with the step size the one before had reached
    // instead of adapting again from the smallest.
    int index = 0;
    for (size_t i = 0; i + kBlockPcmBytes <= pcm.size(); i += kBlockPcmBytes) {
        int16_t samples[kBlockSamples];
        for (size_t k = 0; k < kBlockSamples; ++k)
            samples[k] = int16_t(uint16_t(pcm[i + 2 * k] | (pcm[i + 2 * k + 1] << 8)));
        StreamFrame f;
        f.type = stream_type::ImaAdpcm;
        // Computed from the byte offset, so rounding does not add up: a block lasts 63.125 ms, the
        // second frame is stamped 63 and the ninth 505, not 8 * 63 = 504.
        f.timeStamp = int32_t(i / 16); // 16 bytes a millisecond
        f.frameRate = 0;
        f.payload = ima::encodeBlock(samples, kBlockSamples, index);
        out.push_back(std::move(f));
    }
    return out;
}

TalkBackSink::TalkBackSink(std::shared_ptr<CameraModel> camera)
    : camera_(std::move(camera)), start_(std::chrono::steady_clock::now())
{
}

// Steady clock, so a change of the system time can't disturb the recorded intervals.
double TalkBackSink::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Each login copies the script once its request is read, so a change affects later logins and not
// a session already past that point.
void TalkBackSink::setScript(const TalkScript &script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

bool TalkBackSink::isTalkLogin(const Bytes &head)
{
    const int32_t code = wire::getLE32s(head, 0);
    return head.size() >= 4 && (code == kDirectLogin || code == kRelayLogin);
}

// The returned handler holds a share of the sink, which keeps it alive as long as the server may
// call it. A connection that fails to deliver four bytes is dropped before serve() and so is not
// counted.
TcpServer::Handler TalkBackSink::handler(std::shared_ptr<TalkBackSink> sink, RequestHandler other)
{
    return [sink, other](Connection &conn) {
        Bytes head;
        if (conn.readExact(4, head, kRequestWait) != ReadStatus::Ok)
            return;
        // Without `other`, a foreign command goes to serve(), which counts it as a protocol error.
        if (other && !isTalkLogin(head))
            other(conn, head);
        else
            sink->serve(conn, head);
    };
}

// For callers that have already read the command. Unlike handler(), a foreign request without
// `other` is closed here without touching the sink's counters.
TalkBackSink::RequestHandler TalkBackSink::requestHandler(std::shared_ptr<TalkBackSink> sink, RequestHandler other)
{
    return [sink, other](Connection &conn, const Bytes &head) {
        if (isTalkLogin(head))
            sink->serve(conn, head);
        else if (other)
            other(conn, head);
        else
            conn.close();
    };
}

void TalkBackSink::serve(Connection &conn, const Bytes &head)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
    }
    if (!isTalkLogin(head)) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errors_;
        conn.close();
        return;
    }
    const bool relay = wire::getLE32s(head, 0) == kRelayLogin;
    serveTalk(conn, relay);
}

// Runs a whole session on the connection's thread and returns when it is over. The mutex is taken
// just for short updates and not across reads, so a waiting connection doesn't block the
// accessors.
void TalkBackSink::serveTalk(Connection &conn, bool relay)
{
    const size_t loginSize = relay ? kRelayLoginSize : kDirectLoginSize;
    // The command was consumed to choose the protocol. It is put back in front so that the field
    // offsets below count from the start of the request.
    Bytes request(4, 0);
    wire::putLE32(request, 0, uint32_t(relay ? kRelayLogin : kDirectLogin));
    Bytes rest;
    if (conn.readExact(loginSize - 4, rest, kRequestWait) != ReadStatus::Ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errors_;
        return;
    }
    request.insert(request.end(), rest.begin(), rest.end());

    TalkLoginSeen seen;
    seen.relay = relay;
    if (relay) {
        seen.domain = wire::getText(request, 8, 50);
        seen.port = wire::getLE32s(request, 58);
        seen.user = wire::getText(request, 62, 50);
        seen.password = wire::getText(request, 112, 50);
        seen.channel = wire::getLE32s(request, 162);
        seen.deviceId = wire::getLE32s(request, 166);
    } else {
        seen.user = wire::getText(request, 4, 32);
        seen.password = wire::getText(request, 36, 32);
        seen.deviceId = wire::getLE32s(request, 68);
    }
    TalkScript script;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script = script_;
    }
    int32_t result = script.result;
    if (camera_) {
        const CameraData d = camera_->snapshot();
        // Wrong credentials override whatever result the script asks for.
        if (seen.user != d.user || seen.password != d.password)
            result = kBadPassword;
    }
    // Any scripted reply code ends the session after the reply, even one equal to the right code.
    // closeAfterLogin doesn't clear the flag, so such a login is recorded as accepted although no
    // audio follows.
    seen.accepted = result == kAccepted && !script.noReply && script.replyCode == 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the reply goes out, so a client that has its answer can already find the
        // login in logins().
        logins_.push_back(seen);
    }
    if (script.noReply) {
        conn.close();
        return;
    }
    Bytes reply(relay ? kRelayReplySize : kDirectReplySize, 0);
    wire::putLE32(reply, 0, uint32_t(script.replyCode != 0 ? script.replyCode : (relay ? kRelayReply : kDirectReply)));
    wire::putLE32(reply, 4, uint32_t(result));
    if (!conn.write(reply) || !seen.accepted || script.closeAfterLogin) {
        conn.close();
        return;
    }

    // From here on the camera only listens.
    const int32_t audioCommand = relay ? kRelayAudio : kDirectAudio;
    Bytes block;
    uint8_t blockCount = 0, nextIndex = 0, blockCounter = 0, blockType = 0;
    auto error = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errors_;
    };
    for (;;) {
        Bytes h;
        // Silence or a closed peer is a normal end here and does not count as an error.
        if (conn.readExact(kHeaderSize, h, kIdleLimit) != ReadStatus::Ok)
            break;
        const int32_t command = wire::getLE32s(h, 0);
        // Keep-alives belong to the direct protocol; on a relay connection the same command falls
        // through to the error below. One arriving between two packets leaves the block under
        // construction alone.
        if (command == kKeepAlive && !relay) {
            std::lock_guard<std::mutex> lock(mutex_);
            keepAlives_.push_back(now());
            continue;
        }
        if (command != audioCommand) {
            error();
            break;
        }
        TalkPacketSeen p;
        p.command = command;
        p.count = h[4];
        p.index = h[5];
        p.type = h[6];
        p.length = wire::getLE16(h, 13);
        p.counter = h[15];
        p.zeroPadding = std::all_of(h.begin() + 7, h.begin() + 13, [](uint8_t b) { return b == 0; });
        // After a bad header the start of the next one can't be relied on, so the connection ends
        // instead of trying to resynchronise.
        if (p.length > kPayloadMax || p.count == 0 || p.index >= p.count) {
            error();
            break;
        }
        Bytes payload;
        if (p.length > 0 && conn.readExact(p.length, payload, kRequestWait) != ReadStatus::Ok)
            break;
        p.wireBytes = kHeaderSize + payload.size();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Both lists grow under one lock, so entry n of one belongs to entry n of the other.
            // Packets are recorded before the block checks, so those of broken blocks appear too.
            packets_.push_back(p);
            packetTimes_.push_back(now());
        }
        // Index 0 begins a new block whatever came before; its count, counter and type then stand
        // for the whole block.
        if (p.index == 0) {
            if (!block.empty())
                error(); // the block before never finished
            block.clear();
            blockCount = p.count;
            blockCounter = p.counter;
            blockType = p.type;
            nextIndex = 0;
        }
        // A gap discards the block but keeps the connection, as packet boundaries are still known.
        // Of a block of four arriving as 0, 2, 3, both 2 and 3 count as errors; the next index 0
        // starts afresh.
        if (p.index != nextIndex || p.count != blockCount) {
            error();
            block.clear();
            nextIndex = 0;
            continue;
        }
        block.insert(block.end(), payload.begin(), payload.end());
        ++nextIndex;
        if (nextIndex < blockCount)
            continue;
        std::vector<int16_t> pcm;
        // Blocks of other types are recorded as bytes but add nothing to the decoded PCM. A PCM
        // block's odd last byte is left out of the samples.
        if (blockType == kTypeIma)
            pcm = ima::decodeBlock(block.data(), block.size(), kBlockSamples);
        else if (blockType == kTypePcm)
            for (size_t i = 0; i + 1 < block.size(); i += 2)
                pcm.push_back(int16_t(uint16_t(block[i] | (block[i + 1] << 8))));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back(TalkBlockSeen{command, blockCounter, blockType, block});
            decoded_.insert(decoded_.end(), pcm.begin(), pcm.end());
        }
        block.clear();
        nextIndex = 0;
    }
    conn.close();
}

std::vector<TalkLoginSeen> TalkBackSink::logins() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

std::vector<TalkPacketSeen> TalkBackSink::packets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

std::vector<TalkBlockSeen> TalkBackSink::blocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

std::vector<double> TalkBackSink::keepAliveTimes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return keepAlives_;
}

std::vector<double> TalkBackSink::packetTimes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packetTimes_;
}

std::vector<int16_t> TalkBackSink::decodedPcm() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_;
}

size_t TalkBackSink::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

size_t TalkBackSink::protocolErrors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

// Start time and script stay, so times recorded later still count from the sink's creation.
// Sessions in progress carry on and record into the emptied lists.
void TalkBackSink::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    logins_.clear();
    packets_.clear();
    packetTimes_.clear();
    blocks_.clear();
    keepAlives_.clear();
    decoded_.clear();
    connections_ = 0;
    errors_ = 0;
}

// Each peer built for the role gets a sink of its own, tied to its context's camera, so logins are
// checked against that camera.
void TalkBackSink::registerRole(RoleRegistry &roles)
{
    roles.addTcp("talk-back", [](const PeerContext &ctx) -> TcpServer::Handler {
        auto sink = std::make_shared<TalkBackSink>(ctx.camera);
        TalkScript script;
        script.result = ctx.spec.options.value("result", kAccepted);
        script.closeAfterLogin = ctx.spec.options.value("closeAfterLogin", false);
        sink->setScript(script);
        return handler(sink);
    });
}

} // namespace sim
