// Device rows of the local database; see DataBaseManager.h.
#include "app/stores/DataBaseManager.h"

#include "app/stores/DataBaseManager_Layout.h"
#include "app/stores/StorePictures.h"
#include "app/stores/StoreSecrets.h"

#include "platform/Clock.h"

#include <cmath>

using namespace sqlitestore;
namespace col = dblayout::devcol;

namespace {

// Seconds between 1970-01-01 and the reference date 2001-01-01 (UTC), the
// epoch of the online check times.
constexpr double kReferenceEpoch = 978307200.0;
// An online state older than this reads as unknown (0).
constexpr int64_t kOnlineStateLifeMs = 60000;
// An unread count whose newest alarm is older than this reads as 0.
constexpr int64_t kUnreadLifeMs = 259200000;

// Stand in for empty stored texts only when readDevices applies its read rules; the rows
// themselves are not changed.
const char *const kDefaultServer = "192.168.1.1";
const char *const kDefaultUser = "admin";

using Purpose = StoreSecrets::Purpose;

// The text a device password is stored as; nothing when it cannot be sealed
// (then the write must not happen).
std::optional<std::string> sealedPassword(const OptText &password)
{
    return StoreSecrets::seal(textOf(password), Purpose::DevicePassword);
}

// "(password=? OR password=?)" matches the sealed text and a clear value an
// earlier version left; binds both from `at`.
const char *const kPasswordMatch = "(password=? OR password=?)";
// The password is sealed again and compared as text, so a match relies on equal passwords sealing
// to equal texts. On false nothing is bound: both parameters stay NULL, and a comparison with NULL
// matches no row. Callers must still report the failure themselves.
bool bindPasswordMatch(Statement &st, int at, const OptText &password)
{
    const std::optional<std::string> sealed = sealedPassword(password);
    if (!sealed)
        return false;
    st.bind(at, *sealed).bind(at + 1, textOf(password));
    return true;
}

std::string textOr(const std::string &text, const char *fallback)
{
    return text.empty() ? std::string(fallback) : text;
}

} // namespace

// The key joins file path and row id, so equal ids in two database files do not collide. Writers
// and readDevices must build it here, or a held password would not be found again.
std::string DataBaseManager::passwordPlace(int64_t row) const
{
    return StoreSecrets::place(path_, "device_info.password " + std::to_string(row));
}

// Runs one statement on its own connection. bindAll has to fill the parameters in the order of the
// question marks in sql.
bool DataBaseManager::writeRow(const std::string &sql, const std::function<void(Statement &)> &bindAll,
    bool marksListChange)
{
    const bool done = withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare(sql);
        bindAll(st);
        return st.run();
    });
    // The handler is called after withDatabase has released the lock. The mutex is not recursive,
    // so a handler that used this instance from inside the body would deadlock.
    if (done && marksListChange)
        setListChange();
    return done;
}

// The password's handling is settled before the file is opened, so a refused password leaves no
// row behind. The row id exists only after the insert, which is why remember comes last.
bool DataBaseManager::addLoginInfo(const WQDevice &device)
{
    const std::string clear = textOf(device.strPassword);
    const StoreSecrets::Keeping password = StoreSecrets::keep(clear, Purpose::DevicePassword);
    if (password.way == StoreSecrets::Keeping::Way::Refused)
        return false;
    int64_t row = 0;
    const bool done = withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare(
            "insert into device_info(id, mr_mode, add_type, dev_id, recv_msg, online_stat, online_checkt_ime, name, "
            "server, port, username, password, is_alarm_on) values(null,?,?,?,?,?,?,?,?,?,?,?,?)");
        st.bind(1, static_cast<bool>(device.isMRMode))
            .bind(2, device.nAddType)
            .bind(3, device.NDevID())
            .bind(4, device.isRecvAlarmMsg)
            .bind(5, device.nOnlineStat)
            .bind(6, device.llOnlineTime)
            .bind(7, textOf(device.strName))
            .bind(8, textOf(device.strServer))
            .bind(9, device.nPort)
            .bind(10, textOf(device.strUsername))
            .bind(11, password.text)
            .bind(12, device.isAlarmOn);
        if (!st.run())
            return false;
        // The id belongs to this connection, so it must be read before the body ends and the file
        // is closed.
        row = db.lastInsertRowId();
        return true;
    });
    if (!done)
        return false;
    StoreSecrets::remember(passwordPlace(row), password, clear);
    setListChange();
    return true;
}

