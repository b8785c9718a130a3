// The network, IP and Wi-Fi service against the simulated camera and relay:
// every command's request bytes on both roads, what the replies fill in, the
// GB 18030 texts (checked against iconv), the Wi-Fi list's reading and order,
// and raw replies for the layout's edge cases.
#include "WQSDK/settings/NetworkSetting.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsTimings.h"
#include "platform/ByteOrder.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace settingstest;
using sim::Bytes;

namespace {

// Builds the four expected bytes, low byte first: 111 becomes 6F 00 00 00. The cast to unsigned
// keeps the bit pattern of a negative value.
Bytes le32(int32_t v)
{
    Bytes b(4, 0);
    wire::putLE32(b, 0, uint32_t(v));
    return b;
}

// A text and the NUL that ends it in its slot.
Bytes text(const std::string &t)
{
    // Because the NUL is part of the expected bytes, a comparison also proves that the text ends
    // there and that no longer text was sent.
    Bytes b(t.begin(), t.end());
    b.push_back(0);
    return b;
}

// Repeats a whole string, since one character of the names under test takes several bytes in UTF-8
// and cannot be given as a char.
std::string repeat(const std::string &piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Encodes with the system's iconv program, so the expected bytes do not come from the encoder
// under test. A program that is missing, too slow or fails gives an empty result, so a caller must
// check for empty before it compares.
Bytes iconvGb18030(const std::string &utf8)
{
    QProcess p;
    p.start("iconv", { "-f", "UTF-8", "-t", "GB18030" });
    if (!p.waitForStarted(5000))
        return {};
    p.write(utf8.data(), qint64(utf8.size()));
    // iconv reads until its input ends. With the channel left open it would keep waiting, and the
    // wait below would run into its five seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    return Bytes(out.begin(), out.end());
}

// Expected bytes at one offset of a request, counted from the first byte sent on that road.
struct Field {
    size_t offset;
    Bytes bytes;
};

// Compares the listed ranges and nothing between them, so a row that wants unused bytes to be zero
// has to list those zeros itself.
void expectFields(const Bytes &sent, const std::vector<Field> &fields)
{
    for (const Field &f : fields) {
        SCOPED_TRACE("offset " + std::to_string(f.offset));
        // Keeps the iterators below inside the request. A failure leaves this helper, not the test
        // that called it.
        ASSERT_LE(f.offset + f.bytes.size(), sent.size());
        EXPECT_EQ(Bytes(sent.begin() + std::ptrdiff_t(f.offset),
                      sent.begin() + std::ptrdiff_t(f.offset + f.bytes.size())),
            f.bytes);
    }
}

// Asks for station mode and leaves the access point fields as the record was made. Both texts are
// UTF-8; the service turns them into GB 18030 when it builds the request.
std::shared_ptr<NetworkInfo> stationWrite(const std::string &name, const std::string &password)
{
    auto info = std::make_shared<NetworkInfo>();
    info->isStationCheck = true;
    info->strStationName = name;
    info->strStationPassword = password;
    return info;
}

// The five addresses all differ, so two swapped slots cannot pass a comparison.
std::shared_ptr<IPConfigInfo> staticAddress()
{
    auto ip = std::make_shared<IPConfigInfo>();
    ip->isDisableDHCP = true;
    ip->strIP = "192.168.1.20";
    ip->strMask = "255.255.255.0";
    ip->strGateway = "192.168.1.1";
    ip->strDNS1 = "8.8.8.8";
    ip->strDNS2 = "1.1.1.1";
    return ip;
}

// A device port that answers every request with the given replies and closes.
class RawDevice {
public:
    // The replies are captured by value because the handler runs for connections that arrive after
    // the constructor has returned.
    explicit RawDevice(std::vector<Bytes> replies)
        : server_(
            [replies](sim::Connection &c) {
                Bytes q;
                // Waits for a whole direct request, 412 bytes, before it answers. If fewer arrive
                // within two seconds, it returns without a reply.
                if (c.readExact(412, q, std::chrono::milliseconds(2000)) != sim::ReadStatus::Ok)
                    return;
                for (const Bytes &r : replies)
                    c.write(r);
                c.close();
            },
            "raw-device")
    {
        // Port 0 lets the system pick a free port, which device() reads back from the server.
        std::string why;
        // An EXPECT, because an ASSERT cannot be used in a constructor.
        EXPECT_TRUE(server_.start("127.0.0.1", 0, &why)) << why;
        useShortTimings();
    }
    ~RawDevice()
    {
        // The server is stopped before the SDK state is reset, which undoes the order of the
        // constructor: server first, short timings second.
        server_.stop();
        resetSdkState();
    }
    // Points straight at this server, so a test must keep the RawDevice alive for as long as it
    // uses the device.
    std::shared_ptr<WQDevice> device() const
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(kCameraId);
        d->strServer = server_.address();
        d->nPort = server_.port();
        d->strUsername = kUser;
        d->strPassword = kPassword;
        return d;
    }

private:
    sim::TcpServer server_;
};

// Code at 0, status at 4 and zeros up to 412 bytes; the tests fill in the body from offset 8. With
// status 1001 the service reports 256.
Bytes replyOf(int32_t code, int32_t status)
{
    Bytes r(412, 0);
    wire::putLE32(r, 0, uint32_t(code));
    wire::putLE32(r, 4, uint32_t(status));
    return r;
}

} // namespace

