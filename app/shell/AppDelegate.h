// The application delegate: starts the application, keeps the user settings
// (UserSettings.h) and the state the screens share, shows the launch
// advertisement (AppDelegate_Advert.cpp), then chooses the root screen
// by "UserLoginStatus" (the main tab screen, or the login screen), logs the
// cloud account out, reacts to
// the application leaving and re-entering the foreground, and runs the
// gesture lock over the topmost screen.
//
// The lock: when the application comes back more than 30 s after it left,
// or starts after an orderly end, with the lock enabled and a pattern
// stored, the lock screen covers the topmost screen until the pattern is
// drawn. Each wrong pattern lowers the attempts left (5); they are stored at
// once, so leaving or restarting the application between guesses keeps
// them. The fifth wrong pattern starts a 60-second lock-out that is stored
// as well and survives leaving and restarting. Times come from the
// replaceable clock (platform::Clock).
//
// Screens reach the one delegate through AppDelegate::shared(). On a desktop
// the application is active while one of its windows has the focus
// (followApplicationState()). Posts "ON_RESIGN_ACTIVE" and
// "ON_BECOME_ACTIVE" (default centre, no object). Main thread only.
#pragma once

#include "app/alarms/PushRegistration.h"
#include "app/screenkit/AlarmAreaModel.h"
#include "app/shell/ADVC.h"
#include "app/stores/SqliteConnection.h"
#include "app/widgets/GesturePasswordView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <vector>

class ClockTimer;
class MainWindow;

class AppDelegate : public QObject, public GesturePasswordDelegate, public LaunchImageControllerDelegate {
    Q_OBJECT

public:
    static constexpr const char *kResignActive = "ON_RESIGN_ACTIVE";
    static constexpr const char *kBecomeActive = "ON_BECOME_ACTIVE";
    static constexpr int kMaxTries = 5;
    static constexpr double kLockOutSeconds = 60;
    static constexpr double kLockAfterSeconds = 30;

    AppDelegate();
    ~AppDelegate() override;

    // The live delegate, or null.
    static AppDelegate *shared();
    // A player screen opens (true) or closes (false); nothing without a
    // delegate. While one plays, becoming active again checks no login.
    static void setAppPlaying(bool playing);
    // The alarm-area grid the alarm panel read last or the editor saved,
    // kept in AlarmAreaOptions under "area": null when none is stored (or
    // there is no delegate); storing without a delegate does nothing.
    static std::shared_ptr<AlarmAreaModel> storedAlarmArea();
    static void storeAlarmArea(const std::shared_ptr<AlarmAreaModel> &model);

    // Start-up: install identifier, flags, settings, the window and its root
    // screen, then the lock check. Returns true.
    bool didFinishLaunching();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // Calls the two handlers above as the application's state changes.
    void followApplicationState();
    // Registers the application's identifier with the payment app
    // (platform/PaymentApp, where the settings say it listens) and takes its
    // answers: onResp posts "ORDER_PAY_NOTIFICATION" with "success" for
    // error code 0 and "fail" otherwise.
    void registerPaymentApp();
    static void onResp(int errCode);

    void loadUserSetting();
    void updateUserSetting();
    bool isUserLogin() const;
    void updateUserLoginStatus(bool loggedIn);
    // The launch advertisement, at most once a calendar day (by the
    // replaceable clock, in local time): the first start of a day shows the
    // stored picture for its stored duration, or chooses the root at once
    // when there is none, and asks the advertising server for the next one;
    // later starts that day choose the root at once and ask nothing.
    void showADImageVC();
    // Ends the advertisement (its timer stops) and sets the root screen.
    void disMissADImageVC();
    // Tells the user once, over the root screen, when a store or the
    // keychain had to set a damaged file aside (under which name), and when
    // the store key cannot be read in this run (why, and what, if anything,
    // brings the saved passwords back; passwords entered now are used until
    // the program ends). Called when the root screen is set and whenever
    // the application becomes active again.
    void tellOfLostKeychain();
    // Checks both stores' files (sqlitestore::checkOnce) and keeps those set
    // aside for the notice; the cloud store's set aside ends the account's
    // login (its row went with the file).
    void checkStores();
    void appdelegateShouldChangeRootViewController() override;
    // Asks the advertising server (ShellConfig::adServer; nothing without
    // one) on a worker and stores what it answers: a picture for the next
    // day's first start, a text notice for the main tab screen, or no
    // advertisement (duration 0).
    void getAdvertisingImage();
    // Fetches the picture; stores its bytes for the next showing and, when
    // the caches folder holds no file of that name yet, writes it there
    // (replacing the previous one), else "ad_id" 0. Blocking: a worker's.
    static void downloadAdImageWithUrl(const std::string &url, const std::string &imageName);
    // Removes the previous picture file named by "adimageName", only when
    // that is a plain name of a file in the caches folder.
    static void deleteOldImage();
    // The path of a file of that name in the caches folder; empty for a
    // name that is not a plain file name.
    static std::string getFilePathWithImageName(const std::string &name);
    static bool isFileExistWithFilePath(const std::string &path);
    ADVC *launchImageVC() const { return launchImageVC_; }
    ClockTimer *adTimer() const { return timer_; }
    // The account's log-out (after the user confirmed it): not logged in,
    // the stored access token cleared, the login screen presented over the
    // root with the stored account's name. Nothing while not logged in.
    void logOut();
    QString getPreferredLanguage() const;

