// The cloud service screen and the unbinding screen, through the real web
// API client and the real device commands: the simulated cloud account
// server, and a simulated camera answering the device token (145) and the
// service activation (146). The local cloud store is checked with the
// sqlite3 program. Pictures of the three states and of the unbinding screen
// in English and Chinese.
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/app/cloud/CloudExchangeWorld.h"

#include "app/account/CloudServiceViewController.h"
#include "app/account/LoginAlertController.h"
#include "app/account/UnbindServiceViewController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/MainTabViewController.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SqliteCli.h"

#include <QClipboard>
#include <QPointer>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Screens are driven by their own methods and key events, while the simulated account server and
// camera record what reaches them. A test typically logs in, registers a device locally and at the
// server, opens a screen with a list of services, and then compares requests, device commands, the
// store file and the overlay's text. The sign of a service ID carries its state through all of
// this: 0 for none, positive for running, negative for ended. Replies arrive on other threads, so
// results are polled for, and counters are read before a step and compared after it.
const char *const kMobile = "13800138000";

// A delegate that notes each call and whether it came on the main thread.
class NotingDelegate : public QObject, public UnbindServiceViewDelegate {
public:
    // The list belongs to the test, not to the delegate, so it can still be read once the delegate
    // has been deleted.
    explicit NotingDelegate(std::vector<bool> *calls) : calls_(calls) { }
    void didUnbindServiceOfDevice(const std::shared_ptr<WQDevice> &) override
    {
        calls_->push_back(platform::Dispatch::isMainThread());
    }

private:
    std::vector<bool> *calls_;
};

