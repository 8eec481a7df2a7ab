// The output bytes of the move-code writer.
#include "db/core/TCodeBuffer.h"

#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {

void TCodeBuffer::Reserve(std::uint32_t capacity) {
    // Only the bytes below the count are ever read: no need to clear.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[capacity]);
    if (count_ > 0) std::memcpy(data.get(), data_.get(), count_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void TCodeBuffer::AppendBytes(const std::uint8_t* bytes, std::uint32_t n) {
    const std::uint64_t needed = std::uint64_t{count_} + n;
    if (needed > 0x7FFFFFFF) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    if (needed > capacity_) Reserve(static_cast<std::uint32_t>(count_ + (n > kGrowth ? n : kGrowth)));
    if (n > 0) std::memcpy(data_.get() + count_, bytes, n);
    count_ += n;
}

}  // namespace vqdb
