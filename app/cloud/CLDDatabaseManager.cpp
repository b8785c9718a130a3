// The local cloud store; see CLDDatabaseManager.h.
#include "app/cloud/CLDDatabaseManager.h"

#include "app/cloud/WQDeviceCloud.h"
#include "app/stores/SqliteConnection.h"
#include "app/stores/StorePictures.h"
#include "app/stores/StoreSecrets.h"
#include "app/stores/StoreVersion.h"

#include "WQSDK/connect/FunctionTools.h"
#include "platform/Log.h"

#include <QDir>
#include <QImage>

#include <cstring>
#include <set>

using namespace sqlitestore;
using Purpose = StoreSecrets::Purpose;

namespace {

const char *const kUserTable = "CLDDatabaseManager_Table_User_Info";
const char *const kDeviceTable = "CLDDatabaseManager_Table_Device_List";
// AUTOINCREMENT hands out rising ids, so ordering by id is ordering by insertion, which the
// queries below rely on.
const char *const kPrimaryKey = "INTEGER PRIMARY KEY AUTOINCREMENT";

// Column order is the file format: new columns only ever go at the end.
const TableLayout kUserLayout { kUserTable,
    { { "id", kPrimaryKey }, { "is_open_service", "INTEGER" }, { "user_id", "INTEGER" },
        { "update_timestamp", "INTEGER" }, { "username", "TEXT" }, { "password", "TEXT" }, { "email", "TEXT" },
        { "mobile", "TEXT" }, { "ecs_ip", "TEXT" }, { "ecs_port", "TEXT" }, { "ecs_ip2", "TEXT" },
        { "ecs_port2", "TEXT" }, { "access_token", "TEXT" } } };

// Nineteen columns: id, which SQLite fills, and the 18 that bindDeviceColumns binds by position. A
// column added here needs its bind there as well, since the INSERT and the full UPDATE build their
// texts from this list.
const TableLayout kDeviceLayout { kDeviceTable,
    { { "id", kPrimaryKey }, { "device_id", "INTEGER" }, { "service_id", "INTEGER" }, { "device_account", "TEXT" },
        { "device_password", "TEXT" }, { "online_status", "INTEGER" }, { "online_check_time", "INTEGER" },
        { "is_alarm_on", "INTEGER" }, { "is_receive_alarm_message", "INTEGER" }, { "is_mr_mode", "INTEGER" },
        { "alarm_message_count", "INTEGER" }, { "last_fresh_time", "INTEGER" }, { "last_get_time", "INTEGER" },
        { "add_type", "INTEGER" }, { "name", "TEXT" }, { "server", "TEXT" }, { "port", "INTEGER" },
        { "face", "TEXT" }, { "on_server_statu", "INTEGER" } } };

// A row as a dictionary of column name to value (NULL as null), the form
// the records' constructors read.
nlohmann::json rowDict(const Statement &st, const TableLayout &layout)
{
    // Result column i is taken to be layout column i, so the query must select
    // columnList(layout.columns) unchanged. The declared type decides how a value is read, by its
    // first seven characters, so that the primary key's longer type counts as INTEGER too.
    nlohmann::json dict = nlohmann::json::object();
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const ColumnDef &column = layout.columns[i];
        const int at = static_cast<int>(i);
        if (st.isNull(at))
            dict[column.name] = nullptr;
        else if (std::strncmp(column.type, "INTEGER", 7) == 0)
            dict[column.name] = st.int64At(at);
        else
            dict[column.name] = st.textAt(at);
    }
    return dict;
}

using Way = StoreSecrets::Keeping::Way;

// Where the account's secrets and a cached device's password are held while
// the store key cannot be read.
std::string accountPlace(const std::string &file, const char *column)
{
    return StoreSecrets::place(file, std::string("user.") + column);
}

std::string devicePlace(const std::string &file, int64_t devID)
{
    // The id is part of the place, so each device has its own: device 42 gives
    // "device.device_password 42". Reading and remembering must build it from the same id to meet.
    return StoreSecrets::place(file, "device.device_password " + std::to_string(devID));
}

