/*
 * Reads and records the version a table file keeps of itself, and upgrades a file whose keys are
 * not the ones this program computes. upgradeTableFile reads the version, refuses a newer file,
 * copies the file beside itself and registers the key function on the connection. Inside one write
 * transaction it reads the version again, recomputes every key column through rekey, writes the
 * current version and raises the generation before committing. Afterwards it unregisters the
 * function, restores the page cache, truncates the log and removes the copy. copyFile uses
 * SQLite's backup interface, so the copy is consistent even while the file has a log.
 */
#include "platform/engine/CatalogueVersion.h"

#include "platform/core/Error.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace db {

namespace {

// The Name values of the version table's two rows.
const QString kFormatName = QStringLiteral("format");
const QString kKeysName = QStringLiteral("keys");
// The function the upgrade computes keys with, known only to its own connection.
constexpr const char* kKeyFunction = "cinodex_collation_key";
// The upgrade's page cache, in KiB: the indexes are built again from all keys at once.
constexpr int kUpgradeCacheKib = 48 * 1024;

// Quoted, because the name is put into SQL text rather than bound.
QString versionTable() {
    return sqlite::quoted(QString::fromLatin1(kVersionTable));
}

// A row that is found leaves the statement mid-step, so it is reset; a step that found none has
// already finished.
bool hasVersionTable(sqlite3* connection) {
    sqlite::Statement query(
        connection,
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    query.bind(1, QString::fromLatin1(kVersionTable));
    const bool found = query.step();
    if (found) {
        query.reset();
    }
    return found;
}

// sqlite3_value_bytes16 counts bytes, so it is halved to get UTF-16 code units; a NULL value gives
// a null pointer and is keyed as empty text. SQLITE_TRANSIENT makes SQLite copy the key, because
// `key` is gone when this returns.
void computeKey(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(arguments[0]));
    const int bytes = sqlite3_value_bytes16(arguments[0]);
    const QByteArray key =
        collationKey(QString::fromUtf16(text ? text : u"", static_cast<qsizetype>(bytes / 2)));
    sqlite3_result_text(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Builds one UPDATE for all key columns. A key whose field is a column gets `"key" =
// cinodex_collation_key("field")`; a key whose field is missing from the table is set to the empty
// text.
void rekey(TableFile& file) {
    sqlite3* connection = file.connection();
    const TableColumns& columns = file.columns();
    QStringList sets;
    for (const QString& key : columns.keys) {
        const QString field = TableColumns::fieldOfKey(key);
        const QString value = columns.fields.contains(field)
                                  ? QStringLiteral("%1(%2)").arg(QString::fromLatin1(kKeyFunction),
                                                                 sqlite::quoted(field))
                                  : QStringLiteral("''");
        sets << sqlite::quoted(key) + QStringLiteral(" = ") + value;
    }
    // A table without key columns is left alone, and its indexes are not dropped.
    if (sets.isEmpty()) {
        return;
    }
    // Re-keying every record through the indexes would insert each key at a place of its own:
    // they are dropped and made again from all keys at once.
    const QStringList indexes = sqlite::dropIndexes(connection, file.tableName());
    // dropIndexes returns the statements that made the indexes; running them after the update
    // builds each index once, from the final keys.
    sqlite::exec(connection, QStringLiteral("UPDATE %1 SET %2")
                                 .arg(file.quotedTable(), sets.join(QStringLiteral(", "))));
    for (const QString& index : indexes) {
        sqlite::exec(connection, index);
    }
}

std::int64_t recordCount(TableFile& file) {
    sqlite::Statement count(file.connection(),
                            QStringLiteral("SELECT count(*) FROM %1").arg(file.quotedTable()));
    std::int64_t records = 0;
    if (count.step()) {
        records = count.int64(0);
        count.reset();
    }
    return records;
}

// A consistent copy of the file, its log included, written under a name of its own and renamed
// into place when complete: a copy cut short is never taken for the original.
void copyFile(sqlite3* connection, const QString& target) {
    // A leftover partial copy is removed first, so the backup starts from a new file.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    sqlite3* copy = nullptr;
    const QString what = QStringLiteral("Cannot keep a copy of the catalogue as \"%1\"")
                             .arg(QDir::toNativeSeparators(target));
    // A failed open can still hand back a handle that holds the message, so the message is read
    // before the handle is closed.
    if (sqlite3_open_v2(partial.toUtf8().constData(), &copy,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(copy));
        sqlite3_close_v2(copy);
        throw platform::Error(what + QStringLiteral(": ") + reason);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", connection, "main");
    // A step of -1 copies every page in one call. When the backup cannot start, the destination
    // handle holds the error.
    int result = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
    if (backup) {
        sqlite3_backup_finish(backup);
    }
    QString reason = result == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(copy));
    // The copy's own log folded in, so that the copy is one file.
    if (reason.isEmpty() &&
        sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(copy));
    }
    sqlite3_close_v2(copy);
    if (!reason.isEmpty()) {
        QFile::remove(partial);
        throw platform::Error(what + QStringLiteral(": ") + reason);
    }
    // QFile::rename does not overwrite an existing file, so an older copy under the target name is
    // removed first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw platform::Error(what);
    }
}

// Two cases: an older format, or the current format with keys from another collation version.
QString upgradeNote(const QString& file, const FileVersion& from, std::int64_t records) {
    const QString native = QDir::toNativeSeparators(file);
    if (from.format < kCurrentFormat) {
        return QStringLiteral("The catalogue \"%1\" was made by an older version and has been "
                              "upgraded to format %2: the order keys of its %3 records were "
                              "computed anew for the Russian alphabetical order (Ё with Е, "
                              "letter case ignored).")
            .arg(native)
            .arg(kCurrentFormat)
            .arg(records);
    }
    return QStringLiteral("The collation library has changed since the catalogue \"%1\" was "
                          "last written (%2, now %3): the order keys of its %4 records were "
                          "computed anew.")
        .arg(native, from.keys, collationVersion())
        .arg(records);
}

} // namespace

