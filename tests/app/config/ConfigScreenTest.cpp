// The configuration screen's frame: the settings tab with its picker and
// menu, the item views, the presented screen, the device record and the
// failure texts.
#include "app/devices/WQDeviceEditViewController.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "tests/app/config/ConfigWorld.h"
#include "tests/support/SqliteCli.h"

#include <QLineEdit>

using namespace configtest;

namespace {

// Drives the configuration screen and checks its state, its widgets' geometry and the requests a
// simulated camera has counted. The ConfigTest cases rest on a fixture that stores two devices
// before the application starts; most then enter through openSettingsTab(), one presents the
// screen for a device it builds itself. Clicks go to real buttons, so a step that depends on a
// page, picker or list must follow the click that opened it. The plain TEST cases need no
// application and call static helpers of the screen directly. The loaded language is shared by
// them all, so code that changes it puts English back.
void savePictures(QWidget *window, const std::string &name, const std::function<void()> &relayout,
    const wqtest::TextRules &rules = {})
{
    for (const char *lang : { "en", "cn" }) {
        // The language has to be loaded before relayout() runs, because the callback is what makes
        // the screen fetch its own texts again. Events are then processed so that posted layouts
        // are done before the picture is taken.
        configtest::loadLanguage(lang);
        relayout();
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(window, "config_" + name + "_" + lang, rules);
    }
    // The language outlives this call, and the steps and tests that follow compare against English
    // texts.
    Localization::load(QStringLiteral("en"));
}

} // namespace

TEST_F(ConfigTest, SettingsTabListsTheLocalDevicesAndThePickerOpensToHalfTheArea)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    // Both entries come from SetUp(). The camera was added last and the store lists the newest
    // first, so it stands at 0 and the nameless device at 1.
    ASSERT_EQ(config->serverList().size(), 2u);
    ASSERT_TRUE(config->serverInfo());
    EXPECT_EQ(config->serverInfo()->nDevID, kCameraId); // the shared position 0
    EXPECT_EQ(config->dsvDeviceSelect()->btnAction()->currentTitle(), QStringLiteral("Front door"));

    // The menu: seven rows in four sections, the network row first and the
    // device account under the version.
    for (int tag : { 20, 23, 21, 22, 26, 25, 27 })
        EXPECT_TRUE(config->menuCell(tag)) << tag;
    // Rows are 50 points high and sections 15 apart. Five rows and three gaps lie above row 25, so
    // it starts at 5 * 50 + 3 * 15 = 295, and row 27 follows in the same section at 345.
    EXPECT_EQ(config->menuCell(27)->y(), 345);
    EXPECT_EQ(config->menuCell(20)->geometry(), QRect(0, 0, config->configTableView()->width(), 50));
    EXPECT_EQ(config->menuCell(21)->y(), 115); // after a 15-point section gap
    EXPECT_EQ(config->menuCell(25)->y(), 295);

    const double area = config->configView()->height();
    EXPECT_EQ(config->deviceSelectBackgroundView()->height(), 50);
    click(config->dsvDeviceSelect()->btnAction());
    EXPECT_TRUE(config->isPickerOpen());
    // The open picker takes half the area including its own 50-point bar, and the list gets what
    // is left. Both are cut to whole points: an area of 401 gives 200 for the picker and 150 for
    // the list.
    EXPECT_EQ(config->deviceSelectBackgroundView()->height(), int(area / 2));
    EXPECT_EQ(config->tbvServerList()->height(), int(area / 2 - 50));
    EXPECT_TRUE(config->maskView()->isVisible());
    EXPECT_EQ(imageNameOf(config->dsvDeviceSelect()->btnAction()), QStringLiteral("btn_pb_close_flag_normal.png"));
    ASSERT_EQ(config->pickerRows().size(), 2u);
    EXPECT_TRUE(config->pickerRows()[0]->isChecked());
    EXPECT_EQ(config->pickerRows()[1]->lblInfo()->text(), QString::number(kNamelessId)); // no name: the ID
    savePictures(delegate->window(), "picker_open", [&] {
        tabs->InitInterface(); // closes the picker
        QCoreApplication::processEvents(); // and the relayout it posted
        config->initSurfacelanguage();
        // InitInterface() has closed the picker, so it is opened again for the picture. This also
        // leaves it open for the steps after savePictures().
        click(config->dsvDeviceSelect()->btnAction());
    }, { {}, {}, { "deviceSelectBackgroundView" } });
    ASSERT_TRUE(config->isPickerOpen());

    // The veil takes the touches meant for the menu below it.
    const QPoint menuPoint = config->civVersion()->btnAction()->mapTo(delegate->window(), QPoint(10, 10));
    // childAt() returns the topmost visible child at a point, so getting the veil here shows that
    // it lies over the version button and a touch cannot reach the menu.
    EXPECT_EQ(delegate->window()->childAt(menuPoint), config->maskView());

    // Choosing the nameless device picks it for the device list too and
    // closes the picker.
    QTest::mouseClick(config->pickerRows()[1], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(config->isPickerOpen());
    EXPECT_FALSE(config->maskView()->isVisible());
    EXPECT_EQ(config->nServerSelectedIndex(), 1);
    // The choice is kept in two places, the screen's own index and the position shared through the
    // application delegate. Both must move together, or the device list would show another device
    // as chosen.
    EXPECT_EQ(AppDelegate::shared()->_nListViewPosition, 1);
    EXPECT_EQ(config->serverInfo()->nDevID, kNamelessId);
    EXPECT_EQ(config->dsvDeviceSelect()->btnAction()->currentTitle(), QString::number(kNamelessId));

    // Twice: open, then closed again without a veil.
    click(config->dsvDeviceSelect()->btnAction());
    click(config->dsvDeviceSelect()->btnAction());
    EXPECT_EQ(config->deviceSelectBackgroundView()->height(), 50);
    EXPECT_FALSE(config->maskView()->isVisible());

    // The device list's choice is taken when the tab is opened again.
    AppDelegate::shared()->_nListViewPosition = 7; // outside the list: the first
    // Going to the device tab and back makes the settings tab open anew, which is when the shared
    // position is read. With two devices 7 is out of range and the index falls back to 0.
    QTest::mouseClick(tabs->btnTabDevice(), Qt::LeftButton);
    QTest::mouseClick(tabs->btnTabRemoteSetting(), Qt::LeftButton);
    EXPECT_EQ(config->nServerSelectedIndex(), 0);
    EXPECT_EQ(config->serverInfo()->nDevID, kCameraId);
    savePictures(delegate->window(), "menu", [&] {
        tabs->InitInterface();
        config->initSurfacelanguage();
    });
}

