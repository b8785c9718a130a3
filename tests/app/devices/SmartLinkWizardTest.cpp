// The Wi-Fi smart-link wizard end to end: the network name read through the
// platform (a stand-in nmcli on PATH plays the joined network), the password
// rule, the config ID, the countdown on the replaceable clock, and cameras
// found by the real LAN search against simulated cameras that answer with
// their config IDs, stored locally or in the account's copy. Everything that
// starts the sender or the search runs in a network namespace of the test's
// own.
#include "tests/WQSDK/connect/LanSearchNamespace.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/SearchAnimations.h"
#include "app/devices/SmarkLinkViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sim/LanSearchResponder.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Plays the Wi-Fi network this machine is joined to: an nmcli on PATH that
// prints what the test last set (nothing: no network).
class JoinedNetwork {
public:
    // Puts the fake tool in place and starts with no network joined. The script prints the file
    // anew on each run, so set() changes the answer by rewriting the file alone.
    JoinedNetwork()
    {
        const std::string dir = wqtest::tempHome() + "/fake-bin";
        mkdir(dir.c_str(), 0700);
        file_ = wqtest::tempHome() + "/joined-ssid";
        const std::string script = dir + "/nmcli";
        // When the file cannot be read, cat's complaint is dropped and the output is empty, which
        // is the same answer as having no network.
        std::ofstream(script) << "#!/bin/sh\ncat '" << file_ << "' 2>/dev/null\n";
        chmod(script.c_str(), 0700);
        const char *path = std::getenv("PATH");
        // Copied into a string because the pointer from getenv may no longer hold after the setenv
        // below.
        oldPath_ = path ? path : "";
        // The fake directory goes first so that its nmcli wins over an installed one. The old path
        // stays behind it, as the script still needs to find cat.
        setenv("PATH", (dir + ":" + oldPath_).c_str(), 1);
        set("");
    }
    ~JoinedNetwork() { setenv("PATH", oldPath_.c_str(), 1); }
    // nmcli's terse form: the active network's line.
    void set(const std::string &ssid) { std::ofstream(file_) << (ssid.empty() ? "" : "yes:" + ssid + "\n"); }

private:
    std::string file_;
    std::string oldPath_;
};

// Builds a wizard for each test on a shown main window, logged out and in English. The helpers
// wait on the wizard's own count of finished reads, not on fixed delays.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        Presenter::setAnimationsEnabled(false);
        ASSERT_TRUE(Localization::load(QStringLiteral("en")));
        // Stored defaults can outlast a test, so a login made by an earlier one is dropped here.
        platform::UserDefaults::standard().remove(UserSettingsKey::userLoginStatus);
        window.show();
        ASSERT_TRUE(widgetstest::waitForExposed(&window));
        // Built after the language is loaded. A test that needs another language has to load it
        // and then build the wizard again.
        wizard = new SmarkLinkViewController(&owner);
    }
    void TearDown() override
    {
        // Deleted before the wait, so that work still under way finishes with the wizard already
        // gone. Deleting it also takes it off its owner's list of children, so the owner does not
        // delete it a second time.
        delete wizard;
        platform::Dispatch::waitForIdle(10s);
        Localization::load(QStringLiteral("en"));
    }

    // Shows the wizard and waits for its read of the network name.
    void open()
    {
        // Taken before showing, so that only a read finished after this point ends the wait. On a
        // second showing the count is already above zero, and a plain check for "some read done"
        // would pass at once on the old name.
        const int reads = wizard->wifiReadsDone();
        wizard->showWizard(false);
        ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->wifiReadsDone() > reads; }));
    }
    void becomeActive()
    {
        // As in open(), the count is taken before the notification is posted, in case the read
        // finishes quickly.
        const int reads = wizard->wifiReadsDone();
        platform::NotificationCenter::defaultCenter().post(AppDelegate::kBecomeActive);
        ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->wifiReadsDone() > reads; }));
    }
    // Enters the text through key events, as a user would. The old text is selected and erased
    // first, because an empty text sends no keys and would otherwise leave the former password
    // standing.
    void typePassword(const QString &text)
    {
        QLineEdit *field = wizard->tfWifiPWD();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // The time-out cards up now.
    static int timeoutAlerts()
    {
        int n = 0;
        // allWidgets() includes hidden widgets, so the count falls back to 0 only when a card has
        // been destroyed, not when it is merely hidden.
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("smartLinkTimeoutAlert"))
                ++n;
        return n;
    }

    // The order of these members matters: the first is built first and destroyed last, so PATH
    // points at the fake tool for the whole life of the others.
    JoinedNetwork network;
    AppDelegate app; // the shared flags and the login state
    MainWindow window;
    QWidget owner; // keeps the wizard between showings, as the tab controller does
    SmarkLinkViewController *wizard = nullptr;
};

