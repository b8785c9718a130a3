// The demo device list: the reply read into relay records, the fetch
// through the real web client from the simulated preview server with its
// fallback to the simulated alarm server, the 300 s rule on the replaceable
// clock, and the demo page (two items a row, each opening its device through
// the entry's own relay). Pictures of the page in English and Chinese.
#include "app/devices/DemoList.h"
#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/SdkSettings.h"
#include "app/devices/DeviceDemoView.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "platform/JsonNesting.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"
#include "sim/PreviewServer.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/app/widgets/ShownAlert.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The password follows from the ID, so camera 70005 has "demo-70005". Entry and camera built from
// the same ID therefore agree on the credentials, which the relay login at the end of the file
// depends on.
sim::CameraData demoCamera(int32_t id, const std::string &name)
{
    sim::CameraData c;
    c.deviceId = id;
    c.name = name;
    c.password = "demo-" + std::to_string(id);
    return c;
}

// Five demo cameras behind a relay at relayPort, the last without a picture.
json fiveDevices(uint16_t relayPort)
{
    // The position in this array gives the ID: "Gate" is 70001 and "Garage" is 70005. Tests rely
    // on this order when they index the list or the items.
    const char *names[] = { "Gate", "Shop", "Office", "Garden", "Garage" };
    json devices = json::array();
    for (int i = 0; i < 5; ++i)
        devices.push_back(sim::PreviewServer::deviceEntry(
            demoCamera(70001 + i, names[i]), "127.0.0.1", relayPort, i < 4));
    return devices;
}

} // namespace

TEST(DemoList, ARepliesEntriesBecomeRelayRecords)
{
    const std::string picture = sim::AlarmServer::kSamplePictureBase64;
    // A picture split by line breaks, as Base64 encoders often send it.
    const std::string broken = picture.substr(0, 10) + "\r\n" + picture.substr(10);
    // Four entries give three records, because the plain string is skipped without spoiling the
    // rest. The result is text here and a number in the replies further down, and both are
    // accepted. The later entries leave out most fields on purpose.
    const json reply = {
        { "result", "1" },
        { "devices",
            json::array({
                { { "dev_id", 70001 }, { "name", "大门" }, { "name_en", "Gate" }, { "port", "5656" },
                    { "username", "guest" }, { "password", "p&w=1" }, { "mrserver", "relay.test" }, { "mrport", 8800 },
                    { "image", broken } },
                "not an entry",
                { { "dev_id", " 70002x" }, { "name_en", "Shop" }, { "mrport", "9900" }, { "image", "@@@" } },
                { { "dev_id", 7.9 } },
            }) },
    };
    // The flag picks "name" or "name_en" with no fallback between them. The second entry has only
    // "name_en", so its Chinese name is empty.
    for (bool chinese : { false, true }) {
        SCOPED_TRACE(chinese);
        const auto list = DemoList::demoDevicesFromReply(reply.dump(), chinese);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 3u);
        const WQDevice &gate = *(*list)[0];
        EXPECT_EQ(gate.NDevID(), 70001);
        EXPECT_EQ(textOf(gate.strName), chinese ? "大门" : "Gate");
        EXPECT_EQ(gate.nAddType, AddType::RelayOnly);
        // The reply carries no address for the device itself. Server and domain are both made from
        // the ID, while the relay's address and port are kept apart in strMRServer and nMRPort.
        EXPECT_EQ(textOf(gate.strDomain), WQDevice::relayDomain(70001));
        EXPECT_EQ(textOf(gate.strServer), textOf(gate.strDomain));
        EXPECT_EQ(gate.nPort, 5656);
        EXPECT_EQ(textOf(gate.strUsername), "guest");
        EXPECT_EQ(textOf(gate.strPassword), "p&w=1");
        EXPECT_EQ(textOf(gate.strMRServer), "relay.test");
        EXPECT_EQ(gate.nMRPort, 8800);
        ASSERT_TRUE(gate.imageFace);
        // The picture has its full size although a line break was put into its Base64 text after
        // ten characters, so the break was skipped in decoding.
        EXPECT_EQ(gate.imageFace->size(), QSize(4, 4));
        const WQDevice &shop = *(*list)[1];
        // The text " 70002x" is read past its leading space and up to the first character that is
        // no digit.
        EXPECT_EQ(shop.NDevID(), 70002);
        EXPECT_EQ(textOf(shop.strName), chinese ? "" : "Shop");
        EXPECT_EQ(shop.nMRPort, 9900);
        EXPECT_FALSE(shop.imageFace) << "a picture that does not decode is none";
        EXPECT_EQ((*list)[2]->NDevID(), 7);
    }
    // Nothing usable: the old list stays.
    for (const char *body : { "", "garbage", "[]", R"({"devices":[{"dev_id":1}]})", R"({"result":1,"devices":[]})",
             R"({"result":1,"devices":{"dev_id":1}})", R"({"result":1})" }) {
        // The bodies fail for different reasons: no JSON at all, an array at the top, no "result",
        // an empty device array, an object where the array belongs, and no "devices". Each gives
        // no list instead of an empty one, which lets a caller tell "keep what you have" from
        // "replace it".
        SCOPED_TRACE(body);
        EXPECT_FALSE(DemoList::demoDevicesFromReply(body, false));
    }
    // Nested past the JSON bound, the same reply is no JSON; at the bound it
    // is read as it is.
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000) }) {
        SCOPED_TRACE(levels);
        const auto list = DemoList::demoDevicesFromReply(sim::deepenJson(reply.dump(), levels), false);
        // A missing list counts as size 0, so one comparison covers both outcomes: three records
        // at the bound, none one level above it or far beyond.
        EXPECT_EQ(list ? list->size() : 0u, levels <= wire::kMaxJsonNesting ? 3u : 0u);
    }
    // A newer fetch took over: nothing is delivered.
    EXPECT_FALSE(DemoList::demoDevicesFromReply(reply.dump(), false, [] { return false; }));

    // Numbers as text or as numbers, clamped to 32 bits.
    const struct {
        // Text is read as an optional sign and leading digits, so "+12abc" gives 12, and fractions
        // are cut towards zero, so -7.9 gives -7. Integers too large are clamped, as with 2 to the
        // power of 40, which becomes INT32_MAX. The floating-point 1e20 is not clamped but gives
        // 0.
        json value;
        int32_t expected;
    } numbers[] = { { "123", 123 }, { " -5", -5 }, { "+12abc", 12 }, { "abc", 0 }, { 7.9, 7 }, { -7.9, -7 },
        { "99999999999", INT32_MAX }, { "-99999999999", INT32_MIN }, { 1e20, 0 },
        { json(uint64_t(1) << 40), INT32_MAX }, { nullptr, 0 } };
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.value.dump());
        // The same value goes into the ID and the port, so one pass checks both fields. An ID that
        // reads as 0 still makes a record.
        const json one = { { "result", 1 }, { "devices", json::array({ { { "dev_id", n.value }, { "port", n.value } } }) } };
        const auto list = DemoList::demoDevicesFromReply(one.dump(), false);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->front()->NDevID(), n.expected);
        EXPECT_EQ(list->front()->nPort, n.expected);
    }
}

