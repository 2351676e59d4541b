#include "platform/engine/FileGuard.h"

#include "platform/engine/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <QDateTime>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#else
#include <QStorageInfo>
#endif

namespace db {

namespace {

constexpr std::int64_t kLargestGeneration = std::numeric_limits<std::int32_t>::max();

// The generation as the file itself holds it, read past SQLite (which would give the one in the
// log) through SQLite's own handle of the file: the header's user version, bytes 60 to 63.
std::optional<std::int64_t> numberInFile(sqlite3* connection) {
    constexpr int kUserVersionOffset = 60;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods) {
        return std::nullopt;
    }
    unsigned char bytes[4] = {};
    // A file cut short reads as zeros: an older file than any that was written.
    const int read = file->pMethods->xRead(file, bytes, sizeof bytes, kUserVersionOffset);
    if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(static_cast<std::int32_t>(
        (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
        (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]}));
}

#ifndef Q_OS_WIN
bool writableByMode(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0) {
        return false;
    }
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(native.constData(), W_OK) == 0;
}
#endif

bool writable(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).isWritable();
#else
    return writableByMode(path);
#endif
}

// -1 when it cannot be read (a file that is no database); never throws, for it is also asked
// while closing.
std::int64_t dataVersionOf(sqlite3* connection) {
    sqlite3_stmt* query = nullptr;
    std::int64_t version = -1;
    if (sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        version = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    return version;
}

QString logOf(const QString& file) {
    return file + QStringLiteral("-wal");
}

#ifdef Q_OS_LINUX
bool sharedFileSystemType(const QString& folder) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) {
        return false;
    }
    // The types' magic numbers, as linux/magic.h and the file systems' own sources give them.
    constexpr std::uint32_t kShared[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2/3
        0x65735546, // FUSE (sshfs, bindfs, desktop network mounts)
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x73757245, // Coda
        0x564C,     // NCP
        0x47504653, // GPFS
        0x0BD00BD0, // Lustre
    };
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(std::begin(kShared), std::end(kShared), type) != std::end(kShared);
}
#else
bool sharedFileSystemType(const QString& folder) {
    const QString type = QString::fromLatin1(QStorageInfo(folder).fileSystemType()).toLower();
    for (const char* shared : {"nfs", "smb", "cifs", "fuse", "afs", "9p", "ceph", "webdav"}) {
        if (type.contains(QLatin1String(shared))) {
            return true;
        }
    }
    return false;
}
#endif

} // namespace

FileStamp FileStamp::of(const QString& path) {
    FileStamp stamp;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
        stamp.statusChangedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    }
#else
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        constexpr std::int64_t kNsPerSecond = 1000000000;
        stamp.size = static_cast<std::int64_t>(info.st_size);
        stamp.modifiedNs =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec;
        stamp.statusChangedNs =
            static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNsPerSecond + info.st_ctim.tv_nsec;
    }
#endif
    return stamp;
}

bool onSharedFileSystem(const QString& folder) {
    return sharedFileSystemType(folder);
}

FileIdentity FileIdentity::of(const QString& path) {
    FileIdentity identity;
#ifdef Q_OS_WIN
    // A file open in the program cannot be removed or replaced on Windows; its creation time
    // still tells a file copied into its place later.
    const QFileInfo info(path);
    identity.exists = info.exists();
    identity.inode = static_cast<std::uint64_t>(info.birthTime().toMSecsSinceEpoch());
#else
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.inode = static_cast<std::uint64_t>(info.st_ino);
    }
#endif
    return identity;
}

QString readOnlyReason(const QString& file) {
    if (!writable(file)) {
        return QStringLiteral("the file is read-only");
    }
    // A write needs a journal beside the file.
    if (!writable(QFileInfo(file).absolutePath())) {
        return QStringLiteral("its folder is read-only");
    }
    return {};
}

bool inWriteAheadLogMode(const QString& file) {
    // Bytes 18 and 19 of the header: the file format's write and read versions, 2 for WAL.
    constexpr int kWriteVersionOffset = 18;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray header = input.read(kWriteVersionOffset + 2);
    return header.size() == kWriteVersionOffset + 2 && header.startsWith("SQLite format 3") &&
           header.at(kWriteVersionOffset) == 2;
}

void Generation::noteFile(sqlite3* connection) {
    if (const std::optional<std::int64_t> number = numberInFile(connection)) {
        noted_ = std::max(noted_, *number);
    }
}

