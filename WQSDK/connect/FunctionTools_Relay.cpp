// Relay ("MR") server choice and connect: the zone tables of relay hosts and
// fallback addresses, the panorama-camera test, host resolution, and the
// connects that draw on the dispatch lists, the relay that answered last and
// the zone tables, in that order. All state lives in GlobleVar; the zone
// address cache here is the only table of this file's own.
//
// Called on worker threads (logins, players, services); every connect waits
// at most LoginTimings::connect.
#include "WQSDK/connect/FunctionTools.h"

#include "WQSDK/connect/DispaManager.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

namespace {

using platform::net::Socket;

const char *const kBadZoneAddress = "192.168.0.1"; // every lookup of an unknown zone
constexpr size_t kCacheAddressMax = 19; // characters a cache slot keeps

// Which of the built-in fallback addresses an entry names.
enum class Fallback { CA, CB, CC, XA, XB, PA };

// Turns a table entry into address text from the settings given. A list shorter than the entry
// needs yields an empty string, not an out-of-range read; connectToServer refuses that at once, so
// a missing entry costs the caller no connect wait.
std::string fallbackAddress(const SdkSettings &s, Fallback which)
{
    auto at = [](const std::vector<std::string> &list, size_t i) {
        return i < list.size() ? list[i] : std::string();
    };
    switch (which) {
    case Fallback::CA:
        return at(s.chinaFallbacks, 0);
    case Fallback::CB:
        return at(s.chinaFallbacks, 1);
    case Fallback::CC:
        return at(s.chinaFallbacks, 2);
    case Fallback::XA:
        return at(s.overseasFallbacks, 0);
    case Fallback::XB:
        return at(s.overseasFallbacks, 1);
    case Fallback::PA:
        return s.panoFallback;
    }
    return {};
}

// The fallback of each zone's host (zones 2 to 12; index 0 = zone 2).
constexpr Fallback kZoneHostFallback[11] = { Fallback::XB, Fallback::XA, Fallback::XA, Fallback::XB,
    Fallback::XA, Fallback::XA, Fallback::XA, Fallback::XA, Fallback::XA, Fallback::XA, Fallback::XA };

// Fallback list by zone (three entries), device kind aside.
std::array<Fallback, 3> zoneFallbackList(int32_t zone, bool chinese)
{
    // The three entries are tried in order, and repeats are allowed so that each zone has exactly
    // three. Zone 0 depends on the interface language, zone 1 does not. This order is separate
    // from kZoneHostFallback: zone 5 starts with XA here but has XB as the fallback of its host.
    switch (zone) {
    case 0:
        return chinese ? std::array { Fallback::CA, Fallback::CB, Fallback::CC }
                       : std::array { Fallback::XA, Fallback::XB, Fallback::XA };
    case 1:
        return { Fallback::CA, Fallback::CB, Fallback::CC };
    case 2:
    case 12:
        return { Fallback::XB, Fallback::XA, Fallback::XA };
    case 3:
    case 5:
    case 6:
    case 10:
        return { Fallback::XA, Fallback::XB, Fallback::XA };
    case 4:
    case 7:
    case 8:
    case 9:
        return { Fallback::XA, Fallback::XA, Fallback::XB };
    case 11:
        return { Fallback::XB, Fallback::XB, Fallback::XA };
    default:
        // A zone outside 0..12 still gets CA three times, whereas resolveZoneHost answers such a
        // zone with kBadZoneAddress.
        return { Fallback::CA, Fallback::CA, Fallback::CA };
    }
}

// Returns a reference into set, or to a static empty string when set is empty, so the caller must
// keep set alive while it uses the result. An empty result is harmless later: getIpAddressForHost
// gives nothing for it and the fallback address is taken.
const std::string &randomOf(const std::vector<std::string> &set)
{
    static const std::string none;
    if (set.empty())
        return none;
    const int32_t last = int32_t(set.size()) - 1;
    // Both ends are inclusive: four hosts give last = 3 and an index from 0 to 3. The clamp keeps
    // the index within the list whatever number comes back.
    return set[size_t(std::clamp(FunctionTools::getRandomNumber(0, last), 0, last))];
}

// Zone address cache: known relay host name -> address text. Nothing in
// the product fills it, so lookups normally resolve.
std::mutex cacheMutex;
std::map<std::string, std::string> domainCache; // guarded by cacheMutex

// Panorama hosts are not looked up here, so setDomain stores nothing for a name found only in that
// list.
bool isKnownRelayHost(const SdkSettings &s, const std::string &host)
{
    auto in = [&](const auto &list) { return std::find(list.begin(), list.end(), host) != list.end(); };
    return in(s.chinaRelayHosts) || in(s.overseasRelayHosts) || in(s.zoneHosts);
}

// Hands out a copy, because the entry may be overwritten or erased by another thread as soon as
// the lock is released.
std::optional<std::string> cachedAddress(const std::string &host)
{
    std::lock_guard lock(cacheMutex);
    const auto it = domainCache.find(host);
    if (it == domainCache.end())
        return std::nullopt;
    return it->second;
}

// Steps 1 to 5 of the relay host lookup; pano selects the panorama set
// (only for a Chinese interface or zone 1, as the tables say).
std::string resolveZoneHost(bool wantPano)
{
    const SdkSettings s = SdkSettings::current();
    const int32_t zone = GlobleVar::getZoneIndex();
    // This test must stay ahead of the indexing below: zones 2 to 12 become 0 to 10, which are
    // exactly the eleven entries of kZoneHostFallback.
    if (zone < 0 || zone > 12)
        return kBadZoneAddress;

    const bool chinese = FunctionTools::isChineseInterface();
    std::string host;
    Fallback fallback = Fallback::CA;
    bool panoHost = false;
    // Zone 0 follows the interface language: Chinese shares the branch of zone 1, any other
    // language takes the overseas hosts. Only this branch looks at wantPano, so in the other zones
    // a panorama camera gets the same host as any other device.
    if (zone == 1 || (zone == 0 && chinese)) {
        panoHost = wantPano;
        host = randomOf(panoHost ? s.panoRelayHosts : s.chinaRelayHosts);
        fallback = Fallback::CA; // also for panorama hosts
    } else if (zone == 0) {
        host = randomOf(s.overseasRelayHosts);
        fallback = Fallback::XA;
    } else {
        host = s.zoneHosts[size_t(zone - 2)];
        // For example, zone 5 reads index 3 of the table, which is XB, while zone 6 reads index 4,
        // which is XA.
        fallback = kZoneHostFallback[zone - 2];
    }

    // A cached address is returned as stored, before any resolution and without the loopback test
    // below.
    if (const auto cached = cachedAddress(host))
        return *cached;
    const std::optional<std::string> resolved = FunctionTools::getIpAddressForHost(host);
    // The relay hosts must never point back at this machine's own loopback
    // relay stand-in; the product's panorama hosts are exempt.
    if (resolved && (panoHost || (resolved->size() >= 7 && *resolved != "127.0.0.1")))
        return *resolved;
    // Reached when the host did not resolve or its answer was refused above. The result is address
    // text either way, which matters because connectToServer does not resolve names.
    return fallbackAddress(s, fallback);
}

// The kind of relay in use a default connect reads and records.
bool usesPanoRelay(int32_t devID)
{
    return FunctionTools::isPanoCamera(devID) && FunctionTools::prefersChineseLanguage();
}

// Tries the saved relay, then the zone host, then three fallback entries, so a call in which
// nothing answers can make five connects, each with its own wait. With byDevice false the device
// ID is ignored and the ordinary relay slot is used.
Socket connectDefault(int32_t devID, uint32_t port, bool byDevice)
{
    const bool pano = byDevice && usesPanoRelay(devID);
    const std::optional<std::string> saved
        = pano ? GlobleVar::getUsingPanoMRServer() : GlobleVar::getUsingMRServer();
    // After a zone change the saved relay belongs to the former zone, so it is skipped and the
    // choice starts again from the zone tables.
    if (saved && !saved->empty() && !GlobleVar::isUsingZoneChange()) {
        Socket s = FunctionTools::connectToServer(*saved, int32_t(port));
        if (s)
            return s; // the saved relay answered: nothing is recorded
    }

    std::string answered
        = byDevice ? FunctionTools::getMRServerDomainWithDeviceID(devID) : FunctionTools::getMRServerDomain();
    Socket s = FunctionTools::connectToServer(answered, int32_t(port));
    // The loop stops at the first socket that connects, so answered still holds the address that
    // belongs to s when it is recorded below. If the zone host answered, the loop body never runs.
    for (int32_t i = 0; i < 3 && !s; ++i) {
        answered = byDevice ? FunctionTools::getMRServerIP(i, devID) : FunctionTools::getMRServerIP(i);
        s = FunctionTools::connectToServer(answered, int32_t(port));
    }
    // When nothing answered, the saved relay and the saved zone stay as they were.
    if (!s)
        return s;
    // Only the address is recorded, not the port. The online check and the relay connect share
    // this slot, so a relay found by one is the first that the other tries.
    if (pano)
        GlobleVar::setUsingPanoMRServer(answered);
    else
        GlobleVar::setUsingMRServer(answered);
    GlobleVar::saveUsingZoneIndex();
    return s;
}

} // namespace

