// The network, IP and Wi-Fi settings service: reads and writes a device's
// Wi-Fi mode with its access-point and station settings (111 -> 211,
// 120 -> 220), its IP settings (142 -> 242, 143 -> 243, through the relay in
// the 880/881 envelope), and lists the Wi-Fi networks the device sees
// (110 -> 210 per network, 310 to pass over). Every operation goes through
// CommandExchange: direct road first, the relay on -257 while current.
// Wi-Fi names, passwords and SSIDs travel in GB 18030 both ways, and so do
// the addresses the device reports; the addresses written and the BSSIDs are
// UTF-8.
//
// Three operation counters (OperationIds): network (read and write), Wi-Fi
// list, IP (read and write); a newer operation of a counter or cancelConfig
// ends the older waits.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/settings/IPConfigInfo.h"
#include "WQSDK/settings/NetworkInfo.h"
#include "WQSDK/settings/WifiInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class NetworkSetting {
public:
    NetworkSetting() = delete;

    using WifiList = std::vector<WifiInfo>;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells.
    static std::shared_ptr<NetworkInfo> GetNetworkInfo(const std::shared_ptr<WQDevice> &device);
    // Sends the access-point settings when isAPCheck, else the station
    // settings when isStationCheck, else mode 0 with no name. -274 for a
    // missing device or record, or a name or password that is not valid text.
    static int32_t SetNetworkInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<NetworkInfo> &account);
    // -276 in nResult when the device does not know the command.
    static std::shared_ptr<IPConfigInfo> GetIPConfigInfo(const std::shared_ptr<WQDevice> &device);
    // The address texts go only with a static address, each when not empty.
    static int32_t SetIPConfigInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<IPConfigInfo> &info);
    // The networks the device sees, strongest first (equal signals: larger
    // nFlag first); nothing for a missing device, or when neither road gave a
    // network. Records no road.
    static std::optional<WifiList> GetDeviceVisibleWifiList(const std::shared_ptr<WQDevice> &device);
    // Ends the waits of every running operation of the three counters.
    static void cancelConfig();
    // The name of the payload text encoding.
    static const char *ENC() { return "GB18030"; }

    // --- roads (the entry's arguments plus the operation id) -----------------
    static std::shared_ptr<NetworkInfo> getNetworkConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<NetworkInfo> getNetworkConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setNetworkConfigFromServer(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<NetworkInfo> &account, uint32_t opID);
    static int32_t setNetworkConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<NetworkInfo> &account, uint32_t opID);
    static std::shared_ptr<IPConfigInfo> getIPConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<IPConfigInfo> getIPConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setIPConfigFromServer(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<IPConfigInfo> &info, uint32_t opID);
    static int32_t setIPConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<IPConfigInfo> &info, uint32_t opID);
    static std::optional<WifiList> getWifiListFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::optional<WifiList> getWifiListFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);

    // Display order of a Wi-Fi list (stable).
    static void sortForDisplay(WifiList &list);

    // Command codes.
    static constexpr int32_t kWifiListRequest = 110;
    static constexpr int32_t kWifiReply = 210;
    static constexpr int32_t kWifiPassOver = 310;
    static constexpr int32_t kNetworkRead = 111;
    static constexpr int32_t kNetworkWrite = 120;
    static constexpr int32_t kIPRead = 142;
    static constexpr int32_t kIPWrite = 143;
    static constexpr int32_t kMaxNetworks = 30; // a list that claims more is broken off
    static constexpr int32_t kModeAP = 1001;
    static constexpr int32_t kModeStation = 1002;

private:
    static std::shared_ptr<NetworkInfo> readNetwork(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeNetwork(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<NetworkInfo> &account, CommandRoad road, uint32_t opID);
    static std::shared_ptr<IPConfigInfo> readIP(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeIP(const std::shared_ptr<WQDevice> &device, const std::shared_ptr<IPConfigInfo> &info,
        CommandRoad road, uint32_t opID);
    static std::optional<WifiList> readWifiList(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
};
