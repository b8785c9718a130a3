/*
 * Runs the main screen: four tab pages stacked in one content view, a button bar below them and
 * further screens laid over both. A tab tap goes through onTabButtonClick() to a Show...Page()
 * method, which records the tab, recolours the buttons and raises the page. InitInterface()
 * repeats that for the recorded tab each time the screen appears. The screens report back through
 * the PlayDelegate methods, which rest the device list's workers before something covers the tabs
 * and call viewDidAppear() once it has gone. Callbacks that may come late hold a QPointer to the
 * screen.
 */
#include "app/shell/MainTabViewController.h"

#include "app/config/ConfigViewController.h"
#include "app/devices/QRScanView.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/SmarkLinkViewController.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/devices/UIWQSearchView.h"
#include "app/live/LivePlayLauncher.h"
#include "app/more/HelpViewController.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/alarmlist/AlarmMessageListViewController.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/GuideView.h"
#include "app/shell/TextAlertView.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/WQDevice.h"
#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PlatformInfo.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <thread>

namespace {

// Turns null by itself when the screen is destroyed, so shareInstance() then builds a new one and
// does not hand out a dead pointer.
QPointer<MainTabViewController> g_instance;
// Both hooks are process-wide and may be empty; they are tested before each call.
MainTabViewController::GuideHook g_guideHook;
std::function<void()> g_zoneHook;

const QColor kTitleNormal(85, 85, 85);
const QColor kTitleSelected = QColor::fromRgbF(0.123f, 0.467f, 0.876f, 1.0f);

// Runs an action once, when the watched widget is hidden (a screen that
// dismisses itself).
class HideWatch : public QObject {
public:
    // The watched widget owns the watch, so callers create it with new and keep no pointer to it.
    HideWatch(QWidget *watched, std::function<void()> action) : QObject(watched), action_(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            // The filter goes first, so that an action which shows and hides the widget again does
            // not run twice. The action moves into a local, and the watch is deleted later because
            // its own eventFilter() is still running.
            watched->removeEventFilter(this);
            auto action = std::move(action_);
            deleteLater();
            if (action)
                action();
        }
        // The hide event still goes on to the widget.
        return false;
    }

private:
    std::function<void()> action_;
};

// One key a version: "devlist1.0".
std::string versionKey(const char *format)
{
    return QString::fromLatin1(format).arg(MainTabViewController::shortVersionString()).toStdString();
}

} // namespace

// The new screen has no parent; whoever puts it into a window takes it over.
MainTabViewController *MainTabViewController::shareInstance()
{
    if (!g_instance)
        g_instance = new MainTabViewController;
    return g_instance;
}

MainTabViewController *MainTabViewController::existingInstance()
{
    return g_instance;
}

// The global is cleared before anything else, so the next shareInstance() builds a fresh screen
// even while the old one waits for its deletion.
void MainTabViewController::attemptDealloc()
{
    MainTabViewController *old = g_instance;
    g_instance = nullptr;
    // A root screen is released by the window when it is replaced.
    if (old && !old->parent())
        old->deleteLater();
}

void MainTabViewController::setGuideHook(GuideHook hook)
{
    g_guideHook = std::move(hook);
}

void MainTabViewController::setZonePopupHook(std::function<void()> hook)
{
    g_zoneHook = std::move(hook);
}

// Without an application delegate or a window the hook does nothing. viewDidAppear() calls the
// guide hook before this one, so a guide put on the window is already among its children when the
// loop looks for it.
void MainTabViewController::installZoneSelectPopup()
{
    setZonePopupHook([] {
        AppDelegate *app = AppDelegate::shared();
        QWidget *window = app ? app->window() : nullptr;
        if (!window)
            return;
        auto *pop = ZoneSelectPopView::popviewWithframe(window);
        pop->show();
        pop->raise();
        // It comes over the device list's first-use guide, which holds back
        // the window's input but its own: the pop-up must take its taps
        // (it is the only way on), and the guide's after it has gone.
        for (GuideView *guide : window->findChildren<GuideView *>(Qt::FindDirectChildrenOnly))
            if (guide->isVisible())
                InputGuard::addLayer(guide, { pop });
    });
}

// An unset version counts as "1.0", so the once-per-version keys still end in a version.
QString MainTabViewController::shortVersionString()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("1.0") : v;
}

