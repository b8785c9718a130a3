// The local device, alarm and preset-picture database; see DataBaseManager.h.
// Opening and the schema are here; the operations live in
// DataBaseManager_Devices.cpp and DataBaseManager_Media.cpp.
#include "app/stores/DataBaseManager.h"

#include "app/stores/DataBaseManager_Layout.h"
#include "app/stores/StoreSecrets.h"
#include "app/stores/StoreVersion.h"

#include "WQSDK/connect/FunctionTools.h"
#include "platform/Log.h"

#include <QDir>

namespace {

std::mutex handlerMutex;
std::function<void()> listChangeHandler; // guarded by handlerMutex

} // namespace

using namespace sqlitestore;

DataBaseManager::DataBaseManager()
    : DataBaseManager(QDir(QString::fromStdString(FunctionTools::documentsFolder()))
                          .filePath(QString::fromLatin1(kFileName))
                          .toStdString())
{
}

DataBaseManager::DataBaseManager(std::string path)
    : path_(std::move(path))
{
    // No store key is made while this file holds a sealed password.
    StoreSecrets::noteStore(path_, {{"device_info", "password"}});
}

void DataBaseManager::setListChangeHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    listChangeHandler = std::move(handler);
}

void DataBaseManager::setListChange()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        handler = listChangeHandler;
    }
    if (handler)
        handler();
}

bool DataBaseManager::openDatabase()
{
    std::lock_guard<std::mutex> lock(lock_);
    bool existed = false;
    std::optional<Connection> db = Connection::open(path_, &existed);
    return db && openAndUpgrade(*db, existed);
}

namespace {

bool schemaComplete(Connection &db)
{
    for (const TableLayout &table : dblayout::kTables) {
        const std::vector<std::string> have = db.columnsOf(table.name);
        if (have.size() < table.columns.size())
            return false;
        for (const ColumnDef &column : table.columns)
            if (std::find(have.begin(), have.end(), column.name) == have.end())
                return false;
    }
    return true;
}

// One stored row per message of a device: the list skips what it holds
// already, and the store must not keep a second copy of a message fetched
// again (INSERT OR IGNORE against this index).
constexpr const char *kAlarmMessageIndex = "alarm_info_message";

bool hasAlarmMessageIndex(Connection &db)
{
    Statement st = db.prepare("select count(*) from sqlite_master where type='index' and name=?");
    st.bind(1, std::string(kAlarmMessageIndex));
    return st.nextRow() && st.int64At(0) > 0;
}

// Files written before the index may hold a message more than once. Each
// message keeps one row, the one with the largest picture (the full picture
// replaced the small one there), the oldest row among equals; rows of other
// messages, and rows without a device or message id, stay as they are.
bool addAlarmMessageIndex(Connection &db)
{
    return db.exec("DELETE FROM alarm_info WHERE msg_id IS NOT NULL AND EXISTS (SELECT 1 FROM alarm_info AS b "
                   "WHERE b.dev_id = alarm_info.dev_id AND b.msg_id = alarm_info.msg_id AND b.id <> alarm_info.id "
                   "AND (ifnull(length(b.image_data), 0) > ifnull(length(alarm_info.image_data), 0) "
                   "OR (ifnull(length(b.image_data), 0) = ifnull(length(alarm_info.image_data), 0) "
                   "AND b.id < alarm_info.id)))")
        && db.exec(sqlText(
            { "CREATE UNIQUE INDEX IF NOT EXISTS ", kAlarmMessageIndex, " ON alarm_info(dev_id, msg_id)" }));
}

} // namespace

bool DataBaseManager::openAndUpgrade(Connection &db, bool existed)
{
    // Quick look first: an up-to-date file needs no write lock, so readers of
    // different instances do not queue behind each other.
    if (existed && StoreVersion::read() >= StoreVersion::kCurrent && schemaComplete(db) && hasAlarmMessageIndex(db))
        return true;

    // Decide and change under one write transaction, so two instances that
    // open an old file at the same moment upgrade it once.
    if (!db.exec("BEGIN IMMEDIATE"))
        return false;
    const int version = StoreVersion::read();
    bool ok = true;
    if (existed && version >= 1 && version <= StoreVersion::kLastRebuilt) {
        // Layouts this old are not upgraded but rebuilt. A missing version (0)
        // is not taken for an old one: the file may hold the user's devices
        // and alarms under a lost setting, and its tables are completed below.
        platform::log::info("store", "[appDelegate _DBVer] = " + std::to_string(version));
        for (const char *table : dblayout::kDropOrder)
            ok = db.exec(std::string("DROP TABLE IF EXISTS ") + table) && ok;
    }
    for (const TableLayout &table : dblayout::kTables) {
        if (!ok)
            break;
        ok = db.createTable(table.name, table.columns) && db.addMissingColumns(table.name, table.columns);
    }
    ok = ok && addAlarmMessageIndex(db);
    if (ok && version < StoreVersion::kCurrent)
        StoreVersion::write(StoreVersion::kCurrent);
    if (!ok) {
        db.exec("ROLLBACK");
        return false;
    }
    return db.exec("COMMIT");
}
