// The demo fleet itself (sim/fleet.json), started as wqsim starts it, with
// the client pointed at it by the settings scripts/run writes for it
// (scripts/demo-settings): every camera logs in, plays, turns, flips, stores
// a preset and is armed on both roads; the fisheye camera's picture fills its circle; the
// LAN search on loopback finds the camera that is only on the LAN, which
// smart link teaches its network and config ID; an alarm
// the fleet raises reaches the list's badge; a language given on the command
// line stands for the system's. PNGs of the fisheye screen in two view modes
// and of the list with an alarm.
#include "app/alarms/AlarmPictureWorker.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/OneKeyAlarm.h"
#include "app/devices/ServerListViewController.h"
#include "app/settings/ClientSettings.h"
#include "app/stores/DataBaseManager.h"
#include "app/shell/DemoDevices.h"
#include "app/shell/LaunchOptions.h"
#include "app/live/PanoPlayViewController.h"
#include "app/screenkit/PanoPickers.h"
#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/NSWQWifiSmartConfig.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/pano/WQPanoPlayer.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"
#include "platform/PlatformInfo.h"
#include "platform/Push.h"
#include "sim/Fleet.h"
#include "sim/FleetRoles.h"
#include "sim/UdpServer.h"
#include "tests/app/live/LiveWorld.h"
#include "tests/support/DemoSettings.h"

#include <QProcess>

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <future>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const char *const kRelayName = "relay-1";

// sim/fleet.json running in this process with wqsim's roles, and the
// client's settings as the demo writes them for it. The LAN answers go to a
// port of the test's own instead of the fixed one, and alarms come only when
// a test raises them.
class DemoFleet {
public:
    DemoFleet()
    {
        setenv("WQSIM_MEDIA_DIR", (wqtest::sourceDir() + "/resources/media").c_str(), 1);
        sim::FleetConfig config;
        std::string error;
        EXPECT_TRUE(sim::FleetConfig::load(wqtest::sourceDir() + "/sim/fleet.json", &config, &error)) << error;
        answerPort = wqtest::freeUdpPort();
        for (sim::PeerSpec &p : config.peers) {
            if (p.role == "lan-search")
                p.options["answerPort"] = answerPort;
            if (p.role == "alarm")
                p.options["pushEverySeconds"] = 0;
        }
        sim::RoleRegistry roles;
        sim::registerFleetRoles(roles);
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        fleet->setLogger([this](const std::string &line) {
            if (line.rfind(std::string(kRelayName) + ": connection ", 0) == 0 && line.find(" from ") != std::string::npos)
                ++relayConnections;
        });
        EXPECT_TRUE(fleet->start(config, &error)) << error;

        // The settings the demo's own script writes for it.
        settingsText = wqtest::demoSettingsFor(*fleet);
        EXPECT_TRUE(ClientSettings::apply(settingsText, &error)) << error << "\n" << settingsText;
        SdkSettings s = SdkSettings::current();
        s.lanAnswerPort = answerPort;
        SdkSettings::set(s);
    }
    ~DemoFleet()
    {
        fleet->stop();
        SdkSettings::reset();
        ShellConfig::set(ShellConfig{});
    }

    // The entry of a camera reached at its own address and port (as the LAN
    // search finds it), or by its ID alone with the default address and port,
    // as the demo's list and the add form keep it.
    std::shared_ptr<WQDevice> entry(int32_t id, bool direct) const
    {
        const sim::CameraData c = fleet->camera(id)->snapshot();
        auto d = std::make_shared<WQDevice>();
        d->setDevID(id);
        d->strName = c.name;
        d->strUsername = c.user;
        d->strPassword = c.password;
        const sim::PeerInfo *own = fleet->find("camera", id);
        d->strServer = direct ? own->address : std::string("192.168.1.1");
        d->nPort = direct ? own->port : 8800;
        return d;
    }