// Takes 12 percent of the height, cut to a whole number and held between 44 and 80: 568 gives 68,
// 300 gives 44 (not 36) and 1000 gives 80 (not 120).
int MainTabViewController::tabBarHeight(int screenHeight)
{
    return std::clamp(static_cast<int>(0.12 * screenHeight), 44, 80);
}

MainTabViewController::MainTabViewController()
    : nDismissID_(std::make_shared<std::atomic<int32_t>>(0))
{
    setObjectName(QStringLiteral("MainTabViewController"));
    // Step order of loading: the views laid over the tabs, then the screens
    // from their layouts, then the delegates.
    smartLink_ = new SmarkLinkViewController(this);
    smartLink_->hide();
    addView_ = new UIWQDeviceAddView(this);
    addView_->hide();
    searchView_ = new UIWQSearchView(this);
    searchView_->hide();

    mContentView_ = new QWidget(this);
    mContentView_->setObjectName(QStringLiteral("mContentView"));
    // The pages lie on top of each other in the content view; raising one is what switches tabs.
    auto page = [this](const char *name) {
        auto *w = new QWidget(mContentView_);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    mServerListView_ = page("mServerListView");
    mPlayBackView_ = page("mPlayBackView");
    mRemoteSettingView_ = page("mRemoteSettingView");
    mHelpView_ = page("mHelpView");
    mScreenShotView_ = page("mScreenShotView");

    help_ = new HelpViewController(mHelpView_);
    serverList_ = new ServerListViewController({}, mServerListView_);
    playback_ = new RecFileSearchViewController(mPlayBackView_);
    playback_->setPlayDelegate(this);
    // The alarm list belongs to this screen and not to a page, since it is presented over the
    // tabs; the QR scanner below is held the same way.
    alarmList_ = new AlarmMessageListViewController(this);
    alarmList_->setPlayDelegate(this);
    alarmList_->hide();
    config_ = new ConfigViewController(mRemoteSettingView_);
    config_->setPlayDelegate(this);
    qrView_ = new QRScanView(this);
    qrView_->hide();
    help_->show();
    playback_->show();
    config_->show();

    serverList_->setPlayDelegate(this);
    // The add form: dismissing takes it off the screen (the LAN loop goes on
    // when the device list is the tab shown), saving re-reads the list, the
    // scan button opens the scanner, and its LAN search button asks for
    // the search panel.
    QPointer<MainTabViewController> self(this);
    addView_->setDismissBlock([self] {
        if (!self)
            return;
        self->addView_->hide();
        self->resumeLanLoop();
    });
    addView_->setSaveBlock([self] {
        if (self)
            self->serverList_->setActive();
    });
    addView_->setShowQR([self] {
        if (self)
            self->ShowQRView();
    });
    // The form does not open the panel itself: the request takes the same route as one from the
    // device list, which also stops the LAN loop.
    addView_->setSearchBlock([self] {
        if (self)
            self->ShowDeviceManagerViewIndex(kLanSearchPanel, {});
    });
    // The search panel: both its blocks re-read the list and close it.
    auto closeSearch = [self] {
        if (!self)
            return;
        self->serverList_->setActive();
        self->searchView_->hide();
        self->resumeLanLoop();
    };
    searchView_->setDismissBlock(closeSearch);
    searchView_->setSaveBlock(closeSearch);

    vTabView_ = new QWidget(this);
    vTabView_->setObjectName(QStringLiteral("vTabView"));
    ivTabBgView_ = new UIImageView(vTabView_);
    ivTabBgView_->setAutoFillBackground(true);
    QPalette p = ivTabBgView_->palette();
    p.setColor(QPalette::Window, QColor(248, 248, 248));
    ivTabBgView_->setPalette(p);
    // Every button leads to the same handler and passes itself, which tells the handler the tab.
    auto tab = [this](const char *name) {
        auto *b = new WQTabButton(vTabView_);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QAbstractButton::clicked, this, [this, b] { onTabButtonClick(b); });
        return b;
    };
    btnTabDevice_ = tab("btnTabDevice");
    btnTabPlayBack_ = tab("btnTabPlayBack");
    btnTabRemoteSetting_ = tab("btnTabRemoteSetting");
    btnTabMore_ = tab("btnTabMore");

    // The list asks here for a device's last known state; empty text means that none has come yet.
    serverList_->setUpdateStateSource([this](const std::string &id) {
        const auto it = deviceShouldUpdate_.find(id);
        return it == deviceShouldUpdate_.end() ? std::string() : it->second;
    });
    // The key is the id as decimal text, the form in which the source above looks it up. The red
    // point is worked out again after each report.
    serverList_->model()->onUpdateState = [this](int32_t id, const char *state) {
        deviceShouldUpdate_[std::to_string(id)] = state;
        shouldShowDeviceUpdateRedPoint();
    };

    // Gives the first layout real numbers before a window sets the size: at 568 the bar takes 68
    // and the pages get 500.
    resize(320, 568);
    loaded_ = true;
    InitInterface();
}

