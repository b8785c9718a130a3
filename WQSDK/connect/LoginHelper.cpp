// The login entry points and the two direct logins (AES and older); the relay
// login and the online check are in LoginHelper_Relay.cpp. See LoginHelper.h.
#include "WQSDK/connect/LoginHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginExchange.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Log.h"

namespace {

using platform::net::NetError;
using platform::net::Socket;

// Logs in to a device and returns a LoginHandle. getDeviceParam tries the AES login at the entry's
// own address, then the older login if the device answers that it does not know the command, then
// the relay login if no connection or valid reply came of these; finish settles the result and
// copies in the entry's identity and credentials. Both direct logins build a fixed-layout request,
// pass it through directExchange and decode the reply into a new handle. The operation ID spans
// all steps: once it is no longer current, receiving stops and what has arrived is interpreted.
constexpr int32_t kAesLoginRequest = 1167;
constexpr int32_t kAesLoginReply = 1168;
constexpr int32_t kOlderLoginRequest = 167;
constexpr int32_t kOlderLoginReply = 168;
constexpr int32_t kRefusedWithCode = 2002; // AES status: the refusal code follows at offset 8
constexpr int kReceiveBuffer = 1040;
// Twelve bytes cover the three 32-bit words at offsets 0, 4 and 8, which in the AES reply are the
// code, the status and the privilege or refusal word.
constexpr size_t kMinReply = 12;
const char *const kNoRelay = "192.168.0.0"; // strMRServer after a direct login

platform::net::StillCurrent currentWhile(uint32_t opID)
{
    return [opID] { return OperationIds::loginHelper.isCurrent(opID); };
}

// A direct route: the reached host, no relay.
void markDirect(LoginHandle &h, const std::string &host)
{
    h.nResult = ResultCode::LoginSuccess;
    h.strIP = host;
    h.strLanIP = host;
    h.strMRServer = kNoRelay;
    h.nMRPort = int32_t(SdkSettings::current().relayPort);
    h.isMRMode = false;
}

// Connects, waits for writability and sends; then the receive attempts.
// Returns the received count, or leaves the handle's result as it must be.
std::optional<size_t> directExchange(LoginHandle &h, const std::string &host, int32_t port,
    const wire::Bytes &request, uint8_t *reply, size_t replySize, uint32_t opID)
{
    const LoginTimings t = LoginTimings::current();
    Socket sock = FunctionTools::connectToServer(host, port);
    if (!sock)
        return std::nullopt; // -257
    loginexchange::prepareSocket(sock.fd(), kReceiveBuffer);
    if (platform::net::waitWritable(sock.fd(), t.directWritable) != NetError::Ok)
        return std::nullopt; // -257
    // Connected and writable: from here a silent or failed exchange ends as NoValidReply instead
    // of ConnectFailed, unless the caller decodes a reply.
    h.nResult = ResultCode::NoValidReply;
    // The request must hold at least kDirectRequestSent bytes. The result of the send is not
    // passed on; a failed one shows up as a missing reply.
    platform::net::sendAll(sock.fd(), request.data(), LoginHelper::kDirectRequestSent, t.directWritable);
    return loginexchange::receiveAttempts(sock.fd(), reply, replySize,
        { t.directAttempts, t.directReadable, t.directPause }, currentWhile(opID));
}

// The AES reply 1168 with status 1001 into the handle.
void fillAesReply(LoginHandle &h, WQDevice &device, const uint8_t *r, size_t n, const std::string &host)
{
    // n is the size of the buffer, not the received count; the caller clears the buffer first, so
    // bytes that never arrived read as 0. The int8_t cast makes a byte signed: 200 gives -56.
    h.nDeviceType = int8_t(r[21]);
    h.nCamType = int8_t(r[22]);
    h.nDevID = wire::getLE32s(r, n, 59);
    h.nMaxChn = int8_t(r[63]);
    h.bAudio_PRI = r[64] == 1;
    h.bSpeak_PRI = r[66] == 1;
    h.bPTZ_PRI = r[67] == 1;
    h.bReverse_PRI = r[68] == 1;
    h.bPTZX_PRI = r[69] == 1;
    if (h.bPTZX_PRI)
        h.nPTZXCount = int8_t(r[70]);
    h.nPanoX = wire::getLE16(r, n, 103);
    h.nPanoY = wire::getLE16(r, n, 105);
    h.nPanoRad = wire::getLE16(r, n, 107);
    h.DeviceSoftwareUpdateStatu = r[112];
    device.DeviceSoftwareUpdateStatu = int32_t(r[112]);
    markDirect(h, host);
    // A word of 156 leaves 56 = 32 + 16 + 8, so receive, playback and control are granted; 102
    // leaves 2, no privileges, yet the login still counts as a success.
    h.applyPrivilegeWord(wire::getLE32s(r, n, 8));
}

// The last step of both entry points.
void finish(LoginHandle &h, const WQDevice &device)
{
    // Both failures leave as ConnectFailed, so callers of the entry points do not see
    // NoValidReply.
    if (h.nResult == ResultCode::ConnectFailed || h.nResult == ResultCode::NoValidReply) {
        h.nResult = ResultCode::ConnectFailed;
        return;
    }
    if (h.nResult != ResultCode::LoginSuccess)
        return;
    // The caller's entry wins over the reply: this replaces the ID that fillAesReply read at
    // offset 59.
    h.nDevID = device.nDevID;
    h.strName = textOf(device.strName);
    h.strUsername = textOf(device.strUsername);
    h.strPassword = textOf(device.strPassword);
    h.nPort = device.nPort;
    h.strDomain = WQDevice::relayDomain(device.nDevID);
    h.nAddType = device.nAddType;
}

// A refusal such as a bad password is a final answer and does not lead to the relay. A null
// handle, left when no direct login was tried, does.
bool needsRelay(const std::shared_ptr<LoginHandle> &h)
{
    return !h || h->nResult == ResultCode::ConnectFailed || h->nResult == ResultCode::NoValidReply;
}

} // namespace

