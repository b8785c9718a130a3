// The SDK's relay and dispatch roads led to simulated peers on loopback, for
// the test worlds that log in through them (the login and the settings
// tests): the settings point the relay and dispatch ports at the world's
// servers, every relay host name resolves to the simulated relay through the
// process's own host table, and every fallback is a loopback address where
// nothing listens, so that a fallback connect is refused at once instead of
// leaving the machine.
//
// Header only, so that the support library stays free of the SDK for the
// test programs that do not link it. Test thread only.
#pragma once

#include "WQSDK/connect/SdkSettings.h"
#include "platform/Net.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wqtest {

// The relay host names of the three zone lists (overseas, China, panorama).
inline const std::vector<std::string> &simulatedRelayHosts()
{
    static const std::vector<std::string> hosts { "h1.relay.test", "h2.relay.test", "h3.relay.test",
        "c1.relay.test", "c2.relay.test", "c3.relay.test", "p1.relay.test", "p2.relay.test", "p3.relay.test" };
    return hosts;
}

// The dispatch server's host name; it resolves to 127.0.0.1.
inline const char *const kSimulatedDispatchHost = "dispatch.relay.test";

// Settings whose relay and dispatch roads lead to the simulated relay and
// dispatch server listening on these ports. The caller adds what else its
// world needs and applies them with SdkSettings::set.
inline SdkSettings simulatedRoadSettings(uint32_t relayPort, uint32_t dispatchPort)
{
    const std::vector<std::string> &hosts = simulatedRelayHosts();
    SdkSettings s;
    s.relayPort = s.panoRelayPort = relayPort;
    s.dispatchHost = kSimulatedDispatchHost;
    s.dispatchPort = dispatchPort;
    s.overseasRelayHosts = { hosts[0], hosts[1], hosts[2] };
    s.chinaRelayHosts = { hosts[3], hosts[4], hosts[5] };
    s.panoRelayHosts = { hosts[6], hosts[7], hosts[8] };
    // Loopback addresses where nothing listens: a connect is refused at once.
    s.chinaFallbacks = { "127.0.0.21", "127.0.0.22", "127.0.0.23" };
    s.overseasFallbacks = { "127.0.0.31", "127.0.0.32" };
    s.panoFallback = "127.0.0.41";
    s.chinaDispatchFallbacks = { "127.0.0.51", "127.0.0.52", "127.0.0.53" };
    s.overseasDispatchFallbacks = { "127.0.0.61", "127.0.0.62", "127.0.0.63" };
    s.overseasDispatchPrefix = "127.0.0.6";
    return s;
}

// Every relay host name resolves to relayAddress, the dispatch host to
// 127.0.0.1.
inline void resolveSimulatedHosts(const std::string &relayAddress)
{
    for (const std::string &host : simulatedRelayHosts())
        platform::net::setHostEntry(host, relayAddress);
    platform::net::setHostEntry(kSimulatedDispatchHost, "127.0.0.1");
}

// Takes those names out of the host table again.
inline void forgetSimulatedHosts()
{
    for (const std::string &host : simulatedRelayHosts())
        platform::net::setHostEntry(host, "");
    platform::net::setHostEntry(kSimulatedDispatchHost, "");
}

} // namespace wqtest
