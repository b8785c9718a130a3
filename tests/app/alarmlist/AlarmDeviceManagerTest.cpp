// The sensor manager against the simulated camera and relay, through the
// real SDK: the list page (no sensors, numbers), the form's titles and what
// it sends, the pick lists, learning and adding (a sensor just added listed
// with the id the camera gave it, deleted at once), a refusal that is shown
// and sent again on the other route, a list that cannot be read, the route that
// worked, and a list that ends a learning run. Pictures of the three pages
// and a pick list in English and Chinese.
#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmDeviceManagerViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/WQSelectSwitch.h"
#include "platform/Dispatch.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/WholeTexts.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using nlohmann::json;
using Pick = AlarmDeviceManagerViewController::PickList;

namespace {

// Two records that differ on purpose: ids 0 and 1 leave 2 as the lowest free id, one is on and one
// off, preset -1 stands beside preset 0, and level 3 beside an out-of-range 7. Address 4660 comes
// back in the learning test as a sensor already known. Tests index these by position, so keep the
// order.
json twoSensors()
{
    return json::array({ { { "id", 0 }, { "name", "Front door" }, { "address", 4660 }, { "enabled", true },
                             { "type", 1 }, { "level", 3 }, { "preset", -1 } },
        { { "id", 1 }, { "name", "厨房烟感" }, { "address", 8738 }, { "enabled", false }, { "type", 2 },
            { "level", 7 }, { "preset", 0 } } });
}

// Runs the whole application shell with a SettingsWorld behind it. Tests drive the screen by
// clicks and wait on its deliveredResults() counter. They then compare three things: what the page
// shows, what the screen's own list holds, and what the simulated camera stored.
class SensorManagerTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        shelltest::ShellTest::SetUp();
        launch();
        // After the launch, which sets the SDK's own roads.
        world = std::make_unique<settingstest::SettingsWorld>();
        // Four presets give the preset pick list five rows, the extra one for "unlinked". The row
        // counts and the 200 pixel height checked below depend on this number.
        world->camera->update([](sim::CameraData &c) {
            c.privileges.presets = true;
            c.presetCount = 4;
        });
        world->camera->setSetting("sensors", twoSensors());
        delegate->window()->show();
        // The tests ask isVisible() of nested widgets, which is false for every child as long as
        // the window itself is not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
    }
    void TearDown() override
    {
        // The pointer is null when the screen has already been deleted, as it may be after closing
        // itself on a failed list.
        if (screen)
            delete screen.data();
        // Workers may still be talking to the simulated servers, so they must finish before the
        // world that holds those servers goes away.
        EXPECT_TRUE(platform::Dispatch::waitForIdle(std::chrono::seconds(20)));
        world.reset();
        shelltest::ShellTest::TearDown();
    }

    // Presents the manager and lists the camera's sensors as the alarm panel
    // does; waits for the list.
    AlarmDeviceManagerViewController *open(std::shared_ptr<WQDevice> device = nullptr)
    {
        // The result counter is read before the list is requested, so an answer that comes quickly
        // still counts. The wait also ends if the screen disappears, because a list that cannot be
        // read closes it. Callers may therefore get null back. A timeout is only recorded as a
        // failure and the test goes on.
        screen = new AlarmDeviceManagerViewController;
        Presenter::present(screen, false);
        screen->setDeviceInfo(device ? device : world->device());
        const int before = screen->deliveredResults();
        screen->getAlarmDeviceList();
        EXPECT_TRUE(wqtest::waitUntil([&] { return !screen || screen->deliveredResults() > before; }, 20s));
        return screen;
    }

    // Waits until the counter has passed the given value and returns the new count, ready to be
    // passed in for the next wait. Take the first value before the action that causes the result.
    // The screen must still exist, as it is not checked here.
    int waitForResult(int before)
    {
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->deliveredResults() > before; }, 20s));
        return screen->deliveredResults();
    }

    // Texts of the notices not explicitly hidden. isHidden() looks at the toast's own state, so a
    // toast is still listed if only a parent of it is invisible.
    std::vector<QString> toasts() const
    {
        std::vector<QString> out;
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            if (!t->isHidden())
                out.push_back(t->text());
        return out;
    }
    // Compares with the key's text in the language loaded now, so a toast raised under another
    // language is not counted.
    int toastCount(const char *key) const
    {
        const auto all = toasts();
        return int(std::count(all.begin(), all.end(), L(key)));
    }

    // Row numbers follow the sensor list, and the row after the last sensor is the one for adding.
    // The result is null if the row is some other kind of cell.
    AlarmDeviceTableViewCell *sensorRow(int row) const
    {
        return qobject_cast<AlarmDeviceTableViewCell *>(screen->tbvAlarmDeviceList()->rowAt(row));
    }
    void tapRow(RowTable *table, int row) { QTest::mouseClick(table->rowAt(row), Qt::LeftButton); }

    // What the camera itself keeps, as opposed to the screen's copy in alarmDeviceList(). The
    // other camera, lanCamera, has a store of its own.
    json stored() const { return world->camera->setting("sensors"); }
    // Counts only commands that reached the main camera. Those answered by the other one are
    // recorded in lanCommands and do not appear here.
    size_t seenCommands(int32_t code) const
    {
        const auto seen = world->commands.seen();
        return size_t(std::count_if(seen.begin(), seen.end(), [code](const sim::CommandSeen &s) { return s.code == code; }));
    }

    // Takes one picture per language. The page's texts are set again by initInferface(), and the
    // callback must then rebuild whatever was filled in under the previous language. English comes
    // last and stays loaded, which the text comparisons after a call rely on.
    void savePictures(const std::string &name, const std::function<void()> &show, const wqtest::TextRules &rules = {})
    {
        for (const char *language : { "cn", "en" }) {
            Localization::load(QLatin1String(language));
            screen->initInferface();
            show();
            // Lets the event loop run so that layout and painting are done before the window is
            // captured.
            QTest::qWait(50);
            EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), name + "-" + language, rules).empty());
        }
    }

    std::unique_ptr<settingstest::SettingsWorld> world;
    // A guarded pointer, because the screen can be deleted while a test is still running.
    QPointer<AlarmDeviceManagerViewController> screen;
};

} // namespace

