// The record-operation logins of RecordFileHelper; the recording search is in
// RecordFileHelper_Search.cpp. See RecordFileHelper.h.
#include "WQSDK/settings/RecordFileHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginExchange.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/settings/RecordFileTimings.h"
#include "platform/Log.h"

#include <csignal>

namespace {

using platform::net::NetError;
using platform::net::Socket;

constexpr int32_t kAesLoginRequest = 1167;
constexpr int32_t kAesLoginReply = 1168;
constexpr int32_t kRefusedWithCode = 2002;
constexpr int32_t kOldRelayAccepted = 1000;
constexpr int kAesReceiveBuffer = 1040;
constexpr int kLegacyReceiveBuffer = 16384;
// Covers the words at 0, 4 and 8, which decide between success and refusal. The reply buffers
// start zeroed, so later fields that did not arrive read as zero.
constexpr size_t kMinAesReply = 12;
constexpr size_t kMinLegacyReply = 8;
constexpr size_t kDomainSlot = 50;
constexpr size_t kOldRelaySent = 256;
constexpr size_t kOldRelayReply = 32;
const char *const kNoRelay = "192.168.0.0";
const char *const kLog = "record";

platform::net::StillCurrent currentWhile(uint32_t opID)
{
    // The id is captured by value, so the predicate does not depend on the caller's frame. It
    // turns false once another record operation takes over, which ends the wait it was given to.
    return [opID] { return OperationIds::recordFileHelper.isCurrent(opID); };
}

// The record fields both AES record replies share: the handle at 13 and the
// channel count in the privilege word's hundreds.
void applyRecordFields(LoginHandle &h, const uint8_t *r, size_t n)
{
    // One word carries two things. For 1604 the integer division gives 16 channels, and the whole
    // word still goes to applyPrivilegeWord.
    const int32_t word = wire::getLE32s(r, n, 8);
    h.lHandle = int64_t(wire::getLE32s(r, n, 13));
    h.nMaxChn = word / 100;
    h.applyPrivilegeWord(word);
}

// The legacy and old relay logins' refusal words.
int32_t refusalOf(int32_t word)
{
    // The default also takes 0 and unknown words. After a legacy login that result sends
    // getRecordOPHandle on to the relay, while the three named refusals are final there.
    switch (word) {
    case -1003:
        return ResultCode::RefusedOther;
    case -1002:
        return ResultCode::RefusedOlderLogin;
    case -1001:
        return ResultCode::RefusedBadUser;
    default:
        return ResultCode::NoValidReply;
    }
}

// The AES login request of LoginHelper (direct form at 13/17/49/81/97, relay
// form with the domain and port at 17/67 and the rest 22 bytes further).
std::optional<wire::Bytes> aesRequest(const WQDevice &d, bool relay)
{
    // The password is protected before any buffer is built, so a cipher failure yields no request
    // and both callers return BadArgument without connecting.
    const std::string key = loginexchange::randomKey();
    const std::optional<wire::Bytes> password = loginexchange::protectPassword(textOf(d.strPassword), key);
    if (!password)
        return std::nullopt;
    wire::Bytes request(LoginHelper::kRequestBuffer, 0);
    wire::putLE32(request, 0, uint32_t(kAesLoginRequest));
    wire::putLE32(request, 4, uint32_t(ResultCode::DeviceOK));
    wire::putLE32(request, 13, uint32_t(d.nDevID));
    // The 50-byte domain slot runs from 17 to 66 and the port from 67 to 70, so the user name
    // moves from 49 to 71. The date text of the direct form has no place in the relay form.
    if (relay) {
        wire::putText(request, 17, kDomainSlot, WQDevice::relayDomain(d.nDevID), false);
        wire::putLE32(request, 67, uint32_t(d.nPort));
        wire::putText(request, 71, LoginHelper::kUserSlotAes, textOf(d.strUsername), false);
        wire::putText(request, 103, 16, key, false);
        wire::putBytes(request.data(), request.size(), 119, password->data(), password->size());
    } else {
        wire::putText(request, 17, 32, loginexchange::dateText(), false);
        wire::putText(request, 49, LoginHelper::kUserSlotAes, textOf(d.strUsername), false);
        wire::putText(request, 81, 16, key, false);
        wire::putBytes(request.data(), request.size(), 97, password->data(), password->size());
    }
    return request;
}

// The relay in use, recorded by the device kind as the relay connect chose it.
void recordRelayInUse(LoginHandle &h, int32_t devID)
{
    // Must run after the relay connect, since it copies the global values as they stand at that
    // moment. An unset server becomes an empty string.
    if (FunctionTools::isPanoCamera(devID) && FunctionTools::prefersChineseLanguage()) {
        h.strMRServer = GlobleVar::getUsingPanoMRServer().value_or("");
        h.nMRPort = int32_t(GlobleVar::getUsingPanoMRPort());
    } else {
        h.strMRServer = GlobleVar::getUsingMRServer().value_or("");
        h.nMRPort = int32_t(GlobleVar::getUsingMRPort());
    }
}

bool needsRelay(const std::shared_ptr<LoginHandle> &h)
{
    // No handle means the direct road was skipped. A real refusal such as RefusedBadUser does not
    // lead to the relay, because the device has already answered.
    return !h || h->nResult == ResultCode::ConnectFailed || h->nResult == ResultCode::NoValidReply;
}

} // namespace

