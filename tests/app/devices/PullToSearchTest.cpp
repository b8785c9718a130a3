// Pull-to-search on the device list, end to end: the mouse drags the list
// past its top, the SDK's LAN search asks simulated cameras on loopback (a
// hub on 127.0.0.1 hands each question to every answerer, the answers come
// to a free port), new devices land in the local store or in the cloud
// account's copy, from where the account sync binds them at the simulated
// cloud server, and a toast tells the outcome.
#include "app/devices/PullToSearch.h"
#include "app/account/LoginAlertController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/MainTabViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "sim/LanSearchResponder.h"
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/app/widgets/ShownAlert.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Cameras answering the LAN search: each ID on an answerer of its own
// behind one hub. The search lists them by MAC address, which follows the ID.
class LanAnswers {
public:
    explicit LanAnswers(const std::vector<int32_t> &cameras)
    {
        const uint16_t answerPort = listtest::freeUdpPort();
        std::string why;
        std::vector<uint16_t> ports;
        for (int32_t id : cameras) {
            sim::LanSearchAnswerSpec spec;
            spec.deviceId = id;
            spec.mac = QString::asprintf("AA:BB:CC:00:%02X:%02X", id / 256 % 256, id % 256).toStdString();
            spec.answerPort = answerPort;
            spec.port = 5656;
            answerers_.push_back(std::make_unique<sim::UdpServer>(
                sim::makeLanSearchResponder(spec, nullptr, "127.0.0.1", 5656), "lan-search"));
            EXPECT_TRUE(answerers_.back()->start("127.0.0.1", 0, &why)) << why;
            ports.push_back(answerers_.back()->port());
        }
        hub_ = std::make_unique<sim::UdpServer>(
            [ports](const sim::Datagram &d, sim::UdpReply &reply) {
                for (uint16_t p : ports)
                    reply.sendTo("127.0.0.1", p, d.bytes);
            },
            "hub");
        EXPECT_TRUE(hub_->start("127.0.0.1", 0, &why)) << why;
        SdkSettings s = SdkSettings::current();
        s.lanSearchAddress = "127.0.0.1";
        s.lanSearchPort = hub_->port();
        s.lanAnswerPort = answerPort;
        s.apFallbackAddress = "127.0.0.99"; // nothing listens there
        SdkSettings::set(s);
    }
    ~LanAnswers()
    {
        DeviceScanner::reset();
        hub_->stop();
        for (auto &a : answerers_)
            a->stop();
    }
    size_t questions() const { return hub_->received().count(); }

private:
    std::vector<std::unique_ptr<sim::UdpServer>> answerers_;
    std::unique_ptr<sim::UdpServer> hub_;
};

WQDevice stored(int32_t id, const char *server, const char *password = "pw")
{
    WQDevice d;
    d.setDevID(id);
    d.strName = "Camera " + std::to_string(id);
    d.strServer = std::string(server);
    d.nPort = 1; // nothing listens: a login fails at once
    d.strUsername = std::string("admin");
    d.strPassword = std::string(password);
    return d;
}

// Drags the list with the button held through the points given (down from
// where the drag starts) and lets go at the last; afterMove runs after each
// move, with its point.
void drag(ServerListViewController &screen, const std::vector<int> &path,
    const std::function<void(int)> &afterMove = {})
{
    QWidget *viewport = screen.pullTable()->viewport();
    // The viewport moves down with the pull: positions are fixed on screen.
    const QPoint start = viewport->mapToGlobal(QPoint(100, 30));
    auto at = [&](int dy) { return viewport->mapFromGlobal(start + QPoint(0, dy)); };
    widgetstest::mousePress(viewport, at(0));
    for (int dy : path) {
        widgetstest::mouseMove(viewport, at(dy));
        if (afterMove)
            afterMove(dy);
    }
    widgetstest::mouseRelease(viewport, at(path.back()));
}

