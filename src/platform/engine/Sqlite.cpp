#include "platform/engine/Sqlite.h"

#include "platform/core/Error.h"

#include <QStringDecoder>
#include <algorithm>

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

std::optional<Blob> Blob::open(sqlite3* connection, const QString& table, const QString& column,
                               std::int64_t rowid) {
    sqlite3_blob* blob = nullptr;
    const int rc = sqlite3_blob_open(connection, "main", table.toUtf8().constData(),
                                     column.toUtf8().constData(), rowid, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob); // a failed open may still hand back a handle to free
        return std::nullopt;
    }
    return Blob(blob);
}

Blob::~Blob() {
    sqlite3_blob_close(blob_);
}

Blob::Blob(Blob&& other) noexcept : blob_(other.blob_) {
    other.blob_ = nullptr;
}

namespace {

// How many bytes the UTF-8 sequence that begins with `lead` has; 1 for a byte that cannot begin
// one (the decoder then replaces it alone).
int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xC0 && lead <= 0xDF ? 2 : 1;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Where the bytes of `piece` can be cut so that no character is split: before a sequence whose
// last bytes lie beyond the piece, else the whole piece. Only the last lead byte matters: a
// sequence that begins earlier ends, valid or not, where the next lead byte begins.
qsizetype completeSequences(QByteArrayView piece) {
    const qsizetype size = piece.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
        const auto byte = static_cast<unsigned char>(piece[size - back]);
        if (!isContinuation(byte)) {
            return sequenceLength(byte) > back ? size - back : size;
        }
    }
    return size;
}

} // namespace

std::optional<QString> Blob::text(int pieceBytes) const {
    const int total = sqlite3_blob_bytes(blob_);
    // UTF-8 never needs more UTF-16 units than it has bytes; the rest is given back at the end.
    QString text(total, Qt::Uninitialized);
    QChar* out = text.data();
    // Stateless, with the carry below, so that a text cut short at its very end is replaced as
    // the one-shot decoder replaces it. Like it, a byte order mark is dropped at the start only.
    QStringDecoder first(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QStringDecoder rest(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QByteArray buffer(std::min(total, pieceBytes) + 3, Qt::Uninitialized);
    int carried = 0; // bytes of a character the last piece cut, moved to the buffer's start
    for (int offset = 0; offset < total;) {
        const int length = std::min(pieceBytes, total - offset);
        QStringDecoder& decoder = offset == carried ? first : rest; // the text's first bytes?
        if (sqlite3_blob_read(blob_, buffer.data() + carried, length, offset) != SQLITE_OK) {
            return std::nullopt;
        }
        offset += length;
        const QByteArrayView piece(buffer.constData(), carried + length);
        const qsizetype whole = offset < total ? completeSequences(piece) : piece.size();
        out = decoder.appendToBuffer(out, piece.first(whole));
        carried = static_cast<int>(piece.size() - whole);
        std::copy(buffer.constData() + whole, buffer.constData() + piece.size(), buffer.data());
    }
    text.resize(out - text.constData());
    text.squeeze();
    return text;
}

bool holdsUtf8(sqlite3* connection) {
    Statement encoding(connection, QStringLiteral("PRAGMA encoding"));
    const bool utf8 = encoding.step() && encoding.text(0) == QLatin1String("UTF-8");
    encoding.reset();
    return utf8;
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
