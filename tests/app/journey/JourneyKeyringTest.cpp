// A user whose desktop keyring is not running for one start, in English and
// in Chinese. Logged in with the demo account, the demo fleet's cameras in
// the device list (their passwords, the account's token and its cached
// devices sealed under the key the Secret Service holds), the program quits
// and starts without the Secret Service: the window says why the saved
// passwords cannot be used and what brings them back, no key is made, the
// user logs in again and the login holds for the session instead of coming
// back as "Login expired" (the prompt does not say it expired), the whole
// device list is asked for and a camera opens on the password the cloud
// gave, and nothing stored changes. Started once more
// with the Secret Service, every saved password and the token open as they
// did at first.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/LoginAlertController.h"
#include "app/config/AccountStores.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListModel.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/shell/TextAlertView.h"
#include "app/stores/StoreSecrets.h"
#include "platform/Keychain.h"
#include "tests/support/SqliteCli.h"

#include <QLabel>

#include <map>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;
using platform::Keychain;

// The stored texts of every secret, as an outside reader of the files sees
// them (the cached cloud devices by their ID: the list is written anew from
// the server's).
std::string storedSecrets()
{
    return wqtest::sqliteCli(DataBaseManager().dataFilePath(), "select id, password from device_info order by id;")
        + wqtest::sqliteCli(CLDDatabaseManager::defaultManager().databasePath(),
            "select access_token, password from CLDDatabaseManager_Table_User_Info;"
            "select device_id, device_password from CLDDatabaseManager_Table_Device_List order by device_id;");
}

// Every secret as the stores open it.
struct Opened {
    std::map<int32_t, std::optional<std::string>> devices, cloudDevices;
    std::optional<std::string> token;
    bool operator==(const Opened &) const = default;
};

Opened opened()
{
    Opened o;
    for (const auto &d : DataBaseManager().getAllLoginInfo().value_or(DeviceList {}))
        o.devices[d->nDevID] = d->strPassword;
    for (const auto &d : CLDDatabaseManager::defaultManager().deviceList())
        o.cloudDevices[d->nDevID] = d->strPassword;
    o.token = CLDDatabaseManager::defaultManager().accessToken();
    return o;
}

class JourneyKeyring : public journey::JourneyTest {
protected:
    void TearDown() override
    {
        JourneyTest::TearDown();
        Keychain::setSecretServiceAllowed(true);
        Keychain::takeSetAsideFiles();
        StoreSecrets::forgetCachedKey();
    }

    // The window closed: the program ends, and what it held in memory goes
    // with it.
    void quitProgram()
    {
        delegate->applicationWillTerminate();
        delegate.reset();
        MainTabViewController::attemptDealloc();
        ProgressOverlay::dismiss();
        StoreSecrets::forgetCachedKey();
    }

    // The tab screen once it is the root after a start.
    MainTabViewController *tabsShown()
    {
        MainTabViewController *tabs = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            tabs = MainTabViewController::existingInstance();
            return tabs && delegate->viewController() == tabs;
        }, 30s));
        return tabs;
    }

    static TextAlertView *noticeShown(QWidget *window)
    {
        for (TextAlertView *notice : window->findChildren<TextAlertView *>())
            if (notice->isVisible())
                return notice;
        return nullptr;
    }
};

