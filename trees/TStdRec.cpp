// Record base.
#include "trees/TStdRec.h"

#include <limits>
#include <stdexcept>

namespace vqtrees {

using vqtrees::TBitStream;

TStdRec::TStdRec() {
    Replace(fInput, fInputSize, kBufferSize);
    try {
        Replace(fOutput, fOutputSize, kBufferSize);
    } catch (...) {
        TBitStream::FreeBuffer(fInput);
        throw;
    }
}

TStdRec::~TStdRec() {
    TBitStream::FreeBuffer(fInput);
    TBitStream::FreeBuffer(fOutput);
}

void TStdRec::Replace(uint32_t*& buffer, int32_t& size, int32_t bytes) {
    uint32_t* fresh = TBitStream::NewBuffer(bytes);
    TBitStream::FreeBuffer(buffer);
    buffer = fresh;
    size = bytes;
}

std::string TStdRec::GetText() {
    return {};
}

void TStdRec::MergeFrom(TStdRec&) {
    fModified = 1;
}

bool TStdRec::GetModified() const {
    return fModified != 0;
}

void TStdRec::SetModified() {
    fModified |= 1;
}

void TStdRec::ClearModified() {
    fModified = 0;
}

void TStdRec::Reset() {
    if (fInputSize != kBufferSize) Replace(fInput, fInputSize, kBufferSize);
    if (fOutputSize != kBufferSize) Replace(fOutput, fOutputSize, kBufferSize);
    ClearModified();
}

void TStdRec::EnsureBufferSize(int32_t n) {
    if (fInputSize >= n) return;
    const int64_t bytes = (int64_t{n} + 16) & ~int64_t{15};
    if (bytes > std::numeric_limits<int32_t>::max()) throw std::length_error("record buffer too large");
    Replace(fInput, fInputSize, static_cast<int32_t>(bytes));
}

void TStdRec::ReadFromInput(TBitStream& stream) const {
    stream.SetBuffer(fInput);
    stream.SetCapacity(fInputSize);
}

void TStdRec::WriteToOutput(TBitStream& stream) const {
    stream.SetBuffer(fOutput);
    stream.SetCapacity(fOutputSize);
}

void TStdRec::TakeOutputFrom(const TBitStream& stream) {
    fOutput = stream.Buffer();
    fOutputSize = stream.Capacity();
}

}  // namespace vqtrees