TEST_F(SensorManagerTest, ACameraWithoutSensorsShowsOnlyTheAddRow)
{
    // Replaces the two sensors from SetUp. This has to come before open(), which reads the list at
    // once.
    world->camera->setSetting("sensors", json::array());
    open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frontPage(), screen->vAlarmDeviceListView());
    EXPECT_TRUE(screen->tbvAlarmDeviceList()->isVisible());
    EXPECT_FALSE(screen->configActivityView()->isVisible());
    // With no sensors the table is not empty: the row for adding is there.
    ASSERT_EQ(screen->tbvAlarmDeviceList()->rowCount(), 1);
    EXPECT_TRUE(sensorRow(0)->lblAddNotice()->isVisible());
    EXPECT_EQ(sensorRow(0)->lblAddNotice()->text(), L("btnAddAlarmDevice"));
    EXPECT_FALSE(sensorRow(0)->lblName()->isVisible());
}

TEST_F(SensorManagerTest, TheListAndTheFormShowTheSensorsAsTheCameraKeepsThem)
{
    open();
    // Two sensors and the row for adding.
    ASSERT_EQ(screen->tbvAlarmDeviceList()->rowCount(), 3);
    EXPECT_EQ(sensorRow(0)->lblID()->text(), "0");
    EXPECT_EQ(sensorRow(1)->lblName()->text(), QString::fromUtf8("厨房烟感"));
    EXPECT_EQ(sensorRow(1)->lblAddress()->text(), "8738");
    EXPECT_TRUE(sensorRow(2)->lblAddNotice()->isVisible());
    EXPECT_TRUE(screen->isPTZXPIR());
    EXPECT_EQ(screen->nPTZXCount(), 4);
    // The names ("Front door", "厨房烟感") are one kind, at one size.
    savePictures("sensor-list", [&] {
        // Rows already built keep the texts of the earlier language, so the table is filled again
        // for each picture.
        screen->tbvAlarmDeviceList()->reloadData();
        screen->showAlarmDeviceList();
    }, { .oneSize = { { "sensor names", { "Front door", "厨房烟感" }, 15 } } });

    // The expected form for each seeded sensor. Sensor 0 has level 3 and preset -1, so it reads
    // high and unlinked. Type and level are keys translated in the loop, while the preset text is
    // translated right here, after the pictures have left English loaded.
    const struct {
        int row;
        const char *type;
        const char *level;
        QString preset;
        bool enabled;
    } rows[] = {
        { 0, "lblAlarmDeviceAccessCtrl", "lblAlarmLevelH", L("lblUnlink"), true },
        // A level outside 1 to 3 shows as low; preset 0 is the first point.
        { 1, "lblAlarmDeviceSmokeFeeling", "lblAlarmLevelL", L("lblPoint") + "1", false },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        tapRow(screen->tbvAlarmDeviceList(), r.row);
        EXPECT_EQ(screen->frontPage(), screen->vModifyDeviceView());
        EXPECT_EQ(screen->lblModifyDeviceTitle()->text(), L("lblModfiyDeviceTitle"));
        EXPECT_EQ(screen->dropDown(Pick::Type)->currentTitle(), L(r.type));
        EXPECT_EQ(screen->dropDown(Pick::Level)->currentTitle(), L(r.level));
        EXPECT_EQ(screen->dropDown(Pick::Preset)->currentTitle(), r.preset);
        EXPECT_EQ(screen->enableSwitch()->isOn(), r.enabled);
        // The address of a sensor that already exists cannot be edited; only its other fields can.
        EXPECT_FALSE(screen->tfAddresseCode()->isEnabled());
        EXPECT_TRUE(screen->btnModifyEnsure()->isVisible());
        EXPECT_TRUE(screen->btnDeleteEnsure()->isVisible());
        EXPECT_FALSE(screen->btnAddEnsure()->isVisible());
        EXPECT_TRUE(screen->lblPTZXID()->isVisible());
        // Going back is also what lets the next round tap a row of the list.
        QTest::mouseClick(screen->btnModifyDeviceBack(), Qt::LeftButton);
        EXPECT_EQ(screen->frontPage(), screen->vAlarmDeviceListView());
    }

    // The second sensor, sent back unchanged but for its preset: its level 7,
    // shown as low but not picked again, returns as 7; the first point as 0.
    tapRow(screen->tbvAlarmDeviceList(), 1);
    savePictures("sensor-form", [&] { screen->showModifyDeviceView(1); });
    QTest::mouseClick(screen->dropDown(Pick::Preset), Qt::LeftButton);
    ASSERT_TRUE(screen->pickOverlay(Pick::Preset)->isVisible());
    // "Unlinked" plus the four presets.
    EXPECT_EQ(screen->pickTable(Pick::Preset)->rowCount(), 5);
    // The height counts the presets and not the rows: 4 x 50 = 200, although the table has five
    // rows.
    EXPECT_EQ(screen->pickTable(Pick::Preset)->height(), 200) << "50 points a preset";
    savePictures("sensor-pick-preset", [&] { screen->showPickList(Pick::Preset, false); });
    tapRow(screen->pickTable(Pick::Preset), 1);
    EXPECT_FALSE(screen->pickOverlay(Pick::Preset)->isVisible());
    // The form counts by pick list row, with 0 for unlinked, so it is one above the camera's
    // number: row 1 is the camera's preset 0. The stored value and the list entry checked below
    // both use the camera's numbering.
    EXPECT_EQ(screen->nPTZXID(), 1);
    const int before = screen->deliveredResults();
    QTest::mouseClick(screen->btnModifyEnsure(), Qt::LeftButton);
    waitForResult(before);
    EXPECT_EQ(toastCount("noticeModifyOK"), 1);
    EXPECT_EQ(screen->frontPage(), screen->vAlarmDeviceListView());
    const json kept = stored()[1];
    // The default of -9 makes a missing key fail the check instead of passing as a real value.
    EXPECT_EQ(kept.value("preset", -9), 0);
    EXPECT_EQ(kept.value("level", -9), 7);
    EXPECT_EQ(kept.value("name", ""), "厨房烟感");
    EXPECT_EQ(screen->alarmDeviceList()[1].nPTZXID, 0);
}