// The number is raised before the bell rings, because a sleeper woken by the bell tests it at
// once; in the other order it could still find its own number and sleep on. An add form without
// this screen as parent is not deleted by Qt along with the children, hence the delete at the end.
MainTabViewController::~MainTabViewController()
{
    playbackScreens_.reset();
    // Any hint timer still counting finds the number moved on.
    ++*nDismissID_;
    platform::CancelBell::ring();
    // The add form is off its parent while it hands over to the search.
    if (addView_->parent() != this)
        delete addView_;
}

void MainTabViewController::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

void MainTabViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, such as a restored window, and is no new
    // appearance of the screen.
    if (event->spontaneous())
        return;
    QPointer<MainTabViewController> self(this);
    // Put off to a later turn of the main loop, when the screen may have been hidden or destroyed
    // again; both are tested there.
    platform::Dispatch::mainAsync([self] {
        if (self && self->isVisible())
            self->viewDidAppear();
    });
}

// Places everything from the current size and tabHidden_, so it has to run after either changes.
// The device list gets its rectangle through SetFrameRect() in both cases.
void MainTabViewController::layoutPages()
{
    const int w = width();
    const int h = height();
    const int bar = tabBarHeight(h);
    vTabView_->setGeometry(0, h - bar, w, bar);
    ivTabBgView_->setGeometry(0, 0, w, bar);
    WQTabButton *buttons[] = { btnTabDevice_, btnTabPlayBack_, btnTabRemoteSetting_, btnTabMore_ };
    const char *titles[] = { "tabHomeDevice", "tabPlayback", "tabSetting", "tabMore" };
    for (int i = 0; i < 4; ++i) {
        // The width is the difference of two rounded edges, so the buttons leave no gap: at 322
        // the edges are 0, 80, 161, 241 and 322, the widths 80, 81, 80 and 81. A plain w / 4 would
        // leave 2 points over.
        buttons[i]->setGeometry(i * w / 4, 0, (i + 1) * w / 4 - i * w / 4, bar);
        buttons[i]->setTitle(L(titles[i]));
    }
    // These two cover the tab bar as well, unlike the pages.
    for (QWidget *over : { static_cast<QWidget *>(addView_), static_cast<QWidget *>(searchView_) })
        over->setGeometry(rect());
    if (qrView_->isOpen())
        qrView_->setGeometry(rect());
    // With the bar hidden only the device and playback pages take the whole screen; the others
    // keep their size until the bar returns and this runs again.
    if (tabHidden_) {
        mContentView_->setGeometry(rect());
        for (QWidget *pageView : { mServerListView_, mPlayBackView_ })
            pageView->setGeometry(rect());
        playback_->setGeometry(rect());
        serverList_->SetFrameRect(rect());
        return;
    }
    const QRect area(0, 0, w, h - bar);
    mContentView_->setGeometry(area);
    for (QWidget *pageView : { mServerListView_, mPlayBackView_, mRemoteSettingView_, mHelpView_, mScreenShotView_ })
        pageView->setGeometry(area);
    for (QWidget *screen : { static_cast<QWidget *>(help_), static_cast<QWidget *>(playback_) })
        screen->setGeometry(area);
    // The configuration screen is both a tab page and a screen presented by ShowDeviceConfig().
    // While it is presented its geometry is left alone, or a resize would shrink it to the page
    // area.
    if (!Presenter::isPresented(config_))
        config_->setGeometry(area);
    serverList_->SetFrameRect(area);
}

