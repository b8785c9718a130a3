// The password change view through the real SDK against the simulated
// camera and, logged in, the simulated cloud account server: its read, the
// same values reporting success with no request, the device written first
// (a refusal leaves the cloud's device record and both stores as they
// were, a success changes all of them), and a view closed in the middle of
// a write showing nothing.
#include "tests/app/config/ConfigWorld.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/config/AccountForm.h"
#include "app/config/DevicePWDModefyView.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/settings/UserSettings.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sim/Behaviour.h"
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/support/SqliteCli.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace configtest;
using namespace std::chrono_literals;

namespace {

// Drives the password form as a user would, by filling its fields and clicking its buttons, and
// then compares what the camera, the stores, the view and the notifications say. A fixture opens
// the view and counts two signals: results the view has handled, and success notifications posted.
// After a save, a test waits on one of these counts, on the requests the camera has seen or on a
// question card, because answers arrive asynchronously. A second fixture adds a logged-in account
// on a simulated server, with its own database file, and checks in what order a change travels.
// The expected result count is shared by the helpers and the tests, so a further read or an
// awaited write must raise it by one.
class PasswordViewTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        ProgressOverlay::setMinimumDismissTime(5);
        // The callback captures this and counts into posted, so the token is kept as a member and
        // removed in TearDown.
        successes = platform::NotificationCenter::defaultCenter().addObserver(
            "MODIFY_PWD_SUCCESS", [this](const platform::Notification &) { ++posted; });
    }
    void TearDown() override
    {
        // Goes first, since a notification posted during the rest of the teardown would still
        // reach this fixture.
        successes.remove();
        ProgressOverlay::dismiss();
        // The view is a child of the delegate's window, and Qt deletes children with their parent.
        // Deleting it before the base teardown keeps this pointer from outliving a destroyed
        // window. If a test failed before the view was made, the pointer is null and the delete
        // does nothing.
        delete view;
        ConfigTest::TearDown();
    }
    // The application without an account, and the view read for the device.
    void openView(const std::shared_ptr<WQDevice> &device)
    {
        // Launches once per running application; a second openView() in the same test, as in the
        // language loop, reuses it. A failed ASSERT leaves just this function, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        if (!MainTabViewController::existingInstance()) {
            ASSERT_TRUE(launchAndTryOut());
        }
        QWidget *window = delegate->window();
        // The same view serves repeated reads, so its handled-result count keeps growing across
        // calls and has to be compared with a running total.
        if (!view)
            view = new DevicePWDModefyView(window->rect(), window);
        view->getPasswordConfig(device);
        ASSERT_TRUE(view->isVisible());
        // One read means one more result. The first test opens the view three times and so waits
        // for 1, then 2, then 3.
        ++results;
        ASSERT_TRUE(wqtest::waitUntil([&] { return view->handledResults() >= results; }));
    }
    static std::shared_ptr<WQDevice> localCamera()
    {
        // Reads the store anew on each call, so a wait that polls this function sees a password
        // written in the meantime. Gives null when there is no list or no record for the camera.
        auto all = DataBaseManager().getAllLoginInfo();
        if (all)
            for (const auto &d : *all)
                if (d->nDevID == kCameraId)
                    return d;
        return nullptr;
    }
    void fill(const QString &current, const QString &fresh, const QString &repeated)
    {
        AccountForm *form = view->form();
        form->tfOldPwd()->setText(current);
        form->tfNewPwd()->setText(fresh);
        form->tfConfirmPwd()->setText(repeated);
    }
    void save()
    {
        // Returns without waiting for the outcome; the caller picks the signal that fits its case.
        QTest::mouseClick(view->form()->btnUserSave(), Qt::LeftButton);
    }
    // The text of the information or success HUD up now.
    static QString hudText()
    {
        QWidget *hud = ProgressOverlay::view();
        QLabel *status = hud ? hud->findChild<QLabel *>(QStringLiteral("ProgressStatus")) : nullptr;
        // With no HUD up the text is empty, so a comparison with an expected message fails instead
        // of crashing.
        return status ? status->text() : QString();
    }
    std::string cameraPassword() const { return camera.model->snapshot().password; }

    DevicePWDModefyView *view = nullptr;
    // Results the view is expected to have handled so far, compared with handledResults().
    int results = 0;
    int posted = 0;
    platform::NotificationCenter::Token successes;
};

