// The date, time and time-zone panel through the real SDK against the
// simulated camera: the zone rows and what a save sends for them, a device
// without a settable zone, the phone-time action, the present time at the
// moment of saving across a new year, the pickers and the zone list.
#include "app/config/DatetimeConfigView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIDatePicker.h"
#include "app/widgets/UILabel.h"
#include "tests/app/config/ConfigWorld.h"

#include <QListWidget>

using namespace configtest;
using nlohmann::json;

namespace {

// Checks the date and time panel by placing a time setting in the camera's model, opening the
// panel so that it reads it, saving, and looking at the write the camera recorded. The fixture's
// clock is set by hand and stands for the present time, so the expected texts are exact. Opening
// and saving each wait for one more handled result, counted in a member that must stay in step
// with the screen. The zone list's scroll rule is tested alone, without a camera.
void setTime(Camera &camera, int zone, bool zoneValid)
{
    // The whole time object is replaced, and with it the list of earlier writes kept inside it.
    // After this call lastWrite() can therefore only find a write made for the new setting.
    camera.model->update([&](sim::CameraData &c) {
        c.settings["time"] = { { "dateType", 0 }, { "dateTime", "2026-03-01 08:30:00" }, { "zone", zone },
            { "zoneValid", zoneValid } };
    });
}

// The camera's last accepted time write.
json lastWrite(Camera &camera)
{
    const json t = camera.model->setting("time");
    // Without a write this gives a null value, so a check on one of its fields fails as a plain
    // mismatch and does not read past the end of an empty list.
    return t.contains("writes") && !t["writes"].empty() ? t["writes"].back() : json();
}

double localSeconds(int y, int mo, int d, int h, int mi, int s)
{
    // A QDateTime built from a date and a time alone is local time. The panel's texts therefore
    // match these numbers whatever zone the test machine uses.
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch()) / 1000;
}

class DatetimeTest : public ConfigTest {
protected:
    DatetimeConfigView *openDatetime(ConfigViewController *config)
    {
        click(config->civDatetime());
        // The screen counts results from its start, so the expected total grows by one for this
        // read. Without that step a later wait would be met by an old result and return too early.
        EXPECT_TRUE(waitForResults(config, ++results));
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageDateTime);
        return config->datetimePanel();
    }
    // Saves and waits for the write's result.
    void save(ConfigViewController *config, UIButton *button)
    {
        click(button);
        EXPECT_TRUE(waitForResults(config, ++results));
        EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
        // The toast is removed once it has been checked, otherwise the next save could pass on the
        // success text of this one.
        dismissToasts();
    }
    int results = 0;
};

} // namespace

TEST(DatetimeZoneList, ScrollsToKeepTheSelectedZoneInSight)
{
    struct Case {
        int visible, index, row;
    } cases[] = { { 25, 12, -1 }, { 30, 24, -1 }, { 10, 3, 0 }, { 10, 5, 5 }, { 10, 20, 20 }, { 10, 21, 24 },
        { 9, 4, 0 }, { 24, 12, 12 } };
    // A row of -1 means no scrolling, as when all 25 zones fit. With 10 rows in view half is 5:
    // index 3 is below it and goes to row 0, 5 and 20 go to themselves, and 21 is beyond 25 - 5
    // and goes to the last row, 24. With 9 in view half is 4.5, so index 4 still goes to 0.
    for (const Case &c : cases)
        EXPECT_EQ(DatetimeConfigView::zoneListScrollRow(c.visible, c.index), c.row) << c.visible << " " << c.index;
    EXPECT_EQ(DatetimeConfigView::timeZoneKeys().size(), 25);
    EXPECT_EQ(DatetimeConfigView::timeZoneKeys().first(), QStringLiteral("lblTimeZoneW12"));
    // The row number is the zone plus 12, so -12 is row 0, zero is row 12 and 12 is row 24.
    EXPECT_EQ(DatetimeConfigView::timeZoneKeys()[12], QStringLiteral("lblTimeZoneZero"));
    EXPECT_EQ(DatetimeConfigView::timeZoneKeys().last(), QStringLiteral("lblTimeE12"));
}

