// A device's account (user id, user name, password): filled by the account
// read, sent by the account write. A plain value record; the password is a
// secret and is never logged.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

struct AccountInfo {
    int32_t nUID = 0; // the device's id of the account, written back unchanged
    int32_t nResult = 0; // result code
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    OptText strUsername = std::string();
    OptText strPassword = std::string();
    double refreshTime = 0.0; // seconds since 1970; not changed by the SDK
};