// Settings for the search inside the namespace: questions go to the
// loopback broadcast address, where the hub hands them to the cameras.
class WizardOnLan : public Wizard {
protected:
    void SetUp() override
    {
        Wizard::SetUp();
        LanSearchTimings t;
        // Short waits keep a round of the search to fractions of a second of real time.
        t.answerWait = 250ms;
        t.bindPause = 50ms;
        t.fallbackWait = 250ms;
        LanSearchTimings::set(t);
        SdkSettings s;
        s.lanSearchAddress = "127.255.255.255";
        s.apFallbackAddress = "127.0.0.99";
        SdkSettings::set(s);
    }
    // The wizard goes first, then the scanner is reset and its remaining work drained, and only
    // then do the hub and the cameras go. The timings and addresses are put back last, when
    // nothing is left that could still read them.
    void TearDown() override
    {
        Wizard::TearDown();
        DeviceScanner::reset();
        platform::Dispatch::waitForIdle(10s);
        // The hub was started on the fleet, so it has to go before it.
        hub.reset();
        fleet.reset();
        LanSearchTimings::reset();
        SdkSettings::reset();
    }

    // Nine cameras, 10001 to 10009, answering with config IDs 1 to 9: one of
    // them matches whatever the wizard drew.
    void startCameras(int delayMs = 0)
    {
        std::string peers;
        for (int id = 1; id <= 9; ++id) {
            peers += std::string(id > 1 ? "," : "") + R"({ "role": "lan-search", "name": "ls)" + std::to_string(id)
                + R"(", "transport": "udp", "address": "127.0.0.1)" + std::to_string(id)
                + R"(", "options": { "deviceId": )" + std::to_string(10000 + id) + R"(, "port": 5656, "configId": )"
                + std::to_string(id) + R"(, "delayMs": )" + std::to_string(delayMs) + " } }";
        }
        sim::FleetConfig config;
        std::string error;
        ASSERT_TRUE(sim::FleetConfig::parse(R"({ "cameras": [], "peers": [)" + peers + "] }", &config, &error))
            << error;
        sim::RoleRegistry roles;
        // The role has to be registered before the registry is moved into the fleet, as the
        // configuration names it for each camera.
        sim::registerLanSearchResponder(roles);
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        ASSERT_TRUE(fleet->start(config, &error)) << error;
        hub = lantest::startLanHub(*fleet);
        ASSERT_TRUE(hub);
    }

    // Declared before the hub so that, even without the resets in TearDown, the hub would be
    // destroyed first.
    std::unique_ptr<sim::Fleet> fleet;
    std::unique_ptr<sim::UdpServer> hub;
};

} // namespace

