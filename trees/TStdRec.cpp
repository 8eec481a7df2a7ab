// Record base.
#include "trees/TStdRec.h"

#include <limits>
#include <stdexcept>

namespace vqtrees {

using vqtrees::TBitStream;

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
    if (input_.Capacity() != kBufferSize) input_.Replace(kBufferSize);
    if (output_.Capacity() != kBufferSize) output_.Replace(kBufferSize);
    ClearModified();
}

void TStdRec::EnsureBufferSize(int32_t n) {
    if (input_.Capacity() >= n) return;
    const int64_t bytes = (int64_t{n} + 16) & ~int64_t{15};
    if (bytes > std::numeric_limits<int32_t>::max()) throw std::length_error("record buffer too large");
    input_.Replace(static_cast<int32_t>(bytes));
}

void TStdRec::ReadFromInput(TBitStream& stream) const {
    stream.SetBuffer(input_.Data());
    stream.SetCapacity(input_.Capacity());
}

void TStdRec::WriteToOutput(TBitStream& stream) {
    stream.SetBuffer(output_);
}

}  // namespace vqtrees