TEST_F(SensorManagerTest, APickListClosesOnATouchBesideItWithTheChoiceKept)
{
    open();
    tapRow(screen->tbvAlarmDeviceList(), 0);
    QTest::mouseClick(screen->dropDown(Pick::Level), Qt::LeftButton);
    ASSERT_TRUE(screen->pickOverlay(Pick::Level)->isVisible());
    // Rows start at 0 and levels at 1, so the first sensor's level 3 is row 2. nAlarmLevel() below
    // holds the row, not the level.
    auto *checked = qobject_cast<SelectItemTableViewCell *>(screen->pickTable(Pick::Level)->rowAt(2));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->isOn());
    // Without a position the click would land in the middle of the background. This point lies ten
    // pixels in from its bottom right corner.
    const QPoint beside = screen->pickBackground(Pick::Level)->rect().bottomRight() - QPoint(10, 10);
    QTest::mouseClick(screen->pickBackground(Pick::Level), Qt::LeftButton, {}, beside);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !screen->pickOverlay(Pick::Level)->isVisible(); }));
    EXPECT_EQ(screen->nAlarmLevel(), 2);
    EXPECT_EQ(screen->dropDown(Pick::Level)->currentTitle(), L("lblAlarmLevelH"));

    // The type list offers its five rows.
    QTest::mouseClick(screen->dropDown(Pick::Type), Qt::LeftButton);
    EXPECT_EQ(screen->pickTable(Pick::Type)->rowCount(), 5);
    tapRow(screen->pickTable(Pick::Type), 3);
    EXPECT_EQ(screen->dropDown(Pick::Type)->currentTitle(), L("lblAlarmDeviceGas"));
}

