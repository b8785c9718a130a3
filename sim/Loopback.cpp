// Loopback-only socket addresses for the simulated peers (see Loopback.h).
#include "sim/Loopback.h"

#include <arpa/inet.h>
#include <cstring>

namespace sim {

bool loopbackAddress(const std::string &address, uint16_t port, sockaddr_in *out,
                     std::string *error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // inet_pton takes only the full dotted quad, so "127.1" or "localhost"
    // cannot slip through a lenient parser.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        if (error)
            *error = "not an IPv4 address: \"" + address + "\" (simulated peers bind only to 127.0.0.0/8)";
        return false;
    }
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
        if (error)
            *error = "refusing to bind outside loopback: " + address + " is not in 127.0.0.0/8";
        return false;
    }
    *out = addr;
    return true;
}

std::string addressText(const sockaddr_in &addr)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text))
        return {};
    return text;
}

uint16_t addressPort(const sockaddr_in &addr)
{
    return ntohs(addr.sin_port);
}

} // namespace sim
