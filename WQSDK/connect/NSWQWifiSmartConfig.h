// Wi-Fi smart link: tells a camera that is not yet on a Wi-Fi network the
// network's name, password and a config ID by sending small UDP datagrams to
// multicast groups whose addresses carry the data, two bytes per address.
// The texts travel as GB 18030 bytes.
//
// One sequence of groups (each group sent two 200-byte datagrams of zeros):
//   header    P.84.85.N                  N = Sp + Pp + 3
//   SSID      P.(16+i).s[2i-2].s[2i-1]   i = 1..Sp, Sp = (SSID bytes + 1) / 2
//   SSID end  P.(17+Sp).0.0
//   payload   P.(17+Sp+i).p[2i-2].p[2i-1] i = 1..Pp, payload = config digit + password
//   end       P.(18+Sp+Pp).0.0
//   closing   P.(19+Sp+Pp).0.0
// P is the group's first octet (228). A text of odd length ends its last
// pair with 0.
//
// Threads: StartSmartConnection blocks its worker until StopSmartConnection
// (any thread) or a newer start raises the process-wide generation counter;
// the counter is looked at between sequences.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the sender uses besides SdkSettings (port, multicast interface,
// the groups' first octet).
struct SmartLinkSettings {
    std::chrono::milliseconds groupPause { 10 }; // after most groups
    std::chrono::milliseconds retryPause { 100 }; // before a new socket after a failure

    static SmartLinkSettings current();
    static void set(const SmartLinkSettings &settings);
    static void reset();
};

class NSWQWifiSmartConfig {
public:
    NSWQWifiSmartConfig() = delete;

    static constexpr size_t kDatagramSize = 200;
    static constexpr size_t kMaxSsidBytes = 127;

    // Sends sequences until stopped and then returns 16. Returns at once
    // -18 for a config ID outside 1 to 9, -20 for a password of 1 to 7
    // characters, -274 for a text that is not valid UTF-8 or too long for the
    // group addresses (an SSID over 127 bytes, or a group number over 255).
    // Absent texts are sent as empty ones. Stops a sender already running.
    static int32_t StartSmartConnectionSSID(const std::optional<std::string> &ssid,
        const std::optional<std::string> &password, int32_t configID);

    // Stops the running sender after its current sequence; the counter's new
    // value.
    static int32_t StopSmartConnection();

    // The counter that a start and a stop move on (for callers that must
    // know a sender has begun).
    static int32_t currentGeneration();

    // Sends one datagram of size bytes to the dotted address and port: the
    // bytes sent, or -1 (socket 0 or negative, bad address, failed send).
    static int32_t udpBroadcast(int socket, const char *addr, int port, const uint8_t *data, int size);

    // The group addresses of one sequence, in order, for SSID and payload
    // bytes as sent; nothing when they do not fit the addresses.
    static std::optional<std::vector<std::string>> groupSequence(const std::vector<uint8_t> &ssid,
        const std::vector<uint8_t> &payload, int firstOctet = 228);
};
