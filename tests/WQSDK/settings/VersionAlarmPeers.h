// Test peers of the version and alarm service tests: a device port that
// answers every request with fixed replies (or with none, staying quiet until
// the client goes), for the reply layouts the simulated camera never sends,
// and the small byte helpers those replies are made with.
// Made on the test's thread; the port serves on its own threads.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "platform/ByteOrder.h"
#include "sim/Connection.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/settings/SettingsWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace settingstest {

inline sim::Bytes replyOf(int32_t code, int32_t status, int32_t word = 0)
{
    sim::Bytes r(412, 0);
    wire::putLE32(r, 0, uint32_t(code));
    wire::putLE32(r, 4, uint32_t(status));
    wire::putLE32(r, 8, uint32_t(word));
    return r;
}

// A device port that reads one 412-byte request per connection and answers
// with the given replies, then closes; with quiet set it answers nothing and
// keeps the connection open until the client closes it.
class ScriptedDevice {
public:
    explicit ScriptedDevice(std::vector<sim::Bytes> replies, bool quiet = false)
        : server_(
            [replies, quiet](sim::Connection &c) {
                sim::Bytes q;
                if (c.readExact(412, q, std::chrono::milliseconds(2000)) != sim::ReadStatus::Ok)
                    return;
                if (quiet) {
                    c.drain();
                    return;
                }
                for (const sim::Bytes &r : replies)
                    c.write(r);
                c.close();
            },
            "scripted-device")
    {
        std::string why;
        EXPECT_TRUE(server_.start("127.0.0.1", 0, &why)) << why;
        useShortTimings();
    }
    ~ScriptedDevice()
    {
        server_.stop();
        resetSdkState();
    }
    ScriptedDevice(const ScriptedDevice &) = delete;
    ScriptedDevice &operator=(const ScriptedDevice &) = delete;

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
    size_t connections() const { return server_.received().count(); }
    std::string address() const { return server_.address(); }
    uint16_t port() const { return server_.port(); }

private:
    sim::TcpServer server_;
};

} // namespace settingstest
