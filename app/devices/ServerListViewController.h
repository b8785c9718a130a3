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

#include "app/devices/OneKeyAlarm.h"
#include "app/devices/ServerListAlarms.h"
#include "app/devices/ServerListModel.h"

#include "platform/NotificationCenter.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class PlayDelegate;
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
    void loadServerList();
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

    // --- the alarm side (ServerListViewController_Alarms.cpp) ---
    const std::shared_ptr<ServerListAlarms> &alarms() const { return alarms_; }
    // Arms or disarms the device at the row index (a row's arm button, the
    // row menu): shows the busy panel until the device answered, then a
    // toast, or an alert on failure. A stale index closes the panel with a
    // notice.
    void popSetAlarm(int64_t index);
    QWidget *loginActivityView() const { return loginActivityView_; }
    UIButton *btnStopLogin() const { return btnStopLogin_; }
    int64_t nSelectedServerIndex() const { return nSelectedServerIndex_; }

private:
    void setUpAlarms(const std::string &databasePath);
    void decorateRowForAlarms(QWidget *row, const WQDevice &device, int index);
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
    QScrollArea *table_;
    QWidget *tableContent_;
    QVBoxLayout *rowsLayout_;
    std::vector<QWidget *> rows_;
    UIButton *btnToTop_;

    std::shared_ptr<ServerListAlarms> alarms_;
    std::unique_ptr<OneKeyAlarm> oneKeyAlarm_;
    QWidget *loginActivityView_ = nullptr;
    UIButton *btnStopLogin_ = nullptr;
    int64_t nSelectedServerIndex_ = -1;

    platform::NotificationCenter::Token reloadToken_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};
