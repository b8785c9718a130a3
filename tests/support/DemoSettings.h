// The settings scripts/run writes for a running fleet, made by the demo's
// own script (scripts/demo-settings) from the peer lines wqsim prints, so
// that the tests run the client with exactly the demo's settings.
#pragma once

#include "sim/Fleet.h"
#include "sim/UdpServer.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace wqtest {

// A UDP port nobody uses right now.
inline uint16_t freeUdpPort()
{
    sim::UdpServer probe;
    if (!probe.start("127.0.0.1", 0))
        return 0;
    const uint16_t port = probe.port();
    probe.stop();
    return port;
}

inline std::string demoSettingsFor(const sim::Fleet &fleet)
{
    const std::string lines = tempHome() + "/demo-fleet.txt";
    {
        std::ofstream out(lines);
        for (const sim::PeerInfo &p : fleet.peers())
            out << p.role << ' ' << sim::transportName(p.transport) << ' ' << p.address << ':' << p.port << ' '
                << p.name << '\n';
        out << "ready\n";
    }
    QProcess script;
    script.start("bash", {QString::fromStdString(sourceDir() + "/scripts/demo-settings"),
                          QString::fromStdString(lines)});
    EXPECT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    return script.readAllStandardOutput().toStdString();
}

} // namespace wqtest
