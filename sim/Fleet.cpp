// A set of simulated peers started from a config (see Fleet.h).
#include "sim/Fleet.h"

#include <fstream>
#include <set>
#include <sstream>

#include "sim/FleetState.h"
#include "sim/JsonInput.h"
#include "sim/Loopback.h"

namespace sim {

namespace {

using nlohmann::json;

const char *const kBuiltinFleet = R"({
  "cameras": [
    { "id": 10001, "name": "Front door", "user": "admin", "password": "sim-10001" },
    { "id": 10002, "name": "Hall fisheye", "user": "admin", "password": "sim-10002",
      "cameraType": 1, "fisheye": { "x": 640, "y": 480, "radius": 460 } }
  ]
})";

uint16_t portFrom(const json &obj)
{
    if (!obj.contains("port"))
        return 0;
    const json &v = obj.at("port");
    // The value is compared as 64 bits before it is narrowed: 70000 is refused here, where a plain
    // cast to uint16_t would turn it into 4464.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 65535)
        throw std::invalid_argument("\"port\" must be an integer from 0 to 65535");
    return uint16_t(v.get<int64_t>());
}

std::string addressFrom(const json &obj)
{
    std::string address = "127.0.0.1";
    if (obj.contains("address")) {
        if (!obj.at("address").is_string())
            throw std::invalid_argument("\"address\" must be a text");
        address = obj.at("address").get<std::string>();
    }
    std::string why;
    sockaddr_in unused{};
    // This value goes back before loopbackAddress() is asked, and it is let through for any
    // transport.
    if (address == UdpServer::kWholeLoopback)
        return address; // every loopback address at once (UDP only: the server checks)
    // Called only for its verdict: the port is 0 and the resulting socket address is dropped, so a
    // bad address fails while the config is read and not when the peer starts.
    if (!loopbackAddress(address, 0, &unused, &why))
        throw std::invalid_argument(why);
    return address;
}

PeerSpec peerFrom(const json &p, size_t index)
{
    if (!p.is_object())
        throw std::invalid_argument("a peer must be an object");
    // An unknown key is an error, since a misspelt one such as "prot" would otherwise leave the
    // default in place without a word.
    for (auto it = p.begin(); it != p.end(); ++it) {
        static const char *const known[] = {"role", "name", "transport", "address", "port",
                                            "camera", "options"};
        bool found = false;
        for (const char *k : known)
            found = found || it.key() == k;
        if (!found)
            throw std::invalid_argument("unknown key \"" + it.key() + "\" in peer");
    }
    PeerSpec s;
    if (!p.contains("role") || !p.at("role").is_string() || p.at("role").get<std::string>().empty())
        throw std::invalid_argument("a peer needs a \"role\"");
    s.role = p.at("role").get<std::string>();
    // The number is the place in the whole "peers" list, not among peers of one role: a relay
    // listed first and a dispatch listed second become relay-1 and dispatch-2.
    s.name = s.role + "-" + std::to_string(index + 1);
    if (p.contains("name")) {
        if (!p.at("name").is_string())
            throw std::invalid_argument("peer \"name\" must be a text");
        s.name = p.at("name").get<std::string>();
    }
    if (p.contains("transport")) {
        const json &t = p.at("transport");
        // A JSON value that is not a text equals none of the three names, so it ends in the same
        // error as an unknown word.
        if (t == "tcp")
            s.transport = Transport::Tcp;
        else if (t == "udp")
            s.transport = Transport::Udp;
        else if (t == "http")
            s.transport = Transport::Http;
        else
            throw std::invalid_argument("peer \"transport\" must be \"tcp\", \"udp\" or \"http\"");
    }
    // Only http takes a list. For tcp or udp an array goes on to addressFrom(), which refuses it
    // as not a text.
    if (s.transport == Transport::Http && p.contains("address") && p.at("address").is_array()) {
        const json &list = p.at("address");
        if (list.empty())
            throw std::invalid_argument("peer \"address\" list is empty");
        for (size_t i = 0; i < list.size(); ++i) {
            // Each entry is wrapped in an object of its own so that addressFrom() checks it just
            // as it checks a single address. The first becomes the main address, the others
            // further listeners.
            const std::string a = addressFrom(json{{"address", list[i]}});
            if (i == 0)
                s.address = a;
            else
                s.moreAddresses.push_back(a);
        }
    } else {
        s.address = addressFrom(p);
    }
    s.port = portFrom(p);
    if (p.contains("camera")) {
        const json &c = p.at("camera");
        // 0 is refused because cameraId 0 stands for no camera; a peer without one leaves the key
        // out.
        if (!c.is_number_integer() || c.get<int64_t>() <= 0 || c.get<int64_t>() > INT32_MAX)
            throw std::invalid_argument("peer \"camera\" must be a camera id");
        s.cameraId = int32_t(c.get<int64_t>());
    }
    if (p.contains("options")) {
        if (!p.at("options").is_object())
            throw std::invalid_argument("peer \"options\" must be an object");
        s.options = p.at("options");
    }
    return s;
}

} // namespace

