#pragma once

// Thin RAII helpers over the SQLite C API, private to the engine.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <sqlite3.h>

namespace db::sqlite {

QString quoted(const QString& identifier);

// Suffix of the hidden column that holds a field's collation key.
inline const QString kKeySuffix = QStringLiteral("__key");

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* connection, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return stmt_ != nullptr; }
    void bind(int index, const QString& text);
    void bind(int index, const QByteArray& utf8);
    void bind(int index, std::int64_t value);
    // True while a row is there; throws on an error. Resets itself after the last row.
    bool step();
    void reset();
    QString text(int column) const;
    const char* rawText(int column, int& bytes) const;
    std::int64_t int64(int column) const;

private:
    sqlite3* connection_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Throws platform::Error with SQLite's message for this connection.
[[noreturn]] void fail(sqlite3* connection, const QString& what);
void exec(sqlite3* connection, const QString& sql);

// Drops every index of the table and returns the CREATE INDEX statements that make them again:
// an index built from all its keys at once, after a bulk write, is several times faster than
// one that takes each key at a place of its own.
QStringList dropIndexes(sqlite3* connection, const QString& tableName);

// GLOB pattern matching every text that begins with `prefix` (its own wildcards taken
// literally), letter case counting.
QString globPrefix(const QString& prefix);

} // namespace db::sqlite
