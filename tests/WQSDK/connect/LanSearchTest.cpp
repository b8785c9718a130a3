// LAN device search against simulated cameras: answer decoding, the plain
// search (broadcast, de-duplication by MAC, the access-point fallback, bind
// failure) and the search by config ID (delivery on the main queue, argument
// checks, stopping). Every search runs in a network namespace of the test's
// own; the "LAN" there is a hub on the loopback broadcast address that hands
// each question to the simulated cameras, as a real broadcast would.
#include "LanSearchNamespace.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Net.h"
#include "sim/Fleet.h"
#include "sim/LanSearchResponder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<WQDevice> decode(const std::string &text)
{
    return DeviceScanner::decodeLoginInfoFromBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Fields 0-14 of a well-formed answer, joined by "^".
std::string answer(const std::vector<std::string> &fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i ? "^" : "") + fields[i];
    return text;
}

std::vector<std::string> goodFields()
{
    return { "WQDEVRESULT", "100", "AA:BB:CC:DD:EE:01", "127.0.0.11", "255.0.0.0", "g", "d1", "d2", "name", "5656",
        "1", "0", "10001", "4", "1" };
}

// The device entries the plain search returned, by MAC.
std::map<std::string, std::shared_ptr<WQDevice>> byMac(const DeviceScanner::DeviceList &list)
{
    std::map<std::string, std::shared_ptr<WQDevice>> out;
    for (const auto &d : list)
        out[textOf(d->strMacAddress)] = d;
    return out;
}

// Runs a blocking search on a worker and keeps its result for the test;
// never outlives the search.
template <class R>
struct Background {
    std::mutex mutex;
    std::optional<R> result; // guarded by mutex
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };

    ~Background()
    {
        if (started && !done) {
            DeviceScanner::reset();
            wqtest::waitUntil([this] { return done.load(); }, std::chrono::seconds(10));
        }
    }
    template <class F>
    void start(F f)
    {
        started = true;
        platform::Dispatch::globalAsync([this, f] {
            R r = f();
            {
                std::lock_guard lock(mutex);
                result = std::move(r);
            }
            done = true;
        });
    }
    R get()
    {
        std::lock_guard lock(mutex);
        return *result;
    }
};

class Receiver : public DeviceScanReceiverDelegate {
public:
    void onDeviceReceive(std::shared_ptr<WQDevice> device) override
    {
        std::lock_guard lock(mutex);
        devices.push_back(std::move(device));
        onMainThread = onMainThread && platform::Dispatch::isMainThread();
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return devices.size();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<WQDevice>> devices; // guarded by mutex
    bool onMainThread = true;
};

// A fleet of simulated cameras with LAN search answerers and the hub that
// plays the broadcast domain: it listens on the loopback broadcast address at
// the question port and hands every question to each answerer.
class LanSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        lantest::useLoopbackLan();
    }
    void TearDown() override
    {
        DeviceScanner::reset();
        platform::Dispatch::waitForIdle(10s);
        hub_.reset();
        fleet_.reset();
        LanSearchTimings::reset();
        SdkSettings::reset();
    }

    // Starts the fleet (config JSON) and, with withHub, the hub.
    void startLan(const std::string &config, bool withHub = true)
    {
        sim::FleetConfig fc;
        std::string error;
        ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
        sim::RoleRegistry roles;
        sim::registerLanSearchResponder(roles);
        fleet_ = std::make_unique<sim::Fleet>(std::move(roles));
        ASSERT_TRUE(fleet_->start(fc, &error)) << error;
        if (!withHub)
            return;
        std::string why;
        hub_ = lantest::startLanHub(*fleet_, "127.255.255.255", uint16_t(SdkSettings::current().lanSearchPort), &why);
        ASSERT_NE(hub_, nullptr) << why;
    }

    std::unique_ptr<sim::Fleet> fleet_;
    std::unique_ptr<sim::UdpServer> hub_;
};

