// The playback tab's cloud source against the simulated cloud account
// server, cloud file server and cloud storage: the source row only for a
// Chinese first language; choosing it only with an account and a device
// with a service; the token check's answers (0 and 10 search, 2 the
// renewal prompt, others their text half a second later) and the timestamp
// it sends (0 for an e-mail account); another device back on the card.
#include "CloudFilesWorld.h"

#include "app/account/LoginAlertController.h"
#include "app/playback/CloudFileViewController.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/playback/UIWQPlaybackItemView.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/UIButton.h"
#include "platform/PlatformInfo.h"
#include "tests/support/LogCapture.h"

using namespace cloudfilestest;

namespace {

class RecFileSearchCloudTest : public CloudFilesTest {
protected:
    void SetUp() override
    {
        CloudFilesTest::SetUp();
        if (HasFatalFailure())
            return;
        platform::PlatformInfo::setPreferredLanguages({ "zh-Hans-CN" });
        delegate->_nListViewPosition = 0;
        std::shared_ptr<WQDevice> other = camera(false);
        other->setDevID(kDeviceId + 1);
        other->strName = std::string("Shed");
        CLDDatabaseManager::defaultManager().addDevices({ camera(), other });
        api->server->addDevice(kUserId, { kDeviceId, "admin", "", kServiceId, "Porch" });
        screen = new RecFileSearchViewController;
        delegate->window()->setRootViewController(screen);
        screen->updateServerListData();
        ASSERT_EQ(screen->serverList().size(), 2u);
    }
    void TearDown() override
    {
        if (LoginAlertController *prompt = LoginAlertController::current())
            prompt->cancelButtonPressed();
        platform::PlatformInfo::setPreferredLanguages({});
        CloudFilesTest::TearDown();
    }
    // The device of the list with the ID, chosen in the picker.
    void choose(int32_t id)
    {
        for (size_t i = 0; i < screen->serverList().size(); ++i)
            if (screen->serverList()[i]->NDevID() == id)
                screen->selectDevice(int(i));
        ASSERT_EQ(screen->serverList()[size_t(screen->nServerSelectedIndex())]->NDevID(), id);
    }
    void tapCloud()
    {
        ProgressOverlay::dismiss();
        QTest::mouseClick(screen->btnSelectCloud(), Qt::LeftButton);
    }
    RecFileSearchViewController *screen = nullptr;
};

TEST_F(RecFileSearchCloudTest, TheSourceRowIsOnlyOfferedToAChineseFirstLanguage)
{
    EXPECT_TRUE(screen->btnSelectCloud()->isVisible());
    EXPECT_TRUE(screen->btnSelectCloud()->isEnabled());
    platform::PlatformInfo::setPreferredLanguages({ "en-US", "zh-Hans-CN" });
    screen->updateServerListData();
    screen->initInterface();
    EXPECT_FALSE(screen->btnSelectCloud()->isVisible());
    EXPECT_FALSE(screen->btnSelectCloud()->isEnabled());
    EXPECT_TRUE(screen->pbtnTypeSelection()->isVisible());
}

TEST_F(RecFileSearchCloudTest, TheCloudNeedsAnAccountAndADeviceWithAServiceAndAnotherDeviceGoesBackToTheCard)
{
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
    choose(kDeviceId);
    tapCloud();
    EXPECT_EQ(overlayText(), L("recFileSearchViewControllerHudLoginFirst"));
    EXPECT_FALSE(screen->btnSelectCloud()->isSelected());

    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    choose(kDeviceId + 1);
    tapCloud();
    EXPECT_EQ(overlayText(), L("recFileSearchViewControllerHudNoCloudService"));
    EXPECT_FALSE(screen->btnSelectCloud()->isSelected());
    EXPECT_TRUE(screen->btnSelectLocal()->isSelected());

    choose(kDeviceId);
    tapCloud();
    EXPECT_TRUE(screen->btnSelectCloud()->isSelected());
    EXPECT_FALSE(screen->btnSelectLocal()->isSelected());
    livetest::savePictureOf(delegate->window(), "playback-tab-cloud-source", [&] { screen->refreshTexts(); });

    choose(kDeviceId + 1);
    EXPECT_TRUE(screen->btnSelectLocal()->isSelected());
    EXPECT_FALSE(screen->btnSelectCloud()->isSelected());
}

TEST_F(RecFileSearchCloudTest, TheTokenCheckDecidesWhetherTheCloudIsSearched)
{
    // The stored timestamp: the server's own (its list unchanged), another
    // one, or 5 for an e-mail account, which sends 0 whatever it stored.
    enum Stamp { ServersOwn, Other, Five };
    struct Case {
        const char *name;
        const char *username;
        Stamp stored;
        enum { Listed, Renewal, Notice } outcome;
    };
    const Case cases[] = {
        { "changed list (0)", "13800138000", Other, Case::Listed },
        { "unchanged list (10)", "13800138000", ServersOwn, Case::Listed },
        { "e-mail account", "someone@example.com", Five, Case::Listed },
        { "expired login (2)", "13800138000", Other, Case::Renewal },
        { "server gone (other)", "13800138000", Other, Case::Notice },
    };
    choose(kDeviceId);
    tapCloud();
    ASSERT_TRUE(screen->btnSelectCloud()->isSelected());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeAccount(c.username);
        const int64_t serverStamp = api->server->listTimestamp(kUserId);
        const int64_t stored = c.stored == ServersOwn ? serverStamp : c.stored == Other ? serverStamp + 7 : 5;
        CLDDatabaseManager::defaultManager().updateTimestamp(stored);
        const std::string sentStamp = std::to_string(c.stored == Five ? 0 : stored);
        if (c.outcome == Case::Renewal)
            api->server->expireTokens();
        if (c.outcome == Case::Notice)
            api->http->stop();
        const size_t requests = api->server->requests().size();
        const size_t searches = files.seen().size();

        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        if (c.outcome == Case::Listed) {
            auto *list = topmostAs<CloudFileViewController>(30s);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(files.seen().size(), searches + 1);
            EXPECT_EQ(files.seen().back().recordType, 0);
            EXPECT_EQ(list->files().size(), 2u);
            QTest::mouseClick(list->backItem(), Qt::LeftButton);
            EXPECT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(list); }));
        } else if (c.outcome == Case::Renewal) {
            ASSERT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }, 20s));
            EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }, 5s));
            LoginAlertController::current()->cancelButtonPressed();
        } else {
            ASSERT_TRUE(wqtest::waitUntil(
                [] { return ProgressOverlay::isVisible() && overlayText().isEmpty(); }, 20s));
            // Only the spinner until half a second has passed on the clock.
            QTest::qWait(300);
            EXPECT_EQ(overlayText(), QString());
            clock.advance(0.5);
            EXPECT_TRUE(wqtest::waitUntil([] { return !overlayText().isEmpty(); }, 20s));
        }
        EXPECT_EQ(files.seen().size(), searches + (c.outcome == Case::Listed ? 1 : 0));
        if (c.outcome != Case::Notice) {
            const std::vector<sim::CloudApiRequest> all = api->server->requests();
            ASSERT_GT(all.size(), requests);
            EXPECT_EQ(all.back().params.at("updatetimestamp"), sentStamp);
            EXPECT_EQ(all.back().errorCode, c.stored == ServersOwn ? 10007 : c.outcome == Case::Renewal ? 401 : 0);
        }
    }
}