TEST_F(ConfigTest, WithoutDevicesNeitherThePickerNorTheMenuTakeInput)
{
    // SetUp() has already stored two devices, so they are removed here, before the application
    // starts and the tab reads its list.
    ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->serverList().empty());
    EXPECT_FALSE(config->configTableView()->isEnabled());
    EXPECT_FALSE(config->dsvDeviceSelect()->isEnabled());
    EXPECT_TRUE(config->dsvDeviceSelect()->btnAction()->currentTitle().isEmpty());
    // The click goes to the button inside the network row. As the table is disabled the page must
    // stay on the menu, and the camera must not have read a request with code 111.
    click(config->civNetwork());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(camera.seen(111), 0u);
}

TEST_F(ConfigTest, TheVersionItemShowsTheUpdateMarkOfThePickedDevice)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    // The marks are looked up by the device ID written as text. The entry is added after the tab
    // has opened, so setServerInfo() is called again with the same device to make the version item
    // take it up.
    tabs->deviceShouldUpdate()[std::to_string(kCameraId)] = "2";
    config->setServerInfo(config->serverList()[0]);
    EXPECT_TRUE(config->civVersion()->imgDeviceUpdate()->isVisible());
    EXPECT_EQ(imageNameOf(config->civVersion()->imgDeviceUpdate()), QStringLiteral("Notice.png"));
    click(config->dsvDeviceSelect()->btnAction());
    QTest::mouseClick(config->pickerRows()[1], Qt::LeftButton, {}, QPoint(20, 20));
    // The map has no entry for the nameless device, so picking it must hide the mark left by the
    // camera.
    EXPECT_FALSE(config->civVersion()->imgDeviceUpdate()->isVisible());
}

