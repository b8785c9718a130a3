// Direct device logins and the roads of getDeviceParam, against a simulated
// camera, relay and dispatch server: which road is taken, how every status
// and refusal of a reply maps to the result, the request fields as the
// camera receives them, and the password that does not fit its field.
#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/connect/LoginWorld.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace logintest;

namespace {

// The two direct login calls take the number of the login they belong to, while getDeviceParam
// draws its own. Each call here advances the shared counter and so ends the waits of logins begun
// before it; draw a number just before the login that uses it.
uint32_t newOp()
{
    return OperationIds::loginHelper.begin();
}

} // namespace

TEST(LoginHelper, AesLoginFillsTheHandleFromTheDevicesReply)
{
    LoginWorld w;
    auto d = w.device();
    // Cleared first, so that the 2 found in the entry at the end can only have been written by the
    // login.
    d->DeviceSoftwareUpdateStatu = 0;
    const auto h = LoginHelper::getDeviceParam(d);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    EXPECT_EQ(h->nDevID, kCameraId);
    EXPECT_EQ(h->nMaxChn, 4);
    EXPECT_EQ(h->nDeviceType, 3);
    EXPECT_EQ(h->nCamType, 1);
    EXPECT_EQ(h->nPanoX, 640);
    EXPECT_EQ(h->nPanoY, 480);
    EXPECT_EQ(h->nPanoRad, 460);
    EXPECT_TRUE(h->bPTZ_PRI);
    EXPECT_TRUE(h->bPTZX_PRI);
    EXPECT_EQ(h->nPTZXCount, 8);
    EXPECT_TRUE(h->bAudio_PRI);
    EXPECT_TRUE(h->bSpeak_PRI);
    EXPECT_FALSE(h->bReverse_PRI);
    EXPECT_FALSE(h->bNO_PRI);
    EXPECT_TRUE(h->bCTRL_PRI && h->bPLAYBACK_PRI && h->bRECEIVE_PRI);
    EXPECT_TRUE(h->isSameLan);
    EXPECT_FALSE(h->isMRMode);
    EXPECT_EQ(h->strIP, "127.0.0.1");
    EXPECT_EQ(h->strLanIP, "127.0.0.1");
    // A direct login leaves this value here; a login through the relay puts the relay's address in
    // its place.
    EXPECT_EQ(h->strMRServer, "192.168.0.0");
    EXPECT_EQ(h->DeviceSoftwareUpdateStatu, 2);
    EXPECT_EQ(int32_t(d->DeviceSoftwareUpdateStatu), 2); // written into the entry too
    // Finished from the entry.
    EXPECT_EQ(h->strName, "Porch");
    EXPECT_EQ(h->strUsername, kUser);
    EXPECT_EQ(h->strPassword, kPassword);
    EXPECT_EQ(h->nPort, int32_t(w.cameraServer.port()));
    EXPECT_EQ(h->strDomain, WQDevice::relayDomain(kCameraId));
    EXPECT_EQ(w.relayConnections(), 0u);
}

