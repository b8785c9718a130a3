// wqsim: starts a fleet of simulated peers on loopback and runs until SIGINT
// or SIGTERM. With a config path it starts that fleet (see Fleet.h for the
// format), without one the demo fleet (sim/fleet.json); with --state DIR it
// keeps the fleet's state in that folder between runs. Prints one line per
// peer on stdout:
//   <role> <tcp|udp|http> <address>:<port> <name>
// then "ready"; connection logs go to stderr. `wqsim alarm ADDRESS:PORT
// [ID]` asks a running fleet's alarm server for an alarm now. --help says
// all this, and what every role plays.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>

#include "sim/Fleet.h"
#include "sim/FleetRoles.h"

#include <httplib.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The demo fleet checked in beside this program's source.
const char *const kDemoFleet = WQSIM_DEMO_FLEET;

// Writes the whole help text to the given stream: main() passes stdout when help was asked for and
// stderr when the arguments were wrong, so that a script reading peer lines from stdout never
// meets a usage text there.
void printHelp(FILE *to, const char *program)
{
    // The text is one printf format with five %s, filled in order by program, program, the demo
    // fleet's path, program, program. A new %s needs its argument at the same position in that
    // list, and a literal percent sign in the text has to be written twice.
    std::fprintf(to,
        "usage: %s [--state DIR] [--ports-from PORT] [FLEET.json]\n"
        "       %s alarm ADDRESS:PORT [DEVICE_ID]\n"
        "\n"
        "Starts simulated cameras, recorders and servers on loopback (127.0.0.0/8)\n"
        "and runs until it is stopped.\n"
        "\n"
        "A fleet file is JSON: \"cameras\" lists the simulated devices (id, user,\n"
        "password, address, port, ...), \"peers\" the servers by role with their\n"
        "address, port and options; port 0 takes a free port. sim/Fleet.h,\n"
        "sim/CameraModel.h and each role's header describe every key.\n"
        "\n"
        "With --state DIR the fleet keeps what changes while it runs, as real\n"
        "devices and servers do: the cameras' users, passwords and settings, the\n"
        "cloud account server's accounts, devices and services, and the port each\n"
        "server listened on (taken again in the next run unless another program\n"
        "has it), in DIR/fleet-state.json. A damaged file gives a fresh fleet and\n"
        "a line on standard error. Without --state every run starts fresh.\n"
        "With --ports-from PORT (1024 to 65000) the servers without a port of\n"
        "their own and none kept listen on PORT, PORT + 1, ... in the order of\n"
        "the fleet file, each on a free port when its own is taken; without it,\n"
        "on free ports.\n"
        "\n"
        "Without FLEET.json it starts the demo fleet that scripts/run uses:\n"
        "  %s\n"
        "Its cameras: \"Front door\" (pan-tilt with presets), \"Hall fisheye\" (a\n"
        "fisheye camera streaming a 960 x 960 fisheye clip), \"Recorder\" (four\n"
        "channels, online through the relay, a firmware update waiting, which it\n"
        "installs half a minute after it is told to start it) and \"Garden\", which is\n"
        "only on the LAN: in no list, for the LAN search to find. Every camera's\n"
        "user is \"admin\", its password \"sim-\" and its ID (\"sim-10001\").\n"
        "\n"
        "Roles, what each plays and how the demo uses it:\n"
        "  camera         (one per camera) the device's own port: logins, live\n"
        "                 stream, commands (settings, presets, arming, flip),\n"
        "                 memory card, playback, speaker; the demo reaches the\n"
        "                 cameras through the relay, as devices added by ID. A\n"
        "                 plain camera's picture is its view of a larger scene,\n"
        "                 which its pan-tilt moves shift and a flip turns over\n"
        "  relay          the relay (\"MR\") server: relay logins, relayed streams,\n"
        "                 commands, playback and talk; the demo's relay for every\n"
        "                 zone and the one the dispatch server names\n"
        "  relay-online   the relay's online check; the device list's online and\n"
        "                 alarm state\n"
        "  dispatch       the dispatch server that names the relays by device ID\n"
        "  lan-search     a camera answering the LAN search question; the demo's\n"
        "                 listens on the loopback broadcast address 127.255.255.255,\n"
        "                 where the demo settings send the search, and answers for\n"
        "                 \"Garden\" (pull-to-search and the search panel find it)\n"
        "  smart-link     a camera learning its network by Wi-Fi smart link; the\n"
        "                 demo's listens on every loopback address (127.0.0.0/8), reads\n"
        "                 the wizard's groups for \"Garden\" and answers the search\n"
        "                 with the wizard's config ID\n"
        "  camera-stream  a stream port of its own (tests)\n"
        "  talk-back      a speaker port of its own (tests)\n"
        "  cloud-storage  the cloud recordings' media server\n"
        "  alarm          the alarm server (three listeners: the alarm server and\n"
        "                 the two alarm-record servers): push registration, unread\n"
        "                 counts, messages with pictures; it pushes a new alarm of\n"
        "                 the listed cameras in turn to the client's loopback push\n"
        "                 endpoint (the one its registration names) every\n"
        "                 \"pushEverySeconds\", and at once on `%s alarm`\n"
        "  alarm-picture  the alarm-picture server (8889 in the product): the full\n"
        "                 picture of alarms of version 20, with target rectangles\n"
        "  cloud-api      the cloud account server; the demo account \"13800138000\"\n"
        "                 with the password \"demo1234\" holds the listed cameras\n"
        "  cloud-files    the cloud file server: the listed cameras' cloud recordings\n"
        "                 of the last seven days, for the demo account's tokens\n"
        "  preview        the preview server's demo device list (the \"Demo\" button)\n"
        "  advert         the advertising server's launch picture (from the demo's\n"
        "                 second day on)\n"
        "  shop           the cloud shop's pages (two listeners: the shop and another\n"
        "                 site); the shop's pages post \"PayMe\" payment requests\n"
        "  payapp         the payment app: checks a request's sign and pays\n"
        "\n"
        "Prints one line per peer on standard output,\n"
        "  <role> <tcp|udp|http> <address>:<port> <name>\n"
        "then a line \"ready\"; connection logs go to standard error.\n"
        "Recordings and live streams come from resources/media below the current\n"
        "folder, or from $WQSIM_MEDIA_DIR.\n"
        "\n"
        "Stop it with Ctrl-C (SIGINT) or SIGTERM; it exits 0 once every peer is\n"
        "closed. It exits 1 when the fleet cannot start, 2 on wrong arguments.\n"
        "\n"
        "\"%s alarm ADDRESS:PORT [DEVICE_ID]\" asks a running fleet's alarm server\n"
        "(its first \"alarm\" line) for an alarm now, of that device or of the next\n"
        "listed camera, and prints the pushes made; it exits 0 when the server\n"
        "answered, 1 otherwise.\n",
        program, program, kDemoFleet, program, program);
}