TEST_F(ConfigTest, ItemViewsLayOutByTheirHeightAndGivePressedFeedback)
{
    struct Case {
        double w, h;
        QRectF icon, arrow, badge, title;
    } cases[] = {
        { 320, 50, { 15, 10, 30, 30 }, { 275, 10, 30, 30 }, { 255, 15, 20, 20 }, { 55, 10, 210, 30 } },
        { 320, 36, { 18, 0, 36, 36 }, { 272, 3, 30, 30 }, { 252, 8, 20, 20 }, { 64, 0, 198, 36 } },
    };
    // In both cases the arrow keeps the icon's left margin on the right: 320 - 275 - 30 = 15, and
    // 320 - 272 - 30 = 18. The badge ends where the arrow begins. The title starts 10 after the
    // icon and ends 10 before the arrow, as in 55 + 210 = 265 against 275.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.h);
        UIConfigItemView item;
        item.setFrame(QRectF(0, 0, c.w, c.h));
        item.show();
        EXPECT_EQ(item.imgFace()->geometry(), c.icon.toRect());
        EXPECT_EQ(item.imgViewGO()->geometry(), c.arrow.toRect());
        EXPECT_EQ(item.imgDeviceUpdate()->geometry(), c.badge.toRect());
        EXPECT_EQ(item.lblTitle()->geometry(), c.title.toRect());
        // The button covers the whole item, so a touch on the icon, the title or the arrow counts
        // as a touch on the row.
        EXPECT_EQ(item.btnAction()->geometry(), item.rect());
    }

    // Pressed, then dragged off and let go: the normal look, nothing opened.
    UIConfigItemView item;
    item.setParamFace(QStringLiteral("icon_network.png"), QStringLiteral("icon_network.png"), QStringLiteral("x"));
    item.setFrame(QRectF(0, 0, 320, 50));
    item.show();
    int opened = 0;
    QObject::connect(item.btnAction(), &QAbstractButton::clicked, [&] { ++opened; });
    // Press, move and release are sent one by one because a plain click would end inside the
    // button. The point (400, 200) lies outside the 320 by 50 item, so Qt does not emit clicked
    // and the counter stays at 0.
    widgetstest::mousePress(item.btnAction(), QPoint(20, 20));
    EXPECT_TRUE(item.imgFaceOn()->isVisibleTo(&item));
    EXPECT_FALSE(item.imgFace()->isVisibleTo(&item));
    EXPECT_EQ(imageNameOf(item.imgViewGO()), QStringLiteral("icon_go_on.png"));
    widgetstest::mouseMove(item.btnAction(), QPoint(400, 200));
    widgetstest::mouseRelease(item.btnAction(), QPoint(400, 200));
    EXPECT_FALSE(item.imgFaceOn()->isVisibleTo(&item));
    EXPECT_TRUE(item.imgFace()->isVisibleTo(&item));
    EXPECT_EQ(imageNameOf(item.imgViewGO()), QStringLiteral("icon_go.png"));
    EXPECT_EQ(opened, 0);
}

TEST_F(ConfigTest, PresentedForOneDeviceItOpensItsPageAndLeavesThroughItsBackButton)
{
    // The settings tab is not opened here, since this test shows the same screen as a presented
    // one.
    tabs = launchAndTryOut();
    ASSERT_TRUE(tabs);
    ConfigViewController *config = tabs->configViewController();
    auto device = std::make_shared<WQDevice>();
    device->setDevID(kCameraId);
    device->strName = "Front door";
    device->strServer = "127.0.0.1";
    // The camera listens on a port the system chose at start, so the number has to be asked from
    // the server.
    device->nPort = camera.server.port();
    device->strUsername = "admin";
    device->strPassword = kPassword;

    tabs->ShowDeviceConfig(device);
    EXPECT_TRUE(Presenter::isPresented(config));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    // Both sides are shared pointers, so this holds only if the screen keeps the very object it
    // was given and not a copy with equal fields.
    EXPECT_EQ(config->serverInfo(), device);
    EXPECT_EQ(config->configView()->size(), config->size()); // the whole window
    ASSERT_TRUE(config->btnBack()->isVisible());
    click(config->btnBack());
    EXPECT_FALSE(Presenter::isPresented(config));

    // A page set before presenting opens when the screen appears: the
    // device account panel reads the account.
    config->SetPageIndex(ConfigViewController::kPageAccount);
    Presenter::present(config, false);
    config->viewDidAppear();
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageAccount);
    // handledResults() is a running total, and the account read is the first result this test
    // waits for, so 1 is enough.
    ASSERT_TRUE(waitForResults(config, 1));
    EXPECT_EQ(camera.seen(117), 1u);
    EXPECT_EQ(config->userConfig()->strUsername, std::optional<std::string>("admin"));
    EXPECT_TRUE(config->panelOf(ConfigViewController::kPageAccount)->isVisible());
    // There are two steps back: the panel's button returns to the menu with the screen still
    // presented, and the screen's own button then ends the presentation.
    click(config->panelOf(ConfigViewController::kPageAccount)->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    click(config->btnBack());
    EXPECT_FALSE(Presenter::isPresented(config));
}