// The connection counts show which road was taken. One camera and no relay connection means that
// the direct answer was final, two camera connections mean that the older login was tried as well,
// and one of each means that the relay was used after the camera had failed.
TEST(LoginHelper, GetDeviceParamTakesTheRoadTheAnswersCallFor)
{
    enum class Camera { Answers, UnknownAes, Silent, Slow, ShortReply, UnknownStatus, Refuses, RefusesWith1016,
        RefusesWith1012 };
    const struct {
        const char *name;
        Camera camera;
        bool hostName; // the entry names its device by host name
        int32_t result;
        size_t cameraConnections;
        size_t relayConnections;
        bool relayMode;
    } rows[] = {
        { "AES accepted", Camera::Answers, false, 256, 1, 0, false },
        { "-100, then the older login", Camera::UnknownAes, false, 256, 2, 0, false },
        { "closed without an answer, then the relay", Camera::Silent, false, 256, 1, 1, true },
        { "no answer in time, then the relay", Camera::Slow, false, 256, 1, 1, true },
        { "short reply, then the relay", Camera::ShortReply, false, 256, 1, 1, true },
        { "unknown status, then the relay", Camera::UnknownStatus, false, 256, 1, 1, true },
        { "refusal returned at once", Camera::Refuses, false, 1018, 1, 0, false },
        { "2002 with 1016, then the relay", Camera::RefusesWith1016, false, 256, 1, 1, true },
        { "2002 with 1012 returned at once", Camera::RefusesWith1012, false, 1012, 1, 0, false },
        { "host name goes straight to the relay", Camera::Answers, true, 256, 0, 1, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row starts both connection counts at zero and drops the behaviour
        // set for the previous camera.
        LoginWorld w;
        sim::CameraLoginScript script;
        switch (row.camera) {
        case Camera::Answers:
            break;
        case Camera::UnknownAes:
            script.unknownAes = true;
            break;
        case Camera::Silent:
            w.cameraServer.setBehaviour(sim::Behaviour::silence());
            break;
        case Camera::Slow:
            // The delay has to outlast the wait for the camera's reply. If that wait were longer
            // than 3000 ms, the direct login would succeed and the relay would see no connection.
            w.cameraServer.setBehaviour(sim::Behaviour::slow(std::chrono::milliseconds(3000)));
            break;
        case Camera::ShortReply:
            // Eleven bytes are one too few for the code at offset 8, which takes up bytes 8 to 11.
            w.cameraServer.setBehaviour(sim::Behaviour::cutAfter(11));
            break;
        case Camera::UnknownStatus:
            script.aesStatus = 1234;
            break;
        case Camera::Refuses:
            script.aesStatus = 1018;
            break;
        case Camera::RefusesWith1016:
            // With status 2002 the code decides: 1016 sends the login on to the relay, while 1012
            // in the next case becomes the result itself.
            script.aesStatus = 2002;
            script.aesCode = 1016;
            break;
        case Camera::RefusesWith1012:
            script.aesStatus = 2002;
            script.aesCode = 1012;
            break;
        }
        w.cameraLogin.setScript(script);
        auto d = w.device();
        if (row.hostName)
            d->strServer = "camera.lan.test";

        const auto h = LoginHelper::getDeviceParam(d);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->nResult, row.result);
        EXPECT_EQ(w.cameraConnections(), row.cameraConnections);
        EXPECT_EQ(w.relayConnections(), row.relayConnections);
        // A refused login has no road to report, so the relay fields are checked on success only.
        if (row.result == 256) {
            EXPECT_EQ(h->isMRMode, row.relayMode);
            EXPECT_EQ(h->strMRServer, row.relayMode ? kRelayAddress : "192.168.0.0");
        }
        if (row.camera == Camera::UnknownAes) {
            // The older login followed on a connection of its own.
            ASSERT_EQ(w.cameraServer.received().count(), 2u);
            // The first word tells the two requests apart: 1167 opens the AES login and 167 the
            // older one. Their order shows that the AES login is tried first.
            EXPECT_EQ(wire::getLE32(w.cameraServer.received().bytes(0), 0), 1167u);
            EXPECT_EQ(wire::getLE32(w.cameraServer.received().bytes(1), 0), 167u);
        }
    }
}

TEST(LoginHelper, NoEntryOrNoDeviceIdSendsNothingButStillCountsALogin)
{
    LoginWorld w;
    auto d = w.device();
    d->setDevID(0);
    // Reading the value does not advance the counter, so the difference of 2 below comes from the
    // two refused calls alone, the one with a null entry included.
    const uint32_t before = OperationIds::loginHelper.value();
    EXPECT_FALSE(LoginHelper::getDeviceParam(d));
    EXPECT_FALSE(LoginHelper::getDeviceParam(std::shared_ptr<WQDevice>()));
    EXPECT_EQ(OperationIds::loginHelper.value(), before + 2);
    EXPECT_EQ(w.cameraConnections() + w.relayConnections(), 0u);
}

// This calls the AES login by itself, with no relay behind it, so the result that getDeviceParam
// acts on can be seen. 2002 with 1016 ends as -258 here, where getDeviceParam goes on to the relay
// and returns 256.
TEST(LoginHelper, AesStatusesMapToTheirResults)
{
    const struct {
        int32_t status;
        int32_t code; // at offset 8
        int32_t result;
    } rows[] = {
        { 1011, 0, 1011 }, { 1012, 0, 1012 }, { 1013, 0, 1013 }, { 1014, 0, 1014 }, { 1018, 0, 1018 },
        { 1019, 0, 1019 }, { 1020, 0, 1020 }, { 1015, 0, -258 }, { 1017, 0, -258 }, { 2002, 1011, 1011 },
        { 2002, 1013, 1013 }, { 2002, 1020, 1020 }, { 2002, 1015, -258 }, { 2002, 1016, -258 },
        { 2002, 1017, -258 }, { 1001, 1002, 256 } };
    LoginWorld w;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + "/" + std::to_string(row.code));
        sim::CameraLoginScript script;
        script.aesStatus = row.status;
        script.aesCode = row.code;
        // All rows share one camera, so the script must be replaced before each login or the
        // previous row's status would be sent again.
        w.cameraLogin.setScript(script);
        const auto h = LoginHelper::getLoginHandleFromDevice_ex(w.device(), newOp());
        EXPECT_EQ(h->nResult, row.result);
        if (row.status == 1001) {
            // Privilege word 1002: remainder 2, no privileges at all.
            EXPECT_TRUE(h->bNO_PRI);
            EXPECT_FALSE(h->bCTRL_PRI || h->bPLAYBACK_PRI || h->bRECEIVE_PRI);
        }
    }
}