// Runs at construction and on each appearance. It calls the page methods directly and not
// onTabButtonClick(), which ignores the tab already chosen; so the page is refreshed, but no hint
// or guide starts for the settings and playback tabs.
void MainTabViewController::InitInterface()
{
    layoutPages();
    if (tabHidden_)
        return;
    serverList_->InitSurfaceSite(serverList_->frameRect());
    // The device page is raised first, then the recorded tab's page goes over it.
    bringToFront(mServerListView_);
    switch (nItemIndex_) {
    case kTabDevices:
        ShowHomePage();
        break;
    case kTabConfig:
        ShowRemoteConfigPage();
        break;
    case kTabPlayback:
        ShowPlayBackPage();
        break;
    case kTabMore:
        ShowHelpPage();
        break;
    default:
        // A number that names no tab is treated as a tap on the device tab.
        onTabButtonClick(btnTabDevice_);
        break;
    }
}

void MainTabViewController::bringToFront(QWidget *page)
{
    page->raise();
    currentPage_ = page;
}

// Reads nItemIndex_, so the page methods set that before they call this.
void MainTabViewController::setTabButtonImage()
{
    struct Tab {
        WQTabButton *button;
        int32_t index;
        const char *normal;
        const char *selected;
    };
    const Tab tabs[] = {
        { btnTabDevice_, kTabDevices, "tab_device_normal.png", "tab_device_selected.png" },
        { btnTabPlayBack_, kTabPlayback, "tab_video_normal.png", "tab_video_selected.png" },
        { btnTabRemoteSetting_, kTabConfig, "tab_setting_normal.png", "tab_setting_selected.png" },
        { btnTabMore_, kTabMore, "tab_more_normal.png", "tab_more_selected.png" },
    };
    for (const Tab &t : tabs) {
        const bool chosen = t.index == nItemIndex_;
        setImageNamed(t.button, QString::fromLatin1(chosen ? t.selected : t.normal));
        t.button->setTitleColor(chosen ? kTitleSelected : kTitleNormal);
    }
}

void MainTabViewController::ShowHomePage()
{
    nItemIndex_ = kTabDevices;
    setTabButtonImage();
    bringToFront(mServerListView_);
    serverList_->startIPUpdateThread();
}

void MainTabViewController::ShowRemoteConfigPage()
{
    nItemIndex_ = kTabConfig;
    setTabButtonImage();
    // The LAN loop serves the device list and stops when this page or the playback page takes
    // over; ShowHomePage() starts it again.
    serverList_->stopIPUpdateThread();
    config_->updateServerListData();
    // The page's rectangle was set by layoutPages(), which InitInterface() and every resize run.
    config_->SetFrameRect(QRectF(mRemoteSettingView_->rect()));
    config_->InitInterface();
    bringToFront(mRemoteSettingView_);
}

void MainTabViewController::ShowPlayBackPage()
{
    nItemIndex_ = kTabPlayback;
    setTabButtonImage();
    serverList_->stopIPUpdateThread();
    playback_->initInterface();
    playback_->updateServerListData();
    bringToFront(mPlayBackView_);
}

void MainTabViewController::ShowHelpPage()
{
    nItemIndex_ = kTabMore;
    setTabButtonImage();
    help_->freshView();
    bringToFront(mHelpView_);
    help_->viewDidAppear();
}

// A tap on the chosen tab does nothing. The page methods change nItemIndex_, so the comparison has
// to come before them.
void MainTabViewController::onTabButtonClick(WQTabButton *sender)
{
    if (sender == btnTabDevice_) {
        if (nItemIndex_ != kTabDevices)
            ShowHomePage();
    } else if (sender == btnTabMore_) {
        if (nItemIndex_ != kTabMore)
            ShowHelpPage();
    } else if (sender == btnTabRemoteSetting_) {
        if (nItemIndex_ == kTabConfig)
            return;
        ShowRemoteConfigPage();
        config_->viewDidAppear();
        // The hint comes back on each change to this tab, whereas the guide after it comes once
        // per version.
        startHintTimer(config_->hintView());
        showGuideOnce("tabsetting%1", config_->hintView(), "guideSetting", "config");
    } else if (sender == btnTabPlayBack_) {
        if (nItemIndex_ == kTabPlayback)
            return;
        ShowPlayBackPage();
        startHintTimer(playback_->hintView());
        showGuideOnce("tabplayback%1", playback_->hintView(), "guidePlayBack", "playback");
    }
}