// Each device is its own insert. A failure does not stop the loop or take back earlier rows; it
// only turns the result false.
bool DataBaseManager::addDeviceInfoArray(const DeviceList &devices)
{
    bool allStored = true;
    for (const std::shared_ptr<WQDevice> &device : devices) {
        if (!device || !device->isSelect || device->isInList)
            continue;
        // addLoginInfo marks the list changed after each row it writes.
        if (!addLoginInfo(*device))
            allStored = false;
    }
    // Two new devices thus give three calls of the handler, one per row and one here; an empty
    // selection gives this one alone.
    if (allStored)
        setListChange();
    return allStored;
}

bool DataBaseManager::modifyLoginInfo(const WQDevice &device)
{
    const std::string clear = textOf(device.strPassword);
    const StoreSecrets::Keeping password = StoreSecrets::keep(clear, Purpose::DevicePassword);
    if (password.way == StoreSecrets::Keeping::Way::Refused)
        return false;
    // A password held for the run leaves the stored one as it is.
    const bool writesPassword = password.way == StoreSecrets::Keeping::Way::Write;
    // The password column is named only when it is written, so the parameter numbers shift: with
    // it, 8 is the password and 9 the row id; without it, 8 is the row id. The SQL text and the
    // binding must follow the same flag.
    const bool done = writeRow(
        std::string("update device_info set msg_count=0, last_fresh_time=0, add_type=?, name=?, dev_id=?, server=?, "
                    "port=?, username=?, is_alarm_on=?")
            + (writesPassword ? ", password=?" : "") + " where id=?",
        [&](Statement &st) {
            st.bind(1, device.nAddType)
                .bind(2, textOf(device.strName))
                .bind(3, device.NDevID())
                .bind(4, textOf(device.strServer))
                .bind(5, device.nPort)
                .bind(6, textOf(device.strUsername))
                .bind(7, device.isAlarmOn);
            if (writesPassword)
                st.bind(8, password.text);
            st.bind(writesPassword ? 9 : 8, device.nID);
        },
        true);
    // Done only once the row is written, so what is remembered never runs ahead of the file. The
    // place uses nID, the id under which readDevices looks it up.
    if (done)
        StoreSecrets::remember(passwordPlace(device.nID), password, clear);
    return done;
}

bool DataBaseManager::updateLoginInfo(const WQDevice &device)
{
    return updateLoginState(device, false);
}

bool DataBaseManager::updateLoginInfoWithAlarmStatu(const WQDevice &device)
{
    return updateLoginState(device, true);
}

// Selects by device ID, not row id, so several rows of one device all change. The optional alarm
// column moves the device ID from parameter 5 to 6.
bool DataBaseManager::updateLoginState(const WQDevice &device, bool withAlarmState)
{
    return writeRow(std::string("update device_info set server=?, port=?, online_stat=?, online_checkt_ime=?")
            + (withAlarmState ? ", is_alarm_on=?" : "") + " where dev_id=?",
        [&](Statement &st) {
            st.bind(1, textOf(device.strServer))
                .bind(2, device.nPort)
                .bind(3, device.nOnlineStat)
                .bind(4, device.llOnlineTime);
            if (withAlarmState)
                st.bind(5, device.isAlarmOn);
            st.bind(withAlarmState ? 6 : 5, device.NDevID());
        },
        true);
}

bool DataBaseManager::updateAlarmStatu(const WQDevice &device)
{
    return writeRow(
        "update device_info set is_alarm_on=? where dev_id=?",
        [&](Statement &st) { st.bind(1, device.isAlarmOn).bind(2, device.NDevID()); }, true);
}

bool DataBaseManager::updateFaceDataID(int32_t rowID, const QByteArray &picture)
{
    // An empty picture is refused rather than stored, so a failed capture cannot wipe the face
    // picture already there.
    if (rowID <= 0 || picture.isEmpty())
        return false;
    return writeRow(
        "update device_info set face_data=? where id=?",
        [&](Statement &st) { st.bindBlob(1, picture).bind(2, rowID); }, false);
}

