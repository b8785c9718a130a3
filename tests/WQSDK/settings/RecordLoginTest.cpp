// Record-operation logins against the simulated camera's memory card and the
// simulated relay: the road choice, the legacy login for version 0, the
// relay roads and the handles the device hands out.
#include "WQSDK/settings/RecordFileHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/OperationIds.h"
#include "tests/WQSDK/settings/RecordSearchWorld.h"

#include <gtest/gtest.h>

using recordtest::RecordSearchWorld;

TEST(RecordLogin, NoEntryOrBadDeviceIdGivesNoneButMovesTheCounter)
{
    // Other tests move this process-wide counter as well, so the check compares with its value at
    // the start.
    const uint32_t before = OperationIds::recordFileHelper.value();
    EXPECT_FALSE(RecordFileHelper::getRecordOPHandle(nullptr));
    auto d = std::make_shared<WQDevice>();
    d->setDevID(0);
    EXPECT_FALSE(RecordFileHelper::getRecordOPHandle(d));
    // Each of the two calls advances the counter by one, though neither gives a handle.
    EXPECT_EQ(OperationIds::recordFileHelper.value(), before + 2);
}

TEST(RecordLogin, AesRecordLoginCarriesHandleAndChannels)
{
    RecordSearchWorld w;
    // Set before the login, because the privilege flags checked below come from the login's
    // answer.
    w.base.camera->update([](sim::CameraData &c) { c.privileges.word = 356; });
    const auto h = RecordFileHelper::getRecordOPHandle(w.device());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    EXPECT_EQ(h->nVersion, 1);
    // A single handle shows that the login was answered once and no legacy login followed.
    ASSERT_EQ(w.card->handles().size(), 1u);
    EXPECT_EQ(h->lHandle, w.card->handles().front());
    EXPECT_EQ(h->nMaxChn, 3);
    EXPECT_FALSE(h->bNO_PRI);
    EXPECT_TRUE(h->bCTRL_PRI && h->bPLAYBACK_PRI && h->bRECEIVE_PRI);
    EXPECT_FALSE(h->isMRMode);
    EXPECT_EQ(h->strIP, w.device()->strServer);
    EXPECT_EQ(h->nDevID, settingstest::kCameraId);
    // There are two relays here, the base world's and the recording one. The sum is zero only if
    // neither was asked.
    EXPECT_EQ(w.base.relayConnections() + w.relayServer.received().count(), 0u);
}

TEST(RecordLogin, VersionZeroLeadsToLegacyLoginWhoseHandleTheSearchUses)
{
    RecordSearchWorld w;
    sim::MemoryCardScript s;
    // Version 0 in the answer to the first login is what sends the helper on to the legacy login,
    // even though that answer already carried a handle.
    s.recordVersion = 0;
    w.card->setScript(s);
    const auto h = RecordFileHelper::getRecordOPHandle(w.device());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    // The AES answer gave one handle, the legacy login a second: the second holds.
    const std::vector<int32_t> handles = w.card->handles();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(h->lHandle, handles.back());
    EXPECT_FALSE(h->isMRMode);
    EXPECT_EQ(h->strIP, w.device()->strServer);
    EXPECT_EQ(h->strDomain, WQDevice::relayDomain(settingstest::kCameraId));
    EXPECT_EQ(h->strUsername, settingstest::kUser);

    // The legacy request: code, credentials in their 32-byte slots, device ID.
    const sim::Bytes req = w.cameraServer.received().bytes(1);
    // Request 0 was the AES login; request 1 is the legacy one, which has the length of a direct
    // command, 412 bytes.
    ASSERT_EQ(req.size(), 412u);
    EXPECT_EQ(wire::getLE32s(req, 0), 154);
    EXPECT_EQ(wire::getText(req, 4, 32), settingstest::kUser);
    EXPECT_EQ(wire::getText(req, 36, 32), settingstest::kPassword);
    EXPECT_EQ(wire::getLE32s(req, 68), settingstest::kCameraId);

    auto receiver = std::make_shared<recordtest::Receiver>();
    EXPECT_EQ(RecordFileHelper::getRecordFiles(h, receiver, 0, 1, 2026, 12, 16, 0, 0, 0, 23, 59, 59),
        ResultCode::LoginSuccess);
    ASSERT_EQ(w.card->seen().size(), 1u);
    // The search must carry the second handle. An empty problem text means the card found nothing
    // wrong with the request.
    EXPECT_EQ(w.card->seen()[0].handle, handles.back());
    EXPECT_EQ(w.card->seen()[0].problem, "");
}

