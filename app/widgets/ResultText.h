// The one table from a device operation's result to the words that say why
// it failed, as a string-table key, for every screen (the configuration
// panels, the device list's update, the live view's and the playback tab's
// logins): the device's own reason word where it is known (kept beside the
// SDK's code by the settings services, or passed as the result itself),
// else the code alone. The SDK folds the device's reasons into a few codes
// (-259 stands for every reason without a code of its own), so the reason
// decides where it is known. Only "no connection" (-257, or no record at
// all) and codes without words read "noticeCNNFail": a device that answered
// and refused is never reported as unreachable.
// Stateless; any thread.
#pragma once

#include <cstdint>

namespace resulttext {

// The key of the reason, for result code and device reason (0 when none).
const char *reasonKey(int32_t code, int32_t reason = 0);
// The key for a missing record (the facade gave nothing).
const char *noRecordKey();

} // namespace resulttext