void pull(ServerListViewController &screen, int points)
{
    drag(screen, { points / 2, points });
}

QStringList toastTexts(QWidget *window)
{
    QStringList texts;
    for (ToastView *t : window->findChildren<ToastView *>())
        texts << t->text();
    return texts;
}

void closeAlerts()
{
    while (widgetstest::takeShownAlert()) { }
}

class PullToSearchTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        ServerListViewController::setNetworkCheck([] { return true; });
    }
    void TearDown() override
    {
        screen.reset();
        DeviceScanner::reset();
        platform::Dispatch::waitForIdle(10s);
        closeAlerts();
        ServerListViewController::setNetworkCheck({});
        ShellTest::TearDown();
    }
    void open(const std::vector<WQDevice> &devices)
    {
        DataBaseManager db;
        for (const WQDevice &d : devices)
            ASSERT_TRUE(db.addLoginInfo(d));
        delegate->_isToLoadDeviceList = true;
        screen = std::make_unique<ServerListViewController>();
        screen->show();
    }
    void expectIdleHeader()
    {
        RefreshHeaderView *header = screen->refreshHeaderView();
        EXPECT_FALSE(screen->model()->isSearching.load());
        EXPECT_EQ(header->refreshLabel()->text(), L("pullToSearch"));
        EXPECT_FALSE(header->refreshSpinner()->isAnimating());
        EXPECT_EQ(screen->pullTable()->contentInsetTop(), 0);
    }

    listtest::DeviceListWorld peers; // relay and dispatch for the logins
    std::unique_ptr<ServerListViewController> screen;
};

} // namespace

