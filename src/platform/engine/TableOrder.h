#pragma once

#include "platform/engine/Collation.h"
#include "platform/engine/Filter.h"
#include "platform/engine/RecordOrder.h"
#include "platform/engine/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {

class TableFile;
struct OpenedAhead;

// The records of an open table in the order of its current index, as row ids in memory: every
// record (`all`) and, while a filter is on, those that pass it (`filtered`). Keeps them in step
// with the file on loading and with this copy's own posts and deletes, and finds a record's
// place by its key.
class TableOrder {
public:
    explicit TableOrder(TableFile& file) : file_(&file) {}

    RecordOrder all;      // every record, in index order
    RecordOrder filtered; // the records that pass the filter

    const RecordOrder& view() const { return filter_ ? filtered : all; }
    RecordOrder& view() { return filter_ ? filtered : all; }

    // The field whose key orders the records (-1 in natural order) and its key column.
    int keyField() const { return keyField_; }
    bool natural() const { return keyColumn_.isEmpty(); }
    void setKey(int field, const QString& keyColumn);

    // The rule the file's keys were written with (a read-only file of an older version keeps
    // its own); the keys of posted records and of searches are made by it.
    KeyRule keyRule() const { return keyRule_; }
    void setKeyRule(KeyRule rule) { keyRule_ = rule; }

    const std::optional<Filter>& filter() const { return filter_; }
    // Puts the filter in force (or none) and reads the records that pass it.
    void setFilter(std::optional<Filter> filter);

    // Opening: the order of the first key column, kept as the natural order (see adoptLoaded());
    // taken from what was read ahead when nobody has written since.
    void loadOnOpening(OpenedAhead* ahead);
    // Makes the current index's order the one loaded on opening, when `all` still holds it as
    // read; otherwise reads it from the file.
    void loadForIndex();
    // Every record and the filter's, read from the file anew.
    void loadAll();
    // While true, the file holds exactly the records listed (this copy's own writes included).
    bool fileAsListed();
    // The lists no longer hold the file's order as read on opening.
    void changedByThisCopy() { unsortedIndexColumn_.clear(); }

    // The current index's key of a record, read from the file; empty for a record that is gone.
    std::string keyOf(std::int64_t rowid);
    // The key that a record with these field values has in the current index.
    std::string keyOfValues(const QStringList& values) const;
    // Position of the record in `rows`, whose key in the current index is `key`; -1 when absent.
    long long find(const RecordOrder& rows, std::int64_t rowid, const std::string& key);
    long long find(const RecordOrder& rows, std::int64_t rowid);
    int insertSorted(RecordOrder& rows, std::int64_t rowid, const std::string& key);
    void removeFrom(RecordOrder& rows, std::int64_t rowid, const std::string& key);
    // The row id of the first record in view whose key is not below `key`, as the file has it;
    // -1 when there is none.
    std::int64_t firstAtOrAfter(const QByteArray& key);

private:
    TableFile* file_;
    int keyField_ = -1;
    KeyRule keyRule_ = KeyRule::Russian;
    QString keyColumn_; // quoted; empty in natural order
    std::optional<Filter> filter_;
    sqlite::Statement selectKey_; // the current index's key of one record
    sqlite::Statement nearest_;   // see firstAtOrAfter()
    QString nearestSql_;          // its text; empty when the index or the filter changed since
    // Other connections' commits, as counted when the lists were read.
    std::int64_t listedVersion_ = -1;
    // Opening reads the order of the first key column and keeps it in `all` as the natural
    // order, sorted by row id only when a middle position is asked for; making that index
    // current right after opening (what a program does) then takes it back as it came, so that
    // one pass over one index serves both. Empty when `all` holds nothing of the kind.
    QString unsortedIndexColumn_; // quoted

    void setKeyColumn(const QString& quotedColumn);
    std::function<bool(std::int64_t)> before(const std::string& key, std::int64_t rowid);
    QString orderBy() const;
    void loadFiltered();
};

} // namespace db