TEST_F(Wizard, NetworkNameComesFromThePlatformAndFollowsItOnBecomingActive)
{
    network.set("HomeNet");
    open();
    EXPECT_EQ(wizard->tfWifiName()->text(), QStringLiteral("HomeNet"));
    EXPECT_TRUE(wizard->tfWifiName()->isReadOnly());
    EXPECT_TRUE(wizard->btnConfigNext()->isEnabled());
    EXPECT_TRUE(wizard->tfWifiPWD()->isEnabled());
    // The password is hidden until the user asks to see it.
    EXPECT_EQ(wizard->tfWifiPWD()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(wizard->btnPWDVisible(), Qt::LeftButton);
    EXPECT_EQ(wizard->tfWifiPWD()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(wizard->btnPWDVisible(), Qt::LeftButton);
    EXPECT_EQ(wizard->tfWifiPWD()->echoMode(), QLineEdit::Password);
    typePassword(QStringLiteral("secret99"));
    {
        // The bottom link reads whole at its full size.
        const UILabel *link = wizard->btnShowAPNotice()->titleLabel();
        // Equal fonts mean that the label did not have to shrink its text to fit. On failure the
        // message gives the text's width beside the label's.
        EXPECT_TRUE(link->effectiveFont() == link->font())
            << link->text().toStdString() << " in " << link->width() << " px, "
            << QFontMetricsF(link->font()).horizontalAdvance(link->text()) << " px wide";
    }
    wqtest::saveScreenPicture(wizard, "smartlink-settings-en");

    struct Step {
        const char *joined; // network on returning to the foreground
        const char *name; // then in the name field
        const char *password; // then in the password field
        bool startEnabled;
    };
    // Each step starts from the state the one before it left, so the order is part of the test.
    // The first HomeNet keeps "secret99"; the last one finds the field empty, because the password
    // was dropped on the way and does not come back with the name.
    const Step steps[] = {
        { "HomeNet", "HomeNet", "secret99", true }, // same network: the typed password stays
        { "Office 5", "Office 5", "", true }, // another network: its password is not the old one
        { "", "", "", false }, // no network: nothing to send
        { "HomeNet", "HomeNet", "", true },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.joined);
        network.set(step.joined);
        becomeActive();
        EXPECT_EQ(wizard->tfWifiName()->text(), QString::fromUtf8(step.name));
        EXPECT_EQ(wizard->tfWifiPWD()->text(), QString::fromUtf8(step.password));
        EXPECT_EQ(wizard->btnConfigNext()->isEnabled(), step.startEnabled);
        EXPECT_EQ(wizard->tfWifiPWD()->isEnabled(), step.startEnabled);
    }

    // Gone from the screen, it no longer follows the network; shown again,
    // it reads it afresh.
    QTest::mouseClick(wizard->btnSelectingBack(), Qt::LeftButton);
    EXPECT_FALSE(Presenter::isPresented(wizard));
    EXPECT_FALSE(wizard->isAppear());
    // The network changes while the wizard is hidden. The empty name below can therefore come only
    // from the fresh read that open() waits for, since the field last held HomeNet.
    network.set("");
    open();
    EXPECT_EQ(wizard->tfWifiName()->text(), QString());
    EXPECT_FALSE(wizard->btnConfigNext()->isEnabled());
    EXPECT_FALSE(wizard->tfWifiPWD()->isEnabled());
}

TEST_F(Wizard, SettingsPageInChinese)
{
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    // SetUp built this wizard in English, so it is replaced by one built after the change of
    // language. TearDown deletes the new one and loads English again.
    delete wizard;
    wizard = new SmarkLinkViewController(&owner);
    EXPECT_TRUE(wizard->isCNLan());
    network.set("家里的网络");
    open();
    EXPECT_EQ(wizard->tfWifiName()->text(), QStringLiteral("家里的网络"));
    {
        // The bottom link reads whole at its full size.
        const UILabel *link = wizard->btnShowAPNotice()->titleLabel();
        EXPECT_TRUE(link->effectiveFont() == link->font())
            << link->text().toStdString() << " in " << link->width() << " px, "
            << QFontMetricsF(link->font()).horizontalAdvance(link->text()) << " px wide";
    }
    wqtest::saveScreenPicture(wizard, "smartlink-settings-cn");
    wizard->onShowApNoticeClick();
    EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::APNotice);
    wqtest::saveScreenPicture(wizard, "smartlink-ap-guide-cn");
    QTest::mouseClick(wizard->btnAPNoticeBack(), Qt::LeftButton);
    EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Settings);
}

