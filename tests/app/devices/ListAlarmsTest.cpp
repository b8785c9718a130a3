// The device list's alarm side end to end: the simulated alarm server on
// loopback, the real local store (checked with the sqlite3 program), and the
// simulated camera for the one-key alarm. Pushes reach the list as the
// application delegate posts them ("ON_ALARM_MSG").
#include "app/alarms/AlarmServerClient.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/settings/UserSettings.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Push.h"
#include "platform/UserDefaults.h"
#include "sim/AlarmServer.h"
#include "sim/CameraCommands.h"
#include "sim/CameraLogin.h"
#include "sim/HttpServer.h"
#include "sim/RequestRouter.h"
#include "sim/TcpServer.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/support/SqliteCli.h"

#include "WQSDK/connect/SdkSettings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// These tests drive the real list controller against simulated servers and compare what each event
// leaves in the shown records, the row widgets, the icon badge and the store. A test fills the
// store and the server first, then calls open(), then raises a push, a poll, a click or a
// registration. Requests are answered off the main flow, so results are awaited with waitUntil
// before they are read. The fixture owns the store handle, the alarm server and the list, and its
// helpers share them.
constexpr int32_t kFront = 10001;
constexpr int32_t kYard = 10002;

// The alarm state defaults to 0. The one-key tests pass other values, because the state decides
// which command the list sends.
WQDevice entry(int32_t id, const std::string &password, int32_t alarmOn = 0)
{
    WQDevice d;
    d.setDevID(id);
    d.strName = "Camera " + std::to_string(id);
    d.strUsername = std::string("admin");
    d.strPassword = password;
    d.isAlarmOn = alarmOn;
    return d;
}

// Each comparison yields 0 or 1, so the sum is the number of recorded requests with that operation
// name.
size_t requestsOf(const sim::AlarmServer &server, const std::string &operation)
{
    size_t n = 0;
    for (const auto &r : server.requests())
        n += r.operation == operation;
    return n;
}

