// One cloud-storage service (a bought storage plan) of the account, as the
// cloud web API sends it. Built from a dictionary that may lack keys, hold
// nulls or carry numbers as text. A plain value record.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct CLDService {
    // What the server's codes default to when it sends none.
    static constexpr uint32_t kNotGiven = 10;

    int64_t serviceID = 0; // identifies the service in the web operations and commands
    int64_t productID = 0;
    std::string beginTime; // "yyyy-MM-dd HH:mm:ss", Asia/Shanghai
    std::string endTime; // same form
    int64_t recordSaveDay = 0; // days the service keeps recordings
    uint32_t recordResolution = kNotGiven; // the server's code
    std::string recordResolutionName;
    int64_t deviceID = 0; // the device the service is bound to
    uint32_t bindStatus = kNotGiven; // the server's code
    std::string bindStatusName;
    std::string introduction; // shown for the service in lists

    static CLDService serviceWithInfoDict(const nlohmann::json &dict);
    // The eleven keys; a resolution or bind status of 0 is written as 10.
    nlohmann::json parameterDictionary() const;
    std::string description() const;
};
