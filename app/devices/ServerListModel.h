// What the device list holds and how it loads it: the shown list, the list
// registered at the alarm server, the cloud devices waiting to be bound, the
// lock that guards them, and the generation numbers and flags of the list's
// workers. The list screen owns one; its workers and the cloud completion
// hold it too (shared), so a worker that outlives the screen only finds its
// generation moved on.
//
// Loading (loadServerList, main thread): nothing is re-read unless the
// application delegate's _isToLoadDeviceList is set, and the flag is cleared
// after each load. Without a cloud account the rows of the local database
// are read (newest first); the alarm list is the same rows with duplicates
// (same device ID, user name and password) and IDs below 1 taken out. With
// an account the cached cloud list is shown at once and the account's list
// is asked for; its answer is merged into the cache (see the completion) on
// the network client's thread, and the screen is told on the main thread.
//
// Devices added on this phone while the server could not be reached carry
// server state -1: they stay in the cache and in the list until they are
// bound, whatever the server's list says.
//
// The workers: the LAN address loop (a LAN search every 10 s, the found
// addresses copied into the list) and the online check (each device asked at
// the relay at most once per 50 s, a pass every 10 s, the LAN swept at
// most once a minute). The workers write the shown records only under the
// list lock; readers take serverListSnapshot(). Starting a worker
// raises its generation and stopping it raises it again; a worker whose
// generation moved on ends. Their waits read the replaceable clock.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"

#include "WQSDK/connect/WQDevice.h"
#include "platform/CancelBell.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLDDatabaseManager;
class DataBaseManager;

class ServerListModel : public std::enable_shared_from_this<ServerListModel> {
public:
    using DeviceList = std::vector<std::shared_ptr<WQDevice>>;

    // Server states of a cloud-cached device.
    static constexpr int32_t kWaitingForUpload = -1;
    static constexpr int32_t kBound = 0;

    // Online states the workers write.
    static constexpr int32_t kOnline = 100;
    static constexpr int32_t kOffline = 101;
    static constexpr int32_t kOnlineLan = 102;
    static constexpr int32_t kOnlineRelay = 103;
    static constexpr int32_t kNotAnswered = 110;

    // The local store on its usual file (or on databasePath).
    static std::shared_ptr<ServerListModel> create(const std::string &databasePath = {});
    ~ServerListModel();
    ServerListModel(const ServerListModel &) = delete;
    ServerListModel &operator=(const ServerListModel &) = delete;

    void loadServerList();

    // Copies of the lists, taken under the lock.
    DeviceList serverList() const;
    // Copies of the shown records themselves, taken under the lock: what
    // the rows and a login read, while the workers go on writing the
    // records (only ever under the lock).
    DeviceList serverListSnapshot() const;
    DeviceList alarmServerList() const;
    DeviceList toUploadDeviceList() const;
    int nScrollIndex() const { return nScrollIndex_; }

    // The new cache for the account's list (server order): each server
    // device as cached, with the server's service, user name and password
    // (as the server built it when not cached), then the cached devices
    // still waiting to be bound that the server does not list. Each device
    // ID at most once; cached devices the server dropped are dropped.
    static DeviceList mergeCloudList(const DeviceList &fromServer, const DeviceList &cached);
    // The alarm list of a local list: without later duplicates of an entry
    // (same ID, user name and password) and without IDs below 1.
    static DeviceList alarmListOf(const DeviceList &rows);

    // --- workers ---
    void startIPUpdateThread();
    void stopIPUpdateThread();
    bool startOnLineChecking();
    void StopOnlinCheck();
    // Stops both (the screen goes away).
    void stopAll();
    bool isIPUpdateRunning() const { return ipUpdateRunning_.load() > 0; }
    bool isOnlineCheckRunning() const { return onlineCheckRunning_.load() > 0; }

    // Generation numbers and flags the workers test across threads.
    std::atomic<int32_t> nOnlineCheckThreadID { 0 };
    std::atomic<int32_t> nIPUpdatehreadID { 0 };
    std::atomic<int32_t> nCurrentSearchID { 0 };
    // A pull-to-search stopped by opening a device, whose answer is still
    // stored (-1: none). Its worker goes on while either this or
    // nCurrentSearchID names it: the online check's LAN sweep moves
    // nCurrentSearchID, and must not drop what the user's search found.
    std::atomic<int32_t> keptSearchID { -1 };
    std::atomic<int32_t> nMsgGetterThreadID { 0 };
    std::atomic<int32_t> nDemoListGetterThreadID { 0 };
    std::atomic<int32_t> m_nLoginID { 0 };
    std::atomic<int32_t> nUpdateDeviceOPID { 0 };
    // Answers of the account's device list handled so far.
    std::atomic<int> cloudAnswers { 0 };
    std::atomic<bool> isSearching { false };
    std::atomic<bool> isSearchingWeak { false };

