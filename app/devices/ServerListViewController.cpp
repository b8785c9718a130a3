#include "app/devices/ServerListViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/LoginAlertController.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/PlayDelegate.h"
#include "app/shell/ProgressOverlay.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr const char *kDeviceListChange = "ON_DEVICE_LIST_CHANGE";
constexpr const char *kReloadServerList = "reloadServerList";
constexpr int kTitleHeight = 44;
constexpr int kRowHeight = 64;

// A row of the normal list until the full rows exist: name, ID and online
// state. Its object name is "deviceRow" and it carries the device ID.
QWidget *makeDeviceRow(const WQDevice &device, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setProperty("deviceID", device.NDevID());
    row->setFixedHeight(kRowHeight);
    fillBackground(row, Qt::white);
    auto *name = new UILabel(row);
    name->setObjectName(QStringLiteral("lblName"));
    const QString text = QString::fromStdString(textOf(device.strName));
    name->setText(text.isEmpty() ? QString::number(device.NDevID()) : text);
    QFont big = name->font();
    big.setPixelSize(17);
    name->setFont(big);
    name->setGeometry(15, 8, 160, 26);
    auto *id = new UILabel(row);
    id->setObjectName(QStringLiteral("lblDevID"));
    id->setText(QStringLiteral("ID: %1").arg(device.NDevID()));
    id->setTextColor(QColor(110, 110, 110));
    id->setGeometry(15, 36, 160, 20);
    auto *state = new UILabel(row);
    state->setObjectName(QStringLiteral("lblOnlineStat"));
    state->setText(ServerListViewController::onlineStateText(device.nOnlineStat));
    state->setTextColor(device.nOnlineStat == ServerListModel::kOffline ? QColor(150, 150, 150) : QColor(31, 119, 223));
    state->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    state->setGeometry(175, 8, 130, 26);
    auto *line = new QWidget(row);
    fillBackground(line, QColor(220, 220, 220));
    line->setGeometry(15, kRowHeight - 1, 305, 1);
    return row;
}

} // namespace

ServerListViewController::ServerListViewController(const std::string &databasePath, QWidget *parent)
    : QWidget(parent)
    , model_(ServerListModel::create(databasePath))
{
    setObjectName(QStringLiteral("ServerListViewController"));
    fillBackground(this, QColor(240, 240, 240));
    reloadToken_ = platform::NotificationCenter::defaultCenter().addObserver(kReloadServerList,
        [self = QPointer<ServerListViewController>(this)](const platform::Notification &) {
            platform::Dispatch::mainAsync([self] {
                if (self)
                    self->reloadTable();
            });
        });

    const TitleBar top = makeTitleBar(this);
    vTopTitleView_ = top.bar;
    vTopTitleView_->setObjectName(QStringLiteral("vTopTitleView"));
    lblListTitle_ = top.title;
    lblListTitle_->setObjectName(QStringLiteral("lblListTitle"));
    btnDemoList_ = new UIButton(vTopTitleView_);
    btnDemoList_->setObjectName(QStringLiteral("btnDemoList"));
    btnDemoList_->setTitleColor(Qt::white);
    btnDeviceManage_ = new UIButton(vTopTitleView_);
    btnDeviceManage_->setObjectName(QStringLiteral("btnDeviceManage"));
    btnDeviceManage_->setTitleColor(Qt::white);
    for (UIButton *b : { btnDemoList_, btnDeviceManage_ }) {
        QFont font = b->titleLabel()->font();
        font.setPixelSize(15);
        b->titleLabel()->setFont(font);
        b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    // The management menu comes with the editing of the list; until then
    // the button opens the manual add form.
    connect(btnDeviceManage_, &QAbstractButton::clicked, this, [this] {
        if (playDelegate_)
            playDelegate_->ShowDeviceManagerViewIndex(PlayDelegate::kManualAddForm, {});
    });

    table_ = new QScrollArea(this);
    table_->setObjectName(QStringLiteral("serverListView"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWidgetResizable(true);
    tableContent_ = new QWidget;
    fillBackground(tableContent_, QColor(240, 240, 240));
    rowsLayout_ = new QVBoxLayout(tableContent_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    table_->setWidget(tableContent_);

    btnToTop_ = new UIButton(this);
    btnToTop_->setObjectName(QStringLiteral("btnToTop"));
    btnToTop_->hide();
    btnToTop_->setEnabled(false);

    model_->onTableReload = [this] { reloadTable(); };
    model_->onLoginExpired = [this] {
        LoginAlertController::showIfLoginExpired(NetworkOperationResultCodeType::LoginExpired, this);
        setEnabled(true);
    };

    setUpAlarms(databasePath);
    loadServerList();
    InitSurfaceSite(frameRect_);
    observe();
}

ServerListViewController::~ServerListViewController()
{
    model_->onTableReload = nullptr;
    model_->onLoginExpired = nullptr;
    model_->onStartUpload = nullptr;
    model_->onUpdateState = nullptr;
    model_->stopAll();
    alarms_->stopObserving();
    alarms_->onRowBadge = nullptr;
    alarms_->onRowFace = nullptr;
    alarms_->isNormalList = nullptr;
}

void ServerListViewController::observe()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    QPointer<ServerListViewController> self(this);
    // The poster may be any thread; the load, the badges and the
    // registration always run on the main thread.
    tokens_.push_back(center.addObserver(kDeviceListChange, [self](const platform::Notification &) {
        platform::Dispatch::mainAsync([self] {
            if (self)
                self->loadServerList();
        });
    }));
    tokens_.push_back(center.addObserver(AppDelegate::kBecomeActive, [self](const platform::Notification &) {
        platform::Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationDidBecomeActiveHandle();
        });
    }));
    tokens_.push_back(center.addObserver(AppDelegate::kResignActive, [self](const platform::Notification &) {
        platform::Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationWillResignActiveHandle();
        });
    }));
}

