// Fuzzes the rows the client reads back from its stores, as another program
// or a damaged disk may have left them: the local database's device, alarm,
// preset-picture and preview rows, the cloud store's account and device rows
// (read as dictionaries), the sealed passwords and tokens in them, and the
// pictures kept as blobs or Base64 text.
//
// The input: one byte choosing the store and table, then, for up to three
// rows, each column of the table in file order as one type byte (null,
// integer, text, blob), then 8 bytes of a number, or a 16-bit length (low
// byte first) and that many bytes. The rows are written with SQLite's own statements, read back
// through every reader of that table, then deleted.
#include "FuzzSupport.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/SqliteConnection.h"
#include "app/stores/StoreSecrets.h"
#include "platform/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    bool take(size_t n, const uint8_t **out)
    {
        if (size < n)
            return false;
        *out = data;
        data += n;
        size -= n;
        return true;
    }
};

std::string localPath()
{
    return fuzzsupport::privateHome() + "/local.db";
}

std::string cloudPath()
{
    return fuzzsupport::privateHome() + "/cloud.db";
}

std::vector<std::string> tablesOf(const std::string &path)
{
    std::vector<std::string> tables;
    auto db = sqlitestore::Connection::open(path);
    if (!db)
        std::abort();
    sqlitestore::Statement st = db->prepare("select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name");
    while (st.nextRow())
        tables.push_back(st.textAt(0));
    if (tables.empty())
        std::abort(); // the stores did not make their tables
    return tables;
}

// Writes up to three rows of the input into the table; the device IDs seen.
std::vector<int64_t> writeRows(const std::string &path, const std::string &table, Input &in)
{
    std::vector<int64_t> ids;
    auto db = sqlitestore::Connection::open(path);
    if (!db)
        return ids;
    const std::vector<std::string> columns = db->columnsOf(table);
    std::string names, marks;
    for (const std::string &c : columns) {
        names += (names.empty() ? "" : ",") + ("\"" + c + "\"");
        marks += marks.empty() ? "?" : ",?";
    }
    for (int row = 0; row < 3 && in.size > 0; ++row) {
        sqlitestore::Statement st = db->prepare("insert or replace into \"" + table + "\" (" + names + ") values (" + marks + ")");
        if (!st.valid())
            return ids;
        for (size_t i = 0; i < columns.size(); ++i) {
            const uint8_t *head = nullptr, *bytes = nullptr;
            const int at = int(i) + 1;
            if (!in.take(1, &head)) {
                st.bindNull(at);
                continue;
            }
            const uint8_t kind = head[0] % 4;
            if (kind == 1) {
                int64_t v = 0;
                if (in.take(8, &bytes))
                    std::memcpy(&v, bytes, 8);
                st.bind(at, v);
                if (columns[i].find("dev") != std::string::npos)
                    ids.push_back(v);
                continue;
            }
            if (kind == 0) {
                st.bindNull(at);
                continue;
            }
            const uint8_t *length = nullptr;
            const size_t n = in.take(2, &length) ? std::min<size_t>(length[0] | size_t(length[1]) << 8, in.size) : 0;
            in.take(n, &bytes);
            const std::string value(reinterpret_cast<const char *>(bytes), bytes ? n : 0);
            if (kind == 2)
                st.bind(at, value);
            else
                st.bindBlob(at, QByteArray(value.data(), qsizetype(value.size())));
        }
        st.run();
    }
    return ids;
}

void emptyTable(const std::string &path, const std::string &table)
{
    if (auto db = sqlitestore::Connection::open(path))
        db->exec("delete from \"" + table + "\"");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::privateHome();
    fuzzsupport::initialise();
    platform::Keychain::setStorePath(fuzzsupport::privateHome() + "/keychain");
    // Each store makes its tables on first use; a sealed value makes the key.
    DataBaseManager(localPath()).openDatabase();
    CLDDatabaseManager::defaultManager().setDatabasePath(cloudPath());
    (void)CLDDatabaseManager::defaultManager().deviceList();
    (void)StoreSecrets::seal("pw", StoreSecrets::Purpose::DevicePassword);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<std::string> localTables = tablesOf(localPath());
    static const std::vector<std::string> cloudTables = tablesOf(cloudPath());
    if (size < 1)
        return 0;
    const bool cloud = data[0] & 0x80;
    const std::vector<std::string> &tables = cloud ? cloudTables : localTables;
    const std::string table = tables[(data[0] & 0x7f) % tables.size()];
    Input in{data + 1, size - 1};
    const std::string path = cloud ? cloudPath() : localPath();
    std::vector<int64_t> ids = writeRows(path, table, in);
    ids.push_back(0);

    if (cloud) {
        CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
        (void)store.userInfo();
        (void)store.accessToken();
        (void)store.timestamp();
        (void)store.deviceList();
        for (int64_t id : ids)
            (void)store.deviceWithID(id);
    } else {
        DataBaseManager store(localPath());
        (void)store.getAllLoginInfo();
        (void)store.getLoginInfoLastCount(2);
        for (int64_t id : ids) {
            const auto devID = int32_t(id);
            (void)store.getAllAlarmInfoByDevID(devID);
            (void)store.getAllAlarmInfoByDevID(devID, int64_t(0), 5);
            (void)store.getAlarmInfoBySaveID(1, devID);
            (void)store.getPTZXPicByDevID(devID);
        }
    }
    emptyTable(path, table);
    return 0;
}
