// The simulated world of the recording tests (see RecordSearchWorld.h).
#include "tests/WQSDK/settings/RecordSearchWorld.h"

#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/settings/RecordFileTimings.h"
#include "platform/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace recordtest {

namespace {

// Shortens the process-wide waits of login and search. The search tests rely on these figures: ten
// empty header waits of 100 ms make the silence limit of about 1 s, and keep-alive gaps must stay
// below one wait. The login values start from the current ones, the record values from their
// defaults.
void useShortRecordTimings()
{
    using std::chrono::milliseconds;
    LoginTimings l = LoginTimings::current();
    l.directWritable = l.relayWritable = milliseconds(1000);
    l.directReadable = l.relayReadable = milliseconds(300);
    l.directPause = l.relayPause = milliseconds(5);
    LoginTimings::set(l);
    RecordFileTimings r;
    r.legacyWritable = r.legacyReadable = milliseconds(500);
    r.oldRelayWritable = milliseconds(500);
    r.oldRelayReadable = milliseconds(300);
    r.searchWritableDirect = r.searchWritableRelay = milliseconds(500);
    r.headerWaitDirect = milliseconds(100);
    r.headerWaitRelay = milliseconds(120);
    r.recordWait = milliseconds(100);
    r.keepAlivePause = milliseconds(1);
    RecordFileTimings::set(r);
}

} // namespace

RecordSearchWorld::RecordSearchWorld(int recordings)
    : card(std::make_shared<sim::MemoryCard>(
          base.camera, sim::MemoryCard::fromSampleClips(wqtest::sourceDir() + "/resources/media", recordings)))
    , cameraServer(sim::RecordSearch::cameraHandler(
                       sim::CameraLogin(base.camera), card, sim::RecordSearch::cameraRequests(card)),
          "record-camera")
    , relay([this](int32_t id) -> std::optional<sim::RelayRoute> {
        // Runs for each relayed request, not during construction. The camera's port is therefore
        // read after the server has started and is known. An ID other than the camera's gets no
        // route.
        if (id != base.camera->deviceId())
            return std::nullopt;
        return sim::RelayRoute { base.camera, cameraServer.address(), cameraServer.port() };
    })
    , relayServer(sim::RecordSearch::relayHandler(relay,
                      [this](int32_t id) { return id == card->deviceId() ? card : nullptr; },
                      sim::RecordSearch::relayRequests(
                          [this](int32_t id) { return id == card->deviceId() ? card : nullptr; })),
          "record-relay")
{
    std::string why;
    // Port 0 lets the system choose a free port. The real number exists only after start, so the
    // relay's port is entered in the settings below, and device() asks the camera server for its
    // own.
    EXPECT_TRUE(cameraServer.start("127.0.0.1", 0, &why)) << why;
    EXPECT_TRUE(relayServer.start(settingstest::kRelayAddress, 0, &why)) << why;
    SdkSettings s = SdkSettings::current();
    s.relayPort = s.panoRelayPort = relayServer.port();
    SdkSettings::set(s);
    useShortRecordTimings();
}

RecordSearchWorld::~RecordSearchWorld()
{
    // The handlers use this object and its card, so both servers are stopped while the members
    // still exist.
    cameraServer.stop();
    relayServer.stop();
    RecordFileTimings::reset();
}

// Takes the base world's entry but points it at this world's camera server, the one that also
// answers recording requests.
std::shared_ptr<WQDevice> RecordSearchWorld::device() const
{
    auto d = base.device();
    d->strServer = cameraServer.address();
    d->nPort = cameraServer.port();
    return d;
}

std::shared_ptr<WQDevice> RecordSearchWorld::relayOnlyDevice() const
{
    // Only the address changes. The ID and credentials stay valid, so a login can still succeed
    // through the relay.
    auto d = device();
    d->strServer = settingstest::kNowhere;
    return d;
}

void Receiver::onReceiveFile(int32_t total, int32_t size, const RecFileList &list)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread is noted at the moment of delivery, since a test reading the list later could no
    // longer find it out.
    deliveries_.push_back({ total, size, list, platform::Dispatch::isMainThread() });
}

std::vector<Receiver::Delivery> Receiver::deliveries() const
{
    // Returns a copy made under the lock, so a test can go through it while further batches
    // arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
}

size_t Receiver::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_.size();
}

Worker::Worker(std::function<int32_t()> call)
    : thread_([this, call] {
        // The result is stored before done_ is set, so whoever sees done() true finds the final
        // value.
        result_ = call();
        done_ = true;
    })
{
}

// Waits for the call to end: it may use the test's local objects by reference, and destroying a
// std::thread that is still joinable would terminate the program.
Worker::~Worker()
{
    if (thread_.joinable())
        thread_.join();
}

int32_t Worker::result(std::chrono::milliseconds timeout)
{
    // A call that outlasts the limit is reported as a failure and not joined here, since that
    // could block the test; the destructor joins it later.
    EXPECT_TRUE(wqtest::waitUntil([this] { return done(); }, timeout));
    if (thread_.joinable() && done())
        thread_.join();
    // Deliveries queued before the return run on the next loop turns.
    wqtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    return result_;
}

} // namespace recordtest
