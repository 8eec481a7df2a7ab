// A growable array of 1-, 2- or 8-byte items that grows and shrinks in
// multiples of a step (capacity, length, data, growth step; counts in
// items): TByteBuffer carries field values and texts between the drivers and
// the fields, TWordArray holds item streams of the older format's comments
// files, TQwordArray range lists of chess-game criteria.
#pragma once

#include <cstdint>

namespace vqdb {

template <class Item>
class TSteppedArray {
public:
    // `step` (at least 1; 1, 128, 256 by the byte buffer's callers) is the
    // growth step in items; a smaller step reports Error 14.
    explicit TSteppedArray(std::int32_t step);
    ~TSteppedArray() { Release(); }
    TSteppedArray(const TSteppedArray&) = delete;
    TSteppedArray& operator=(const TSteppedArray&) = delete;
    TSteppedArray(TSteppedArray&& other) noexcept;
    TSteppedArray& operator=(TSteppedArray&& other) noexcept;

    // Changes the length by `delta`. Growing past the capacity, and any
    // shrinking, sets the capacity to the length rounded up to a multiple of
    // the step (at least one step) and keeps the contents up to the smaller
    // size. A negative length reports Error 14 and changes nothing.
    // Invariant afterwards: capacity is a positive multiple of step, >= length.
    void Resize(std::int32_t delta);
    // Opens a gap of n items at `position` (0 up to the length), moving the
    // items from there n places towards the end; the gap is zeroed for the
    // caller to fill. A negative n is allowed only at the end, where it
    // drops -n items. The capacity changes as in Resize. A length that would
    // turn negative reports Error 14, a position or count that does not fit
    // Error 12; either leaves the array as it was.
    void InsertAt(std::int32_t position, std::int32_t n);
    // Copies `count` items from source[sourcePosition] to this[position]
    // (the ranges may overlap); Error 12 when either range is not inside its
    // array's length (a count of 0 at the length copies nothing).
    void CopyFrom(std::int32_t position, const TSteppedArray& source, std::int32_t sourcePosition,
                  std::int32_t count);
    // Frees the items; length and capacity become 0.
    void Release();

    Item* Data() { return data_; }
    const Item* Data() const { return data_; }
    // The address of item n (n equal to the length: the end); Error 12
    // outside 0 .. length.
    Item* At(std::int32_t n);
    std::int32_t Length() const { return length_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t Step() const { return step_; }

private:
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    Item* data_ = nullptr;
    std::int32_t step_;
};

extern template class TSteppedArray<std::uint8_t>;
extern template class TSteppedArray<std::uint16_t>;
extern template class TSteppedArray<std::uint64_t>;

using TByteBuffer = TSteppedArray<std::uint8_t>;
using TWordArray = TSteppedArray<std::uint16_t>;
using TQwordArray = TSteppedArray<std::uint64_t>;

}  // namespace vqdb
