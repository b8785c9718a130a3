// The receiver of a LAN search by config ID: the smart-link wizard implements
// it to learn of the camera it has just sent Wi-Fi settings to.
// DeviceScanner calls onDeviceReceive on the main queue, once for each
// answering device whose config ID matches, possibly more than once per
// search. The scanner keeps the receiver alive until its calls have run.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <memory>

class DeviceScanReceiverDelegate {
public:
    virtual ~DeviceScanReceiverDelegate() = default;
    // Main thread only. The entry is the receiver's to keep.
    virtual void onDeviceReceive(std::shared_ptr<WQDevice> device) = 0;
};