    // The lock.
    void CheckLoginParam();
    void gesturePasswordResult(const QString &password) override;
    void cancelView() override;
    void updateLockFace();
    void startLockingTimer();
    void exitApplication();
    GesturePasswordView *gesturePasswordView() const { return _gesturePasswordView; }
    // Whether the lock screen is up (attached and shown).
    bool isLockShown() const;

    // Push reception and the phone's registration at the alarm server
    // (PushRegistration.h). initPush starts or stops it; the program calls
    // it after launching with _isRecvMsg. While it runs and the phone is not
    // registered, each resign-active tries the registration again.
    void initPush(bool on);
    void set_isRecvMsg(bool on);
    bool registDeviceToServer(bool unused = true) { return push_->registDeviceToServer(unused); }
    PushRegistration &pushRegistration() { return *push_; }

    MainWindow *window() const { return window_; }
    // The root screen (null until the root is chosen).
    QWidget *viewController() const;

    bool _isPWDEnable() const { return isPWDEnable_; }
    void set_isPWDEnable(bool on) { isPWDEnable_ = on; }
    QString _strPassword() const { return strPassword_; }
    void set_strPassword(const QString &pattern) { strPassword_ = pattern; }
    int _nTryTimes() const { return nTryTimes_; }
    bool _isLimitOn() const { return isLimitOn_; }
    bool _isAppLock() const { return isAppLock_; }
    double _nLockTime() const { return nLockTime_; }
    double _nLastLoginTime() const { return nLastLoginTime_; }
    int _timeLeft() const { return timeLeft_; }

    // Shared state (see the screens that write and read each).
    bool _isToLoadDeviceList = true;
    bool _isListModify = true;
    int _nListViewPosition = 0;
    bool _isPlaying = false; // a live view or a recording plays (setAppPlaying)
    bool _isRecvMsg = true;
    bool _isAlarmSound = false;
    bool _isAlarmVibrate = false;
    bool _isSavePrompts = true;
    int dbVer = 0;
    QVariantMap AlarmAreaOptions;
    bool isAreaconfig = false;
    int payVersion = 0;
    bool isGotoLoginVC = false;
    QString _strPhoneNumber;
    // Relay and online-check ports as configured; nothing reads them (the
    // connection core keeps its own).
    uint32_t _nMRPort = 0;
    uint32_t _nMROnlinePort = 0;

private:
    void showLockOn(QWidget *screen);
    QString wrongPatternText() const;

    MainWindow *window_ = nullptr; // owned
    ClockTimer *timer_ = nullptr; // the advertisement's end; owned (child)
    QPointer<ADVC> launchImageVC_;
    std::unique_ptr<PushRegistration> push_;
    bool pushStarted_ = false;
    QPointer<GesturePasswordView> _gesturePasswordView;
    bool isPWDEnable_ = false;
    QString strPassword_;
    double nLastLoginTime_ = 0;
    bool isLimitOn_ = false;
    int nTryTimes_ = kMaxTries;
    bool isAppLock_ = false;
    double nLockTime_ = 0;
    int timeLeft_ = 0;
    int timerID_ = 0;
    QTimer lockTimer_;
    bool active_ = false;
    std::vector<sqlitestore::SetAsideStore> storesSetAside_; // not told yet
};
