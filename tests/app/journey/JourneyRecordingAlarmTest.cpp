// Two roads through the whole program, in English and in Chinese, driven
// only through the widgets and the keyboard. Tried out: a camera opened from
// its row, five seconds recorded with the live view's record button (an MP4
// of about that length in the album, read by ffprobe), Ctrl+R and Escape in
// and out of full screen, the stop question as an alert inside the window
// (modal, Escape says no), and the window forced larger showing the phone
// surface in its middle. Logged in with the demo account: a camera armed from
// its row (the cloud store's row follows), and an alarm the simulated alarm
// server pushes reaching the row's badge and the cloud store's row.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/LoginController.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/PhotoAlbum.h"
#include "platform/Push.h"
#include "tests/support/SqliteCli.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include <httplib.h>

#include <QProcess>
#include <QScrollArea>
#include <QStackedWidget>

using namespace std::chrono_literals;

namespace {

using journey::alertShown;
using journey::press;
using journey::tap;
using journey::type;

// ffprobe's word on a recording: its length in seconds and the kinds of its
// streams ("video", "audio"); a length of -1 when it could not read it.
struct Probed {
    double seconds = -1;
    QStringList streams;
};

Probed probe(const QString &path)
{
    QProcess ff;
    ff.start("ffprobe", { "-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of",
                            "default=noprint_wrappers=1:nokey=0", path });
    Probed p;
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0) {
        ADD_FAILURE() << ff.readAllStandardError().toStdString();
        return p;
    }
    for (const QString &line : QString::fromUtf8(ff.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("codec_type=")))
            p.streams << line.mid(11).trimmed();
        else if (line.startsWith(QStringLiteral("duration=")))
            p.seconds = line.mid(9).toDouble();
    }
    return p;
}

class JourneyRecordingAlarm : public journey::JourneyTest {
protected:
    // Only the alarm the journey raises comes: no alarm every 30 s.
    void configureFleet(sim::FleetConfig &config) override
    {
        for (sim::PeerSpec &p : config.peers)
            if (p.role == "alarm")
                p.options["pushEverySeconds"] = 0;
    }

    // Logged out on the tab screen: the More tab's account label, the demo
    // account, and back on the device tab with the account's cloud list.
    void logInWithTheDemoAccount()
    {
        tabs = logInAsTheDemoUser(tabs);
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(wqtest::waitUntil([&] { return listsTheFleet(tabs->serverListViewController()); }, 30s));
    }

    // The row of the device, scrolled into view.
    DeviceInfoTableViewCell_2 *row(int32_t id) { return journey::deviceRow(tabs, id); }

    std::string cloudRow(int32_t id, const std::string &columns)
    {
        return wqtest::sqliteCli(CLDDatabaseManager::defaultManager().databasePath(),
            "select " + columns + " from CLDDatabaseManager_Table_Device_List where device_id = " + std::to_string(id)
                + ";\n");
    }

    MainTabViewController *tabs = nullptr;
};

