// LAN device search; see DeviceScanner.h. The searches keep no object: each
// holds its generation copy, its sockets and its result map on its own stack.
#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/SharedSettings.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Net.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace net = platform::net;
using Millis = std::chrono::milliseconds;

// ---- timings -------------------------------------------------------------------

LanSearchTimings LanSearchTimings::current()
{
    return SharedSettings<LanSearchTimings>::get();
}

void LanSearchTimings::set(const LanSearchTimings &timings)
{
    SharedSettings<LanSearchTimings>::put(timings);
}

void LanSearchTimings::reset()
{
    set(LanSearchTimings {});
}

// ---- generations and small helpers ---------------------------------------------

namespace {

std::atomic<int32_t> g_plainSearch { 0 }; // generation of the plain searches
std::atomic<int32_t> g_receiverSearch { 0 }; // generation of the searches by config ID

constexpr int32_t kOnlineFoundOnLan = 102;
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Searches running now. A search counts itself from before its first
// generation move to its return.
std::atomic<int> g_searchesRunning { 0 };

struct RunningSearch {
    RunningSearch() { ++g_searchesRunning; }
    ~RunningSearch() { --g_searchesRunning; }
    RunningSearch(const RunningSearch &) = delete;
    RunningSearch &operator=(const RunningSearch &) = delete;
};

// Moves a generation on (a stop, or a newer search that supersedes a running
// one) and wakes the waits of the search it ends; the new value. `own` is 1
// when the caller is a search itself (counted in g_searchesRunning). With no
// other search running there is no wait to end, and the bell stays silent:
// a ring wakes every sleeper of the process, and the LAN address loop starts
// a search every 10 s. A search that starts meanwhile counts itself before it
// takes its generation, so it is either counted here or newer than this move.
int32_t bump(std::atomic<int32_t> &counter, int own = 0)
{
    const int32_t value = counter.fetch_add(1) + 1;
    if (g_searchesRunning.load() > own)
        platform::CancelBell::ring();
    return value;
}

// One search's copy of its counter. Every move of the counter goes through
// bump(), so the search's waits sleep until their time or the bell.
struct Generation {
    const std::atomic<int32_t> *counter;
    int32_t mine;
    bool current() const { return counter->load() == mine; }
    net::StillCurrent check() const
    {
        return net::ringingCheck([this] { return current(); });
    }
};

// The longest an answer loop listens. Only time-outs end a loop, so a host
// that keeps sending anything to the answer port (answers or junk) more
// often than one wait would hold the search forever without it; the bound is
// what the loop takes with every wait running out, plus one wait.
class ListenDeadline {
public:
    ListenDeadline(Millis wait, int timeouts, Millis pause = Millis(0))
        : end_(std::chrono::steady_clock::now() + wait * (timeouts + 1) + pause * timeouts)
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// Sleeps d; false as soon as the search is no longer current.
bool pauseWhileCurrent(Millis d, const Generation &gen)
{
    return platform::CancelBell::sleepFor(d, [&gen] { return gen.current(); });
}

void logLine(const std::string &text)
{
    platform::log::info("lan", text);
}

// Milliseconds of the current whole second, counted from 2001-01-01 UTC.
int64_t onlineTimeNow()
{
    return int64_t(std::floor(platform::Clock::now() - kSecondsFrom1970To2001)) * 1000;
}

void markFound(WQDevice &device, bool select)
{
    device.nOnlineStat = kOnlineFoundOnLan;
    device.llOnlineTime = onlineTimeNow();
    if (select)
        device.isSelect = true;
}

// The sending socket: broadcast and address reuse on.
bool openSender(net::Socket &out)
{
    if (net::openUdp(out) != net::NetError::Ok) {
        logLine("fd_cast create error");
        return false;
    }
    if (net::setBroadcast(out.fd(), true) != net::NetError::Ok) {
        logLine("set SO_BROADCAST error1");
        return false;
    }
    if (net::setReuseAddress(out.fd(), true) != net::NetError::Ok) {
        logLine("set SO_BROADCAST error2");
        return false;
    }
    return true;
}

// The answer socket, before binding: the same two options.
bool openAnswerSocket(net::Socket &out)
{
    if (net::openUdp(out) != net::NetError::Ok) {
        logLine("fd_recv create error3");
        return false;
    }
    if (net::setBroadcast(out.fd(), true) != net::NetError::Ok) {
        logLine("set SO_BROADCAST error4");
        return false;
    }
    if (net::setReuseAddress(out.fd(), true) != net::NetError::Ok) {
        logLine("set SO_BROADCAST error5");
        return false;
    }
    return true;
}

// Sends the question; the result is not looked at (a lost question costs
// one answer wait).
void sendQuestion(int fd, const std::string &address, uint32_t port)
{
    const auto to = net::parseIPv4(address);
    if (!to || port == 0 || port > 65535) {
        logLine("search address is not a dotted IPv4 address and port");
        return;
    }
    net::sendTo(fd, *to, uint16_t(port), DeviceScanner::kQuestion, DeviceScanner::kQuestionSize);
}

// Binds the answer socket to any local address at the answer port, trying
// while the search is current. False when every try failed or the search
// was stopped.
bool bindAnswerPort(int fd, uint32_t port, const LanSearchTimings &t, const Generation &gen, const char *failLog)
{
    if (port == 0 || port > 65535)
        return false;
    for (int attempt = 0; attempt < t.bindTries && gen.current(); ++attempt) {
        if (attempt > 0 && !pauseWhileCurrent(t.bindPause, gen))
            return false;
        if (net::bindUdp(fd, net::makeAddress(0, 0, 0, 0), uint16_t(port)) == net::NetError::Ok)
            return true;
        if (failLog)
            logLine(failLog);
    }
    return false;
}

bool multicastLoopOff(int sender, int answer)
{
    return net::setMulticastLoop(sender, false) == net::NetError::Ok
        && net::setMulticastLoop(answer, false) == net::NetError::Ok;
}

// One answer datagram: the buffer is zero-filled first and one byte longer
// than what is read, so the text always ends with a NUL.
struct AnswerBuffer {
    std::array<uint8_t, DeviceScanner::kMaxAnswer + 1> bytes {};
    size_t size = 0;
};

// Receives one datagram that is known to be waiting. False on a receive error.
bool receiveAnswer(int fd, AnswerBuffer &buffer)
{
    buffer.bytes.fill(0);
    buffer.size = 0;
    return net::recvFrom(fd, buffer.bytes.data(), DeviceScanner::kMaxAnswer, buffer.size, nullptr, Millis(0))
        == net::NetError::Ok;
}

std::shared_ptr<WQDevice> decodeAnswer(const AnswerBuffer &buffer)
{
    // Answers of 16 bytes or less cannot hold the 13 fields.
    if (buffer.size <= 16)
        return nullptr;
    return DeviceScanner::decodeLoginInfoFromBytes(buffer.bytes.data(), buffer.size);
}

// The access-point fallback: asks the camera's default address once on a
// socket of its own and waits on that socket for the first decoded answer.
// The found entry, if any.
std::shared_ptr<WQDevice> accessPointFallback(const SdkSettings &s, const LanSearchTimings &t, const Generation &gen)
{
    net::Socket sock;
    if (net::openUdp(sock) != net::NetError::Ok || net::setReuseAddress(sock.fd(), true) != net::NetError::Ok) {
        logLine("fallback socket could not be set up");
        return nullptr;
    }
    sendQuestion(sock.fd(), s.apFallbackAddress, s.apFallbackPort);
    int timeouts = 0;
    AnswerBuffer buffer;
    const ListenDeadline deadline(t.fallbackWait, t.fallbackTimeouts);
    while (gen.current() && !deadline.passed()) {
        const net::NetError w = net::waitReadable(sock.fd(), t.fallbackWait, gen.check());
        if (w == net::NetError::Timeout) {
            if (++timeouts >= t.fallbackTimeouts)
                break;
            continue;
        }
        if (w != net::NetError::Ok || !receiveAnswer(sock.fd(), buffer))
            break;
        if (auto device = decodeAnswer(buffer)) {
            markFound(*device, false);
            return device;
        }
    }
    return nullptr;
}

// Hands a found device to the receiver on the main queue. Every device the
// search counts is handed over, also when a stop lands before the main queue
// runs the delivery: the count the search returns names the devices the
// receiver is told of.
void deliver(const std::shared_ptr<DeviceScanReceiverDelegate> &receiver, const std::shared_ptr<WQDevice> &device)
{
    platform::Dispatch::mainAsync([receiver, device] { receiver->onDeviceReceive(device); });
}

// Reads a decimal field as atoi does (leading blanks, optional sign,
// digits; no digits reads 0), saturating instead of overflowing.
int32_t readDecimal(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max()));
}

} // namespace

