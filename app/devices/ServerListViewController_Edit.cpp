// Changing the device list from its screen: the modify panel and its save,
// deleting one device after a confirmation, the edit list with its
// selection and batch delete, the pop-up menu of a row, and the hand-offs to
// the add-device screens. Without a cloud account every change goes to the
// local store; with one, to the account first and, once the server accepted
// it, to the account's local copy.
#include "app/devices/ServerListViewController.h"

#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/DeviceDemoView.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListEditView.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/UIWQMenuItem.h"

#include "platform/Dispatch.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using Type = NetworkOperationResultCodeType;

// Goes to hideTabView and ShowTabView alike, so each hiding of the tab bar is matched by a showing
// with the same flag. The demo list uses the same value.
constexpr int32_t kTabFlag = 1001;
constexpr int32_t kPanelFlag = 1002;
constexpr int kEditRowHeight = 60;
constexpr int kToolBarHeight = 60;

// Decides between the two ways a change is saved. Without an application object the answer is no,
// and the change goes to the local store.
bool loggedIn()
{
    AppDelegate *app = AppDelegate::shared();
    return app && app->isUserLogin();
}

// Gives an empty string when no token is stored; the callers send the request all the same and
// leave the verdict to the server's answer.
std::string storedToken()
{
    return CLDDatabaseManager::defaultManager().accessToken().value_or(std::string());
}

// Takes the value only when the reply holds an integer. A reply with null or another type leaves
// the stored timestamp as it was, where reading it unchecked would throw.
void storeTimestamp(const nlohmann::json &data)
{
    if (data.is_number_integer())
        CLDDatabaseManager::defaultManager().updateTimestamp(data.get<int64_t>());
}

// Saves pass true to have the device list loaded again. Deletes pass false, because they have
// already taken the device out of the model themselves.
void markListChanged(bool reload)
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->_isListModify = true;
        if (reload)
            app->_isToLoadDeviceList = true;
    }
}

void showInfo(const QString &text)
{
    ProgressOverlay::showInfoWithStatus(text);
    ProgressOverlay::dismissWithDelay(1.0);
}

void showDone()
{
    ProgressOverlay::showSuccessWithStatus(QString());
    ProgressOverlay::dismissWithDelay(1.0);
}

} // namespace

// --- helpers ---------------------------------------------------------------

void ServerListViewController::installEditing()
{
    // A press held still on the normal list (anywhere on it, rows
    // included) opens the edit list while it has devices.
    table_->onLongPress = [this] {
        if (listMode_ == Normal && !model_->serverList().empty())
            longPress();
    };
    // "Yes" on the default-password notice opens the device's account panel.
    onPopModifyView = [this](const std::shared_ptr<WQDevice> &device) { popModifyView(device); };
    // The model stores this function, so it holds the model weakly; a shared pointer here would
    // make the model keep itself alive.
    model_->onStartUpload = [weak = std::weak_ptr<ServerListModel>(model_)](const ServerListModel::DeviceList &) {
        if (auto model = weak.lock())
            model->startUploadDevice();
    };
}

void ServerListViewController::dropEditing()
{
    delete editView_; // its widgets are the screen's children
    // With the pointer cleared, the edit methods that check it return early and the next
    // ShowEditListView builds the view anew.
    editView_ = nullptr;
}

// Returns null for a negative row or one past the end. The check and the access happen in the same
// withServerList call, so both see the same list, and the shared pointer keeps the device alive
// even if it leaves the list afterwards.
std::shared_ptr<WQDevice> ServerListViewController::deviceAt(int64_t row) const
{
    return model_->withServerList([row](ServerListModel::DeviceList &list) -> std::shared_ptr<WQDevice> {
        if (row < 0 || row >= static_cast<int64_t>(list.size()))
            return nullptr;
        return list[static_cast<size_t>(row)];
    });
}

void ServerListViewController::recountUpdateBadge()
{
    handoff::recountUpdateMark();
}

void ServerListViewController::forgetUpdateState(const WQDevice &device)
{
    handoff::setUpdateState(std::to_string(device.NDevID()), std::string());
}

// Moves the remembered list position to fit a list that is one row shorter. With row 2 deleted,
// position 5 becomes 4, position 1 stays 1, and position 2 itself falls back to 0.
int ServerListViewController::positionAfterDelete(int position, int64_t deleted)
{
    if (position == deleted)
        return 0;
    return position > deleted ? position - 1 : position;
}

// --- the modify panel ------------------------------------------------------

