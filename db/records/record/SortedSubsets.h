// Subsets of a base that keeps its records in an order of its own count
// positions in that order; the bulk operations work on record numbers. These
// helpers carry a subset across and back.
#pragma once

#include <cstdint>
#include <memory>

namespace vqdb {

class TBaseDriver;
class TDbSubset;

// For a sorted base: a new subset of the same size in memory holding the
// record number of every member position. Null for a base that is not
// sorted (positions are record numbers).
std::unique_ptr<TDbSubset> RecordNumbersOf(TBaseDriver& base, TDbSubset& positions);

// Clears `positions` and sets every position p whose record is in
// `records`.
void PositionsFrom(TBaseDriver& base, TDbSubset& records, TDbSubset& positions);

// The working set of a bulk operation: the record numbers of a subset of
// positions, brought back into the caller's subset by Finish.
class TRecordSet {
public:
    TRecordSet(TBaseDriver& base, TDbSubset& positions);
    ~TRecordSet();
    TRecordSet(const TRecordSet&) = delete;
    TRecordSet& operator=(const TRecordSet&) = delete;

    TDbSubset& Records() { return copy_ ? *copy_ : positions_; }
    // Brings the record numbers back as positions (nothing to do for a base
    // that is not sorted).
    void Finish();

private:
    TBaseDriver& base_;
    TDbSubset& positions_;
    std::unique_ptr<TDbSubset> copy_;
};

}  // namespace vqdb
