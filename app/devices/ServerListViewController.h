// The device list, the screen of the first tab: a title bar with the demo
// list and device management buttons, and the table of the user's devices
// (a DeviceInfoTableViewCell_2 a device; the empty list shows the
// add-device row). The model (ServerListModel) loads the list and runs the
// workers; this screen decides when. A tap on a row logs in to the device
// under a login overlay with a cancel button and hands the handle to the
// play delegate (ServerListLogin.cpp); the device-management button opens
// the add-device chooser (ShowManu).
//
// Lifecycle, as the main tab controller drives it: made once, given its
// frame (SetFrameRect, InitSurfaceSite); viewDidAppear starts the LAN
// address loop and the online check and reloads the list, viewWillDisappear
// stops both; the application resigning active stops them and becoming
// active starts them again. setActive re-reads the list (only when some
// screen set _isToLoadDeviceList). "ON_DEVICE_LIST_CHANGE" reloads the list
// on the main thread whatever thread posted it; "reloadServerList" redraws
// the rows only. When it leaves the screen on the way to the login screen it
// stops hearing the notices but "reloadServerList"; it hears them again when
// it comes back after a new login. Main thread only.
#pragma once

#include "app/devices/DeviceListWidgets.h"
#include "app/cloud/CLDService.h"
#include "app/devices/DemoList.h"
#include "app/devices/PullToSearch.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/SaveWQDeviceDelegate.h"
#include "app/devices/OneKeyAlarm.h"
#include "app/devices/ServerListAlarms.h"
#include "app/devices/ServerListModel.h"

#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DeviceDemoItem;
class DeviceDemoView;
class DeviceInfoTableViewCell_2;
class PlayDelegate;
class UIWQNoticeAlertView;
struct LoginHandle;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class UIButton;
class UILabel;
class UIWQDeviceModifyView;
class AddSetupViewContainer;
struct ServerListEditView;

class ServerListViewController : public QWidget, public SaveWQDeviceDelegate, public SaveServerInfoDelegate {
    Q_OBJECT

public:
    // The list mode: normal, multi-select edit, demo list.
    enum ListMode { Normal = 0, Edit = 1, Demo = 2 };

