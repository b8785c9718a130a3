// Fuzzes the cloud's account, service and device records: any bytes the
// cloud sends, parsed as JSON, read by every record constructor and written
// back. Values of any type, nulls and texts where numbers belong must give a
// record, never an exception or a crash.
#include "app/cloud/CLDService.h"
#include "app/cloud/CLDUser.h"
#include "app/cloud/WQDeviceCloud.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const nlohmann::json dict = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (dict.is_discarded())
        return 0;
    (void)CLDUser::userWithInfoDict(dict).parameterDictionary().dump();
    (void)CLDService::serviceWithInfoDict(dict).parameterDictionary().dump();
    const std::shared_ptr<WQDevice> device = WQDeviceCloud::deviceWithInfoDict(dict);
    (void)WQDeviceCloud::parameterDictionary(*device).dump();
    return 0;
}