Socket FunctionTools::connectToServer(const std::optional<std::string> &address, int32_t port)
{
    // The range is checked before the cast to uint16_t, which would otherwise wrap: 65616 would
    // turn into port 80. A uint32_t port too large for int32_t arrives here negative and is
    // refused as well.
    if (!address || address->empty() || port <= 0 || port > 65535)
        return {};
    const std::optional<in_addr> ip = platform::net::parseIPv4(*address);
    if (!ip)
        return {};
    Socket out;
    const platform::net::NetError e
        = platform::net::connectTcp(*ip, uint16_t(port), LoginTimings::current().connect, out);
    if (e != platform::net::NetError::Ok) {
        platform::log::debug("relay",
            "connect to " + *address + ":" + std::to_string(port) + " failed: " + platform::net::errorText(e));
        return {};
    }
    return out;
}

// Works on the decimal text, so the prefix rules hold for longer IDs too: 22000000 and 220000000
// both pass, 2200000 has only seven digits and fails. A negative ID begins with a minus sign and
// matches no prefix.
bool FunctionTools::isPanoCamera(int32_t devID)
{
    const std::string text = std::to_string(devID);
    if (text.size() <= 7)
        return false;
    auto begins = [&](const char *prefix) { return text.rfind(prefix, 0) == 0; };
    if (begins("22") || begins("23") || begins("25") || begins("28"))
        return true;
    // The numeric bounds narrow this prefix to 26200000 through 26799999. A nine-digit ID such as
    // 262000000 has the prefix but lies above the upper bound.
    return begins("26") && devID > 26199999 && devID < 26800000;
}