std::shared_ptr<LoginHandle> LoginHelper::getDeviceParam(const std::shared_ptr<WQDevice> &device)
{
    return getDeviceParam(device, OperationIds::loginHelper.begin());
}

// Begins no operation of its own, so a caller can run it under an ID it already holds.
std::shared_ptr<LoginHandle> LoginHelper::getDeviceParam(const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device || device->nDevID <= 0)
        return nullptr;

    std::shared_ptr<LoginHandle> h;
    // A direct login needs an IPv4 text and a positive port; an entry with a host name goes
    // straight to the relay.
    if (FunctionTools::isIP(device->strServer) && device->nPort > 0)
        h = getLoginHandleFromDevice_ex(device, opID);
    if (h && h->nResult == ResultCode::CommandUnknown)
        h = getLoginHandleFromDevice(device, opID);
    if (needsRelay(h))
        h = getLoginHandleFromMRServer(device, std::nullopt, 0, opID);
    finish(*h, *device);
    platform::log::debug("login", "device " + std::to_string(device->nDevID) + ": " + std::to_string(h->nResult));
    return h;
}

std::shared_ptr<LoginHandle> LoginHelper::getDeviceParam(
    const std::shared_ptr<WQDevice> &device, const std::optional<std::string> &mrserver, int32_t mrport)
{
    // The operation begins before the null check, so even a call without a device ends the receive
    // attempts of an older login.
    const uint32_t opID = OperationIds::loginHelper.begin();
    if (!device)
        return nullptr;
    std::shared_ptr<LoginHandle> h = getLoginHandleFromMRServer(device, mrserver, mrport, opID);
    finish(*h, *device);
    return h;
}

