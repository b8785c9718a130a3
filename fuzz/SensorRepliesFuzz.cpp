// Fuzzes the wireless alarm sensor commands' readings of a camera's replies
// as they run over a connection, on both routes: the list (count, preset
// linking, records), learning (any number of 235s on one connection, then
// the found records) and the add, modify and delete answers. The input's
// first byte picks the command and the route; the rest is what the camera
// (or the relay) says.
#include "FuzzSupport.h"

#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/AlarmDeviceSetting.h"
#include "WQSDK/settings/SettingsTimings.h"

#include <chrono>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    SettingsTimings s;
    s.oneSecond = s.twoSeconds = s.threeSeconds = s.fiveSeconds = 5ms;
    s.readAttempts = 2;
    s.roadDeadline = 200ms;
    SettingsTimings::set(s);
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
    const uint8_t which = (data[0] & 0x7f) % 5;
    const bool relay = data[0] & 0x80;
    ++data;
    --size;
    static OperationCounter counter;
    const auto d = fuzzsupport::peerDevice();
    const AlarmDeviceTarget target = AlarmDeviceTarget::of(*d);
    AlarmDevice sensor;
    sensor.nID = 3;
    sensor.strName = "门磁 sensor name";
    sensor.nAddress = 4660;
    fuzzsupport::LoopbackPeer &peer = relay ? fuzzsupport::relayPeer() : fuzzsupport::devicePeer();
    peer.serve(data, size, [&] {
        const uint32_t op = counter.begin();
        switch (which) {
        case 0:
            relay ? (void)AlarmDeviceSetting::getAlarmDeviceListFromMRServer(target, counter, op)
                  : (void)AlarmDeviceSetting::getAlarmDeviceListFromServer(target, counter, op);
            break;
        case 1:
            relay ? (void)AlarmDeviceSetting::searchAlarmDeviceFromMRServer(target, counter, op)
                  : (void)AlarmDeviceSetting::searchAlarmDeviceFromServer(target, counter, op);
            break;
        case 2:
            relay ? (void)AlarmDeviceSetting::addAlarmDeviceFromMRServer(target, counter, op, sensor)
                  : (void)AlarmDeviceSetting::addAlarmDeviceFromServer(target, counter, op, sensor);
            break;
        case 3:
            relay ? (void)AlarmDeviceSetting::modifyAlarmDeviceFromMRServer(target, counter, op, sensor)
                  : (void)AlarmDeviceSetting::modifyAlarmDeviceFromServer(target, counter, op, sensor);
            break;
        default:
            relay ? (void)AlarmDeviceSetting::deleteAlarmDeviceFromMRServer(target, counter, op, sensor)
                  : (void)AlarmDeviceSetting::deleteAlarmDeviceFromServer(target, counter, op, sensor);
            break;
        }
    });
    return 0;
}
