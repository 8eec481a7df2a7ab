// The growable arrays of 1-, 2- and 8-byte items.
#include "db/core/TSteppedArray.h"

#include <cstring>
#include <utility>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {

namespace {

// Growth in steps: the capacity is the next multiple of the step at or above
// the length, at least one step, and the block is reallocated only when that
// capacity changes. Sets `capacity` (in entries) for `length` entries and reallocates `data`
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

}  // namespace

template <class Item>
TSteppedArray<Item>::TSteppedArray(std::int32_t step) : step_(step) {
    if (step < 1) FatalError(Err::RamSizeLessThanZero);
}

template <class Item>
TSteppedArray<Item>::TSteppedArray(TSteppedArray&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      step_(other.step_) {}

template <class Item>
TSteppedArray<Item>& TSteppedArray<Item>::operator=(TSteppedArray&& other) noexcept {
    if (this != &other) {
        MemFree(data_);
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        data_ = std::exchange(other.data_, nullptr);
        step_ = other.step_;
    }
    return *this;
}

template <class Item>
void TSteppedArray<Item>::Resize(std::int32_t delta) {
    ResizeInSteps(data_, capacity_, length_, step_, delta);
}

template <class Item>
void TSteppedArray<Item>::InsertAt(std::int32_t position, std::int32_t n) {
    const std::int32_t oldLength = length_;
    const std::int64_t length = std::int64_t{oldLength} + n;
    if (length < 0) FatalError(Err::RamSizeLessThanZero);
    if (position != oldLength && (position < 0 || n < 0 || position > oldLength))
        FatalError(Err::RamArrayBoundsViolation);
    if (length > capacity_ || n < 0) GrowInSteps(data_, capacity_, length, step_);
    length_ = static_cast<std::int32_t>(length);
    if (position != oldLength)
        std::memmove(data_ + position + n, data_ + position,
                     std::size_t(oldLength - position) * sizeof(Item));
    if (n > 0) std::memset(data_ + position, 0, std::size_t(n) * sizeof(Item));
}

template <class Item>
void TSteppedArray<Item>::CopyFrom(std::int32_t position, const TSteppedArray& source,
                                   std::int32_t sourcePosition, std::int32_t count) {
    if (count < 0 || sourcePosition < 0 || std::int64_t{sourcePosition} + count > source.length_ ||
        position < 0 || std::int64_t{position} + count > length_)
        FatalError(Err::RamArrayBoundsViolation);
    if (count > 0)
        std::memmove(data_ + position, source.data_ + sourcePosition,
                     static_cast<std::size_t>(count) * sizeof(Item));
}

template <class Item>
void TSteppedArray<Item>::Release() {
    MemFree(data_);
    data_ = nullptr;
    capacity_ = length_ = 0;
}

template <class Item>
Item* TSteppedArray<Item>::At(std::int32_t n) {
    if (n < 0 || n > length_) FatalError(Err::RamArrayBoundsViolation);
    return data_ + n;
}

template class TSteppedArray<std::uint8_t>;
template class TSteppedArray<std::uint16_t>;
template class TSteppedArray<std::uint64_t>;

}  // namespace vqdb
