// Board size tables.
#include "views/BoardSizes.h"

#include <array>

namespace vqviews {
namespace {

constexpr std::array<int, kBoardSizeCount> kPixels = {14, 18, 24, 32, 40, 48, 56, 68, 80};
constexpr std::array<TBMPSize, kBoardSizeCount> kSmall = {bms14, bms14, bms14, bms18, bms24,
                                                          bms24, bms32, bms32, bms40};

}  // namespace

int SizeIndexToPixels(int index) {
    // The mask also makes negative indexes harmless to the lookup: -1 becomes 127 and is clamped
    // to the last entry, while 128 wraps to 0 and gives 14.
    const int i = index & 127;
    return kPixels[static_cast<std::size_t>(i < kBoardSizeCount ? i : kBoardSizeCount - 1)];
}

TBMPSize PixelsToSizeIndex(int pixels) {
    int best = 0;
    // The table ascends, so the last match is the largest that fits: 50 pixels ends at index 5,
    // the 48 square.
    for (int i = 0; i < kBoardSizeCount; ++i)
        if (kPixels[static_cast<std::size_t>(i)] <= pixels) best = i;
    return static_cast<TBMPSize>(best);
}

TBMPSize SmallSizeIndex(TBMPSize index) {
    return index < kBoardSizeCount ? kSmall[index] : bms14;
}

}  // namespace vqviews
