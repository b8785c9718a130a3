// The account login screen and the login renewal prompt end to end: the
// application as it starts, the real web API client against the simulated
// cloud account server, and the local cloud store checked with the sqlite3
// program. Pictures of both in English and Chinese.
#include "tests/app/cloud/CloudApiWorld.h"

#include "app/account/LoginAlertController.h"
#include "app/account/LoginController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/MainTabViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/UIButton.h"
#include "platform/NotificationCenter.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SqliteCli.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using cloudtest::Outcome;
using Type = NetworkOperationResultCodeType;
using namespace std::chrono_literals;

namespace {

const char *const kUser = "13800138000";
const char *const kPassword = "demo1234";
const char *const kUserTable = "CLDDatabaseManager_Table_User_Info";

class LoginScreenTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The shell's manual clock stands at the server's time: requests are
        // signed with it.
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        storePath = dir.filePath(QStringLiteral("com.Brennic.CLDDatabase")).toStdString();
        CLDDatabaseManager::defaultManager().setDatabasePath(storePath);
        sim::CloudAccount a;
        a.username = a.mobile = kUser;
        a.password = kPassword;
        userID = world.server->addAccount(a);
        // The account holds the device the tests keep in the local copy, so
        // that the device list's sync after a login agrees with them.
        world.server->addDevice(userID, { 10001, "admin", "", 0, "front" });
        ProgressOverlay::setMinimumDismissTime(5);
    }
    void TearDown() override
    {
        ProgressOverlay::dismiss();
        ShellTest::TearDown();
    }

    std::string sql(const std::string &query) { return wqtest::sqliteCli(storePath, query); }

    LoginController *loginScreen()
    {
        QWidget *top = Presenter::topmost();
        return top ? qobject_cast<LoginController *>(top) : nullptr;
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        widgetstest::keyClicks(field, text);
    }

    static QString overlayText()
    {
        QWidget *overlay = ProgressOverlay::view();
        return overlay ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus"))->text() : QString();
    }

    // Types the credentials into the screen on top and presses log in.
    void logIn(const QString &user, const QString &password)
    {
        LoginController *screen = loginScreen();
        ASSERT_NE(screen, nullptr);
        screen->usernameTextField()->clear();
        screen->passwordTextField()->clear();
        type(screen->usernameTextField(), user);
        type(screen->passwordTextField(), password);
        ASSERT_TRUE(screen->loginButton()->isEnabled());
        widgetstest::mouseClick(screen->loginButton());
    }

    // Logs in through the screen and waits for the main tab screen.
    void logInAndWait(const QString &user, const QString &password)
    {
        logIn(user, password);
        ASSERT_TRUE(wqtest::waitUntil([&] {
            return delegate->viewController()->objectName() == QLatin1String("MainTabViewController")
                && !Presenter::topmost()->inherits("LoginController") && !ProgressOverlay::isVisible();
        }, 10s));
    }

    // The device list of the main tab screen syncs the account's devices
    // after each login and each list-change notice; waits for its n-th
    // answer, after which nothing else writes the local copy.
    static void waitForListSync(int n)
    {
        ASSERT_TRUE(wqtest::waitUntil([&] {
            MainTabViewController *tabs = MainTabViewController::existingInstance();
            return tabs && tabs->serverListViewController()->model()->cloudAnswers.load() >= n;
        }, 10s));
    }

    // The last request to that path the server read.
    sim::CloudApiRequest lastRequest(const std::string &path) const
    {
        const std::vector<sim::CloudApiRequest> all = world.server->requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == path)
                return *it;
        return {};
    }

    QTemporaryDir dir;
    std::string storePath;
    cloudtest::CloudApiWorld world;
    int64_t userID = 0;
};

} // namespace