TEST_P(JourneyKeyring, AStartWithoutTheKeyringKeepsEverySavedPasswordAndTheLoginHoldsForTheSession)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string pictures = "journey-" + language.toStdString() + "-keyring-";

    // First start: the Secret Service answers; the demo account logs in.
    ASSERT_EQ(Keychain::road(), Keychain::Road::SecretService) << "the test command runs a Secret Service";
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    tabs = logInAsTheDemoUser(tabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return tabs->serverListViewController()->cellForDevice(10001); }, 30s));
    // The front door camera's account given to it again, as its account
    // screen does: the cloud's record follows, and the store keeps the
    // list's timestamp the cloud answered, so a later list that is asked
    // with it comes back "unchanged".
    std::optional<NetworkOperationResultCodeType> followed;
    accountstores::follow(CLDDatabaseManager::defaultManager().deviceWithID(10001),
        AccountInfo { .strUsername = std::string("admin"), .strPassword = std::string("sim-10001") },
        [&](NetworkOperationResultCodeType type, const QString &) { followed = type; });
    ASSERT_TRUE(wqtest::waitUntil([&] { return followed.has_value(); }, 30s));
    ASSERT_EQ(*followed, NetworkOperationResultCodeType::Success);
    ASSERT_GT(CLDDatabaseManager::defaultManager().timestamp().value_or(0), 0);
    const Opened first = opened();
    ASSERT_GE(first.devices.size(), 3u);
    for (const auto &[id, password] : first.devices)
        EXPECT_EQ(password, "sim-" + std::to_string(id));
    ASSERT_FALSE(first.cloudDevices.empty());
    ASSERT_TRUE(first.token && !first.token->empty());
    const std::string stored = storedSecrets();
    EXPECT_NE(stored.find("wqs1:"), std::string::npos) << stored;
    quitProgram();

    // Second start, no Secret Service: the window says why, once.
    Keychain::setSecretServiceAllowed(false);
    startProgram(language, false);
    MainWindow *window = delegate->window();
    tabs = tabsShown();
    ASSERT_NE(tabs, nullptr);
    TextAlertView *notice = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (notice = noticeShown(window)) != nullptr; }));
    EXPECT_EQ(notice->contentLabel()->text(), L("noticeSecretsNoKeyring"));
    wqtest::saveWidgetPicture(window, pictures + "off-notice");
    tap(notice->sureButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !noticeShown(window); }));

    // The saved token cannot be used now: the user logs in again, and the
    // login holds for the session.
    LoginAlertController *prompt = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (prompt = LoginAlertController::current()) && prompt->isVisible(); }, 30s));
    // Nothing expired: the saved login cannot be opened in this run.
    EXPECT_EQ(prompt->titleLabel()->text(), L("loginAlertControllerUnreadable"));
    type(prompt->passwordTextField(), QStringLiteral("demo1234"));
    ServerListModel *model = tabs->serverListViewController()->model().get();
    const int answers = model->cloudAnswers.load();
    tap(prompt->confirmAction());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return model->cloudAnswers.load() > answers && !ProgressOverlay::isVisible();
    }, 30s));
    QCoreApplication::processEvents(); // what the list's answer asked of the main thread
    EXPECT_EQ(LoginAlertController::current(), nullptr) << "the new login is used for the session";
    const std::optional<std::string> sessionToken = CLDDatabaseManager::defaultManager().accessToken();
    EXPECT_TRUE(sessionToken && !sessionToken->empty() && sessionToken != first.token);
    ASSERT_TRUE(wqtest::waitUntil([&] { return tabs->serverListViewController()->cellForDevice(10001); }, 30s));
    EXPECT_FALSE(noticeShown(window)) << "told once";
    // The cached passwords count as missing now: the whole list was asked
    // for, and the front door camera opens on the password the cloud gave.
    ServerListViewController *list = tabs->serverListViewController();
    DeviceInfoTableViewCell_2 *front = list->cellForDevice(10001);
    list->serverListView()->ensureWidgetVisible(front);
    tap(front, QPoint(front->width() / 2, 12));
    PlayViewController *live = LivePlayLauncher::shared().playViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return live && Presenter::topmost() == live; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s));
    wqtest::saveWidgetPicture(window, pictures + "off-live-view");
    tap(live->btnBackToList());
    TwoButtonAlertView *leave = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        for (TwoButtonAlertView *alert : window->findChildren<TwoButtonAlertView *>())
            if (alert->isVisible() && !alert->isLeaving() && !alert->animation())
                leave = alert;
        return leave != nullptr;
    }));
    tap(leave->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 30s));
    // No key was made and nothing stored changed.
    EXPECT_EQ(Keychain::find("wqclient.store", "seal-key").found, Keychain::Lookup::Found::No);
    EXPECT_EQ(storedSecrets(), stored);
    quitProgram();

    // Third start, with the Secret Service: every saved value opens.
    Keychain::setSecretServiceAllowed(true);
    startProgram(language, false);
    tabs = tabsShown();
    ASSERT_NE(tabs, nullptr);
    model = tabs->serverListViewController()->model().get();
    ASSERT_TRUE(wqtest::waitUntil([&] { return model->cloudAnswers.load() > 0; }, 30s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(noticeShown(delegate->window()));
    EXPECT_EQ(LoginAlertController::current(), nullptr);
    EXPECT_EQ(opened(), first);
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyKeyring, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
