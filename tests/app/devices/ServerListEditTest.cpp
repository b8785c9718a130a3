// Changing the device list from its screen and keeping it in step with the
// cloud account: saves, single and batch deletes in the local store (rows
// checked in the file with sqlite3, store refusals made with triggers) and in
// the account against the simulated cloud server, the edit list's buttons,
// the upload of waiting devices, the cloud-service button and its filter,
// and pictures of the edit list and the pop-up menu in English and Chinese.
#include "app/account/LoginAlertController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListEditView.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/MainTabViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQMenu.h"
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SqliteCli.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Type = NetworkOperationResultCodeType;


namespace {

// The password is derived from the ID, so entry(10001, ...) carries "p10001" and devices can be
// told apart by it. Address and port keep the defaults of WQDevice, as these tests change the list
// and do not depend on a login to a device.
std::shared_ptr<WQDevice> entry(int32_t id, const char *name)
{
    auto d = std::make_shared<WQDevice>();
    d->setDevID(id);
    d->strUsername = std::string("admin");
    d->strPassword = std::string("p") + std::to_string(id);
    d->strName = std::string(name);
    return d;
}

// Keeps the order of the list, so comparing the result checks the order as well as the members. A
// test that does not care about the order sorts the result first.
std::vector<int32_t> idsOf(const ServerListModel::DeviceList &list)
{
    std::vector<int32_t> ids;
    for (const auto &d : list)
        ids.push_back(d->NDevID());
    return ids;
}

// Gives an empty string both when there is no overlay and when it is hidden, so a comparison with
// QString() means that no notice is on screen.
QString overlayText()
{
    QWidget *overlay = ProgressOverlay::view();
    return overlay && overlay->isVisible() ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus"))->text()
                                           : QString();
}

// Replaces the field's text by key events, as a user would: everything is selected, Backspace
// empties the field, then the new text is typed. Without the first two steps the text would be
// added to the old name.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The row holds for the list as it is at the time of the call. A delete or a merge shifts the
// rows, so callers ask again before each use. The answer is -1 when the device is not listed,
// which the delete tests read as "gone".
int64_t rowOf(ServerListViewController &screen, int32_t id)
{
    const auto list = screen.model()->serverList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->NDevID() == id)
            return static_cast<int64_t>(i);
    return -1;
}

// Each call is a click on the row's selection mark, and a click toggles: selecting a device a
// second time takes its selection away. The IDs must be in the list, or -1 is passed on as the
// row.
void select(ServerListViewController &screen, std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
        screen.onItemSelectClick(rowOf(screen, id));
}

// --- the local store -------------------------------------------------------

class ServerListEditLocal : public shelltest::ShellTest {
protected:
    // The store is emptied before launch(), so the app comes up without devices left from another
    // test. The screen under test is made here as a child of the root view and raised above what
    // the launch put there; it is not the tab controller's own list.
    void SetUp() override
    {
        ShellTest::SetUp();
        // Notices stay up for 5 seconds, which gives the checks time to read them through
        // overlayText().
        ProgressOverlay::setMinimumDismissTime(5);
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        file = DataBaseManager().dataFilePath();
        app = &launch();
        root = delegate->viewController();
        screen = new ServerListViewController({}, root);
        screen->SetFrameRect(root->rect());
        screen->InitSurfaceSite(root->rect());
        screen->show();
        screen->raise();
    }
    // The trigger lives in the database file, so it is dropped here too, in case a test stopped
    // halfway. The screen is deleted before the shell is taken down: its parent would otherwise
    // delete it as a child and leave this pointer dangling.
    void TearDown() override
    {
        sql("drop trigger if exists refuse;");
        ProgressOverlay::dismiss();
        delete screen;
        ShellTest::TearDown();
    }
    // Stores the devices (oldest first; the list shows them newest first).
    void store(std::initializer_list<std::shared_ptr<WQDevice>> devices)
    {
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        for (const auto &d : devices)
            ASSERT_TRUE(DataBaseManager().addLoginInfo(*d));
        // The rows were written past the screen's model. The flag asks for a new load, and
        // setActive() is where the screen acts on it.
        app->_isToLoadDeviceList = true;
        screen->setActive();
    }
    // Runs the script on the file from outside the app, so the checks see what was really written
    // and not what the model holds. Each row of the answer ends with a line break, which is why
    // expected values have "\n" added.
    std::string sql(const std::string &script) { return wqtest::sqliteCli(file, script); }

