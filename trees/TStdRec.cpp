// Record base.
#include "trees/TStdRec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vqtrees {

using vqtrees::TBitStream;

// Manages the buffers a record is decoded from and encoded to. LoadInput fills the input buffer
// and ReadFromInput lends it to a stream; inputWritten_ bounds the bytes to be zeroed at the next
// load.
TStdRec::TStdRec() = default;

std::string TStdRec::GetText() {
    return {};
}

void TStdRec::MergeFrom(TStdRec&) {
    modified_ = 1;
}

bool TStdRec::GetModified() const {
    return modified_ != 0;
}

void TStdRec::SetModified() {
    modified_ |= 1;
}

void TStdRec::ClearModified() {
    modified_ = 0;
}

void TStdRec::Reset() {
    if (input_.Capacity() != kBufferSize) {
        input_.Replace(kBufferSize);
        inputWritten_ = 0;
    }
    if (output_.Capacity() != kBufferSize) output_.Replace(kBufferSize);
    ClearModified();
}

void TStdRec::EnsureBufferSize(int32_t n) {
    if (input_.Capacity() >= n) return;
    // Rounds to a multiple of 16 above n: 3000 gives 3008, and 3008 gives 3024. The 64-bit sum
    // cannot overflow before the check.
    const int64_t bytes = (int64_t{n} + 16) & ~int64_t{15};
    if (bytes > std::numeric_limits<int32_t>::max()) throw std::length_error("record buffer too large");
    input_.Replace(static_cast<int32_t>(bytes));
    inputWritten_ = 0;
}

void TStdRec::LoadInput(const uint8_t* bytes, int32_t n) {
    EnsureBufferSize(n);
    auto* start = reinterpret_cast<uint8_t*>(input_.Data());
    // Only the tail left by a longer earlier load needs zeroing: 500 bytes after 800 clear 300.
    if (inputWritten_ > n) std::memset(start + n, 0, static_cast<size_t>(inputWritten_ - n));
    if (n > 0) std::memcpy(start, bytes, static_cast<size_t>(n));
    inputWritten_ = std::max(n, 0);
}

void TStdRec::ReadFromInput(TBitStream& stream) const {
    stream.SetBuffer(input_.Data());
    stream.SetCapacity(input_.Capacity());
}

void TStdRec::WriteToOutput(TBitStream& stream) {
    stream.SetBuffer(output_);
}

}  // namespace vqtrees
