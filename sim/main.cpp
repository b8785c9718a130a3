// wqsim: starts a fleet of simulated peers on loopback and runs until SIGINT
// or SIGTERM. With a config path it starts that fleet (see Fleet.h for the
// format), without one the demo fleet (sim/fleet.json: cameras, a relay,
// dispatch and cloud storage). Prints one line per peer on stdout:
//   <role> <tcp|udp> <address>:<port> <name>
// then "ready"; connection logs go to stderr. --help says all this.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>

#include "sim/DemoRoles.h"
#include "sim/Fleet.h"

namespace {

// The demo fleet checked in beside this program's source.
const char *const kDemoFleet = WQSIM_DEMO_FLEET;

void printHelp(FILE *to, const char *program)
{
    std::fprintf(to,
        "usage: %s [FLEET.json]\n"
        "\n"
        "Starts simulated cameras, recorders and servers on loopback (127.0.0.0/8)\n"
        "and runs until it is stopped.\n"
        "\n"
        "A fleet file is JSON: \"cameras\" lists the simulated devices (id, user,\n"
        "password, address, port, ...), \"peers\" the servers by role (relay,\n"
        "relay-online, dispatch, cloud-storage, lan-search, ...) with their address,\n"
        "port and options; port 0 takes a free port. sim/Fleet.h describes every key.\n"
        "\n"
        "Without FLEET.json it starts the demo fleet:\n"
        "  %s\n"
        "(three cameras, a relay with its online check, dispatch and cloud storage).\n"
        "\n"
        "Prints one line per peer on standard output,\n"
        "  <role> <tcp|udp> <address>:<port> <name>\n"
        "then a line \"ready\"; connection logs go to standard error.\n"
        "Recordings and live streams come from resources/media below the current\n"
        "folder, or from $WQSIM_MEDIA_DIR.\n"
        "\n"
        "Stop it with Ctrl-C (SIGINT) or SIGTERM; it exits 0 once every peer is\n"
        "closed. It exits 1 when the fleet cannot start, 2 on wrong arguments.\n",
        program, kDemoFleet);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        printHelp(stdout, argv[0]);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        printHelp(stderr, argv[0]);
        return 2;
    }
    sim::FleetConfig config;
    const std::string path = argc == 2 ? argv[1] : kDemoFleet;
    std::string error;
    if (!sim::FleetConfig::load(path, &config, &error)) {
        std::fprintf(stderr, "wqsim: %s\n", error.c_str());
        return 1;
    }

    // Block the stop signals before any server thread exists, so that every
    // thread inherits the mask and only sigwait() below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::RoleRegistry roles = sim::demoFleetRoles();
    sim::Fleet fleet(std::move(roles));
    static std::mutex logMutex;
    fleet.setLogger([](const std::string &line) {
        std::lock_guard<std::mutex> lock(logMutex);
        std::fprintf(stderr, "wqsim: %s\n", line.c_str());
    });
    if (!fleet.start(config, &error)) {
        std::fprintf(stderr, "wqsim: %s\n", error.c_str());
        return 1;
    }
    for (const sim::PeerInfo &p : fleet.peers())
        std::printf("%s %s %s:%u %s\n", p.role.c_str(), sim::transportName(p.transport).c_str(),
                    p.address.c_str(), unsigned(p.port), p.name.c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "wqsim: stopping on signal %d\n", sig);
    fleet.stop();
    return 0;
}