    std::string file;
    AppDelegate *app = nullptr;
    QWidget *root = nullptr;
    ServerListViewController *screen = nullptr;
};

// Each case starts from one device named "Porch" and tries to rename it to "Garden". The outcome
// is checked in the file and on the row's label, which must agree: a refused save may not show the
// new name on screen.
TEST_F(ServerListEditLocal, PanelSaveStoresTheRowOrStaysOpen)
{
    struct Case {
        const char *what;
        const char *trigger; // makes the store refuse
        int32_t index;
        bool viaPanel;
        // Compared just for the direct call of SaveWQDevice(). On the way through the panel the
        // result is seen from whether the panel closed.
        bool returns;
        const char *storedName;
        bool panelOpen;
    } cases[] = {
        { "stored: the panel closes, the row shows the new name", "", 0, true, true, "Garden", false },
        { "the store refuses: the panel stays with a notice", "create trigger refuse before update on device_info "
                                                              "begin select raise(abort, 'refused'); end;",
            0, true, false, "Porch", true },
        { "an index outside the list is refused", "", 3, false, false, "Porch", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store({ entry(10001, "Porch") });
        // Runs after store(). The script first removes the trigger of the case before, then adds
        // this case's own; with an empty trigger text just the removal is left.
        sql(std::string("drop trigger if exists refuse;") + c.trigger);
        if (c.viaPanel) {
            screen->popEdit(c.index);
            UIWQDeviceModifyView *panel = screen->vModifyView();
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->isVisible());
            retype(panel->tfName(), QStringLiteral("Garden"));
            QTest::mouseClick(panel->btnSave(), Qt::LeftButton);
            EXPECT_EQ(panel->isVisible(), c.panelOpen);
            if (c.panelOpen) {
                EXPECT_EQ(overlayText(), L("noticeDeviceSaveFail"));
            }
            panel->hide();
        } else {
            // Index 3 with one stored device names no row. The entry goes straight to
            // SaveWQDevice(), which has to answer false and leave the stored name as it was,
            // although the ID in the entry does exist.
            SavedDeviceEntry e;
            e.index = c.index;
            e.Name = QStringLiteral("Garden");
            e.DevID = 10001;
            e.Username = QStringLiteral("admin");
            EXPECT_EQ(screen->SaveWQDevice(e), c.returns);
        }
        EXPECT_EQ(sql("select name from device_info;"), std::string(c.storedName) + "\n");
        ASSERT_EQ(screen->rows().size(), 1u);
        // The label called lblDeviceID shows the device's name here, not its ID.
        EXPECT_EQ(screen->rows()[0]->findChild<UILabel *>(QStringLiteral("lblDeviceID"))->text(),
            QString::fromLatin1(c.storedName));
    }
}

