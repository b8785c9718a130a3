/*
 * Keeps the shown device list and the lists derived from it, loads them from the local database or
 * the cloud account, and runs two workers that refresh addresses and online states. A cloud load
 * shows the cached devices first and merges the server's answer in later. The lists hold shared
 * pointers to the same WQDevice records, and the workers write those under listLock_. Each worker
 * carries a generation number and ends once that number has moved on. isSearchingWeak admits one
 * of their LAN scans at a time, and isSearching makes both stand aside.
 */
#include "app/devices/ServerListModel.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/OnlineResult.h"
#include "WQSDK/ResultCodes.h"
#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

namespace {

using DeviceList = ServerListModel::DeviceList;

// Online-check times: whole seconds since 1 January 2001 UTC, times 1000.
constexpr double kReferenceDateOffset = 978307200.0;

// The cast drops the fraction before the multiplication, so results are multiples of 1000: a clock
// of 978307205.9 gives 5.9, then 5, then 5000.
int64_t referenceMillisNow()
{
    return static_cast<int64_t>(platform::Clock::now() - kReferenceDateOffset) * 1000;
}

std::vector<int32_t> idsOf(const DeviceList &list)
{
    std::vector<int32_t> ids;
    ids.reserve(list.size());
    for (const auto &d : list)
        ids.push_back(d->NDevID());
    return ids;
}

DeviceList waitingForUpload(const DeviceList &list)
{
    DeviceList out;
    for (const auto &d : list)
        if (d->ServerStatu == ServerListModel::kWaitingForUpload)
            out.push_back(d);
    return out;
}

// Where the workers store what they learn: the store of the list they were
// started for (a log-out or a login stops and starts them again).
bool cloudListShown()
{
    AppDelegate *app = AppDelegate::shared();
    return app && app->isUserLogin();
}

// Keeps a running-worker count right however the worker ends.
struct Running {
    explicit Running(std::atomic<int> &count) : count_(count) { ++count_; }
    ~Running() { --count_; }
    // The counter is a member of the model. The worker's lambda holds the model by shared_ptr
    // until the worker function has returned, so the reference is still valid in the destructor.
    std::atomic<int> &count_;
};

} // namespace

std::shared_ptr<ServerListModel> ServerListModel::create(const std::string &databasePath)
{
    return std::shared_ptr<ServerListModel>(new ServerListModel(databasePath));
}

ServerListModel::ServerListModel(const std::string &databasePath)
    : databaseManager_(databasePath.empty() ? std::make_unique<DataBaseManager>()
                                            : std::make_unique<DataBaseManager>(databasePath))
{
    serverList_.reserve(20);
    alarmServerList_.reserve(20);
}

ServerListModel::~ServerListModel() = default;

// Copies the vector, not the records: the caller can loop without the lock while the list is
// replaced, but the devices are the ones the workers write to. serverListSnapshot() gives separate
// records.
DeviceList ServerListModel::serverList() const
{
    std::lock_guard<std::mutex> lock(listLock_);
    return serverList_;
}

DeviceList ServerListModel::alarmServerList() const
{
    std::lock_guard<std::mutex> lock(listLock_);
    return alarmServerList_;
}

DeviceList ServerListModel::toUploadDeviceList() const
{
    std::lock_guard<std::mutex> lock(listLock_);
    return toUploadDeviceList_;
}

// Keeps the first of several matching rows, so that one login is not asked about twice, and leaves
// out rows without a positive ID. The shown list still has them all.
DeviceList ServerListModel::alarmListOf(const DeviceList &rows)
{
    DeviceList list = rows;
    // The inner loop runs from the end, so an erase moves just entries already compared. With A,
    // B, A2, C, where A2 matches A, the pass for A checks C, erases A2, checks B and leaves A, B,
    // C. The outer condition guarantees a non-empty list, so size() - 1 cannot wrap.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = list.size() - 1; j > i; --j)
            if (list[j]->isMatch(list[i].get()))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
    std::erase_if(list, [](const std::shared_ptr<WQDevice> &d) { return d->NDevID() < 1; });
    return list;
}

