// Runs a test inside a network namespace of its own, so that what the LAN
// search and the smart link send (broadcast, multicast, the fixed ports
// 10008, 10009 and 12345) can never reach a real network and never meets
// another test's sockets. The test re-executes its own program, filtered to
// itself, under `unshare -n` with only the loopback interface up; the child
// sees WQ_TEST_OWN_NETNS=1 and runs the body.
//
// Used at the top of a test body: WQ_RUN_IN_OWN_NETNS(false);
// With anyDestination the child also lifts loopback-only mode, so that
// 255.255.255.255 and multicast groups can be sent to; it first checks that
// loopback is the only interface it has.
#pragma once

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/SdkSettings.h"
#include "sim/Fleet.h"
#include "sim/UdpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

namespace lantest {

inline bool inOwnNamespace()
{
    const char *v = std::getenv("WQ_TEST_OWN_NETNS");
    return v && std::string(v) == "1";
}

// True when the network namespace of this process has no interface but lo.
inline bool onlyLoopbackInterface()
{
    std::ifstream dev("/proc/self/net/dev");
    std::string line;
    int interfaces = 0;
    for (int n = 0; std::getline(dev, line); ++n) {
        if (n < 2)
            continue; // two header lines
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name != "lo:")
            return false;
        ++interfaces;
    }
    return interfaces == 1;
}

// The current test again, in a child in a fresh namespace: its exit code, or
// a negative number when it could not be run or did not end in time.
inline int rerunInOwnNamespace(bool anyDestination)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WQ_TEST_OWN_NETNS", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Nor any X connection: the offscreen platform would otherwise open one
    // for GL through the display's file socket, and a display that went
    // away under it ended the passed child with Xlib's fatal I/O error.
    env.insert("QT_QPA_OFFSCREEN_NO_GLX", "1");
    env.remove("DISPLAY");
    // The child tests the network, not sound: with no sound server its
    // sound goes to the discarding output, and no sound-server client thread
    // is left to race the child's exit (libpulse aborted in one).
    env.insert("PULSE_SERVER", "unix:/nonexistent/wq-netns-child");
    if (anyDestination)
        env.insert("WQ_LOOPBACK_ONLY", "0");
    // lo up; a route for the limited broadcast address, which a namespace
    // without other interfaces lacks.
    const QString script = "ip link set lo up && ip route add 255.255.255.255/32 dev lo && exec \"$0\" \"$@\"";
    const QString self = QCoreApplication::applicationFilePath();
    // The child leaves a mark once the body runs, so a filter that matched
    // nothing cannot pass as a success.
    const std::string mark = wqtest::tempHome() + "/netns-child-ran";
    std::remove(mark.c_str());
    env.insert("WQ_TEST_NETNS_MARK", QString::fromStdString(mark));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start("unshare", { "-n", "--", "/bin/sh", "-c", script, self, "--gtest_filter=" + filter });
    if (!run.waitForStarted(10000))
        return -1;
    if (!run.waitForFinished(240000)) {
        run.kill();
        run.waitForFinished(5000);
        return -2;
    }
    if (run.exitStatus() != QProcess::NormalExit)
        return -3;
    if (run.exitCode() == 0 && !std::ifstream(mark))
        return -4;
    return run.exitCode();
}

// Short search waits, the question to the loopback broadcast address and an
// access-point fallback address nothing listens on unless a test says so.
inline void useLoopbackLan()
{
    using namespace std::chrono_literals;
    LanSearchTimings t;
    t.answerWait = 250ms;
    t.bindPause = 50ms;
    t.fallbackWait = 250ms;
    LanSearchTimings::set(t);
    SdkSettings s;
    s.lanSearchAddress = "127.255.255.255";
    s.apFallbackAddress = "127.0.0.99";
    SdkSettings::set(s);
}

// The hub that plays the broadcast domain of a namespace: it listens on the
// address at the question port and hands every question to each LAN search
// answerer of the fleet (the one on port 4000, the camera default, excepted).
inline std::unique_ptr<sim::UdpServer> startLanHub(
    const sim::Fleet &fleet, const std::string &address, uint16_t port, std::string *why)
{
    std::vector<std::pair<std::string, uint16_t>> answerers;
    for (const auto &p : fleet.peers())
        if (p.role == "lan-search" && p.port != 4000)
            answerers.emplace_back(p.address, p.port);
    auto hub = std::make_unique<sim::UdpServer>(
        [answerers](const sim::Datagram &d, sim::UdpReply &reply) {
            for (const auto &[to, toPort] : answerers)
                reply.sendTo(to, toPort, d.bytes);
        },
        "hub");
    if (!hub->start(address, port, why))
        return nullptr;
    return hub;
}

// The hub on the loopback broadcast address at the LAN search port; null
// (with a failure reported) when it cannot listen.
inline std::unique_ptr<sim::UdpServer> startLanHub(const sim::Fleet &fleet)
{
    std::string why;
    auto hub = startLanHub(fleet, "127.255.255.255", uint16_t(SdkSettings::current().lanSearchPort), &why);
    if (!hub)
        ADD_FAILURE() << why;
    return hub;
}

// Called by the child once its body starts.
inline void markChildRan()
{
    if (const char *mark = std::getenv("WQ_TEST_NETNS_MARK"))
        std::ofstream(mark) << "ran\n";
}

} // namespace lantest

// Runs the rest of the test body only in the child; the parent passes when
// the child passed.
#define WQ_RUN_IN_OWN_NETNS(anyDestination)                                                          \
    do {                                                                                             \
        if (!lantest::inOwnNamespace()) {                                                            \
            ASSERT_EQ(lantest::rerunInOwnNamespace(anyDestination), 0) << "the child test failed";   \
            return;                                                                                  \
        }                                                                                            \
        ASSERT_TRUE(lantest::onlyLoopbackInterface()) << "not in a namespace of the test's own";     \
        lantest::markChildRan();                                                                     \
    } while (0)
