// Simulated recording playback peer (see the header).
#include "sim/FilePlayback.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace sim {

namespace {

// The camera's time of a file's first second, which stamped video carries.
uint32_t firstSecondOf(const FilePlaybackScript &script, const PlaybackFile &file)
{
    // The optional itself is tested, not its value, so a recordingStart of 0 still overrides the
    // file's own time.
    if (script.recordingStart)
        return *script.recordingStart;
    return file.startTime ? file.startTime : 1700000000;
}

constexpr size_t kPayloadMax = 504;
constexpr int32_t kReplyCode = 252;
constexpr int32_t kWaitCode = 2000;
constexpr uint8_t kData = 31;
constexpr uint8_t kKeepAlive = 111;

// Packets of one frame: 12-byte frame header then payload (types 50 and 51
// behind their time when stamped), cut in 504-byte pieces.
Bytes packetsOf(int32_t index, const PlaybackFrame &f, uint16_t version, uint16_t seekId, uint8_t marker,
                bool stamp, int16_t frameRate, uint32_t recordingStart)
{
    const bool stamped = stamp && (f.type == 50 || f.type == 51);
    // The time sits between the 12-byte header and the payload, so a stamped payload begins at 16.
    const size_t at = stamped ? 16 : 12;
    Bytes frame(at + f.payload.size());
    wire::putLE32(frame, 0, uint32_t(index));
    wire::putLE32(frame, 4, uint32_t(f.type));
    wire::putLE16(frame, 8, version);
    wire::putLE16(frame, 10, seekId);
    // Whole seconds by integer division: at 25 frames a second, frames 1 to 24 carry the first
    // second and frame 25 the next. The lower bound of 1 avoids dividing by a zero rate.
    if (stamped)
        wire::putLE32(frame, 12, recordingStart + uint32_t(index / std::max<int16_t>(frameRate, 1)));
    std::copy(f.payload.begin(), f.payload.end(), frame.begin() + long(at));
    // Rounds up. A 1000-byte unstamped payload makes a 1012-byte frame and three packets of 504,
    // 504 and 4 bytes. The frame header means even an empty payload gives one packet.
    const size_t count = (frame.size() + kPayloadMax - 1) / kPayloadMax;
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        const size_t off = i * kPayloadMax;
        const size_t len = std::min(kPayloadMax, frame.size() - off);
        // Each packet repeats the frame's packet count and carries its own number from 0 and its
        // length. stream() reads the length back at offset 6 when it trickles a frame.
        Bytes h(8, 0);
        h[0] = marker;
        wire::putLE16(h, 2, uint16_t(count));
        wire::putLE16(h, 4, uint16_t(i));
        wire::putLE16(h, 6, uint16_t(len));
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), frame.begin() + long(off), frame.begin() + long(off + len));
    }
    return out;
}

} // namespace

FilePlaybackPeer::FilePlaybackPeer(std::vector<PlaybackFile> files)
{
    // The pointers handed out share ownership of the whole list, so a file being played stays
    // valid even if this source is gone.
    auto all = std::make_shared<const std::vector<PlaybackFile>>(std::move(files));
    source_ = [all](int32_t fileId, const std::string &name) -> std::shared_ptr<const PlaybackFile> {
        // The first match wins. The requested name only has to be a prefix, since a request may
        // carry it cut: the relay form has 32 bytes for it. An empty name matches by file id
        // alone.
        for (const PlaybackFile &f : *all)
            if (f.fileId == fileId && (name.empty() || f.name.compare(0, name.size(), name) == 0))
                return std::shared_ptr<const PlaybackFile>(all, &f);
        return nullptr;
    };
}

FilePlaybackPeer::FilePlaybackPeer(PlaybackFileSource source) : source_(std::move(source)) {}

// Takes effect for connections opened afterwards; serve() gives each connection its own copy of
// the script.
void FilePlaybackPeer::setScript(const FilePlaybackScript &script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

void FilePlaybackPeer::setHandleCheck(std::function<bool(int32_t)> check)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handleCheck_ = std::move(check);
}

void FilePlaybackPeer::setCloudAccount(int32_t accountId, std::string serverToken)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cloudAccount_ = accountId;
    cloudToken_ = std::move(serverToken);
}

void FilePlaybackPeer::setCloudTokenCheck(std::function<bool(int32_t, const std::string &)> check)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cloudTokenCheck_ = std::move(check);
}

