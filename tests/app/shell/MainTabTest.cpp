// The main tab screen end to end: the root swap of the login screen's
// try-out, the device list with simulated cameras (pictures in English and
// Chinese), the workers that the tabs, the live view and the add-device
// views start and stop (seen in the simulated relay's online-check log and
// the camera's LAN search log), the tab bar's geometry, the status dot, the
// add-device screens by index, the live view by camera type, the first-use
// guides, the relay-zone pop-up and the tab hints.
#include "app/config/ConfigViewController.h"
#include "app/account/LoginController.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/QRScanView.h"
#include "app/devices/SmarkLinkViewController.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/devices/UIWQSearchView.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PanoPlayViewController.h"
#include "app/live/PlayViewController.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/stores/DataBaseManager.h"
#include "app/shell/MainTabViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/playback/UIWQPlaybackItemView.h"
#include "app/widgets/StyledButtons.h"
#include "platform/PlatformInfo.h"
#include "tests/support/WholeTexts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"

#include "WQSDK/connect/LoginHandle.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QWheelEvent>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct GuideCall {
    QWidget *target;
    QString text;
    QString judgeKey;
};

class MainTabTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        platform::UserDefaults &d = platform::UserDefaults::standard();
        for (const char *key : { "devlist%1", "tabsetting%1", "tabplayback%1" })
            d.remove(QString::fromLatin1(key).arg(MainTabViewController::shortVersionString()).toStdString());
        d.remove("AppleLanguages");
        MainTabViewController::setGuideHook([this](QWidget *target, const QString &text, const QString &judge) {
            guides.push_back({ target, text, judge });
        });
        MainTabViewController::setZonePopupHook([this] { ++zonePopups; });
    }
    void TearDown() override
    {
        MainTabViewController::setGuideHook({});
        MainTabViewController::setZonePopupHook({});
        ShellTest::TearDown();
        MainTabViewController::attemptDealloc();
        // The tab screen goes now, not at some later turn of an event loop
        // (a test has none running): its device list's workers end with it,
        // instead of going on through the next tests and keeping the
        // dispatch queue from ever being idle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(platform::Dispatch::waitForIdle(30s));
    }

    // The application as it starts without an account, then "try out".
    MainTabViewController *tryOut()
    {
        MainTabViewController *tabs = launchAndTryOut();
        if (!tabs)
            return nullptr;
        // Its first appearance (which shows the device list's guide).
        EXPECT_TRUE(wqtest::waitUntil([&] { return !guides.empty(); }));
        return tabs;
    }

    static void store(int32_t id, const char *name)
    {
        WQDevice d;
        d.setDevID(id);
        d.strName = std::string(name);
        d.strUsername = std::string("admin");
        d.strPassword = "sim-" + std::to_string(id);
        ASSERT_TRUE(DataBaseManager().addLoginInfo(d));
    }

    static QString stateShown(ServerListViewController *list, int32_t id)
    {
        DeviceInfoTableViewCell_2 *cell = list->cellForDevice(id);
        return cell ? cell->lblOnlineStatu()->text() : QString();
    }

    listtest::DeviceListWorld peers;
    std::vector<GuideCall> guides;
    int zonePopups = 0;
};

