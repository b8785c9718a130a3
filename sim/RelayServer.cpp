// Login and online-check answers of a simulated relay (see RelayServer.h).
#include "sim/RelayServer.h"

#include "sim/LockedScript.h"

namespace sim {

namespace {

// Applies to each read by itself: the first 4 bytes of a login and the remaining 516 each get the
// full time.
constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr int32_t kLoginRequest = 1167;
constexpr int32_t kOnlineRequest = 172;
constexpr size_t kLoginSize = 520;
constexpr size_t kOnlineRequestSize = 64;
constexpr size_t kOnlineReplySize = 16;
constexpr int32_t kRefused = 2002;
constexpr size_t kCredentialsAt = 71; // user, random key and password of the login
constexpr size_t kAbilitiesAt = 98;   // channel count and what follows it in the answer

// A refusal has the same 520 bytes as an accepted answer and names the device at the same offset,
// 94. What is not set stays zero.
Bytes refusal(int32_t subCode, int32_t deviceId)
{
    Bytes r(kLoginSize, 0);
    wire::putLE32(r, 0, 1168);
    wire::putLE32(r, 4, uint32_t(kRefused));
    wire::putLE32(r, 8, uint32_t(subCode));
    wire::putLE32(r, 94, uint32_t(deviceId));
    return r;
}

} // namespace

// Shared by every copy, handlers included, so a new script also reaches handlers made before it.
// routes and keys do not change after construction.
struct RelayServer::State {
    RouteLookup routes;
    LoginPeerKeys keys;
    LockedScript<RelayScript> script;
};

RelayServer::RelayServer(RouteLookup routes, LoginPeerKeys keys) : state_(std::make_shared<State>())
{
    state_->routes = std::move(routes);
    state_->keys = std::move(keys);
}

// Takes effect with the next answer: one being built keeps the script it started with.
void RelayServer::setScript(const RelayScript &script)
{
    state_->script.set(script);
}

RelayScript RelayServer::script() const
{
    return state_->script.get();
}

// Expects the whole 520-byte request and does not check its size. The tests run in a fixed order:
// scripted refusal, domain and route, then credentials, and the first that fails decides the
// sub-code.
Bytes RelayServer::answerLogin(const Bytes &q) const
{
    const RelayScript script = state_->script.get();
    const int32_t deviceId = wire::getLE32s(q, 13);
    // Only the ID written into the answer changes. The domain check and the route lookup still use
    // the ID from the request.
    const int32_t named = script.answerDeviceId.value_or(deviceId);
    // Comes before all checks, so a scripted refusal also answers for a device that does not
    // exist.
    if (script.refuseSubCode)
        return refusal(*script.refuseSubCode, named);

    // The expected domain is built from the ID at 13 and compared as a whole, so ID 12345 is
    // accepted only with "12345." and the suffix.
    const std::string domain = std::to_string(deviceId) + "." + state_->keys.relayDomainSuffix;
    const std::optional<RelayRoute> route = state_->routes ? state_->routes(deviceId) : std::nullopt;
    if (wire::getText(q, 17, 50) != domain || !route || !route->camera || !route->camera->online())
        return refusal(kRefusedSubCode, named);

    // One snapshot serves the credential check and the answer, so a change to the camera in
    // between cannot mix two states.
    const CameraData cam = route->camera->snapshot();
    switch (checkLoginCredentials(q, kCredentialsAt, cam.user, cam.password, state_->keys.loginKey)) {
    case LoginCheck::BadUser:
        return refusal(kBadUserSubCode, named);
    case LoginCheck::BadPassword:
        return refusal(kBadPasswordSubCode, named);
    case LoginCheck::Accepted:
        break;
    }

    // The camera's own answer with its block of abilities 35 bytes further
    // on, to make room for the addresses the relay reports.
    Bytes r = acceptedLoginReply(cam, kAbilitiesAt);
    // The fields from here fill the room before the abilities exactly: the flag at 25, an address
    // at 26 to 57, the port at 58 to 61, an address at 62 to 93 and the ID at 94 to 97. The
    // abilities begin at 98.
    r[25] = script.sameLan ? 1 : 0;
    wire::putText(r, 26, 32, script.publicAddress.value_or(route->address));
    wire::putLE32(r, 58, uint32_t(script.port.value_or(route->port)));
    wire::putText(r, 62, 32, script.lanAddress.value_or(route->address));
    wire::putLE32(r, 94, uint32_t(named));
    r[148] = uint8_t(firmwareNow(cam).updateStatus);
    return r;
}

// Needs the whole 64-byte request and checks no domain or credentials. A device without a route or
// camera still gets a full reply, with its state, alarm and update bytes zero. A scripted refusal
// has no effect here.
Bytes RelayServer::answerOnline(const Bytes &q) const
{
    const RelayScript script = state_->script.get();
    const int32_t deviceId = wire::getLE32s(q, 44);
    const std::optional<RelayRoute> route = state_->routes ? state_->routes(deviceId) : std::nullopt;
    Bytes r(kOnlineReplySize, 0);
    wire::putLE32(r, 0, 272);
    wire::putLE32(r, 8, uint32_t(script.answerDeviceId.value_or(deviceId)));
    if (route && route->camera) {
        const CameraData cam = route->camera->snapshot();
        wire::putLE32(r, 4, cam.online ? 1 : 0);
        r[12] = cam.alarm ? 1 : 0;
        r[13] = firmwareNow(cam).updateAvailable ? 2 : 0;
    }
    return r;
}

// Reads only the 4-byte code first, since it decides who handles the rest.
TcpServer::Handler RelayServer::loginHandler(RequestHandler otherRequests) const
{
    const RelayServer self = *this;
    return [self, otherRequests](Connection &c) {
        Bytes head;
        if (c.readExact(4, head, kRequestWait) != ReadStatus::Ok)
            return;
        if (wire::getLE32s(head, 0) != kLoginRequest) {
            // The bytes already read go along, because the other handler cannot read them again.
            // From here on that handler is in charge of closing the connection.
            if (otherRequests)
                otherRequests(c, head);
            else
                c.close();
            return;
        }
        // Starting from head keeps the offsets in answerLogin counted from the start of the
        // request.
        Bytes request = head;
        if (c.readExact(kLoginSize - 4, request, kRequestWait) == ReadStatus::Ok)
            c.write(self.answerLogin(request));
        c.close();
    };
}

TcpServer::Handler RelayServer::onlineHandler() const
{
    const RelayServer self = *this;
    return [self](Connection &c) {
        Bytes request;
        // A short request or another code gets no reply, only the close.
        if (c.readExact(kOnlineRequestSize, request, kRequestWait) == ReadStatus::Ok
            && wire::getLE32s(request, 0) == kOnlineRequest)
            c.write(self.answerOnline(request));
        c.close();
    };
}

// Fills a local script and copies it to *out only at the end, so a failure leaves *out untouched.
// An empty object gives the default script.
bool relayScriptFromJson(const nlohmann::json &options, RelayScript *out, std::string *error)
{
    RelayScript s;
    if (!options.is_object()) {
        *error = "relay options must be an object";
        return false;
    }
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string &k = it.key();
        const nlohmann::json &v = it.value();
        // A known key with a value of the wrong type fails its branch and ends in the same error
        // as an unknown key.
        if (k == "sameLan" && v.is_boolean()) {
            s.sameLan = v.get<bool>();
        } else if ((k == "refuseSubCode" || k == "answerDeviceId" || k == "port") && v.is_number_integer()) {
            const int32_t n = int32_t(v.get<int64_t>());
            (k == "refuseSubCode" ? s.refuseSubCode : k == "answerDeviceId" ? s.answerDeviceId : s.port) = n;
        } else if ((k == "publicAddress" || k == "lanAddress") && v.is_string()) {
            (k == "publicAddress" ? s.publicAddress : s.lanAddress) = v.get<std::string>();
        } else {
            *error = "relay option \"" + k + "\" is unknown or has the wrong type";
            return false;
        }
    }
    *out = s;
    return true;
}

} // namespace sim
