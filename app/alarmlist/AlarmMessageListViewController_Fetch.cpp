// The alarm message list's fetches: the openings, the newest-message fetch
// with its counters, the history fetch with its local-store fallback, and
// the merge; see AlarmMessageListViewController.h.
#include "app/alarmlist/AlarmMessageListViewController.h"

#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <set>

using platform::Dispatch;

namespace {

// Strictly later, so two messages of the same second compare equal and a stable sort leaves them
// in the order they came.
bool newestFirst(const std::shared_ptr<AlarmMessage> &a, const std::shared_ptr<AlarmMessage> &b)
{
    return a->llAlarmTime > b->llAlarmTime;
}

} // namespace

// --- openings ----------------------------------------------------------------------

void AlarmMessageListViewController::takeDevice(const WQDevice &device, bool withHistoryWindow)
{
    state_->nDevID = device.NDevID();
    state_->lLastGetTime = device.lLastGetTime;
    strUsername_ = device.strUsername;
    strPassword_ = device.strPassword;
    strName_ = device.strName;
    // The history window starts at the device's last fetch time and ends at its lLastFreshTime.
    // StartGetAlarmMessage leaves it alone, so the next pull carries on from where earlier history
    // fetches had got to.
    if (withHistoryWindow) {
        state_->lBackGetStartTime = device.lLastGetTime;
        state_->lBackGetEndTime = device.lLastFreshTime;
    }
    state_->nAlarmMsgCount = device.nAlarmMsgCount;
}

void AlarmMessageListViewController::ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device)
{
    if (device) {
        // Read before takeDevice overwrites it, otherwise the comparison below would find the same
        // device every time.
        const int32_t before = state_->nDevID;
        takeDevice(*device, true);
        if (device->NDevID() != before) {
            hideActivityView();
            alarmMessageArray_.clear();
            // A store that gives nothing leaves the list empty until the fetch brings messages.
            if (std::optional<AlarmList> stored
                = databaseManager_->getAllAlarmInfoByDevID(state_->nDevID, state_->lLastGetTime, kFetchCount))
                alarmMessageArray_ = std::move(*stored);
            tvMessageList_->reloadData();
        }
    }
    // Set after the list is replaced, because the title carries its message count. With a null
    // device the fetch below runs again for the device taken last.
    setTitle();
    startNewestFetch();
}

void AlarmMessageListViewController::StartGetAlarmMessage(const std::shared_ptr<WQDevice> &device)
{
    if (!device)
        return;
    // Compared before takeDevice, which replaces the id. Rows of the previous device must be gone
    // before the new one's are put on top.
    if (device->NDevID() != state_->nDevID) {
        alarmMessageArray_.clear();
        tvMessageList_->reloadData();
    }
    takeDevice(*device, false);
    setTitle();
    startNewestFetch();
}

void AlarmMessageListViewController::RefreshAlarmMessage()
{
    startNewestFetch();
}

void AlarmMessageListViewController::startNewestFetch()
{
    // The increment makes an earlier fetch stale: its worker returns if it has not yet passed its
    // generation check. isRunning must be set before the dispatch, as the worker also returns when
    // it finds the screen closed.
    const int32_t generation = ++state_->nGetThreadID;
    state_->isRunning = true;
    // The login strings are plain members of the screen, so they are copied here on the main
    // thread and the worker gets its own account.
    WQDevice account;
    account.setDevID(state_->nDevID);
    account.strUsername = strUsername_;
    account.strPassword = strPassword_;
    Dispatch::globalAsync([state = state_, account, generation, screen = QPointer(this)] {
        GetAlarmMessageThreadFunc(state, account, generation, screen);
    });
}

void AlarmMessageListViewController::setTitle()
{
    lblTitle_->setText(titleText());
}

QString AlarmMessageListViewController::titleText() const
{
    // An unset and an empty name both fall back to the device id. A device named Door with 12
    // messages gives "Door (12)", and with none just "Door".
    const QString name = strName_ && !strName_->empty() ? QString::fromStdString(*strName_)
                                                        : QString::number(state_->nDevID.load());
    if (alarmMessageArray_.empty())
        return name;
    return QStringLiteral("%1 (%2)").arg(name).arg(alarmMessageArray_.size());
}

// --- closing and cancelling ------------------------------------------------------------

void AlarmMessageListViewController::onBackClick()
{
    if (playDelegate_)
        playDelegate_->QuitAlarmMessageList({});
    // A worker that has not reached its check yet returns without asking a server, and an overlay
    // block still queued leaves the overlay down.
    ++state_->nGetThreadID;
    state_->isRunning = false;
    alarmMessageArray_.clear();
    tvMessageList_->reloadData();
    vAlarmImageShowView_->hide();
    vAlarmFaceContainer_->hide();
    Presenter::dismiss(this, false);
}

