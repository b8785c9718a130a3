// Pull-to-search on the device list: pulling the list 70 points past its
// top and letting go searches the LAN; every device that answers and is not
// stored yet is added (to the local store, or to the cloud account's copy
// marked to be bound), the stored ones get their LAN address, a toast tells
// the outcome and the list reloads. The LAN address loop pauses meanwhile.
//
// Opening a device while a search runs ends the header's search state but
// not the search: its new devices are still stored, without a toast, rather
// than lost.
#include "app/devices/PullToSearch.h"
#include "app/devices/ServerListViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "platform/Dispatch.h"

#include <QPointer>

#include <chrono>
#include <thread>

namespace {

constexpr double kThreshold = RefreshHeaderView::kHeight; // points of pull
constexpr int kAnimationMs = 300;
constexpr int kToastMs = 1000;

} // namespace

void ServerListViewController::addPullToRefreshHeader()
{
    refreshHeaderView_ = new RefreshHeaderView;
    refreshHeaderView_->refreshLabel()->setText(L("pullToSearch"));
    table_->setHeaderView(refreshHeaderView_);
    table_->onWillBeginDragging = [this] { scrollViewWillBeginDragging(); };
    table_->onDidScroll = [this](double y) { scrollViewDidScroll(y); };
    table_->onDidEndDragging = [this] { scrollViewDidEndDragging(); };
}

void ServerListViewController::showEmptyRows(bool shown)
{
    if (!model_->serverList().empty())
        return;
    for (QWidget *row : rows_)
        row->setVisible(shown);
}

void ServerListViewController::scrollViewWillBeginDragging()
{
    if (model_->isSearching.load() || listMode_ != Normal)
        return;
    isDragging_ = true;
    showEmptyRows(false);
}

void ServerListViewController::scrollViewDidScroll(double y)
{
    if (listMode_ != Normal) {
        refreshHeaderView_->refreshLabel()->hide();
        refreshHeaderView_->refreshArrow()->hide();
        return;
    }
    if (model_->isSearching.load()) {
        if (y > 0)
            table_->setContentInsetTop(0);
        else if (y >= -kThreshold)
            table_->setContentInsetTop(-y);
        return;
    }
    if (!isDragging_ || y >= 0)
        return;
    const bool past = y < -kThreshold;
    refreshHeaderView_->refreshLabel()->setText(L(past ? "releaseToStartSearch" : "pullToSearch"));
    refreshHeaderView_->refreshLabel()->show();
    refreshHeaderView_->setArrowTurned(past);
}

void ServerListViewController::scrollViewDidEndDragging()
{
    if (model_->isSearching.load() || listMode_ != Normal)
        return;
    isDragging_ = false;
    showEmptyRows(true);
    if (table_->contentOffsetY() <= -kThreshold)
        startSearch();
}

void ServerListViewController::startSearch()
{
    model_->isSearching = true;
    RefreshHeaderView *header = refreshHeaderView_;
    header->refreshLabel()->setText(L("lblSearching"));
    header->refreshLabel()->show();
    header->refreshArrow()->hide();
    header->refreshSpinner()->startAnimating();
    table_->setContentInsetTop(kThreshold, kAnimationMs);
    model_->stopIPUpdateThread();
    searchPausedIPLoop_ = model_->nIPUpdatehreadID.load();
    model_->keptSearchID = -1; // this search finds what a kept one would
    const int32_t g = ++model_->nCurrentSearchID;
    if (model_->serverList().empty())
        reloadTable();
    std::weak_ptr<ServerListModel> weak = model_;
    QPointer<ServerListViewController> self(this);
    platform::Dispatch::globalAsync([weak, self, g] { deviceSearchThreadFunc(weak, self, g); });
}

