// The device token (145) and service activation (146) commands against the
// simulated camera and relay: the bytes of both commands on both roads, the
// judging of the replies, which answers go on to the relay, and what is
// never sent or logged.
#include "CloudExchangeWorld.h"

#include "app/cloud/CloudExchanges.h"
#include "platform/ByteOrder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <variant>

using namespace cloudtest;
using sim::Bytes;

namespace {

// Holds what one token exchange handed to its handler. The count starts at 0, so a handler that
// never ran can be told from one that answered.
struct TokenOutcome {
    int32_t result = 0;
    std::string token;
    int calls = 0;
};

// The value is optional because two answers must stay apart: no value at all when nothing usable
// came back, and 0 when the device did answer but its word held 0.
struct ActivationOutcome {
    int32_t result = 0;
    std::optional<int64_t> value;
    int calls = 0;
};

// Both calls the general method, which tries the device itself and may go on to the relay. Direct
// and Relay each take one road alone, so the other cannot cover for a failure.
enum class Route { Both, Direct, Relay };

// One field of a golden request: a 32-bit word or a text in its slot.
struct Field {
    size_t offset;
    // The type held decides the encoding: an int32_t becomes four little-endian bytes, a string is
    // written into its slot.
    std::variant<int32_t, std::string> value;
    // Read only for texts; words leave it at 0.
    size_t slot = 0;
};

// Starts from zeros, so every byte that no field names is expected to be zero. Comparing a whole
// request with the result therefore also checks its length, the padding behind short texts and the
// unused tail.
Bytes golden(size_t size, const std::vector<Field> &fields)
{
    Bytes b(size, 0);
    for (const Field &f : fields) {
        if (const auto *word = std::get_if<int32_t>(&f.value))
            wire::putLE32(b, f.offset, uint32_t(*word));
        else
            wire::putText(b, f.offset, f.slot, std::get<std::string>(f.value));
    }
    return b;
}

// Each offset is the one before plus its size: 8 + 32 = 40, 40 + 32 = 72, 72 + 64 = 136. The last
// word ends at 144, and golden() expects zeros from there to 256 or 520 bytes.
std::vector<Field> directFields(int32_t command)
{
    return { { 0, command }, { 4, kDeviceId }, { 8, std::string(kDeviceUser), 32 },
        { 40, std::string(kDevicePassword), 32 }, { 72, std::string(kAccessToken), 64 }, { 136, kUserId },
        { 140, kServiceId } };
}

class DeviceCommandsTest : public ::testing::Test {
protected:
    // Runs one token exchange and returns what its handler got. The handler writes to a local
    // through a reference, so the exchange must finish inside the call; the count at the end fails
    // for no answer as well as for two.
    TokenOutcome token(const WQDevice &device, Route route = Route::Both, const CLDUser *user = nullptr)
    {
        TokenOutcome out;
        const auto handler = [&out](int32_t result, const std::string &value) {
            out.result = result;
            out.token = value;
            ++out.calls;
        };
        auto &op = CLDNetworkOperation::shareOperation();
        // A null user means the world's own user. A test passes one only to change the access
        // token.
        const CLDUser u = user ? *user : world.user();
        if (route == Route::Both)
            op.deviceTokenWithDevice(device, world.service(), u, handler);
        else if (route == Route::Direct)
            op.deviceTokenWithLANDevice(device, world.service(), u, handler);
        else
            op.deviceTokenWithWANDevice(device, world.service(), u, handler);
        EXPECT_EQ(out.calls, 1);
        return out;
    }

    // The counterpart of token() for the activation, with the same rule that the handler has run
    // exactly once on return. It takes no user, so a test that needs another token calls
    // informDevice itself.
    ActivationOutcome activate(const WQDevice &device, Route route = Route::Both)
    {
        ActivationOutcome out;
        const auto handler = [&out](int32_t result, std::optional<int64_t> value) {
            out.result = result;
            out.value = value;
            ++out.calls;
        };
        auto &op = CLDNetworkOperation::shareOperation();
        if (route == Route::Both)
            op.informDevice(device, world.service(), world.user(), handler);
        else if (route == Route::Direct)
            op.informLANDevice(device, world.service(), world.user(), handler);
        else
            op.informWANDevice(device, world.service(), world.user(), handler);
        EXPECT_EQ(out.calls, 1);
        return out;
    }

