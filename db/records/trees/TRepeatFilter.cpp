// The repeat filter's bitmaps.
#include "db/records/trees/TRepeatFilter.h"

namespace vqdb {

void TRepeatFilter::Init(int bits) {
    Free();
    // The shift is 64 bits wide because bits may be 32; below 3, size / 8 would give empty
    // bitmaps.
    const std::uint64_t size = std::uint64_t{1} << bits;
    once_.assign(size / 8, 0);
    twice_.assign(size / 8, 0);
    mask_ = size - 1;
}

void TRepeatFilter::Free() {
    once_ = {};
    twice_ = {};
    mask_ = 0;
}

}  // namespace vqdb