TEST_F(DatetimeTest, ZonesShowByTheirRowAndGoBackAsTheDeviceGaveThem)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    struct Case {
        int zone;
        const char *label;
        int flag; // what a save sends
    } cases[] = { { -12, "lblTimeZoneW12", 1 }, { 0, "lblTimeZoneZero", 1 }, { 12, "lblTimeE12", 1 },
        { 13, "lblTimeZoneUnknown", 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // The panel reads the camera when it opens, so the setting must be in place first.
        setTime(camera, c.zone, true);
        DatetimeConfigView *panel = openDatetime(config);
        EXPECT_EQ(panel->dtaDevCurrentTime()->lblContent()->text(), QStringLiteral("2026-03-01 08:30:00"));
        EXPECT_TRUE(panel->dtiZone()->isVisible());
        EXPECT_EQ(panel->datetimeTableView()->height(), 150);
        EXPECT_EQ(panel->dtiZone()->getContent(), L(c.label));
        save(config, panel->btnTimeSave());
        EXPECT_EQ(lastWrite(camera)["flag"], c.flag);
        // Zone 13 has no row in the list. It is shown as unknown and the save sends flag 0 with
        // zone 0, so the number the device gave is not sent back.
        EXPECT_EQ(lastWrite(camera)["zone"], c.flag ? c.zone : 0);
    }

    // A zone picked in the list: row 0 goes as -12; the list opens on the
    // shown zone and confirming without a tap keeps it.
    setTime(camera, 8, true);
    DatetimeConfigView *panel = openDatetime(config);
    click(panel->dtiZone()->btnAction());
    ASSERT_TRUE(panel->vTimeZoneListView());
    // Zone 8 stands in row 8 + 12 = 20.
    EXPECT_EQ(panel->tvTimeZoneTableView()->currentRow(), 20);
    EXPECT_EQ(panel->tvTimeZoneTableView()->count(), 25);
    click(panel->btnConfirmTimeZoneSelect());
    EXPECT_FALSE(panel->vTimeZoneListView());
    EXPECT_EQ(panel->dtiZone()->getContent(), L("lblTimeE8"));
    click(panel->dtiZone()->btnAction());
    QListWidget *list = panel->tvTimeZoneTableView();
    // The list opened around row 20, so row 0 may lie outside the viewport, where a click would
    // miss it. Its rectangle is asked for after scrolling because it is relative to the viewport.
    list->scrollToTop();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // A tap changes the temporary index alone; the zone row takes the new zone when the choice is
    // confirmed.
    EXPECT_EQ(panel->tempSelectTimeZoneIndex(), 0);
    click(panel->btnConfirmTimeZoneSelect());
    EXPECT_EQ(panel->dtiZone()->getContent(), L("lblTimeZoneW12"));
    EXPECT_EQ(panel->lblTitle()->text(), L("lblDatetimeSetting") + " (Front door)");
    save(config, panel->btnTimeSave());
    EXPECT_EQ(lastWrite(camera)["zone"], -12);
    EXPECT_EQ(camera.model->setting("time")["zone"], -12);
}

TEST_F(DatetimeTest, NoZoneFlagForADeviceWithoutOneAndThePhoneTimeSendsMinusThirteen)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    setTime(camera, 3, false);
    DatetimeConfigView *panel = openDatetime(config);
    EXPECT_FALSE(panel->dtiZone()->isVisible());
    // The table is 50 points lower than with a settable zone, the height of the row that is
    // hidden.
    EXPECT_EQ(panel->datetimeTableView()->height(), 100);
    save(config, panel->btnTimeSave());
    EXPECT_EQ(lastWrite(camera)["flag"], 0);
    // The camera reported zone 3, but as it is not settable the save sends 0 with the flag off.
    EXPECT_EQ(lastWrite(camera)["zone"], 0);

    clock.set(localSeconds(2026, 7, 4, 10, 20, 30));
    panel = openDatetime(config);
    save(config, panel->btnSynAsPhoneTime());
    EXPECT_EQ(lastWrite(camera)["flag"], 1);
    // -13 lies outside the -12 to 12 of the list, so it cannot be confused with a zone picked
    // there. Flag 1 goes with it, unlike in the save before.
    EXPECT_EQ(lastWrite(camera)["zone"], -13);
    EXPECT_EQ(lastWrite(camera)["dateTime"], "2026-07-04 10:20:30");
    EXPECT_EQ(camera.model->setting("time")["zone"], 3); // the camera keeps its zone
}