// Opens a stored secret of the account row (or takes the value held for the
// run); NULL stays absent, and so does a sealed text that does not open.
void openSecret(nlohmann::json &dict, const char *key, Purpose purpose, const std::string &file)
{
    // openAt is asked even when the column is NULL, because a value held for the run need not have
    // a stored text.
    std::optional<std::string> stored;
    if (dict[key].is_string())
        stored = dict[key].get<std::string>();
    if (const std::optional<std::string> clear = StoreSecrets::openAt(accountPlace(file, key), stored, purpose))
        dict[key] = *clear;
    else
        dict[key] = nullptr;
}

// The face column: the picture as JPEG of the best quality, in Base64 with a
// CR LF after every 64 characters; absent for no picture.
std::optional<std::string> faceText(const WQDevice &device)
{
    const QByteArray jpeg = StorePictures::encode(device.imageFace, "JPEG", 100);
    if (jpeg.isEmpty())
        return std::nullopt;
    const QByteArray base64 = jpeg.toBase64();
    std::string text;
    // The break goes before every piece but the first, so 148 characters become pieces of 64, 64
    // and 20 with two breaks between them and none at the end.
    for (qsizetype at = 0; at < base64.size(); at += 64) {
        if (at)
            text += "\r\n";
        text += base64.mid(at, 64).toStdString();
    }
    return text;
}

// The device_password a cached device's row holds now.
std::optional<std::string> storedDevicePassword(Connection &db, int64_t devID)
{
    // With several rows for one device the oldest decides, as in deviceWithID. A missing row and a
    // NULL password both come back as nullopt.
    Statement st = db.prepare(std::string("SELECT device_password FROM ") + kDeviceTable
        + " WHERE device_id=? ORDER BY id LIMIT 1");
    st.bind(1, devID);
    return st.nextRow() ? st.optTextAt(0) : std::nullopt;
}

// What a device's row gets as its password: the sealed value (NULL for none)
// or, while the value is held for the run, what the row holds now.
std::optional<std::string> devicePasswordText(Connection &db, const WQDevice &device,
                                              const StoreSecrets::Keeping &password)
{
    // Handing back the row's own text lets one UPDATE serve both cases: while a password is only
    // held, the column is overwritten with what it already has. The read must come before the
    // UPDATE, inside the same lock.
    return password.way == Way::Write ? password.text : storedDevicePassword(db, device.NDevID());
}

// Binds columns 1 to 18 of the device table, in table order, from `at`.
void bindDeviceColumns(Statement &st, int at, const WQDevice &device, const std::optional<std::string> &password)
{
    const std::optional<int64_t> service = WQDeviceCloud::serviceID(device);
    st.bind(at++, device.NDevID());
    if (service)
        st.bind(at++, *service);
    else
        st.bindNull(at++);
    // With at starting at 1, the two binds above leave it at 3: the account is 3, the password 4,
    // and on_server_statu 3 + 15 = 18, the last. A WHERE value therefore goes to 19.
    st.bind(at, device.strUsername)
        .bind(at + 1, password)
        .bind(at + 2, device.nOnlineStat)
        .bind(at + 3, device.llOnlineTime)
        .bind(at + 4, device.isAlarmOn)
        .bind(at + 5, device.isRecvAlarmMsg)
        .bind(at + 6, static_cast<bool>(device.isMRMode))
        .bind(at + 7, device.nAlarmMsgCount)
        .bind(at + 8, device.lLastFreshTime)
        .bind(at + 9, device.lLastGetTime)
        .bind(at + 10, device.nAddType)
        .bind(at + 11, device.strName)
        .bind(at + 12, device.strServer)
        .bind(at + 13, device.nPort)
        .bind(at + 14, faceText(device))
        .bind(at + 15, device.ServerStatu);
}

std::shared_ptr<WQDevice> deviceFromRow(const Statement &st, const std::string &file)
{
    nlohmann::json dict = rowDict(st, kDeviceLayout);
    std::optional<std::string> stored;
    if (dict["device_password"].is_string())
        stored = dict["device_password"].get<std::string>();
    // A row without a device id uses 0 for its place; addDevices takes no id below 1, so that
    // place belongs to no device it stored.
    const int64_t devID = dict["device_id"].is_number_integer() ? dict["device_id"].get<int64_t>() : 0;
    const std::optional<std::string> clear
        = StoreSecrets::openAt(devicePlace(file, devID), stored, Purpose::DevicePassword);
    // The dictionary carries the password as the cloud does: Base64 text;
    // missing, never the sealed text.
    if (clear)
        dict["device_password"] = QByteArray::fromStdString(*clear).toBase64().toStdString();
    else
        dict["device_password"] = nullptr;
    return WQDeviceCloud::deviceWithInfoDict(dict);
}

} // namespace

