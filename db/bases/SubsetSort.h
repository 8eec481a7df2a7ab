// Sorting a subset of a base by the keys of chosen fields: every record of
// the subset is read, its key built from the fields of a pattern, and the
// keys sorted through the disk key index (sorted runs merged from disk), so
// that subsets of millions of records sort in bounded memory. Library
// references of a native base sort by their library's own key order, through
// a rank table.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TBaseDriver;
class TDbRecordPattern;
class TDbSubset;

// Fills order[j] with the scan number k (the k-th set record of the subset)
// of the j-th record in key order; order holds one entry per set record.
// 0 done (also for a pattern of no fields, which leaves order untouched), -1
// cancelled through the progress callback, -2 abandoned at the question
// about disk space (message 926).
std::int32_t SortSubsetByKeys(TBaseDriver& base, std::int32_t* order, TDbSubset& subset,
                              const TDbRecordPattern& pattern);

// For a library kept in key order: table[record number at sorted position
// i] = i for every i; gives the record count. -1 and no table for a library
// without key order.
std::int32_t BuildRankTable(TBaseDriver& library, std::vector<std::uint32_t>& table);

}  // namespace vqdb
