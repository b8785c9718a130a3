// The recording search of RecordFileHelper: one request (150 direct, 1015
// through the relay), then reply headers and batches of 48-byte records until
// the device signals the end, the exchange breaks off or a newer recording
// operation supersedes it. See RecordFileHelper.h.
#include "WQSDK/settings/RecordFileHelper.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginExchange.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/RecordFileTimings.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using platform::net::NetError;
using platform::net::Socket;
using std::chrono::milliseconds;

constexpr int kReceiveBuffer = 16384;
constexpr size_t kDomainSlot = 50;
// Six 16-bit fields use 12 bytes of each 20-byte time record; the other 8 stay zero from the
// cleared request.
constexpr size_t kTimeRecord = 20;

struct SearchQuery {
    int32_t chn = 0;
    int32_t type = 0;
    int16_t year = 0, month = 0, day = 0;
    int16_t SH = 0, SM = 0, SS = 0, EH = 0, EM = 0, ES = 0;
};

// Writes the fields back to back in parameter order, so the hour, at index 3, lands at off + 6.
void putTime(uint8_t *b, size_t n, size_t off, int16_t y, int16_t mo, int16_t d, int16_t h, int16_t mi, int16_t s)
{
    const int16_t fields[] = { y, mo, d, h, mi, s };
    for (size_t i = 0; i < 6; ++i)
        wire::putLE16(b, n, off + 2 * i, uint16_t(fields[i]));
}

// The 54-byte search body (direct bytes 4..57) at offset `at`.
void putBody(uint8_t *b, size_t n, size_t at, const LoginHandle &h, const SearchQuery &q)
{
    // Only the low 32 bits travel. The logins read the handle from a 32-bit word, so nothing is
    // lost for theirs; a negative one goes out as its two's complement bits.
    wire::putLE32(b, n, at, uint32_t(uint64_t(h.lHandle) & 0xffffffffu));
    // Channel and type get one byte each, so only 0 to 255 arrive unchanged.
    b[at + 4] = uint8_t(q.chn);
    b[at + 5] = uint8_t(q.type);
    // With the direct body at 4, the start time begins at 10 and the end time at 30. With the
    // relay body at 62, they begin at 68 and 88.
    putTime(b, n, at + 6, q.year, q.month, q.day, q.SH, q.SM, q.SS);
    putTime(b, n, at + 6 + kTimeRecord, q.year, q.month, q.day, q.EH, q.EM, q.ES);
}

// The state of one search on one connection. run() reads headers and has readRecord() fetch the
// records each announces; both wait through waitData(). The descriptor is borrowed from
// runSearch(), which must keep its socket open until run() returns.
struct Search {
    int fd = -1;
    uint32_t opID = 0;
    bool relay = false;
    std::shared_ptr<RecFileSearchDelegate> receiver;
    RecordFileTimings t;
    // Shared by header and record waits and cleared only by a complete header, so timeouts spread
    // over the records of one batch add up.
    int emptyWaits = 0;

    bool current() const { return OperationIds::recordFileHelper.isCurrent(opID); }
    platform::net::StillCurrent stillCurrent() const
    {
        // Copies the id rather than capturing this, so the predicate does not depend on the Search
        // object.
        const uint32_t id = opID;
        return [id] { return OperationIds::recordFileHelper.isCurrent(id); };
    }

    enum class Wait { Data, Empty, Failed };
    // One wait for data; counts an empty one, the limit making it a failure.
    Wait waitData(milliseconds bound)
    {
        const NetError w = platform::net::waitReadable(fd, bound, stillCurrent());
        if (w == NetError::Ok)
            return Wait::Data;
        if (w == NetError::Cancelled)
            return Wait::Failed;
        if (w != NetError::Timeout)
            return Wait::Failed;
        // With a limit of 3, two timeouts report Empty and the third reports Failed.
        return ++emptyWaits >= t.emptyWaitLimit ? Wait::Failed : Wait::Empty;
    }

    // Reads one 48-byte record; false on a failure.
    bool readRecord(uint8_t (&rec)[RecFileInfo::kRecordSize])
    {
        // Asks only for the rest of this record, so the next record or header stays in the socket.
        // After 30 bytes the next read takes at most 18.
        size_t have = 0;
        while (have < sizeof rec) {
            if (!current())
                return false;
            const Wait w = waitData(t.recordWait);
            if (w == Wait::Failed)
                return false;
            if (w == Wait::Empty)
                continue;
            size_t got = 0;
            // Zero bytes on success means the peer closed the connection; a partly read record is
            // dropped.
            if (platform::net::recvSome(fd, rec + have, sizeof rec - have, got, milliseconds(0)) != NetError::Ok
                || got == 0)
                return false;
            have += got;
        }
        return true;
    }