std::shared_ptr<LoginHandle> RecordFileHelper::getRecordOPHandle(const std::shared_ptr<WQDevice> &device)
{
    // Taken before the arguments are checked, so even a call that returns null supersedes a
    // running login or search.
    const uint32_t opID = OperationIds::recordFileHelper.begin();
    if (!device || device->nDevID < 1)
        return nullptr;

    std::shared_ptr<LoginHandle> h;
    // Without a dotted address and a port h stays null, which needsRelay() below turns into a
    // relay login.
    if (FunctionTools::isIP(device->strServer) && device->nPort > 0)
        h = getLoginHandleFromServer_ex(device, opID);
    // The legacy result replaces the AES handle entirely, failures included, so nothing parsed
    // from the AES reply survives. The order matters: a legacy login that fails to connect can
    // still go on to the relay.
    if (h && h->nVersion == 0 && h->nResult == ResultCode::LoginSuccess)
        h = getLoginHandleFromServer(device, opID);
    if (needsRelay(h))
        h = getLoginHandleFromMRServer_ex(device, opID);

    // h cannot be null here: needsRelay() is true for null, and the relay login returns a handle
    // for every non-null device.
    const int32_t r = h->nResult;
    if (r == ResultCode::ConnectFailed || r == ResultCode::NoValidReply || r == ResultCode::RefusedDeviceError) {
        h->nResult = ResultCode::ConnectFailed;
    } else if (r == ResultCode::LoginSuccess) {
        // The entry's identity and address replace whatever the reply supplied, such as the
        // addresses and port of a relay reply. The legacy login sets none of these itself, and a
        // later search connects with strIP and nPort. The device handle number, the privileges and
        // the relay mode stay as the login left them.
        h->nDevID = device->nDevID;
        h->strUsername = textOf(device->strUsername);
        h->strPassword = textOf(device->strPassword);
        h->strIP = device->strServer;
        h->strLanIP = device->strServer;
        h->nPort = device->nPort;
        // The relay search writes this domain into its request, so it is filled in for direct
        // logins too.
        h->strDomain = WQDevice::relayDomain(device->nDevID);
        h->nAddType = device->nAddType;
    }
    platform::log::debug(kLog, "record login " + std::to_string(device->nDevID) + ": " + std::to_string(h->nResult));
    return h;
}