// The remembered position has to follow the opened device through a delete. The list is 10003,
// 10002, 10001: with position 2 the opened device is 10001, and once row 0 is gone the same device
// stands at row 1.
TEST_F(ServerListEditLocal, DeletingOneDeviceMovesTheRememberedPosition)
{
    struct Case {
        int position;
        int64_t deleted;
        bool refused;
        int positionAfter;
        std::vector<int32_t> left;
    } cases[] = {
        { 1, 1, false, 0, { 10003, 10001 } }, // the opened device goes: back to the top
        { 2, 0, false, 1, { 10002, 10001 } }, // one before it goes: one up
        { 0, 2, false, 0, { 10003, 10002 } }, // one after it goes: stays
        { 2, 1, true, 2, { 10003, 10002, 10001 } }, // the store keeps the row: nothing changes
        { 1, 5, false, 1, { 10003, 10002, 10001 } }, // outside the list
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", deleting " << c.deleted);
        store({ entry(10001, "A"), entry(10002, "B"), entry(10003, "C") });
        // Set up after store(), which has to empty the table itself and would meet the same
        // refusal.
        sql(c.refused ? "create trigger refuse before delete on device_info begin select raise(abort, 'no'); end;"
                      : "drop trigger if exists refuse;");
        app->_nListViewPosition = c.position;
        screen->deleteDeviceAt(c.deleted);
        EXPECT_EQ(app->_nListViewPosition, c.positionAfter);
        EXPECT_EQ(idsOf(screen->model()->serverList()), c.left);
        EXPECT_EQ(screen->rows().size(), c.left.size());
        // The file has to agree with the model and the rows: 2 devices after a delete that went
        // through, 3 after a refused one or one outside the list.
        EXPECT_EQ(sql("select count(*) from device_info;"), std::to_string(c.left.size()) + "\n");
        // Taken away before the next case, whose store() begins by deleting the old rows.
        sql("drop trigger if exists refuse;");
    }
    // The rule on its own: when the opened row is the deleted one, the position returns to 0
    // whatever the row was, here 4.
    EXPECT_EQ(ServerListViewController::positionAfterDelete(4, 4), 0);

    // Through the confirmation: cancel keeps the device, delete removes it.
    store({ entry(10001, "A") });
    // A closed alert can remain a child of the window for a while, so the second round has to tell
    // it from the new one. QPointer turns null when the alert is destroyed, so a new alert that
    // happens to get the old address is not taken for it.
    QPointer<TwoButtonAlertView> last;
    for (bool confirm : { false, true }) {
        screen->ShowDeleteView(0);
        QPointer<TwoButtonAlertView> alert;
        for (TwoButtonAlertView *a : root->window()->findChildren<TwoButtonAlertView *>())
            if (a != last)
                alert = a;
        ASSERT_NE(alert, nullptr);
        last = alert;
        // The left button confirms the delete, the right one cancels.
        QTest::mouseClick(confirm ? alert->leftBtn() : alert->rightBtn(), Qt::LeftButton);
        // The alert may be hidden or already destroyed by now; both count as closed. Testing the
        // QPointer first keeps the check from touching a destroyed alert.
        EXPECT_TRUE(wqtest::waitUntil([&] { return !alert || !alert->isVisible(); }));
        EXPECT_EQ(sql("select count(*) from device_info;"), confirm ? "0\n" : "1\n");
    }
}

// Follows the edit list through its selection states. With nothing selected the delete button is
// disabled; with some devices selected "select all" is shown; with the whole list selected the
// inverse button takes its place. The two buttons swap, so each check reads them as a pair.
TEST_F(ServerListEditLocal, EditListSelectionSwapsTheButtonsAndPictures)
{
    store({ entry(10001, "Front door"), entry(10002, "Garage"), entry(10003, "Garden") });
    screen->longPress();
    ServerListEditView *edit = screen->editView();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->view->isVisible());
    EXPECT_EQ(edit->rows.size(), 3u);
    EXPECT_FALSE(edit->btnDeleteSelect->isEnabled());

    const auto shown = [&] { return std::pair { edit->btnDMSelectAll->isVisible(), edit->btnDMInverse->isVisible() }; };
    select(*screen, { 10001 });
    EXPECT_EQ(shown(), (std::pair { true, false }));
    EXPECT_TRUE(edit->btnDeleteSelect->isEnabled());
    select(*screen, { 10002, 10003 });
    EXPECT_EQ(shown(), (std::pair { false, true })); // every device selected
    // The second click on 10002 takes it out again. Two of three devices stay selected, so "select
    // all" returns while deleting remains possible.
    select(*screen, { 10002 });
    EXPECT_EQ(shown(), (std::pair { true, false }));
    EXPECT_TRUE(edit->btnDeleteSelect->isEnabled());
    // Clear-all clears even a partial selection.
    screen->OnDMInverseClick();
    for (const auto &d : screen->model()->serverList())
        EXPECT_FALSE(d->isSelect);
    EXPECT_FALSE(edit->btnDeleteSelect->isEnabled());

    select(*screen, { 10002 });
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        screen->ShowEditListView();
        select(*screen, { 10002 });
        EXPECT_FALSE(wqtest::saveScreenPicture(root, std::string("device-edit-list-") + language).empty());
    }
    screen->ShowNormalListView();
    EXPECT_FALSE(edit->view->isVisible());
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        screen->InitSurfaceLanguage();
        screen->SHowCellPopMenu(1);
        // The menu fades in. The picture waits for full opacity and the end of the animation, or
        // it would show a half transparent menu.
        ASSERT_TRUE(wqtest::waitUntil([] {
            UIWQMenuView *menu = UIWQMenu::sharedMenu()->menuView();
            return menu && menu->isVisible() && menu->alpha() >= 1.0 && !menu->animation();
        }));
        EXPECT_FALSE(wqtest::saveScreenPicture(root, std::string("device-row-menu-") + language).empty());
        // The menu is one shared object, so it is closed before the next language opens it again
        // and before the screen under it is deleted.
        UIWQMenu::dismissMenu();
    }
}