// Holds the servers, the store file and the current login for one test. userID and token describe
// the latest logIn, and device() registers its entry under that user, so a test that changes the
// account must do so before it makes a device.
class CloudService : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        storePath = dir.filePath(QStringLiteral("cloud.db")).toStdString();
        // The store is pointed at the temporary file before logIn, because logIn writes the user
        // and the access token through this same manager.
        CLDDatabaseManager::defaultManager().setDatabasePath(storePath);
        ProgressOverlay::setMinimumDismissTime(5);
        logIn(kMobile);
    }
    // Closes whatever a test left open, the login prompt first and then the presented screens, and
    // undoes the process-wide settings. The shop opener in particular may hold references to a
    // finished test's local variables, so it has to be emptied before another test can run it.
    void TearDown() override
    {
        if (LoginAlertController *prompt = LoginAlertController::current())
            prompt->cancelButtonPressed();
        for (QWidget *screen : Presenter::presented())
            Presenter::dismiss(screen, false);
        ProgressOverlay::dismiss();
        CloudServiceViewController::setShopOpener({});
        CloudServiceViewController::setSearchOpener({});
        Localization::load(QStringLiteral("en"));
        ShellTest::TearDown();
        MainTabViewController::attemptDealloc();
    }

    // Creates the account at the server and makes it the current user in the local store, with a
    // token the server has issued. A name with an @ is entered as the account's email, one without
    // as its mobile number, and this decides later how a service is unbound. A second call in a
    // test replaces the current user, userID and token.
    void logIn(const std::string &username)
    {
        sim::CloudAccount a;
        a.username = username;
        (username.find('@') == std::string::npos ? a.mobile : a.email) = username;
        a.password = "demo1234";
        userID = api.server->addAccount(a);
        CLDUser user;
        user.userID = userID;
        user.username = username;
        CLDDatabaseManager::defaultManager().updateUserInfo(user);
        token = api.server->issueToken(userID);
        CLDDatabaseManager::defaultManager().updateAccessToken(token);
    }

    // Registers the camera in the local store and under the current user at the server. The two
    // sides differ in sign: for -7001 the local entry keeps -7001, while the server is given 7001,
    // as the minus is the app's own mark for an ended service.
    std::shared_ptr<WQDevice> device(int64_t serviceID = 0)
    {
        auto d = std::make_shared<WQDevice>(peers.device());
        WQDeviceCloud::setServiceID(d, serviceID);
        CLDDatabaseManager::defaultManager().addDevices({ d });
        api.server->addDevice(userID, { cloudtest::kDeviceId, "admin", "", std::llabs(serviceID), "" });
        return d;
    }

    // Makes a service as the account's list would carry it. Bind status 10 is the unbound one that
    // the screen offers, and the default end time keeps the service running.
    CLDService service(int64_t id, const std::string &endTime = "2030-01-01 00:00:00")
    {
        CLDService s;
        s.serviceID = id;
        s.endTime = endTime;
        s.introduction = "7-day cloud recording #" + std::to_string(id);
        s.bindStatus = 10;
        return s;
    }

    // Launches the app's shell and presents the screen with the given services, so a test decides
    // what is listed without a list request. The wait matters because the layout tests read
    // visibility and geometry right after this call.
    CloudServiceViewController *open(const std::shared_ptr<WQDevice> &d, const std::vector<CLDService> &services)
    {
        launch();
        auto *screen = CloudServiceViewController::cloudServiceViewControllerWithDevice(d, services);
        Presenter::present(screen, false);
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->isVisible(); }));
        return screen;
    }

    // Taps the service row and answers the question yes.
    void bind(CloudServiceViewController *screen, int row)
    {
        // The question is asked in an alert that may appear a little later, so it is looked up
        // again on each poll until it is visible.
        screen->didSelectServiceRow(row);
        TwoButtonAlertView *alert = nullptr;
        ASSERT_TRUE(wqtest::waitUntil([&] {
            alert = screen->window()->findChild<TwoButtonAlertView *>(QStringLiteral("CloudServiceBindAlert"));
            return alert && alert->isVisible();
        }));
        alert->leftBtnClicked();
        // Binding must be under way as soon as the answer is given. Without this check the wait
        // below could succeed at once on a binding that had not started.
        ASSERT_TRUE(screen->isBinding());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isBinding(); }, 15s));
    }

    // A hidden overlay reads as empty text, so a message that has already gone is not mistaken for
    // a current one.
    static QString overlayText()
    {
        QWidget *overlay = ProgressOverlay::view();
        auto *label = overlay ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus")) : nullptr;
        return label && ProgressOverlay::isVisible() ? label->text() : QString();
    }

    // Counts since the server was made, not since the last step; callers take the number
    // beforehand and compare with it plus one, or with it unchanged.
    size_t requestsTo(const std::string &path) const
    {
        size_t n = 0;
        for (const sim::CloudApiRequest &r : api.server->requests())
            n += r.path == path;
        return n;
    }
    // Runs over the camera's whole record of commands, with the same use of a number taken
    // beforehand.
    size_t commandsSeen(int32_t code) const
    {
        size_t n = 0;
        for (const sim::CloudCommandSeen &s : peers.commands.seen())
            n += s.code == code;
        return n;
    }
    // A separate program reads the file, so the answer is what has reached the store and not a
    // value held in the app's memory. The output ends in a newline, hence expectations such as
    // "0\n".
    std::string storedServiceID(int32_t deviceID)
    {
        return wqtest::sqliteCli(storePath,
            "SELECT service_id FROM CLDDatabaseManager_Table_Device_List WHERE device_id=" + std::to_string(deviceID)
                + ";");
    }

    // A new directory for each test means the store file begins without rows from an earlier one.
    QTemporaryDir dir;
    std::string storePath;
    cloudtest::CloudApiWorld api;
    cloudtest::CloudExchangeWorld peers;
    int64_t userID = 0;
    std::string token;
};

