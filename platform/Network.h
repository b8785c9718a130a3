// Stand-in for the phone's reachability test and Wi-Fi information, read from
// the system: interfaces through getifaddrs (Wi-Fi ones are those with a
// "wireless" entry under /sys/class/net), the joined Wi-Fi's name through
// NetworkManager's nmcli when it is installed. Unknown reads as "not
// reachable" and the empty name. Callable from any thread; currentWifiSSID
// runs a program and may take up to about 3 s, so call it off the main thread.
#pragma once

#include <string>

namespace platform::network {

struct Reachability {
    bool viaWifi = false; // an up, running Wi-Fi interface with an address
    bool viaWan = false;  // any other up, running non-loopback interface with an address
    bool reachable() const { return viaWifi || viaWan; }
};

Reachability reachability();

// Whether the internet can be reached through Wi-Fi or another network.
inline bool isNetworkActive() { return reachability().reachable(); }

// The SSID of the Wi-Fi network this machine is joined to; empty when none or
// unknown. With several joined radios the last one listed wins.
std::string currentWifiSSID();

// The active network's SSID from the output of
// "nmcli -t -f active,ssid dev wifi" (lines "yes:<ssid>" / "no:<ssid>", with
// ':' and '\' escaped by a backslash); empty when no line is active.
std::string ssidFromNmcli(const std::string &output);

} // namespace platform::network
