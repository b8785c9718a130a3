// The local cloud store: the cloud account last logged in and that account's
// device list as last received ("com.Brennic.CLDDatabase" in the documents
// folder). While an account is logged in, its device table takes the place
// of the local device database for every screen.
//
// One instance for the run. Operations are synchronous and callable from any
// thread; they run one at a time (the store's serial queue), each opening
// the file, running its statements with bound values and closing it. No
// operation calls another from inside its turn.
//
// Secrets at rest: the account password, the access token and the device
// passwords are sealed (StoreSecrets); callers only see clear values. The
// account password is kept only while there is no access token (a token is
// what every operation needs); log-out clears the token to NULL.
#pragma once

#include "app/cloud/CLDUser.h"

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sqlitestore {
class Connection;
}

class CLDDatabaseManager {
public:
    static constexpr const char *kFileName = "com.Brennic.CLDDatabase";

    static CLDDatabaseManager &defaultManager();
    CLDDatabaseManager(const CLDDatabaseManager &) = delete;
    CLDDatabaseManager &operator=(const CLDDatabaseManager &) = delete;

    // Points the store at another file and makes the next operation set it
    // up again (tests; the default is the documents folder's file).
    void setDatabasePath(const std::string &path);
    std::string databasePath() const;

    // --- the account row ---
    // An all-default user when there is no row.
    CLDUser userInfo();
    // Writes the account fields; the timestamp, e-mail and mobile number stay.
    bool updateUserInfo(const CLDUser &user);
    std::optional<std::string> accessToken();
    // An empty token is refused and the old one stays.
    bool updateAccessToken(const std::optional<std::string> &token);
    // Log-out: the stored token becomes NULL.
    bool clearAccessToken();
    std::optional<int64_t> timestamp();
    bool updateTimestamp(std::optional<int64_t> timestamp);
    // The timestamp to ask the cloud's device list with: the stored one,
    // but 0 (the whole list) while the store key cannot be read and the
    // cloud has not given its whole list in this run (deviceListGiven).
    // The cached devices' passwords count as missing then, and a list
    // answered "unchanged" would leave every camera without its password
    // for the run.
    int64_t deviceListTimestamp();
    // The cloud gave the account's whole device list (written to the cache).
    void deviceListGiven();

    // --- the cached device list ---
    // Most recently inserted first.
    std::vector<std::shared_ptr<WQDevice>> deviceList();
    // Nothing, without touching the file, for no ID or 0.
    std::shared_ptr<WQDevice> deviceWithID(std::optional<int64_t> devID);
    bool deviceExist(const WQDevice *device);
    // Inserts the devices not yet cached, each device ID once; all or
    // nothing. Returns how many were inserted.
    int addDevices(const std::vector<std::shared_ptr<WQDevice>> &devices);
    // Rewrites every stored field of a cached device.
    bool updateDeviceInfo(const WQDevice &device);
    // Kind, name, credentials, online state, alarm state and address.
    bool updateLoginInfo(const WQDevice &device);
    // Unread count and alarm times of the cached device with this ID, user
    // name and password; true only when a row changed.
    bool updateAlarmInfo(const WQDevice &device);
    bool updateDeviceFace(const WQDevice &device);
    // Deletes the cached ones of the devices; returns how many IDs it
    // deleted, 0 on failure.
    int deleteDevices(const std::vector<std::shared_ptr<WQDevice>> &devices);
    bool emptyDeviceList();

private:
    CLDDatabaseManager();

    // Runs body on an open, set-up connection in the store's turn.
    template <typename Result, typename Body>
    Result inQueue(Result onFailure, Body body);
    void setUp(sqlitestore::Connection &db);
    // A cached device with an ID above 0, asked before taking a turn.
    bool isUpdatable(const WQDevice &device);

    mutable std::mutex queue_; // the serial queue: one operation at a time
    std::string path_; // guarded by queue_
    bool setUpDone_ = false; // guarded by queue_
    // The device passwords the rows held when the list was last emptied, by
    // device ID (stored text); guarded by queue_.
    std::map<int64_t, std::string> emptiedPasswords_;
};
