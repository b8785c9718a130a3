// The relay login and the online check against a simulated relay: the
// request as the relay reads it, the facts and addresses of its answer, its
// refusal sub-codes, the relay that the handle records, and the online
// check's answers (whole, split, about another device, none).
#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/OperationIds.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/connect/LoginWorld.h"

#include <gtest/gtest.h>

using namespace logintest;

namespace {

// Goes straight to the relay login and skips the entry point, so the tests see its own result
// codes. Sub-code 7, for example, is -258 here but comes out of getDeviceParam as -257.
std::shared_ptr<LoginHandle> viaRelay(const LoginWorld &w, const std::shared_ptr<WQDevice> &d)
{
    return LoginHelper::getLoginHandleFromMRServer(
        d, std::string(kRelayAddress), int32_t(w.relayServer.port()), OperationIds::loginHelper.begin());
}

} // namespace

TEST(RelayLogin, AnswerFillsTheHandleWithTheDevicesAddresses)
{
    LoginWorld w;
    sim::RelayScript script;
    script.sameLan = true;
    w.relay.setScript(script);
    auto d = w.device();
    // The entry starts at 0 and the camera reports 2, so the checks below can tell whether the
    // status went to the handle alone.
    d->DeviceSoftwareUpdateStatu = 0;
    const auto h = viaRelay(w, d);
    EXPECT_EQ(h->nResult, 256);
    EXPECT_TRUE(h->isMRMode);
    EXPECT_TRUE(h->isSameLan);
    // Camera and relay have different addresses, so a handle that mixed up the two would fail here
    // or at strMRServer.
    EXPECT_EQ(h->strIP, "127.0.0.1");
    EXPECT_EQ(h->strLanIP, "127.0.0.1");
    EXPECT_EQ(h->nPort, int32_t(w.cameraServer.port()));
    EXPECT_EQ(h->strMRServer, kRelayAddress);
    EXPECT_EQ(h->nMRPort, int32_t(w.relayServer.port()));
    EXPECT_EQ(h->nMaxChn, 4);
    EXPECT_EQ(h->nCamType, 1);
    EXPECT_EQ(h->nPanoRad, 460);
    EXPECT_EQ(h->nPTZXCount, 8);
    EXPECT_TRUE(h->bCTRL_PRI);
    EXPECT_EQ(h->DeviceSoftwareUpdateStatu, 2);
    EXPECT_EQ(int32_t(d->DeviceSoftwareUpdateStatu), 0); // the relay login leaves the entry alone

    // The request as the relay read it.
    const sim::Bytes q = w.relayServer.received().bytes(0);
    // The size is asserted first because the reads below use fixed offsets. The fields adjoin: the
    // domain takes 50 bytes from 17, the port follows at 67, and the user name starts 4 bytes
    // later at 71.
    ASSERT_EQ(q.size(), 520u);
    EXPECT_EQ(wire::getLE32(q, 0), 1167u);
    EXPECT_EQ(wire::getLE32(q, 4), 1001u);
    EXPECT_EQ(wire::getLE32s(q, 13), kCameraId);
    EXPECT_EQ(wire::getText(q, 17, 50), WQDevice::relayDomain(kCameraId));
    EXPECT_EQ(wire::getLE32s(q, 67), int32_t(w.cameraServer.port()));
    EXPECT_EQ(wire::getText(q, 71, 32), kUser);
    // From byte 231 to the end the request must be zero, so no leftover memory goes out with it.
    for (size_t i = 231; i < 520; ++i)
        ASSERT_EQ(q[i], 0) << i;
}

