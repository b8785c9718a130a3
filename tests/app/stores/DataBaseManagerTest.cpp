// The local device database against real files, with the sqlite3 program as
// an outside witness of what was written.
#include "app/stores/DataBaseManager.h"
#include "app/stores/SqliteConnection.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "tests/support/SqliteCli.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives DataBaseManager through its public calls and then checks both what it returns and what
// the file on disk holds. The fixture gives each test a new temporary path, no stored "dbVer" and
// a counter of list-change notices, while the helpers build devices, alarms and encoded pictures
// to feed in. Tests of older layouts seed rows with SQL first and open the manager afterwards,
// because the upgrade acts on the file and version it finds when opening. Where SQL has to act on
// the current schema, a manager must have opened the file beforehand so that the tables exist.
// These column lists are compared as text, so the order of columns counts as well as their names.
const char *const kDeviceColumns = "id,mr_mode,add_type,dev_id,recv_msg,online_stat,online_checkt_ime,name,server,"
                                   "port,username,password,msg_count,last_fresh_time,last_get_time,face_data,"
                                   "is_alarm_on";
const char *const kAlarmColumns
    = "id,dev_id,msg_id,alarm_level,alarm_type,alarm_time,accure_time,alarm_content,image_data,has_position,imageIP";
const char *const kPtzxColumns = "id,dev_id,ptzx_id,image_data";
const char *const kPreviewColumns = "id,dev_id,name,name_en,server,port,mrserver,mrport,username,password,face_data";

// The name is built from the ID, so 501 gives "Cam 501". Fields not set here keep the defaults of
// WQDevice, and a test that depends on one of them sets it itself.
std::shared_ptr<WQDevice> makeDevice(int32_t devID, const std::string &user, const std::string &password)
{
    auto device = std::make_shared<WQDevice>();
    device->setDevID(devID);
    device->strName = "Cam " + std::to_string(devID);
    device->strServer = std::string("10.0.0.9");
    device->strUsername = user;
    device->strPassword = password;
    return device;
}

// Encodes a plain one-colour picture in memory. JPEG is lossy, so tests compare the decoded size
// or the byte count of the result, not its pixels.
QByteArray pictureBytes(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// nSaveID ends up in the msg_id column, which together with dev_id identifies a message. The
// content "motion" lets a test tell a newly written row from one that was already there.
std::shared_ptr<AlarmMessage> makeAlarm(int32_t devID, int32_t saveID, int64_t time)
{
    auto message = std::make_shared<AlarmMessage>();
    message->nDevID = devID;
    message->nSaveID = saveID;
    message->llAlarmTime = time;
    message->strAlarmContent = std::string("motion");
    return message;
}

class DataBaseManagerTest : public ::testing::Test {
protected:
    // Sets the path without opening anything, so a test can still prepare an older file or version
    // before its manager first touches the database.
    void SetUp() override
    {
        // The version lives in the user defaults, not in the database file. A value left by an
        // earlier test would otherwise decide how this test's new file is treated.
        platform::UserDefaults::standard().remove("dbVer");
        path = dir.filePath(QStringLiteral("Brennic_wqsight_database.sqlite")).toStdString();
        DataBaseManager::setListChangeHandler([this] { ++listChanges; });
    }
    // The handler is static and captures this fixture, so it has to be cleared before the fixture
    // is destroyed, or a later notice would call into a dead object.
    void TearDown() override { DataBaseManager::setListChangeHandler({}); }

    // Runs on the same file while a manager may still have it open, so it sees just what has been
    // committed. NULL prints as nothing, which is why some expected outputs are a bare newline or
    // end in a separator.
    std::string cli(const std::string &script) { return wqtest::sqliteCli(path, script); }
    std::string columns(const std::string &table)
    {
        std::string names = cli("select group_concat(name, ',') from pragma_table_info('" + table + "');");
        if (!names.empty() && names.back() == '\n')
            names.pop_back();
        return names;
    }
    // Needs a manager to have opened the file already. It covers the four tables and the stored
    // version together, since either can be out of step without the other.
    void expectCompleteSchema()
    {
        EXPECT_EQ(columns("device_info"), kDeviceColumns);
        EXPECT_EQ(columns("alarm_info"), kAlarmColumns);
        EXPECT_EQ(columns("ptzx_picture"), kPtzxColumns);
        EXPECT_EQ(columns("preview_device"), kPreviewColumns);
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey("dbVer"), 14);
    }

    // Removes the directory and the database in it when the fixture goes. Managers are locals of
    // the test bodies, so they are destroyed before that happens.
    QTemporaryDir dir;
    std::string path;
    int listChanges = 0;
};

