#include "platform/engine/TableReader.h"

#include "platform/core/Error.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Sqlite.h"

#include <QDir>

namespace db {

namespace {

QString tableFile(const QString& folder, const QString& tableName) {
    return QDir(folder).filePath(tableName + QStringLiteral(".db"));
}

struct Connection {
    sqlite3* handle = nullptr;
    Connection(const QString& file, int flags) {
        // One thread at a time uses a connection: SQLite need not lock each call. Reading opens
        // as the program opens a read-only file: nothing is created beside it.
        const int result = flags == SQLITE_OPEN_READONLY
                               ? openTableFile(file, true, &handle)
                               : sqlite3_open_v2(file.toUtf8().constData(), &handle,
                                                 flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (result != SQLITE_OK) {
            sqlite::fail(handle, QStringLiteral("Cannot open \"%1\"").arg(file));
        }
        sqlite3_busy_timeout(handle, 2000);
    }
    ~Connection() { sqlite3_close_v2(handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

struct Columns {
    QStringList fields;
    QStringList keys; // key columns, each named after its field
};

Columns readColumns(sqlite3* connection, const QString& tableName, const QString& file) {
    Columns columns;
    sqlite::Statement info(connection,
                           QStringLiteral("PRAGMA table_info(%1)").arg(sqlite::quoted(tableName)));
    while (info.step()) {
        const QString name = info.text(1);
        (name.endsWith(sqlite::kKeySuffix) ? columns.keys : columns.fields) << name;
    }
    if (columns.fields.isEmpty()) {
        throw platform::Error(QStringLiteral("\"%1\" has no table \"%2\"").arg(file, tableName));
    }
    return columns;
}

QString keyOf(const QString& field) {
    return field + sqlite::kKeySuffix;
}

} // namespace

struct TableReader::Impl {
    QString file;
    QString tableName;
    Connection connection;
    Columns columns;
    QString matchField;
    QString matchText;
    Impl(const QString& folder, const QString& table)
        : file(tableFile(folder, table)), tableName(table), connection(file, SQLITE_OPEN_READONLY),
          columns(readColumns(connection.handle, table, file)) {
        // A pass in index order visits the pages in no order: a page cache of its own keeps the
        // index's pages and the recently read table pages at hand, so each is read once, while
        // the process stays small whatever the file's size (a memory map would count every page
        // of the file it touched as the process's own).
        sqlite3_exec(connection.handle, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    }
};

TableReader::TableReader(const QString& folder, const QString& tableName)
    : d_(std::make_unique<Impl>(folder, tableName)) {}

TableReader::~TableReader() = default;

QStringList TableReader::fieldNames() const {
    return d_->columns.fields;
}

void TableReader::setMatch(const QString& field, const QString& text) {
    if (!d_->columns.fields.contains(field)) {
        throw platform::Error(QStringLiteral("Field \"%1\" not found").arg(field));
    }
    d_->matchField = field;
    d_->matchText = text;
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
                      .arg(selected.join(QLatin1Char(',')), sqlite::quoted(d_->tableName));
    const bool prefix = d_->matchText.size() >= 2 && d_->matchText.endsWith(QLatin1Char('*'));
    if (!d_->matchField.isEmpty()) {
        sql += QStringLiteral(" WHERE %1 %2 ?1")
                   .arg(sqlite::quoted(d_->matchField),
                        prefix ? QStringLiteral("GLOB") : QStringLiteral("="));
    }
    if (!keyField.isEmpty()) {
        if (!d_->columns.keys.contains(keyOf(keyField))) {
            throw platform::Error(QStringLiteral("Field \"%1\" has no index").arg(keyField));
        }
        sql += QStringLiteral(" ORDER BY %1, rowid").arg(sqlite::quoted(keyOf(keyField)));
    }
    sqlite::Statement query(d_->connection.handle, sql);
    if (!d_->matchField.isEmpty()) {
        query.bind(1, prefix ? sqlite::globPrefix(d_->matchText.chopped(1)) : d_->matchText);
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
    const QString file = tableFile(folder, tableName);
    Connection connection(file, SQLITE_OPEN_READONLY);
    QStringList problems;
    sqlite::Statement check(connection.handle, quick ? QStringLiteral("PRAGMA quick_check")
                                                     : QStringLiteral("PRAGMA integrity_check"));
    while (check.step()) {
        const QString line = check.text(0);
        if (line != QLatin1String("ok")) {
            problems << line;
        }
    }
    readColumns(connection.handle, tableName, file); // a sound file without the table fails too
    return problems;
}

namespace {

template <typename Visit>
void visitStaleKeys(sqlite3* connection, const QString& tableName, const QString& file,
                    Visit visit) {
    const Columns columns = readColumns(connection, tableName, file);
    for (const QString& key : columns.keys) {
        const QString field = key.chopped(sqlite::kKeySuffix.size());
        if (!columns.fields.contains(field)) {
            continue;
        }
        sqlite::Statement query(connection, QStringLiteral("SELECT rowid, %1, %2 FROM %3")
                                                .arg(sqlite::quoted(field), sqlite::quoted(key),
                                                     sqlite::quoted(tableName)));
        while (query.step()) {
            int bytes = 0;
            const char* raw = query.rawText(2, bytes);
            const QString value = query.text(1);
            const QByteArray expected = collationKey(value);
            if (expected != QByteArray::fromRawData(raw, bytes)) {
                visit(StaleKey{query.int64(0), field, value}, key, expected);
            }
        }
    }
}

} // namespace

std::vector<StaleKey> staleKeys(const QString& folder, const QString& tableName) {
    const QString file = tableFile(folder, tableName);
    Connection connection(file, SQLITE_OPEN_READONLY);
    std::vector<StaleKey> stale;
    visitStaleKeys(
        connection.handle, tableName, file,
        [&](const StaleKey& found, const QString&, const QByteArray&) { stale.push_back(found); });
    return stale;
}

int rewriteStaleKeys(const QString& folder, const QString& tableName) {
    const QString file = tableFile(folder, tableName);
    Connection connection(file, SQLITE_OPEN_READWRITE);
    struct Fix {
        std::int64_t rowid;
        QString keyColumn;
        QByteArray key;
    };
    std::vector<Fix> fixes;
    visitStaleKeys(connection.handle, tableName, file,
                   [&](const StaleKey& found, const QString& keyColumn, const QByteArray& key) {
                       fixes.push_back({found.rowid, keyColumn, key});
                   });
    if (fixes.empty()) {
        return 0;
    }
    sqlite::exec(connection.handle, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const Fix& fix : fixes) {
            sqlite::Statement update(
                connection.handle,
                QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2")
                    .arg(sqlite::quoted(tableName), sqlite::quoted(fix.keyColumn)));
            update.bind(1, fix.key);
            update.bind(2, fix.rowid);
            update.step();
        }
        Generation::raise(connection.handle);
        sqlite::exec(connection.handle, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(connection.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return static_cast<int>(fixes.size());
}

} // namespace db