namespace {

// A play delegate that keeps the handles it is given.
struct RecordingDelegate : PlayDelegate {
    // Storing the shared pointer keeps the handle alive after the call, so the test can read the
    // login result later.
    void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) override { started.push_back(handle); }
    void PlayDelegateStopPlay() override {}
    void hideTabView(int32_t) override { ++hides; }
    void ShowTabView(int32_t) override { ++shows; }
    std::vector<std::shared_ptr<LoginHandle>> started;
    int hides = 0;
    int shows = 0;
};

// Runs the real list screen against two web servers on loopback, one for previews and one for
// alarms, each with a device list of its own. A list's IDs therefore tell which server it came
// from.
class DemoListScreen : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        std::string why;
        // Port 0 lets the system choose a free port. The settings below can be filled in only
        // after both servers have started, because the chosen ports are known only then.
        ASSERT_TRUE(previewHttp.start({ "127.0.0.4" }, 0, &why)) << why;
        alarm->setPreviewList(alarmList);
        ASSERT_TRUE(alarmHttp.start({ "127.0.0.1" }, 0, &why)) << why;
        SdkSettings s = SdkSettings::current();
        s.previewServer = "127.0.0.4";
        s.previewPort = previewHttp.port();
        s.alarmServer = s.alarmRecServer1 = s.alarmRecServer2 = "127.0.0.1";
        s.alarmPort = alarmHttp.port();
        SdkSettings::set(s);
        // Replaces the connection check with a fixed yes, so the result does not depend on the
        // network of the machine that runs the test.
        ServerListViewController::setNetworkCheck([] { return true; });
    }
    void TearDown() override
    {
        // The order matters. The screen goes first so that it starts nothing new, then background
        // work gets time to finish while the servers it may be talking to still run. Alerts left
        // over are closed one per call until none remains, and the servers stop last.
        screen.reset();
        platform::Dispatch::waitForIdle(10s);
        while (widgetstest::takeShownAlert()) { }
        ServerListViewController::setNetworkCheck({});
        previewHttp.stop();
        alarmHttp.stop();
        ShellTest::TearDown();
    }
    ServerListViewController &open()
    {
        launch();
        screen = std::make_unique<ServerListViewController>();
        screen->setPlayDelegate(&play);
        screen->SetFrameRect(QRect(0, 0, 320, 519));
        screen->InitSurfaceSite(QRect(0, 0, 320, 519));
        screen->show();
        return *screen;
    }
    // Refreshes and waits until the refresh button is back.
    void refresh()
    {
        // The click hides the refresh button at once and the end of the fetch brings it back, so
        // the button serves as the signal. isHidden() reads the button's own state. isVisible()
        // would also be false whenever the demo page itself is not shown, as in the first screen
        // test.
        screen->onDemoFreshClick();
        EXPECT_TRUE(screen->vDeviceDemoView()->btnDemoFresh()->isHidden());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->vDeviceDemoView()->btnDemoFresh()->isHidden(); }, 20s));
    }
    std::vector<int32_t> demoIDs() const
    {
        std::vector<int32_t> ids;
        for (const auto &d : screen->serverDemoList())
            ids.push_back(d->NDevID());
        return ids;
    }

    listtest::DeviceListWorld peers; // loopback roads for the list's workers
    std::shared_ptr<sim::PreviewServer> preview = std::make_shared<sim::PreviewServer>();
    std::shared_ptr<sim::PreviewServer> alarmList = std::make_shared<sim::PreviewServer>();
    std::shared_ptr<sim::AlarmServer> alarm = std::make_shared<sim::AlarmServer>();
    // Built from the handler of preview, which therefore has to be declared above it. The same
    // holds for alarmHttp and alarm.
    sim::HttpServer previewHttp { preview->handler(), "preview" };
    sim::HttpServer alarmHttp { alarm->handler(), "alarm" };
    RecordingDelegate play;
    // Holds a pointer to play, so it is declared after it and would be destroyed before it even
    // without the reset in TearDown.
    std::unique_ptr<ServerListViewController> screen;
};

} // namespace

