// The LAN search panel end to end: the SDK's LAN search finds simulated
// cameras in a network namespace of the test's own (the question is a
// broadcast); the panel orders them, takes the user's selection and
// corrections, and adds exactly the selected new devices to the local store
// or the cloud account's local copy. Pictures of both pages in English and
// Chinese.
#include "tests/WQSDK/connect/LanSearchNamespace.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/SearchAnimations.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/devices/UIWQSearchView.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "sim/LanSearchResponder.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/support/SqliteCli.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Three cameras answer: 30002 and 30003 are new, 30001 is the user's.
const char *const kCameras = R"({
  "peers": [
    { "role": "lan-search", "name": "ls-c", "transport": "udp", "address": "127.0.0.13",
      "options": { "mac": "AA:BB:CC:00:00:03", "deviceId": 30003 } },
    { "role": "lan-search", "name": "ls-a", "transport": "udp", "address": "127.0.0.11",
      "options": { "mac": "AA:BB:CC:00:00:01", "deviceId": 30001 } },
    { "role": "lan-search", "name": "ls-b", "transport": "udp", "address": "127.0.0.12",
      "options": { "mac": "AA:BB:CC:00:00:02", "deviceId": 30002 } }
  ]
})";
// With no peers the fleet has nobody to answer, so a search over it must end with an empty result.
const char *const kNoCameras = R"({ "peers": [] })";

// Builds a device the user already has, for seeding the local store or the account copy before a
// search. No name or password is set here.
std::shared_ptr<WQDevice> listed(int32_t id, const char *server)
{
    auto d = std::make_shared<WQDevice>();
    d->setDevID(id);
    d->strServer = server; // another address than the answer's: matched by ID only
    d->strUsername = "admin";
    return d;
}

// Sorting makes the comparison independent of the order the store returns. Duplicates are kept, so
// a device stored twice makes the comparison fail.
std::vector<int32_t> idsOf(const DeviceList &list)
{
    std::vector<int32_t> ids;
    for (const auto &d : list)
        ids.push_back(d->NDevID());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A test calls startLan, seeds the store or account copy, then calls openPanel and search. The
// blocks given to the panel only count and hide, so a test can still inspect the panel after it
// has closed.
class LanSearchPanel : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        lantest::useLoopbackLan();
        CLDDatabaseManager::defaultManager().setDatabasePath(dir.filePath(QStringLiteral("cloud.db")).toStdString());
    }
    void TearDown() override
    {
        // The panel's blocks capture this fixture, so the panel goes first, while the fixture and
        // the window above it still exist. The pointer is null, and the delete harmless, when a
        // test stopped before openPanel.
        delete panel;
        DeviceScanner::reset();
        // Queued work gets up to ten seconds to finish while the simulated network still stands.
        // The hub was started on the fleet, so it is released before the fleet.
        platform::Dispatch::waitForIdle(10s);
        ProgressOverlay::dismiss();
        hub.reset();
        fleet.reset();
        LanSearchTimings::reset();
        SdkSettings::reset();
        ShellTest::TearDown();
    }

    // The assertions only leave this function, not the test. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would carry on without a network.
    void startLan(const char *config)
    {
        sim::FleetConfig fc;
        std::string error;
        ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
        sim::RoleRegistry roles;
        sim::registerLanSearchResponder(roles);
        // The registry is moved into the fleet, so the responder has to be registered before this
        // line.
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        ASSERT_TRUE(fleet->start(fc, &error)) << error;
        hub = lantest::startLanHub(*fleet, "127.255.255.255", uint16_t(SdkSettings::current().lanSearchPort), &error);
        ASSERT_NE(hub, nullptr) << error;
    }

    // Launches the application and lays the panel over the root screen.
    void openPanel()
    {
        // A test may launch the application itself beforehand or open a second panel; the
        // application is launched only once.
        if (!delegate)
            launch();
        QWidget *root = delegate->viewController();
        ASSERT_NE(root, nullptr);
        // The root view becomes the parent, but the fixture deletes the panel explicitly. Before
        // calling this again, delete the old panel, or it stays under the root with nothing here
        // pointing to it.
        panel = new UIWQSearchView(root);
        panel->setGeometry(root->rect());
        panel->setDismissBlock([this] {
            ++dismissals;
            panel->hide();
        });
        panel->setSaveBlock([this] {
            ++saves;
            panel->hide();
        });
        panel->show();
        panel->raise();
    }

    // Searches and waits for the result page.
    void search()
    {
        // The searching page and its animation must be up as soon as startSearch returns, before
        // any event is processed. The page's disappearance is then taken as the end of the search.
        panel->startSearch();
        ASSERT_TRUE(panel->vSearchingView()->isVisible());
        ASSERT_TRUE(panel->imgvSearchingBg()->isAnimate());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !panel->vSearchingView()->isVisible(); }, 30s));
        EXPECT_TRUE(panel->vResultContanerView()->isVisible());
        EXPECT_FALSE(panel->imgvSearchingBg()->isAnimate());
    }

    // Unlike idsOf, this keeps the order of the rows, because the order is what the tests check.
    std::vector<int32_t> shownIDs() const
    {
        std::vector<int32_t> ids;
        for (const auto &d : panel->searchDeviceList())
            ids.push_back(d->NDevID());
        return ids;
    }
    void tapSelect(int row) { QTest::mouseClick(panel->cell(row)->btnSelect(), Qt::LeftButton); }
    // The click is sent to the row widget itself, near its top left corner, and not to its select
    // button.
    void tapRow(int row) { QTest::mouseClick(panel->cell(row), Qt::LeftButton, {}, QPoint(20, 20)); }

    QTemporaryDir dir;
    // Declared before the hub, so that even without TearDown the hub would be destroyed first.
    std::unique_ptr<sim::Fleet> fleet;
    std::unique_ptr<sim::UdpServer> hub;
    UIWQSearchView *panel = nullptr;
    int dismissals = 0;
    int saves = 0;
};

} // namespace