TEST(NetworkSetting, RequestBytesOnBothRoads)
{
    SettingsWorld w;
    // The relay header carries the camera's port at 58, not the relay's, so the expected value is
    // taken from the camera's server.
    const int32_t port = int32_t(w.cameraServer.port());
    const Bytes domain = text(WQDevice::relayDomain(kCameraId));
    // The relay header puts 1001, the domain and the port before the credentials, which therefore
    // stand at 62 and 94 instead of the direct form's 4 and 36.
    const std::vector<Field> relayHeader = { { 4, le32(1001) }, { 8, domain }, { 58, le32(port) },
        { 62, text(kUser) }, { 94, text(kPassword) } };
    const std::vector<Field> directHeader = { { 4, text(kUser) }, { 36, text(kPassword) } };
    using Dev = std::shared_ptr<WQDevice>;
    struct Case {
        const char *what;
        bool relay;
        // Calls the function of one road directly, with a number fresh from the operation's
        // counter. The public calls choose the road themselves, so they could not pin a row to
        // one.
        std::function<int32_t(const Dev &)> run;
        std::vector<Field> fields;
    } cases[] = {
        { "network read, direct", false,
            [](const Dev &d) {
                return NetworkSetting::getNetworkConfigFromServer(d, OperationIds::networkSettings.begin())
                    ->nResult;
            },
            { { 0, le32(111) }, { 68, le32(kCameraId) } } },
        { "network read, relay plain form", true,
            [](const Dev &d) {
                return NetworkSetting::getNetworkConfigFromMRServer(d, OperationIds::networkSettings.begin())
                    ->nResult;
            },
            { { 0, le32(111) }, { 126, le32(kCameraId) } } },
        { "network write, direct", false,
            [](const Dev &d) {
                // The mode comes first at 68, then a 64-byte name at 72 and a 32-byte password at
                // 136, and the device ID follows at 168 instead of leading the body.
                return NetworkSetting::setNetworkConfigFromServer(
                    d, stationWrite("Cafe", "12345678"), OperationIds::networkSettings.begin());
            },
            { { 0, le32(120) }, { 68, le32(1002) }, { 72, text("Cafe") }, { 136, text("12345678") },
                { 168, le32(kCameraId) } } },
        { "network write, relay plain form", true,
            [](const Dev &d) {
                // Plain form, so all offsets move by 58: the password goes from 136 to 194 and the
                // device ID from 168 to 226.
                return NetworkSetting::setNetworkConfigFromMRServer(
                    d, stationWrite("Cafe", "12345678"), OperationIds::networkSettings.begin());
            },
            { { 0, le32(120) }, { 126, le32(1002) }, { 130, text("Cafe") }, { 194, text("12345678") },
                { 226, le32(kCameraId) } } },
        { "IP read, direct", false,
            [](const Dev &d) {
                return NetworkSetting::getIPConfigFromServer(d, OperationIds::networkIP.begin())->nResult;
            },
            { { 0, le32(142) }, { 68, le32(kCameraId) } } },
        { "IP read, relay envelope 880", true,
            [](const Dev &d) {
                // 880 takes the place of the command at 0, and the command 142 moves to 130, right
                // after the device ID at 126.
                return NetworkSetting::getIPConfigFromMRServer(d, OperationIds::networkIP.begin())->nResult;
            },
            { { 0, le32(880) }, { 126, le32(kCameraId) }, { 130, le32(142) } } },
        { "IP write, direct", false,
            [](const Dev &d) {
                // After the DHCP flag at 72 come five slots of 16 bytes: 73, 89, 105, 121 and 137.
                return NetworkSetting::setIPConfigFromServer(
                    d, staticAddress(), OperationIds::networkIP.begin());
            },
            { { 0, le32(143) }, { 68, le32(kCameraId) }, { 72, { 1 } }, { 73, text("192.168.1.20") },
                { 89, text("255.255.255.0") }, { 105, text("192.168.1.1") }, { 121, text("8.8.8.8") },
                { 137, text("1.1.1.1") } } },
        { "IP write, relay envelope 881", true,
            [](const Dev &d) {
                // The same slots moved by 62, since the wrapped command takes four more bytes: 73
                // becomes 135, and the last one, 137, becomes 199 and ends at 215, inside the 256
                // bytes sent.
                return NetworkSetting::setIPConfigFromMRServer(
                    d, staticAddress(), OperationIds::networkIP.begin());
            },
            { { 0, le32(881) }, { 126, le32(kCameraId) }, { 130, le32(143) }, { 134, { 1 } },
                { 135, text("192.168.1.20") }, { 151, text("255.255.255.0") }, { 167, text("192.168.1.1") },
                { 183, text("8.8.8.8") }, { 199, text("1.1.1.1") } } },
        { "Wi-Fi list, direct: no body", false,
            [](const Dev &d) {
                // The list calls return a list or nothing, so a list is turned into 256 to share
                // the check below. The 344 zeros run from 68 to the end of the 412 bytes.
                return NetworkSetting::getWifiListFromServer(d, OperationIds::networkWifiList.begin()) ? 256
                                                                                                       : -257;
            },
            { { 0, le32(110) }, { 68, Bytes(344, 0) } } },
        { "Wi-Fi list, relay: the device ID", true,
            [](const Dev &d) {
                // Unlike the direct form, the relay form names the device at 126. The 126 zeros
                // after it run from 130 to the end at 256.
                return NetworkSetting::getWifiListFromMRServer(d, OperationIds::networkWifiList.begin())
                    ? 256
                    : -257;
            },
            { { 0, le32(110) }, { 126, le32(kCameraId) }, { 130, Bytes(126, 0) } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(w.device()), 256);
        // The row's road decides which server's last request is read; the size is asserted next,
        // since all offsets depend on it.
        const Bytes sent = c.relay ? w.lastRelayRequest() : w.lastCameraRequest();
        ASSERT_EQ(sent.size(), c.relay ? 256u : 412u);
        expectFields(sent, c.relay ? relayHeader : directHeader);
        expectFields(sent, c.fields);
        // On the relay road the camera is checked too, because the command has to reach it through
        // the relay; the relay's own record is checked in addition.
        ASSERT_FALSE(w.commands.seen().empty());
        EXPECT_EQ(w.commands.seen().back().problem, "");
        if (c.relay) {
            ASSERT_FALSE(w.relayCommands.seen().empty());
            EXPECT_EQ(w.relayCommands.seen().back().problem, "");
        }
    }
}

TEST(NetworkSetting, WritesShowInTheNextReadOnEitherRoad)
{
    SettingsWorld w;
    auto ap = std::make_shared<NetworkInfo>();
    ap->isAPCheck = true;
    ap->isStationCheck = true; // the access point wins
    ap->strAPName = "Garden-AP";
    ap->strAPPassword = "ap-pass-1";
    // Two writes on different roads reach the same camera: the access point directly, then the
    // station through the relay. The reads must show both pairs, so neither write may clear the
    // other's texts.
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), ap), 256);
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.relayOnlyDevice(), stationWrite("Office", "office-pw")), 256);

    for (const auto &d : { w.device(), w.relayOnlyDevice() }) {
        const auto n = NetworkSetting::GetNetworkInfo(d);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->nResult, 256);
        // 1002 is the mode of the station write, the later of the two; the access point write
        // before it no longer shows in the mode.
        EXPECT_EQ(n->nWifiMode, 1002);
        EXPECT_EQ(n->strAPName, "Garden-AP");
        EXPECT_EQ(n->strAPPassword, "ap-pass-1");
        EXPECT_EQ(n->strStationName, "Office");
        EXPECT_EQ(n->strStationPassword, "office-pw");
        EXPECT_EQ(n->nDeviceAppVersion, 3);
    }

    EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.relayOnlyDevice(), staticAddress()), 256);
    // Written through the relay and read directly, so both forms must agree on where each address
    // stands.
    const auto ip = NetworkSetting::GetIPConfigInfo(w.device());
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->nResult, 256);
    EXPECT_TRUE(ip->isDisableDHCP);
    EXPECT_EQ(ip->strIP, "192.168.1.20");
    EXPECT_EQ(ip->strMask, "255.255.255.0");
    EXPECT_EQ(ip->strGateway, "192.168.1.1");
    EXPECT_EQ(ip->strDNS1, "8.8.8.8");
    EXPECT_EQ(ip->strDNS2, "1.1.1.1");

    // Starts from the filled record on purpose: the addresses are there to be sent, and the flag
    // alone must hold them back.
    auto dhcp = staticAddress();
    dhcp->isDisableDHCP = false; // no address texts go with DHCP on
    EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.device(), dhcp), 256);
    const Bytes sent = w.lastCameraRequest();
    EXPECT_EQ(sent[72], 0);
    // Five slots of 16 bytes from 73 make 80 bytes and end at 153.
    EXPECT_EQ(Bytes(sent.begin() + 73, sent.begin() + 153), Bytes(80, 0));
    const auto after = NetworkSetting::GetIPConfigInfo(w.device());
    EXPECT_FALSE(after->isDisableDHCP);
    EXPECT_FALSE(after->strIP.has_value()); // left as the record was made
}