void ServerListViewController::popEdit(int64_t row)
{
    // Has to be set first: ShowModifyView takes no row and looks the device up through this field.
    nSelectedServerIndex_ = row;
    ShowModifyView();
}

void ServerListViewController::ShowModifyView()
{
    const std::shared_ptr<WQDevice> device = deviceAt(nSelectedServerIndex_);
    // Leaves before the tab bar is hidden; otherwise it would be gone with no panel on screen
    // whose closing brings it back.
    if (!device)
        return;
    if (playDelegate_)
        playDelegate_->hideTabView(kTabFlag);
    // Built on first use and then kept. closeModifyView only hides it, so the device's data is
    // filled in again on every showing.
    if (!vModifyView_) {
        vModifyView_ = new UIWQDeviceModifyView(this);
        vModifyView_->setAddDelegate(this);
        vModifyView_->setDismissBlock([this] { closeModifyView(); });
    }
    // The row goes along with the device; the save methods look their device up again by the index
    // in the entry they receive.
    vModifyView_->setModifyDeviceInfo(device, static_cast<int32_t>(nSelectedServerIndex_), kPanelFlag);
    vModifyView_->setGeometry(0, 0, width(), height());
    vModifyView_->show();
    vModifyView_->raise();
}

// Reached from the panel's own dismissal and from the saves. It can be called when no panel was
// ever built; then only the tab bar is shown.
void ServerListViewController::closeModifyView()
{
    if (playDelegate_)
        playDelegate_->ShowTabView(kTabFlag);
    if (vModifyView_)
        vModifyView_->hide();
}

// Ends a save made without an account. The list is marked and the panel closed only when the store
// took the record.
void ServerListViewController::finishLocalSave(bool stored)
{
    if (!stored) {
        // The panel stays, so that nothing typed is lost.
        showInfo(L("noticeDeviceSaveFail"));
        return;
    }
    markListChanged(true);
    closeModifyView();
    setActive();
}

// The result means different things on the two paths. Without an account it tells whether the
// local store took the record. With one, true only says that the request was sent; success or
// failure shows up later in the reply. False also comes back when the row no longer exists.
bool ServerListViewController::SaveWQDevice(const SavedDeviceEntry &entry)
{
    const std::shared_ptr<WQDevice> current = deviceAt(entry.index);
    if (!current) {
        recountUpdateBadge();
        return false;
    }
    // The new values go into a separate record, so the list entry keeps its old ones if the store
    // or the server refuses the save.
    auto record = std::make_shared<WQDevice>();
    record->strName = entry.Name.toStdString();
    record->strServer = entry.Server.toStdString();
    record->nPort = entry.Port;
    record->strUsername = entry.Username.toStdString();
    record->strPassword = entry.Password.toStdString();
    record->setDevID(entry.DevID);
    // The saved entry does not bring these fields along. Without the copy the record would be
    // stored with the starting values of a new WQDevice.
    record->nID = current->nID;
    record->nAddType = current->nAddType;
    record->isAlarmOn = current->isAlarmOn;
    record->nOnlineStat = current->nOnlineStat;
    record->llOnlineTime = current->llOnlineTime;

    // The list's workers write their entries back into the store (online
    // state); once the save is accepted the entry carries the new values, so
    // that such a write cannot bring the old ones back.
    std::weak_ptr<ServerListModel> weak = model_;
    // Called on the local path and from the network reply. It changes the existing entry instead
    // of replacing it, so everyone who holds that device sees the new values, and it does nothing
    // once the model is gone.
    auto takeOver = [weak, current, record] {
        if (auto model = weak.lock())
            model->withServerList([&](ServerListModel::DeviceList &) {
                current->strName = record->strName;
                current->strServer = record->strServer;
                current->nPort = record->nPort;
                current->strUsername = record->strUsername;
                current->strPassword = record->strPassword;
                current->setDevID(record->NDevID());
                return 0;
            });
    };
    if (!loggedIn()) {
        const bool stored = model_->databaseManager().modifyLoginInfo(*record);
        // Only an accepted save reaches the list entry; after a refusal the screen still shows
        // what the store holds.
        if (stored)
            takeOver();
        finishLocalSave(stored);
        recountUpdateBadge();
        return stored;
    }
    ProgressOverlay::showWithStatus(QString());
    QPointer<ServerListViewController> self(this);
    CLDNetworkOperation::shareOperation().updateDevice(
        *record, storedToken(), [self, record, takeOver](Type type, const QString &text, const nlohmann::json &data) {
            if (type == Type::Success) {
                // The entry, the account's local copy and the timestamp are updated right here in
                // the reply, in that order, so they are brought up to date even when the screen
                // has been closed. Only the on-screen part waits for the main thread.
                takeOver();
                CLDDatabaseManager::defaultManager().updateLoginInfo(*record);
                storeTimestamp(data);
            }
            platform::Dispatch::mainAsync([self, type, text] {
                // An expired login is handled before the other failures, so the user gets the
                // prompt instead of the error text. The window is null when the screen is gone.
                if (handoff::showPromptIfLoginExpired(type, self ? self->window() : nullptr)) {
                    if (self)
                        self->setEnabled(true);
                    return;
                }
                if (type != Type::Success) {
                    showInfo(text); // the panel stays for another try
                    return;
                }
                // Outside the check for the screen on purpose: the list has changed whether or not
                // this screen still exists.
                markListChanged(true);
                showDone();
                if (self) {
                    self->closeModifyView();
                    self->setActive();
                }
            });
        });
    recountUpdateBadge();
    return true;
}