TEST_F(MainTabTest, DeviceListWithSimulatedCamerasAndTheWorkersTheScreensDrive)
{
    store(10001, "Front door");
    store(10003, "Recorder");
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    ServerListViewController *list = tabs->serverListViewController();
    const auto model = list->model();

    // On screen: both workers ask; the relay's answers show in the rows, and
    // the recorder's waiting firmware turns the configuration tab's dot red.
    // The front door camera answers on the LAN too: when the online check's
    // own LAN sweep finds it before the LAN loop searches (the two workers
    // start together; which searches first is the scheduler's choice), it
    // counts as answered now and the relay is asked about it only once 50 s
    // have passed; a relay answer that came too late is asked for again at
    // the next pass. The clock is moved on until the relay has answered
    // for both.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        if (tabs->deviceShouldUpdate().size() < 2)
            clock.advance(1);
        return tabs->deviceShouldUpdate().size() == 2 && peers.lanQuestions() >= 1;
    }, 20s)) << peers.onlineChecks() << " online checks, " << peers.lanQuestions() << " LAN questions";
    EXPECT_GE(peers.onlineChecks(), 2u);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return stateShown(list, 10003) == L("lblOffline")
            && (stateShown(list, 10001) == L("lblonlineWan") || stateShown(list, 10001) == L("lblonlineLan"));
    }, 10s));
    UIImageView *dot = tabs->btnTabRemoteSetting()->deviceUpdateImage();
    EXPECT_TRUE(wqtest::waitUntil([&] { return dot->isVisible() && imageNameOf(dot) == "redPoint.png"; }));
    EXPECT_EQ(tabs->deviceShouldUpdate().at("10003"), "2");
    EXPECT_EQ(tabs->deviceShouldUpdate().at("10001"), "0");
    // The rows' update marks follow those states.
    EXPECT_TRUE(wqtest::waitUntil([&] {
        DeviceInfoTableViewCell_2 *recorder = list->cellForDevice(10003);
        return recorder && !imageNameOf(recorder->imgDeviceUpdate()).isEmpty();
    }));
    EXPECT_EQ(imageNameOf(list->cellForDevice(10001)->imgDeviceUpdate()), "");

    wqtest::saveScreenPicture(delegate->window(), "device-list-en");
    Localization::load(QStringLiteral("cn"));
    tabs->InitInterface();
    list->InitSurfaceLanguage();
    list->reloadTable();
    wqtest::saveScreenPicture(delegate->window(), "device-list-cn");
    Localization::load(QStringLiteral("en"));

    // The configuration and playback tabs stop the LAN loop; the online
    // check goes on. Back on the device list the LAN loop asks again.
    for (WQTabButton *tab : { tabs->btnTabRemoteSetting(), tabs->btnTabPlayBack() }) {
        QTest::mouseClick(tab, Qt::LeftButton);
        ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isIPUpdateRunning(); }));
        EXPECT_TRUE(model->isOnlineCheckRunning());
        const size_t asked = peers.lanQuestions();
        QTest::mouseClick(tabs->btnTabDevice(), Qt::LeftButton);
        EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabDevices);
        EXPECT_TRUE(wqtest::waitUntil([&] {
            clock.advance(1);
            return peers.lanQuestions() > asked;
        }, 10s));
    }
    // The More tab leaves the LAN loop running.
    QTest::mouseClick(tabs->btnTabMore(), Qt::LeftButton);
    EXPECT_TRUE(model->isIPUpdateRunning());
    QTest::mouseClick(tabs->btnTabDevice(), Qt::LeftButton);

    // A live view by camera type (fisheye cameras to the panorama page, the
    // others to the live-view screen); while it is up the list is off
    // screen and both workers stop; closing it brings them back.
    for (int32_t camType : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(camType);
        auto handle = std::make_shared<LoginHandle>();
        handle->nCamType = camType;
        tabs->PlayDelegateStartPlay(handle);
        QWidget *view = Presenter::topmost();
        const bool pano = camType == 1 || camType == 2;
        EXPECT_EQ(view->objectName(), pano ? QStringLiteral("PanoPlayViewController") : QStringLiteral("PlayViewController"));
        // A worker ends once the exchange in hand (a LAN sweep, an online question) is over.
        ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isIPUpdateRunning() && !model->isOnlineCheckRunning(); }, std::chrono::seconds(20)));
        const size_t checks = peers.onlineChecks();
        // Back: with play still up a screen asks first, and "yes" leaves.
        const auto leave = [](auto *screen) {
            screen->onBackAnStopClick();
            if (screen->backAlert())
                screen->backAlert()->leftBtnClicked();
        };
        if (pano) {
            EXPECT_EQ(view, LivePlayLauncher::shared().panoPlayViewController());
            leave(LivePlayLauncher::shared().panoPlayViewController());
        } else {
            EXPECT_EQ(view, LivePlayLauncher::shared().playViewController());
            leave(LivePlayLauncher::shared().playViewController());
        }
        ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }));
        ASSERT_TRUE(wqtest::waitUntil([&] { return model->isIPUpdateRunning() && model->isOnlineCheckRunning(); }));
        // Devices are asked again once 50 s have passed since their answer.
        EXPECT_TRUE(wqtest::waitUntil([&] {
            clock.advance(5);
            return peers.onlineChecks() >= checks + 2;
        }, 10s));
    }
    tabs->PlayDelegateStartPlay(nullptr);
    EXPECT_EQ(Presenter::topmost(), tabs);
}