class ListAlarmsTest : public shelltest::ShellTest {
protected:
    // The order matters: the stores are emptied and the server is listening before launch(), so
    // the application starts with its settings already pointing at the simulated server.
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(db.CleanLoginInfo());
        ASSERT_TRUE(db.cleanAlarmInfo());
        alarm = std::make_shared<sim::AlarmServer>();
        http = std::make_unique<sim::HttpServer>(alarm->handler(), "alarm");
        std::string why;
        // Port 0 lets the system choose a free port. The real number is known after the start,
        // which is why the SDK settings are filled in below this line.
        ASSERT_TRUE(http->start({"127.0.0.1"}, 0, &why)) << why;
        SdkSettings s;
        s.alarmServer = s.alarmRecServer1 = s.alarmRecServer2 = "127.0.0.1";
        s.alarmPort = http->port();
        SdkSettings::set(s);
        AlarmServerSettings a;
        // Short timeouts make a request that gets no answer fail within seconds instead of holding
        // up the run.
        a.countTimeout = a.longTimeout = 3s;
        AlarmServerSettings::set(a);
        // The badge belongs to the process and not to the fixture, so a number left by an earlier
        // test would spoil the checks for 1.
        platform::Push::setApplicationIconBadgeNumber(0);
        AppDelegate &app = launch();
        // These fields live on the delegate that launch() returns, so they can be set only now.
        // Sound is on because tests count the sounds played; the modify flag starts cleared and
        // the registration test raises it itself.
        app._isAlarmSound = true;
        app._isListModify = false;
    }
    void TearDown() override
    {
        // The list goes first so that it starts no new work, then running blocks get up to 5 s to
        // finish while the server still answers. Stopping the server earlier would cut off
        // requests in progress.
        list.reset();
        platform::Dispatch::waitForIdle(5s);
        http->stop();
        SdkSettings::reset();
        AlarmServerSettings::reset();
        ShellTest::TearDown();
    }

    // The same credentials go to the local store and to the alarm server, so the server knows the
    // device the list asks about. A failed ASSERT here leaves this helper, not the calling test.
    void store(const WQDevice &d)
    {
        ASSERT_TRUE(db.addLoginInfo(d));
        alarm->addAccount({d.NDevID(), textOf(d.strUsername), textOf(d.strPassword)});
    }
    // The image is JSON so that a test can pass nullptr for a record without a picture, or a
    // base64 string for one with a picture.
    void message(int32_t devId, int64_t time, json image)
    {
        sim::AlarmRecord r;
        r.devId = devId;
        r.lastFreshTime = time;
        r.alarmTime = "t" + std::to_string(time);
        r.alarmImage = std::move(image);
        alarm->addMessage(r);
    }
    // May be called again within a test to imitate a restart. The new controller is built before
    // the assignment destroys the old one, so both exist for a moment.
    void open()
    {
        list = std::make_unique<ServerListViewController>();
        list->SetFrameRect(QRect(0, 0, 320, 480));
        list->InitSurfaceSite(QRect(0, 0, 320, 480));
        list->show();
    }
    std::shared_ptr<WQDevice> shown(size_t index) const { return list->model()->serverList().at(index); }
    QWidget *row(size_t index) const { return list->rows().at(index); }
    std::string sql(const std::string &query) { return wqtest::sqliteCli(db.dataFilePath(), query); }
    // The time given here is separate from the times of the server's records: a push with
    // 1700000000123 can go with a server record of time 1000.
    void push(int32_t devId, int64_t time)
    {
        auto m = std::make_shared<AlarmMessage>();
        m->nDevID = devId;
        m->llAlarmTime = time;
        platform::NotificationCenter::defaultCenter().post(PushRegistration::kAlarmMsg, m);
    }

    DataBaseManager db;
    std::shared_ptr<sim::AlarmServer> alarm;
    std::unique_ptr<sim::HttpServer> http;
    std::unique_ptr<ServerListViewController> list;
};

} // namespace

