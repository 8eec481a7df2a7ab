// A growable array of 8-byte items, laid out as the byte buffer is
// (capacity, length, data, growth step; counts in items): the range lists of
// chess-game criteria are copied through it.
#pragma once

#include <cstdint>

namespace vqdb {

class TQwordArray {
public:
    // `step` (at least 1) is the growth step in items; a smaller step
    // reports Error 14.
    explicit TQwordArray(std::int32_t step);
    ~TQwordArray();
    TQwordArray(const TQwordArray&) = delete;
    TQwordArray& operator=(const TQwordArray&) = delete;

    // Changes the length by `delta` items, as TByteBuffer::Resize does.
    void Resize(std::int32_t delta);

    // Copies `count` items from source[sourceIndex] to
    // destination[destinationIndex] (the ranges may overlap). Error 12 when
    // an index or the count is negative or either range runs past its
    // array's length; a count of 0 at an index equal to the length copies
    // nothing.
    static void CopyRange(TQwordArray& destination, std::int32_t destinationIndex, const TQwordArray& source,
                          std::int32_t sourceIndex, std::int32_t count);

    std::uint64_t* Data() { return data_; }
    const std::uint64_t* Data() const { return data_; }
    std::int32_t Length() const { return length_; }
    std::int32_t Capacity() const { return capacity_; }

private:
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::uint64_t* data_ = nullptr;
    std::int32_t step_;
};

}  // namespace vqdb
