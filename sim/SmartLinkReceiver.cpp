// Smart-link receiver; see SmartLinkReceiver.h.
#include "sim/SmartLinkReceiver.h"

#include "sim/CameraModel.h"
#include "sim/SimText.h"

#include <arpa/inet.h>

namespace sim {

namespace {

// Rebuilds Wi-Fi settings from the last three octets of datagram addresses: the first of them
// numbers the group, the other two carry data. take() is a state machine fed one group at a time:
// a header sets the total, name pairs follow up to a zero pair, then payload pairs up to the end
// group, where the texts are converted and checked. The handler keeps one decoder across datagrams
// and stores a finished result in the camera.
constexpr int kHeaderIndex = 84;
constexpr int kHeaderMark = 85;
constexpr int kFirstIndex = 17; // the first group after the header

// Drops the 0 that pads a text of odd length.
Bytes unpadded(Bytes text)
{
    if (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

} // namespace

void SmartLinkDecoder::reset()
{
    inSequence_ = false;
    total_ = 0;
    ssidPairs_ = -1;
    lastIndex_ = 0;
    ssid_.clear();
    payload_.clear();
}

std::optional<SmartLinkResult> SmartLinkDecoder::take(const std::string &destination)
{
    in_addr a{};
    if (inet_pton(AF_INET, destination.c_str(), &a) != 1)
        return std::nullopt;
    const uint32_t v = ntohl(a.s_addr);
    const int index = int((v >> 16) & 0xFF), hi = int((v >> 8) & 0xFF), lo = int(v & 0xFF);

    if (inSequence_ && index == lastIndex_)
        return std::nullopt; // the group's repeat
    // No octet equals -1, so outside a sequence each group reaches the header check. A repeated
    // header also lands there and simply starts over.
    const int expected = inSequence_ ? lastIndex_ + 1 : -1;
    if (index != expected) {
        // Anything but the next group ends the sequence; a header starts one.
        reset();
        if (index == kHeaderIndex && hi == kHeaderMark && lo >= 3) {
            inSequence_ = true;
            total_ = lo;
            lastIndex_ = kFirstIndex - 1;
        }
        return std::nullopt;
    }
    lastIndex_ = index;
    if (ssidPairs_ < 0) {
        if (hi == 0 && lo == 0) {
            ssidPairs_ = index - kFirstIndex;
            if (ssidPairs_ > total_ - 3)
                reset();
        } else {
            ssid_.push_back(uint8_t(hi));
            ssid_.push_back(uint8_t(lo));
        }
        return std::nullopt;
    }
    // With a header total of 5 and one name pair, payloadPairs is 5 - 3 - 1 = 1 and endIndex is 17
    // + 1 + 1 + 1 = 20: group 17 is the name, 18 its end, 19 the payload.
    const int payloadPairs = total_ - 3 - ssidPairs_;
    const int endIndex = kFirstIndex + 1 + ssidPairs_ + payloadPairs;
    if (index < endIndex) {
        payload_.push_back(uint8_t(hi));
        payload_.push_back(uint8_t(lo));
        return std::nullopt;
    }
    // The end group: the sequence is whole.
    const Bytes payload = unpadded(payload_);
    const auto ssid = fromGb18030(unpadded(ssid_));
    // The first payload byte is the config digit, so the password starts after it; an empty
    // payload must not be stepped past.
    const auto password = fromGb18030(Bytes(payload.begin() + (payload.empty() ? 0 : 1), payload.end()));
    const bool good = hi == 0 && lo == 0 && !payload.empty() && payload[0] >= '0' && payload[0] <= '9' && ssid
        && password;
    std::optional<SmartLinkResult> result;
    if (good)
        result = SmartLinkResult{*ssid, *password, payload[0] - '0'};
    reset();
    return result;
}

void registerSmartLinkReceiver(RoleRegistry &roles)
{
    roles.addUdp("smart-link", [](const PeerContext &ctx) -> UdpServer::Handler {
        auto camera = ctx.camera;
        auto decoder = std::make_shared<SmartLinkDecoder>();
        return [camera, decoder](const Datagram &d, UdpReply &) {
            const auto result = decoder->take(d.toAddress);
            if (!result || !camera)
                return;
            camera->setSetting("wifiSsid", result->ssid);
            camera->setSetting("wifiPassword", result->password);
            camera->setSetting("smartLinkConfigId", result->configId);
        };
    });
}

} // namespace sim
