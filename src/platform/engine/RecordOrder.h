#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace db {

// The row ids of a set of records in one order, by position: what a table needs to count its
// records, hand the grid any row by number and move by any distance without reading the file.
// Only row ids are kept (8 bytes a record); whatever the order is made of (the index keys) stays
// in the file and is read for the few records a search probes.
//
// A set may be held with its order by row id still pending: the row ids as they came (for
// instance in the order of an index that is about to become current) stand for the natural
// order. The first and the last record are found without sorting; any other position sorts
// once. When the index they came from becomes current after all, the set is taken back in that
// order for free (takeBackAsIs).
class RecordOrder {
public:
    using RowId = std::int64_t;

    std::size_t size() const { return rowids_.size(); }
    bool empty() const { return rowids_.empty(); }
    RowId at(std::size_t position) const;

    void assign(std::vector<RowId> rowids);
    // The set of `rowids`, in the order of its row ids, sorted only when a middle position is
    // asked for.
    void assignByRowid(std::vector<RowId> rowids);
    void clear();

    // True when the order by row id is still pending: the row ids are as assignByRowid got them.
    bool sortPending() const { return sortPending_; }
    // Drops the pending order by row id: the row ids are in the order they came in.
    void takeBackAsIs() {
        changed();
        sortPending_ = false;
    }

    // The first position whose record is not `before` the wanted one; `before` holds for a
    // leading run of positions only (a binary search).
    std::size_t partitionPoint(const std::function<bool(RowId)>& before) const;
    // Position of the row id, searched first where `before` says it belongs and then, should the
    // file have changed its sort key behind our back, through the whole set. -1 when absent.
    long long find(RowId rowid, const std::function<bool(RowId)>& before) const;
    // Position of the row id by a plain scan; -1 when absent.
    long long scanFor(RowId rowid) const;

    using KeyReader = std::function<std::string(RowId)>;
    // The first position whose record's key is not below `key`: a binary search that reads the
    // keys it probes with `keyOf` and remembers those of the first steps (the same few positions
    // every time) until the order changes. `expected`, when not -1, is the record the file names
    // as that first one: once the range is narrow it is looked for by row id instead of probing
    // on, and, unless `fileAsListed` says the file holds exactly the listed records, checked
    // against its neighbour before it is believed.
    std::size_t lowerBoundByKey(const std::string& key, const KeyReader& keyOf, RowId expected = -1,
                                bool fileAsListed = false) const;

    void insert(std::size_t position, RowId rowid);
    void erase(std::size_t position);

private:
    mutable std::vector<RowId> rowids_;
    mutable bool sortPending_ = false;
    mutable std::unordered_map<std::size_t, std::string> probedKeys_;

    void sortNow() const;
    void changed() { probedKeys_.clear(); }
};

} // namespace db