TEST_F(LoginScreenTest, FieldRules)
{
    launch();
    LoginController *screen = loginScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    const struct {
        const char *user;
        const char *password;
        bool enabled;
    } cases[] = {
        { "abcd", "123456", false },
        { "ab c d", "123456", false }, // blanks do not count
        { "ab cde", "123456", true },
        { "abcde", "12 345", false },
        { "abcde", "123 456", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        screen->usernameTextField()->clear();
        screen->passwordTextField()->clear();
        type(screen->usernameTextField(), QString::fromUtf8(c.user));
        type(screen->passwordTextField(), QString::fromUtf8(c.password));
        EXPECT_EQ(screen->loginButton()->isEnabled(), c.enabled);
    }
    // Sixteen characters without blanks, then no more; deleting still works.
    QLineEdit *password = screen->passwordTextField();
    password->clear();
    type(password, QStringLiteral("abcdefgh ijklmnopqrs"));
    EXPECT_EQ(password->text(), QStringLiteral("abcdefgh ijklmnop"));
    QTest::keyClick(password, Qt::Key_Backspace);
    EXPECT_EQ(password->text(), QStringLiteral("abcdefgh ijklmno"));
    // A text put in by the display block does not re-check the button.
    screen->usernameTextField()->clear();
    screen->passwordTextField()->clear();
    type(screen->usernameTextField(), QStringLiteral("ab"));
    screen->usernameTextField()->setText(QStringLiteral("abcdefgh"));
    screen->passwordTextField()->setText(QStringLiteral("abcdefgh"));
    EXPECT_FALSE(screen->loginButton()->isEnabled());
}

TEST_F(LoginScreenTest, LogInStoresTheAccountAndSwapsTheRoot)
{
    launch();
    // A wrong password: its text, input back, nothing stored.
    logIn(QStringLiteral("138 0013 8000"), QStringLiteral("wrong-pass"));
    EXPECT_FALSE(loginScreen()->isEnabled());
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return overlayText() == L("networkOperationResultCodeTypeUsernameOrPasswordError"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return loginScreen()->isEnabled() && !ProgressOverlay::isVisible(); }, 10s));
    EXPECT_EQ(sql("select user_id, username is null, access_token is null from CLDDatabaseManager_Table_User_Info;"),
        "0|1|1\n");
    EXPECT_FALSE(delegate->isUserLogin());

    // The right one, typed with blanks: sent without them.
    delegate->_isListModify = delegate->_isToLoadDeviceList = false;
    logInAndWait(QStringLiteral("138 0013 8000"), QString::fromLatin1(kPassword));
    EXPECT_TRUE(delegate->isUserLogin());
    EXPECT_TRUE(delegate->_isListModify);
    // The device list read the account's list at once and took the flag.
    waitForListSync(1);
    EXPECT_FALSE(delegate->_isToLoadDeviceList);
    EXPECT_EQ(lastRequest("/user/login").params.at("username"), kUser);
    EXPECT_EQ(sql("select user_id, username, update_timestamp, ecs_ip from CLDDatabaseManager_Table_User_Info;"),
        std::to_string(userID) + "|" + kUser + "|0|127.0.0.1\n");
    // The token is sealed at rest, and it is the one the server gave.
    const std::string sealed = sql("select access_token from CLDDatabaseManager_Table_User_Info;");
    EXPECT_EQ(sealed.rfind("wqs1:", 0), 0u) << sealed;
    const std::optional<std::string> token = CLDDatabaseManager::defaultManager().accessToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(sealed.find(*token), std::string::npos);
    EXPECT_EQ(world.run([&](auto h) { CLDNetworkOperation::shareOperation().serviceListWithAccessToken(*token, h); })
                  .type,
        Type::Success);
}