CLDDatabaseManager &CLDDatabaseManager::defaultManager()
{
    static CLDDatabaseManager store;
    return store;
}

namespace {

// No store key is made while the file holds a sealed value.
void noteSealedColumns(const std::string &file)
{
    StoreSecrets::noteStore(file,
        { { kUserTable, "password" }, { kUserTable, "access_token" }, { kDeviceTable, "device_password" } });
}

} // namespace

CLDDatabaseManager::CLDDatabaseManager()
    : path_(QDir(QString::fromStdString(FunctionTools::documentsFolder()))
                .filePath(QString::fromLatin1(kFileName))
                .toStdString())
{
    noteSealedColumns(path_);
}

void CLDDatabaseManager::setDatabasePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(queue_);
    path_ = path;
    // The new file may lack tables or columns, so the set-up runs again at its first use. The
    // emptied passwords go too: they came from rows of the old file and must not be written into
    // this one.
    setUpDone_ = false;
    emptiedPasswords_.clear();
    noteSealedColumns(path_);
}

std::string CLDDatabaseManager::databasePath() const
{
    std::lock_guard<std::mutex> lock(queue_);
    return path_;
}

template <typename Result, typename Body>
Result CLDDatabaseManager::inQueue(Result onFailure, Body body)
{
    // Each operation opens its own connection and holds the mutex until the body is done. The
    // mutex is not recursive, so a body must not call a method that locks again, such as
    // databasePath or deviceExist; bodies read path_ directly, and existence checks run
    // beforehand.
    std::lock_guard<std::mutex> lock(queue_);
    bool existed = true;
    std::optional<Connection> db = Connection::open(path_, &existed);
    if (!db)
        return onFailure;
    // A file made just now has no tables, whatever was set up before: the
    // old one was removed under the running program (a cleared folder).
    if (!existed)
        setUpDone_ = false;
    if (!setUpDone_)
        setUp(*db);
    return body(*db);
}

void CLDDatabaseManager::setUp(Connection &db)
{
    bool ok = true;
    if (!db.tableExists(kUserTable)) {
        // The account lives in the one row made here. The updates of this table have no WHERE and
        // insert nothing, so without this row they would have nothing to change.
        ok = db.createTable(kUserTable, kUserLayout.columns)
            && db.exec(std::string("INSERT INTO ") + kUserTable + " (user_id, update_timestamp) VALUES (0, 0)");
    } else {
        ok = db.addMissingColumns(kUserTable, kUserLayout.columns);
    }
    if (db.tableExists(kDeviceTable)) {
        // Completing the table by its own columns, not by the shared version,
        // so a version that the local database already moved on cannot make
        // this table skip its change.
        ok = db.addMissingColumns(kDeviceTable, kDeviceLayout.columns) && ok;
        // The shared version moves on only from 13, and only once both tables are complete; with
        // another value it stays untouched.
        if (ok && StoreVersion::read() == 13)
            StoreVersion::write(StoreVersion::kCurrent);
    } else {
        // The table call stands to the left of the && so that it runs even after the user table
        // failed; the other order would skip it.
        ok = db.createTable(kDeviceTable, kDeviceLayout.columns) && ok;
    }
    if (ok)
        setUpDone_ = true;
    else
        platform::log::warning("store", "the cloud store could not be set up; trying again at its next use");
}

CLDUser CLDDatabaseManager::userInfo()
{
    return inQueue(CLDUser(), [this](Connection &db) {
        Statement st = db.prepare("SELECT " + columnList(kUserLayout.columns) + " FROM " + kUserTable);
        // Each row read replaces the one before, so the last one counts; setUp makes just one. A
        // store that cannot be opened gives the same default CLDUser as a table without rows.
        CLDUser user;
        while (st.nextRow()) {
            nlohmann::json dict = rowDict(st, kUserLayout);
            openSecret(dict, "password", Purpose::AccountPassword, path_);
            openSecret(dict, "access_token", Purpose::AccessToken, path_);
            user = CLDUser::userWithInfoDict(dict);
        }
        return user;
    });
}

