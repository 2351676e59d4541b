#pragma once

#include "platform/engine/Sqlite.h"

#include <QStringList>
#include <cstdint>
#include <optional>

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
    sqlite3* connection_ = nullptr;
    int fieldCount_ = 0;
    sqlite::Statement selectRow_;
    sqlite::Statement beginRead_;
    sqlite::Statement endRead_;
};

} // namespace db
