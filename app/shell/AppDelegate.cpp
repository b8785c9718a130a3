#include "app/shell/AppDelegate.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/SdkSettings.h"
#include "app/account/LoginController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/more/AlbumDeleteCard.h"
#include "app/screenkit/AppExit.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/settings/ClientSettings.h"
#include "app/settings/UserSettings.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/TextAlertView.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/SqliteConnection.h"
#include "app/stores/StoreSecrets.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/Localization.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/PaymentApp.h"
#include "platform/PhotoAlbum.h"
#include "platform/PlatformInfo.h"
#include "platform/UnfinishedFile.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <csignal>

namespace {

AppDelegate *sharedDelegate = nullptr;

platform::UserDefaults &store()
{
    return platform::UserDefaults::standard();
}

// A stored boolean, or the default when the key is absent.
bool storedBool(const char *key, bool absent)
{
    return store().contains(key) ? store().boolForKey(key) : absent;
}

// A file's path in a notice: it may break after each "/", "." and "-" (a
// zero-width space), so a long path wraps inside the card.
QString pathForNotice(const std::string &path)
{
    QString text;
    for (const QChar c : QString::fromStdString(path)) {
        text += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-'))
            text += QChar(0x200B);
    }
    return text;
}

} // namespace

AppDelegate::AppDelegate() : push_(std::make_unique<PushRegistration>())
{
    sharedDelegate = this;
    push_->preferences = [this] {
        PushRegistration::Preferences p;
        p.recvMsg = _isRecvMsg;
        p.sound = _isAlarmSound;
        p.vibrate = _isAlarmVibrate;
        p.phoneNumber = _strPhoneNumber.isEmpty() ? "unknow" : _strPhoneNumber.toStdString();
        return p;
    };
    lockTimer_.setInterval(1000);
    connect(&lockTimer_, &QTimer::timeout, this, [this] {
        if (isAppLock_)
            updateLockFace();
        if (!isAppLock_)
            lockTimer_.stop();
    });
}

AppDelegate::~AppDelegate()
{
    lockTimer_.stop();
    if (_gesturePasswordView && !_gesturePasswordView->parentWidget())
        delete _gesturePasswordView.data();
    delete window_;
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate;
}

bool AppDelegate::didFinishLaunching()
{
    // The install identifier names this installation to the dispatch server.
    if (!FunctionTools::readUUID())
        FunctionTools::saveUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    isGotoLoginVC = false;
    _isToLoadDeviceList = true;
    _isListModify = true;
    _isSavePrompts = true;
    const std::string phone = store().stringForKey(UserSettingsKey::phoneNumber);
    _strPhoneNumber = phone.empty() ? QStringLiteral("unknow") : QString::fromStdString(phone);
    // The album asks on screen before it deletes.
    AlbumDeleteCard::install();
    // What a run cut short (killed, its display lost) was writing:
    // recordings, downloads and the album's copies under their unfinished
    // names. None holds an index a player could use.
    platform::UnfinishedFile::removeLeftBehind(FunctionTools::documentsFolder());
    platform::UnfinishedFile::removeLeftBehind(platform::PhotoAlbum::folder().toStdString());
    // Before anything reads them, so the root screen is chosen on what the
    // stores hold.
    checkStores();
    // Writing to a closed socket must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!_gesturePasswordView) {
        _gesturePasswordView = new GesturePasswordView;
        _gesturePasswordView->resize(MainWindow::kPortrait);
    }
    _gesturePasswordView->setGesturePasswordDelegate(this);
    _isPlaying = false;
    const SdkSettings sdk = SdkSettings::current();
    _nMRPort = sdk.relayPort;
    _nMROnlinePort = sdk.onlineCheckPort;
    loadUserSetting();
    registerPaymentApp();
    if (!window_) {
        window_ = new MainWindow;
        window_->setWindowTitle(L("appName"));
    }
    window_->show();
    window_->activateWindow();
    showADImageVC();
    return true;
}

void AppDelegate::registerPaymentApp()
{
    // The shop hands payments to the payment app, whose answer comes back
    // here and goes out as "ORDER_PAY_NOTIFICATION".
    const ShellConfig config = ShellConfig::current();
    platform::PaymentAppSettings payment = platform::PaymentAppSettings::current();
    payment.endpoint = config.payAppEndpoint;
    platform::PaymentAppSettings::set(payment);
    platform::PaymentApp::registerApp(config.payAppId);
    platform::PaymentApp::setResponseHandler([](int errCode) { onResp(errCode); });
}

void AppDelegate::onResp(int errCode)
{
    PushRegistration::onPayResult(errCode);
}

