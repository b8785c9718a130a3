// The simulated alarm-picture server (see AlarmPictureServer.h).
#include "sim/AlarmPictureServer.h"

#include "platform/ByteOrder.h"
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"
#include "sim/CameraStream.h"
#include "sim/MemoryCard.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

using namespace std::chrono_literals;

namespace {

constexpr uint16_t kRequestCode = 8004;
constexpr uint16_t kReplyCode = 8005;
constexpr uint16_t kWrongCode = 8009;
constexpr uint16_t kStartCode = 8006;
constexpr size_t kRequestSize = 128;
constexpr size_t kStartSize = 16;
// Applies twice in serve(): to the 8004 and again to the 8006. When the wait runs out the
// connection ends, without a reply in the first case and without the picture in the second.
constexpr auto kRequestWait = 5s;

// The range is half-open, so 83 to kRequestSize looks at bytes 83 to 127. The buffer must reach as
// far as the upper bound, which serve() ensures by returning early unless all 128 bytes came.
bool allZero(const Bytes &b, size_t from, size_t to)
{
    return std::all_of(b.begin() + long(from), b.begin() + long(to), [](uint8_t v) { return v == 0; });
}

// A slot's text up to its first NUL (a full slot has none).
std::string slotText(const Bytes &b, size_t off, size_t slot)
{
    // The length is given explicitly because a name of exactly 32 bytes has no NUL; read as a C
    // string it would run on into the next field.
    std::string text(reinterpret_cast<const char *>(b.data() + off), slot);
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

} // namespace

void AlarmPictureServer::addAccount(int32_t deviceId, const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_.push_back({deviceId, user, password, nullptr});
}

void AlarmPictureServer::addCamera(std::shared_ptr<const CameraModel> camera)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Braced initialisers are evaluated from left to right, so the device ID is read before the
    // pointer is moved away. The empty user and password are placeholders that knows() ignores
    // once a camera is set.
    accounts_.push_back({camera->deviceId(), {}, {}, std::move(camera)});
}

void AlarmPictureServer::setScript(PictureScript script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
}

std::vector<PictureRequestSeen> AlarmPictureServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The caller holds mutex_, since this walks accounts_ without locking. A camera's account is read
// through a new snapshot at each call, so a changed password counts from the next request on.
bool AlarmPictureServer::knows(int32_t deviceId, const std::string &user, const std::string &password) const
{
    for (const Account &a : accounts_) {
        const CameraData now = a.camera ? a.camera->snapshot() : CameraData{};
        if (a.deviceId == deviceId && (a.camera ? now.user : a.user) == user
            && (a.camera ? now.password : a.password) == password)
            return true;
    }
    return false;
}

Bytes AlarmPictureServer::packet(uint8_t flag, int16_t count, int16_t index, int16_t length, const Bytes &payload)
{
    // The packet starts as 512 zero bytes, so a short payload is followed by zeros. A payload
    // beyond 504 bytes is cut, while the length field is written exactly as given; this lets a
    // script send a false length.
    Bytes p(kPacket, 0);
    p[0] = flag;
    wire::putLE16(p.data(), p.size(), 2, uint16_t(count));
    wire::putLE16(p.data(), p.size(), 4, uint16_t(index));
    wire::putLE16(p.data(), p.size(), 6, uint16_t(length));
    std::copy_n(payload.begin(), std::min(payload.size(), kPayload), p.begin() + 8);
    return p;
}

std::vector<Bytes> AlarmPictureServer::chunks(const Bytes &picture)
{
    // Rounds up, so a part chunk at the end counts as one. A picture of 1000 bytes gives (1000 +
    // 503) / 504 = 2 chunks, of 504 and 496 bytes; an empty picture gives none.
    const size_t count = (picture.size() + kPayload - 1) / kPayload;
    std::vector<Bytes> out;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kPayload;
        const size_t n = std::min(kPayload, picture.size() - at);
        const Bytes payload(picture.begin() + long(at), picture.begin() + long(at + n));
        out.push_back(packet(kChunk, int16_t(count), int16_t(i), int16_t(n), payload));
    }
    return out;
}

Bytes AlarmPictureServer::rects(const std::vector<PictureRect> &list)
{
    // A rectangle takes 8 bytes, so two make a payload of 16 and 63 fill the 504 of a packet
    // exactly. The list has to fit in that one packet.
    Bytes payload(list.size() * 8, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        wire::putLE16(payload.data(), payload.size(), i * 8, uint16_t(list[i].x1));
        wire::putLE16(payload.data(), payload.size(), i * 8 + 2, uint16_t(list[i].y1));
        wire::putLE16(payload.data(), payload.size(), i * 8 + 4, uint16_t(list[i].x2));
        wire::putLE16(payload.data(), payload.size(), i * 8 + 6, uint16_t(list[i].y2));
    }
    return packet(kRects, int16_t(list.size()), 0, int16_t(payload.size()), payload);
}

std::vector<PictureStep> AlarmPictureServer::send(const std::vector<Bytes> &packets)
{
    std::vector<PictureStep> steps;
    for (const Bytes &p : packets)
        steps.push_back({PictureStep::Kind::Packet, p, 0ms});
    return steps;
}