TEST_F(DataBaseManagerTest, FreshFileGetsAllTablesAndReadsAsAnEmptyList)
{
    DataBaseManager db(path);
    // This read is the first call on the manager, so the tables have to be created on the way. The
    // optional keeps a failed read (no value) apart from a successful read of no rows.
    const std::optional<DeviceList> devices = db.getAllLoginInfo();
    ASSERT_TRUE(devices.has_value());
    EXPECT_TRUE(devices->empty());
    expectCompleteSchema();
    // The full statement is compared, not just the names, so a changed type or a lost
    // AUTOINCREMENT shows up too.
    EXPECT_EQ(cli(".schema device_info"),
        "CREATE TABLE device_info (id integer primary key AUTOINCREMENT, mr_mode integer, add_type integer, dev_id "
        "integer, recv_msg integer, online_stat integer, online_checkt_ime integer, name text, server text, port "
        "integer, username text, password text, msg_count integer, last_fresh_time integer, last_get_time integer, "
        "face_data blob, is_alarm_on integer);\n");
    EXPECT_EQ(cli(".schema alarm_info"),
        "CREATE TABLE alarm_info (id integer primary key AUTOINCREMENT, dev_id integer, msg_id integer, alarm_level "
        "integer, alarm_type integer, alarm_time integer, accure_time text, alarm_content text, image_data blob, "
        "has_position integer, imageIP text);\n"
        "CREATE UNIQUE INDEX alarm_info_message ON alarm_info(dev_id, msg_id);\n");
    EXPECT_EQ(cli(".schema ptzx_picture"),
        "CREATE TABLE ptzx_picture (id integer primary key AUTOINCREMENT, dev_id integer, ptzx_id integer, "
        "image_data blob);\n");
}

