// The device list's rows in each state, opening a device from a tap through
// the real SDK against simulated cameras and a simulated relay, and the
// list's workers (online check and LAN address loop) against the simulated
// relay and LAN search answerer, with the replaceable clock and the store
// read back with sqlite3.
#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHandle.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/devices/DeviceEntryRules.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListTable.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQNoticeAlertView.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/UserDefaults.h"
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/support/LogCapture.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/WholeTexts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

// A play delegate that keeps the handles it is given.
struct RecordingDelegate : PlayDelegate {
    void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) override { started.push_back(handle); }
    void PlayDelegateStopPlay() override {}
    void ShowDeviceManagerViewIndex(int32_t index, const std::any &) override { opened.push_back(index); }
    std::vector<std::shared_ptr<LoginHandle>> started;
    std::vector<int32_t> opened;
};

// The title and text of the alert on screen (empty when none); closes it.
std::pair<QString, QString> takeAlert()
{
    return widgetstest::takeShownAlert().value_or(std::pair<QString, QString>());
}

// One row of the store as "server|online_stat|online_checkt_ime", read by the
// sqlite3 program.
QString storedRow(const std::string &database, int32_t id)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
        { QString::fromStdString(database),
            QStringLiteral("select server, online_stat, online_checkt_ime from device_info where dev_id=%1").arg(id) });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

using listtest::LoginCamera;

sim::CameraData cameraData(int32_t id, const std::string &password, int32_t cameraType = 0)
{
    sim::CameraData c;
    c.deviceId = id;
    c.name = "Camera " + std::to_string(id);
    c.user = "admin";
    c.password = password;
    c.cameraType = cameraType;
    return c;
}

WQDevice stored(int32_t id, const char *name, int32_t online, int32_t armed, const std::string &server = "127.0.0.1",
    int32_t port = 5656, const std::string &password = "pw")
{
    WQDevice d;
    d.setDevID(id);
    d.strName = std::string(name);
    d.strServer = server;
    d.nPort = port;
    d.strUsername = std::string("admin");
    d.strPassword = password;
    d.nOnlineStat = online;
    d.isAlarmOn = armed;
    return d;
}

class DeviceRowsTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        platform::UserDefaults::standard().setStringList("AppleLanguages", { "en-US" });
    }
    void TearDown() override
    {
        ServerListViewController::setNetworkCheck({});
        takeAlert();
        platform::UserDefaults::standard().remove("AppleLanguages");
        ShellTest::TearDown();
    }
    // The list screen over these stored devices, logging in as if the
    // network were up, telling play.
    std::unique_ptr<ServerListViewController> openList(RecordingDelegate &play, const std::vector<WQDevice> &devices)
    {
        DataBaseManager db;
        for (const WQDevice &d : devices)
            EXPECT_TRUE(db.addLoginInfo(d));
        delegate->_isToLoadDeviceList = true;
        auto screen = std::make_unique<ServerListViewController>();
        screen->setPlayDelegate(&play);
        screen->show();
        ServerListViewController::setNetworkCheck([] { return true; });
        return screen;
    }
    static int rowOf(ServerListViewController &screen, int32_t id)
    {
        const auto list = screen.model()->serverListSnapshot();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->NDevID() == id)
                return static_cast<int>(i);
        return -1;
    }
    // The record stamped now, so that loading keeps its state.
    WQDevice fresh(WQDevice d) const
    {
        d.llOnlineTime = static_cast<int64_t>(clock.value() - 978307200.0) * 1000;
        return d;
    }
};

} // namespace