// The result follows the server's order, with devices still waiting for upload at the end. If the
// server lists 7, 9, 7 and the cache holds 9 (bound), 4 (waiting) and 5 (bound), the result is 7,
// 9, 4: the second 7 is a duplicate, and 5 is gone from the account.
DeviceList ServerListModel::mergeCloudList(const DeviceList &fromServer, const DeviceList &cached)
{
    DeviceList merged;
    std::set<int32_t> taken;
    for (const auto &server : fromServer) {
        if (!taken.insert(server->NDevID()).second)
            continue;
        std::shared_ptr<WQDevice> entry = server;
        for (const auto &c : cached) {
            if (c->NDevID() != server->NDevID())
                continue;
            // The cached record is kept as the entry, so values that the server does not send
            // survive; the credentials and the service ID are taken from the server.
            entry = c;
            entry->strUsername = server->strUsername;
            entry->strPassword = server->strPassword;
            // The server listing it means it is bound.
            entry->ServerStatu = kBound;
            WQDeviceCloud::setServiceID(entry, WQDeviceCloud::serviceID(*server));
            break;
        }
        merged.push_back(entry);
    }
    // A waiting device that the server already lists is in the set by now and does not appear a
    // second time.
    for (const auto &c : cached)
        if (c->ServerStatu == kWaitingForUpload && taken.insert(c->NDevID()).second)
            merged.push_back(c);
    return merged;
}

void ServerListModel::loadServerList()
{
    AppDelegate *app = AppDelegate::shared();
    // Without an AppDelegate the local list is loaded at each call; with one, just when a reload
    // has been asked for.
    if (!app || app->_isToLoadDeviceList) {
        if (app && app->isUserLogin())
            loadCloud();
        else
            loadLocal();
    }
    if (app) {
        const int count = static_cast<int>(serverList().size());
        // A position outside the list falls back to the first row: with 3 devices, 3 becomes 0 and
        // 2 stays. An empty list also gives 0, so users of the position must still check it
        // against the size.
        if (app->_nListViewPosition < 0 || app->_nListViewPosition >= count)
            app->_nListViewPosition = 0;
        app->_isToLoadDeviceList = false;
    }
    // The unread badges and the alarm-server registration (which uses
    // _isListModify) belong to the alarm state of the list, built apart.
}

void ServerListModel::loadLocal()
{
    // The database is read before the lock is taken, so readers of the list do not wait for it.
    std::optional<DeviceList> rows = databaseManager_->getAllLoginInfo();
    {
        // Declared before the lock and therefore destroyed after it. A worker woken by the list
        // change calls serverList() and needs listLock_ to be free by then.
        const ListChangeBell ring;
        std::lock_guard<std::mutex> lock(listLock_);
        // A failed read leaves the shown list as it was, whereas a successful read without rows
        // empties it.
        if (rows) {
            serverList_ = *rows;
            GlobleVar::setshowingDeviceList(idsOf(serverList_));
        }
        alarmServerList_ = rows ? alarmListOf(*rows) : DeviceList {};
    }
    nScrollIndex_ = 0;
    tellTableReload();
}

// Works in two steps: the cached devices go on screen at once, then the server is asked, and
// cloudListAnswered() puts the merged list in their place.
void ServerListModel::loadCloud()
{
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    const DeviceList cached = store.deviceList();
    {
        const ListChangeBell ring;
        std::lock_guard<std::mutex> lock(listLock_);
        serverList_ = cached;
        alarmServerList_ = cached;
        GlobleVar::setshowingDeviceList(idsOf(serverList_));
        // Collected here from the cache; startUpload() sends it after the server has answered.
        toUploadDeviceList_ = waitingForUpload(serverList_);
    }
    nScrollIndex_ = 0;
    tellTableReload();

    const std::string token = store.accessToken().value_or(std::string());
    const int64_t timestamp = store.deviceListTimestamp();
    // Held weakly, so a request still under way does not keep the model alive.
    std::weak_ptr<ServerListModel> weak = weak_from_this();
    CLDNetworkOperation::shareOperation().deviceListWithAccessToken(token, timestamp,
        [weak](NetworkOperationResultCodeType type, const QString &, const nlohmann::json &data) {
            if (auto self = weak.lock())
                self->cloudListAnswered(type, data);
        });
}

