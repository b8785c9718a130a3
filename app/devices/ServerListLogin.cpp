// Opening a device from the list: the login on a worker under the login
// overlay, the answer turned into an alert or handed to the play delegate,
// the default-password notice; and the add-device chooser of the
// device-management button.
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQNoticeAlertView.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/LoginHelper.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace {

constexpr int kLoginDialogWidth = 220;
constexpr int kLoginDialogHeight = 110;

// The static inside the function is built at first use, so a check can be set at any point of
// start-up. It is shared by all controllers, not kept per screen.
std::function<bool()> &networkCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

void ServerListViewController::buildLoginParts()
{
    // The overlay covers the whole window (the tab bar too) and takes every
    // touch while a login runs; only its cancel button answers.
    loginActivityView_ = new QWidget;
    // The overlay has no parent yet. loginServer() puts it under the window at the start of each
    // login, when the window is known.
    loginActivityView_->setObjectName(QStringLiteral("loginActivityView"));
    fillBackground(loginActivityView_, QColor(0, 0, 0, 110));
    auto *dialog = new QWidget(loginActivityView_);
    // This name is used twice more: as the selector of the style sheet below and by findChild() in
    // loginServer(), which centres the box. Change all three together.
    dialog->setObjectName(QStringLiteral("loginDialogView"));
    dialog->setStyleSheet(QStringLiteral("#loginDialogView { background: rgba(0,0,0,200);"
                                         " border: 1px solid rgba(255,255,255,128); border-radius: 5px; }"));
    auto *waiting = new UILabel(dialog);
    waiting->setObjectName(QStringLiteral("lblLogin"));
    waiting->setText(L("noticeConnecting"));
    waiting->setTextColor(Qt::white);
    waiting->setTextAlignment(Qt::AlignCenter);
    waiting->setGeometry(10, 12, kLoginDialogWidth - 20, 40);
    btnStopLogin_ = new UIButton(dialog);
    btnStopLogin_->setObjectName(QStringLiteral("btnStopLogin"));
    btnStopLogin_->setTitleColor(Qt::white);
    btnStopLogin_->setTitle(L("btnClickToCancelLogin"));
    btnStopLogin_->setBorder(0.5, Qt::white);
    btnStopLogin_->setCornerRadius(5);
    btnStopLogin_->setGeometry(20, 60, kLoginDialogWidth - 40, 36);
    connect(btnStopLogin_, &QAbstractButton::clicked, this, [this] { loginCancelClick(); });
    loginActivityView_->hide();

    // Only the fixed texts are set here. The button blocks depend on the login in hand, so
    // showNoticeAlert() sets them each time.
    alertView_ = new UIWQNoticeAlertView(this);
    alertView_->setTitle(L("lblSaveNotice"));
    alertView_->setContent(L("noticePWDNeedSet"));
    alertView_->setTextOK(L("btnYES"), L("btnNO"), L("noticeNONotice"));
    alertView_->hide();
}

void ServerListViewController::setNetworkCheck(std::function<bool()> check)
{
    // Passing an empty function brings back the default, FunctionTools::isNetworkActive().
    networkCheck() = std::move(check);
}

// Starts one login and gives it a number from m_nLoginID. The worker compares that number before
// posting its answer, and the main queue compares it again before showing it, so a cancel or a
// newer login silences an older one without stopping its SDK call.
void ServerListViewController::loginServer(const std::shared_ptr<WQDevice> &device)
{
    if (!device)
        return;
    // Checked before the number is raised, so an attempt refused for want of a network does not
    // invalidate work already under way.
    if (!(networkCheck() ? networkCheck()() : FunctionTools::isNetworkActive())) {
        ToastView::showToast(window(), L("toastNetWorkDisable"), ToastView::Center, 1000);
        return;
    }
    // The alarm side uses the same number for its face pictures, so pictures requested before this
    // point are dropped as well.
    const int32_t loginID = ++model_->m_nLoginID;

    QWidget *host = window();
    // Setting a parent hides a widget in Qt, hence the show() further down. The geometry is taken
    // anew at each login because the window may have been resized.
    loginActivityView_->setParent(host);
    loginActivityView_->setGeometry(host->rect());
    // Centres the box: a window of 400 by 600 puts it at x = (400 - 220) / 2 = 90 and y = (600 -
    // 110) / 2 = 245.
    if (QWidget *dialog = loginActivityView_->findChild<QWidget *>(QStringLiteral("loginDialogView")))
        dialog->setGeometry((host->width() - kLoginDialogWidth) / 2, (host->height() - kLoginDialogHeight) / 2,
            kLoginDialogWidth, kLoginDialogHeight);
    loginActivityView_->show();
    loginActivityView_->raise();

    // The worker logs in to a copy: the workers go on writing the shown
    // record under the list lock.
    std::weak_ptr<ServerListModel> weak = model_;
    // The QPointer turns null when the controller is destroyed. The worker just carries it along;
    // it is looked at on the main queue.
    QPointer<ServerListViewController> self(this);
    platform::Dispatch::globalAsync([weak, self, device, loginID] {
        // A relay-only device is logged in to through the relay server and port kept in its own
        // record; for other devices no server is passed.
        std::shared_ptr<LoginHandle> handle = device->nAddType == AddType::RelayOnly
            ? LoginHelper::getDeviceParam(device, device->strMRServer, device->nMRPort)
            : LoginHelper::getDeviceParam(device);
        // A null answer becomes a failed handle, so loginResult() can read nResult without a null
        // check. ConnectFailed has no case in loginAlertKeys() and ends in its default alert.
        if (!handle) {
            handle = std::make_shared<LoginHandle>();
            handle->nResult = ResultCode::ConnectFailed;
        }
        auto model = weak.lock();
        if (!model || model->m_nLoginID.load() != loginID)
            return; // cancelled or superseded
        platform::Dispatch::mainAsync([self, handle, loginID] {
            // A newer login may have started while this answer travelled.
            if (self && self->model_->m_nLoginID.load() == loginID)
                self->loginResult(handle);
        });
    });
}

// Maps a login result to localization keys. Two nulls mean success, and an empty message means an
// alert with a title alone; loginResult() relies on both. A result without its own case is shown
// as a connection failure, with the hint to refresh the list just in the normal list.
ServerListViewController::LoginAlert ServerListViewController::loginAlertKeys(int32_t result, int listMode)
{
    const char *failed = "noticeTitleLoginFail";
    switch (result) {
    case ResultCode::LoginSuccess:
        return { nullptr, nullptr };
    case ResultCode::DeviceBadUser:
    case ResultCode::DeviceBadPassword:
        return { failed, "noticeMsgUsernameOrPwdMismacth" };
    case ResultCode::DeviceNoPrivilege:
        return { failed, "noticeNOPRI" };
    case ResultCode::DeviceBadTimeFormat:
        return { failed, "noticeTimeFMTErr" };
    case ResultCode::DeviceBadApPassword:
        return { failed, "noticeAPPWDFMTErr" };
    case ResultCode::DeviceBadStationPassword:
        return { failed, "noticeStationPWDFMTErr" };
    case ResultCode::DeviceBadPasswordFormat:
        return { failed, "noticePWDFMTErr" };
    default:
        return { "noticeTitleConnectFail", listMode == Normal ? "noticeMsgLoginFailRefreshList" : "" };
    }
}

void ServerListViewController::loginResult(const std::shared_ptr<LoginHandle> &handle)
{
    // Comes before the branches, so the overlay is gone whether an alert, the notice or the player
    // follows.
    loginActivityView_->hide();
    const LoginAlert alert = loginAlertKeys(handle->nResult, listMode_);
    if (alert.title) {
        // The message is non-null whenever the title is, so its first character can be tested. An
        // empty key is not looked up but becomes an empty QString.
        FunctionTools::showAlertTitle(L(alert.title), *alert.message ? L(alert.message) : QString());
        return;
    }
    if (!playDelegate_)
        return;
    AppDelegate *app = AppDelegate::shared();
    // Without an AppDelegate the notice counts as switched on.
    const bool prompts = app ? app->_isSavePrompts : true;
    // The notice is for the user name "admin" with no password on a device that is not relay-only.
    // "admin" with a password, or another name without one, goes straight to play.
    if (handle->nAddType != AddType::RelayOnly && prompts && handle->strPassword.empty()
        && handle->strUsername == "admin") {
        showNoticeAlert(handle);
        return;
    }
    playDelegate_->PlayDelegateStartPlay(handle);
}

// Shown after the login has succeeded. The cancel button plays with the handle already obtained,
// so no second login is needed; the OK button opens the modify form for the device and does not
// play.
void ServerListViewController::showNoticeAlert(const std::shared_ptr<LoginHandle> &handle)
{
    // The check mark mirrors _isSavePrompts. It starts as true because loginResult() gets here
    // just when prompts are on, and the check block below keeps the two equal.
    alertView_->setIsCheck(true);
    QPointer<ServerListViewController> self(this);
    alertView_->setOkBlock([self] {
        AppDelegate *app = AppDelegate::shared();
        // The position is read when the button is pressed, not when the notice opens. The list may
        // have become shorter by then, so the index is tested against a fresh copy; -1 stands for
        // no AppDelegate.
        const int position = app ? app->_nListViewPosition : -1;
        if (!self || position < 0)
            return;
        const ServerListModel::DeviceList list = self->model_->serverList();
        if (position < static_cast<int>(list.size()) && self->onPopModifyView)
            self->onPopModifyView(list[static_cast<size_t>(position)]);
    });
    // The captured shared_ptr keeps the login handle alive while the notice waits for an answer.
    alertView_->setCancelBlock([self, handle] {
        if (self && self->playDelegate_)
            self->playDelegate_->PlayDelegateStartPlay(handle);
    });
    alertView_->setCheckBlock([self] {
        AppDelegate *app = AppDelegate::shared();
        if (!self || !app)
            return;
        // Each tap flips the setting: the first turns prompts and mark from true to false, the
        // next turns them back.
        const bool prompts = app->_isSavePrompts;
        self->alertView_->setIsCheck(!prompts);
        app->_isSavePrompts = !prompts;
        app->updateUserSetting();
    });
    alertView_->show();
}

void ServerListViewController::loginCancelClick()
{
    // This is the whole cancel: the login call on the worker runs on, but its answer no longer
    // carries the current number and is thrown away.
    ++model_->m_nLoginID;
    loginActivityView_->hide();
}

// --- the add-device chooser ------------------------------------------------

void ServerListViewController::buildChooser()
{
    // Built without a parent; ShowManu() places it in the window before laying it out.
    addSetupView_ = new AddSetupViewContainer;
    addSetupView_->setObjectName(QStringLiteral("addsetupviewcontainer"));
    fillBackground(addSetupView_, QColor(0, 0, 0, 128));
    auto *panel = new QWidget(addSetupView_);
    panel->setObjectName(QStringLiteral("addSetupPanel"));
    // Opaque: the rows under the dimming must not run through its words.
    fillBackground(panel, Qt::white);
    btnSetupUnlinked_ = new UIButton(panel);
    btnSetupUnlinked_->setObjectName(QStringLiteral("btnPopSetupUnlinkDevice"));
    btnSetupLinked_ = new UIButton(panel);
    btnSetupLinked_->setObjectName(QStringLiteral("btnPopSetuplinkedDevice"));
    auto *line = new QWidget(panel);
    line->setObjectName(QStringLiteral("addSetupLine"));
    fillBackground(line, QColor(220, 220, 220));
    for (UIButton *b : { btnSetupUnlinked_, btnSetupLinked_ }) {
        b->setTitleColor(QColor(31, 119, 223));
        setImageNamed(b, QStringLiteral("imgRightArrow.png"));
    }
    btnSetupUnlinked_->setTitle(L("btnPopSetupUnlinkDevice"));
    btnSetupLinked_->setTitle(L("btnPopSetuplinkedDevice"));
    // A new device goes through the smart-link wizard, one already on the
    // network through the manual add form.
    connect(btnSetupUnlinked_, &QAbstractButton::clicked, this, [this] { toSetUpDevice(); });
    connect(btnSetupLinked_, &QAbstractButton::clicked, this, [this] { hadSetUpDevice(); });
    // A tap beside the panel closes it, and so does Escape.
    QPointer<QWidget> chooser(addSetupView_);
    // The action holds a QPointer because it can outlive the chooser.
    MainWindow::setBackAction(addSetupView_, [chooser] {
        if (chooser)
            chooser->hide();
    });
    addSetupView_->hide();
}

void ServerListViewController::layoutChooser()
{
    // Before the first ShowManu() there is no parent and so no size to work from.
    QWidget *host = addSetupView_->parentWidget();
    if (!host)
        return;
    addSetupView_->setGeometry(host->rect());
    auto *panel = addSetupView_->findChild<QWidget *>(QStringLiteral("addSetupPanel"));
    // The parts fill the 150 high panel from the top: a button from 10 to 70, the line at 75, a
    // button from 80 to 140, which leaves 10 at the bottom.
    panel->setGeometry((host->width() - 300) / 2, (host->height() - 150) / 2, 300, 150);
    btnSetupUnlinked_->setGeometry(10, 10, 280, 60);
    panel->findChild<QWidget *>(QStringLiteral("addSetupLine"))->setGeometry(10, 75, 280, 1);
    btnSetupLinked_->setGeometry(10, 80, 280, 60);
}

void ServerListViewController::ShowManu()
{
    // The order matters: layoutChooser() needs the parent for its size, and setParent() hides the
    // widget, so show() has to come after it. raise() then puts it above the window's other
    // children.
    addSetupView_->setParent(window());
    layoutChooser();
    addSetupView_->show();
    addSetupView_->raise();
}