// Writes the values straight into the list entry and then hands that same entry to the local
// store; no request goes to the account, unlike in SaveWQDevice. When the row is gone, the panel
// just closes.
bool ServerListViewController::SaveServerInfo(const SavedDeviceEntry &entry)
{
    if (const std::shared_ptr<WQDevice> device = deviceAt(entry.index)) {
        // All fields change within one withServerList call, so others who go through the model do
        // not meet a half-changed entry.
        model_->withServerList([&](ServerListModel::DeviceList &) {
            device->strName = entry.Name.toStdString();
            device->strServer = entry.Server.toStdString();
            device->nPort = entry.Port;
            device->strUsername = entry.Username.toStdString();
            device->strPassword = entry.Password.toStdString();
            device->setDevID(entry.DevID);
            return 0;
        });
        model_->databaseManager().modifyLoginInfo(*device);
        markListChanged(true);
        reloadTable();
    }
    closeModifyView();
    return true;
}

void ServerListViewController::popModifyView(const std::shared_ptr<WQDevice> &device)
{
    handoff::ConfigScreens *config = handoff::config();
    // The page comes from the configuration screens and is made once, as a child of the window, so
    // it covers more than this screen. When no such screens are registered there is no page and
    // the call ends quietly.
    if (!PWDview_ && config)
        PWDview_ = config->makeDevicePasswordPage(window()->rect(), window());
    if (!PWDview_)
        return;
    // The page is reused between devices, so it has to be given the current one before each
    // showing.
    PWDview_->getPasswordConfig(device);
    QWidget *page = PWDview_->widget();
    page->setGeometry(window()->rect());
    page->show();
    page->raise();
}

// --- deleting one device ---------------------------------------------------

void ServerListViewController::ShowDeleteView(int64_t row)
{
    auto *alert = new TwoButtonAlertView(QString(), L("NoticeLblDelete"), L("NoticeConfirmDelete"), L("NoticeCancel"));
    QPointer<ServerListViewController> self(this);
    // Only the left button, the confirming one, has an action here. The alert can outlive the
    // screen, hence the guarded pointer.
    alert->setLeftBlock([self, row] {
        if (self)
            self->deleteDeviceAt(row);
    });
    alert->show(window());
}