TEST(RecordLogin, LegacyAnswers)
{
    struct Case {
        const char *what;
        // With no value the card hands out a real handle; otherwise this number takes the handle's
        // place in the answer. Negative words are refusals, and zero is neither a handle nor a
        // refusal.
        std::optional<int32_t> word;
        // Judged before the word: 77 would pass for a handle, but under code 255 the result is
        // ConnectFailed.
        int32_t replyCode;
        int32_t result;
    };
    const Case cases[] = {
        { "handle", std::nullopt, 254, ResultCode::LoginSuccess },
        { "-1003", -1003, 254, ResultCode::RefusedOther },
        { "-1002", -1002, 254, ResultCode::RefusedOlderLogin },
        { "-1001", -1001, 254, ResultCode::RefusedBadUser },
        { "zero", 0, 254, ResultCode::NoValidReply },
        { "another reply code", 77, 255, ResultCode::ConnectFailed },
    };
    RecordSearchWorld w;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::MemoryCardScript s;
        s.legacyWord = c.word;
        s.legacyReplyCode = c.replyCode;
        w.card->setScript(s);
        // Calls the legacy login itself, so each result is seen as it is, before getRecordOPHandle
        // can turn to another road.
        const auto h = RecordFileHelper::getLoginHandleFromServer(w.device(), 0);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->nResult, c.result);
        if (c.result == ResultCode::LoginSuccess) {
            // The world is shared by all cases and its list of handles may grow, so the newest
            // entry is compared.
            EXPECT_EQ(h->lHandle, w.card->handles().back());
        }
    }
}

TEST(RecordLogin, LegacyFailureMovesOnToTheRelay)
{
    RecordSearchWorld w;
    sim::MemoryCardScript s;
    s.recordVersion = 0;
    // Not the expected 254, so the legacy login counts as a failed connection and not as an
    // answer. That leaves the relay to be tried, and its login succeeds.
    s.legacyReplyCode = 999;
    w.card->setScript(s);
    const auto h = RecordFileHelper::getRecordOPHandle(w.device());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    EXPECT_TRUE(h->isMRMode);
    EXPECT_EQ(h->lHandle, w.card->handles().back());
}

TEST(RecordLogin, LegacyRefusalIsReturnedWithoutTheRelay)
{
    RecordSearchWorld w;
    sim::MemoryCardScript s;
    s.recordVersion = 0;
    // A refusal is the device's own answer and is final, unlike the wrong reply code in the test
    // before: asking through the relay would put the same question to the same device.
    s.legacyWord = -1002;
    w.card->setScript(s);
    const auto h = RecordFileHelper::getRecordOPHandle(w.device());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::RefusedOlderLogin);
    EXPECT_EQ(w.relayServer.received().count(), 0u);
}

TEST(RecordLogin, RelayRecordLoginUsesTheEntrysAddress)
{
    RecordSearchWorld w;
    const auto h = RecordFileHelper::getRecordOPHandle(w.relayOnlyDevice());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    EXPECT_TRUE(h->isMRMode);
    // The handle keeps the entry's camera address although nothing listens there; the road
    // actually used shows in isMRMode and strMRServer.
    EXPECT_EQ(h->strIP, std::string(settingstest::kNowhere));
    EXPECT_EQ(h->strLanIP, std::string(settingstest::kNowhere));
    EXPECT_EQ(h->lHandle, w.card->handles().back());
    EXPECT_EQ(h->strMRServer, std::string(settingstest::kRelayAddress));
}

TEST(RecordLogin, WrongPasswordIsARefusalOnEveryRoad)
{
    RecordSearchWorld w;
    auto direct = w.device();
    direct->strPassword = "wrong";
    auto relayed = w.relayOnlyDevice();
    relayed->strPassword = "wrong";
    for (const auto &d : { direct, relayed }) {
        const auto h = RecordFileHelper::getRecordOPHandle(d);
        ASSERT_TRUE(h);
        EXPECT_NE(h->nResult, ResultCode::LoginSuccess);
        EXPECT_NE(h->nResult, ResultCode::NoValidReply); // never reaches the caller
        // A refused login leaves the handle number at -1, and the card's empty list below confirms
        // that none was given out on either road.
        EXPECT_EQ(h->lHandle, -1);
    }
    EXPECT_TRUE(w.card->handles().empty());
}