    explicit ServerListViewController(const std::string &databasePath = {}, QWidget *parent = nullptr);
    ~ServerListViewController() override;

    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }
    PlayDelegate *playDelegate() const { return playDelegate_; }

    void SetFrameRect(const QRect &rect) { frameRect_ = rect; }
    QRect frameRect() const { return frameRect_; }
    void InitSurfaceSite(const QRect &rect);
    void InitSurfaceLanguage();
    void setActive();
    void loadServerList();
    void reloadTable();
    // The workers' reload: the same, except that rows that would be drawn
    // the same again are kept as they are (see shownLook_).
    void reloadTableIfChanged();

    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();

    void startIPUpdateThread() { model_->startIPUpdateThread(); }
    void stopIPUpdateThread() { model_->stopIPUpdateThread(); }
    bool startOnLineChecking() { return model_->startOnLineChecking(); }
    void StopOnlinCheck() { model_->StopOnlinCheck(); }

    // Firmware update of the device at the shared selected index, with the
    // outcome in an alert. The text for a result code of the update.
    void startDeviceUpdate();
    static QString updateResultText(int32_t code);

    const std::shared_ptr<ServerListModel> &model() const { return model_; }
    int m_nListMode() const { return listMode_; }
    UIButton *btnDeviceManage() const { return btnDeviceManage_; }
    UIButton *btnDemoList() const { return btnDemoList_; }
    UIButton *btnToTop() const { return btnToTop_; }
    QScrollArea *serverListView() const { return table_; }
    // The row widgets shown now, in list order (the empty-list row when
    // there is no device).
    std::vector<QWidget *> rows() const { return rows_; }
    // The text of a device's online state in a row.
    static QString onlineStateText(int32_t state);

    // --- rows ---
    // The firmware-update state the tab screen keeps for a device ID text
    // ("2" when an update waits); the rows' update marks follow it.
    void setUpdateStateSource(std::function<std::string(const std::string &)> source)
    {
        updateStateSource_ = std::move(source);
    }
    // The row showing the device (dicAlarmFace), if any.
    DeviceInfoTableViewCell_2 *cellForDevice(int32_t devID) const;
    // A tap on the row at that index (mode 0 only).
    void didSelectRow(int row);

    // --- opening a device ---
    void loginServer(const std::shared_ptr<WQDevice> &device);
    void loginResult(const std::shared_ptr<LoginHandle> &handle);
    void showNoticeAlert(const std::shared_ptr<LoginHandle> &handle);
    void loginCancelClick();
    // Title and message keys of the alert for a failed login's result code
    // (no title for success); the message of the catch-all failure only in
    // the normal list.
    struct LoginAlert {
        const char *title;
        const char *message;
    };
    static LoginAlert loginAlertKeys(int32_t result, int listMode);
    // Whether the network is up before a login starts (the system's
    // reachability unless replaced; an empty function restores it).
    static void setNetworkCheck(std::function<bool()> check);
    QWidget *loginActivityView() const { return loginActivityView_.data(); }
    UIButton *btnStopLogin() const { return btnStopLogin_; }
    UIWQNoticeAlertView *alertView() const { return alertView_; }
    // What the notice's OK does with the shared selected device: the account
    // panel of the device list's editing.
    std::function<void(const std::shared_ptr<WQDevice> &)> onPopModifyView;

    // --- the add-device chooser ---
    void ShowManu();
    AddSetupViewContainer *addSetupView() const { return addSetupView_.data(); }
    UIButton *btnSetupUnlinked() const { return btnSetupUnlinked_; }
    UIButton *btnSetupLinked() const { return btnSetupLinked_; }

    // --- editing the list (ServerListViewController_Edit.cpp) ---
    // Every edit goes to the local store without a cloud account, else to
    // the account first and to its local copy once the server accepted it.
    // Actions that take a row ignore a row outside the list.
    void popEdit(int64_t row);
    void ShowModifyView();
    int64_t nSelectedServerIndex() const { return nSelectedServerIndex_; }
    // The modify panel's save: false (nothing stored) for an index outside
    // the list and when the local store refuses the row; a cloud save
    // answers later (the panel closes only once the server accepted it).
    bool SaveWQDevice(const SavedDeviceEntry &entry) override;
    bool SaveCancel() override { return true; }
    void ModifyWQDevice(const std::shared_ptr<WQDevice> &) override { }
    // The record edit screen's save: the entry changed in place, locally.
    bool SaveServerInfo(const SavedDeviceEntry &entry) override;
    void popModifyView(const std::shared_ptr<WQDevice> &device);
    // Asks before deleting the device of the row; deleteDeviceAt deletes.
    void ShowDeleteView(int64_t row);
    void deleteDeviceAt(int64_t row);
    // The remembered position after deleting the device at `deleted`.
    static int positionAfterDelete(int position, int64_t deleted);
    // The edit list: selection and deleting the selected devices.
    void ShowEditListView();
    void ShowNormalListView();
    void onItemSelectClick(int64_t row);
    void OnDMSelectAllClick();
    void OnDMInverseClick();
    void onEditSelectChange();
    void reloadEditTable();
    void OnDeleteSelectClick();
    // Opens the edit list, only without a cloud account.
    void longPress();
    // The add-device hand-offs and the add-device overlay.
    void clickToSmarkLink();
    void clickToManualLink();
    void toSetUpDevice();
    void hadSetUpDevice();
    void onMenuItemSelect(int32_t screen);
    // The per-device pop-up menu and its other actions.
    void SHowCellPopMenu(int64_t row);
    void popRemote();
    void popPlayback();
    void onItemConfigClick(int64_t row);
    // The menu's alarm-messages entry: the row's alarm messages.
    void popAlarm(int64_t row) { onAlarmMsgShowClick(row); }
    ServerListEditView *editView() const { return editView_; }
    UIWQDeviceModifyView *vModifyView() const { return vModifyView_; }
    AddSetupViewContainer *addsetupviewcontainer() const { return addSetupView_.data(); }

    // --- cloud account sync (ServerListSync.cpp) ---
    // The row's cloud-service button: the account's devices merged into its
    // local copy, then the device's services looked up and the service
    // screen opened.
    void cloudServiceButtonPressed(int64_t row);
    void showCloudServiceViewWithDevice(
        const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services);
    // Checks the login with a device-list request; the prompt comes when it
    // has expired. Always true (the answer comes later).
    bool cheCloudLoginStatus();
    // The services a device without one may take: in reply order, those not
    // bound (bind status 20) whose end time (Asia/Shanghai) is later than
    // now (seconds since 1970).
    static std::vector<CLDService> offeredServices(const nlohmann::json &list, double now);
    // Opens the service screen and gives it (or null); unset, a stand-in
    // screen is presented. The screen changes the entry's service in place
    // (bind, unbind, renewal), so the rows are drawn again once it is gone.
    using CloudServiceScreen
        = std::function<QWidget *(const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services)>;
    static void setCloudServiceScreen(CloudServiceScreen screen);

    // --- pull-to-search (ServerListViewController_Search.cpp) ---
    // The list's drag: its start, each move (content offset, negative past
    // the top) and its end; a pull of 70 points or more starts a search.
    void scrollViewWillBeginDragging();
    void scrollViewDidScroll(double offsetY);
    void scrollViewDidEndDragging();
    void startSearch();
    // Ends a search and puts the header back. The running search's answer
    // is dropped, or, with keepResult (a device is being opened), its new
    // devices are still stored, without a toast.
    void stopSearch(bool keepResult = false);
    void stopLoadingComplete();
    // Stores what a search found and tells it (quiet: without a toast).
    void deviceSearchResult(const ServerListModel::DeviceList &found, bool quiet);
    void NoticeDeviceFound(bool found, bool foundNew, const QString &message);
    RefreshHeaderView *refreshHeaderView() const { return refreshHeaderView_; }
    PullScrollArea *pullTable() const { return table_; }
    bool isDragging() const { return isDragging_; }

    // --- the demo list (ServerListViewController_Demo.cpp) ---
    // A copy older than this many seconds is fetched again when the list
    // comes on screen.
    static constexpr int64_t kDemoListMaxAge = 300;
    void getDemoList();
    void getDemoListResult(const std::optional<DemoList::Devices> &list);
    void onShowDemoClick(QAbstractButton *sender);
    void ShowDemoListView();
    void onDemoBackClick();
    void onDemoFreshClick();
    void deviceDemoItemPressed(DeviceDemoItem *item);
    const DemoList::Devices &serverDemoList() const { return serverDemoList_; }
    // Whole seconds since 1 January 2001 of the last replacement; 0 before.
    int64_t llDemoGetTime() const { return llDemoGetTime_; }
    DeviceDemoView *vDeviceDemoView() const { return vDeviceDemoView_; }
    // Whole seconds since 1 January 2001 on the replaceable clock.
    static int64_t absoluteTimeNow();