TEST(NetworkSetting, NeitherChoiceSendsModeZero)
{
    SettingsWorld w;
    auto none = std::make_shared<NetworkInfo>();
    // A name without isAPCheck must not go out; the check below finds its slot empty.
    none->strAPName = "ignored";
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), none), 256);
    const Bytes sent = w.lastCameraRequest();
    EXPECT_EQ(wire::getLE32s(sent, 68), 0);
    // The name's 64 bytes and the password's 32 make the 96 zeros from 72 to 168. The device ID
    // after them is still sent.
    EXPECT_EQ(Bytes(sent.begin() + 72, sent.begin() + 168), Bytes(96, 0));
    EXPECT_EQ(wire::getLE32s(sent, 168), kCameraId);
}

TEST(NetworkSetting, AnIPWriteTheDeviceDoesNotKnowGivesMinus100WithoutTheRelay)
{
    SettingsWorld w;
    sim::CommandScript script;
    // Makes the simulated camera treat the IP write as a command it does not have.
    script.unknown = { 143 };
    w.commands.setScript(script);
    const size_t relayed = w.relayConnections();
    EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.device(), staticAddress()), -100);
    // The answer -100 is final: the camera was reached, so the relay is not tried as a second
    // road.
    EXPECT_EQ(w.relayConnections(), relayed);
    // The read of a device without the IP commands keeps its own code.
    script.unknown = { 142 };
    w.commands.setScript(script);
    // The same situation for a read gives -276 where the write gives -100, so a caller cannot test
    // one number for both.
    const auto ip = NetworkSetting::GetIPConfigInfo(w.device());
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->nResult, -276);
}

