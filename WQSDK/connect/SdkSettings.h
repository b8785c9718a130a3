// The connection core's built-in configuration: every server address, port,
// broadcast destination and shared key the SDK uses, in one record whose
// defaults are the product's built-in values. Tests point it at loopback and
// at the simulated peers; nothing else in the SDK spells an address or key.
//
// Host names and fallback addresses of the relay, dispatch and alarm servers
// are deployment choices: the defaults below use names that never resolve and
// documentation-only addresses, so a build that was not configured reaches no
// one. The keys are shared with devices and servers and are never logged.
//
// Thread-safe: current() hands out a copy taken under a lock; set() replaces
// the whole record. Callers read it once per operation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SdkSettings {
    // --- shared secrets (never logged, shown or written out) -------------
    // 16-character key shared with devices and the dispatch server; first of
    // the two AES keys over a login password and the dispatch request blocks.
    std::string loginKey = "Wq7xK2mP9rT4vL6n";
    // 24 ASCII digits and 8 ASCII digits: the triple-DES key and IV of
    // AES128Util::encrypt/decrypt (the IV also serves TripleDES()).
    std::string tripleDesKey = "592047813690257481936025";
    std::string tripleDesIV = "58263071";

    // --- relay ("MR") servers ---------------------------------------------
    // A device's relay domain is "<decimal device ID>." + this suffix.
    std::string relayDomainSuffix = "wq-relay.example";
    uint32_t relayPort = 8800; // logins, streams and commands, other cameras
    uint32_t panoRelayPort = 8800; // the same for panorama cameras
    uint32_t onlineCheckPort = 8900; // online check
    std::vector<std::string> chinaRelayHosts { "mr1.cn.wq-relay.example", "mr2.cn.wq-relay.example",
        "mr3.cn.wq-relay.example" }; // C1..C3
    std::vector<std::string> chinaFallbacks { "198.51.100.11", "198.51.100.12",
        "198.51.100.13" }; // CA, CB, CC
    std::vector<std::string> overseasRelayHosts { "mr1.intl.wq-relay.example", "mr2.intl.wq-relay.example",
        "mr3.intl.wq-relay.example" }; // H1..H3
    std::vector<std::string> overseasFallbacks { "203.0.113.21", "203.0.113.22" }; // XA, XB
    std::vector<std::string> panoRelayHosts { "mr1.pano.wq-cam.example", "mr2.pano.wq-cam.example",
        "mr3.pano.wq-cam.example" }; // P1..P3
    std::string panoFallback = "198.51.100.31"; // PA
    // Relay host of zones 2 to 12, index 0 = zone 2.
    std::array<std::string, 11> zoneHosts { "as1.wq-relay.example", "as2.wq-relay.example",
        "as3.wq-relay.example", "as4.wq-relay.example", "na1.wq-relay.example", "sa1.wq-relay.example",
        "eu1.wq-relay.example", "eu2.wq-relay.example", "oa1.wq-relay.example", "af1.wq-relay.example",
        "af2.wq-relay.example" };

    // --- dispatch server ----------------------------------------------------
    std::string dispatchHost = "dispatch.wq-relay.example";
    uint32_t dispatchPort = 8000;
    std::vector<std::string> chinaDispatchFallbacks { "198.51.100.41", "198.51.100.42", "198.51.100.43" };
    std::vector<std::string> overseasDispatchFallbacks { "203.0.113.41", "203.0.113.42", "203.0.113.43" };
    // Leading text shared by the overseas fallbacks: tells a resolved
    // dispatch address as an overseas one.
    std::string overseasDispatchPrefix = "203.0.113.";

    // --- LAN search and smart link ------------------------------------------
    std::string lanSearchAddress = "255.255.255.255"; // where the search question goes
    uint32_t lanSearchPort = 10008; // question port on the devices
    uint32_t lanAnswerPort = 10009; // answers arrive here
    std::string apFallbackAddress = "192.168.1.1"; // a camera in access-point mode
    uint32_t apFallbackPort = 4000;
    uint32_t smartLinkPort = 12345; // smart-link multicast datagrams
    std::string multicastInterface; // empty: the system's choice
    // First octet of every smart-link group address: a multicast block on
    // a real network; 127 keeps the same addresses on loopback, where the
    // simulated camera reads them (the demo and the tests).
    uint32_t smartLinkGroupOctet = 228;
    // The Wi-Fi network a camera set up by smart link should join, when the
    // system cannot name one (a desktop on a wired network); empty: the
    // network this machine is joined to.
    std::string wifiNetworkName;

    // --- alarm and preview servers -------------------------------------------
    std::string previewServer = "preview.wq-alarm.example";
    std::string alarmServer = "alarm.wq-alarm.example";
    std::string alarmRecServer1 = "rec1.wq-alarm.example";
    std::string alarmRecServer2 = "rec2.wq-alarm.example";
    uint32_t alarmPort = 8888; // alarm server HTTP API
    uint32_t alarmPicturePort = 8889; // alarm-picture TCP protocol
    // Hosts the alarm pictures may come from besides the three alarm
    // servers: alarm messages and the alarm server's redirects name them.
    // A host outside them is logged as a warning; with the policy "refuse"
    // (instead of the built-in "warn") it is not contacted either.
    std::vector<std::string> alarmPictureHosts;
    std::string alarmPictureHostPolicy = "warn";
    // The preview server answers on the alarm port in the product; a port of
    // its own lets a test or the demo run it beside a simulated alarm server.
    uint32_t previewPort = 8888;

    // The record in force (a copy).
    static SdkSettings current();
    // Replaces the record in force; later operations see the new values.
    static void set(const SdkSettings &settings);
    // Back to the built-in values.
    static void reset();
};