// Needs no wizard or window, because the frame is worked out by a static function from the page
// size and the random numbers passed in.
TEST(SmartLinkBubble, StaysOnThePageAndNeverDividesByZero)
{
    struct Case {
        double w, h;
    };
    // Apart from the first, these pages leave little or no room. 101 leaves (101 - 100) / 2 = 0.5,
    // cut to 0; 102 and 103 both leave 1; 60 and 40 give negative room, which counts as 0. A
    // remainder taken by such a room would divide by zero.
    const Case pages[] = { { 320, 568 }, { 100, 100 }, { 101, 101 }, { 102, 103 }, { 60, 40 }, { 0, 0 } };
    // 24 and 25 lie on either side of the 25 whole sizes from 40 to 64. The last two are the
    // largest signed and unsigned 32-bit values, where a careless conversion would turn negative.
    const uint32_t randoms[] = { 0, 1, 7, 24, 25, 0x7fffffff, 0xffffffff };
    for (const Case &page : pages) {
        for (uint32_t r : randoms) {
            // Goes through the four settings of two sign bits.
            for (uint32_t signs = 0; signs < 4; ++signs) {
                const QRectF f = SmarkLinkViewController::popDeviceFrame(page.w, page.h, r, r, r, signs);
                SCOPED_TRACE(std::to_string(page.w) + "x" + std::to_string(page.h) + " r " + std::to_string(r));
                EXPECT_GE(f.width(), 40);
                EXPECT_LE(f.width(), 64);
                EXPECT_EQ(f.width(), f.height());
                // Within half the room left beside a 100-point margin.
                const double roomX = std::max(0.0, std::trunc((page.w - 100) / 2));
                const double roomY = std::max(0.0, std::trunc((page.h - 100) / 2));
                // What is measured is the frame's corner, not its centre. On the 320 by 568 page
                // the room is 110 and 234, so x must lie from 50 to 270 and y from 50 to 518.
                EXPECT_LE(std::abs(f.x() - page.w / 2), roomX);
                EXPECT_LE(std::abs(f.y() - page.h / 2), roomY);
            }
        }
    }
}

TEST_F(WizardOnLan, PasswordsOfOneToSevenCharactersAreRefusedAndConfigIdsStayInRange)
{
    WQ_RUN_IN_OWN_NETNS(false);
    network.set("HomeNet");
    open();
    struct Case {
        const char *password;
        bool starts;
    };
    // The lengths are 7, 0, 8, 1 and 20: both ends of the refused range, the values just outside
    // it, and a long one. Refused and accepted passwords are mixed, so a refusal is also tried
    // after a search has run.
    const Case cases[] = { { "1234567", false }, { "", true }, { "12345678", true }, { "x", false },
        { "long enough password", true } };
    std::set<int32_t> drawn;
    for (int round = 0; round < 3; ++round) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("\"") + c.password + "\"");
            typePassword(QString::fromUtf8(c.password));
            // Kept so that a refused press can be shown to have started no search: the ID must
            // still be the same afterwards.
            const int32_t searches = wizard->nCurrentSearchID();
            QTest::mouseClick(wizard->btnConfigNext(), Qt::LeftButton);
            // Read before the two outcomes part, so refused presses add to the set as well.
            const int32_t id = wizard->nConfigID();
            EXPECT_GE(id, 1);
            EXPECT_LE(id, 9);
            drawn.insert(id);
            if (!c.starts) {
                const auto notice = widgetstest::takeShownAlert();
                ASSERT_TRUE(notice.has_value());
                EXPECT_EQ(notice->first, L("noticePWDFMTErr"));
                EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Settings);
                EXPECT_EQ(wizard->nCurrentSearchID(), searches);
                // A refused press leaves the wizard on the settings page, so there is no search to
                // cancel.
                continue;
            }
            EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Search);
            EXPECT_TRUE(wizard->isSearchingDevice());
            EXPECT_TRUE(wizard->vSearchAnimateView()->isAnimate());
            // Brings the wizard back to the settings page, where the next case types its password.
            QTest::mouseClick(wizard->btnCancelSearch(), Qt::LeftButton);
            EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Settings);
            EXPECT_FALSE(wizard->isSearchingDevice());
            EXPECT_FALSE(wizard->vSearchAnimateView()->isAnimate());
        }
    }
    // Fifteen draws from nine values: more than one value came up.
    EXPECT_GT(drawn.size(), 1u);
}