// nResult follows the progress of the exchange, so each early return already carries the right
// code: ConnectFailed until the socket is writable, NoValidReply from the send until a reply is
// understood, then success or a refusal.
std::shared_ptr<LoginHandle> RecordFileHelper::getLoginHandleFromServer_ex(
    const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    h->nDevID = device->nDevID;
    h->nResult = ResultCode::ConnectFailed;
    const std::optional<wire::Bytes> request = aesRequest(*device, false);
    if (!request) {
        h->nResult = ResultCode::BadArgument; // the cipher failed: nothing is sent
        return h;
    }

    const LoginTimings t = LoginTimings::current();
    const std::string host = loginexchange::connectHost(device->strServer);
    Socket sock = FunctionTools::connectToServer(host, device->nPort);
    if (!sock)
        return h;
    loginexchange::prepareSocket(sock.fd(), kAesReceiveBuffer);
    if (platform::net::waitWritable(sock.fd(), t.directWritable) != NetError::Ok)
        return h;
    // Set before the send, whose result is not tested: a request that did not go out shows up as a
    // missing reply.
    h->nResult = ResultCode::NoValidReply;
    platform::net::sendAll(sock.fd(), request->data(), LoginHelper::kDirectRequestSent, t.directWritable);
    uint8_t r[LoginHelper::kReplyBuffer] = {};
    const size_t n = sizeof r;
    // The predicate ties the wait to opID, so a newer record operation cuts it short. Too few
    // bytes or a foreign code then leave NoValidReply in place.
    const std::optional<size_t> got = loginexchange::receiveAttempts(
        sock.fd(), r, n, { t.directAttempts, t.directReadable, t.directPause }, currentWhile(opID));
    if (!got || *got < kMinAesReply || wire::getLE32s(r, n, 0) != kAesLoginReply)
        return h; // any other reply code leaves -258

    h->isSameLan = true;
    const int32_t status = wire::getLE32s(r, n, 4);
    // The word at 8 has two meanings: with status 2002 it is the refusal, and on success
    // applyRecordFields reads it as channel count and privileges.
    const int32_t refusal = wire::getLE32s(r, n, 8);
    if (status == ResultCode::DeviceOK) {
        h->nDeviceType = int8_t(r[21]);
        h->nCamType = int8_t(r[22]);
        h->nDevID = wire::getLE32s(r, n, 59);
        // A privilege byte grants only when it is exactly 1; any other value, 2 or 255 included,
        // reads as not granted.
        h->bAudio_PRI = r[64] == 1;
        h->bSpeak_PRI = r[66] == 1;
        h->bPTZ_PRI = r[67] == 1;
        h->bReverse_PRI = r[68] == 1;
        h->bPTZX_PRI = r[69] == 1;
        // The count byte is taken only with the privilege; otherwise nPTZXCount keeps its default.
        if (h->bPTZX_PRI)
            h->nPTZXCount = int8_t(r[70]);
        h->nPanoX = wire::getLE16(r, n, 103);
        h->nPanoY = wire::getLE16(r, n, 105);
        h->nPanoRad = wire::getLE16(r, n, 107);
        // getRecordOPHandle reads this byte to choose the road: 0 repeats the login in the legacy
        // form.
        h->nVersion = int8_t(r[12]);
        h->nResult = ResultCode::LoginSuccess;
        h->strIP = host;
        h->strLanIP = host;
        h->strMRServer = kNoRelay;
        h->nMRPort = int32_t(SdkSettings::current().relayPort);
        h->isMRMode = false;
        // Comes after the single flags, so the privilege word has the last say on any field that
        // both set.
        applyRecordFields(*h, r, n);
    } else if (loginexchange::isPassedRefusal(status)) {
        // A refusal can arrive as the status itself or, under status 2002, in the word at 8.
        // Anything else keeps NoValidReply, and getRecordOPHandle then tries the relay.
        h->nResult = status;
    } else if (status == kRefusedWithCode && loginexchange::isPassedRefusal(refusal)) {
        h->nResult = refusal;
    }
    return h;
}