// Sub-codes 0 and 1 share one result, 2 and -11 have their own, and any other such as 7 becomes
// -258. A reported port is taken only if it can be a port: 0 and 70000 leave the handle at 0 while
// the login still succeeds. An answer about another device is dropped whole, so its port 5656 is
// not taken either.
TEST(RelayLogin, RefusalSubCodesAndReportedPorts)
{
    const struct {
        const char *name;
        std::optional<int32_t> subCode;
        std::optional<int32_t> port;
        bool sameLan;
        std::optional<int32_t> otherDevice;
        int32_t result;
        int32_t handlePort;
        bool wrongPassword = false;
    } rows[] = {
        { "sub-code 0", 0, {}, false, {}, 1012, 0 },
        { "sub-code 1", 1, {}, false, {}, 1012, 0 },
        { "sub-code 2", 2, {}, false, {}, 1013, 0 },
        { "sub-code -11", -11, {}, false, {}, -262, 0 },
        { "sub-code 7", 7, {}, false, {}, -258, 0 },
        { "port 0 is not taken", {}, 0, false, {}, 256, 0 },
        { "port 70000 is not taken", {}, 70000, false, {}, 256, 0 },
        { "port 5656 is taken", {}, 5656, true, {}, 256, 5656 },
        { "answer about another device", {}, 5656, false, 10002, -258, 0 },
        { "relay checks the password", {}, 5656, false, {}, 1012, 0, true },
    };
    // One world serves all rows, so each row must set every script field again, or the refusal of
    // one row would carry over to the next.
    LoginWorld w;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        sim::RelayScript script;
        script.refuseSubCode = row.subCode;
        script.port = row.port;
        script.sameLan = row.sameLan;
        script.answerDeviceId = row.otherDevice;
        w.relay.setScript(script);
        auto d = w.device();
        if (row.wrongPassword)
            d->strPassword = "not-it";
        const auto h = viaRelay(w, d);
        EXPECT_EQ(h->nResult, row.result);
        EXPECT_EQ(h->nPort, row.handlePort);
        // Mode and network flags are checked only for a login that succeeded.
        if (row.result == 256) {
            EXPECT_EQ(h->isSameLan, row.sameLan);
            EXPECT_TRUE(h->isMRMode);
        }
    }
}

TEST(RelayLogin, EntryPointReportsNoUsableAnswerAsConnectFailure)
{
    LoginWorld w;
    sim::RelayScript script;
    script.refuseSubCode = 7;
    w.relay.setScript(script);
    const auto h = LoginHelper::getDeviceParam(w.device(), std::string(kRelayAddress), int32_t(w.relayServer.port()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nResult, -257);

    // An empty script brings back the relay's ordinary answer after the refusal above.
    w.relay.setScript({});
    auto d = w.device();
    d->nAddType = AddType::RelayOnly;
    const auto ok = LoginHelper::getDeviceParam(d, std::string(kRelayAddress), int32_t(w.relayServer.port()));
    EXPECT_EQ(ok->nResult, 256);
    EXPECT_EQ(ok->nPort, d->nPort); // the entry's port wins over the reply's
    EXPECT_EQ(ok->nAddType, AddType::RelayOnly);
    // This covers both calls: neither the refused login nor the RelayOnly one turned to the camera
    // directly, although the entry holds its address.
    EXPECT_EQ(w.cameraConnections(), 0u);
}

// Nothing answers at 127.0.0.9. For id 1234 the login ends there, and the handle keeps the given
// relay and port with no dispatch request made. For 12345678 the search for a relay starts,
// fetches the lists once, and the handle names the relay that did answer.
TEST(RelayLogin, GivenRelayThatRefusesFallsBackOnlyForLongDeviceIds)
{
    const struct {
        int32_t devID;
        int32_t result;
        const char *relay; // recorded in the handle
    } rows[] = { { 1234, -257, "127.0.0.9" }, { 12345678, 256, kRelayAddress } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.devID);
        // A new world for each row starts the dispatch count at 0.
        LoginWorld w;
        GlobleVar::setshowingDeviceList({ row.devID });
        const auto h = LoginHelper::getLoginHandleFromMRServer(
            w.device(row.devID), std::string("127.0.0.9"), 4321, OperationIds::loginHelper.begin());
        EXPECT_EQ(h->nResult, row.result);
        EXPECT_EQ(h->strMRServer, row.relay);
        EXPECT_EQ(h->nMRPort, row.devID == 1234 ? 4321 : int32_t(w.relayServer.port()));
        EXPECT_EQ(w.dispatchConnections(), row.devID == 1234 ? 0u : 1u);
    }
}

TEST(RelayLogin, PanoramaCameraRecordsThePanoramaRelayForChineseLanguage)
{
    const int32_t pano = 22000001;
    const struct {
        const char *language;
        bool panoRelay;
    } rows[] = { { "zh-Hans-CN", true }, { "en-US", false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.language);
        LoginWorld w;
        // A second relay serves the panorama list on the same port.
        sim::TcpServer panoRelay(w.relay.loginHandler(), "pano-relay");
        ASSERT_TRUE(panoRelay.start("127.0.0.3", w.relayServer.port()));
        sim::DispatchScript script;
        script.lists.normal = { kRelayAddress };
        script.lists.pano = { "127.0.0.3" };
        w.dispatch.setScript(script);
        // The interface stays non-Chinese in both rows, so the difference comes from the preferred
        // language alone.
        setLanguage(false, row.language);
        GlobleVar::setshowingDeviceList({ pano });

        const auto h = LoginHelper::getDeviceParam(w.device(pano));
        // The entry's address is the camera's: the direct login answers first.
        EXPECT_EQ(h->nResult, 256);
        EXPECT_FALSE(h->isMRMode);

        auto byRelay = w.device(pano);
        // Without an address the entry cannot be logged in to directly, which leaves the relay.
        byRelay->strServer = "";
        const auto r = LoginHelper::getDeviceParam(byRelay);
        EXPECT_EQ(r->nResult, 256);
        // The panorama relay carries the login in both languages. Only the address recorded in the
        // handle differs, so the count is 1 in either row.
        EXPECT_EQ(panoRelay.received().count(), 1u);
        if (row.panoRelay)
            EXPECT_EQ(r->strMRServer, "127.0.0.3");
        else
            EXPECT_EQ(r->strMRServer, GlobleVar::getUsingMRServer().value_or(""));
        panoRelay.stop();
    }
}

