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

class DeviceInfoTableViewCell_2;
class PlayDelegate;
class UIWQNoticeAlertView;
struct LoginHandle;
class QScrollArea;
class QVBoxLayout;
class UIButton;
class UILabel;

class ServerListViewController : public QWidget {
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

private:
    void buildLoginParts();
    void buildChooser();
    void layoutChooser();
    void onRowState(int32_t devID, int32_t onlineState, int32_t updateState);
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

    std::map<std::string, QPointer<DeviceInfoTableViewCell_2>> dicAlarmFace_;
    std::function<std::string(const std::string &)> updateStateSource_;
    QPointer<QWidget> loginActivityView_; // on the window while shown
    UIButton *btnStopLogin_ = nullptr;
    UIWQNoticeAlertView *alertView_ = nullptr;
    QPointer<AddSetupViewContainer> addSetupView_; // on the window while shown
    UIButton *btnSetupUnlinked_ = nullptr;
    UIButton *btnSetupLinked_ = nullptr;

    platform::NotificationCenter::Token reloadToken_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};