void ServerListViewController::deviceSearchThreadFunc(
    std::weak_ptr<ServerListModel> weak, QPointer<ServerListViewController> self, int32_t g)
{
    auto current = [weak, g] {
        auto model = weak.lock();
        return model && (model->nCurrentSearchID.load() == g || model->keptSearchID.load() == g);
    };
    // One LAN search at a time: a sweep of the online check or a pass of
    // the address loop that already runs ends within its own wait.
    for (bool expected = false;; expected = false) {
        auto model = weak.lock();
        if (!model || !current())
            return;
        if (model->isSearchingWeak.compare_exchange_strong(expected, true))
            break;
        model.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::optional<DeviceScanner::DeviceList> found = DeviceScanner::getLocalDeviceFromLan();
    if (auto model = weak.lock())
        model->isSearchingWeak = false;
    if (!current())
        return;
    const ServerListModel::DeviceList devices = found ? *found : ServerListModel::DeviceList {};
    // The worker waits for its result to be handled, as long as the search
    // is the current one.
    platform::Dispatch::syncMain(
        [self, g, devices] {
            if (!self)
                return;
            if (self->model_->keptSearchID.load() == g)
                self->deviceSearchResult(devices, true);
            else if (self->model_->nCurrentSearchID.load() == g && self->model_->isSearching.load())
                self->deviceSearchResult(devices, false);
        },
        std::chrono::seconds(30), current);
}

void ServerListViewController::deviceSearchResult(const ServerListModel::DeviceList &found, bool quiet)
{
    model_->keptSearchID = -1;
    QString message = L("noticeAddDevice");
    const bool anyFound = !found.empty();
    bool anyNew = false;
    AppDelegate *app = AppDelegate::shared();
    if (app && app->isUserLogin()) {
        CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
        for (const auto &f : found) {
            if (cloud.deviceExist(f.get()))
                continue;
            // Bound to the account by the cloud sync.
            f->ServerStatu = ServerListModel::kWaitingForUpload;
            if (cloud.addDevices({ f }) < 1)
                continue;
            message += QStringLiteral(" %1").arg(f->NDevID());
            anyNew = true;
        }
    } else {
        DataBaseManager &store = model_->databaseManager();
        for (const auto &f : found) {
            if (!store.isInfoExist(*f)) {
                if (!store.addLoginInfo(*f))
                    continue; // neither reported nor counted
                message += QStringLiteral(" %1").arg(f->NDevID());
                anyNew = true;
            }
            if (f->isAlarmOn != 0)
                store.updateLoginInfoWithAlarmStatu(*f);
            else
                store.updateLoginInfo(*f);
        }
    }
    if (!quiet)
        stopSearch();
    // After the user moved on to a device, the loop stays with whoever
    // stopped it since (the live view brings it back when it closes).
    if (!quiet || model_->nIPUpdatehreadID.load() == searchPausedIPLoop_)
        model_->startIPUpdateThread();
    if (quiet) {
        // The user has moved on to a device: the list takes the new devices
        // without a word.
        if (anyFound && app) {
            app->_isToLoadDeviceList = true;
            app->_isListModify = app->_isListModify || anyNew;
        }
        loadServerList();
        reloadTable();
        recountUpdateBadge();
        return;
    }
    NoticeDeviceFound(anyFound, anyNew, message);
}

void ServerListViewController::NoticeDeviceFound(bool found, bool foundNew, const QString &message)
{
    AppDelegate *app = AppDelegate::shared();
    if (found) {
        if (app) {
            app->_isToLoadDeviceList = true;
            if (foundNew)
                app->_isListModify = true;
        }
        ToastView::showToast(window(), foundNew ? message : L("noticeSearchFinish"), ToastView::Center, kToastMs);
        loadServerList();
        reloadTable();
    } else {
        ToastView::showToast(window(), L("noticeNoNewDEVFound"), ToastView::Center, kToastMs);
        model_->endSearching();
        if (model_->serverList().empty())
            reloadTable();
    }
    recountUpdateBadge();
}

void ServerListViewController::stopSearch(bool keepResult)
{
    const bool wasSearching = model_->endSearching();
    if (keepResult && wasSearching) {
        model_->keptSearchID = model_->nCurrentSearchID.load();
    } else {
        model_->keptSearchID = -1;
        ++model_->nCurrentSearchID; // a search still running is dropped
    }
    QPointer<ServerListViewController> self(this);
    table_->setContentInsetTop(0, kAnimationMs, [self] {
        if (self)
            self->stopLoadingComplete();
    });
    refreshHeaderView_->setArrowTurned(false);
}

void ServerListViewController::stopLoadingComplete()
{
    refreshHeaderView_->refreshLabel()->setText(L("pullToSearch"));
    refreshHeaderView_->refreshLabel()->show();
    refreshHeaderView_->refreshArrow()->show();
    refreshHeaderView_->refreshSpinner()->stopAnimating();
}