TEST_F(DeviceRowsTest, RowShowsEachOnlineArmedUpdateAndServiceState)
{
    struct Online {
        int32_t state;
        const char *key;
        const char *dot;
        QColor colour;
    };
    const QColor blue = QColor::fromRgbF(0.24f, 0.47f, 0.88f);
    const Online online[] = {
        { 0, "lblReady", "online_on.png", blue },
        { 100, "lblonline", "online_on.png", Qt::white },
        { 101, "lblOffline", "online_off.png", QColor(150, 150, 150) },
        { 102, "lblonlineLan", "online_on.png", Qt::white },
        { 103, "lblonlineWan", "online_on.png", Qt::white },
        { 110, "lblReady", "online_on.png", blue },
    };
    DeviceInfoTableViewCell_2 cell;
    for (const Online &c : online) {
        SCOPED_TRACE(c.state);
        cell.setLoginInfo(stored(7, "", c.state, 0));
        EXPECT_EQ(cell.lblOnlineStatu()->text(), L(c.key));
        EXPECT_EQ(imageNameOf(cell.imgOnlineStatu()), QLatin1String(c.dot));
        EXPECT_EQ(cell.lblOnlineStatu()->textColor().rgb(), c.colour.rgb());
        EXPECT_EQ(cell.lblDeviceID()->text(), QStringLiteral("ID:7"));
    }
    // Only 2 and 20 are armed: the button then offers disarming.
    for (int32_t armed : { 0, 1, 2, 10, 20 }) {
        SCOPED_TRACE(armed);
        const bool on = armed == 2 || armed == 20;
        cell.setLoginInfo(stored(7, "Porch", 100, armed));
        EXPECT_EQ(cell.btnSetAlarm()->titleForState(UIButton::State::Normal),
            L(on ? "deviceInfoTableViewCellDisarm" : "deviceInfoTableViewCellArm"));
        EXPECT_EQ(imageNameOf(cell.btnSetAlarm()), on ? "icon_removal.png" : "icon_protection.png");
        EXPECT_EQ(cell.lblDeviceID()->text(), QStringLiteral("Porch"));
    }
    // The update mark and the message badge.
    WQDevice d = stored(7, "Porch", 100, 0);
    d.DeviceSoftwareUpdateStatu = 2;
    d.nAlarmMsgCount = 3;
    cell.setLoginInfo(d);
    EXPECT_EQ(imageNameOf(cell.imgDeviceUpdate()), "upgrade.png");
    EXPECT_TRUE(cell.btnAlarmMsg()->isShowBedge());
    d.DeviceSoftwareUpdateStatu = 1;
    d.nAlarmMsgCount = 0;
    {
        // The mark goes without a picture of no name asked for.
        wqtest::LogCapture missing(QStringLiteral("image not found"));
        cell.setLoginInfo(d);
        EXPECT_EQ(missing.hits(), 0);
    }
    EXPECT_EQ(imageNameOf(cell.imgDeviceUpdate()), "");
    EXPECT_TRUE(cell.imgDeviceUpdate()->image().isNull());
    EXPECT_FALSE(cell.btnAlarmMsg()->isShowBedge());
    platform::UserDefaults::standard().setStringList("AppleLanguages", { "zh-Hans-CN" });
    cell.deviceUpdateImageChange(2);
    EXPECT_EQ(imageNameOf(cell.imgDeviceUpdate()), "DeviceEnableUpdate.png");

    // The cloud entry: the local store knows only "some service or none".
    struct Service {
        int64_t id;
        const char *local;
        const char *cloud;
    };
    for (const Service &s : { Service { -1, "btn_cloud_disable.png", "btn_cloud_disable2.png" },
             Service { 0, "btn_cloud_disable.png", "btn_cloud_disable.png" },
             Service { 5, "btn_cloud_enable.png", "btn_cloud_enable.png" } }) {
        SCOPED_TRACE(s.id);
        auto device = std::make_shared<WQDevice>(stored(7, "Porch", 100, 0));
        WQDeviceCloud::setServiceID(device, s.id);
        cell.setLoginInfo(*device);
        EXPECT_EQ(imageNameOf(cell.btnCloudService()), s.local);
        cell.setDevice(*device);
        EXPECT_EQ(imageNameOf(cell.btnCloudService()), s.cloud);
    }
}

TEST(DeviceListTableShape, SectionsRowsAndHeightsOfTheThreeTables)
{
    using DeviceListTable::Table;
    struct Case {
        Table table;
        int devices, demos;
        bool searching;
        int sections, rows;
    };
    for (const Case &c : { Case { Table::Normal, 3, 0, false, 1, 3 }, Case { Table::Normal, 0, 0, false, 1, 1 },
             Case { Table::Normal, 0, 0, true, 1, 0 }, Case { Table::Edit, 4, 0, false, 1, 4 },
             Case { Table::Demo, 0, 7, false, 4, 1 }, Case { Table::Demo, 0, 6, false, 3, 1 },
             Case { Table::Demo, 0, 0, false, 0, 0 } }) {
        SCOPED_TRACE(testing::Message() << int(c.table) << " " << c.devices << " " << c.demos << " " << c.searching);
        EXPECT_EQ(DeviceListTable::numberOfSections(c.table, c.demos), c.sections);
        EXPECT_EQ(DeviceListTable::numberOfRows(c.table, c.devices, c.demos, c.searching), c.rows);
    }
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Edit, 0, 320, 600, 150), 60);
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Normal, 0, 320, 600, 150), 240);
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Normal, 1, 320, 600, 150), 90);
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Normal, 2, 320, 600, 150), 100);
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Normal, 2, 320, 400, 150), 90);
    EXPECT_EQ(DeviceListTable::rowHeight(Table::Demo, 2, 320, 400, 150), 150);
    // A failed login from the demo list has no message.
    EXPECT_STREQ(ServerListViewController::loginAlertKeys(-257, ServerListViewController::Demo).message, "");
    EXPECT_STREQ(ServerListViewController::loginAlertKeys(-257, ServerListViewController::Normal).message,
        "noticeMsgLoginFailRefreshList");
}