TEST_F(MainTabTest, TabBarHeightAndButtonLayoutFollowTheScreen)
{
    MainTabViewController *tabs = MainTabViewController::shareInstance();
    tabs->show();
    struct Case {
        int screenHeight;
        int barHeight;
    } cases[] = { { 300, 44 }, { 366, 44 }, { 400, 48 }, { 568, 68 }, { 666, 79 }, { 667, 80 }, { 900, 80 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenHeight);
        tabs->resize(320, c.screenHeight);
        EXPECT_EQ(tabs->vTabView()->geometry(), QRect(0, c.screenHeight - c.barHeight, 320, c.barHeight));
        EXPECT_EQ(tabs->mContentView()->geometry(), QRect(0, 0, 320, c.screenHeight - c.barHeight));
        int x = 0;
        for (WQTabButton *b : { tabs->btnTabDevice(), tabs->btnTabPlayBack(), tabs->btnTabRemoteSetting(), tabs->btnTabMore() }) {
            EXPECT_EQ(b->geometry(), QRect(x, 0, 80, c.barHeight));
            x += 80;
            b->layoutIfNeeded();
            EXPECT_EQ(b->dotFrame(), QRectF(52, 8, 8, 8));
            const double side = 0.45 * c.barHeight;
            EXPECT_EQ(b->imageFrame(), QRectF((80 - side) / 2, 10, side, side));
            EXPECT_DOUBLE_EQ(b->titleFrame().top(), 10 + side + 1);
            EXPECT_DOUBLE_EQ(b->titleFrame().bottom(), c.barHeight + 1);
        }
    }
    // Hidden, the pages take the whole screen; shown again, the area above
    // the bar.
    tabs->resize(320, 568);
    tabs->hideTabView(0);
    EXPECT_FALSE(tabs->vTabView()->isVisibleTo(tabs));
    EXPECT_EQ(tabs->serverListViewController()->geometry(), QRect(0, 0, 320, 568));
    tabs->ShowTabView(0);
    EXPECT_TRUE(tabs->vTabView()->isVisibleTo(tabs));
    EXPECT_EQ(tabs->serverListViewController()->geometry(), QRect(0, 0, 320, 500));
}

TEST_F(MainTabTest, StatusDotIsRedWhileSomeDeviceHasAnUpdateWaiting)
{
    MainTabViewController *tabs = MainTabViewController::shareInstance();
    UIImageView *dot = tabs->btnTabRemoteSetting()->deviceUpdateImage();
    struct Case {
        std::map<std::string, std::string> states;
        const char *picture;
        bool visible;
    } cases[] = {
        { {}, "grayPoint.png", false },
        { { { "10001", "0" } }, "grayPoint.png", false },
        { { { "10001", "0" }, { "10003", "2" } }, "redPoint.png", true },
        // Once shown, the dot stays, grey.
        { { { "10001", "0" } }, "grayPoint.png", true },
    };
    for (const Case &c : cases) {
        tabs->setDeviceShouldUpdate(c.states);
        tabs->shouldShowDeviceUpdateRedPoint();
        EXPECT_EQ(imageNameOf(dot), QString::fromLatin1(c.picture));
        EXPECT_EQ(dot->isVisibleTo(tabs), c.visible);
    }
    // No other tab button ever gets a dot.
    for (WQTabButton *b : { tabs->btnTabDevice(), tabs->btnTabPlayBack(), tabs->btnTabMore() })
        EXPECT_TRUE(imageNameOf(b->deviceUpdateImage()).isEmpty());
}

