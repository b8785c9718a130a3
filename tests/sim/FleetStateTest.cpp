// A fleet with a state folder keeps, as real devices and servers do, what
// changed while it ran: the next run of the same config finds a camera's new
// password and settings, the accounts registered at the cloud account
// server, and its peers on the ports they had. Before it keeps any, its
// peers take fixed ports in turn when it is given a first one. A damaged
// state file gives a fresh fleet and a line in the log; a port taken
// meanwhile, a free one and a line.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "platform/JsonNesting.h"
#include "sim/CameraCommands.h"
#include "sim/CloudApiServer.h"
#include "sim/Fleet.h"
#include "sim/FleetRoles.h"
#include "sim/FleetState.h"
#include "sim/UdpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;
using Params = std::map<std::string, std::string>;

const char *const kApiKey = "statekey12";
const char *const kPasswordKey = "1111222233334444";

const char *const kConfig = R"({
  "cameras": [ { "id": 601, "name": "Gate", "user": "admin", "password": "first" } ],
  "peers": [ { "role": "cloud-storage", "name": "cloud-storage" },
             { "role": "cloud-api", "transport": "http", "name": "cloud-api", "address": [ "127.0.0.1", "127.0.0.2" ],
               "options": { "apiKey": "statekey12", "passwordKey": "1111222233334444", "tokenKey": "state-key" } },
             { "role": "lan-search", "transport": "udp", "name": "lan", "camera": 601 } ]
})";

// A folder of its own for each test, below the test's temporary home.
std::string freshFolder(const std::string &name)
{
    const std::string folder = wqtest::tempHome() + "/fleet-state-" + name;
    std::filesystem::remove_all(folder);
    return folder;
}

class FleetRun {
public:
    explicit FleetRun(const std::string &stateFolder, uint16_t firstPort = 0, const char *fleetFile = kConfig)
    {
        sim::FleetConfig config;
        std::string error;
        EXPECT_TRUE(sim::FleetConfig::parse(fleetFile, &config, &error)) << error;
        config.stateFolder = stateFolder;
        config.firstPort = firstPort;
        for (sim::PeerSpec &p : config.peers)
            if (p.role == "cloud-api")
                p.options["mailbox"] = stateFolder + "-mailbox";
        sim::RoleRegistry roles;
        sim::registerFleetRoles(roles);
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        fleet->setLogger([this](const std::string &line) {
            if (line.rfind("fleet state: ", 0) == 0)
                stateLines.push_back(line);
        });
        started = fleet->start(config, &error);
        EXPECT_TRUE(started) << error;
        mailbox = stateFolder + "-mailbox";
    }

    std::map<std::string, uint16_t> ports() const
    {
        std::map<std::string, uint16_t> out;
        for (const sim::PeerInfo &p : fleet->peers())
            out[p.name + "@" + p.address] = p.port;
        return out;
    }

    // A signed request to the cloud account server; its "error_code" and
    // "data".
    json post(const std::string &path, Params p)
    {
        p["timestamp"] = std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        std::string raw, wire;
        for (const auto &[k, v] : p) {
            raw += (raw.empty() ? "" : "&") + k + "=" + v;
            wire += (wire.empty() ? "" : "&") + k + "=" + httplib::detail::encode_query_param(v);
        }
        const sim::PeerInfo *api = fleet->find("cloud-api");
        httplib::Client client(api->address, api->port);
        const auto res = client.Post(path, wire + "&sign=" + sim::CloudApiServer::md5Hex(raw + kApiKey),
            "application/x-www-form-urlencoded");
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    static std::string cipher(const std::string &password)
    {
        return sim::CloudApiServer(sim::CloudApiServer::Keys { "", kPasswordKey, 0, {} }).encryptPassword(password);
    }
    int64_t login(const std::string &user, const std::string &password)
    {
        return post("/user/login", { { "username", user }, { "password", cipher(password) }, { "phonetoken", "7" } })
            .value("error_code", int64_t(-1));
    }

    std::unique_ptr<sim::Fleet> fleet;
    bool started = false;
    std::vector<std::string> stateLines;
    std::string mailbox;
};

} // namespace