    // What the screen hears, always on the main thread; set and cleared on
    // the main thread. onTableReload: the rows changed. onLoginExpired: the
    // account's login has expired. onStartUpload: the devices waiting for
    // binding should be bound now (runs on a worker). onUpdateStates: a
    // device's firmware-update state (ID, "2" or "0") after an online check.
    std::function<void()> onTableReload;
    // The account's answer replaced the shown list (after onTableReload):
    // the alarm server must learn the devices, which a first log-in's empty
    // cache could not tell it.
    std::function<void()> onAccountListChanged;
    std::function<void()> onLoginExpired;
    std::function<void(const DeviceList &)> onStartUpload;
    std::function<void(int32_t, const char *)> onUpdateState;
    // A device's row should show a new online state (ID, state, firmware
    // update state), after a relay answer, a relay silence past the grace
    // time or a LAN sweep (which leaves the update mark: kUpdateMarkKept).
    std::function<void(int32_t, int32_t, int32_t)> onRowState;
    static constexpr int32_t kUpdateMarkKept = -1;

    // The online check's limits, in milliseconds of the replaceable clock:
    // a device is asked at the relay at most once per kRelayCheckMillis,
    // keeps its state kNoAnswerGraceMillis after its last answer when the
    // relay is silent, and the LAN is swept at most once per kLanSweepMillis.
    static constexpr int64_t kRelayCheckMillis = 50000;
    static constexpr int64_t kNoAnswerGraceMillis = 120000;
    static constexpr int64_t kLanSweepMillis = 60000;

    // --- editing and account sync (ServerListSync.cpp) ---
    // The local store handle of the list.
    DataBaseManager &databaseManager() const { return *databaseManager_; }
    // Runs f with the shown list under the lock; f must not wait for a
    // server.
    template <typename F>
    decltype(auto) withServerList(F &&f)
    {
        const ListChangeBell ring; // after the lock is given back
        std::lock_guard<std::mutex> lock(listLock_);
        return f(serverList_);
    }
    // Clears isSearching and wakes the online check's wait for the end of
    // a search; whether it was set.
    bool endSearching();
    // Takes this entry out of the shown, alarm and upload lists; false when
    // the shown list no longer holds it.
    bool removeDevice(const std::shared_ptr<WQDevice> &device);
    // One upload pass (a worker; the cloud account must be logged in):
    // binds the queued devices in queue order, one answer at a time. Bound
    // (0) or already the account's (7): server state 0 in the account's
    // copy and out of the queue. An expired login (2) asks for the password
    // (onLoginExpired) and ends the pass; any other answer ends the pass
    // silently, the rest stays queued for the next one.
    void startUploadDevice();
    // Upload passes finished so far.
    std::atomic<int> uploadPasses { 0 };

private:
    explicit ServerListModel(const std::string &databasePath);

    void loadLocal();
    void loadCloud();
    void cloudListAnswered(NetworkOperationResultCodeType type, const nlohmann::json &data);
    void replaceShown(const DeviceList &list);
    // The account's copy of the list emptied and written again with it, so
    // that it reads back in the list's order.
    static void replaceCache(CLDDatabaseManager &store, const DeviceList &list);
    void tellTableReload(bool fromAccount = false);
    void startUpload();
    // Into the cloud account's copy or the local store.
    // Writes the worker's copy of an entry, unless a newer load has replaced
    // the entry in the list meanwhile.
    void storeState(const std::shared_ptr<WQDevice> &entry, const WQDevice &device, bool withAlarmState, bool cloud);
    void tellRowState(int32_t id, int32_t onlineState, int32_t updateState, bool relayAnswered);
    // The online check's LAN sweep over its copy of the list.
    void sweepLan(const DeviceList &copy, int64_t now, bool cloud, int32_t g);
    // Sleeps on the replaceable clock; false when the generation moved on.
    static bool sleepWhileCurrent(double seconds, const std::atomic<int32_t> &generation, int32_t expected);
    // The online check's wait while the list is empty or a search runs, on
    // steps of kListWaitSeconds from its start: true at the first step at
    // which the list has devices and no search runs, false when the
    // generation moved on. It sleeps through the steps at which nothing
    // changed (whoever fills the list or ends a search rings the bell), so
    // an empty list at rest costs no wake-up.
    bool waitForListOnSteps(int32_t generation);
    static constexpr double kListWaitSeconds = 3;
    // Rings the bell when it goes: the list may have been filled.
    struct ListChangeBell {
        ~ListChangeBell() { platform::CancelBell::ring(); }
    };
    // Moves a worker's generation on and wakes its sleep; the new value.
    static int32_t supersede(std::atomic<int32_t> &generation);
    void ipUpdateThreadFunc(int32_t generation, bool cloud);
    void onLineCheckThreadFunc(int32_t generation, bool cloud);

    mutable std::mutex listLock_;
    DeviceList serverList_; // guarded by listLock_
    DeviceList alarmServerList_; // guarded by listLock_
    DeviceList toUploadDeviceList_; // guarded by listLock_
    int nScrollIndex_ = 0; // main thread
    std::unique_ptr<DataBaseManager> databaseManager_;
    std::atomic<int> ipUpdateRunning_ { 0 };
    std::atomic<int> onlineCheckRunning_ { 0 };
    // Whose LAN search runs (the SDK runs one at a time): stopping the
    // address loop or the online check cuts the SDK's search short only
    // when it is theirs, so a pull search running at that moment keeps
    // what it finds.
    enum LanScanOwner { kNoScan, kAddressLoopScan, kOnlineSweepScan };
    std::atomic<int> lanScanOwner_ { kNoScan };
    std::optional<DeviceList> scanLanAs(LanScanOwner owner, const std::atomic<int32_t> &generation, int32_t g);
};