void MainTabViewController::startHintTimer(QWidget *hint)
{
    hint->show();
    hint->raise();
    // Settings and playback share this counter, so a tap on either outdates the other's count too.
    // With the counter at 4, this tap takes 5 and a count that holds 4 ends.
    const int32_t mine = ++*nDismissID_;
    platform::CancelBell::ring(); // the count of an earlier tap ends at once
    // The worker holds the counter itself and not the screen, so it can still read the number
    // after the screen is gone.
    std::shared_ptr<std::atomic<int32_t>> current = nDismissID_;
    QPointer<QWidget> target(hint);
    // Counted from the tap.
    const double start = platform::Clock::now();
    platform::Dispatch::globalAsync([current, mine, target, start] {
        // Half-second steps on the replaceable clock until the count runs
        // below zero (seven steps), slept in one; a newer tab tap ends the
        // count early and leaves the hint to its own timer.
        int steps = 0;
        for (double count = kHintSeconds; count >= 0; count -= 0.5)
            ++steps;
        // The condition says whether to go on waiting; once it fails the call returns false and
        // the hint is not touched. Seven steps come to 3.5 seconds after the tap.
        if (!platform::CancelBell::sleepUntilClock(start + 0.5 * steps, [&] { return current->load() == mine; }))
            return;
        // Widgets belong to the main thread. The number is compared once more there, since a newer
        // tap can come between the end of the sleep and this call.
        platform::Dispatch::mainAsync([current, mine, target] {
            if (target && current->load() == mine)
                target->hide();
        });
    });
}

void MainTabViewController::showGuideOnce(const char *keyFormat, QWidget *target, const char *textKey,
    const char *judgeKey)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const std::string key = versionKey(keyFormat);
    if (defaults.boolForKey(key))
        return;
    // Set before the guide is shown and also when no hook is installed, so the key counts the
    // attempt. For version 1.0 the settings tab's key is "tabsetting1.0".
    defaults.setBool(key, true);
    if (g_guideHook)
        g_guideHook(target, L(textKey), QString::fromLatin1(judgeKey));
}

// Counts the devices whose last reported state is "2"; one is enough for the red point. With none
// the picture turns grey, and whether the dot is visible stays as it was.
void MainTabViewController::shouldShowDeviceUpdateRedPoint()
{
    const auto count = std::count_if(deviceShouldUpdate_.begin(), deviceShouldUpdate_.end(),
        [](const auto &entry) { return entry.second == "2"; });
    UIImageView *dot = btnTabRemoteSetting_->deviceUpdateImage();
    if (count > 0) {
        setImageNamed(dot, QStringLiteral("redPoint.png"));
        dot->show();
    } else {
        setImageNamed(dot, QStringLiteral("grayPoint.png"));
    }
    platform::log::debug("tabs", "shouldShowDeviceUpdateRedPoint: " + std::to_string(count) + " of "
        + std::to_string(deviceShouldUpdate_.size()));
}

// The common way back to the tabs: showEvent(), the closing of the live view, of a recording and
// of the other screens lead here. Page, list and notice are renewed every time, while the guide
// and the zone pop-up share one key and come once per version.
void MainTabViewController::viewDidAppear()
{
    InitInterface();
    serverList_->viewDidAppear();
    showTextNotice();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const std::string key = versionKey("devlist%1");
    if (defaults.boolForKey(key))
        return;
    defaults.setBool(key, true);
    if (g_guideHook)
        g_guideHook(serverList_->btnDeviceManage(), L("guideDevLiset"), QStringLiteral("devlistKey"));
    // Comes after the guide hook, as the zone hook looks for a guide that is already on the
    // window.
    showZonePopup();
}

void MainTabViewController::viewWillDisappear()
{
    serverList_->viewWillDisappear();
}

void MainTabViewController::viewDidDisappear()
{
    serverList_->viewDidDisappear();
}

