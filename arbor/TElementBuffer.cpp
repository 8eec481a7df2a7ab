// Element buffer growth and copies.
#include "arbor/TElementBuffer.h"

#include <cstring>

namespace arbor {

void TElementBuffer::Assign(const uint8_t* bytes, int32_t n) {
    if (n <= 0) return;
    // Adding the old size keeps repeated growth rare: 1500 bytes into a 1024-byte buffer make it
    // 2524 long.
    if (Capacity() < n) bytes_ = std::vector<uint8_t>(static_cast<size_t>(n) + bytes_.size());
    std::memcpy(bytes_.data(), bytes, static_cast<size_t>(n));
}

void TElementBuffer::WriteAt(const uint8_t* bytes, int32_t n, int32_t position) {
    if (n <= 0 || position < 0) return;
    // Bytes before the position must survive, so this resizes where Assign starts anew.
    if (Capacity() < position + n) bytes_.resize(static_cast<size_t>(position + n) + bytes_.size());
    std::memcpy(bytes_.data() + position, bytes, static_cast<size_t>(n));
}

}  // namespace arbor