TEST_F(ListAlarmsTest, PushSetsCountOneStoresItAndTheNewestPictureBecomesTheFace)
{
    // The device stored last is shown first, so storing kYard before kFront puts kFront in row 0.
    store(entry(kYard, "p2"));
    store(entry(kFront, "p1"));
    message(kFront, 1000, nullptr); // the newest alarm has no picture yet
    open();
    ASSERT_EQ(shown(0)->NDevID(), kFront);
    shown(0)->nAlarmMsgCount = 7; // a push sets 1, it does not add

    push(kFront, 1700000000123);
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->alarms()->alarmSoundsPlayed() == 1; }));
    EXPECT_EQ(shown(0)->nAlarmMsgCount, 1);
    EXPECT_EQ(shown(0)->lLastFreshTime, 1700000000123);
    EXPECT_EQ(shown(1)->nAlarmMsgCount, 0);
    EXPECT_EQ(platform::Push::applicationIconBadgeNumber(), 1);
    EXPECT_TRUE(row(0)->findChild<BedgeButton *>("btnAlarmMsg")->isShowBedge());
    EXPECT_EQ(sql("select msg_count, last_fresh_time from device_info where dev_id=10001;"), "1|1700000000123\n");

    // The picture fetch ran and found a null picture: nothing is stored.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // A missing picture leaves nothing to wait for, so the test waits until the request was
        // recorded and no block is alive. The processEvents() that follows delivers results still
        // queued for the main thread.
        return requestsOf(*alarm, "AlarmSelectServletPicture") == 1 && platform::Dispatch::liveBlocks() == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sql("select face_data is null from device_info where dev_id=10001;"), "1\n");
    EXPECT_TRUE(row(0)->findChild<UIImageView *>("imgPlayFace")->image().isNull());

    // A newer alarm with a picture: it becomes the face, in the row and the store.
    message(kFront, 2000, sim::AlarmServer::kSamplePictureBase64);
    // The server now holds records of times 1000 and 2000 for this device, and the later one
    // carries the picture.
    push(kFront, 1700000000456);
    ASSERT_TRUE(
        wqtest::waitUntil([&] { return !row(0)->findChild<UIImageView *>("imgPlayFace")->image().isNull(); }));
    const QByteArray picture = QByteArray::fromBase64(sim::AlarmServer::kSamplePictureBase64);
    // SQLite's hex() writes capital letters and the command line tool ends the row with a newline,
    // so the expected text is built the same way.
    EXPECT_EQ(sql("select hex(face_data) from device_info where dev_id=10001;"),
              picture.toHex().toUpper().toStdString() + "\n");
    EXPECT_EQ(sql("select face_data is null from device_info where dev_id=10002;"), "1\n");
    // The shown record holds the picture as the store does, so the row keeps
    // it when the table is built again from the records.
    ASSERT_TRUE(shown(0)->imageFace);
    EXPECT_EQ(*shown(0)->imageFace, QImage::fromData(picture));
    EXPECT_FALSE(shown(1)->imageFace);
    list->reloadTable();
    // reloadTable() may replace the row widgets, so the row is looked up afresh instead of keeping
    // a pointer from before.
    EXPECT_EQ(row(0)->findChild<UIImageView *>("imgPlayFace")->image(), QImage::fromData(picture));
    EXPECT_TRUE(row(1)->findChild<UIImageView *>("imgPlayFace")->image().isNull());

    // A device not in the list and an ID of 0 only refresh the badge.
    for (int32_t id : {0, 4242})
        push(id, 1);
    QCoreApplication::processEvents();
    // The two sounds are those of the two kFront pushes; the pushes for 0 and 4242 added none.
    EXPECT_EQ(list->alarms()->alarmSoundsPlayed(), 2);
    EXPECT_EQ(platform::Push::applicationIconBadgeNumber(), 1);

    // The next start reads it from the store.
    delegate->_isToLoadDeviceList = true;
    open();
    ASSERT_EQ(shown(0)->NDevID(), kFront);
    EXPECT_EQ(row(0)->findChild<UIImageView *>("imgPlayFace")->image(), QImage::fromData(picture));

    for (const char *language : {"en", "cn"}) {
        Localization::load(QLatin1String(language));
        list->InitSurfaceLanguage();
        list->reloadTable();
        // Gives the rebuilt rows time to be laid out and painted before the picture is taken.
        QTest::qWait(50);
        EXPECT_FALSE(wqtest::saveScreenPicture(list.get(), std::string("device-list-alarm-") + language).empty());
    }
}

TEST_F(ListAlarmsTest, WithAnAccountTheFaceGoesToTheAccountsCopyAndTheShownRecord)
{
    QTemporaryDir dir;
    CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
    cloud.setDatabasePath(dir.filePath(QStringLiteral("cloud.db")).toStdString());
    const WQDevice front = entry(kFront, "p1");
    ASSERT_EQ(cloud.addDevices({std::make_shared<WQDevice>(front)}), 1);
    // The account is added directly because store() would also write the device to the local
    // store, and here it should come from the account's copy.
    alarm->addAccount({kFront, "admin", "p1"});
    message(kFront, 2000, sim::AlarmServer::kSamplePictureBase64);
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    // A failed ASSERT returns from the test early. The destructor clears the login flag on that
    // path too, so later tests don't run as logged in.
    struct LogOut {
        ~LogOut() { platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false); }
    } logOut;
    delegate->_isToLoadDeviceList = true;
    open();
    ASSERT_EQ(list->model()->serverList().size(), 1u);

    push(kFront, 1700000000456);
    ASSERT_TRUE(wqtest::waitUntil([&] { return shown(0)->imageFace != nullptr; }));
    const QImage picture = QImage::fromData(QByteArray::fromBase64(sim::AlarmServer::kSamplePictureBase64));
    EXPECT_EQ(*shown(0)->imageFace, picture);
    list->reloadTable();
    EXPECT_EQ(row(0)->findChild<UIImageView *>("imgPlayFace")->image(), picture);
    // The account's copy holds it (as a JPEG) for the next start.
    const std::shared_ptr<WQDevice> cached = cloud.deviceWithID(kFront);
    ASSERT_TRUE(cached);
    ASSERT_TRUE(cached->imageFace);
    // JPEG loses detail, so the pixels can differ from the original and the size is compared
    // instead. The shown record above is compared exactly.
    EXPECT_EQ(cached->imageFace->size(), picture.size());
}

