// Where a device's new account is kept once the device took it: the device
// entry itself, the store it came from (the local store, or the cloud
// account's local copy while one is logged in), and with a cloud account the
// cloud service's own device record (updateDevice), so that the next sync
// of the device list cannot bring the old password back. The application
// delegate's list flags are set and "ON_DEVICE_LIST_CHANGE" is posted at
// once without a cloud account; with one, when the cloud has answered (so
// the list's reload finds the server's record changed), just before done.
// Main thread only.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"

#include "WQSDK/settings/AccountInfo.h"

#include <QString>

#include <functional>
#include <memory>

struct WQDevice;

namespace accountstores {

// Called on the main thread once the cloud answered (type Success without a
// cloud account, at once).
using Done = std::function<void(NetworkOperationResultCodeType type, const QString &description)>;

// The device took the account: the entry and the stores follow.
void follow(const std::shared_ptr<WQDevice> &device, const AccountInfo &account, Done done);

} // namespace accountstores