    int32_t run()
    {
        // Starts as ConnectFailed, becomes SearchBrokeOff once a batch is handed over and
        // LoginSuccess at the end signal. Every way out of the loop can therefore return it as it
        // stands.
        int32_t result = ResultCode::ConnectFailed;
        int32_t delivered = 0;
        const milliseconds headerWait = relay ? t.headerWaitRelay : t.headerWaitDirect;
        bool failed = false;
        // A device that keeps answering "still searching" keeps the search
        // alive for as long as it is current: a large recorder may take
        // minutes. A newer search or login ends it at its next test.
        while (current() && !failed) {
            const Wait w = waitData(headerWait);
            if (w == Wait::Failed)
                break;
            if (w == Wait::Empty)
                continue;
            // A header that starts must finish within one header wait: a
            // device that sends part of one and stalls does not hold the
            // search forever.
            uint8_t head[RecordFileHelper::kHeaderSize] = {};
            size_t got = 0;
            if (platform::net::recvExact(fd, head, sizeof head, got, headerWait, stillCurrent()) != NetError::Ok)
                break;
            // A whole header shows that the device is alive, so the count of empty waits starts
            // again.
            emptyWaits = 0;
            const int32_t code = wire::getLE32s(head, sizeof head, 0);
            const int32_t total = wire::getLE32s(head, sizeof head, 4);
            const int32_t first = wire::getLE32s(head, sizeof head, 8);
            const int32_t count = wire::getLE32s(head, sizeof head, 12);
            // 2000 means waiting only on the relay road. The continue skips the end test, so the
            // totals in such a header are ignored, and the pause keeps the loop from spinning.
            if (code == RecordFileHelper::kStillSearching || (relay && code == RecordFileHelper::kRelayWaiting)) {
                std::this_thread::sleep_for(t.keepAlivePause);
                continue;
            }

            RecFileList batch;
            // For another code or a count outside 1 to 39 no record is read, but the header still
            // goes through the end test below.
            if (code == RecordFileHelper::kBatch && count >= 1 && count <= RecordFileHelper::kMaxBatch) {
                for (int32_t i = 0; i < count && current(); ++i) {
                    uint8_t rec[RecFileInfo::kRecordSize] = {};
                    if (!readRecord(rec)) {
                        // Leaves only the record loop. Records read before the failure are still
                        // delivered, so 20 good ones out of 39 reach the receiver, and the flag
                        // then stops the outer loop.
                        failed = true;
                        break;
                    }
                    auto info = RecFileInfo::fromDeviceRecord(rec, sizeof rec);
                    if (info && current())
                        batch.push_back(std::move(info));
                }
            }
            if (current() && !batch.empty() && receiver) {
                result = ResultCode::SearchBrokeOff;
                delivered += int32_t(batch.size());
                // The block runs after this pass has gone on, so it shares ownership of the list
                // and the receiver and copies the running count. Batches of 39 and 12 report
                // totals of 39 and 51.
                auto list = std::make_shared<const RecFileList>(std::move(batch));
                auto to = receiver;
                const int32_t sofar = delivered;
                // Dropped on the main thread once a newer operation began:
                // its screen has moved on to another search.
                platform::Dispatch::mainAsync([to, list, sofar, id = opID] {
                    if (OperationIds::recordFileHelper.isCurrent(id))
                        to->onReceiveFile(sofar, int32_t(list->size()), *list);
                });
            }
            // 64-bit sum: a lying header cannot overflow the end test.
            if (total == -1 || int64_t(total) == int64_t(first) + int64_t(count)) {
                // Total 80 with first 41 and count 39 ends here, and so does a header of three
                // zeros. A search that finds nothing thus succeeds without calling the receiver.
                result = ResultCode::LoginSuccess;
                break;
            }
        }
        return result;
    }
};

