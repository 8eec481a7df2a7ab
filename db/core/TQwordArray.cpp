// The growable array of 8-byte items.
#include "db/core/TQwordArray.h"

#include <cstring>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/SteppedGrowth.h"

namespace vqdb {

// Holds 8-byte items in a block whose growth is left to ResizeInSteps, and copies ranges between
// such arrays after checking both against their lengths, not their capacities.
TQwordArray::TQwordArray(std::int32_t step) : step_(step) {
    if (step < 1) FatalError(Err::RamSizeLessThanZero);
}

TQwordArray::~TQwordArray() {
    MemFree(data_);
}

void TQwordArray::Resize(std::int32_t delta) {
    ResizeInSteps(data_, capacity_, length_, step_, delta);
}

void TQwordArray::CopyRange(TQwordArray& destination, std::int32_t destinationIndex,
                            const TQwordArray& source, std::int32_t sourceIndex, std::int32_t count) {
    // The sums are taken in 64 bits, so an index and a count near 2^31 cannot wrap past the test.
    if (count < 0 || sourceIndex < 0 || sourceIndex > source.length_ ||
        std::int64_t{sourceIndex} + count > source.length_ || destinationIndex < 0 ||
        std::int64_t{destinationIndex} + count > destination.length_)
        FatalError(Err::RamArrayBoundsViolation);
    // An empty array may still have null data, which memmove must not be given.
    if (count > 0)
        std::memmove(destination.data_ + destinationIndex, source.data_ + sourceIndex,
                     static_cast<std::size_t>(count) * sizeof(std::uint64_t));
}

}  // namespace vqdb