TEST(FleetState, TheNextRunFindsWhatTheLastOneChanged)
{
    const std::string folder = freshFolder("next-run");
    std::map<std::string, uint16_t> ports;
    {
        FleetRun first(folder);
        ASSERT_TRUE(first.started);
        ports = first.ports();
        // The camera takes a new password and a setting, as the client's
        // account and settings commands give them; an account registers
        // with the code its mobile number was sent.
        const auto camera = first.fleet->camera(601);
        camera->update([](sim::CameraData &c) { c.password = "second"; });
        camera->setSetting("record", json { { "auto", true }, { "frameSize", 1001 } });
        ASSERT_EQ(first.post("/tool/send-valid-code", { { "target", "13900000001" }, { "codetype", "reg" } })
                      .value("error_code", -1),
            0);
        const std::optional<std::string> code = sim::CloudApiServer::codeInMailbox(first.mailbox, "13900000001");
        ASSERT_TRUE(code);
        ASSERT_EQ(first.post("/user/register",
                               { { "username", "13900000001" }, { "password", FleetRun::cipher("newuser1") },
                                   { "mobile", "1" }, { "validcode", *code } })
                      .value("error_code", -1),
            0);
        EXPECT_EQ(first.login("13900000001", "newuser1"), 0);
    }
    struct stat file {};
    ASSERT_EQ(::stat((folder + "/fleet-state.json").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u) << "it holds passwords";

    FleetRun second(folder);
    ASSERT_TRUE(second.started);
    EXPECT_TRUE(second.stateLines.empty()) << second.stateLines.front();
    EXPECT_EQ(second.ports(), ports) << "every peer listens where it did";
    const sim::CameraData camera = second.fleet->camera(601)->snapshot();
    EXPECT_EQ(camera.password, "second");
    EXPECT_EQ(camera.settings.at("record").value("frameSize", 0), 1001);
    EXPECT_EQ(second.login("13900000001", "newuser1"), 0);
    // The demo account keeps its camera and its storage port.
    const json demo = second.post("/user/login",
        { { "username", "13800138000" }, { "password", FleetRun::cipher("demo1234") }, { "phonetoken", "7" } });
    ASSERT_EQ(demo.value("error_code", -1), 0);
    EXPECT_EQ(demo.at("data").at("ecs_port"), std::to_string(second.fleet->find("cloud-storage")->port));
    const json list = second.post("/device/list",
        { { "accesstoken", demo.at("data").at("access_token") }, { "updatetimestamp", "0" } });
    ASSERT_EQ(list.value("error_code", -1), 0);
    ASSERT_EQ(list.at("data").size(), 1u);
    EXPECT_EQ(list.at("data")[0].at("device_id"), 601);
}

// A firmware update the camera was told to start is installed after its
// update time, as a device reboots into its new firmware: it reports the new
// version and offers that update no more, in this run and the next. One
// still under way keeps the old version, also across a restart.
TEST(FleetState, AFinishedFirmwareUpdateStaysInstalledInTheNextRun)
{
    const char *const fleetFile = R"({
      "cameras": [
        { "id": 611, "password": "pw", "firmware": { "versionId": 3, "appVersion": "V1.0.3", "newVersionId": 4,
            "newVersion": "V1.0.4", "newDate": "2016-03-01", "updateAvailable": true, "updateStatus": 1,
            "updateSeconds": 0 } },
        { "id": 612, "password": "pw", "firmware": { "versionId": 3, "appVersion": "V1.0.3", "newVersionId": 4,
            "newVersion": "V1.0.4", "newDate": "2016-03-01", "updateAvailable": true, "updateStatus": 1,
            "updateSeconds": 86400 } } ],
      "peers": [ { "role": "cloud-storage", "name": "cloud-storage" } ] })";
    const auto ask = [](sim::Fleet &fleet, int32_t id, int32_t code) {
        sim::Bytes q(sim::CameraCommands::kFrameSize, 0);
        wire::putLE32(q, 0, uint32_t(code));
        wire::putText(q, 4, 32, "admin");
        wire::putText(q, 36, 32, "pw");
        wire::putLE32(q, 68, uint32_t(id));
        const std::vector<sim::Bytes> replies = sim::CameraCommands(fleet.camera(id)).answer(q);
        EXPECT_EQ(replies.size(), 1u) << code;
        return replies.empty() ? sim::Bytes(sim::CameraCommands::kFrameSize, 0) : replies.front();
    };
    struct Expect {
        int32_t id;
        bool installed;
    };
    // What the camera reports: its version (119), the update on offer
    // (127), a new start (128), the online check's flag and the login's
    // status byte.
    const auto check = [&](sim::Fleet &fleet, const Expect &e, const char *when) {
        SCOPED_TRACE(std::string(when) + " " + std::to_string(e.id));
        const sim::Bytes version = ask(fleet, e.id, 119);
        EXPECT_EQ(wire::getText(version, 8, 64), e.installed ? "V1.0.4" : "V1.0.3");
        EXPECT_EQ(wire::getLE32s(version, 231), e.installed ? 0 : 1000);
        const sim::Bytes offer = ask(fleet, e.id, 127);
        EXPECT_EQ(wire::getLE32s(offer, 4), e.installed ? 1019 : sim::CameraCommands::kDone);
        EXPECT_EQ(wire::getLE32s(offer, 8), e.installed ? 4 : 3);
        EXPECT_EQ(wire::getLE32s(ask(fleet, e.id, 128), 4),
            e.installed ? sim::CameraCommands::kRefused : sim::CameraCommands::kDone);
        const sim::CameraFirmware now = sim::firmwareNow(fleet.camera(e.id)->snapshot());
        EXPECT_FALSE(now.updateAvailable);
        EXPECT_EQ(now.updateStatus, 0);
    };

    const std::string folder = freshFolder("firmware");
    {
        FleetRun first(folder, 0, fleetFile);
        ASSERT_TRUE(first.started);
        for (const int32_t id : { 611, 612 }) {
            EXPECT_TRUE(sim::firmwareNow(first.fleet->camera(id)->snapshot()).updateAvailable);
            EXPECT_EQ(wire::getLE32s(ask(*first.fleet, id, 128), 4), sim::CameraCommands::kDone) << id;
        }
        check(*first.fleet, { 611, true }, "after the start");
        check(*first.fleet, { 612, false }, "after the start");
    }
    FleetRun second(folder, 0, fleetFile);
    ASSERT_TRUE(second.started);
    check(*second.fleet, { 611, true }, "in the next run");
    check(*second.fleet, { 612, false }, "in the next run");
}