TEST_F(MainTabTest, AddScreensByIndex)
{
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    const auto model = tabs->serverListViewController()->model();
    ASSERT_TRUE(wqtest::waitUntil([&] { return model->isIPUpdateRunning(); }));
    UIWQDeviceAddView *form = tabs->vDeviceAddView();
    UIWQSearchView *search = tabs->vSearchView();
    SmarkLinkViewController *wizard = tabs->smartLinkSettingViewController();
    struct Case {
        int32_t index;
        QWidget *opens; // nullptr: nothing
        bool laidOver; // a view over the tabs, else a presented screen
        UIButton *close;
    } cases[] = {
        { 1001, form, true, form->btnExit() },
        { 1002, search, true, search->btnSearchCancel() },
        { 1005, wizard, false, wizard->btnSelectingBack() },
        { 0, nullptr, false, nullptr },
        { 1003, nullptr, false, nullptr },
        { 1004, nullptr, false, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        form->tfDevID()->setText(QStringLiteral("123"));
        tabs->ShowDeviceManagerViewIndex(c.index, {});
        if (!c.opens) {
            EXPECT_EQ(Presenter::topmost(), tabs);
            EXPECT_FALSE(form->isVisible());
            EXPECT_FALSE(search->isVisible());
            EXPECT_TRUE(model->isIPUpdateRunning());
            continue;
        }
        EXPECT_TRUE(c.opens->isVisible());
        if (c.laidOver) {
            EXPECT_EQ(c.opens->parentWidget(), tabs);
            EXPECT_EQ(c.opens->geometry(), tabs->rect());
            EXPECT_TRUE(wqtest::waitUntil([&] { return !model->isIPUpdateRunning(); }));
        } else {
            EXPECT_EQ(Presenter::topmost(), c.opens);
            EXPECT_TRUE(wizard->isAppear());
        }
        if (c.opens == form) {
            EXPECT_TRUE(form->tfDevID()->text().isEmpty()); // reset for each request
        }
        if (c.opens == search) {
            EXPECT_TRUE(search->isSearchingDevice());
        }
        // Closing it goes back to the device list with its LAN loop running.
        const size_t asked = peers.lanQuestions();
        QTest::mouseClick(c.close, Qt::LeftButton);
        EXPECT_FALSE(c.opens->isVisible());
        EXPECT_EQ(Presenter::topmost(), tabs);
        // It searches at once, or, when a stopped search was still ending,
        // on its next round 10 s later.
        EXPECT_TRUE(wqtest::waitUntil([&] {
            clock.advance(1);
            return model->isIPUpdateRunning() && peers.lanQuestions() > asked;
        }, 10s));
    }

    // The form's scan button: the scanner over the form; a device's code
    // fills the form's ID and closes the scanner.
    tabs->ShowDeviceManagerViewIndex(1001, {});
    QTest::mouseClick(form->btnQRAdd(), Qt::LeftButton);
    QRScanView *scanner = tabs->qrScanView();
    ASSERT_TRUE(scanner->isOpen());
    EXPECT_TRUE(scanner->isVisible());
    EXPECT_EQ(scanner->geometry(), tabs->rect());
    QWidget *hit = tabs->childAt(tabs->rect().center());
    EXPECT_TRUE(hit == scanner || scanner->isAncestorOf(hit)); // on top of the form
    scanner->captureOutput({ QStringLiteral("QRRESULT^111^10009") });
    EXPECT_FALSE(scanner->isOpen());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->tfDevID()->text(), QStringLiteral("10009"));
    // Its LAN search button hands over to the search panel; the form comes
    // back, reset, at the next request.
    QTest::mouseClick(form->btnSearchWlan(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(search->isVisible());
    QTest::mouseClick(search->btnSearchCancel(), Qt::LeftButton);
    EXPECT_FALSE(search->isVisible());
    tabs->ShowDeviceManagerViewIndex(1001, {});
    EXPECT_EQ(form->parentWidget(), tabs);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->tfDevID()->text().isEmpty());
    QTest::mouseClick(form->btnExit(), Qt::LeftButton);

    // Closing the add form over another tab leaves the LAN loop stopped.
    QTest::mouseClick(tabs->btnTabMore(), Qt::LeftButton);
    tabs->ShowDeviceManagerViewIndex(1001, {});
    QTest::mouseClick(form->btnExit(), Qt::LeftButton);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !model->isIPUpdateRunning(); }));
}

TEST_F(MainTabTest, GuidesOncePerVersionWithTheirOwnTextsAndHintsThatTimeOut)
{
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].target, tabs->serverListViewController()->btnDeviceManage());
    EXPECT_EQ(guides[0].text, L("guideDevLiset"));
    EXPECT_EQ(guides[0].judgeKey, "devlistKey");
    EXPECT_EQ(zonePopups, 1);

    // Each tab's guide speaks of that tab.
    QTest::mouseClick(tabs->btnTabRemoteSetting(), Qt::LeftButton);
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides[1].text, L("guideSetting"));
    EXPECT_EQ(guides[1].judgeKey, "config");
    QWidget *configHint = tabs->configViewController()->hintView();
    EXPECT_TRUE(configHint->isVisible());
    // The hint points at the device row and hides none of the page's words
    // (a strip of text lay over the row).
    auto expectNothingCovered = [&](const char *page) {
        const std::vector<std::string> faults = wqtest::textFaults(delegate->window());
        std::string all;
        for (const std::string &f : faults)
            all += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << page << ":" << all;
    };
    expectNothingCovered("settings");
    // The hint goes after three seconds.
    clock.advance(4);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !configHint->isVisible(); }));
    // A tap on the tab shown does nothing.
    QTest::mouseClick(tabs->btnTabRemoteSetting(), Qt::LeftButton);
    EXPECT_FALSE(configHint->isVisible());

    QTest::mouseClick(tabs->btnTabPlayBack(), Qt::LeftButton);
    ASSERT_EQ(guides.size(), 3u);
    EXPECT_EQ(guides[2].text, L("guidePlayBack"));
    EXPECT_EQ(guides[2].judgeKey, "playback");
    QWidget *playbackHint = tabs->playbackViewController()->hintView();
    EXPECT_TRUE(playbackHint->isVisible());
    expectNothingCovered("playback");
    // Overtaken by another tap, a hint stays until its own tab's timer.
    QTest::mouseClick(tabs->btnTabRemoteSetting(), Qt::LeftButton);
    clock.advance(4);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !configHint->isVisible(); }));
    EXPECT_TRUE(playbackHint->isVisible());

    // The second round of the same version shows no guide and no pop-up.
    QTest::mouseClick(tabs->btnTabPlayBack(), Qt::LeftButton);
    QTest::mouseClick(tabs->btnTabDevice(), Qt::LeftButton);
    tabs->viewDidAppear();
    EXPECT_EQ(guides.size(), 3u);
    EXPECT_EQ(zonePopups, 1);
}

