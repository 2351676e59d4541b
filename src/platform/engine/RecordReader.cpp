#include "platform/engine/RecordReader.h"

#include "platform/core/Error.h"
#include "platform/engine/TableFile.h"

namespace db {

RecordReader::RecordReader(TableFile& file)
    : connection_(file.connection()), fieldCount_(static_cast<int>(file.columns().fields.size())),
      names_(file.columns().fields), tableName_(file.tableName()), quotedTable_(file.quotedTable()),
      inPieces_(static_cast<size_t>(fieldCount_), false),
      selectField_(static_cast<size_t>(fieldCount_)) {
    const bool utf8 = sqlite::holdsUtf8(connection_);
    QStringList selected;
    for (int i = 0; i < fieldCount_; ++i) {
        columns_ << sqlite::quoted(names_.at(i));
        // typeof() of a column is answered from the record's header, without its value.
        inPieces_[static_cast<size_t>(i)] = utf8 && file.columns().widths.at(i) == 0;
        selected << (inPieces_[static_cast<size_t>(i)]
                         ? QStringLiteral("typeof(%1)").arg(columns_.at(i))
                         : columns_.at(i));
    }
    selectRow_ = sqlite::Statement(
        connection_,
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(selected.join(','), quotedTable_));
}

std::optional<QStringList> RecordReader::stored(std::int64_t rowid) {
    // The row and the texts read beside it come from one state of the file.
    Together together(*this);
    selectRow_.bind(1, rowid);
    if (!selectRow_.step()) {
        return std::nullopt;
    }
    QStringList values;
    std::vector<int> later; // texts read once the row statement has let go of the row
    for (int i = 0; i < fieldCount_; ++i) {
        if (!inPieces_[static_cast<size_t>(i)]) {
            values << selectRow_.text(i);
        } else {
            values << QString();
            if (selectRow_.text(i) != QLatin1String("null")) {
                later.push_back(i);
            }
        }
    }
    selectRow_.reset();
    for (int i : later) {
        values[i] = readField(rowid, i);
    }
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
    if (inPieces_[static_cast<size_t>(fieldIndex)]) {
        if (std::optional<QString> text = readInPieces(rowid, fieldIndex)) {
            return *text;
        }
    }
    return selectedField(rowid, fieldIndex);
}

std::optional<QString> RecordReader::readInPieces(std::int64_t rowid, int fieldIndex) {
    // A blob handle reads a text's bytes as they are stored; numbers and NULLs it refuses.
    std::optional<sqlite::Blob> blob =
        sqlite::Blob::open(connection_, tableName_, names_.at(fieldIndex), rowid);
    return blob ? blob->text() : std::nullopt;
}

QString RecordReader::selectedField(std::int64_t rowid, int fieldIndex) {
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