TEST_F(ListAlarmsTest, PollAddsTheServerCountOnceAndPlaysOneSound)
{
    // Unread counts of alarms older than three days read as 0: these are recent.
    const int64_t now = static_cast<int64_t>(clock.value()) * 1000;
    store(entry(kFront, "p1"));
    // One unread alarm is already stored with a last time of now - 4000. The three server records
    // are later than that, so the poll should give 1 + 3 = 4 and move the last time to now - 1000.
    ASSERT_TRUE(db.updateDeviceAlarmInfoDevID(kFront, 1, now - 4000, 0, std::string("admin"), std::string("p1")));
    for (int64_t t : {now - 3000, now - 2000, now - 1000})
        message(kFront, t, nullptr);
    open();
    ASSERT_EQ(shown(0)->nAlarmMsgCount, 1);

    list->alarms()->viewDidAppear();
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->alarms()->messageSoundsPlayed() == 1; }));
    EXPECT_EQ(shown(0)->nAlarmMsgCount, 4);
    EXPECT_EQ(shown(0)->lLastFreshTime, now - 1000);
    EXPECT_TRUE(row(0)->findChild<BedgeButton *>("btnAlarmMsg")->isShowBedge());
    // The badge reads 1 while the device has 4 unread alarms, so it is not the sum of the message
    // counts.
    EXPECT_EQ(platform::Push::applicationIconBadgeNumber(), 1);
    EXPECT_EQ(sql("select msg_count, last_fresh_time from device_info where dev_id=10001;"),
              "4|" + std::to_string(now - 1000) + "\n");

    // Within 60 s of the last poll the list polls nothing; after, once more.
    list->alarms()->viewDidAppear();
    EXPECT_EQ(requestsOf(*alarm, "AlarmSelectServletMsg"), 1u);
    clock.advance(61);
    list->alarms()->viewDidAppear();
    ASSERT_TRUE(wqtest::waitUntil([&] { return requestsOf(*alarm, "AlarmSelectServletMsg") == 2; }));
}

TEST_F(ListAlarmsTest, AlarmsFiveDaysOldAreDeletedWhenTheListAppears)
{
    // The limit itself counts as expired: the record at limit is deleted and the one a millisecond
    // later stays.
    const int64_t limit = static_cast<int64_t>((clock.value() - ServerListAlarms::kExpireSeconds) * 1000);
    for (int64_t time : {limit, limit + 1}) {
        AlarmMessage m;
        m.nDevID = kFront;
        // Two consecutive times always differ modulo 1000, so the records get different save IDs.
        m.nSaveID = static_cast<int32_t>(time % 1000);
        m.llAlarmTime = time;
        ASSERT_TRUE(db.addAlarmInfo(m));
    }
    open();
    list->alarms()->viewDidAppear();
    // Read without waiting, so the deletion has to be finished when viewDidAppear() returns.
    EXPECT_EQ(sql("select alarm_time from alarm_info;"), std::to_string(limit + 1) + "\n");
}