TEST_F(PasswordViewTest, ReadsTheAccountAndTheSameValuesReportSuccessWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(openView(localCamera()));
    AccountForm *form = view->form();
    EXPECT_EQ(form->tfUserUsername()->text(), QStringLiteral("admin"));
    EXPECT_EQ(view->lblTitle()->text(), L("lblUserNamage") + QStringLiteral(" (Front door)"));
    // The box stays ticked: the password rows always show.
    EXPECT_TRUE(form->bModifyPwdChecked());
    QTest::mouseClick(form->btnModifyPwd(), Qt::LeftButton);
    EXPECT_TRUE(form->bModifyPwdChecked());
    EXPECT_TRUE(form->tfConfirmPwd()->isVisible());
    // English comes last, so the rest of the test runs with it loaded.
    for (const char *lang : { "cn", "en" }) {
        configtest::loadLanguage(lang);
        ASSERT_NO_FATAL_FAILURE(openView(localCamera()));
        wqtest::saveScreenPicture(delegate->window(), std::string("config_password_view_") + lang);
    }

    // A current password in another letter case is refused.
    fill(QStringLiteral("Sim-pass"), QStringLiteral("n1"), QStringLiteral("n1"));
    save();
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
    ASSERT_TRUE(wqtest::waitUntil([] { return ModalGate::current() != nullptr; }));
    auto *card = qobject_cast<TwoButtonAlertView *>(ModalGate::current());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->alertContentLabel()->text(), L("configViewControllerCurrentPasswordIncorrect"));
    // Answers the card so that it is out of the way before the next save.
    card->rightBtnClicked();

    fill(QString::fromLatin1(kPassword), QString::fromLatin1(kPassword), QString::fromLatin1(kPassword));
    save();
    ASSERT_TRUE(wqtest::waitUntil([&] { return posted == 1; }));
    EXPECT_FALSE(view->isVisible());
    // The save of a changed password sends command 118, so a count of 0 shows that this success
    // came without asking the camera.
    EXPECT_EQ(camera.seen(118), 0u);
    QWidget *hud = ProgressOverlay::view();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->findChild<QWidget *>(QStringLiteral("ProgressMark"))->property("wqMark").toString(),
        QStringLiteral("success"));
}

TEST_F(PasswordViewTest, ANewPasswordReachesTheDeviceAndThenTheLocalStore)
{
    ASSERT_NO_FATAL_FAILURE(openView(localCamera()));
    fill(QString::fromLatin1(kPassword), QStringLiteral("fresh-pass"), QStringLiteral("fresh-pass"));
    save();
    // Nothing below waits again: the notification has to come after the camera, the stored record
    // and the view's own device have all taken the new password.
    ASSERT_TRUE(wqtest::waitUntil([&] { return posted == 1; }));
    EXPECT_EQ(cameraPassword(), "fresh-pass");
    EXPECT_EQ(localCamera()->strPassword, std::optional<std::string>("fresh-pass"));
    EXPECT_EQ(view->device()->strPassword, std::optional<std::string>("fresh-pass"));
    EXPECT_FALSE(view->isVisible());
}

