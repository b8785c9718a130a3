// The local cloud store against real files, with the sqlite3 program as an
// outside witness; and the two stores that share one schema version.
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/stores/DataBaseManager.h"

#include "platform/UserDefaults.h"
#include "tests/support/SqliteCli.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The lists give the columns in table order and are compared as one string, so a column that is
// missing, added or moved fails the test.
const char *const kUserColumns = "id,is_open_service,user_id,update_timestamp,username,password,email,mobile,ecs_ip,"
                                 "ecs_port,ecs_ip2,ecs_port2,access_token";
const char *const kDeviceColumns = "id,device_id,service_id,device_account,device_password,online_status,"
                                   "online_check_time,is_alarm_on,is_receive_alarm_message,is_mr_mode,"
                                   "alarm_message_count,last_fresh_time,last_get_time,add_type,name,server,port,face,"
                                   "on_server_statu";
// The last two columns are absent from the old layout used at the end of this file. SQLite appends
// added columns, so an upgraded table can match a new one only if new tables also name them last.
const char *const kAlarmColumns
    = "id,dev_id,msg_id,alarm_level,alarm_type,alarm_time,accure_time,alarm_content,image_data,has_position,imageIP";

using Devices = std::vector<std::shared_ptr<WQDevice>>;

// Each call makes a separate object, so two calls with one ID test that devices are matched by ID
// and not by pointer.
std::shared_ptr<WQDevice> makeDevice(int32_t devID, const std::string &password = "pw")
{
    auto device = std::make_shared<WQDevice>();
    device->setDevID(devID);
    device->strName = "Cam " + std::to_string(devID);
    device->strUsername = std::string("admin");
    device->strPassword = password;
    return device;
}