    // Asks the fleet's alarm server for an alarm of the device, as
    // `wqsim alarm` does; the pushes it made.
    json raiseAlarm(int32_t id) const
    {
        const sim::PeerInfo *alarm = fleet->find("alarm");
        httplib::Client client(alarm->address, alarm->port);
        const httplib::Result reply = client.Post("/wqsim/alarm?dev=" + std::to_string(id), "", "text/plain");
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? json::parse(reply->body, nullptr, false).value("pushes", json::array()) : json::array();
    }

    std::unique_ptr<sim::Fleet> fleet;
    uint16_t answerPort = 0;
    std::string settingsText;
    std::atomic<int> relayConnections{0};
};

int storedPresets(const sim::CameraModel &camera, int preset)
{
    const json presets = camera.setting("presets");
    return presets.is_object() ? presets.value(std::to_string(preset), 0) : 0;
}

// The share of the image's samples (every 4th pixel of every 4th line) in
// the disc of the given radius around its centre that are not black.
double litShare(const QImage &image, double radius)
{
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    int lit = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            if (std::hypot(x - centre.x(), y - centre.y()) > radius)
                continue;
            ++samples;
            lit += qGray(image.pixel(x, y)) > 24 ? 1 : 0;
        }
    return samples ? double(lit) / samples : 0;
}

class DemoFleetTest : public livetest::LiveViewTest {
protected:
    void SetUp() override
    {
        LiveViewTest::SetUp();
        world = std::make_unique<DemoFleet>();
        ASSERT_TRUE(db.CleanLoginInfo());
        ASSERT_TRUE(db.cleanAlarmInfo());
    }
    void TearDown() override
    {
        list.reset();
        if (launcher && launcher->panoPlayViewController()->isPlaying())
            launcher->panoPlayViewController()->StopPlay(false);
        platform::PlatformInfo::setPreferredLanguages({});
        platform::Push::shared().unregisterDevice();
        LiveViewTest::TearDown();
        platform::Dispatch::waitForIdle(10s);
        world.reset();
    }

    // Opens the device as a tap on its row does; the screen once it draws
    // pictures, and its player and login.
    struct Opened {
        QWidget *screen = nullptr;
        std::shared_ptr<LoginHandle> login;
        bool pano = false;
    };
    Opened open(const std::shared_ptr<WQDevice> &device)
    {
        launcher->openDevice(device);
        Opened o;
        PanoPlayViewController *pano = launcher->panoPlayViewController();
        PlayViewController *live = launcher->playViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(pano) || Presenter::isPresented(live); },
                                      20s));
        o.pano = Presenter::isPresented(pano);
        o.screen = o.pano ? static_cast<QWidget *>(pano) : static_cast<QWidget *>(live);
        o.login = o.pano ? pano->loginParam() : live->loginParam();
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return o.pano ? pano->mediaPlayer()->picturesRendered() > 2 : live->mediaPlayer()->isShotcutEnable(); },
            30s));
        return o;
    }
    void close(const Opened &o)
    {
        if (o.pano)
            launcher->panoPlayViewController()->StopPlay(false);
        else
            launcher->playViewController()->StopPlay(false);
        launcher->PlayDelegateStopPlay();
        Presenter::dismiss(o.screen, false);
    }

    void openList()
    {
        list = std::make_unique<ServerListViewController>();
        list->SetFrameRect(QRect(0, 0, 320, 480));
        list->InitSurfaceSite(QRect(0, 0, 320, 480));
        list->show();
    }
    QWidget *row(size_t index) const { return list->rows().at(index); }

    std::unique_ptr<DemoFleet> world;
    DataBaseManager db;
    std::unique_ptr<ServerListViewController> list;
};

} // namespace

