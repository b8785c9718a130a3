// Fuzzes what the cloud account's web API sends back: any bytes as the body
// of a 200 reply, read for an operation that hands on "data" (login, device
// list) and for one that hands on "update_timestamp" (device binding), and
// whatever data comes out read the way the callers read it (an account, a
// list of devices). Any body must give a result type, never a crash.
#include "app/cloud/CLDNetworkOperation.h"
#include "app/cloud/CLDUser.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/http/WebClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    webclient::Reply reply;
    reply.transportError = false;
    reply.httpStatus = 200;
    reply.body.assign(reinterpret_cast<const char *>(data), size);
    for (const CLDOperationType type :
        { CLDOperationType::Login, CLDOperationType::DeviceList, CLDOperationType::BindDevice }) {
        const CLDNetworkOperation::Result result = CLDNetworkOperation::resultOfReply(type, reply);
        if (result.type != NetworkOperationResultCodeType::Success)
            continue;
        (void)CLDUser::userWithInfoDict(result.data).parameterDictionary().dump();
        if (result.data.is_array())
            for (const nlohmann::json &entry : result.data)
                (void)WQDeviceCloud::deviceWithInfoDict(entry);
    }
    return 0;
}