TEST_F(ConfigTest, TheDeviceRecordPageStoresTheEditedEntry)
{
    ConfigViewController *config = openSettingsTab();
    ASSERT_TRUE(config);
    config->ShowServerInfoConfigView();
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageDeviceRecord);
    // qobject_cast gives null for another type, so the assertion below covers both a missing
    // controller and a wrong one.
    auto *edit = qobject_cast<WQDeviceEditViewController *>(config->serverInfoEditViewController());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->tfName()->text(), QStringLiteral("Front door"));

    // Cancel leaves the page on top of nothing: the record page goes.
    edit->OnBtnCancelClick();
    EXPECT_FALSE(config->serverInfoView()->isVisible());

    config->ShowServerInfoConfigView();
    // The pointer taken before the cancel is used again, so the test relies on one edit controller
    // serving both openings.
    edit->tfName()->setText(QStringLiteral("Back yard"));
    edit->tfPort()->setText(QStringLiteral("6001"));
    edit->OnBtnSaveClick();
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_EQ(config->dsvDeviceSelect()->btnAction()->currentTitle(), QStringLiteral("Back yard"));
    // The rows are read with the sqlite helper, not through DataBaseManager, so the check covers
    // what is really in the data file.
    const std::string rows = wqtest::sqliteCli(DataBaseManager().dataFilePath(),
        "select dev_id, name, port from device_info order by dev_id;");
    // Columns are parted by a bar, so the empty name shows as two bars in a row. The second row
    // must be unchanged: saving one record may not touch the other.
    EXPECT_EQ(rows, "10001|Back yard|6001\n10002||" + std::to_string(camera.server.port()) + "\n");
}

TEST(ConfigResultText, AFailureReadsThePrefixAndTheReason)
{
    Localization::load(QStringLiteral("en"));
    // The prefix key and the two numbers make one sentence. The mark between its halves belongs to
    // the language too: a colon and a space in English, a full-width comma in Chinese.
    EXPECT_EQ(ConfigViewController::failureText("noticeGetConfigFail", -259, 1012),
        QStringLiteral("Failed to get the settings: Wrong password"));
    // If this load failed, the comparison below would run against the English texts and fail for a
    // misleading reason, so the test stops here.
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    EXPECT_EQ(ConfigViewController::failureText("noticeGetConfigFail", -259, 1012),
        QString::fromUtf8("获取配置失败，密码错误"));
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
}

TEST(ConfigPasswordField, TheLimitJudgesTheResultingTextAndAlwaysAllowsDeleting)
{
    QLineEdit field;
    ConfigViewController::limitPasswordField(&field);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QString(31, QLatin1Char('a')));
    QTest::keyClick(&field, Qt::Key_B); // 31 + 1
    EXPECT_EQ(field.text(), QString(31, QLatin1Char('a')) + QLatin1Char('b'));
    QTest::keyClick(&field, Qt::Key_C); // a 33rd is refused
    EXPECT_EQ(field.text().size(), 32);
    QTest::keyClick(&field, Qt::Key_Backspace); // at 32 deleting still works
    EXPECT_EQ(field.text(), QString(31, QLatin1Char('a')));
    // A paste that would pass the limit is refused whole, not cut.
    field.clear();
    field.insert(QStringLiteral("short"));
    // QLineEdit checks the result of insert() as a whole: 5 + 40 = 45 characters is over 32, so
    // the text stays as it was.
    field.insert(QString(40, QLatin1Char('x')));
    EXPECT_EQ(field.text(), QStringLiteral("short"));
    // 5 + 27 gives exactly 32, which is accepted: the limit itself is still allowed.
    field.insert(QString(27, QLatin1Char('x')));
    EXPECT_EQ(field.text().size(), 32);
}

TEST(ConfigHelp, ThePageFollowsThePreferredLanguage)
{
    const QString base = QString::fromStdString(ShellConfig::current().helpPageBase);
    // The flag changes the answer for zh-Hant alone among these languages: zh-Hans leads to
    // set.php with either value, and en-US leads to seten.php even when it is true.
    EXPECT_EQ(ConfigViewController::helpPageUrl(QStringLiteral("zh-Hans-CN"), true), base + "/set.php");
    EXPECT_EQ(ConfigViewController::helpPageUrl(QStringLiteral("zh-Hant"), true), base + "/set.php");
    EXPECT_EQ(ConfigViewController::helpPageUrl(QStringLiteral("zh-Hant"), false), base + "/seten.php");
    EXPECT_EQ(ConfigViewController::helpPageUrl(QStringLiteral("zh-Hans"), false), base + "/set.php");
    EXPECT_EQ(ConfigViewController::helpPageUrl(QStringLiteral("en-US"), true), base + "/seten.php");
}