// The selected rows are deleted in list order: 10004, 10002, 10001. Without a refusal 10003 is
// left. When the store refuses 10002, 10004 is already gone and 10001 is not reached, so 10003,
// 10002 and 10001 stay. The model, the file and the edit rows must all show the same result.
TEST_F(ServerListEditLocal, BatchDeleteRemovesOnlyTheRowsTheStoreDeleted)
{
    struct Case {
        const char *what;
        const char *trigger;
        std::vector<int32_t> left; // list order
        bool notice;
    } cases[] = {
        { "every selected row deleted", "", { 10003 }, false },
        // The store stops at the refused row: the rows after it stay too.
        { "the store refuses one row", "create trigger refuse before delete on device_info when old.dev_id = 10002 "
                                       "begin select raise(abort, 'no'); end;",
            { 10003, 10002, 10001 }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears a notice of the case before, which overlayText() would otherwise report for this
        // one.
        ProgressOverlay::dismiss();
        // Shown newest first: 10004, 10003, 10002, 10001.
        store({ entry(10001, "A"), entry(10002, "B"), entry(10003, "C"), entry(10004, "D") });
        sql(std::string("drop trigger if exists refuse;") + c.trigger);
        // Row 2 is 10002, which is deleted in the first case and kept in the second. The position
        // ends at 0 in both, so a batch delete does not shift it row by row as a single delete
        // does.
        app->_nListViewPosition = 2;
        screen->ShowEditListView();
        select(*screen, { 10004, 10002, 10001 });
        screen->OnDeleteSelectClick();
        EXPECT_EQ(idsOf(screen->model()->serverList()), c.left);
        std::string inFile;
        for (int32_t id : c.left)
            inFile += std::to_string(id) + "\n";
        // Devices are stored oldest first, so descending row ids give the order of the list, and
        // the output can be compared with the expected IDs as they stand.
        EXPECT_EQ(sql("select dev_id from device_info order by id desc;"), inFile);
        EXPECT_EQ(screen->editView()->rows.size(), c.left.size());
        // No selection survives the batch, not even on the selected rows the store kept.
        EXPECT_FALSE(screen->editView()->btnDeleteSelect->isEnabled());
        EXPECT_EQ(app->_nListViewPosition, 0);
        EXPECT_EQ(overlayText(), c.notice ? L("noticeDeviceDeleteFail") : QString());
        screen->ShowNormalListView();
    }
}

// The overlay's two buttons and the screen's two click methods each have to hand one view index to
// the play delegate. The recorder takes the tab controller's place and keeps the indexes in the
// order they come in.
TEST_F(ServerListEditLocal, AddDeviceOverlayHandsOverToTheWizardAndTheForm)
{
    struct Recorder : PlayDelegate {
        std::vector<int32_t> opened;
        void ShowDeviceManagerViewIndex(int32_t index, const std::any &) override { opened.push_back(index); }
        void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &) override { }
        void PlayDelegateStopPlay() override { }
    } tabs;
    screen->setPlayDelegate(&tabs);
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        QTest::mouseClick(screen->btnDeviceManage(), Qt::LeftButton);
        ASSERT_NE(screen->addsetupviewcontainer(), nullptr);
        ASSERT_TRUE(screen->addsetupviewcontainer()->isVisible());
        EXPECT_FALSE(
            wqtest::saveScreenPicture(root->window(), std::string("device-add-overlay-") + language).empty());
        // The chooser's box is opaque: what lies under it does not show
        // through its words.
        QWidget *panel = screen->addsetupviewcontainer()->findChild<QWidget *>(QStringLiteral("addSetupPanel"));
        ASSERT_NE(panel, nullptr);
        // The box is in window coordinates because the picture is grabbed from the whole window,
        // with whatever lies under the chooser drawn in.
        const QRect box(panel->mapTo(root->window(), QPoint(0, 0)), panel->size());
        // Two pictures of the same box, one with the list behind it and one with the list hidden.
        // They are equal only if no pixel of the list shows through. This relies on the chooser
        // not being hidden together with the screen.
        const QImage over = root->window()->grab(box).toImage();
        screen->hide();
        const QImage overNothing = root->window()->grab(box).toImage();
        screen->show();
        EXPECT_EQ(over, overNothing);
        screen->addsetupviewcontainer()->hide();
    }
    screen->ShowManu();
    QTest::mouseClick(screen->addsetupviewcontainer()->findChild<UIButton *>(QStringLiteral("btnPopSetupUnlinkDevice")),
        Qt::LeftButton);
    EXPECT_FALSE(screen->addsetupviewcontainer()->isVisible());
    screen->ShowManu();
    QTest::mouseClick(screen->addsetupviewcontainer()->findChild<UIButton *>(QStringLiteral("btnPopSetuplinkedDevice")),
        Qt::LeftButton);
    screen->clickToManualLink();
    screen->clickToSmarkLink();
    // In order: the unlinked-device button, the linked-device button, the manual link, the smart
    // link. Each button opens the same index as one of the two methods, and the outer and inner
    // pairs match.
    EXPECT_EQ(tabs.opened, (std::vector<int32_t> { 1005, 1001, 1001, 1005 }));
    // The recorder is a local of this test while the screen lives on until TearDown(), so the
    // screen must not keep a pointer to it.
    screen->setPlayDelegate(nullptr);
}