void ServerListViewController::stopObservingAll()
{
    tokens_.clear();
}

void ServerListViewController::InitSurfaceSite(const QRect &)
{
    setGeometry(frameRect_);
    vTopTitleView_->setGeometry(0, 0, frameRect_.width(), kTitleHeight);
    lblListTitle_->setGeometry(0, 0, frameRect_.width(), kTitleHeight);
    btnDemoList_->setGeometry(0, 0, 80, kTitleHeight);
    btnDeviceManage_->setGeometry(frameRect_.width() - 80, 0, 80, kTitleHeight);
    table_->setGeometry(0, kTitleHeight, frameRect_.width(), std::max(0, frameRect_.height() - kTitleHeight));
    btnToTop_->setGeometry(frameRect_.width() - 150, frameRect_.height() - 10 - 40, 40, 40);
    setActive();
    InitSurfaceLanguage();
}

void ServerListViewController::InitSurfaceLanguage()
{
    lblListTitle_->setText(L("tabHomeDevice"));
    btnDemoList_->setTitle(L("btnDemoList"));
    btnDeviceManage_->setTitle(L("btnDevManage"));
    setImageNamed(btnToTop_, QStringLiteral("back_to_top.png"));
}

void ServerListViewController::setActive()
{
    if (listMode_ == Demo)
        return; // the demo list keeps itself
    loadServerList();
    listMode_ = Normal;
    reloadTable();
}

QString ServerListViewController::onlineStateText(int32_t state)
{
    switch (state) {
    case ServerListModel::kOnline:
        return L("lblonline");
    case ServerListModel::kOffline:
        return L("lblOffline");
    case ServerListModel::kOnlineLan:
        return L("lblonlineLan");
    case ServerListModel::kOnlineRelay:
        return L("lblonlineWan");
    default:
        return L("lblReady");
    }
}

