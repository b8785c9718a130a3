// RAII layer over the SQLite C interface; see SqliteConnection.h.
#include "app/stores/SqliteConnection.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace sqlitestore {

void Statement::Finalizer::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

// A failure is only noted in bindFailed_, so calls can be chained unchecked. nextRow and run then
// refuse to step, which keeps a partly bound statement from running.
Statement &Statement::bind(int index, int64_t value)
{
    if (!stmt_ || sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the const char * overload
// passes a temporary that is gone before the statement runs.
Statement &Statement::bind(int index, const std::string &text)
{
    if (!stmt_
        || sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

// Present but empty text is stored as an empty string, not as NULL.
Statement &Statement::bind(int index, const std::optional<std::string> &text)
{
    return text ? bind(index, *text) : bindNull(index);
}

Statement &Statement::bindBlob(int index, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return bindNull(index);
    if (!stmt_
        || sqlite3_bind_blob(stmt_.get(), index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (!stmt_ || sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

// False covers the end of the rows, an error and a failed bind alike, so callers that must tell a
// bad statement apart check valid() first.
bool Statement::nextRow()
{
    return stmt_ && !bindFailed_ && sqlite3_step(stmt_.get()) == SQLITE_ROW;
}

// Rows that appear are stepped over until the statement ends. Only SQLITE_DONE counts as success;
// a constraint error or a lock that outlasts the busy timeout gives false.
bool Statement::run()
{
    if (!stmt_ || bindFailed_)
        return false;
    int rc = sqlite3_step(stmt_.get());
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt_.get());
    return rc == SQLITE_DONE;
}

// Needed before binding again, as SQLite rejects binds on a statement that is still being stepped.
// sqlite3_reset alone keeps the old values; clearing them makes a parameter left unbound NULL
// instead of repeating the previous row's value.
void Statement::reset()
{
    if (!stmt_)
        return;
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    bindFailed_ = false;
}

// Result columns count from 0, unlike parameters. Ask before reading the value, since a read may
// convert it and leave the type undefined.
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

int64_t Statement::int64At(int column) const
{
    return sqlite3_column_int64(stmt_.get(), column);
}

// The text must be fetched before its length: the fetch may convert the value, and the byte count
// then refers to the converted text. An integer 123 reads as "123" with length 3.
std::string Statement::textAt(int column) const
{
    const unsigned char *text = sqlite3_column_text(stmt_.get(), column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt_.get(), column));
}

std::optional<std::string> Statement::optTextAt(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return textAt(column);
}

// The bytes are copied because SQLite's buffer is valid only until the next step or conversion.
QByteArray Statement::blobAt(int column) const
{
    const void *data = sqlite3_column_blob(stmt_.get(), column);
    const int size = sqlite3_column_bytes(stmt_.get(), column);
    if (!data || size <= 0)
        return {};
    return QByteArray(static_cast<const char *>(data), size);
}

// With sqlite3_close_v2 a Statement may outlive its Connection: SQLite delays the real close until
// the last statement is finalized.
void Connection::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

std::optional<Connection> Connection::open(const std::string &path, bool *existedBefore)
{
    const QString file = QString::fromStdString(path);
    // Must be checked before sqlite3_open_v2, which creates a missing file and would make the
    // answer true every time.
    const bool existed = QFileInfo::exists(file);
    if (existedBefore)
        *existedBefore = existed;
    // The documents folder may not exist yet on a fresh installation.
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        platform::log::warning("store", "cannot open a store file: " + std::string(sqlite3_errstr(rc)));
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return Connection(db);
}

// Creates neither folder nor file, so looking for sealed values leaves no empty stores behind.
std::optional<Connection> Connection::openToRead(const std::string &path)
{
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return std::nullopt;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return Connection(db);
}

Statement Connection::prepare(const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement in the text is compiled; anything after its semicolon is ignored,
    // so exec needs one call per statement.
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        // The statement text holds only fixed names and placeholders, never
        // values, so it may be logged.
        platform::log::warning("store", "cannot prepare \"" + sql + "\": " + sqlite3_errmsg(db_.get()));
        sqlite3_finalize(stmt);
        return Statement();
    }
    return Statement(stmt);
}

bool Connection::exec(const std::string &sql)
{
    return prepare(sql).run();
}

// An update that matches no row still makes run() true; only a 0 here shows it.
int Connection::changes() const
{
    return sqlite3_changes(db_.get());
}

int64_t Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_.get());
}

bool Connection::tableExists(const std::string &table)
{
    Statement st = prepare("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
    st.bind(1, table);
    return st.nextRow() && st.int64At(0) > 0;
}

std::vector<std::string> Connection::columnsOf(const std::string &table)
{
    std::vector<std::string> names;
    Statement st = prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    st.bind(1, table);
    while (st.nextRow())
        names.push_back(st.textAt(0));
    return names;
}

// Identifiers cannot be bound, so names and types go into the text as they are and must come from
// fixed layouts. An existing table is left unchanged, even if it lacks columns.
bool Connection::createTable(const std::string &table, const std::vector<ColumnDef> &layout)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
    for (size_t i = 0; i < layout.size(); ++i)
        sql += std::string(i ? ", " : "") + layout[i].name + " " + layout[i].type;
    return exec(sql + ")");
}

bool Connection::addMissingColumns(const std::string &table, const std::vector<ColumnDef> &layout)
{
    const std::vector<std::string> have = columnsOf(table);
    // No columns means that the table is absent or unreadable, so createTable has to come first.
    if (have.empty())
        return false;
    bool ok = true;
    for (const ColumnDef &column : layout) {
        if (std::find(have.begin(), have.end(), column.name) != have.end())
            continue;
        // A primary key cannot be added afterwards; every layout we know
        // had its row id from the start.
        if (std::string(column.type).find("PRIMARY") != std::string::npos
            || std::string(column.type).find("primary") != std::string::npos)
            continue;
        // exec stands before ok so that a failed column does not keep the later ones from being
        // tried.
        ok = exec("ALTER TABLE " + table + " ADD COLUMN " + column.name + " " + column.type) && ok;
    }
    return ok;
}

// With from = 1 the columns id, dev_id, name give "dev_id, name". The separator depends on the
// list being empty, not on i, which may start above 0.
std::string columnList(const std::vector<ColumnDef> &layout, size_t from)
{
    std::string list;
    for (size_t i = from; i < layout.size(); ++i)
        list += std::string(list.empty() ? "" : ", ") + layout[i].name;
    return list;
}

std::string placeholders(size_t n)
{
    std::string list;
    for (size_t i = 0; i < n; ++i)
        list += i ? ", ?" : "?";
    return list;
}

// Nothing is put between the pieces, so they must carry their own spaces.
std::string sqlText(std::initializer_list<std::string_view> pieces)
{
    size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

} // namespace sqlitestore