void ServerListModel::cloudListAnswered(NetworkOperationResultCodeType type, const nlohmann::json &data)
{
    using Type = NetworkOperationResultCodeType;
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    switch (type) {
    case Type::Success: {
        DeviceList fromServer;
        // Elements that are not objects are skipped, and the others are still taken.
        if (data.is_array())
            for (const nlohmann::json &dict : data)
                if (dict.is_object())
                    fromServer.push_back(WQDeviceCloud::deviceWithInfoDict(dict));
        // The store is read again rather than reusing the list from loadCloud(), since the cache
        // may have changed while the request was under way.
        const DeviceList merged = mergeCloudList(fromServer, store.deviceList());
        replaceCache(store, merged);
        store.deviceListGiven();
        replaceShown(merged);
        tellTableReload(true);
        startUpload();
        break;
    }
    case Type::LoginExpired: {
        // The cached list stays on screen and no upload starts; what happens next is left to
        // onLoginExpired on the main thread.
        std::weak_ptr<ServerListModel> weak = weak_from_this();
        platform::Dispatch::mainAsync([weak] {
            if (auto self = weak.lock(); self && self->onLoginExpired)
                self->onLoginExpired();
        });
        break;
    }
    // The cached list is already shown, so the upload is all that remains.
    case Type::UpToDate:
        startUpload();
        break;
    case Type::DeviceNotExist: {
        // The account holds no device: the cache and the screen both become
        // empty, except for devices still waiting to be bound.
        const DeviceList pending = waitingForUpload(store.deviceList());
        // The waiting devices were collected before this call, which empties the store they come
        // from.
        replaceCache(store, pending);
        store.deviceListGiven();
        replaceShown(pending);
        tellTableReload(true);
        startUpload();
        break;
    }
    default:
        // No answer or another failure: the cached list stays on screen.
        break;
    }
    // Raised for each answer, failures included. Work queued for the main thread may still be
    // outstanding at this point.
    ++cloudAnswers;
}

void ServerListModel::replaceCache(CLDDatabaseManager &store, const DeviceList &list)
{
    // The cache reads back the row inserted last first: written from the
    // end, it gives the list back in the order shown now, so that the next
    // start (or a reload whose answer is "unchanged") keeps every device in
    // its place instead of turning the list round.
    store.emptyDeviceList();
    store.addDevices(DeviceList(list.rbegin(), list.rend()));
}

void ServerListModel::replaceShown(const DeviceList &list)
{
    const ListChangeBell ring;
    std::lock_guard<std::mutex> lock(listLock_);
    serverList_ = list;
    alarmServerList_ = list;
    // Set under the same lock as the list, so two replacements cannot leave the IDs of one beside
    // the devices of the other.
    GlobleVar::setshowingDeviceList(idsOf(serverList_));
    // Read again on the main thread with the rows.
    platform::Dispatch::mainAsync([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->nScrollIndex_ = 0;
    });
}

// Safe to call from a worker, as both callbacks run on the main thread, the table first.
// onAccountListChanged follows when the list came from the server's answer.
void ServerListModel::tellTableReload(bool fromAccount)
{
    platform::Dispatch::mainAsync([weak = weak_from_this(), fromAccount] {
        auto self = weak.lock();
        if (self && self->onTableReload)
            self->onTableReload();
        if (self && fromAccount && self->onAccountListChanged)
            self->onAccountListChanged();
    });
}