void AppDelegate::followApplicationState()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !active_)
            applicationDidBecomeActive();
        else if (state != Qt::ApplicationActive && active_)
            applicationWillResignActive();
    });
}

void AppDelegate::loadUserSetting()
{
    if (store().contains(UserSettingsKey::savePrompts))
        _isSavePrompts = store().boolForKey(UserSettingsKey::savePrompts);
    dbVer = int(store().integerForKey(UserSettingsKey::dbVer));
    isLimitOn_ = store().boolForKey(UserSettingsKey::isLimitOn);
    isAppLock_ = store().boolForKey(UserSettingsKey::isLock);
    if (isAppLock_) {
        isLimitOn_ = false;
        nTryTimes_ = kMaxTries;
        nLockTime_ = store().doubleForKey(UserSettingsKey::lockTime);
    } else {
        nLockTime_ = 0;
        nTryTimes_ = kMaxTries;
        if (isLimitOn_)
            nTryTimes_ = std::clamp(int(store().integerForKey(UserSettingsKey::tryTimes)), 1, kMaxTries);
    }
    nLastLoginTime_ = store().doubleForKey(UserSettingsKey::lastLoginTime);
    isPWDEnable_ = store().boolForKey(UserSettingsKey::isGesturePWDEnable);
    strPassword_ = GesturePatternStore::load().value_or(QString());
    _isAlarmVibrate = store().boolForKey(UserSettingsKey::isAlarmVidrate);
    _isAlarmSound = store().boolForKey(UserSettingsKey::isAlarmSound);
    _isRecvMsg = storedBool(UserSettingsKey::isRecvMsg, true);
}

void AppDelegate::updateUserSetting()
{
    platform::UserDefaults &s = store();
    s.setBool(UserSettingsKey::isRecvMsg, _isRecvMsg);
    s.setBool(UserSettingsKey::isAlarmSound, _isAlarmSound);
    s.setBool(UserSettingsKey::isAlarmVidrate, _isAlarmVibrate);
    s.setBool(UserSettingsKey::isGesturePWDEnable, isPWDEnable_);
    s.setDouble(UserSettingsKey::lastLoginTime, nLastLoginTime_);
    s.setBool(UserSettingsKey::isLimitOn, isLimitOn_);
    s.setBool(UserSettingsKey::isLock, isAppLock_);
    s.setInteger(UserSettingsKey::tryTimes, nTryTimes_);
    s.setDouble(UserSettingsKey::lockTime, nLockTime_);
    s.setInteger(UserSettingsKey::dbVer, dbVer);
    s.setBool(UserSettingsKey::savePrompts, _isSavePrompts);
    s.sync();
    GesturePatternStore::save(strPassword_);
}

bool AppDelegate::isUserLogin() const
{
    return store().boolForKey(UserSettingsKey::userLoginStatus);
}

void AppDelegate::updateUserLoginStatus(bool loggedIn)
{
    store().setBool(UserSettingsKey::userLoginStatus, loggedIn);
}

QString AppDelegate::getPreferredLanguage() const
{
    return QString::fromStdString(platform::PlatformInfo::preferredLanguage());
}

QWidget *AppDelegate::viewController() const
{
    return window_ ? window_->rootViewController() : nullptr;
}

void AppDelegate::disMissADImageVC()
{
    if (timer_)
        timer_->stop();
    payVersion = 1;
    if (window_)
        window_->setRootViewController(isUserLogin()
                ? static_cast<QWidget *>(MainTabViewController::shareInstance())
                : LoginController::loginControllerWithDisplayBlock(LoginController::storedAccountBlock()));
    ProgressOverlay::setDefaultStyle(ProgressOverlay::Style::Light);
    ProgressOverlay::setDefaultMaskType(ProgressOverlay::MaskType::Black);
    ProgressOverlay::setDefaultAnimationType(ProgressOverlay::AnimationType::Flat);
    CheckLoginParam();
    tellOfLostKeychain();
}

void AppDelegate::checkStores()
{
    // Both stores say where their sealed values are before the key is looked
    // at (noteStore): with sealed values present, a key that cannot be read
    // is never replaced by a new one.
    CLDDatabaseManager &account = CLDDatabaseManager::defaultManager();
    const DataBaseManager devices;
    sqlitestore::checkOnce(account.databasePath());
    sqlitestore::checkOnce(devices.dataFilePath());
    for (sqlitestore::SetAsideStore &aside : sqlitestore::takeSetAsideStores()) {
        // The account's row went with its file: the login ends, and the
        // user logs in again to fill the new store.
        if (aside.file == account.databasePath() && isUserLogin()) {
            if (window_ && window_->rootViewController())
                logOut();
            else
                updateUserLoginStatus(false);
        }
        storesSetAside_.push_back(std::move(aside));
    }
}

