// Loading the device list: from the local database (the alarm list without
// duplicates and without ID 0), from the cloud account through the real web
// client against the simulated cloud server for each kind of answer, the
// gate flags of the application delegate, and a reload asked for from
// another thread.
#include "app/cloud/CLDDatabaseManager.h"
#include "app/account/LoginAlertController.h"
#include "app/devices/ServerListModel.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/shell/MainTabViewController.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/ImageNames.h"
#include "platform/NotificationCenter.h"
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"

#include <QTemporaryDir>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;
using Type = NetworkOperationResultCodeType;

namespace {

// Fields not set here keep whatever WQDevice gives them. With no name passed, strName becomes an
// empty string.
WQDevice entry(int32_t id, const char *user, const char *password, const char *name = "")
{
    WQDevice d;
    d.setDevID(id);
    d.strUsername = std::string(user);
    d.strPassword = std::string(password);
    d.strName = std::string(name);
    return d;
}

// Keeps the order of the list, so a comparison with the result also checks the order of the
// entries. Each entry is dereferenced and must not be null.
std::vector<int32_t> idsOf(const ServerListModel::DeviceList &list)
{
    std::vector<int32_t> ids;
    for (const auto &d : list)
        ids.push_back(d->NDevID());
    return ids;
}

// Works on its own copy, so the caller's vector keeps its order. Used where a test cares which IDs
// are present but not in what order.
std::vector<int32_t> sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

class ServerListLoadTest : public shelltest::ShellTest {
protected:
    // The base fixture is set up first, then the login table is emptied so that every test starts
    // from no stored devices. A failed ASSERT here makes googletest skip the test body.
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
    }
};

TEST_F(ServerListLoadTest, LocalRowsAllShownAlarmListWithoutDuplicatesOrIdZero)
{
    DataBaseManager db;
    // Stored oldest first; the list reads newest first.
    for (const WQDevice &d : { entry(10001, "admin", "p1", "A"), entry(10001, "admin", "p1", "B"),
             entry(10001, "admin", "other", "C"), entry(0, "admin", "p1", "no ID"), entry(10002, "admin", "p2") })
        ASSERT_TRUE(db.addLoginInfo(d));

    auto model = ServerListModel::create();
    model->loadServerList();
    // Read from the newest row back: 10002, the row without an ID, then C, B and A, which share
    // 10001. The full list keeps even the ID 0 and the repeats.
    EXPECT_EQ(idsOf(model->serverList()), (std::vector<int32_t> { 10002, 0, 10001, 10001, 10001 }));
    // The row with ID 0 goes, and so does A, which repeats B in ID, user and password and differs
    // only in name. C has the same ID but another password, so it counts as a separate entry.
    const ServerListModel::DeviceList alarm = model->alarmServerList();
    // ASSERT rather than EXPECT, because the next lines index into the list and need all three
    // entries.
    ASSERT_EQ(idsOf(alarm), (std::vector<int32_t> { 10002, 10001, 10001 }));
    EXPECT_EQ(textOf(alarm[1]->strPassword), "other");
    EXPECT_EQ(textOf(alarm[2]->strName), "B"); // the newer of the two alike
}