private:
    void addPullToRefreshHeader();
    void showEmptyRows(bool shown);
    static void deviceSearchThreadFunc(
        std::weak_ptr<ServerListModel> model, QPointer<ServerListViewController> self, int32_t generation);
    void buildDemoPage();
    bool demoListIsStale() const;

    RefreshHeaderView *refreshHeaderView_ = nullptr; // owned by the table
    bool isDragging_ = false;
    // The LAN address loop's generation once a search had stopped it: a
    // change means someone else (the live view, a tab) has taken charge of
    // the loop since (main thread).
    int32_t searchPausedIPLoop_ = 0;
    DemoList::Devices serverDemoList_;
    int64_t llDemoGetTime_ = 0;
    DeviceDemoView *vDeviceDemoView_ = nullptr;

private:
    void buildLoginParts();
    void buildChooser();
    void layoutChooser();
    void onRowState(int32_t devID, int32_t onlineState, int32_t updateState);

public:
    // --- the alarm side (ServerListViewController_Alarms.cpp) ---
    const std::shared_ptr<ServerListAlarms> &alarms() const { return alarms_; }
    // Arms or disarms the device at the row index (a row's arm button, the
    // row menu): shows the busy panel until the device answered, then a
    // toast, or an alert on failure. A stale index closes the panel with a
    // notice.
    void popSetAlarm(int64_t index);
    // A row's "Messages" button (and the menu's entry): the alarm message
    // list of the device at the row; a row outside the list does nothing.
    void onAlarmMsgShowClick(int64_t row);
    // Asks the tab screen for the device's alarm messages: fetched anew when
    // it has unread alarms, else the stored ones first. The unread count
    // stays as it is.
    void ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device);