TEST_F(LoginScreenTest, TheSameAccountKeepsItsDevicesAnotherStartsEmpty)
{
    sim::CloudAccount other;
    other.username = other.email = "other@mail.test";
    other.password = "other-pw";
    const int64_t otherID = world.server->addAccount(other);
    launch();
    logInAndWait(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    waitForListSync(1);
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    store.updateTimestamp(77);
    ASSERT_NE(store.deviceWithID(10001), nullptr);

    // Log-out clears the token and shows the login screen with the name;
    // the device list behind it stops its workers.
    const auto list = MainTabViewController::existingInstance()->serverListViewController()->model();
    delegate->logOut();
    // A worker ends once the exchange in hand (a LAN sweep, an online question) is over.
    EXPECT_TRUE(wqtest::waitUntil([&] { return !list->isIPUpdateRunning() && !list->isOnlineCheckRunning(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(delegate->isUserLogin());
    EXPECT_EQ(sql(std::string("select access_token is null, username from ") + kUserTable + ";"),
        std::string("1|") + kUser + "\n");
    ASSERT_NE(loginScreen(), nullptr);
    EXPECT_EQ(loginScreen()->usernameTextField()->text(), QString::fromLatin1(kUser));
    EXPECT_FALSE(loginScreen()->loginButton()->isEnabled());

    logInAndWait(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    waitForListSync(2);
    EXPECT_EQ(sql(std::string("select update_timestamp from ") + kUserTable + ";"), "77\n");
    EXPECT_EQ(sql("select device_id from CLDDatabaseManager_Table_Device_List;"), "10001\n");
    // The same list, on screen again: its workers run and it hears the
    // list-change notice again.
    EXPECT_EQ(MainTabViewController::existingInstance()->serverListViewController()->model(), list);
    EXPECT_TRUE(wqtest::waitUntil([&] { return list->isIPUpdateRunning() && list->isOnlineCheckRunning(); }));
    delegate->_isToLoadDeviceList = true;
    platform::NotificationCenter::defaultCenter().post(LoginAlertController::kDeviceListChange);
    waitForListSync(3);

    delegate->logOut();
    logInAndWait(QStringLiteral("other@mail.test"), QStringLiteral("other-pw"));
    waitForListSync(4);
    EXPECT_EQ(sql(std::string("select user_id, update_timestamp, username from ") + kUserTable + ";"),
        std::to_string(otherID) + "|0|other@mail.test\n");
    EXPECT_EQ(sql("select count(*) from CLDDatabaseManager_Table_Device_List;"), "0\n");
}

TEST_F(LoginScreenTest, AnAccountNotActivatedHasItsOwnText)
{
    sim::CloudAccount pending;
    pending.username = pending.email = "new@mail.test";
    pending.password = "pending1";
    pending.activated = false;
    world.server->addAccount(pending);
    launch();
    logIn(QStringLiteral("new@mail.test"), QStringLiteral("pending1"));
    ASSERT_TRUE(
        wqtest::waitUntil([&] { return overlayText() == L("loginControllerUserNotActivated"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return loginScreen()->isEnabled() && !ProgressOverlay::isVisible(); }, 10s));
    EXPECT_FALSE(delegate->isUserLogin());
    EXPECT_EQ(sql(std::string("select user_id from ") + kUserTable + ";"), "0\n");
}

TEST_F(LoginScreenTest, TryOutGoesOnWithoutAnAccount)
{
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
    ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
    WQDevice local;
    local.setDevID(10009);
    ASSERT_TRUE(DataBaseManager().addLoginInfo(local));
    launch();
    QWidget *before = delegate->viewController();
    delegate->_isListModify = delegate->_isToLoadDeviceList = false;
    widgetstest::mouseClick(loginScreen()->tryoutButton());
    EXPECT_NE(delegate->viewController(), before);
    EXPECT_EQ(delegate->viewController()->objectName(), QLatin1String("MainTabViewController"));
    EXPECT_FALSE(delegate->isUserLogin());
    EXPECT_TRUE(platform::UserDefaults::standard().contains(UserSettingsKey::userLoginStatus));
    EXPECT_TRUE(delegate->_isListModify);
    // The new device list read the local store at once and took the flag.
    EXPECT_FALSE(delegate->_isToLoadDeviceList);
    const auto shown = MainTabViewController::existingInstance()->serverListViewController()->model()->serverList();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->NDevID(), 10009);
    EXPECT_TRUE(world.server->requests().empty());
    EXPECT_EQ(sql(std::string("select user_id, access_token is null from ") + kUserTable + ";"), "0|1\n");
}

namespace {

// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST_F(LoginScreenTest, PicturesInEnglishAndChinese)
{
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        Localization::load(QString::fromLatin1(language));
        launch();
        LoginController *screen = loginScreen();
        ASSERT_NE(screen, nullptr);
        type(screen->usernameTextField(), QString::fromLatin1(kUser));
        type(screen->passwordTextField(), QStringLiteral("demo"));
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), std::string("cloud-login-") + language).empty());
        // The links on the blue ground read as body text does (at least
        // 4.5 to 1 against the ground at their corners; "Register" was the
        // accent blue on it).
        const QImage shown = delegate->window()->grab().toImage();
        for (const UIButton *link : { screen->resetButton(), screen->registerButton(), screen->tryoutButton() }) {
            SCOPED_TRACE(link->objectName().toStdString());
            const QRect r(link->mapTo(delegate->window(), QPoint(0, 0)), link->size());
            const double dpr = shown.devicePixelRatio();
            for (const QPoint corner : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() }) {
                const QColor ground = shown.pixelColor(corner * dpr);
                EXPECT_GE(contrast(link->currentTitleColor(), ground), 4.5)
                    << link->currentTitleColor().name().toStdString() << " on " << ground.name().toStdString();
            }
        }
    }
}

TEST_F(LoginScreenTest, AnExpiredLoginOpensTheRenewalPrompt)
{
    launch();
    logInAndWait(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    waitForListSync(1);
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    store.updateTimestamp(55);
    ASSERT_NE(store.deviceWithID(10001), nullptr);
    const std::string oldToken = store.accessToken().value_or("");
    int listChanges = 0;
    const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        LoginAlertController::kDeviceListChange, [&](const platform::Notification &) { ++listChanges; });

    // An operation whose login expired, answered as every screen answers it.
    const auto expire = [&] {
        world.server->expireTokens();
        const std::string token = store.accessToken().value_or("");
        CLDNetworkOperation::shareOperation().deviceListWithAccessToken(token, 0,
            [](Type type, const QString &, const nlohmann::json &) {
                platform::Dispatch::mainAsync([type] { LoginAlertController::showIfLoginExpired(type); });
            });
        EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }, 10s));
        return LoginAlertController::current();
    };

    LoginAlertController *prompt = expire();
    ASSERT_NE(prompt, nullptr);
    // Drawn inside the window, over whatever screen is up.
    EXPECT_EQ(prompt->parentWidget(), delegate->viewController()->window());
    EXPECT_EQ(prompt->usernameTextField()->text(), QString::fromLatin1(kUser));
    EXPECT_TRUE(prompt->usernameTextField()->isReadOnly());
    EXPECT_EQ(prompt->passwordTextField()->echoMode(), QLineEdit::Password);
    type(prompt->passwordTextField(), QStringLiteral("demo"));
    EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), "cloud-renewal-prompt-en").empty());

    // Cancel: closed, nothing sent, nothing stored.
    const size_t asked = world.server->requests().size();
    QPointer<LoginAlertController> closing(prompt);
    widgetstest::mouseClick(prompt->cancelAction());
    wqtest::waitUntil([&] { return closing.isNull(); });
    EXPECT_EQ(LoginAlertController::current(), nullptr);
    EXPECT_FALSE(closing);
    EXPECT_EQ(world.server->requests().size(), asked);
    EXPECT_EQ(store.accessToken(), oldToken);

    Localization::load(QStringLiteral("cn"));
    prompt = expire();
    ASSERT_NE(prompt, nullptr);
    type(prompt->passwordTextField(), QStringLiteral("demo"));
    EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), "cloud-renewal-prompt-cn").empty());
    prompt->cancelButtonPressed();
    Localization::load(QStringLiteral("en"));

    // A wrong password: its text, the store as it was.
    prompt = expire();
    ASSERT_NE(prompt, nullptr);
    type(prompt->passwordTextField(), QStringLiteral("not it"));
    widgetstest::mouseClick(prompt->confirmAction());
    EXPECT_EQ(LoginAlertController::current(), nullptr); // closes whatever comes
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return overlayText() == L("networkOperationResultCodeTypeUsernameOrPasswordError"); }, 10s));
    EXPECT_EQ(lastRequest("/user/login").params.at("username"), kUser);
    EXPECT_EQ(store.accessToken(), oldToken);
    EXPECT_EQ(listChanges, 0);

    // The right one, typed with a blank: a new token, the devices and their
    // timestamp kept, the list told to reload.
    prompt = expire();
    ASSERT_NE(prompt, nullptr);
    delegate->_isListModify = delegate->_isToLoadDeviceList = false;
    type(prompt->passwordTextField(), QStringLiteral("demo 1234"));
    EXPECT_EQ(prompt->password(), QString::fromLatin1(kPassword));
    widgetstest::mouseClick(prompt->confirmAction());
    ASSERT_TRUE(wqtest::waitUntil([&] { return listChanges == 1; }, 10s));
    EXPECT_TRUE(delegate->_isListModify);
    // The device list reloaded on the notice and took the flag.
    waitForListSync(2);
    EXPECT_FALSE(delegate->_isToLoadDeviceList);
    const std::string newToken = store.accessToken().value_or("");
    EXPECT_FALSE(newToken.empty());
    EXPECT_NE(newToken, oldToken);
    EXPECT_EQ(sql(std::string("select update_timestamp, username from ") + kUserTable + ";"),
        std::string("55|") + kUser + "\n");
    EXPECT_EQ(sql("select device_id from CLDDatabaseManager_Table_Device_List;"), "10001\n");
    const Outcome next = world.run(
        [&](auto h) { CLDNetworkOperation::shareOperation().deviceListWithAccessToken(newToken, 0, h); });
    EXPECT_EQ(next.type, Type::Success);
}