TEST_F(DemoFleetTest, EveryCameraLogsInPlaysTurnsFlipsStoresAPresetAndArmsOnBothRoads)
{
    const std::string alarms = wqtest::tempHome() + "/demo-arming.sqlite";
    ASSERT_EQ(world->fleet->cameras().size(), 4u);
    for (const auto &camera : world->fleet->cameras()) {
        const int32_t id = camera->deviceId();
        for (const bool direct : {true, false}) {
            SCOPED_TRACE(std::to_string(id) + (direct ? " directly" : " through the relay"));
            const std::shared_ptr<WQDevice> device = world->entry(id, direct);
            const int relayBefore = world->relayConnections.load();

            const Opened opened = open(device);
            ASSERT_TRUE(opened.login);
            EXPECT_EQ(opened.login->nResult, ResultCode::LoginSuccess);
            EXPECT_EQ(opened.login->isMRMode, !direct);
            const int32_t type = camera->snapshot().cameraType;
            EXPECT_EQ(opened.pano, type == 1 || type == 2);

            // A preset stored as the preset panel stores it: the camera keeps it.
            const int presets = storedPresets(*camera, 3);
            EXPECT_EQ(WQMediaPlayer::setPTZXLocationID(3, opened.login), ResultCode::LoginSuccess);
            EXPECT_EQ(storedPresets(*camera, 3), presets + 1);

            // Turned and flipped as the live view's pad and flip button do:
            // the messages ride the stream's link and the camera follows.
            const int moves = camera->setting("ptzMoves").is_number() ? camera->setting("ptzMoves").get<int>() : 0;
            const int flipTo = direct ? 1 : 3;
            if (opened.pano) {
                WQPanoPlayer *player = launcher->panoPlayViewController()->mediaPlayer();
                player->SetPTZActionLeft(true, false, false, false, 2);
                player->SetImageOrientation(flipTo);
            } else {
                WQMediaPlayer *player = launcher->playViewController()->mediaPlayer();
                player->SetPTZActionLeft(true, false, false, false, 2);
                player->SetImageOrientation(flipTo);
            }
            EXPECT_TRUE(wqtest::waitUntil([&] { return camera->setting("ptzMoves") == moves + 1; }, 20s));
            EXPECT_TRUE(wqtest::waitUntil([&] { return camera->setting("imageOrientation") == flipTo; }, 20s));

            // Armed as the row's alarm button arms a camera it has not armed yet.
            camera->setSetting("alarm", json{{"main", false}, {"alarmCtrl", false}, {"armed", false}});
            OneKeyAlarm arming(alarms);
            std::optional<bool> armed;
            arming.start(device, [&](bool ok, bool, const std::shared_ptr<WQDevice> &) { armed = ok; });
            ASSERT_TRUE(wqtest::waitUntil([&] { return armed.has_value(); }, 30s));
            EXPECT_TRUE(*armed);
            EXPECT_EQ(camera->setting("alarm").value("main", false), true);

            if (direct)
                EXPECT_EQ(world->relayConnections.load(), relayBefore) << "the relay was not needed";
            else
                EXPECT_GE(world->relayConnections.load(), relayBefore + 3) << "login, preset and arming were relayed";
            close(opened);
        }
    }
}

TEST_F(DemoFleetTest, TheDemoAccountGetsADeviceTokenAndFindsTodaysCloudRecordings)
{
    // The demo account logs in as the login screen logs it in, signed with
    // the server's own time.
    clock.set(double(QDateTime::currentSecsSinceEpoch()));
    std::promise<json> loggedIn;
    CLDNetworkOperation::shareOperation().loginWithUsername("13800138000", "demo1234",
        [&loggedIn](NetworkOperationResultCodeType type, const QString &, const json &data) {
            loggedIn.set_value(type == NetworkOperationResultCodeType::Success ? data : json());
        });
    std::future<json> reply = loggedIn.get_future();
    ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
    const CLDUser user = CLDUser::userWithInfoDict(reply.get());
    ASSERT_FALSE(user.accessToken.empty());

    // The fisheye camera, kept by its ID alone, answers through the relay.
    const std::shared_ptr<WQDevice> fisheye = world->entry(10002, false);
    CLDService service;
    service.serviceID = 7001;
    int32_t tokenResult = 0;
    std::string token;
    CLDNetworkOperation::shareOperation().deviceTokenWithDevice(*fisheye, service, user,
        [&](int32_t result, const std::string &value) {
            tokenResult = result;
            token = value;
        });
    EXPECT_EQ(tokenResult, 1001);
    EXPECT_NE(token, "0");

    // Today's recordings of the whole day, with the lens circle.
    CloudFileListInfo info;
    info.user = user;
    info.device = *fisheye;
    info.date = QDateTime::currentDateTime();
    info.start_time = QDateTime(QDate::currentDate(), QTime(0, 0));
    info.end_time = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
    int32_t listed = -1;
    size_t files = 0;
    std::shared_ptr<LoginHandle> handle;
    CLDNetworkOperation::shareOperation().cloudFileListWithInfoDict(
        info, [&](int32_t result, const RecFileList &list, const std::shared_ptr<LoginHandle> &h) {
            listed = result;
            files = list.size();
            handle = h;
        });
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(files, 48u);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->nCamType, 1);
    EXPECT_EQ(handle->nPanoRad, 470);
}