void FilePlaybackPeer::setStampedCloudDevices(std::set<int32_t> deviceIds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stampedCloudDevices_ = std::move(deviceIds);
}

std::vector<ControlSeen> FilePlaybackPeer::controls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

std::vector<OpenSeen> FilePlaybackPeer::opens() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

std::vector<int32_t> FilePlaybackPeer::sentIndices() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

PlaybackFile FilePlaybackPeer::fileOf(int32_t fileId, std::string name, const std::vector<PlaybackFrame> &clip,
                                      size_t count)
{
    PlaybackFile f;
    f.fileId = fileId;
    f.name = std::move(name);
    // Wraps around the clip: 3 clip frames and a count of 7 give 0, 1, 2, 0, 1, 2, 0. An empty
    // clip gives a file without frames instead of a division by zero.
    for (size_t i = 0; i < count && !clip.empty(); ++i)
        f.frames.push_back(clip[i % clip.size()]);
    return f;
}

void FilePlaybackPeer::serveDevice(Connection &c, const Bytes &head) { serve(c, Form::Device, head); }
void FilePlaybackPeer::serveRelay(Connection &c, const Bytes &head) { serve(c, Form::Relay, head); }
void FilePlaybackPeer::serveCloud(Connection &c, const Bytes &head) { serve(c, Form::Cloud, head); }

RequestHandler FilePlaybackPeer::deviceRequests(std::shared_ptr<FilePlaybackPeer> peer)
{
    // The captured pointer keeps the peer alive as long as the router holds the handler.
    return [peer](Connection &c, const Bytes &head) { peer->serveDevice(c, head); };
}

// Completes and decodes the open request, decides under the lock whether to accept it, then
// answers and hands the connection to stream(). The three forms differ in their offsets and checks
// and share the answer.
void FilePlaybackPeer::serve(Connection &c, Form form, const Bytes &head)
{
    const size_t size = form == Form::Device ? 64 : 256;
    // readExact() appends, so whatever the router had already read stays in front and only the
    // missing bytes are awaited.
    Bytes req(head.begin(), head.begin() + long(std::min(head.size(), size)));
    if (req.size() < size && c.readExact(size - req.size(), req, std::chrono::seconds(5)) != ReadStatus::Ok)
        return;
    OpenSeen seen;
    seen.raw = req;
    seen.code = wire::getLE32s(req, 0);
    bool ok = false;
    FilePlaybackScript script;
    PlaybackFileSource source;
    {
        // The handle and token checks run while this lock is held, so they must not call back into
        // this peer: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        script = script_;
        if (form == Form::Device) {
            seen.handle = wire::getLE32s(req, 4);
            seen.fileId = wire::getLE32s(req, 8);
            seen.fileName = wire::getText(req, 12, 50);
            ok = seen.code == 152 && (!handleCheck_ || handleCheck_(seen.handle));
        } else if (form == Form::Relay) {
            seen.handle = wire::getLE32s(req, 62);
            seen.fileId = wire::getLE32s(req, 66);
            seen.fileName = wire::getText(req, 70, 32);
            ok = seen.code == 1016 && wire::getLE32s(req, 4) == 1002 && (!handleCheck_ || handleCheck_(seen.handle));
        } else {
            seen.accountId = wire::getLE32s(req, 4);
            seen.token.assign(reinterpret_cast<const char *>(req.data()) + 8, 64);
            // The token ends at its first zero byte, or fills all 64 bytes when there is none.
            seen.token.resize(seen.token.find('\0') == std::string::npos ? 64 : seen.token.find('\0'));
            seen.deviceId = wire::getLE32s(req, 72);
            seen.fileId = wire::getLE32s(req, 76);
            seen.fileName = wire::getText(req, 80, 176);
            // The request has room for 64 bytes of token, so a longer configured one is compared
            // by its first 64. An empty configured token matches nothing.
            const bool serverToken = !cloudToken_.empty() && seen.token == cloudToken_.substr(0, 64);
            const bool accountToken = cloudTokenCheck_ && cloudTokenCheck_(seen.accountId, seen.token);
            ok = seen.code == 152 && seen.accountId == cloudAccount_ && (serverToken || accountToken);
            // Changes only this connection's copy of the script, so other devices' recordings stay
            // unstamped.
            if (stampedCloudDevices_.count(seen.deviceId))
                script.stampRecordedVideo = true;
        }
        // Refused requests are recorded too, so opens() shows what a client asked even when it got
        // no file.
        opens_.push_back(seen);
        source = source_;
    }
    // Outside the lock: a source may make the file's frames now.
    const std::shared_ptr<const PlaybackFile> file = source ? source(seen.fileId, seen.fileName) : nullptr;
    // The waits go out before the verdict, so a refused relay request gets them as well.
    if (form == Form::Relay) {
        for (int i = 0; i < script.relayWaits; ++i) {
            if (script.relayWaitGap.count() > 0 && !c.pause(script.relayWaitGap))
                return;
            Bytes wait(16, 0);
            wire::putLE32(wait, 0, uint32_t(kWaitCode));
            if (!c.write(wait))
                return;
        }
    }
    Bytes reply(64, 0);
    // A failed check, an unknown file and a scripted refusal all get the same code. The drain then
    // keeps recording what the client sends until it closes or is quiet for 200 ms.
    if (!ok || file == nullptr || script.refuse) {
        wire::putLE32(reply, 0, 4100);
        c.write(reply);
        c.drain(std::chrono::milliseconds(200));
        return;
    }
    wire::putLE32(reply, 0, uint32_t(kReplyCode));
    wire::putLE32(reply, 12, uint32_t(file->frames.size())); // one position unit per frame
    wire::putLE32(reply, 16, uint32_t(file->frames.size()));
    wire::putLE16(reply, 20, uint16_t(file->frameRate));
    wire::putLE16(reply, 24, uint16_t(file->width));
    wire::putLE16(reply, 26, uint16_t(file->height));
    reply[35] = script.version;
    // Cuts the answer short but never lengthens it: 20 leaves the code, the length and the frame
    // count and drops the rate, size and version.
    reply.resize(std::min(reply.size(), script.openReplyBytes));
    if (!c.write(reply))
        return;
    // The local shared pointer keeps the file alive for the whole stream, which only holds a
    // reference.
    stream(c, *file, form, script);
}

