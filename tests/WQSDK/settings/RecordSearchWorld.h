// The simulated world of the recording tests: the settings world (SDK
// settings, dispatch, relay host names) plus a camera port and a relay login
// port that speak the recording protocol over one memory card of sample-clip
// recordings. Record waits are shortened; the destructor stops the peers and
// puts the timings back.
#pragma once

#include "WQSDK/settings/RecFileSearchDelegate.h"
#include "sim/MemoryCard.h"
#include "sim/RecordSearch.h"
#include "tests/WQSDK/settings/SettingsWorld.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace recordtest {

class RecordSearchWorld {
public:
    explicit RecordSearchWorld(int recordings = 80);
    ~RecordSearchWorld();

    // Entries reaching the camera directly, or only through the relay.
    std::shared_ptr<WQDevice> device() const;
    std::shared_ptr<WQDevice> relayOnlyDevice() const;

    settingstest::SettingsWorld base;
    std::shared_ptr<sim::MemoryCard> card;
    sim::TcpServer cameraServer;
    sim::RelayServer relay;
    sim::TcpServer relayServer;
};

// A receiver that keeps every delivery and notes the thread it came on.
class Receiver : public RecFileSearchDelegate {
public:
    struct Delivery {
        int32_t total = 0;
        int32_t size = 0;
        RecFileList list;
        bool onMain = false;
    };
    void onReceiveFile(int32_t total, int32_t size, const RecFileList &list) override;
    std::vector<Delivery> deliveries() const;
    size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

// A blocking call run on a worker; the test pumps the main loop meanwhile.
class Worker {
public:
    explicit Worker(std::function<int32_t()> call);
    ~Worker();
    bool done() const { return done_; }
    // Waits (pumping the event loop) until the call returned.
    int32_t result(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::atomic<bool> done_ { false };
    std::atomic<int32_t> result_ { 0 };
    std::thread thread_;
};

} // namespace recordtest
