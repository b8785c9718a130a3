// Answers of the simulated dispatch server (see DispatchServer.h).
#include "sim/DispatchServer.h"

#include <arpa/inet.h>

#include <mutex>

namespace sim {

namespace {

constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr uint16_t kRequestCommand = 100;
constexpr size_t kKeySize = 16;
// Fourteen is what the reply has room for: the addresses start at byte 8 and take 4 bytes each,
// and 8 + 14 * 4 = 64.
constexpr size_t kMaxAddresses = 14;

} // namespace

struct DispatchServer::State {
    // Not guarded by the mutex: the constructor sets the keys before a handler can exist, and
    // afterwards they are only read.
    LoginPeerKeys keys;
    mutable std::mutex mutex;
    DispatchScript script;                 // guarded by mutex
    std::vector<DispatchRequest> requests; // guarded by mutex
};

DispatchServer::DispatchServer(LoginPeerKeys keys) : state_(std::make_shared<State>())
{
    state_->keys = std::move(keys);
}

void DispatchServer::setScript(const DispatchScript &script)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script = script;
}

std::vector<DispatchRequest> DispatchServer::requests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

// Peels the request from the outside in: lengths, clear random key, then both blocks. On failure
// it returns an empty reply and leaves *decoded untouched. It does not record the request;
// handler() does that.
Bytes DispatchServer::answer(const Bytes &q, DispatchRequest *decoded) const
{
    if (q.size() < kRequestSize || wire::getLE16(q, 0) != kRequestCommand)
        return {};
    const size_t l1 = wire::getLE16(q, 2);
    const size_t at2 = 4 + l1;
    const size_t l2 = wire::getLE16(q, at2);
    const size_t atKey = at2 + 2 + l2;
    // Both blocks lie before the key, so this one check also keeps them inside the request. With
    // l1 = l2 = 48 the key starts at 102 and ends at 118, within 144.
    if (atKey + kKeySize > kRequestSize)
        return {};
    const std::string randomKey(q.begin() + long(atKey), q.begin() + long(atKey + kKeySize));
    const std::string &loginKey = state_->keys.loginKey;
    // Undoes the two layers in order, the random key outside and the login key inside. A failure
    // in either layer gives nullopt.
    auto open = [&](size_t at, size_t len) -> std::optional<Bytes> {
        const auto inner = aesEcbDecrypt(Bytes(q.begin() + long(at), q.begin() + long(at + len)), randomKey);
        return inner ? aesEcbDecrypt(*inner, loginKey) : std::nullopt;
    };
    const auto user = open(4, l1);
    const auto device = open(at2 + 2, l2);
    // The device block is 4 bytes of field and 16 of key. Its size is tested before the key is
    // compared, because the comparison starts 4 bytes in.
    if (!user || !device || device->size() != 20
        || std::string(device->begin() + 4, device->end()) != randomKey)
        return {};

    DispatchRequest r;
    r.userBlock.assign(user->begin(), user->end());
    r.deviceField = wire::getLE32(*device, 0);
    r.randomKey = randomKey;
    if (decoded)
        *decoded = r;

    DispatchScript script;
    {
        // The copy lets the reply be built without the lock; a setScript() meanwhile counts from
        // the next request on.
        std::lock_guard<std::mutex> lock(state_->mutex);
        script = state_->script;
    }
    DispatchLists lists = script.lists;
    if (const auto it = script.byField.find(r.deviceField); it != script.byField.end())
        lists = it->second;
    else if (r.deviceField == 88888888)
        lists.pano.clear();
    else if (r.deviceField == 99999999)
        lists.normal.clear();

    Bytes reply(kReplySize, 0);
    wire::putLE16(reply, 0, script.status);
    wire::putLE32(reply, 2, script.word2);
    // Normal relays take the slots first and panorama relays get what is left: lists of 10 and 6
    // go out as 10 and 4.
    size_t n = std::min(lists.normal.size(), kMaxAddresses);
    size_t p = std::min(lists.pano.size(), kMaxAddresses - n);
    reply[6] = uint8_t(n);
    reply[7] = uint8_t(p);
    size_t slot = 0;
    auto put = [&](const std::string &text) {
        in_addr a{};
        inet_pton(AF_INET, text.c_str(), &a);
        wire::putBE32(reply.data(), reply.size(), 8 + 4 * slot++, ntohl(a.s_addr));
    };
    for (size_t i = 0; i < n; ++i)
        put(lists.normal[i]);
    for (size_t i = 0; i < p; ++i)
        put(lists.pano[i]);
    return reply;
}

TcpServer::Handler DispatchServer::handler() const
{
    // The copy shares state_, so the handler may outlive this object and still sees later
    // setScript() calls.
    const DispatchServer self = *this;
    return [self](Connection &c) {
        Bytes request;
        if (c.readExact(kRequestSize, request, kRequestWait) == ReadStatus::Ok) {
            DispatchRequest decoded;
            const Bytes reply = self.answer(request, &decoded);
            if (!reply.empty()) {
                {
                    // Recorded before the reply is written, so a client that has its answer finds
                    // its request in requests(). The lock ends before the write, which may wait on
                    // a slow client.
                    std::lock_guard<std::mutex> lock(self.state_->mutex);
                    self.state_->requests.push_back(decoded);
                }
                c.write(reply);
            }
        }
        c.close();
    };
}

bool dispatchScriptFromJson(const nlohmann::json &options, DispatchScript *out, std::string *error)
{
    // Filled locally and copied to *out only at the end, so a failed parse leaves the caller's
    // script as it was. Absent keys keep their defaults, such as status 200.
    DispatchScript s;
    if (!options.is_object()) {
        *error = "dispatch options must be an object";
        return false;
    }
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string &k = it.key();
        const nlohmann::json &v = it.value();
        if ((k == "normal" || k == "pano") && v.is_array()) {
            std::vector<std::string> &list = k == "normal" ? s.lists.normal : s.lists.pano;
            for (const auto &e : v) {
                in_addr a{};
                if (!e.is_string() || inet_pton(AF_INET, e.get<std::string>().c_str(), &a) != 1) {
                    *error = "dispatch option \"" + k + "\" must list dotted IPv4 addresses";
                    return false;
                }
                list.push_back(e.get<std::string>());
            }
        } else if (k == "status" && v.is_number_integer()) {
            s.status = uint16_t(v.get<int64_t>());
        } else {
            *error = "dispatch option \"" + k + "\" is unknown or has the wrong type";
            return false;
        }
    }
    *out = s;
    return true;
}

} // namespace sim