std::optional<std::string> FunctionTools::getIpAddressForHost(const std::optional<std::string> &host)
{
    if (!host || host->empty())
        return std::nullopt;
    in_addr address {};
    const platform::net::NetError e = platform::net::resolveIPv4(*host, address);
    if (e != platform::net::NetError::Ok) {
        platform::log::debug("relay", "resolving " + *host + " failed: " + platform::net::errorText(e));
        return std::nullopt;
    }
    return platform::net::toText(address);
}

bool FunctionTools::isWithDot(const std::optional<std::string> &text)
{
    return text && text->find('.') != std::string::npos;
}

int32_t FunctionTools::findCodecIDByCodecName(const std::optional<std::string> &name)
{
    if (!name)
        return 0;
    // The decoder library's historical ids, as recordings and players name them.
    static const std::map<std::string, int32_t> ids { { "H264", 28 }, { "MPEG1VIDEO", 1 },
        { "MPEG2VIDEO", 2 }, { "MPEG2VIDEO_XVMC", 3 }, { "MPEG4", 13 }, { "RAWVIDEO", 14 },
        { "MSMPEG4V1", 15 }, { "MSMPEG4V2", 16 }, { "MSMPEG4V3", 17 }, { "ADPCM", 69633 }, { "MJPEG", 8 },
        { "H265", 174 } };
    std::string upper = *name;
    // The unsigned char parameter matters: std::toupper is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes. "h264" becomes "H264" and gives
    // 28.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const auto it = ids.find(upper);
    return it == ids.end() ? 0 : it->second;
}

