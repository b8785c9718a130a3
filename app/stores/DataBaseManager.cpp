// The local device, alarm and preset-picture database; see DataBaseManager.h.
// Opening and the schema are here; the operations live in
// DataBaseManager_Devices.cpp and DataBaseManager_Media.cpp.
#include "app/stores/DataBaseManager.h"

#include "app/stores/DataBaseManager_Layout.h"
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

} // namespace

bool DataBaseManager::openAndUpgrade(Connection &db, bool existed)
{
    // Quick look first: an up-to-date file needs no write lock, so readers of
    // different instances do not queue behind each other.
    if (existed && StoreVersion::read() >= StoreVersion::kCurrent && schemaComplete(db))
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
    if (ok && version < StoreVersion::kCurrent)
        StoreVersion::write(StoreVersion::kCurrent);
    if (!ok) {
        db.exec("ROLLBACK");
        return false;
    }
    return db.exec("COMMIT");
}