TEST_F(DemoListScreen, PreviewServerFirstThenTheAlarmServerAndAnUnusableReplyKeepsTheList)
{
    // No test step here logs in to a device, so the relay port in the entries is never used.
    preview->setDevices(fiveDevices(1));
    alarmList->setDevices(json::array({ sim::PreviewServer::deviceEntry(demoCamera(80001, "Alarm A"), "127.0.0.1", 1, false),
        sim::PreviewServer::deviceEntry(demoCamera(80002, "Alarm B"), "127.0.0.1", 1, false) }));
    open();
    clock.set(1'800'000'000.0);
    // The steps build on each other: ids is the list expected on screen after the step, which for
    // a step that replaces nothing is the list left by the one before.
    struct Step {
        const char *what;
        sim::HttpFault previewFault;
        sim::HttpFault alarmFault;
        std::optional<std::string> previewBody;
        std::vector<int32_t> ids;
        int alarmAsked;
        bool replaced;
    };
    const std::vector<int32_t> five { 70001, 70002, 70003, 70004, 70005 };
    const std::vector<int32_t> two { 80001, 80002 };
    // Only an empty or missing preview reply leads to the alarm server. A reply that has content
    // but cannot be used, such as an empty device list, an error page or JSON nested too deep,
    // ends the fetch with the old list kept and alarmAsked at 0.
    const Step steps[] = {
        { "the preview server answers", sim::HttpFault::None, sim::HttpFault::None, std::nullopt, five, 0, true },
        { "an empty preview reply: the alarm server's list", sim::HttpFault::EmptyBody, sim::HttpFault::None,
            std::nullopt, two, 1, true },
        { "no preview reply: the alarm server's list", sim::HttpFault::Drop, sim::HttpFault::None, std::nullopt, two,
            1, true },
        { "an empty device list is no list", sim::HttpFault::None, sim::HttpFault::None,
            std::string(R"({"result":1,"devices":[]})"), two, 0, false },
        { "both silent", sim::HttpFault::Drop, sim::HttpFault::Drop, std::nullopt, two, 1, false },
        { "an error page from both", sim::HttpFault::ServerErrorHtml, sim::HttpFault::ServerErrorHtml, std::nullopt,
            two, 0, false },
        { "a preview reply nested past the JSON bound is one that cannot be read", sim::HttpFault::DeepJson,
            sim::HttpFault::None, std::nullopt, two, 0, false },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        previewHttp.setFault(0, s.previewFault);
        alarmHttp.setFault(0, s.alarmFault);
        // Without a value the server goes back to answering from its device list, which undoes the
        // fixed body of the fourth step.
        preview->setRawBody(s.previewBody);
        // The server's record of requests grows over all steps, so each step counts only what it
        // added.
        const size_t alarmBefore = alarmHttp.requests().size();
        const int64_t timeBefore = screen->llDemoGetTime();
        // Moves the clock so that a new fetch time differs from the old one. The second and third
        // steps expect the same two IDs, and only the time shows that the third replaced the list.
        clock.advance(10);
        refresh();
        EXPECT_EQ(demoIDs(), s.ids);
        EXPECT_EQ(alarmHttp.requests().size() - alarmBefore, size_t(s.alarmAsked));
        EXPECT_EQ(screen->llDemoGetTime(), s.replaced ? ServerListViewController::absoluteTimeNow() : timeBefore);
    }
    // What was asked for, and where.
    const auto asked = previewHttp.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().target, "/GetPreviewServer/PreviewSelectServletDeviceInfo?param=get_priview_device");
    // Both servers are asked with the same last path part and query, but under a different first
    // directory.
    const auto fallback = alarmHttp.requests();
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.front().target, "/GetAlarmMsg/PreviewSelectServletDeviceInfo?param=get_priview_device");
}