TEST_F(ListAlarmsTest, DevicesAreRegisteredAfterThePhoneWas)
{
    store(entry(kFront, "p1"));
    store(entry(kYard, ""));
    open();
    delegate->_isListModify = true;
    // Each token byte becomes two lowercase hex digits with the leading zero kept, so 0x0a, 0xff
    // is sent as "0aff".
    delegate->pushRegistration().didRegisterForRemoteNotificationsWithDeviceToken({0x0a, 0xff});
    // The flag marks a device list the server has not been told about yet. Its clearing is the
    // sign that the registration went through.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !delegate->_isListModify; }));
    ASSERT_EQ(alarm->deviceRegistrations().size(), 1u);
    const json sent = alarm->deviceRegistrations()[0];
    EXPECT_EQ(sent["client_id"], "0aff");
    EXPECT_EQ(sent["dev_list"],
              json::parse(R"([{"dev_id":10002,"recv_msg_pri":1,"username":"admin","password":""},
                              {"dev_id":10001,"recv_msg_pri":1,"username":"admin","password":"p1"}])"));
    // Registered and unchanged: nothing more is sent.
    list->setActive();
    EXPECT_EQ(requestsOf(*alarm, "ClientWithDeivceArrayRegistered"), 1u);
}

namespace {

// A camera on 127.0.0.1 that answers logins and the settings commands.
struct Camera {
    // The commands and the login share one model, so a setting changed by a command can be read
    // back from it. The model must stay declared before them, since members are initialised in
    // order of declaration.
    Camera() : model(std::make_shared<sim::CameraModel>(data())), commands(model), login(model)
    {
        sim::RequestRouter router;
        router.route(sim::CameraCommands::familyCodes(), commands.requestHandler());
        server = std::make_unique<sim::TcpServer>(login.handler(router.handler()), "camera");
        std::string why;
        // An ASSERT can't be used in a constructor because it returns from the function, so this
        // is an EXPECT.
        EXPECT_TRUE(server->start("127.0.0.1", 0, &why)) << why;
    }
    ~Camera() { server->stop(); }
    static sim::CameraData data()
    {
        sim::CameraData c;
        c.deviceId = kFront;
        c.name = "Front";
        c.password = "p1";
        return c;
    }
    WQDevice entry(int32_t alarmOn) const
    {
        // The leading :: is needed because this member hides the free function of the same name.
        WQDevice d = ::entry(kFront, "p1", alarmOn);
        d.strServer = std::string("127.0.0.1");
        d.nPort = server->port();
        return d;
    }
    // Gives 0 when no command has arrived, which differs from both codes the tests expect.
    int32_t lastCode() const { return commands.seen().empty() ? 0 : commands.seen().back().code; }

    std::shared_ptr<sim::CameraModel> model;
    sim::CameraCommands commands;
    sim::CameraLogin login;
    std::unique_ptr<sim::TcpServer> server;
};

// Earlier toasts may still be children of the window, so the last one found is read.
QString toastText(QWidget *window)
{
    const auto toasts = window->findChildren<ToastView *>();
    return toasts.isEmpty() ? QString() : toasts.back()->text();
}

// Returns null when no alert is up or another one is, so it can be polled inside waitUntil.
TwoButtonAlertView *alertTitled(const QString &title)
{
    TwoButtonAlertView *card = widgetstest::shownAlert();
    return card && card->alertTitleLabel()->text() == title ? card : nullptr;
}

} // namespace