// A file of the layout before alarm pictures had positions, under different
// settings of the shared version.
TEST_F(DataBaseManagerTest, OlderFilesAreRebuiltOrCompletedByTheirVersion)
{
    // An empty version means that the key is removed, which is not the same as storing a number.
    // keepsRows says whether the seeded device, alarm and preset must survive the opening.
    struct Case {
        const char *label;
        std::optional<int> version;
        bool keepsRows;
    };
    const Case cases[] = {
        { "version 12 is rebuilt", 12, false },
        { "version 13 gains the alarm columns", 13, true },
        { "a lost version keeps the user's data", std::nullopt, true },
        { "version 14 set by the other store still completes the table", 14, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one path, so the previous file has to go first. The manager of the
        // previous pass is local to the loop body and is already destroyed; on the first pass
        // there is no file and the failed removal does no harm.
        QFile::remove(QString::fromStdString(path));
        cli(std::string("CREATE TABLE device_info (id integer primary key AUTOINCREMENT, mr_mode integer, "
                        "add_type integer, dev_id integer, recv_msg integer, online_stat integer, "
                        "online_checkt_ime integer, name text, server text, port integer, username text, "
                        "password text, msg_count integer, last_fresh_time integer, last_get_time integer, "
                        "face_data blob, is_alarm_on integer);"
                        "INSERT INTO device_info(mr_mode, add_type, dev_id, recv_msg, name, server, port, "
                        "username, password, is_alarm_on) VALUES(0, 10, 1234567, 1, 'Garage', '10.0.0.5', 5656, "
                        "'admin', 'oldpass', 2);"
                        "CREATE TABLE alarm_info (id integer primary key AUTOINCREMENT, dev_id integer, msg_id "
                        "integer, alarm_level integer, alarm_type integer, alarm_time integer, accure_time text, "
                        "alarm_content text, image_data blob);"
                        "INSERT INTO alarm_info(dev_id, msg_id, alarm_level, alarm_type, alarm_time, "
                        "accure_time, alarm_content) VALUES(1234567, 77, 10, 200, 1700000000000, "
                        "'2023-11-14 22:13:20', 'smoke in the hall');"
                        // No preview_device: dropping it must not stop the
                        // rebuild before ptzx_picture.
                        "CREATE TABLE ptzx_picture (id integer primary key AUTOINCREMENT, dev_id integer, "
                        "ptzx_id integer, image_data blob);"
                        "INSERT INTO ptzx_picture(dev_id, ptzx_id) VALUES(1234567, 2);"));
        // Must come before the manager opens the file, because the version found then chooses
        // between rebuilding and completing the tables.
        if (c.version)
            platform::UserDefaults::standard().setInteger("dbVer", *c.version);
        else
            platform::UserDefaults::standard().remove("dbVer");

        DataBaseManager db(path);
        const std::optional<DeviceList> devices = db.getAllLoginInfo();
        const std::optional<AlarmList> alarms = db.getAllAlarmInfoByDevID(1234567, 10);
        const std::optional<PTZXPictureList> presets = db.getPTZXPicByDevID(1234567);
        ASSERT_TRUE(devices && alarms && presets);
        // Holds for the rebuilt file and the kept ones alike: preview_device has appeared,
        // alarm_info has its two extra columns and the version reads 14.
        expectCompleteSchema();
        if (!c.keepsRows) {
            EXPECT_TRUE(devices->empty());
            EXPECT_TRUE(alarms->empty());
            EXPECT_TRUE(presets->empty());
            continue;
        }
        EXPECT_EQ(presets->size(), 1u);
        ASSERT_EQ(devices->size(), 1u);
        EXPECT_EQ(devices->front()->strName, "Garage");
        EXPECT_EQ(devices->front()->strPassword, "oldpass");
        EXPECT_EQ(devices->front()->isAlarmOn, 2);
        ASSERT_EQ(alarms->size(), 1u);
        const AlarmMessage &alarm = *alarms->front();
        EXPECT_EQ(alarm.nSaveID, 77);
        EXPECT_EQ(alarm.strAlarmContent, "smoke in the hall");
        // Columns added to an existing row hold NULL. Such a row has to read as having no position
        // and no image address, with the address absent instead of an empty string.
        EXPECT_FALSE(alarm.hasPosition);
        EXPECT_FALSE(alarm.strImageIP.has_value());
        EXPECT_TRUE(alarm.imageData.isNull());
    }
}

TEST_F(DataBaseManagerTest, ReadRulesForAgeAndMissingTexts)
{
    // Freezes the time, so that the one-millisecond steps below do not depend on how long the test
    // takes.
    platform::Clock::Manual clock(1'700'000'000.0);
    // Online times count from a start 978,307,200 seconds later than alarm times do. Here that
    // gives 1,700,000,000 - 978,307,200 = 721,692,800 seconds, or 721,692,800,000 ms. Mixing the
    // two scales would make each age wrong by decades.
    const int64_t nowRef = (1'700'000'000LL - 978'307'200LL) * 1000;
    const int64_t nowUnix = 1'700'000'000'000LL;
    struct Case {
        const char *label;
        int64_t onlineAgeMs;
        int32_t expectOnline;
        std::optional<int64_t> alarmAgeMs; // none: no alarm time (0)
        int32_t expectCount;
    };
    // An online state lasts 60,000 ms (one minute) and a message count 259,200,000 ms (three
    // days), both limits included. One millisecond more turns either into 0, and so does an alarm
    // time of 0 for the count.
    const Case cases[] = {
        { "just fresh enough", 60000, 101, 259200000, 4 },
        { "one millisecond too old", 60001, 0, 259200001, 0 },
        { "never refreshed", 0, 101, std::nullopt, 0 },
    };
    DataBaseManager db(path);
    int32_t devID = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each pass adds a device with the next ID, 101 to 103, and earlier rows stay in the
        // table. That is why the read below takes the front of the list.
        auto device = makeDevice(++devID, "", "");
        device->strServer = std::string();
        device->strName = std::nullopt;
        device->nOnlineStat = 101;
        device->llOnlineTime = nowRef - c.onlineAgeMs;
        ASSERT_TRUE(db.addLoginInfo(*device));
        ASSERT_TRUE(db.updateDeviceAlarmInfoDevID(devID, 4, c.alarmAgeMs ? nowUnix - *c.alarmAgeMs : 0, 5, "", ""));

        const std::optional<DeviceList> devices = db.getAllLoginInfo();
        ASSERT_TRUE(devices && !devices->empty());
        const WQDevice &read = *devices->front(); // newest first
        EXPECT_EQ(read.NDevID(), devID);
        EXPECT_EQ(read.nOnlineStat, c.expectOnline);
        EXPECT_EQ(read.nAlarmMsgCount, c.expectCount);
        // Shows that the update reached the row. Without this, an expected count of 0 could also
        // come from an update that matched nothing.
        EXPECT_EQ(read.lLastGetTime, 5);
        // An empty server and an empty user name come back as usable defaults, whereas a missing
        // name comes back as an empty string, not as no value.
        EXPECT_EQ(read.strServer, "192.168.1.1");
        EXPECT_EQ(read.strUsername, "admin");
        EXPECT_EQ(read.strName, "");
        EXPECT_EQ(read.strPassword, "");
        EXPECT_EQ(read.strDomain, WQDevice::relayDomain(devID));
    }
}

TEST_F(DataBaseManagerTest, PasswordsAreSealedDeterministicallyAndStillMatch)
{
    DataBaseManager db(path);
    const std::string secret = "s3cret-Pa55";
    ASSERT_TRUE(db.addLoginInfo(*makeDevice(501, "admin", secret)));
    ASSERT_TRUE(db.addLoginInfo(*makeDevice(502, "admin", secret)));

    const std::string dump = cli(".dump");
    EXPECT_EQ(dump.find(secret), std::string::npos) << "a clear password reached the file";
    // Two rows with the same password must hold the same sealed text. SQL compares the stored text
    // for equality, so sealing that varied from call to call would make those comparisons miss.
    EXPECT_EQ(cli("select count(distinct password) from device_info;"), "1\n");
    EXPECT_EQ(cli("select count(*) from device_info where password like 'wqs1:%';"), "2\n");

    const std::optional<DeviceList> devices = db.getAllLoginInfo();
    ASSERT_TRUE(devices && devices->size() == 2u);
    EXPECT_EQ(devices->front()->strPassword, secret);

    // Statements that compare passwords find the sealed row, and only with
    // the right password.
    EXPECT_TRUE(db.updateDeviceAlarmInfoDevID(501, 3, 10, 11, "admin", "wrong"));
    // The call with the wrong password returned true although no row changed: its result tells
    // that the statement ran, not that it matched. The count is still NULL, hence the empty line.
    EXPECT_EQ(cli("select msg_count from device_info where dev_id=501;"), "\n");
    EXPECT_TRUE(db.updateDeviceAlarmInfoDevID(501, 3, 10, 11, "admin", secret));
    EXPECT_EQ(cli("select msg_count from device_info where dev_id=501;"), "3\n");
}

TEST_F(DataBaseManagerTest, ClearPasswordsOfEarlierVersionsStillMatchAndAreSealedOnRewrite)
{
    DataBaseManager db(path);
    // Creates the tables, which the INSERT below needs, since it goes around the manager to store
    // passwords in clear.
    ASSERT_TRUE(db.openDatabase());
    cli("INSERT INTO device_info(mr_mode, add_type, dev_id, recv_msg, name, server, port, username, password) "
        "VALUES(0, 10, 0, 1, 'Old', '10.1.1.1', 5656, 'admin', 'legacy1'),"
        "(0, 10, 77, 1, 'Older', '10.1.1.2', 5656, 'admin', 'legacy1');");

    WQDevice probe;
    // With a device ID of 0 the match rests on the other fields, so a different password alone
    // makes it fail. A nonzero ID can match by itself, as the probe for device 700 in a later test
    // shows.
    probe.setDevID(0);
    probe.strServer = std::string("10.1.1.1");
    probe.strUsername = std::string("admin");
    probe.strPassword = std::string("legacy1");
    EXPECT_TRUE(db.isInfoExist(probe));
    probe.strPassword = std::string("other");
    EXPECT_FALSE(db.isInfoExist(probe));
    WQDevice blank;
    blank.setDevID(0);
    blank.strUsername = std::nullopt;
    blank.strPassword = std::nullopt;
    EXPECT_FALSE(db.isInfoExist(blank));
    // isInfoExist changes the device it is given: a missing user name or password is replaced by
    // an empty string in the caller's object.
    EXPECT_EQ(blank.strUsername, "");
    EXPECT_EQ(blank.strPassword, "");

    EXPECT_TRUE(db.updateFaceDataDevID(77, std::string("admin"), std::string("legacy1"), pictureBytes(8, 6, "JPEG")));
    // Only device 77 gets the picture. For device 0 the length of NULL is NULL, and so is its
    // comparison with 0, which prints as nothing after the separator.
    EXPECT_EQ(cli("select dev_id, length(face_data) > 0 from device_info order by id;"), "0|\n77|1\n");

    std::optional<DeviceList> devices = db.getAllLoginInfo();
    ASSERT_TRUE(devices && devices->size() == 2u);
    WQDevice device = *devices->front();
    EXPECT_EQ(device.strPassword, "legacy1");
    ASSERT_TRUE(device.imageFace);
    EXPECT_EQ(device.imageFace->size(), QSize(8, 6));
    ASSERT_TRUE(db.modifyLoginInfo(device));
    // Rewriting device 77 seals its password: the prefix matches (1) and the clear text is not
    // found (0). Device 0 was not rewritten and keeps its clear text, which instr finds at
    // position 1.
    EXPECT_EQ(cli("select dev_id, password like 'wqs1:%', instr(password, 'legacy1') from device_info order by id;"),
        "0|0|1\n77|1|0\n");
    devices = db.getAllLoginInfo();
    ASSERT_TRUE(devices && devices->size() == 2u);
    EXPECT_EQ(devices->front()->strPassword, "legacy1");
}

TEST_F(DataBaseManagerTest, DeviceRowsWriteWhatTheyAreGiven)
{
    DataBaseManager db(path);
    auto device = makeDevice(700, "admin", "pw");
    device->isAlarmOn = 20;
    device->isMRMode = true;
    ASSERT_TRUE(db.addLoginInfo(*device));
    ASSERT_TRUE(db.addLoginInfo(*device)); // no duplicate test here: callers ask first
    EXPECT_EQ(cli("select count(*), min(is_alarm_on), min(mr_mode) from device_info where dev_id=700;"), "2|20|1\n");
    // One notice for each stored device, the duplicate included.
    EXPECT_EQ(listChanges, 2);
    WQDevice probe;
    probe.setDevID(700);
    EXPECT_TRUE(db.isInfoExist(probe));
    EXPECT_EQ(db.getAlarmOnInfo(*device), 20);
    EXPECT_EQ(db.getAlarmOnInfo(*makeDevice(701, "", "")), 0);

    device->strServer = std::string("10.0.0.10");
    device->nPort = 6000;
    device->nOnlineStat = 102;
    device->llOnlineTime = 1234;
    device->isAlarmOn = 2;
    ASSERT_TRUE(db.updateLoginInfo(*device));
    // The device now carries isAlarmOn 2, yet the column still holds 20: updateLoginInfo leaves
    // the alarm setting alone, and updateLoginInfoWithAlarmStatu is the call that writes it. The
    // single line from distinct shows that both rows of device 700 were updated.
    EXPECT_EQ(cli("select distinct server, port, online_stat, online_checkt_ime, is_alarm_on from device_info;"),
        "10.0.0.10|6000|102|1234|20\n");
    ASSERT_TRUE(db.updateLoginInfoWithAlarmStatu(*device));
    EXPECT_EQ(cli("select distinct is_alarm_on from device_info;"), "2\n");

    ASSERT_TRUE(db.updateDeviceAlarmInfoDevID(700, 9, 1, 2, "admin", "pw"));
    std::optional<DeviceList> devices = db.getAllLoginInfo();
    ASSERT_TRUE(devices && devices->size() == 2u);
    // The list is newest first, so back() is the older of the two rows. They share a device ID,
    // which is why the query below selects by nID.
    WQDevice first = *devices->back();
    // The apostrophe would end a string literal if the name were pasted into the SQL text, so it
    // has to arrive as data.
    first.strName = std::string("Renamed's");
    ASSERT_TRUE(db.modifyLoginInfo(first));
    EXPECT_EQ(cli("select name, msg_count, last_fresh_time, last_get_time from device_info where id="
                  + std::to_string(first.nID) + ";"),
        "Renamed's|0|0|2\n");
}

// Files from before the one-row-per-message index: an upgrade keeps every
// message, one row each (the one with the fullest picture), and from then on
// storing a message again keeps the row it has.
TEST_F(DataBaseManagerTest, EachMessageIsStoredOnceAndOlderFilesKeepOneRowOfEach)
{
    {
        // The inner scope closes this connection before the index is dropped and the duplicates
        // are put in from outside.
        DataBaseManager fresh(path);
        ASSERT_TRUE(fresh.openDatabase());
    }
    // The unique index would refuse the repeated (5, 77) rows, so it has to go before they can be
    // inserted.
    cli("DROP INDEX alarm_info_message;"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time, alarm_content) VALUES(5, 77, 100, 'first copy');"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time, alarm_content, image_data) "
        "VALUES(5, 77, 100, 'full picture', x'0102030405');"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time, alarm_content) VALUES(5, 77, 100, 'third copy');"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time) VALUES(6, 77, 200);"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time) VALUES(5, 78, 300);"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time) VALUES(5, NULL, 400);"
        "INSERT INTO alarm_info(dev_id, msg_id, alarm_time) VALUES(5, NULL, 400);");
    // Version 14 is the current one, so the merging of duplicates and the return of the index
    // cannot depend on an older version number.
    platform::UserDefaults::standard().setInteger("dbVer", 14);

    DataBaseManager db(path);
    const std::optional<AlarmList> five = db.getAllAlarmInfoByDevID(5);
    ASSERT_TRUE(five.has_value());
    // Seven rows become five. Of the three (5, 77) copies the one with the 5-byte picture wins,
    // though it was neither first nor last. Both rows without a msg_id stay, because SQLite treats
    // NULLs in a unique index as different from each other.
    EXPECT_EQ(cli("select dev_id, msg_id, alarm_content from alarm_info order by id;"),
        "5|77|full picture\n6|77|\n5|78|\n5||\n5||\n");
    EXPECT_EQ(five->size(), 4u);

    // Stored again (fetched twice): the row and its picture stay.
    EXPECT_TRUE(db.addAlarmInfosArray({ makeAlarm(5, 77, 100), makeAlarm(5, 79, 500), makeAlarm(5, 79, 500) }));
    // The new copy carried the content "motion", so finding "full picture" shows that the stored
    // row was kept, not replaced. A repeated message does not count as a failed row either, since
    // the batch returned true.
    EXPECT_EQ(cli("select count(*), group_concat(alarm_content, ',') from alarm_info where msg_id=77 and dev_id=5;"),
        "1|full picture\n");
    EXPECT_EQ(cli("select count(*) from alarm_info where msg_id=79;"), "1\n");
}