bool DataBaseManager::updateFaceDataDevID(
    int32_t devID, const OptText &user, const OptText &password, const QByteArray &picture)
{
    if (devID <= 0 || picture.isEmpty())
        return false;
    // bindAll returns nothing, so this flag carries a sealing failure out of the lambda. The
    // update then still runs but matches no row, and the flag turns the result false.
    bool sealed = true;
    const bool done = writeRow(
        sqlText({ "update device_info set face_data=? where dev_id=? and username=? and ", kPasswordMatch }),
        [&](Statement &st) {
            st.bindBlob(1, picture).bind(2, devID).bind(3, textOf(user));
            sealed = bindPasswordMatch(st, 4, password);
        },
        false);
    return sealed && done;
}

// Device ID, user name and password must all match, so a row of the same device under other
// credentials keeps its count. The last_fresh_time written here is what readDevices later uses to
// judge whether the count is still current.
bool DataBaseManager::updateDeviceAlarmInfoDevID(int32_t devID, int32_t msgCount, int64_t lastFreshTime,
    int64_t lastGetTime, const OptText &user, const OptText &password)
{
    if (devID <= 0)
        return false;
    bool sealed = true;
    const bool done = writeRow(
        sqlText({ "update device_info set msg_count=?, last_fresh_time=?, last_get_time=? where "
                               "dev_id=? and username=? and ",
            kPasswordMatch }),
        [&](Statement &st) {
            st.bind(1, msgCount).bind(2, lastFreshTime).bind(3, lastGetTime).bind(4, devID).bind(5, textOf(user));
            sealed = bindPasswordMatch(st, 6, password);
        },
        false);
    return sealed && done;
}

bool DataBaseManager::delectLoginInfo(const WQDevice &device)
{
    return writeRow(
        "delete from device_info where id=?", [&](Statement &st) { st.bind(1, device.nID); }, true);
}

// All deletes share one connection. The result is -1 when the file cannot be opened or a delete
// fails, otherwise the number of deletes run; 0 means nothing was selected, which is success
// without a call of the handler.
bool DataBaseManager::deleteInfoSelected(const DeviceList &devices)
{
    const int deleted = withDatabase(-1, [&](Connection &db) {
        int count = 0;
        for (const std::shared_ptr<WQDevice> &device : devices) {
            if (!device || !device->isSelect)
                continue;
            Statement st = db.prepare("delete from device_info where id=?");
            st.bind(1, device->nID);
            if (!st.run())
                return -1;
            ++count;
        }
        return count;
    });
    if (deleted > 0)
        setListChange();
    return deleted >= 0;
}

// The record is not const because absent credentials are replaced in the caller's object. The
// second query needs this: it dereferences the user name.
bool DataBaseManager::isInfoExist(WQDevice &device)
{
    if (device.NDevID() > 0) {
        return withDatabase(false, [&](Connection &db) {
            Statement st = db.prepare("select count(*) from device_info where dev_id=?");
            st.bind(1, device.NDevID());
            return st.nextRow() && st.int64At(0) > 0;
        });
    }
    if (!device.strUsername)
        device.strUsername = std::string();
    if (!device.strPassword)
        device.strPassword = std::string();
    return withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare(sqlText(
            { "select count(*) from device_info where dev_id=? and username=? and server=? and ", kPasswordMatch }));
        st.bind(1, device.NDevID()).bind(2, *device.strUsername).bind(3, textOf(device.strServer));
        // The order matters: when the password cannot be sealed, the query is not stepped and the
        // answer is false.
        return bindPasswordMatch(st, 4, device.strPassword) && st.nextRow() && st.int64At(0) > 0;
    });
}

// Every row of the device is read in id order and the last one wins: states 1 then 0 give 0. The
// result is also 0 when there is no row or the file cannot be opened.
int32_t DataBaseManager::getAlarmOnInfo(const WQDevice &device)
{
    return withDatabase(0, [&](Connection &db) {
        Statement st = db.prepare("select is_alarm_on from device_info where dev_id=? order by id");
        st.bind(1, device.NDevID());
        int32_t value = 0;
        while (st.nextRow())
            value = st.intAt(0);
        return value;
    });
}

