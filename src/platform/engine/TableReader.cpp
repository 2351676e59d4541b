#include "platform/engine/TableReader.h"

#include "platform/core/Error.h"
#include "platform/engine/CatalogueVersion.h"
#include "platform/engine/Collation.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/Filter.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/TableFile.h"

#include <optional>

namespace db {

namespace {

// A table file opened for a pass over it: a copy of the program that is saving a record holds
// the write lock for a moment.
//
// Reading opens as the program opens a read-only file, so nothing is created beside it and a
// catalogue the user may only read can be read.
TableFile openForPass(const QString& folder, const QString& tableName, bool writable = false) {
    if (writable) {
        TableFile file(folder, tableName, SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(file.connection(), 2000);
        return file;
    }
    const QString path = TableFile::pathIn(folder, tableName);
    sqlite3* connection = nullptr;
    const int result = openTableFile(path, true, &connection);
    TableFile file(path, tableName, connection); // closes the connection should opening fail
    if (result != SQLITE_OK) {
        sqlite::fail(connection, QStringLiteral("Cannot open \"%1\"").arg(path));
    }
    sqlite3_busy_timeout(connection, 2000);
    return file;
}

// A file made by a newer version is not read: what its columns mean may have changed.
FileVersion readableVersion(TableFile& file) {
    const FileVersion version = FileVersion::read(file.connection());
    if (version.newer()) {
        throw platform::Error(newerFormatMessage(file.path(), version));
    }
    return version;
}

} // namespace

struct TableReader::Impl {
    TableFile file;
    TableColumns columns;
    FileVersion version;
    std::optional<Filter> match;
    Impl(const QString& folder, const QString& table)
        : file(openForPass(folder, table)), columns(file.requireColumns()),
          version(readableVersion(file)) {
        // A pass in index order visits the pages in no order: a page cache of its own keeps the
        // index's pages and the recently read table pages at hand, so each is read once, while
        // the process stays small whatever the file's size (a memory map would count every page
        // of the file it touched as the process's own).
        sqlite3_exec(file.connection(), "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    }
};

TableReader::TableReader(const QString& folder, const QString& tableName)
    : d_(std::make_unique<Impl>(folder, tableName)) {}

TableReader::~TableReader() = default;

const FileVersion& TableReader::version() const {
    return d_->version;
}

QStringList TableReader::fieldNames() const {
    return d_->columns.fields;
}

void TableReader::setMatch(const QString& field, const QString& text) {
    const int index = static_cast<int>(d_->columns.fields.indexOf(field));
    if (index < 0) {
        throw platform::Error(QStringLiteral("Field \"%1\" not found").arg(field));
    }
    d_->match.emplace(d_->columns, index, text);
}

void TableReader::forEach(const QString& keyField,
                          const std::function<bool(const QStringList&)>& take) {
    QStringList values;
    forEachUtf8(keyField, [&](const QByteArrayList& utf8) {
        values.clear();
        for (const QByteArray& value : utf8) {
            values << QString::fromUtf8(value);
        }
        return take(values);
    });
}

void TableReader::forEachUtf8(const QString& keyField,
                              const std::function<bool(const QByteArrayList&)>& take) {
    QStringList selected;
    for (const QString& field : d_->columns.fields) {
        selected << sqlite::quoted(field);
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(selected.join(QLatin1Char(',')), d_->file.quotedTable());
    if (d_->match) {
        sql += QStringLiteral(" WHERE ") + d_->match->where();
    }
    if (!keyField.isEmpty()) {
        const QString keyColumn = TableColumns::keyOf(keyField);
        if (!d_->columns.keys.contains(keyColumn)) {
            throw platform::Error(QStringLiteral("Field \"%1\" has no index").arg(keyField));
        }
        sql += QStringLiteral(" ORDER BY %1, rowid").arg(sqlite::quoted(keyColumn));
    }
    sqlite::Statement query(d_->file.connection(), sql);
    if (d_->match) {
        query.bind(1, d_->match->parameter());
    }
    const int count = static_cast<int>(d_->columns.fields.size());
    QByteArrayList values;
    while (query.step()) {
        values.clear();
        for (int i = 0; i < count; ++i) {
            int bytes = 0;
            const char* text = query.rawText(i, bytes);
            values << QByteArray::fromRawData(text ? text : "", bytes);
        }
        if (!take(values)) {
            query.reset();
            return;
        }
    }
}

QStringList integrityProblems(const QString& folder, const QString& tableName, bool quick) {
    TableFile file = openForPass(folder, tableName);
    QStringList problems;
    sqlite::Statement check(file.connection(), quick ? QStringLiteral("PRAGMA quick_check")
                                                     : QStringLiteral("PRAGMA integrity_check"));
    try {
        while (check.step()) {
            const QString line = check.text(0);
            if (line != QLatin1String("ok")) {
                problems << line;
            }
        }
    } catch (const platform::Error&) {
        // A page too damaged for the check itself to read is what the check looks for.
        const int code = sqlite3_errcode(file.connection()) & 0xff;
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB) {
            throw;
        }
        return {QString::fromUtf8(sqlite3_errmsg(file.connection()))};
    }
    file.requireColumns(); // a sound file without the table fails too
    return problems;
}

namespace {

// Keys are judged by the rule the file says they were written with: an older file's keys are
// not stale, only older (its upgrade re-keys them all).
template <typename Visit> void visitStaleKeys(TableFile& file, Visit visit) {
    const TableColumns& columns = file.requireColumns();
    const KeyRule rule = readableVersion(file).keyRule();
    sqlite3* connection = file.connection();
    for (const QString& key : columns.keys) {
        const QString field = TableColumns::fieldOfKey(key);
        if (!columns.fields.contains(field)) {
            continue;
        }
        sqlite::Statement query(
            connection, QStringLiteral("SELECT rowid, %1, %2 FROM %3")
                            .arg(sqlite::quoted(field), sqlite::quoted(key), file.quotedTable()));
        while (query.step()) {
            int bytes = 0;
            const char* raw = query.rawText(2, bytes);
            const QString value = query.text(1);
            const QByteArray expected = collationKey(value, rule);
            if (expected != QByteArray::fromRawData(raw, bytes)) {
                visit(StaleKey{query.int64(0), field, value}, key, expected);
            }
        }
    }
}

} // namespace

std::vector<StaleKey> staleKeys(const QString& folder, const QString& tableName) {
    TableFile file = openForPass(folder, tableName);
    std::vector<StaleKey> stale;
    visitStaleKeys(file, [&](const StaleKey& found, const QString&, const QByteArray&) {
        stale.push_back(found);
    });
    return stale;
}

int rewriteStaleKeys(const QString& folder, const QString& tableName, QString* upgradeNote) {
    TableFile file = openForPass(folder, tableName, true);
    sqlite3* connection = file.connection();
    file.requireColumns();
    const QString note = upgradeTableFile(file);
    if (upgradeNote) {
        *upgradeNote = note;
    }
    struct Fix {
        std::int64_t rowid;
        QString keyColumn;
        QByteArray key;
    };
    std::vector<Fix> fixes;
    visitStaleKeys(file,
                   [&](const StaleKey& found, const QString& keyColumn, const QByteArray& key) {
                       fixes.push_back({found.rowid, keyColumn, key});
                   });
    if (fixes.empty()) {
        return 0;
    }
    sqlite::exec(connection, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const Fix& fix : fixes) {
            sqlite::Statement update(connection,
                                     QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2")
                                         .arg(file.quotedTable(), sqlite::quoted(fix.keyColumn)));
            update.bind(1, fix.key);
            update.bind(2, fix.rowid);
            update.step();
        }
        Generation::raise(connection);
        sqlite::exec(connection, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return static_cast<int>(fixes.size());
}

} // namespace db