uint32_t FunctionTools::getMRPort(int32_t flag)
{
    return flag == 0 ? SdkSettings::current().relayPort : 0;
}

uint32_t FunctionTools::getMROnlinePort()
{
    return SdkSettings::current().onlineCheckPort;
}

std::shared_ptr<LoginHandle> FunctionTools::getLoginHandleFromMR(int32_t, const std::string &, int32_t,
                                                                 const std::string &, const std::string &)
{
    return nullptr;
}

std::shared_ptr<LoginHandle> FunctionTools::getLoginHandle(int32_t, const std::string &, int32_t, const std::string &,
                                                           const std::string &)
{
    return nullptr;
}

// True does not mean that something was stored: an unknown host is ignored and still reports true.
// A second call for the same host overwrites the first address.
bool FunctionTools::setDomain(const std::optional<std::string> &host, const std::optional<std::string> &address)
{
    if (!host || !address)
        return false;
    if (isKnownRelayHost(SdkSettings::current(), *host)) {
        std::lock_guard lock(cacheMutex);
        domainCache[*host] = address->substr(0, kCacheAddressMax);
    }
    return true;
}

void FunctionTools::clearDomainCache()
{
    std::lock_guard lock(cacheMutex);
    domainCache.clear();
}

std::string FunctionTools::getMRServerDomainWithDeviceID(int32_t devID)
{
    return resolveZoneHost(isPanoCamera(devID));
}

std::string FunctionTools::getMRServerDomain()
{
    return resolveZoneHost(false);
}

std::string FunctionTools::getMRServerIP(int32_t index, int32_t devID)
{
    const SdkSettings s = SdkSettings::current();
    const int32_t zone = GlobleVar::getZoneIndex();
    const bool chinese = isChineseInterface();
    // Out-of-range indexes are pulled to the nearest entry: -1 reads entry 0 and 7 reads entry 2.
    const size_t i = size_t(std::clamp(index, 0, 2));
    // Only zone 0 with a Chinese interface puts the panorama address first, followed by CA and CB.
    // In zone 1 a panorama camera gets the plain list CA, CB, CC.
    if (zone == 0 && chinese && isPanoCamera(devID)) {
        constexpr Fallback pano[3] = { Fallback::PA, Fallback::CA, Fallback::CB };
        return fallbackAddress(s, pano[i]);
    }
    return fallbackAddress(s, zoneFallbackList(zone, chinese)[i]);
}

std::string FunctionTools::getMRServerIP(int32_t index)
{
    const SdkSettings s = SdkSettings::current();
    const int32_t zone = GlobleVar::getZoneIndex();
    return fallbackAddress(s, zoneFallbackList(zone, isChineseInterface())[size_t(std::clamp(index, 0, 2))]);
}

std::optional<std::string> FunctionTools::getMRServer(int32_t kind)
{
    const SdkSettings s = SdkSettings::current();
    switch (kind) {
    case 0: {
        const bool chinese = isChineseInterface();
        // The reference points into s, which lives until the function returns, so no copy is
        // needed.
        const std::string &host = randomOf(chinese ? s.chinaRelayHosts : s.overseasRelayHosts);
        if (const auto resolved = getIpAddressForHost(host))
            return resolved;
        return fallbackAddress(s, chinese ? Fallback::CA : Fallback::XA);
    }
    case 1:
        return fallbackAddress(s, Fallback::CA);
    case 2:
        return fallbackAddress(s, Fallback::CB);
    case 3:
        return fallbackAddress(s, Fallback::CC);
    default:
        return std::nullopt;
    }
}

