// Move index codes count only the list slots the board shows: a slot that is
// free, off the board, or whose square the board gives to another piece or
// slot adds no moves, in the counted lists and in the search alike.
#include "chess/TRules.h"

#include <gtest/gtest.h>

#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::Sq;

// White rooks on a1 and h1, pawns on b2 and g2; one slot damaged per case.
constexpr const char* kFen = "4k3/8/8/8/8/8/1P4P1/R3K2R w - -";

enum class TDamage { None, FreeKind, OffBoard, OtherSlot, BoardEmptied, OtherPiece };

struct TSlotCase {
    const char* name;
    const char* square;  // the piece whose slot is damaged
    TDamage damage;
    int rookMoves;  // CountPieceMoves(ptRook)
    int pawnSlots;  // pawn index slots in total
};

void Damage(TBoardBlock& b, int sq, TDamage damage) {
    const int slot = b.Board[sq + 8];
    switch (damage) {
        case TDamage::None:
            break;
        case TDamage::FreeKind:
            b.Kinds[slot] = 0;
            break;
        case TDamage::OffBoard:
            b.Squares[slot] = 136;
            break;
        case TDamage::OtherSlot:
            b.Board[sq + 8] = static_cast<std::uint8_t>(slot ^ 1);
            break;
        case TDamage::BoardEmptied:
            b.Board[sq] = 0;
            b.Board[sq + 8] = 0;
            break;
        case TDamage::OtherPiece:
            b.Board[sq] = ptKnight;
            break;
    }
}

TEST(MoveIndexSlots, OnlySlotsTheBoardShowsCount) {
    // a1 rook: a2..a8 and b1..d1; h1 rook: h2..h8 and f1, g1. Pawns on the
    // second rank own 4 slots each.
    const TSlotCase cases[] = {
        {"intact", "h1", TDamage::None, 19, 8},
        {"free kind", "h1", TDamage::FreeKind, 10, 8},
        {"square off the board", "h1", TDamage::OffBoard, 10, 8},
        {"board names another slot", "h1", TDamage::OtherSlot, 10, 8},
        {"board emptied", "h1", TDamage::BoardEmptied, 10, 8},
        {"board shows another piece", "h1", TDamage::OtherPiece, 10, 8},
        {"pawn slot freed", "g2", TDamage::FreeKind, 19, 4},
        {"pawn square off the board", "g2", TDamage::OffBoard, 19, 4},
        {"pawn board names another slot", "g2", TDamage::OtherSlot, 19, 4},
    };
    for (const TSlotCase& c : cases) {
        TRules g;
        ASSERT_EQ(g.SetFEN(kFen), 1);
        Damage(g.BoardBlock(), Sq(c.square), c.damage);
        EXPECT_EQ(g.CountPieceMoves(ptRook), c.rookMoves) << c.name;
        EXPECT_EQ(g.CountPieceMoves(ptPawn), c.pawnSlots) << c.name;

        // The search agrees with the lists and finds the a1 rook's moves first.
        int total = -1;
        EXPECT_EQ(g.FindMoveIndex(g.BuildMove(ptRook, Sq("a1"), Sq("a2")), total), 0) << c.name;
        EXPECT_EQ(total, c.rookMoves) << c.name;
        const int h2 = g.FindMoveIndex(g.BuildMove(ptRook, Sq("h1"), Sq("h2")), total);
        EXPECT_EQ(h2, c.rookMoves == 19 ? 10 : -1) << c.name;
        const int b4 = g.FindMoveIndex(g.BuildMove(ptPawn, Sq("b2"), Sq("b4")), total);
        EXPECT_EQ(b4, 3) << c.name;
        EXPECT_EQ(total, c.pawnSlots) << c.name;
        const int g3 = g.FindMoveIndex(g.BuildMove(ptPawn, Sq("g2"), Sq("g3")), total);
        EXPECT_EQ(g3, c.pawnSlots == 8 ? 4 : -1) << c.name;
    }
}

}  // namespace
}  // namespace vqchess