TEST_F(CloudService, EachStateLaysOutItsRowsAndButtons)
{
    std::vector<CLDService> many;
    // Twenty rows of 50 need 1000, meant to be more than the table has room for.
    for (int i = 1; i <= 20; ++i)
        many.push_back(service(i));
    struct Case {
        const char *name;
        int64_t number;
        std::vector<CLDService> services;
        const char *hintKey;
    };
    // The running and ended cases share this service; the sign of the device's number alone makes
    // the difference between them.
    CLDService own = service(7001);
    own.deviceID = cloudtest::kDeviceId;
    const Case cases[] = {
        { "none", 0, { service(1), service(2) }, "cloudServiceViewControllerHintNoService" },
        { "none-empty", 0, {}, "cloudServiceViewControllerHintNoService" },
        { "none-many", 0, many, "cloudServiceViewControllerHintNoService" },
        { "running", 7001, { own }, "cloudServiceViewControllerHintHasService" },
        { "ended", -7001, { own }, "cloudServiceViewControllerHintServiceExpired" },
    };
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            CloudServiceViewController *screen = open(device(c.number), c.services);
            const int hintBottom = 44 + 50;
            EXPECT_TRUE(screen->hintLabel()->text().startsWith(L(c.hintKey)));
            QScrollArea *table = screen->serviceTableView();
            QWidget *ops = screen->serviceOpTableView();
            if (c.number == 0) {
                EXPECT_FALSE(screen->searchButton()->isVisible());
                EXPECT_FALSE(screen->unbindButton()->isVisible());
                const int all = int(c.services.size()) * 50;
                // The table takes the height of its rows, capped by the room between the hint and
                // the 115 kept below. On a screen 600 high the room is 600 - 94 - 115 = 391: two
                // rows take 100 and need no scroll bar, twenty are cut to 391 and scroll.
                const int expected = std::min(screen->height() - hintBottom - 115, all);
                EXPECT_EQ(table->geometry(), QRect(0, hintBottom, screen->width(), expected));
                EXPECT_EQ(table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, expected != all);
                // The gap of 15 belongs to the table; with an empty list both vanish and the
                // operation rows begin right at 94.
                EXPECT_EQ(ops->y(), hintBottom + expected + (expected > 0 ? 15 : 0));
                // For an empty list this asks for row -1, which must give no cell.
                EXPECT_EQ(screen->serviceCell(int(c.services.size()) - 1) != nullptr, !c.services.empty());
            } else {
                EXPECT_FALSE(table->isVisible());
                EXPECT_TRUE(screen->searchButton()->isVisible());
                EXPECT_EQ(screen->searchButton()->geometry(), QRect(20, hintBottom + 30, screen->width() - 40, 50));
                // QRect::bottom() is the last row inside the rectangle, so one is added before the
                // gap. The search button spans 124 to 173, which puts the unbind button at 173 + 1
                // + 15 = 189.
                EXPECT_EQ(screen->unbindButton()->y(), screen->searchButton()->geometry().bottom() + 1 + 15);
                EXPECT_EQ(ops->y(), screen->unbindButton()->geometry().bottom() + 1 + 30);
                // A running service adds its introduction to the hint; for an ended one just the
                // beginning of the text is checked above.
                if (c.number > 0) {
                    EXPECT_EQ(screen->hintLabel()->text(),
                        L(c.hintKey) + QString::fromStdString(own.introduction));
                }
            }
            EXPECT_EQ(ops->height(), 100);
            if (std::string(c.name) != "none-many")
                wqtest::saveScreenPicture(screen->window(),
                    std::string("cloud-service-") + c.name + "-" + language);
            Presenter::dismiss(screen, false);
        }
    }
}

TEST_F(CloudService, OnlyUnboundRunningServicesAreOffered)
{
    // Services 5 and 6 sit on either side of the boundary: one ends a second after the given
    // moment and is offered, the other ends exactly then and is not. An end time that cannot be
    // read counts against the service.
    const nlohmann::json list = nlohmann::json::array({
        { { "service_id", 1 }, { "end_time", "2030-01-01 00:00:00" }, { "bind_status", 10 } },
        { { "service_id", 2 }, { "end_time", "2030-01-01 00:00:00" }, { "bind_status", 20 } }, // bound
        { { "service_id", 3 }, { "end_time", "2016-01-01 00:00:00" }, { "bind_status", 10 } }, // ended
        { { "service_id", 4 }, { "end_time", "next year" }, { "bind_status", 10 } }, // unreadable
        { { "service_id", 5 }, { "end_time", "2026-12-17 08:00:01" }, { "bind_status", 10 } },
        { { "service_id", 6 }, { "end_time", "2026-12-17 08:00:00" }, { "bind_status", 10 } }, // ends now
    });
    // 2026-12-17 00:00:00 UTC is 08:00:00 in Shanghai.
    std::vector<int64_t> ids;
    // The present moment is passed in as epoch seconds, which keeps the result independent of the
    // test's clock. The end times are taken as Shanghai time, eight hours ahead of UTC; read as
    // UTC, service 6 would wrongly be offered.
    for (const CLDService &s : CloudServiceViewController::bindableServices(list, 1797465600.0))
        ids.push_back(s.serviceID);
    EXPECT_EQ(ids, (std::vector<int64_t> { 1, 5 }));
}

