// The simulated camera's LAN search answerer; see LanSearchResponder.h.
#include "sim/LanSearchResponder.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace sim {

namespace {

// An array and not a pointer, so that sizeof gives the length: 16 with the closing zero, 15
// without it.
const char kQuestion[] = "WQDEVSEARCH^100";

// Checks the range on 64 bits before narrowing to int, so a large number is refused and does not
// wrap. A number written as 1.0 is refused too, being no JSON integer. The fallback is not checked
// against the range.
int intOption(const nlohmann::json &options, const char *key, int fallback, int low, int high)
{
    if (!options.contains(key))
        return fallback;
    const auto &v = options.at(key);
    if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > high)
        throw std::invalid_argument(std::string("lan-search option \"") + key + "\" must be an integer from "
                                    + std::to_string(low) + " to " + std::to_string(high));
    return int(v.get<int64_t>());
}

// Spreads the ID over the last four bytes, highest first, so different IDs get different
// addresses: 1000 is 0x3E8 and gives 00:5A:00:00:03:E8.
std::string defaultMac(int32_t deviceId)
{
    char text[32];
    const auto id = uint32_t(deviceId);
    std::snprintf(text, sizeof text, "00:5A:%02X:%02X:%02X:%02X", (id >> 24) & 0xFF, (id >> 16) & 0xFF,
                  (id >> 8) & 0xFF, id & 0xFF);
    return text;
}

} // namespace

LanSearchAnswerSpec LanSearchAnswerSpec::fromOptions(const nlohmann::json &options)
{
    if (!options.is_object())
        throw std::invalid_argument("lan-search options must be an object");
    // Must name every option read below. One that is read there but missing here would be refused
    // as unknown; the check is there so that a misspelt option fails instead of being ignored.
    static const char *const known[] = {"mac", "configId", "answerCode", "reply", "answerPort", "repeat",
                                        "delayMs", "leadingCrLf", "form", "deviceId", "port"};
    for (auto it = options.begin(); it != options.end(); ++it) {
        bool found = false;
        for (const char *k : known)
            found = found || it.key() == k;
        if (!found)
            throw std::invalid_argument("unknown lan-search option \"" + it.key() + "\"");
    }
    LanSearchAnswerSpec s;
    s.mac = textOption(options, "mac", "");
    s.configId = intOption(options, "configId", 0, -1000, 1000);
    s.answerCode = intOption(options, "answerCode", 100, 0, 1000);
    const std::string reply = textOption(options, "reply", "answer-port");
    if (reply != "answer-port" && reply != "source")
        throw std::invalid_argument("lan-search option \"reply\" must be \"answer-port\" or \"source\"");
    s.replyToSource = reply == "source";
    // The range makes the cast to 16 bits lossless; port 0 is refused here because answers are
    // sent to this port.
    s.answerPort = uint16_t(intOption(options, "answerPort", 10009, 1, 65535));
    // 0 is allowed and makes a camera that takes the question but sends no answer.
    s.repeat = intOption(options, "repeat", 1, 0, 10);
    s.delayMs = intOption(options, "delayMs", 0, 0, 60000);
    if (options.contains("leadingCrLf")) {
        if (!options.at("leadingCrLf").is_boolean())
            throw std::invalid_argument("lan-search option \"leadingCrLf\" must be true or false");
        s.leadingCrLf = options.at("leadingCrLf").get<bool>();
    }
    s.form = textOption(options, "form", "normal");
    // Checked here because lanSearchAnswer() compares against the special forms alone and would
    // build a normal answer for any other word.
    if (s.form != "normal" && s.form != "overlong" && s.form != "short" && s.form != "wrong-tag"
        && s.form != "no-device-id")
        throw std::invalid_argument("unknown lan-search form \"" + s.form + "\"");
    s.deviceId = intOption(options, "deviceId", 0, 0, 2147483647);
    // 0 stands for "not given": makeLanSearchResponder() then puts the device's own port in its
    // place.
    s.port = uint16_t(intOption(options, "port", 0, 0, 65535));
    return s;
}