TEST(NetworkSetting, Gb18030TextsMatchIconvAndAreCutAtCharacterBoundaries)
{
    SettingsWorld w;
    struct Case {
        const char *what;
        std::string name;
        // In GB 18030, 中 takes two bytes, so 33 of them make 66 and 32 fill the slot's 64 exactly.
        // 😀 takes four: 1 + 16 * 4 = 65 is too long, and the cut goes back to 1 + 15 * 4 = 61
        // instead of splitting the last one.
        std::string sentAs; // the part of the name that fits the 64-byte slot
    } cases[] = {
        { "Chinese name", "客厅Wi-Fi", "客厅Wi-Fi" },
        { "name of 66 bytes", repeat("中", 33), repeat("中", 32) },
        { "four-byte characters across the end", "a" + repeat("😀", 16), "a" + repeat("😀", 15) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(NetworkSetting::SetNetworkInfo(w.device(), stationWrite(c.name, "密码12345678")), 256);
        const Bytes sent = w.lastCameraRequest();
        const Bytes name = iconvGb18030(c.sentAs);
        // Empty means that iconv could not be run, and the comparisons below would then prove
        // nothing.
        ASSERT_FALSE(name.empty());
        // Also keeps 64 - name.size() below from wrapping around, as the sizes are unsigned.
        ASSERT_LE(name.size(), 64u);
        EXPECT_EQ(Bytes(sent.begin() + 72, sent.begin() + 72 + std::ptrdiff_t(name.size())), name);
        // The rest of the slot has to be zeros: three bytes for the 61-byte name, none for the one
        // that fills it.
        EXPECT_EQ(Bytes(sent.begin() + 72 + std::ptrdiff_t(name.size()), sent.begin() + 136),
            Bytes(64 - name.size(), 0));
        const Bytes password = iconvGb18030("密码12345678");
        EXPECT_EQ(Bytes(sent.begin() + 136, sent.begin() + 136 + std::ptrdiff_t(password.size())), password);

        const auto n = NetworkSetting::GetNetworkInfo(w.device());
        // The read decodes what the camera stored, so the name comes back shortened but with whole
        // characters.
        EXPECT_EQ(n->strStationName, c.sentAs);
        EXPECT_EQ(n->strStationPassword, "密码12345678");
    }
    // A text that is not UTF-8 cannot be encoded: refused, nothing sent.
    const size_t before = w.cameraConnections();
    // The byte FF does not occur in valid UTF-8.
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), stationWrite("bad\xff", "12345678")), -274);
    EXPECT_EQ(w.cameraConnections(), before);
}