TEST_F(ListAlarmsTest, OneKeyAlarmTakesTheRoadOfTheArmedState)
{
    Camera camera;
    struct Case {
        int32_t before;
        int32_t command; // 122 alarm settings, 144 one-key
        bool armed; // the camera's main switch afterwards
        int32_t after;
        const char *toast;
    };
    // States 0, 10 and 20 go by command 122 and end at 20 when armed or 10 when disarmed. States
    // 1, 2 and 5 go by 144 and end at 2 or 1. For example, 20 is armed, so a tap disarms it and
    // leaves 10.
    const Case cases[] = {
        {0, 122, true, 20, "setAlarmOnSuccessful"},  {10, 122, true, 20, "setAlarmOnSuccessful"},
        {20, 122, false, 10, "setAlarmOffSuccessful"}, {1, 144, true, 2, "setAlarmOnSuccessful"},
        {2, 144, false, 1, "setAlarmOffSuccessful"},  {5, 144, true, 2, "setAlarmOnSuccessful"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.before));
        // Each case starts from an empty store, so the query for is_alarm_on below returns a
        // single row. The camera model is kept from case to case.
        ASSERT_TRUE(db.CleanLoginInfo());
        ASSERT_TRUE(db.addLoginInfo(camera.entry(c.before)));
        delegate->_isToLoadDeviceList = true;
        open();
        list->rows().at(0)->findChild<UIButton *>("btnSetAlarm")->click();
        // Checked straight after the click: the panel is up and its stop button is disabled while
        // the command is on its way.
        EXPECT_TRUE(list->loginActivityView()->isVisible());
        EXPECT_FALSE(list->btnStopLogin()->isEnabled());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !list->loginActivityView()->isVisible(); }, 10s));
        EXPECT_EQ(camera.lastCode(), c.command);
        // The fallback is the opposite of the expected value, so a setting that is absent fails
        // the check instead of passing by chance.
        EXPECT_EQ(camera.model->setting("alarm").value("main", !c.armed), c.armed);
        EXPECT_EQ(shown(0)->isAlarmOn, c.after);
        EXPECT_EQ(sql("select is_alarm_on from device_info;"), std::to_string(c.after) + "\n");
        EXPECT_EQ(toastText(list->window()), L(c.toast));
        EXPECT_TRUE(list->btnStopLogin()->isEnabled());
        // Command 122 is expected to switch motion together with the main switch; for 144 motion
        // is not checked.
        if (c.command == 122) {
            EXPECT_EQ(camera.model->setting("alarm").value("motion", !c.armed), c.armed);
        }
    }
    for (const char *language : {"en", "cn"}) {
        Localization::load(QLatin1String(language));
        list->InitSurfaceLanguage();
        list->reloadTable();
        QTest::qWait(50);
        EXPECT_FALSE(wqtest::saveScreenPicture(list.get(), std::string("device-list-armed-") + language).empty());
    }
}

TEST_F(ListAlarmsTest, OneKeyAlarmRefusedOrStaleRowChangesNothing)
{
    Camera camera;
    sim::CommandScript script;
    // The camera refuses command 144 with code 1013. State 2 takes that road, and since it is
    // armed the tap tries to disarm, hence the title setAlarmOffFail.
    script.refuse[144] = 1013;
    camera.commands.setScript(script);
    ASSERT_TRUE(db.addLoginInfo(camera.entry(2)));
    open();
    list->popSetAlarm(0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return alertTitled(L("setAlarmOffFail")) != nullptr; }, 10s));
    EXPECT_FALSE(list->loginActivityView()->isVisible());
    EXPECT_EQ(shown(0)->isAlarmOn, 2);
    EXPECT_EQ(sql("select is_alarm_on from device_info;"), "2\n");
    alertTitled(L("setAlarmOffFail"))->rightBtnClicked();

    // A row index the list no longer has: nothing is sent, the panel closes
    // and the user is told.
    const size_t seen = camera.commands.seen().size();
    list->popSetAlarm(1);
    EXPECT_FALSE(list->loginActivityView()->isVisible());
    EXPECT_TRUE(list->btnStopLogin()->isEnabled());
    EXPECT_EQ(toastText(list->window()), L("noticeDeviceNoLongerListed"));
    // The index is remembered even though it has no row: with one device only 0 is valid. Code
    // that reads it has to check it against the list first.
    EXPECT_EQ(list->nSelectedServerIndex(), 1);
    EXPECT_EQ(camera.commands.seen().size(), seen);
}
