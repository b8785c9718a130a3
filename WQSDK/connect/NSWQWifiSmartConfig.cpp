// Wi-Fi smart link sender; see NSWQWifiSmartConfig.h.
#include "WQSDK/connect/NSWQWifiSmartConfig.h"
#include "WQSDK/connect/SharedSettings.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/Gb18030.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Log.h"
#include "platform/Net.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

namespace net = platform::net;

namespace {

// Sends a Wi-Fi name, password and config digit as the addresses of multicast groups, repeating
// the sequence until told to stop. StartSmartConnectionSSID checks and converts the texts, has
// groupSequence build the addresses once, then loops over them with udpBroadcast. The generation
// counter is the shared state that ends a run: each start and stop raises it, and a sender goes on
// only while it equals the value its own start produced.
std::atomic<int32_t> g_smartLinkGeneration { 0 };

void logLine(const std::string &text)
{
    platform::log::info("smartlink", text);
}

// Characters of a UTF-8 text as the user typed them (UTF-16 units, so a
// character outside the basic plane counts twice); nothing when the text is
// not UTF-8.
std::optional<size_t> characterCount(const std::string &utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte,
        // or a character cut off at the end, makes the whole text invalid.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > utf8.size())
            return std::nullopt;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string dotted(int a, int b, int c, int d)
{
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

// A new socket with the sender's options; false (socket closed) when one of
// them cannot be set.
bool openSenderSocket(net::Socket &sock, const SdkSettings &s)
{
    if (net::openUdp(sock) != net::NetError::Ok)
        return false;
    // The chain stops at the first option that fails, and its name is logged. The multicast TTL of
    // 1 keeps the datagrams on the local network.
    const char *failed = nullptr;
    if (net::setReuseAddress(sock.fd(), true) != net::NetError::Ok)
        failed = "SO_REUSEADDR error";
    else if (net::setBroadcast(sock.fd(), true) != net::NetError::Ok)
        failed = "SO_BROADCAST error";
    else if (net::setMulticastTtl(sock.fd(), 1) != net::NetError::Ok)
        failed = "IP_MULTICAST_TTL error";
    else if (!s.multicastInterface.empty()) {
        const auto local = net::parseIPv4(s.multicastInterface);
        if (!local || net::setMulticastInterface(sock.fd(), *local) != net::NetError::Ok)
            failed = "IP_MULTICAST_IF error";
    }
    if (failed) {
        logLine(failed);
        sock.reset();
        return false;
    }
    return true;
}

void pause(std::chrono::milliseconds d)
{
    if (d.count() > 0)
        std::this_thread::sleep_for(d);
}

} // namespace

SmartLinkSettings SmartLinkSettings::current()
{
    return SharedSettings<SmartLinkSettings>::get();
}

void SmartLinkSettings::set(const SmartLinkSettings &settings)
{
    SharedSettings<SmartLinkSettings>::put(settings);
}

void SmartLinkSettings::reset()
{
    set(SmartLinkSettings {});
}

std::optional<std::vector<std::string>> NSWQWifiSmartConfig::groupSequence(const std::vector<uint8_t> &ssid,
    const std::vector<uint8_t> &payload, int firstOctet)
{
    if (ssid.size() > kMaxSsidBytes || firstOctet < 0 || firstOctet > 255)
        return std::nullopt;
    // Rounds up to whole pairs. As 19 + sp + pp may not pass 255, an SSID of 32 bytes (sp = 16)
    // leaves 220 pairs, or 440 payload bytes.
    const int sp = int(ssid.size() + 1) / 2;
    const int pp = int(payload.size() + 1) / 2;
    // The closing group has the highest number; every number is one octet.
    if (payload.size() > 512 || 19 + sp + pp > 255)
        return std::nullopt;
    auto byteAt = [](const std::vector<uint8_t> &text, size_t i) { return i < text.size() ? int(text[i]) : 0; };

    std::vector<std::string> groups;
    groups.push_back(dotted(firstOctet, 84, 85, sp + pp + 3));
    for (int i = 1; i <= sp; ++i)
        groups.push_back(dotted(firstOctet, 16 + i, byteAt(ssid, 2 * i - 2), byteAt(ssid, 2 * i - 1)));
    groups.push_back(dotted(firstOctet, 17 + sp, 0, 0));
    for (int i = 1; i <= pp; ++i)
        groups.push_back(dotted(firstOctet, 17 + sp + i, byteAt(payload, 2 * i - 2), byteAt(payload, 2 * i - 1)));
    groups.push_back(dotted(firstOctet, 18 + sp + pp, 0, 0));
    groups.push_back(dotted(firstOctet, 19 + sp + pp, 0, 0));
    return groups;
}

int32_t NSWQWifiSmartConfig::StopSmartConnection()
{
    // fetch_add returns the old value, so adding 1 gives the value this call set, even if another
    // thread raises the counter right after. The call does not wait for the sender to end.
    return g_smartLinkGeneration.fetch_add(1) + 1;
}

int32_t NSWQWifiSmartConfig::currentGeneration()
{
    return g_smartLinkGeneration.load();
}

int32_t NSWQWifiSmartConfig::udpBroadcast(int socket, const char *addr, int port, const uint8_t *data, int size)
{
    if (socket <= 0)
        return -1;
    const auto to = addr ? net::parseIPv4(addr) : std::nullopt;
    // A null data pointer passes only with size 0.
    if (!to || port <= 0 || port > 65535 || size < 0 || (!data && size > 0))
        return -1;
    size_t sent = 0;
    if (net::sendTo(socket, *to, uint16_t(port), data, size_t(size), &sent) != net::NetError::Ok)
        return -1;
    return int32_t(sent);
}

int32_t NSWQWifiSmartConfig::StartSmartConnectionSSID(const std::optional<std::string> &ssid,
    const std::optional<std::string> &password, int32_t configID)
{
    // Raised before the arguments are checked, so even a start that is then refused ends the
    // sender already running.
    const int32_t mine = g_smartLinkGeneration.fetch_add(1) + 1;
    // Staying within 1 to 9 keeps the ID to one digit, so the password always begins at the second
    // payload byte.
    if (configID < 1 || configID > 9)
        return ResultCode::SmartLinkBadConfigId;
    const std::string pwd = password.value_or(std::string());
    const auto pwdChars = characterCount(pwd);
    if (!pwdChars)
        return ResultCode::BadArgument;
    // An empty password is allowed; only 1 to 7 characters are refused. The count is taken from
    // the typed text, not from the converted bytes.
    if (*pwdChars > 0 && *pwdChars < 8)
        return ResultCode::SmartLinkShortPassword;

    const auto ssidBytes = gb18030::fromUtf8(ssid.value_or(std::string()));
    const auto payloadBytes = gb18030::fromUtf8(std::to_string(configID) + pwd);
    if (!ssidBytes || !payloadBytes)
        return ResultCode::BadArgument;
    // Both settings are read once, so later changes reach the next start, not this run.
    const SmartLinkSettings link = SmartLinkSettings::current();
    const SdkSettings s = SdkSettings::current();
    const auto groups = groupSequence(*ssidBytes, *payloadBytes, int(s.smartLinkGroupOctet));
    if (!groups) {
        logLine("SSID or password too long for the group addresses");
        return ResultCode::BadArgument;
    }
    const int port = int(s.smartLinkPort);
    // Groups after which no pause follows: the SSID end and the payload end.
    const size_t ssidEnd = 1 + (ssidBytes->size() + 1) / 2;
    // The second to last address. With the ten groups of an SSID "ab" and a nine-byte payload this
    // is index 8, and ssidEnd is 2.
    const size_t payloadEnd = groups->size() - 2;

    const std::array<uint8_t, kDatagramSize> zeros {};
    net::Socket sock;
    // A stop takes effect between sequences. Ten groups pause after eight of them, so at the
    // default 10 ms a running sequence still lasts at least 80 ms.
    while (g_smartLinkGeneration.load() == mine) {
        // The socket is kept from one sequence to the next; this opens one on the first round and
        // after a failed send.
        if (!sock && !openSenderSocket(sock, s)) {
            pause(link.retryPause);
            continue;
        }
        for (size_t g = 0; g < groups->size(); ++g) {
            const char *addr = (*groups)[g].c_str();
            udpBroadcast(sock.fd(), addr, port, zeros.data(), int(zeros.size()));
            // The result of the second datagram decides whether the group counts as sent; the
            // first one's is not looked at.
            if (udpBroadcast(sock.fd(), addr, port, zeros.data(), int(zeros.size())) <= 0) {
                // Drop the sequence; the next one makes a new socket. The
                // pause keeps a lasting failure from spinning the thread.
                sock.reset();
                pause(link.retryPause);
                break;
            }
            if (g != ssidEnd && g != payloadEnd)
                pause(link.groupPause);
        }
    }
    return ResultCode::SmartLinkStopped;
}