TEST_F(DatetimeTest, RowsNotPickedSendTheTimeOfTheSaveAndPickedOnesTheirOwn)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    setTime(camera, 8, true);
    clock.set(localSeconds(2026, 12, 31, 23, 59, 30));
    DatetimeConfigView *panel = openDatetime(config);
    EXPECT_EQ(panel->dtiDate()->getContent(), QStringLiteral("2026-12-31"));
    EXPECT_EQ(panel->dtiTime()->getContent(), QStringLiteral("23:59:30"));
    // 23:59:30 plus 60 seconds is 00:00:30 on the next day, month and year. A save that sent the
    // texts still shown in the rows would give 2026-12-31 23:59:30 and fail.
    clock.advance(60);
    save(config, panel->btnTimeSave());
    EXPECT_EQ(lastWrite(camera)["dateTime"], "2027-01-01 00:00:30");
    EXPECT_EQ(camera.model->setting("time")["dateTime"], "2027-01-01 00:00:30");

    // A picked date goes as picked, with the time of the save.
    panel = openDatetime(config);
    EXPECT_EQ(panel->dtiDate()->getContent(), QStringLiteral("2027-01-01"));
    click(panel->dtiDate()->btnAction());
    ASSERT_TRUE(panel->datetimeSelectView());
    EXPECT_EQ(panel->lblDatetime()->text(), L("lblSelectedDate"));
    EXPECT_EQ(panel->datePicker()->datePickerMode(), UIDatePicker::Mode::Date);
    // Two days on from 2027-01-01 gives 2027-01-03, which reaches the row when OK is tapped.
    panel->datePicker()->stepField(UIDatePicker::Field::Day, 2);
    click(panel->btnTimeSelectOK());
    EXPECT_FALSE(panel->datetimeSelectView());
    EXPECT_EQ(panel->dtiDate()->getContent(), QStringLiteral("2027-01-03"));
    // The time picker, cancelled: the row stays.
    click(panel->dtiTime()->btnAction());
    EXPECT_EQ(panel->lblDatetime()->text(), L("lblPickerTime"));
    panel->datePicker()->stepField(UIDatePicker::Field::Hour, 1);
    // The hour was moved by one in the picker, so the row would read 01:00:30 if cancelling kept
    // it.
    click(panel->btnTimeSelectCancel());
    EXPECT_EQ(panel->dtiTime()->getContent(), QStringLiteral("00:00:30"));
    clock.advance(5);
    save(config, panel->btnTimeSave());
    // The two halves have different sources: the date is the picked one, while the time was not
    // picked and follows the clock, 00:00:30 plus 5 seconds.
    EXPECT_EQ(lastWrite(camera)["dateTime"], "2027-01-03 00:00:35");
}

TEST_F(DatetimeTest, PicturesOfThePanelAndTheZoneList)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    setTime(camera, 8, true);
    for (const char *lang : { "en", "cn" }) {
        configtest::loadLanguage(lang);
        // The screen exists already, so its texts are fetched again after the language has changed
        // and before the panel is opened.
        config->initSurfacelanguage();
        DatetimeConfigView *panel = openDatetime(config);
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(delegate->window(), std::string("config_datetime_") + lang);
        panel->showTimeZoneSelectView();
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(delegate->window(), std::string("config_timezones_") + lang);
        // The zone list is closed and the panel left, so the next round finds the menu and can
        // open the panel from it again.
        panel->CancelTimeZoneSelect();
        click(panel->backButton());
    }
    Localization::load(QStringLiteral("en"));
}
