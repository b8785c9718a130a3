// The alarm and prompt page of the configuration screen: its reading and
// sending, the armed state kept in the device stores, the login that opens
// the alarm-area editor, and the sensor manager. See ConfigViewController.h
// and AlarmAndPromptView.h.
#include "app/config/ConfigViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/AlarmMenuItem.h"
#include "app/config/UIAlarmAndPromtItem.h"
#include "app/widgets/ResultText.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QPointer>

namespace {

constexpr int kToastMs = 1000;

} // namespace

void ConfigViewController::buildAlarmPage()
{
    connect(alarmAndPromptView_->btnAlarmAndPromptSave(), &QAbstractButton::clicked, this,
        [this] { onAlarmSaveClick(); });
    connect(alarmAndPromptView_->btnAlarmDeviceManage(), &QAbstractButton::clicked, this,
        [this] { showAlarmDeviceManageView(); });
    connect(alarmAndPromptView_->btnArea()->btnAction(), &QAbstractButton::clicked, this,
        [this] { loginConfigServer(); });
}

AlarmAndPromptView *ConfigViewController::alarmAndPromptPanel() const
{
    return alarmAndPromptView_;
}

int32_t ConfigViewController::armedState(int32_t current, bool armed)
{
    // Entries of the newer list keep 20/10, all others 2/1.
    if (current == 0 || current == 10 || current == 20)
        return armed ? 20 : 10;
    return armed ? 2 : 1;
}

// --- reading and sending ------------------------------------------------------

void ConfigViewController::getAlarmAndPromptConfigResult(const std::shared_ptr<AlarmPromptInfo> &record)
{
    if (!readSucceeded(record, false))
        return;
    *alarmAndPromptInfo_ = *record;
    alarmAndPromptView_->showTable(true);
    const bool anything = alarmAndPromptView_->takeReading(*record);
    if (serverInfo_)
        updateOnekeyAlarmStatuWith(serverInfo_, record);
    if (!anything) {
        ShowConfigView();
        ToastView::showToast(window(), L("noticeGetConfigFail"), ToastView::Center, kToastMs);
        return;
    }
    alarmAndPromptView_->initAlarmUI();
}

void ConfigViewController::onAlarmSaveClick()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    setAlarmAndPromptConfig(alarmAndPromptView_->recordToSave());
}

void ConfigViewController::setAlarmAndPromptConfigResult(const std::shared_ptr<AlarmPromptInfo> &record)
{
    const bool sent = record->nResult == ResultCode::LoginSuccess;
    // The store first: writeFinished returns to the menu.
    if (sent && serverInfo_)
        updateOnekeyAlarmStatuWith(serverInfo_, record);
    writeFinished(record, [this, record] { alarmAndPromptView_->takeSent(*record); });
}

// --- the armed state in the device stores -----------------------------------

void ConfigViewController::updateOnekeyAlarmStatuWith(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AlarmPromptInfo> &config)
{
    // On the main thread, where the screens read and write the same entries.
    const bool on = config->bMainAlarmSwitch;
    AppDelegate *app = AppDelegate::shared();
    if (app && app->isUserLogin()) {
        if (std::shared_ptr<WQDevice> entry = CLDDatabaseManager::defaultManager().deviceWithID(device->nDevID)) {
            entry->isAlarmOn = armedState(entry->isAlarmOn, on);
            CLDDatabaseManager::defaultManager().updateLoginInfo(*entry);
        }
    } else if (databaseManager_) {
        device->isAlarmOn = databaseManager_->getAlarmOnInfo(*device);
        device->isAlarmOn = armedState(device->isAlarmOn, on);
        databaseManager_->updateAlarmStatu(*device);
    }
    if (app) {
        app->_isToLoadDeviceList = true;
        app->_isListModify = true;
    }
    platform::NotificationCenter::defaultCenter().post(handoff::kDeviceListChange);
}

// --- the alarm-area editor ----------------------------------------------------

namespace {

std::function<void(std::function<void()>)> &areaLoginStarter()
{
    static std::function<void(std::function<void()>)> starter;
    if (!starter)
        starter = [](std::function<void()> work) { platform::Dispatch::globalAsync(std::move(work)); };
    return starter;
}

} // namespace

void ConfigViewController::setAreaLoginStarter(std::function<void(std::function<void()>)> starter)
{
    areaLoginStarter() = std::move(starter);
}

