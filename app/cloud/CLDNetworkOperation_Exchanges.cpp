// The blocking TCP exchanges of CLDNetworkOperation: device token (145),
// service activation (146) and the cloud recording list (150). See
// CloudExchanges.h for the bytes; the sockets and address choice are the
// SDK's (FunctionTools) and the platform's (platform::net).
#include "app/cloud/CLDNetworkOperation.h"

#include "app/settings/ClientSettings.h"

#include "WQSDK/connect/FunctionTools.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/Net.h"

#include <sys/socket.h>

#include <cstring>
#include <thread>

using namespace cloudexchange;
using CloudExchanges::Road;
using platform::net::NetError;
using platform::net::Socket;

namespace {

const char *const kLog = "cloud";

const char *roadName(Road road)
{
    return road == Road::Direct ? "direct" : "relay";
}

// Non-blocking, with the receive buffer the exchange asks for. Sends never
// raise SIGPIPE (platform::net sends with MSG_NOSIGNAL and ignores it for
// the process).
void prepareSocket(const Socket &socket, int receiveBuffer)
{
    platform::net::setNonBlocking(socket.fd(), true);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
}

// The device's own address: a host name is resolved, and when that gives
// nothing the name itself is tried (which the SDK's connect then refuses).
Socket connectDevice(const WQDevice &device)
{
    std::string host = textOf(device.strServer);
    if (!FunctionTools::isIP(host)) {
        const std::optional<std::string> resolved = FunctionTools::getIpAddressForHost(host);
        if (resolved && !resolved->empty())
            host = *resolved;
    }
    return FunctionTools::connectToServer(host, device.nPort);
}

// One road of 145 or 146: connect, send, read over the road's fixed number
// of waits into buffer (zero-filled, kCommandBuffer bytes). Returns how
// many bytes arrived, or nothing when the exchange failed (no connection,
// not writable, a failed wait).
std::optional<size_t> runDeviceCommand(Road road, int32_t command, const WQDevice &device,
    const CLDService &service, const CLDUser &user, uint8_t *buffer)
{
    platform::net::ignoreSigpipe();
    std::memset(buffer, 0, kCommandBuffer);
    const auto request = CloudExchanges::deviceCommandRequest(road, command, device, service, user);
    if (!request)
        return std::nullopt;
    const Socket socket
        = road == Road::Direct ? connectDevice(device) : FunctionTools::connectToMRServerWithdeviceID(device.nDevID);
    if (!socket) {
        platform::log::debug(kLog, "command " + std::to_string(command) + ": no " + roadName(road) + " connection");
        return std::nullopt;
    }
    prepareSocket(socket, kDeviceReplyBuffer);

    const CloudExchangeTimings t = CloudExchangeTimings::current();
    const bool direct = road == Road::Direct;
    const auto writeWait = direct ? t.directWrite : t.relayWrite;
    if (platform::net::waitWritable(socket.fd(), writeWait) != NetError::Ok)
        return std::nullopt;
    // A failed or short send shows as a missing reply.
    platform::net::sendAll(
        socket.fd(), request->data(), CloudExchanges::deviceCommandSentSize(command), writeWait);

    // Every wait is made: a device closes after its reply, so the waits
    // after it end at once, while one that stays open makes each last.
    int reads = t.relayReads;
    if (direct)
        reads = command == kActivateService ? t.activationDirectReads : t.tokenDirectReads;
    const auto readWait = direct ? t.directReadWait : t.relayReadWait;
    size_t total = 0;
    for (int i = 0; i < reads; ++i) {
        const NetError w = platform::net::waitReadable(socket.fd(), readWait);
        if (w == NetError::Timeout)
            continue;
        if (w != NetError::Ok)
            return std::nullopt;
        size_t got = 0;
        if (total < kCommandBuffer
            && platform::net::recvSome(socket.fd(), buffer + total, kCommandBuffer - total, got,
                   std::chrono::milliseconds(0))
                == NetError::Ok)
            total += got;
        if (total < kTokenReplySize)
            std::this_thread::sleep_for(t.shortReplyPause);
    }
    return total;
}

CloudExchanges::TokenReply tokenOnRoad(
    Road road, const WQDevice &device, const CLDService &service, const CLDUser &user)
{
    uint8_t buffer[kCommandBuffer];
    const std::optional<size_t> received = runDeviceCommand(road, kDeviceToken, device, service, user, buffer);
    const CloudExchanges::TokenReply reply
        = received ? CloudExchanges::judgeTokenReply(buffer, *received) : CloudExchanges::TokenReply {};
    platform::log::info(kLog,
        std::string("device token ") + roadName(road) + ": " + std::to_string(reply.result) + " ("
            + std::to_string(received.value_or(0)) + " bytes)");
    return reply;
}

CloudExchanges::ActivationReply activationOnRoad(
    Road road, const WQDevice &device, const CLDService &service, const CLDUser &user)
{
    uint8_t buffer[kCommandBuffer];
    const std::optional<size_t> received
        = runDeviceCommand(road, kActivateService, device, service, user, buffer);
    const CloudExchanges::ActivationReply reply
        = received ? CloudExchanges::judgeActivationReply(buffer, *received) : CloudExchanges::ActivationReply {};
    platform::log::info(kLog,
        std::string("service activation ") + roadName(road) + ": " + std::to_string(reply.result) + " ("
            + std::to_string(received.value_or(0)) + " bytes)");
    return reply;
}

// A token the slot cannot hold is never cut: nothing is sent on any road.
bool refuseLongToken(const CLDUser &user, const char *what)
{
    if (CloudExchanges::tokenFits(user.accessToken))
        return false;
    platform::log::warning(kLog, std::string(what) + " not sent: the access token does not fit its slot");
    return true;
}

// The one-road forms of the two commands, handler included.
void tokenOnOneRoad(Road road, const WQDevice &device, const CLDService &service, const CLDUser &user,
    const DeviceTokenHandler &handler)
{
    const CloudExchanges::TokenReply reply = refuseLongToken(user, "device token")
        ? CloudExchanges::TokenReply {}
        : tokenOnRoad(road, device, service, user);
    if (handler)
        handler(reply.result, reply.token);
}

void activationOnOneRoad(Road road, const WQDevice &device, const CLDService &service, const CLDUser &user,
    const ActivationHandler &handler)
{
    const CloudExchanges::ActivationReply reply = refuseLongToken(user, "service activation")
        ? CloudExchanges::ActivationReply {}
        : activationOnRoad(road, device, service, user);
    if (handler)
        handler(reply.result, reply.listTimestamp);
}

// How the empty waits of one read are counted. A header wait may pass
// empty idleLimit times in a row (idle counts them across headers); a
// record's empty waits add to idle and to the batch's own count, which ends
// the list at batchLimit.
struct EmptyWaits {
    int &idle;
    int idleLimit = 0;
    int *batchTimeouts = nullptr; // records only
    int batchLimit = 0;