TEST_F(PasswordViewTest, AViewClosedInTheMiddleOfAWriteShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openView(localCamera()));
    sim::Behaviour slow;
    // Holds the camera's answer back long enough to click Back while the write is under way.
    slow.writeDelay = 800ms;
    camera.server.setBehaviour(slow);
    fill(QString::fromLatin1(kPassword), QStringLiteral("late-pass"), QStringLiteral("late-pass"));
    save();
    // Closing before the request has arrived would test a different case, a write that may not
    // have started.
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.seen(118) == 1; }));
    QTest::mouseClick(view->btnBack(), Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
    // Its busy overlay goes (its dismissal may animate), and nothing comes back.
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
    // The device took it: the store follows it without a word.
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return localCamera()->strPassword == std::optional<std::string>("late-pass"); }, 10s));
    // Lets background work finish, then delivers what it queued for the main thread. Without both
    // steps the checks below could pass merely because a late result had not arrived yet.
    platform::Dispatch::waitForIdle(10s);
    QCoreApplication::processEvents();
    // results was not raised for this save, so equality means the closed view did not handle the
    // write's result.
    EXPECT_EQ(view->handledResults(), results);
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(ProgressOverlay::isVisible());
}

// --- with a cloud account ------------------------------------------------------

class PasswordViewCloudTest : public PasswordViewTest {
protected:
    // The order matters: the database path is set before anything is stored, the user exists on
    // the server before a token is issued for its id, and the device is known to both server and
    // account copy before the view reads it.
    void SetUp() override
    {
        PasswordViewTest::SetUp();
        // The server signs requests within a window around its own time.
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        cloudFile = dir.filePath(QStringLiteral("cloud.db")).toStdString();
        CLDDatabaseManager::defaultManager().setDatabasePath(cloudFile);
        sim::CloudAccount a;
        a.username = a.mobile = "13800138000";
        a.password = "demo1234";
        userID = world.server->addAccount(a);
        CLDUser user;
        user.userID = userID;
        user.username = a.username;
        CLDDatabaseManager::defaultManager().updateUserInfo(user);
        CLDDatabaseManager::defaultManager().updateAccessToken(world.server->issueToken(userID));
        world.server->addDevice(userID, { kCameraId, "admin", "c2ltLXBhc3M=", 0, "Front door" });
        auto entry = localCamera();
        ASSERT_TRUE(entry);
        CLDDatabaseManager::defaultManager().addDevices({ entry });
        ASSERT_NO_FATAL_FAILURE(openView(entry));
        // Set last, so openView() has already launched the application without an account and the
        // login applies to the saves that follow.
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    }
    void TearDown() override
    {
        // The standard defaults are shared by the whole process, so a flag left on would make
        // later tests run as logged in.
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
        PasswordViewTest::TearDown();
    }
    size_t cloudUpdates() const
    {
        // Counts the update requests the server received and also expects each to have been
        // answered without error, so a count of 1 stands for one accepted update.
        size_t n = 0;
        for (const auto &r : world.server->requests())
            if (r.path == "/device/update-info") {
                ++n;
                EXPECT_EQ(r.errorCode, 0);
            }
        return n;
    }
    sim::CloudDevice cloudDevice() const
    {
        for (const auto &d : world.server->devices(userID))
            if (d.deviceID == kCameraId)
                return d;
        // A missing device gives a default record rather than a failure here.
        return {};
    }
    std::string cloudRow()
    {
        // Reads the database file with the command-line tool, past the manager, to see what is
        // really stored. The timeout lets it wait up to five seconds for a lock held by the
        // application.
        return wqtest::sqliteCli(cloudFile,
            ".timeout 5000\nselect device_account, device_password from CLDDatabaseManager_Table_Device_List"
            " where device_id=" + std::to_string(kCameraId) + ";");
    }
    std::string localRow()
    {
        return wqtest::sqliteCli(DataBaseManager().dataFilePath(),
            "select username, password from device_info where dev_id=" + std::to_string(kCameraId) + ";");
    }

    // Members are destroyed in reverse order, so the directory and the database in it are removed
    // after the simulated server is gone.
    QTemporaryDir dir;
    cloudtest::CloudApiWorld world;
    std::string cloudFile;
    int64_t userID = 0;
};

