// The words of a settings result for the configuration screens: the reason a
// read or a write failed, as a string-table key, from the result code and the
// device's own reason word kept next to it (DeviceConfigHellper). The SDK
// folds the device's reasons into a few codes (-259 stands for "wrong
// password" as for every reason it does not name), so the reason decides
// where it is known; a code alone decides otherwise. Only "no connection"
// (-257, or no record at all) reads "noticeCNNFail": a device that answered
// and refused is never reported as unreachable.
// Stateless; any thread.
#pragma once

#include <cstdint>

namespace configresult {

// The key of the reason, for result code and device reason (0 when none).
const char *reasonKey(int32_t code, int32_t reason);
// The key for a missing record (the facade gave nothing).
const char *noRecordKey();

} // namespace configresult
