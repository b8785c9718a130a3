// Process-wide relay and dispatch state; see GlobleVar.h.
#include "WQSDK/connect/GlobleVar.h"

#include "WQSDK/connect/SdkSettings.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <atomic>
#include <mutex>

namespace {

// Holds the relay and dispatch state of the process in one State object that the static methods
// reach through state(). Texts, lists, ports and the fetch time are copied in and out under its
// mutex, so callers get no reference into it; flags and zone numbers are atomics used without the
// lock. The mutex is not recursive, so a method must not hold it while calling another that locks.
// The zone index also lives in the user defaults: getZoneIndex and setZoneIndex refresh the atomic
// copy, saveUsingZoneIndex marks it as the relay's zone, and isUsingZoneChange compares the two.
constexpr double kRelayListMaxAge = 300.0; // seconds before the dispatch lists count as stale
const char *const kZoneIndexKey = "zone_index";

struct State {
    std::mutex mutex;
    // guarded by mutex
    std::optional<std::string> dispatchUserName;
    std::optional<double> lastGetIpTime;
    std::vector<int32_t> showingDeviceList;
    std::optional<std::vector<std::string>> normalIPs;
    std::optional<std::vector<std::string>> panoIPs;
    std::optional<std::string> usingMRServer;
    std::optional<std::string> usingPanoMRServer;
    std::optional<uint32_t> usingMRPort; // none: the settings' relay port
    std::optional<uint32_t> usingPanoMRPort; // none: the settings' panorama relay port

    std::atomic<bool> toGetDispaIP { false };
    std::atomic<bool> mrMode { false };
    std::atomic<int32_t> zoneIndex { 0 };
    std::atomic<int32_t> usingZoneIndex { -1 };
};

// The function-local static is built by the first caller, and the language guards that step
// against a race, so the state is ready even for a call made during static initialisation.
State &state()
{
    static State s;
    return s;
}

} // namespace

void GlobleVar::setDispaIPusername(const std::string &name)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.dispatchUserName = name;
}

std::optional<std::string> GlobleVar::getDispaIPusername()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.dispatchUserName;
}

void GlobleVar::setLastGetIpTime()
{
    // The clock is read before locking, so the lock covers the assignment alone.
    const double now = platform::Clock::now();
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.lastGetIpTime = now;
}

std::optional<double> GlobleVar::getLastGetIpTime()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.lastGetIpTime;
}

// getLastGetIpTime takes and releases the mutex itself, so it must not be held here. With no fetch
// recorded, elapsed is 0 and the answer false; a fetch at 1000 gives false at 1300, since 300 is
// not greater than 300, and true at 1301.
bool GlobleVar::isOverTime()
{
    const std::optional<double> last = getLastGetIpTime();
    const double elapsed = last ? platform::Clock::now() - *last : 0.0;
    platform::log::debug("connect", "relay lists fetched " + std::to_string(elapsed) + " s ago");
    return elapsed > kRelayListMaxAge;
}

void GlobleVar::setshowingDeviceList(const std::vector<int32_t> &ids)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.showingDeviceList = ids;
}

std::optional<std::vector<int32_t>> GlobleVar::getShowingDeviceList()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.showingDeviceList.empty())
        return std::nullopt;
    return s.showingDeviceList;
}

void GlobleVar::setIsToGetDispaIP(bool flag)
{
    state().toGetDispaIP = flag;
}
bool GlobleVar::isTogetDispaIP()
{
    return state().toGetDispaIP;
}

void GlobleVar::setNormalIPs(const std::vector<std::string> &ips)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.normalIPs = ips;
}

std::optional<std::vector<std::string>> GlobleVar::getNormalIPs()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.normalIPs;
}

void GlobleVar::setPanoIPs(const std::vector<std::string> &ips)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.panoIPs = ips;
}

std::optional<std::vector<std::string>> GlobleVar::getPanoIPs()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.panoIPs;
}

void GlobleVar::setUsingMRServer(const std::string &host)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.usingMRServer = host;
}

std::optional<std::string> GlobleVar::getUsingMRServer()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.usingMRServer;
}

void GlobleVar::setUsingPanoMRServer(const std::string &host)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.usingPanoMRServer = host;
}

std::optional<std::string> GlobleVar::getUsingPanoMRServer()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.usingPanoMRServer;
}

// A stored port wins, even 0, since the optional tells unset from zero. The lock is dropped before
// the settings are asked, so their code does not run while this mutex is held.
uint32_t GlobleVar::getUsingMRPort()
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    if (s.usingMRPort)
        return *s.usingMRPort;
    lock.unlock();
    return SdkSettings::current().relayPort;
}

uint32_t GlobleVar::getUsingPanoMRPort()
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    if (s.usingPanoMRPort)
        return *s.usingPanoMRPort;
    lock.unlock();
    return SdkSettings::current().panoRelayPort;
}

uint32_t GlobleVar::getUsingOnlineMRPort()
{
    return SdkSettings::current().onlineCheckPort;
}

void GlobleVar::setUsingMRPort(uint32_t port)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.usingMRPort = port;
}

void GlobleVar::setUsingPanoMRPort(uint32_t port)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.usingPanoMRPort = port;
}

int32_t GlobleVar::getZoneIndex()
{
    const long long stored = platform::UserDefaults::standard().integerForKey(kZoneIndexKey);
    // The range check comes before the narrowing: a stored 4294967298 becomes 0, where a bare cast
    // would give zone 2.
    const int32_t index = (stored < INT32_MIN || stored > INT32_MAX) ? 0 : int32_t(stored);
    // isUsingZoneChange reads only this copy, so a value changed directly in the defaults counts
    // there only after this call.
    state().zoneIndex = index;
    return index;
}

void GlobleVar::setZoneIndex(int32_t index)
{
    // The atomic is updated first, so isUsingZoneChange sees the new zone without waiting for the
    // defaults to be written.
    state().zoneIndex = index;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(kZoneIndexKey, index);
    defaults.sync();
}

void GlobleVar::saveUsingZoneIndex()
{
    State &s = state();
    s.usingZoneIndex = s.zoneIndex.load();
}

bool GlobleVar::isUsingZoneChange()
{
    const State &s = state();
    return s.usingZoneIndex.load() != s.zoneIndex.load();
}

void GlobleVar::setMRMode(bool on)
{
    state().mrMode = on;
}
bool GlobleVar::isMRMode()
{
    return state().mrMode;
}

// Clears memory only: the stored "zone_index" stays, and the next getZoneIndex brings it back.
// Right after a reset the zones are 0 and -1, so isUsingZoneChange gives true.
void GlobleVar::reset()
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        s.dispatchUserName.reset();
        s.lastGetIpTime.reset();
        s.showingDeviceList.clear();
        s.normalIPs.reset();
        s.panoIPs.reset();
        s.usingMRServer.reset();
        s.usingPanoMRServer.reset();
        s.usingMRPort.reset();
        s.usingPanoMRPort.reset();
    }
    s.toGetDispaIP = false;
    s.mrMode = false;
    s.zoneIndex = 0;
    s.usingZoneIndex = -1;
}
