// The growable byte buffer.
#include "db/core/TByteBuffer.h"

#include <cstring>
#include <utility>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/SteppedGrowth.h"

namespace vqdb {

// Owns a block of bytes whose length changes by deltas, with step_ passed along to the stepped
// growth. Moves hand the block over and leave the source empty, while copies work between ranges
// that already exist in both buffers.
TByteBuffer::TByteBuffer(std::int32_t step) : step_(step) {
    if (step < 1) FatalError(Err::RamSizeLessThanZero);
}

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      step_(other.step_) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
    // Without this test a self-move would free the block and then keep the pointer to it.
    if (this != &other) {
        MemFree(data_);
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        data_ = std::exchange(other.data_, nullptr);
        step_ = other.step_;
    }
    return *this;
}

void TByteBuffer::Resize(std::int32_t delta) {
    ResizeInSteps(data_, capacity_, length_, step_, delta);
}

void TByteBuffer::CopyFrom(std::int32_t position, const TByteBuffer& source, std::int32_t sourcePosition,
                           std::int32_t count) {
    // The sums are taken in 64 bits, so a position near the 32-bit limit cannot wrap past the
    // check. The target is not grown.
    if (count < 0 || sourcePosition < 0 || std::int64_t{sourcePosition} + count > source.length_ ||
        position < 0 || std::int64_t{position} + count > length_)
        FatalError(Err::RamArrayBoundsViolation);
    // Source and target may be the same buffer with overlapping ranges, hence memmove.
    if (count > 0) std::memmove(data_ + position, source.data_ + sourcePosition, count);
}

void TByteBuffer::Release() {
    MemFree(data_);
    data_ = nullptr;
    capacity_ = length_ = 0;
}

std::uint8_t* TByteBuffer::At(std::int32_t n) {
    // n equal to the length is accepted and gives the end position, which must not be
    // dereferenced; after Release, At(0) gives null.
    if (n < 0 || n > length_) FatalError(Err::RamArrayBoundsViolation);
    return data_ + n;
}

}  // namespace vqdb
