#include "platform/engine/RecordReader.h"

#include "platform/core/Error.h"
#include "platform/engine/TableFile.h"

namespace db {

RecordReader::RecordReader(TableFile& file)
    : connection_(file.connection()), fieldCount_(static_cast<int>(file.columns().fields.size())),
      quotedTable_(file.quotedTable()), selectField_(static_cast<size_t>(fieldCount_)) {
    for (const QString& name : file.columns().fields) {
        columns_ << sqlite::quoted(name);
    }
    selectRow_ = sqlite::Statement(
        connection_,
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(columns_.join(','), quotedTable_));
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

QString RecordReader::readField(std::int64_t rowid, int fieldIndex) {
    if (fieldIndex < 0 || fieldIndex >= fieldCount_) {
        return {};
    }
    sqlite::Statement& select = selectField_.at(static_cast<size_t>(fieldIndex));
    if (!select.valid()) {
        select = sqlite::Statement(connection_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                                    .arg(columns_.at(fieldIndex), quotedTable_));
    }
    select.bind(1, rowid);
    if (!select.step()) {
        return {};
    }
    QString value = select.text(0);
    select.reset();
    return value;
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