TEST_F(SensorManagerTest, ARefusedChangeIsShownAndSentAgainOnTheOtherRoute)
{
    // The entry's direct address is stale: another camera of the same ID
    // answers there. The relay reaches the camera, slowly enough that the
    // screen can be seen between the two answers.
    world->lanCamera->setSetting("sensors", twoSensors());
    // The direct address is tried first, so this list comes from the other camera. That is why it
    // was given the same two sensors.
    open(world->staleAddressDevice());
    ASSERT_EQ(screen->alarmDeviceList().size(), 2u);
    EXPECT_FALSE(screen->isMRMode());
    // From here on the other camera refuses. It is set after the list has been read, so that
    // opening the page goes through normally.
    world->lanCamera->setSetting("sensorScript", { { "result", 1002 } });
    world->cameraServer.setBehaviour(sim::Behaviour::slow(700ms));
    tapRow(screen->tbvAlarmDeviceList(), 0);
    screen->tfName()->setText("Back door");
    int before = screen->deliveredResults();
    QTest::mouseClick(screen->btnModifyEnsure(), Qt::LeftButton);

    // The refusal is shown while the change goes through the relay.
    before = waitForResult(before);
    // The first of two results for a single click. The form stays open and the activity view keeps
    // running, because the second route has not answered yet.
    EXPECT_EQ(toastCount("noticeModifyFail"), 1);
    EXPECT_TRUE(screen->configActivityView()->isVisible()) << "still at work";
    EXPECT_EQ(screen->frontPage(), screen->vModifyDeviceView());
    // The camera took it: its toast takes the refusal's place.
    before = waitForResult(before);
    EXPECT_EQ(toastCount("noticeModifyFail"), 0);
    EXPECT_EQ(toastCount("noticeModifyOK"), 1);
    EXPECT_FALSE(screen->configActivityView()->isVisible());
    EXPECT_EQ(screen->frontPage(), screen->vAlarmDeviceListView());
    // The screen's own entry carries the new name once a camera has accepted it. The other camera
    // still has "Front door", which shows the change was taken by one camera only.
    EXPECT_EQ(screen->alarmDeviceList()[0].strName, "Back door");
    EXPECT_EQ(stored()[0].value("name", ""), "Back door");
    EXPECT_EQ(world->lanCamera->setting("sensors")[0].value("name", ""), "Front door");
    EXPECT_TRUE(screen->isMRMode()) << "the relay first from now on";

    // Refused on both routes: one failure toast at the end, the list as it was.
    world->cameraServer.setBehaviour(sim::Behaviour::normal());
    // Now both cameras refuse. The relay is asked first this time, since it was the route that
    // worked last.
    world->camera->setSetting("sensorScript", { { "result", 1002 } });
    tapRow(screen->tbvAlarmDeviceList(), 1);
    screen->tfName()->setText("Attic");
    QTest::mouseClick(screen->btnModifyEnsure(), Qt::LeftButton);
    // One change, two results: the relay's refusal and then the direct route's. Waiting for only
    // one would check the page halfway through.
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen->deliveredResults() == before + 2; }, 20s));
    before = screen->deliveredResults();
    // Each refusal is reported, yet one toast remains, because a new notice takes the place of the
    // one before. The success toast of the previous change is gone for the same reason.
    EXPECT_EQ(toastCount("noticeModifyFail"), 1);
    EXPECT_EQ(toastCount("noticeModifyOK"), 0);
    EXPECT_FALSE(screen->configActivityView()->isVisible());
    // The form for the second sensor is still open, and the delete further down uses it without
    // tapping the row again.
    EXPECT_EQ(screen->frontPage(), screen->vModifyDeviceView());
    EXPECT_EQ(screen->alarmDeviceList()[1].strName, "厨房烟感");
    // Four attempts were made in the two changes, two on each route. Only the relay's two reached
    // this camera; the direct ones went to the other.
    EXPECT_EQ(seenCommands(133), 2u);

    // A delete that neither camera knows the command of.
    sim::CommandScript unknown;
    unknown.unknown = { 134 };
    world->commands.setScript(unknown);
    world->lanCommands.setScript(unknown);
    QTest::mouseClick(screen->btnDeleteEnsure(), Qt::LeftButton);
    // A command the camera does not know leads to the other route just as a refusal does, so there
    // are two results again.
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen->deliveredResults() == before + 2; }, 20s));
    EXPECT_EQ(toastCount("noticeDeleteFail"), 1);
    EXPECT_EQ(toastCount("noticeModifyFail"), 0);
    EXPECT_EQ(screen->alarmDeviceList().size(), 2u);
}

