// Fixed weights of pieces on squares, from which the prefix codes of both
// position codes are built: the more likely a piece on a square, the shorter
// its code. The codes only have to be complete; the weights shape their
// lengths and are frozen together with them.
#pragma once

#include <cstdint>

namespace arbor {

// Piece class of the position codes: 0 empty, 1..6 white pawn, knight,
// bishop, rook, queen, king, 7..12 the black pieces in the same order.
// Square index: 8 * rank + file, a1 = 0, h8 = 63.
// Result: a relative weight, at least 1 for every piece on every square.
std::uint32_t PieceSquareWeight(int pieceClass, int square);

// Weight of an empty square, on the same scale.
std::uint32_t EmptySquareWeight(int square);

}  // namespace arbor
