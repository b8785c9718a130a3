// Thin RAII layer over the SQLite C interface for the local stores: one
// connection per object (opened with a busy timeout, so a write of another
// connection is waited for instead of failing at once), statements that bind
// every value as a parameter, and the schema helpers the stores' upgrades use.
// Not thread-safe: an object belongs to the operation that opened it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitestore {

// How long a statement waits for another connection's lock.
constexpr int kBusyTimeoutMs = 5000;

// One column of a table layout: name and declared type, in table order.
struct ColumnDef {
    const char *name;
    const char *type;
};

// A table's name and its columns in table order.
struct TableLayout {
    const char *name;
    std::vector<ColumnDef> columns;
};

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt *stmt)
        : stmt_(stmt)
    {
    }
    bool valid() const { return stmt_ != nullptr; }

    // Parameters count from 1, as in SQLite.
    Statement &bind(int index, int64_t value);
    Statement &bind(int index, int32_t value) { return bind(index, static_cast<int64_t>(value)); }
    Statement &bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    Statement &bind(int index, const std::string &text);
    // Absent text binds NULL.
    Statement &bind(int index, const std::optional<std::string> &text);
    Statement &bind(int index, const char *text) { return bind(index, std::string(text)); }
    // An empty or null byte array binds NULL.
    Statement &bindBlob(int index, const QByteArray &bytes);
    Statement &bindNull(int index);

    // True while a row is available.
    bool nextRow();
    // Runs a statement that returns no rows; true when it completed.
    bool run();
    void reset();

    bool isNull(int column) const;
    int64_t int64At(int column) const;
    int32_t intAt(int column) const { return static_cast<int32_t>(int64At(column)); }
    // NULL reads as the empty text.
    std::string textAt(int column) const;
    std::optional<std::string> optTextAt(int column) const;
    QByteArray blobAt(int column) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt *stmt) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    bool bindFailed_ = false;
};

class Connection {
public:
    // Opens (creating when absent) the file. existedBefore tells whether a
    // file was there before the call.
    static std::optional<Connection> open(const std::string &path, bool *existedBefore = nullptr);
    // Opens an existing file to read only; nothing when there is none or it
    // cannot be opened.
    static std::optional<Connection> openToRead(const std::string &path);

    // A statement; invalid (and every use of it fails) when it cannot be
    // prepared.
    Statement prepare(const std::string &sql);
    // Runs one parameterless statement (schema changes, transactions).
    bool exec(const std::string &sql);
    // Rows changed by the last completed write.
    int changes() const;
    // The row id of the last row inserted.
    int64_t lastInsertRowId() const;

    bool tableExists(const std::string &table);
    // Column names of a table in order; empty when there is no such table.
    std::vector<std::string> columnsOf(const std::string &table);
    // CREATE TABLE IF NOT EXISTS with the layout.
    bool createTable(const std::string &table, const std::vector<ColumnDef> &layout);
    // Adds every column of the layout that the existing table lacks, in
    // layout order. Idempotent: a table that has them all is left alone.
    bool addMissingColumns(const std::string &table, const std::vector<ColumnDef> &layout);

private:
    struct Closer {
        void operator()(sqlite3 *db) const;
    };
    explicit Connection(sqlite3 *db)
        : db_(db)
    {
    }
    std::unique_ptr<sqlite3, Closer> db_;
};

// "a, b, c": the layout's column names, for statements that read or write
// the columns by name in table order.
std::string columnList(const std::vector<ColumnDef> &layout, size_t from = 0);
// "?, ?, ?" with n places.
std::string placeholders(size_t n);

// A statement's text made of pieces (literal parts around a table's name or
// a shared condition), joined out of line: g++ 12 takes std::string
// concatenations inlined into the functions that build statements for
// writes past a string's end and warns (-Warray-bounds) where there are none.
std::string sqlText(std::initializer_list<std::string_view> pieces);

} // namespace sqlitestore
