// The device list's alarm side on screen: the alarm state of the rows (unread
// badge, face picture, arm button), the alarm worker's hooks, and the
// one-key alarm with its busy panel.
#include "app/devices/ServerListViewController.h"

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

namespace {

constexpr int kFaceSize = 48;

// The row of a device ID among the shown rows, or null.
QWidget *rowOfDevice(const std::vector<QWidget *> &rows, int32_t devId)
{
    for (QWidget *row : rows)
        if (row->property("deviceID").toInt() == devId && row->objectName() == QLatin1String("deviceRow"))
            return row;
    return nullptr;
}

void showBadge(QWidget *row, int32_t count)
{
    if (auto *badge = row->findChild<UILabel *>(QStringLiteral("lblAlarmBadge"))) {
        badge->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
        badge->setVisible(count > 0);
    }
}

} // namespace

void ServerListViewController::setUpAlarms(const std::string &databasePath)
{
    alarms_ = ServerListAlarms::create(model_, databasePath);
    oneKeyAlarm_ = std::make_unique<OneKeyAlarm>(databasePath);
    alarms_->isNormalList = [this] { return listMode_ == Normal; };
    alarms_->onRowBadge = [this](int32_t devId, int32_t count) {
        if (QWidget *row = rowOfDevice(rows_, devId))
            showBadge(row, count);
    };
    alarms_->onRowFace = [this](int32_t devId, const QImage &face) {
        if (QWidget *row = rowOfDevice(rows_, devId))
            if (auto *view = row->findChild<UIImageView *>(QStringLiteral("imgPlayFace")))
                view->setImage(face);
    };
    alarms_->observe();

    loginActivityView_ = new QWidget(this);
    loginActivityView_->setObjectName(QStringLiteral("loginActivityView"));
    fillBackground(loginActivityView_, QColor(0, 0, 0, 140));
    btnStopLogin_ = new UIButton(loginActivityView_);
    btnStopLogin_->setObjectName(QStringLiteral("btnStopLogin"));
    btnStopLogin_->setTitleColor(Qt::white);
    loginActivityView_->hide();
}

void ServerListViewController::loadServerList()
{
    model_->loadServerList();
    alarms_->setClientWithDeviceParam();
    alarms_->UpdateBubleMessage();
}

void ServerListViewController::decorateRowForAlarms(QWidget *row, const WQDevice &device, int index)
{
    auto *face = new UIImageView(row);
    face->setObjectName(QStringLiteral("imgPlayFace"));
    face->setProperty("tag", device.NDevID());
    if (device.imageFace && !device.imageFace->isNull())
        face->setImage(*device.imageFace);
    face->setGeometry(175, (row->height() - kFaceSize) / 2, kFaceSize, kFaceSize);

    auto *badge = new UILabel(row);
    badge->setObjectName(QStringLiteral("lblAlarmBadge"));
    badge->setTextColor(Qt::white);
    badge->setTextAlignment(Qt::AlignCenter);
    fillBackground(badge, QColor(220, 40, 40));
    badge->setGeometry(175 + kFaceSize - 10, 4, 20, 16);
    showBadge(row, device.nAlarmMsgCount);

    auto *arm = new UIButton(row);
    arm->setObjectName(QStringLiteral("btnAlarm"));
    arm->setProperty("tag", index);
    const bool armed = OneKeyAlarm::isArmed(device.isAlarmOn);
    arm->setTitle(L(armed ? "deviceInfoTableViewCellDisarm" : "deviceInfoTableViewCellArm"));
    arm->setTitleColor(QColor(31, 119, 223));
    setImageNamed(arm, armed ? QStringLiteral("icon_removal.png") : QStringLiteral("icon_protection.png"));
    arm->setGeometry(235, 34, 80, 26);
    connect(arm, &QAbstractButton::clicked, this, [this, index] { popSetAlarm(index); });
    // The online state moves up beside the arm button.
    if (auto *state = row->findChild<UILabel *>(QStringLiteral("lblOnlineStat")))
        state->setGeometry(235, 8, 80, 26);
}

void ServerListViewController::showBusyPanel()
{
    loginActivityView_->setGeometry(rect());
    btnStopLogin_->setGeometry(0, height() / 2 - 20, width(), 40);
    btnStopLogin_->setTitle(L("settingAlarm"));
    btnStopLogin_->setEnabled(false);
    loginActivityView_->raise();
    loginActivityView_->show();
    // Grows from a tenth of the screen to all of it.
    auto *grow = new QPropertyAnimation(loginActivityView_, "geometry", loginActivityView_);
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
    const ServerListModel::DeviceList list = model_->serverList();
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        // The list changed under the press: nothing is sent, and the panel
        // must not stay up for ever.
        hideBusyPanel();
        ToastView::showToast(window(), L("noticeDeviceNoLongerListed"), 1, 1000);
        return;
    }
    QPointer<ServerListViewController> self(this);
    oneKeyAlarm_->start(list[static_cast<size_t>(index)],
                        [self](bool ok, bool arm, const std::shared_ptr<WQDevice> &device) {
                            if (!self)
                                return;
                            self->hideBusyPanel();
                            if (!ok) {
                                FunctionTools::showAlertTitle(L(arm ? "setAlarmOnFail" : "setAlarmOffFail"), QString());
                                return;
                            }
                            self->reloadTable();
                            ToastView::showToast(self->window(),
                                                 L(OneKeyAlarm::isArmed(device->isAlarmOn) ? "setAlarmOnSuccessful"
                                                                                           : "setAlarmOffSuccessful"),
                                                 1, 1000);
                        });
}