void ServerListModel::startUpload()
{
    const DeviceList pending = toUploadDeviceList();
    if (pending.empty())
        return;
    std::weak_ptr<ServerListModel> weak = weak_from_this();
    platform::Dispatch::mainAsync([weak, pending] {
        if (auto self = weak.lock(); self && self->onStartUpload) {
            // The callback is read and copied on the main thread, then run on a global queue, so
            // the upload neither blocks the screen nor needs the model to stay alive.
            auto upload = self->onStartUpload;
            platform::Dispatch::globalAsync([upload, pending] { upload(pending); });
        }
    });
}

// --- workers ---------------------------------------------------------------

// Sleeps until the time or the bell: every move of the workers' generations
// rings it (supersede()), so a stop wakes the worker at once.
bool ServerListModel::sleepWhileCurrent(double seconds, const std::atomic<int32_t> &generation, int32_t expected)
{
    // The caller gives a duration and the bell wants a point in time. A false result means that
    // the generation moved on, and the workers then return.
    const double until = platform::Clock::now() + seconds;
    return platform::CancelBell::sleepUntilClock(until, [&] { return generation.load() == expected; });
}

// Blocks until there is a list and no search is running, then up to the next multiple of
// kListWaitSeconds since the start. Returns false as soon as the worker is superseded.
bool ServerListModel::waitForListOnSteps(int32_t g)
{
    const double start = platform::Clock::now();
    // Calls serverList(), which takes listLock_, so this method must not be entered with that lock
    // held.
    auto waiting = [&] { return isSearching.load() || serverList().empty(); };
    // Until the generation moves on, or the list may go on.
    platform::CancelBell::sleepUntilClock(std::numeric_limits<double>::infinity(),
        [&] { return nOnlineCheckThreadID.load() == g && waiting(); });
    // The sleep above ends for either of two reasons; this tells a superseded worker from a list
    // that is ready.
    if (nOnlineCheckThreadID.load() != g)
        return false;
    // Then to the end of the step it came in, where a worker sleeping whole
    // steps would have looked.
    const double steps = std::max(1.0, std::ceil((platform::Clock::now() - start) / kListWaitSeconds));
    // With steps of length S, a list that is ready after 2.3 S gives ceil(2.3) = 3 and the wait
    // ends at 3 S. The lower bound of 1 makes the wait at least one full step even if the list was
    // ready at once.
    return platform::CancelBell::sleepUntilClock(
        start + steps * kListWaitSeconds, [&] { return nOnlineCheckThreadID.load() == g; });
}

// The flag is cleared before the bell rings, so a worker woken in waitForListOnSteps() already
// sees the search as over. The result tells whether one was running.
bool ServerListModel::endSearching()
{
    const bool was = isSearching.exchange(false);
    platform::CancelBell::ring();
    return was;
}

// Raises the number first and rings second; a sleeper woken before the change would find its
// number still current and sleep on. The atomic increment gives two simultaneous starts different
// numbers.
int32_t ServerListModel::supersede(std::atomic<int32_t> &generation)
{
    const int32_t value = ++generation;
    platform::CancelBell::ring();
    return value;
}

// Also serves as a restart: the loop before this one sees the new number and ends by itself.
void ServerListModel::startIPUpdateThread()
{
    const int32_t g = supersede(nIPUpdatehreadID);
    tellTableReload();
    // Read once, so the worker keeps writing to the store of the list it was started for, whatever
    // the log-in state becomes later.
    const bool cloud = cloudListShown();
    // The worker holds the model strongly and loops until it is superseded. The model is therefore
    // not destroyed while the loop runs; stopIPUpdateThread() or stopAll() has to end it.
    platform::Dispatch::globalAsync([self = shared_from_this(), g, cloud] { self->ipUpdateThreadFunc(g, cloud); });
}

