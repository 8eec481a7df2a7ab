// The position statistics of any base through its driver: the moves played
// from a position with the results of the games that played them.
#pragma once

#include <cstdint>

namespace vqdb {

class TBaseDriver;
class TDbSubset;
class TPosStat;

// Over the games of the subset (whose positions not reaching the position
// are taken out): the driver's own statistics where it has them, else
// GenericPositionStats. The caller owns the result.
TPosStat* BasePositionStats(TBaseDriver& base, TDbSubset* subset, const void* board, std::int32_t side);
// The same read game by game through the driver's Read.
TPosStat* GenericPositionStats(TBaseDriver& base, TDbSubset* subset, const void* board, std::int32_t side);
// From the base's tree when it has a valid one (the positions of filter that
// reach the position go to result), else BasePositionStats over a copy of
// filter in result.
TPosStat* TreePositionStats(TBaseDriver& base, TDbSubset* filter, TDbSubset* result, const void* board,
                            std::int32_t side);

}  // namespace vqdb