const char *const kTwoCameras = R"({
  "cameras": [
    { "id": 10001, "name": "Porch", "address": "127.0.0.11", "alarm": true },
    { "id": 10002, "name": "Garage", "address": "127.0.0.12" }
  ],
  "peers": [
    { "role": "lan-search", "name": "ls-porch", "transport": "udp", "address": "127.0.0.11",
      "camera": 10001, "options": { "mac": "AA:BB:CC:00:00:01", "configId": 5, "repeat": 2 } },
    { "role": "lan-search", "name": "ls-garage", "transport": "udp", "address": "127.0.0.12",
      "camera": 10002, "options": { "mac": "AA:BB:CC:00:00:02", "configId": 2, "leadingCrLf": true } },
    { "role": "lan-search", "name": "ls-same-mac", "transport": "udp", "address": "127.0.0.13",
      "options": { "mac": "AA:BB:CC:00:00:01", "deviceId": 30003, "port": 7000, "delayMs": 100 } },
    { "role": "lan-search", "name": "ls-overlong", "transport": "udp", "address": "127.0.0.14",
      "options": { "deviceId": 30004, "form": "overlong" } },
    { "role": "lan-search", "name": "ls-short", "transport": "udp", "address": "127.0.0.15",
      "options": { "deviceId": 30005, "form": "short" } },
    { "role": "lan-search", "name": "ls-no-id", "transport": "udp", "address": "127.0.0.16",
      "options": { "form": "no-device-id" } }
  ]
})";

} // namespace

TEST(LanSearchDecode, AcceptsWellFormedAnswersAndRefusesTheRest)
{
    SdkSettings::reset();
    struct Case {
        const char *what;
        std::string text;
        bool accepted;
        int32_t configID = 0;
        int32_t alarm = 0;
    };
    auto with = [](size_t index, const std::string &value) {
        auto f = goodFields();
        f[index] = value;
        return answer(f);
    };
    auto first = [](size_t count) {
        auto f = goodFields();
        f.resize(count);
        return answer(f);
    };
    const Case cases[] = {
        { "all fifteen fields", answer(goodFields()), true, 4, 1 },
        { "leading CR LF skipped", "\r\n" + answer(goodFields()), true, 4, 1 },
        { "leading LF CR LF skipped", "\n\r\n" + answer(goodFields()), true, 4, 1 },
        { "exactly thirteen fields", first(13), true, 0, 0 },
        { "twelve fields", first(12), false },
        { "answer code 200", with(1, "200"), true, 4, 1 },
        { "answer code 300", with(1, "300"), false },
        { "device ID 0", with(12, "0"), false },
        { "device ID negative", with(12, "-7"), false },
        { "device ID without digits", with(12, "abc"), false },
        { "other tag", with(0, "WQDEVRESULTX"), false },
        { "field of 127 characters", with(6, std::string(127, 'x')), true, 4, 1 },
        { "field of 128 characters", with(6, std::string(128, 'x')), false },
        { "MAC of 300 characters", with(2, std::string(300, 'm')), false },
        { "text ends at a NUL", answer(goodFields()).substr(0, 40) + std::string(1, '\0') + "^10001^4^1", false },
        { "empty", "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto device = decode(c.text);
        ASSERT_EQ(device != nullptr, c.accepted);
        if (!device)
            continue;
        EXPECT_EQ(textOf(device->strMacAddress), "AA:BB:CC:DD:EE:01");
        EXPECT_EQ(textOf(device->strServer), "127.0.0.11");
        EXPECT_EQ(device->nPort, 5656);
        EXPECT_EQ(device->NDevID(), 10001);
        EXPECT_EQ(textOf(device->strDomain), WQDevice::relayDomain(10001));
        EXPECT_EQ(device->nConfigID, c.configID);
        EXPECT_EQ(device->isAlarmOn, c.alarm);
        EXPECT_EQ(textOf(device->strUsername), "admin");
        EXPECT_TRUE(device->strPassword.has_value() && device->strPassword->empty());
        EXPECT_EQ(device->nAddType, 11);
    }
}

TEST(LanSearchDecode, ReadsOnlyTheGivenBytes)
{
    // No NUL within the given size: nothing past it may be read (the
    // sanitizer catches an over-read of the exact-size copy).
    const std::string text = answer(goodFields());
    const std::vector<uint8_t> exact(text.begin(), text.end());
    const auto device = DeviceScanner::decodeLoginInfoFromBytes(exact.data(), exact.size());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->isAlarmOn, 1);
    // Cut inside field 12: too few fields.
    EXPECT_EQ(DeviceScanner::decodeLoginInfoFromBytes(exact.data(), text.find("10001")), nullptr);
    EXPECT_EQ(DeviceScanner::decodeLoginInfoFromBytes(nullptr, 10), nullptr);
}