// A full reply has 16 bytes. Split into 10 and 6 it must be put together again, while a close
// after 10 leaves it incomplete and counts as no answer. The late reply comes after 3000 ms,
// against a read wait of 200 ms. State 0 is a real answer, offline, and must not be confused with
// -1, which means nothing is known.
TEST(OnlineCheck, AnswersAndWhatCountsAsNone)
{
    const struct {
        const char *name;
        sim::Behaviour behaviour;
        std::optional<int32_t> otherDevice;
        bool online;
        int32_t result;
        int32_t state;
    } rows[] = {
        { "whole reply", sim::Behaviour::normal(), {}, true, 256, 1 },
        { "reply split 10 + 6", sim::Behaviour::split({ 10, 6 }), {}, true, 256, 1 },
        { "offline device", sim::Behaviour::normal(), {}, false, 256, 0 },
        { "answer about another device", sim::Behaviour::normal(), 10002, true, -257, -1 },
        { "closed without an answer", sim::Behaviour::silence(), {}, true, -257, -1 },
        { "no answer in time", sim::Behaviour::slow(std::chrono::milliseconds(3000)), {}, true, -257, -1 },
        { "closed after 10 bytes", sim::Behaviour::cutAfter(10), {}, true, -257, -1 },
        { "garbage", sim::Behaviour::garbled(), {}, true, -257, -1 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LoginWorld w;
        w.onlineServer.setBehaviour(row.behaviour);
        sim::RelayScript script;
        script.answerDeviceId = row.otherDevice;
        w.relay.setScript(script);
        w.camera->setOnline(row.online);
        // Alarm and update are switched on in every row, so the zeros expected without an answer
        // show that nothing was filled in.
        w.camera->setAlarm(true);
        w.camera->update([](sim::CameraData &c) { c.firmware.updateAvailable = true; });
        // The check is given a relay that is already in use, with its zone saved beside it.
        GlobleVar::setUsingMRServer(kRelayAddress);
        GlobleVar::saveUsingZoneIndex();
        auto d = w.device();
        d->DeviceSoftwareUpdateStatu = 0;

        const auto r = LoginHelper::getDeviceOnlineStat(d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->nResult, row.result);
        EXPECT_EQ(r->nOnlineStat, row.state);
        const bool answered = row.result == 256;
        EXPECT_EQ(r->nAlarmStat, answered ? 1 : 0);
        EXPECT_EQ(r->DeviceSoftwareUpdateStatu, answered ? 2 : 0);
        // Unlike the relay login, the online check writes the update status to the device entry as
        // well, but only after a valid answer.
        EXPECT_EQ(int32_t(d->DeviceSoftwareUpdateStatu), answered ? 2 : 0);

        // The request is checked in the failing rows too, since it goes out before the peer
        // misbehaves. Here the port at 40 comes before the device id at 44, the reverse of the
        // relay login request.
        const sim::Bytes q = w.onlineServer.received().bytes(0);
        ASSERT_EQ(q.size(), 64u);
        EXPECT_EQ(wire::getLE32(q, 0), 172u);
        EXPECT_EQ(wire::getLE32(q, 4), 1001u);
        EXPECT_EQ(wire::getText(q, 8, 32), WQDevice::relayDomain(kCameraId));
        EXPECT_EQ(wire::getLE32s(q, 40), int32_t(w.cameraServer.port()));
        EXPECT_EQ(wire::getLE32s(q, 44), kCameraId);
    }
}

TEST(OnlineCheck, NoRelayMeansNoAnswer)
{
    LoginWorld w;
    // The camera is up and the relay still takes logins, but neither may stand in for the online
    // check, so the state stays unknown and is not reported as offline.
    w.onlineServer.stop();
    const auto r = LoginHelper::getDeviceOnlineStat(w.device());
    EXPECT_EQ(r->nResult, -257);
    EXPECT_EQ(r->nOnlineStat, -1);
}