    bool onceMore()
    {
        if (batchTimeouts) {
            ++idle;
            return ++*batchTimeouts < batchLimit;
        }
        if (idle >= idleLimit)
            return false;
        ++idle;
        return true;
    }
};

using ListDeadline = std::chrono::steady_clock::time_point;

// Reads exactly size bytes into out; false when the waits ran out, a wait
// failed, a receive brought nothing (the end of the stream) or the list's
// deadline passed.
bool readExactly(int fd, uint8_t *out, size_t size, std::chrono::milliseconds wait, EmptyWaits waits,
    ListDeadline deadline)
{
    size_t have = 0;
    while (have < size) {
        // Past the deadline exactly (a wait cut to whole milliseconds
        // down would end the list just before it, as if failed otherwise).
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const NetError w = platform::net::waitReadable(fd, std::min(wait, left));
        if (w == NetError::Timeout) {
            if (!waits.onceMore())
                return false;
            continue;
        }
        if (w != NetError::Ok)
            return false;
        size_t got = 0;
        if (platform::net::recvSome(fd, out + have, size - have, got, std::chrono::milliseconds(0)) != NetError::Ok
            || got == 0)
            return false;
        have += got;
    }
    return true;
}

// A read of the list failed: Failed, logged when the list's deadline ended
// it (in a header or in a batch's records alike).
int32_t failedRead(ListDeadline deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        platform::log::warning(kLog, "cloud file list: the server did not end its list in time");
    return CloudFileListResult::Failed;
}

// The list after the request went out: headers, fisheye parameters and
// batches of records until a header ends it, or the deadline passes with
// no record arriving.
int32_t readFileList(int fd, RecFileList &files, LoginHandle &handle, ListDeadline deadline)
{
    const CloudExchangeTimings t = CloudExchangeTimings::current();
    int idle = 0;
    for (;;) {
        uint8_t header[kFileListHeaderSize];
        if (!readExactly(fd, header, sizeof header, t.fileHeaderWait, EmptyWaits { idle, t.fileIdleLimit }, deadline))
            return failedRead(deadline);
        const int32_t code = wire::getLE32s(header, sizeof header, 0);
        const int32_t v = wire::getLE32s(header, sizeof header, 4);
        const int32_t n = wire::getLE32s(header, sizeof header, 8);
        if (code == kKeepAlive) {
            std::this_thread::sleep_for(t.keepAlivePause);
            idle = 0;
            continue;
        }
        idle = 0;
        if (code == kFisheyeHeader) {
            CloudExchanges::takeFisheyeHeader(header, handle);
        } else if (code == kFileBatch && v >= 1) {
            // A batch larger than a server sends cannot be passed over: its
            // records would be read as headers.
            if (n > kMaxBatch) {
                platform::log::warning(kLog, "cloud file list: a batch of " + std::to_string(n) + " records");
                return CloudFileListResult::Failed;
            }
            // A list that brings records makes progress: the bound starts
            // again at a batch that announces some and at each record.
            if (n >= 1)
                deadline = std::chrono::steady_clock::now() + t.fileListLimit;
            // The time-outs of one batch count together; the idle count
            // is not reset between its records nor after it.
            int batchTimeouts = 0;
            for (int32_t i = 0; i < n; ++i) {
                uint8_t record[RecFileInfo::kRecordSize];
                if (!readExactly(fd, record, sizeof record, t.fileRecordWait,
                        EmptyWaits { idle, 0, &batchTimeouts, t.recordTimeouts }, deadline))
                    return failedRead(deadline);
                files.push_back(RecFileInfo::fromCloudRecord(record, sizeof record));
                deadline = std::chrono::steady_clock::now() + t.fileListLimit;
            }
        }
        if (v == kListEnd)
            return CloudFileListResult::Listed;
        if (v == kNoRecordings)
            return CloudFileListResult::NoRecordings;
    }
}

int32_t runFileList(const CloudFileListInfo &info, RecFileList &files, std::shared_ptr<LoginHandle> &handle)
{
    platform::net::ignoreSigpipe();
    const auto request = CloudExchanges::fileListRequest(info);
    if (!request) {
        platform::log::warning(kLog, "cloud file list not asked: a date is missing or the access token does not fit");
        return CloudFileListResult::Failed;
    }
    const ShellConfig config = ShellConfig::current();
    const CloudExchangeTimings t = CloudExchangeTimings::current();
    const ListDeadline deadline = std::chrono::steady_clock::now() + t.fileListLimit;
    const Socket socket = FunctionTools::connectToServer(config.cloudFileServer, int32_t(config.cloudFilePort));
    if (!socket) {
        platform::log::info(kLog, "cloud file list: no connection to the file server");
        return CloudFileListResult::Failed;
    }
    prepareSocket(socket, kFileListReplyBuffer);
    if (platform::net::waitWritable(socket.fd(), t.fileListWrite) != NetError::Ok)
        return CloudFileListResult::Failed;
    platform::net::sendAll(socket.fd(), request->data(), request->size(), t.fileListWrite);
    handle = std::make_shared<LoginHandle>();
    return readFileList(socket.fd(), files, *handle, deadline);
}

} // namespace

