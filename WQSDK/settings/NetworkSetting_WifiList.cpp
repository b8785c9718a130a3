// The device-visible Wi-Fi list of NetworkSetting (110 -> a series of 210
// replies, one per network, with 310 replies to pass over); see
// NetworkSetting.h.
//
// The device answers with as many 412-byte replies as it sees networks and
// may pause between them; the reading goes on while the operation is
// current, until the last index arrived, the device closed, or the road's
// deadline (SettingsTimings::roadDeadline) passed.
#include "WQSDK/settings/NetworkSetting.h"

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsText.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

using platform::net::NetError;

constexpr size_t kBssidSlot = 20;
constexpr size_t kSsidSlot = 64;

const CommandSpec &wifiListSpec()
{
    static const CommandSpec s = [] {
        CommandSpec r;
        r.request = NetworkSetting::kWifiListRequest;
        r.relayForm = RelayForm::Plain;
        r.direct = { WaitLength::FiveSeconds, WaitLength::OneSecond };
        r.relay = { WaitLength::FiveSeconds, WaitLength::ThreeSeconds };
        return r;
    }();
    return s;
}

enum class ReplyRead { Whole, Ended, Failed };

// One 412-byte reply into buf (zeroed first): waits that time out are
// repeated (within the road's deadline); a receive that yields nothing, or
// the deadline, ends the list with the bytes in hand.
ReplyRead readOneReply(const CommandLink &link, uint8_t *buf, std::chrono::milliseconds wait)
{
    std::memset(buf, 0, commandframe::kFrameSize);
    size_t total = 0;
    while (total < commandframe::kFrameSize && link.current()) {
        if (link.expired())
            return ReplyRead::Ended;
        const NetError w = platform::net::waitReadable(link.fd(), link.bounded(wait), link.stillCurrent());
        if (w == NetError::Timeout || w == NetError::Cancelled)
            continue;
        if (w != NetError::Ok)
            return ReplyRead::Failed;
        size_t got = 0;
        const NetError r = platform::net::recvSome(
            link.fd(), buf + total, commandframe::kFrameSize - total, got, std::chrono::milliseconds(0));
        if (r == NetError::Timeout)
            continue; // readiness without data: wait again
        if (r != NetError::Ok || got == 0)
            return ReplyRead::Ended;
        total += got;
    }
    return ReplyRead::Whole;
}

} // namespace

void NetworkSetting::sortForDisplay(WifiList &list)
{
    std::stable_sort(list.begin(), list.end(), [](const WifiInfo &a, const WifiInfo &b) {
        if (a.nSignalLevel != b.nSignalLevel)
            return a.nSignalLevel > b.nSignalLevel;
        return a.nFlag > b.nFlag;
    });
}

std::optional<NetworkSetting::WifiList> NetworkSetting::GetDeviceVisibleWifiList(
    const std::shared_ptr<WQDevice> &device)
{
    const uint32_t opID = OperationIds::networkWifiList.begin();
    if (!device)
        return std::nullopt;
    const std::shared_ptr<WQDevice> held = device;
    std::optional<WifiList> list = getWifiListFromServer(held, opID);
    if (!list && OperationIds::networkWifiList.isCurrent(opID))
        list = getWifiListFromMRServer(held, opID);
    return list;
}

std::optional<NetworkSetting::WifiList> NetworkSetting::getWifiListFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readWifiList(d, CommandRoad::Direct, opID);
}

std::optional<NetworkSetting::WifiList> NetworkSetting::getWifiListFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readWifiList(d, CommandRoad::Relay, opID);
}

std::optional<NetworkSetting::WifiList> NetworkSetting::readWifiList(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    if (!device)
        return std::nullopt;
    const int32_t devID = device->nDevID;
    RoadEnd end = RoadEnd::NoConnection;
    // The direct request has no body; the relay needs the device ID.
    const CommandLink link = CommandExchange::openRoad(
        *device, road, wifiListSpec(),
        [road, devID](
            CommandRequest &q) { return road == CommandRoad::Direct || q.putInt32("device ID", 68, devID); },
        OperationIds::networkWifiList, opID, end);
    if (!link.valid())
        return std::nullopt;

    const SettingsTimings t = SettingsTimings::current();
    const auto wait
        = t.of(road == CommandRoad::Direct ? wifiListSpec().direct.read : wifiListSpec().relay.read);
    WifiList list;
    uint8_t buf[commandframe::kFrameSize];
    bool done = false;
    while (link.current() && !done) {
        const ReplyRead got = readOneReply(link, buf, wait);
        if (got == ReplyRead::Failed)
            return std::nullopt;
        if (got == ReplyRead::Ended)
            done = true; // the bytes in hand are judged as the last reply
        if (!link.current())
            break;
        const size_t n = sizeof buf;
        const int32_t code = wire::getLE32s(buf, n, 0);
        if (code == kWifiPassOver)
            continue;
        const int32_t count = wire::getLE32s(buf, n, 4);
        const int32_t index = wire::getLE32s(buf, n, 8);
        if (code != kWifiReply || count <= 0 || count > kMaxNetworks || index < 0 || index >= count) {
            done = true;
            continue;
        }
        WifiInfo w;
        w.nFlag = wire::getLE32s(buf, n, 40);
        w.nFrequency = wire::getLE32s(buf, n, 32);
        w.nSignalLevel = wire::getLE32s(buf, n, 36);
        w.strBSSID = settingstext::utf8Text(buf, n, 12, kBssidSlot);
        w.strSSID = settingstext::gb18030Text(buf, n, 44, kSsidSlot);
        list.push_back(std::move(w));
        // A device that repeats its replies must not grow the list without
        // end: never more networks than the replies claim.
        if (index == count - 1 || list.size() >= size_t(count))
            done = true;
    }
    if (!link.current() || list.empty())
        return std::nullopt;
    sortForDisplay(list);
    return list;
}