bool CLDDatabaseManager::updateUserInfo(const CLDUser &user)
{
    // Without a token the password is what lets the account log in again;
    // with one it is not needed at rest.
    const std::optional<std::string> tokenClear
        = user.accessToken.empty() ? std::nullopt : std::optional<std::string>(user.accessToken);
    // The condition groups as (token present or password empty). Token "t" with password "p" keeps
    // only the token; no token with "p" keeps only the password; both empty keep neither.
    const std::optional<std::string> passwordClear
        = tokenClear || user.password.empty() ? std::nullopt : std::optional<std::string>(user.password);
    // Both secrets are prepared before the file is opened, and one refusal ends the call, so the
    // row is not written with just one of them dealt with.
    const StoreSecrets::Keeping token = StoreSecrets::keep(tokenClear, Purpose::AccessToken);
    const StoreSecrets::Keeping password = StoreSecrets::keep(passwordClear, Purpose::AccountPassword);
    if (token.way == Way::Refused || password.way == Way::Refused)
        return false;
    return inQueue(false, [&](Connection &db) {
        // Secrets held for the run leave the stored ones as they are.
        Statement st = db.prepare(std::string("UPDATE ") + kUserTable
            + " SET user_id=?, is_open_service=?, username=?, ecs_ip=?, ecs_port=?, ecs_ip2=?, ecs_port2=?"
            + (password.way == Way::Write ? ", password=?" : "") + (token.way == Way::Write ? ", access_token=?" : ""));
        st.bind(1, user.userID)
            .bind(2, user.isOpenService)
            .bind(3, user.username)
            .bind(4, user.ecsIP)
            .bind(5, user.ecsPort)
            .bind(6, user.ecsIP2)
            .bind(7, user.ecsPort2);
        // The optional columns take the next free numbers in the order of the SQL text: when both
        // are written they are 8 and 9, while a held password moves the token to 8.
        int at = 8;
        if (password.way == Way::Write)
            st.bind(at++, password.text);
        if (token.way == Way::Write)
            st.bind(at++, token.text);
        if (!st.run())
            return false;
        // Done only after the row is written, so a failed UPDATE leaves the held values matching
        // the row as it was.
        StoreSecrets::remember(accountPlace(path_, "password"), password, passwordClear);
        StoreSecrets::remember(accountPlace(path_, "access_token"), token, tokenClear);
        return true;
    });
}

std::optional<std::string> CLDDatabaseManager::accessToken()
{
    return inQueue(std::optional<std::string>(), [this](Connection &db) -> std::optional<std::string> {
        Statement st = db.prepare(std::string("SELECT access_token FROM ") + kUserTable + " ORDER BY id LIMIT 1");
        const std::optional<std::string> stored = st.nextRow() ? st.optTextAt(0) : std::nullopt;
        // Uses the same place as updateUserInfo and updateAccessToken, so a token held by either
        // is looked for here although the column lacks it.
        return StoreSecrets::openAt(accountPlace(path_, "access_token"), stored, Purpose::AccessToken);
    });
}

bool CLDDatabaseManager::updateAccessToken(const std::optional<std::string> &token)
{
    // An empty token is turned down instead of stored; removing one is clearAccessToken's part.
    if (!token || token->empty())
        return false;
    const StoreSecrets::Keeping sealed = StoreSecrets::keep(*token, Purpose::AccessToken);
    if (sealed.way == Way::Refused)
        return false;
    return inQueue(false, [&](Connection &db) {
        // A held token leaves the column as it is and still counts as success: it is remembered
        // for the run, at the place where accessToken looks.
        if (sealed.way == Way::Write) {
            Statement st = db.prepare(std::string("UPDATE ") + kUserTable + " SET access_token=?");
            st.bind(1, sealed.text);
            if (!st.run())
                return false;
        }
        StoreSecrets::remember(accountPlace(path_, "access_token"), sealed, token);
        return true;
    });
}

