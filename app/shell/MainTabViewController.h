// The main tab screen: the application's root once the user is logged in to
// an account or goes on without one. Four pages above a custom tab bar
// (device list, playback, configuration, More), and the play delegate
// through which the hosted screens ask for every other screen: a device's
// live view, its configuration and alarm messages, the add-device screens,
// the QR scanner, hiding and showing the tab bar.
//
// One instance at a time (shareInstance); attemptDealloc forgets it so the
// next shareInstance builds a fresh one. The screens it makes live as long as
// it does and are reused: the manual add form and the LAN search panel are
// laid over its view, the smart-link wizard presents itself, the QR scanner
// lays itself over the add form and hands the device ID it read to the
// form. The alarm messages screen (AlarmMessageListViewController) is made
// once and presented for each device the list asks for; the playback tab is the
// recording search (RecFileSearchViewController) and the settings tab the
// configuration screen (ConfigViewController).
//
// The tab bar is 0.12 of the screen's height, at least 44 and at most 80
// points. The configuration button's status dot turns red while some device
// of deviceShouldUpdate has a firmware update waiting ("2"). The device
// list's LAN address loop runs while the device list or More tab is shown
// and stops for the configuration and playback tabs and the add-device
// views; it starts again when the device-list tab is chosen again, when
// this screen appears again, and when an add-device view closes over the
// device-list tab.
//
// First-use guides (once per application version), the relay-zone pop-up
// and the tab hints go through hooks, so the screens that draw them can be
// plugged in; a pending text notice is shown as an alert card. Main thread
// only, except the hint timers, which wait on a worker.
#pragma once

#include "app/screenkit/PlayDelegate.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class ConfigViewController;
class HelpViewController;
class AlarmMessageListViewController;
class PlaybackScreens;
class RecFileSearchViewController;
class QRScanView;
class ServerListViewController;
class SmarkLinkViewController;
class UIImageView;
class UIWQDeviceAddView;
class UIWQSearchView;
class WQTabButton;

class MainTabViewController : public QWidget, public PlayDelegate {
    Q_OBJECT

public:
    // Tab numbers (nItemIndex).
    static constexpr int32_t kTabDevices = 1001;
    static constexpr int32_t kTabConfig = 1002;
    static constexpr int32_t kTabPlayback = 1003;
    static constexpr int32_t kTabMore = 1004;

    static MainTabViewController *shareInstance();
    static void attemptDealloc();
    // The live instance, or null (without making one).
    static MainTabViewController *existingInstance();

    // What the first-use guide is shown with: the view it points at, the
    // text, and the key that tells the guides apart.
    using GuideHook = std::function<void(QWidget *target, const QString &text, const QString &judgeKey)>;
    static void setGuideHook(GuideHook hook);
    // Shows the relay-zone choice over the window.
    static void setZonePopupHook(std::function<void()> hook);
    // Makes ZoneSelectPopView that choice: at the screen's first appearance
    // in a version, for a language that is not Chinese (this screen keeps
    // that key and makes that check), over the main window.
    static void installZoneSelectPopup();
    // Makes CloudServiceViewController the device list's cloud-service
    // screen, presented over the window, and lets it open the program's
    // cloud shop and cloud recording search (MainTabViewController_Cloud.cpp).
    static void installCloudServiceScreens();
    // The hint timer counts these seconds before it hides a tab's hint.
    static constexpr double kHintSeconds = 3.0;

    ~MainTabViewController() override;

