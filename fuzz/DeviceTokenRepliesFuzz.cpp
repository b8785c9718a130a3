// Fuzzes the reading and judging of the device token (145) and service
// activation (146) replies as the cloud account runs them against a camera
// or a relay: the fixed number of read waits into the 520-byte buffer and
// the judging of what arrived. The input's first byte picks the command
// (bit 0) and the road (bit 1); the rest is what the peer says.
#include "FuzzSupport.h"

#include "app/cloud/CLDNetworkOperation.h"
#include "WQSDK/connect/LoginTimings.h"

#include <chrono>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    CloudExchangeTimings t;
    t.directWrite = t.relayWrite = 200ms;
    t.directReadWait = t.relayReadWait = 5ms;
    t.shortReplyPause = 0ms;
    CloudExchangeTimings::set(t);
    LoginTimings l;
    l.connect = 200ms;
    l.dispatchReadable = 5ms;
    l.dispatchPause = 0ms;
    LoginTimings::set(l);
    fuzzsupport::leadRoadsToThePeers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool activation = data[0] & 1;
    const bool throughRelay = data[0] & 2;
    ++data;
    --size;
    const WQDevice device = *fuzzsupport::peerDevice();
    CLDUser user;
    user.userID = 900001;
    user.accessToken = "tok-fuzz";
    CLDService service;
    service.serviceID = 7001;
    size_t sum = 0;
    fuzzsupport::LoopbackPeer &peer = throughRelay ? fuzzsupport::relayPeer() : fuzzsupport::devicePeer();
    auto &op = CLDNetworkOperation::shareOperation();
    peer.serve(data, size, [&] {
        if (activation) {
            const auto handler = [&](int32_t result, std::optional<int64_t> value) {
                sum += size_t(result) + size_t(value.value_or(0));
            };
            if (throughRelay)
                op.informWANDevice(device, service, user, handler);
            else
                op.informLANDevice(device, service, user, handler);
        } else {
            const auto handler = [&](int32_t result, const std::string &token) { sum += size_t(result) + token.size(); };
            if (throughRelay)
                op.deviceTokenWithWANDevice(device, service, user, handler);
            else
                op.deviceTokenWithLANDevice(device, service, user, handler);
        }
    });
    static volatile size_t sink = 0;
    sink = sink + sum; // every field read stays read
    return 0;
}