bool Generation::fileIsCurrent(sqlite3* connection) const {
    const std::optional<std::int64_t> number = numberInFile(connection);
    return !number || *number >= noted_;
}

void Generation::raise(sqlite3* connection) {
    sqlite::Statement query(connection, QStringLiteral("PRAGMA user_version"));
    const std::int64_t now = query.step() ? query.int64(0) : 0;
    query.reset();
    // At the largest number it stays there: a restored copy is then no longer told apart, which
    // takes two thousand million writes.
    sqlite::exec(
        connection,
        QStringLiteral("PRAGMA user_version = %1").arg(std::min(now + 1, kLargestGeneration)));
}

void closeLeavingNoForeignLog(sqlite3* connection, const QString& path, const FileIdentity& opened,
                              const Generation& generation) {
    if (!connection) {
        return;
    }
    const bool sameFile = FileIdentity::of(path) == opened && generation.fileIsCurrent(connection);
    if (!sameFile) {
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close_v2(connection);
    if (!sameFile) {
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
}

void FileWatch::noteOpening(const QString& path) {
    path_ = path;
    readOnlyReason = db::readOnlyReason(path);
    identity_ = FileIdentity::of(path);
}

void FileWatch::noteOpened(sqlite3* connection) {
    opened_ = true;
    noteWritten(connection);
    log_ = FileIdentity::of(logOf(path_));
}

QString FileWatch::fileChange(sqlite3* connection) {
    const FileIdentity now = FileIdentity::of(path_);
    if (!now.exists) {
        return QStringLiteral("the file was removed or renamed after it was opened. Nothing was "
                              "written; start the program again to open the catalogue anew");
    }
    if (now != identity_) {
        return QStringLiteral("another file was put in its place after it was opened. Nothing "
                              "was written; start the program again to open that file");
    }
    if (!generation_.fileIsCurrent(connection)) {
        return QStringLiteral("the file was replaced by an older copy of itself after it was "
                              "opened. Nothing was written; start the program again to open "
                              "that copy");
    }
    const std::int64_t version = dataVersionOf(connection);
    if (version != dataVersion_) {
        // Another connection wrote through SQLite, which made this one read the file anew: what
        // the file holds now is what this connection sees.
        dataVersion_ = version;
        stamp_ = FileStamp::of(path_);
        return {};
    }
    if (FileStamp::of(path_) != stamp_) {
        return QStringLiteral("its content was changed by another program after it was read "
                              "here, past SQLite (a copy written over it, a sync tool). Nothing "
                              "was written, so that program's change is kept; start the program "
                              "again to see the file as it is now");
    }
    return {};
}

QString FileWatch::logChange() const {
    if (FileIdentity::of(logOf(path_)) == log_) {
        return {};
    }
    return QStringLiteral("its log file \"%1\" was removed or replaced after it was opened. "
                          "Nothing was written; what was saved before is kept in the file; "
                          "start the program again")
        .arg(QFileInfo(logOf(path_)).fileName());
}

void FileWatch::noteWritten(sqlite3* connection) {
    generation_.noteFile(connection);
    dataVersion_ = dataVersionOf(connection);
    stamp_ = FileStamp::of(path_);
}

void FileWatch::close(sqlite3* connection) {
    if (!connection) {
        return;
    }
    if (!opened_) { // opening failed half-way: nothing was read, nothing written
        sqlite3_close_v2(connection);
        return;
    }
    const bool sameFile = fileChange(connection).isEmpty();
    if (!sameFile) {
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // With its log removed, what it held is folded in while this connection still has it open;
    // closing then neither folds it in again nor removes the log another program may have made.
    const bool logIsOurs = logChange().isEmpty();
    if (sameFile && !logIsOurs) {
        sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                  nullptr);
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close_v2(connection);
    if (!sameFile && logIsOurs) {
        QFile::remove(logOf(path_));
        QFile::remove(path_ + QStringLiteral("-shm"));
    }
}

WriteTransaction::WriteTransaction(sqlite3* connection) : connection_(connection) {
    sqlite::exec(connection_, QStringLiteral("BEGIN IMMEDIATE"));
    open_ = true;
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::commit() {
    sqlite::exec(connection_, QStringLiteral("COMMIT"));
    open_ = false;
}

} // namespace db