// The store is a single object for the whole process. What separates the tests is that each one
// points it at a database in its own temporary folder.
class CLDDatabaseManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared schema version lives in the user defaults, outside the database file, so a
        // fresh folder does not clear it. Without this line a version left by an earlier test
        // would carry over.
        platform::UserDefaults::standard().remove("dbVer");
        path = dir.filePath(QStringLiteral("com.Brennic.CLDDatabase")).toStdString();
        store().setDatabasePath(path);
    }
    static CLDDatabaseManager &store() { return CLDDatabaseManager::defaultManager(); }
    // Runs the script in the sqlite3 program, past the store and whatever it caches. An empty file
    // name means the database the store is using.
    std::string cli(const std::string &script, const std::string &file = {})
    {
        return wqtest::sqliteCli(file.empty() ? path : file, script);
    }
    std::string columns(const std::string &table, const std::string &file = {})
    {
        // Joining the names in SQL gives a single line to compare. For a table that does not exist
        // the result is an empty line, which becomes an empty string once its line end is removed.
        std::string names = cli("select group_concat(name, ',') from pragma_table_info('" + table + "');", file);
        if (!names.empty() && names.back() == '\n')
            names.pop_back();
        return names;
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(CLDDatabaseManagerTest, NewInstallationReadsAsAnEmptyAccount)
{
    // The version is set one below the 14 that an upgrade would leave behind, so a needless
    // upgrade would show in the last check.
    platform::UserDefaults::standard().setInteger("dbVer", 13);
    const CLDUser user = store().userInfo();
    EXPECT_EQ(user.userID, 0);
    EXPECT_EQ(user.updateTimestamp, 0);
    EXPECT_EQ(user.username, "");
    EXPECT_EQ(store().timestamp(), 0);
    EXPECT_FALSE(store().accessToken());
    EXPECT_TRUE(store().deviceList().empty());
    EXPECT_FALSE(store().deviceWithID(0));

    EXPECT_EQ(columns("CLDDatabaseManager_Table_User_Info"), kUserColumns);
    EXPECT_EQ(columns("CLDDatabaseManager_Table_Device_List"), kDeviceColumns);
    // The account row exists before anyone has logged in, with zeros for the user and the
    // timestamp. Later updates can thus change a row that is already there.
    EXPECT_EQ(cli("select count(*), user_id, update_timestamp from CLDDatabaseManager_Table_User_Info;"), "1|0|0\n");
    // A table made whole needs no change, so the shared version is not moved.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("dbVer"), 13);
}

// The file removed under the running program (its folder cleared): the next
// operation makes it again with its tables, instead of failing on a file
// without them from then on.
TEST_F(CLDDatabaseManagerTest, AFileRemovedWhileRunningIsMadeAgainWithItsTables)
{
    // Device 7 puts something into the file and into what the store knows about it. After the
    // removal neither may survive, which is why the list must come back empty.
    ASSERT_TRUE(store().addDevices({ makeDevice(7) }));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    EXPECT_EQ(store().userInfo().userID, 0);
    EXPECT_TRUE(store().deviceList().empty());
    // A result of 1 shows that the new file is really written to, and the outside check then finds
    // device 8 alone. The account row has been made again as well.
    EXPECT_EQ(store().addDevices({ makeDevice(8) }), 1);
    EXPECT_EQ(cli("select device_id from CLDDatabaseManager_Table_Device_List;"), "8\n");
    EXPECT_EQ(cli("select count(*) from CLDDatabaseManager_Table_User_Info;"), "1\n");
}

TEST_F(CLDDatabaseManagerTest, AccountSecretsAreSealedAndTheTokenIsClearedOnLogOut)
{
    // This read comes first so that the file, its tables and the account row exist; the update
    // from outside needs a row to change.
    ASSERT_EQ(store().timestamp(), 0);
    cli("update CLDDatabaseManager_Table_User_Info set email='a@b.example', mobile='13800000000', "
        "update_timestamp=55;");

    // The email set here differs from the one in the database. The check after the update still
    // finds the old one, so updateUserInfo leaves email, mobile and timestamp alone.
    CLDUser user;
    user.userID = 42;
    user.username = "13800000000";
    user.password = "Account-Pass-1";
    user.email = "ignored@example";
    // What is stored begins with "wqs1:", while userInfo gives back the plain password: sealing
    // happens on the way in and is undone on the way out.
    ASSERT_TRUE(store().updateUserInfo(user)); // no token yet: the password is kept, sealed
    EXPECT_EQ(cli("select password like 'wqs1:%', email, mobile, update_timestamp from "
                  "CLDDatabaseManager_Table_User_Info;"),
        "1|a@b.example|13800000000|55\n");
    EXPECT_EQ(store().userInfo().password, "Account-Pass-1");

    user.accessToken = "Token-XYZ-987";
    ASSERT_TRUE(store().updateUserInfo(user)); // the token suffices: no password at rest
    // Using typeof tells NULL from an empty text, which would print alike. The password stored by
    // the first update must be gone, not just blank.
    EXPECT_EQ(cli("select typeof(password), access_token like 'wqs1:%' from CLDDatabaseManager_Table_User_Info;"),
        "null|1\n");
    // The dump holds every table as text, so this also catches a secret written in clear to some
    // other column.
    const std::string dump = cli(".dump");
    EXPECT_EQ(dump.find("Account-Pass-1"), std::string::npos);
    EXPECT_EQ(dump.find("Token-XYZ-987"), std::string::npos);
    EXPECT_EQ(store().accessToken(), "Token-XYZ-987");
    EXPECT_EQ(store().userInfo().accessToken, "Token-XYZ-987");
    EXPECT_EQ(store().userInfo().userID, 42);

    // An empty or absent token is refused and the stored one stays. Logging out therefore has to
    // go through clearAccessToken; passing an empty token does not do it.
    EXPECT_FALSE(store().updateAccessToken(std::string()));
    EXPECT_FALSE(store().updateAccessToken(std::nullopt));
    EXPECT_EQ(store().accessToken(), "Token-XYZ-987");
    ASSERT_TRUE(store().updateAccessToken(std::string("Token-2")));
    EXPECT_EQ(store().accessToken(), "Token-2");

    ASSERT_TRUE(store().clearAccessToken());
    EXPECT_EQ(cli("select typeof(access_token) from CLDDatabaseManager_Table_User_Info;"), "null\n");
    EXPECT_FALSE(store().accessToken());
    EXPECT_EQ(store().userInfo().username, "13800000000"); // the account row outlives log-out

    EXPECT_FALSE(store().updateTimestamp(std::nullopt));
    // The value does not fit into 32 bits, so it comes back unchanged only if the whole path keeps
    // 64. An absent timestamp is refused just as an absent token is.
    ASSERT_TRUE(store().updateTimestamp(1700000000999));
    EXPECT_EQ(store().timestamp(), 1700000000999);
}

TEST_F(CLDDatabaseManagerTest, DevicesAreInsertedOncePerIDAndReadBackNewestFirst)
{
    EXPECT_EQ(store().addDevices({}), 0);
    EXPECT_EQ(store().addDevices({ makeDevice(101) }), 1);
    // The quotes in the name and in the password would end a text literal if the values were
    // pasted into the SQL, so both must come back exactly as they were set.
    auto named = makeDevice(102, "Dev'Pass");
    named->strName = std::string("Bob's \"cam\"");
    WQDeviceCloud::setServiceID(named, 7);
    named->ServerStatu = -1;
    // Cached, ID 0, a null entry, and the same new ID twice: one insert.
    EXPECT_EQ(store().addDevices({ makeDevice(101), makeDevice(0), nullptr, named, makeDevice(102) }), 1);
    EXPECT_EQ(store().addDevices({ makeDevice(101), makeDevice(102) }), 0);
    EXPECT_EQ(store().addDevices({ makeDevice(103) }), 1);

    // Device 103 was added last and comes first. The order is the reverse of insertion, whichever
    // call a device came in with.
    const Devices devices = store().deviceList();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->NDevID(), 103);
    EXPECT_EQ(devices[1]->NDevID(), 102);
    EXPECT_EQ(devices[2]->NDevID(), 101);
    const WQDevice &read = *devices[1];
    EXPECT_EQ(read.strName, "Bob's \"cam\"");
    EXPECT_EQ(read.strPassword, "Dev'Pass");
    EXPECT_EQ(read.ServerStatu, -1);
    EXPECT_EQ(WQDeviceCloud::serviceID(read), 7);
    EXPECT_FALSE(read.imageFace);
    // The row number is assigned by the database and is above zero for a device that was read from
    // it.
    EXPECT_GT(read.nID, 0);
    EXPECT_EQ(store().deviceWithID(102)->strPassword, "Dev'Pass");
    EXPECT_FALSE(store().deviceWithID(999));

    // The dump must not contain the password even in escaped form: a text literal there would
    // double the quote. The count that follows therefore checks that all three passwords carry the
    // seal's prefix.
    EXPECT_EQ(cli(".dump").find("Dev'Pass"), std::string::npos);
    EXPECT_EQ(cli("select count(*) from CLDDatabaseManager_Table_Device_List where device_password like 'wqs1:%';"),
        "3\n");
}

