// The simulated camera's smart-link receiver (role "smart-link", UDP): a
// camera not yet on a network learns the Wi-Fi's name, its password and a
// config ID from the destination addresses of the datagrams a phone sends,
// two bytes per address; the datagrams' own bytes carry nothing.
//
// One sequence, each group sent more than once (repeats are ignored):
//   header    P.84.85.N          N = Sp + Pp + 3
//   SSID      P.(16+i).a.b       i = 1..Sp, the name's bytes in pairs
//   SSID end  P.(17+Sp).0.0
//   payload   P.(17+Sp+i).a.b    i = 1..Pp: the config digit, then the password
//   end       P.(18+Sp+Pp).0.0
//   closing   P.(19+Sp+Pp).0.0
// P, the first octet, may be anything (a multicast block on a network; 127
// on loopback). Texts are GB 18030; a text of odd length ends its last pair
// with 0. A sequence that breaks off (a group out of order) is dropped and
// the receiver waits for the next header.
//
// A complete sequence is written into the tied camera's settings
// ("smartLinkConfigId", "wifiSsid", "wifiPassword"), where its LAN search
// answer reads the config ID, as a camera that has joined the network
// reports it. The peer listens on "127.0.0.0/8" so that every group address
// of the loopback block reaches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/Fleet.h"
#include "sim/ReceivedLog.h"

namespace sim {

struct SmartLinkResult {
    std::string ssid;      // UTF-8
    std::string password;  // UTF-8
    int32_t configId = 0;
};

// Reads sequences group by group; not thread-safe (the UDP server has one
// receive thread).
class SmartLinkDecoder {
public:
    // One group's destination address (dotted IPv4); the result when it
    // completes a sequence.
    std::optional<SmartLinkResult> take(const std::string &destination);

private:
    void reset();

    bool inSequence_ = false;
    int total_ = 0;          // N of the header
    int ssidPairs_ = -1;     // Sp once the SSID end is seen
    int lastIndex_ = 0;      // the group taken last
    Bytes ssid_, payload_;
};

void registerSmartLinkReceiver(RoleRegistry &roles);

} // namespace sim
