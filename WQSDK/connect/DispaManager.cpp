// The dispatch server exchange; see DispaManager.h.
#include "WQSDK/connect/DispaManager.h"

#include "WQSDK/connect/AES128Util.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using platform::net::NetError;
using platform::net::Socket;

// Both codes travel as the first two bytes, little-endian: 100 opens the request, 200 must open
// the reply.
constexpr uint16_t kRequestCommand = 100;
constexpr uint16_t kReplyOK = 200;
constexpr size_t kDeviceBlockSize = 20; // device-ID field and the random key
constexpr size_t kRandomKeySize = 16;
constexpr size_t kMaxAddresses = 14; // what fits after the 8-byte head of the 64-byte reply

static_assert(8 + 4 * kMaxAddresses == DispaManager::kReplySize);

} // namespace

DispaManager &DispaManager::sharedDispaManager()
{
    // Never deleted, so the queued blocks of the asynchronous getIPfromDispa, which capture this,
    // cannot outlive the object.
    static DispaManager *instance = new DispaManager; // lives for the whole run
    return *instance;
}

// Classifies a list of two or more: 1 for normal cameras only, 2 for pano only, 3 for both.
// Shorter lists give 0, and fieldFor handles them before it asks.
int32_t DispaManager::getRequestStatu(const std::vector<int32_t> &deviceIDs) const
{
    if (deviceIDs.size() < 2)
        return 0;
    bool pano = false, normal = false;
    // The conditional picks which of the two flags to set, so duplicates and order make no
    // difference.
    for (int32_t id : deviceIDs)
        (FunctionTools::isPanoCamera(id) ? pano : normal) = true;
    if (pano && normal)
        return 3;
    return pano ? 2 : 1;
}

// Chooses the number that goes into the request's device block. One device is sent as its own ID;
// several are reduced to a marker for their mix, so their single IDs are not sent.
std::optional<int32_t> DispaManager::fieldFor(const std::vector<int32_t> &deviceIDs) const
{
    if (deviceIDs.empty())
        return std::nullopt;
    if (deviceIDs.size() == 1)
        return deviceIDs.front();
    switch (getRequestStatu(deviceIDs)) {
    case 1:
        return DispaField::OnlyNormal;
    case 2:
        return DispaField::OnlyPano;
    case 3:
        return DispaField::Mixed;
    default:
        return std::nullopt;
    }
}

std::optional<DispaReply> DispaManager::getIPfromDispa(
    const std::vector<int32_t> &deviceIDs, const std::string &username)
{
    // Recorded before the list is checked, so a call with an empty list moves this time too.
    GlobleVar::setLastGetIpTime();
    const std::optional<int32_t> field = fieldFor(deviceIDs);
    if (!field)
        return std::nullopt;
    return getDispaIP(*field, username);
}

// With an empty list neither callback runs, so a caller must not wait for one. Otherwise one of
// them, if set, runs on the global queue's thread, not on the caller's.
void DispaManager::getIPfromDispa(const std::vector<int32_t> &deviceIDs, const std::string &username,
                                  DispaSuccess success, DispaFailure failure)
{
    const std::optional<int32_t> field = fieldFor(deviceIDs);
    if (!field)
        return;
    // The block holds its own copy of the name and the field, because the caller's references may
    // be gone when it runs.
    platform::Dispatch::globalAsync(platform::Dispatch::Priority::Default,
                                    [this, field = *field, username, success = std::move(success),
                                     failure = std::move(failure)] { getDispaIP(field, username, success, failure); });
}

void DispaManager::getDispaIP(int32_t deviceField, const std::string &username, const DispaSuccess &success,
                              const DispaFailure &failure)
{
    uint8_t reply[kReplySize] = {};
    size_t received = 0;
    // 12 bytes are the 8-byte head and one address. Testing that here leaves a wrong status as the
    // only reason for parseReply to fail below.
    if (!exchange(deviceField, username, kAsyncUserBlockSize, reply, received) || received < 12) {
        if (failure)
            failure("socket error");
        return;
    }
    const uint16_t status = wire::getLE16(reply, sizeof reply, 0);
    const std::optional<DispaReply> lists = parseReply(reply, sizeof reply, received);
    if (!lists) {
        if (failure)
            failure("receive data error " + std::to_string(status));
        return;
    }
    // Normal addresses come first and pano ones after them, so the receiver splits the list by the
    // counts: with 2 and 1, the third entry is the pano one.
    std::vector<std::string> all = lists->normalip;
    all.insert(all.end(), lists->panoip.begin(), lists->panoip.end());
    // The counts are those of the parsed lists, not the head's bytes 6 and 7, so they still match
    // the list when parseReply left out addresses. The last argument is the 32-bit value in bytes
    // 2 to 5 of the head.
    if (success)
        success(int32_t(lists->normalip.size()), int32_t(lists->panoip.size()), all,
                wire::getLE32(reply, sizeof reply, 2));
}