TEST_F(DemoFleetTest, TheFisheyeCameraFillsItsCircleInEveryMode)
{
    const Opened opened = open(world->entry(10002, false));
    ASSERT_TRUE(opened.pano);
    auto *screen = static_cast<PanoPlayViewController *>(opened.screen);
    WQPanoPlayer *player = screen->mediaPlayer();
    float x = 0, y = 0, r = 0;
    player->renderer().Circle(x, y, r);
    EXPECT_EQ(r, 470.f) << "the camera's own circle, inside its 960 x 960 picture";

    struct Mode {
        int mode;
        double radius; // of the view's disc that must be picture, as a share of half its width
        const char *name;
    };
    for (const Mode &m : {Mode{4, 1.4, "demo-fisheye-mode-4"}, Mode{0, 0.9, "demo-fisheye-mode-0"}}) {
        SCOPED_TRACE(m.name);
        screen->onImageQLClick();
        screen->panoModeView()->item(m.mode)->click();
        ASSERT_TRUE(wqtest::waitUntil([&] { return screen->rendererMode() == m.mode; }, 10s));
        const uint64_t drawn = player->picturesRendered();
        ASSERT_TRUE(wqtest::waitUntil([&] { return player->picturesRendered() > drawn + 5; }, 20s));
        livetest::savePictureOf(delegate->window(), m.name, [&] { screen->initInferface(); });
        const std::string path = wqtest::saveScreenPicture(player, std::string(m.name) + "-picture");
        const QImage grab(QString::fromStdString(path));
        ASSERT_FALSE(grab.isNull());
        // No black where the lens circle is drawn: the picture reaches every
        // part of it (a circle of another picture left all but a wedge black).
        EXPECT_GT(litShare(grab, m.radius * std::min(grab.width(), grab.height()) / 2), 0.97);
    }
    close(opened);
}

TEST_F(DemoFleetTest, TheLoopbackLanSearchFindsOnlyTheCameraThatIsOnTheLanAlone)
{
    LanSearchTimings t;
    t.answerWait = 500ms;
    LanSearchTimings::set(t);
    const std::optional<DeviceList> found = DeviceScanner::getLocalDeviceFromLan();
    LanSearchTimings::reset();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    const std::shared_ptr<WQDevice> &garden = found->front();
    EXPECT_EQ(garden->NDevID(), 10004);
    EXPECT_FALSE(world->fleet->camera(10004)->snapshot().listed);
    const sim::PeerInfo *own = world->fleet->find("camera", 10004);
    EXPECT_EQ(textOf(garden->strServer), own->address);
    EXPECT_EQ(garden->nPort, own->port);

    // It is in none of the demo's lists.
    std::string error;
    ASSERT_EQ(DemoDevices::seedIfEmpty(wqtest::sourceDir() + "/sim/fleet.json", db, &error), 3) << error;
    const std::optional<DeviceList> listed = db.getAllLoginInfo();
    ASSERT_TRUE(listed);
    for (const auto &d : *listed)
        EXPECT_NE(d->NDevID(), 10004);
}