TEST_P(JourneyRecordingAlarm, RecordFiveSecondsTurnWithTheKeyboardAnswerTheStopQuestionAndResize)
{
    const std::string language = GetParam();
    tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    // The front door camera from its row: its live view draws pictures.
    DeviceInfoTableViewCell_2 *front = row(10001);
    ASSERT_NE(front, nullptr);
    tap(front, QPoint(front->width() / 2, 12));
    PlayViewController *live = LivePlayLauncher::shared().playViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return live && Presenter::topmost() == live; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s));

    // Five seconds held with the record button: the album gets an MP4 of
    // that length, less at most the stream's key-frame interval (2 s) the
    // recording waits for at its start.
    const std::vector<QString> before = platform::PhotoAlbum::listVideosNow();
    tap(live->btnStartRecord());
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->isRecording(); }));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(wqtest::waitUntil([&] { return std::chrono::steady_clock::now() - started >= 5s; }, 10s));
    tap(live->btnStartRecord());
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !live->isRecording(); }));
    std::vector<QString> after;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        after = platform::PhotoAlbum::listVideosNow();
        return after.size() > before.size();
    }, 30s));
    QString recording;
    for (const QString &path : after)
        if (std::find(before.begin(), before.end(), path) == before.end())
            recording = path;
    ASSERT_FALSE(recording.isEmpty());
    const Probed probed = probe(recording);
    EXPECT_TRUE(probed.streams.contains(QStringLiteral("video"))) << probed.streams.join(',').toStdString();
    EXPECT_GE(probed.seconds, held - 2.0 - 0.5) << recording.toStdString();
    EXPECT_LE(probed.seconds, held + 0.5) << recording.toStdString();

    // Ctrl+R turns the live view to full screen, where its bars and back
    // button hide; Escape turns it back, as leaving full screen, and asks
    // nothing.
    press(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(wqtest::waitUntil([&] { return window->size() == MainWindow::kLandscape; }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->isLandscape() && !live->btnBackToList()->isVisible(); }));
    wqtest::saveScreenPicture(window, "journey-recording-" + language + "-landscape");
    press(window, Qt::Key_Escape);
    ASSERT_TRUE(wqtest::waitUntil([&] { return window->size() == MainWindow::kPortrait; }));
    EXPECT_EQ(Presenter::topmost(), live);
    EXPECT_EQ(alertShown(window), nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->btnBackToList()->isVisible(); }));

    // Back while it plays: the stop question, a child of the window, modal
    // (the tools under it cannot be reached), with the keyboard; Escape is
    // its "no" and the picture goes on.
    tap(live->btnBackToList());
    TwoButtonAlertView *question = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (question = alertShown(window)) && !question->animation(); }));
    EXPECT_EQ(question->window(), window);
    EXPECT_FALSE(question->isWindow());
    EXPECT_EQ(ModalGate::current(), question);
    QPoint at;
    std::string why;
    EXPECT_FALSE(journey::reachable(live->btnStartRecord(), live->btnStartRecord()->rect().center(), &at, &why));
    ASSERT_NE(window->focusWidget(), nullptr);
    EXPECT_TRUE(question == window->focusWidget() || question->isAncestorOf(window->focusWidget()));
    wqtest::saveScreenPicture(window, "journey-recording-" + language + "-stop-question");
    press(window, Qt::Key_Escape);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !alertShown(window) && !ModalGate::current(); }));
    EXPECT_EQ(Presenter::topmost(), live);
    EXPECT_TRUE(live->isPlaying());
    // Asked again, yes leaves for the list.
    tap(live->btnBackToList());
    ASSERT_TRUE(wqtest::waitUntil([&] { return (question = alertShown(window)) && !question->animation(); }));
    tap(question->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 30s));

    // A window manager forcing the window larger: the tab screen stays at
    // the phone's size in the middle, on black, and nothing (the hidden
    // More page, say) shows beside it.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->resize(640, 900);
    ASSERT_TRUE(wqtest::waitUntil([&] { return window->size() == QSize(640, 900); }));
    const QRect surface((640 - 320) / 2, (900 - 568) / 2, 320, 568);
    EXPECT_EQ(window->surfaceRect(), surface);
    EXPECT_EQ(window->rootStack()->geometry(), surface);
    EXPECT_EQ(window->rootViewController(), tabs);
    const QImage shot = window->grab().toImage();
    wqtest::saveImage(shot, "journey-recording-" + language + "-forced-larger");
    int beside = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            if (!surface.contains(x, y))
                beside += shot.pixel(x, y) == qRgb(0, 0, 0) ? 0 : 1;
    EXPECT_EQ(beside, 0) << "something shows beside the phone surface";
    // The list still answers taps where it shows.
    tap(tabs->btnTabMore());
    ASSERT_TRUE(wqtest::waitUntil([&] { return tabs->helpViewController()->isVisible(); }));
    window->setPhoneSize(MainWindow::kPortrait);
    EXPECT_EQ(window->size(), MainWindow::kPortrait);
    EXPECT_FALSE(exitStatus.has_value());
}

