// Fuzzes the recording search loop as the SDK runs it against a device or a
// relay: the 16-byte reply headers, the "still searching" keep-alives, the
// relay's waits and the batches of 48-byte records, which go to the
// receiver on the main queue. The input's first byte picks the road; the
// rest is what the peer says.
#include "FuzzSupport.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "WQSDK/settings/RecFileSearchDelegate.h"
#include "WQSDK/settings/RecordFileHelper.h"
#include "WQSDK/settings/RecordFileTimings.h"

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

using fuzzsupport::devicePeer;
using fuzzsupport::relayPeer;

// Reads every field of every record it is given.
class Receiver : public RecFileSearchDelegate {
public:
    void onReceiveFile(int32_t total, int32_t size, const RecFileList &list) override
    {
        for (const auto &f : list)
            if (f)
                sum_ += size_t(f->nFileID) + f->strFileName.size() + size_t(total) + size_t(size);
    }

private:
    size_t sum_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    RecordFileTimings r;
    r.searchWritableDirect = r.searchWritableRelay = 200ms;
    r.headerWaitDirect = r.headerWaitRelay = 5ms;
    r.recordWait = 5ms;
    r.emptyWaitLimit = 2;
    r.keepAlivePause = 0ms;
    RecordFileTimings::set(r);
    LoginTimings t;
    t.connect = 200ms;
    LoginTimings::set(t);
    fuzzsupport::leadRoadsToThePeers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool throughRelay = data[0] & 1;
    ++data;
    --size;
    auto handle = std::make_shared<LoginHandle>();
    handle->nResult = 256;
    handle->strIP = devicePeer().address();
    handle->nPort = devicePeer().port();
    handle->nDevID = 10001;
    handle->strDomain = std::string("fuzz.relay.domain");
    handle->lHandle = 5;
    auto receiver = std::make_shared<Receiver>();
    fuzzsupport::LoopbackPeer &peer = throughRelay ? relayPeer() : devicePeer();
    peer.serve(data, size, [&] {
        const uint32_t op = OperationIds::recordFileHelper.begin();
        if (throughRelay)
            RecordFileHelper::GetRecFilesFromMRServer(handle, receiver, op, 0, 0, 2026, 12, 16, 0, 0, 0, 23, 59, 59);
        else
            RecordFileHelper::GetRecFilesFromDevice(handle, receiver, op, 0, 0, 2026, 12, 16, 0, 0, 0, 23, 59, 59);
    });
    fuzzsupport::runMainQueue();
    return 0;
}