void ServerListModel::stopIPUpdateThread()
{
    supersede(nIPUpdatehreadID);
    // The scanner is shared with the online check, so it is reset just when the running scan
    // belongs to this loop.
    if (lanScanOwner_.load() == kAddressLoopScan)
        DeviceScanner::reset();
}

bool ServerListModel::startOnLineChecking()
{
    const int32_t g = supersede(nOnlineCheckThreadID);
    const bool cloud = cloudListShown();
    // Holds the model in the same way as the address loop, so StopOnlinCheck() is needed to let it
    // go.
    platform::Dispatch::globalAsync([self = shared_from_this(), g, cloud] { self->onLineCheckThreadFunc(g, cloud); });
    return true;
}

void ServerListModel::StopOnlinCheck()
{
    supersede(nOnlineCheckThreadID);
    if (lanScanOwner_.load() == kOnlineSweepScan)
        DeviceScanner::reset();
}

// Called holding isSearchingWeak. The owner is set before the generation is
// looked at, and a stop moves the generation before it looks at the owner:
// either the search is not started or the stop cuts it short.
std::optional<ServerListModel::DeviceList> ServerListModel::scanLanAs(
    LanScanOwner owner, const std::atomic<int32_t> &generation, int32_t g)
{
    lanScanOwner_ = owner;
    std::optional<DeviceList> found;
    // The result stays empty when the generation has moved on, so callers handle a cancelled scan
    // as one that brought nothing.
    if (generation.load() == g)
        found = DeviceScanner::getLocalDeviceFromLan();
    // Cleared while the caller still holds isSearchingWeak; done later, it could wipe out the
    // owner set by the next scan.
    lanScanOwner_ = kNoScan;
    return found;
}

void ServerListModel::stopAll()
{
    stopIPUpdateThread();
    StopOnlinCheck();
}

// entry says which record is meant, and device is the copy whose values are written. Call it
// without listLock_, because it takes that lock and a std::mutex cannot be locked twice by one
// thread.
void ServerListModel::storeState(
    const std::shared_ptr<WQDevice> &entry, const WQDevice &device, bool withAlarmState, bool cloud)
{
    {
        // A worker's entry that a newer load has replaced in the list (the
        // cloud merge, say) carries what the store held before that load;
        // writing it back would undo the load (a password the server changed
        // came back as the old one).
        std::lock_guard<std::mutex> lock(listLock_);
        if (std::find(serverList_.begin(), serverList_.end(), entry) == serverList_.end())
            return;
    }
    // The lock is released by now, so a slow write does not hold up readers of the list.
    if (cloud)
        CLDDatabaseManager::defaultManager().updateLoginInfo(device);
    else if (withAlarmState)
        databaseManager_->updateLoginInfoWithAlarmStatu(device);
    else
        databaseManager_->updateLoginInfo(device);
}