TEST_P(JourneyRecordingAlarm, ArmACameraFromItsRowAndTakeAnAlarmWithTheDemoAccount)
{
    const std::string language = GetParam();
    tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    ASSERT_NO_FATAL_FAILURE(logInWithTheDemoAccount());
    ServerListViewController *list = tabs->serverListViewController();

    // The row's arm button, pressed until it offers disarming: each press
    // flips the camera and the cloud store's row with it.
    const QString arm = L("deviceInfoTableViewCellArm");
    const QString disarm = L("deviceInfoTableViewCellDisarm");
    DeviceInfoTableViewCell_2 *front = row(10001);
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        front = list->cellForDevice(10001);
        return front && (front->btnSetAlarm()->titleForState(UIButton::State::Normal) == arm
                   || front->btnSetAlarm()->titleForState(UIButton::State::Normal) == disarm);
    }));
    const auto armedInStore = [&] {
        const std::string state = cloudRow(10001, "is_alarm_on");
        return DeviceInfoTableViewCell_2::isArmed(std::atoi(state.c_str()));
    };
    for (int presses = 0; presses < 2; ++presses) {
        front = row(10001);
        ASSERT_NE(front, nullptr);
        const bool wasArmed = front->btnSetAlarm()->titleForState(UIButton::State::Normal) == disarm;
        if (presses == 1 && !wasArmed)
            break;
        tap(front->btnSetAlarm());
        ASSERT_TRUE(wqtest::waitUntil([&] {
            DeviceInfoTableViewCell_2 *cell = list->cellForDevice(10001);
            return cell && cell->btnSetAlarm()->titleForState(UIButton::State::Normal) == (wasArmed ? arm : disarm);
        }, 30s)) << "pressed while " << (wasArmed ? "armed" : "disarmed");
        EXPECT_EQ(armedInStore(), !wasArmed);
        if (!wasArmed)
            break;
    }
    ASSERT_TRUE(armedInStore());
    wqtest::saveScreenPicture(window, "journey-alarm-" + language + "-armed");

    // Registered for pushes with the account's devices, the alarm server
    // raises an alarm of the camera: it reaches the program's push endpoint
    // (the application's badge counts it), and the row's badge and the cloud
    // store's row follow.
    // The account's devices were registered when its list loaded; the
    // list-changed flag may be up again by now (a row's new face raises it),
    // so the phone's registration is what to wait for here.
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->pushRegistration()._isDevcieRegisted(); }, 30s))
        << cloudRow(10001, "device_account, length(device_password)");
    platform::Push::setApplicationIconBadgeNumber(0);
    const sim::PeerInfo *alarm = fleet->find("alarm");
    ASSERT_NE(alarm, nullptr);
    httplib::Client client(alarm->address, alarm->port);
    const httplib::Result reply = client.Post("/wqsim/alarm?dev=10001", "", "text/plain");
    ASSERT_TRUE(reply && reply->status == 200);
    const nlohmann::json pushes
        = nlohmann::json::parse(reply->body, nullptr, false).value("pushes", nlohmann::json::array());
    ASSERT_EQ(pushes.size(), 1u) << reply->body;
    EXPECT_EQ(pushes[0].value("status", 0), 200);
    EXPECT_EQ(pushes[0].value("endpoint", ""), platform::Push::shared().endpoint());
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::Push::applicationIconBadgeNumber() >= 1; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] {
        DeviceInfoTableViewCell_2 *cell = list->cellForDevice(10001);
        return cell && cell->btnAlarmMsg()->isShowBedge();
    }, 30s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return std::atoi(cloudRow(10001, "alarm_message_count").c_str()) >= 1; }));
    // Still armed: the alarm changes the messages, not the armed state.
    EXPECT_TRUE(armedInStore());
    row(10001);
    wqtest::saveScreenPicture(window, "journey-alarm-" + language + "-badge");
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyRecordingAlarm, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
