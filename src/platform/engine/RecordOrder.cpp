/*
 * Keeps a table's row ids by position, with sorting by row id put off until a middle position, an
 * edit or a search needs it. Every edit calls changed() and every sort clears probedKeys_, so
 * cached keys always belong to the current positions. lowerBoundByKey halves the range on cached
 * or freshly read keys until at most kScanWidth positions remain. It then finishes by row id or by
 * a bounded binary search.
 */
#include "platform/engine/RecordOrder.h"

#include <algorithm>

namespace {

// Below this many positions a search stops probing keys and looks for the expected row id.
constexpr std::size_t kScanWidth = 4096;

} // namespace

namespace db {

RecordOrder::RowId RecordOrder::at(std::size_t position) const {
    // Only a middle position forces the sort; the two ends cost one linear scan each.
    if (sortPending_) {
        // The first and the last record are what opening and the ends of the list show:
        // a scan finds them without sorting a million row ids.
        if (position == 0) {
            return *std::min_element(rowids_.begin(), rowids_.end());
        }
        if (position + 1 == rowids_.size()) {
            return *std::max_element(rowids_.begin(), rowids_.end());
        }
        sortNow();
    }
    return rowids_.at(position);
}

void RecordOrder::assign(std::vector<RowId> rowids) {
    changed();
    rowids_ = std::move(rowids);
    sortPending_ = false;
}

void RecordOrder::assignByRowid(std::vector<RowId> rowids) {
    changed();
    rowids_ = std::move(rowids);
    // Pending is set only for a non-empty set, so the min/max scans in at() never dereference an
    // empty range.
    sortPending_ = !rowids_.empty();
}

void RecordOrder::clear() {
    changed();
    // Assigning a fresh vector gives back the old storage, which clear() on the vector would keep.
    rowids_ = std::vector<RowId>();
    sortPending_ = false;
}

std::size_t RecordOrder::partitionPoint(const std::function<bool(RowId)>& before) const {
    if (sortPending_) {
        sortNow();
    }
    const auto it = std::partition_point(rowids_.begin(), rowids_.end(), before);
    return static_cast<std::size_t>(it - rowids_.begin());
}

long long RecordOrder::find(RowId rowid, const std::function<bool(RowId)>& before) const {
    // partitionPoint has already sorted a pending set, so the position indexes the sorted row ids.
    const std::size_t position = partitionPoint(before);
    if (position < rowids_.size() && rowids_[position] == rowid) {
        return static_cast<long long>(position);
    }
    return scanFor(rowid);
}

long long RecordOrder::scanFor(RowId rowid) const {
    const auto it = std::find(rowids_.begin(), rowids_.end(), rowid);
    return it == rowids_.end() ? -1 : static_cast<long long>(it - rowids_.begin());
}

void RecordOrder::insert(std::size_t position, RowId rowid) {
    changed();
    // Positions given by callers refer to the sorted order, so the pending sort must happen before
    // the edit.
    if (sortPending_) {
        sortNow();
    }
    rowids_.insert(rowids_.begin() + static_cast<std::ptrdiff_t>(position), rowid);
}

void RecordOrder::erase(std::size_t position) {
    changed();
    if (sortPending_) {
        sortNow();
    }
    rowids_.erase(rowids_.begin() + static_cast<std::ptrdiff_t>(position));
}

std::size_t RecordOrder::lowerBoundByKey(const std::string& key, const KeyReader& keyOf,
                                         RowId expected, bool fileAsListed) const {
    if (sortPending_) {
        sortNow();
    }
    std::size_t low = 0;
    std::size_t high = rowids_.size();
    // For 1,000,000 rows this takes 8 halvings (1,000,000 / 2^8 ≈ 3,906 ≤ 4,096). The midpoints
    // are the same on every call until the order changes, so later searches read no key here.
    while (high - low > kScanWidth) {
        const std::size_t middle = low + (high - low) / 2;
        auto known = probedKeys_.find(middle);
        if (known == probedKeys_.end()) {
            known = probedKeys_.emplace(middle, keyOf(rowids_[middle])).first;
        }
        if (known->second < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (expected != -1) {
        const auto begin = rowids_.begin() + static_cast<std::ptrdiff_t>(low);
        const auto end = rowids_.begin() + static_cast<std::ptrdiff_t>(high);
        const auto found = std::find(begin, end, expected);
        // Believed when the record before it lies below the key: then it is the first one.
        if (found != end &&
            (fileAsListed || found == rowids_.begin() || keyOf(*(found - 1)) < key)) {
            return static_cast<std::size_t>(found - rowids_.begin());
        }
    }
    // Reached when there is no expected id or it was not believed; about 12 key reads cover 4,096
    // positions.
    const auto it = std::partition_point(rowids_.begin() + static_cast<std::ptrdiff_t>(low),
                                         rowids_.begin() + static_cast<std::ptrdiff_t>(high),
                                         [&](RowId rowid) { return keyOf(rowid) < key; });
    return static_cast<std::size_t>(it - rowids_.begin());
}

void RecordOrder::sortNow() const {
    // Sorting moves row ids to other positions, so keys cached by position would be wrong.
    probedKeys_.clear();
    std::sort(rowids_.begin(), rowids_.end());
    sortPending_ = false;
}

} // namespace db