TEST_F(SensorManagerTest, LearningFindsSensorsAndAddsTheNewOne)
{
    // The camera answers "still waiting" three times before it reports what it found.
    world->camera->setSetting("sensorScript", { { "learnWaits", 3 } });
    // 4660 is the address of the first seeded sensor and 13107 belongs to none, so one found row
    // must read as added and the other must offer to be configured.
    world->camera->setSetting("learnable", json::array({ 4660, 13107 }));
    open();
    const size_t learnsBefore = seenCommands(131);
    // Tapping the row for adding opens the page and starts learning at once, with no further
    // button.
    tapRow(screen->tbvAlarmDeviceList(), 2);
    EXPECT_EQ(screen->frontPage(), screen->vAddDeviceView());
    int before = screen->deliveredResults();
    EXPECT_TRUE(screen->searchActivityView()->isVisible());
    before = waitForResult(before);
    EXPECT_EQ(seenCommands(131), learnsBefore + 1) << "three 235s and the 231 on one connection";
    EXPECT_FALSE(screen->searchActivityView()->isVisible());
    ASSERT_EQ(screen->tbvNewAlarmDeviceList()->rowCount(), 2);
    auto *known = qobject_cast<AlarmDeviceNewTableViewCell *>(screen->tbvNewAlarmDeviceList()->rowAt(0));
    auto *fresh = qobject_cast<AlarmDeviceNewTableViewCell *>(screen->tbvNewAlarmDeviceList()->rowAt(1));
    EXPECT_EQ(known->btnConfig()->currentTitle(), L("btnAdded"));
    EXPECT_FALSE(known->btnConfig()->isEnabled());
    EXPECT_EQ(fresh->btnConfig()->currentTitle(), L("btnConfig"));
    EXPECT_EQ(fresh->lblAddress()->text(), "13107");
    savePictures("sensor-learning", [&] {
        screen->tbvNewAlarmDeviceList()->reloadData();
        screen->showAddDeviceView();
    });
    // The row is looked up again because taking the pictures reloaded the table, so the pointer
    // held in fresh may refer to a row that no longer exists.
    QTest::mouseClick(qobject_cast<AlarmDeviceNewTableViewCell *>(screen->tbvNewAlarmDeviceList()->rowAt(1))->btnConfig(),
        Qt::LeftButton);
    EXPECT_EQ(screen->frontPage(), screen->vModifyDeviceView());
    EXPECT_EQ(screen->lblModifyDeviceTitle()->text(), L("lblAddAlarmDeviceTitle"));
    EXPECT_TRUE(screen->btnAddEnsure()->isVisible());
    EXPECT_EQ(screen->tfAddresseCode()->text(), "13107");
    // A new sensor starts at medium level, unlinked and enabled. The medium level is left alone
    // here and reaches the camera as 2, as checked at the end.
    EXPECT_EQ(screen->dropDown(Pick::Level)->currentTitle(), L("lblAlarmLevelM"));
    EXPECT_EQ(screen->dropDown(Pick::Preset)->currentTitle(), L("lblUnlink"));
    EXPECT_TRUE(screen->enableSwitch()->isOn());
    screen->tfName()->setText(QString::fromUtf8("车库"));
    QTest::mouseClick(screen->btnAddEnsure(), Qt::LeftButton);
    // The counter value from the end of the learning run still holds, as nothing was asked of the
    // camera in between.
    waitForResult(before);
    EXPECT_EQ(toastCount("noticeAddingOK"), 1);
    EXPECT_EQ(screen->frontPage(), screen->vAlarmDeviceListView());
    ASSERT_EQ(screen->alarmDeviceList().size(), 3u);
    // Three sensors and the row for adding.
    EXPECT_EQ(screen->tbvAlarmDeviceList()->rowCount(), 4);
    EXPECT_EQ(stored().back().value("name", ""), "车库");
    EXPECT_EQ(stored().back().value("level", 0), 2);
}

