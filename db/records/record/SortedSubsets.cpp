// Subsets of positions carried to record numbers and back.
#include "db/records/record/SortedSubsets.h"

#include <algorithm>

#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

// Translates a sorted base's positions into record numbers and back. TRecordSet makes the copy
// when constructed and writes it back in Finish, without which the caller's subset keeps its old
// members.
std::unique_ptr<TDbSubset> RecordNumbersOf(TBaseDriver& base, TDbSubset& positions) {
    if (!base.IsSorted()) return nullptr;
    // Sized for every record, so that no record number falls outside.
    std::unique_ptr<TDbSubset> records =
        TDbSubset::CreateTmp(std::max(positions.MaxLength(), base.RecordCount()));
    for (std::int32_t p = positions.SeqInitBase(0); p >= 0; p = positions.SeqNext(false))
        records->IncludeRange(base.UnsortedFromSorted(p), 1);
    positions.SeqStop();
    return records;
}

void PositionsFrom(TBaseDriver& base, TDbSubset& records, TDbSubset& positions) {
    if (positions.MaxLength() > 0) positions.ExcludeRange(0, -1);
    const std::int32_t n = std::min(positions.MaxLength(), base.RecordCount());
    for (std::int32_t p = 0; p < n; ++p) {
        const std::int32_t r = base.UnsortedFromSorted(p);
        // Walking the positions in order avoids the need for a reverse mapping. If positions 0, 1,
        // 2 hold records 2, 0, 1 and the set has record 0, position 1 is set. The bound check
        // keeps Item within the subset.
        if (r < records.MaxLength() && records.Item(r)) positions.IncludeRange(p, 1);
    }
}

TRecordSet::TRecordSet(TBaseDriver& base, TDbSubset& positions)
    : base_(base), positions_(positions), copy_(RecordNumbersOf(base, positions)) {}

TRecordSet::~TRecordSet() = default;

void TRecordSet::Finish() {
    if (copy_) PositionsFrom(base_, *copy_, positions_);
}

}  // namespace vqdb
