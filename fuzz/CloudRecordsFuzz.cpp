// Fuzzes the cloud's account, service and device records: any bytes the
// cloud sends, parsed as every reply is (within the JSON nesting bound), read
// by every record constructor and written back. Values of any type, nulls
// and texts where numbers belong must give a record, never an exception or a
// crash. A service list goes through the device list's filter of the
// services it offers as well.
#include "app/cloud/CLDService.h"
#include "app/cloud/CLDUser.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/devices/ServerListViewController.h"
#include "platform/OutsideJson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const nlohmann::json dict = platform::parseOutsideJson(std::string_view(reinterpret_cast<const char *>(data), size));
    if (dict.is_discarded())
        return 0;
    (void)CLDUser::userWithInfoDict(dict).parameterDictionary().dump();
    (void)CLDService::serviceWithInfoDict(dict).parameterDictionary().dump();
    const std::shared_ptr<WQDevice> device = WQDeviceCloud::deviceWithInfoDict(dict);
    (void)WQDeviceCloud::parameterDictionary(*device).dump();
    (void)ServerListViewController::offeredServices(dict, 1767240000);
    return 0;
}
