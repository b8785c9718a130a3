// Loopback-only socket addresses for the simulated peers. Every peer binds and
// sends only inside 127.0.0.0/8, so a test or demo run can never reach the LAN.
// Owned by nobody (free functions); called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>

namespace sim {

// Parses a dotted IPv4 text and checks that it lies in 127.0.0.0/8. On
// success fills *out (port in network order) and returns true; otherwise
// leaves *out alone, puts a reason in *error and returns false. Host names
// ("localhost"), IPv6 and the wildcard address are refused: a peer must name
// its exact loopback address so that the addresses it reports are real.
bool loopbackAddress(const std::string &address, uint16_t port, sockaddr_in *out,
                     std::string *error);

// The dotted text and host-order port of an IPv4 socket address.
std::string addressText(const sockaddr_in &addr);
uint16_t addressPort(const sockaddr_in &addr);

} // namespace sim