// The order is token from the camera, bind at the server, activation at the camera, then the
// store. Whether the service is stored as running or ended follows from its end time, not from the
// binding itself, which succeeds in both cases.
TEST_F(CloudService, BindingAsksTheCameraTheServerThenTheCameraAndStoresTheService)
{
    struct Case {
        const char *name;
        std::string endTime;
        bool running;
    };
    const Case cases[] = { { "running", "2030-01-01 00:00:00", true },
        // The service ended between the listing and the activation.
        { "ended meanwhile", "2016-01-01 00:00:00", false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logIn(std::string("1390013900") + (c.running ? "1" : "2")); // a device of its own at the server
        sim::CloudServiceRecord record;
        record.endTime = c.endTime;
        const int64_t id = api.server->addService(userID, record);
        std::shared_ptr<WQDevice> d = device();
        CloudServiceViewController *screen = open(d, { service(id, c.endTime) });
        // Taken after the screen is open, so that the differences below belong to this binding
        // alone.
        const size_t tokens = commandsSeen(145), activations = commandsSeen(146);
        bind(screen, 0);
        EXPECT_TRUE(screen->hasService());
        EXPECT_EQ(commandsSeen(145), tokens + 1);
        EXPECT_EQ(commandsSeen(146), activations + 1);
        // The camera's last command is the activation, and it carries the positive ID even when
        // the service has ended.
        EXPECT_EQ(peers.commands.seen().back().serviceId, id);
        EXPECT_EQ(api.server->serviceRecord(id)->deviceID, cloudtest::kDeviceId);
        // A service that has ended is kept as its negative: 12 would be stored as -12 and the hint
        // would speak of an expired service.
        const int64_t expected = c.running ? id : -id;
        EXPECT_EQ(WQDeviceCloud::serviceID(*screen->device()).value_or(0), expected);
        EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), std::to_string(expected) + "\n");
        EXPECT_TRUE(screen->hintLabel()->text().startsWith(
            L(c.running ? "cloudServiceViewControllerHintHasService" : "cloudServiceViewControllerHintServiceExpired")));
        EXPECT_TRUE(delegate->_isListModify);
        EXPECT_TRUE(wqtest::waitUntil([] { return overlayText() == L("cloudServiceViewControllerHudSuccess"); }));
        // Removed before the next case, which would otherwise find this success text and pass its
        // wait too soon.
        ProgressOverlay::dismiss();
        Presenter::dismiss(screen, false);
    }
}

