// The cloud's view of a device-list entry: the service ID a device carries,
// and the device dictionary that the cloud's device list and the local cloud
// store's rows share (column names = keys).
//
// The service ID is the record's cloudServiceID: every holder of the object
// sees it and a copy carries it (the device list draws its rows from
// copies), but the record's archive does not hold it. Threads as for the
// record's other fields.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace WQDeviceCloud {

// A new entry (the record's own defaults) filled from the dictionary; absent
// keys and nulls give the dictionary's defaults (port 8800, server
// "192.168.1.1", add type 10, alarm messages wanted, ...). "device_password"
// is the Base64 of the password's UTF-8 bytes; "face" the Base64 of a
// picture file, line breaks and other stray characters skipped.
std::shared_ptr<WQDevice> deviceWithInfoDict(const nlohmann::json &dict);

// The fourteen keys the cloud takes for a device; the password in clear.
nlohmann::json parameterDictionary(const WQDevice &device);

// The service ID: absent or 0 none, positive a running service,
// negative minus the ID of an ended one.
std::optional<int64_t> serviceID(const WQDevice &device);
// Sets (or with nothing, removes) the service ID.
void setServiceID(const std::shared_ptr<WQDevice> &device, std::optional<int64_t> serviceID);

} // namespace WQDeviceCloud