void ConfigViewController::loginConfigServer()
{
    if (!FunctionTools::isNetworkActive()) {
        ToastView::showToast(window(), L("toastNetWorkDisable"), ToastView::Center, kToastMs);
        return;
    }
    if (!alarmAndPromptView_->aiAlarmMainSwitch()->isOn()) {
        ToastView::showToast(window(), L("str_AlarmSwitch"), ToastView::Center, kToastMs);
        return;
    }
    if (!alarmAndPromptView_->fields().canAlarmArea) {
        FunctionTools::showAlertTitle(L("str_device_does_not_support_custom"), QString());
        return;
    }
    const std::shared_ptr<WQDevice> device = serverInfo_;
    if (!device)
        return;
    // An entry reached only through its stored relay cannot be logged in to
    // here: say so rather than wait for a result that never comes.
    if (device->nAddType == AddType::RelayOnly) {
        ToastView::showToast(window(), L("str_alarm_area_no_login"), ToastView::Center, kToastMs);
        return;
    }
    ShowActivityView(L("lblGettingConfig"));
    // Both ids at the tap: a worker of an earlier tap that starts late then
    // can neither open the editor nor end this login.
    const int32_t mine = ++ids_->m_nLoginID;
    const uint32_t sdkLogin = OperationIds::loginHelper.begin();
    std::shared_ptr<OpIds> ids = ids_;
    QPointer<ConfigViewController> self(this);
    areaLoginStarter()([ids, mine, sdkLogin, device, self] {
        if (ids->m_nLoginID.load() != mine)
            return;
        std::shared_ptr<LoginHandle> handle = LoginHelper::getDeviceParam(device, sdkLogin);
        if (!handle) {
            handle = std::make_shared<LoginHandle>();
            handle->nResult = ResultCode::ConnectFailed;
        }
        if (ids->m_nLoginID.load() != mine)
            return;
        platform::Dispatch::mainAsync([ids, mine, handle, self] {
            // Only the newest login opens the editor.
            if (self && ids->m_nLoginID.load() == mine)
                self->loginConfigResult(handle);
        });
    });
}

const char *ConfigViewController::areaLoginAlertKey(int32_t result)
{
    switch (result) {
    case ResultCode::DeviceBadUser:
    case ResultCode::DeviceBadPassword:
        return "noticeMsgUsernameOrPwdMismacth";
    case ResultCode::DeviceNoPrivilege:
        return "noticeNOPRI";
    case ResultCode::DeviceBadTimeFormat:
        return "noticeTimeFMTErr";
    case ResultCode::DeviceBadApPassword:
        return "noticeAPPWDFMTErr";
    case ResultCode::DeviceBadStationPassword:
        return "noticeStationPWDFMTErr";
    case ResultCode::DeviceBadPasswordFormat:
        return "noticePWDFMTErr";
    // The SDK's own refusals (older login, relay, device error): a wrong
    // password must never pass in silence.
    case ResultCode::RefusedOther:
    case ResultCode::RefusedBadUser:
    case ResultCode::RefusedOlderLogin:
    case ResultCode::RelayRefused:
    case ResultCode::RefusedDeviceError:
        return resulttext::reasonKey(result, 0);
    default:
        return nullptr;
    }
}

void ConfigViewController::loginConfigResult(const std::shared_ptr<LoginHandle> &handle)
{
    HideActivityView();
    ++handledResults_;
    if (handle->nResult == ResultCode::LoginSuccess) {
        QWidget *host = MainWindow::instance() ? static_cast<QWidget *>(MainWindow::instance()) : window();
        const QRect bounds = MainWindow::instance() ? MainWindow::instance()->surfaceRect() : host->rect();
        if (handoff::AlarmScreens *alarms = handoff::alarms())
            alarmAreaEditor_ = alarms->openAreaEditor(handle, bounds, host);
        return;
    }
    if (const char *message = areaLoginAlertKey(handle->nResult))
        FunctionTools::showAlertTitle(L("noticeTitleLoginFail"), L(message));
}

// --- the sensor manager -----------------------------------------------------------

void ConfigViewController::showAlarmDeviceManageView()
{
    const std::shared_ptr<WQDevice> device = serverInfo_;
    if (!device)
        return;
    handoff::AlarmScreens *alarms = handoff::alarms();
    if (!alarmDeviceViewController_ && alarms) {
        // Kept by the screen between openings: its parent takes it back when
        // it is dismissed.
        alarmDeviceViewController_ = alarms->makeSensorManager(this);
    }
    if (!alarmDeviceViewController_)
        return;
    QPointer<ConfigViewController> self(this);
    QPointer<QWidget> shown(alarmDeviceViewController_->widget());
    handoff::SensorManager *manager = alarmDeviceViewController_;
    Presenter::present(shown, true, [self, shown, manager, device] {
        if (!self || !shown)
            return;
        manager->setDeviceInfo(device);
        manager->getAlarmDeviceList();
        self->isAlarmDeviceViewShow_ = true;
    });
}