TEST_F(CLDDatabaseManagerTest, FacePictureIsStoredAsBrokenBase64Jpeg)
{
    auto device = makeDevice(201);
    ASSERT_EQ(store().addDevices({ device }), 1);
    // A device without a picture stores NULL, so no picture can be told from an empty one.
    EXPECT_EQ(cli("select typeof(face) from CLDDatabaseManager_Table_Device_List;"), "null\n");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    device->imageFace = std::make_shared<const QImage>(image);
    // The position from instr counts from 1, so a first line break at 65 means 64 characters
    // before it. "/9j/" is how the first three bytes of a JPEG, FF D8 FF, look in Base64.
    ASSERT_TRUE(store().updateDeviceFace(*device));
    // Lines of 64 characters ended by CR LF; the text is JPEG in Base64.
    EXPECT_EQ(cli("select instr(face, char(13, 10)), substr(face, 1, 4), length(face) > 200 from "
                  "CLDDatabaseManager_Table_Device_List;"),
        "65|/9j/|1\n");
    // Reading back has to cope with the line breaks inside the text. Only the size is compared,
    // since JPEG does not keep pixels exactly.
    const std::shared_ptr<WQDevice> read = store().deviceWithID(201);
    ASSERT_TRUE(read && read->imageFace);
    EXPECT_EQ(read->imageFace->size(), QSize(64, 48));
}

TEST_F(CLDDatabaseManagerTest, UpdatesNeedACachedDeviceAndAlarmUpdatesNeedTheRightPassword)
{
    auto device = makeDevice(301, "right");
    // An update never adds a device: for an ID the store does not know, all three calls return
    // false.
    EXPECT_FALSE(store().updateLoginInfo(*device));
    EXPECT_FALSE(store().updateDeviceInfo(*device));
    EXPECT_FALSE(store().updateAlarmInfo(*device));
    ASSERT_EQ(store().addDevices({ device }), 1);

    device->nAlarmMsgCount = 6;
    device->lLastFreshTime = 1000;
    device->lLastGetTime = 900;
    // The stored password is sealed, so the match cannot be a plain comparison of texts; it has to
    // hold for the right password and fail for this one.
    device->strPassword = std::string("wrong");
    EXPECT_FALSE(store().updateAlarmInfo(*device));
    device->strPassword = std::string("right");
    EXPECT_TRUE(store().updateAlarmInfo(*device));
    EXPECT_EQ(cli("select alarm_message_count, last_fresh_time, last_get_time from "
                  "CLDDatabaseManager_Table_Device_List;"),
        "6|1000|900\n");

    // A password an earlier version left in clear still matches.
    cli("update CLDDatabaseManager_Table_Device_List set device_password='legacy';");
    // The column now holds text without the seal's prefix, put there from outside. It must be
    // compared as it stands, or devices stored in this form could no longer be updated.
    device->strPassword = std::string("legacy");
    device->nAlarmMsgCount = 2;
    EXPECT_TRUE(store().updateAlarmInfo(*device));
    EXPECT_EQ(store().deviceWithID(301)->nAlarmMsgCount, 2);

    device->strServer = std::string("10.9.9.9");
    device->nPort = 7000;
    // Besides server and port this writes the password again, now sealed. A row with a clear
    // password is thus converted by its next login update.
    ASSERT_TRUE(store().updateLoginInfo(*device));
    EXPECT_EQ(cli("select server, port, device_password like 'wqs1:%' from CLDDatabaseManager_Table_Device_List;"),
        "10.9.9.9|7000|1\n");
    device->nAddType = 13;
    ASSERT_TRUE(store().updateDeviceInfo(*device));
    EXPECT_EQ(store().deviceWithID(301)->nAddType, 13);
}