// ---- decoding -------------------------------------------------------------------

std::shared_ptr<WQDevice> DeviceScanner::decodeLoginInfoFromBytes(const uint8_t *bytes, size_t size)
{
    if (!bytes)
        return nullptr;
    const auto *chars = reinterpret_cast<const char *>(bytes);
    const size_t length = std::find(chars, chars + size, '\0') - chars;
    std::string_view text(chars, length);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);

    // Fields 0 to 100 at most: splitting stops after the 100th separator.
    constexpr size_t kMaxSeparators = 100;
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t sep = text.find('^', start);
        if (sep == std::string_view::npos || fields.size() == kMaxSeparators) {
            fields.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
            break;
        }
        fields.push_back(text.substr(start, sep - start));
        start = sep + 1;
    }
    for (const auto &field : fields) {
        if (field.size() > kMaxField)
            return nullptr;
    }
    if (fields.size() < 13 || fields[0] != "WQDEVRESULT")
        return nullptr;
    const int32_t code = readDecimal(fields[1]);
    if (code != 100 && code != 200)
        return nullptr;
    const int32_t devID = readDecimal(fields[12]);
    if (devID <= 0)
        return nullptr;

    auto device = std::make_shared<WQDevice>();
    device->strServer = std::string(fields[3]);
    device->nPort = readDecimal(fields[9]);
    device->strMacAddress = std::string(fields[2]);
    device->setDevID(devID);
    device->strUsername = std::string("admin");
    device->strPassword = std::string();
    device->nAddType = AddType::LanSearch;
    device->nConfigID = fields.size() > 13 ? readDecimal(fields[13]) : 0;
    device->isAlarmOn = fields.size() > 14 ? readDecimal(fields[14]) : 0;
    return device;
}