TEST_F(DeviceRowsTest, ListOfDevicesInSeveralStatesAndTheAddDeviceChooser)
{
    launch();
    DataBaseManager db;
    ASSERT_TRUE(db.addLoginInfo(fresh(stored(30001, "Garden", 103, 2))));
    ASSERT_TRUE(db.addLoginInfo(fresh(stored(30002, "Garage", 101, 0))));
    ASSERT_TRUE(db.addLoginInfo(fresh(stored(30003, "", 102, 20))));
    delegate->_isToLoadDeviceList = true;
    RecordingDelegate play;
    ServerListViewController screen;
    screen.setPlayDelegate(&play);
    screen.setUpdateStateSource([](const std::string &id) { return id == "30002" ? std::string("2") : std::string("0"); });
    screen.SetFrameRect(QRect(0, 0, 320, 900));
    screen.InitSurfaceSite(QRect(0, 0, 320, 900));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_EQ(screen.rows().size(), 3u);
    EXPECT_EQ(screen.rows().front()->height(), 240);
    struct Row {
        int32_t id;
        const char *state;
        const char *arm;
        const char *update;
    };
    for (const Row &r : { Row { 30001, "lblonlineWan", "icon_removal.png", "" },
             Row { 30002, "lblOffline", "icon_protection.png", "upgrade.png" },
             Row { 30003, "lblonlineLan", "icon_removal.png", "" } }) {
        SCOPED_TRACE(r.id);
        DeviceInfoTableViewCell_2 *cell = screen.cellForDevice(r.id);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->lblOnlineStatu()->text(), L(r.state));
        EXPECT_EQ(imageNameOf(cell->btnSetAlarm()), r.arm);
        EXPECT_EQ(imageNameOf(cell->imgDeviceUpdate()), r.update);
    }
    EXPECT_EQ(screen.cellForDevice(30003)->lblDeviceID()->text(), QStringLiteral("ID:30003"));
    for (const char *language : { "cn", "en" }) {
        Localization::load(QLatin1String(language));
        screen.InitSurfaceLanguage();
        screen.reloadTable();
        QTest::qWait(0);
        // Every state reads whole at the label's full size.
        for (int32_t id : { 30001, 30002, 30003 }) {
            const UILabel *state = screen.cellForDevice(id)->lblOnlineStatu();
            EXPECT_TRUE(state->effectiveFont() == state->font()) << language << " " << state->text().toStdString();
        }
        EXPECT_FALSE(wqtest::saveScreenPicture(&screen, std::string("device-rows-") + language).empty());
    }

    // Device management opens the chooser; its buttons lead to the
    // smart-link wizard and the manual add form, and close it.
    QTest::mouseClick(screen.btnDeviceManage(), Qt::LeftButton);
    ASSERT_TRUE(screen.addSetupView()->isVisible());
    EXPECT_TRUE(play.opened.empty());
    for (const char *language : { "cn", "en" }) {
        Localization::load(QLatin1String(language));
        screen.btnSetupUnlinked()->setTitle(L("btnPopSetupUnlinkDevice"));
        screen.btnSetupLinked()->setTitle(L("btnPopSetuplinkedDevice"));
        EXPECT_FALSE(wqtest::saveScreenPicture(&screen, std::string("device-chooser-") + language).empty());
    }
    QTest::mouseClick(screen.btnSetupUnlinked(), Qt::LeftButton);
    EXPECT_FALSE(screen.addSetupView()->isVisible());
    screen.ShowManu();
    QTest::mouseClick(screen.btnSetupLinked(), Qt::LeftButton);
    EXPECT_EQ(play.opened, (std::vector<int32_t> { PlayDelegate::kSmartLinkWizard, PlayDelegate::kManualAddForm }));
}