void AlarmMessageListViewController::onCancelGettingMsgClick()
{
    ++state_->nGetThreadID;
    hideActivityView();
}

void AlarmMessageListViewController::onCancelActivityClick()
{
    hideActivityView();
    ++state_->nGetThreadID;
}

// --- the newest-message fetch ------------------------------------------------------------

void AlarmMessageListViewController::GetAlarmMessageThreadFunc(std::shared_ptr<FetchState> state, WQDevice account,
    int32_t generation, QPointer<AlarmMessageListViewController> screen)
{
    // The QPointer is tested inside the main-queue block, not on the worker: the screen is
    // destroyed on the main thread, so there it cannot vanish between the test and the work.
    const auto onMain = [screen](std::function<void(AlarmMessageListViewController &)> work) {
        Dispatch::mainAsync([screen, work = std::move(work)] {
            if (screen)
                work(*screen);
        });
    };
    // The overlay shows only for a fetch still current when the main queue
    // gets to it: a cancel or the back action before then leaves it down.
    onMain([generation](AlarmMessageListViewController &s) {
        if (s.state_->isRunning && s.state_->nGetThreadID == generation)
            s.showactivityView();
    });
    if (!state->isRunning || state->nGetThreadID != generation)
        return;
    {
        // A screen without a device waits for the history read to end.
        std::unique_lock<std::mutex> lock(state->searchMutex);
        // The condition is tested before sleeping, so a fetch that has a device id passes straight
        // through even while a history fetch runs.
        state->searchEnded.wait(lock, [&] { return state->nDevID > 0 || !state->isSearching; });
    }
    // The id is read again because it may have been set while the worker waited.
    account.setDevID(state->nDevID);
    const AlarmMessageList reply
        = AlarmServerClient::AlarmGetMessageList(account, state->lLastGetTime, *state->usingAlarmSeverIndex);

    // The fetch times and the unread count stay as they were, so the next fetch asks from the same
    // time again.
    if (reply.outcome == AlarmFetch::NoServer) {
        onMain([](AlarmMessageListViewController &s) {
            s.hideActivityView();
            s.toast("cloudServiceViewControllerHudTryAgainLater");
            ++s.delivered_;
        });
        return;
    }

    const int32_t devID = state->nDevID;
    AlarmList records;
    std::set<int32_t> seen; // a reply that lists a message twice gives it once
    int64_t newest = 0;
    // Optional, so that the first accepted message sets it; a start value of 0 would win every
    // minimum. Times 300, 100 and 200 end as newest 300 and oldest 100.
    std::optional<int64_t> oldest;
    for (const std::shared_ptr<AlarmMessage> &m : reply.messages) {
        if (m->nDevID != devID || !seen.insert(m->nSaveID).second)
            continue;
        records.push_back(m);
        newest = std::max(newest, m->llAlarmTime);
        oldest = oldest ? std::min(*oldest, m->llAlarmTime) : m->llAlarmTime;
    }

    if (reply.outcome == AlarmFetch::NoMessages || records.empty()) {
        // A reply holding only other devices' messages says nothing about
        // this one: the fetch times stay, so nothing is skipped next time.
        const bool refused = reply.result && *reply.result < 1;
        if (refused) {
            // Tested before the reset below: the stored count is cleared only when there was
            // something unread.
            if (state->nAlarmMsgCount >= 1) {
                onMain([](AlarmMessageListViewController &s) {
                    s.storeCounters(true);
                    s.GetAlarmMessageResult(std::nullopt);
                });
                ++state->nGetThreadID;
            }
            state->nAlarmMsgCount = 0;
        }
        onMain([](AlarmMessageListViewController &s) {
            s.hideActivityView();
            s.toast("noticeNoNewMsg");
            ++s.delivered_;
        });
        // Ends this generation, so an overlay block the main queue has not reached yet does not
        // show for a finished fetch.
        ++state->nGetThreadID;
        return;
    }

    // Must be set before the block below is queued, since storeCounters reads the new time from
    // the shared state.
    state->lLastGetTime = newest;
    // The end of the history window is only ever raised here. With the end at 50 and a batch
    // reaching back to 100 it becomes 100, so the next history fetch covers the stretch between
    // them; an end of 150 stays.
    if (*oldest > state->lBackGetEndTime)
        state->lBackGetEndTime = *oldest;
    onMain([records](AlarmMessageListViewController &s) {
        s.storeCounters(false);
        s.GetAlarmMessageResult(records);
    });
    state->nAlarmMsgCount = 0;
    ++state->nGetThreadID;
}

