// The local database of the device list, alarm messages and preset pictures
// ("Brennic_wqsight_database.sqlite" in the documents folder), used while no
// cloud account is logged in (alarm messages and preset pictures always).
//
// Every screen makes its own instance. Each operation takes the instance's
// lock, opens the file (bringing its schema up to date), runs its statements
// with every value bound as a parameter, closes the file and unlocks; no
// connection stays open between operations, and instances meet only through
// SQLite's file locking (with a busy timeout). Any thread.
//
// Device passwords are sealed at rest (StoreSecrets); records and callers
// only see them in clear. A password an earlier version stored in clear is
// still read, still matched, and sealed when its row is next written.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/PTZXController.h"
#include "app/alarms/AlarmMessage.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sqlitestore {
class Connection;
class Statement;
}

using DeviceList = std::vector<std::shared_ptr<WQDevice>>;
using AlarmList = std::vector<std::shared_ptr<AlarmMessage>>;
using PTZXPictureList = std::vector<std::shared_ptr<PTZXPicture>>;

class DataBaseManager {
public:
    static constexpr const char *kFileName = "Brennic_wqsight_database.sqlite";

    // The store on the documents folder's file, or on another file (tests).
    DataBaseManager();
    explicit DataBaseManager(std::string path);

    // Called whenever an operation changed the stored device list; the shell
    // points it at the flag that makes the device list reload.
    static void setListChangeHandler(std::function<void()> handler);

    // --- device rows ---
    bool addLoginInfo(const WQDevice &device);
    // Inserts every selected device not yet in the list; true only when
    // every insert succeeded (nothing to insert counts as success).
    bool addDeviceInfoArray(const DeviceList &devices);
    // Rewrites the row whose id is the record's nID; clears its unread count.
    bool modifyLoginInfo(const WQDevice &device);
    // Address, port and online state of every row of the device ID.
    bool updateLoginInfo(const WQDevice &device);
    // As updateLoginInfo, and the alarm state.
    bool updateLoginInfoWithAlarmStatu(const WQDevice &device);
    bool updateAlarmStatu(const WQDevice &device);
    bool updateFaceDataID(int32_t rowID, const QByteArray &picture);
    bool updateFaceDataDevID(int32_t devID, const OptText &user, const OptText &password, const QByteArray &picture);
    bool updateDeviceAlarmInfoDevID(int32_t devID, int32_t msgCount, int64_t lastFreshTime, int64_t lastGetTime,
        const OptText &user, const OptText &password);
    bool delectLoginInfo(const WQDevice &device);
    // Deletes the selected devices; true only when every delete succeeded.
    bool deleteInfoSelected(const DeviceList &devices);
    // Device ID above 0: any row of that ID. Otherwise a row with the same
    // ID, user name, password and server (absent credentials of the record
    // become empty texts).
    bool isInfoExist(WQDevice &device);
    int32_t getAlarmOnInfo(const WQDevice &device);
    // Newest entry first; nothing when the file cannot be read.
    std::optional<DeviceList> getAllLoginInfo();
    bool checkWQDevice(const WQDevice &device);
    std::optional<DeviceList> getLoginInfoLastCount(int32_t count);
    bool CleanLoginInfo();

    // --- alarm rows ---
    // A message of a device is stored once: storing it again (same device
    // and message id) keeps the stored row and counts as success.
    bool addAlarmInfo(const AlarmMessage &message);
    // True only when every message was stored.
    bool addAlarmInfosArray(const AlarmList &messages);
    // The newest `count` messages of the device, newest first.
    std::optional<AlarmList> getAllAlarmInfoByDevID(int32_t devID, int32_t count);
    // The newest `count` messages strictly older than backFrom.
    std::optional<AlarmList> getAllAlarmInfoByDevID(int32_t devID, int64_t backFrom, int32_t count);
    std::optional<AlarmList> getAllAlarmInfoByDevID(int32_t devID);
    std::shared_ptr<AlarmMessage> getAlarmInfoBySaveID(int32_t saveID, int32_t devID);
    bool checkIsAlarmMsgExistWithID(int32_t saveID, int32_t devID);
    bool updataAlarmInfoImage(int32_t devID, int32_t saveID, const QByteArray &picture);
    // Deletes every message at or before the time.
    bool deleteExpireAlarmInfo(int64_t time);
    bool cleanAlarmInfo();

    // --- preset pictures (preset number first, except in the existence test) ---
    bool addPTZXPicture(int32_t presetID, int32_t devID, const QByteArray &picture);
    bool addPTZXPicture(const PTZXPicture &picture);
    bool updatePTZXPic(int32_t presetID, int32_t devID, const QByteArray &picture);
    bool isPTZXPicExist(int32_t devID, int32_t presetID);
    std::optional<PTZXPictureList> getPTZXPicByDevID(int32_t devID);
    bool cleanPTZXPic();

    // --- housekeeping ---
    std::string dataFilePath() const { return path_; }
    // Opens the file and brings the schema up to date. The operations do this
    // themselves; it is public for the shell's start-up and for tests.
    bool openDatabase();

private:
    // Runs body on an open, up-to-date connection under the lock; false (or
    // the failure value) when the file cannot be opened.
    template <typename Result, typename Body>
    Result withDatabase(Result onFailure, Body body);
    bool openAndUpgrade(sqlitestore::Connection &db, bool existed);
    bool writeRow(const std::string &sql, const std::function<void(sqlitestore::Statement &)> &bindAll,
        bool marksListChange);
    bool updateLoginState(const WQDevice &device, bool withAlarmState);
    // Where a device row's password is held while the store key cannot be read.
    std::string passwordPlace(int64_t row) const;
    std::optional<DeviceList> readDevices(const std::string &where, int32_t limit, bool applyReadRules);
    std::optional<AlarmList> readAlarms(const std::string &tail, const std::function<void(sqlitestore::Statement &)> &bindAll);
    void setListChange();

    std::string path_;
    std::mutex lock_; // serialises this instance's operations
};