// Every action word of a row shows whole, at one readable size for the
// four, in both languages, with or without the cloud-service entry beside
// them: the group keeps its 203 points where the words fit (Chinese) and
// grows to the left, never over the cloud-service button, where they do not.
TEST_F(DeviceRowsTest, AWorkersReloadKeepsRowsThatWouldBeDrawnTheSame)
{
    // The workers reload the table after every search and check, mostly
    // with nothing changed; rows built again are drawn again. Such a reload
    // keeps the rows; one that changes only a row's online state or update
    // mark (the LAN loop and the online check turn a device from "LAN" to
    // "WAN" and back about once a minute) shows it on the rows kept, as it
    // shows a record's state again on a row a worker changed in place; one
    // that changes anything else a row shows builds them again.
    launch();
    DataBaseManager db;
    ASSERT_TRUE(db.addLoginInfo(fresh(stored(31001, "Porch", 103, 0))));
    ASSERT_TRUE(db.addLoginInfo(fresh(stored(31002, "Shed", 101, 0))));
    delegate->_isToLoadDeviceList = true;
    ServerListViewController screen;
    screen.SetFrameRect(QRect(0, 0, 320, 900));
    screen.InitSurfaceSite(QRect(0, 0, 320, 900));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const auto model = screen.model();
    model->stopAll();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isOnlineCheckRunning() && !model->isIPUpdateRunning(); }, 10s));
    screen.reloadTable();
    const std::vector<QWidget *> built = screen.rows();
    ASSERT_EQ(built.size(), 2u);

    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), built) << "nothing changed: nothing built again";

    auto rowOf = [&](int32_t id) -> DeviceInfoTableViewCell_2 * {
        for (QWidget *row : screen.rows())
            if (auto *cell = qobject_cast<DeviceInfoTableViewCell_2 *>(row); cell && cell->faceTag() == id)
                return cell;
        return nullptr;
    };
    auto stateShown = [&](int32_t id) {
        const DeviceInfoTableViewCell_2 *cell = rowOf(id);
        return cell ? cell->lblOnlineStatu()->text() : QString();
    };
    auto stateText = [](int32_t state) { return L(DeviceInfoTableViewCell_2::onlineLook(state).key); };
    auto change = [&](int32_t id, const std::function<void(WQDevice &)> &how) {
        model->withServerList([&](ServerListModel::DeviceList &list) {
            for (const auto &d : list)
                if (d->NDevID() == id)
                    how(*d);
        });
    };
    ASSERT_EQ(stateShown(31002), stateText(101));
    change(31002, [](WQDevice &d) { d.nOnlineStat = 110; }); // neither 101 nor 103
    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), built) << "only a row's state changed";
    EXPECT_EQ(stateShown(31002), stateText(110));
    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), built);

    model->onRowState(31001, 101, ServerListModel::kUpdateMarkKept); // the row only, not the record
    EXPECT_EQ(stateShown(31001), stateText(101));
    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), built);
    EXPECT_EQ(stateShown(31001), stateText(103)) << "a row changed in place shows its record again";

    // An alarm: the unread badge and the face picture.
    QImage face(40, 30, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_FALSE(rowOf(31002)->btnAlarmMsg()->isShowBedge());
    change(31002, [&](WQDevice &d) {
        d.nAlarmMsgCount = 3;
        d.imageFace = std::make_shared<const QImage>(face);
    });
    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), built) << "only a row's badge and face changed";
    EXPECT_TRUE(rowOf(31002)->btnAlarmMsg()->isShowBedge());
    EXPECT_EQ(rowOf(31002)->imgPlayFace()->image(), face);
    // A face of another shape than its frame (a fisheye camera's round
    // picture is square) keeps its shape, whole inside the frame.
    QImage round(64, 64, QImage::Format_RGB32);
    round.fill(Qt::blue);
    change(31002, [&](WQDevice &d) { d.imageFace = std::make_shared<const QImage>(round); });
    screen.reloadTableIfChanged();
    {
        UIImageView *shown = rowOf(31002)->imgPlayFace();
        const QRect drawn = shown->property("wqImageRect").toRect();
        EXPECT_NE(shown->width(), shown->height()) << "a frame of another shape";
        EXPECT_NEAR(drawn.width(), drawn.height(), 1);
        EXPECT_TRUE(shown->rect().contains(drawn));
    }

    change(31001, [](WQDevice &d) { d.strName = std::string("Porch 2"); });
    screen.reloadTableIfChanged();
    const std::vector<QWidget *> rebuilt = screen.rows();
    EXPECT_NE(rebuilt, built) << "a row's name changed";
    ASSERT_EQ(rebuilt.size(), 2u);
    screen.reloadTableIfChanged();
    EXPECT_EQ(screen.rows(), rebuilt);
}

TEST(DeviceRowButtons, EveryWordShowsWholeAtOneReadableSize)
{
    struct Case {
        const char *language;
        bool cloud;
        int group; // 0: as laid out (203 points wide); 1: wider; -1: narrower
        int rowWidth = 320;
    };
    // 306: a row beside the list's scroll bar, where the group gives the
    // cloud entry's word its room.
    for (const Case &c : { Case { "cn", true, 0 }, Case { "cn", false, 0 }, Case { "en", false, 1 },
             Case { "en", true, 1 }, Case { "cn", true, -1, 306 } }) {
        SCOPED_TRACE(std::string(c.language) + (c.cloud ? " with the cloud entry" : " without it") + " in "
            + std::to_string(c.rowWidth));
        Localization::load(QLatin1String(c.language));
        auto window = widgetstest::phoneWindow();
        auto *cell = new DeviceInfoTableViewCell_2(window.get());
        cell->btnCloudService()->setVisible(c.cloud);
        cell->lblCloudService()->setVisible(c.cloud);
        WQDevice armed;
        armed.isAlarmOn = 2; // "Disarm", the longer of the arm button's words
        cell->updataAlarmStatu(armed);
        window->show();
        cell->setGeometry(0, 0, c.rowWidth, 240);
        cell->show();
        QWidget *bar = cell->btnDelete()->parentWidget();
        const BedgeButton *buttons[] = { cell->btnDelete(), cell->btnEdit(), cell->btnSetAlarm(), cell->btnAlarmMsg() };
        const int size = buttons[0]->titleLabel()->effectiveFont().pixelSize();
        EXPECT_GE(size, UILabel::kReadablePixelSize);
        for (const BedgeButton *b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString());
            const UILabel *title = b->titleLabel();
            const QFont font = title->effectiveFont();
            EXPECT_EQ(font.pixelSize(), size) << "one size for the four words";
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(title->text()), title->width() - 2 * UILabel::kSideAir)
                << title->text().toStdString() << " is cut";
            if (c.group >= 0) {
                EXPECT_GE(b->width(), DeviceInfoTableViewCell_2::kGroupWidth / 4 - 2);
            }
        }
        // The group ends at the bar's right edge (less the last gap).
        EXPECT_EQ(buttons[3]->geometry().right() + 1, bar->width() - 2);
        const int groupX = buttons[0]->x();
        if (c.group == 0) {
            EXPECT_EQ(bar->width() - groupX, DeviceInfoTableViewCell_2::kGroupWidth);
        } else if (c.group > 0) {
            EXPECT_GT(bar->width() - groupX, DeviceInfoTableViewCell_2::kGroupWidth);
        } else {
            EXPECT_LT(bar->width() - groupX, DeviceInfoTableViewCell_2::kGroupWidth);
        }
        if (c.cloud) {
            EXPECT_GE(groupX, cell->btnCloudService()->geometry().right() + 1);
            // The entry's word on one line, at the buttons' size.
            const UILabel *cloud = cell->lblCloudService();
            EXPECT_EQ(cloud->drawnLines(), QStringList { cloud->text() });
            EXPECT_EQ(cloud->drawnPixelSize(), size);
            EXPECT_LE(cloud->geometry().right(), groupX);
        }
        const QString name = QStringLiteral("device-row-buttons-%1-%2%3")
                                 .arg(QLatin1String(c.language),
                                     c.cloud ? QStringLiteral("cloud") : QStringLiteral("plain"),
                                     c.rowWidth == 320 ? QString() : QStringLiteral("-%1").arg(c.rowWidth));
        EXPECT_FALSE(wqtest::saveScreenPicture(cell, name.toStdString()).empty());
    }
    Localization::load(QStringLiteral("en"));
}

