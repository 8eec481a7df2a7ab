// Growth in steps of the library's growable arrays (TByteBuffer,
// TQwordArray, TWordArray): the capacity is the next multiple of the step at or above
// the length, at least one step, and the block is reallocated only when
// that capacity changes.
#pragma once

#include <cstdint>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {

// Sets `capacity` (in entries) for `length` entries and reallocates `data`
// with the library allocator when it changes; error 2 when the block would
// exceed 2^31 - 1 bytes. `length` is not negative.
template <class Entry>
void GrowInSteps(Entry*& data, std::int32_t& capacity, std::int64_t length, std::int32_t step) {
    std::int64_t wanted = (length + step - 1) / step * step;
    if (wanted <= 0) wanted = step;
    if (wanted * static_cast<std::int64_t>(sizeof(Entry)) > 0x7FFFFFFF)
        FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    if (wanted == capacity) return;
    data = static_cast<Entry*>(MemRealloc(data, static_cast<std::uint32_t>(wanted * sizeof(Entry))));
    capacity = static_cast<std::int32_t>(wanted);
}

// Changes `length` by `delta` entries: a block that still holds the new
// length is kept when growing and set to the steps when shrinking; a fatal
// error when the length would fall below zero.
template <class Entry>
void ResizeInSteps(Entry*& data, std::int32_t& capacity, std::int32_t& length, std::int32_t step,
                   std::int32_t delta) {
    const std::int64_t wanted = std::int64_t{length} + delta;
    if (wanted < 0) FatalError(Err::RamSizeLessThanZero);
    if (wanted > capacity || delta < 0) GrowInSteps(data, capacity, wanted, step);
    length = static_cast<std::int32_t>(wanted);
}

}  // namespace vqdb