TEST_F(WizardOnLan, CountdownRunsFrom80ToTheTimeOutAndEndsWithTheWizard)
{
    WQ_RUN_IN_OWN_NETNS(false);
    platform::Clock::Manual clock;
    network.set("HomeNet");
    open();
    typePassword(QStringLiteral("12345678"));
    QTest::mouseClick(wizard->btnConfigNext(), Qt::LeftButton);
    EXPECT_EQ(wizard->lblTimeLeft()->text(), QStringLiteral("80"));
    // The clock has not been advanced yet, so the step from 80 to 79 comes with the countdown's
    // first update.
    ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->lblTimeLeft()->text() == QStringLiteral("79"); }));
    wqtest::saveScreenPicture(wizard, "smartlink-search-en");
    // With 40.5 seconds gone the label reads 39, as a part of a second does not count yet. The
    // next advance makes 79 seconds and reads 0, and one more second makes 80, the time-out.
    clock.advance(40.5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->lblTimeLeft()->text() == QStringLiteral("39"); }));
    clock.advance(38.5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->lblTimeLeft()->text() == QStringLiteral("0"); }));
    // Reading 0 is not yet the end: the search page stays up for the last second.
    EXPECT_EQ(timeoutAlerts(), 0);
    EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Search);
    clock.advance(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return timeoutAlerts() == 1; }));
    EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Settings);
    EXPECT_FALSE(wizard->isSearchingDevice());
    EXPECT_FALSE(wizard->vSearchAnimateView()->isAnimate());
    EXPECT_EQ(wizard->llSearchTime(), 0);
    // Its one button only closes it. Found first, pressed after: the press
    // deletes the alert and its children, which the list of every widget
    // taken before it would still hold.
    TwoButtonAlertView *alert = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("smartLinkTimeoutAlert"))
            alert = static_cast<TwoButtonAlertView *>(w);
    // Checked before the press, as the search by name leaves the pointer null when no card is
    // found.
    ASSERT_NE(alert, nullptr);
    alert->rightBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return timeoutAlerts() == 0; }));
    EXPECT_TRUE(Presenter::isPresented(wizard));

    // An attempt abandoned by leaving the wizard never times out later.
    typePassword(QStringLiteral("12345678"));
    QTest::mouseClick(wizard->btnConfigNext(), Qt::LeftButton);
    ASSERT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Search);
    wizard->onBackClick();
    EXPECT_FALSE(Presenter::isPresented(wizard));
    // Far beyond the 80 seconds that would have ended the attempt.
    clock.advance(200);
    // A wait that is meant to fail: it gives a stray card 600 ms of real time to appear.
    EXPECT_FALSE(wqtest::waitUntil([&] { return timeoutAlerts() > 0; }, 600ms));
    EXPECT_FALSE(wizard->isSearchingDevice());
}

