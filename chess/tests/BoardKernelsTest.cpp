// The byte-lane kernels of chess/BoardKernels.h: each fast form gives what
// its plain form gives, on random lanes drawn so that every branch is met
// (squares on and off the board, kinds that match and do not), and on the
// rows that show what each kernel is for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "chess/BoardKernels.h"

namespace vqchess {
namespace {

struct TLanes {
    std::uint8_t a[16];
    std::uint8_t b[16];
};

// Sixteen lanes: mostly board squares, some off the board, some any byte.
TLanes RandomLanes(std::mt19937& rng) {
    TLanes l{};
    std::uniform_int_distribution<int> pick(0, 9), byte(0, 255), square(0, 63), kind(0, 23);
    for (int i = 0; i < 16; ++i) {
        const int p = square(rng);
        const int r = pick(rng);
        l.a[i] = static_cast<std::uint8_t>(r < 7 ? 16 * (p >> 3) + (p & 7) : byte(rng));
        l.b[i] = static_cast<std::uint8_t>(r < 3 ? 0 : r < 8 ? kind(rng) : byte(rng));
    }
    return l;
}

TEST(BoardKernels, LinedUpSquaresFastGivesPlain) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 20000; ++round) {
        const TLanes l = RandomLanes(rng);
        for (int king = 0; king < 128; ++king) {
            if (king & 0x88) continue;
            const unsigned plain = LinedUpSquaresPlain(l.a, king);
#if defined(__SSE2__)
            ASSERT_EQ(LinedUpSquaresSse2(l.a, king), plain) << "round " << round << ", king " << king;
#endif
            ASSERT_EQ(LinedUpSquares(l.a, king), plain);
        }
    }
}

TEST(BoardKernels, LinedUpSquaresRows) {
    // King on e4 (0x34); lanes 0..5: e8 (file), a4 (rank), h7 (diagonal), f6
    // (knight), f7 (nothing), off the board.
    std::uint8_t squares[16] = {0x74, 0x30, 0x67, 0x55, 0x65, 0x88};
    for (int i = 6; i < 16; ++i) squares[i] = 0x88;
    EXPECT_EQ(LinedUpSquaresPlain(squares, 0x34), 0xFu);
    EXPECT_EQ(LinedUpSquares(squares, 0x34), 0xFu);
}

TEST(BoardKernels, SlotsOfKindsFastGivesPlain) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 23), byte(0, 255);
    for (int round = 0; round < 200000; ++round) {
        const TLanes l = RandomLanes(rng);
        const int k1 = kind(rng), k2 = round % 5 == 0 ? byte(rng) : kind(rng);
        const unsigned plain = SlotsOfKindsPlain(l.b, k1, k2);
#if defined(__SSE2__)
        ASSERT_EQ(SlotsOfKindsSse2(l.b, k1, k2), plain) << "round " << round;
#endif
        ASSERT_EQ(SlotsOfKinds(l.b, k1, k2), plain) << "round " << round;
    }
    const std::uint8_t kinds[16] = {4, 7, 4, 0, 20, 23, 7};
    EXPECT_EQ(SlotsOfKinds(kinds, 4, 7), 0x47u);
    EXPECT_EQ(SlotsOfKinds(kinds, 0, 0), 0xFF88u);
}

TEST(BoardKernels, ListedSlotsWordsGiveThePlainLoop) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200000; ++round) {
        const TLanes l = RandomLanes(rng);
        ASSERT_EQ(ListedSlotsWords(l.b, l.a), ListedSlotsPlain(l.b, l.a)) << "round " << round;
        ASSERT_EQ(ListedSlots(l.b, l.a), ListedSlotsPlain(l.b, l.a));
    }
    // A kind on the board, none, a kind off the board (0x08, 0x80).
    const std::uint8_t kinds[16] = {1, 0, 2, 3};
    const std::uint8_t squares[16] = {0x00, 0x11, 0x08, 0x80};
    EXPECT_EQ(ListedSlots(kinds, squares), 0x1u);
}

}  // namespace
}  // namespace vqchess
