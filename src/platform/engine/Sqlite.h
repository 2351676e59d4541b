#pragma once

// Thin RAII helpers over the SQLite C API, private to the engine.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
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

// Bytes read at a time from a text held in a blob handle: a long text is never held twice, as
// UTF-8 and as UTF-16, only the decoded text and one piece.
inline constexpr int kTextPieceBytes = 64 * 1024;

// A value opened for reading in place, without stepping a statement that would copy it whole.
class Blob {
public:
    // Nothing when the value cannot be opened so (no such row, a NULL or a number, a view).
    static std::optional<Blob> open(sqlite3* connection, const QString& table,
                                    const QString& column, std::int64_t rowid);
    ~Blob();
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&&) = delete;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // The value's UTF-8 bytes as text, decoded `pieceBytes` at a time, exactly as
    // QString::fromUtf8 decodes them all at once (invalid bytes included); nothing when a read
    // fails, as when the row was changed meanwhile.
    std::optional<QString> text(int pieceBytes = kTextPieceBytes) const;

private:
    explicit Blob(sqlite3_blob* blob) : blob_(blob) {}
    sqlite3_blob* blob_ = nullptr;
};

// Whether the file keeps its texts as UTF-8, the only form read in place.
bool holdsUtf8(sqlite3* connection);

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