bool CLDDatabaseManager::clearAccessToken()
{
    return inQueue(false, [this](Connection &db) {
        if (!db.exec(std::string("UPDATE ") + kUserTable + " SET access_token=NULL"))
            return false;
        // The keeping is spelled out instead of asked from keep: there is nothing to seal, so
        // clearing has no refusal. The row is cleared first, and a failure there leaves the held
        // token alone.
        StoreSecrets::remember(accountPlace(path_, "access_token"), { Way::Write, std::nullopt }, std::nullopt);
        return true;
    });
}

std::optional<int64_t> CLDDatabaseManager::timestamp()
{
    return inQueue(std::optional<int64_t>(), [](Connection &db) -> std::optional<int64_t> {
        Statement st = db.prepare(std::string("SELECT update_timestamp FROM ") + kUserTable + " ORDER BY id LIMIT 1");
        // Nullopt stands for a store that cannot be opened, no row or NULL. A fresh store answers
        // 0, which setUp wrote, so callers can tell the two apart.
        if (!st.nextRow() || st.isNull(0))
            return std::nullopt;
        return st.int64At(0);
    });
}

bool CLDDatabaseManager::updateTimestamp(std::optional<int64_t> timestamp)
{
    if (!timestamp)
        return false;
    return inQueue(false, [&](Connection &db) {
        Statement st = db.prepare(std::string("UPDATE ") + kUserTable + " SET update_timestamp=?");
        st.bind(1, *timestamp);
        return st.run();
    });
}

std::vector<std::shared_ptr<WQDevice>> CLDDatabaseManager::deviceList()
{
    return inQueue(std::vector<std::shared_ptr<WQDevice>>(), [this](Connection &db) {
        // Newest first: devices added as A, B come back as B, A.
        Statement st = db.prepare(
            "SELECT " + columnList(kDeviceLayout.columns) + " FROM " + kDeviceTable + " ORDER BY id DESC");
        std::vector<std::shared_ptr<WQDevice>> devices;
        while (st.nextRow())
            devices.push_back(deviceFromRow(st, path_));
        return devices;
    });
}

std::shared_ptr<WQDevice> CLDDatabaseManager::deviceWithID(std::optional<int64_t> devID)
{
    if (!devID || *devID == 0)
        return nullptr;
    return inQueue(std::shared_ptr<WQDevice>(), [&](Connection &db) -> std::shared_ptr<WQDevice> {
        Statement st = db.prepare("SELECT " + columnList(kDeviceLayout.columns) + " FROM " + kDeviceTable
            + " WHERE device_id=? ORDER BY id LIMIT 1");
        st.bind(1, *devID);
        return st.nextRow() ? deviceFromRow(st, path_) : nullptr;
    });
}

bool CLDDatabaseManager::deviceExist(const WQDevice *device)
{
    // The lock is taken in here, so callers ask before they enter inQueue. A store that cannot be
    // opened answers false, the same as an unknown device; the updates then stop, while addDevices
    // goes on to its own inQueue.
    if (!device || device->NDevID() <= 0)
        return false;
    return inQueue(false, [&](Connection &db) {
        Statement st = db.prepare(std::string("SELECT count(*) FROM ") + kDeviceTable + " WHERE device_id=?");
        st.bind(1, device->NDevID());
        return st.nextRow() && st.int64At(0) > 0;
    });
}

bool CLDDatabaseManager::isUpdatable(const WQDevice &device)
{
    return device.NDevID() > 0 && deviceExist(&device);
}