// The camera gives separate answers for an unknown user, 1011, and a wrong password, 1012. An
// empty password is not held back by the caller: it is encrypted, sent and refused like any other
// wrong one.
TEST(LoginHelper, CameraChecksTheCredentialsItDecrypts)
{
    const struct {
        const char *name;
        const char *user;
        const char *password;
        int32_t result;
    } rows[] = {
        { "right", kUser, kPassword, 256 },
        { "wrong user", "guest", kPassword, 1011 },
        { "wrong password", kUser, "sim-secreT", 1012 },
        { "empty password", kUser, "", 1012 },
    };
    LoginWorld w;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto d = w.device();
        d->strUsername = row.user;
        d->strPassword = row.password;
        EXPECT_EQ(LoginHelper::getLoginHandleFromDevice_ex(d, newOp())->nResult, row.result);
    }
}

// The result word is read like a privilege word, by its remainder. 101 and 1 both end as -261, and
// 156 grants what 56 does. 58 logs in too, but its bit 2 withholds all three rights, so control is
// false although the result is 256.
TEST(LoginHelper, OlderLoginResultWords)
{
    const struct {
        int32_t word;
        int32_t result;
        bool control;
    } rows[] = { { 101, -261, false }, { 100, -260, false }, { 156, 256, true }, { -1, -259, false },
        { -102, -263, false }, { 1, -261, false }, { 58, 256, false } };
    LoginWorld w;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.word);
        sim::CameraLoginScript script;
        script.olderResultWord = row.word;
        w.cameraLogin.setScript(script);
        const auto h = LoginHelper::getLoginHandleFromDevice(w.device(), newOp());
        EXPECT_EQ(h->nResult, row.result);
        EXPECT_EQ(h->bCTRL_PRI && h->bPLAYBACK_PRI && h->bRECEIVE_PRI, row.control);
        // This holds for refused logins as well, so it stands outside the success branch.
        EXPECT_TRUE(h->isSameLan);
        if (row.result == 256) {
            EXPECT_EQ(h->strIP, "127.0.0.1");
            EXPECT_TRUE(h->bPTZ_PRI);
            EXPECT_TRUE(h->bPTZX_PRI);
            EXPECT_EQ(h->nPTZXCount, 8);
            EXPECT_EQ(h->nMaxChn, 0); // the older login carries no device facts
            EXPECT_EQ(h->nCamType, 0);
        }
    }
}

TEST(LoginHelper, OlderLoginSendsCredentialsTheCameraAccepts)
{
    LoginWorld w;
    auto d = w.device();
    EXPECT_EQ(LoginHelper::getLoginHandleFromDevice(d, newOp())->nResult, 256);
    d->strPassword = "wrong";
    EXPECT_EQ(LoginHelper::getLoginHandleFromDevice(d, newOp())->nResult, -261);
    const std::string longPassword(60, 'p'); // cut at its 50-byte slot, still sent
    d->strPassword = longPassword;
    EXPECT_EQ(LoginHelper::getLoginHandleFromDevice(d, newOp())->nResult, -261);
    // The last request received is the one with the long password, so it has to be read before the
    // next login adds another.
    const sim::Bytes q = w.cameraServer.received().bytes(w.cameraServer.received().count() - 1);
    // The slot runs from 58 to 107 and is filled to its last byte, leaving no terminating zero.
    // The device id at 108 must come through unharmed.
    EXPECT_EQ(wire::getText(q, 58, 50), longPassword.substr(0, 50));
    EXPECT_EQ(wire::getLE32s(q, 108), kCameraId);
    // The password is still the wrong one from above, yet the answer changes from -261 to -260:
    // the user name is checked first.
    d->strUsername = "nobody";
    EXPECT_EQ(LoginHelper::getLoginHandleFromDevice(d, newOp())->nResult, -260);
}

