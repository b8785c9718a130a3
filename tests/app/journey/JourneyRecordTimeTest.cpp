// The recording and the date-time panels in the whole program, in English
// and in Chinese: from the settings tab's menu the recording panel reads a
// demo camera's settings and formats its memory card (asked first; the
// camera's recordings are gone and the card is read again), then the
// date-time panel reads the camera's clock and sends the computer's time.
// Driven only through the widgets.
#include "app/config/ConfigPanelView.h"
#include "app/config/ConfigViewController.h"
#include "app/config/DatetimeConfigView.h"
#include "app/config/RecordConfigView.h"
#include "app/config/UIConfigItemView.h"
#include "app/devices/ServerListViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"
#include "sim/MemoryCard.h"
#include "tests/app/journey/JourneyConfigSteps.h"

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyRecordTime : public journey::JourneyTest { };

TEST_P(JourneyRecordTime, TheSettingsTabFormatsADemoCamerasCardAndSetsItsClock)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string lang = language.toStdString();
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    ConfigViewController *config = journey::openSettingsTab(tabs);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->serverInfo());
    const int32_t picked = config->serverInfo()->nDevID;
    const std::shared_ptr<sim::CameraModel> camera = fleet->camera(picked);
    ASSERT_TRUE(camera);
    const std::shared_ptr<sim::MemoryCard> card = sim::fleetMemoryCard(picked);
    ASSERT_TRUE(card);
    ASSERT_FALSE(card->recordings().empty());

    // The recording panel: the camera's settings and its card.
    int results = 0;
    tap(config->civRecord()->btnAction());
    RecordConfigView *record = config->recordPanel();
    ASSERT_TRUE(record->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    results = config->handledResults();
    ASSERT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    EXPECT_EQ(config->recordConfig()->nServerInfoID, picked);
    ASSERT_TRUE(record->btnFormatSDCard()->isVisible());
    wqtest::saveScreenPicture(window, "journey-" + lang + "-config-record");

    // Format, asked first.
    tap(record->btnFormatSDCard());
    const auto alert = [&] { return window->findChild<TwoButtonAlertView *>(QStringLiteral("FormatAlertView")); };
    ASSERT_TRUE(wqtest::waitUntil([&] { return alert() && !alert()->animation(); }));
    tap(alert()->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= results + 2; }, 30s));
    results = config->handledResults();
    const QList<ToastView *> toasts = window->findChildren<ToastView *>();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last()->text(), L("noticeFromatOK"));
    EXPECT_EQ(camera->setting("record")["formats"], 1);
    EXPECT_TRUE(card->recordings().empty());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageRecord);
    ASSERT_TRUE(wqtest::waitUntil([&] { return alert() == nullptr; }));
    tap(record->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // The date-time panel: the camera's clock, then the computer's time.
    tap(config->civDatetime()->btnAction());
    DatetimeConfigView *datetime = config->datetimePanel();
    ASSERT_TRUE(datetime->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    results = config->handledResults();
    ASSERT_EQ(config->nPageIndex(), ConfigViewController::kPageDateTime);
    EXPECT_FALSE(datetime->dtaDevCurrentTime()->lblContent()->text().isEmpty());
    wqtest::saveScreenPicture(window, "journey-" + lang + "-config-datetime");
    tap(datetime->btnSynAsPhoneTime());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    const nlohmann::json time = camera->setting("time");
    ASSERT_TRUE(time.contains("writes"));
    EXPECT_EQ(time["writes"].back()["zone"], -13);
    EXPECT_EQ(time["writes"].back()["flag"], 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyRecordTime, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
