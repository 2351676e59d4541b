#include "platform/engine/Sqlite.h"

#include "platform/core/Error.h"

namespace db::sqlite {

QString quoted(const QString& identifier) {
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void fail(sqlite3* connection, const QString& what) {
    const QString reason = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                                      : QStringLiteral("out of memory");
    throw platform::Error(what + QStringLiteral(": ") + reason);
}

void exec(sqlite3* connection, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, &message) !=
        SQLITE_OK) {
        const QString reason = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw platform::Error(reason);
    }
}

Statement::Statement(sqlite3* connection, const QString& sql) : connection_(connection) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(connection, utf8.constData(), static_cast<int>(utf8.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
        fail(connection, QStringLiteral("Cannot prepare a statement"));
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        connection_ = other.connection_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::bind(int index, const QString& text) {
    bind(index, text.toUtf8());
}

void Statement::bind(int index, const QByteArray& utf8) {
    sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE) {
        // sqlite3_reset keeps the statement's error for sqlite3_errmsg.
        fail(connection_, QStringLiteral("Database error"));
    }
    return false;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

QString Statement::text(int column) const {
    int bytes = 0;
    const char* data = rawText(column, bytes);
    return QString::fromUtf8(data, bytes);
}

const char* Statement::rawText(int column, int& bytes) const {
    const auto* data = sqlite3_column_text(stmt_, column);
    bytes = sqlite3_column_bytes(stmt_, column);
    return data ? reinterpret_cast<const char*>(data) : "";
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QString globPrefix(const QString& prefix) {
    QString pattern;
    for (const QChar ch : prefix) {
        if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('[')) {
            pattern += QLatin1Char('[') + ch + QLatin1Char(']');
        } else {
            pattern += ch;
        }
    }
    return pattern + QLatin1Char('*');
}

QStringList dropIndexes(sqlite3* connection, const QString& tableName) {
    QStringList names;
    QStringList statements;
    Statement indexes(connection, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = "
                                                 "'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
    indexes.bind(1, tableName);
    while (indexes.step()) {
        names << indexes.text(0);
        statements << indexes.text(1);
    }
    for (const QString& name : names) {
        exec(connection, QStringLiteral("DROP INDEX %1").arg(quoted(name)));
    }
    return statements;
}

} // namespace db::sqlite