int CLDDatabaseManager::addDevices(const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    std::vector<std::shared_ptr<WQDevice>> accepted;
    std::vector<StoreSecrets::Keeping> passwords;
    // Catches a device listed twice in one call, which deviceExist cannot, as nothing is inserted
    // yet. Ids 5, 5, 0, 7 with 7 already stored leave just 5.
    std::set<int32_t> seen;
    for (const std::shared_ptr<WQDevice> &device : devices) {
        if (!device || device->NDevID() < 1 || seen.count(device->NDevID()) || deviceExist(device.get()))
            continue;
        // One refused password drops the whole call before a row is written. Otherwise accepted
        // and passwords grow together, so index i means the same device in both.
        StoreSecrets::Keeping password = StoreSecrets::keep(device->strPassword, Purpose::DevicePassword);
        if (password.way == Way::Refused)
            return 0;
        seen.insert(device->NDevID());
        accepted.push_back(device);
        passwords.push_back(std::move(password));
    }
    if (accepted.empty())
        return 0;
    return inQueue(0, [&](Connection &db) {
        // All rows go in or none: a failing row rolls back those before it, and the result is then
        // 0.
        if (!db.exec("BEGIN"))
            return 0;
        // Starting the column list at 1 leaves id out for SQLite to assign. That makes 18 names
        // and 18 placeholders, which the binds from 1 to 18 fill.
        Statement st = db.prepare(std::string("INSERT INTO ") + kDeviceTable + " ("
            + columnList(kDeviceLayout.columns, 1) + ") VALUES (" + placeholders(kDeviceLayout.columns.size() - 1)
            + ")");
        for (size_t i = 0; i < accepted.size(); ++i) {
            st.reset();
            // A password held for the run: the new row holds what the
            // device's row held before the list was emptied, else none.
            const auto emptied = emptiedPasswords_.find(accepted[i]->NDevID());
            const bool restores = passwords[i].way == Way::Hold && emptied != emptiedPasswords_.end();
            bindDeviceColumns(st, 1, *accepted[i], restores ? std::optional(emptied->second) : passwords[i].text);
            if (!st.run()) {
                db.exec("ROLLBACK");
                return 0;
            }
        }
        if (!db.exec("COMMIT")) {
            db.exec("ROLLBACK");
            return 0;
        }
        // Waits for the COMMIT, as a rollback would otherwise leave passwords remembered for rows
        // that do not exist.
        for (size_t i = 0; i < accepted.size(); ++i)
            StoreSecrets::remember(devicePlace(path_, accepted[i]->NDevID()), passwords[i], accepted[i]->strPassword);
        return static_cast<int>(accepted.size());
    });
}

bool CLDDatabaseManager::updateDeviceInfo(const WQDevice &device)
{
    if (!isUpdatable(device))
        return false;
    const StoreSecrets::Keeping password = StoreSecrets::keep(device.strPassword, Purpose::DevicePassword);
    if (password.way == Way::Refused)
        return false;
    return inQueue(false, [&](Connection &db) {
        std::string sets;
        // Builds "device_id=?, service_id=?, ..." from the layout, without id. These take the
        // numbers 1 to 18, so the WHERE value binds at columns.size(), which is 19.
        for (size_t i = 1; i < kDeviceLayout.columns.size(); ++i)
            sets += std::string(i > 1 ? ", " : "") + kDeviceLayout.columns[i].name + "=?";
        Statement st = db.prepare(std::string("UPDATE ") + kDeviceTable + " SET " + sets + " WHERE device_id=?");
        bindDeviceColumns(st, 1, device, devicePasswordText(db, device, password));
        st.bind(static_cast<int>(kDeviceLayout.columns.size()), device.NDevID());
        if (!st.run())
            return false;
        StoreSecrets::remember(devicePlace(path_, device.NDevID()), password, device.strPassword);
        return true;
    });
}

bool CLDDatabaseManager::updateLoginInfo(const WQDevice &device)
{
    if (!isUpdatable(device))
        return false;
    const StoreSecrets::Keeping password = StoreSecrets::keep(device.strPassword, Purpose::DevicePassword);
    if (password.way == Way::Refused)
        return false;
    return inQueue(false, [&](Connection &db) {
        // Writes the login and status columns only; service id, alarm counters, face and the rest
        // keep their values, unlike in updateDeviceInfo, which sets every column but id.
        Statement st = db.prepare(std::string("UPDATE ") + kDeviceTable
            + " SET add_type=?, name=?, device_account=?, device_password=?, online_status=?, online_check_time=?, "
              "is_alarm_on=?, server=?, port=? WHERE device_id=?");
        st.bind(1, device.nAddType)
            .bind(2, device.strName)
            .bind(3, device.strUsername)
            .bind(4, devicePasswordText(db, device, password))
            .bind(5, device.nOnlineStat)
            .bind(6, device.llOnlineTime)
            .bind(7, device.isAlarmOn)
            .bind(8, device.strServer)
            .bind(9, device.nPort)
            .bind(10, device.NDevID());
        if (!st.run())
            return false;
        StoreSecrets::remember(devicePlace(path_, device.NDevID()), password, device.strPassword);
        return true;
    });
}