TEST_F(LanSearchPanel, OrdersSelectsCorrectsAndAddsExactlyTheSelectedDevices)
{
    // Stands ahead of startLan, so that the simulated cameras open their sockets inside the test's
    // own network namespace.
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kCameras));
    DataBaseManager store;
    ASSERT_TRUE(store.addLoginInfo(*listed(30001, "10.9.9.9")));
    openPanel();
    // The configuration lists the cameras as 30003, 30001, 30002, so the order expected below
    // cannot be just the order of the configuration.
    ASSERT_NO_FATAL_FAILURE(search());

    // New devices first, each group by ID; the user's device is marked.
    EXPECT_EQ(shownIDs(), (std::vector<int32_t> { 30002, 30003, 30001 }));
    EXPECT_FALSE(panel->cell(2)->btnSelect()->isVisible());
    EXPECT_TRUE(panel->cell(2)->lblNotice()->isVisible());
    EXPECT_EQ(panel->cell(2)->lblNotice()->text(), L("btnIsInList"));
    EXPECT_TRUE(panel->cell(0)->btnSelect()->isVisible());
    // The camera has no name yet, so the row shows its ID. After the correction further down, the
    // row of 30003 shows the name instead.
    EXPECT_EQ(panel->cell(0)->lblInfo()->text(), QStringLiteral("30002"));

    // The answers come selected: clear-all shows, and the add is possible.
    struct Step {
        const char *name;
        std::function<void()> act;
        bool selectAllShown;
        bool addEnabled;
        std::vector<bool> checked; // rows 0 and 1
    };
    // The steps build on each other, each starting from the selection the one before left.
    // Select-all shows as long as a new device is unchecked, and the add is enabled once one is
    // checked: in the last step one of two is checked, so both hold.
    const Step steps[] = {
        { "as found", [] {}, false, true, { true, true } },
        { "clear all", [&] { QTest::mouseClick(panel->btnSearchInverse(), Qt::LeftButton); }, true, false,
            { false, false } },
        { "select all", [&] { QTest::mouseClick(panel->btnSearchSelectAll(), Qt::LeftButton); }, false, true,
            { true, true } },
        { "clear all again", [&] { QTest::mouseClick(panel->btnSearchInverse(), Qt::LeftButton); }, true, false,
            { false, false } },
        { "one checked", [&] { tapSelect(1); }, true, true, { false, true } },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(panel->btnSearchSelectAll()->isVisible(), s.selectAllShown);
        EXPECT_EQ(panel->btnSearchInverse()->isVisible(), !s.selectAllShown);
        EXPECT_EQ(panel->btnAddSelect()->isEnabled(), s.addEnabled);
        // Row 2 is left out because the user's own device offers no select button. For the others,
        // the model's flag and the button's picture must agree.
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(panel->searchDeviceList()[size_t(row)]->isSelect, s.checked[size_t(row)]) << row;
            EXPECT_EQ(imageNameOf(panel->cell(row)->btnSelect()),
                s.checked[size_t(row)] ? "btn_signal_checked.png" : "btn_signal_uncheck.png");
        }
    }

    // A tap on the user's device does nothing; on a new one it opens the
    // modify panel, whose save changes only the found entry.
    tapRow(2);
    EXPECT_FALSE(panel->vModifyView()->isVisible());
    tapRow(1);
    ASSERT_TRUE(panel->vModifyView()->isVisible());
    EXPECT_FALSE(panel->vModifyView()->btnModify()->isEnabled());
    // Selecting the whole text first makes the typed keys replace what the field holds; otherwise
    // they would be inserted into it.
    for (auto [field, text] : { std::pair { panel->vModifyView()->tfName(), "Hall" },
             std::pair { panel->vModifyView()->tfUsername(), "viewer" },
             std::pair { panel->vModifyView()->tfPassword(), "pw9" } }) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(text));
    }
    QTest::mouseClick(panel->vModifyView()->btnSave(), Qt::LeftButton);
    EXPECT_FALSE(panel->vModifyView()->isVisible());
    const auto &corrected = panel->searchDeviceList()[1];
    EXPECT_EQ(textOf(corrected->strName), "Hall");
    EXPECT_EQ(textOf(corrected->strUsername), "viewer");
    EXPECT_TRUE(corrected->isSelect);
    EXPECT_EQ(panel->cell(1)->lblInfo()->text(), QStringLiteral("Hall"));
    EXPECT_EQ(store.getAllLoginInfo()->size(), 1u); // nothing stored yet

    // The add stores exactly the selected new device, corrected.
    delegate->_isToLoadDeviceList = delegate->_isListModify = false;
    // Both flags were cleared just before, so finding them set afterwards proves that this press
    // set them. Only row 1, device 30003, is checked at this point.
    QTest::mouseClick(panel->btnAddSelect(), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(delegate->_isToLoadDeviceList && delegate->_isListModify);
    // A failed read becomes an empty list, which fails the comparison below without dereferencing
    // an empty optional.
    const DeviceList stored = store.getAllLoginInfo().value_or(DeviceList {});
    EXPECT_EQ(idsOf(stored), (std::vector<int32_t> { 30001, 30003 }));
    for (const auto &d : stored)
        if (d->NDevID() == 30003) {
            EXPECT_EQ(textOf(d->strName), "Hall");
            EXPECT_EQ(textOf(d->strUsername), "viewer");
            EXPECT_EQ(textOf(d->strPassword), "pw9");
            // The address is the one from which ls-c answered; the modify panel was not used to
            // change it.
            EXPECT_EQ(textOf(d->strServer), "127.0.0.13");
        }
}