void AppDelegate::tellOfLostKeychain()
{
    // Not over the advertisement: the root screen replaces it.
    if (!window_ || (timer_ && timer_->isActive()))
        return;
    checkStores();
    StoreSecrets::checkKey();
    const std::vector<std::string> keychainAside = platform::Keychain::takeSetAsideFiles();
    const std::optional<StoreSecrets::Unreadable> unreadable = StoreSecrets::takeNotice();
    if (keychainAside.empty() && !unreadable && storesSetAside_.empty())
        return;
    QStringList text;
    const QString accountFile = QString::fromStdString(CLDDatabaseManager::defaultManager().databasePath());
    for (const sqlitestore::SetAsideStore &aside : std::exchange(storesSetAside_, {}))
        text << L(QString::fromStdString(aside.file) == accountFile ? "noticeStoreLostAccount" : "noticeStoreLostDevices")
                    .arg(pathForNotice(aside.keptAs));
    if (!keychainAside.empty())
        text << L("noticeKeychainLost").arg(pathForNotice(keychainAside.back()));
    // Where the key is not in the keychain and a damaged keychain file is
    // kept (set aside now or at an earlier start), the key was most likely
    // in that file: no keyring brings it back, only the file restored.
    const std::vector<std::string> damagedKept = platform::Keychain::damagedFilesKept();
    const bool keyMayBeInDamagedFile = !damagedKept.empty() && unreadable
        && (*unreadable == StoreSecrets::Unreadable::NoKeyring || *unreadable == StoreSecrets::Unreadable::Missing);
    if (keyMayBeInDamagedFile) {
        text << L("noticeSecretsKeyInDamagedFile").arg(pathForNotice(damagedKept.back()));
    } else if (unreadable) {
        switch (*unreadable) {
        case StoreSecrets::Unreadable::NoKeyring:
            text << L("noticeSecretsNoKeyring");
            break;
        case StoreSecrets::Unreadable::Locked:
            text << L("noticeSecretsLocked");
            break;
        case StoreSecrets::Unreadable::Damaged:
            text << L("noticeSecretsDamaged");
            break;
        case StoreSecrets::Unreadable::Missing:
            text << L("noticeSecretsMissing");
            break;
        case StoreSecrets::Unreadable::No:
            break;
        }
    }
    TextAlertView::initWithTitle(L("noticeTitleNotice"), text.join(QLatin1Char('\n')), window_);
}

void AppDelegate::logOut()
{
    if (!isUserLogin())
        return;
    isGotoLoginVC = true;
    updateUserLoginStatus(false);
    // The account row and the cached devices stay for the next login; the
    // token that let them be used does not.
    CLDDatabaseManager::defaultManager().clearAccessToken();
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    if (tabs)
        tabs->viewWillDisappear();
    Presenter::present(LoginController::loginControllerWithDisplayBlock(LoginController::storedAccountBlock()), true);
    if (tabs)
        tabs->viewDidDisappear();
}

void AppDelegate::applicationWillResignActive()
{
    active_ = false;
    platform::NotificationCenter::defaultCenter().post(kResignActive);
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    nLastLoginTime_ = absoluteTimeNow();
    updateUserSetting();
    if (pushStarted_)
        push_->registDeviceToServer();
}

void AppDelegate::initPush(bool on)
{
    pushStarted_ = on;
    push_->initPush(on);
}

void AppDelegate::set_isRecvMsg(bool on)
{
    if (on == _isRecvMsg)
        return;
    _isRecvMsg = on;
    updateUserSetting();
    initPush(on);
}

void AppDelegate::setAppPlaying(bool playing)
{
    if (AppDelegate *d = shared())
        d->_isPlaying = playing;
}

std::shared_ptr<AlarmAreaModel> AppDelegate::storedAlarmArea()
{
    AppDelegate *app = shared();
    if (!app)
        return nullptr;
    const QVariant v = app->AlarmAreaOptions.value(QString::fromLatin1(AlarmAreaModel::kOptionKey));
    return v.canConvert<std::shared_ptr<AlarmAreaModel>>() ? v.value<std::shared_ptr<AlarmAreaModel>>() : nullptr;
}

void AppDelegate::storeAlarmArea(const std::shared_ptr<AlarmAreaModel> &model)
{
    if (AppDelegate *app = shared())
        app->AlarmAreaOptions.insert(QString::fromLatin1(AlarmAreaModel::kOptionKey), QVariant::fromValue(model));
}