void CLDNetworkOperation::deviceTokenWithLANDevice(const WQDevice &device, const CLDService &service,
    const CLDUser &user, const DeviceTokenHandler &completionHandler)
{
    tokenOnOneRoad(Road::Direct, device, service, user, completionHandler);
}

void CLDNetworkOperation::deviceTokenWithWANDevice(const WQDevice &device, const CLDService &service,
    const CLDUser &user, const DeviceTokenHandler &completionHandler)
{
    tokenOnOneRoad(Road::Relay, device, service, user, completionHandler);
}

void CLDNetworkOperation::deviceTokenWithDevice(const WQDevice &device, const CLDService &service,
    const CLDUser &user, const DeviceTokenHandler &completionHandler)
{
    CloudExchanges::TokenReply reply;
    if (!refuseLongToken(user, "device token")) {
        reply = tokenOnRoad(Road::Direct, device, service, user);
        // A definite answer of the device ends it; anything else (no answer,
        // another result) is asked again through the relay.
        switch (reply.result) {
        case DeviceCommandResult::Success:
        case DeviceCommandResult::BadUser:
        case DeviceCommandResult::BadPassword:
        case DeviceCommandResult::Failure:
        case DeviceCommandResult::UnknownCommand:
            break;
        default:
            reply = tokenOnRoad(Road::Relay, device, service, user);
        }
    }
    if (completionHandler)
        completionHandler(reply.result, reply.token);
}

void CLDNetworkOperation::informLANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
    const ActivationHandler &completionHandler)
{
    activationOnOneRoad(Road::Direct, device, service, user, completionHandler);
}

void CLDNetworkOperation::informWANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
    const ActivationHandler &completionHandler)
{
    activationOnOneRoad(Road::Relay, device, service, user, completionHandler);
}

void CLDNetworkOperation::informDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
    const ActivationHandler &completionHandler)
{
    CloudExchanges::ActivationReply reply;
    if (!refuseLongToken(user, "service activation")) {
        reply = activationOnRoad(Road::Direct, device, service, user);
        // Only a missing answer is asked again through the relay: any answer
        // of the device (a refused user name, a failure) is its last word,
        // and asking it twice could start the service twice.
        if (reply.result == DeviceCommandResult::NoAnswer)
            reply = activationOnRoad(Road::Relay, device, service, user);
    }
    if (completionHandler)
        completionHandler(reply.result, reply.listTimestamp);
}

void CLDNetworkOperation::cloudFileListWithInfoDict(
    const CloudFileListInfo &infoDict, const CloudFileListHandler &completionHandler)
{
    RecFileList files;
    std::shared_ptr<LoginHandle> handle;
    const int32_t result = runFileList(infoDict, files, handle);
    platform::log::info(
        kLog, "cloud file list: " + std::to_string(result) + " (" + std::to_string(files.size()) + " files)");
    if (result != CloudFileListResult::Listed) {
        // Records already gathered are dropped with the failure.
        files.clear();
        handle.reset();
    }
    if (completionHandler)
        completionHandler(result, files, handle);
}
