// The growable array of 2-byte entries.
#include "db/records/trees/TWordArray.h"

#include <cstring>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/SteppedGrowth.h"

namespace vqdb {

// Keeps 2-byte entries in one block, with all growing, shrinking and gap opening done by InsertAt.
TWordArray::TWordArray(std::int32_t step) : step_(step) {
    if (step < 1) FatalError(Err::RamSizeLessThanZero);
}

TWordArray::~TWordArray() {
    MemFree(data_);
}

void TWordArray::InsertAt(std::int32_t position, std::int32_t n) {
    const std::int32_t oldLength = length_;
    // Added in 64 bits, so the sum cannot overflow before it is checked.
    const std::int64_t length = std::int64_t{oldLength} + n;
    if (length < 0) FatalError(Err::RamSizeLessThanZero);
    if (position != oldLength && (position < 0 || n < 0 || position > oldLength))
        FatalError(Err::RamArrayBoundsViolation);
    // Must precede the move, which needs the room: a gap of 2 at position 1 of 5 entries shifts 4
    // entries to position 3.
    if (length > capacity_ || n < 0) GrowInSteps(data_, capacity_, length, step_);
    length_ = static_cast<std::int32_t>(length);
    if (position != oldLength)
        std::memmove(data_ + position + n, data_ + position, std::size_t(oldLength - position) * 2);
    if (n > 0) std::memset(data_ + position, 0, std::size_t(n) * 2);
}

}  // namespace vqdb