void AppDelegate::applicationDidBecomeActive()
{
    active_ = true;
    if (!_isPlaying)
        CheckLoginParam();
    tellOfLostKeychain();
    platform::NotificationCenter::defaultCenter().post(kBecomeActive);
}

void AppDelegate::applicationWillTerminate()
{
    if (isPWDEnable_ && !isAppLock_) {
        nLastLoginTime_ = 0;
        updateUserSetting();
    }
}

// --- the lock --------------------------------------------------------------------

bool AppDelegate::isLockShown() const
{
    return _gesturePasswordView && _gesturePasswordView->parentWidget() && !_gesturePasswordView->isHidden();
}

void AppDelegate::showLockOn(QWidget *screen)
{
    GesturePasswordView *lock = _gesturePasswordView;
    if (screen && lock->parentWidget() != screen)
        lock->setParent(screen);
    if (screen)
        lock->setGeometry(screen->rect());
    lock->show();
    lock->raise();
}

QString AppDelegate::wrongPatternText() const
{
    return QStringLiteral("%1%2 %3 %4")
        .arg(L("str_gesturepwdwrong1"), L("str_gesturepwdwrong2"), QString::number(nTryTimes_),
            L("str_gesturepwdwrong3"));
}

void AppDelegate::CheckLoginParam()
{
    loadUserSetting();
    if (!_gesturePasswordView) {
        // The screen it covered took it along; a new one takes its place.
        _gesturePasswordView = new GesturePasswordView;
        _gesturePasswordView->setGesturePasswordDelegate(this);
    }
    QWidget *top = Presenter::topmost();
    if (!top)
        top = window_;
    GesturePasswordView *lock = _gesturePasswordView;
    if (top)
        lock->setGeometry(top->rect());
    if (isAppLock_) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        lock->setClear();
        lock->setInputEnable(false);
        updateLockFace();
        startLockingTimer();
        showLockOn(top);
        return;
    }
    lock->setInputEnable(true);
    // A lock without a pattern cannot be opened: it is never shown.
    const bool armed = isPWDEnable_ && !strPassword_.isEmpty();
    if (armed && isLimitOn_) {
        lock->setClear();
        lock->setTitle(wrongPatternText());
        showLockOn(top);
    } else if (armed && absoluteTimeNow() - nLastLoginTime_ > kLockAfterSeconds) {
        lock->setClear();
        lock->setTitle(L("lblPlsEnterPassword"));
        showLockOn(top);
    } else if (isLockShown()) {
        // Still up from an earlier check: it moves onto the topmost screen.
        showLockOn(top);
    }
}

void AppDelegate::gesturePasswordResult(const QString &password)
{
    GesturePasswordView *lock = _gesturePasswordView;
    if (password == strPassword_) {
        lock->hide();
        lock->setParent(nullptr);
        isLimitOn_ = false;
        nTryTimes_ = kMaxTries;
        updateUserSetting();
        return;
    }
    const bool lastTry = nTryTimes_ < 2;
    --nTryTimes_;
    if (lastTry) {
        isAppLock_ = true;
        isLimitOn_ = false;
        nLockTime_ = absoluteTimeNow();
        lock->setInputEnable(false);
        lock->setClear();
        updateLockFace();
        startLockingTimer();
    } else {
        isLimitOn_ = true;
        lock->setTitle(wrongPatternText());
    }
    // Stored at once: leaving or ending the application keeps the count.
    updateUserSetting();
    lock->onFail();
}

void AppDelegate::updateLockFace()
{
    GesturePasswordView *lock = _gesturePasswordView;
    timeLeft_ = int(std::trunc(nLockTime_ + kLockOutSeconds - absoluteTimeNow()));
    if (timeLeft_ <= 0) {
        isAppLock_ = false;
        nTryTimes_ = kMaxTries;
        lock->setInputEnable(true);
        lock->setClear();
        lock->setTitle(L("lblPlsEnterPassword"));
        return;
    }
    if (L("lanName") == QLatin1String("cn"))
        lock->setTitle(QStringLiteral("%1%2").arg(timeLeft_).arg(L("lblRetryAfterTime")));
    else
        lock->setTitle(L("lblRetryAfterSeconds").arg(timeLeft_));
}

void AppDelegate::startLockingTimer()
{
    ++timerID_;
    lockTimer_.start();
}

void AppDelegate::cancelView()
{
    ++timerID_;
    lockTimer_.stop();
    // The attempts left and a running lock-out stay stored: ending the
    // application must not give the next start a fresh count.
    updateUserSetting();
    exitApplication();
}

void AppDelegate::exitApplication()
{
    AppExit::exitApplication(0);
}