TEST(DeviceRowStrip, EveryNameKeepsItsSizeBesideEveryStateWord)
{
    // Names from one word to the longest the name field takes, Latin,
    // Chinese and both; each beside every state word the row shows, with and
    // without the update mark, in a row as wide as the list and in one
    // beside its scroll bar.
    const QString names[] = { QStringLiteral("Porch"), QStringLiteral("Hall fisheye"), QStringLiteral("门口"),
        QStringLiteral("客厅 Living room camera"), QStringLiteral("Front door camera by the garage"),
        QStringLiteral("前门走廊东侧 Front door 2 号摄像头（车库旁边）"),
        QStringLiteral("二楼儿童房全景鱼眼摄像头 Kids room 2F 东侧窗边") };
    const int32_t states[] = { 0, 100, 101, 102, 103 };
    for (const char *language : { "en", "cn" }) {
        Localization::load(QLatin1String(language));
        auto window = widgetstest::phoneWindow();
        auto *cell = new DeviceInfoTableViewCell_2(window.get());
        window->show();
        cell->show();
        for (int rowWidth : { 320, 306 }) {
            cell->setGeometry(0, 0, rowWidth, 240);
            for (const QString &name : names) {
                ASSERT_LE(name.size(), DeviceEntryRules::kTextFieldLimit);
                for (int32_t update : { 0, 2 }) {
                    // The name's lines stand the same beside every state.
                    QRect nameAt;
                    QStringList lines;
                    for (int32_t state : states) {
                        SCOPED_TRACE(std::string(language) + " " + std::to_string(rowWidth) + " \""
                            + name.toStdString() + "\" update " + std::to_string(update) + " state "
                            + std::to_string(state));
                        WQDevice d = stored(7, name.toUtf8().constData(), state, 0);
                        d.DeviceSoftwareUpdateStatu = update;
                        cell->setLoginInfo(d);
                        const UILabel *label = cell->lblDeviceID();
                        EXPECT_EQ(label->drawnPixelSize(), label->pixelSize());
                        EXPECT_FALSE(label->isElided()) << label->drawnLines().join(QLatin1Char('|')).toStdString();
                        EXPECT_LE(label->drawnLines().size(), 2);
                        if (nameAt.isNull()) {
                            nameAt = label->geometry();
                            lines = label->drawnLines();
                        }
                        EXPECT_EQ(label->geometry(), nameAt);
                        EXPECT_EQ(label->drawnLines(), lines);
                        // The name, its mark, the state's dot and word and the
                        // row's other texts whole, inside the strip, and none
                        // over another.
                        for (const std::string &fault : wqtest::textFaults(cell))
                            ADD_FAILURE() << fault;
                        const QWidget *strip = label->parentWidget();
                        EXPECT_GE(strip->y(), 0) << "the strip stays on the picture";
                    }
                }
            }
        }
        // The longest names beside the longest state word, with the mark.
        int n = 0;
        for (const QString &name : { names[1], names[4], names[6] }) {
            WQDevice d = stored(7, name.toUtf8().constData(), 103, 0);
            d.DeviceSoftwareUpdateStatu = 2;
            cell->setGeometry(0, 0, 320, 240);
            cell->setLoginInfo(d);
            EXPECT_FALSE(wqtest::saveScreenPicture(cell, "device-row-name-" + std::to_string(++n) + "-" + language)
                             .empty());
        }
    }
    Localization::load(QStringLiteral("en"));
}