std::string DispaManager::getRandomKey()
{
    std::string key(kRandomKeySize, '!');
    // The range 33 to 126 is printable ASCII without the blank, so the key holds no NUL and can be
    // written as a text field.
    for (char &c : key)
        c = char(FunctionTools::getRandomNumber(33, 126));
    return key;
}

// Encrypts twice: the login key makes the inner layer and the random key the outer one, so a
// reader must remove them in the reverse order. Each layer lengthens the data, which the size
// check in buildRequest counts on. Either step failing gives nothing.
std::optional<wire::Bytes> DispaManager::encryptionData(const wire::Bytes &data, const std::string &randomKey)
{
    const auto once = AES128Util::AES128EncryptFromData(data, SdkSettings::current().loginKey);
    if (!once)
        return std::nullopt;
    return AES128Util::AES128EncryptFromData(*once, randomKey);
}

// Lays out the command, then each encrypted block behind its 16-bit length, then the random key
// itself, which the reader needs to open the outer layers. With blocks of 64 and 48 bytes, the
// second length sits at 68, its block at 70 and the key at 118, ending at 134.
std::optional<wire::Bytes> DispaManager::buildRequest(int32_t deviceField, const std::string &username,
                                                      const std::string &randomKey, size_t userBlockSize)
{
    wire::Bytes user(userBlockSize, 0);
    wire::putText(user, 0, userBlockSize, username, false);
    wire::Bytes device(kDeviceBlockSize, 0);
    wire::putLE32(device, 0, uint32_t(deviceField));
    wire::putText(device, 4, kRandomKeySize, randomKey, false);

    const auto block1 = encryptionData(user, randomKey);
    const auto block2 = encryptionData(device, randomKey);
    // 36 (or 32) bytes become 48 then 64, 20 become 32 then 48: 4 + 64 + 2 + 48 + 16 = 134.
    if (!block1 || !block2 || 6 + block1->size() + block2->size() + kRandomKeySize > kRequestSize)
        return std::nullopt;

    wire::Bytes request(kRequestSize, 0);
    wire::putLE16(request, 0, kRequestCommand);
    wire::putLE16(request, 2, uint16_t(block1->size()));
    wire::putBytes(request.data(), request.size(), 4, block1->data(), block1->size());
    // Taken from the real size of the first block, so the layout follows if the user block size
    // changes.
    const size_t at2 = 4 + block1->size();
    wire::putLE16(request, at2, uint16_t(block2->size()));
    wire::putBytes(request.data(), request.size(), at2 + 2, block2->data(), block2->size());
    wire::putText(request, at2 + 2 + block2->size(), kRandomKeySize, randomKey, false);
    return request;
}

// Here size is the length of the buffer and received the part that was filled. The head holds the
// status at 0, the normal count at 6 and the pano count at 7; the addresses follow from 8, normal
// ones first.
std::optional<DispaReply> DispaManager::parseReply(const uint8_t *reply, size_t size, size_t received)
{
    if (received < 12 || wire::getLE16(reply, size, 0) != kReplyOK)
        return std::nullopt;
    const size_t normal = size > 6 ? reply[6] : 0;
    const size_t pano = size > 7 ? reply[7] : 0;
    // Each count is one byte and could claim up to 255, so the sum is capped at the slots that
    // exist. Counts of 10 and 6 give 10 normal and 4 pano addresses.
    const size_t total = std::min(normal + pano, kMaxAddresses);
    DispaReply out;
    for (size_t i = 0; i < total; ++i) {
        const size_t off = 8 + 4 * i;
        // Only addresses that arrived: a short reply's missing slots would
        // read as 0.0.0.0, which reaches this machine, not a relay.
        if (off + 4 > received || off + 4 > size)
            break;
        in_addr a {};
        // getBE32 yields a host-order number, and htonl turns it back into the order in_addr
        // needs.
        a.s_addr = htonl(wire::getBE32(reply, size, off)); // network byte order on the wire
        if (a.s_addr == 0)
            continue; // names no server
        (i < normal ? out.normalip : out.panoip).push_back(platform::net::toText(a));
    }
    return out;
}