TEST(FleetState, ADamagedFileGivesAFreshFleetAndALine)
{
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        { "not JSON", "{\"version\": 1, \"cameras\": {" },
        { "another version", R"({"version": 7, "cameras": {}, "peers": {}, "ports": {}})" },
        { "a camera not whole",
            R"({"version": 1, "cameras": {"601": {"user": "admin", "password": 5, "settings": {}}}, "peers": {}, "ports": {}})" },
        { "a port that is none", R"({"version": 1, "cameras": {}, "peers": {}, "ports": {"lan": 70000}})" },
        { "too large", std::string(sim::FleetStateFile::kMaxBytes + 1, ' ') },
        { "a peer's state that is no object",
            R"({"version": 1, "cameras": {}, "peers": {"cloud-api": [1]}, "ports": {}})" },
        { "a peer's state nested past the JSON bound",
            R"({"version": 1, "cameras": {}, "peers": {"other": {"a": )" + std::string(wire::kMaxJsonNesting - 2, '[')
                + std::string(wire::kMaxJsonNesting - 2, ']') + "}}, \"ports\": {}}" },
        { "a peer's state nested a million levels",
            R"({"version": 1, "cameras": {}, "peers": {"cloud-api": )" + std::string(1000000, '[')
                + std::string(1000000, ']') + "}, \"ports\": {}}" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = freshFolder("damaged");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/fleet-state.json") << c.text;
        FleetRun run(folder);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.fleet->camera(601)->snapshot().password, "first");
        ASSERT_EQ(run.stateLines.size(), 1u);
        EXPECT_NE(run.stateLines[0].find("is damaged"), std::string::npos) << run.stateLines[0];
        EXPECT_TRUE(std::filesystem::exists(folder + "/fleet-state.json.damaged"));
        // The fresh fleet's own state is written in its place.
        std::string problem;
        sim::FleetStateFile(folder).read(&problem);
        EXPECT_EQ(problem, "");
    }
}