void ServerListModel::ipUpdateThreadFunc(int32_t g, bool cloud)
{
    if (nIPUpdatehreadID.load() != g)
        return;
    Running running(ipUpdateRunning_);
    platform::nameThisThread("wq-lan-address");
    for (;;) {
        std::optional<DeviceList> found;
        // Must be fresh in each round: a failed compare_exchange_strong writes true into it, and
        // the next attempt would then succeed while another scan is running.
        bool expected = false;
        // A search flagged by isSearching goes first. If the online check is scanning, this round
        // is skipped and the next try comes after the sleep.
        if (!isSearching.load() && isSearchingWeak.compare_exchange_strong(expected, true)) {
            found = scanLanAs(kAddressLoopScan, nIPUpdatehreadID, g);
            isSearchingWeak = false;
        }
        // Asked again because a search or a stop may have come during the scan.
        if (found && !found->empty() && !isSearching.load() && nIPUpdatehreadID.load() == g) {
            DeviceList changed;
            // Goes backwards so that the first answer wins. If the scan lists addresses X and then
            // Y for one ID, Y is written first and X replaces it.
            for (auto f = found->rbegin(); f != found->rend(); ++f) {
                std::lock_guard<std::mutex> lock(listLock_);
                for (const auto &d : serverList_) {
                    if (d->NDevID() != (*f)->NDevID())
                        continue;
                    // Just devices whose address changed are kept for the store; the online state
                    // below is set on each device found.
                    if (!d->strServer || d->strServer != (*f)->strServer) {
                        d->strServer = (*f)->strServer;
                        changed.push_back(d);
                    }
                    d->nOnlineStat = kOnlineLan;
                }
            }
            const int64_t now = referenceMillisNow();
            // Each record is changed and copied under the lock, then stored from the copy after
            // the lock is gone, since storeState() takes it again.
            for (const auto &d : changed) {
                WQDevice copy;
                {
                    std::lock_guard<std::mutex> lock(listLock_);
                    d->nOnlineStat = kOnlineLan;
                    d->llOnlineTime = now;
                    copy = *d;
                }
                storeState(d, copy, copy.isAlarmOn != 0, cloud);
            }
            tellTableReload();
        }
        // On false the worker ends here, and the destructor of Running lowers the count.
        if (!sleepWhileCurrent(10, nIPUpdatehreadID, g))
            return;
    }
}

void ServerListModel::tellRowState(int32_t id, int32_t onlineState, int32_t updateState, bool relayAnswered)
{
    platform::Dispatch::mainAsync([weak = weak_from_this(), id, onlineState, updateState, relayAnswered] {
        auto self = weak.lock();
        if (!self)
            return;
        // Update information comes from relay answers alone, so LAN results do not reach this
        // callback. A state of 2 is passed as "2" and other values as "0".
        if (relayAnswered && self->onUpdateState)
            self->onUpdateState(id, updateState == 2 ? "2" : "0");
        if (self->onRowState)
            self->onRowState(id, onlineState, updateState);
    });
}

// Marks the listed devices that answer on the LAN. They are stamped with the round's own time, so
// the relay loop that follows finds an age of 0 for them and does not ask about them again in that
// round.
void ServerListModel::sweepLan(const DeviceList &copy, int64_t now, bool cloud, int32_t g)
{
    ++nCurrentSearchID;
    bool expected = false;
    // When the address loop is scanning, the sweep is left out rather than made to wait.
    if (!isSearchingWeak.compare_exchange_strong(expected, true))
        return;
    const std::optional<DeviceList> found = scanLanAs(kOnlineSweepScan, nOnlineCheckThreadID, g);
    isSearchingWeak = false;
    if (!found)
        return;
    for (const auto &f : *found) {
        for (const auto &d : copy) {
            if (d->NDevID() != f->NDevID())
                continue;
            WQDevice stored;
            {
                std::lock_guard<std::mutex> lock(listLock_);
                if (!d->strServer || d->strServer != f->strServer)
                    d->strServer = f->strServer;
                d->nOnlineStat = kOnlineLan;
                d->llOnlineTime = now;
                // The copy is made under the lock, and the notification and the store write below
                // use no lock held here.
                stored = *d;
            }
            tellRowState(d->NDevID(), kOnlineLan, kUpdateMarkKept, false);
            storeState(d, stored, stored.isAlarmOn != 0, cloud);
        }
    }
    tellTableReload();
}