// Shows the stored text advertisement. "stringmessage" is the flag that one is waiting, and it is
// cleared afterwards so that the next appearance does not show the text again.
void MainTabViewController::showTextNotice()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (!defaults.boolForKey("stringmessage"))
        return;
    TextAlertView::initWithTitle(QString::fromStdString(defaults.stringForKey("title")),
        QString::fromStdString(defaults.stringForKey("message")), window());
    defaults.setBool("stringmessage", false);
}

void MainTabViewController::showZonePopup()
{
    AppDelegate *app = AppDelegate::shared();
    const QString language = app ? app->getPreferredLanguage() : QString();
    platform::log::debug("tabs", "preferred language: " + language.toStdString());
    // From system version 8 on a tag such as "zh-Hans-CN" must count as well, so a part is enough;
    // below that the whole tag is compared. Without a delegate the language is empty and counts as
    // not Chinese.
    const bool chinese = platform::PlatformInfo::isSystemVersionAtLeast(8)
        ? language.contains(QStringLiteral("zh"))
        : (language == QLatin1String("zh-Hans") || language == QLatin1String("zh-Hant"));
    if (!chinese && g_zoneHook)
        g_zoneHook();
}

// --- PlayDelegate ---------------------------------------------------------

void MainTabViewController::appearAfter(QWidget *screen)
{
    QPointer<MainTabViewController> self(this);
    // The watch lives on the other screen and may outlast this one, hence the guarded pointer. It
    // works once, so each presentation needs a new call.
    new HideWatch(screen, [self] {
        if (self)
            self->viewDidAppear();
    });
}

void MainTabViewController::PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle)
{
    if (!handle)
        return;
    // The live view (the panorama screen for fisheye cameras, types 1 and
    // 2): the list's workers rest while it is up; its closing
    // (PlayDelegateStopPlay) brings them back.
    serverList_->viewWillDisappear();
    // Lets PlayDelegateStopPlay() tell the end of a live view started here from a stop without
    // one.
    liveViewShown_ = true;
    LivePlayLauncher::shared().presentLiveView(handle, this);
}

void MainTabViewController::PlayDelegateStopPlay()
{
    platform::log::debug("tabs", "PlayDelegateStopPlay");
    serverList_->setActive();
    if (liveViewShown_) {
        // Cleared before viewDidAppear(), so a second stop only re-reads the list.
        liveViewShown_ = false;
        viewDidAppear();
    }
}

// Made at first use, so a session without playback never builds it; the destructor releases it
// before the rest of the screen.
PlaybackScreens &MainTabViewController::playbackScreens()
{
    if (!playbackScreens_)
        playbackScreens_ = std::make_unique<PlaybackScreens>();
    return *playbackScreens_;
}

// Gathers the loose values into a LoginHandle and goes on through the handle version below, so
// both ways to play a file share one path. An empty address or domain leaves the handle's own
// default in place.
void MainTabViewController::PlayFileDelegateStartPlay(const std::shared_ptr<std::vector<std::any>> &list,
    int32_t index, const std::string &ip, int32_t port, const std::string &domain, bool ismr,
    const std::string &mrserver, int32_t mrport, int64_t handle)
{
    if (!list)
        return;
    // The route and the record handle of the device's login.
    auto login = std::make_shared<LoginHandle>();
    if (!ip.empty())
        login->strIP = ip;
    login->nPort = port;
    if (!domain.empty())
        login->strDomain = domain;
    login->isMRMode = ismr;
    login->strMRServer = mrserver;
    login->nMRPort = mrport;
    login->lHandle = handle;
    PlayFileDelegateStartPlayWithHandle(PlaybackScreens::filesOf(*list), index, login);
}

void MainTabViewController::PlayFileDelegateStartPlayWithHandle(
    const std::vector<std::shared_ptr<RecFileInfo>> &list, int32_t index, const std::shared_ptr<LoginHandle> &handle)
{
    // The list's workers rest while a recording plays over the tabs.
    serverList_->viewWillDisappear();
    QPointer<MainTabViewController> self(this);
    // The closing callback brings the list back, the part that PlayDelegateStopPlay() has for the
    // live view.
    playbackScreens().presentDeviceFiles(list, index, handle, [self] {
        if (self)
            self->viewDidAppear();
    });
}