// One thread both reads controls and sends frames, by turns. Controls are applied only inside
// poll(), so a seek takes effect between frames and never inside one.
void FilePlaybackPeer::stream(Connection &c, const PlaybackFile &file, Form form, const FilePlaybackScript &script)
{
    const int32_t count = int32_t(file.frames.size());
    const uint8_t marker = form == Form::Relay ? kData : 0;
    int32_t next = 1;         // index of the next frame to send
    uint16_t seekId = 0;
    // Version 1 counts this down as well but never tests it, so there it may go negative without
    // effect.
    int64_t credits = 0;      // frames still granted (version 2)
    Bytes pending;            // a control message still arriving
    bool started = false;
    bool sought = false;      // the client has moved the position since the start

    auto apply = [&](const Bytes &m) {
        ControlSeen s;
        s.position = wire::getLE32s(m, 0 + 4);
        s.frameIndex = wire::getLE32s(m, 8);
        s.credit = wire::getLE16(m, 12);
        s.seekId = wire::getLE16(m, 14);
        {
            // Logged before the code is tested, so controls() also lists messages that are then
            // ignored.
            std::lock_guard<std::mutex> lock(mutex_);
            controls_.push_back(s);
        }
        if (wire::getLE32s(m, 0) != 158)
            return;
        // The first message starts the stream, a later one with a position seeks, and a later one
        // with position 0 only adds credit. A start with position 0 and frame 40 begins at 40; a
        // later position 60 jumps to 60 and replaces the remaining credit.
        if (!started || s.position != 0) {
            // A fresh start resumes at the frame the client names, a seek at its position.
            const int32_t from = !started && s.position == 0 && s.frameIndex > 0 ? s.frameIndex : s.position;
            // A start with neither position nor frame begins at 1, and a position past the end
            // lands on the last frame. The inner max keeps the upper bound from falling below the
            // lower one for an empty file.
            next = std::clamp<int32_t>(from, 1, std::max(count, 1));
            // Must come before started is set: the first message then leaves this false, even if
            // it names a position, and only a later one lifts holdAfterFrames.
            sought = started;
            // Outside the relay the tag is the position's low 16 bits, so position 70000 tags its
            // frames 4464.
            seekId = form == Form::Relay ? s.seekId : uint16_t(s.position);
            credits = s.credit;
            started = true;
        } else {
            credits += s.credit;
        }
    };
    // Reads what control bytes are there (waiting up to wait); false when the link ended.
    auto poll = [&](std::chrono::milliseconds wait) {
        Bytes got;
        // Asks only for what the current message lacks, so bytes of the next one are never mixed
        // in. A part message stays in pending until a later poll, and a timeout is not an error.
        const ReadStatus st = c.readSome(16 - pending.size(), got, wait);
        if (st == ReadStatus::Closed || st == ReadStatus::Stopped)
            return false;
        pending.insert(pending.end(), got.begin(), got.end());
        if (pending.size() == 16) {
            apply(pending);
            pending.clear();
        }
        return true;
    };

    while (c.isOpen() && !c.stopping()) {
        // With a frame due, poll only picks up what has already arrived; otherwise it waits up to
        // 200 ms, which keeps an idle loop from spinning. The loop goes on after the last frame,
        // so a seek can still restart the file.
        const bool mayStream = started && next <= count && (script.version < 2 || credits > 0);
        if (!poll(mayStream ? std::chrono::milliseconds(0) : std::chrono::milliseconds(200)))
            return;
        // Tested afresh because the poll may just have started the stream, moved the position or
        // granted credit.
        if (!started || next > count || (script.version >= 2 && credits <= 0))
            continue;
        // This branch ends the pass itself, so the stall, hold, trickle, drop, keep-alive and
        // frame gap below do not apply to bursts.
        if (script.burst) {
            Bytes packets;
            std::vector<int32_t> sent;
            // In version 2, a start at frame 1 with credit 100 puts frames 1 to 100 in one write
            // and leaves next at 101.
            for (; next <= count && (script.version < 2 || credits > 0); ++next, --credits) {
                const Bytes one = packetsOf(next, file.frames[size_t(next - 1)], script.version, seekId, marker,
                                            script.stampRecordedVideo, file.frameRate, firstSecondOf(script, file));
                packets.insert(packets.end(), one.begin(), one.end());
                sent.push_back(next);
            }
            if (!c.write(packets))
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.insert(sent_.end(), sent.begin(), sent.end());
            continue;
        }
        const PlaybackFrame &f = file.frames[size_t(next - 1)];
        // Both limits compare the frame about to go: with a limit of 10, frame 10 is still sent
        // and 11 is not. A hold of 0 therefore sends nothing before the first seek.
        if ((script.stallAfterFrame > 0 && next > script.stallAfterFrame) ||
            (script.holdAfterFrames >= 0 && !sought && next > script.holdAfterFrames)) {
            poll(std::chrono::milliseconds(200)); // silent, but still reading
            continue;
        }
        const Bytes packets = packetsOf(next, f, script.version, seekId, marker, script.stampRecordedVideo,
                                        file.frameRate, firstSecondOf(script, file));
        if (next == script.trickleFrame) {
            // Walks the packets by the length in each header. A full packet goes out as 260 bytes,
            // then 252; an odd payload of 5 splits into 2 and 3.
            for (size_t off = 0; off + 8 <= packets.size();) {
                const size_t len = wire::getLE16(packets, off + 6);
                const size_t half = 8 + len / 2;
                if (!c.write(Bytes(packets.begin() + long(off), packets.begin() + long(off + half))))
                    return;
                c.pause(script.trickleGap);
                if (!c.write(Bytes(packets.begin() + long(off + half), packets.begin() + long(off + 8 + len))))
                    return;
                off += 8 + len;
            }
        } else if (!c.write(packets)) {
            return;
        }
        bool drop = false;
        {
            // dropped_ is shared by all connections, so testing and setting it under the lock lets
            // exactly one of them drop. The frame is recorded first and counts as sent.
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back(next);
            if (next == script.dropAfterFrame && !dropped_)
                drop = dropped_ = true;
        }
        if (drop) {
            c.close();
            return;
        }
        // Goes by frame index, not by frames sent: with 3, a stream that starts at frame 5 gets
        // its first keep-alive after frame 6. The message is a bare header with length 0.
        if (form == Form::Relay && script.keepAliveEvery > 0 && next % script.keepAliveEvery == 0) {
            Bytes ka(8, 0);
            ka[0] = kKeepAlive;
            wire::putLE16(ka, 2, 1);
            if (!c.write(ka))
                return;
        }
        // No poll may come between choosing the frame and this step, or a seek to 60 would go on
        // at 61.
        ++next;
        --credits;
        if (script.frameGap.count() > 0)
            c.pause(script.frameGap);
    }
}

} // namespace sim