// Removes a device in the order store or server first, list second, so a refused delete leaves the
// row where it was. The local path finishes here; the account path finishes in the reply to the
// unbind request.
void ServerListViewController::deleteDeviceAt(int64_t row)
{
    nSelectedServerIndex_ = row;
    const std::shared_ptr<WQDevice> device = deviceAt(row);
    if (!device) {
        recountUpdateBadge();
        return;
    }
    AppDelegate *app = AppDelegate::shared();
    // Without an account the local store's answer decides, and everything is settled before the
    // method returns.
    if (!loggedIn()) {
        // A row the store kept stays on screen.
        if (model_->databaseManager().delectLoginInfo(*device)) {
            forgetUpdateState(*device);
            model_->removeDevice(device);
            if (app)
                app->_nListViewPosition = positionAfterDelete(app->_nListViewPosition, row);
            markListChanged(false);
            reloadTable();
        }
        recountUpdateBadge();
        return;
    }
    ProgressOverlay::showWithStatus(QString());
    QPointer<ServerListViewController> self(this);
    std::weak_ptr<ServerListModel> weak = model_;
    CLDNetworkOperation::shareOperation().unbindDevice(device->NDevID(), storedToken(),
        [self, weak, device, row](Type type, const QString &text, const nlohmann::json &data) {
            // 23: the account no longer has it, which is what was wanted.
            const bool deleted = type == Type::Success || type == Type::DeviceNotExist;
            if (deleted) {
                // When the server says that the device does not exist, the local copy is cleaned
                // up too. A reply without an integer timestamp is simply passed over by
                // storeTimestamp.
                CLDDatabaseManager::defaultManager().deleteDevices({ device });
                storeTimestamp(data);
                // Removed by device and not by row number, since the rows may have shifted while
                // the request was on its way.
                if (auto model = weak.lock())
                    model->removeDevice(device);
            }
            // The reply may arrive on another thread, so everything that touches widgets or the
            // shared list position is passed to the main thread.
            platform::Dispatch::mainAsync([self, device, row, deleted, type, text] {
                if (handoff::showPromptIfLoginExpired(type, self ? self->window() : nullptr))
                    return;
                if (!deleted) {
                    showInfo(text);
                    return;
                }
                showDone();
                if (AppDelegate *app = AppDelegate::shared())
                    app->_nListViewPosition = positionAfterDelete(app->_nListViewPosition, row);
                markListChanged(false);
                // The overlay, the position and the change mark do not depend on the screen; only
                // these two steps need it alive.
                if (self) {
                    self->forgetUpdateState(*device);
                    self->reloadTable();
                }
            });
        });
    recountUpdateBadge();
}

// --- the edit list ---------------------------------------------------------

void ServerListViewController::longPress()
{
    // With an account logged in, a long press opens nothing. ShowEditListView itself makes no such
    // check, and the batch delete handles both cases.
    if (!loggedIn())
        ShowEditListView();
}