// A cloud file server that keeps sending and never ends its list (keep-alives
// without end, or bytes of no meaning) once held the overlay's mask over
// the whole window, tab bar included, for as long as it sent. The search
// now ends as failed after the list's bound, with the network notice, and
// the mask goes.
TEST_F(RecFileSearchCloudTest, AServerThatNeverEndsItsListEndsTheSearchAsFailed)
{
    CloudExchangeTimings t = CloudExchangeTimings::current();
    t.fileListLimit = 2s;
    CloudExchangeTimings::set(t);
    sim::CloudFileScript endless;
    endless.keepAlives = -1;
    endless.keepAliveGap = 100ms;
    files.setScript(endless);
    choose(kDeviceId);
    tapCloud();
    ASSERT_TRUE(screen->btnSelectCloud()->isSelected());
    for (const bool garbage : { false, true }) {
        SCOPED_TRACE(garbage ? "garbage without end" : "keep-alives without end");
        fileServer.setBehaviour(garbage ? sim::Behaviour::garbled() : sim::Behaviour::normal());
        ProgressOverlay::dismiss();
        const size_t searches = files.seen().size();
        wqtest::LogCapture bounded(QStringLiteral("did not end its list in time"));
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        // The search's mask comes with the tap.
        EXPECT_TRUE(ProgressOverlay::isVisible());
        ASSERT_TRUE(wqtest::waitUntil([&] { return files.seen().size() > searches; }, 20s));
        ASSERT_TRUE(wqtest::waitUntil([&] { return bounded.hits() > 0; }, 20s));
        // The notice comes half a second (on the clock) after the failure.
        ASSERT_TRUE(wqtest::waitUntil([&] {
            const auto timers = screen->findChildren<ClockTimer *>();
            return std::any_of(timers.begin(), timers.end(), [](const ClockTimer *t) { return t->isActive(); });
        }));
        clock.advance(0.5);
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return overlayText() == L("cloudFileSearchViewControllerHudNetworkError"); }, 10s))
            << overlayText().toStdString();
        EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }, 10s));
        EXPECT_EQ(qobject_cast<CloudFileViewController *>(Presenter::topmost()), nullptr);
    }
}

} // namespace