// Smart link as the demo runs it: the group addresses stay on loopback,
// the unlisted camera reads the network's name, its password and the config
// ID from them, and then answers the LAN search with that config ID, as the
// wizard's search waits for.
TEST_F(DemoFleetTest, SmartLinkTeachesTheUnlistedCameraItsNetworkAndConfigId)
{
    EXPECT_EQ(FunctionTools::getCurrentWifiSSID().value_or(""), "Demo Wi-Fi") << "the demo names a network";
    // An odd number of GB 18030 bytes in both texts: each ends its last pair with 0.
    const std::string ssid = "\xe5\xae\xb6Net"; // "家Net", 5 bytes
    const std::string password = "pass1234x"; // 9 characters, 10 payload bytes with the digit
    std::atomic<bool> done{false};
    platform::Dispatch::globalAsync([&] {
        NSWQWifiSmartConfig::StartSmartConnectionSSID(ssid, password, 7);
        done = true;
    });
    const std::shared_ptr<sim::CameraModel> garden = world->fleet->camera(10004);
    const bool learnt = wqtest::waitUntil([&] { return garden->setting("smartLinkConfigId") == 7; }, 30s);
    NSWQWifiSmartConfig::StopSmartConnection();
    ASSERT_TRUE(wqtest::waitUntil([&] { return done.load(); }, 30s));
    ASSERT_TRUE(learnt);
    EXPECT_EQ(garden->setting("wifiSsid"), ssid);
    EXPECT_EQ(garden->setting("wifiPassword"), password);

    LanSearchTimings t;
    t.answerWait = 500ms;
    LanSearchTimings::set(t);
    const std::optional<DeviceList> found = DeviceScanner::getLocalDeviceFromLan();
    LanSearchTimings::reset();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front()->NDevID(), 10004);
    EXPECT_EQ(found->front()->nConfigID, 7);
}

TEST_F(DemoFleetTest, AnAlarmTheFleetRaisesReachesTheListsBadge)
{
    std::string error;
    ASSERT_EQ(DemoDevices::seedIfEmpty(wqtest::sourceDir() + "/sim/fleet.json", db, &error), 3) << error;
    platform::Push::setApplicationIconBadgeNumber(0);
    delegate->_isListModify = true;
    openList();
    delegate->initPush(true);
    // Registered at the alarm server: the phone with its push endpoint, then
    // the list's devices.
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return delegate->pushRegistration()._isDevcieRegisted() && !delegate->_isListModify; }, 30s));
    ASSERT_EQ(list->model()->serverList().at(0)->NDevID(), 10001);
    EXPECT_FALSE(row(0)->findChild<BedgeButton *>("btnAlarmMsg")->isShowBedge());

    const json pushes = world->raiseAlarm(10001);
    ASSERT_EQ(pushes.size(), 1u) << pushes.dump();
    EXPECT_EQ(pushes[0].value("status", 0), 200);
    EXPECT_EQ(pushes[0].value("endpoint", ""), platform::Push::shared().endpoint());
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->model()->serverList().at(0)->nAlarmMsgCount == 1; }, 20s));
    EXPECT_TRUE(row(0)->findChild<BedgeButton *>("btnAlarmMsg")->isShowBedge());
    EXPECT_EQ(platform::Push::applicationIconBadgeNumber(), 1);
    // The alarm's picture becomes the row's face: a small picture of what
    // the camera sees, not a block of one colour.
    ASSERT_TRUE(
        wqtest::waitUntil([&] { return !row(0)->findChild<UIImageView *>("imgPlayFace")->image().isNull(); }, 20s));
    EXPECT_GT(wqtest::coarseColours(row(0)->findChild<UIImageView *>("imgPlayFace")->image()), 20);
    QTest::qWait(50);
    EXPECT_FALSE(wqtest::saveWidgetPicture(list.get(), "demo-list-alarm-face").empty());
    for (const char *language : {"en", "cn"}) {
        Localization::load(QLatin1String(language));
        list->InitSurfaceLanguage();
        list->reloadTable();
        QTest::qWait(50);
        EXPECT_FALSE(wqtest::saveScreenPicture(list.get(), std::string("demo-list-alarm-") + language).empty());
    }
}