// The token is the first step, so its failure must leave the server and the activation untouched.
// Two messages follow one another: first the reason, different for each script, then the general
// request to try again later.
TEST_F(CloudService, ACameraThatGivesNoTokenEndsTheBindingWithoutAWebRequest)
{
    struct Case {
        const char *name;
        sim::CloudCommandScript script;
        const char *firstKey;
    };
    // An empty result leaves the script's answer unset; the unknown-command case needs just the
    // flag.
    auto scripted = [](bool unknown, std::optional<int32_t> result) {
        sim::CloudCommandScript s;
        s.unknown = unknown;
        s.result = result;
        return s;
    };
    const Case cases[] = {
        { "unknown command", scripted(true, {}), "cloudServiceViewControllerHudDeviceNotSupported" },
        { "device failure", scripted(false, 2002), "cloudServiceViewControllerHudDeviceBinding" },
        { "bad user", scripted(false, 1011), "noticeMsgUsernameOrPwdMismacth" },
        { "bad password", scripted(false, 1012), "noticeMsgUsernameOrPwdMismacth" },
    };
    // One service does for all four cases, because none of them gets as far as binding it.
    const int64_t id = api.server->addService(userID, {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the row is tapped, since the camera is asked for its token at the start of
        // the binding.
        peers.commands.setScript(c.script);
        CloudServiceViewController *screen = open(device(), { service(id) });
        const size_t binds = requestsTo("/service/bind");
        bind(screen, 0);
        EXPECT_TRUE(wqtest::waitUntil([&] { return overlayText() == L(c.firstKey); }) || overlayText() == L(c.firstKey));
        EXPECT_TRUE(wqtest::waitUntil(
            [] { return overlayText() == L("cloudServiceViewControllerHudTryAgainLater"); }, 5s));
        EXPECT_EQ(requestsTo("/service/bind"), binds);
        EXPECT_FALSE(screen->hasService());
        // Compared with zero and not with an earlier number: no case in this test may reach the
        // activation.
        EXPECT_EQ(commandsSeen(146), 0u);
        ProgressOverlay::dismiss();
        Presenter::dismiss(screen, false);
    }
}

TEST_F(CloudService, AnExpiredLoginAtTheWebBindBringsTheRenewalPrompt)
{
    const int64_t id = api.server->addService(userID, {});
    CloudServiceViewController *screen = open(device(), { service(id) });
    // Expired after the screen is open, so the camera still gives its token and the web bind is
    // the first step to fail.
    api.server->expireTokens();
    bind(screen, 0);
    EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }));
    EXPECT_FALSE(screen->hasService());
    // A refused web bind has to stop the sequence, or the camera would be activated for a service
    // the server has not bound.
    EXPECT_EQ(commandsSeen(146), 0u);
}

// The first attempt gets through the token and the web bind and fails at the activation. The
// screen must remember how far it came, because asking the server to bind again would repeat a
// step it has already taken.
TEST_F(CloudService, AFailedActivationIsRetriedAloneAndThenBinds)
{
    const int64_t id = api.server->addService(userID, {});
    CloudServiceViewController *screen = open(device(), { service(id) });
    sim::CloudCommandScript refuse;
    // The token part of the script is left alone, so just the last of the three steps is refused.
    refuse.activationResult = 2002;
    peers.commands.setScript(refuse);
    bind(screen, 0);
    EXPECT_TRUE(wqtest::waitUntil([] { return overlayText() == L("cloudServiceViewControllerHudTryAgainLater"); }));
    EXPECT_FALSE(screen->hasService());
    EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), "0\n") << "nothing stored before the camera confirmed";
    EXPECT_EQ(api.server->serviceRecord(id)->deviceID, cloudtest::kDeviceId) << "the server took the bind";

    peers.commands.setScript({});
    // Taken between the two attempts, after the first has added its own token command and bind
    // request.
    const size_t tokens = commandsSeen(145), binds = requestsTo("/service/bind");
    bind(screen, 0);
    EXPECT_TRUE(screen->hasService());
    EXPECT_EQ(commandsSeen(145), tokens) << "only the activation is asked again";
    EXPECT_EQ(requestsTo("/service/bind"), binds);
    EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), std::to_string(id) + "\n");
}