TEST_F(DataBaseManagerTest, BatchesReportAFailedRow)
{
    DataBaseManager db(path);
    ASSERT_TRUE(db.openDatabase());
    // The triggers make one chosen row fail inside SQLite itself, one on insert and one on delete,
    // so the rows around it show how a batch treats a failure.
    cli("CREATE TRIGGER refuse_alarm BEFORE INSERT ON alarm_info WHEN NEW.msg_id = 666 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER keep_device BEFORE DELETE ON device_info WHEN OLD.dev_id = 9 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    EXPECT_FALSE(db.addAlarmInfosArray({ makeAlarm(1, 1, 10), makeAlarm(1, 666, 20), makeAlarm(1, 2, 30) }));
    // Message 2 came after the refused 666 and is stored all the same: a failed row turns the
    // result to false but neither stops the batch nor undoes the other rows.
    EXPECT_EQ(cli("select group_concat(msg_id) from alarm_info;"), "1,2\n");
    // A later batch still works, so the failure has not left the connection in a half-finished
    // transaction.
    EXPECT_TRUE(db.addAlarmInfosArray({ makeAlarm(1, 3, 40) }));

    auto kept = makeDevice(9, "admin", "x");
    auto gone = makeDevice(8, "admin", "x");
    kept->isSelect = gone->isSelect = true;
    const DeviceList both { kept, gone };
    EXPECT_TRUE(db.addDeviceInfoArray(both));
    const std::optional<DeviceList> stored = db.getAllLoginInfo();
    ASSERT_TRUE(stored && stored->size() == 2u);
    for (const auto &device : *stored)
        device->isSelect = true;

    // Forgets the notices from adding the devices, so the next check counts those of the deletion
    // alone.
    listChanges = 0;
    // The lists hold shared pointers, so changing isSelect through this one changes the same
    // devices that stored refers to.
    DeviceList none { stored->front(), stored->back() };
    for (const auto &device : none)
        device->isSelect = false;
    // With nothing selected the call succeeds, deletes nothing and sends no notice, so observers
    // are not made to reload for no reason.
    EXPECT_TRUE(db.deleteInfoSelected(none));
    EXPECT_EQ(listChanges, 0);
    for (const auto &device : none)
        device->isSelect = true;
    EXPECT_FALSE(db.deleteInfoSelected(none));
    EXPECT_EQ(cli("select group_concat(dev_id) from device_info;"), "9\n");
}

TEST_F(DataBaseManagerTest, AlarmTimesAtTheExpiryBoundary)
{
    DataBaseManager db(path);
    const int64_t t = 1'700'000'000'000LL;
    ASSERT_TRUE(db.addAlarmInfosArray({ makeAlarm(4, 1, t - 1), makeAlarm(4, 2, t), makeAlarm(4, 3, t + 1) }));

    // Takes alarms strictly before the given time: of t - 1, t and t + 1 just the first comes
    // back. With two arguments, as below, the second is the limit instead, and the newest come
    // first.
    const std::optional<AlarmList> older = db.getAllAlarmInfoByDevID(4, t, 10);
    ASSERT_TRUE(older && older->size() == 1u);
    EXPECT_EQ(older->front()->nSaveID, 1);
    const std::optional<AlarmList> newest = db.getAllAlarmInfoByDevID(4, 2);
    ASSERT_TRUE(newest && newest->size() == 2u);
    EXPECT_EQ(newest->front()->nSaveID, 3);

    // Here the boundary is included: the alarm at exactly t is deleted along with the older one,
    // unlike in the read above, which leaves t out.
    ASSERT_TRUE(db.deleteExpireAlarmInfo(t));
    EXPECT_EQ(cli("select group_concat(msg_id) from alarm_info;"), "3\n");
    // The message ID comes first and the device ID second, the reverse of makeAlarm. Both are
    // plain integers, so the compiler does not catch a swap.
    EXPECT_TRUE(db.checkIsAlarmMsgExistWithID(3, 4));
    EXPECT_FALSE(db.checkIsAlarmMsgExistWithID(2, 4));
}

TEST_F(DataBaseManagerTest, AlarmPicturesArePngAndPositionsRoundTrip)
{
    DataBaseManager db(path);
    auto message = makeAlarm(6, 9, 5);
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(Qt::red);
    message->imageData = image;
    message->hasPosition = true;
    message->strImageIP = std::string("127.0.0.8");
    ASSERT_TRUE(db.addAlarmInfo(*message));
    // The eight bytes are the PNG signature: addAlarmInfo encodes the decoded image itself,
    // whatever form it came from.
    EXPECT_EQ(cli("select hex(substr(image_data, 1, 8)), has_position, imageIP from alarm_info;"),
        "89504E470D0A1A0A|1|127.0.0.8\n");

    const QByteArray full = pictureBytes(40, 30, "JPEG");
    // Empty data is refused, so a fetch that brought nothing cannot wipe a stored picture.
    EXPECT_FALSE(db.updataAlarmInfoImage(6, 9, QByteArray()));
    ASSERT_TRUE(db.updataAlarmInfoImage(6, 9, full));
    // The same length shows that these bytes are stored as given and not encoded again as PNG. The
    // column can therefore hold either format, and reading must cope with both.
    EXPECT_EQ(cli("select length(image_data) from alarm_info;"), std::to_string(full.size()) + "\n");
    const std::shared_ptr<AlarmMessage> read = db.getAlarmInfoBySaveID(9, 6);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hasPosition);
    EXPECT_EQ(read->strImageIP, "127.0.0.8");
    ASSERT_FALSE(read->imageData.isNull());
    EXPECT_EQ(read->imageData.size(), QSize(40, 30));
    EXPECT_FALSE(db.getAlarmInfoBySaveID(10, 6));
}