    // Counts connections at the camera's end of the relay road, so a rise shows that a request
    // really got through the relay. The count only grows: compare it with an earlier reading, or
    // use it as it is in a test that starts from zero.
    size_t relayAsked() const { return CloudExchangeWorld::connections(world.relayCameraServer); }

    // GoogleTest builds a new fixture for each test, so scripts set on this world do not carry
    // over to the next one.
    CloudExchangeWorld world;
};

TEST_F(DeviceCommandsTest, BothCommandsOnBothRoadsSendTheGoldenBytes)
{
    // The token depends on the device and user ids alone, so the same text is expected from both
    // roads.
    const int32_t expectedToken = sim::CameraCloudCommands::deviceToken(kDeviceId, kUserId);
    sim::CloudCommandScript script;
    script.listTimestamp = 1481900000123;
    // The direct and the relayed requests end at two separate command simulators, so the script
    // has to be set on both.
    world.commands.setScript(script);
    world.relayCommandsOfCamera.setScript(script);

    // Direct: 256 bytes of the 520-byte form for 145, all of it for 146.
    const TokenOutcome direct = token(world.device(), Route::Direct);
    EXPECT_EQ(direct.result, 1001);
    EXPECT_EQ(direct.token, std::to_string(expectedToken));
    // This has to be checked before the activation below, which goes to the same server and
    // replaces its last bytes.
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.cameraServer), golden(256, directFields(145)));
    const ActivationOutcome started = activate(world.device(), Route::Direct);
    EXPECT_EQ(started.result, 1001);
    EXPECT_EQ(started.value, std::optional<int64_t>(1481900000123));
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.cameraServer), golden(520, directFields(146)));
    // Looks past the bytes and the reply: the simulated camera's own state must now hold the
    // service id it was sent.
    EXPECT_EQ(world.camera->snapshot().settings["cloud"]["serviceId"], kServiceId);

    // Relay: the 881 envelope; the relay hands the camera its direct form.
    const WQDevice device = world.device();
    // Builds the envelope around either command. The domain slot is 50 bytes, so the port lies at
    // 8 + 50 = 58 and the later words are not on four-byte boundaries. The device command sits at
    // 130, while word 0 stays 881 for both.
    const auto relayFields = [&](int32_t command) {
        return std::vector<Field> { { 0, 881 }, { 4, 1001 }, { 8, *device.strDomain, 50 }, { 58, device.nPort },
            { 62, std::string(kDeviceUser), 32 }, { 94, std::string(kDevicePassword), 32 }, { 126, kDeviceId },
            { 130, command }, { 134, std::string(kAccessToken), 64 }, { 198, kUserId }, { 202, kServiceId } };
    };
    const TokenOutcome relayed = token(device, Route::Relay);
    EXPECT_EQ(relayed.result, 1001);
    EXPECT_EQ(relayed.token, std::to_string(expectedToken));
    // One relayed exchange is checked at two places: the envelope as the relay received it, and
    // here below, the plain direct form that the camera received from the relay.
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.relayServer), golden(256, relayFields(145)));
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.relayCameraServer), golden(256, directFields(145)));
    const ActivationOutcome relayStarted = activate(device, Route::Relay);
    EXPECT_EQ(relayStarted.result, 1001);
    EXPECT_EQ(relayStarted.value, std::optional<int64_t>(1481900000123));
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.relayServer), golden(520, relayFields(146)));
    EXPECT_EQ(CloudExchangeWorld::lastBytes(world.relayCameraServer), golden(520, directFields(146)));
    for (const auto &seen : world.relayCommands.seen())
        EXPECT_EQ(seen.problem, "");
}