// ---- generations ----------------------------------------------------------------

void DeviceScanner::reset()
{
    bump(g_plainSearch);
    bump(g_receiverSearch);
}

void DeviceScanner::stopLocalDeviceFromLanWithConfigID()
{
    bump(g_receiverSearch);
}

// ---- plain search -----------------------------------------------------------------

std::optional<DeviceScanner::DeviceList> DeviceScanner::getLocalDeviceFromLan()
{
    const RunningSearch running;
    const Generation gen { &g_plainSearch, bump(g_plainSearch, 1) };
    const SdkSettings s = SdkSettings::current();
    const LanSearchTimings t = LanSearchTimings::current();
    std::map<std::string, std::shared_ptr<WQDevice>> found; // by MAC; the first answer wins
    bool bindFailed = false;

    if (gen.current()) {
        net::Socket sender;
        if (!openSender(sender))
            return std::nullopt;

        // The question goes out once the answer port is bound: a device
        // that answers at once would otherwise answer into nothing.
        net::Socket answers;
        if (!openAnswerSocket(answers))
            return std::nullopt;
        if (!bindAnswerPort(answers.fd(), s.lanAnswerPort, t, gen, nullptr)) {
            // A stopped search returns what it has; only real bind failures
            // make the search fail.
            if (gen.current()) {
                logLine("bind fail -----");
                bindFailed = true;
            }
        } else if (!multicastLoopOff(sender.fd(), answers.fd())) {
            std::fprintf(stderr, "setsockopt:IP_MULTICAST_LOOP\n");
            return std::nullopt;
        } else {
            sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort);
            int timeouts = 0;
            AnswerBuffer buffer;
            const ListenDeadline deadline(t.answerWait, t.answerTimeouts, t.resendPause);
            while (gen.current() && !deadline.passed()) {
                // The answer wait and the pause after a time-out are slept as
                // one: the thread wakes once per question that found no more
                // answers, not twice. An answer that comes within the pause
                // counts the time-out, and is taken after the question goes
                // out again, as when the pause is slept on its own.
                const auto waitStart = std::chrono::steady_clock::now();
                const net::NetError w = net::waitReadable(answers.fd(), t.answerWait + t.resendPause, gen.check());
                const auto waited = std::chrono::steady_clock::now() - waitStart;
                if (w == net::NetError::Ok && waited < t.answerWait) {
                    if (!receiveAnswer(answers.fd(), buffer))
                        continue;
                    auto device = decodeAnswer(buffer);
                    if (device && !found.count(textOf(device->strMacAddress))) {
                        markFound(*device, true);
                        found.emplace(textOf(device->strMacAddress), device);
                    }
                } else if (w == net::NetError::Timeout || w == net::NetError::Ok) {
                    const auto pauseLeft = t.answerWait + t.resendPause - waited;
                    if (w == net::NetError::Ok && pauseLeft > pauseLeft.zero()
                        && !pauseWhileCurrent(std::chrono::ceil<Millis>(pauseLeft), gen))
                        break;
                    if (!gen.current())
                        break;
                    sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort);
                    if (++timeouts >= t.answerTimeouts)
                        break;
                } else {
                    break;
                }
            }
        }
    }

    if (found.empty() && gen.current() && !bindFailed) {
        if (auto device = accessPointFallback(s, t, gen))
            found.emplace(textOf(device->strMacAddress), device);
    }
    if (bindFailed)
        return std::nullopt;
    DeviceList list;
    list.reserve(found.size());
    for (auto &entry : found)
        list.push_back(entry.second);
    return list;
}

