#pragma once

#include "platform/engine/CatalogueVersion.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db {

// Reads every record of a table file in one pass, in the order of one of its indexes, for
// exports and checks over whole catalogues. Not for the running program, which browses through
// Table. Opens the file read-only; throws platform::Error naming the file when it cannot.
class TableReader {
public:
    TableReader(const QString& folder, const QString& tableName);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The version the file records of itself (format 1 for a file made before versions).
    const FileVersion& version() const;

    // The table's fields, in their order (the hidden key columns left out).
    QStringList fieldNames() const;

    // Takes only the records whose `field` matches `text` the way a table filter does: letter
    // case counts, and a text of two or more characters ending in '*' matches every value that
    // begins with the rest.
    void setMatch(const QString& field, const QString& text);

    // Calls `take` with the values of each record, in the order of the secondary index whose
    // key field is `keyField` (the natural order when empty). Stops early when `take` returns
    // false.
    void forEach(const QString& keyField, const std::function<bool(const QStringList&)>& take);
    // The same with the values as SQLite holds them, UTF-8, valid only during the call: for
    // passes that write the values out as they are.
    void forEachUtf8(const QString& keyField,
                     const std::function<bool(const QByteArrayList&)>& take);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A record whose stored collation key differs from the key of its field's value.
struct StaleKey {
    std::int64_t rowid = 0;
    QString field;
    QString value;
};

// SQLite's integrity check of a table file: empty when the file is sound, otherwise the
// problems it lists. `quick`: SQLite's quick check (the pages and records, not that each index
// matches its table), cheap enough before every write. Throws platform::Error when the file
// cannot be opened.
QStringList integrityProblems(const QString& folder, const QString& tableName, bool quick = false);

// Every key column of the table compared with collationKey() of its field, by the rule its
// version says the keys were written with (a table written by
// another tool may hold stale keys, which put its records out of order).
std::vector<StaleKey> staleKeys(const QString& folder, const QString& tableName);

// Rewrites every stale key in one transaction; returns how many records changed. A file of an
// older version is upgraded first (every key computed anew), and `upgradeNote` says so.
int rewriteStaleKeys(const QString& folder, const QString& tableName,
                     QString* upgradeNote = nullptr);

} // namespace db