// Called on its own, this gives a handle without name or credentials, since finish runs only in
// the entry points. A status not handled below leaves NoValidReply, so getDeviceParam goes on to
// the relay.
std::shared_ptr<LoginHandle> LoginHelper::getLoginHandleFromDevice_ex(
    const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    h->nDevID = device->nDevID;
    h->nResult = ResultCode::ConnectFailed;

    const std::string host = loginexchange::connectHost(device->strServer);
    const std::string key = loginexchange::randomKey();
    const std::optional<wire::Bytes> password = loginexchange::protectPassword(textOf(device->strPassword), key);
    if (!password) {
        h->nResult = ResultCode::BadArgument; // the cipher failed: nothing is sent
        return h;
    }

    // The fields follow one another: date 17 to 48, user name from 49, key 81 to 96, protected
    // password from 97, at most 112 bytes and so up to 208. The key travels along because the
    // password was encrypted under it.
    wire::Bytes request(kRequestBuffer, 0);
    wire::putLE32(request, 0, uint32_t(kAesLoginRequest));
    wire::putLE32(request, 4, uint32_t(ResultCode::DeviceOK));
    wire::putLE32(request, 13, uint32_t(device->nDevID));
    wire::putText(request, 17, 32, loginexchange::dateText(), false);
    wire::putText(request, 49, kUserSlotAes, textOf(device->strUsername), false);
    wire::putText(request, 81, 16, key, false);
    wire::putBytes(request.data(), request.size(), 97, password->data(), password->size());

    uint8_t reply[kReplyBuffer] = {};
    const std::optional<size_t> got
        = directExchange(*h, host, device->nPort, request, reply, sizeof reply, opID);
    if (!got || *got < kMinReply)
        return h;

    const int32_t code = wire::getLE32s(reply, sizeof reply, 0);
    if (code == kAesLoginReply) {
        h->isSameLan = true;
        const int32_t status = wire::getLE32s(reply, sizeof reply, 4);
        const int32_t refusal = wire::getLE32s(reply, sizeof reply, 8);
        if (status == ResultCode::DeviceOK)
            fillAesReply(*h, *device, reply, sizeof reply, host);
        else if (loginexchange::isPassedRefusal(status))
            h->nResult = status;
        else if (status == kRefusedWithCode && loginexchange::isPassedRefusal(refusal))
            h->nResult = refusal;
    } else if (code == ResultCode::CommandUnknown) {
        h->nResult = ResultCode::CommandUnknown;
    }
    return h;
}

std::shared_ptr<LoginHandle> LoginHelper::getLoginHandleFromDevice(
    const std::shared_ptr<WQDevice> &device, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    h->nDevID = device->nDevID;
    h->nResult = ResultCode::ConnectFailed;

    // User name and password are cut at their slots.
    const std::string &password = textOf(device->strPassword);
    const std::string host = loginexchange::connectHost(device->strServer);
    // User name and password have 50 bytes of room each, 8 to 57 and 58 to 107, before the device
    // ID at 108 and the date at 112.
    wire::Bytes request(kRequestBuffer, 0);
    wire::putLE32(request, 0, uint32_t(kOlderLoginRequest));
    wire::putLE32(request, 4, 100);
    wire::putText(request, 8, kUserSlotOlder, textOf(device->strUsername), false);
    wire::putText(request, 58, kUserSlotOlder, password, false);
    wire::putLE32(request, 108, uint32_t(device->nDevID));
    wire::putText(request, 112, 144, loginexchange::dateText(), false);

    uint8_t reply[kReplyBuffer] = {};
    const std::optional<size_t> got
        = directExchange(*h, host, device->nPort, request, reply, sizeof reply, opID);
    if (!got || *got < kMinReply || wire::getLE32s(reply, sizeof reply, 0) != kOlderLoginReply)
        return h;

    h->isSameLan = true;
    h->bAudio_PRI = reply[48] == 1;
    h->bSpeak_PRI = reply[49] == 1;
    h->bPTZ_PRI = reply[50] == 1;
    h->bReverse_PRI = reply[51] == 1;
    h->bPTZX_PRI = reply[52] == 1;
    if (h->bPTZX_PRI)
        h->nPTZXCount = int8_t(reply[53]);
    // The remainder decides: 100 leaves 0 and is refused as a bad user, while 156 leaves 56 and
    // reaches the default case as a success.
    const int32_t r = wire::getLE32s(reply, sizeof reply, 8) % 100; // keeps the word's sign
    switch (r) {
    case -2:
        h->nResult = ResultCode::RefusedDeviceError;
        break;
    case -1:
        h->nResult = ResultCode::RefusedOther;
        break;
    case 0:
        h->nResult = ResultCode::RefusedBadUser;
        break;
    case 1:
        h->nResult = ResultCode::RefusedOlderLogin;
        break;
    default:
        markDirect(*h, host);
        // r is already a remainder of 100, so the modulo inside applyPrivilegeWord does not change
        // it.
        h->applyPrivilegeWord(r);
        break;
    }
    return h;
}
