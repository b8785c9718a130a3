// A set of simulated peers started together: the cameras (each with its
// device port) and the servers of other roles (relays, dispatch, ...), from a
// small JSON config. Protocols plug in by role: a RoleRegistry maps a role
// name to a factory that makes the connection handler of each peer of that
// role; a role with no factory gets a server that only accepts and records.
//
// Owned by a test or by the wqsim program; start() and stop() from one
// thread, the lookups from any thread once start() returned. The destructor
// stops every peer.
//
// Config format:
//   {
//     "cameras": [ { "id": 10001, "user": "admin", "password": "...",
//                    "address": "127.0.0.1", "port": 0, ... } ],
//     "peers":   [ { "role": "relay", "name": "relay-1", "transport": "tcp",
//                    "address": "127.0.0.2", "port": 0, "camera": 10001,
//                    "options": { ... } } ]
//   }
// The transport is "tcp", "udp" or "http"; an http peer may give "address"
// as a list, all of them listening on one port (port 0: a shared free one).
// Each camera becomes a "camera" peer (tcp) named after it; see
// CameraModel.h for the camera keys. Peer keys other than "role" are
// optional: the name defaults to role-N, transport to tcp, address to
// 127.0.0.1, port to 0 (ephemeral); "camera" ties a peer to a camera;
// "options" is handed to the role's factory as it is.
//
// With a state folder (FleetConfig::stateFolder) the fleet keeps, as real
// devices and servers do, what changes while it runs: each camera's user,
// password and settings (sensors, presets, recording, network, ...), what
// the roles that keep state give it (the cloud account server's accounts,
// devices and services), and the port each peer listened on. It reads them
// at start (a camera of the config takes its kept user, password and
// settings; a peer without a fixed port listens on its kept one again
// unless that is taken), and writes them about once a second while it runs
// and at stop (FleetState.h has the file). FleetConfig::firstPort gives such
// peers fixed ports before they have kept any.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/CameraModel.h"
#include "sim/HttpServer.h"
#include "sim/TcpServer.h"
#include "sim/UdpServer.h"

namespace sim {

enum class Transport { Tcp, Udp, Http };

std::string transportName(Transport t);

struct PeerSpec {
    std::string role;
    std::string name;
    Transport transport = Transport::Tcp;
    std::string address = "127.0.0.1";
    std::vector<std::string> moreAddresses; // http only: further listeners on the same port
    uint16_t port = 0;                    // 0 = ephemeral
    int32_t cameraId = 0;                 // the camera the peer plays; 0 = none
    nlohmann::json options = nlohmann::json::object();
};

struct FleetConfig {
    std::vector<CameraData> cameras;
    std::vector<PeerSpec> peers;          // every peer, the cameras' own included
    // Where the fleet keeps its state between runs; empty: nowhere (every
    // start is a fresh fleet). Not part of the config text: the program or
    // test that starts the fleet sets it.
    std::string stateFolder;
    // The port of the first peer without a port of its own (and none kept
    // from the last run), the next one's one higher, and so on, each on a
    // free port when that one is taken; 0: free ports. Not part of the config
    // text either: a demo that wants the same addresses on every machine
    // sets it (below the ports the system hands out for connections, so
    // that no connection of another program is in the way).
    uint16_t firstPort = 0;

    // Parses the config text; false with a reason in *error.
    static bool parse(const std::string &text, FleetConfig *out, std::string *error);
    static bool load(const std::string &path, FleetConfig *out, std::string *error);
    // Two cameras (a plain one and a fisheye one) on 127.0.0.1.
    static FleetConfig builtinDefault();
};

class Fleet;

// What a role's factory gets to build the handler of one peer. Valid only
// during the factory call: the handler must copy what it keeps.
struct PeerContext {
    Fleet &fleet;
    const PeerSpec &spec;
    std::shared_ptr<CameraModel> camera;  // null unless the peer plays a camera
};

// A text option of a peer: its text, or the fallback when the peer does not
// give it. A value that is not a text throws std::invalid_argument, which the
// fleet reports as the peer's start failure (as for every option a role's
// factory cannot use).
std::string textOption(const nlohmann::json &options, const char *key, std::string fallback = {});

class RoleRegistry {
public:
    using TcpFactory = std::function<TcpServer::Handler(const PeerContext &)>;
    using UdpFactory = std::function<UdpServer::Handler(const PeerContext &)>;
    using HttpFactory = std::function<HttpServer::Handler(const PeerContext &)>;

