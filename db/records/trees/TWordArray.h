// A growable array of 2-byte entries, laid out as the byte buffer is
// (capacity, length, data, growth step; counts in entries). The reader of the
// older format's comments files builds its item streams in it.
#pragma once

#include <cstdint>

namespace vqdb {

class TWordArray {
public:
    // `step` (at least 1) is the growth step in entries; a smaller step
    // reports Error 14.
    explicit TWordArray(std::int32_t step);
    ~TWordArray();
    TWordArray(const TWordArray&) = delete;
    TWordArray& operator=(const TWordArray&) = delete;

    // Opens a gap of n entries at `position` (0 up to the length), moving
    // the entries from there n places towards the end; the gap is zeroed for
    // the caller to fill. A negative n is allowed only at the end, where it drops -n
    // entries. Growing past the capacity, and any shrinking, sets the
    // capacity to the new length rounded up to a multiple of the step (at
    // least one step), keeping the contents. A length that would turn
    // negative reports Error 14, a position or count that does not fit
    // Error 12; either leaves the array as it was.
    // Invariant afterwards: capacity is a positive multiple of step, >= length.
    void InsertAt(std::int32_t position, std::int32_t n);

    std::uint16_t* Data() { return data_; }
    const std::uint16_t* Data() const { return data_; }
    std::int32_t Length() const { return length_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t Step() const { return step_; }

private:
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::uint16_t* data_ = nullptr;
    std::int32_t step_;
};

}  // namespace vqdb