TEST(NetworkSetting, ReplyLayoutEdges)
{
    {
        SCOPED_TRACE("211 with 1000 at 108 and bytes after it; a 64-byte AP name without NUL");
        Bytes r = replyOf(211, 1001);
        wire::putLE32(r, 8, 1001);
        // Fills the name slot from 12 to 75. The password starts at 76 with no NUL between them,
        // so a read without the 64-byte limit would join the two.
        std::memset(r.data() + 12, 'N', 64);
        wire::putText(r, 76, 32, "ap-secret");
        // With 1000 here the station's texts do not count, and the reader must return empty
        // strings even though bytes follow at 112 and 176.
        wire::putLE32(r, 108, 1000);
        wire::putText(r, 112, 64, "Should-not-show");
        wire::putText(r, 176, 32, "nor-this");
        // Above 127 on purpose: read as a signed byte, 200 would come out as -56.
        r[208] = 200;
        RawDevice dev({ r });
        const auto n
            = NetworkSetting::getNetworkConfigFromServer(dev.device(), OperationIds::networkSettings.begin());
        EXPECT_EQ(n->nResult, 256);
        EXPECT_EQ(n->nWifiMode, 1001);
        EXPECT_EQ(n->strAPName, std::string(64, 'N'));
        EXPECT_EQ(n->strAPPassword, "ap-secret");
        EXPECT_EQ(n->strStationName, "");
        EXPECT_EQ(n->strStationPassword, "");
        EXPECT_EQ(n->nDeviceAppVersion, 200); // one unsigned byte
    }
    {
        SCOPED_TRACE("242 with 0 at 8 leaves the addresses as made");
        Bytes r = replyOf(242, 1001);
        r[8] = 0;
        // A usable address stands in the slot although the flag at 8 is 0. The record must ignore
        // it and leave strIP without a value, not set it to an empty text.
        wire::putText(r, 9, 16, "10.0.0.2");
        RawDevice dev({ r });
        const auto ip = NetworkSetting::getIPConfigFromServer(dev.device(), OperationIds::networkIP.begin());
        EXPECT_EQ(ip->nResult, 256);
        EXPECT_FALSE(ip->isDisableDHCP);
        EXPECT_FALSE(ip->strIP.has_value());
    }
    {
        SCOPED_TRACE("242 in GB 18030 with a text that fills its slot");
        Bytes r = replyOf(242, 1001);
        r[8] = 1;
        // 15 characters, the longest form of an IPv4 address, leave one byte of the slot.
        wire::putText(r, 9, 16, "192.168.100.200", false);
        // The mask slot starts at 9 + 16 = 25 and is filled to its last byte, so its text ends by
        // the slot size alone.
        std::memset(r.data() + 25, '1', 16);
        RawDevice dev({ r });
        const auto ip = NetworkSetting::getIPConfigFromServer(dev.device(), OperationIds::networkIP.begin());
        EXPECT_TRUE(ip->isDisableDHCP);
        EXPECT_EQ(ip->strIP, "192.168.100.200");
        EXPECT_EQ(ip->strMask, std::string(16, '1'));
        // With the flag set, a slot of zeros gives an empty text, unlike the case above, where the
        // addresses have no value at all.
        EXPECT_EQ(ip->strDNS2, "");
    }
}