TEST_F(CloudService, BuyAndRenewOpenTheShopWithTheTokenIntactThenTheServiceIsAskedAgain)
{
    // The base ends in a slash, and the addresses expected below show it joined to the path
    // without a second one.
    CloudServiceViewController::setShopBase(QStringLiteral("http://127.0.0.1:8080/"));
    std::vector<QString> urls;
    CloudServiceViewController::setShopOpener(
        [&](CloudServiceViewController *, const QString &url) { urls.push_back(url); });
    // An ended service, renewed at the server while the shop was open.
    const int64_t id = api.server->addService(userID, {});
    CLDService ended = service(id, "2016-01-01 00:00:00");
    CloudServiceViewController *screen = open(device(-id), { ended });
    // Plus, slash and equals have meanings of their own in an address, and a bare plus in a query
    // is commonly read as a blank. They must arrive as %2B, %2F and %3D for the shop to get the
    // same token back.
    CLDDatabaseManager::defaultManager().updateAccessToken("ab+c/d=");
    screen->didSelectOperationRow(0);
    screen->didSelectOperationRow(1);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].toStdString(), "http://127.0.0.1:8080/site/login?access_token=ab%2Bc%2Fd%3D&ver=1");
    EXPECT_EQ(urls[1].toStdString(), "http://127.0.0.1:8080/user/service-list?access_token=ab%2Bc%2Fd%3D&ver=1");

    // The server's own token returns before the next step, since the made-up one above would not
    // be accepted for a real request.
    CLDDatabaseManager::defaultManager().updateAccessToken(token);
    const size_t asked = requestsTo("/service/info");
    // Closing the shop is what makes the screen ask for the service again. The device began with
    // the negative ID, so its turning positive shows that the answer was judged anew and applied.
    screen->cloudShopViewWillClose();
    ASSERT_TRUE(wqtest::waitUntil([&] { return WQDeviceCloud::serviceID(*screen->device()) == id; }, 10s));
    EXPECT_EQ(requestsTo("/service/info"), asked + 1);
    EXPECT_EQ(api.server->requests().back().params.at("serviceid"), std::to_string(id)) << "the positive ID";
    EXPECT_TRUE(wqtest::waitUntil([&] {
        return screen->hintLabel()->text().startsWith(L("cloudServiceViewControllerHintHasService"));
    }));
    EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), std::to_string(id) + "\n");
}

TEST_F(CloudService, AnEmailAccountUnbindsByMailAndTheScreenStays)
{
    // Replaces the mobile login made in SetUp. It comes before device() so that the camera is
    // registered under this account.
    logIn("owner@example.com");
    const int64_t id = api.server->addService(userID, {});
    CloudServiceViewController *screen = open(device(id), { service(id) });
    // Enters after the confirming question, so no alert has to be answered here.
    screen->unbindConfirmed();
    EXPECT_TRUE(wqtest::waitUntil([] {
        return overlayText() == L("cloudServiceViewControllerHudSendEmailSuccess") + QStringLiteral("owner@example.com");
    }, 10s));
    EXPECT_EQ(api.server->requests().back().params.at("validtype"), "email");
    // Sending the mail does not unbind anything yet, so the screen, the device and its service ID
    // stay as they were.
    EXPECT_TRUE(screen->hasService());
    EXPECT_EQ(WQDeviceCloud::serviceID(*screen->device()).value_or(0), id);
    EXPECT_TRUE(Presenter::topmost() == screen);
}

