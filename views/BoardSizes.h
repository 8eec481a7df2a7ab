// Board sizes: the nine square edges a board can have, and the mappings
// between size indexes and pixels that the board code shares.
#pragma once

#include <cstdint>

namespace vqviews {

enum TBMPSize : std::uint8_t { bms14, bms18, bms24, bms32, bms40, bms48, bms56, bms68, bms80 };
inline constexpr int kBoardSizeCount = 9;

// The square edge of a size index. The index is taken modulo 128; indexes
// past the last size (from a settings file, say) give the largest square.
int SizeIndexToPixels(int index);
// Below 14 the smallest size, above 80 the largest, else the largest size
// whose square does not exceed the pixels.
TBMPSize PixelsToSizeIndex(int pixels);
// The size of the small pieces drawn in the quarters of one square.
TBMPSize SmallSizeIndex(TBMPSize index);

}  // namespace vqviews