private:
    void setUpAlarms(const std::string &databasePath);
    void showBusyPanel();
    void hideBusyPanel();
    void observe();
    void stopObservingAll();
    void onApplicationDidBecomeActiveHandle();
    void onApplicationWillResignActiveHandle();

    std::shared_ptr<ServerListModel> model_;
    PlayDelegate *playDelegate_ = nullptr; // not owned
    QRect frameRect_ { 0, 0, 320, 400 };
    int listMode_ = Normal;

    QWidget *vTopTitleView_;
    UILabel *lblListTitle_;
    UIButton *btnDemoList_;
    UIButton *btnDeviceManage_;
    PullScrollArea *table_;
    QWidget *tableContent_;
    QVBoxLayout *rowsLayout_;
    std::vector<QWidget *> rows_;
    UIButton *btnToTop_;

    // Where the user left the list: a reload (a screen that closed, a
    // worker's answer) shows the rows at the same place.
    int keptScroll_ = 0;
    bool reloadingRows_ = false;
    // What the rows built by the last reload show (rowsLook): the workers
    // reload the table after every search and check, mostly with nothing
    // changed, and rows built again are drawn again, which wakes Qt's
    // painting threads (large fills are split among them) every few seconds
    // at rest. A reload that changes only the parts the workers change in
    // place (a row's online state and update mark: the LAN loop and the
    // online check turn a device from "LAN" to "WAN" and back about once a
    // minute; its unread badge and face picture: an alarm) shows them on
    // the rows it keeps.
    std::string shownLook_;
    std::string shownFixedLook_; // shownLook_ without the row states
    bool rowStateInPlace_ = false; // a row's state was changed since the rows last showed the records'
    // rowState false: without the row states (online state, update mark, badge, face).
    std::string rowsLook(const std::vector<std::shared_ptr<WQDevice>> &list, bool cloud, bool rowState = true) const;
    // The row's states from the record and the update states.
    void showRowState(DeviceInfoTableViewCell_2 *cell, const WQDevice &device) const;
    std::map<std::string, QPointer<DeviceInfoTableViewCell_2>> dicAlarmFace_;
    std::function<std::string(const std::string &)> updateStateSource_;
    QPointer<QWidget> loginActivityView_; // on the window while shown
    UIButton *btnStopLogin_ = nullptr;
    UIWQNoticeAlertView *alertView_ = nullptr;
    QPointer<AddSetupViewContainer> addSetupView_; // on the window while shown
    UIButton *btnSetupUnlinked_ = nullptr;
    UIButton *btnSetupLinked_ = nullptr;
    // Editing (ServerListViewController_Edit.cpp).
    void installEditing();
    void dropEditing();
    // The device of a row under the list lock; null outside the list.
    std::shared_ptr<WQDevice> deviceAt(int64_t row) const;
    void recountUpdateBadge();
    void forgetUpdateState(const WQDevice &device);
    void finishLocalSave(bool stored);
    void closeModifyView();
    int64_t nSelectedServerIndex_ = -1;
    UIWQDeviceModifyView *vModifyView_ = nullptr;
    handoff::DevicePasswordPage *PWDview_ = nullptr; // owned (child of the window), made on first use
    ServerListEditView *editView_ = nullptr;
    std::shared_ptr<ServerListAlarms> alarms_;
    std::unique_ptr<OneKeyAlarm> oneKeyAlarm_;

    platform::NotificationCenter::Token reloadToken_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};