TEST_F(DataBaseManagerTest, PresetPictures)
{
    DataBaseManager db(path);
    const QByteArray first = pictureBytes(16, 9, "JPEG");
    const QByteArray second = pictureBytes(32, 18, "JPEG");
    // A negative preset number is refused. In the calls that write, the preset comes first and the
    // device second, while isPTZXPicExist takes the device first.
    EXPECT_FALSE(db.addPTZXPicture(-1, 5, first));
    ASSERT_TRUE(db.addPTZXPicture(0, 5, first)); // preset 0 is stored...
    EXPECT_FALSE(db.updatePTZXPic(0, 5, second)); // ...but cannot be updated
    ASSERT_TRUE(db.addPTZXPicture(3, 5, first));
    ASSERT_TRUE(db.addPTZXPicture(4, 5, QByteArray()));
    ASSERT_TRUE(db.updatePTZXPic(3, 5, second));
    // The empty picture for preset 4 is stored as NULL, not as a blob of length 0, so its length
    // prints as nothing and its type as null.
    EXPECT_EQ(cli("select ptzx_id, length(image_data), typeof(image_data) from ptzx_picture order by id;"),
        "0|" + std::to_string(first.size()) + "|blob\n3|" + std::to_string(second.size()) + "|blob\n4||null\n");

    EXPECT_TRUE(db.isPTZXPicExist(5, 3));
    EXPECT_FALSE(db.isPTZXPicExist(5, 7));
    EXPECT_FALSE(db.isPTZXPicExist(6, 3));

    const std::optional<PTZXPictureList> pictures = db.getPTZXPicByDevID(5);
    ASSERT_TRUE(pictures && pictures->size() == 3u);
    // Presets come back in the order they were added, 0, 3 and 4, so index 1 is preset 3 with the
    // size of its updated picture.
    EXPECT_EQ((*pictures)[1]->nPTZXID, 3);
    ASSERT_TRUE((*pictures)[1]->imageData);
    EXPECT_EQ((*pictures)[1]->imageData->size(), QSize(32, 18));
    // A stored NULL reads as no image at all, so callers have to test imageData before using it.
    EXPECT_FALSE((*pictures)[2]->imageData);
}

// Every store opens its files through this one path; SQLite itself reports
// the wait it will make for another connection's lock.
TEST_F(DataBaseManagerTest, ConnectionsWaitForAnotherConnectionsLock)
{
    std::optional<sqlitestore::Connection> db = sqlitestore::Connection::open(path);
    ASSERT_TRUE(db);
    sqlitestore::Statement st = db->prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(st.nextRow());
    EXPECT_GE(st.int64At(0), 1000);
}

} // namespace
