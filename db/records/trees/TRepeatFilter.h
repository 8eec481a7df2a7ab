// The repeat filter of the user-index build: two bitmaps indexed by the low
// bits of a 32-bit position hash, one for keys seen once and one for keys
// seen twice or more. Keys equal in their low bits share a bit.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TRepeatFilter {
public:
    // Both bitmaps of 2^bits bits, cleared (bits 3-32).
    void Init(int bits);
    void Add(std::uint32_t key) {
        const std::uint64_t k = key & mask_;
        std::uint8_t& once = once_[k >> 3];
        const auto bit = static_cast<std::uint8_t>(1u << (k & 7));
        if (!(once & bit))
            once |= bit;
        else
            twice_[k >> 3] |= bit;
    }
    bool SeenTwice(std::uint32_t key) const {
        const std::uint64_t k = key & mask_;
        return k >> 3 < twice_.size() && (twice_[k >> 3] >> (k & 7) & 1) != 0;
    }
    // The seen-once bitmap is not needed after counting.
    void FreeOnce() { once_ = {}; }
    void Free();

private:
    std::uint64_t mask_ = 0;
    std::vector<std::uint8_t> once_;
    std::vector<std::uint8_t> twice_;
};

}  // namespace vqdb