TEST_F(ServerListLoadTest, GateFlagsDecideWhetherTheStoreIsReadAndClampThePosition)
{
    AppDelegate &app = launch();
    // Each case starts with one row on the model and two in the store. rowsAfter is therefore 1
    // when the store was left alone and 2 when it was read again.
    struct Case {
        const char *what;
        bool toLoad;
        int position;
        size_t rowsAfter;
        int positionAfter;
    } cases[] = {
        { "no reload asked: the old list stays", false, 0, 1, 0 },
        { "no reload asked, position past the end", false, 5, 1, 0 },
        { "reload asked: the new row shows", true, 1, 2, 1 },
        { "reload asked, position past the end", true, 2, 2, 0 },
        { "negative position", true, -1, 2, 0 },
    };
    // The delegate is shared by all cases, so each one sets the flag and the position itself and
    // takes a clean table and a new model.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        ASSERT_TRUE(DataBaseManager().addLoginInfo(entry(10001, "admin", "p1")));
        auto model = ServerListModel::create();
        // The first load needs the flag raised to read the store. The load also uses the flag up,
        // which is checked below.
        app._isToLoadDeviceList = true;
        model->loadServerList();
        ASSERT_EQ(model->serverList().size(), 1u);
        EXPECT_FALSE(app._isToLoadDeviceList);

        // Added after the first load, so the model can only know this row if the second load goes
        // to the store.
        ASSERT_TRUE(DataBaseManager().addLoginInfo(entry(10002, "admin", "p2")));
        app._isToLoadDeviceList = c.toLoad;
        app._nListViewPosition = c.position;
        model->loadServerList();
        EXPECT_EQ(model->serverList().size(), c.rowsAfter);
        // A position must index an existing row or it falls back to 0. With two rows, 1 is the
        // last valid index and stays, while 2 and -1 become 0. With the one old row, 5 becomes 0
        // even though nothing was reloaded.
        EXPECT_EQ(app._nListViewPosition, c.positionAfter);
        EXPECT_FALSE(app._isToLoadDeviceList);
    }
}

TEST_F(ServerListLoadTest, ListChangePostedFromAnotherThreadReloadsTheRowsOnScreen)
{
    AppDelegate &app = launch();
    ServerListViewController screen;
    // An empty list still draws one row, the placeholder, so a row count of 1 does not mean that
    // there is a device.
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_EQ(screen.rows().front()->objectName(), QStringLiteral("DeviceEmptyTableViewCell"));

    // The row and both flags are written before the thread starts, so the reload that the post
    // causes finds them in place.
    ASSERT_TRUE(DataBaseManager().addLoginInfo(entry(10001, "admin", "p1", "Porch")));
    app._isToLoadDeviceList = true;
    app._isListModify = true;
    std::thread poster([] { platform::NotificationCenter::defaultCenter().post("ON_DEVICE_LIST_CHANGE"); });
    // The join only shows that the post has returned. The reload may come later, so the screen is
    // polled below.
    poster.join();
    // The count is 1 before and after the reload. Only the cell for 10001 tells the device row
    // from the placeholder.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen.rows().size() == 1 && screen.cellForDevice(10001); }));
    EXPECT_EQ(screen.rows().front(), screen.cellForDevice(10001));
    EXPECT_FALSE(app._isToLoadDeviceList);
}

// The merge of the account's list and the cache, for every kind of answer.
class CloudLoadTest : public ServerListLoadTest {
protected:
    void SetUp() override
    {
        ServerListLoadTest::SetUp();
        // Sets the fixture's clock to the present, in seconds since the epoch with the fraction
        // kept.
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        ProgressOverlay::setMinimumDismissTime(5);
    }
    // The overlay is dismissed before the base fixture takes its own parts down.
    void TearDown() override
    {
        ProgressOverlay::dismiss();
        ServerListLoadTest::TearDown();
    }

    // The one simulated server lives through all cases of a test, so accounts added by earlier
    // cases are still on it.
    cloudtest::CloudApiWorld world;
    listtest::DeviceListWorld peers;
    // Holds one database file per case. As a member it is removed only after TearDown has run.
    QTemporaryDir dir;
};