    // --- PlayDelegate ---
    void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) override;
    void PlayDelegateStopPlay() override;
    void PlayFileDelegateStartPlay(const std::shared_ptr<std::vector<std::any>> &list, int32_t index,
        const std::string &ip, int32_t port, const std::string &domain, bool ismr, const std::string &mrserver,
        int32_t mrport, int64_t handle) override;
    void PlayFileDelegateStartPlayWithHandle(const std::vector<std::shared_ptr<RecFileInfo>> &list, int32_t index,
        const std::shared_ptr<LoginHandle> &handle) override;
    void PlayFileDelegateStopPlay() override { }
    void ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device, bool flag) override;
    void QuitAlarmMessageList(const std::any &) override { }
    void ShowDeviceManagerViewIndex(int32_t index, const std::any &param) override;
    void ShowQRView() override;
    void FinishDeviceManagementResult(int32_t, const std::any &) override { }
    void ShowDeviceConfig(const std::shared_ptr<WQDevice> &device) override;
    void FinishShowDeviceConfig() override;
    void hideTabView(int32_t flag) override;
    void ShowTabView(int32_t flag) override;
    void ShowAccountConfig(const std::any &object, int32_t index) override;

    // --- tabs ---
    int32_t nItemIndex() const { return nItemIndex_; }
    void onTabButtonClick(WQTabButton *sender);
    void ShowHomePage();
    void ShowRemoteConfigPage();
    void ShowPlayBackPage();
    void ShowHelpPage();
    void setTabButtonImage();
    void InitInterface();
    // Runs what the phone runs when this screen comes on screen (after its
    // first show and whenever a screen it presented has closed).
    void viewDidAppear();
    // It leaves the screen (the login screen is laid over it at log-out):
    // the device list stops its workers, and, when the application is on its
    // way to the login screen, its notices.
    void viewWillDisappear();
    void viewDidDisappear();

    // --- firmware-update states ---
    std::map<std::string, std::string> &deviceShouldUpdate() { return deviceShouldUpdate_; }
    void setDeviceShouldUpdate(std::map<std::string, std::string> states) { deviceShouldUpdate_ = std::move(states); }
    void shouldShowDeviceUpdateRedPoint();

    // The tab bar's height for a screen of that height.
    static int tabBarHeight(int screenHeight);
    // The application version the first-use keys carry.
    static QString shortVersionString();

    ServerListViewController *serverListViewController() const { return serverList_; }
    RecFileSearchViewController *playbackViewController() const { return playback_; }
    ConfigViewController *configViewController() const { return config_; }
    HelpViewController *helpViewController() const { return help_; }
    // The recording playback screens (file and panorama), made on first use.
    PlaybackScreens &playbackScreens();
    AlarmMessageListViewController *alarmMessageListViewController() const { return alarmList_; }
    SmarkLinkViewController *smartLinkSettingViewController() const { return smartLink_; }
    UIWQDeviceAddView *vDeviceAddView() const { return addView_; }
    UIWQSearchView *vSearchView() const { return searchView_; }
    QRScanView *qrScanView() const { return qrView_; }
    // What the alarm message list was last asked for: the device's ID and
    // whether it starts from an empty list and fetches anew (the device had
    // unread alarms) or shows the stored messages first. 0 before any.
    int32_t alarmListDeviceID() const { return alarmListDeviceID_; }
    bool alarmListFetchesAnew() const { return alarmListFetchesAnew_; }
    QWidget *vTabView() const { return vTabView_; }
    WQTabButton *btnTabDevice() const { return btnTabDevice_; }
    WQTabButton *btnTabPlayBack() const { return btnTabPlayBack_; }
    WQTabButton *btnTabRemoteSetting() const { return btnTabRemoteSetting_; }
    WQTabButton *btnTabMore() const { return btnTabMore_; }
    QWidget *mContentView() const { return mContentView_; }
    bool isTabBarHidden() const { return tabHidden_; }
    // The page in front.
    QWidget *currentPage() const { return currentPage_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MainTabViewController();
    void layoutPages();
    void bringToFront(QWidget *page);
    // Runs this screen's appearance once the screen, which presented itself
    // over it, has gone.
    void appearAfter(QWidget *screen);
    void showAddForm();
    void showSearchPanel();
    // Starts the LAN address loop again after an add-device view closed,
    // when the device list is the tab shown.
    void resumeLanLoop();
    void startHintTimer(QWidget *hint);
    void showGuideOnce(const char *keyFormat, QWidget *target, const char *textKey, const char *judgeKey);
    void showTextNotice();
    void showZonePopup();

    int32_t nItemIndex_ = 0;
    std::map<std::string, std::string> deviceShouldUpdate_;
    std::shared_ptr<std::atomic<int32_t>> nDismissID_;
    int32_t nFindMRIPThreadID_ = 0;
    bool tabHidden_ = false;
    bool loaded_ = false;

    ServerListViewController *serverList_;
    RecFileSearchViewController *playback_;
    ConfigViewController *config_;
    HelpViewController *help_;
    bool liveViewShown_ = false; // the live view is up over the tabs
    std::unique_ptr<PlaybackScreens> playbackScreens_;
    AlarmMessageListViewController *alarmList_;
    int32_t alarmListDeviceID_ = 0;
    bool alarmListFetchesAnew_ = false;
    SmarkLinkViewController *smartLink_;
    // The form leaves its parent when it hands over to the LAN search; it
    // comes back at the next request (deleted with this screen either way).
    UIWQDeviceAddView *addView_;
    UIWQSearchView *searchView_;
    QRScanView *qrView_;

    QWidget *vTabView_;
    UIImageView *ivTabBgView_;
    WQTabButton *btnTabDevice_;
    WQTabButton *btnTabPlayBack_;
    WQTabButton *btnTabRemoteSetting_;
    WQTabButton *btnTabMore_;
    QWidget *mContentView_;
    QWidget *mServerListView_;
    QWidget *mPlayBackView_;
    QWidget *mRemoteSettingView_;
    QWidget *mHelpView_;
    QWidget *mScreenShotView_;
    QWidget *currentPage_ = nullptr;
};