// Holds the socket for the whole run, while Search sees only its descriptor. Failures before the
// request is sent return ConnectFailed; after that run() decides the result.
int32_t runSearch(Socket sock, bool relay, const uint8_t *request, size_t size,
    const std::shared_ptr<RecFileSearchDelegate> &receiver, uint32_t opID)
{
    if (!sock)
        return ResultCode::ConnectFailed;
    loginexchange::prepareSocket(sock.fd(), kReceiveBuffer);
    Search s;
    s.fd = sock.fd();
    s.opID = opID;
    s.relay = relay;
    s.receiver = receiver;
    // One copy for the whole search, so its waits keep the same limits throughout.
    s.t = RecordFileTimings::current();
    const milliseconds writable = relay ? s.t.searchWritableRelay : s.t.searchWritableDirect;
    if (platform::net::waitWritable(sock.fd(), writable) != NetError::Ok)
        return ResultCode::ConnectFailed;
    // A short send shows as a device that does not answer.
    platform::net::sendAll(sock.fd(), request, size, writable);
    return s.run();
}

} // namespace

void RecordFileHelper::cancelRecordOperations()
{
    // Batches already queued for the main thread test the same id, so they are dropped as well.
    OperationIds::recordFileHelper.cancel();
}

int32_t RecordFileHelper::getRecordFiles(const std::shared_ptr<LoginHandle> &handle,
    const std::shared_ptr<RecFileSearchDelegate> &receiver, int32_t chn, int32_t type, int16_t year, int16_t month,
    int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM, int16_t ES)
{
    const uint32_t opID = OperationIds::recordFileHelper.begin();
    if (!handle || handle->nResult != ResultCode::LoginSuccess)
        return ResultCode::BadArgument;
    // The search takes the road the login took, since the login set isMRMode.
    if (handle->isMRMode)
        return GetRecFilesFromMRServer(handle, receiver, opID, chn, type, year, month, day, SH, SM, SS, EH, EM, ES);
    return GetRecFilesFromDevice(handle, receiver, opID, chn, type, year, month, day, SH, SM, SS, EH, EM, ES);
}

int32_t RecordFileHelper::GetRecFilesFromDevice(const std::shared_ptr<LoginHandle> &handle,
    const std::shared_ptr<RecFileSearchDelegate> &receiver, uint32_t opID, int32_t chn, int32_t type, int16_t year,
    int16_t month, int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM, int16_t ES)
{
    if (!handle)
        return ResultCode::BadArgument;
    const SearchQuery q { chn, type, year, month, day, SH, SM, SS, EH, EM, ES };
    // Bytes 4 to 57 hold the body. 128 of the 256 bytes are sent, and those after the body stay
    // zero.
    uint8_t request[kSearchBuffer] = {};
    wire::putLE32(request, sizeof request, 0, uint32_t(kSearchRequest));
    putBody(request, sizeof request, 4, *handle, q);
    // Needs strIP and nPort in the handle; getRecordOPHandle fills both on success.
    return runSearch(FunctionTools::connectToServer(handle->strIP, handle->nPort), false, request,
        kDirectSearchSent, receiver, opID);
}

int32_t RecordFileHelper::GetRecFilesFromMRServer(const std::shared_ptr<LoginHandle> &handle,
    const std::shared_ptr<RecFileSearchDelegate> &receiver, uint32_t opID, int32_t chn, int32_t type, int16_t year,
    int16_t month, int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM, int16_t ES)
{
    if (!handle)
        return ResultCode::BadArgument;
    // Set here as well, so a search does not depend on an earlier login having ignored the signal.
    std::signal(SIGPIPE, SIG_IGN);
    const SearchQuery q { chn, type, year, month, day, SH, SM, SS, EH, EM, ES };
    uint8_t request[kSearchBuffer] = {};
    wire::putLE32(request, sizeof request, 0, uint32_t(kRelaySearchRequest));
    wire::putLE32(request, sizeof request, 4, uint32_t(ResultCode::DeviceOK));
    // The domain fills 8 to 57 and the port 58 to 61, so the body starts at 62. Both come from the
    // handle, as getRecordOPHandle left them.
    wire::putText(request, sizeof request, 8, kDomainSlot, textOf(handle->strDomain), false);
    wire::putLE32(request, sizeof request, 58, uint32_t(handle->nPort));
    putBody(request, sizeof request, 62, *handle, q);
    // The device ID selects the relay to connect to, and the domain in the request tells that
    // relay which device is meant.
    return runSearch(FunctionTools::connectToMRServerWithdeviceID(handle->nDevID), true, request,
        kRelaySearchSent, receiver, opID);
}