bool CLDDatabaseManager::updateAlarmInfo(const WQDevice &device)
{
    if (!isUpdatable(device))
        return false;
    return inQueue(false, [&](Connection &db) {
        // Sealed and clear (earlier) passwords are both compared in clear
        // here, so the match does not depend on how the row was written.
        Statement find = db.prepare(std::string("SELECT id, device_password FROM ") + kDeviceTable
            + " WHERE device_id=? AND device_account IS ?");
        // IS matches NULL with NULL where = would not, so a row with a NULL account can still be
        // found by a NULL bind.
        find.bind(1, device.NDevID()).bind(2, device.strUsername);
        std::vector<int64_t> rows;
        while (find.nextRow()) {
            const std::optional<std::string> stored = find.optTextAt(1);
            const std::optional<std::string> clear
                = StoreSecrets::openAt(devicePlace(path_, device.NDevID()), stored, Purpose::DevicePassword);
            // An opened password must equal the device's. With none opened, the row matches only
            // if it stores none and the device has none; a stored text that did not open matches
            // nothing, even for a device without a password.
            const bool same = clear ? device.strPassword && *clear == *device.strPassword
                                    : !stored && !device.strPassword;
            if (same)
                rows.push_back(find.int64At(0));
        }
        // Row ids were collected first so that no UPDATE changes the table while the SELECT is
        // still reading it. The result is false when no row matched.
        int changed = 0;
        for (const int64_t row : rows) {
            Statement st = db.prepare(sqlText(
                { "UPDATE ", kDeviceTable, " SET alarm_message_count=?, last_fresh_time=?, last_get_time=? WHERE id=?" }));
            st.bind(1, device.nAlarmMsgCount).bind(2, device.lLastFreshTime).bind(3, device.lLastGetTime).bind(4, row);
            if (!st.run())
                return false;
            changed += db.changes();
        }
        return changed > 0;
    });
}

bool CLDDatabaseManager::updateDeviceFace(const WQDevice &device)
{
    if (!isUpdatable(device))
        return false;
    return inQueue(false, [&](Connection &db) {
        Statement st = db.prepare(std::string("UPDATE ") + kDeviceTable + " SET face=? WHERE device_id=?");
        // A device without a picture writes NULL here and so clears an earlier face.
        st.bind(1, faceText(device)).bind(2, device.NDevID());
        return st.run();
    });
}

int CLDDatabaseManager::deleteDevices(const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    // The set folds repeated ids, so the result counts devices, not list entries or rows: 5, 5 and
    // an unknown 9 give 1.
    std::set<int32_t> ids;
    for (const std::shared_ptr<WQDevice> &device : devices)
        if (device && device->NDevID() >= 1 && deviceExist(device.get()))
            ids.insert(device->NDevID());
    if (ids.empty())
        return 0;
    return inQueue(0, [&](Connection &db) {
        if (!db.exec("BEGIN"))
            return 0;
        Statement st = db.prepare(std::string("DELETE FROM ") + kDeviceTable + " WHERE device_id=?");
        for (const int32_t id : ids) {
            st.reset();
            st.bind(1, id);
            if (!st.run()) {
                db.exec("ROLLBACK");
                return 0;
            }
        }
        // The comma operator runs the ROLLBACK and then yields 0, so a failed COMMIT reports
        // nothing deleted.
        return db.exec("COMMIT") ? static_cast<int>(ids.size()) : (db.exec("ROLLBACK"), 0);
    });
}

bool CLDDatabaseManager::emptyDeviceList()
{
    return inQueue(false, [this](Connection &db) {
        // The list is emptied to be written again from the server's: what
        // the rows held stays for the devices that come back while their
        // passwords are held for the run.
        Statement kept = db.prepare(std::string("SELECT device_id, device_password FROM ") + kDeviceTable
            + " WHERE device_password IS NOT NULL");
        // The texts are kept as the rows hold them, not opened, and addDevices can put them back
        // unchanged. An entry from an earlier emptying stays unless the device is listed again
        // with a password; setDatabasePath clears the map.
        while (kept.nextRow())
            emptiedPasswords_[kept.int64At(0)] = kept.textAt(1);
        return db.exec(std::string("DELETE FROM ") + kDeviceTable);
    });
}