// The end time is read as Shanghai time and must be strictly later than the given moment: 12:00:01
// is 1767240001 and passes against 1767240000, while 12:00:00 is equal and fails. The moment is a
// parameter, so the result does not depend on the machine's clock. A time that cannot be read is
// not offered.
TEST(ServerListServiceFilter, OnlyFreeServicesThatHaveNotEndedAreOffered)
{
    // 2026-01-01 12:00:00 in Shanghai is 04:00:00 UTC.
    const double noon = 1767240000;
    struct Case {
        const char *end;
        int bindStatus;
        double now;
        bool offered;
    } cases[] = {
        { "2026-01-01 12:00:01", 10, noon, true },
        { "2026-01-01 12:00:00", 10, noon, false }, // ends now: not later
        { "2026-01-01 12:00:00", 10, noon - 1, true },
        { "2030-01-01 00:00:00", 20, noon, false }, // bound to a device
        { "2030-01-01 00:00:00", 0, noon, true },
        { "not a time", 10, noon, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.end);
        // The outermost braces list the array's elements, the next pair is the one service object,
        // and the inner pairs are its keys and values.
        const nlohmann::json list = nlohmann::json::array(
            { { { "service_id", 7001 }, { "end_time", c.end }, { "bind_status", c.bindStatus } } });
        EXPECT_EQ(ServerListViewController::offeredServices(list, c.now).size(), c.offered ? 1u : 0u);
    }
    // An answer that is not an array gives an empty offer instead of an error.
    EXPECT_TRUE(ServerListViewController::offeredServices(nlohmann::json::object(), noon).empty());
}

// --- the cloud account -----------------------------------------------------

