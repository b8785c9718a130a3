// The recording panel: its frame-size tiers from the resolutions offered, and
// through the real SDK against the simulated camera its card texts, saves
// (unchanged, CIF kept, an older device), a reopen soon after a save, and
// the card format with its results.
#include "app/config/RecordConfigView.h"
#include "app/config/UIRecordItem.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"
#include "tests/support/WholeTexts.h"
#include "sim/Behaviour.h"

#include <QFontMetricsF>
#include <QLabel>
#include "sim/MemoryCard.h"
#include "tests/app/config/ConfigWorld.h"

using namespace configtest;
using nlohmann::json;

namespace {

// The camera's recording state with these changes.
void setRecord(Camera &camera, const json &changes)
{
    // A whole record is built from the defaults and replaces the stored one, so nothing from an
    // earlier call survives, not even a count in "formats". Tests that compare counts or switches
    // across a second call must allow for that.
    camera.model->update([&](sim::CameraData &c) {
        json r = { { "auto", true }, { "alarm", false }, { "fullDiskOp", 1 }, { "diskSize", 30436 },
            { "diskRemain", 12000 }, { "abilities", json::array({ 1, 1, 1, 1, 0, 0, 0 }) }, { "frameSize", 1001 },
            { "audio", true }, { "cardState", 0 }, { "canFormat", true }, { "formats", 0 } };
        // A merge patch replaces an array as a whole and removes a key given as null, so a test
        // that changes "abilities" has to give all seven entries.
        r.merge_patch(changes);
        c.settings["record"] = r;
    });
}

// Asks the model anew at each call, so a check made after a save sees what the camera holds by
// then and not an earlier copy.
json record(Camera &camera)
{
    return camera.model->setting("record");
}

class RecordTest : public ConfigTest {
protected:
    // Opens the recording panel (a real read: the stored record is aged
    // past its 30 s first) and waits for its result.
    RecordConfigView *openRecord(ConfigViewController *config)
    {
        clock.advance(31);
        click(config->civRecord());
        // The count is raised before the wait because the expected number is the total since the
        // test began, this read included.
        EXPECT_TRUE(waitForResults(config, ++results));
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
        return config->recordPanel();
    }
    // Running total of the results the controller should have handled. A step that yields results
    // must add them here, or later waits would be met by older results and return too early.
    int results = 0;
};

} // namespace