TEST_F(LanSearch, PlainSearchKeepsTheFirstAnswerOfEachMacWithItsFields)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kTwoCameras));
    const uint16_t porchPort = fleet_->find("camera", 10001)->port;
    const uint16_t garagePort = fleet_->find("camera", 10002)->port;

    Background<std::optional<DeviceScanner::DeviceList>> search;
    search.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return search.done.load(); }, 20s));
    const auto list = search.get();
    ASSERT_TRUE(list.has_value());
    auto found = byMac(*list);
    ASSERT_EQ(list->size(), 2u);
    ASSERT_EQ(found.size(), 2u);

    const double since2001 = platform::Clock::now() - 978307200.0;
    struct Expect {
        const char *mac;
        const char *address;
        uint16_t port;
        int32_t id;
        int32_t config;
        int32_t alarm;
    };
    const Expect expected[] = {
        { "AA:BB:CC:00:00:01", "127.0.0.11", porchPort, 10001, 5, 1 },
        { "AA:BB:CC:00:00:02", "127.0.0.12", garagePort, 10002, 2, 0 },
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.mac);
        const auto &d = found[e.mac];
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(textOf(d->strServer), e.address);
        EXPECT_EQ(d->nPort, e.port);
        EXPECT_EQ(d->NDevID(), e.id);
        EXPECT_EQ(d->nConfigID, e.config);
        EXPECT_EQ(d->isAlarmOn, e.alarm);
        EXPECT_EQ(d->nAddType, AddType::LanSearch);
        EXPECT_EQ(d->nOnlineStat, 102);
        EXPECT_TRUE(d->isSelect);
        EXPECT_EQ(d->llOnlineTime % 1000, 0);
        EXPECT_LE(std::fabs(double(d->llOnlineTime) / 1000.0 - since2001), 30.0);
    }

    // Asked again after each quiet wait; every question is the 15 bytes.
    const auto questions = hub_->received().all();
    ASSERT_GE(questions.size(), 2u);
    for (const auto &q : questions)
        EXPECT_EQ(std::string(q.begin(), q.end()), "WQDEVSEARCH^100");
}