TEST(NetworkSetting, WifiListPassesOver310AndSortsForDisplay)
{
    SettingsWorld w;
    // Sent in the order A, B, 客厅, which is not the display order. A and 客厅 share the signal -70,
    // so their flags have to settle which comes first.
    w.camera->setSetting("wifiList",
        nlohmann::json::array({ { { "ssid", "A" }, { "bssid", "aa:aa" }, { "frequency", 2412 },
                                    { "signal", -70 }, { "flag", 0 } },
            { { "ssid", "B" }, { "bssid", "bb:bb" }, { "frequency", 2437 }, { "signal", -50 },
                { "flag", 0 } },
            { { "ssid", "客厅" }, { "bssid", "cc:cc" }, { "frequency", 5180 }, { "signal", -70 },
                { "flag", 1 } } }));
    sim::CommandScript script;
    // The camera passes over two times before the list comes; these replies must neither end the
    // reading nor appear as entries.
    script.wifiPassOvers = 2;
    w.commands.setScript(script);

    const auto list = NetworkSetting::GetDeviceVisibleWifiList(w.device());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    // The strongest signal leads, -50 before -70. Between equal signals the network with flag 1
    // goes before the one with flag 0, so A, sent first, ends up last.
    EXPECT_EQ((*list)[0].strSSID, "B");
    EXPECT_EQ((*list)[0].nSignalLevel, -50);
    EXPECT_EQ((*list)[1].strSSID, "客厅");
    EXPECT_EQ((*list)[1].nFlag, 1);
    EXPECT_EQ((*list)[1].strBSSID, "cc:cc");
    EXPECT_EQ((*list)[1].nFrequency, 5180);
    EXPECT_EQ((*list)[2].strSSID, "A");
    EXPECT_EQ((*list)[2].nFlag, 0);
    EXPECT_EQ(w.relayConnections(), 0u);

    // Through the relay the same list arrives the same way.
    const auto relayed = NetworkSetting::GetDeviceVisibleWifiList(w.relayOnlyDevice());
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->size(), 3u);
}