TEST_F(PasswordViewCloudTest, TheDeviceIsWrittenFirstAndOnlyItsSuccessReachesTheCloud)
{
    // Raw rows taken before the first save; comparing them as text detects a change without
    // knowing how the stored password is encoded.
    const std::string cloudBefore = cloudRow();
    const std::string localBefore = localRow();
    const std::string passwordBefore = cloudDevice().passwordBase64;

    // The device refuses: the view stays, nothing else changes.
    sim::CommandScript script;
    // The camera answers command 118 with this code, which the view must turn into the
    // password-format reason checked below.
    script.refuse[118] = 1017;
    camera.commands.setScript(script);
    fill(QString::fromLatin1(kPassword), QStringLiteral("cloud-pass"), QStringLiteral("cloud-pass"));
    save();
    // A refusal posts no notification, so the handled result is the signal to wait for: one above
    // the total so far.
    ASSERT_TRUE(wqtest::waitUntil([&] { return view->handledResults() >= results + 1; }, 10s));
    ++results;
    EXPECT_EQ(hudText(), LWithReason("noticeSetConfigFail", "noticePWDFMTErr"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(cloudUpdates(), 0u);
    EXPECT_EQ(cloudDevice().passwordBase64, passwordBefore);
    EXPECT_EQ(cloudRow(), cloudBefore);
    EXPECT_EQ(localRow(), localBefore);
    EXPECT_EQ(cameraPassword(), kPassword);

    // Accepted: the device, then the cloud's record and the account's copy.
    // The device list reloads the account's list from the server only once
    // the server holds the new password: earlier, it would merge the old
    // one back into the account's copy.
    const std::shared_ptr<ServerListModel> listModel
        = MainTabViewController::existingInstance()->serverListViewController()->model();
    // Taken before the save, because the list's answer may arrive at any time after it; the later
    // wait looks for a higher number.
    const int listAnswers = listModel->cloudAnswers.load();
    int listChanges = 0;
    size_t cloudUpdatesAtListChange = 0;
    const platform::NotificationCenter::Token listChange = platform::NotificationCenter::defaultCenter().addObserver(
        handoff::kDeviceListChange, [&](const platform::Notification &) {
            ++listChanges;
            // Records how many updates the server had accepted at the moment the list was told to
            // reload. A value of 0 would mean the reload started too early, 1 that the new
            // password was already there.
            cloudUpdatesAtListChange = cloudUpdates();
        });
    // An empty script lifts the refusal. The current password typed next is still the old one,
    // since the refused write changed nothing.
    camera.commands.setScript({});
    fill(QString::fromLatin1(kPassword), QStringLiteral("cloud-pass"), QStringLiteral("cloud-pass"));
    save();
    ASSERT_TRUE(wqtest::waitUntil([&] { return posted == 1; }, 10s));
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(cloudUpdatesAtListChange, 1u);
    // The list's reload has been answered and merged into the account's copy.
    ASSERT_TRUE(wqtest::waitUntil([&] { return listModel->cloudAnswers.load() > listAnswers; }, 10s));
    EXPECT_EQ(cameraPassword(), "cloud-pass");
    EXPECT_EQ(cloudUpdates(), 1u);
    EXPECT_NE(cloudDevice().passwordBase64, passwordBefore);
    EXPECT_EQ(cloudDevice().account, "admin");
    const std::string cloudAfter = cloudRow();
    EXPECT_NE(cloudAfter, cloudBefore);
    EXPECT_EQ(cloudAfter.find("cloud-pass"), std::string::npos); // sealed at rest
    bool found = false;
    // The manager hands the password back in clear, although the row read from the file does not
    // contain it.
    for (const auto &d : CLDDatabaseManager::defaultManager().deviceList())
        if (d->nDevID == kCameraId) {
            found = true;
            EXPECT_EQ(d->strPassword, std::optional<std::string>("cloud-pass"));
        }
    // Guards the loop above, which would check nothing if the camera had dropped out of the
    // account's list.
    EXPECT_TRUE(found);
    EXPECT_EQ(localRow(), localBefore); // the local store is not the account's
    EXPECT_FALSE(view->isVisible());
}

} // namespace