TEST_F(LanSearch, PlainSearchBroadcastsToTheBuiltInAddress)
{
    // Loopback-only mode is lifted in this child alone, so that the question
    // really goes to 255.255.255.255 - inside a namespace with nothing but lo.
    WQ_RUN_IN_OWN_NETNS(true);
    SdkSettings s = SdkSettings::current();
    s.lanSearchAddress = SdkSettings {}.lanSearchAddress;
    ASSERT_EQ(s.lanSearchAddress, "255.255.255.255");
    SdkSettings::set(s);
    ASSERT_NO_FATAL_FAILURE(startLan(R"({
      "cameras": [ { "id": 10001, "address": "127.0.0.11" } ],
      "peers": [ { "role": "lan-search", "name": "ls", "transport": "udp", "address": "127.0.0.11",
                   "camera": 10001, "options": { "mac": "AA:BB:CC:00:00:01" } } ] })",
        false));

    // The broadcast domain: a socket on any address at the question port.
    net::Socket lan;
    ASSERT_EQ(net::openUdp(lan), net::NetError::Ok);
    ASSERT_EQ(net::bindUdp(lan.fd(), net::makeAddress(0, 0, 0, 0), 10008), net::NetError::Ok);

    // Every question is handed to the camera, which answers at the
    // searcher's answer port: an answer to the first may land before the
    // search listens for it, and the search asks again after each quiet wait.
    const auto *camera = fleet_->find("lan-search");
    std::atomic<bool> relaying { true };
    std::mutex questionsMutex;
    std::vector<std::string> questions; // guarded by questionsMutex
    std::thread relay([&] {
        while (relaying) {
            uint8_t question[64];
            size_t got = 0;
            sockaddr_in from {};
            if (net::recvFrom(lan.fd(), question, sizeof question, got, &from, 100ms) != net::NetError::Ok)
                continue;
            {
                std::lock_guard lock(questionsMutex);
                questions.emplace_back(reinterpret_cast<char *>(question), got);
            }
            net::sendTo(lan.fd(), *net::parseIPv4(camera->address), camera->port, question, got);
        }
    });
    Background<std::optional<DeviceScanner::DeviceList>> search;
    search.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    const bool ended = wqtest::waitUntil([&] { return search.done.load(); }, 20s);
    relaying = false;
    relay.join();
    ASSERT_TRUE(ended);
    {
        std::lock_guard lock(questionsMutex);
        ASSERT_FALSE(questions.empty()) << "no question reached the broadcast address";
        for (const std::string &q : questions)
            EXPECT_EQ(q, "WQDEVSEARCH^100");
    }
    const auto list = search.get();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front()->NDevID(), 10001);
}

TEST_F(LanSearch, HostChatteringAtTheAnswerPortCannotHoldTheSearch)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kTwoCameras));
    // Junk at the answer port far more often than one answer wait.
    std::atomic<bool> chatter { true };
    std::thread noise([&] {
        net::Socket sock;
        if (net::openUdp(sock) != net::NetError::Ok)
            return;
        const uint8_t junk[] = { 'x' };
        const uint16_t port = uint16_t(SdkSettings::current().lanAnswerPort);
        while (chatter) {
            net::sendTo(sock.fd(), net::makeAddress(127, 0, 0, 1), port, junk, sizeof junk);
            std::this_thread::sleep_for(20ms);
        }
    });
    Background<std::optional<DeviceScanner::DeviceList>> search;
    search.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    // Five waits of 0.25 s and their pauses, and room for a busy machine.
    const bool ended = wqtest::waitUntil([&] { return search.done.load(); }, 15s);
    chatter = false;
    noise.join();
    ASSERT_TRUE(ended) << "the search listened as long as the junk kept coming";
    EXPECT_TRUE(search.get().has_value()) << "a search that ran to its end is no failure";
}

TEST_F(LanSearch, PlainSearchFallsBackToTheCameraDefaultAddress)
{
    WQ_RUN_IN_OWN_NETNS(false);
    SdkSettings s = SdkSettings::current();
    s.apFallbackAddress = "127.0.0.21";
    SdkSettings::set(s);
    // Nothing answers the broadcast; a camera in access-point mode answers
    // at its default address, to the asking socket.
    ASSERT_NO_FATAL_FAILURE(startLan(R"({
      "cameras": [ { "id": 10007, "address": "127.0.0.21", "alarm": true } ],
      "peers": [ { "role": "lan-search", "name": "ls-ap", "transport": "udp", "address": "127.0.0.21",
                   "port": 4000, "camera": 10007,
                   "options": { "mac": "AA:BB:CC:00:00:07", "reply": "source", "configId": 7 } } ] })"));

    Background<std::optional<DeviceScanner::DeviceList>> search;
    search.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return search.done.load(); }, 20s));
    const auto list = search.get();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    const auto &d = list->front();
    EXPECT_EQ(d->NDevID(), 10007);
    EXPECT_EQ(textOf(d->strServer), "127.0.0.21");
    EXPECT_EQ(d->nConfigID, 7);
    EXPECT_EQ(d->isAlarmOn, 1);
    EXPECT_EQ(d->nOnlineStat, 102);
    EXPECT_FALSE(d->isSelect);
    // The broadcast pass asked first and heard nothing.
    EXPECT_GE(hub_->received().count(), 5u);
    EXPECT_EQ(fleet_->udp("ls-ap")->received().count(), 1u);
}

