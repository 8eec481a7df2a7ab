// A byte array that grows and shrinks in multiples of a step: the carrier of
// field values and texts between the drivers and the fields.
#pragma once

#include <cstdint>

namespace vqdb {

class TByteBuffer {
public:
    // `step` is the growth step (1, 128, 256 by the callers); a step below 1
    // reports Error 14.
    explicit TByteBuffer(std::int32_t step);
    ~TByteBuffer() { Release(); }
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;
    TByteBuffer(TByteBuffer&& other) noexcept;
    TByteBuffer& operator=(TByteBuffer&& other) noexcept;

    // Changes the length by `delta`. Growing past the capacity, and any
    // shrinking, sets the capacity to the length rounded up to a multiple of
    // the step (at least one step) and keeps the contents up to the smaller
    // size. A negative length reports Error 14 and changes nothing.
    // Invariant afterwards: capacity is a positive multiple of step, >= length.
    void Resize(std::int32_t delta);
    // Copies `count` bytes (the ranges may overlap); Error 12 when either
    // range is not inside its buffer's length.
    void CopyFrom(std::int32_t position, const TByteBuffer& source, std::int32_t sourcePosition,
                  std::int32_t count);
    // Frees the bytes; length and capacity become 0.
    void Release();

    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }
    // The address of byte n (n equal to the length: the end); Error 12
    // outside 0 .. length.
    std::uint8_t* At(std::int32_t n);
    std::int32_t Length() const { return length_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t Step() const { return step_; }

private:
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::uint8_t* data_ = nullptr;
    std::int32_t step_;
};

}  // namespace vqdb