TEST_F(DemoListScreen, ComingOnScreenFetchesOnlyWhenTheListIsOlderThan300Seconds)
{
    preview->setDevices(fiveDevices(1));
    ServerListViewController &list = open();
    clock.set(1'800'000'000.0);
    // The number rises by one with each fetch that is started, so a started fetch can be seen at
    // once without waiting for a reply.
    auto fetches = [&] { return list.model()->nDemoListGetterThreadID.load(); };
    const int32_t first = fetches();
    list.viewDidAppear(); // no list yet: a fetch
    EXPECT_EQ(fetches(), first + 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return list.serverDemoList().size() == 5; }, 20s));
    // The fetch time counts from a later epoch than the clock, so the clock's 1,800,000,000
    // becomes 821,692,800.
    EXPECT_EQ(list.llDemoGetTime(), 1'800'000'000 - 978'307'200);
    const struct {
        double after; // seconds since the last fetch
        // The limit itself does not count as too old: 300 seconds fetch nothing and 301 do. The
        // visit that fetches has to come last, since it starts a new age for the list.
        bool fetched;
    } visits[] = { { 200, false }, { 300, false }, { 301, true } };
    double at = 0;
    for (const auto &v : visits) {
        SCOPED_TRACE(v.after);
        // The offsets all count from the first fetch, so the clock moves only by the difference:
        // 200, then 100, then 1 second.
        clock.advance(v.after - at);
        at = v.after;
        const int32_t before = fetches();
        const int asked = preview->requestCount();
        list.viewWillDisappear();
        list.viewDidAppear();
        EXPECT_EQ(fetches(), before + (v.fetched ? 1 : 0));
        if (v.fetched) {
            // The counter shows that a fetch was started. This waits for its request to reach the
            // server as well.
            EXPECT_TRUE(wqtest::waitUntil([&] { return preview->requestCount() == asked + 1; }, 20s));
        }
    }
}

