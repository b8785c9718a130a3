// Fuzzes the cloud recording list as the cloud account reads it from the
// cloud file server: 16-byte headers (keep-alives, fisheye parameters,
// batches and their ends) and the 48-byte records that follow a batch. The
// input is what the server says.
#include "FuzzSupport.h"

#include "app/cloud/CLDNetworkOperation.h"
#include "app/settings/ClientSettings.h"

#include <chrono>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    CloudExchangeTimings t;
    t.fileListWrite = 200ms;
    t.fileHeaderWait = t.fileRecordWait = 5ms;
    t.keepAlivePause = 0ms;
    CloudExchangeTimings::set(t);
    ShellConfig config;
    config.cloudFileServer = fuzzsupport::devicePeer().address();
    config.cloudFilePort = fuzzsupport::devicePeer().port();
    ShellConfig::set(config);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CloudFileListInfo info;
    info.user.userID = 900001;
    info.user.accessToken = "tok-fuzz";
    info.device.setDevID(10001);
    info.date = info.start_time = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::LocalTime);
    info.end_time = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59), Qt::LocalTime);
    size_t sum = 0;
    fuzzsupport::devicePeer().serve(data, size, [&] {
        CLDNetworkOperation::shareOperation().cloudFileListWithInfoDict(
            info, [&](int32_t result, const RecFileList &files, const std::shared_ptr<LoginHandle> &handle) {
                sum += size_t(result);
                for (const auto &f : files)
                    sum += size_t(f->nFileID) + f->strFileName.size() + size_t(f->nFileTimeLen);
                if (handle)
                    sum += size_t(handle->nCamType + handle->nPanoX + handle->nPanoY + handle->nPanoRad);
            });
    });
    static volatile size_t sink = 0;
    sink = sink + sum; // every field read stays read
    return 0;
}