// The widgets are built on the first call and kept. Sizes, titles and button states are set again
// on every call, so a changed screen size or language is picked up. Each visit starts with nothing
// selected.
void ServerListViewController::ShowEditListView()
{
    if (playDelegate_)
        playDelegate_->hideTabView(kTabFlag);
    listMode_ = Edit;
    if (!editView_) {
        auto *e = new ServerListEditView;
        editView_ = e;
        // The screen is the parent and owns every widget below; ServerListEditView only points at
        // them.
        e->view = new QWidget(this);
        e->view->setObjectName(QStringLiteral("vDeviceEditView"));
        fillBackground(e->view, QColor(240, 240, 240));
        e->title = makeTitleBar(e->view);
        e->title.title->setObjectName(QStringLiteral("lblDeviceEditTitle"));
        e->btnDeviceEditBack = new UIButton(e->title.bar);
        e->btnDeviceEditBack->setObjectName(QStringLiteral("btnDeviceEditBack"));
        setImageNamed(e->btnDeviceEditBack, QStringLiteral("btnBackNormal"));
        setImageNamed(e->btnDeviceEditBack, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
        connect(e->btnDeviceEditBack, &QAbstractButton::clicked, this, [this] {
            ShowNormalListView();
            if (playDelegate_)
                playDelegate_->ShowTabView(kTabFlag);
        });
        e->table = new QScrollArea(e->view);
        e->table->setObjectName(QStringLiteral("tvDeleteAndModifyListView"));
        e->table->setFrameShape(QFrame::NoFrame);
        e->table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        e->table->setWidgetResizable(true);
        e->content = new QWidget;
        fillBackground(e->content, Qt::white);
        e->rowsLayout = new QVBoxLayout(e->content);
        e->rowsLayout->setContentsMargins(0, 0, 0, 0);
        e->rowsLayout->setSpacing(1);
        // The stretch stays last and takes up spare height, so a short list sits at the top.
        // reloadEditTable inserts its rows in front of it.
        e->rowsLayout->addStretch(1);
        e->table->setWidget(e->content);
        e->toolBar = new QWidget(e->view);
        fillBackground(e->toolBar, QColor(250, 250, 250));
        // Select-all and its counterpart lie on the same spot and act as one check box;
        // onEditSelectChange decides which of the two is visible.
        e->btnDMSelectAll = new UIButton(e->toolBar);
        e->btnDMSelectAll->setObjectName(QStringLiteral("btnDMSelectAll"));
        e->btnDMInverse = new UIButton(e->toolBar);
        e->btnDMInverse->setObjectName(QStringLiteral("btnDMInverse"));
        for (UIButton *b : { e->btnDMSelectAll, e->btnDMInverse }) {
            b->setTitleColor(QColor(60, 60, 60));
            QFont font = b->titleLabel()->font();
            font.setPixelSize(14);
            b->titleLabel()->setFont(font);
            b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
            setImageNamed(b, QStringLiteral("btn_signal_uncheck.png"), UIButton::State::Disabled);
        }
        e->btnDeleteSelect = new UIButton(e->toolBar);
        e->btnDeleteSelect->setObjectName(QStringLiteral("btnDeleteSelect"));
        e->btnDeleteSelect->setTitleColor(QColor(220, 50, 50));
        e->btnDeleteSelect->setTitleColor(QColor(170, 170, 170), UIButton::State::Disabled);
        connect(e->btnDMSelectAll, &QAbstractButton::clicked, this, [this] { OnDMSelectAllClick(); });
        connect(e->btnDMInverse, &QAbstractButton::clicked, this, [this] { OnDMInverseClick(); });
        connect(e->btnDeleteSelect, &QAbstractButton::clicked, this, [this] { OnDeleteSelectClick(); });
    }
    ServerListEditView &e = *editView_;
    e.view->setGeometry(0, 0, width(), height());
    layoutTitleBar(e.title, e.btnDeviceEditBack, width());
    // The title takes 44 and the tool bar 60, so a height of 600 leaves 496 for the rows. Below
    // 104 the difference would be negative and is held at 0.
    e.table->setGeometry(0, 44, width(), std::max(0, height() - 44 - kToolBarHeight));
    e.toolBar->setGeometry(0, height() - kToolBarHeight, width(), kToolBarHeight);
    // As wide as the room left of the delete button allows, up to 150:
    // "Select all" beside its box at its own size.
    const int selectWidth = std::clamp(width() * 6 / 10 - 20, std::min(150, width() / 3), 150);
    // At a width of 400 the room is 220, which is cut to 150; at 250 it is 130 and is used as it
    // is. Both buttons get the same rectangle.
    for (UIButton *b : { e.btnDMSelectAll, e.btnDMInverse })
        b->setGeometry(10, (kToolBarHeight - 35) / 2, selectWidth, 35);
    // The width is what remains, not four tenths, so rounding leaves no gap: at 333 the button
    // starts at 199 and is 134 wide, where 333 * 4 / 10 would give 133.
    e.btnDeleteSelect->setGeometry(width() * 6 / 10, 0, width() - width() * 6 / 10, kToolBarHeight);
    e.title.title->setText(L("btnModifyMultable"));
    e.btnDeleteSelect->setTitle(L("btnDelete"));
    e.btnDMSelectAll->setTitle(L("btnSelectAll"));
    e.btnDMInverse->setTitle(L("btnInverse"));

    const bool any = !model_->serverList().empty();
    e.btnDMSelectAll->setEnabled(any);
    e.btnDMInverse->setEnabled(any);
    if (any) {
        // Drops the selection left on the devices from an earlier visit and redraws rows and
        // buttons along with it.
        OnDMInverseClick();
    } else {
        // With an empty list OnDMInverseClick would return at once, so the delete button and the
        // old rows are dealt with here.
        e.btnDeleteSelect->setEnabled(false);
        reloadEditTable();
    }
    e.view->show();
    e.view->raise();
}

// The way back from both the edit list and the demo page, so it hides both. The demo page must
// have been built by then. The tab bar is left to the callers, which show it again themselves.
void ServerListViewController::ShowNormalListView()
{
    listMode_ = Normal;
    if (editView_)
        editView_->view->hide();
    vDeviceDemoView_->hide();
    reloadTable();
}

// Throws all rows away and builds them again from a copy of the list. It has to run after every
// removal, because each row remembers its number.
void ServerListViewController::reloadEditTable()
{
    if (!editView_)
        return;
    ServerListEditView &e = *editView_;
    for (DeviceDeleteTableViewCell *row : e.rows) {
        e.rowsLayout->removeWidget(row);
        // Deleted later and not at once, so that an event the row is still handling can finish.
        row->deleteLater();
    }
    e.rows.clear();
    const ServerListModel::DeviceList list = model_->serverList();
    for (size_t i = 0; i < list.size(); ++i) {
        auto *row = new DeviceDeleteTableViewCell(e.content);
        row->setFixedHeight(kEditRowHeight);
        fillBackground(row, Qt::white);
        row->setLoginInfo(*list[i]);
        row->setProperty("deviceID", list[i]->NDevID());
        // The number is looked up in the model when the tap comes, so it is right only as long as
        // the drawn rows and the list have the same order.
        connect(row->btnSelect(), &QAbstractButton::clicked, this, [this, i] { onItemSelectClick(static_cast<int64_t>(i)); });
        // A tap anywhere else on the row (its name) does the same.
        connect(row, &DeviceDeleteTableViewCell::tapped, this, [this, i] { onItemSelectClick(static_cast<int64_t>(i)); });
        e.rows.push_back(row);
        e.rowsLayout->insertWidget(static_cast<int>(i), row);
        row->show();
    }
    e.rowsLayout->activate();
}

// Flips one device's mark and changes just that row's picture, without rebuilding the table, then
// lets onEditSelectChange bring the tool bar in line.
void ServerListViewController::onItemSelectClick(int64_t row)
{
    const std::shared_ptr<WQDevice> device = deviceAt(row);
    if (!device)
        return;
    // Flipping and reading back in one call makes the picture match the value that was really set.
    const bool selected = model_->withServerList([&](ServerListModel::DeviceList &) {
        device->isSelect = !device->isSelect;
        return device->isSelect;
    });
    // The list may have grown since the rows were drawn; a device without a drawn row is still
    // marked.
    if (editView_ && row < static_cast<int64_t>(editView_->rows.size()))
        setImageNamed(editView_->rows[static_cast<size_t>(row)]->btnSelect(),
            selected ? QStringLiteral("btn_signal_checked.png") : QStringLiteral("btn_signal_uncheck.png"));
    onEditSelectChange();
}

namespace {

// Marks every device, from the last to the first, then redraws the edit list.
void markAll(ServerListViewController &screen, bool selected)
{
    if (screen.model()->serverList().empty())
        return;
    screen.model()->withServerList([selected](ServerListModel::DeviceList &list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            (*it)->isSelect = selected;
        return 0;
    });
    screen.onEditSelectChange();
    // The mark is kept on the device and not in the row, so the rows are built again to show it.
    screen.reloadEditTable();
}

} // namespace

void ServerListViewController::OnDMSelectAllClick()
{
    markAll(*this, true);
}

void ServerListViewController::OnDMInverseClick()
{
    // Clears every selection (it does not invert it).
    markAll(*this, false);
}

// Brings the tool bar in line with the marks. It must be called after each change to them, because
// nothing watches isSelect.
void ServerListViewController::onEditSelectChange()
{
    if (!editView_)
        return;
    ServerListEditView &e = *editView_;
    const auto [all, none] = model_->withServerList([](ServerListModel::DeviceList &list) {
        // Nothing to select counts as none selected and not as all; otherwise an empty list would
        // show the checked box and enable the delete button.
        if (list.empty())
            return std::pair { false, true };
        // Both start as true and each device rules one of them out. With three devices and one
        // marked, both end false: the box stays unchecked and delete is enabled.
        bool allSelected = true;
        bool noneSelected = true;
        for (const auto &d : list) {
            (d->isSelect ? noneSelected : allSelected) = false;
            // Once both are false, no further device can change the result.
            if (!allSelected && !noneSelected)
                break;
        }
        return std::pair { allSelected, noneSelected };
    });
    // When everything is selected the checked button takes the place of the select-all one, and
    // the next press on the same spot clears the selection.
    if (all) {
        setImageNamed(e.btnDMInverse, QStringLiteral("btn_signal_checked.png"));
        e.btnDMSelectAll->hide();
        e.btnDMInverse->show();
    } else {
        setImageNamed(e.btnDMSelectAll, QStringLiteral("btn_signal_uncheck.png"));
        e.btnDMInverse->hide();
        e.btnDMSelectAll->show();
    }
    e.btnDeleteSelect->setEnabled(!none);
}

// Deletes the marked devices. Without an account it is done in one go and checked against the
// store; with one, a request is sent per device and the last answer closes the batch.
void ServerListViewController::OnDeleteSelectClick()
{
    if (!editView_)
        return;
    ServerListEditView &e = *editView_;
    const ServerListModel::DeviceList list = model_->serverList();
    // Collected before anything is deleted, so the outcome can be checked device by device
    // afterwards.
    ServerListModel::DeviceList selected;
    for (const auto &d : list)
        if (d->isSelect)
            selected.push_back(d);

    if (!loggedIn()) {
        DataBaseManager &db = model_->databaseManager();
        db.deleteInfoSelected(list);
        // The store may stop part-way: only the rows it no longer holds go
        // from the list; nothing goes when it cannot be read.
        const std::optional<ServerListModel::DeviceList> rows = db.getAllLoginInfo();
        std::set<int32_t> kept;
        if (rows)
            for (const auto &r : *rows)
                kept.insert(r->nID);
        // Say devices 4, 7 and 9 are selected and the store still lists 9: then 4 and 7 leave the
        // list, 9 stays, and the failure notice appears. An unreadable store counts as a refusal
        // for all of them.
        bool refused = !rows;
        for (const auto &d : selected) {
            if (!rows || kept.count(d->nID)) {
                refused = true;
                continue;
            }
            model_->removeDevice(d);
            forgetUpdateState(*d);
        }
        const bool remain = !model_->serverList().empty();
        e.btnDMSelectAll->setEnabled(remain);
        e.btnDMInverse->setEnabled(remain);
        reloadEditTable();
        onEditSelectChange();
        // Must follow onEditSelectChange, which enables the button again when refused devices are
        // still marked.
        e.btnDeleteSelect->setEnabled(false);
        if (AppDelegate *app = AppDelegate::shared())
            app->_nListViewPosition = 0;
        markListChanged(false);
        recountUpdateBadge();
        if (refused)
            showInfo(L("noticeDeviceDeleteFail"));
        return;
    }

    // The account: one unbind per selected device; the batch ends when every
    // one has answered.
    struct Batch {
        // Guards the fields that the replies write, as these may come in on different threads.
        std::mutex lock;
        size_t answered = 0;
        size_t count = 0;
        ServerListModel::DeviceList deleted;
        bool expired = false;
        // Keeps the first error text only; later ones are dropped, so a single message stands for
        // the batch.
        QString failure;
    };
    auto batch = std::make_shared<Batch>();
    // Set before the first request goes out. If it grew along with the requests, an early answer
    // could match it and end the batch too soon.
    batch->count = selected.size();
    // Keeps the user from changing the selection or starting a second batch while answers are
    // pending; finish enables the screen again.
    setEnabled(false);
    e.btnDeleteSelect->setEnabled(false);
    ProgressOverlay::showWithStatus(QString());
    QPointer<ServerListViewController> self(this);
    // Runs on the main thread, once per batch. By then all answers are in and nothing writes to
    // the batch, so it is read without the lock.
    auto finish = [self, batch] {
        if (!self)
            return;
        ServerListEditView &ev = *self->editView_;
        for (const auto &d : batch->deleted)
            self->forgetUpdateState(*d);
        const bool remain = !self->model_->serverList().empty();
        ev.btnDMSelectAll->setEnabled(remain);
        ev.btnDMInverse->setEnabled(remain);
        // Refused devices lose their mark as well, so the edit list comes back with nothing
        // selected.
        self->model_->withServerList([](ServerListModel::DeviceList &l) {
            for (const auto &d : l)
                d->isSelect = false;
            return 0;
        });
        markListChanged(false);
        if (AppDelegate *app = AppDelegate::shared())
            app->_nListViewPosition = 0;
        self->reloadEditTable();
        self->onEditSelectChange();
        // Comes after onEditSelectChange, so that its verdict on the button does not stand.
        ev.btnDeleteSelect->setEnabled(false);
        self->reloadTable();
        self->setEnabled(true);
        // Only one message is shown: an expired login goes before an error text, and success is
        // reported only when there was neither.
        if (batch->expired)
            handoff::showPromptIfLoginExpired(Type::LoginExpired, self->window());
        else if (!batch->failure.isEmpty())
            showInfo(batch->failure); // the refused devices stay listed
        else
            showDone();
        self->recountUpdateBadge();
    };
    // Without requests there would be no last answer, and the screen would stay disabled; so the
    // batch is ended directly.
    if (selected.empty()) {
        finish();
        return;
    }
    std::weak_ptr<ServerListModel> weak = model_;
    const std::string token = storedToken();
    for (const auto &device : selected) {
        CLDNetworkOperation::shareOperation().unbindDevice(device->NDevID(), token,
            [batch, weak, device, finish](Type type, const QString &text, const nlohmann::json &data) {
                // The store and the model are updated before the batch lock is taken, so the lock
                // is held only for the bookkeeping.
                if (type == Type::Success) {
                    CLDDatabaseManager::defaultManager().deleteDevices({ device });
                    storeTimestamp(data);
                    if (auto model = weak.lock())
                        model->removeDevice(device);
                }
                std::lock_guard<std::mutex> lock(batch->lock);
                if (type == Type::Success)
                    batch->deleted.push_back(device);
                else if (type == Type::LoginExpired)
                    batch->expired = true;
                else if (batch->failure.isEmpty())
                    batch->failure = text;
                // Counted whatever the answer was. With three devices the third answer brings 2 to
                // 3 and queues finish; counting and comparing under the lock ensures that only one
                // reply does so.
                if (++batch->answered == batch->count)
                    platform::Dispatch::mainAsync(finish);
            });
    }
}

// --- the add-device hand-offs ----------------------------------------------

void ServerListViewController::clickToSmarkLink()
{
    stopSearch();
    if (playDelegate_)
        playDelegate_->ShowDeviceManagerViewIndex(PlayDelegate::kSmartLinkWizard, {});
}

void ServerListViewController::clickToManualLink()
{
    stopSearch();
    if (playDelegate_)
        playDelegate_->ShowDeviceManagerViewIndex(PlayDelegate::kManualAddForm, {});
}

void ServerListViewController::toSetUpDevice()
{
    // Goes through onMenuItemSelect, which ends a running search first; the set-up view is hidden
    // only if it exists.
    onMenuItemSelect(PlayDelegate::kSmartLinkWizard);
    if (addSetupView_)
        addSetupView_->hide();
}

void ServerListViewController::hadSetUpDevice()
{
    onMenuItemSelect(PlayDelegate::kManualAddForm);
    if (addSetupView_)
        addSetupView_->hide();
}

void ServerListViewController::onMenuItemSelect(int32_t screen)
{
    if (model_->isSearching)
        stopSearch();
    if (playDelegate_)
        playDelegate_->ShowDeviceManagerViewIndex(screen, {});
}

// --- the pop-up menu -------------------------------------------------------

void ServerListViewController::SHowCellPopMenu(int64_t row)
{
    // Checked against the drawn rows and not the model, because the menu needs the row's widget to
    // point at.
    if (row < 0 || row >= static_cast<int64_t>(rows_.size()))
        return;
    stopSearch();
    // One copy of the list is shared by all the menu items.
    auto list = std::make_shared<std::vector<std::shared_ptr<WQDevice>>>(model_->serverList());
    auto title = [](const char *key) { return QStringLiteral("%1").arg(L(key)); };
    QPointer<ServerListViewController> self(this);
    // The handlers read the row from the item's nTag when it is chosen; each then goes to a method
    // that checks the row again.
    auto rowOf = [](const UIWQMenuItem &item) { return item.nTag; };
    UIWQMenuView::Items items {
        UIWQMenuItem::menuItem(title("lblDevDelete"), ImageLoader::imageNamed(QStringLiteral("popdelet.png")), this, row,
            [self, rowOf](UIWQMenuItem &item) {
                if (self)
                    self->ShowDeleteView(rowOf(item));
            },
            false, list),
        UIWQMenuItem::menuItem(title("lblDevEdit"), ImageLoader::imageNamed(QStringLiteral("popedit.png")), this, row,
            [self, rowOf](UIWQMenuItem &item) {
                if (self)
                    self->popEdit(rowOf(item));
            },
            false, list),
        UIWQMenuItem::menuItem(title("lblOneKeyAlarmOn"), title("lblOneKeyAlarmOff"), QString(),
            ImageLoader::imageNamed(QStringLiteral("icon_removal.png")), ImageLoader::imageNamed(QStringLiteral("icon_protection.png")),
            QImage(), this, row,
            [self, rowOf](UIWQMenuItem &item) {
                if (self)
                    self->popSetAlarm(rowOf(item));
            },
            false, list),
        UIWQMenuItem::menuItem(title("lblDevMessage"), ImageLoader::imageNamed(QStringLiteral("message.png")), this, row,
            [self, rowOf](UIWQMenuItem &item) {
                if (self)
                    self->popAlarm(rowOf(item));
            },
            true, list),
    };
    // Pointing at the row, in the screen (the table clips what it holds).
    QWidget *cell = rows_[static_cast<size_t>(row)];
    // Converts the row's corner into the screen's coordinates, so the current scroll position is
    // already included.
    const QRect anchor(cell->mapTo(this, QPoint(0, 0)), cell->size());
    UIWQMenu::showStyledMenuInView(this, QRectF(anchor), items, UIWQMenuView::kLightBlueStyle);
}

void ServerListViewController::popRemote()
{
    if (playDelegate_)
        playDelegate_->hideTabView(kTabFlag);
}

void ServerListViewController::popPlayback()
{
    if (playDelegate_)
        playDelegate_->hideTabView(kTabFlag);
}

void ServerListViewController::onItemConfigClick(int64_t row)
{
    // Nothing opens for a row that is no longer in the list or when there is no delegate.
    if (const std::shared_ptr<WQDevice> device = deviceAt(row); device && playDelegate_)
        playDelegate_->ShowDeviceConfig(device);
}
