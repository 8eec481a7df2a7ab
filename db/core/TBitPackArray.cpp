// Packing of variable-width values into one bit stream.
#include "db/core/TBitPackArray.h"

#include <algorithm>

#include "base/ByteOrder.h"

#include "db/core/MessageTable.h"

namespace vqdb {

void TBitPackArray::Allocate(std::int32_t n) {
    if (n < 0) FatalError(Err::RamSizeLessThanZero);
    // Each entry takes 4 bytes in three arrays: stay below 2 GB per array.
    if (n > 0x1FFFFFFF) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    const std::size_t size = std::size_t{27} * std::size_t(n) / 8 + 1;
    bits_.assign(size, 0);
    bits_[0] = 1;
    widths_.assign(n, 0);
    offsets_.assign(n, 1);
    words_.assign(n, 0);
    n_ = n;
    last_ = 1;
    dirty_ = true;
    firstDirty_ = 0;
}

void TBitPackArray::SetValue(std::int32_t index, std::uint32_t word) {
    const std::uint32_t width = word >> 27;
    const std::uint32_t value = word & 0x7FFFFFF;
    if (index < 0 || index >= n_ || width > kMaxWidth || (width < 27 && value >> width))
        FatalError(Err::RamArrayBoundsViolation);
    words_[index] = word;
    if (std::int32_t(width) == widths_[index] && index < firstDirty_) {
        if (width > 0) Write(offsets_[index], width, value);
        return;
    }
    widths_[index] = static_cast<std::int32_t>(width);
    dirty_ = true;
    firstDirty_ = std::min(firstDirty_, index);
}

// Writes the low `width` bits of `value` at positions offset ... offset +
// width - 1, leaving every other bit as it is.
void TBitPackArray::Write(std::int32_t offset, std::uint32_t width, std::uint32_t value) {
    std::uint8_t* p = bits_.data() + offset / 8;
    std::uint32_t shift = offset % 8;
    std::uint64_t mask = ((std::uint64_t{1} << width) - 1) << shift;
    std::uint64_t bits = std::uint64_t{value} << shift;
    // A value spans at most 5 bytes (7 + 27 bits); all of them lie inside the
    // stream because the entries before it end at or before 27 bits each.
    for (; mask; mask >>= 8, bits >>= 8, ++p) {
        const auto m = static_cast<std::uint8_t>(mask);
        *p = static_cast<std::uint8_t>((*p & ~m) | (bits & m));
    }
}

std::int32_t TBitPackArray::Finish() {
    if (bits_.empty()) return 0;
    bits_[0] |= 1;
    if (dirty_) {
        // The entries from the first changed one are laid down through an
        // accumulator, four bytes at a time (each store holds only bits
        // below the end); the bits below the start in its byte are kept.
        std::int32_t p = firstDirty_ < n_ ? offsets_[firstDirty_] : 1;
        std::uint8_t* out = bits_.data() + p / 8;
        int held = p % 8;
        std::uint64_t acc = *out & ((1u << held) - 1);
        for (std::int32_t i = firstDirty_; i < n_; ++i) {
            offsets_[i] = p;
            const std::uint32_t word = words_[i];
            const auto width = static_cast<int>(word >> 27);
            acc |= std::uint64_t{word & 0x7FFFFFF} << held;
            held += width;
            p += width;
            if (held >= 32) {
                vqbytes::StoreLE32(out, static_cast<std::uint32_t>(acc));
                out += 4;
                acc >>= 32;
                held -= 32;
            }
        }
        for (; held > 0; held -= 8, acc >>= 8) *out++ = static_cast<std::uint8_t>(acc);
        last_ = p - 1;
        bits_[last_ / 8] &= static_cast<std::uint8_t>(0xFF >> (7 - last_ % 8));
        dirty_ = false;
        firstDirty_ = n_;
    }
    return last_ / 8 + 1;
}

void TBitPackArray::Free() {
    bits_ = {};
    widths_ = {};
    offsets_ = {};
    words_ = {};
    n_ = last_ = 0;
    dirty_ = false;
    firstDirty_ = 0;
}

}  // namespace vqdb