TEST(RecordLogin, OldRelayLogin)
{
    RecordSearchWorld w;
    const auto h = RecordFileHelper::getLoginHandleFromMRServer(w.relayOnlyDevice(), OperationIds::recordFileHelper.value());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, ResultCode::LoginSuccess);
    EXPECT_TRUE(h->isMRMode);
    EXPECT_FALSE(h->isSameLan);
    EXPECT_EQ(h->lHandle, w.card->handles().back());
    // The first request the relay got: 1017 at byte 0, and the device's domain in a 50-byte field
    // from byte 8.
    const sim::Bytes req = w.relayServer.received().bytes(0);
    ASSERT_EQ(req.size(), 256u);
    EXPECT_EQ(wire::getLE32s(req, 0), 1017);
    EXPECT_EQ(wire::getText(req, 8, 50), WQDevice::relayDomain(settingstest::kCameraId));

    // The old relay login passes the camera's refusal on: an unknown user gives RefusedBadUser,
    // while a wrong password, tried in the last test, gives RefusedOlderLogin.
    auto bad = w.relayOnlyDevice();
    bad->strUsername = "nobody";
    EXPECT_EQ(RecordFileHelper::getLoginHandleFromMRServer(bad, OperationIds::recordFileHelper.value())->nResult,
        ResultCode::RefusedBadUser);
}

TEST(RecordLogin, OverLongCredentialsAreCutAtTheirSlotsAndSent)
{
    RecordSearchWorld w;
    // Both are longer than their slots on each road: 40 characters against 32 for the user, and
    // 200 against 32 or 144 for the password.
    const std::string user(40, 'u'), password(200, 'p');
    auto direct = w.device();
    direct->strUsername = user;
    direct->strPassword = password;
    auto relayed = w.relayOnlyDevice();
    relayed->strPassword = password;
    {
        SCOPED_TRACE("AES login: the password's cipher is cut at its 112 bytes; the camera refuses it");
        // The AES login is called by itself, so no other login follows it and the camera has
        // received exactly one request.
        const auto h = RecordFileHelper::getLoginHandleFromServer_ex(direct, OperationIds::recordFileHelper.value());
        EXPECT_NE(h->nResult, ResultCode::BadArgument);
        ASSERT_EQ(w.cameraServer.received().count(), 1u);
        EXPECT_EQ(wire::getText(w.cameraServer.received().bytes(0), 49, 32), user.substr(0, 32));
    }
    {
        SCOPED_TRACE("legacy login: both cut to their 32-byte slots");
        const auto h = RecordFileHelper::getLoginHandleFromServer(direct, OperationIds::recordFileHelper.value());
        EXPECT_EQ(h->nResult, ResultCode::RefusedBadUser);
        ASSERT_EQ(w.cameraServer.received().count(), 2u);
        const sim::Bytes req = w.cameraServer.received().bytes(1);
        // The slots touch: the user ends at byte 35, the password fills 36 to 67 and the device ID
        // starts at 68. Reading all three back correctly shows that neither text ran over into the
        // next field.
        EXPECT_EQ(wire::getText(req, 4, 32), user.substr(0, 32));
        EXPECT_EQ(wire::getText(req, 36, 32), password.substr(0, 32));
        EXPECT_EQ(wire::getLE32s(req, 68), settingstest::kCameraId);
    }
    {
        SCOPED_TRACE("old relay login: the password fills the request to its 256th byte");
        const auto h = RecordFileHelper::getLoginHandleFromMRServer(relayed, OperationIds::recordFileHelper.value());
        // The user name is left correct here, so the refusal concerns the cut password.
        EXPECT_EQ(h->nResult, ResultCode::RefusedOlderLogin);
        const sim::Bytes req = w.relayServer.received().bytes(w.relayServer.received().count() - 1);
        ASSERT_EQ(req.size(), 256u);
        // The password's slot starts at 112 and 112 + 144 = 256, the end of the request, so 144 of
        // the 200 characters are sent and no room is left for a NUL.
        EXPECT_EQ(wire::getText(req, 112, 144), password.substr(0, 144));
    }
}