TEST_F(DeviceCommandsTest, TokenRepliesAreJudgedAndOnlyIndefiniteOnesGoOnToTheRelay)
{
    // The relay side is left unscripted here, so it answers with this computed token. No direct
    // case expects the same text, which shows which road the answer came from.
    const std::string relayToken = std::to_string(sim::CameraCloudCommands::deviceToken(kDeviceId, kUserId));
    // The reason word comes back as the token text: 1001 with 123456 gives "123456". With 2002 the
    // reasons 1011 and 1012 also take the place of the result, while 1018 leaves it at 2002.
    const auto scripted = [](std::optional<int32_t> result, int32_t reason) {
        sim::CloudCommandScript s;
        s.result = result;
        s.reason = reason;
        return s;
    };
    // The command word -100 decides, whatever the other words hold.
    sim::CloudCommandScript unknown = scripted(1001, 55);
    unknown.unknown = true;
    sim::CloudCommandScript short411, long413, silent, refused;
    // These lengths lie one byte on either side of 412. A token reply that is off by one is not
    // used, whereas the activation below accepts replies of different lengths.
    short411.replySize = 411;
    long413.replySize = 413;
    silent.silent = true;
    // The camera now expects a token other than the one the client sends, so the refusal comes
    // from its own check and not from a scripted result.
    refused.token = "another-token";
    struct Case {
        const char *what;
        sim::CloudCommandScript direct;
        int32_t result;
        std::string token;
        bool relayAsked;
    };
    // The last column splits the table. Success, failure, bad credentials and an unknown command
    // are final, while a result such as 1005, a reply of the wrong length or silence lets the
    // relay answer in its place.
    const std::vector<Case> cases {
        { "success", scripted(1001, 123456), 1001, "123456", false },
        { "negative token", scripted(1001, -42), 1001, "-42", false },
        { "device failure", scripted(2002, 1018), 2002, "1018", false },
        { "bad user name", scripted(2002, 1011), 1011, "1011", false },
        { "bad password", scripted(2002, 1012), 1012, "1012", false },
        { "unknown command", unknown, -100, "55", false },
        { "result outside the stop list", scripted(1005, 7), 1001, relayToken, true },
        { "411 bytes", short411, 1001, relayToken, true },
        { "413 bytes", long413, 1001, relayToken, true },
        { "silence", silent, 1001, relayToken, true },
        { "token refused by the camera", refused, 2002, "1018", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.commands.setScript(c.direct);
        // The count runs on through the whole loop, so only a rise during this case says that the
        // relay was used.
        const size_t before = relayAsked();
        const TokenOutcome out = token(world.device());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.token, c.token);
        EXPECT_EQ(relayAsked() > before, c.relayAsked);
    }

    // Replies of the wrong length on their own road give 2001 and "0".
    for (const size_t size : { size_t(411), size_t(413), size_t(300) }) {
        // The direct road alone is used here, since with both roads the relay's good answer would
        // hide how a bad length is reported.
        sim::CloudCommandScript s;
        s.replySize = size;
        world.commands.setScript(s);
        const TokenOutcome out = token(world.device(), Route::Direct);
        EXPECT_EQ(out.result, 2001) << size;
        EXPECT_EQ(out.token, "0") << size;
    }
}

TEST_F(DeviceCommandsTest, AnUnreachableDeviceIsAskedThroughTheRelayAndANoRelayGives2001)
{
    const TokenOutcome viaRelay = token(world.relayOnlyDevice());
    EXPECT_EQ(viaRelay.result, 1001);
    EXPECT_EQ(viaRelay.token, std::to_string(sim::CameraCloudCommands::deviceToken(kDeviceId, kUserId)));
    // An exact count is possible because this is the first exchange of the test, and it shows that
    // the relay was used once.
    EXPECT_EQ(relayAsked(), 1u);

    // With the relay stopped and the device out of reach, neither road is left. This comes second
    // because the first half needs the relay running.
    world.relayServer.stop();
    const TokenOutcome nowhere = token(world.relayOnlyDevice());
    EXPECT_EQ(nowhere.result, 2001);
    EXPECT_EQ(nowhere.token, "0");
    const ActivationOutcome notStarted = activate(world.relayOnlyDevice());
    EXPECT_EQ(notStarted.result, 2001);
    // There must be no value here, not a value of 0, which would mean that a device had answered.
    EXPECT_FALSE(notStarted.value);
}