class ServerListEditCloud : public shelltest::ShellTest {
protected:
    // The database path is set before anything is written, so the user and the token land in this
    // test's own temporary file. The user and token must be in place before the app is launched,
    // which is left to the tests because some of them prepare the server first.
    void SetUp() override
    {
        ShellTest::SetUp();
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        ProgressOverlay::setMinimumDismissTime(5);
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
        // Kept as a member so that unbindAtServer() can act for the account without going through
        // the screen.
        token = world.server->issueToken(userID);
        CLDDatabaseManager::defaultManager().updateAccessToken(token);
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    }
    void TearDown() override
    {
        // The function a test installs here refers to that test's local variables, which are gone
        // by now.
        ServerListViewController::setCloudServiceScreen({});
        // Some tests end with the password prompt still open, after letting the login expire on
        // purpose.
        if (LoginAlertController *prompt = LoginAlertController::current())
            prompt->cancelButtonPressed();
        ProgressOverlay::dismiss();
        delegate.reset();
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
        ShellTest::TearDown();
    }
    // The account and its local copy hold the devices; the tab screen
    // comes up and its list has answered.
    ServerListViewController &start(std::initializer_list<int32_t> ids, bool upToDate = false)
    {
        ServerListModel::DeviceList cached;
        for (int32_t id : ids) {
            world.server->addDevice(userID, { id, "admin", "", 0, "" });
            cached.push_back(entry(id, "cached"));
        }
        CLDDatabaseManager::defaultManager().addDevices(cached);
        // Read after the devices were added at the server, so that the time covers them. With 0
        // the local copy counts as out of date and the first answer is merged into it; with the
        // server's own time nothing is merged.
        CLDDatabaseManager::defaultManager().updateTimestamp(upToDate ? world.server->listTimestamp(userID) : 0);
        launch();
        // Unlike the local tests, these use the list the tab controller made during the launch.
        ServerListViewController *screen = MainTabViewController::existingInstance()->serverListViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->model()->cloudAnswers.load() == 1; }, 10s));
        return *screen;
    }
    // Takes the device from the account while the app's local copy still holds it, which is how a
    // test makes the two disagree. The token must still be valid, so this has to come before
    // expireTokens().
    void unbindAtServer(int32_t id)
    {
        const cloudtest::Outcome o = world.run(
            [&](CLDCompletionHandler h) { CLDNetworkOperation::shareOperation().unbindDevice(id, token, h); });
        ASSERT_EQ(o.type, Type::Success);
    }
    // Waits for a write of the list's workers rather than failing on it.
    std::string sql(const std::string &script) { return wqtest::sqliteCli(cloudFile, ".timeout 5000\n" + script); }
    // Sorted by ID, one per line, and so independent of the order in which the list shows the
    // devices.
    std::string cachedIDs()
    {
        return sql("select device_id from CLDDatabaseManager_Table_Device_List order by device_id;");
    }
    static QString textOf(Type type) { return L(CLDNetworkOperation::descriptionKey(type)); }

    QTemporaryDir dir;
    // The simulated servers are members of the fixture, so they still run while TearDown() lets go
    // of the delegate.
    cloudtest::CloudApiWorld world;
    listtest::DeviceListWorld peers;
    std::string cloudFile;
    std::string token;
    int64_t userID = 0;
};

// The cases share one screen and build on each other. The first saves "Garden"; the later two try
// "Shed", and the local copy has to keep "Garden" because the account refused. The order matters:
// unbinding needs a valid token, so the login expires last. The device is still unknown to the
// server then, yet the expired login decides the answer.
TEST_F(ServerListEditCloud, SaveGoesToTheAccountFirst)
{
    ServerListViewController &screen = start({ 10001 });
    enum class Server { Accepts, DoesNotKnowIt, LoginExpired };
    struct Case {
        const char *what;
        Server server;
        const char *cachedName;
        bool panelOpen;
    } cases[] = {
        { "type 0: the local copy rewritten, the panel closed", Server::Accepts, "Garden", false },
        { "other: the server's text, the panel stays", Server::DoesNotKnowIt, "Garden", true },
        { "type 2: the password prompt, the panel stays", Server::LoginExpired, "Garden", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.server == Server::DoesNotKnowIt)
            unbindAtServer(10001);
        if (c.server == Server::LoginExpired)
            world.server->expireTokens();
        ProgressOverlay::dismiss();
        screen.popEdit(rowOf(screen, 10001));
        UIWQDeviceModifyView *panel = screen.vModifyView();
        ASSERT_TRUE(panel->isVisible());
        retype(panel->tfName(), c.server == Server::Accepts ? QStringLiteral("Garden") : QStringLiteral("Shed"));
        QTest::mouseClick(panel->btnSave(), Qt::LeftButton);
        // The answer arrives later, and each outcome shows itself differently. The panel and the
        // stored name are checked after that sign, as an earlier look would find the panel open in
        // any case.
        switch (c.server) {
        case Server::Accepts:
            EXPECT_TRUE(wqtest::waitUntil([&] { return !panel->isVisible(); }));
            break;
        case Server::DoesNotKnowIt:
            EXPECT_TRUE(wqtest::waitUntil([&] { return overlayText() == textOf(Type::DeviceNotExist); }));
            break;
        case Server::LoginExpired:
            EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }));
            break;
        }
        EXPECT_EQ(panel->isVisible(), c.panelOpen);
        EXPECT_EQ(sql("select name from CLDDatabaseManager_Table_Device_List where device_id=10001;"),
            std::string(c.cachedName) + "\n");
        panel->hide();
    }
}