// The playback tab's form with its type choices open is taller than the
// room above the tab bar: it scrolls inside its own area under the title
// bar, which stays put, and the search button comes into sight whole.
TEST_F(MainTabTest, PlaybackFormScrollsUnderItsBarAndKeepsTheSearchButtonWhole)
{
    store(10001, "Front door");
    store(10003, "Recorder");
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    RecFileSearchViewController *form = tabs->playbackViewController();
    auto *area = qobject_cast<QScrollArea *>(form->vSearchParamView());
    ASSERT_NE(area, nullptr);
    QWidget *bar = form->lblTitle()->parentWidget();
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        Localization::load(QString::fromLatin1(language));
        // The Chinese system's form: the source row (cloud, memory card).
        platform::PlatformInfo::setPreferredLanguages(
            { platform::PlatformInfo::languageTag(Localization::locale()) });
        tabs->InitInterface();
        QTest::mouseClick(tabs->btnTabPlayBack(), Qt::LeftButton);
        form->refreshTexts();
        form->initInterface();
        ASSERT_TRUE(form->isVisible());
        UIButton *opener = form->pbtnTypeSelection()->isVisible() ? form->pbtnTypeSelection()->btnAction()
                                                                    : form->btnSelectLocal();
        QTest::mouseClick(opener, Qt::LeftButton);
        ASSERT_TRUE(form->btnSearchTypeAll()->isVisible());

        const QRect page(0, 0, tabs->width(), tabs->vTabView()->y());
        const QRect formArea(0, bar->height(), page.width(), page.height() - bar->height());
        auto onTabs = [&](const QWidget *w) { return QRect(w->mapTo(tabs, QPoint(0, 0)), w->size()); };
        EXPECT_EQ(onTabs(bar), QRect(0, 0, page.width(), 44));
        EXPECT_TRUE(formArea.contains(onTabs(form->searchButton()))) << language;
        // A turn of the wheel over the form moves the form, never the bar,
        // and never so far that the button leaves the area.
        for (int turn : { -600, 600, -600 }) {
            QWidget *viewport = area->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            EXPECT_EQ(onTabs(bar), QRect(0, 0, page.width(), 44)) << turn;
            EXPECT_TRUE(page.contains(onTabs(area))) << turn;
        }
        EXPECT_TRUE(formArea.contains(onTabs(form->searchButton())));
        wqtest::saveScreenPicture(delegate->window(), std::string("playback-types-open-") + language,
            { .oneSize = { { "bar title", { "lblTitle" }, kBarTitlePixelSize } } });
        QTest::mouseClick(opener, Qt::LeftButton);
        EXPECT_FALSE(form->btnSearchTypeAll()->isVisible());
    }
    platform::PlatformInfo::setPreferredLanguages({});
    Localization::load(QStringLiteral("en"));
}

TEST_F(MainTabTest, ZonePopUpSkippedForChinese)
{
    struct Case {
        const char *language;
        bool popUp;
    } cases[] = { { "en-GB", true }, { "zh-Hans-CN", false }, { "zh-Hant", false }, { "de", true } };
    MainTabViewController *tabs = MainTabViewController::shareInstance();
    const std::string key = "devlist" + MainTabViewController::shortVersionString().toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        platform::UserDefaults::standard().setStringList("AppleLanguages", { c.language });
        platform::UserDefaults::standard().remove(key);
        zonePopups = 0;
        launch();
        tabs->viewDidAppear();
        EXPECT_EQ(zonePopups, c.popUp ? 1 : 0);
    }
}

} // namespace