TEST_F(DeviceRowsTest, TapLogsInDirectlyOrThroughTheRelayAndEachRefusalHasItsAlert)
{
    launch();
    listtest::DeviceListWorld peers;
    LoginCamera fisheye(cameraData(20001, "pw", 1));
    LoginCamera plain(cameraData(20002, "pw", 0));
    LoginCamera factory(cameraData(20003, "", 0));
    // The relay answers logins for 20004 on the plain camera's behalf.
    auto relayed = std::make_shared<sim::CameraModel>(cameraData(20004, "pw", 2));
    sim::RelayServer relay([&](int32_t id) -> std::optional<sim::RelayRoute> {
        if (id == 20004)
            return sim::RelayRoute { relayed, "127.0.0.1", plain.server.port() };
        return std::nullopt;
    });
    sim::TcpServer relayServer(relay.loginHandler(), "relay-login");
    std::string why;
    ASSERT_TRUE(relayServer.start("127.0.0.1", 0, &why)) << why;

    RecordingDelegate play;
    const auto opened = openList(play,
        { stored(20001, "Fisheye", 0, 0, "127.0.0.1", fisheye.server.port()),
            stored(20002, "Plain", 0, 0, "127.0.0.1", plain.server.port()),
            stored(20003, "Factory", 0, 0, "127.0.0.1", factory.server.port(), "") });
    ServerListViewController &screen = *opened;

    // Direct logins: the handle goes on with the camera's type; the overlay
    // is up while the login runs.
    for (int32_t id : { 20001, 20002 }) {
        SCOPED_TRACE(id);
        play.started.clear();
        screen.didSelectRow(rowOf(screen, id));
        EXPECT_TRUE(screen.loginActivityView()->isVisible());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !play.started.empty(); }, 10s));
        EXPECT_FALSE(screen.loginActivityView()->isVisible());
        EXPECT_EQ(play.started.front()->nResult, ResultCode::LoginSuccess);
        EXPECT_EQ(play.started.front()->nCamType, id == 20001 ? 1 : 0);
        EXPECT_EQ(delegate->_nListViewPosition, rowOf(screen, id));
    }
    // The relay entry: through its own relay, with its camera type.
    auto viaRelay = std::make_shared<WQDevice>(stored(20004, "Relay", 0, 0, "", 0, "pw"));
    viaRelay->nAddType = AddType::RelayOnly;
    viaRelay->strMRServer = std::string("127.0.0.1");
    viaRelay->nMRPort = relayServer.port();
    play.started.clear();
    screen.loginServer(viaRelay);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !play.started.empty(); }, 10s));
    EXPECT_EQ(play.started.front()->nCamType, 2);

    // The factory account: the notice first; "no" opens the live view, "yes"
    // the account panel of the selected device instead.
    std::vector<int32_t> panels;
    screen.onPopModifyView = [&](const std::shared_ptr<WQDevice> &d) { panels.push_back(d->NDevID()); };
    for (bool yes : { false, true }) {
        SCOPED_TRACE(yes);
        play.started.clear();
        screen.didSelectRow(rowOf(screen, 20003));
        ASSERT_TRUE(wqtest::waitUntil([&] { return screen.alertView()->isVisible(); }, 10s));
        if (!yes) {
            wqtest::saveScreenPicture(screen.alertView()->window(), "device-password-notice-en");
            screen.alertView()->onCancelClick();
            EXPECT_EQ(play.started.size(), 1u);
        } else {
            screen.alertView()->onOKClick();
            EXPECT_TRUE(play.started.empty());
            EXPECT_EQ(panels, std::vector<int32_t> { 20003 });
        }
    }
    // The same factory account through the relay needs no notice.
    relayed->update([](sim::CameraData &c) { c.password.clear(); });
    viaRelay->strPassword = std::string();
    play.started.clear();
    screen.loginServer(viaRelay);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !play.started.empty(); }, 10s));
    EXPECT_FALSE(screen.alertView()->isVisible());

    // Each refusal of the camera, and a camera nobody answers for.
    // The camera's refusals (1011 to 1014) and no answer at all go through
    // the SDK; the codes only other exchanges give (1015 to 1017) are
    // handed to the result step as such.
    struct Refusal {
        std::optional<int32_t> code;
        const char *title;
        const char *message;
    };
    const Refusal refusals[] = {
        { 1011, "noticeTitleLoginFail", "noticeMsgUsernameOrPwdMismacth" },
        { 1012, "noticeTitleLoginFail", "noticeMsgUsernameOrPwdMismacth" },
        { 1013, "noticeTitleLoginFail", "noticeNOPRI" },
        { 1014, "noticeTitleLoginFail", "noticeTimeFMTErr" },
        { 1015, "noticeTitleLoginFail", "noticeAPPWDFMTErr" },
        { 1016, "noticeTitleLoginFail", "noticeStationPWDFMTErr" },
        { 1017, "noticeTitleLoginFail", "noticePWDFMTErr" },
        { std::nullopt, "noticeTitleConnectFail", "noticeMsgLoginFailRefreshList" },
    };
    play.started.clear();
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.code.value_or(0));
        sim::CameraLoginScript script;
        if (r.code) {
            script.aesStatus = 2002;
            script.aesCode = *r.code;
        }
        plain.login.setScript(script);
        if (!r.code)
            plain.server.stop();
        if (r.code && *r.code >= 1015) {
            auto handle = std::make_shared<LoginHandle>();
            handle->nResult = *r.code;
            screen.loginResult(handle);
        } else {
            screen.didSelectRow(rowOf(screen, 20002));
        }
        std::pair<QString, QString> alert;
        ASSERT_TRUE(wqtest::waitUntil([&] { return !(alert = takeAlert()).first.isEmpty(); }, 20s));
        EXPECT_EQ(alert.first, L(r.title));
        EXPECT_EQ(alert.second, L(r.message));
        EXPECT_FALSE(screen.loginActivityView()->isVisible());
    }
    EXPECT_TRUE(play.started.empty());
    // Without a network only a toast: no login starts.
    ServerListViewController::setNetworkCheck([] { return false; });
    const int32_t before = screen.model()->m_nLoginID.load();
    screen.didSelectRow(rowOf(screen, 20001));
    EXPECT_EQ(screen.model()->m_nLoginID.load(), before);
    EXPECT_FALSE(screen.loginActivityView()->isVisible());
}