// `wqsim alarm ADDRESS:PORT [DEVICE_ID]`: a new alarm at a running fleet's
// alarm server, pushed to the phones registered there.
int raiseAlarm(const std::string &server, const char *deviceId)
{
    const size_t colon = server.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : server.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : server.substr(colon + 1);
    in_addr a{};
    // inet_pton takes dotted IPv4 only, so a name such as "localhost" is refused too. The first
    // octet is looked at only once parsing succeeded; in host byte order it is the top 8 bits, and
    // 127 is loopback. Digits only, five at most, keep std::stoi below from throwing.
    if (inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127 || port.empty()
        || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "wqsim: the alarm server must be a loopback ADDRESS:PORT, not \"%s\"\n", server.c_str());
        return 2;
    }
    std::string path = "/wqsim/alarm";
    if (deviceId) {
        const std::string id = deviceId;
        // Nine digits at most keep the number within a signed 32-bit integer (999999999 is below
        // 2147483647), and digits alone need no escaping when they are appended to the query.
        if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) {
            std::fprintf(stderr, "wqsim: \"%s\" is not a device ID\n", deviceId);
            return 2;
        }
        path += "?dev=" + id;
    }
    // An address where nothing accepts the connection is given up after 3 seconds; once connected,
    // a read may wait up to 30 seconds for the server's answer.
    httplib::Client client(host, std::stoi(port));
    client.set_connection_timeout(3);
    client.set_read_timeout(30);
    const httplib::Result reply = client.Post(path, std::string(), "text/plain");
    // The result is empty when no response came at all (refused connection, timeout), so it has to
    // be tested before its status is read. Any status but 200 counts as a failure too.
    if (!reply || reply->status != 200) {
        std::fprintf(stderr, "wqsim: the alarm server at %s did not take the alarm\n", server.c_str());
        return 1;
    }
    std::printf("%s\n", reply->body.c_str());
    return 0;
}

} // namespace

