// Game-line coder: a game with variations, null moves and annotations packed
// into a bit stream. Moves are written as their move-index code on the
// position they are played from, so the coder replays the game while it
// writes or reads it. Tree records carry one such line.
//
// Packed line: an item count (8 bits, or 8 zero bits and 32 bits from 256
// items on), then the items, each opening with one flag bit:
//   0                        a move: its move-index code
//   1, 3 bits 0 / 1 / 2      variation start / variation end / null move
//   1, 3 bits 3, 5 bits kind, byte alignment, 16-bit length, the bytes
//                            a text of that kind on the entry before it
//   1, 3 bits 4 / 5, 4 bits  a move sign / position sign (texts of kind 2)
// The end marker that closes the main line is no item; its texts follow the
// last item.
#pragma once

#include <cstdint>

#include "chess/TAnt.h"
#include "trees/TBitStream.h"

namespace vqtrees {

// Annotation kinds the coder writes (bit k for kind k); others are dropped.
inline constexpr uint32_t kLineKeptKinds = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 |
                                           1u << 6 | 1u << 14 | 1u << 15 | 1u << 16 | 1u << 17 | 1u << 24 |
                                           1u << 25 | 1u << 29;

// True when PackGameLine writes at least one item: the line has a move or
// marker, or a text of a kept kind on any entry.
bool LineHasItems(const vqchess::TAnt& line);

// Writes the line at the stream's position (aligned to a byte first). The
// stream's size in bytes after writing; 0 when the line has no item (the
// zero count byte stays); -1 when nothing can be written (the stream had
// overrun its buffer) or the line cannot be written whole: a move that is
// none of its position's moves, a text longer than 65535 bytes. The cursor
// of the line moves.
int32_t PackGameLine(TBitStream& stream, vqchess::TAnt& line);

// Reads a line written by PackGameLine into a cleared game whose start
// position is set up. 1 when read; 0 when the count is 0 or the stream is
// damaged (a move code beyond its piece kind's moves, the end of a variation
// on the main line, a sign number or a text past the stream's end), which
// leaves a partial game. The cursor ends at the start and the notation and
// check bits are marked for recomputing.
int UnpackGameLine(TBitStream& stream, vqchess::TAnt& line);

// A move-index code as ReadMoveCode reads it, without making the move: the
// piece type, the index among that type's moves, and the type's move count
// on the position (an index at or past it stands for the null move).
struct TMoveIndex {
    int type;
    uint32_t index;
    int total;
};
// Reads one move-index code on the position; code and totals as for
// ReadMoveCode.
TMoveIndex ReadMoveIndex(TBitStream& stream, vqchess::TGenerator& position, uint32_t* code = nullptr,
                         int* totals = nullptr);

// Reads one move-index code on the position: the move, or the null move when
// the index lies beyond the moves of its piece kind. code, when given,
// receives the code as TGenerator::MoveIndexCode forms it (bits in 0..11,
// their number from bit 12). totals, when given, keeps the move count of each
// piece type (index ptPawn..ptKing, -1 = not yet counted) across reads on
// one unchanged position.
vqchess::TMoveCode ReadMoveCode(TBitStream& stream, vqchess::TGenerator& position, bool disambiguate = false,
                                uint32_t* code = nullptr, int* totals = nullptr);

}  // namespace vqtrees