void ServerListViewController::reloadTable()
{
    for (QWidget *row : rows_) {
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    const ServerListModel::DeviceList list = model_->serverList();
    if (list.empty()) {
        auto *empty = new DeviceEmptyTableViewCell(tableContent_);
        empty->setObjectName(QStringLiteral("DeviceEmptyTableViewCell"));
        empty->setFixedHeight(std::max(200, table_->height()));
        connect(empty->btnSmartLink(), &QAbstractButton::clicked, this, [this] {
            if (playDelegate_)
                playDelegate_->ShowDeviceManagerViewIndex(PlayDelegate::kSmartLinkWizard, {});
        });
        connect(empty->btnManualLink(), &QAbstractButton::clicked, this, [this] {
            if (playDelegate_)
                playDelegate_->ShowDeviceManagerViewIndex(PlayDelegate::kManualAddForm, {});
        });
        rows_.push_back(empty);
    } else {
        for (const auto &device : list) {
            rows_.push_back(makeDeviceRow(*device, tableContent_));
            decorateRowForAlarms(rows_.back(), *device, static_cast<int>(rows_.size()) - 1);
        }
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        rowsLayout_->insertWidget(static_cast<int>(i), rows_[i]);
        rows_[i]->show();
    }
    rowsLayout_->activate();
}

void ServerListViewController::viewDidAppear()
{
    // Back after a log-out and a new login: the notices count again.
    if (tokens_.empty())
        observe();
    const CLDUser user = CLDDatabaseManager::defaultManager().userInfo();
    AppDelegate *app = AppDelegate::shared();
    const bool cloud = app && app->isUserLogin();
    GlobleVar::setDispaIPusername(cloud && !user.username.empty() ? user.username
                                                                   : FunctionTools::readUUID().value_or(std::string()));
    model_->startIPUpdateThread();
    model_->startOnLineChecking();
    InitSurfaceSite(geometry());
    alarms_->viewDidAppear();
}

void ServerListViewController::viewWillDisappear()
{
    model_->StopOnlinCheck();
    model_->stopIPUpdateThread();
}

void ServerListViewController::viewDidDisappear()
{
    AppDelegate *app = AppDelegate::shared();
    if (!app || !app->isGotoLoginVC)
        return;
    app->isGotoLoginVC = false;
    stopObservingAll(); // "reloadServerList" stays observed
}

void ServerListViewController::onApplicationWillResignActiveHandle()
{
    model_->stopIPUpdateThread();
    model_->StopOnlinCheck();
}

void ServerListViewController::onApplicationDidBecomeActiveHandle()
{
    model_->startIPUpdateThread();
    model_->startOnLineChecking();
    AppDelegate *app = AppDelegate::shared();
    const ServerListModel::DeviceList pending = model_->toUploadDeviceList();
    if (app && app->isUserLogin() && !pending.empty() && model_->onStartUpload) {
        auto upload = model_->onStartUpload;
        platform::Dispatch::globalAsync([upload, pending] { upload(pending); });
    }
}

QString ServerListViewController::updateResultText(int32_t code)
{
    switch (code) {
    case ResultCode::LoginSuccess:
        return L("btnDeviceUpdateStart");
    case ResultCode::DeviceNoUpdate:
        return L("noticeDeviceNOUpdate");
    default:
        break;
    }
    const char *reason = "noticeCNNFail";
    switch (code) {
    case ResultCode::DeviceBadUser:
        reason = "noticeNOUser";
        break;
    case 1012:
        reason = "noticePWDErr";
        break;
    case 1013:
        reason = "noticeNOPRI";
        break;
    case 1014:
        reason = "noticeTimeFMTErr";
        break;
    case 1015:
        reason = "noticeAPPWDFMTErr";
        break;
    case 1016:
        reason = "noticeStationPWDFMTErr";
        break;
    case 1017:
        reason = "noticePWDFMTErr";
        break;
    case ResultCode::DeviceError:
        // The device answered with an error of its own: not a failure to
        // reach it.
        reason = "noticeDeviceError";
        break;
    case ResultCode::DeviceNoUpdateApMode:
        reason = "noticeAPCanNotUpdate";
        break;
    default:
        break;
    }
    return L("noticeGetConfigFail") + L(reason);
}

void ServerListViewController::startDeviceUpdate()
{
    ProgressOverlay::showWithStatus(L("lblSendingUpdateRequest"));
    const int32_t op = ++model_->nUpdateDeviceOPID;
    AppDelegate *app = AppDelegate::shared();
    const ServerListModel::DeviceList list = model_->serverList();
    if (!app || app->_nListViewPosition < 0 || app->_nListViewPosition >= static_cast<int>(list.size()))
        return;
    const std::shared_ptr<WQDevice> device = list[static_cast<size_t>(app->_nListViewPosition)];
    std::weak_ptr<ServerListModel> weak = model_;
    QPointer<ServerListViewController> self(this);
    platform::Dispatch::globalAsync([weak, self, device, op] {
        const int32_t code = DeviceConfigHellper::StartDeviceUpdate(device);
        auto model = weak.lock();
        if (!model || model->nUpdateDeviceOPID.load() != op)
            return;
        platform::Dispatch::mainAsync([self, code] {
            ProgressOverlay::dismiss();
            if (!self)
                return;
            TwoButtonAlertView *alert
                = new TwoButtonAlertView(QString(), updateResultText(code), QString(), L("btnYES"));
            alert->show(self->window());
        });
    });
}