// ---- search by config ID ------------------------------------------------------------

int32_t DeviceScanner::getLocalDeviceFromLanWithConfigID(int32_t configID,
    std::shared_ptr<DeviceScanReceiverDelegate> receiver)
{
    const RunningSearch running;
    bump(g_receiverSearch, 1);
    if (!receiver || configID < 0 || configID > 10)
        return ResultCode::BadArgument;
    // The search's own generation is the value it sets: a stop (or a newer
    // search) landing right after is never taken for this search's start.
    bump(g_plainSearch, 1);
    const Generation gen { &g_receiverSearch, bump(g_receiverSearch, 1) };
    const SdkSettings s = SdkSettings::current();
    const LanSearchTimings t = LanSearchTimings::current();
    int32_t handed = 0;

    while (gen.current()) {
        std::map<std::string, std::shared_ptr<WQDevice>> seen; // by MAC, this pass
        net::Socket sender, answers;
        if (!openSender(sender)) {
            pauseWhileCurrent(t.failedPassPause, gen);
            continue;
        }
        if (!openAnswerSocket(answers)) {
            pauseWhileCurrent(t.failedPassPause, gen);
            continue;
        }
        if (!bindAnswerPort(answers.fd(), s.lanAnswerPort, t, gen, "bind failed"))
            return handed;
        if (!multicastLoopOff(sender.fd(), answers.fd())) {
            pauseWhileCurrent(t.failedPassPause, gen);
            continue;
        }
        sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort); // once answers can be heard

        bool passFound = false;
        int timeouts = 0;
        AnswerBuffer buffer;
        const ListenDeadline deadline(t.answerWait, t.answerTimeouts, t.resendPause);
        while (gen.current() && !deadline.passed()) {
            const net::NetError w = net::waitReadable(answers.fd(), t.answerWait, gen.check());
            if (w == net::NetError::Cancelled)
                break;
            if (w == net::NetError::Ok) {
                if (!receiveAnswer(answers.fd(), buffer))
                    continue;
                auto device = decodeAnswer(buffer);
                if (!device || seen.count(textOf(device->strMacAddress)))
                    continue;
                seen.emplace(textOf(device->strMacAddress), device);
                if (device->nConfigID == configID) {
                    markFound(*device, true);
                    passFound = true;
                    deliver(receiver, device);
                    ++handed;
                }
                continue;
            }
            if (++timeouts >= t.answerTimeouts || passFound)
                break;
            sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort);
            pauseWhileCurrent(t.resendPause, gen);
        }
        if (passFound)
            return handed;
    }
    return handed;
}

