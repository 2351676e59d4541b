#pragma once

#include "platform/engine/Sqlite.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace db {

class TableFile;

// Reads one record's field values by row id, with statements prepared once for the table.
class RecordReader {
public:
    RecordReader() = default;
    explicit RecordReader(TableFile& file);

    // The record's stored values; nothing when there is no record with that row id.
    std::optional<QStringList> stored(std::int64_t rowid);
    // The record's values, empty ones when it is gone.
    QStringList read(std::int64_t rowid);
    // One field of the record, empty when it is gone: a list row that shows the title does not
    // read a long description beside it.
    QString readField(std::int64_t rowid, int fieldIndex);

    // Several reads in one read transaction: each statement run on its own takes and drops the
    // file's shared lock and checks the log anew, which costs a search more than the search
    // itself. Nothing is written while it lasts.
    class Together {
    public:
        explicit Together(RecordReader& reader);
        ~Together();
        Together(const Together&) = delete;
        Together& operator=(const Together&) = delete;

    private:
        RecordReader& reader_;
        bool open_ = false;
    };

private:
    // A text the row statement leaves out, read in pieces; nothing when it is no text.
    std::optional<QString> readInPieces(std::int64_t rowid, int fieldIndex);
    QString selectedField(std::int64_t rowid, int fieldIndex);

    sqlite3* connection_ = nullptr;
    int fieldCount_ = 0;
    QStringList names_;
    QStringList columns_; // quoted
    QString tableName_;
    QString quotedTable_;
    // Fields of unbounded width: stepping a row copies each value whole, so a description of
    // many megabytes would be held as UTF-8 beside its decoded copy. The row statement gives
    // only their type, and their texts are decoded from the file a piece at a time.
    std::vector<bool> inPieces_;
    sqlite::Statement selectRow_;
    std::vector<sqlite::Statement> selectField_; // prepared when first needed
    sqlite::Statement beginRead_;
    sqlite::Statement endRead_;
};

} // namespace db