TEST_F(CLDDatabaseManagerTest, DeletesCountTheCachedIDs)
{
    ASSERT_EQ(store().addDevices({ makeDevice(401), makeDevice(402), makeDevice(403) }), 3);
    // Neither an unknown ID nor ID 0 counts as deleted.
    EXPECT_EQ(store().deleteDevices({ makeDevice(499), makeDevice(0) }), 0);
    // Four entries give 2: the second 401 is not counted again, and 498 was never added. The
    // outside check confirms that 402 alone remains.
    EXPECT_EQ(store().deleteDevices({ makeDevice(401), makeDevice(401), makeDevice(403), makeDevice(498) }), 2);
    EXPECT_EQ(cli("select group_concat(device_id) from CLDDatabaseManager_Table_Device_List;"), "402\n");
    EXPECT_TRUE(store().emptyDeviceList());
    EXPECT_TRUE(store().deviceList().empty());
}

// Both stores at version 13 with their old layouts, opened in either order:
// each ends with all its columns, whichever moved the shared version.
TEST_F(CLDDatabaseManagerTest, BothStoresCompleteTheirTablesInEitherOrder)
{
    const std::string localPath = dir.filePath(QStringLiteral("Brennic_wqsight_database.sqlite")).toStdString();
    for (const bool cloudFirst : { true, false }) {
        SCOPED_TRACE(cloudFirst ? "cloud store first" : "local database first");
        // Both rounds use the same two paths, so the files of the first round, already upgraded,
        // must go before the old layouts are created again.
        QFile::remove(QString::fromStdString(path));
        QFile::remove(QString::fromStdString(localPath));
        // The old device table lacks on_server_statu, and the alarm table below lacks has_position
        // and imageIP. The inserted row is there to show that the upgrade keeps existing data.
        cli("CREATE TABLE CLDDatabaseManager_Table_Device_List (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id "
            "INTEGER, service_id INTEGER, device_account TEXT, device_password TEXT, online_status INTEGER, "
            "online_check_time INTEGER, is_alarm_on INTEGER, is_receive_alarm_message INTEGER, is_mr_mode INTEGER, "
            "alarm_message_count INTEGER, last_fresh_time INTEGER, last_get_time INTEGER, add_type INTEGER, name "
            "TEXT, server TEXT, port INTEGER, face TEXT);"
            "INSERT INTO CLDDatabaseManager_Table_Device_List(device_id, device_account, name) "
            "VALUES(555, 'admin', 'Kept');");
        cli("CREATE TABLE alarm_info (id integer primary key AUTOINCREMENT, dev_id integer, msg_id integer, "
            "alarm_level integer, alarm_type integer, alarm_time integer, accure_time text, alarm_content text, "
            "image_data blob);",
            localPath);
        // The first round leaves the version at 14, so it is put back. It is also set before
        // either store opens its file, as both must start from the same old state.
        platform::UserDefaults::standard().setInteger("dbVer", 13);
        store().setDatabasePath(path);
        DataBaseManager local(localPath);

        // Whichever store comes first moves the version to 14. The second then finds the new
        // version beside its old table, so the version alone cannot tell it that columns are
        // missing. Running both orders puts each store in that position once.
        if (cloudFirst) {
            EXPECT_EQ(store().deviceList().size(), 1u);
            // The device has no alarms, so a value here means only that the query succeeded, as
            // opposed to no result at all.
            EXPECT_TRUE(local.getAllAlarmInfoByDevID(555, 5).has_value());
        } else {
            EXPECT_TRUE(local.getAllAlarmInfoByDevID(555, 5).has_value());
            EXPECT_EQ(store().deviceList().size(), 1u);
        }
        EXPECT_EQ(columns("CLDDatabaseManager_Table_Device_List"), kDeviceColumns);
        EXPECT_EQ(columns("alarm_info", localPath), kAlarmColumns);
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey("dbVer"), 14);
        // The row from the old table is still there with its name, so columns were added to the
        // table without losing its contents.
        EXPECT_EQ(store().deviceWithID(555)->strName, "Kept");
    }
}

} // namespace