// Handles help and the alarm command first, as both end without a fleet. Otherwise it parses the
// options, loads the fleet file, prepares the signals, starts the fleet, prints its peers and
// sleeps until a stop signal. It returns 2 for wrong arguments, 1 when loading or starting fails
// and 0 after an orderly stop.
int main(int argc, char **argv)
{
    // Help is recognised only as the sole argument. "--help x" falls through to the option
    // parsing, which prints the same text on stderr and returns 2.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        printHelp(stdout, argv[0]);
        return 0;
    }
    // Has to come before the fleet arguments are parsed, where a lone "alarm" would be taken for
    // the path of a fleet file.
    if (argc >= 2 && std::strcmp(argv[1], "alarm") == 0) {
        if (argc < 3 || argc > 4) {
            printHelp(stderr, argv[0]);
            return 2;
        }
        return raiseAlarm(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    // [--state DIR] [--ports-from PORT] [FLEET.json], the options in any order.
    std::string stateFolder;
    // 0 stands for "no --ports-from given"; it cannot clash with a real value, as portOf accepts
    // nothing below 1024.
    unsigned long firstPort = 0;
    // Gives the port, or 0 for anything that is not a number from 1024 to 65000: "1023", "65001",
    // "80a" and "" all give 0. The length and digit checks come first because std::stoul throws on
    // text without digits or on a number too large.
    const auto portOf = [](const std::string &text) {
        const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long port = digits ? std::stoul(text) : 0;
        return port >= 1024 && port <= 65000 ? port : 0;
    };
    // Index of the first argument not consumed yet; after the loop it points at the fleet file, if
    // there is one.
    int next = 1;
    // Takes option and value in pairs and stops at the first pair that is not a known option with
    // a usable value. For "--state d fleet.json" argc is 4: the pair at 1 is taken, next becomes 3
    // and the loop ends with the file left over. An option given twice keeps its last value.
    for (; next + 1 < argc; next += 2) {
        const std::string option = argv[next], value = argv[next + 1];
        if (option == "--state" && !value.empty())
            stateFolder = value;
        else if (option == "--ports-from" && portOf(value) != 0)
            firstPort = portOf(value);
        else
            break;
    }
    // At most one argument may be left, and it may not look like an option. "--ports-from 80"
    // leaves two arguments because the loop refused the value, and a lone "--state" leaves one
    // that starts with a dash; both end here with the usage text.
    if (argc > next + 1 || (argc == next + 1 && argv[next][0] == '-')) {
        printHelp(stderr, argv[0]);
        return 2;
    }
    sim::FleetConfig config;
    const std::string path = argc == next + 1 ? argv[next] : kDemoFleet;
    std::string error;
    if (!sim::FleetConfig::load(path, &config, &error)) {
        std::fprintf(stderr, "wqsim: %s\n", error.c_str());
        return 1;
    }
    // Set after loading, so the command line has the last word on these two fields. The cast loses
    // nothing, since firstPort is 0 or at most 65000.
    config.stateFolder = stateFolder;
    config.firstPort = uint16_t(firstPort);

    // Block the stop signals before any server thread exists, so that every
    // thread inherits the mask and only sigwait() below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the other side has closed could end the whole process;
    // ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // The encoder of the cameras' pictures tells only of faults, not of
    // every stream it made.
    av_log_set_level(AV_LOG_ERROR);

    // Every role wqsim plays; a role without a handler accepts, records and
    // logs.
    sim::RoleRegistry roles;
    // The registry has to be filled before it is moved into the fleet; after the move roles is no
    // longer to be used.
    sim::registerFleetRoles(roles);
    sim::Fleet fleet(std::move(roles));
    // Keeps whole lines together when several server threads log at once. Being static, it can be
    // used by the lambda without a capture and outlives the fleet declared above it.
    static std::mutex logMutex;
    fleet.setLogger([](const std::string &line) {
        std::lock_guard<std::mutex> lock(logMutex);
        std::fprintf(stderr, "wqsim: %s\n", line.c_str());
    });
    // The logger is already in place here, so lines logged during the start reach stderr as well.
    if (!fleet.start(config, &error)) {
        std::fprintf(stderr, "wqsim: %s\n", error.c_str());
        return 1;
    }
    // Printed only after the start has succeeded.
    for (const sim::PeerInfo &p : fleet.peers())
        std::printf("%s %s %s:%u %s\n", p.role.c_str(), sim::transportName(p.transport).c_str(),
                    p.address.c_str(), unsigned(p.port), p.name.c_str());
    std::printf("ready\n");
    // Into a pipe or file stdout is fully buffered, so without the flush a program waiting for
    // "ready" would see nothing while this one sits in sigwait.
    std::fflush(stdout);

    int sig = 0;
    // A stop signal that arrived since the mask was set is still pending and is taken at once, not
    // lost. As sigwait returns in ordinary code on the main thread, the stop below may lock and
    // join, which a signal handler must not do.
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "wqsim: stopping on signal %d\n", sig);
    fleet.stop();
    return 0;
}