// Returns the first socket that connects, or an empty one. The resolved host is tried first, then
// one fallback list, in order.
Socket DispaManager::setupDispa()
{
    const SdkSettings s = SdkSettings::current();
    const int32_t port = int32_t(s.dispatchPort);
    auto tryList = [&](const std::vector<std::string> &list, const std::string &skip) -> Socket {
        for (const std::string &address : list) {
            if (address == skip)
                continue;
            if (Socket sock = FunctionTools::connectToServer(address, port))
                return sock;
        }
        return {};
    };

    if (const std::optional<std::string> resolved = FunctionTools::getIpAddressForHost(s.dispatchHost)) {
        if (Socket sock = FunctionTools::connectToServer(*resolved, port))
            return sock;
        // The rfind from position 0 tests whether the address starts with the prefix. An empty
        // prefix would match every address, hence the separate test.
        const bool overseas = !s.overseasDispatchPrefix.empty() && resolved->rfind(s.overseasDispatchPrefix, 0) == 0;
        // The resolved address has just failed, so it is skipped if the list holds it too.
        return tryList(overseas ? s.overseasDispatchFallbacks : s.chinaDispatchFallbacks, *resolved);
    }
    // Without a resolved address the region comes from the zone: 1 means the China list, 0 leaves
    // it to the interface language, and any other value means the overseas list.
    const int32_t zone = GlobleVar::getZoneIndex();
    const bool china = zone == 1 || (zone == 0 && FunctionTools::isChineseInterface());
    return tryList(china ? s.chinaDispatchFallbacks : s.overseasDispatchFallbacks, std::string());
}

// Gives nothing both for a failed exchange and for a bad reply; parseReply checks the received
// length itself.
std::optional<DispaReply> DispaManager::getDispaIP(int32_t deviceField, const std::string &username)
{
    uint8_t reply[kReplySize] = {};
    size_t received = 0;
    if (!exchange(deviceField, username, kUserBlockSize, reply, received))
        return std::nullopt;
    return parseReply(reply, sizeof reply, received);
}

// Runs one request and reply on a fresh connection, blocking the caller. True means that the read
// passes ran through, not that a whole reply came, so callers must look at received.
bool DispaManager::exchange(int32_t deviceField, const std::string &username, size_t userBlockSize, uint8_t *reply,
                            size_t &received)
{
    const LoginTimings t = LoginTimings::current();
    Socket sock = setupDispa();
    if (!sock) {
        platform::log::debug("dispatch", "no dispatch server answered");
        return false;
    }
    const int fd = sock.fd();
    // Non-blocking, so that the time limits of the waits below decide how long a call may take.
    platform::net::setNonBlocking(fd, true);
    const int receiveBuffer = int(kReplySize);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);

    const std::optional<wire::Bytes> request = buildRequest(deviceField, username, getRandomKey(), userBlockSize);
    if (!request)
        return false;
    if (platform::net::waitWritable(fd, t.dispatchWritable) != NetError::Ok)
        return false;
    size_t sent = 0;
    if (platform::net::sendAll(fd, request->data(), request->size(), t.dispatchWritable, {}, &sent) != NetError::Ok)
        platform::log::debug("dispatch", "request only partly sent: " + std::to_string(sent) + " bytes");

    received = 0;
    // The reply may come in pieces, so each pass appends behind what is already there. A time-out
    // only uses up a pass, while any other wait error ends the exchange.
    for (int pass = 0; pass < t.dispatchPasses; ++pass) {
        const NetError w = platform::net::waitReadable(fd, t.dispatchReadable);
        if (w != NetError::Ok && w != NetError::Timeout)
            return false;
        if (received < kReplySize) {
            size_t got = 0;
            // The wait has already been done above, so this read takes only what is there;
            // received moves on only by bytes that really came.
            if (platform::net::recvSome(fd, reply + received, kReplySize - received, got, std::chrono::milliseconds(0))
                == NetError::Ok)
                received += got;
        }
        if (received < kReplySize)
            std::this_thread::sleep_for(t.dispatchPause);
    }
    return true;
}
