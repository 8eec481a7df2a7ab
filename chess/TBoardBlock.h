// The 194-byte board block: the whole state of a position, copied as one
// unit between positions and stored verbatim by the game classes.
//
//   offset  size  content
//        0    32  piece kind of each list slot (0 = free)
//       32    32  square of each slot (136 when free)
//       64   128  0x88 board: byte 64+s board value of square s, byte 64+s+8
//                 (right half of the row, no square there) slot of the piece on s
//      192     1  side to move: 0 White, 1 Black
//      193     1  en-passant square (the square passed over); 0 none
#pragma once

#include "chess/Pieces.h"
#include "chess/Squares.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqchess {

struct TBoardBlock {
    std::uint8_t Kinds[SlotCount];
    std::uint8_t Squares[SlotCount];
    std::uint8_t Board[128];
    std::uint8_t Side;
    std::uint8_t EnPassant;

    // s must be a square (IsSquare).
    constexpr int Value(int s) const { return Board[s]; }
    constexpr int SlotAt(int s) const { return Board[s + 8]; }
    // Kind of the listed piece on s (the list kind, 7/23 for a castling rook).
    constexpr int ListKindAt(int s) const { return Kinds[Board[s + 8] & 31]; }
    constexpr int SideColour() const { return Side ? BlackBit : 0; }
    // Square of the piece listed in slot when the board shows it there, else NoSquare.
    constexpr int PlacedSquare(int slot) const {
        const int sq = Squares[slot];
        return Kinds[slot] != 0 && IsSquare(sq) && Board[sq + 8] == slot ? sq : NoSquare;
    }

    friend constexpr bool operator==(const TBoardBlock&, const TBoardBlock&) = default;
};
static_assert(sizeof(TBoardBlock) == 194);
static_assert(offsetof(TBoardBlock, Squares) == 32 && offsetof(TBoardBlock, Board) == 64);
static_assert(offsetof(TBoardBlock, Side) == 192 && offsetof(TBoardBlock, EnPassant) == 193);

// The initial position in its standard slots, board built.
constexpr TBoardBlock InitialBoardBlock() {
    TBoardBlock b{};
    constexpr std::uint8_t back[8] = {ptCastlingRook, ptKnight, ptBishop, ptQueen,
                                      ptKing,         ptBishop, ptKnight, ptCastlingRook};
    constexpr int backSlot[8] = {12, 8, 10, 14, 15, 11, 9, 13};
    for (int side = 0; side < 2; ++side) {
        const int base = SideSlotBase(side);
        const int colour = ColourBit(side);
        const int backRow = side ? 0x70 : 0x00;
        const int pawnRow = side ? 0x60 : 0x10;
        for (int f = 0; f < 8; ++f) {
            b.Kinds[base + f] = static_cast<std::uint8_t>(ptPawn + colour);
            b.Squares[base + f] = static_cast<std::uint8_t>(pawnRow + f);
            b.Kinds[base + backSlot[f]] = static_cast<std::uint8_t>(back[f] + colour);
            b.Squares[base + backSlot[f]] = static_cast<std::uint8_t>(backRow + f);
        }
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        b.Board[b.Squares[slot]] = KindToBoardValue[b.Kinds[slot]];
        b.Board[b.Squares[slot] + 8] = static_cast<std::uint8_t>(slot);
    }
    return b;
}

// Castling flags of BuildPieceLists.
constexpr int cfWhiteKingSide = 1;
constexpr int cfWhiteQueenSide = 2;
constexpr int cfBlackKingSide = 4;
constexpr int cfBlackQueenSide = 8;

// Rebuilds both piece lists (and the slot bytes) from the board values.
// Pieces go to slots by class in board order from a1; pieces beyond their
// class take free pawn slots (the king slot of a side without a king last).
// Refuses, leaving the block unchanged, a board with a value that is no
// piece, more than 16 pieces or 8 pawns a side, or more than one king a side.
bool BuildPieceLists(TBoardBlock& block, int castlingFlags);

// The first broken invariant of the block, in words; empty when it holds:
// - an occupied slot holds a piece kind of its half's colour (White 0..15,
//   Black 16..31) on a square, and the board shows that kind's value there
//   with the slot's number beside it; a free slot names square 136;
// - a square with a piece names a slot that lists the piece there; an empty
//   (or blocked) square names slot 0;
// - the side to move is 0 or 1;
// - an en-passant square is a square of the board off its first and last
//   ranks.
std::string CheckBoardBlock(const TBoardBlock& block);

}  // namespace vqchess
