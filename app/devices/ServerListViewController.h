// The device list, the screen of the first tab: a title bar with the demo
// list and device management buttons, and the table of the user's devices
// (for now one simple row a device: name, ID and online state; the empty
// list shows the add-device row). The model (ServerListModel) loads the
// list and runs the workers; this screen decides when.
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

#include "app/cloud/CLDService.h"
#include "app/devices/SaveWQDeviceDelegate.h"
#include "app/devices/ServerListModel.h"

#include "platform/NotificationCenter.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class PlayDelegate;
class QScrollArea;
class QVBoxLayout;
class UIButton;
class UILabel;
class UIWQDeviceModifyView;
class DevicePWDModefyView;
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
    void loadServerList() { model_->loadServerList(); }
    void reloadTable();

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
    void ShowManu();
    void toSetUpDevice();
    void hadSetUpDevice();
    void onMenuItemSelect(int32_t screen);
    // The per-device pop-up menu and its other actions.
    void SHowCellPopMenu(int64_t row);
    void popRemote();
    void popPlayback();
    void onItemConfigClick(int64_t row);
    // Where the menu's alarm entries lead (the one-key alarm and the alarm
    // messages of the row's device); unset, they do nothing.
    std::function<void(int64_t row)> popSetAlarmHook;
    std::function<void(int64_t row)> popAlarmHook;
    ServerListEditView *editView() const { return editView_; }
    UIWQDeviceModifyView *vModifyView() const { return vModifyView_; }
    AddSetupViewContainer *addsetupviewcontainer() const { return addSetupView_; }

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
    // Opens the service screen; unset, a stand-in screen is presented.
    using CloudServiceScreen
        = std::function<void(const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services)>;
    static void setCloudServiceScreen(CloudServiceScreen screen);

private:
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
    QScrollArea *table_;
    QWidget *tableContent_;
    QVBoxLayout *rowsLayout_;
    std::vector<QWidget *> rows_;
    UIButton *btnToTop_;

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
    DevicePWDModefyView *PWDview_ = nullptr;
    ServerListEditView *editView_ = nullptr;
    AddSetupViewContainer *addSetupView_ = nullptr;

    platform::NotificationCenter::Token reloadToken_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};
