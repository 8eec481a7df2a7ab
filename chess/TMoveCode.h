// The 4-byte move record, held and stored as a little-endian 32-bit word:
//   byte 0: to-square (file bits 0-2, rank bits 4-6), bit 3 promotion, bit 7 null move
//   byte 1: list slot of the moving piece (0..31)
//   byte 2: from-square, bit 3 write the from-file, bit 7 write the from-rank
//   byte 3: bits 0-2 piece type after the move, bits 4-5 check state,
//           bit 6 capture, bit 7 the two notation bits are computed
// The variation markers 0xE000 and 0xF000 share the form; byte 1 of a real
// move is below 32, so they never collide with one.
#pragma once

#include "chess/Pieces.h"
#include "chess/Squares.h"

#include <cstdint>
#include <string>

namespace vqchess {

struct TMoveCode {
    std::uint32_t Word = 0;

    constexpr TMoveCode() = default;
    constexpr explicit TMoveCode(std::uint32_t word) : Word(word) {}

    static constexpr TMoveCode FromBytes(int b0, int b1, int b2, int b3) {
        return TMoveCode(static_cast<std::uint32_t>(b0 & 0xFF) | static_cast<std::uint32_t>(b1 & 0xFF) << 8 |
                         static_cast<std::uint32_t>(b2 & 0xFF) << 16 |
                         static_cast<std::uint32_t>(b3 & 0xFF) << 24);
    }

    constexpr int Byte(int i) const { return static_cast<int>((Word >> (8 * i)) & 0xFF); }
    constexpr void SetByte(int i, int value) {
        Word = (Word & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(value & 0xFF) << (8 * i));
    }

    friend constexpr bool operator==(TMoveCode, TMoveCode) = default;
};
static_assert(sizeof(TMoveCode) == 4);

// Flag bits by byte.
constexpr int mbPromotion = 0x08;  // byte 0
constexpr int mbNull = 0x80;       // byte 0
constexpr int mbFromFile = 0x08;   // byte 2
constexpr int mbFromRank = 0x80;   // byte 2
constexpr int mbCapture = 0x40;    // byte 3
constexpr int mbNotation = 0x80;   // byte 3

// Check states (byte 3, bits 4-5).
enum : int { csNone = 0, csStalemate = 1, csCheck = 2, csMate = 3 };

inline constexpr TMoveCode NullMove{0x01000080};
inline constexpr TMoveCode VariationStartMarker{0xE000};
inline constexpr TMoveCode VariationEndMarker{0xF000};

constexpr int MoveFromSquare(TMoveCode m) {
    return m.Byte(2) & 0x77;
}
constexpr int MoveToSquare(TMoveCode m) {
    return m.Byte(0) & 0x77;
}
constexpr int MoveSlot(TMoveCode m) {
    return m.Byte(1);
}
constexpr int MovePieceType(TMoveCode m) {
    return m.Byte(3) & 7;
}
constexpr bool MoveIsPromotion(TMoveCode m) {
    return (m.Byte(0) & mbPromotion) != 0;
}
constexpr int MoveMovingPieceType(TMoveCode m) {
    return MoveIsPromotion(m) ? ptPawn : MovePieceType(m);
}
constexpr bool MoveIsCapture(TMoveCode m) {
    return (m.Byte(3) & mbCapture) != 0;
}
constexpr bool MoveIsNull(TMoveCode m) {
    return (m.Byte(0) & mbNull) != 0;
}
constexpr int MoveCheckState(TMoveCode m) {
    return (m.Byte(3) >> 4) & 3;
}
constexpr bool MoveIsMate(TMoveCode m) {
    return MoveCheckState(m) == csMate;
}
constexpr bool MoveIsStalemate(TMoveCode m) {
    return MoveCheckState(m) == csStalemate;
}
// The king of the side to move stands in check after the move (check or mate).
constexpr bool MoveIsCheck(TMoveCode m) {
    return MoveCheckState(m) >= csCheck;
}
constexpr bool MoveNeedsFromFile(TMoveCode m) {
    return (m.Byte(2) & mbFromFile) != 0;
}
constexpr bool MoveNeedsFromRank(TMoveCode m) {
    return (m.Byte(2) & mbFromRank) != 0;
}
constexpr bool MoveDisambiguationDone(TMoveCode m) {
    return (m.Byte(3) & mbNotation) != 0;
}

constexpr void SetMoveCheckState(TMoveCode& m, int state) {
    m.SetByte(3, (m.Byte(3) & ~0x30) | ((state & 3) << 4));
}

// +1 king side, -1 queen side, 0 for any other move.
constexpr int MoveCastlingSide(TMoveCode m) {
    if (MoveIsNull(m) || MovePieceType(m) != ptKing) return 0;
    const int d = MoveToSquare(m) - MoveFromSquare(m);
    return d == 2 ? 1 : d == -2 ? -1 : 0;
}

constexpr char MoveFromFileChar(TMoveCode m) {
    return static_cast<char>('a' + SquareFile(MoveFromSquare(m)));
}
constexpr char MoveFromRankChar(TMoveCode m) {
    return static_cast<char>('1' + SquareRank(MoveFromSquare(m)));
}
constexpr char MoveToFileChar(TMoveCode m) {
    return static_cast<char>('a' + SquareFile(MoveToSquare(m)));
}
constexpr char MoveToRankChar(TMoveCode m) {
    return static_cast<char>('1' + SquareRank(MoveToSquare(m)));
}

constexpr bool MoveIsVariationStart(TMoveCode m) {
    return (m.Word & 0xFFFF) == 0xE000;
}
constexpr bool MoveIsVariationEnd(TMoveCode m) {
    return (m.Word & 0xFFFF) == 0xF000;
}

// Same from-square, to-square, piece type and promotion.
constexpr bool SameMove(TMoveCode a, TMoveCode b) {
    return MoveFromSquare(a) == MoveFromSquare(b) && MoveToSquare(a) == MoveToSquare(b) &&
           MovePieceType(a) == MovePieceType(b) && MoveIsPromotion(a) == MoveIsPromotion(b);
}

// Compact text: "Z0", "0-0", "0-0-0", "e4", "ed5", "e8Q", "Nbd2", "Ng1f3" (bits
// never computed), with "#" for mate or "+" for check. No capture sign.
std::string MoveToText(TMoveCode m);

}  // namespace vqchess
