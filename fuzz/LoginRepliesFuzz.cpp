// Fuzzes the replies of every login-like exchange as the SDK reads them from
// its socket: the direct logins (AES and older), the relay login, the relay's
// online check, the four record-operation logins; and the dispatch and talk
// login replies, read from the bytes as given. The input's first byte picks
// the exchange; the rest is what the peer says.
#include "FuzzSupport.h"

#include "WQSDK/connect/DispaManager.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/player/TalkProtocol.h"
#include "WQSDK/settings/RecordFileHelper.h"
#include "WQSDK/settings/RecordFileTimings.h"

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

using fuzzsupport::devicePeer;
using fuzzsupport::relayPeer;

void shortenWaits()
{
    LoginTimings t;
    t.connect = 200ms;
    t.directWritable = t.relayWritable = t.onlineWritable = t.dispatchWritable = 200ms;
    t.directReadable = t.relayReadable = t.onlineReadable = t.dispatchReadable = 5ms;
    t.directAttempts = t.relayAttempts = t.onlineAttempts = t.dispatchPasses = 2;
    t.directPause = t.relayPause = t.dispatchPause = 0ms;
    LoginTimings::set(t);
    RecordFileTimings r;
    r.legacyWritable = r.oldRelayWritable = 200ms;
    r.legacyReadable = r.oldRelayReadable = 5ms;
    r.oldRelayAttempts = 2;
    RecordFileTimings::set(r);
    fuzzsupport::leadRoadsToThePeers();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    shortenWaits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t which = data[0] % 10;
    ++data;
    --size;
    const auto d = fuzzsupport::peerDevice();
    switch (which) {
    case 0:
        devicePeer().serve(data, size, [&] { LoginHelper::getLoginHandleFromDevice_ex(d, OperationIds::loginHelper.begin()); });
        break;
    case 1:
        devicePeer().serve(data, size, [&] { LoginHelper::getLoginHandleFromDevice(d, OperationIds::loginHelper.begin()); });
        break;
    case 2:
        relayPeer().serve(data, size, [&] {
            LoginHelper::getLoginHandleFromMRServer(d, relayPeer().address(), relayPeer().port(),
                                                    OperationIds::loginHelper.begin());
        });
        break;
    case 3:
        relayPeer().serve(data, size, [&] { LoginHelper::getDeviceOnlineStat(d); });
        break;
    case 4:
        devicePeer().serve(data, size, [&] {
            RecordFileHelper::getLoginHandleFromServer_ex(d, OperationIds::recordFileHelper.begin());
        });
        break;
    case 5:
        devicePeer().serve(data, size, [&] {
            RecordFileHelper::getLoginHandleFromServer(d, OperationIds::recordFileHelper.begin());
        });
        break;
    case 6:
        relayPeer().serve(data, size, [&] {
            RecordFileHelper::getLoginHandleFromMRServer_ex(d, OperationIds::recordFileHelper.begin());
        });
        break;
    case 7:
        relayPeer().serve(data, size, [&] {
            RecordFileHelper::getLoginHandleFromMRServer(d, OperationIds::recordFileHelper.begin());
        });
        break;
    case 8: {
        // The dispatch reply is read from a zero-filled 64-byte buffer of
        // which `received` bytes arrived.
        std::vector<uint8_t> reply(DispaManager::kReplySize, 0);
        const size_t received = size < reply.size() ? size : reply.size();
        std::copy(data, data + received, reply.begin());
        (void)DispaManager::parseReply(reply.data(), reply.size(), received);
        (void)DispaManager::parseReply(data, size, size);
        break;
    }
    default: {
        talkback::LoginReply reply;
        for (size_t minSize : {size_t(8), size_t(16), size_t(32)})
            (void)talkback::parseLoginReply(data, size, minSize, reply);
        break;
    }
    }
    return 0;
}