int32_t DeviceScanner::getLocalDeviceFromLanWithConfigID2(int32_t configID,
    std::shared_ptr<DeviceScanReceiverDelegate> receiver)
{
    const RunningSearch running;
    bump(g_receiverSearch, 1);
    if (!receiver || configID < 0 || configID > 10)
        return ResultCode::BadArgument;
    // The search's own generation is the value it sets: a stop (or a newer
    // search) landing right after is never taken for this search's start.
    bump(g_plainSearch, 1);
    const Generation gen { &g_receiverSearch, bump(g_receiverSearch, 1) };
    const SdkSettings s = SdkSettings::current();
    const LanSearchTimings t = LanSearchTimings::current();
    int32_t handed = 0;
    bool bindFailed = false;
    std::map<std::string, std::shared_ptr<WQDevice>> seen;

    net::Socket sender, answers;
    const bool ready = net::openUdp(sender, { .reuseAddress = true, .broadcast = true }) == net::NetError::Ok
        && net::openUdp(answers, { .reuseAddress = true, .broadcast = true }) == net::NetError::Ok;
    if (ready) {
        if (!bindAnswerPort(answers.fd(), s.lanAnswerPort, t, gen, nullptr)) {
            bindFailed = gen.current();
        } else {
            sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort); // once answers can be heard
            int timeouts = 0;
            AnswerBuffer buffer;
            const ListenDeadline deadline(t.answerWait, t.answerTimeouts, t.resendPause);
            while (gen.current() && !deadline.passed()) {
                const net::NetError w = net::waitReadable(answers.fd(), t.answerWait, gen.check());
                if (w == net::NetError::Cancelled)
                    break;
                if (w == net::NetError::Ok) {
                    if (!receiveAnswer(answers.fd(), buffer))
                        continue;
                    if (buffer.size > 16)
                        timeouts = 0;
                    auto device = decodeAnswer(buffer);
                    if (!device || seen.count(textOf(device->strMacAddress)))
                        continue;
                    seen.emplace(textOf(device->strMacAddress), device);
                    if (device->nConfigID == configID) {
                        markFound(*device, true);
                        deliver(receiver, device);
                        ++handed;
                    }
                    continue;
                }
                ++timeouts;
                if (timeouts >= t.answerTimeouts || handed > 0)
                    break;
                if (timeouts == 4 && seen.empty())
                    sendQuestion(sender.fd(), s.lanSearchAddress, s.lanSearchPort);
                pauseWhileCurrent(t.resendPause, gen);
            }
        }
        net::setBroadcast(sender.fd(), false);
        net::setBroadcast(answers.fd(), false);
    }
    sender.reset();
    answers.reset();
    if (ready && seen.empty() && !bindFailed && gen.current()) {
        if (auto device = accessPointFallback(s, t, gen)) {
            deliver(receiver, device);
            ++handed;
        }
    }
    return handed;
}