void MainTabViewController::ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device, bool flag)
{
    if (!device)
        return;
    // With unread alarms the list starts from the server's newest messages
    // only; without, it shows the stored messages first. The list is asked
    // once it is on screen.
    alarmListDeviceID_ = device->NDevID();
    alarmListFetchesAnew_ = flag;
    serverList_->viewWillDisappear();
    // The presentation may finish after the list is destroyed, so the callback tests this pointer
    // first. The device is captured as a shared pointer and stays alive until then.
    QPointer<AlarmMessageListViewController> list(alarmList_);
    Presenter::present(alarmList_, true, [list, device, flag] {
        if (!list)
            return;
        if (flag)
            list->StartGetAlarmMessage(device);
        else
            list->ShowAlarmMessageList(device);
    });
    // Its back action dismisses it; the tab screen then appears again.
    appearAfter(alarmList_);
}

// An index other than the three is ignored, and so is the second argument. The form and the panel
// lie inside this screen and only stop the LAN loop, while the wizard covers it and rests the
// whole list.
void MainTabViewController::ShowDeviceManagerViewIndex(int32_t index, const std::any &)
{
    switch (index) {
    case kManualAddForm:
        showAddForm();
        break;
    case kLanSearchPanel:
        showSearchPanel();
        break;
    case kSmartLinkWizard:
        // It presents itself and dismisses itself when done.
        serverList_->viewWillDisappear();
        smartLink_->showWizard();
        appearAfter(smartLink_);
        break;
    default:
        break;
    }
}

void MainTabViewController::showAddForm()
{
    serverList_->stopIPUpdateThread();
    // The form can be off its parent after handing over to the search. setParent() hides a widget,
    // so the show() further down is needed even if it was visible before.
    if (addView_->parent() != this)
        addView_->setParent(this);
    addView_->setGeometry(rect());
    addView_->ready();
    addView_->show();
    addView_->raise();
}

void MainTabViewController::showSearchPanel()
{
    serverList_->stopIPUpdateThread();
    searchView_->setGeometry(rect());
    searchView_->show();
    searchView_->raise();
    // Started last, when the panel is already sized and in front.
    searchView_->startSearch();
}

// The forms can also close over another tab or with the bar hidden, and there the loop has to stay
// stopped.
void MainTabViewController::resumeLanLoop()
{
    if (nItemIndex_ == kTabDevices && !tabHidden_)
        serverList_->startIPUpdateThread();
}

void MainTabViewController::ShowQRView()
{
    // Over the add form; a code that names a device fills its ID field.
    QPointer<MainTabViewController> self(this);
    qrView_->open([self](int32_t devID) {
        if (self)
            self->addView_->readyWithDevID(devID);
    });
}

void MainTabViewController::ShowDeviceConfig(const std::shared_ptr<WQDevice> &device)
{
    serverList_->viewWillDisappear();
    // Device and page are set before the presentation, so the screen opens on the menu of this
    // device; viewDidAppear() follows when it is up.
    config_->setServerInfo(device);
    config_->SetPageIndex(ConfigViewController::kPageMenu);
    QPointer<ConfigViewController> config(config_);
    Presenter::present(config_, true, [config] {
        if (config)
            config->viewDidAppear();
    });
}

void MainTabViewController::FinishShowDeviceConfig()
{
    // The configuration screen went away: this screen is on top again.
    viewDidAppear();
}

void MainTabViewController::ShowAccountConfig(const std::any &, int32_t)
{
    // Does nothing when the settings tab is already chosen; the account view is opened either way.
    onTabButtonClick(btnTabRemoteSetting_);
    config_->ShowAccountConfigView();
}

// Gives the device list the whole screen. The flag is set before layoutPages(), which reads it,
// and a repeated call returns early. The argument is not used.
void MainTabViewController::hideTabView(int32_t)
{
    if (tabHidden_)
        return;
    tabHidden_ = true;
    vTabView_->hide();
    layoutPages();
    serverList_->InitSurfaceSite(rect());
}

void MainTabViewController::ShowTabView(int32_t)
{
    if (!tabHidden_)
        return;
    tabHidden_ = false;
    vTabView_->show();
    layoutPages();
    // Comes after layoutPages(), which has just handed the list its smaller rectangle above the
    // bar; before it the list would still have the full-screen one.
    serverList_->InitSurfaceSite(serverList_->frameRect());
}