// A single short exchange: one wait, one read, one verdict. opID is not consulted, so only the
// timings bound it and a newer operation does not shorten it.
std::shared_ptr<LoginHandle> RecordFileHelper::getLoginHandleFromServer(
    const std::shared_ptr<WQDevice> &device, uint32_t /*opID*/)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    h->nResult = ResultCode::ConnectFailed;
    const std::string &user = textOf(device->strUsername);
    const std::string &password = textOf(device->strPassword);

    const RecordFileTimings t = RecordFileTimings::current();
    Socket sock = FunctionTools::connectToServer(device->strServer, device->nPort);
    if (!sock)
        return h;
    loginexchange::prepareSocket(sock.fd(), kLegacyReceiveBuffer);
    // The code is at 0, the user name in 4 to 35, the password in 36 to 67 and the device ID at
    // 68. The rest of the 412 bytes goes out as zeros.
    wire::Bytes request(kLegacyRequestSize, 0);
    wire::putLE32(request, 0, uint32_t(kLegacyLogin));
    wire::putText(request, 4, kCredentialSlot, user, false);
    wire::putText(request, 36, kCredentialSlot, password, false);
    wire::putLE32(request, 68, uint32_t(device->nDevID));
    if (platform::net::waitWritable(sock.fd(), t.legacyWritable) != NetError::Ok)
        return h;
    platform::net::sendAll(sock.fd(), request.data(), request.size(), t.legacyWritable);

    // A timeout still falls through to one read without waiting, so bytes that arrive right at the
    // limit count. Other errors return at once.
    const NetError w = platform::net::waitReadable(sock.fd(), t.legacyReadable);
    if (w != NetError::Ok && w != NetError::Timeout)
        return h;
    uint8_t r[kLegacyReplySize] = {};
    size_t got = 0;
    if (platform::net::recvSome(sock.fd(), r, sizeof r, got, std::chrono::milliseconds(0)) != NetError::Ok
        || got < kMinLegacyReply)
        return h;
    if (wire::getLE32s(r, sizeof r, 0) != kLegacyLoginReply)
        return h; // -257 stays: the relay road follows
    // The word is the handle itself when positive and a refusal when not. So 57 logs in with
    // handle 57, -1001 becomes RefusedBadUser, and 0 becomes NoValidReply.
    const int32_t v = wire::getLE32s(r, sizeof r, 4);
    if (v > 0) {
        h->nResult = ResultCode::LoginSuccess;
        h->lHandle = v;
        h->isMRMode = false;
    } else {
        h->nResult = refusalOf(v);
    }
    return h;
}

// Works like the direct AES login but also records the relay in use and checks which device the
// answer is about.
std::shared_ptr<LoginHandle> RecordFileHelper::getLoginHandleFromMRServer_ex(
    const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    const int32_t devID = device->nDevID;
    h->nDevID = devID;
    h->nResult = ResultCode::ConnectFailed;
    const std::optional<wire::Bytes> request = aesRequest(*device, true);
    if (!request) {
        h->nResult = ResultCode::BadArgument;
        return h;
    }

    Socket sock = FunctionTools::connectToMRServerWithdeviceID(devID);
    // Done before the socket test, so the handle names the relay even when the connection failed.
    recordRelayInUse(*h, devID);
    if (!sock)
        return h;
    const LoginTimings t = LoginTimings::current();
    // Set earlier than in the direct login, so a relay socket that never becomes writable gives
    // NoValidReply. getRecordOPHandle reports both codes as ConnectFailed.
    h->nResult = ResultCode::NoValidReply;
    loginexchange::prepareSocket(sock.fd(), kAesReceiveBuffer);
    if (platform::net::waitWritable(sock.fd(), t.relayWritable) != NetError::Ok)
        return h;
    platform::net::sendAll(sock.fd(), request->data(), request->size(), t.relayWritable);

    uint8_t r[LoginHelper::kReplyBuffer] = {};
    const size_t n = sizeof r;
    const std::optional<size_t> got = loginexchange::receiveAttempts(
        sock.fd(), r, n, { t.relayAttempts, t.relayReadable, t.relayPause }, currentWhile(opID));
    if (!got || *got < kMinAesReply || wire::getLE32s(r, n, 0) != kAesLoginReply)
        return h;
    // An answer about another device is no answer for this one.
    const int32_t about = wire::getLE32s(r, n, 94);
    // Zero passes, as an answer that names no device. When 1234 was asked for, an answer about
    // 1235 leaves NoValidReply.
    if (about != 0 && about != devID)
        return h;

    if (wire::getLE32s(r, n, 4) == ResultCode::DeviceOK) {
        h->nResult = ResultCode::LoginSuccess;
        h->nDeviceType = int8_t(r[21]);
        h->nCamType = int8_t(r[22]);
        h->isSameLan = r[25] == 1;
        h->isMRMode = true;
        h->strIP = loginexchange::asciiText(r, n, 26, 32);
        const int32_t port = wire::getLE32s(r, n, 58);
        // A port outside the TCP range, such as 0 or 70000, is ignored and nPort keeps its
        // default.
        if (port >= 1 && port <= 65535)
            h->nPort = port;
        h->strLanIP = loginexchange::asciiText(r, n, 62, 32);
        // From here on the fields lie 35 bytes further than in the direct reply: audio moves from
        // 64 to 99, the pano values from 103 to 138. The fields up to offset 22 lie at the same
        // places in both.
        h->bAudio_PRI = r[99] == 1;
        h->bSpeak_PRI = r[101] == 1;
        h->bPTZ_PRI = r[102] == 1;
        h->bReverse_PRI = r[103] == 1;
        h->bPTZX_PRI = r[104] == 1;
        if (h->bPTZX_PRI)
            h->nPTZXCount = int8_t(r[105]);
        h->nPanoX = wire::getLE16(r, n, 138);
        h->nPanoY = wire::getLE16(r, n, 140);
        h->nPanoRad = wire::getLE16(r, n, 142);
        applyRecordFields(*h, r, n);
        return h;
    }
    // Here the word at 8 is judged whatever status stands at 4, unlike the direct login, which
    // looks at it only for status 2002.
    h->nResult = loginexchange::relayRefusal(wire::getLE32s(r, n, 8), h->nResult);
    return h;
}

