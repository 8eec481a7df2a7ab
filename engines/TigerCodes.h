// The engine library's square, piece, move and board codes (include/vqtiger.h
// describes them) and their conversions to and from the chess model: 0x88
// squares, piece kinds, move records and positions. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/TGenerator.h"
#include "chess/TMoveCode.h"

namespace vqengines {

using TTigerBoard = std::array<std::uint8_t, 268>;

// Offsets of the board buffer.
enum : std::size_t {
    kTigerSideByte = 260,
    kTigerCastlingByte = 261,
    kTigerEnPassantByte = 262,
    kTigerSideWord = 264,
};

// (file + 1) * 16 + rank + 1; 0 for no square.
constexpr std::uint8_t TigerSquare(int sq) {
    return vqchess::IsSquare(sq)
               ? static_cast<std::uint8_t>((vqchess::SquareFile(sq) + 1) * 16 + vqchess::SquareRank(sq) + 1)
               : 0;
}
// The 0x88 square, or NoSquare for a code that names none.
constexpr int SquareFromTiger(int code) {
    const int file = (code >> 4) - 1, rank = (code & 15) - 1;
    if (file < 0 || file > 7 || rank < 0 || rank > 7) return vqchess::NoSquare;
    return vqchess::MakeSquare(file, rank);
}

// A piece kind or board value (type 1..7, + 16 for Black) as bit flags;
// 0 for empty.
std::uint8_t TigerPiece(int kind);
// The board value of a piece code: the lowest type bit from bit 2 up, + 16
// when bit 1 (Black) is set; 0 when no type bit is set.
int PieceFromTiger(int code);

// The move's code in the position before it: castling as 1, 2, 4, 8 with
// 0xFF, a promotion with its piece, an en-passant capture with the square of
// the pawn taken. The null move is 0.
std::uint32_t MoveToTiger(const vqchess::TGenerator& position, vqchess::TMoveCode move);

// The position's board buffer.
TTigerBoard BoardToTiger(const vqchess::TGenerator& position);
// The FEN text of a board buffer (counters "0 1"); empty when it holds no
// readable position (a code that is no piece, a side byte not 1 or 2).
std::string FenFromTiger(const std::uint8_t* board);

// Error texts by error number; "Unknown error" beyond them.
std::string_view TigerErrorText(int error);

}  // namespace vqengines