TEST(RecordTiers, TiersStandForTheCodesTheDeviceOffers)
{
    // The seven flags stand in the order setParam takes them. Where two resolutions share a tier
    // the larger gives the code: 960P with 720P makes HD 1007, 720P alone 1001, and D1 beats CIF
    // with 1002 against 1004. The last row leaves 960P off, so its HD code is 1001.
    struct Case {
        const char *what;
        bool p1080, p960, p720, d1, vga, cif, qvga;
        int32_t fhd, hd, sd; // 0: tier not offered
    } cases[] = {
        { "720P and 960P", false, true, true, false, false, false, false, 0, 1007, 0 },
        { "720P alone", false, false, true, false, false, false, false, 0, 1001, 0 },
        { "D1 and CIF", false, false, false, true, false, true, false, 0, 0, 1002 },
        { "CIF alone", false, false, false, false, false, true, false, 0, 0, 1004 },
        { "VGA and QVGA", false, false, false, false, true, false, true, 0, 0, 1003 },
        { "all", true, false, true, true, true, true, true, 1000, 1001, 1002 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UIRecordItem row(UIRecordItem::kStyleTier);
        row.resize(320, 50);
        row.setParam(c.p1080, c.p960, c.p720, c.d1, c.vga, c.cif, c.qvga);
        EXPECT_EQ(row.isFHDOn() ? row.nFHDValue() : 0, c.fhd);
        EXPECT_EQ(row.isHDOn() ? row.nHDValue() : 0, c.hd);
        EXPECT_EQ(row.isSDOn() ? row.nSDValue() : 0, c.sd);
        const int offered = int(c.fhd != 0) + int(c.hd != 0) + int(c.sd != 0);
        if (offered < 3) {
            // The row is never shown here, so isVisible would be false for every button. isHidden
            // tells only whether the row itself hid the button.
            EXPECT_EQ(!row.btnFHD()->isHidden(), c.fhd != 0);
            EXPECT_EQ(!row.btnHD()->isHidden(), c.hd != 0);
            EXPECT_EQ(!row.btnSD()->isHidden(), c.sd != 0);
        }
        // A tap selects the tier; its code is what the row gives.
        UIWQImageButton *tap = c.sd ? row.btnSD() : c.hd ? row.btnHD() : row.btnFHD();
        QTest::mouseClick(tap, Qt::LeftButton);
        EXPECT_EQ(row.getSelectValue(), c.sd ? c.sd : c.hd ? c.hd : c.fhd);
        EXPECT_EQ(imageNameOf(tap), QStringLiteral("btn_setting_checked.png"));
    }

    // Codes of no tier select nothing; a new record starts from no tiers.
    UIRecordItem row(UIRecordItem::kStyleTier);
    row.setParam(true, false, false, false, false, false, false);
    // Only FHD is on offer here, so none of these codes has a button. The row must then report no
    // selection and the value 0 instead of falling back to the one tier it has.
    for (int32_t code : { 0, 1006, 1008 }) {
        row.setSelectValue(code);
        EXPECT_EQ(row.nSelectIndex(), UIRecordItem::kSelectNone) << code;
        EXPECT_EQ(row.getSelectValue(), 0);
    }
    row.resetTiers();
    row.setParam(false, false, false, false, false, true, false);
    // FHD was on offer until the reset. With CIF alone it must be gone and SD shown, which proves
    // that a reused row keeps no tier of the former device.
    EXPECT_FALSE(row.isFHDOn());
    EXPECT_TRUE(row.btnFHD()->isHidden());
    EXPECT_FALSE(row.btnSD()->isHidden());
}

TEST_F(RecordTest, TheCardStripReadsTheCardStateAndSizes)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    const QString size = L("lblDiskSize"), free = L("lblDiskReainSize");
    const QString noCard = QStringLiteral("%1 (%2)").arg(size, L("lblNoSDCard"));
    // The rows sit on the edges of the rules. 511 MB counts as no card and 512 as one; 1024 is
    // still written in M, while 1025 / 1024 gives 1.00 G. Free space of 9000 on a 2048 card is cut
    // to the card's size, 2.00 G. State -11 reads as no card despite its 30000 MB, and -12 as a
    // write error that still offers the format.
    struct Case {
        int state, mb, remain;
        QString sizeText, remainText;
        bool red, format;
    } cases[] = {
        { 0, 511, 100, noCard, QString(), false, false },
        { 0, 512, 100, size + " 512.00 M", free + " 100.00 M", false, true },
        { 0, 1024, 1024, size + " 1024.00 M", free + " 1024.00 M", false, true },
        { 0, 1025, 1025, size + " 1.00 G", free + " 1.00 G", false, true },
        { 0, 2048, 9000, size + " 2.00 G", free + " 2.00 G", false, true }, // free above the size
        { -11, 30000, 100, noCard, QString(), true, false },
        { -12, 30000, 100, QStringLiteral("%1 (%2)").arg(size, L("lbSDCardWritteErr")), QString(), true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.mb));
        // The state has to be in the model before the panel opens, since opening is what reads it.
        setRecord(camera, { { "cardState", c.state }, { "diskSize", c.mb }, { "diskRemain", c.remain } });
        RecordConfigView *panel = openRecord(config);
        EXPECT_EQ(panel->lblDiskSize()->text(), c.sizeText);
        EXPECT_EQ(panel->lblDiskRemainSize()->text(), c.remainText);
        EXPECT_EQ(panel->lblDiskSize()->textColor(), c.red ? QColor(Qt::red) : QColor(Qt::white));
        EXPECT_EQ(panel->btnFormatSDCard()->isVisible(), c.format);
        // The settings can be saved whatever the card's state, even with no card at all.
        EXPECT_TRUE(panel->btnRecordSave()->isVisible());
        click(panel->backButton());
    }
}

