// The alarm messages of a demo camera, in English and in Chinese, driven
// only through the widgets: after "try out", the simulated alarm server
// raises an alarm of the camera, its row shows the badge, the row's
// "Messages" opens the list with the server's messages, a tapped row opens
// the picture panel, whose full picture (with its target rectangles) comes
// from the alarm server, and the panel and the list close again.
#include "tests/app/journey/JourneyWorld.h"

#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmMessageListViewController.h"
#include "app/alarmlist/AlarmMsgTableViewCell.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Push.h"

#include <httplib.h>

#include <QScrollArea>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyAlarmMessages : public journey::JourneyTest { };

TEST_P(JourneyAlarmMessages, ACameraAlarmReachesItsMessagesAndItsPicture)
{
    const std::string language = GetParam();
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    ServerListViewController *list = tabs->serverListViewController();
    const auto row = [&](int32_t id) {
        DeviceInfoTableViewCell_2 *cell = list->cellForDevice(id);
        if (cell)
            list->serverListView()->ensureWidgetVisible(cell);
        return cell;
    };

    // The camera raises an alarm once the phone and its devices are
    // registered for pushes: the row's badge shows it.
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->pushRegistration()._isDevcieRegisted(); }, 30s));
    // The list's devices are registered once the list-changed flag is down.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !delegate->_isListModify; }, 30s));
    const sim::PeerInfo *alarm = fleet->find("alarm");
    ASSERT_NE(alarm, nullptr);
    httplib::Client client(alarm->address, alarm->port);
    const httplib::Result reply = client.Post("/wqsim/alarm?dev=10001", "", "text/plain");
    ASSERT_TRUE(reply && reply->status == 200);
    const nlohmann::json pushes
        = nlohmann::json::parse(reply->body, nullptr, false).value("pushes", nlohmann::json::array());
    ASSERT_EQ(pushes.size(), 1u) << reply->body;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        DeviceInfoTableViewCell_2 *cell = row(10001);
        return cell && cell->btnAlarmMsg()->isShowBedge();
    }, 30s));

    // "Messages": the list of the camera, newest first, the raised alarm on
    // top of the three the server kept.
    tap(row(10001)->btnAlarmMsg());
    AlarmMessageListViewController *messages = tabs->alarmMessageListViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == messages; }));
    EXPECT_TRUE(tabs->alarmListFetchesAnew());
    ASSERT_TRUE(wqtest::waitUntil([&] { return messages->tvMessageList()->rowCount() >= 4; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !messages->activityIndicatorView()->isVisible(); }, 30s));
    EXPECT_TRUE(messages->lblTitle()->text().endsWith(QStringLiteral(" (4)"))) << messages->lblTitle()->text().toStdString();
    // The raised alarm's row shows the small picture of what the camera saw.
    auto *newest = qobject_cast<AlarmMsgTableViewCell *>(messages->tvMessageList()->rowAt(0));
    ASSERT_NE(newest, nullptr);
    EXPECT_GT(wqtest::coarseColours(newest->ivAlarmFace()->image()), 20) << "a picture, not a block of one colour";
    wqtest::saveScreenPicture(window, "journey-alarm-messages-" + language + "-list");

    // Its picture: the small one at hand, then the full one from the server.
    tap(messages->tvMessageList()->rowAt(0));
    ASSERT_TRUE(messages->vAlarmImageShowView()->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return messages->btnSaveAlarmImage()->isEnabled(); }, 30s));
    EXPECT_FALSE(messages->aivGettingLarger()->isVisible());
    EXPECT_GE(messages->ivAlarmImageContainer()->image().width(), 320);
    wqtest::saveScreenPicture(window, "journey-alarm-messages-" + language + "-picture");
    tap(messages->btnclosepicture());
    EXPECT_FALSE(messages->vAlarmImageShowView()->isVisible());

    // Back to the list; the camera's messages are read now.
    tap(messages->btnBack());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }));
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlarmMessages, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
