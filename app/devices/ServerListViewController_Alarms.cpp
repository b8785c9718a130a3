// The device list's alarm side on screen: the alarm state of the rows (unread
// badge, face picture, arm button), the alarm worker's hooks, and the
// one-key alarm with its busy panel.
#include "app/devices/ServerListViewController.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"

#include "app/screenkit/PlayDelegate.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/connect/FunctionTools.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QPropertyAnimation>


// Ties the alarm worker to the rows on screen and runs the one-key alarm. The worker gets hooks
// that look a row up by device ID and write the badge or picture straight into it; observing
// starts only after all of them are set, so no event finds one missing. Loading the list uses the
// worker, so this set-up has to come first. The one-key alarm covers the screen with a busy panel,
// and every outcome that still finds the screen alive takes the panel down before its message is
// shown.
void ServerListViewController::setUpAlarms(const std::string &databasePath)
{
    alarms_ = ServerListAlarms::create(model_, databasePath);
    oneKeyAlarm_ = std::make_unique<OneKeyAlarm>(databasePath);
    alarms_->isNormalList = [this] { return listMode_ == Normal; };
    alarms_->onRowBadge = [this](int32_t devId, int32_t count) {
        if (DeviceInfoTableViewCell_2 *cell = cellForDevice(devId)) {
            rowStateInPlace_ = true; // the next reload shows the record's again, on this row
            cell->updataAlarmMessageCount(count);
        }
    };
    alarms_->onRowFace = [this](int32_t devId, const QImage &face) {
        if (DeviceInfoTableViewCell_2 *cell = cellForDevice(devId)) {
            rowStateInPlace_ = true;
            cell->imgPlayFace()->setImage(face);
        }
    };
    alarms_->observe();

}

void ServerListViewController::loadServerList()
{
    model_->loadServerList();
    alarms_->setClientWithDeviceParam();
    alarms_->UpdateBubleMessage();
}

void ServerListViewController::showBusyPanel()
{
    loginActivityView_->setGeometry(rect());
    btnStopLogin_->setGeometry(0, height() / 2 - 20, width(), 40);
    // The button also serves the login, so here it is only a caption: it takes the alarm text and
    // is disabled, and hideBusyPanel puts both back.
    btnStopLogin_->setTitle(L("settingAlarm"));
    btnStopLogin_->setEnabled(false);
    loginActivityView_->raise();
    loginActivityView_->show();
    // Grows from a tenth of the screen to all of it.
    auto *grow = new QPropertyAnimation(loginActivityView_, "geometry", loginActivityView_);
    // On a 400 by 800 screen the start is a 40 by 80 rectangle with its top left corner at the
    // centre point (199, 399); 200 ms later it fills 0, 0, 400, 800.
    const QRect full = rect();
    grow->setStartValue(QRect(full.center(), full.size() / 10));
    grow->setEndValue(full);
    grow->setDuration(200);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void ServerListViewController::hideBusyPanel()
{
    loginActivityView_->hide();
    btnStopLogin_->setEnabled(true);
    btnStopLogin_->setTitle(L("btnClickToCancelLogin"));
}

void ServerListViewController::popSetAlarm(int64_t index)
{
    showBusyPanel();
    nSelectedServerIndex_ = index;
    // The range check and the access below use this one copy, so a list that changes in between
    // cannot make the index invalid.
    const ServerListModel::DeviceList list = model_->serverList();
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        // The list changed under the press: nothing is sent, and the panel
        // must not stay up for ever.
        hideBusyPanel();
        ToastView::showToast(window(), L("noticeDeviceNoLongerListed"), 1, 1000);
        return;
    }
    // The answer can come after the screen is gone; the pointer is null by then and the callback
    // does nothing.
    QPointer<ServerListViewController> self(this);
    oneKeyAlarm_->start(list[static_cast<size_t>(index)],
                        [self](bool ok, bool arm, const std::shared_ptr<WQDevice> &device) {
                            if (!self)
                                return;
                            self->hideBusyPanel();
                            if (!ok) {
                                // A failure is worded by what was asked for (arm), a success
                                // further down by the state the device holds afterwards.
                                FunctionTools::showAlertTitle(L(arm ? "setAlarmOnFail" : "setAlarmOffFail"), QString());
                                return;
                            }
                            // Redraws the rows so that the arm button shows the new state.
                            self->reloadTable();
                            ToastView::showToast(self->window(),
                                                 L(OneKeyAlarm::isArmed(device->isAlarmOn) ? "setAlarmOnSuccessful"
                                                                                           : "setAlarmOffSuccessful"),
                                                 1, 1000);
                        });
}

void ServerListViewController::onAlarmMsgShowClick(int64_t row)
{
    // A row outside the list gives no device, and nothing opens.
    if (const std::shared_ptr<WQDevice> device = deviceAt(row))
        ShowAlarmMessageList(device);
}

void ServerListViewController::ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device)
{
    // The device must not be null. The count is read inside withServerList, as the entries' fields
    // are elsewhere, and before the hand-off.
    const bool unread = model_->withServerList([&](ServerListModel::DeviceList &) { return device->nAlarmMsgCount > 0; });
    if (playDelegate_)
        playDelegate_->ShowAlarmMessageList(device, unread);
}
