// The cloud account as the account web API sends it and as the local cloud
// store keeps it. Built from a dictionary (the login reply's "data", or a
// stored account row read as column name to value) that may lack keys or
// hold nulls; gives a dictionary of itself back. A plain value record.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct CLDUser {
    int64_t userID = 0; // the account's numeric ID ("user_id")
    int64_t isOpenService = 0; // the account's service flag, only stored
    int64_t updateTimestamp = 0; // device-list timestamp; 0 asks for the whole list
    std::string username; // account name (mobile number or e-mail address)
    std::string password; // account password, when a screen set it (never logged)
    std::string email;
    std::string mobile;
    std::string ecsIP; // media server that plays cloud recordings
    std::string ecsPort; // its port as text (readers take the integer value)
    std::string ecsIP2; // second media server, only stored
    std::string ecsPort2;
    std::string accessToken; // authorises every web operation (never logged)

    // Never fails: absent keys and nulls give 0 or the empty text.
    static CLDUser userWithInfoDict(const nlohmann::json &dict);
    // The twelve keys with the current values.
    nlohmann::json parameterDictionary() const;
    // For debugging output: the class, the address and the dictionary
    // without "password" and "access_token".
    std::string description() const;
};
