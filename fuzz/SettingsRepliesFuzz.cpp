// Fuzzes the settings services' readings of a device's replies as they run
// over a connection, on both roads: the network and IP settings, the visible
// Wi-Fi list (a series of replies up to its pass-over), the alarm settings,
// the version and the update information, and the preset command's reply.
// The input's first byte picks the
// reading and the road; the rest is what the device (or the relay) says.
#include "FuzzSupport.h"

#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AlarmConfigSetting.h"
#include "WQSDK/settings/DeviceVersionSetting.h"
#include "WQSDK/settings/NetworkSetting.h"
#include "WQSDK/settings/PTZXController.h"
#include "WQSDK/settings/SettingsTimings.h"

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

using fuzzsupport::devicePeer;
using fuzzsupport::relayPeer;

// libFuzzer calls this once, before the first input, so the timings set here hold for the whole
// run and no input has to set them again.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    SettingsTimings s;
    // Short waits and two read attempts keep an input that ends early from stalling the run, since
    // running out of bytes is the usual way a reading ends here.
    s.oneSecond = s.twoSeconds = s.threeSeconds = s.fiveSeconds = 5ms;
    s.readAttempts = 2;
    s.roadDeadline = 200ms;
    SettingsTimings::set(s);
    // The preset command takes its waits from its own timings, so the settings timings above would
    // not shorten the default case below.
    PTZXTimings p;
    p.writeWait = 200ms;
    p.readWait = 5ms;
    p.emptyPause = 0ms;
    p.readAttempts = 2;
    PTZXTimings::set(p);
    LoginTimings t;
    t.connect = 200ms;
    LoginTimings::set(t);
    fuzzsupport::leadRoadsToThePeers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The low seven bits pick the reading and the top bit the road: 0x85 gives 5 % 7 = 5, the
    // update information through the relay, and 0x06 gives the preset command sent directly.
    const uint8_t which = (data[0] & 0x7f) % 7;
    const bool throughRelay = data[0] & 0x80;
    ++data;
    --size;
    const auto d = fuzzsupport::peerDevice();
    // The peer that gets the bytes must be the one the chosen call connects to, or the reading
    // would find nothing to read.
    fuzzsupport::LoopbackPeer &peer = throughRelay ? relayPeer() : devicePeer();
    // The lambda holds the locals by reference, so it has to finish before this function returns.
    peer.serve(data, size, [&] {
        switch (which) {
        case 0: {
            const uint32_t op = OperationIds::networkSettings.begin();
            // Casting both arms to void drops the result: a refused reply is a normal outcome, and
            // only a crash or a sanitizer report counts.
            throughRelay ? (void)NetworkSetting::getNetworkConfigFromMRServer(d, op)
                         : (void)NetworkSetting::getNetworkConfigFromServer(d, op);
            break;
        }
        case 1: {
            const uint32_t op = OperationIds::networkIP.begin();
            throughRelay ? (void)NetworkSetting::getIPConfigFromMRServer(d, op)
                         : (void)NetworkSetting::getIPConfigFromServer(d, op);
            break;
        }
        case 2: {
            const uint32_t op = OperationIds::networkWifiList.begin();
            // This result is kept, because the display sort also works on names and values the
            // peer chose; a reading without a list skips it.
            auto list = throughRelay ? NetworkSetting::getWifiListFromMRServer(d, op)
                                     : NetworkSetting::getWifiListFromServer(d, op);
            if (list)
                NetworkSetting::sortForDisplay(*list);
            break;
        }
        case 3: {
            const uint32_t op = OperationIds::alarmConfig.begin();
            throughRelay ? (void)AlarmConfigSetting::getAlarmAndPromptConfigFromMRServer(d, op)
                         : (void)AlarmConfigSetting::getAlarmAndPromptConfigFromServer(d, op);
            break;
        }
        case 4: {
            const uint32_t op = OperationIds::versionInfo.begin();
            throughRelay ? (void)DeviceVersionSetting::getVersionConfigFromMRServer(d, op)
                         : (void)DeviceVersionSetting::getVersionConfigFromServer(d, op);
            break;
        }
        case 5: {
            const uint32_t op = OperationIds::versionUpdate.begin();
            throughRelay ? (void)DeviceVersionSetting::getDeviceUpdateFromMRServer(d, op)
                         : (void)DeviceVersionSetting::getDeviceUpdateFromServer(d, op);
            break;
        }
        default: {
            // The preset calls take a login handle instead of the device, so it is filled by hand
            // with both peers' addresses and serves either road.
            LoginHandle h;
            h.strIP = devicePeer().address();
            h.nPort = devicePeer().port();
            h.strMRServer = relayPeer().address();
            h.nMRPort = relayPeer().port();
            h.nDevID = 10001;
            // The action follows the road: call through the relay, store when direct.
            throughRelay ? (void)PTZXController::ptzxSetFromMRID(h, 3, PTZXController::kActionCall)
                         : (void)PTZXController::ptzxSetDirectID(h, 3, PTZXController::kActionStore);
            break;
        }
        }
    });
    return 0;
}