TEST_F(WizardOnLan, TheCameraAnsweringWithTheConfigIdIsStoredWhereTheListLives)
{
    WQ_RUN_IN_OWN_NETNS(false);
    platform::Clock::Manual clock;
    // A fatal failure inside a helper leaves only the helper. This wrapper ends the test as well,
    // so it does not go on without cameras.
    ASSERT_NO_FATAL_FAILURE(startCameras());
    network.set("HomeNet");
    struct Case {
        const char *what;
        bool loggedIn;
        bool alreadyHeld; // the account's copy holds every camera, bound
    };
    // The cases share one wizard, one application object and one account copy. The flags, counters
    // and observers are therefore set up afresh in each round.
    const Case cases[] = { { "local store", false, false }, { "account's copy", true, false },
        { "account's copy holding it", true, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CLDDatabaseManager &account = CLDDatabaseManager::defaultManager();
        if (c.alreadyHeld) {
            // The case before left a camera in the account's copy. It is cleared so that all nine
            // count as newly added.
            account.emptyDeviceList();
            std::vector<std::shared_ptr<WQDevice>> all;
            // The config ID is not drawn until the search starts, so every camera it could pick
            // has to be held beforehand.
            for (int id = 1; id <= 9; ++id) {
                auto d = std::make_shared<WQDevice>();
                d->setDevID(10000 + id);
                d->strName = "held";
                all.push_back(d);
            }
            ASSERT_EQ(account.addDevices(all), 9);
        }
        app.updateUserLoginStatus(c.loggedIn);
        app._isToLoadDeviceList = false;
        app._isListModify = false;
        int listChanges = 0;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            "ON_DEVICE_LIST_CHANGE", [&](const platform::Notification &) { ++listChanges; });
        std::vector<int32_t> stored;
        // The wizard outlives the round but the list this handler writes to does not, so the
        // connection has to be cut before the round ends.
        auto connection = QObject::connect(
            wizard, &SmarkLinkViewController::deviceStored, [&](int32_t id) { stored.push_back(id); });

        open();
        typePassword(QStringLiteral("12345678"));
        QTest::mouseClick(wizard->btnConfigNext(), Qt::LeftButton);
        // Can be worked out only after the press, which draws the ID. A drawn 4 expects device
        // 10004.
        const int32_t expected = 10000 + wizard->nConfigID();
        // Moves the clock over the pause before the search by the wizard's own constant, so the
        // test still fits if the pause is changed.
        clock.advance(SmarkLinkViewController::kSearchPauseSeconds);
        // Waits for both the report and the closing, because the checks below look at what was
        // stored and at the closed wizard.
        ASSERT_TRUE(wqtest::waitUntil([&] { return !stored.empty() && !Presenter::isPresented(wizard); }, 20s));
        QObject::disconnect(connection);
        EXPECT_EQ(stored, std::vector<int32_t> { expected });
        EXPECT_TRUE(app._isToLoadDeviceList);
        EXPECT_EQ(wizard->currentPage(), SmarkLinkViewController::Page::Settings);
        EXPECT_FALSE(wizard->isSearchingDevice());

        if (c.loggedIn) {
            const auto cached = account.deviceWithID(expected);
            ASSERT_TRUE(cached);
            if (c.alreadyHeld) {
                // Not added again: still the bound entry the account had.
                EXPECT_EQ(account.deviceList().size(), 9u);
                // The name given above tells the old entry from a new one for the same camera.
                EXPECT_EQ(textOf(cached->strName), "held");
                EXPECT_EQ(cached->ServerStatu, 0);
            } else {
                EXPECT_EQ(cached->ServerStatu, -1); // for the list's cloud sync to bind
                EXPECT_EQ(textOf(cached->strUsername), "admin");
                EXPECT_EQ(account.deviceList().size(), 1u);
            }
            EXPECT_TRUE(app._isListModify);
            // Observers are told once in both logged-in cases, even when the camera was already
            // held and the list did not grow.
            EXPECT_EQ(listChanges, 1);
        } else {
            DataBaseManager db;
            const auto all = db.getAllLoginInfo();
            ASSERT_TRUE(all);
            ASSERT_EQ(all->size(), 1u);
            const WQDevice &d = *all->front();
            EXPECT_EQ(d.NDevID(), expected);
            EXPECT_EQ(textOf(d.strServer), "127.0.0.1" + std::to_string(expected - 10000));
            EXPECT_EQ(d.nPort, 5656);
            EXPECT_EQ(d.nAddType, AddType::LanSearch);
            EXPECT_EQ(listChanges, 0);
        }
    }
}

TEST_F(WizardOnLan, CancelStopsTheScannerSoALateCameraIsNotAdded)
{
    WQ_RUN_IN_OWN_NETNS(false);
    platform::Clock::Manual clock;
    ASSERT_NO_FATAL_FAILURE(startCameras(1200));
    network.set("HomeNet");
    open();
    int stored = 0;
    QObject::connect(wizard, &SmarkLinkViewController::deviceStored, [&](int32_t) { ++stored; });
    typePassword(QStringLiteral("12345678"));
    QTest::mouseClick(wizard->btnConfigNext(), Qt::LeftButton);
    clock.advance(SmarkLinkViewController::kSearchPauseSeconds);
    // Cancelling has to fall between the question and the answers. Without this wait the search
    // might be stopped before it asked anything, and the test would pass without a late camera.
    ASSERT_TRUE(wqtest::waitUntil([&] { return hub->received().count() >= 1; }, 10s));
    QTest::mouseClick(wizard->btnCancelSearch(), Qt::LeftButton);
    // The cameras answer 1.2 s after the question.
    EXPECT_FALSE(wqtest::waitUntil([&] { return stored > 0; }, 2500ms));
    EXPECT_TRUE(Presenter::isPresented(wizard));
    // Looks into the local store as well as at the signal, so a camera stored without a report
    // would be noticed. No list and an empty list both mean that nothing was stored.
    const auto all = DataBaseManager().getAllLoginInfo();
    EXPECT_TRUE(!all || all->empty());
}
