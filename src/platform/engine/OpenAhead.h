#pragma once

#include "platform/engine/FileGuard.h"
#include "platform/engine/TableFile.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace db {

// Opens a table file the way Table::open() does: for reading and writing, or for reading only
// (with nothing created beside the file) when `readOnly`. A writable file on a network or FUSE
// folder is switched from the write-ahead log to a rollback journal. Returns the SQLite result
// code; the connection is set even on failure, for its message, and is the caller's to close.
int openTableFile(const QString& file, bool readOnly, sqlite3** connection);

// The row ids of the table's records (quoted table name) in the order of a key column (quoted),
// equal keys by row id: the order a table keeps for an index, read alike by Table and ahead of it.
std::vector<std::int64_t> rowidsInKeyOrder(sqlite3* connection, const QString& quotedTable,
                                           const QString& keyColumn);

// The part of opening a table that grows with its size, done ahead on another thread: the file
// opened and the row ids of its records read in the order of its first key column (what
// Table::open() reads), while the program has something else to wait for.
struct OpenedAhead {
    TableFile file; // its path absolute; closed with this unless taken
    bool readOnly = false;
    FileIdentity identity;
    QString keyColumn; // quoted; the order the row ids are in; none read when empty
    std::vector<std::int64_t> rowids;
    // PRAGMA data_version in the transaction that read the row ids: while the connection still
    // reports it, no one else has written since.
    std::int64_t dataVersion = -1;

    OpenedAhead() = default;
    OpenedAhead(const OpenedAhead&) = delete;
    OpenedAhead& operator=(const OpenedAhead&) = delete;
    ~OpenedAhead();
};

// Starts opening the table `tableName` in `file` on another thread. Nothing it meets is
// reported: should it fail, open() does all the work itself and reports what it finds.
void openAhead(const QString& file, const QString& tableName);

// Waits until the thread has done its work, leaving the result to be taken.
void waitForOpenAhead();

// What was opened ahead for this table, after waiting for the thread to end; null when nothing
// was, or the work failed. What was opened for another table is closed.
std::unique_ptr<OpenedAhead> takeOpenedAhead(const QString& file, const QString& tableName);

} // namespace db
