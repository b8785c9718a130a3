// The configuration screen's load and save cycle through the real SDK
// against the simulated camera: the network panel's stored record and its
// 30 s, back in the middle of a read, refusals and their words, a missing
// record, and the return to the menu when the device list changed.
#include "tests/app/config/ConfigWorld.h"

#include "app/widgets/Localization.h"
#include "sim/Behaviour.h"

using namespace configtest;

namespace {

ConfigPanelView *network(ConfigViewController *c)
{
    return c->panelOf(ConfigViewController::kPageNetwork);
}

} // namespace

TEST_F(ConfigTest, TheNetworkPanelShowsItsRecordAgainForThirtySecondsOfTheLastRealRead)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    int results = 0;
    // Opens the network panel, waits for its result, goes back to the menu;
    // tells whether the camera was asked.
    auto reopen = [&] {
        const size_t before = camera.seen(111);
        click(config->civNetwork());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageNetwork);
        EXPECT_TRUE(waitForResults(config, ++results));
        EXPECT_TRUE(network(config)->isVisible());
        click(network(config)->backButton());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
        return camera.seen(111) > before;
    };

    ASSERT_TRUE(reopen());
    EXPECT_EQ(config->networkConfig()->nResult, 256);
    const double readAt = clock.value();
    EXPECT_EQ(config->networkConfig()->refreshTime, readAt);
    EXPECT_EQ(config->networkConfig()->nServerInfoID, kCameraId);

    clock.advance(30); // exactly 30 s still counts
    EXPECT_FALSE(reopen());
    EXPECT_EQ(config->networkConfig()->nResult, 260);
    EXPECT_EQ(config->networkConfig()->refreshTime, readAt); // a reuse does not renew
    clock.advance(1);
    EXPECT_TRUE(reopen());
    EXPECT_EQ(config->networkConfig()->nResult, 256);

    // 20 s after a real read: the record; 40 s after it: the device again.
    clock.advance(20);
    EXPECT_FALSE(reopen());
    clock.advance(20);
    EXPECT_TRUE(reopen());

    // Another password for the device: read again at once.
    camera.model->update([](sim::CameraData &c) { c.password = "new-pass"; });
    config->serverInfo()->strPassword = "new-pass";
    EXPECT_TRUE(reopen());
    EXPECT_EQ(config->networkConfig()->nResult, 256);
    EXPECT_EQ(config->networkConfig()->strSavePassword, std::optional<std::string>("new-pass"));
}

TEST_F(ConfigTest, BackInTheMiddleOfAReadShowsTheMenuAtOnceAndNothingLate)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    // The camera answers only after two seconds: the read is still waiting
    // when back is pressed.
    sim::Behaviour slow;
    slow.writeDelay = std::chrono::milliseconds(2000);
    camera.server.setBehaviour(slow);
    click(config->civNetwork());
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.server.received().count() > 0; }));
    EXPECT_TRUE(config->isActivityShown());

    click(network(config)->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_FALSE(config->isActivityShown());
    // The cancelled read has stopped waiting once the camera's late answer
    // has gone out.
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.seen(111) == 1 && camera.server.openConnections() == 0; }));

    // A later read of another panel comes back alone; the stale one never does.
    camera.server.setBehaviour(sim::Behaviour::normal());
    click(config->civRecord());
    ASSERT_TRUE(waitForResults(config, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(config->handledResults(), 1);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    EXPECT_EQ(config->recordConfig()->nResult, 256);
    EXPECT_TRUE(lastToast().isEmpty());
    EXPECT_EQ(config->networkConfig()->nServerInfoID, 0); // nothing taken from the stale read
}

TEST_F(ConfigTest, AWrongPasswordLeavesAReadAndKeepsAWriteWithItsOwnWords)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    sim::CommandScript script;
    script.refuse[111] = 1012;
    camera.commands.setScript(script);
    click(config->civNetwork());
    ASSERT_TRUE(waitForResults(config, 1));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    // The notice and its reason read as two parts, never glued together.
    EXPECT_EQ(lastToast(), QStringLiteral("Failed to get the settings: Wrong password"));
    dismissToasts();

    camera.commands.setScript({});
    click(config->civRecord());
    ASSERT_TRUE(waitForResults(config, 2));
    ASSERT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    script = {};
    script.refuse[114] = 1012;
    camera.commands.setScript(script);
    auto changed = std::make_shared<RecordInfo>(*config->recordConfig());
    changed->bAutoRecord = !changed->bAutoRecord;
    config->setRecordConfig(changed);
    ASSERT_TRUE(waitForResults(config, 3));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord); // the panel stays
    EXPECT_TRUE(config->panelOf(ConfigViewController::kPageRecord)->isVisible());
    EXPECT_EQ(changed->nResult, -259);
    EXPECT_EQ(changed->nReason, 1012);
    EXPECT_EQ(lastToast(), LWithReason("noticeSetConfigFail", "noticePWDErr"));
    dismissToasts();

    // Accepted: the stored record takes the values, renewed, and the menu shows.
    camera.commands.setScript({});
    clock.advance(5);
    config->setRecordConfig(changed);
    ASSERT_TRUE(waitForResults(config, 4));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
    EXPECT_EQ(config->recordConfig()->bAutoRecord, changed->bAutoRecord);
    EXPECT_EQ(config->recordConfig()->refreshTime, clock.value());
}

TEST_F(ConfigTest, ARecordThatNeverCameIsAConnectionFailure)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    config->setServerInfo(nullptr); // the facade gives no record for no device
    click(config->civDatetime());
    ASSERT_TRUE(waitForResults(config, 1));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(lastToast(), LWithReason("noticeGetConfigFail", "noticeCNNFail"));
}

TEST_F(ConfigTest, AChangedDeviceListReturnsAnOpenPanelToTheMenu)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    click(config->civVersion());
    ASSERT_TRUE(waitForResults(config, 1));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageVersion);
    AppDelegate::shared()->_isListModify = false;
    config->updateServerListData();
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageVersion);
    AppDelegate::shared()->_isListModify = true;
    config->updateServerListData();
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_FALSE(AppDelegate::shared()->_isListModify);
}
