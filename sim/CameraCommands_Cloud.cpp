// The cloud commands of a simulated camera (see CameraCloudCommands.h).
#include "sim/CameraCloudCommands.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace sim {

namespace {

constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr size_t kSeenKept = 1000;
constexpr int32_t kDone = 1001;
constexpr int32_t kRefused = 2002;
constexpr int32_t kBadUser = 1011;
constexpr int32_t kBadPassword = 1012;
constexpr int32_t kDeviceError = 1018;
constexpr int32_t kUnknown = -100;
constexpr size_t kTokenSlot = 64;

} // namespace

// Copies of a CameraCloudCommands share this state. The camera pointer is set once in the
// constructor and needs no lock here; the script and the seen list change while connections run.
struct CameraCloudCommands::State {
    std::shared_ptr<CameraModel> camera;
    mutable std::mutex mutex;
    CloudCommandScript script; // guarded by mutex
    std::vector<CloudCommandSeen> seen; // guarded by mutex

    void record(const CloudCommandSeen &s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (seen.size() >= kSeenKept)
            seen.erase(seen.begin());
        seen.push_back(s);
    }
};

CameraCloudCommands::CameraCloudCommands(std::shared_ptr<CameraModel> camera)
    : state_(std::make_shared<State>())
{
    state_->camera = std::move(camera);
}

void CameraCloudCommands::setScript(const CloudCommandScript &script)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script = script;
}

CloudCommandScript CameraCloudCommands::script() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->script;
}

std::vector<CloudCommandSeen> CameraCloudCommands::seen() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
}

const std::vector<int32_t> &CameraCloudCommands::codes()
{
    static const std::vector<int32_t> c { kDeviceToken, kActivateService };
    return c;
}

// Any code other than 145 gets 520, not just 146.
size_t CameraCloudCommands::requestSize(int32_t code)
{
    return code == kDeviceToken ? 256 : 520;
}

// The products are unsigned because they may wrap, which would be undefined for signed numbers.
// The mask clears the top bit, so the token is never negative: device 1 and user 1 give 0x9E3779B1
// ^ 0x9E37 = 0x9E37E786, masked to 0x1E37E786 = 506980230.
int32_t CameraCloudCommands::deviceToken(int32_t deviceId, int32_t userId)
{
    return int32_t((uint32_t(deviceId) * 2654435761u ^ uint32_t(userId) * 40503u) & 0x7fffffffu);
}

Bytes CameraCloudCommands::answer(const Bytes &request) const
{
    const CloudCommandScript script = this->script();
    CloudCommandSeen seen;
    seen.at = std::chrono::steady_clock::now();
    seen.code = wire::getLE32s(request, 0);
    seen.size = request.size();
    seen.deviceId = wire::getLE32s(request, 4);
    seen.userId = wire::getLE32s(request, 136);
    seen.serviceId = wire::getLE32s(request, 140);

    Bytes reply(kReplySize, 0);
    int32_t status = kDone;
    // Holds the reason, the device token or the timestamp; only the last needs 64 bits, and the
    // width written is chosen at the end.
    int64_t value = 0;
    // The camera is not consulted here, so nothing is checked or stored and the problem stays
    // empty.
    if (script.unknown) {
        wire::putLE32(reply, 0, uint32_t(kUnknown));
        status = 0;
    } else {
        wire::putLE32(reply, 0, uint32_t(seen.code + 100));
        state_->camera->update([&](CameraData &cam) {
            // Only notes the outcome in the outer variables. The else-if chain below stops at the
            // first failure, so its order decides which reason is sent.
            const auto refuse = [&](const std::string &problem, int32_t reason) {
                seen.problem = problem;
                status = kRefused;
                value = reason;
            };
            // The token must end inside its slot: a cut one is refused too.
            const bool tokenEnds = request.size() > 72 + kTokenSlot - 1 && request[72 + kTokenSlot - 1] == 0;
            // The slot covers bytes 72 to 135 and byte 135 must be zero, so a token of 63
            // characters passes and one of 64 is refused.
            const std::string token = wire::getText(request, 72, kTokenSlot);
            if (seen.deviceId != cam.deviceId)
                refuse("device ID", kDeviceError);
            else if (wire::getText(request, 8, 32) != cam.user)
                refuse("user name", kBadUser);
            else if (wire::getText(request, 40, 32) != cam.password)
                refuse("password", kBadPassword);
            else if (!tokenEnds || token.empty() || (script.token && token != *script.token))
                refuse("access token", kDeviceError);
            else if (seen.userId <= 0)
                refuse("user ID", kDeviceError);
            else if (seen.code == kActivateService && seen.serviceId == 0)
                refuse("service ID", kDeviceError);
            else if (seen.code == kDeviceToken) {
                value = deviceToken(cam.deviceId, seen.userId);
            } else {
                // Settings that are an array or a plain value would make the keyed access below
                // throw, so they are replaced by an empty object.
                if (!cam.settings.is_object())
                    cam.settings = nlohmann::json::object();
                // The whole "cloud" entry is replaced, so only the service started last is kept.
                cam.settings["cloud"] = { { "userId", seen.userId }, { "serviceId", seen.serviceId } };
                value = script.listTimestamp ? script.listTimestamp : int64_t(std::time(nullptr));
            }
            return 0;
        });
    }
    // The scripted result is applied after the checks: the problem still tells what the camera
    // found, and a service that passed is stored even when the reply reports failure. A general
    // result wins over activationResult.
    if (script.result) {
        status = *script.result;
        value = script.reason;
    } else if (script.activationResult && seen.code == kActivateService) {
        status = *script.activationResult;
        value = script.reason;
    }
    wire::putLE32(reply, 4, uint32_t(status));
    // The 64-bit form is used only for a 146 that ends with 1001, scripted or not; a refused 146
    // carries its reason as a 32-bit word.
    if (seen.code == kActivateService && status == kDone)
        wire::putLE64(reply.data(), reply.size(), 8, uint64_t(value));
    else
        wire::putLE32(reply, 8, uint32_t(int32_t(value)));
    // Resizing comes after all the fields are written: 411 drops the last byte, 413 adds a zero.
    reply.resize(script.replySize, 0);
    // A silent request is recorded too, so a test can see that it arrived.
    state_->record(seen);
    return script.silent ? Bytes {} : reply;
}

void CameraCloudCommands::serve(Connection &c, const Bytes &head) const
{
    Bytes request = head;
    // The head must hold the 4 code bytes, since the code decides how much to read: after a head
    // of 4, another 252 bytes for 145 or 516 for 146.
    const size_t size = requestSize(wire::getLE32s(request, 0));
    if (request.size() < size && c.readExact(size - request.size(), request, kRequestWait) != ReadStatus::Ok) {
        // The device, user and service IDs stay 0 in this record, as the request never got as far
        // as answer().
        CloudCommandSeen seen;
        seen.at = std::chrono::steady_clock::now();
        seen.code = wire::getLE32s(request, 0);
        seen.size = request.size();
        seen.problem = "short request";
        state_->record(seen);
        c.close();
        return;
    }
    const Bytes reply = answer(request);
    if (!reply.empty())
        c.write(reply);
    if (script().silent)
        c.drain();
    c.close();
}

RequestHandler CameraCloudCommands::requestHandler() const
{
    // The handler owns a copy that shares the state, so it outlives this object and follows later
    // script changes.
    const CameraCloudCommands self = *this;
    return [self](Connection &c, const Bytes &head) { self.serve(c, head); };
}

} // namespace sim