TEST_F(SensorManagerTest, ASensorJustAddedIsListedAsTheCameraNumberedItAndCanBeDeletedAtOnce)
{
    open();
    tapRow(screen->tbvAlarmDeviceList(), 2);
    int before = waitForResult(screen->deliveredResults());
    ASSERT_EQ(screen->tbvNewAlarmDeviceList()->rowCount(), 1);
    QTest::mouseClick(qobject_cast<AlarmDeviceNewTableViewCell *>(screen->tbvNewAlarmDeviceList()->rowAt(0))->btnConfig(),
        Qt::LeftButton);
    screen->tfName()->setText(QStringLiteral("Garage"));
    QTest::mouseClick(screen->btnAddEnsure(), Qt::LeftButton);
    // The add's answer, then the list read again: the camera gave the new
    // sensor the lowest free id.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->deliveredResults() >= before + 2; }, 20s));
    EXPECT_EQ(toastCount("noticeAddingOK"), 1);
    ASSERT_EQ(stored().size(), 3u);
    ASSERT_EQ(screen->alarmDeviceList().size(), 3u);
    // The id must be the camera's own and not one made up by the screen, because the deletion
    // below has to name a sensor the camera knows. Ids 0 and 1 are taken, so it is 2.
    EXPECT_EQ(screen->alarmDeviceList()[2].nID, stored()[2].value("id", -9));
    EXPECT_EQ(screen->alarmDeviceList()[2].nID, 2);
    EXPECT_EQ(sensorRow(2)->lblID()->text(), "2");
    EXPECT_TRUE(screen->tbvAlarmDeviceList()->isVisible());

    // Opened from the list and deleted: the camera finds it.
    tapRow(screen->tbvAlarmDeviceList(), 2);
    ASSERT_EQ(screen->frontPage(), screen->vModifyDeviceView());
    // Read again here, since the add and the list reading after it have both moved the counter.
    before = screen->deliveredResults();
    QTest::mouseClick(screen->btnDeleteEnsure(), Qt::LeftButton);
    waitForResult(before);
    EXPECT_EQ(toastCount("noticeDeleteOK"), 1);
    EXPECT_EQ(toastCount("noticeDeleteFail"), 0);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(screen->alarmDeviceList().size(), 2u);
}

