#pragma once

// The file that holds one table: where it lies, the connection to it, its columns and whether
// another connection has written it since. Every part of the engine that opens a table file
// (Table, the read ahead, TableReader, TableWriter) goes through this type.

#include "platform/engine/Sqlite.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <sqlite3.h>
#include <vector>

namespace db {

// The table's columns as the file declares them (PRAGMA table_info): the fields, each with its
// declared width, and the hidden key columns.
struct TableColumns {
    QStringList fields;      // in field order
    std::vector<int> widths; // each field's maximum characters; 0 for an unbounded text
    QStringList keys;        // key columns ("<Field>__key"), in file order

    // Reads them; throws platform::Error with SQLite's message when the file cannot be read.
    // Empty when the file holds no such table.
    static TableColumns read(sqlite3* connection, const QString& tableName);

    // The field whose collation key the column holds ("Name" for "Name__key").
    static QString fieldOfKey(const QString& keyColumn);
    static QString keyOf(const QString& field) { return field + sqlite::kKeySuffix; }
    // The position of a field, letter case ignored; -1 when there is none.
    int fieldIndex(const QString& name) const;
};

class TableFile {
public:
    // "<folder>/<table>.db": the one place that names a table's file.
    static QString pathIn(const QString& folder, const QString& tableName);

    TableFile() = default;
    // Opens the table's file with the SQLite open flags `flags` (never creating it); throws
    // platform::Error naming the file when it cannot.
    TableFile(const QString& folder, const QString& tableName, int flags);
    // Takes over a connection already open on `file`.
    TableFile(const QString& file, const QString& tableName, sqlite3* connection);
    ~TableFile();
    TableFile(TableFile&& other) noexcept;
    TableFile& operator=(TableFile&& other) noexcept;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const QString& path() const { return path_; }
    const QString& tableName() const { return tableName_; }
    QString quotedTable() const { return sqlite::quoted(tableName_); }
    sqlite3* connection() const { return connection_; }
    // Hands the connection over to the caller, who closes it.
    sqlite3* release();

    // The columns, read from the file on the first call.
    const TableColumns& columns();
    // Like columns(), and throws platform::Error "<file> has no table <name>" when the file
    // holds no such table.
    const TableColumns& requireColumns();

    // PRAGMA data_version: changes whenever another connection has committed to the file since
    // (and whenever this connection dropped what it had cached of the file). -1 on failure.
    std::int64_t dataVersion();

private:
    QString path_;
    QString tableName_;
    sqlite3* connection_ = nullptr;
    TableColumns columns_;
    bool columnsRead_ = false;
    sqlite::Statement dataVersion_;
};

} // namespace db
