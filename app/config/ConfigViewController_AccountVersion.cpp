// The configuration screen's device account panel (page 112) and version
// panel (page 116): what their reads bring, the account's save and where
// the new account is kept, and the firmware update's check and start
// results. See ConfigViewController.h.
//
// A new account is kept only once the device took it (result 256): then
// the device entry, the store it came from and, with a cloud account, the
// cloud service's own device record follow, so that the next sync of the
// device list cannot bring the old password back.
#include "app/config/ConfigViewController.h"

#include "app/account/LoginAlertController.h"
#include "app/config/AccountConfigView.h"
#include "app/config/AccountStores.h"
#include "app/config/ConfigResultText.h"
#include "app/config/UIConfigItemView.h"
#include "app/config/VersionInfoView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainTabViewController.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "platform/NotificationCenter.h"

#include <QPointer>

namespace {

constexpr int kToastMs = 1000;

// The key of a device in the tab screen's table of waiting updates.
std::string updateKeyOf(const WQDevice &device)
{
    return std::to_string(device.NDevID());
}

} // namespace

void ConfigViewController::wireAccountAndVersionPanels()
{
    connect(accountConfigView_->form()->btnUserSave(), &QAbstractButton::clicked, this,
        [this] { onAccountSaveClick(); });
    connect(versionInfoView_->btnVersionUpdate(), &QAbstractButton::clicked, this,
        [this] { onShowDeviceUpdateInfoClick(); });
}

// --- the device account -------------------------------------------------------

void ConfigViewController::getAccountConfigResult(const std::shared_ptr<AccountInfo> &record)
{
    if (!readSucceeded(record, false))
        return;
    userConfig_->nUID = record->nUID;
    userConfig_->strUsername = record->strUsername;
    userConfig_->strPassword = record->strPassword;
    userConfig_->nResult = record->nResult;
    accountConfigView_->showAccount(*userConfig_);
}

void ConfigViewController::onAccountSaveClick()
{
    AccountForm *form = accountConfigView_->form();
    form->endEditing();
    const AccountForm::Edit edit = form->accountFromForm(*userConfig_);
    if (edit.alertKey) {
        FunctionTools::showAlertTitle(QString(), L(edit.alertKey));
        return;
    }
    // Always sent, also when nothing changed.
    setAccountConfig(edit.record);
}

void ConfigViewController::storeAccount(const AccountInfo &account)
{
    QPointer<ConfigViewController> self(this);
    accountstores::follow(serverInfo_, account, [self](NetworkOperationResultCodeType type, const QString &text) {
        // The device has the account either way; a cloud record that did not
        // follow is told (an expired login with the password prompt).
        if (!self || type == NetworkOperationResultCodeType::Success
            || LoginAlertController::showIfLoginExpired(type, self->window()))
            return;
        ToastView::showToast(self->window(), L("noticeCloudDeviceNotUpdated") + text, ToastView::Center, kToastMs);
    });
    updateServerListData();
    if (AppDelegate *app = AppDelegate::shared()) {
        // The reload above took the flags; the device list still has to.
        app->_isToLoadDeviceList = true;
        app->_isListModify = true;
    }
}

// --- versions and the firmware update ----------------------------------------

void ConfigViewController::getVersionInfoResult(const std::shared_ptr<VersionInfo> &record)
{
    if (!readSucceeded(record, false))
        return;
    *versionInfo_ = *record;
    if (serverInfo_)
        versionInfo_->nServerID = serverInfo_->NDevID();
    versionInfoView_->showVersion(*versionInfo_);
}

void ConfigViewController::onShowDeviceUpdateInfoClick()
{
    // The device list decides whether an update waits ("2"), not what the
    // device said here: the button's title may promise an update while a
    // tap only checks.
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    bool waiting = false;
    if (tabs && serverInfo_) {
        const auto &states = tabs->deviceShouldUpdate();
        const auto it = states.find(updateKeyOf(*serverInfo_));
        waiting = it != states.end() && it->second == "2";
    }
    if (waiting)
        startDeviceUpdate();
    else
        getDeviceUpdateInfo();
}

void ConfigViewController::getDeviceUpdateResult(const std::shared_ptr<DeviceUpdateInfo> &record)
{
    ++handledResults_;
    HideActivityView();
    if (!record) {
        ToastView::showToast(
            window(), L("noticeGetConfigFail") + L(configresult::noRecordKey()), ToastView::Center, kToastMs);
        return;
    }
    *updateInfo_ = *record;
    if (record->nResult == ResultCode::LoginSuccess)
        ToastView::showToast(window(), L("noticeDeviceNOUpdate"), ToastView::Center, kToastMs);
    else
        showFailure("noticeGetConfigFail", record->nResult, record->nReason);
}

QString ConfigViewController::updateStartText(int32_t code, int32_t reason)
{
    switch (code) {
    case ResultCode::LoginSuccess:
        return L("btnDeviceUpdateStart");
    case ResultCode::DeviceNoUpdate:
        return L("noticeDeviceNOUpdate");
    case ResultCode::DeviceNoUpdateApMode:
        return L("noticeGetConfigFail") + L("noticeAPCanNotUpdate");
    default:
        // A refusal names its reason; only no connection reads as one.
        return failureText("noticeGetConfigFail", code, reason);
    }
}

void ConfigViewController::startDeviceUpdateResult(int32_t code, int32_t reason)
{
    ++handledResults_;
    HideActivityView();
    FunctionTools::showAlertTitle(QString(), updateStartText(code, reason));
    if (code != ResultCode::LoginSuccess)
        return;
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    // A whole string moved in: a literal assigned over the entry operator[]
    // had just made looked to g++ 12 like an overlapping copy (-Wrestrict).
    if (tabs && serverInfo_)
        tabs->deviceShouldUpdate().insert_or_assign(updateKeyOf(*serverInfo_), std::string("0"));
    civVersion_->imgDeviceUpdate()->hide();
    platform::NotificationCenter::defaultCenter().post("reloadServerList");
    layoutMenu();
    if (tabs)
        tabs->shouldShowDeviceUpdateRedPoint();
}
