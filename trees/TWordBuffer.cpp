// The owned word buffer.
#include "trees/TWordBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace vqtrees {

// Allocates zeroed words for a byte size, rounding up, so 5 bytes take 2 words, while the capacity
// keeps the exact byte count.
std::unique_ptr<uint32_t[]> TWordBuffer::Allocate(int32_t bytes) {
    const size_t words = (static_cast<size_t>(bytes < 0 ? 0 : bytes) + 3) / 4;
    return std::make_unique<uint32_t[]>(words == 0 ? 1 : words);
}

void TWordBuffer::Replace(int32_t bytes) {
    words_ = Allocate(bytes);
    capacity_ = bytes < 0 ? 0 : bytes;
}

void TWordBuffer::Grow(int32_t bytes, int32_t keepWords) {
    std::unique_ptr<uint32_t[]> grown = Allocate(bytes);
    const int32_t oldWords = (capacity_ + 3) / 4;
    // Limited by both buffers: growing 8 bytes to 12 with keepWords 5 copies 2 words.
    const int32_t keep = std::min(std::max(keepWords, 0), std::min(oldWords, (std::max(bytes, 0) + 3) / 4));
    if (keep > 0 && words_) std::memcpy(grown.get(), words_.get(), static_cast<size_t>(keep) * 4);
    words_ = std::move(grown);
    capacity_ = bytes < 0 ? 0 : bytes;
}

}  // namespace vqtrees
