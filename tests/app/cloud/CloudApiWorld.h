// The simulated cloud account server on loopback with the client's settings
// pointed at it, and a way to run one web operation and wait for its
// handler. Shared by the client's and the screens' tests. Test thread only.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"
#include "app/settings/ClientSettings.h"
#include "platform/Dispatch.h"
#include "sim/CloudApiServer.h"
#include "sim/HttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace cloudtest {

// What one operation's handler was called with.
struct Outcome {
    NetworkOperationResultCodeType type = NetworkOperationResultCodeType::Success;
    QString description;
    nlohmann::json data;
    bool onMainThread = false;
    int calls = 0;
};

class CloudApiWorld {
public:
    static constexpr const char *kApiKey = "simapi2468";
    static constexpr const char *kPasswordKey = "8642097531864209";

    CloudApiWorld()
    {
        server = std::make_shared<sim::CloudApiServer>(sim::CloudApiServer::Keys { kApiKey, kPasswordKey, 300, {} });
        http = std::make_unique<sim::HttpServer>(server->handler(), "cloud-api");
        std::string why;
        started = http->start({ "127.0.0.1" }, 0, &why);
        EXPECT_TRUE(started) << why;
        ShellConfig config = ShellConfig::current();
        config.cloudApiBase = "http://127.0.0.1:" + std::to_string(http->port());
        config.cloudApiKey = kApiKey;
        config.cloudPasswordKey = kPasswordKey;
        ShellConfig::set(config);
        // Long enough for any answer on a busy machine; a stalled server
        // costs one of these.
        CLDNetworkOperation::setRequestTimeout(std::chrono::seconds(3));
    }
    ~CloudApiWorld()
    {
        http->stop();
        ShellConfig::set({});
        CLDNetworkOperation::setRequestTimeout(std::chrono::seconds(5));
        // Handlers still running hold nothing of the test's.
        platform::Dispatch::waitForIdle(std::chrono::seconds(10));
    }

    // Starts the operation with a handler and waits for its call.
    Outcome run(const std::function<void(CLDCompletionHandler)> &start)
    {
        auto shared = std::make_shared<std::pair<std::mutex, Outcome>>();
        start([shared](NetworkOperationResultCodeType type, const QString &text, const nlohmann::json &data) {
            std::lock_guard<std::mutex> lock(shared->first);
            shared->second.type = type;
            shared->second.description = text;
            shared->second.data = data;
            shared->second.onMainThread = platform::Dispatch::isMainThread();
            ++shared->second.calls;
        });
        const bool called = wqtest::waitUntil([&] {
            std::lock_guard<std::mutex> lock(shared->first);
            return shared->second.calls > 0;
        }, std::chrono::seconds(10));
        EXPECT_TRUE(called);
        std::lock_guard<std::mutex> lock(shared->first);
        return shared->second;
    }

    std::shared_ptr<sim::CloudApiServer> server;
    std::unique_ptr<sim::HttpServer> http;
    bool started = false;
};

} // namespace cloudtest