void AlarmMessageListViewController::storeCounters(bool fromStoredEntry)
{
    AppDelegate *app = AppDelegate::shared();
    if (app)
        app->_isToLoadDeviceList = true;
    const int32_t devID = state_->nDevID;
    const int64_t time = state_->lLastGetTime;
    if (app && app->isUserLogin()) {
        CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
        std::shared_ptr<WQDevice> entry;
        if (fromStoredEntry) {
            // After a refusal the entry already held is changed in place, and if the cloud store
            // has none, nothing is written.
            entry = cloud.deviceWithID(devID);
        } else {
            // Carries just the id and the fields set below; the rest keep the defaults of a new
            // WQDevice.
            entry = std::make_shared<WQDevice>();
            entry->setDevID(devID);
        }
        if (!entry)
            return;
        entry->nAlarmMsgCount = 0;
        entry->lLastFreshTime = time;
        entry->lLastGetTime = time;
        entry->strUsername = strUsername_;
        entry->strPassword = strPassword_;
        cloud.updateAlarmInfo(*entry);
        return;
    }
    // Reached without a logged-in user or without an AppDelegate: the same values go to the local
    // store, with 0 as the unread count.
    databaseManager_->updateDeviceAlarmInfoDevID(devID, 0, time, time, strUsername_, strPassword_);
}

void AlarmMessageListViewController::GetAlarmMessageResult(const std::optional<AlarmList> &records)
{
    ++delivered_;
    hideActivityView();
    if (!records) {
        toast("noticNOAlarmMsg");
        return;
    }
    // Messages the list holds already (same device and message) are not
    // shown again; the store keeps each message once by itself.
    std::set<std::pair<int32_t, int32_t>> shown;
    for (const std::shared_ptr<AlarmMessage> &m : alarmMessageArray_)
        shown.insert({ m->nDevID, m->nSaveID });
    AlarmList fresh;
    // The insert both tests and remembers, so a message occurring twice within the records is also
    // taken once.
    for (const std::shared_ptr<AlarmMessage> &m : *records)
        if (shown.insert({ m->nDevID, m->nSaveID }).second)
            fresh.push_back(m);
    // Stores the whole batch, and does so before the early return, so that messages already on
    // screen reach the store too.
    databaseManager_->addAlarmInfosArray(*records);
    if (fresh.empty()) {
        toast("noticeNoNewMsg");
        return;
    }
    // Only the new messages are sorted, then put in front as a block. The list stays newest first
    // as long as none of them is older than the present first row; merge, by contrast, sorts the
    // whole list.
    std::stable_sort(fresh.begin(), fresh.end(), newestFirst);
    alarmMessageArray_.insert(alarmMessageArray_.begin(), fresh.begin(), fresh.end());
    setTitle();
    tvMessageList_->reloadData();
    // At row 0 the new messages are in view already and need no notice.
    if (!alarmMessageArray_.empty() && firstVisibleRow() != 0)
        showNewMessageNotice(alarmMessageArray_.front());
}

// --- the history fetch -------------------------------------------------------------------

void AlarmMessageListViewController::StartGetMoreHistoryMessage()
{
    // One history fetch at a time. Testing and then setting the flag needs no lock, because both
    // happen on the main thread.
    if (state_->isSearching)
        return;
    state_->setSearching(true);
    footerRefreshing_ = true;
    footer_->show();
    footer_->raise();
    WQDevice account;
    account.setDevID(state_->nDevID);
    account.strUsername = strUsername_;
    account.strPassword = strPassword_;
    // The store is captured by shared pointer, so it outlives the screen if the worker is still
    // reading from it.
    Dispatch::globalAsync([state = state_, account, store = databaseManager_, screen = QPointer(this)] {
        GetMoreAlarmMessageThreadFunc(state, account, store, screen);
    });
}

void AlarmMessageListViewController::StopGetMoreHistoryMessage()
{
    state_->setSearching(false);
}