TEST_F(LanSearch, AnswerPortInUseFailsTheSearches)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kTwoCameras));
    // A socket without address reuse holds the answer port.
    net::Socket holder;
    ASSERT_EQ(net::openUdp(holder), net::NetError::Ok);
    ASSERT_EQ(net::bindUdp(holder.fd(), net::makeAddress(0, 0, 0, 0), 10009), net::NetError::Ok);

    Background<std::optional<DeviceScanner::DeviceList>> plain;
    plain.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return plain.done.load(); }, 20s));
    EXPECT_FALSE(plain.get().has_value());

    auto receiver = std::make_shared<Receiver>();
    Background<int32_t> byConfig;
    byConfig.start([receiver] { return DeviceScanner::getLocalDeviceFromLanWithConfigID(5, receiver); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return byConfig.done.load(); }, 20s));
    EXPECT_EQ(byConfig.get(), 0);
    EXPECT_EQ(receiver->count(), 0u);
}

TEST(LanSearchConfigId, RefusesMissingReceiverAndConfigIdOutOfRange)
{
    struct Case {
        int32_t configID;
        bool withReceiver;
    };
    const Case cases[] = { { 11, true }, { -1, true }, { 5, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.configID) + (c.withReceiver ? " with receiver" : " without receiver"));
        std::shared_ptr<DeviceScanReceiverDelegate> receiver;
        if (c.withReceiver)
            receiver = std::make_shared<Receiver>();
        EXPECT_EQ(DeviceScanner::getLocalDeviceFromLanWithConfigID(c.configID, receiver), ResultCode::BadArgument);
        EXPECT_EQ(DeviceScanner::getLocalDeviceFromLanWithConfigID2(c.configID, receiver), ResultCode::BadArgument);
    }
}

TEST_F(LanSearch, ConfigIdSearchHandsTheMatchingCameraToTheReceiverOnTheMainQueue)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kTwoCameras));
    auto receiver = std::make_shared<Receiver>();
    Background<int32_t> search;
    search.start([receiver] { return DeviceScanner::getLocalDeviceFromLanWithConfigID(2, receiver); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return search.done.load() && receiver->count() >= 1; }, 20s));
    EXPECT_EQ(search.get(), 1);
    // Nothing else arrives later.
    EXPECT_FALSE(wqtest::waitUntil([&] { return receiver->count() > 1; }, 300ms));
    std::lock_guard lock(receiver->mutex);
    ASSERT_EQ(receiver->devices.size(), 1u);
    const auto &d = receiver->devices.front();
    EXPECT_EQ(d->NDevID(), 10002);
    EXPECT_EQ(d->nConfigID, 2);
    EXPECT_EQ(textOf(d->strServer), "127.0.0.12");
    EXPECT_EQ(d->nOnlineStat, 102);
    EXPECT_TRUE(d->isSelect);
    EXPECT_TRUE(receiver->onMainThread);
}