TEST_F(DemoFleetTest, ALanguageGivenOnTheCommandLineStandsForTheSystems)
{
    std::string error;
    ASSERT_EQ(DemoDevices::seedIfEmpty(wqtest::sourceDir() + "/sim/fleet.json", db, &error), 3) << error;
    platform::UserDefaults::standard().setStringList("AppleLanguages", {"en-US"});
    openList();
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->model()->serverList().size() == 3; }));
    for (const char *language : {"cn", "en"}) {
        SCOPED_TRACE(language);
        LaunchOptions options;
        QString message;
        ASSERT_EQ(LaunchOptions::parse({"wqclient", "--language", language}, &options, &message),
                  LaunchOptions::Outcome::Run)
            << message.toStdString();
        options.applyLanguage();
        EXPECT_EQ(Localization::language(), QLatin1String(language));
        // Only a phone set to Chinese offers the cloud service.
        list->reloadTable();
        ASSERT_EQ(list->rows().size(), 3u);
        const UIButton *cloud = row(0)->findChild<UIButton *>("btnCloudService");
        ASSERT_TRUE(cloud);
        const bool chinese = std::string(language) == "cn";
        EXPECT_EQ(!cloud->isHidden(), chinese);
        EXPECT_EQ(FunctionTools::prefersChineseLanguage(), chinese);
    }
    platform::UserDefaults::standard().remove("AppleLanguages");
}

TEST_F(DemoFleetTest, TheSeededAlarmsComeWithFullPicturesOnEveryRoad)
{
    // A camera's messages, oldest last: the third is redirected to a path on
    // the alarm server's last address, the second is answered by its id, the
    // first lies on the picture server (alarm version 20).
    std::atomic<int32_t> index{0};
    const std::shared_ptr<WQDevice> camera = world->entry(10001, true);
    const AlarmMessageList list = AlarmServerClient::AlarmGetMessageList(*camera, 0, index);
    ASSERT_EQ(list.messages.size(), 3u);
    // What the alarm list will ask for a message.
    const auto requestFor = [&camera](const AlarmMessage &m) {
        AlarmPictureRequest r;
        r.devID = m.nDevID;
        r.alarmID = m.nSaveID;
        r.usr = camera->strUsername;
        r.pwd = camera->strPassword;
        r.hasPosition = m.hasPosition;
        r.alarmTime = m.llAlarmTime;
        r.imageIP = m.strImageIP;
        r.version = m.nAlarmLevel;
        return r;
    };
    std::vector<int32_t> versions;
    for (const auto &m : list.messages) {
        SCOPED_TRACE(m->nSaveID);
        versions.push_back(m->nAlarmLevel);
        const AlarmPictureRequest r = requestFor(*m);
        const AlarmPictureResult result = AlarmPictureWorker::fetch(r, index);
        EXPECT_TRUE(result.hasPosition);
        EXPECT_EQ(result.rects.size(), 2u);
        const auto shown = AlarmPictureWorker::apply(result, 0, r.devID, r.alarmID, 1.0, {});
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->image.size(), QSize(320, 240));
    }
    EXPECT_EQ(versions, (std::vector<int32_t>{1, 1, 20}));

    // An alarm raised now has its full picture too.
    world->raiseAlarm(10001);
    const AlarmMessageList raised = AlarmServerClient::AlarmGetMessageList(*camera, list.messages[0]->llAlarmTime, index);
    ASSERT_EQ(raised.messages.size(), 1u);
    EXPECT_TRUE(raised.messages[0]->hasPosition);
    EXPECT_FALSE(AlarmPictureWorker::fetch(requestFor(*raised.messages[0]), index).picture.isEmpty());
}
