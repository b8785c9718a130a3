// Process-wide state of the relay and dispatch code: the dispatch user name,
// the device IDs the device list shows, the relay lists the dispatch server
// returned and when, the relays that last answered (panorama cameras and
// others) with the zone they were found in, the relay ports, the zone index
// (user default "zone_index") and the relay-mode flag.
//
// Class operations only. Written on the main thread (device list, zone
// choice) and on worker threads (logins, relay connect); every value is read
// and replaced whole under one lock, or is atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PCMDataPlayer; // WQSDK/player/PCMDataPlayer.h

class GlobleVar {
public:
    GlobleVar() = delete;

    // Dispatch user name: the account name, else the install identifier.
    static void setDispaIPusername(const std::string &name);
    static std::optional<std::string> getDispaIPusername(); // none before the first set

    // Time of the last relay-list fetch, seconds since 1970 (platform::Clock).
    static void setLastGetIpTime();
    static std::optional<double> getLastGetIpTime(); // none before any fetch
    // True when the last fetch lies more than 300 s back; false with none.
    static bool isOverTime();

    // Device IDs on show. The getter gives a copy, or none when empty.
    static void setshowingDeviceList(const std::vector<int32_t> &ids);
    static std::optional<std::vector<int32_t>> getShowingDeviceList();

    static void setIsToGetDispaIP(bool flag);
    static bool isTogetDispaIP();

    // Relay lists from the dispatch server (dotted IPv4 texts); none before set.
    static void setNormalIPs(const std::vector<std::string> &ips);
    static std::optional<std::vector<std::string>> getNormalIPs();
    static void setPanoIPs(const std::vector<std::string> &ips);
    static std::optional<std::vector<std::string>> getPanoIPs();

    // The relays that last answered; none before the first set.
    static void setUsingMRServer(const std::string &host);
    static std::optional<std::string> getUsingMRServer();
    static void setUsingPanoMRServer(const std::string &host);
    static std::optional<std::string> getUsingPanoMRServer();

    // Relay ports: the settings' values (8800, 8800, 8900) unless replaced.
    static uint32_t getUsingMRPort();
    static uint32_t getUsingPanoMRPort();
    static uint32_t getUsingOnlineMRPort();
    static void setUsingMRPort(uint32_t port);
    static void setUsingPanoMRPort(uint32_t port);

    // Zone index: 0 automatic, 1 China, 2..12 overseas zones. getZoneIndex
    // reads "zone_index" from the user defaults on every call (0 when absent)
    // and makes it current; setZoneIndex stores and synchronises it.
    static int32_t getZoneIndex();
    static void setZoneIndex(int32_t index);
    // The zone of the relay in use := the current zone index.
    static void saveUsingZoneIndex();
    // True while the relay in use was found in another zone than the current
    // one (also before any relay was found: that zone starts at -1).
    static bool isUsingZoneChange();

    static void setMRMode(bool on);
    static bool isMRMode();

    // The one sound output every player shares (GlobleVar_Sound.cpp): made
    // by the first call, then the same object for the rest of the run; never
    // destroyed. Creation is guarded, so any thread may ask.
    static std::shared_ptr<PCMDataPlayer> getSoundPlayer();
    // Replaces the shared output (nothing in the client calls it).
    static void setSoundPlayer(std::shared_ptr<PCMDataPlayer> player);

    // Back to the start-of-process state (start-up and tests).
    static void reset();
};