TEST_F(LanSearchPanel, APartlyFailedAddStoresNothingTwice)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kCameras));
    DataBaseManager store;
    ASSERT_TRUE(store.getAllLoginInfo().has_value()); // the file and its tables
    // The path is put together from the store's own folder and file name, so the trigger lands in
    // the database the panel writes to.
    const std::string file = FunctionTools::documentsFolder() + "/" + DataBaseManager::kFileName;
    // The store refuses one of the devices.
    wqtest::sqliteCli(file,
        "create trigger refuse before insert on device_info when new.dev_id = 30003 "
        "begin select raise(abort, 'refused'); end;");
    openPanel();
    ASSERT_NO_FATAL_FAILURE(search());
    // The store is empty here, so all three cameras are new and come selected. 30001 and 30002 go
    // in, and the trigger aborts the insert of 30003.
    QTest::mouseClick(panel->btnAddSelect(), Qt::LeftButton);
    // Without an alert this gives an empty string, so the comparison fails with a readable
    // message.
    const auto alert = [] {
        const auto shown = widgetstest::takeShownAlert();
        return shown ? shown->first : QString();
    };
    EXPECT_EQ(alert(), L("noticeAddFail"));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(idsOf(*store.getAllLoginInfo()), (std::vector<int32_t> { 30001, 30002 }));
    // What was stored now shows as in the list.
    EXPECT_EQ(shownIDs(), (std::vector<int32_t> { 30001, 30002, 30003 }));
    // The rows keep the order of the search and are not sorted again, although 30003 is now the
    // only new device and new devices otherwise come first.
    EXPECT_TRUE(panel->cell(1)->lblNotice()->isVisible());
    EXPECT_TRUE(panel->cell(2)->btnSelect()->isVisible());

    wqtest::sqliteCli(file, "drop trigger refuse;");
    // 30003 is still selected from the first attempt, so this press has only that device left to
    // add.
    QTest::mouseClick(panel->btnAddSelect(), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(idsOf(*store.getAllLoginInfo()), (std::vector<int32_t> { 30001, 30002, 30003 }));
}

