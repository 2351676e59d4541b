#include "platform/engine/FileGuard.h"

#include "platform/engine/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

#ifdef Q_OS_WIN
#include <QDateTime>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace db {

namespace {

constexpr std::int64_t kLargestGeneration = std::numeric_limits<std::int32_t>::max();

std::int64_t fileGeneration(sqlite3* connection) {
    sqlite::Statement query(connection, QStringLiteral("PRAGMA user_version"));
    const std::int64_t value = query.step() ? query.int64(0) : 0;
    query.reset();
    return value;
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

} // namespace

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

void Generation::read(sqlite3* connection) {
    seen_ = fileGeneration(connection);
    pending_ = seen_;
}

bool Generation::fileIsCurrent(sqlite3* connection) const {
    return fileGeneration(connection) >= seen_;
}

void Generation::raise(sqlite3* connection) {
    const std::int64_t now = fileGeneration(connection);
    // At the largest number it stays there: a restored copy is then no longer told apart, which
    // takes two thousand million writes.
    pending_ = std::min(now + 1, kLargestGeneration);
    sqlite::exec(connection, QStringLiteral("PRAGMA user_version = %1").arg(pending_));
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
