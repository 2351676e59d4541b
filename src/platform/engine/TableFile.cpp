#include "platform/engine/TableFile.h"

#include "platform/core/Error.h"

#include <QDir>
#include <utility>

namespace db {

namespace {

// The width in "VARCHAR(n)"; 0 for a type without one.
int declaredWidth(const QString& declaredType) {
    // Example: "VARCHAR(40)" has open 7 and close 10, so the text between is "40" and the width is
    // 40. "TEXT", "VARCHAR(0)" and "VARCHAR(x)" all give 0.
    const qsizetype open = declaredType.indexOf(QLatin1Char('('));
    const qsizetype close = declaredType.indexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) {
        return 0;
    }
    bool ok = false;
    const int width = declaredType.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
    return ok && width > 0 ? width : 0;
}

} // namespace

TableColumns TableColumns::read(sqlite3* connection, const QString& tableName) {
    TableColumns columns;
    sqlite::Statement info(connection,
                           QStringLiteral("PRAGMA table_info(%1)").arg(sqlite::quoted(tableName)));
    // Column 1 of each table_info row is the name and column 2 the declared type. A table that
    // does not exist yields no rows, so every list stays empty. widths grows only beside fields,
    // which keeps the two parallel.
    while (info.step()) {
        const QString name = info.text(1);
        if (name.endsWith(sqlite::kKeySuffix)) {
            columns.keys << name;
        } else {
            columns.fields << name;
            columns.widths.push_back(declaredWidth(info.text(2)));
        }
    }
    return columns;
}

QString TableColumns::fieldOfKey(const QString& keyColumn) {
    return keyColumn.endsWith(sqlite::kKeySuffix) ? keyColumn.chopped(sqlite::kKeySuffix.size())
                                                  : QString();
}

int TableColumns::fieldIndex(const QString& name) const {
    // A linear search; when two fields differ only in letter case, the first one is returned.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString TableFile::pathIn(const QString& folder, const QString& tableName) {
    return QDir(folder).filePath(tableName + QStringLiteral(".db"));
}

TableFile::TableFile(const QString& folder, const QString& tableName, int flags)
    : path_(pathIn(folder, tableName)), tableName_(tableName) {
    // One thread at a time uses a connection: SQLite need not lock each call.
    if (sqlite3_open_v2(path_.toUtf8().constData(), &connection_, flags | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and that handle must still be
        // closed. fail receives it to read SQLite's message, and it is closed before the exception
        // leaves, since no destructor runs for a constructor that throws.
        const QString what = QStringLiteral("Cannot open \"%1\"").arg(path_);
        sqlite3* failed = std::exchange(connection_, nullptr);
        try {
            sqlite::fail(failed, what);
        } catch (...) {
            sqlite3_close_v2(failed);
            throw;
        }
    }
}

TableFile::TableFile(const QString& file, const QString& tableName, sqlite3* connection)
    : path_(file), tableName_(tableName), connection_(connection) {}

TableFile::~TableFile() {
    // The statement goes first, because sqlite3_close_v2 keeps a connection alive while statements
    // prepared on it remain.
    dataVersion_ = sqlite::Statement();
    sqlite3_close_v2(connection_);
}

TableFile::TableFile(TableFile&& other) noexcept
    : path_(std::move(other.path_)), tableName_(std::move(other.tableName_)),
      connection_(std::exchange(other.connection_, nullptr)), columns_(std::move(other.columns_)),
      columnsRead_(other.columnsRead_), dataVersion_(std::move(other.dataVersion_)) {}

TableFile& TableFile::operator=(TableFile&& other) noexcept {
    if (this != &other) {
        dataVersion_ = sqlite::Statement();
        sqlite3_close_v2(connection_);
        path_ = std::move(other.path_);
        tableName_ = std::move(other.tableName_);
        connection_ = std::exchange(other.connection_, nullptr);
        columns_ = std::move(other.columns_);
        columnsRead_ = other.columnsRead_;
        dataVersion_ = std::move(other.dataVersion_);
    }
    return *this;
}

sqlite3* TableFile::release() {
    // The statement belongs to the connection being handed over, so it is dropped rather than left
    // on a connection this object no longer closes.
    dataVersion_ = sqlite::Statement();
    return std::exchange(connection_, nullptr);
}

const TableColumns& TableFile::columns() {
    // The flag, not an empty result, marks the read as done, so a file without the table is
    // queried only once.
    if (!columnsRead_) {
        columns_ = TableColumns::read(connection_, tableName_);
        columnsRead_ = true;
    }
    return columns_;
}

const TableColumns& TableFile::requireColumns() {
    if (columns().fields.isEmpty()) {
        throw platform::Error(QStringLiteral("\"%1\" has no table \"%2\"").arg(path_, tableName_));
    }
    return columns_;
}

std::int64_t TableFile::dataVersion() {
    // Prepared once and reset after each row, so the next call runs it afresh; when no row comes
    // back, -1 is returned.
    if (!dataVersion_.valid()) {
        dataVersion_ = sqlite::Statement(connection_, QStringLiteral("PRAGMA data_version"));
    }
    std::int64_t version = -1;
    if (dataVersion_.step()) {
        version = dataVersion_.int64(0);
        dataVersion_.reset();
    }
    return version;
}

} // namespace db