TEST_F(DeviceRowsTest, CancelledLoginIsDroppedAndASecondTapGoesOn)
{
    launch();
    listtest::DeviceListWorld peers;
    LoginCamera plain(cameraData(20002, "pw", 0));
    // A camera that takes the connection and never answers.
    sim::TcpServer silent([](sim::Connection &c) {
        sim::Bytes ignored;
        c.readExact(1 << 20, ignored, 3s);
    }, "silent");
    std::string why;
    ASSERT_TRUE(silent.start("127.0.0.1", 0, &why)) << why;
    RecordingDelegate play;
    const auto opened = openList(play,
        { stored(20001, "Silent", 0, 0, "127.0.0.1", silent.port()),
            stored(20002, "Plain", 0, 0, "127.0.0.1", plain.server.port()) });
    ServerListViewController &screen = *opened;

    screen.didSelectRow(rowOf(screen, 20001));
    ASSERT_TRUE(wqtest::waitUntil([&] { return silent.received().count() >= 1; }, 10s));
    QTest::mouseClick(screen.btnStopLogin(), Qt::LeftButton);
    EXPECT_FALSE(screen.loginActivityView()->isVisible());
    screen.didSelectRow(rowOf(screen, 20002));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !play.started.empty(); }, 10s));
    EXPECT_EQ(play.started.front()->nResult, ResultCode::LoginSuccess);
    // The silent camera's login ends in a failure that nobody hears of.
    silent.stop();
    EXPECT_FALSE(wqtest::waitUntil([&] { return !takeAlert().first.isEmpty(); }, 3s));
    EXPECT_EQ(play.started.size(), 1u);
}

// The workers against the simulated relay and LAN answerer; the clock is
// the test's.
class ListWorkersTest : public DeviceRowsTest {
protected:
    void SetUp() override
    {
        DeviceRowsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        database = dir.filePath(QStringLiteral("list.db")).toStdString();
        clock.set(1'800'000'000.0);
        launch();
    }
    std::shared_ptr<WQDevice> shown(ServerListModel &model, int32_t id)
    {
        for (const auto &d : model.serverListSnapshot())
            if (d->NDevID() == id)
                return d;
        return nullptr;
    }
    // Now as the workers stamp records.
    int64_t nowMillis() const { return static_cast<int64_t>(clock.value() - 978307200.0) * 1000; }

    QTemporaryDir dir;
    std::string database;
    listtest::DeviceListWorld peers;
};

TEST_F(ListWorkersTest, RelayAskedOncePer50SecondsAndSilenceShowsReadyAfter120Seconds)
{
    enum class Silence { ServerGone, AnswerForAnotherDevice };
    // No LAN answers here: a LAN find would stamp the device as well.
    peers.lanServer->stop();
    for (Silence silence : { Silence::AnswerForAnotherDevice, Silence::ServerGone }) {
        SCOPED_TRACE(static_cast<int>(silence));
        DataBaseManager db(database);
        ASSERT_TRUE(db.CleanLoginInfo());
        ASSERT_TRUE(db.addLoginInfo(stored(10001, "Front", 0, 0, "10.9.9.9")));
        peers.relay.setScript({});
        delegate->_isToLoadDeviceList = true;
        auto model = ServerListModel::create(database);
        model->loadServerList();
        std::vector<std::pair<int32_t, int32_t>> rowStates;
        model->onRowState = [&](int32_t id, int32_t state, int32_t) { rowStates.emplace_back(id, state); };

        // The first pass asks and stores 103 with the pass's time.
        const size_t asked0 = peers.onlineChecks();
        model->startOnLineChecking();
        ASSERT_TRUE(wqtest::waitUntil([&] { return shown(*model, 10001)->nOnlineStat == 103; }, 10s));
        const int64_t answered = shown(*model, 10001)->llOnlineTime;
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return storedRow(database, 10001) == QStringLiteral("10.9.9.9|103|%1").arg(answered); }));
        EXPECT_EQ(peers.onlineChecks(), asked0 + 1);

        // Passes come every 10 s; the device is asked again only once more
        // than 50 s have passed since its answer.
        const double start = clock.value();
        ASSERT_TRUE(wqtest::waitUntil([&] {
            if (peers.onlineChecks() == asked0 + 1)
                clock.advance(0.2);
            return peers.onlineChecks() > asked0 + 1;
        }, 20s));
        // (The upper bounds leave room for a worker that lags behind the
        // test's clock on a busy machine.)
        EXPECT_GT(clock.value() - start, 50.0);
        EXPECT_LE(clock.value() - start, 100.0);

        // Now the relay falls silent for this device: its state holds until
        // 120 s after the last answer, then shows "ready" (110) without
        // being stored; it is asked on every later pass.
        ASSERT_TRUE(wqtest::waitUntil([&] { return shown(*model, 10001)->llOnlineTime > answered; }, 10s));
        const int64_t lastAnswer = shown(*model, 10001)->llOnlineTime;
        if (silence == Silence::ServerGone) {
            peers.onlineServer.stop();
        } else {
            sim::RelayScript script;
            script.answerDeviceId = 10003;
            peers.relay.setScript(script);
        }
        rowStates.clear();
        ASSERT_TRUE(wqtest::waitUntil([&] {
            if (shown(*model, 10001)->nOnlineStat == 103)
                clock.advance(0.2);
            return shown(*model, 10001)->nOnlineStat != 103;
        }, 60s));
        EXPECT_EQ(shown(*model, 10001)->nOnlineStat, 110); // never 101
        EXPECT_GE(nowMillis() - lastAnswer, 120000);
        EXPECT_LE(nowMillis() - lastAnswer, 180000);
        EXPECT_EQ(shown(*model, 10001)->llOnlineTime, lastAnswer);
        EXPECT_EQ(storedRow(database, 10001), QStringLiteral("10.9.9.9|103|%1").arg(lastAnswer));
        EXPECT_TRUE(wqtest::waitUntil([&] { return !rowStates.empty() && rowStates.back() == std::make_pair(10001, 110); }));
        model->StopOnlinCheck();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isOnlineCheckRunning(); }, 10s));
    }
}

