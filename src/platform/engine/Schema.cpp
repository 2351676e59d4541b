#include "platform/engine/Schema.h"

#include "platform/core/Error.h"
#include "platform/engine/CatalogueVersion.h"
#include "platform/engine/Collation.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/TableFile.h"

#include <QFileInfo>

namespace db {

namespace {

QString columnDefinition(const FieldDef& field) {
    const QString type =
        field.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(field.size) : QStringLiteral("TEXT");
    return sqlite::quoted(field.name) + QLatin1Char(' ') + type +
           QStringLiteral(" NOT NULL DEFAULT ''");
}

QString createTableSql(const TableDef& def) {
    QStringList columns;
    for (const FieldDef& field : def.fields) {
        columns << columnDefinition(field);
    }
    QStringList keyed;
    for (const auto& index : def.indexes) {
        if (!keyed.contains(index.second)) {
            keyed << index.second;
            columns << sqlite::quoted(index.second + sqlite::kKeySuffix) +
                           QStringLiteral(" TEXT NOT NULL DEFAULT ''");
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(sqlite::quoted(def.name), columns.join(QStringLiteral(", ")));
}

QStringList createIndexSql(const TableDef& def) {
    QStringList statements;
    for (const auto& [indexName, keyField] : def.indexes) {
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(sqlite::quoted(indexName), sqlite::quoted(def.name),
                               sqlite::quoted(keyField + sqlite::kKeySuffix));
    }
    // A filter gives its matches in the order of the first index, so the lookup index carries
    // that key too and the matches come out sorted.
    const QString orderKey =
        def.indexes.empty() ? QString()
                            : QStringLiteral(", ") +
                                  sqlite::quoted(def.indexes.front().second + sqlite::kKeySuffix);
    for (const QString& field : def.filterFields) {
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3%4)")
                          .arg(sqlite::quoted(def.name + QStringLiteral("__") + field),
                               sqlite::quoted(def.name), sqlite::quoted(field), orderKey);
    }
    return statements;
}

} // namespace

void createTable(const QString& folder, const TableDef& definition) {
    const QString file = TableFile::pathIn(folder, definition.name);
    if (QFileInfo::exists(file)) {
        throw platform::Error(QStringLiteral("Table \"%1\" already exists").arg(file));
    }
    struct Connection {
        sqlite3* handle = nullptr;
        ~Connection() { sqlite3_close_v2(handle); }
    } connection;
    if (sqlite3_open_v2(file.toUtf8().constData(), &connection.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite::fail(connection.handle, QStringLiteral("Cannot create \"%1\"").arg(file));
    }
    try {
        sqlite::exec(connection.handle, QStringLiteral("PRAGMA journal_mode=WAL"));
        sqlite::exec(connection.handle, QStringLiteral("BEGIN"));
        sqlite::exec(connection.handle, createTableSql(definition));
        for (const QString& sql : createIndexSql(definition)) {
            sqlite::exec(connection.handle, sql);
        }
        writeCurrentVersion(connection.handle);
        sqlite::exec(connection.handle, QStringLiteral("COMMIT"));
    } catch (const platform::Error& error) {
        sqlite3_close_v2(connection.handle);
        connection.handle = nullptr;
        QFile::remove(file);
        throw platform::Error(
            QStringLiteral("Cannot create \"%1\": %2").arg(file, error.message()));
    }
}

// ---------------------------------------------------------------------------------------------

// The page cache of a TableWriter, in KiB.
constexpr int kWriterCacheKib = 48 * 1024;
// How long a TableWriter waits for another connection's write to end.
constexpr int kWriterBusyMilliseconds = 5000;

struct TableWriter::Impl {
    TableFile file;
    sqlite::Statement insert;
    std::vector<int> keyOf; // for each key column, the field whose key it holds
    int fieldCount = 0;
    bool committed = false;
    QStringList setAsideIndexes; // CREATE INDEX statements to run again at the commit
    QString upgradeNote;
};

namespace {

// An empty table's indexes are dropped for the append and made again before the commit, in the
// same transaction: building an index from all its keys at once is several times faster than
// inserting the keys one by one in no order. A table that holds records keeps its indexes (a
// few films added to a large catalogue would otherwise pay for indexing all of it).
QStringList setIndexesAsideWhenEmpty(sqlite3* connection, const QString& tableName) {
    sqlite::Statement any(
        connection, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(sqlite::quoted(tableName)));
    const bool empty = !any.step();
    any.reset();
    if (!empty) {
        return {};
    }
    return sqlite::dropIndexes(connection, tableName);
}

} // namespace

TableWriter::TableWriter(const QString& folder, const QString& tableName)
    : d_(std::make_unique<Impl>()) {
    d_->file = TableFile(folder, tableName, SQLITE_OPEN_READWRITE);
    // Rows are keyed by the current rule: an older file is brought to it first.
    d_->upgradeNote = upgradeTableFile(d_->file);
    const TableColumns& columnsInFile = d_->file.columns();
    const QStringList& fields = columnsInFile.fields;
    const QStringList& keys = columnsInFile.keys;
    for (const QString& key : keys) {
        d_->keyOf.push_back(static_cast<int>(fields.indexOf(TableColumns::fieldOfKey(key))));
    }
    d_->fieldCount = static_cast<int>(fields.size());
    QStringList columns;
    QStringList marks;
    for (const QString& name : fields + keys) {
        columns << sqlite::quoted(name);
        marks << QStringLiteral("?");
    }
    // A copy of the program that is saving a record holds the write lock for a moment.
    sqlite3_busy_timeout(d_->file.connection(), kWriterBusyMilliseconds);
    // A large append inserts into each index in key order, not in file order: with SQLite's
    // small default cache the same index pages are spilled to the journal again and again.
    sqlite::exec(d_->file.connection(),
                 QStringLiteral("PRAGMA cache_size=-%1").arg(kWriterCacheKib));
    // The write lock from the start: the table stays as found (empty or not) until the commit.
    sqlite::exec(d_->file.connection(), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        d_->setAsideIndexes = setIndexesAsideWhenEmpty(d_->file.connection(), tableName);
        d_->insert = sqlite::Statement(
            d_->file.connection(),
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(sqlite::quoted(tableName), columns.join(','), marks.join(',')));
    } catch (...) {
        sqlite3_exec(d_->file.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

TableWriter::~TableWriter() {
    if (d_ && !d_->committed) {
        sqlite3_exec(d_->file.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TableWriter::append(const QStringList& values) {
    for (int i = 0; i < d_->fieldCount; ++i) {
        d_->insert.bind(i + 1, i < values.size() ? values.at(i) : QString());
    }
    for (size_t k = 0; k < d_->keyOf.size(); ++k) {
        const int field = d_->keyOf[k];
        const QString value = field >= 0 && field < values.size() ? values.at(field) : QString();
        d_->insert.bind(d_->fieldCount + static_cast<int>(k) + 1, collationKey(value));
    }
    d_->insert.step();
    d_->insert.reset();
}

const QString& TableWriter::upgradeNote() const {
    return d_->upgradeNote;
}

void TableWriter::commit() {
    d_->insert = sqlite::Statement();
    for (const QString& statement : d_->setAsideIndexes) {
        sqlite::exec(d_->file.connection(), statement);
    }
    Generation::raise(d_->file.connection());
    sqlite::exec(d_->file.connection(), QStringLiteral("COMMIT"));
    d_->committed = true;
}

} // namespace db
