// Reachability read from the system, checked in a network namespace of the
// test's own (only a downed loopback there), and the reading of nmcli's
// terse output.
#include "platform/Network.h"
#include "tests/platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <string>

using platformtest::childRole;
using platformtest::runChildTest;

TEST(Network, SsidFromNmcliOutput)
{
    const struct {
        const char *name;
        std::string output;
        std::string ssid;
    } cases[] = {
        {"one active", "no:Neighbour\nyes:HomeNet\nno:Cafe\n", "HomeNet"},
        {"none active", "no:Neighbour\nno:Cafe\n", ""},
        {"empty output", "", ""},
        {"escaped colon and backslash", "yes:My\\:Net\\\\5G\n", "My:Net\\5G"},
        {"blank and spaces kept", "yes:Guest Wi-Fi \n", "Guest Wi-Fi "},
        {"windows line ends", "yes:Office\r\n", "Office"},
        {"last active radio wins", "yes:First\nno:x\nyes:Second\n", "Second"},
        {"no final newline", "yes:Tail", "Tail"},
        {"active without a name", "yes:\n", ""},
        {"hidden field after the name", "yes:Net:extra\n", "Net"},
        {"trailing backslash", "yes:Odd\\", "Odd\\"},
        {"chinese name", "yes:\xE5\xAE\xB6\n", "\xE5\xAE\xB6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::network::ssidFromNmcli(c.output), c.ssid);
    }
}

TEST(Network, NothingIsReachableInAnEmptyNetworkNamespace)
{
    // unshare -n gives the child only a downed loopback interface.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "cannot make a network namespace here";
    // The virtual display's socket is out of reach from a new network
    // namespace (its abstract socket belongs to this one): the child draws
    // nothing, so it runs on the offscreen platform, without the X
    // connection that platform opens for GL.
    const auto r = runChildTest("NetworkChild.ReportsNothingReachable",
                                {{platformtest::kChildVar, "netns"}, {"QT_QPA_PLATFORM", "offscreen"},
                                 {"QT_QPA_OFFSCREEN_NO_GLX", "1"}},
                                {QStringLiteral("unshare"), QStringLiteral("-n")});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

TEST(NetworkChild, ReportsNothingReachable)
{
    if (childRole() != "netns")
        GTEST_SKIP() << "runs inside the namespace of Network.NothingIsReachableInAnEmptyNetworkNamespace";
    const auto r = platform::network::reachability();
    EXPECT_FALSE(r.viaWifi);
    EXPECT_FALSE(r.viaWan);
    EXPECT_FALSE(platform::network::isNetworkActive());
}

TEST(Network, WifiNameIsEmptyOrAName)
{
    // This machine may or may not run NetworkManager; either way the call
    // returns (bounded) with a name or nothing, never a line of nmcli output.
    const std::string ssid = platform::network::currentWifiSSID();
    EXPECT_EQ(ssid.find('\n'), std::string::npos);
    EXPECT_NE(ssid.rfind("yes:", 0), 0u);
}