// A state nested as deep as the JSON bound lets through is used, kept and
// written back whole: what the last run kept of a peer this run does not
// have stays as it was.
TEST(FleetState, AStateAtTheJsonBoundIsKeptWhole)
{
    const std::string folder = freshFolder("at-the-bound");
    std::filesystem::create_directories(folder);
    const std::string deep = std::string(wire::kMaxJsonNesting - 3, '[') + std::string(wire::kMaxJsonNesting - 3, ']');
    std::ofstream(folder + "/fleet-state.json")
        << R"({"version": 1, "cameras": {}, "peers": {"other": {"a": )" + deep + R"(}}, "ports": {}})";
    {
        FleetRun run(folder);
        ASSERT_TRUE(run.started);
        EXPECT_TRUE(run.stateLines.empty()) << run.stateLines.front();
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/fleet-state.json.damaged"));
    std::string problem;
    const json kept = sim::FleetStateFile(folder).read(&problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(kept.at("peers").at("other").at("a").dump(), deep);
    EXPECT_TRUE(kept.at("peers").contains("cloud-api"));
}

// The config's peers, in order: camera-601 (tcp), cloud-storage (tcp),
// cloud-api (http on two addresses), lan (udp).
TEST(FleetState, FixedPortsGoToThePeersInTurnAndATakenOneGivesAFreeOne)
{
    // Four ports in a row that nobody listens on now, the second then taken.
    uint16_t first = 0;
    for (uint16_t base = uint16_t(20000 + (::getpid() % 4000) * 2); base < 30000 && !first; base += 8) {
        std::vector<std::unique_ptr<sim::TcpServer>> probes;
        bool free = true;
        for (const auto &[address, offset] : { std::pair { "127.0.0.1", 0 }, std::pair { "127.0.0.1", 1 },
                 std::pair { "127.0.0.1", 2 }, std::pair { "127.0.0.2", 2 }, std::pair { "127.0.0.1", 3 } }) {
            probes.push_back(std::make_unique<sim::TcpServer>());
            free = free && probes.back()->start(address, uint16_t(base + offset));
        }
        sim::UdpServer udp;
        if (free && udp.start("127.0.0.1", uint16_t(base + 3)))
            first = base;
    }
    ASSERT_NE(first, 0);
    sim::TcpServer squatter;
    ASSERT_TRUE(squatter.start("127.0.0.1", uint16_t(first + 1)));

    FleetRun run(freshFolder("fixed"), first);
    ASSERT_TRUE(run.started);
    const std::map<std::string, uint16_t> ports = run.ports();
    EXPECT_EQ(ports.at("camera-601@127.0.0.1"), first);
    EXPECT_NE(ports.at("cloud-storage@127.0.0.1"), first + 1);
    EXPECT_EQ(ports.at("cloud-api@127.0.0.1"), first + 2);
    EXPECT_EQ(ports.at("cloud-api@127.0.0.2"), first + 2);
    EXPECT_EQ(ports.at("lan@127.0.0.1"), first + 3);
    ASSERT_EQ(run.stateLines.size(), 1u);
    EXPECT_NE(run.stateLines[0].find("cloud-storage cannot listen on its port"), std::string::npos)
        << run.stateLines[0];
}

TEST(FleetState, APortTakenMeanwhileGivesAFreeOneAndALine)
{
    const std::string folder = freshFolder("taken");
    uint16_t kept = 0;
    {
        FleetRun first(folder);
        ASSERT_TRUE(first.started);
        kept = first.fleet->find("cloud-storage")->port;
    }
    sim::TcpServer squatter;
    ASSERT_TRUE(squatter.start("127.0.0.1", kept));
    FleetRun second(folder);
    ASSERT_TRUE(second.started);
    EXPECT_NE(second.fleet->find("cloud-storage")->port, kept);
    ASSERT_EQ(second.stateLines.size(), 1u);
    EXPECT_NE(second.stateLines[0].find("cloud-storage cannot listen on its port"), std::string::npos)
        << second.stateLines[0];
}
