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

// When a file's bytes were last changed, and its size: any write changes them, a byte copy over
// the file included, even one that keeps the modification time (the status-change time moves).
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t statusChangedNs = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp& other) const = default;
};

// True when the folder lies on a network file system (NFS, SMB/CIFS, AFS, 9P, Ceph, ...) or a
// FUSE file system (sshfs, a desktop's network mount): there SQLite's write-ahead log, whose
// index is memory shared between processes of one computer, cannot keep two computers apart.
bool onSharedFileSystem(const QString& folder);

// Why a table file cannot be written, in words for an error message ("the file is read-only"),
// or empty when it can be. A file or folder whose permissions forbid writing counts as read-only
// even for a user who could write it anyway (the system administrator): the catalogue's owner
// marked it so.
QString readOnlyReason(const QString& file);

// True when the file is an SQLite database in write-ahead-log mode (read from its header).
bool inWriteAheadLogMode(const QString& file);

// The write generation: a counter in the table file's header (SQLite's user version) that every
// write of the engine raises by one, inside the write's own transaction. In write-ahead-log mode
// a write reaches the file itself only when the log is folded into it (a checkpoint); so the
// number that the file itself holds only ever grows while it is the same file, whichever copy of
// the program writes, and a copy of the file from before a folded-in write holds a smaller one.
class Generation {
public:
    // Notes the number the file itself holds now, when it is larger than the one noted before.
    void noteFile(sqlite3* connection);
    // False when the file itself holds a smaller number than the one noted: it was replaced by
    // an older copy of itself.
    bool fileIsCurrent(sqlite3* connection) const;
    // Inside a write transaction, before its commit: raises the number.
    static void raise(sqlite3* connection);

private:
    std::int64_t noted_ = 0;
};

// Closes the connection. When the file at `path` is no longer the one that the connection
// opened, its write-ahead log (if any) is neither folded into that file nor left beside it,
// where the next opening would fold it in: the file that the log belongs to is gone.
void closeLeavingNoForeignLog(sqlite3* connection, const QString& path, const FileIdentity& opened,
                              const Generation& generation);

// What this copy knows of the table file it has open, checked before every write: whether it can
// be written at all, and whether the file at the path is still the one whose records are in view.
class FileWatch {
public:
    // Empty when the file can be written; otherwise the reason, in words for an error message.
    QString readOnlyReason;

    // Notes the file at `path` as it is before it is opened.
    void noteOpening(const QString& path);
    // Notes what the connection, just opened on the file (and having read it), sees of it.
    void noteOpened(sqlite3* connection);
    bool sameIdentity(const FileIdentity& other) const { return identity_ == other; }
    // Why the file at the path no longer holds what this connection has seen of it, or empty:
    // removed, replaced by another file or an older copy, or its content changed without going
    // through SQLite (a copy written over it in place). Asked inside a write transaction, the
    // answer holds until it commits.
    QString fileChange(sqlite3* connection);
    // Why the log beside the file is no longer the one this connection writes to (removed or
    // replaced), or empty.
    QString logChange() const;
    // After this copy's own write or checkpoint.
    void noteWritten(sqlite3* connection);
    // Closes the connection. Its log is folded into the file only when the file is still the one
    // that this connection has seen; otherwise the log is neither folded in nor left beside it.
    void close(sqlite3* connection);

private:
    QString path_;
    FileIdentity identity_;
    Generation generation_;
    // SQLite drops what it has cached of the file only when the shared log index (or, with a
    // rollback journal, the header's change counter) tells it another connection wrote; then
    // its PRAGMA data_version changes. While it stays, the file's bytes may change only by this
    // connection's own writes: size, modification and status-change times must stay as noted.
    std::int64_t dataVersion_ = -1;
    FileStamp stamp_;
    FileIdentity log_; // the "-wal" file as it was when this connection had it open
    bool opened_ = false;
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