bool DataBaseManager::checkWQDevice(const WQDevice &device)
{
    return withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare("select count(*) from device_info where dev_id=? and add_type=?");
        st.bind(1, device.NDevID()).bind(2, AddType::LanSearch);
        return st.nextRow() && st.int64At(0) > 0;
    });
}

bool DataBaseManager::CleanLoginInfo()
{
    return withDatabase(false, [](Connection &db) { return db.exec("delete from device_info"); });
}

std::optional<DeviceList> DataBaseManager::getAllLoginInfo()
{
    // The -1 says that the tail has no parameter to bind.
    return readDevices("order by id desc", -1, true);
}

std::optional<DeviceList> DataBaseManager::getLoginInfoLastCount(int32_t count)
{
    // Without the read rules the online state, online time and alarm state are not copied from the
    // row, and empty server or user texts stay empty.
    return readDevices("order by id desc limit ?", count, false);
}

std::optional<DeviceList> DataBaseManager::readDevices(const std::string &tail, int32_t limit, bool applyReadRules)
{
    // Both clocks are read once, before the first row.
    const double now = platform::Clock::now();
    // Online times count milliseconds from 2001, alarm times from 1970, so each needs its own
    // "now"; mixed up, ages would be off by 978307200 seconds. At Unix time 978307260.7 this gives
    // 60000, cut to whole seconds, while nowUnix is 978307260700.
    const int64_t nowRef = static_cast<int64_t>(std::floor(now - kReferenceEpoch)) * 1000;
    const int64_t nowUnix = static_cast<int64_t>(now * 1000.0);

    return withDatabase(std::optional<DeviceList>(), [&](Connection &db) -> std::optional<DeviceList> {
        // Columns are selected in the layout's order, which the col:: indexes below have to
        // follow. The tail becomes part of the SQL, so it must be fixed text, with values passed
        // as parameters.
        Statement st = db.prepare(
            "select " + columnList(dblayout::kDeviceInfo.columns) + " from device_info " + tail);
        // No value means that the query could not be prepared; an empty list means that there are
        // no rows.
        if (!st.valid())
            return std::nullopt;
        if (limit >= 0)
            st.bind(1, limit);
        DeviceList devices;
        while (st.nextRow()) {
            auto device = std::make_shared<WQDevice>();
            device->nID = st.intAt(col::id);
            device->isMRMode = st.int64At(col::mr_mode) != 0;
            device->isRecvAlarmMsg = st.int64At(col::recv_msg) != 0;
            device->nAddType = st.intAt(col::add_type);
            device->strName = st.textAt(col::name);
            device->strServer = st.textAt(col::server);
            device->nPort = st.intAt(col::port);
            device->strUsername = st.textAt(col::username);
            // Needs nID set above, because the row id is part of the place.
            device->strPassword
                = StoreSecrets::openAt(passwordPlace(device->nID), st.textAt(col::password), Purpose::DevicePassword);
            device->setDevID(st.intAt(col::dev_id));
            device->lLastFreshTime = st.int64At(col::last_fresh_time);
            device->nAlarmMsgCount = st.intAt(col::msg_count);
            device->lLastGetTime = st.int64At(col::last_get_time);
            device->imageFace = StorePictures::decode(st.blobAt(col::face_data));
            if (applyReadRules) {
                device->strServer = textOr(st.textAt(col::server), kDefaultServer);
                device->strUsername = textOr(st.textAt(col::username), kDefaultUser);
                device->nOnlineStat = st.intAt(col::online_stat);
                device->llOnlineTime = st.int64At(col::online_checkt_ime);
                // Only an age strictly above the limit counts: checked at 0 and read at 60000, the
                // state is kept; at 61000 it reads 0. A check time ahead of the clock gives a
                // negative age and keeps the state.
                if (nowRef - device->llOnlineTime > kOnlineStateLifeMs)
                    device->nOnlineStat = 0;
                // The limit is 72 hours. Only the returned record is zeroed; the stored count
                // stays.
                if (nowUnix - device->lLastFreshTime > kUnreadLifeMs)
                    device->nAlarmMsgCount = 0;
                device->isAlarmOn = st.intAt(col::is_alarm_on);
            }
            devices.push_back(std::move(device));
        }
        return devices;
    });
}