TEST_F(DeviceCommandsTest, ActivationGoesOnToTheRelayOnlyWithoutAnAnswer)
{
    sim::CloudCommandScript relayed;
    // 777 is used by the relayed camera alone, against 555 and 444 on the direct road, so the
    // value tells who answered.
    relayed.listTimestamp = 777;
    world.relayCommandsOfCamera.setScript(relayed);
    struct Case {
        const char *what;
        sim::CloudCommandScript direct;
        int32_t result;
        std::optional<int64_t> value;
        bool relayAsked;
    };
    sim::CloudCommandScript ok, badUser, failure, unknown, reply300, reply256, silent;
    ok.listTimestamp = 555;
    // The activation gets 1011 in the result word itself and passes it on with the unset reason,
    // 0, as its value. A failure of 2002 hands over its reason, 1018, in the same way.
    badUser.result = 1011;
    failure.result = 2002;
    failure.reason = 1018;
    unknown.unknown = true;
    // Lengths of 300 and 256 lie on the two sides of what is accepted: the first still yields its
    // timestamp, 444, while the second counts as no answer and sends the activation on to the
    // relay.
    reply300.replySize = 300;
    reply300.listTimestamp = 444;
    reply256.replySize = 256;
    silent.silent = true;
    const std::vector<Case> cases {
        { "success", ok, 1001, 555, false },
        // A definite answer of the device is final, whatever it says.
        { "bad user name", badUser, 1011, 0, false },
        { "failure", failure, 2002, 1018, false },
        { "unknown command", unknown, 0, int64_t(0), false },
        { "a reply of 300 bytes", reply300, 1001, 444, false },
        { "a reply of 256 bytes", reply256, 1001, 777, true },
        { "silence", silent, 1001, 777, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.commands.setScript(c.direct);
        const size_t before = relayAsked();
        const ActivationOutcome out = activate(world.device());
        EXPECT_EQ(out.result, c.result);
        // Both sides are optionals, so a missing value does not pass for the 0 that the unknown
        // command expects.
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(relayAsked() > before, c.relayAsked);
    }
}

TEST_F(DeviceCommandsTest, ASlowDeviceIsWaitedForBeforeTheRelayIsAsked)
{
    // Waits of 400 ms: the token's five straight to the device end after
    // 2 s, the activation's ten after 4 s. The device answers after 3 s.
    using namespace std::chrono_literals;
    // Changes one wait in a copy of the current timings so that the others keep their values. It
    // has to be set before the first exchange below.
    CloudExchangeTimings t = CloudExchangeTimings::current();
    t.directReadWait = 400ms;
    CloudExchangeTimings::set(t);
    world.cameraServer.setBehaviour(sim::Behaviour::slow(3000ms));
    sim::CloudCommandScript direct, relayed;
    direct.listTimestamp = 555;
    relayed.listTimestamp = 777;
    world.commands.setScript(direct);
    world.relayCommandsOfCamera.setScript(relayed);

    // The activation takes the slow device's answer: the service is asked
    // to start once, not a second time through the relay.
    const ActivationOutcome started = activate(world.device());
    EXPECT_EQ(started.result, 1001);
    EXPECT_EQ(started.value, std::optional<int64_t>(555));
    // The activation runs before the token so that this count can still be zero. The token's
    // request then makes it exactly one.
    EXPECT_EQ(relayAsked(), 0u);
    // The token gives up on it sooner and asks the relay.
    EXPECT_EQ(token(world.device()).result, 1001);
    EXPECT_EQ(relayAsked(), 1u);

    // A silent device: the relay is asked only after the ten waits.
    world.cameraServer.setBehaviour(sim::Behaviour::normal());
    // The silence is set in the command script and not as a server behaviour, because the request
    // must still be read and recorded: its arrival time is needed below.
    sim::CloudCommandScript silent;
    silent.silent = true;
    world.commands.setScript(silent);
    const ActivationOutcome relayedStart = activate(world.device());
    EXPECT_EQ(relayedStart.value, std::optional<int64_t>(777));
    // Both lists must hold something before back() is called on them, which is undefined on an
    // empty list.
    ASSERT_FALSE(world.commands.seen().empty());
    ASSERT_FALSE(world.relayCommandsOfCamera.seen().empty());
    // The time from the arrival of the last direct request to the arrival of the relayed one,
    // which is how long the client held on to the silent device.
    const auto waited = world.relayCommandsOfCamera.seen().back().at - world.commands.seen().back().at;
    // Half a wait is allowed for timing jitter: 10 x 400 - 200 = 3800 ms at least. That is still
    // well above the 2000 ms after which the token gives up.
    EXPECT_GE(waited, 10 * t.directReadWait - t.directReadWait / 2)
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
}

TEST_F(DeviceCommandsTest, TextsAreCutToTheirSlotsButALongTokenIsNeverSent)
{
    // A user name of 40 bytes arrives as its first 31 and a zero byte.
    WQDevice longName = world.device();
    longName.strUsername = std::string(40, 'u');
    const TokenOutcome refused = token(longName, Route::Direct);
    // The cut name is no longer the camera's user name, so the request is sent but answered with
    // 1011.
    EXPECT_EQ(refused.result, 1011);
    const Bytes sent = CloudExchangeWorld::lastBytes(world.cameraServer);
    ASSERT_EQ(sent.size(), 256u);
    // The user name slot covers bytes 8 to 39. The zero is added as a character, which makes 31 +
    // 1 = 32 bytes; adding an empty C string would leave only 31.
    EXPECT_EQ(std::string(sent.begin() + 8, sent.begin() + 40), std::string(31, 'u') + '\0');

    // A token of 63 bytes fits its slot with the zero; 64 would need a cut.
    CLDUser user = world.user();
    user.accessToken = std::string(63, 't');
    sim::CloudCommandScript script;
    // The simulated camera must expect the same long token, or it would refuse the request for
    // that and not for its length.
    script.token = user.accessToken;
    world.commands.setScript(script);
    EXPECT_EQ(token(world.device(), Route::Direct, &user).result, 1001);
    EXPECT_EQ(wire::getText(CloudExchangeWorld::lastBytes(world.cameraServer), 72, 64), user.accessToken);

    // Both counts are taken after the last request that is meant to go out, so the checks at the
    // end cover the refused tokens alone.
    const size_t camera = CloudExchangeWorld::connections(world.cameraServer);
    const size_t relay = CloudExchangeWorld::connections(world.relayServer);
    // 64 is the first length that leaves no room for the closing zero. A name may be cut, but a
    // token is refused outright with 2001 on both commands.
    for (const size_t size : { size_t(64), size_t(100) }) {
        user.accessToken = std::string(size, 't');
        const TokenOutcome out = token(world.device(), Route::Both, &user);
        EXPECT_EQ(out.result, 2001);
        EXPECT_EQ(out.token, "0");
        ActivationOutcome started;
        CLDNetworkOperation::shareOperation().informDevice(world.device(), world.service(), user,
            [&started](int32_t result, std::optional<int64_t> value) {
                started.result = result;
                started.value = value;
                ++started.calls;
            });
        EXPECT_EQ(started.calls, 1);
        EXPECT_EQ(started.result, 2001);
        EXPECT_FALSE(started.value);
    }
    // Connections are compared, not bytes: the refusal must come before either road is even
    // opened.
    EXPECT_EQ(CloudExchangeWorld::connections(world.cameraServer), camera);
    EXPECT_EQ(CloudExchangeWorld::connections(world.relayServer), relay);
}

TEST_F(DeviceCommandsTest, NoTokenPasswordOrBufferIsLogged)
{
    const auto runAll = [this] {
        token(world.device(), Route::Direct);
        token(world.device(), Route::Relay);
        activate(world.device(), Route::Direct);
    };
    {
        // First shows that the capture sees these exchanges at all. Without a hit here, the zero
        // counts below would prove nothing. The block ends this capture before the next ones
        // begin.
        wqtest::LogCapture results(QStringLiteral("device token"));
        runAll();
        EXPECT_GT(results.hits(), 0); // the exchanges do log, through this handler
    }
    for (const char *secret : { kAccessToken, kDevicePassword, "tok-" }) {
        // Each secret gets its own capture, and the exchanges are repeated while it is alive.
        wqtest::LogCapture capture(QString::fromUtf8(secret));
        runAll();
        EXPECT_EQ(capture.hits(), 0) << secret;
    }
}

} // namespace