TEST_F(LanSearchPanel, WithAnAccountTheSelectedDevicesWaitInTheAccountCopyForBinding)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kCameras));
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
    // Only the account copy is seeded, not the local store, so 30001 can be placed last only by
    // looking it up in the account copy.
    ASSERT_EQ(cloud.addDevices({ listed(30001, "10.9.9.9") }), 1);
    openPanel();
    ASSERT_NO_FATAL_FAILURE(search());
    EXPECT_EQ(shownIDs(), (std::vector<int32_t> { 30002, 30003, 30001 }));

    QTest::mouseClick(panel->btnSearchInverse(), Qt::LeftButton);
    tapSelect(0);
    QTest::mouseClick(panel->btnAddSelect(), Qt::LeftButton);
    // With an account the add finishes later: the overlay is up when the click returns, and the
    // save block runs once events are processed. With the local store, saves has already changed
    // when the click returns.
    EXPECT_TRUE(ProgressOverlay::isVisible());
    // A second press while the add completes starts nothing.
    QTest::mouseClick(panel->btnAddSelect(), Qt::LeftButton);
    // Waiting for more than zero ends the wait even if the block ran twice; the exact count is
    // checked once the overlay has gone.
    ASSERT_TRUE(wqtest::waitUntil([&] { return saves > 0; }));
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(idsOf(cloud.deviceList()), (std::vector<int32_t> { 30001, 30002 }));
    ASSERT_NE(cloud.deviceWithID(30002), nullptr);
    // The newly added device carries -1 while the seeded one keeps 0, so the two stay
    // distinguishable in the account copy.
    EXPECT_EQ(cloud.deviceWithID(30002)->ServerStatu, -1);
    EXPECT_EQ(cloud.deviceWithID(30001)->ServerStatu, 0);
}

TEST_F(LanSearchPanel, StopDropsTheLateResultAndAnEmptySearchCloses)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kCameras));
    openPanel();
    // Called directly, because the search helper would wait for the result page and leave nothing
    // to cancel.
    panel->startSearch();
    QTest::mouseClick(panel->btnSearchCancel(), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(panel->imgvSearchingBg()->isAnimate());
    // The scanner runs its course; its answer has nowhere to go.
    ASSERT_TRUE(platform::Dispatch::waitForIdle(30s));
    // A result handed to the main thread is delivered only when events run. The second round
    // catches whatever the first one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->searchDeviceList().empty());
    EXPECT_FALSE(panel->vResultContanerView()->isVisible());
    EXPECT_EQ(dismissals, 1);

    // Nothing answers: a toast, and the panel closes.
    hub.reset();
    fleet.reset();
    ASSERT_NO_FATAL_FAILURE(startLan(kNoCameras));
    // The dismiss block hid the panel after the cancel. The same panel is used again, which also
    // shows that a stopped search does not block the next one.
    panel->show();
    panel->startSearch();
    ASSERT_TRUE(wqtest::waitUntil([&] { return dismissals == 2; }, 30s));
    const auto toasts = delegate->window()->findChildren<ToastView *>();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last()->text(), L("noticeNoNewDEVFound"));
}

TEST_F(LanSearchPanel, PicturesInEachLanguage)
{
    WQ_RUN_IN_OWN_NETNS(false);
    ASSERT_NO_FATAL_FAILURE(startLan(kCameras));
    DataBaseManager store;
    ASSERT_TRUE(store.addLoginInfo(*listed(30001, "10.9.9.9")));
    launch();
    for (const char *language : { "en", "cn" }) {
        // The language is loaded before the panel is built, so that the new panel takes its texts
        // from it. The panel of the previous round is deleted for the same reason.
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        delete panel;
        openPanel();
        panel->startSearch();
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), std::string("lan-search-searching-") + language).empty());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !panel->vSearchingView()->isVisible(); }, 30s));
        // Unchecking 30003 puts all three kinds of row into one picture: checked, unchecked and
        // already in the list.
        tapSelect(1);
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), std::string("lan-search-result-") + language).empty());
    }
}