TEST_F(CloudService, AMobileAccountUnbindsWithTheCodeItWasSent)
{
    const int64_t id = api.server->addService(userID, {});
    CloudServiceViewController *screen = open(device(id), { service(id) });
    screen->unbindConfirmed();
    // The cast gives null if some other screen is on top, and the ASSERT then stops the test
    // before the field is used.
    auto *unbind = qobject_cast<UnbindServiceViewController *>(Presenter::topmost());
    ASSERT_NE(unbind, nullptr);
    IconTextField *field = unbind->validCodeTextField();
    // Goes through the clipboard and the paste key, so the field's own handling of pasted text is
    // tested; setting the text from code would be a different path.
    auto paste = [&](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        QTest::keySequence(field, QKeySequence::Paste);
    };
    // Blanks of a paste are dropped; a paste past six characters is dropped whole.
    paste(QStringLiteral("12 34 56"));
    // Six digits enable the button, and the backspace below, leaving five, disables it again.
    EXPECT_EQ(field->text(), QStringLiteral("123456"));
    EXPECT_TRUE(unbind->unbindButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(unbind->unbindButton()->isEnabled());
    paste(QStringLiteral("78"));
    // Five characters and two more would make seven. The paste is refused as a whole and not
    // trimmed to 123457, which would look like a complete code.
    EXPECT_EQ(field->text(), QStringLiteral("12345"));
    QTest::keyClicks(field, QStringLiteral("a"));
    EXPECT_EQ(field->text(), QStringLiteral("12345a"));
    // Six characters are not enough by themselves: with a letter among them the button stays
    // disabled.
    EXPECT_FALSE(unbind->unbindButton()->isEnabled());
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        // A second screen made for the picture, without a delegate; the one under test stays below
        // it with its text. The loop ends with Chinese loaded, so the L() texts compared from here
        // on are the Chinese ones.
        auto *pictured = UnbindServiceViewController::unbindServiceViewControllerWithDevice(screen->device(), nullptr);
        Presenter::present(pictured, false);
        ASSERT_TRUE(wqtest::waitUntil([&] { return pictured->isVisible(); }));
        wqtest::saveScreenPicture(pictured->window(), std::string("unbind-service-") + language);
        Presenter::dismiss(pictured, false);
    }

    // The code: sent, then the count from 59 on the clock, usable again at 0.
    unbind->validCodeButtonPressed();
    ASSERT_TRUE(wqtest::waitUntil([&] { return unbind->leftSeconds() == 59; }, 10s));
    EXPECT_EQ(unbind->validCodeButton()->titleForState(UIButton::State::Disabled),
        L("unbindServiceViewControllerValidCodeButtonResend") + QStringLiteral("(59s)"));
    EXPECT_EQ(api.server->requests().back().params.at("codetype"), "unbindservice");
    // The clock moves one second at a time and each value is waited for, so a count that skipped a
    // step or ended early would show. The button must come back at 0 and not at 1.
    for (int left = 58; left >= 0; --left) {
        clock.advance(1);
        ASSERT_TRUE(wqtest::waitUntil([&] { return unbind->leftSeconds() == left; })) << left;
        EXPECT_EQ(unbind->validCodeButton()->isEnabled(), left == 0);
    }
    EXPECT_EQ(unbind->validCodeButton()->currentTitle(), L("unbindServiceViewControllerValidCodeButtonResend"));
    EXPECT_FALSE(unbind->isCounting());

    // A wrong code: the server's text, the screen stays.
    field->clear();
    const std::string code = api.server->validCodeSentTo(kMobile).value_or("");
    ASSERT_EQ(code.size(), 6u);
    // Changes just the last digit and makes certain that it differs: 123456 becomes 123459, while
    // 123459 becomes 123450.
    const QString wrong = QString::fromStdString(code.substr(0, 5)) + (code[5] == '9' ? "0" : "9");
    // The field had to be emptied first, as six more characters on top of 12345a would make twelve
    // and the paste would be dropped.
    paste(wrong);
    unbind->unbindButtonPressed();
    // The spinner must be gone as well, because a text shown beside it belongs to the request
    // still running and not to the server's answer.
    EXPECT_TRUE(wqtest::waitUntil([] { return !overlayText().isEmpty() && !ProgressOverlay::view()->findChild<QWidget *>(QStringLiteral("ProgressSpinner"))->isVisible(); }, 10s));
    EXPECT_EQ(Presenter::topmost(), unbind);
    // A refused code leaves the stored service as it was.
    EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), std::to_string(id) + "\n");

    // The right one: stored 0 before the service screen hears of it, then
    // the screen closes and the service screen offers services again.
    field->clear();
    paste(QString::fromStdString(code));
    unbind->unbindButtonPressed();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->hasService(); }, 10s));
    EXPECT_EQ(storedServiceID(cloudtest::kDeviceId), "0\n");
    EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == screen; }, 10s));
    // The list is fetched again after the unbinding, and the freed service turns up in it as the
    // one service on offer.
    EXPECT_TRUE(wqtest::waitUntil([&] {
        return screen->hintLabel()->text() == L("cloudServiceViewControllerHintNoService")
            && screen->services().size() == 1 && screen->services().front().serviceID == id;
    }, 10s));
}