TEST_F(DemoListScreen, TwoItemsARowAndATapLogsInThroughTheEntrysRelay)
{
    // The last demo device is reached through a simulated relay.
    listtest::LoginCamera camera(demoCamera(70005, "Garage"));
    // Knows a single route, from 70005 to the simulated camera's port, and turns every other ID
    // away. The lambda refers to camera, which is declared first and so outlives the relay.
    sim::RelayServer relay([&](int32_t id) -> std::optional<sim::RelayRoute> {
        if (id == 70005)
            return sim::RelayRoute { camera.model, "127.0.0.1", camera.server.port() };
        return std::nullopt;
    });
    sim::TcpServer relayServer(relay.loginHandler(), "relay-login");
    std::string why;
    // The relay server has to run before the device list is made, because its port is written into
    // the entries.
    ASSERT_TRUE(relayServer.start("127.0.0.1", 0, &why)) << why;
    preview->setDevices(fiveDevices(relayServer.port()));
    ServerListViewController &list = open();
    list.viewDidAppear();
    ASSERT_TRUE(wqtest::waitUntil([&] { return list.serverDemoList().size() == 5; }, 20s));

    widgetstest::mouseClick(list.btnDemoList());
    DeviceDemoView *page = list.vDeviceDemoView();
    EXPECT_EQ(list.m_nListMode(), ServerListViewController::Demo);
    EXPECT_EQ(play.hides, 1);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->lblDeviceDemoTitle()->text(), L("lblDemoList"));
    EXPECT_EQ(page->rowCount(), 3);
    const auto items = page->items();
    ASSERT_EQ(items.size(), 5u);
    // Square tiles with one gap round each, at the screen's edges as
    // between them and between the rows.
    const int gap = DeviceDemoView::kSectionHeaderHeight;
    const int side = page->rowHeight();
    // Two tiles and three gaps share the width: one gap at each edge and one in the middle.
    EXPECT_EQ(side, (page->tvDemoListView()->width() - 3 * gap) / 2);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->device()->NDevID(), 70001 + int32_t(i));
        EXPECT_EQ(items[i]->size(), QSize(side, side));
        // Even records at the left end, odd ones at the right end.
        EXPECT_EQ(items[i]->x(), i % 2 == 0 ? gap : page->tvDemoListView()->width() - gap - side);
        // i - i % 2 is the left item of the same row, so item 3 is compared with item 2, and an
        // even item with itself.
        EXPECT_EQ(items[i]->parentWidget(), items[i - i % 2]->parentWidget());
        // Each row has the gap above it.
        EXPECT_EQ(items[i]->parentWidget()->y(), gap + int(i / 2) * (side + gap));
    }
    // Three rows are more than a shorter page shows: the table scrolls to
    // the last.
    const QSize pageSize = page->size();
    // Leaves room for the top bar, two rows and the three gaps around them, so the third row falls
    // below the edge.
    page->resize(pageSize.width(), 2 * side + 3 * gap + DeviceDemoView::kTopHeight);
    QScrollArea *table = page->tvDemoListView();
    ASSERT_GT(items.back()->parentWidget()->geometry().bottom(), table->viewport()->height());
    EXPECT_GT(table->widget()->height(), items.back()->parentWidget()->geometry().bottom());
    table->ensureWidgetVisible(items.back(), 0, 0);
    // With margins of 0 the table scrolls only as far as needed, which puts the lower edge of the
    // last tile exactly on the lower edge of the viewport.
    EXPECT_EQ(items.back()->mapTo(table->viewport(), QPoint(0, side)).y(), table->viewport()->height());
    table->verticalScrollBar()->setValue(0);
    page->resize(pageSize);
    EXPECT_EQ(items[0]->currentTitle(), QStringLiteral("Gate"));
    // A picture decoded from the reply has no image name. The fifth entry sends none and gets the
    // named default.
    EXPECT_TRUE(imageNameOf(items[0]).isEmpty()) << "the entry's own picture";
    EXPECT_EQ(imageNameOf(items[4]), QStringLiteral("deviceFace.png"));
    wqtest::saveScreenPicture(&list, "demo-list-en");

    // Chinese names from "name".
    Localization::load(QStringLiteral("cn"));
    list.onShowDemoClick(list.btnDemoList());
    // Names are chosen when a reply is read into records, so the new language shows only after
    // another fetch. An ASSERT inside refresh() leaves only that function, and this wrapper makes
    // the test stop as well.
    ASSERT_NO_FATAL_FAILURE(refresh());
    EXPECT_EQ(list.vDeviceDemoView()->items()[0]->currentTitle(), QStringLiteral("Gate (demo)"));
    wqtest::saveScreenPicture(&list, "demo-list-cn");
    // The language applies to the whole process, so it is set back for what follows.
    Localization::load(QStringLiteral("en"));

    // A tap: a relay login with the entry's relay and credentials.
    widgetstest::mouseClick(list.vDeviceDemoView()->items()[4]);
    // Item 4 is device 70005, the one ID the relay can route. The login runs in the background,
    // and the delegate receives its handle when playing is to start.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !play.started.empty(); }, 20s));
    EXPECT_EQ(play.started.front()->nResult, ResultCode::LoginSuccess);
    EXPECT_EQ(play.started.front()->nDevID, 70005);

    // Going back reverses what opening the page did: the mode is Normal again and the tab view,
    // hidden once, is shown once.
    widgetstest::mouseClick(list.vDeviceDemoView()->btnDemoBack());
    EXPECT_EQ(list.m_nListMode(), ServerListViewController::Normal);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(play.shows, 1);
}