void ServerListModel::onLineCheckThreadFunc(int32_t g, bool cloud)
{
    if (nOnlineCheckThreadID.load() != g)
        return;
    Running running(onlineCheckRunning_);
    platform::nameThisThread("wq-online-check");
    // Zero lies so far back that the first round sweeps the LAN, unless a scan or search is in
    // progress.
    int64_t lastSweep = 0;
    for (;;) {
        DeviceList copy;
        // The list is read again after each wait, because it may have been emptied or a new search
        // may have begun in the meantime.
        for (;;) {
            copy = serverList();
            if (!copy.empty() && !isSearching.load())
                break;
            if (!waitForListOnSteps(g))
                return;
        }
        // One time serves the whole round, so the ages compared below do not depend on how long
        // the earlier devices took.
        const int64_t now = referenceMillisNow();
        if (!isSearchingWeak.load() && now - lastSweep >= kLanSweepMillis && !isSearching.load()) {
            sweepLan(copy, now, cloud, g);
            // Set even when the sweep found nothing or was left out, so the next one comes a full
            // interval later.
            lastSweep = now;
        }
        // The copy keeps its records alive if a load replaces the list during the round;
        // storeState() then refuses to write the ones that are no longer listed.
        for (const auto &d : copy) {
            if (isSearching.load())
                break;
            // The SDK is asked about a copy: the record itself is only
            // written under the list lock.
            std::shared_ptr<WQDevice> asked;
            {
                std::lock_guard<std::mutex> lock(listLock_);
                // A device stamped recently, by the sweep or by an earlier answer, is not asked
                // about again yet. The continue also releases the lock.
                if (now - d->llOnlineTime <= kRelayCheckMillis)
                    continue;
                asked = std::make_shared<WQDevice>(*d);
            }
            // Made without the lock, since waiting for the answer would block the screen's access
            // to the list.
            const std::shared_ptr<OnlineResult> r = LoginHelper::getDeviceOnlineStat(asked);
            const bool answered = r && r->nResult == ResultCode::LoginSuccess;
            int32_t state = 0;
            if (answered) {
                WQDevice stored;
                {
                    std::lock_guard<std::mutex> lock(listLock_);
                    d->DeviceSoftwareUpdateStatu = r->DeviceSoftwareUpdateStatu;
                    // Answers other than 1, 0 and 10 leave the present state as it is.
                    if (r->nOnlineStat == 1)
                        d->nOnlineStat = kOnlineRelay;
                    else if (r->nOnlineStat == 0)
                        d->nOnlineStat = kOffline;
                    else if (r->nOnlineStat == 10)
                        d->nOnlineStat = kNotAnswered;
                    d->llOnlineTime = now;
                    // A zero leaves the stored alarm setting alone. The same test further down
                    // picks the store call that does not write the alarm state.
                    if (r->nAlarmStat != 0)
                        d->isAlarmOn = r->nAlarmStat;
                    state = d->nOnlineStat;
                    stored = *d;
                }
                storeState(d, stored, r->nAlarmStat != 0, cloud);
            } else {
                std::lock_guard<std::mutex> lock(listLock_);
                // llOnlineTime is not renewed without an answer, so the device is asked about
                // again in the next round. Once its last good time is old enough, it changes to
                // not answered.
                if (now - d->llOnlineTime < kNoAnswerGraceMillis)
                    continue; // keeps its state for a while; nothing is stored
                d->nOnlineStat = kNotAnswered;
                state = kNotAnswered;
            }
            // r can be null when the call brought nothing, in which case the update state is
            // passed as 0.
            tellRowState(d->NDevID(), state, r ? r->DeviceSoftwareUpdateStatu : 0, answered);
            tellTableReload();
            // Checked after each device, because a single request can take long and a stopped
            // worker should not go through the rest of the list.
            if (nOnlineCheckThreadID.load() != g)
                return;
        }
        if (!sleepWhileCurrent(10, nOnlineCheckThreadID, g))
            return;
    }
}

// Copies the records themselves, so the caller can read them without the lock, and changes to them
// do not reach the list. The lock is held for the whole copy because the workers write single
// fields under it.
DeviceList ServerListModel::serverListSnapshot() const
{
    std::lock_guard<std::mutex> lock(listLock_);
    DeviceList out;
    out.reserve(serverList_.size());
    for (const auto &d : serverList_)
        out.push_back(std::make_shared<WQDevice>(*d));
    return out;
}