    void addTcp(const std::string &role, TcpFactory factory);
    void addUdp(const std::string &role, UdpFactory factory);
    void addHttp(const std::string &role, HttpFactory factory);
    // The role's handler for this peer; empty when the role has none.
    TcpServer::Handler tcpHandler(const PeerContext &ctx) const;
    UdpServer::Handler udpHandler(const PeerContext &ctx) const;
    HttpServer::Handler httpHandler(const PeerContext &ctx) const;
    // Every role that has a handler, once, in name order.
    std::vector<std::string> names() const;

private:
    std::map<std::string, TcpFactory> tcp_;
    std::map<std::string, UdpFactory> udp_;
    std::map<std::string, HttpFactory> http_;
};

// One running peer as reported to tests and printed by wqsim; an http peer
// with several addresses is reported once per address.
struct PeerInfo {
    std::string role;
    std::string name;
    Transport transport = Transport::Tcp;
    std::string address;
    uint16_t port = 0;
    int32_t cameraId = 0;
};

class Fleet {
public:
    explicit Fleet(RoleRegistry roles = {});
    ~Fleet();
    Fleet(const Fleet &) = delete;
    Fleet &operator=(const Fleet &) = delete;

    // Makes the cameras and starts every peer. On any failure stops what it
    // started and returns false with the reason (naming the peer) in *error.
    bool start(const FleetConfig &config, std::string *error = nullptr);
    void stop();

    // Receives the servers' log lines (connections, bytes) and the fleet's
    // own (its state); set before start().
    void setLogger(TcpServer::Logger logger) { logger_ = std::move(logger); }

    // For a role's factory, while start() makes its peer: what the peer
    // kept at the end of the fleet's last run (null when nothing or no state
    // folder), and the function that tells what it keeps now. The function
    // is called from the fleet's own thread while the fleet runs and once
    // at stop(); it must be safe to call from any thread.
    nlohmann::json keptState(const std::string &peerName) const;
    void keepState(const std::string &peerName, std::function<nlohmann::json()> state);
    // A line for the fleet's log (the logger's), from any thread.
    void log(const std::string &line) const;

    std::vector<PeerInfo> peers() const;
    // The first peer of the role (of that camera when cameraId is not 0).
    const PeerInfo *find(const std::string &role, int32_t cameraId = 0) const;
    std::shared_ptr<CameraModel> camera(int32_t deviceId) const;
    std::vector<std::shared_ptr<CameraModel>> cameras() const;
    // The server of a peer by name; null when there is none of that kind.
    TcpServer *tcp(const std::string &name) const;
    UdpServer *udp(const std::string &name) const;
    HttpServer *http(const std::string &name) const;

private:
    struct Running {
        PeerInfo info;
        std::unique_ptr<TcpServer> tcp;
        std::unique_ptr<UdpServer> udp;
        std::unique_ptr<HttpServer> http;
    };

    // The whole state as it is now, from the cameras and the roles.
    nlohmann::json stateNow() const;
    // Writes the state when it changed since the last write.
    void saveState();

    RoleRegistry roles_;
    TcpServer::Logger logger_;
    std::vector<std::shared_ptr<CameraModel>> cameras_;
    std::vector<Running> running_;

    // The state between runs: set by start(), read by the saving thread;
    // cleared by stop() once that thread ended.
    std::string stateFolder_;
    bool started_ = false;                 // start() went through: stop() writes the state
    nlohmann::json kept_;                  // what the last run left
    std::map<std::string, std::function<nlohmann::json()>> keepers_;
    std::string lastSaved_;                // the text last written (saving thread, then stop())
    std::thread saver_;
    std::mutex saverMutex_;
    std::condition_variable saverWake_;
    bool saverStop_ = false;               // guarded by saverMutex_
};

} // namespace sim
