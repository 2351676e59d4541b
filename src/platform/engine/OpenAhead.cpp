#include "platform/engine/OpenAhead.h"

#include "platform/engine/CatalogueVersion.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/TableFile.h"

#include <QFileInfo>
#include <QUrl>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace db {

int openTableFile(const QString& file, bool readOnly, sqlite3** connection) {
    QByteArray name = file.toUtf8();
    // Each connection is used by one thread at a time, so SQLite's own locking of every call
    // is pure cost: on a million records it is a good part of reading the order.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (readOnly) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        name = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
        // A write-ahead-log table would need its shared-memory file beside it even to be read.
        // With no log pending, nothing can change it while it is read-only: read it as it is.
        if (inWriteAheadLogMode(file) && !QFileInfo::exists(file + QStringLiteral("-wal"))) {
            name += "?immutable=1";
        }
    }
    const int opened = sqlite3_open_v2(name.constData(), connection, flags, nullptr);
    if (opened == SQLITE_OK && !readOnly && inWriteAheadLogMode(file) &&
        onSharedFileSystem(QFileInfo(file).absolutePath())) {
        // On a network or FUSE folder the log's shared index cannot keep two computers apart:
        // the file goes over to a rollback journal, which locks the file itself. Should another
        // copy on this computer hold the file open in log mode, it stays so for now (the log
        // works between copies on one computer) and the next opening tries again.
        sqlite3_exec(*connection, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    return opened;
}

std::vector<std::int64_t> rowidsInKeyOrder(sqlite3* connection, const QString& quotedTable,
                                           const QString& keyColumn) {
    sqlite::Statement query(
        connection,
        QStringLiteral("SELECT rowid FROM %1 ORDER BY %2, rowid").arg(quotedTable, keyColumn));
    std::vector<std::int64_t> rowids;
    while (query.step()) {
        rowids.push_back(query.int64(0));
    }
    return rowids;
}

// Not taken: closed as a table closes, so that a file put at the path meanwhile is not given
// a log that is not its own.
OpenedAhead::~OpenedAhead() {
    const QString path = file.path();
    closeLeavingNoForeignLog(file.release(), path, identity, Generation());
}

namespace {

QString absolute(const QString& file) {
    return QFileInfo(file).absoluteFilePath();
}

void readAhead(OpenedAhead& ahead, const QString& file, const QString& tableName) {
    ahead.readOnly = !readOnlyReason(file).isEmpty();
    ahead.identity = FileIdentity::of(file);
    sqlite3* connection = nullptr;
    const int opened = openTableFile(file, ahead.readOnly, &connection);
    ahead.file = TableFile(file, tableName, connection);
    if (opened != SQLITE_OK) {
        throw std::runtime_error("cannot open");
    }
    sqlite3_busy_timeout(connection, 500);
    // A file to be upgraded (or refused) is left to open(): its order is not the one read here.
    const FileVersion version = FileVersion::read(connection);
    if (version.newer() || (version.needsUpgrade() && !ahead.readOnly)) {
        throw std::runtime_error("not current");
    }
    sqlite::exec(connection, QStringLiteral("BEGIN"));
    // The first key column, quoted, as Table::open() finds it; none when there is none.
    const QStringList& keys = ahead.file.columns().keys;
    ahead.keyColumn = keys.isEmpty() ? QString() : sqlite::quoted(keys.front());
    ahead.dataVersion = ahead.file.dataVersion();
    if (!ahead.keyColumn.isEmpty()) {
        ahead.rowids = rowidsInKeyOrder(connection, ahead.file.quotedTable(), ahead.keyColumn);
    }
    sqlite::exec(connection, QStringLiteral("COMMIT"));
}

// The one table being opened ahead, if any; the thread is joined before the program ends.
class Ahead {
public:
    ~Ahead() { finish(); }

    void start(const QString& file, const QString& tableName) {
        std::lock_guard lock(mutex_);
        finishLocked();
        pending_ = std::make_unique<OpenedAhead>();
        // The thread has the object to itself until it is joined.
        worker_ = std::thread([target = pending_.get(), path = absolute(file), tableName] {
            try {
                readAhead(*target, path, tableName);
            } catch (...) {
                target->dataVersion = -1; // left for open() to meet and report
            }
        });
    }

    std::unique_ptr<OpenedAhead> take(const QString& file, const QString& tableName) {
        std::lock_guard lock(mutex_);
        joinLocked();
        std::unique_ptr<OpenedAhead> done = std::move(pending_);
        if (!done || done->dataVersion < 0 || done->file.path() != absolute(file) ||
            done->file.tableName() != tableName) {
            return nullptr; // closed with `done`
        }
        return done;
    }

    void wait() {
        std::lock_guard lock(mutex_);
        joinLocked();
    }

    void finish() {
        std::lock_guard lock(mutex_);
        finishLocked();
    }

private:
    std::mutex mutex_;
    std::thread worker_;
    std::unique_ptr<OpenedAhead> pending_;

    void joinLocked() {
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    void finishLocked() {
        joinLocked();
        pending_.reset();
    }
};

Ahead& ahead() {
    static Ahead instance;
    return instance;
}

} // namespace

void openAhead(const QString& file, const QString& tableName) {
    ahead().start(file, tableName);
}

void waitForOpenAhead() {
    ahead().wait();
}

std::unique_ptr<OpenedAhead> takeOpenedAhead(const QString& file, const QString& tableName) {
    return ahead().take(file, tableName);
}

} // namespace db
