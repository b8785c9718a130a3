// The playback tab's cloud source: choosing it, the account's token check
// and the cloud recording search; see RecFileSearchViewController.h.
//
// The search keeps no generation: the tab lives for the whole run, and a
// late answer (after the user chose another device or left the tab) still
// shows its notice or presents its list, as the progress overlay covered
// the form until then.
#include "app/playback/RecFileSearchViewController.h"

#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/cloud/CloudExchanges.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/playback/CloudFileViewController.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"

#include "WQSDK/connect/WQDevice.h"
#include "platform/Dispatch.h"

namespace {

// An information notice that goes after 1 s.
void showInfo(const QString &text)
{
    ProgressOverlay::showInfoWithStatus(text);
    ProgressOverlay::dismissWithDelay(1.0);
}

} // namespace

void RecFileSearchViewController::onbtnSselectCloudClick()
{
    AppDelegate *app = AppDelegate::shared();
    const bool loggedIn = app && app->isUserLogin();
    const bool hasDevice = nServerSelectedIndex_ >= 0 && size_t(nServerSelectedIndex_) < serverList_.size();
    const bool hasService
        = hasDevice && WQDeviceCloud::serviceID(*serverList_[size_t(nServerSelectedIndex_)]).value_or(0) != 0;
    if (loggedIn && hasService) {
        btnSelectLocal_->setSelected(false);
        btnSelectCloud_->setSelected(true);
        refreshTypeSelectionFrame();
        return;
    }
    showInfo(L(loggedIn ? "recFileSearchViewControllerHudNoCloudService" : "recFileSearchViewControllerHudLoginFirst"));
}

void RecFileSearchViewController::searchCloudButtonPressed()
{
    ProgressOverlay::show();
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    const CLDUser user = store.userInfo();
    // Only a mobile account's list is kept by timestamp; an e-mail account
    // always asks for the whole list.
    const int64_t timestamp = NSStringFormatter::isMobileString(QString::fromStdString(user.username))
        ? store.timestamp().value_or(0)
        : 0;
    QPointer<RecFileSearchViewController> self(this);
    CLDNetworkOperation::shareOperation().deviceListWithAccessToken(store.accessToken().value_or(std::string()),
        timestamp, [self](NetworkOperationResultCodeType type, const QString &description, const nlohmann::json &) {
            using Type = NetworkOperationResultCodeType;
            platform::Dispatch::mainAsync([self, type, description] {
                if (!self)
                    return;
                if (type == Type::Success || type == Type::UpToDate)
                    self->searchCloudFile();
                else if (!handoff::showPromptIfLoginExpired(type, self->window()))
                    ClockTimer::singleShot(0.5, self, [description] { showInfo(description); });
            });
        });
}

void RecFileSearchViewController::searchCloudFile()
{
    if (nServerSelectedIndex_ < 0 || size_t(nServerSelectedIndex_) >= serverList_.size()) {
        ProgressOverlay::dismiss();
        showToast(L("noticeSelectDevice"));
        return;
    }
    const std::shared_ptr<WQDevice> device = serverList_[size_t(nServerSelectedIndex_)];
    CloudFileListInfo info;
    info.record_type = 0; // every type, whatever the type row shows
    info.user = CLDDatabaseManager::defaultManager().userInfo();
    info.device = *device;
    info.date = date_;
    info.start_time = beginTime_;
    info.end_time = endTime_;
    // The tab outlives the search: a late answer still shows.
    CloudFileViewController::search(info, device, this);
}
