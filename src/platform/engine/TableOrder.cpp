/*
 * Keeps the row ids of a table's records in memory in the order of the current index, reading them
 * with SQL and comparing single records by key. A record's key is fetched from the file by row id
 * through one prepared statement, and ties are broken by row id. This matches the "key, rowid"
 * ORDER BY every listing query uses, so searches and inserts agree with what was read. Opening
 * lists the first key column's order in advance (or takes it from the read ahead), and
 * loadForIndex reuses it when that index becomes current.
 */
#include "platform/engine/TableOrder.h"

#include "platform/engine/Collation.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/Schema.h"
#include "platform/engine/TableFile.h"

#include <utility>

namespace db {

namespace {

// Collects column 0 of each row in the order the query yields them.
std::vector<std::int64_t> readRowids(sqlite::Statement& query) {
    std::vector<std::int64_t> rowids;
    while (query.step()) {
        rowids.push_back(query.int64(0));
    }
    return rowids;
}

} // namespace

void TableOrder::setKey(int field, const QString& keyColumn) {
    keyField_ = field;
    setKeyColumn(keyColumn);
}

// Clearing nearestSql_ makes firstAtOrAfter prepare its query again for the new column. In natural
// order no key statement exists.
void TableOrder::setKeyColumn(const QString& quotedColumn) {
    keyColumn_ = quotedColumn;
    nearestSql_.clear();
    selectKey_ = keyColumn_.isEmpty()
                     ? sqlite::Statement()
                     : sqlite::Statement(file_->connection(),
                                         QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                             .arg(keyColumn_, file_->quotedTable()));
}

// Clearing nearestSql_ here has the same reason as in setKeyColumn. With no filter, filtered stays
// empty and view() falls back to all.
void TableOrder::setFilter(std::optional<Filter> filter) {
    nearestSql_.clear();
    filter_ = std::move(filter);
    filtered.clear();
    if (filter_) {
        loadFiltered();
    }
}

// The key is read as raw bytes with its length, so embedded zero bytes survive. A record that is
// gone yields an empty key, which compares below every non-empty key.
std::string TableOrder::keyOf(std::int64_t rowid) {
    std::string key;
    selectKey_.bind(1, rowid);
    if (selectKey_.step()) {
        int length = 0;
        const char* text = selectKey_.rawText(0, length);
        key.assign(text, static_cast<size_t>(length));
        selectKey_.reset();
    }
    return key;
}

// Empty in natural order. The key is made by keyRule_, the rule the file's own keys were written
// with, so it compares correctly with them.
std::string TableOrder::keyOfValues(const QStringList& values) const {
    if (keyField_ < 0 || keyField_ >= values.size()) {
        return {};
    }
    const QByteArray key = collationKey(values.at(keyField_), keyRule_);
    return std::string(key.constData(), static_cast<size_t>(key.size()));
}

// Whether a record lies before (key, rowid) in the current order.
std::function<bool(std::int64_t)> TableOrder::before(const std::string& key, std::int64_t rowid) {
    if (keyColumn_.isEmpty()) {
        return [rowid](std::int64_t other) { return other < rowid; };
    }
    return [this, key, rowid](std::int64_t other) {
        const int order = keyOf(other).compare(key);
        return order < 0 || (order == 0 && other < rowid);
    };
}

long long TableOrder::find(const RecordOrder& rows, std::int64_t rowid, const std::string& key) {
    return rows.find(rowid, before(key, rowid));
}

// In natural order only row ids are compared, so no key is read.
long long TableOrder::find(const RecordOrder& rows, std::int64_t rowid) {
    return find(rows, rowid, keyColumn_.isEmpty() ? std::string() : keyOf(rowid));
}

int TableOrder::insertSorted(RecordOrder& rows, std::int64_t rowid, const std::string& key) {
    // The first place whose record does not lie before (key, rowid). The key must be the one the
    // new record has in the file.
    const size_t position = rows.partitionPoint(before(key, rowid));
    rows.insert(position, rowid);
    return static_cast<int>(position);
}

void TableOrder::removeFrom(RecordOrder& rows, std::int64_t rowid, const std::string& key) {
    // The key is passed in because a deleted or changed record no longer has its listed key in the
    // file.
    const long long position = find(rows, rowid, key);
    if (position >= 0) {
        rows.erase(static_cast<size_t>(position));
    }
}

QString TableOrder::orderBy() const {
    // The row id tiebreaker keeps SQL's order the same as before().
    return keyColumn_.isEmpty() ? QStringLiteral("rowid") : keyColumn_ + QStringLiteral(", rowid");
}

bool TableOrder::fileAsListed() {
    // -1 means never listed or data_version failed. Any commit by another connection changes the
    // version.
    return listedVersion_ != -1 && file_->dataVersion() == listedVersion_;
}

// In natural order the row ids are read without ORDER BY: SQLite then reads them from the
// smallest index instead of walking the whole table, descriptions and all, which on a large
// catalogue is many times slower.
void TableOrder::loadAll() {
    // The version is taken before reading, so a commit that arrives meanwhile makes fileAsListed
    // false rather than true.
    listedVersion_ = file_->dataVersion();
    // all is about to hold the current index's own order, so nothing is left to take back.
    unsortedIndexColumn_.clear();
    filtered.clear();
    all.clear();
    if (keyColumn_.isEmpty()) {
        sqlite::Statement query(file_->connection(),
                                QStringLiteral("SELECT rowid FROM %1").arg(file_->quotedTable()));
        all.assignByRowid(readRowids(query));
    } else {
        all.assign(rowidsInKeyOrder(file_->connection(), file_->quotedTable(), keyColumn_));
    }
    if (filter_) {
        loadFiltered();
    }
}

// The records that pass the filter, in index order, read through the filtered field's index.
void TableOrder::loadFiltered() {
    // The filter's condition uses ?1 for its parameter. Ordering by key then row id keeps filtered
    // consistent with before().
    sqlite::Statement query(file_->connection(),
                            QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3")
                                .arg(file_->quotedTable(), filter_->where(), orderBy()));
    query.bind(1, filter_->parameter());
    filtered.assign(readRowids(query));
}

// The statement is kept while the index and filter stay.
std::int64_t TableOrder::firstAtOrAfter(const QByteArray& key) {
    if (nearestSql_.isEmpty()) {
        // With a filter the query becomes "... WHERE <filter> AND <key> >= ?2 ORDER BY <key>,
        // rowid LIMIT 1". The filter parameter stays at ?1 either way.
        nearestSql_ = QStringLiteral("SELECT rowid FROM %1 WHERE %2%3 >= ?2 ORDER BY %4 LIMIT 1")
                          .arg(file_->quotedTable(),
                               filter_ ? filter_->where() + QStringLiteral(" AND ") : QString(),
                               keyColumn_, orderBy());
        nearest_ = sqlite::Statement(file_->connection(), nearestSql_);
    }
    if (filter_) {
        nearest_.bind(1, filter_->parameter());
    }
    nearest_.bind(2, key);
    std::int64_t rowid = -1;
    // No row means no key is at or above the one asked for, and -1 is returned.
    if (nearest_.step()) {
        rowid = nearest_.int64(0);
        nearest_.reset();
    }
    return rowid;
}

void TableOrder::loadOnOpening(OpenedAhead* ahead) {
    // Opening starts with no index and no filter. A table without key columns is simply listed by
    // row id.
    keyField_ = -1;
    filter_.reset();
    const QStringList& keys = file_->columns().keys;
    if (keys.isEmpty()) {
        setKeyColumn(QString());
        loadAll();
        return;
    }
    const QString column = sqlite::quoted(keys.front());
    listedVersion_ = file_->dataVersion();
    // The read-ahead row ids are used only when they were read for the same column and no commit
    // has happened since.
    if (ahead && ahead->keyColumn == column && ahead->dataVersion == listedVersion_) {
        all.assignByRowid(std::move(ahead->rowids));
    } else {
        all.assignByRowid(rowidsInKeyOrder(file_->connection(), file_->quotedTable(), column));
    }
    filtered.clear();
    // keyColumn_ stays empty, so the table is browsed as natural order while `all` holds the first
    // key column's order.
    setKeyColumn(QString());
    unsortedIndexColumn_ = column;
}

void TableOrder::loadForIndex() {
    // Reuse requires that the index just made current is the column listed on opening and that
    // `all` has not yet been sorted by row id.
    const bool kept =
        !unsortedIndexColumn_.isEmpty() && unsortedIndexColumn_ == keyColumn_ && all.sortPending();
    unsortedIndexColumn_.clear();
    if (!kept) {
        loadAll();
        return;
    }
    all.takeBackAsIs();
    filtered.clear();
    // filtered must follow the new order, so it is read again.
    if (filter_) {
        loadFiltered();
    }
}

} // namespace db