// A file without the version table keeps the default, format 1.
FileVersion FileVersion::read(sqlite3* connection) {
    FileVersion version;
    if (!hasVersionTable(connection)) {
        return version;
    }
    sqlite::Statement query(connection,
                            QStringLiteral("SELECT Name, Value FROM %1").arg(versionTable()));
    // Any format that cannot be parsed, and a missing format row, becomes kCurrentFormat + 1, so
    // the file counts as newer and is refused. For example, Value "2" gives 2, while "x" gives 3.
    version.format = 0; // a version table without a format is no version this program knows
    while (query.step()) {
        const QString name = query.text(0);
        if (name == kFormatName) {
            bool ok = false;
            const int format = query.text(1).toInt(&ok);
            version.format = ok ? format : kCurrentFormat + 1;
        } else if (name == kKeysName) {
            version.keys = query.text(1);
        }
    }
    if (version.format == 0) {
        version.format = kCurrentFormat + 1;
    }
    return version;
}

QString newerFormatMessage(const QString& file, const FileVersion& version) {
    return QStringLiteral("The catalogue \"%1\" was made by a newer version of the program "
                          "(format %2; this version knows formats up to %3). It was not "
                          "changed; open it with the newer version")
        .arg(QDir::toNativeSeparators(file))
        .arg(version.format)
        .arg(kCurrentFormat);
}

// Clearing the rows before inserting leaves exactly one format row and one keys row, however often
// this runs.
void writeCurrentVersion(sqlite3* connection) {
    // No key and so no index: the file's indexes stay the table's own.
    sqlite::exec(connection, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Name TEXT NOT NULL, "
                                            "Value TEXT NOT NULL)")
                                 .arg(versionTable()));
    sqlite::exec(connection, QStringLiteral("DELETE FROM %1").arg(versionTable()));
    sqlite::Statement set(
        connection,
        QStringLiteral("INSERT INTO %1 (Name, Value) VALUES (?1, ?2)").arg(versionTable()));
    set.bind(1, kFormatName);
    set.bind(2, QString::number(kCurrentFormat));
    set.step();
    // Reset before binding again, so the statement runs a second time with the keys row.
    set.reset();
    set.bind(1, kKeysName);
    set.bind(2, collationVersion());
    set.step();
}

// For example, "dir/books.db" gives "dir/books.before-upgrade.db". completeBaseName drops only the
// last suffix, so "a.b.db" gives "a.b.before-upgrade.db".
QString upgradeBackupOf(const QString& file) {
    const QFileInfo info(file);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".before-upgrade.db"));
}

QString upgradeTableFile(TableFile& file) {
    sqlite3* connection = file.connection();
    const QString backup = upgradeBackupOf(file.path());
    FileVersion version = FileVersion::read(connection);
    if (version.newer()) {
        throw platform::Error(newerFormatMessage(file.path(), version));
    }
    if (!version.needsUpgrade()) {
        // Left by an upgrade whose commit came before it could be removed.
        if (QFileInfo::exists(backup)) {
            QFile::remove(backup);
        }
        return {};
    }
    // The copy is made before the write transaction starts.
    copyFile(connection, backup);
    const int busyMs = 5000;
    // The connection waits up to 5 s for another writer instead of failing at once.
    sqlite3_busy_timeout(connection, busyMs);
    sqlite3_create_function_v2(connection, kKeyFunction, 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                               nullptr, computeKey, nullptr, nullptr, nullptr);
    // A negative cache_size is read as KiB.
    sqlite::exec(connection, QStringLiteral("PRAGMA cache_size=-%1").arg(kUpgradeCacheKib));
    std::int64_t records = 0;
    {
        WriteTransaction transaction(connection);
        // Another copy of the program may have upgraded it meanwhile.
        version = FileVersion::read(connection);
        if (version.newer()) {
            throw platform::Error(newerFormatMessage(file.path(), version));
        }
        // When another copy already upgraded the file, nothing is written and `records` stays 0.
        if (version.needsUpgrade()) {
            records = recordCount(file);
            rekey(file);
            writeCurrentVersion(connection);
            Generation::raise(connection);
            transaction.commit();
        }
    }
    // Passing null callbacks removes the function from the connection.
    sqlite3_create_function_v2(connection, kKeyFunction, 1, SQLITE_UTF16, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    // -2000 (2000 KiB) is SQLite's default page cache.
    sqlite::exec(connection, QStringLiteral("PRAGMA cache_size=-2000"));
    // Every record was rewritten: folded into the file now, the log does not stay that large.
    sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    QFile::remove(backup);
    // `version` is the one read inside the transaction, so an upgrade finished by another copy
    // gives an empty note.
    return version.needsUpgrade() ? upgradeNote(file.path(), version, records) : QString();
}

} // namespace db