TEST_F(SensorManagerTest, StartingAListEndsARunningLearnWithoutAWord)
{
    // With nothing to find, the learn never succeeds and keeps asking, which leaves time to
    // interrupt it.
    world->camera->setSetting("learnable", json::array());
    open();
    tapRow(screen->tbvAlarmDeviceList(), 2);
    // A second request shows that the learn is in its repeating phase before the list is started.
    EXPECT_TRUE(wqtest::waitUntil([&] { return seenCommands(131) >= 2; }, 20s)) << "the learn asks again";
    const int before = screen->deliveredResults();
    screen->getAlarmDeviceList();
    waitForResult(before);
    // The learn's worker ends (nothing else would ask again), and nothing
    // of it reaches the screen.
    EXPECT_TRUE(platform::Dispatch::waitForIdle(std::chrono::seconds(20)));
    // Delivers whatever the worker may have queued for the screen before it ended, so a late
    // result would show up in the count below.
    QCoreApplication::processEvents();
    // Exactly one more result, the list's own. A result from the interrupted learn would make it
    // two.
    EXPECT_EQ(screen->deliveredResults(), before + 1);
    EXPECT_TRUE(screen->newAlarmDeviceList().empty());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(SensorManagerTest, TheRouteThatWorkedIsKeptForTheNextOperation)
{
    // The device entry says relay, but the relay cannot place its domain.
    auto device = world->device();
    // Makes the relay the first choice, which then fails on the unknown domain, so the list has to
    // arrive by the direct route.
    device->isMRMode = true;
    device->strDomain = "not-a-camera";
    open(device);
    ASSERT_EQ(screen->alarmDeviceList().size(), 2u);
    EXPECT_FALSE(screen->isMRMode());
    // Counted after opening, so that the relay attempts made for the list are left out of the
    // comparison.
    const size_t relayBefore = world->relayConnections();
    tapRow(screen->tbvAlarmDeviceList(), 0);
    const int before = screen->deliveredResults();
    QTest::mouseClick(screen->btnModifyEnsure(), Qt::LeftButton);
    waitForResult(before);
    EXPECT_EQ(toastCount("noticeModifyOK"), 1);
    EXPECT_EQ(world->relayConnections(), relayBefore) << "the direct route first now";
}

TEST_F(SensorManagerTest, AListThatCannotBeReadSaysSoAndClosesTheScreen)
{
    // With no direct route and a domain the relay cannot place, neither way leads to a camera.
    auto device = world->relayOnlyDevice();
    device->strDomain = "not-a-camera";
    open(device);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !screen || !Presenter::isPresented(screen); }));
    // The toast belongs to the main window and not to the screen, so it can still be found after
    // the screen has closed.
    EXPECT_EQ(toastCount("noticeGetAlarmListFail"), 1);
}