TEST(NetworkSetting, WifiListCountAbove30EndsTheList)
{
    SettingsWorld w;
    {
        SCOPED_TRACE("31 at the third reply: the two before it");
        sim::CommandScript script;
        // Pairs of a reply's index, counted from 0, and the count it claims: the third reply says
        // 31, one above the limit of 30.
        script.wifiCountAt = { { 2, 31 } };
        w.commands.setScript(script);
        const auto list = NetworkSetting::GetDeviceVisibleWifiList(w.device());
        ASSERT_TRUE(list);
        // The bad count ends the reading but does not throw away what came before it; the two
        // entries are still sorted.
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].nSignalLevel, -50);
        EXPECT_EQ((*list)[1].strSSID, "Café");
    }
    {
        SCOPED_TRACE("31 at the first reply: nothing on either road");
        sim::CommandScript script;
        // With the first reply already bad, the direct road yields no entry at all.
        script.wifiCountAt = { { 0, 31 } };
        w.commands.setScript(script);
        const size_t relayBefore = w.relayConnections();
        EXPECT_FALSE(NetworkSetting::GetDeviceVisibleWifiList(w.device()).has_value());
        // Exactly one more connection: an empty direct road leads to one try through the relay,
        // which meets the same count and gives no list either.
        EXPECT_EQ(w.relayConnections(), relayBefore + 1);
    }
}

TEST(NetworkSetting, WifiListOfADeviceRepeatingItselfHoldsNoMoreThanTheClaimedCount)
{
    SettingsWorld w;
    sim::CommandScript script;
    script.wifiRepeats = 40; // every reply 41 times, then the next network's
    w.commands.setScript(script);
    const auto list = NetworkSetting::GetDeviceVisibleWifiList(w.device());
    ASSERT_TRUE(list);
    // Three networks sent 41 times each make 123 replies. The claimed count of three bounds the
    // list, so a device that repeats itself cannot make it grow.
    EXPECT_EQ(list->size(), 3u) << "the three networks the replies claim, not 123 entries";
}

TEST(NetworkSetting, WifiListOfADeviceThatStaysOpenEndsAtTheRoadDeadline)
{
    SettingsWorld w;
    // Starts from the timings in force so that the other limits stay as they are and the road's
    // deadline alone changes.
    SettingsTimings t = SettingsTimings::current();
    t.roadDeadline = std::chrono::milliseconds(600);
    SettingsTimings::set(t);
    sim::CommandScript script;
    // Neither usual end can occur: the count of five is not reached with three networks, and the
    // camera keeps the connection open. That leaves the deadline of 600 ms.
    script.wifiCountAt = { { 0, 5 }, { 1, 5 }, { 2, 5 } }; // claims five, sends three
    script.stayOpen = true;
    w.commands.setScript(script);

    std::atomic<bool> done { false };
    std::optional<NetworkSetting::WifiList> list;
    // The read runs on its own thread so that a read that does not end fails the test after ten
    // seconds instead of blocking it.
    std::thread worker([&] {
        list = NetworkSetting::GetDeviceVisibleWifiList(w.device());
        done = true;
    });
    EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
    // Cancelling lets a read that is still running return, since join() would otherwise wait for
    // it without limit.
    if (!done)
        NetworkSetting::cancelConfig();
    worker.join();
    // Looked at after join(), when the worker has finished writing list. The three networks
    // received before the deadline are kept, and because there are some, the relay is not tried.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(w.relayConnections(), 0u);
}

TEST(NetworkSetting, MissingArgumentsSendNothing)
{
    SettingsWorld w;
    // Missing arguments look different by kind of call: the record reads give null, the list no
    // value, and the writes -274.
    EXPECT_EQ(NetworkSetting::GetNetworkInfo(nullptr), nullptr);
    EXPECT_EQ(NetworkSetting::GetIPConfigInfo(nullptr), nullptr);
    EXPECT_FALSE(NetworkSetting::GetDeviceVisibleWifiList(nullptr).has_value());
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(nullptr, std::make_shared<NetworkInfo>()), -274);
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), nullptr), -274);
    EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.device(), nullptr), -274);
    // The counts are unsigned, so a sum of zero means that camera, relay and dispatch were all
    // left alone.
    EXPECT_EQ(w.cameraConnections() + w.relayConnections() + w.dispatchConnections(), 0u);
}