TEST_F(PullToSearchTest, SeventyPointsSearchAndTheToastTellsWhatWasFound)
{
    launch();
    struct Case {
        const char *what;
        std::vector<int32_t> answering;
        std::vector<WQDevice> before;
        QString toast;
        std::vector<int32_t> listed; // newest first
    };
    const Case cases[] = {
        { "two new devices", { 101, 102 }, {}, L("noticeAddDevice") + " 101 102", { 102, 101 } },
        { "only a stored device answers", { 101 }, { stored(101, "10.0.0.9") }, L("noticeSearchFinish"),
            { 101 } },
        { "nobody answers", {}, { stored(103, "10.0.0.9") }, L("noticeNoNewDEVFound"), { 103 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        LanAnswers lan(c.answering);
        open(c.before);
        RefreshHeaderView *header = screen->refreshHeaderView();

        // 69 points: the header says to pull on, and letting go does nothing.
        drag(*screen, { 30, 69 }, [&](int dy) {
            EXPECT_EQ(header->refreshLabel()->text(), L("pullToSearch"));
            EXPECT_FALSE(header->isArrowTurned());
            EXPECT_TRUE(header->isVisible());
            EXPECT_EQ(screen->pullTable()->contentOffsetY(), -dy);
        });
        EXPECT_FALSE(screen->model()->isSearching.load());
        EXPECT_EQ(screen->pullTable()->contentOffsetY(), 0);
        EXPECT_FALSE(header->isVisible());
        // Past 70 points the header says to let go; back at exactly 70 it
        // asks to pull on again, but letting go there searches.
        drag(*screen, { 71, 70 }, [&](int dy) {
            EXPECT_EQ(header->refreshLabel()->text(), L(dy > 70 ? "releaseToStartSearch" : "pullToSearch"));
            EXPECT_EQ(header->isArrowTurned(), dy > 70);
            EXPECT_FALSE(screen->model()->isSearching.load());
            EXPECT_EQ(lan.questions(), 0u) << "no search before letting go";
        });
        // Exactly 70 points: the search runs under the header.
        ASSERT_TRUE(screen->model()->isSearching.load());
        EXPECT_EQ(header->refreshLabel()->text(), L("lblSearching"));
        EXPECT_TRUE(header->refreshSpinner()->isAnimating());
        EXPECT_FALSE(header->refreshArrow()->isVisible());
        EXPECT_EQ(screen->pullTable()->contentInsetTop(), 70);
        EXPECT_TRUE(header->isVisible());
        if (c.before.empty())
            wqtest::saveScreenPicture(screen.get(), "pull-to-search-en");

        ASSERT_TRUE(wqtest::waitUntil([&] { return toastTexts(screen.get()).contains(c.toast); }, 20s))
            << toastTexts(screen.get()).join('|').toStdString();
        EXPECT_GE(lan.questions(), 1u);
        expectIdleHeader();
        std::vector<int32_t> listed;
        for (const auto &d : screen->model()->serverList())
            listed.push_back(d->NDevID());
        EXPECT_EQ(listed, c.listed);
        for (const auto &d : screen->model()->serverList()) {
            if (d->NDevID() == 103)
                continue;
            // As the LAN search gives them: on the LAN, user admin; a new
            // device with no password.
            EXPECT_EQ(textOf(d->strServer), "127.0.0.1");
            EXPECT_EQ(d->nOnlineStat, 102);
            EXPECT_EQ(textOf(d->strUsername), "admin");
            if (c.before.empty()) {
                EXPECT_EQ(textOf(d->strPassword), "");
                EXPECT_EQ(d->nAddType, AddType::LanSearch);
            } else {
                EXPECT_EQ(textOf(d->strPassword), "pw");
            }
        }
        screen.reset();
        platform::Dispatch::waitForIdle(10s);
    }
}

TEST_F(PullToSearchTest, PullingDuringASearchOrOutsideTheNormalListStartsNothing)
{
    launch();
    Localization::load(QStringLiteral("cn"));
    LanAnswers lan({ 101 });
    open({ stored(103, "10.0.0.9") });
    RefreshHeaderView *header = screen->refreshHeaderView();

    // In the edit list the header shows neither text nor arrow.
    screen->ShowEditListView();
    pull(*screen, 90);
    EXPECT_FALSE(screen->model()->isSearching.load());
    EXPECT_FALSE(header->refreshLabel()->isVisibleTo(header));
    EXPECT_FALSE(header->refreshArrow()->isVisibleTo(header));
    screen->ShowNormalListView();

    pull(*screen, 80);
    ASSERT_TRUE(screen->model()->isSearching.load());
    const int32_t generation = screen->model()->nCurrentSearchID.load();
    // The search's answer waits for this thread: the inset follows a pull
    // between 0 and 70 points, and letting go starts no second search.
    pull(*screen, -30);
    EXPECT_EQ(screen->pullTable()->contentInsetTop(), 40);
    EXPECT_EQ(screen->model()->nCurrentSearchID.load(), generation);
    EXPECT_EQ(header->refreshLabel()->text(), L("lblSearching"));
    wqtest::saveScreenPicture(screen.get(), "pull-to-search-cn");

    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return toastTexts(screen.get()).contains(L("noticeAddDevice") + " 101"); }, 20s));
    expectIdleHeader();
}

