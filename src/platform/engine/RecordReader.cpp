#include "platform/engine/RecordReader.h"

#include "platform/core/Error.h"
#include "platform/engine/TableFile.h"

namespace db {

RecordReader::RecordReader(TableFile& file)
    : connection_(file.connection()), fieldCount_(static_cast<int>(file.columns().fields.size())) {
    QStringList columns;
    for (const QString& name : file.columns().fields) {
        columns << sqlite::quoted(name);
    }
    selectRow_ = sqlite::Statement(connection_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                                    .arg(columns.join(','), file.quotedTable()));
}

std::optional<QStringList> RecordReader::stored(std::int64_t rowid) {
    selectRow_.bind(1, rowid);
    if (!selectRow_.step()) {
        return std::nullopt;
    }
    QStringList values;
    for (int i = 0; i < fieldCount_; ++i) {
        values << selectRow_.text(i);
    }
    selectRow_.reset();
    return values;
}

QStringList RecordReader::read(std::int64_t rowid) {
    if (std::optional<QStringList> values = stored(rowid)) {
        return *values;
    }
    QStringList empty;
    for (int i = 0; i < fieldCount_; ++i) {
        empty << QString();
    }
    return empty;
}

RecordReader::Together::Together(RecordReader& reader) : reader_(reader) {
    if (!sqlite3_get_autocommit(reader_.connection_)) {
        return; // already inside a transaction: its reads are together anyway
    }
    if (!reader_.beginRead_.valid()) {
        reader_.beginRead_ = sqlite::Statement(reader_.connection_, QStringLiteral("BEGIN"));
        reader_.endRead_ = sqlite::Statement(reader_.connection_, QStringLiteral("COMMIT"));
    }
    reader_.beginRead_.step();
    open_ = true;
}

RecordReader::Together::~Together() {
    if (open_) {
        try {
            reader_.endRead_.step();
        } catch (const platform::Error&) {
            // A read transaction has nothing to lose; the next statement starts anew.
        }
    }
}

} // namespace db