TEST(LoginHelper, UserNameIsCutInTheAesRequestAndWholeInTheOlderOne)
{
    LoginWorld w;
    const std::string user40(40, 'u');
    auto d = w.device();
    d->strUsername = user40;
    // The results are ignored; only the bytes that reach the camera matter. The AES login goes
    // first, so its request is number 0 below.
    LoginHelper::getLoginHandleFromDevice_ex(d, newOp());
    LoginHelper::getLoginHandleFromDevice(d, newOp());
    ASSERT_EQ(w.cameraServer.received().count(), 2u);

    const sim::Bytes aes = w.cameraServer.received().bytes(0);
    ASSERT_EQ(aes.size(), 256u);
    EXPECT_EQ(wire::getLE32(aes, 0), 1167u);
    EXPECT_EQ(wire::getLE32(aes, 4), 1001u);
    EXPECT_EQ(wire::getLE32s(aes, 13), kCameraId);
    // The slot takes bytes 49 to 80, so only 32 of the 40 characters fit. The older request has 50
    // bytes for the name and carries it whole.
    EXPECT_EQ(wire::getText(aes, 49, 32), user40.substr(0, 32));
    EXPECT_NE(aes[81], 0); // the random key follows at once
    const std::string date = wire::getText(aes, 17, 32);
    // Nineteen characters, with a dash at index 4 and a blank at index 10, fit the form YYYY-MM-DD
    // hh:mm:ss.
    EXPECT_EQ(date.size(), 19u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');

    const sim::Bytes older = w.cameraServer.received().bytes(1);
    ASSERT_EQ(older.size(), 256u);
    EXPECT_EQ(wire::getLE32(older, 0), 167u);
    EXPECT_EQ(wire::getLE32(older, 4), 100u);
    EXPECT_EQ(wire::getText(older, 8, 50), user40);
    EXPECT_EQ(wire::getText(older, 58, 50), kPassword);
    EXPECT_EQ(wire::getLE32s(older, 108), kCameraId);
    // The date field takes the rest of the request, 112 + 144 = 256.
    EXPECT_EQ(wire::getText(older, 112, 144).size(), 19u);
}

// Each of the two encryptions pads to the next multiple of 16 and adds a whole block when the
// length is one already. 16 characters become 32 and then 48 bytes, and 95 become 96 and then 112,
// which just fits. 96 become 112 and then 128, so the last block is cut off.
TEST(LoginHelper, PasswordFieldHoldsTheDoublyEncryptedPasswordCutToIt)
{
    const struct {
        size_t length;
        size_t cipherBytes;
        int32_t result; // a cut password is sent, and the device refuses it
    } rows[] = { { 16, 48, 256 }, { 0, 32, 256 }, { 15, 32, 256 }, { 95, 112, 256 }, { 96, 112, 1012 },
        { 200, 112, 1012 } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        LoginWorld w;
        const std::string password(row.length, 'p');
        // The camera gets the very same password, so a 1012 can only come from the cut and not
        // from a mismatch.
        w.camera->update([&](sim::CameraData &c) { c.password = password; });
        auto d = w.device();
        d->strPassword = password;
        const auto h = LoginHelper::getDeviceParam(d);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->nResult, row.result);
        ASSERT_GE(w.cameraServer.received().count(), 1u);
        const sim::Bytes q = w.cameraServer.received().bytes(0);
        ASSERT_EQ(q.size(), 256u);
        // The last 16-byte block of the ciphertext is never all zero here;
        // after it the field is.
        bool tailZero = true;
        // The field starts at 97. For 48 bytes of ciphertext the zeros must begin at 145, and for
        // the full 112 at 209.
        for (size_t i = 97 + row.cipherBytes; i < 256; ++i)
            tailZero = tailZero && q[i] == 0;
        EXPECT_TRUE(tailZero);
        bool lastBlockSet = false;
        // The zero tail alone would also pass if the ciphertext were too short. Finding something
        // in the last expected block, bytes 129 to 144 for a length of 48, pins the length from
        // the other side.
        for (size_t i = 97 + row.cipherBytes - 16; i < 97 + row.cipherBytes; ++i)
            lastBlockSet = lastBlockSet || q[i] != 0;
        EXPECT_TRUE(lastBlockSet);
    }
}

TEST(LoginHelper, ANewerLoginEndsTheWaitsOfAnOlderOne)
{
    LoginWorld w;
    LoginTimings t = LoginTimings::current();
    t.directReadable = std::chrono::milliseconds(30000); // a wait the test must not sit out
    // Must be in force before the worker starts, as its login is the one that has to wait this
    // long.
    LoginTimings::set(t);
    w.cameraServer.setBehaviour(sim::Behaviour::silence());

    std::shared_ptr<LoginHandle> older;
    // Drawn before the thread starts, so the number drawn later is certain to be the newer one.
    const uint32_t op = newOp();
    std::thread worker([&] { older = LoginHelper::getLoginHandleFromDevice_ex(w.device(), op); });
    // The newer login may only begin once the older one has reached the silent camera; otherwise
    // the test would not show that a wait in progress is ended.
    ASSERT_TRUE(wqtest::waitUntil([&] { return w.cameraConnections() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    newOp(); // a newer login starts
    worker.join();
    // Half of the 30 second wait: a login that sat it out would fail here, while a slow machine
    // still has plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15000));
    // Reading the pointer is free of a data race only because the worker has been joined.
    ASSERT_TRUE(older);
    EXPECT_EQ(older->nResult, ResultCode::NoValidReply); // nothing had arrived
}