// The cases run on the same list, so cachedAfter shrinks from one to the next. A device the
// account no longer has is removed locally as well, since there is nothing left to unbind. The
// expired login comes last because it stays in force.
TEST_F(ServerListEditCloud, SingleDeleteTakesUnknownDevicesAsDeleted)
{
    ServerListViewController &screen = start({ 10001, 10002, 10003 });
    unbindAtServer(10002); // the account no longer has it: type 23
    struct Case {
        int32_t id;
        bool expire;
        bool deleted;
        const char *cachedAfter;
    } cases[] = {
        { 10001, false, true, "10002\n10003\n" },
        { 10002, false, true, "10003\n" },
        { 10003, true, false, "10003\n" }, // type 2: the prompt, the device stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        if (c.expire)
            world.server->expireTokens();
        const size_t before = screen.model()->serverList().size();
        screen.deleteDeviceAt(rowOf(screen, c.id));
        // Waits for both the model and the row widgets, as the screen has caught up with the
        // delete only when both have lost the device.
        if (c.deleted)
            EXPECT_TRUE(wqtest::waitUntil([&] { return rowOf(screen, c.id) < 0 && screen.rows().size() == before - 1; }));
        else
            EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }));
        EXPECT_EQ(rowOf(screen, c.id) < 0, c.deleted);
        EXPECT_EQ(cachedIDs(), c.cachedAfter);
    }
}

TEST_F(ServerListEditCloud, MixedBatchDeleteReportsTheRefusedUnbinds)
{
    ServerListViewController &screen = start({ 10001, 10002, 10003, 10004 });
    // A long press does nothing while an account is logged in.
    screen.longPress();
    EXPECT_EQ(screen.editView(), nullptr);

    unbindAtServer(10002); // refused within a batch (type 23)
    screen.ShowEditListView();
    select(screen, { 10001, 10002, 10003 });
    screen.OnDeleteSelectClick();
    // The screen becoming enabled again is the sign that the whole batch has been dealt with.
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen.isEnabled(); }));
    EXPECT_EQ(overlayText(), textOf(Type::DeviceNotExist));
    std::vector<int32_t> left = idsOf(screen.model()->serverList());
    // The members matter here, not their order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int32_t> { 10002, 10004 }));
    EXPECT_EQ(cachedIDs(), "10002\n10004\n");
    // Of four devices the test itself unbound 10002 and the batch unbound 10001 and 10003, which
    // leaves 10004. The local copy still has 10002, because its unbind was refused within the
    // batch; a single delete would have removed it.
    EXPECT_EQ(world.server->devices(userID).size(), 1u);
    // The refused device loses its selection too. The next select() therefore starts from a clear
    // list and marks just 10004.
    for (const auto &d : screen.model()->serverList())
        EXPECT_FALSE(d->isSelect);

    // Every unbind refused for an expired login: the password prompt.
    world.server->expireTokens();
    select(screen, { 10004 });
    screen.OnDeleteSelectClick();
    EXPECT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen.isEnabled(); }));
    EXPECT_EQ(cachedIDs(), "10002\n10004\n");
}

// The pass binds 10011, finds 10001 already in the account and counts it as bound, then meets the
// refusal of 10013 and stops, so 10014 is not asked for. In the table 0 stands for bound and -1
// for waiting.
TEST_F(ServerListEditCloud, UploadPassBindsInOrderUntilAFailure)
{
    world.server->addDevice(userID, { 10001, "admin", "", 0, "" }); // the account has it: 7
    world.server->refuseBinding(10013, 10005);
    // The queue runs newest first: 10011, 10001, 10013, 10014.
    ServerListModel::DeviceList waiting;
    for (int32_t id : { 10014, 10013, 10001, 10011 }) {
        waiting.push_back(entry(id, "added offline"));
        waiting.back()->ServerStatu = ServerListModel::kWaitingForUpload;
    }
    CLDDatabaseManager::defaultManager().addDevices(waiting);
    // Up to date: the list's answer merges nothing and starts the pass.
    ServerListViewController &screen = start({}, true);
    const auto states = [&] {
        return sql("select device_id, on_server_statu from CLDDatabaseManager_Table_Device_List order by device_id;");
    };
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen.model()->uploadPasses.load() >= 1; }, 10s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return states() == "10001|0\n10011|0\n10013|-1\n10014|-1\n"; })) << states();
    // The refused device stays at the head of the queue, so a later pass tries it again before
    // 10014.
    EXPECT_EQ(idsOf(screen.model()->toUploadDeviceList()), (std::vector<int32_t> { 10013, 10014 }));
    for (const auto &request : world.server->requests()) {
        if (request.path == "/device/bind") {
            EXPECT_NE(request.params.at("deviceid"), "10014");
        }
    }

    // A later pass binds what was left.
    world.server->refuseBinding(10013, 0);
    // The states are read right after the call, without waiting, so startUploadDevice() has to
    // return with the pass finished.
    screen.model()->startUploadDevice();
    EXPECT_EQ(states(), "10001|0\n10011|0\n10013|0\n10014|0\n");
    EXPECT_TRUE(screen.model()->toUploadDeviceList().empty());
    // 10001 was there from the start; 10011 came with the first pass, 10013 and 10014 with the
    // second.
    EXPECT_EQ(world.server->devices(userID).size(), 4u);
}