TEST_F(ListWorkersTest, LanAddressChangeReachesTheStoreAndTheRows)
{
    DataBaseManager db(database);
    ASSERT_TRUE(db.addLoginInfo(stored(10001, "Front", 0, 0, "10.9.9.9")));
    delegate->_isToLoadDeviceList = true;
    auto model = ServerListModel::create(database);
    model->loadServerList();
    int reloads = 0;
    model->onTableReload = [&] { ++reloads; };

    // The LAN address loop: the camera answers from 127.0.0.1.
    model->startIPUpdateThread();
    ASSERT_TRUE(wqtest::waitUntil([&] { return storedRow(database, 10001).startsWith("127.0.0.1|102|"); }, 10s));
    EXPECT_EQ(textOf(shown(*model, 10001)->strServer), "127.0.0.1");
    EXPECT_EQ(shown(*model, 10001)->nOnlineStat, 102);
    EXPECT_GT(reloads, 0);
    // Every 10 s it searches again.
    const size_t questions = peers.lanQuestions();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        clock.advance(1);
        return peers.lanQuestions() > questions;
    }, 10s));
    model->stopIPUpdateThread();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isIPUpdateRunning(); }, 10s));

    // The online check's own sweep, at most once a minute, stores the
    // address and the time of its pass.
    db.CleanLoginInfo();
    ASSERT_TRUE(db.addLoginInfo(stored(10001, "Front", 0, 0, "10.9.9.8")));
    delegate->_isToLoadDeviceList = true;
    model->loadServerList();
    std::vector<int32_t> states;
    model->onRowState = [&](int32_t, int32_t state, int32_t) { states.push_back(state); };
    auto sweeps = [&] { return std::count(states.begin(), states.end(), 102); };
    model->startOnLineChecking();
    ASSERT_TRUE(wqtest::waitUntil([&] { return storedRow(database, 10001).startsWith("127.0.0.1|"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return sweeps() == 1; }));
    // Passes of the next minute ask the relay but do not sweep again. The
    // worker wakes as soon as the clock reaches its next pass, so with the
    // clock moving 1.1 s at a time the passes come every 11 s: the fifth,
    // 55 s after the sweep, is past the relay's 50 s, the sixth sweeps.
    const double start = clock.value();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        if (sweeps() == 1)
            clock.advance(1.1);
        return sweeps() > 1;
    }, 20s));
    EXPECT_GE(clock.value() - start, 60.0);
    EXPECT_NE(std::find(states.begin(), states.end(), 103), states.end());
    model->StopOnlinCheck();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isOnlineCheckRunning(); }, 10s));
}

TEST_F(ListWorkersTest, OnlineCheckOverAnEmptyListGoesOnAtTheStepAfterTheListFills)
{
    // The online check waits in 3-s steps while the list is empty. It
    // sleeps through steps at which nothing changed, so the list's load
    // must wake it: it then goes on at the end of the step the load came
    // in, not at once and not never.
    DataBaseManager db(database);
    ASSERT_TRUE(db.CleanLoginInfo());
    delegate->_isToLoadDeviceList = true;
    auto model = ServerListModel::create(database);
    model->loadServerList();
    ASSERT_TRUE(model->serverList().empty());
    const size_t questions = peers.lanQuestions();
    const double start = clock.value();
    model->startOnLineChecking();
    ASSERT_TRUE(wqtest::waitUntil([&] { return model->isOnlineCheckRunning(); }, 10s));
    clock.advance(4); // a whole step and part of the next with nothing to do

    ASSERT_TRUE(db.addLoginInfo(stored(10001, "Front", 0, 0, "10.9.9.9")));
    delegate->_isToLoadDeviceList = true;
    model->loadServerList();
    // Its first pass sweeps the LAN: the question shows when it went on.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        if (peers.lanQuestions() == questions)
            clock.advance(0.2);
        return peers.lanQuestions() > questions;
    }, 20s));
    EXPECT_GE(clock.value() - start, 6.0);
    EXPECT_LE(clock.value() - start, 20.0); // room for a worker lagging behind the test's clock
    model->StopOnlinCheck();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !model->isOnlineCheckRunning(); }, 10s));
}