// Opening a device while a search runs ends the search on screen but keeps
// what it finds: the new device is stored and listed, without a toast, also
// when the online check's LAN sweep comes in between. The
// LAN address loop the search paused comes back only when nobody else took
// charge of it meanwhile: the live view, coming up, rests the list's workers
// (as the tab controller does) and brings them back itself.
TEST_F(PullToSearchTest, OpeningADeviceDuringASearchStillStoresWhatItFinds)
{
    launch();
    for (const bool liveViewUp : { true, false }) {
        SCOPED_TRACE(liveViewUp ? "the live view came up" : "the login failed");
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        LanAnswers lan({ 102 });
        open({ stored(10001, "127.0.0.1") });
        pull(*screen, 70);
        ASSERT_TRUE(screen->model()->isSearching.load());

        screen->didSelectRow(0);
        EXPECT_FALSE(screen->model()->isSearching.load());
        EXPECT_EQ(screen->refreshHeaderView()->refreshLabel()->text(), L("pullToSearch"));
        EXPECT_EQ(screen->pullTable()->contentInsetTop(), 0);
        if (liveViewUp)
            screen->viewWillDisappear();
        // The online check, no longer held by a search on screen, sweeps the
        // LAN and moves the search generation before the answer is handled
        // (on a loaded machine it did so at any moment).
        ++screen->model()->nCurrentSearchID;
        const int32_t loop = screen->model()->nIPUpdatehreadID.load();

        ASSERT_TRUE(wqtest::waitUntil([&] { return screen->model()->serverList().size() == 2; }, 20s));
        EXPECT_EQ(screen->model()->serverList().front()->NDevID(), 102);
        WQDevice probe;
        probe.setDevID(102);
        EXPECT_TRUE(DataBaseManager().isInfoExist(probe));
        EXPECT_TRUE(delegate->_isListModify);
        EXPECT_EQ(screen->model()->nIPUpdatehreadID.load() != loop, !liveViewUp);
        for (const QString &t : toastTexts(screen.get()))
            EXPECT_FALSE(t.startsWith(L("noticeAddDevice"))) << t.toStdString();
        delegate->_isListModify = false;
        screen.reset();
        platform::Dispatch::waitForIdle(10s);
    }
}

// Logged in to an account: a new device goes into the account's copy marked
// to be bound, and the account sync binds it at the cloud server; a device
// the account already holds is left alone.
TEST_F(PullToSearchTest, WithAnAccountNewDevicesAreBoundAndKnownOnesLeftAlone)
{
    clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    ProgressOverlay::setMinimumDismissTime(5);
    QTemporaryDir dir;
    cloudtest::CloudApiWorld world;
    const std::string cloudFile = dir.filePath(QStringLiteral("cloud.db")).toStdString();
    CLDDatabaseManager::defaultManager().setDatabasePath(cloudFile);
    sim::CloudAccount a;
    a.username = a.mobile = "13800138000";
    a.password = "demo1234";
    const int64_t userID = world.server->addAccount(a);
    CLDUser user;
    user.userID = userID;
    user.username = a.username;
    CLDDatabaseManager::defaultManager().updateUserInfo(user);
    CLDDatabaseManager::defaultManager().updateAccessToken(world.server->issueToken(userID));
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    world.server->addDevice(userID, { 101, "admin", "", 0, "" });
    auto cached = std::make_shared<WQDevice>(stored(101, "10.0.0.9", "cached-pw"));
    CLDDatabaseManager::defaultManager().addDevices({ cached });

    LanAnswers lan({ 101, 102 });
    launch();
    ServerListViewController *list = MainTabViewController::existingInstance()->serverListViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->model()->cloudAnswers.load() == 1; }, 10s));
    pull(*list, 70);
    ASSERT_TRUE(list->model()->isSearching.load());
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return toastTexts(list->window()).contains(L("noticeAddDevice") + " 102"); }, 20s))
        << toastTexts(list->window()).join('|').toStdString();

    // Stored marked to be bound, then bound by the account sync.
    EXPECT_TRUE(wqtest::waitUntil(
        [&] {
            for (const sim::CloudDevice &d : world.server->devices(userID))
                if (d.deviceID == 102)
                    return true;
            return false;
        },
        20s))
        << "the device waiting to be bound was not bound";
    EXPECT_TRUE(wqtest::waitUntil(
        [&] {
            const auto added = CLDDatabaseManager::defaultManager().deviceWithID(102);
            return added && added->ServerStatu == ServerListModel::kBound;
        },
        10s));
    // The known device was neither counted nor marked.
    const auto known = CLDDatabaseManager::defaultManager().deviceWithID(101);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->ServerStatu, ServerListModel::kBound);

    if (LoginAlertController *prompt = LoginAlertController::current())
        prompt->cancelButtonPressed();
    ProgressOverlay::dismiss();
    delegate.reset();
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
}