TEST_F(RecordTest, SavesSendOnlyChangesAndKeepTheDevicesOwnFrameSize)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    // A D1 and CIF device recording in CIF: the SD tier stands for D1.
    setRecord(camera, { { "abilities", json::array({ 0, 0, 1, 0, 1, 0, 0 }) }, { "frameSize", 1004 } });
    // The abilities are not in the order of setParam's flags: D1 and CIF are the third and fifth
    // entries here, but the fourth and sixth flags there.
    RecordConfigView *panel = openRecord(config);
    EXPECT_TRUE(panel->riAudioEnalbe()->isVisible());
    EXPECT_TRUE(panel->riFrameSize()->isVisible());
    EXPECT_EQ(panel->riFrameSize()->nSelectIndex(), UIRecordItem::kSelectSD);
    // The row gives 1002 although the device records in 1004. A save that simply compared or sent
    // this value would switch the device to D1 without the user asking for it.
    EXPECT_EQ(panel->riFrameSize()->getSelectValue(), 1002);
    EXPECT_TRUE(panel->riAutoRecord()->isOn());
    EXPECT_TRUE(panel->riAudioEnalbe()->isOn());

    // Unchanged: the success without a request (handled at once).
    click(panel->btnRecordSave());
    // Compared without a wait: the result must already be handled when the click returns, which a
    // request to the camera could not manage.
    EXPECT_EQ(config->handledResults(), ++results);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
    // Command 114 is the write of the record settings, so its count tells whether a save reached
    // the camera.
    EXPECT_EQ(camera.seen(114), 0u);
    dismissToasts();

    // The sound changed: sent, and the device stays in CIF.
    panel = openRecord(config);
    click(panel->riAudioEnalbe()->btnSwitchButton());
    click(panel->btnRecordSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(camera.seen(114), 1u);
    // The tier was not touched, so the device's own 1004 has to come back in the request, not the
    // 1002 that the row shows.
    EXPECT_EQ(record(camera)["frameSize"], 1004);
    EXPECT_EQ(record(camera)["audio"], false);
    // The stored value for a full disk must survive a save that changes only the sound.
    EXPECT_EQ(record(camera)["fullDiskOp"], 1);
    EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
    dismissToasts();

    // Another tier picked: its code goes.
    setRecord(camera, { { "abilities", json::array({ 1, 0, 0, 0, 1, 0, 0 }) }, { "frameSize", 1004 } });
    panel = openRecord(config);
    // With 1080P and CIF there is no HD tier. SD stands for CIF this time, so picking FHD is a
    // true change and its code 1000 is sent.
    EXPECT_TRUE(panel->riFrameSize()->btnHD()->isHidden());
    click(panel->riFrameSize()->btnFHD());
    click(panel->btnRecordSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(record(camera)["frameSize"], 1000);

    // An older device (no resolutions): two rows; an unchanged save sends
    // nothing, a changed one sends the stored sound state.
    setRecord(camera, { { "abilities", json::array({ 0, 0, 0, 0, 0, 0, 0 }) }, { "audio", false } });
    panel = openRecord(config);
    EXPECT_FALSE(panel->riAudioEnalbe()->isVisible());
    EXPECT_FALSE(panel->riFrameSize()->isVisible());
    // The earlier saves in this test have already been counted, so the checks below compare with
    // this number and not with zero.
    const size_t writes = camera.seen(114);
    click(panel->btnRecordSave());
    EXPECT_EQ(config->handledResults(), ++results);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(camera.seen(114), writes);
    panel = openRecord(config);
    click(panel->riAlarmRecord()->btnSwitchButton());
    click(panel->btnRecordSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(camera.seen(114), writes + 1);
    EXPECT_EQ(record(camera)["alarm"], true);
}

TEST_F(RecordTest, AReopenSoonAfterASaveShowsTheSavedSettingsWithTheCardAndEveryRow)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    setRecord(camera, { { "alarm", false } });
    RecordConfigView *panel = openRecord(config);
    ASSERT_FALSE(panel->riAlarmRecord()->isOn());
    click(panel->riAlarmRecord()->btnSwitchButton());
    click(panel->btnRecordSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    ASSERT_EQ(record(camera)["alarm"], true);
    ASSERT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // Within 30 s: shown at once from the stored record, not read again,
    // with the card's sizes and the version's rows the read brought.
    const size_t reads = camera.seen(113);
    // Ten seconds keep the stored record inside its 30 s, unlike openRecord, which moves the clock
    // by 31 and so forces a read.
    clock.advance(10);
    click(config->civRecord());
    EXPECT_EQ(config->handledResults(), ++results);
    EXPECT_EQ(camera.seen(113), reads);
    EXPECT_EQ(config->recordConfig()->nResult, 260);
    EXPECT_TRUE(panel->riAlarmRecord()->isOn());
    EXPECT_TRUE(panel->riAutoRecord()->isOn());
    // The default 30436 MB / 1024 is 29.72 G, and the 12000 MB free below come to 11.72 G. A save
    // that stored only the switches would lose both.
    EXPECT_EQ(panel->lblDiskSize()->text().toStdString(), (L("lblDiskSize") + " 29.72 G").toStdString());
    EXPECT_EQ(panel->lblDiskRemainSize()->text().toStdString(), (L("lblDiskReainSize") + " 11.72 G").toStdString());
    EXPECT_TRUE(panel->btnFormatSDCard()->isVisible());
    EXPECT_TRUE(panel->riAudioEnalbe()->isVisible());
    EXPECT_TRUE(panel->riAudioEnalbe()->isOn());
    ASSERT_TRUE(panel->riFrameSize()->isVisible());
    EXPECT_EQ(panel->riFrameSize()->getSelectValue(), 1001);

    // Saved again unchanged, then a real read after 30 s: the same.
    click(panel->btnRecordSave());
    EXPECT_EQ(config->handledResults(), ++results);
    // Still one write: the second save is measured against the settings saved before, not against
    // those first read from the camera.
    EXPECT_EQ(camera.seen(114), 1u);
    panel = openRecord(config);
    // The clock moves on by another 31 s, so exactly one new read is made, and it must agree with
    // what the stored record showed.
    EXPECT_EQ(camera.seen(113), reads + 1);
    EXPECT_TRUE(panel->riAlarmRecord()->isOn());
    EXPECT_TRUE(panel->riFrameSize()->isVisible());
}

TEST_F(RecordTest, FormatEmptiesTheCardAndReadsItAgainAndNamesItsFailures)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    sim::MemoryCard card(camera.model, { { 1, 1000, "a.mp4", 1, 0, 0, 60 }, { 2, 1000, "b.mp4", 2, 0, 0, 60 } });
    ASSERT_EQ(card.recordings().size(), 2u);
    setRecord(camera, { { "diskSize", 2048 }, { "diskRemain", 100 } });
    RecordConfigView *panel = openRecord(config);
    EXPECT_EQ(panel->lblDiskRemainSize()->text(), L("lblDiskReainSize") + " 100.00 M");

    // Looks the alert up by name at each call, since it is deleted after an answer and a kept
    // pointer would dangle. Null means that no alert is left in the window.
    const auto alert = [this] {
        return delegate->window()->findChild<TwoButtonAlertView *>(QStringLiteral("FormatAlertView"));
    };
    // Asks first; no leaves the card alone.
    click(panel->btnFormatSDCard());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertContentLabel()->text(), L("noticeFromatNotice"));
    click(alert()->rightBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_EQ(camera.seen(141), 0u);

    // Yes: formatted, the recordings gone, the sizes read again.
    const auto format = [&] {
        // Taken before the tap, so that only a read made after the format can satisfy the wait
        // below.
        const size_t reads = camera.seen(113);
        // The last question's card has left.
        EXPECT_TRUE(wqtest::waitUntil([&] { return alert() == nullptr; }));
        click(panel->btnFormatSDCard());
        // The answer is tapped only once the alert has stopped moving, when its buttons are at
        // their final places.
        EXPECT_TRUE(wqtest::waitUntil([&] { return alert() && !alert()->animation(); }));
        click(alert()->leftBtn());
        // One format brings two results, its own and that of the read which follows. Waiting for
        // both keeps the running total right for the next step.
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return camera.seen(113) > reads && config->handledResults() >= results + 2; },
            std::chrono::seconds(20)));
        results += 2;
    };
    format();
    EXPECT_EQ(lastToast(), L("noticeFromatOK"));
    EXPECT_EQ(camera.seen(141), 1u);
    EXPECT_EQ(record(camera)["formats"], 1);
    EXPECT_TRUE(card.recordings().empty());
    // The card is empty, so the free space equals its 2048 MB and reads 2.00 G where it was 100.00
    // M before.
    EXPECT_EQ(panel->lblDiskRemainSize()->text(), L("lblDiskReainSize") + " 2.00 G");
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    dismissToasts();

    // 1019: the format failed on the device.
    sim::CommandScript script;
    // Only command 141 is refused. The read after it is still answered, so the same helper works
    // for the failure too.
    script.refuse[141] = 1019;
    camera.commands.setScript(script);
    format();
    EXPECT_EQ(lastToast(), L("noticeFromatFail"));
    dismissToasts();
    camera.commands.setScript({});

    // No answer: the connection failure.
    camera.server.setBehaviour(sim::Behaviour::refusing());
    ASSERT_TRUE(wqtest::waitUntil([&] { return alert() == nullptr; }));
    // The steps are written out because the helper waits for the camera to see another read, while
    // here the two results are the only sign that both attempts have ended.
    click(panel->btnFormatSDCard());
    ASSERT_TRUE(wqtest::waitUntil([&] { return alert() && !alert()->animation(); }));
    click(alert()->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= results + 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(lastToast(), LWithReason("noticeGetConfigFail", "noticeCNNFail"));
    // Neither failed attempt raised the count, so it still stands for the one format that
    // succeeded.
    EXPECT_EQ(record(camera)["formats"], 1);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    camera.server.setBehaviour(sim::Behaviour::normal());
}