void AlarmMessageListViewController::GetMoreAlarmMessageThreadFunc(std::shared_ptr<FetchState> state,
    WQDevice account, std::shared_ptr<DataBaseManager> store, QPointer<AlarmMessageListViewController> screen)
{
    // Hands the pull to the local store. If the screen is gone the flag is cleared here instead,
    // or a newest-message fetch waiting for the search to end would stay blocked.
    const auto fromStore = [screen, state] {
        Dispatch::mainAsync([screen, state] {
            if (screen)
                screen->GetMoreAlarmMessageFromDataBase(kFetchCount);
            else
                state->setSearching(false);
        });
    };
    int64_t to = state->lBackGetEndTime;
    const int64_t from = state->lBackGetStartTime;
    const int32_t devID = state->nDevID;
    if (devID <= 0) {
        fromStore();
        return;
    }
    account.setDevID(devID);
    const AlarmMessageList reply
        = AlarmServerClient::AlarmGetMessageListWithCondition(account, from, to, *state->usingAlarmSeverIndex);
    if (reply.outcome != AlarmFetch::Messages) {
        fromStore();
        return;
    }
    AlarmList taken;
    AlarmList fresh;
    for (const std::shared_ptr<AlarmMessage> &m : reply.messages) {
        // A single message of another device discards the whole reply, unlike the newest-message
        // fetch, which skips just that message. The window end has not been written yet, so it
        // stays.
        if (m->nDevID != devID) {
            fromStore();
            return;
        }
        std::shared_ptr<AlarmMessage> record;
        // The stored record is preferred over the server's copy. If the lookup still yields null,
        // the server's message is used and counts as new.
        if (store->checkIsAlarmMsgExistWithID(m->nSaveID, m->nDevID))
            record = store->getAlarmInfoBySaveID(m->nSaveID, m->nDevID);
        if (!record) {
            record = m;
            fresh.push_back(m);
        }
        taken.push_back(record);
        // Moves down only: with the end at 500, messages at 480, 450 and 470 leave it at 450, and
        // one at 520 changes nothing.
        to = std::min(to, record->llAlarmTime);
    }
    // Written even when every message was known already, so the next pull asks further back
    // instead of getting the same batch again.
    state->lBackGetEndTime = to;
    if (fresh.empty()) {
        fromStore();
        return;
    }
    Dispatch::mainAsync([screen, state, taken, fresh] {
        if (screen)
            screen->GetMoreAlarmMessageResult(taken, fresh);
        else
            state->setSearching(false);
    });
}

void AlarmMessageListViewController::GetMoreAlarmMessageResult(const AlarmList &all, const AlarmList &newRecords)
{
    ++delivered_;
    StopGetMoreHistoryMessage();
    endFooterRefreshing();
    hideActivityView();
    // Just the new records go to the store, while the merge takes all of them, since a stored
    // message need not be on screen yet.
    databaseManager_->addAlarmInfosArray(newRecords);
    const std::vector<int> added = merge(all);
    if (added.empty())
        return;
    tvMessageList_->reloadData();
    // merge returns the rows in batch order, not ascending, hence the minimum. The scroll bar
    // counts in points: first added row 10 in a table 600 high, with rows of 120, gives 1200. The
    // bar clamps values to its range, so the table is reloaded first.
    const int top = *std::min_element(added.begin(), added.end());
    tvMessageList_->verticalScrollBar()->setValue(top * rowHeightForTableHeight(tvMessageList_->height()));
    setTitle();
}

void AlarmMessageListViewController::GetMoreAlarmMessageFromDataBase(int32_t count)
{
    ++delivered_;
    endFooterRefreshing();
    StopGetMoreHistoryMessage();
    const int32_t devID = state_->nDevID;
    // The list is newest first, so its last row has the oldest time shown and the read continues
    // from there. An empty list has no such time and reads without one.
    const std::optional<AlarmList> stored = alarmMessageArray_.empty()
        ? databaseManager_->getAllAlarmInfoByDevID(devID, count)
        : databaseManager_->getAllAlarmInfoByDevID(devID, alarmMessageArray_.back()->llAlarmTime, count);
    if (stored && !stored->empty() && !merge(*stored).empty())
        tvMessageList_->reloadData();
    setTitle();
}

std::vector<int> AlarmMessageListViewController::merge(const AlarmList &batch)
{
    // The message id alone is the key, so the list must hold a single device's messages. Null
    // entries in the batch are skipped.
    std::set<int32_t> collected;
    for (const std::shared_ptr<AlarmMessage> &m : alarmMessageArray_)
        collected.insert(m->nSaveID);
    AlarmList added;
    for (const std::shared_ptr<AlarmMessage> &m : batch)
        if (m && collected.insert(m->nSaveID).second)
            added.push_back(m);
    // An empty result means the list is untouched, and the callers then skip the reload.
    if (added.empty())
        return {};
    alarmMessageArray_.insert(alarmMessageArray_.end(), added.begin(), added.end());
    std::stable_sort(alarmMessageArray_.begin(), alarmMessageArray_.end(), newestFirst);
    // Rows are looked up after the sort, because sorting moves the added messages. A list with
    // times 500 and 300 that gains 400 and 200 becomes 500, 400, 300, 200, and the result is rows
    // 1 and 3. The search compares pointers, so it finds exactly the objects inserted above.
    std::vector<int> rows;
    for (const std::shared_ptr<AlarmMessage> &m : added)
        rows.push_back(int(std::find(alarmMessageArray_.begin(), alarmMessageArray_.end(), m) - alarmMessageArray_.begin()));
    return rows;
}