TEST_F(LanSearch, ConfigIdSearchDropsAnAnswerThatComesAfterTheStop)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(R"({
      "cameras": [ { "id": 10001, "address": "127.0.0.11" } ],
      "peers": [ { "role": "lan-search", "name": "ls-late", "transport": "udp", "address": "127.0.0.11",
                   "camera": 10001, "options": { "configId": 5, "delayMs": 600 } } ] })"));
    auto receiver = std::make_shared<Receiver>();
    Background<int32_t> search;
    search.start([receiver] { return DeviceScanner::getLocalDeviceFromLanWithConfigID(5, receiver); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return hub_->received().count() >= 1; }, 5s));
    DeviceScanner::stopLocalDeviceFromLanWithConfigID();
    ASSERT_TRUE(wqtest::waitUntil([&] { return search.done.load(); }, 5s));
    EXPECT_EQ(search.get(), 0);
    // The camera's late answer arrives; nobody hands it over.
    ASSERT_TRUE(wqtest::waitUntil([&] { return fleet_->udp("ls-late")->received().count() >= 1; }, 5s));
    EXPECT_FALSE(wqtest::waitUntil([&] { return receiver->count() > 0; }, 1500ms));
}

TEST_F(LanSearch, ResetEndsAPlainSearchWithWhatItHas)
{
    WQ_RUN_IN_OWN_NETNS(false);
    LanSearchTimings t = LanSearchTimings::current();
    t.answerWait = 5s; // long enough that only the reset can end it soon
    LanSearchTimings::set(t);
    ASSERT_NO_FATAL_FAILURE(startLan(R"({ "cameras": [], "peers": [] })"));
    Background<std::optional<DeviceScanner::DeviceList>> search;
    search.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return hub_->received().count() >= 1; }, 5s));
    DeviceScanner::reset();
    ASSERT_TRUE(wqtest::waitUntil([&] { return search.done.load(); }, 2s));
    const auto list = search.get();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
}

TEST_F(LanSearch, ASearchRingsTheBellOnlyToEndAnotherThatRuns)
{
    // A ring wakes every sleeper of the process: a search that ends no other
    // search (the device list's address loop starts one every 10 s) leaves
    // the bell silent; a newer search still ends a running one at once.
    WQ_RUN_IN_OWN_NETNS(false);
    LanSearchTimings t = LanSearchTimings::current();
    t.answerWait = 5s; // long enough that only the newer search can end it soon
    LanSearchTimings::set(t);
    ASSERT_NO_FATAL_FAILURE(startLan(R"({ "cameras": [], "peers": [] })"));
    const auto bell = platform::CancelBell::current();
    auto rung = [&bell] {
        pollfd p { bell->fd(), POLLIN, 0 };
        return ::poll(&p, 1, 0) == 1;
    };
    ASSERT_GE(bell->fd(), 0);
    Background<std::optional<DeviceScanner::DeviceList>> first, second;
    first.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return hub_->received().count() >= 1; }, 5s));
    EXPECT_FALSE(rung()) << "the first search had none to end";
    second.start([] { return DeviceScanner::getLocalDeviceFromLan(); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return first.done.load(); }, 3s)) << "ended by the newer search";
    EXPECT_TRUE(rung());
    ASSERT_TRUE(first.get().has_value());
}

TEST_F(LanSearch, ConfigIdSearchHandsOverEveryDeviceItCountsAlthoughStoppedBeforeTheMainQueueRan)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kTwoCameras));
    auto receiver = std::make_shared<Receiver>();
    // The main thread runs no events while the search finds its device, so
    // the delivery still waits on the main queue when the stop comes.
    int32_t handed = -1;
    std::thread search([&] { handed = DeviceScanner::getLocalDeviceFromLanWithConfigID(2, receiver); });
    search.join();
    ASSERT_EQ(handed, 1);
    EXPECT_EQ(receiver->count(), 0u);
    DeviceScanner::stopLocalDeviceFromLanWithConfigID();
    ASSERT_TRUE(wqtest::waitUntil([&] { return receiver->count() == 1; }, 5s));
    std::lock_guard lock(receiver->mutex);
    EXPECT_EQ(receiver->devices.front()->nConfigID, 2);
}