std::string textOption(const nlohmann::json &options, const char *key, std::string fallback)
{
    if (!options.is_object() || !options.contains(key))
        return fallback;
    if (!options.at(key).is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    return options.at(key).get<std::string>();
}

std::string transportName(Transport t)
{
    switch (t) {
    case Transport::Udp:
        return "udp";
    case Transport::Http:
        return "http";
    // Tcp leaves the switch and shares the final return, so every path gives a name, while the
    // lack of a default case lets a compiler point out a transport added later.
    case Transport::Tcp:
        break;
    }
    return "tcp";
}

bool FleetConfig::parse(const std::string &text, FleetConfig *out, std::string *error)
{
    // Every check below reports by throwing, the helpers' included, and the one handler at the end
    // turns that into false and a reason. No exception derived from std::exception leaves parse().
    try {
        std::string unread;
        const json root = parseJsonInput(text, &unread);
        if (root.is_discarded())
            throw std::invalid_argument("the fleet config is not JSON: " + unread);
        if (!root.is_object())
            throw std::invalid_argument("the fleet config must be a JSON object");
        for (auto it = root.begin(); it != root.end(); ++it)
            if (it.key() != "cameras" && it.key() != "peers")
                throw std::invalid_argument("unknown key \"" + it.key() + "\" in fleet config");

        // Built aside and moved to *out only after the last check, so a text that fails leaves the
        // caller's config as it was. Success replaces all of *out, stateFolder and firstPort
        // included, so a caller sets those two after parsing.
        FleetConfig config;
        std::set<int32_t> ids;
        if (root.contains("cameras")) {
            if (!root.at("cameras").is_array())
                throw std::invalid_argument("\"cameras\" must be a list");
            for (const json &c : root.at("cameras")) {
                CameraData data;
                std::string why;
                if (!cameraFromJson(c, &data, &why))
                    throw std::invalid_argument("camera: " + why);
                if (!ids.insert(data.deviceId).second)
                    throw std::invalid_argument("camera id " + std::to_string(data.deviceId) +
                                                " appears twice");
                PeerSpec s;
                s.role = "camera";
                s.name = "camera-" + std::to_string(data.deviceId);
                s.address = addressFrom(c);
                s.port = portFrom(c);
                s.cameraId = data.deviceId;
                // Cameras are read before the "peers" list, which puts their peers first in start
                // order and makes the id set complete before any peer refers to it.
                config.peers.push_back(std::move(s));
                config.cameras.push_back(std::move(data));
            }
        }
        if (root.contains("peers")) {
            if (!root.at("peers").is_array())
                throw std::invalid_argument("\"peers\" must be a list");
            size_t index = 0;
            for (const json &p : root.at("peers")) {
                PeerSpec s = peerFrom(p, index++);
                if (s.cameraId != 0 && !ids.count(s.cameraId))
                    throw std::invalid_argument("peer " + s.name + " names unknown camera " +
                                                std::to_string(s.cameraId));
                config.peers.push_back(std::move(s));
            }
        }
        // Names must be unique across cameras and peers, because kept ports, kept state and the
        // server lookups all go by name. A peer named "camera-10001" clashes with the one made for
        // camera 10001.
        std::set<std::string> names;
        for (const PeerSpec &s : config.peers)
            if (!names.insert(s.name).second)
                throw std::invalid_argument("peer name \"" + s.name + "\" appears twice");
        *out = std::move(config);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool FleetConfig::load(const std::string &path, FleetConfig *out, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The reason is caught in a local so that the path can be put before it, and so that error may
    // be null.
    std::string why;
    if (!parse(text.str(), out, &why)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    return true;
}

FleetConfig FleetConfig::builtinDefault()
{
    FleetConfig config;
    parse(kBuiltinFleet, &config, nullptr);
    return config;
}

void RoleRegistry::addTcp(const std::string &role, TcpFactory factory)
{
    // Registering a role a second time replaces its factory. The three maps are separate, so one
    // role may have a factory for each transport.
    tcp_[role] = std::move(factory);
}

void RoleRegistry::addUdp(const std::string &role, UdpFactory factory)
{
    udp_[role] = std::move(factory);
}

std::vector<std::string> RoleRegistry::names() const
{
    // The set drops the repeats of a role found in several maps and gives the name order.
    std::set<std::string> all;
    for (const auto &[role, factory] : tcp_)
        all.insert(role);
    for (const auto &[role, factory] : udp_)
        all.insert(role);
    for (const auto &[role, factory] : http_)
        all.insert(role);
    return {all.begin(), all.end()};
}

TcpServer::Handler RoleRegistry::tcpHandler(const PeerContext &ctx) const
{
    const auto it = tcp_.find(ctx.spec.role);
    // An empty handler is a valid result, not a failure: the peer still starts, with a server that
    // has no handler.
    return it == tcp_.end() ? TcpServer::Handler() : it->second(ctx);
}

void RoleRegistry::addHttp(const std::string &role, HttpFactory factory)
{
    http_[role] = std::move(factory);
}

HttpServer::Handler RoleRegistry::httpHandler(const PeerContext &ctx) const
{
    const auto it = http_.find(ctx.spec.role);
    return it == http_.end() ? HttpServer::Handler() : it->second(ctx);
}

UdpServer::Handler RoleRegistry::udpHandler(const PeerContext &ctx) const
{
    const auto it = udp_.find(ctx.spec.role);
    return it == udp_.end() ? UdpServer::Handler() : it->second(ctx);
}

Fleet::Fleet(RoleRegistry roles) : roles_(std::move(roles)) {}

// The saving thread uses the fleet's members, and a std::thread destroyed while joinable ends the
// program, so it has to be joined before the members go.
Fleet::~Fleet()
{
    stop();
}

bool Fleet::start(const FleetConfig &config, std::string *error)
{
    // Starting a running fleet ends the old run first. That run writes its state before the read
    // below, so a restart on the same folder picks it up.
    stop();
    stateFolder_ = config.stateFolder;
    // An empty state rather than null, so that the lookups of "cameras" and "ports" below need no
    // case for a fleet without a folder.
    kept_ = FleetStateFile::fresh();
    if (!stateFolder_.empty()) {
        std::string problem;
        kept_ = FleetStateFile(stateFolder_).read(&problem);
        if (!problem.empty())
            log("fleet state: " + problem);
    }
    const json &keptCameras = kept_.at("cameras");
    // Taken by value, since the kept values are written into it while the config stays as given.
    // Only user, password and settings are replaced; the rest comes from the config. All cameras
    // are made before the first peer, as the peers look them up.
    for (CameraData c : config.cameras) {
        // The camera as the last run left it.
        const auto kept = keptCameras.find(std::to_string(c.deviceId));
        if (kept != keptCameras.end()) {
            c.user = kept->at("user").get<std::string>();
            c.password = kept->at("password").get<std::string>();
            c.settings = kept->at("settings");
        }
        cameras_.push_back(std::make_shared<CameraModel>(std::move(c)));
    }

    // Wider than a port on purpose: after 65535 it goes on to 65536, which the range check below
    // turns down, where 16 bits would wrap to 0.
    uint32_t nextFixed = config.firstPort; // the port of the next peer without its own
    for (const PeerSpec &spec : config.peers) {
        Running r;
        r.info.role = spec.role;
        r.info.name = spec.name;
        r.info.transport = spec.transport;
        r.info.cameraId = spec.cameraId;
        const PeerContext ctx{*this, spec, spec.cameraId ? camera(spec.cameraId) : nullptr};
        // A role's factory throws for options it cannot use: a start failure.
        UdpServer::Handler udpHandler;
        TcpServer::Handler tcpHandler;
        HttpServer::Handler httpHandler;
        try {
            if (spec.transport == Transport::Udp)
                udpHandler = roles_.udpHandler(ctx);
            else if (spec.transport == Transport::Http)
                httpHandler = roles_.httpHandler(ctx);
            else
                tcpHandler = roles_.tcpHandler(ctx);
        } catch (const std::exception &e) {
            // The stop() below finds started_ still false, so it takes down the peers already
            // running without writing any state.
            if (error)
                *error = "peer " + spec.name + " (" + spec.role + "): " + e.what();
            stop();
            return false;
        }
        // A TCP or UDP server of the peer on the port.
        const auto listenWith = [&]<class Server, class Handler>(std::unique_ptr<Server> &server,
                                    const Handler &handler, uint16_t port, std::string *why) {
            // Each try makes a new server in place of the last one, so a second try after a taken
            // port starts from a clean object.
            server = std::make_unique<Server>(handler, spec.name);
            if (logger_)
                server->setLogger(logger_);
            const bool ok = server->start(spec.address, port, why);
            // Read back from the server because a request for port 0 leaves the choice of port to
            // the system.
            r.info.address = server->address();
            r.info.port = server->port();
            return ok;
        };
        const auto listen = [&](uint16_t port, std::string *why) {
            if (spec.transport == Transport::Udp)
                return listenWith(r.udp, udpHandler, port, why);
            if (spec.transport == Transport::Tcp)
                return listenWith(r.tcp, tcpHandler, port, why);
            r.http = std::make_unique<HttpServer>(httpHandler, spec.name);
            if (logger_)
                r.http->setLogger(logger_);
            // One server listens on all the addresses, so they share a handler and a port, also
            // when that port is picked freely.
            std::vector<std::string> addresses{spec.address};
            addresses.insert(addresses.end(), spec.moreAddresses.begin(), spec.moreAddresses.end());
            const bool ok = r.http->start(addresses, port, why);
            r.info.address = spec.address;
            r.info.port = r.http->port();
            return ok;
        };
        // A peer without a port of its own listens where it did in the last
        // run, as a server keeps its address, or else on the next fixed
        // port; on a free one only when that is taken now.
        std::string why;
        bool ok = false;
        const json &keptPorts = kept_.at("ports");
        // 0 means no preferred port. A kept port goes before a fixed one, and a port given in the
        // config rules out both.
        uint16_t wanted = 0;
        if (spec.port == 0 && keptPorts.contains(spec.name))
            wanted = uint16_t(keptPorts.at(spec.name).get<int>());
        else if (spec.port == 0 && nextFixed != 0 && nextFixed <= 65535)
            wanted = uint16_t(nextFixed);
        // The number moves on for every peer without a port of its own, even one that used its
        // kept port, so a peer's fixed port depends on its place alone. With firstPort 20000 and
        // three such peers, the second having kept 31000, they ask for 20000, 31000 and 20002.
        if (spec.port == 0 && nextFixed != 0)
            ++nextFixed;
        if (wanted != 0) {
            ok = listen(wanted, &why);
            if (!ok)
                log("fleet state: " + spec.name + " cannot listen on its port " + std::to_string(wanted) + " ("
                    + why + "): it takes a free one");
        }
        // Reached without a try when the config gives the port, which is then the only one asked
        // for. After a failed preferred port spec.port is 0, so this asks for a free one.
        if (!ok)
            ok = listen(spec.port, &why);
        if (!ok) {
            if (error)
                *error = "peer " + spec.name + " (" + spec.role + "): " + why;
            stop();
            return false;
        }
        // Copied before r is moved away, as the entries for further addresses start from it.
        const PeerInfo first = r.info;
        running_.push_back(std::move(r));
        // Further listeners of an http peer are reported as peers of their own.
        for (const std::string &a : spec.moreAddresses) {
            // These entries carry only the info and own no server; the first entry owns the one
            // behind them all.
            Running more;
            more.info = first;
            more.info.address = a;
            running_.push_back(std::move(more));
        }
    }
    started_ = true;
    if (!stateFolder_.empty()) {
        // The first write happens before the saving thread exists, so the ports are kept at once
        // and lastSaved_ needs no lock.
        saveState();
        saver_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(saverMutex_);
            // wait_for returns false when a second passes without a stop, which leads to a save,
            // and true once saverStop_ is set. The lock is released during the save so that stop()
            // need not wait for the file to set the flag; a flag set meanwhile is seen before the
            // next sleep.
            while (!saverWake_.wait_for(lock, std::chrono::seconds(1), [this] { return saverStop_; })) {
                lock.unlock();
                saveState();
                lock.lock();
            }
        });
    }
    return true;
}

void Fleet::stop()
{
    // The thread is joined before anything is cleared, since saveState() reads the cameras, peers
    // and keepers without a lock.
    if (saver_.joinable()) {
        {
            // Set under the mutex so that the notice cannot fall between the thread's check of the
            // flag and its sleep.
            std::lock_guard<std::mutex> lock(saverMutex_);
            saverStop_ = true;
        }
        saverWake_.notify_all();
        saver_.join();
        // Reset for the next start(), whose thread would otherwise end at once. No lock is needed
        // after the join.
        saverStop_ = false;
    }
    // What the peers hold now, before they end; a start that failed half
    // way writes nothing, so that what it did not reach stays kept.
    if (started_ && !stateFolder_.empty())
        saveState();
    started_ = false;
    keepers_.clear();
    stateFolder_.clear();
    lastSaved_.clear();
    kept_ = json();
    // Last started, first stopped; each server joins its own threads.
    while (!running_.empty())
        running_.pop_back();
    cameras_.clear();
}

json Fleet::keptState(const std::string &peerName) const
{
    // kept_ is null before the first start() and after stop(), and at() would throw on it.
    if (!kept_.is_object())
        return json();
    const json &peers = kept_.at("peers");
    const auto it = peers.find(peerName);
    return it == peers.end() ? json() : *it;
}

void Fleet::keepState(const std::string &peerName, std::function<json()> state)
{
    // The map has no lock of its own: a factory adds to it during start(), before the saving
    // thread runs. A second call for the same name replaces the function.
    keepers_[peerName] = std::move(state);
}

json Fleet::stateNow() const
{
    // What the last run kept of cameras and peers this run does not have
    // stays as it was.
    json s = kept_.is_object() ? kept_ : FleetStateFile::fresh();
    for (const auto &camera : cameras_) {
        const CameraData c = camera->snapshot();
        // The same three keys that start() reads back. If the file holds cameras 10001 and 10003
        // and this run has only 10001, that entry is replaced and 10003 is written out unchanged.
        s["cameras"][std::to_string(c.deviceId)]
            = { { "user", c.user }, { "password", c.password }, { "settings", c.settings } };
    }
    for (const auto &[name, state] : keepers_)
        s["peers"][name] = state();
    // Entries of one http peer share name and port, so they write the same value again.
    for (const Running &r : running_)
        if (r.info.port != 0)
            s["ports"][r.info.name] = r.info.port;
    return s;
}

void Fleet::saveState()
{
    json s;
    // A keeper that throws costs this one write, not the saving thread, which an escaping
    // exception would end along with the program.
    try {
        s = stateNow();
    } catch (const std::exception &e) {
        log("fleet state: not written: " + std::string(e.what()));
        return;
    }
    // The replace handler puts a substitute character for text that is not valid UTF-8, where the
    // default would throw, and this call is outside the try block.
    const std::string text = s.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text == lastSaved_)
        return;
    std::string error;
    // lastSaved_ changes only after a write that worked, so a failed one is tried again at the
    // next round even if nothing changed.
    if (FleetStateFile(stateFolder_).write(s, &error))
        lastSaved_ = text;
    else
        log("fleet state: " + error);
}

void Fleet::log(const std::string &line) const
{
    if (logger_)
        logger_(line);
}

std::vector<PeerInfo> Fleet::peers() const
{
    std::vector<PeerInfo> out;
    for (const Running &r : running_)
        out.push_back(r.info);
    return out;
}

// The pointer leads into running_, so it holds only until stop() or the next start(). For an http
// peer with several addresses it is the entry of the first.
const PeerInfo *Fleet::find(const std::string &role, int32_t cameraId) const
{
    for (const Running &r : running_)
        if (r.info.role == role && (cameraId == 0 || r.info.cameraId == cameraId))
            return &r.info;
    return nullptr;
}

std::shared_ptr<CameraModel> Fleet::camera(int32_t deviceId) const
{
    // Also used by start() itself, once the cameras are made, to give each peer its model.
    for (const auto &c : cameras_)
        if (c->deviceId() == deviceId)
            return c;
    return nullptr;
}

std::vector<std::shared_ptr<CameraModel>> Fleet::cameras() const
{
    return cameras_;
}

// A peer of another transport has an empty pointer here, so a wrong kind gives null just as an
// unknown name does. The fleet keeps ownership, and the server ends with stop().
TcpServer *Fleet::tcp(const std::string &name) const
{
    for (const Running &r : running_)
        if (r.info.name == name)
            return r.tcp.get();
    return nullptr;
}

HttpServer *Fleet::http(const std::string &name) const
{
    // The further entries of an http peer have its name but no server, so the server pointer is
    // checked too.
    for (const Running &r : running_)
        if (r.info.name == name && r.http)
            return r.http.get();
    return nullptr;
}

UdpServer *Fleet::udp(const std::string &name) const
{
    for (const Running &r : running_)
        if (r.info.name == name)
            return r.udp.get();
    return nullptr;
}

} // namespace sim