// Three services exist: one free, one bound to 10003, and one that ended in 2016. For 10001, which
// has none, just the free one may be offered. For 10003 the button has to give the service it
// already has and leave the free one out.
TEST_F(ServerListEditCloud, ServiceButtonMergesTheAccountAndOffersFreeServices)
{
    sim::CloudServiceRecord free;
    free.introduction = "free";
    sim::CloudServiceRecord bound;
    bound.deviceID = 10003;
    sim::CloudServiceRecord ended;
    ended.endTime = "2016-06-01 00:00:00";
    const int64_t freeID = world.server->addService(userID, free);
    const int64_t boundID = world.server->addService(userID, bound);
    world.server->addService(userID, ended);
    ServerListViewController &screen = start({ 10001 }, true);
    // Not in the local copy; it has a service of its own.
    world.server->addDevice(userID, { 10003, "admin", "", boundID, "" });

    std::vector<int64_t> offered;
    int32_t forDevice = 0;
    // Takes the place of the service screen and records what it would have been opened with. The
    // null result means there is no widget to show.
    ServerListViewController::setCloudServiceScreen(
        [&](const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services) -> QWidget * {
            forDevice = device->NDevID();
            for (const CLDService &s : services)
                offered.push_back(s.serviceID);
            return nullptr;
        });
    // Cleared first, so that finding it set afterwards proves that the button's merge asked for a
    // new load.
    delegate->_isToLoadDeviceList = false;
    screen.cloudServiceButtonPressed(rowOf(screen, 10001));
    ASSERT_TRUE(wqtest::waitUntil([&] { return forDevice != 0; }, 10s));
    EXPECT_EQ(forDevice, 10001);
    EXPECT_EQ(offered, std::vector<int64_t> { freeID });
    EXPECT_EQ(cachedIDs(), "10001\n10003\n");
    EXPECT_TRUE(delegate->_isToLoadDeviceList);

    // The added device shows at the next load; its own service is looked up.
    screen.setActive();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rowOf(screen, 10003) >= 0; }));
    // A device ID other than 0 is the sign that the answer has come, so it goes back to 0 before
    // the second press; otherwise the wait would end at once with the old result.
    forDevice = 0;
    offered.clear();
    screen.cloudServiceButtonPressed(rowOf(screen, 10003));
    ASSERT_TRUE(wqtest::waitUntil([&] { return forDevice != 0; }, 10s));
    EXPECT_EQ(forDevice, 10003);
    EXPECT_EQ(offered, std::vector<int64_t> { boundID });
}

TEST_F(ServerListEditCloud, ServiceButtonWhileLoggedOutOnlyAsksToLogIn)
{
    // The user and the token stay in the database; the login status alone makes the app come up
    // logged out.
    platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
    launch();
    // A local object, so it is destroyed before TearDown() lets go of the delegate whose view is
    // its parent.
    ServerListViewController screen({}, delegate->viewController());
    // The launch may have sent requests of its own, so the count is taken just before the press
    // and has to be unchanged at the end.
    const size_t sent = world.server->requests().size();
    screen.cloudServiceButtonPressed(0);
    EXPECT_EQ(overlayText(), QStringLiteral("登录一下, 开启Qorvane"));
    // Gone after 0.8 s, well before the 5 s the overlay keeps other texts.
    EXPECT_TRUE(wqtest::waitUntil([] { return overlayText().isEmpty(); }, 3s));
    EXPECT_EQ(world.server->requests().size(), sent);
}

} // namespace