TEST_F(CloudLoadTest, EachAnswerLeavesTheListAndTheCacheAsItMust)
{
    enum class Server { TwoDevices, UpToDate, NoDevice, LoginExpired, Down };
    struct Case {
        const char *what;
        Server server;
        std::vector<int32_t> shown; // sorted
        std::vector<int32_t> cached; // sorted
    } cases[] = {
        { "type 0: the server's list merged, the pending device kept", Server::TwoDevices, { 10001, 10003, 10005 },
            { 10001, 10003, 10005 } },
        { "type 10: nothing changed", Server::UpToDate, { 10001, 10002, 10005 }, { 10001, 10002, 10005 } },
        { "type 23: no device left but the pending one", Server::NoDevice, { 10005 }, { 10005 } },
        { "type 2: the password prompt, the cache stays", Server::LoginExpired, { 10001, 10002, 10005 },
            { 10001, 10002, 10005 } },
        { "type 1: no answer, the cache stays", Server::Down, { 10001, 10002, 10005 }, { 10001, 10002, 10005 } },
    };
    // Numbers the cases from 1. The number goes into the database file name and the account name,
    // so no case meets the cache or the account of another.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
        store.setDatabasePath(dir.filePath(QStringLiteral("cloud-%1").arg(++n)).toStdString());
        sim::CloudAccount account;
        account.username = account.mobile = "1380000000" + std::to_string(n);
        account.password = "demo1234";
        const int64_t userID = world.server->addAccount(account);
        // The server holds 10001 and 10003 while the cache below holds 10001, 10002 and 10005. The
        // two differ in every case, so an unwanted merge would show: 10003 would appear or 10002
        // vanish.
        if (c.server != Server::NoDevice) {
            world.server->addDevice(userID, { 10001, "admin", "bmV3", 0, "front" }); // password "new"
            world.server->addDevice(userID, { 10003, "admin", "", 7, "recorder" }); // service 7 running
        }
        CLDUser user;
        user.userID = userID;
        user.username = account.username;
        ASSERT_TRUE(store.updateUserInfo(user));
        ASSERT_TRUE(store.updateAccessToken(world.server->issueToken(userID)));
        // A stored timestamp equal to the server's makes the answer "nothing changed", so 10002
        // stays and 10003 is not fetched. With 0 the cache counts as out of date.
        ASSERT_TRUE(store.updateTimestamp(c.server == Server::UpToDate ? world.server->listTimestamp(userID) : 0));
        // Name and password both differ from the server's entry, so the merged row shows which
        // side each field came from.
        WQDevice front = entry(10001, "admin", "old", "Cached front");
        WQDevice gone = entry(10002, "admin", "p2", "Dropped by the server");
        WQDevice pending = entry(10005, "admin", "p5", "Added offline");
        // This status is what separates 10005 from 10002. Neither is on the server, but a merge
        // drops 10002 and keeps the device still waiting for upload.
        pending.ServerStatu = ServerListModel::kWaitingForUpload;
        ASSERT_EQ(store.addDevices({ std::make_shared<WQDevice>(front), std::make_shared<WQDevice>(gone),
                      std::make_shared<WQDevice>(pending) }),
            3);
        // Expired only after the token was issued and stored, so the client sends a token that the
        // server no longer accepts.
        if (c.server == Server::LoginExpired)
            world.server->expireTokens();
        // The configuration is global. It is saved before the Down case points the client at a
        // port with no server, and put back at the end of the case.
        const ShellConfig saved = ShellConfig::current();
        if (c.server == Server::Down) {
            ShellConfig nowhere = saved;
            nowhere.cloudApiBase = "http://127.0.0.1:1";
            ShellConfig::set(nowhere);
        }

        // The login flag, the user, the token and the cached devices must all be in place before
        // the launch, which starts the load.
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
        launch();
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        ASSERT_NE(tabs, nullptr);
        const auto model = tabs->serverListViewController()->model();
        // A failed request counts as an answer too, so this wait also ends in the Down case. The
        // checks below only mean something once the answer has been handled.
        ASSERT_TRUE(wqtest::waitUntil([&] { return model->cloudAnswers.load() == 1; }, 10s));
        // The pending device is queued at load; an answer that lets the
        // list go on starts the upload pass, which binds it.
        if (c.server == Server::LoginExpired || c.server == Server::Down)
            EXPECT_EQ(idsOf(model->toUploadDeviceList()), std::vector<int32_t> { 10005 });
        else
            EXPECT_TRUE(wqtest::waitUntil([&] { return model->toUploadDeviceList().empty(); }));
        EXPECT_TRUE(wqtest::waitUntil([&] { return sorted(idsOf(model->serverList())) == c.shown; }));
        // The cache is written by the load's worker, after or before the
        // list on screen: wait for it as well.
        EXPECT_TRUE(wqtest::waitUntil([&] { return sorted(idsOf(store.deviceList())) == c.cached; }))
            << testing::PrintToString(sorted(idsOf(store.deviceList())));
        EXPECT_TRUE(wqtest::waitUntil([&] { return tabs->serverListViewController()->rows().size() == c.shown.size(); }));

        if (c.server == Server::TwoDevices) {
            // 10001 was cached before the answer, so finding it proves nothing. Its new password
            // shows that the merge was written.
            EXPECT_TRUE(wqtest::waitUntil([&] {
                const auto cached = store.deviceWithID(10001);
                return cached && textOf(cached->strPassword) == "new";
            }));
            const auto merged = store.deviceWithID(10001);
            ASSERT_NE(merged, nullptr);
            EXPECT_EQ(textOf(merged->strName), "Cached front");
            EXPECT_EQ(textOf(merged->strPassword), "new");
            // The device waiting for the account is bound by the upload pass
            // that follows the answer.
            EXPECT_TRUE(wqtest::waitUntil([&] {
                const auto pending = store.deviceWithID(10005);
                return pending && pending->ServerStatu == ServerListModel::kBound;
            }));
            EXPECT_EQ(store.deviceWithID(10003)->ServerStatu, ServerListModel::kBound);
            // The rows are drawn from copies of the list's entries: the
            // running service shows on its row, none on the other.
            ServerListViewController *list = tabs->serverListViewController();
            // The cell is looked up again on each poll, since it may not exist yet or may be
            // replaced when the rows are redrawn.
            EXPECT_TRUE(wqtest::waitUntil([&] {
                DeviceInfoTableViewCell_2 *cell = list->cellForDevice(10003);
                return cell && imageNameOf(cell->btnCloudService()) == QLatin1String("btn_cloud_enable.png");
            }));
            ASSERT_NE(list->cellForDevice(10001), nullptr);
            EXPECT_EQ(imageNameOf(list->cellForDevice(10001)->btnCloudService()), "btn_cloud_disable.png");
        }
        if (c.server == Server::LoginExpired) {
            EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }));
        }
        ShellConfig::set(saved);
        // The application goes first, then its remaining work is waited for, and only then is the
        // login flag cleared. The next case launches a new application.
        delegate.reset();
        // An upload pass still running would write into the next case's file.
        EXPECT_TRUE(platform::Dispatch::waitForIdle(10s));
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
    }
}

} // namespace