TEST_F(RecordTest, PicturesOfThePanel)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    setRecord(camera, { { "abilities", json::array({ 1, 1, 1, 0, 0, 0, 0 }) }, { "frameSize", 1000 } });
    for (const char *lang : { "en", "cn" }) {
        configtest::loadLanguage(lang);
        // Loading a language does not by itself rewrite the texts of a controller that is already
        // open, so it is told to set them again before the panel is read.
        config->initSurfacelanguage();
        RecordConfigView *panel = openRecord(config);
        QCoreApplication::processEvents();
        // The rows' titles and the frame sizes are one kind of text, at one
        // size in both languages, each whole.
        const auto text = [](const char *key) { return L(key).toStdString(); };
        wqtest::saveScreenPicture(delegate->window(), std::string("config_record_") + lang,
            { .oneSize = { { "row titles and tiers",
                { text("lblRecordAutoRecord"), text("lblRecordAlarmRecord"), text("lblRecFileAudioEnable"),
                    text("lblRecFileFrameSize"), "btnFHD", "btnHD" },
                UIRecordItem::kTierTitleSize } } });
        UIRecordItem *tiers = panel->riFrameSize();
        // Each tier at its own third, whichever are offered: the choices
        // never move between layouts.
        const double third = (tiers->width() - 30) / 3.0;
        EXPECT_EQ(tiers->btnFHD()->x(), 15);
        EXPECT_EQ(tiers->btnHD()->x(), int(15 + third));
        EXPECT_EQ(tiers->btnSD()->x(), int(15 + 2 * third));
        EXPECT_GE(tiers->btnHD()->y(), tiers->findChild<UILabel *>(QStringLiteral("lblTitle"))->geometry().bottom());
        for (UIWQImageButton *tier : { tiers->btnFHD(), tiers->btnHD(), tiers->btnSD() }) {
            const UILabel *title = tier->titleLabel();
            SCOPED_TRACE(title->text().toStdString());
            EXPECT_EQ(title->effectiveFont().pixelSize(), UIRecordItem::kTierTitleSize);
            // The text is measured in the font really used and must fit its label, so that no
            // title is cut in either language.
            EXPECT_LE(QFontMetricsF(title->effectiveFont()).horizontalAdvance(title->text()), title->width());
        }
        click(panel->backButton());
    }
    // The language is shared by the whole process and the loop ends in "cn", so English is loaded
    // again for the tests that follow.
    Localization::load(QStringLiteral("en"));
}
