// The relay login (1167 -> 1168 through a relay server) and the relay's
// online check (172 -> 272) of LoginHelper; see LoginHelper.h.
#include "WQSDK/connect/LoginHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginExchange.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "platform/Log.h"

namespace {

using platform::net::NetError;
using platform::net::Socket;

// Logs in to a device through a relay server, and asks a relay whether a device is online, each as
// one blocking request and reply on a fresh socket. Both results start out holding a failure code
// and move on stage by stage, so an early return already carries the code of the step it reached.
// For a login, connectRelay picks the relay and notes it in the handle, and fillRelayReply copies
// the fields once the answer proves to concern this device. The online check also writes the
// update status into the caller's device entry.
constexpr int32_t kRelayLoginRequest = 1167;
constexpr int32_t kRelayLoginReply = 1168;
constexpr int32_t kOnlineRequest = 172;
constexpr int32_t kOnlineReplyCode = 272;
constexpr int kReceiveBuffer = 1040;
constexpr size_t kMinReply = 12;
constexpr size_t kDomainSlot = 50;

// The relay in use of the device's kind, as the relay connect recorded it.
void recordRelayInUse(LoginHandle &h, int32_t devID)
{
    // Both conditions must hold: a pano camera under another language takes the ordinary relay's
    // record. A relay that was never recorded gives an empty host text.
    if (FunctionTools::isPanoCamera(devID) && FunctionTools::prefersChineseLanguage()) {
        h.strMRServer = GlobleVar::getUsingPanoMRServer().value_or("");
        h.nMRPort = int32_t(GlobleVar::getUsingPanoMRPort());
    } else {
        h.strMRServer = GlobleVar::getUsingMRServer().value_or("");
        h.nMRPort = int32_t(GlobleVar::getUsingMRPort());
    }
}

// Tries the given relay first. If that connect fails, it falls back to the relay chosen for the
// device ID, but only for IDs of five or more digits: 1234 returns the empty socket, 12345 goes
// on. A host without a port of at least 1 counts as not given. The fallback overwrites the host
// and port noted in the handle.
Socket connectRelay(LoginHandle &h, int32_t devID, const std::optional<std::string> &host, int32_t port)
{
    if (host && !host->empty() && port >= 1) {
        h.strMRServer = *host;
        h.nMRPort = port;
        Socket s = FunctionTools::connectToServer(FunctionTools::getIpAddressForHost(*host), port);
        if (s || std::to_string(devID).size() < 5)
            return s;
    }
    Socket s = FunctionTools::connectToMRServerWithdeviceID(devID);
    // Must follow the connect, which is what records the relay in use; read earlier, the handle
    // would name the relay of some previous connect.
    recordRelayInUse(h, devID);
    return s;
}

// Reads the reply at fixed offsets. The caller passes the whole zero-filled buffer rather than the
// received length, so fields past a short reply read as 0: after 60 bytes, nMaxChn from offset 98
// is 0.
void fillRelayReply(LoginHandle &h, const uint8_t *r, size_t n)
{
    h.nResult = ResultCode::LoginSuccess;
    // The byte is taken as signed: 200 becomes -56.
    h.nDeviceType = int8_t(r[21]);
    h.nCamType = int8_t(r[22]);
    h.isSameLan = r[25] == 1;
    h.isMRMode = true;
    h.strIP = loginexchange::asciiText(r, n, 26, 32);
    // A port outside 1 to 65535 is dropped and the handle keeps the nPort it had.
    const int32_t port = wire::getLE32s(r, n, 58);
    if (port >= 1 && port <= 65535)
        h.nPort = port;
    h.strLanIP = loginexchange::asciiText(r, n, 62, 32);
    h.nMaxChn = int8_t(r[98]);
    h.bAudio_PRI = r[99] == 1;
    h.bSpeak_PRI = r[101] == 1;
    h.bPTZ_PRI = r[102] == 1;
    h.bReverse_PRI = r[103] == 1;
    h.bPTZX_PRI = r[104] == 1;
    if (h.bPTZX_PRI)
        h.nPTZXCount = int8_t(r[105]);
    h.nPanoX = wire::getLE16(r, n, 138);
    h.nPanoY = wire::getLE16(r, n, 140);
    h.nPanoRad = wire::getLE16(r, n, 142);
    h.DeviceSoftwareUpdateStatu = r[148];
    // In an accepted login the word at offset 8 holds privileges; in a refused one the caller
    // reads the same word as the reason.
    h.applyPrivilegeWord(wire::getLE32s(r, n, 8));
}

} // namespace