namespace {

TEST(ServerListUpdateText, EachResultOfAFirmwareUpdateHasItsOwnText)
{
    // The texts must be loaded before the table below is built, because its entries call L() at
    // once.
    Localization::load(QStringLiteral("en"));
    const QString failed = L("noticeGetConfigFail") + L("noticeReasonJoin");
    // 256 and 1019 are not failures and stand alone. The other codes share the failure prefix and
    // differ in the reason after it, so 1018 gives the prefix plus the device error text.
    const struct {
        int32_t code;
        QString text;
    } cases[] = {
        { 256, L("btnDeviceUpdateStart") },
        { 1019, L("noticeDeviceNOUpdate") },
        { 1011, failed + L("noticeNOUser") },
        { 1012, failed + L("noticePWDErr") },
        { 1017, failed + L("noticePWDFMTErr") },
        // The device's own error is not a failure to reach it.
        { 1018, failed + L("noticeDeviceError") },
        { 1020, failed + L("noticeAPCanNotUpdate") },
        { -257, failed + L("noticeCNNFail") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServerListViewController::updateResultText(c.code), c.text) << c.code;
    // If these two texts were equal, the cases 1018 and -257 would pass even with their reasons
    // swapped.
    EXPECT_NE(L("noticeDeviceError"), L("noticeCNNFail"));
}

} // namespace