// The same unbinding runs twice, once with the delegate alive and once with it deleted while the
// reply is held back. The store must be updated and the screen must close both times; just the
// delegate's call may differ.
TEST_F(CloudService, TheUnbindingTellsALivingDelegateOnTheMainThreadAndADestroyedOneNothing)
{
    // The unbind request waits at the test's gate, so that the delegate can
    // be destroyed (on the main thread, as a closed service screen is)
    // while its reply is on the way.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    // Hides the fixture's open() inside this test, which presents the unbinding screen itself.
    bool open = false;
    const sim::HttpServer::Handler cloud = api.server->handler();
    // Passes requests on to the simulated account server and holds back just the unbind. The
    // handler refers to the mutex, condition and flags above, which are declared earlier and
    // therefore outlive the server.
    sim::HttpServer gated([&](const sim::HttpRequest &request) {
        if (request.path == "/service/mobile-unbind") {
            std::unique_lock<std::mutex> lock(mutex);
            arrived = true;
            changed.notify_all();
            // Waiting releases the mutex, so the test's thread can lock it to see arrived and to
            // open the gate.
            changed.wait(lock, [&] { return open; });
        }
        return cloud(request);
    }, "gated-cloud-api");
    std::string why;
    ASSERT_TRUE(gated.start({ "127.0.0.1" }, 0, &why)) << why;
    ShellConfig config = ShellConfig::current();
    // The app talks to the gated server from here on; set before launch so that the shell starts
    // with this address.
    config.cloudApiBase = "http://127.0.0.1:" + std::to_string(gated.port());
    ShellConfig::set(config);
    const auto openGate = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    };
    // A failed step never leaves the server's thread at the gate.
    const std::shared_ptr<void> gateOpensAtTheEnd(nullptr, [&](void *) { openGate(); });
    launch();

    const struct {
        bool destroyed;
        const char *mobile; // an account of its own for each case
    } cases[] = { { false, kMobile }, { true, "13800138001" } };
    for (const auto &c : cases) {
        const bool destroyed = c.destroyed;
        SCOPED_TRACE(destroyed ? "destroyed" : "living");
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Closes the gate again for this case and forgets the arrival of the one before, which
            // would otherwise end the wait for the request at once.
            arrived = open = false;
        }
        if (c.mobile != std::string(kMobile))
            logIn(c.mobile);
        const int64_t id = api.server->addService(userID, {});
        const std::shared_ptr<WQDevice> d = device(id);
        std::vector<bool> calls;
        auto *delegate = new NotingDelegate(&calls);
        // Becomes null when the screen is destroyed, which is how the end of the case is
        // recognised without touching a deleted object.
        QPointer<UnbindServiceViewController> unbind
            = UnbindServiceViewController::unbindServiceViewControllerWithDevice(d, delegate);
        Presenter::present(unbind, false);
        ASSERT_TRUE(wqtest::waitUntil([&] { return unbind->isVisible(); }));
        unbind->validCodeButtonPressed();
        ASSERT_TRUE(wqtest::waitUntil([&] { return unbind->leftSeconds() == 59; }, 10s));
        const std::string code = api.server->validCodeSentTo(c.mobile).value_or("");
        ASSERT_EQ(code.size(), 6u);
        // Set as a program sets it (no edit by the user): the check follows.
        unbind->validCodeTextField()->setText(QString::fromStdString(code));
        ASSERT_TRUE(unbind->unbindButton()->isEnabled());
        unbind->unbindButtonPressed();
        {
            std::unique_lock<std::mutex> lock(mutex);
            // From here the request is known to be held at the gate, so the deletion below surely
            // falls before its reply.
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return arrived; }));
        }
        if (destroyed)
            delete delegate;
        openGate();
        // The store follows on the reply thread; the screen closes after the
        // main thread's part, the delegate's call included, has run (deleted
        // later: no event loop runs the test, so it hands the deletion over).
        ASSERT_TRUE(wqtest::waitUntil([&] { return storedServiceID(cloudtest::kDeviceId) == "0\n"; }, 10s));
        // Waiting for the screen to go also proves that the main thread's part is over; checking
        // the calls earlier could miss one still to come.
        ASSERT_TRUE(wqtest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !unbind;
        }, 15s));
        // A living delegate is told exactly once, and the true says that it was on the main
        // thread; a destroyed one leaves the list empty.
        EXPECT_EQ(calls, destroyed ? std::vector<bool> {} : std::vector<bool> { true });
        // The closed screen does not take the delegate with it, so in the living case the test
        // deletes it.
        if (!destroyed)
            delete delegate;
    }
    // Both cases have opened the gate by now, so no handler is left waiting when the server stops.
    gated.stop();
}

} // namespace