// Builds the text of one answer, fields joined by "^". Without a camera, the spec and fixed values
// fill the fields, so an answer can be made for a device that the fleet does not run.
std::string lanSearchAnswer(const LanSearchAnswerSpec &spec, const CameraData *camera, const std::string &address,
                            uint16_t port)
{
    // The camera's ID wins over the spec's, while for the MAC the spec wins and the ID is the
    // fallback.
    const int32_t deviceId = camera ? camera->deviceId : spec.deviceId;
    const std::string mac = spec.mac.empty() ? defaultMac(deviceId) : spec.mac;
    const std::string name = camera ? camera->name : std::string("camera");
    // The position is the meaning, so the order must not change: tag, answer code, MAC, address
    // and so on, with port, channels and device type at 9 to 11 and device ID, config ID and alarm
    // flag at 12 to 14.
    std::string fields[15] = {
        spec.form == "wrong-tag" ? "WQDEVRESULTS" : "WQDEVRESULT",
        std::to_string(spec.answerCode),
        mac,
        address,
        "255.0.0.0",
        spec.form == "overlong" ? std::string(200, 'x') : std::string("127.0.0.254"),
        "127.0.0.253",
        "127.0.0.252",
        name,
        std::to_string(port),
        std::to_string(camera ? camera->channels : 1),
        std::to_string(camera ? camera->deviceType : 0),
        spec.form == "no-device-id" ? "0" : std::to_string(deviceId),
        std::to_string(camera && camera->settings.contains("smartLinkConfigId")
                           ? camera->settings.value("smartLinkConfigId", 0)
                           : spec.configId),
        (camera && camera->alarm) ? "1" : "0",
    };
    // The short form ends after the device type, so the device ID, the config ID and the alarm
    // flag are missing.
    const size_t count = spec.form == "short" ? 12 : 15;
    std::string text = spec.leadingCrLf ? "\r\n" : "";
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '^';
        text += fields[i];
    }
    return text;
}

UdpServer::Handler makeLanSearchResponder(LanSearchAnswerSpec spec, std::shared_ptr<CameraModel> camera,
                                          std::string ownAddress, uint16_t devicePort)
{
    // Settled once here, so the handler needs the spec alone and devicePort is not captured.
    if (spec.port == 0)
        spec.port = devicePort;
    // The handler owns its copies and shares the camera, so it does not depend on the caller's
    // variables once this returns.
    return [spec = std::move(spec), camera = std::move(camera), ownAddress = std::move(ownAddress)](
               const Datagram &d, UdpReply &reply) {
        // The question must match byte for byte; a datagram with a trailing line break or anything
        // else gets no answer. Comparing the length first spares building a string from other
        // traffic.
        if (d.bytes.size() != sizeof kQuestion - 1
            || std::string(d.bytes.begin(), d.bytes.end()) != kQuestion)
            return;
        // The snapshot is taken anew for each question, so a name or setting changed since the
        // last one shows in the answer. data must outlive the call below, which gets a pointer
        // into it.
        std::optional<CameraData> data;
        if (camera)
            data = camera->snapshot();
        const std::string text = lanSearchAnswer(spec, data ? &*data : nullptr, ownAddress, spec.port);
        const Bytes answer(text.begin(), text.end());
        // When pause() returns false, the question is left unanswered.
        if (spec.delayMs > 0 && !reply.pause(std::chrono::milliseconds(spec.delayMs)))
            return;
        for (int i = 0; i < spec.repeat; ++i) {
            if (spec.replyToSource)
                reply.send(answer);
            else
                reply.sendTo(d.fromAddress, spec.answerPort, answer);
        }
    };
}

void registerLanSearchResponder(RoleRegistry &roles)
{
    roles.addUdp("lan-search", [](const PeerContext &ctx) -> UdpServer::Handler {
        // Without a camera, or when the fleet finds no "camera" peer for it, the answer names this
        // responder's own address and port 0, unless the options give a port.
        uint16_t devicePort = 0;
        std::string deviceAddress = ctx.spec.address;
        if (ctx.camera) {
            // The answer has to lead the client to the camera's own listener, which has another
            // port and perhaps another address than this search peer.
            if (const PeerInfo *own = ctx.fleet.find("camera", ctx.camera->deviceId())) {
                devicePort = own->port;
                deviceAddress = own->address;
            }
        }
        // The options are read while the handler is being made, so a bad one throws here and not
        // when the first question arrives.
        return makeLanSearchResponder(LanSearchAnswerSpec::fromOptions(ctx.spec.options), ctx.camera,
                                      deviceAddress, devicePort);
    });
}

} // namespace sim
