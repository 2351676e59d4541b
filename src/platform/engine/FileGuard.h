#pragma once

// What the engine checks before it writes to a table file: that the file at the table's path is
// still the one it opened, that its content is not older than what the engine has seen, and
// whether the file can be written at all.

#include <QString>
#include <cstdint>
#include <sqlite3.h>

namespace db {

// Which file a path names: a file removed, renamed away or replaced by another one has another
// identity (or none) at the same path, even when it holds the same bytes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool exists = false;

    static FileIdentity of(const QString& path);
    bool operator==(const FileIdentity& other) const = default;
};

// Why a table file cannot be written, in words for an error message ("the file is read-only"),
// or empty when it can be. A file or folder whose permissions forbid writing counts as read-only
// even for a user who could write it anyway (the system administrator): the catalogue's owner
// marked it so.
QString readOnlyReason(const QString& file);

// True when the file is an SQLite database in write-ahead-log mode (read from its header).
bool inWriteAheadLogMode(const QString& file);

// The write generation: a counter kept in the table file's header (SQLite's user version) that
// every write of the engine raises by one, inside the write's own transaction. A copy of the file
// from before a write holds a smaller number than the one the engine last saw; writes of other
// copies of the program only ever raise it.
class Generation {
public:
    // Reads the file's number as the one seen, on opening and on refresh.
    void read(sqlite3* connection);
    // Inside a write transaction: false when the file holds an older number than the one seen.
    bool fileIsCurrent(sqlite3* connection) const;
    // Inside a write transaction, before its commit: raises the file's number.
    void raise(sqlite3* connection);
    // After the commit.
    void committed() { seen_ = pending_; }

private:
    std::int64_t seen_ = 0;
    std::int64_t pending_ = 0;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. Taking the write lock at the start
// means that what is checked inside the transaction stays true until it commits.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    sqlite3* connection_;
    bool open_ = false;
};

} // namespace db
