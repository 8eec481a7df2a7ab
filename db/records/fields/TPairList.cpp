// The pair list.
#include "db/records/fields/TPairList.h"

#include "db/core/MessageTable.h"

namespace vqdb {

void TPairList::SetLength(std::int32_t n) {
    if (n < 0) FatalError(Err::RamSizeLessThanZero);
    // The product is taken in 64 bits so that it cannot wrap: with 8-byte pairs, n = 268435455
    // passes and 268435456 gives exactly 0x80000000 and is refused. A negative n would convert to
    // a huge value here, so it is tested first.
    if (std::uint64_t(n) * sizeof(TPair) >= 0x80000000u) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    pairs_.resize(static_cast<std::size_t>(n), TPair{0, 0});
}

void TPairList::CheckIndex(std::int32_t i) const {
    if (i < 0 || i >= GetLength()) FatalError(Err::RamArrayBoundsViolation);
}

void TPairList::GetPair(std::int32_t i, std::int32_t& upper, std::int32_t& lower) const {
    CheckIndex(i);
    upper = pairs_[static_cast<std::size_t>(i)].upper;
    lower = pairs_[static_cast<std::size_t>(i)].lower;
}

void TPairList::SetPair(std::int32_t i, std::int32_t upper, std::int32_t lower) {
    CheckIndex(i);
    // The braces fill TPair in declaration order, lower first, the reverse of the parameter order.
    pairs_[static_cast<std::size_t>(i)] = TPair{lower, upper};
}

}  // namespace vqdb
