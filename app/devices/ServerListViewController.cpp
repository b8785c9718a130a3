/*
 * Builds the device table with a row widget per record from a snapshot of the model's list, and
 * decides whether a change leaves the rows alone, touches them up or builds them anew. rowsLook
 * turns the inputs of a build into a string, reloadTable stores it, and reloadTableIfChanged
 * compares against it. Rows carry a list index, which their buttons pass on, and a device ID, by
 * which worker results find them. Notification blocks hop to the main thread before touching
 * widgets. SetFrameRect has to come before InitSurfaceSite, which lays out from the stored frame
 * and ends in a reload.
 */
#include "app/devices/ServerListViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/Handoffs.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListTable.h"
#include "app/devices/DeviceDemoView.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/shell/AppDelegate.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ResultText.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Observed through reloadToken_ and not through tokens_, so clearing tokens_ leaves this
// registration in place.
constexpr const char *kReloadServerList = "reloadServerList";
constexpr int kTitleHeight = 44;

} // namespace

// The order matters: the widgets, the demo page and the alarm side have to exist before
// InitSurfaceSite, because it places them and then runs setActive, which builds the first rows
// while the constructor is still running.
ServerListViewController::ServerListViewController(const std::string &databasePath, QWidget *parent)
    : QWidget(parent)
    , model_(ServerListModel::create(databasePath))
{
    setObjectName(QStringLiteral("ServerListViewController"));
    fillBackground(this, QColor(240, 240, 240));
    // The block can run after the screen is gone, so it holds a QPointer and tests it on the main
    // thread, where widgets are destroyed.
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
    // Both buttons are just 80 points wide, so a long translated title shrinks to fit instead of
    // being cut off.
    for (UIButton *b : { btnDemoList_, btnDeviceManage_ }) {
        QFont font = b->titleLabel()->font();
        font.setPixelSize(15);
        b->titleLabel()->setFont(font);
        b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    // The chooser between a new device and one already on the network.
    connect(btnDeviceManage_, &QAbstractButton::clicked, this, [this] { ShowManu(); });

    table_ = new PullScrollArea(this);
    table_->setObjectName(QStringLiteral("serverListView"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWidgetResizable(true);
    tableContent_ = new QWidget;
    fillBackground(tableContent_, QColor(240, 240, 240));
    rowsLayout_ = new QVBoxLayout(tableContent_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // This stretch stays the last item: reloadTable inserts rows at indices 0 to n-1, ahead of it,
    // so a short list sits at the top and the stretch takes the spare height.
    rowsLayout_->addStretch(1);
    table_->setWidget(tableContent_);
    addPullToRefreshHeader();
    // Remembers positions the user reached, not those a rebuild causes: taking rows out shrinks
    // the scroll range and moves the bar by itself. A negative offset is a pull past the top and
    // is no place to return to.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!reloadingRows_ && table_->contentOffsetY() >= 0)
            keptScroll_ = value;
    });

    btnToTop_ = new UIButton(this);
    btnToTop_->setObjectName(QStringLiteral("btnToTop"));
    btnToTop_->hide();
    btnToTop_->setEnabled(false);

    buildLoginParts();
    buildChooser();
    buildDemoPage();

    // These hooks capture this as a plain pointer, so the destructor has to clear whatever is set
    // here. A new hook needs a matching line there.
    model_->onTableReload = [this] { reloadTableIfChanged(); };
    model_->onRowState = [this](int32_t id, int32_t state, int32_t update) { onRowState(id, state, update); };
    model_->onLoginExpired = [this] {
        handoff::showPromptIfLoginExpired(NetworkOperationResultCodeType::LoginExpired, this);
        setEnabled(true);
    };

    setUpAlarms(databasePath);
    model_->onAccountListChanged = [this] { alarms_->setClientWithDeviceParam(); };
    installEditing();
    loadServerList();
    InitSurfaceSite(frameRect_);
    observe();
}

ServerListViewController::~ServerListViewController()
{
    // The model is shared and a worker may hold it a little longer than this screen lives, so the
    // hooks go first, before stopAll, and a late result finds nothing to call.
    model_->onTableReload = nullptr;
    model_->onAccountListChanged = nullptr;
    model_->onLoginExpired = nullptr;
    model_->onStartUpload = nullptr;
    model_->onUpdateState = nullptr;
    model_->onRowState = nullptr;
    model_->stopAll();
    ++model_->m_nLoginID; // a login still running drops its answer
    // While shown, both overlays belong to the window and would not be destroyed with this widget.
    // The QPointers are null if an overlay has gone already, and deleting null does nothing.
    delete loginActivityView_.data();
    delete addSetupView_.data();
    dropEditing();
    alarms_->stopObserving();
    alarms_->onRowBadge = nullptr;
    alarms_->onRowFace = nullptr;
    alarms_->isNormalList = nullptr;
}

// Appends three registrations per call without looking for existing ones. A second call without
// stopObservingAll in between would make each notice act twice, which is why viewDidAppear tests
// tokens_ first.
void ServerListViewController::observe()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    QPointer<ServerListViewController> self(this);
    // The poster may be any thread; the load, the badges and the
    // registration always run on the main thread.
    tokens_.push_back(center.addObserver(handoff::kDeviceListChange, [self](const platform::Notification &) {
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
    // Dropping the tokens ends the registrations, but a block already queued for the main thread
    // still runs, since it tests just whether the screen exists.
    tokens_.clear();
}

// The argument is ignored; frameRect_ decides. With the default 320 x 400 frame the title bar
// takes 44, the table gets the other 356, the right button starts at x = 240 and the to-top button
// covers 170 to 210 across and 350 to 390 down. A frame lower than the title bar gives the table
// height 0, not a negative one.
void ServerListViewController::InitSurfaceSite(const QRect &)
{
    setGeometry(frameRect_);
    vTopTitleView_->setGeometry(0, 0, frameRect_.width(), kTitleHeight);
    lblListTitle_->setGeometry(0, 0, frameRect_.width(), kTitleHeight);
    btnDemoList_->setGeometry(0, 0, 80, kTitleHeight);
    btnDeviceManage_->setGeometry(frameRect_.width() - 80, 0, 80, kTitleHeight);
    table_->setGeometry(0, kTitleHeight, frameRect_.width(), std::max(0, frameRect_.height() - kTitleHeight));
    btnToTop_->setGeometry(frameRect_.width() - 150, frameRect_.height() - 10 - 40, 40, 40);
    vDeviceDemoView_->setGeometry(0, 0, frameRect_.width(), frameRect_.height());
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

// Leaves edit mode for the normal list, while demo mode is kept. The rows are rebuilt without
// comparing looks, so each layout pass also renews them.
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

// Starts with mode, width, table height, search flag and count, for example "0 320 356 0 2" for
// two devices at the default frame with no search. The search flag counts because it decides
// whether an empty list shows its row. A control character goes before each device and each update
// state so that neighbouring texts cannot run together and make two different lists look equal.
// Anything new that a row draws has to be added here or in lookOf, or the change will not reach
// the screen.
std::string ServerListViewController::rowsLook(const ServerListModel::DeviceList &list, bool cloud,
                                               bool rowState) const
{
    // Every input of reloadTable's rows.
    std::string look = std::to_string(listMode_) + ' ' + std::to_string(frameRect_.width()) + ' '
        + std::to_string(table_->height()) + ' ' + std::to_string(model_->isSearching.load()) + ' '
        + std::to_string(list.size());
    for (const auto &device : list) {
        look += '\x1e' + DeviceInfoTableViewCell_2::lookOf(*device, cloud, rowState);
        if (updateStateSource_ && rowState)
            look += '\x1f' + updateStateSource_(std::to_string(device->NDevID()));
    }
    return look;
}

void ServerListViewController::showRowState(DeviceInfoTableViewCell_2 *cell, const WQDevice &device) const
{
    // The update mark follows the tab screen's states, not the record, as
    // reloadTable shows it.
    const std::string id = std::to_string(device.NDevID());
    // With a source, "2" gives mark 2 and any other text gives 0; the record's own value counts
    // only while no source is set.
    cell->deviceUpdateImageChange(
        updateStateSource_ ? (updateStateSource_(id) == "2" ? 2 : 0) : int32_t(device.DeviceSoftwareUpdateStatu));
    cell->onlineStatChange(device.nOnlineStat);
    cell->updataAlarmMessageCount(device.nAlarmMsgCount);
    // A record without a picture sets an empty image, so a kept row does not go on showing its
    // former face.
    cell->imgPlayFace()->setImage(device.imageFace ? *device.imageFace : QImage());
}

// Takes the cheapest step that brings the rows up to date. If a device goes from LAN to relay, the
// full look differs but the look without row states matches, so the rows stay and get new states.
// A renamed or added device changes both looks and leads to reloadTable. Before the first build
// shownLook_ is empty, which also leads there.
void ServerListViewController::reloadTableIfChanged()
{
    AppDelegate *app = AppDelegate::shared();
    const bool cloud = app && app->isUserLogin();
    const ServerListModel::DeviceList list = model_->serverListSnapshot();
    const std::string look = rowsLook(list, cloud);
    // Rows hidden since (during a search) are built again.
    const bool asBuilt = std::none_of(rows_.begin(), rows_.end(), [](QWidget *row) { return row->isHidden(); });
    if (!shownLook_.empty() && asBuilt) {
        // Equal looks compare records with records. After onRowState changed a cell directly, the
        // cell may differ from its record although no record changed, so the flag forces the
        // states to be shown again.
        if (look == shownLook_ && !rowStateInPlace_)
            return;
        // Only row states changed: the rows show them where they are, and
        // show the records' again where a worker set one in place.
        if (listMode_ == Normal && rowsLook(list, cloud, false) == shownFixedLook_) {
            for (const auto &device : list)
                if (DeviceInfoTableViewCell_2 *cell = cellForDevice(device->NDevID());
                    cell && cell->faceTag() == device->NDevID())
                    showRowState(cell, *device);
            shownLook_ = look;
            rowStateInPlace_ = false;
            return;
        }
    }
    reloadTable();
}

// Discards all rows and builds them from one snapshot, whatever changed. Since row indices are
// fixed at build time, a change in the list's order or length needs this path.
void ServerListViewController::reloadTable()
{
    // Set until the scroll position is back, so that the bar's own movements during the rebuild do
    // not overwrite keptScroll_.
    reloadingRows_ = true;
    rowStateInPlace_ = false;
    for (QWidget *row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide(); // gone from the screen now, deleted on the next pass
        // Deferred deletion also keeps a row alive while one of its own click handlers is still on
        // the stack.
        row->deleteLater();
    }
    rows_.clear();
    // Cleared together with rows_, because the old cells exist until their deferred deletion and a
    // lookup would still find them.
    dicAlarmFace_.clear();
    const ServerListModel::DeviceList list = model_->serverListSnapshot();
    {
        AppDelegate *app = AppDelegate::shared();
        // Taken before the rows are built, because workers can change the shared records
        // meanwhile. Such a change then differs from the stored look and is picked up by the next
        // comparison; taken afterwards, the look could match a row that shows older data.
        shownLook_ = rowsLook(list, app && app->isUserLogin());
        shownFixedLook_ = rowsLook(list, app && app->isUserLogin(), false);
    }
    if (DeviceListTable::numberOfRows(DeviceListTable::Table::Normal, static_cast<int>(list.size()), 0,
            model_->isSearching.load())
        == 0) {
        // A pull-to-search runs over an empty list: no row.
    } else if (list.empty()) {
        auto *empty = new DeviceEmptyTableViewCell(tableContent_);
        empty->setObjectName(QStringLiteral("DeviceEmptyTableViewCell"));
        // Fills the table, 356 in the default frame, but never less than 200: in a lower table the
        // row scrolls instead of being squeezed.
        empty->setFixedHeight(std::max(200, table_->height()));
        // The delegate is read at the click, not here, so one set after this row was built is
        // still used.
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
        const int height = DeviceListTable::rowHeight(
            DeviceListTable::Table::Normal, listMode_, frameRect_.width(), table_->height(), 0);
        AppDelegate *app = AppDelegate::shared();
        const bool cloud = app && app->isUserLogin();
        for (size_t i = 0; i < list.size(); ++i) {
            const WQDevice &device = *list[i];
            auto *cell = new DeviceInfoTableViewCell_2(tableContent_);
            cell->setFixedHeight(height);
            cell->setProperty("row", static_cast<int>(i));
            if (cloud)
                cell->setDevice(device);
            else
                cell->setLoginInfo(device);
            const std::string id = std::to_string(device.NDevID());
            // Without a source the cell keeps what setDevice or setLoginInfo gave it.
            if (updateStateSource_)
                showRowState(cell, device);
            // The tag and the row captured below are positions in this snapshot. They can be stale
            // by the time of a click, so a handler has to check the index against the list it
            // reads then.
            for (QWidget *b : std::initializer_list<QWidget *> { cell, cell->btnDelete(), cell->btnEdit(),
                     cell->btnSetAlarm(), cell->btnAlarmMsg(), cell->btnCloudService() })
                b->setProperty("tag", static_cast<int>(i));
            // The ID ties the cell to its device for results that arrive by ID. IDs of zero or
            // below are not entered in the map, so cellForDevice finds no row for them.
            cell->setFaceTag(device.NDevID());
            if (device.NDevID() > 0)
                dicAlarmFace_[id] = cell;
            const int row = static_cast<int>(i);
            connect(cell, &DeviceInfoTableViewCell_2::tapped, this, [this, row] { didSelectRow(row); });
            connect(cell->btnDelete(), &QAbstractButton::clicked, this, [this, row] { ShowDeleteView(row); });
            connect(cell->btnEdit(), &QAbstractButton::clicked, this, [this, row] { popEdit(row); });
            connect(cell->btnCloudService(), &QAbstractButton::clicked, this,
                [this, row] { cloudServiceButtonPressed(row); });
            connect(cell->btnSetAlarm(), &QAbstractButton::clicked, this, [this, row] { popSetAlarm(row); });
            connect(cell->btnAlarmMsg(), &QAbstractButton::clicked, this, [this, row] { onAlarmMsgShowClick(row); });
            rows_.push_back(cell);
        }
    }
    // A layout leaves hidden widgets out of its size, so the rows are shown here, before the
    // content height is measured below.
    for (size_t i = 0; i < rows_.size(); ++i) {
        rowsLayout_->insertWidget(static_cast<int>(i), rows_[i]);
        rows_[i]->show();
    }
    rowsLayout_->activate();
    // The rows at the place the user left them: the content takes its new
    // height now (not on a later turn of the loop), so the scroll range
    // holds the kept position before anything is drawn or tapped.
    tableContent_->resize(table_->viewport()->size().expandedTo(tableContent_->minimumSizeHint()));
    // The scroll bar limits the value to its range: a kept 500 in a list that now ends at 300
    // shows the end. keptScroll_ itself stays 500, as reloadingRows_ is still set, so the place
    // comes back if the list grows again. During a pull past the top the position is left to the
    // drag.
    if (table_->contentOffsetY() >= 0)
        table_->verticalScrollBar()->setValue(keptScroll_);
    reloadingRows_ = false;
}

// Gives null both for an ID that has no row and for a cell that has been deleted since.
DeviceInfoTableViewCell_2 *ServerListViewController::cellForDevice(int32_t devID) const
{
    const auto it = dicAlarmFace_.find(std::to_string(devID));
    return it == dicAlarmFace_.end() ? nullptr : it->second.data();
}

// Changes the cell alone and leaves the record as it is. kUpdateMarkKept means that the result
// says nothing about updates, so the mark stays.
void ServerListViewController::onRowState(int32_t devID, int32_t onlineState, int32_t updateState)
{
    // A reused row that shows another device now is left alone.
    DeviceInfoTableViewCell_2 *cell = cellForDevice(devID);
    if (!cell || cell->faceTag() != devID)
        return;
    // The reload that follows shows the records' row states again, on the
    // rows as they are (see reloadTableIfChanged).
    rowStateInPlace_ = true;
    if (updateState != ServerListModel::kUpdateMarkKept)
        cell->deviceUpdateImageChange(updateState);
    cell->onlineStatChange(onlineState);
}

void ServerListViewController::didSelectRow(int row)
{
    if (listMode_ != Normal)
        return;
    stopSearch(true);
    // Read after the search has been stopped, and checked again, because the list may have changed
    // since the row was built.
    const ServerListModel::DeviceList list = model_->serverListSnapshot();
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    if (AppDelegate *app = AppDelegate::shared())
        app->_nListViewPosition = row;
    loginServer(list[static_cast<size_t>(row)]);
}

void ServerListViewController::viewDidAppear()
{
    // Back after a log-out and a new login: the notices count again.
    if (tokens_.empty())
        observe();
    const CLDUser user = CLDDatabaseManager::defaultManager().userInfo();
    AppDelegate *app = AppDelegate::shared();
    const bool cloud = app && app->isUserLogin();
    // Uses the account name when logged in with a name that is not empty, else the value of
    // readUUID, and an empty string if that gives none.
    GlobleVar::setDispaIPusername(cloud && !user.username.empty() ? user.username
                                                                   : FunctionTools::readUUID().value_or(std::string()));
    model_->startIPUpdateThread();
    model_->startOnLineChecking();
    InitSurfaceSite(geometry());
    alarms_->viewDidAppear();
    if (demoListIsStale())
        getDemoList();
}

void ServerListViewController::viewWillDisappear()
{
    model_->StopOnlinCheck();
    model_->stopIPUpdateThread();
}

// Acts only on the way to the login screen and uses the flag up, so a later ordinary disappearance
// keeps the registrations. The emptied tokens_ is what tells viewDidAppear to observe again.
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
        // The hook and the list are copied, so the background block needs neither this screen nor
        // the model's member, which the destructor clears.
        auto upload = model_->onStartUpload;
        platform::Dispatch::globalAsync([upload, pending] { upload(pending); });
    }
}

// The login success code here means that the device accepted the request, so the text speaks of a
// started update. Codes other than the two named get the general failure text with a reason.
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
    return LWithReason("noticeGetConfigFail", resulttext::reasonKey(code));
}

// Sends the request for the shared selected device from a background thread and shows the answer
// on the main thread. The operation number lets a later request replace an earlier one.
void ServerListViewController::startDeviceUpdate()
{
    ProgressOverlay::showWithStatus(L("lblSendingUpdateRequest"));
    const int32_t op = ++model_->nUpdateDeviceOPID;
    AppDelegate *app = AppDelegate::shared();
    const ServerListModel::DeviceList list = model_->serverListSnapshot();
    if (!app || app->_nListViewPosition < 0 || app->_nListViewPosition >= static_cast<int>(list.size()))
        return;
    const std::shared_ptr<WQDevice> device = list[static_cast<size_t>(app->_nListViewPosition)];
    std::weak_ptr<ServerListModel> weak = model_;
    QPointer<ServerListViewController> self(this);
    // The block holds the record by shared pointer, so deleting the device meanwhile does not free
    // it, but holds the model weakly, so a slow device does not keep the model alive.
    platform::Dispatch::globalAsync([weak, self, device, op] {
        const int32_t code = DeviceConfigHellper::StartDeviceUpdate(device);
        auto model = weak.lock();
        // If request 1 is still waiting when request 2 starts, the counter reads 2. Answer 1 is
        // then dropped without closing the overlay, which now belongs to request 2.
        if (!model || model->nUpdateDeviceOPID.load() != op)
            return;
        platform::Dispatch::mainAsync([self, code] {
            // Closed before the screen is tested, because the overlay is not part of this widget
            // and would otherwise stay up after the screen has gone.
            ProgressOverlay::dismiss();
            if (!self)
                return;
            TwoButtonAlertView *alert
                = new TwoButtonAlertView(QString(), updateResultText(code), QString(), L("btnYES"));
            alert->show(self->window());
        });
    });
}
