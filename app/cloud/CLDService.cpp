// The cloud-storage service record; see CLDService.h.
#include "app/cloud/CLDService.h"

#include "app/cloud/CloudValues.h"

#include <cstdio>

// Converts the service record between JSON and its fields. serviceWithInfoDict fills a fresh
// record from a dictionary, parameterDictionary writes the same eleven keys back, and description
// prints that dictionary for logs. A key renamed in one direction must be renamed in the other, or
// its value is lost on the way back.
CLDService CLDService::serviceWithInfoDict(const nlohmann::json &dict)
{
    CLDService service;
    service.serviceID = cloudvalue::integer(dict, "service_id");
    service.productID = cloudvalue::integer(dict, "product_id");
    service.beginTime = cloudvalue::text(dict, "begin_time");
    service.endTime = cloudvalue::text(dict, "end_time");
    service.recordSaveDay = cloudvalue::integer(dict, "record_save_day");
    // The default covers a code that was not given; a 0 that was sent stays 0 here.
    // parameterDictionary then writes that 0 as 10, so a record rebuilt from its own dictionary
    // holds 10.
    service.recordResolution = static_cast<uint32_t>(cloudvalue::integer(dict, "record_resolution", kNotGiven));
    service.recordResolutionName = cloudvalue::text(dict, "record_resolution_name");
    service.deviceID = cloudvalue::integer(dict, "device_id");
    service.bindStatus = static_cast<uint32_t>(cloudvalue::integer(dict, "bind_status", kNotGiven));
    service.bindStatusName = cloudvalue::text(dict, "bind_status_name");
    service.introduction = cloudvalue::text(dict, "introduction");
    return service;
}

nlohmann::json CLDService::parameterDictionary() const
{
    return {
        { "service_id", serviceID },
        { "product_id", productID },
        { "begin_time", beginTime },
        { "end_time", endTime },
        { "record_save_day", recordSaveDay },
        { "record_resolution", recordResolution ? recordResolution : kNotGiven },
        { "record_resolution_name", recordResolutionName },
        { "device_id", deviceID },
        { "bind_status", bindStatus ? bindStatus : kNotGiven },
        { "bind_status_name", bindStatusName },
        { "introduction", introduction },
    };
}

std::string CLDService::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(this));
    // dump() throws when a text field is not valid UTF-8.
    return "CLDService : " + std::string(address) + " " + parameterDictionary().dump();
}