// Tells connectToMRServerWithdeviceID whether to ask the dispatch server first. Only the list of
// the device's own kind is examined; an empty panorama list does not cause a fetch for an ordinary
// camera.
bool FunctionTools::shouldUpdateIPs(int32_t devID)
{
    if (GlobleVar::isUsingZoneChange() || GlobleVar::isOverTime())
        return true;
    const auto list = isPanoCamera(devID) ? GlobleVar::getPanoIPs() : GlobleVar::getNormalIPs();
    return !list || list->empty();
}

// The first address that answers wins and is recorded as the relay in use, so a later default
// connect can start with it. Each address that does not answer can cost a full connect wait. The
// kind is judged by the ID alone here, while usesPanoRelay also asks for the preferred language.
Socket FunctionTools::connectWithDispaIpAndDeviceID(int32_t devID)
{
    const bool pano = isPanoCamera(devID);
    const uint32_t port = GlobleVar::getUsingMRPort(); // panorama cameras too
    const auto list = pano ? GlobleVar::getPanoIPs() : GlobleVar::getNormalIPs();
    if (!list)
        return {};
    for (const std::string &address : *list) {
        Socket s = connectToServer(address, int32_t(port));
        if (!s)
            continue;
        if (pano)
            GlobleVar::setUsingPanoMRServer(address);
        else
            GlobleVar::setUsingMRServer(address);
        GlobleVar::saveUsingZoneIndex();
        return s;
    }
    return {};
}

Socket FunctionTools::connectToMRServerDefaultWithdeviceID(int32_t devID)
{
    // Uses the same test as connectDefault, so the port and the saved relay are of the same kind.
    const uint32_t port = usesPanoRelay(devID) ? GlobleVar::getUsingPanoMRPort() : GlobleVar::getUsingMRPort();
    return connectDefault(devID, port, true);
}

Socket FunctionTools::connectToMRServerFormOnlineCheckWithDeviceID(int32_t devID)
{
    return connectDefault(devID, GlobleVar::getUsingOnlineMRPort(), true);
}

Socket FunctionTools::connectToMRServer()
{
    // The 0 is only a filler: with byDevice false no device test is made on it.
    return connectDefault(0, GlobleVar::getUsingMRPort(), false);
}

Socket FunctionTools::connectToMRServerWithdeviceID(int32_t devID)
{
    // With lists that are still current no dispatch request is made. If none of their addresses
    // answers, the default chain is tried directly, without fetching new lists.
    if (!shouldUpdateIPs(devID)) {
        if (Socket s = connectWithDispaIpAndDeviceID(devID))
            return s;
        return connectToMRServerDefaultWithdeviceID(devID);
    }

    const std::vector<int32_t> shown = GlobleVar::getShowingDeviceList().value_or(std::vector<int32_t> {});
    const std::optional<DispaReply> reply
        = DispaManager::sharedDispaManager().getIPfromDispa(shown, GlobleVar::getDispaIPusername().value_or(""));
    // The new lists must be stored before the connect, which reads them back from GlobleVar. A
    // failed request skips the held lists too and goes straight to the default chain, whereas a
    // reply with an empty list lets the held one be tried even when it is old.
    if (reply) {
        // An empty list leaves the held one as it was.
        if (!reply->normalip.empty())
            GlobleVar::setNormalIPs(reply->normalip);
        if (!reply->panoip.empty())
            GlobleVar::setPanoIPs(reply->panoip);
        if (Socket s = connectWithDispaIpAndDeviceID(devID))
            return s;
    }
    return connectToMRServerDefaultWithdeviceID(devID);
}