// The password is encrypted before the relay is contacted, so a cipher failure costs no
// connection. An entry always yields a handle, and failures show in nResult alone.
std::shared_ptr<LoginHandle> LoginHelper::getLoginHandleFromMRServer(const std::shared_ptr<WQDevice> &device,
    const std::optional<std::string> &mrServer, int32_t mrPort, uint32_t opID)
{
    if (!device)
        return nullptr;
    auto h = std::make_shared<LoginHandle>();
    const int32_t devID = device->nDevID;
    h->nDevID = devID;
    h->nResult = ResultCode::ConnectFailed;

    // This key both encrypts the password and travels at offset 103 of the same request, so the
    // two must stay a pair.
    const std::string key = loginexchange::randomKey();
    const std::optional<wire::Bytes> password = loginexchange::protectPassword(textOf(device->strPassword), key);
    if (!password) {
        h->nResult = ResultCode::BadArgument; // the cipher failed: nothing is sent
        return h;
    }

    Socket sock = connectRelay(*h, devID, mrServer, mrPort);
    if (!sock)
        return h;
    const LoginTimings t = LoginTimings::current();
    // From here on the relay is reached, so a failure means a missing or unusable reply, no longer
    // a failed connect.
    h->nResult = ResultCode::NoValidReply;
    loginexchange::prepareSocket(sock.fd(), kReceiveBuffer);

    // The slots adjoin: 17 + 50 = 67 for the port, 67 + 4 = 71 for the user name, 71 + 32 = 103
    // for the key, 103 + 16 = 119 for the password. Resizing one shifts all that follow. Unlike a
    // direct login, the full 520 bytes are sent.
    wire::Bytes request(kRequestBuffer, 0);
    wire::putLE32(request, 0, uint32_t(kRelayLoginRequest));
    wire::putLE32(request, 4, uint32_t(ResultCode::DeviceOK));
    wire::putLE32(request, 13, uint32_t(devID));
    wire::putText(request, 17, kDomainSlot, WQDevice::relayDomain(devID), false);
    wire::putLE32(request, 67, uint32_t(device->nPort));
    wire::putText(request, 71, kUserSlotAes, textOf(device->strUsername), false);
    wire::putText(request, 103, 16, key, false);
    wire::putBytes(request.data(), request.size(), 119, password->data(), password->size());

    if (platform::net::waitWritable(sock.fd(), t.relayWritable) != NetError::Ok)
        return h;
    platform::net::sendAll(sock.fd(), request.data(), request.size(), t.relayWritable);

    uint8_t reply[kReplyBuffer] = {};
    const std::optional<size_t> got = loginexchange::receiveAttempts(sock.fd(), reply, sizeof reply,
        { t.relayAttempts, t.relayReadable, t.relayPause },
        [opID] { return OperationIds::loginHelper.isCurrent(opID); });
    // Twelve bytes cover the three words needed to judge an answer: the code at 0, the status at 4
    // and the reason or privileges at 8.
    if (!got || *got < kMinReply || wire::getLE32s(reply, sizeof reply, 0) != kRelayLoginReply)
        return h;

    // An answer about another device is no answer for this one (a relay that
    // leaves the field zero is taken at its word).
    const int32_t about = wire::getLE32s(reply, sizeof reply, 94);
    if (about != 0 && about != devID) {
        platform::log::warning("login", "relay answered for device " + std::to_string(about) + " instead of "
                + std::to_string(devID));
        return h;
    }

    const int32_t status = wire::getLE32s(reply, sizeof reply, 4);
    if (status == ResultCode::DeviceOK) {
        fillRelayReply(*h, reply, sizeof reply);
        return h;
    }
    h->nResult = loginexchange::relayRefusal(wire::getLE32s(reply, sizeof reply, 8), h->nResult);
    return h;
}

// Returns a result object even without an entry. With the default timings it may wait 5 s to send
// and 5 x 2.5 s for the reply, besides the connect.
std::shared_ptr<OnlineResult> LoginHelper::getDeviceOnlineStat(const std::shared_ptr<WQDevice> &device)
{
    auto result = std::make_shared<OnlineResult>();
    result->nResult = ResultCode::ConnectFailed;
    result->nOnlineStat = -1;
    if (!device)
        return result;
    const int32_t devID = device->nDevID;

    Socket sock = FunctionTools::connectToMRServerFormOnlineCheckWithDeviceID(devID);
    if (!sock)
        return result;
    const LoginTimings t = LoginTimings::current();
    loginexchange::prepareSocket(sock.fd(), 0);

    // The last field ends at byte 48, and the first 64 bytes are sent, so the tail goes out as
    // zeros.
    wire::Bytes request(512, 0);
    wire::putLE32(request, 0, uint32_t(kOnlineRequest));
    wire::putLE32(request, 4, uint32_t(ResultCode::DeviceOK));
    wire::putText(request, 8, 32, textOf(device->strDomain), false);
    wire::putLE32(request, 40, uint32_t(device->nPort));
    wire::putLE32(request, 44, uint32_t(devID));
    if (platform::net::waitWritable(sock.fd(), t.onlineWritable) != NetError::Ok)
        return result;
    platform::net::sendAll(sock.fd(), request.data(), kOnlineRequestSent, t.onlineWritable);

    uint8_t reply[kOnlineReplySize] = {};
    size_t total = 0;
    // Collects the 16 bytes across attempts: 10 and then 6 complete the reply. A timeout and a
    // partial read each use up one attempt. If only 8 bytes came, the ID word at offset 8 stays 0
    // and fails the check below for a nonzero device ID.
    for (int i = 0; i < t.onlineAttempts && total < kOnlineReplySize; ++i) {
        const NetError w = platform::net::waitReadable(sock.fd(), t.onlineReadable);
        if (w == NetError::Timeout)
            continue;
        if (w != NetError::Ok)
            return result;
        size_t got = 0;
        if (platform::net::recvSome(sock.fd(), reply + total, kOnlineReplySize - total, got, std::chrono::milliseconds(0))
            != NetError::Ok)
            return result; // closed or failed: nothing is interpreted
        total += got;
    }

    if (wire::getLE32s(reply, sizeof reply, 0) != kOnlineReplyCode)
        return result;
    if (wire::getLE32s(reply, sizeof reply, 8) != devID) {
        // A relay's answer about another device says nothing about this one.
        platform::log::warning("online", "relay answered for another device than " + std::to_string(devID));
        return result;
    }
    result->nResult = ResultCode::LoginSuccess;
    result->nOnlineStat = wire::getLE32s(reply, sizeof reply, 4);
    result->nAlarmStat = int8_t(reply[12]);
    result->DeviceSoftwareUpdateStatu = int8_t(reply[13]);
    // Reached only after the code and device ID have matched, so a failed check leaves the entry's
    // earlier status in place.
    device->DeviceSoftwareUpdateStatu = result->DeviceSoftwareUpdateStatu;
    return result;
}