std::shared_ptr<LoginHandle> RecordFileHelper::getLoginHandleFromMRServer(
    const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    h->nResult = ResultCode::ConnectFailed;
    // Ignores the signal for the whole process, and it stays ignored afterwards. Without this,
    // writing to a connection the relay has closed would end the process by default.
    std::signal(SIGPIPE, SIG_IGN);
    Socket sock = FunctionTools::connectToMRServerWithdeviceID(device->nDevID);
    if (!sock)
        return h;
    recordRelayInUse(*h, device->nDevID);
    loginexchange::prepareSocket(sock.fd(), 0);

    const std::string &password = textOf(device->strPassword);
    // Only the first 256 of these 512 bytes are sent. The password slot is therefore 256 - 112 =
    // 144 bytes and ends exactly where the sent part does.
    wire::Bytes request(512, 0);
    wire::putLE32(request, 0, uint32_t(kOldRelayLogin));
    wire::putLE32(request, 4, uint32_t(ResultCode::DeviceOK));
    wire::putText(request, 8, kDomainSlot, textOf(device->strDomain), false);
    wire::putLE32(request, 58, uint32_t(device->nPort));
    wire::putText(request, 62, kDomainSlot, textOf(device->strUsername), false);
    wire::putText(request, 112, kOldRelaySent - 112, password, false);

    const RecordFileTimings t = RecordFileTimings::current();
    if (platform::net::waitWritable(sock.fd(), t.oldRelayWritable) != NetError::Ok)
        return h;
    h->nResult = ResultCode::NoValidReply;
    platform::net::sendAll(sock.fd(), request.data(), kOldRelaySent, t.oldRelayWritable);

    uint8_t r[kOldRelayReply] = {};
    size_t total = 0;
    // Each pass costs one attempt, whether it times out or brings a few bytes. Pieces are appended
    // at r + total until 32 bytes are in, the attempts run out or a newer operation begins.
    for (int i = 0; i < t.oldRelayAttempts && total < sizeof r && OperationIds::recordFileHelper.isCurrent(opID);
         ++i) {
        const NetError w = platform::net::waitReadable(sock.fd(), t.oldRelayReadable, currentWhile(opID));
        // A cancelled wait also continues, and the loop condition then ends the loop. Bytes
        // already received are still judged below.
        if (w == NetError::Timeout || w == NetError::Cancelled)
            continue;
        if (w != NetError::Ok)
            return h;
        size_t got = 0;
        // Success with zero bytes means the relay closed the connection, so no more of the reply
        // can come.
        if (platform::net::recvSome(sock.fd(), r + total, sizeof r - total, got, std::chrono::milliseconds(0))
                != NetError::Ok
            || got == 0)
            return h;
        total += got;
    }
    // The reply is judged only once it arrived whole: its fields end at 12.
    if (total < 12 || wire::getLE32s(r, sizeof r, 0) != kOldRelayLoginReply)
        return h;
    // Holds the handle when the word at 4 is 1000 and the refusal otherwise, so it means nothing
    // until that word has been tested.
    const int32_t value = wire::getLE32s(r, sizeof r, 8);
    if (wire::getLE32s(r, sizeof r, 4) == kOldRelayAccepted) {
        h->nResult = ResultCode::LoginSuccess;
        h->lHandle = value;
        h->isMRMode = true;
        h->isSameLan = false;
    } else {
        h->nResult = refusalOf(value);
    }
    return h;
}