TcpServer::Handler AlarmPictureServer::handler(std::shared_ptr<AlarmPictureServer> server)
{
    return [server](Connection &conn) { server->serve(conn); };
}

void AlarmPictureServer::serve(Connection &conn)
{
    Bytes request;
    const ReadStatus status = conn.readExact(kRequestSize, request, kRequestWait);
    PictureRequestSeen seen;
    seen.bytes = request.size();
    // A request cut short is still recorded, with the number of bytes that came, and its fields
    // keep their defaults because the offsets below need the whole 128 bytes.
    if (status != ReadStatus::Ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(seen);
        return;
    }
    seen.code = wire::getLE16(request, 0);
    seen.deviceId = wire::getLE32s(request, 2);
    seen.user = slotText(request, 6, 32);
    seen.password = slotText(request, 38, 32);
    // The fields are packed without alignment: the time takes bytes 71 to 78 and the alarm id 79
    // to 82, right before the zero tail.
    seen.alarmTime = int64_t(wire::getLE64(request.data(), request.size(), 71));
    seen.alarmId = wire::getLE32s(request, 79);
    seen.zeroFields = request[70] == 0 && allZero(request, 83, kRequestSize);

    PictureScript script;
    size_t at = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Evaluated under the lock because knows() reads accounts_. An alarm id of 0 or below is
        // refused too.
        seen.accepted = seen.code == kRequestCode && seen.zeroFields && seen.alarmId > 0
                        && knows(seen.deviceId, seen.user, seen.password);
        // The script is copied so that the writes and pauses below run without the lock, and a
        // later setScript() does not change an exchange under way. The request is remembered by
        // its index, which stays valid while other connections append to the vector; a reference
        // might not.
        script = script_;
        at = requests_.size();
        requests_.push_back(seen);
    }

    Bytes reply(8, 0);
    // A script set to WrongCode refuses even a good request, whose record still says accepted.
    const bool right = seen.accepted && script.reply != PictureScript::Reply::WrongCode;
    wire::putLE16(reply.data(), reply.size(), 0, right ? kReplyCode : kWrongCode);
    if (right && script.reply == PictureScript::Reply::Short) {
        conn.write(reply.data(), 4);
        return;
    }
    if (right && script.reply == PictureScript::Reply::Split) {
        // The first 3 bytes hold the whole code and one zero, the other 5 are zeros. A phone has
        // to go on reading until it has 8 bytes instead of taking one read for the reply.
        if (!conn.write(reply.data(), 3) || !conn.pause(script.splitPause) || !conn.write(reply.data() + 3, 5))
            return;
    } else if (!conn.write(reply)) {
        return;
    }
    if (!right) {
        conn.drain(2s);
        return;
    }

    Bytes start;
    // The code is looked at only once all 16 bytes are there; the 14 after it are not checked.
    if (conn.readExact(kStartSize, start, kRequestWait) != ReadStatus::Ok || wire::getLE16(start, 0) != kStartCode)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_[at].startSeen = true;
    }
    for (const PictureStep &step : script.steps) {
        switch (step.kind) {
        case PictureStep::Kind::Packet:
            if (!conn.write(step.packet))
                return;
            break;
        case PictureStep::Kind::Pause:
            if (!conn.pause(step.pause))
                return;
            break;
        // Silence and Close both end the exchange, so steps after them in the script are not run.
        case PictureStep::Kind::Silence:
            conn.drain();
            return;
        case PictureStep::Kind::Close:
            conn.close();
            return;
        }
    }
    // The phone closes once it has the picture.
    conn.drain(5s);
}

std::vector<PictureRect> AlarmPictureServer::demoRects()
{
    return {{40, 30, 140, 130}, {260, 200, 180, 90}};
}

Bytes AlarmPictureServer::demoPicture()
{
    Bytes picture;
    if (readClip(MemoryCards::defaultMediaDir() + "/sample-mjpeg-420.jpg", &picture) && !picture.empty())
        return picture;
    const std::string png = fromBase64(AlarmServer::kSamplePictureBase64).value_or(std::string());
    return Bytes(png.begin(), png.end());
}

void AlarmPictureServer::registerRole(RoleRegistry &roles)
{
    roles.addTcp("alarm-picture", [](const PeerContext &ctx) -> TcpServer::Handler {
        const std::string order = ctx.spec.options.value("order", std::string("forward"));
        if (order != "forward" && order != "backward")
            throw std::invalid_argument("\"order\" must be \"forward\" or \"backward\"");
        const Bytes picture = demoPicture();
        auto server = std::make_shared<AlarmPictureServer>();
        for (const auto &camera : ctx.fleet.cameras())
            server->addCamera(camera);
        std::vector<Bytes> packets = chunks(picture);
        if (order == "backward")
            std::reverse(packets.begin(), packets.end());
        // The rectangles go in after the reversal and so come first in both orders. The chunks
        // keep the index they were cut with: three sent backward arrive as 2, 1, 0.
        packets.insert(packets.begin(), rects(demoRects()));
        PictureScript script;
        script.steps = send(packets);
        server->setScript(script);
        return handler(server);
    });
}

} // namespace sim
