// The simple position code: side to move, a castling code, one prefix code
// per pair of neighbouring squares (a1 b1, c1 d1, ..., g8 h8) and the
// en-passant file. It codes every position of at most 16 pieces and 8 pawns
// a side with one king each, in at most 255 bits, and is the fallback of the
// compact code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chess/TGenerator.h"
#include "trees/TBitStream.h"

namespace arbor {

inline constexpr int kPairCount = 32;
inline constexpr int kPairSymbols = 168;  // 13 * class(first) + class(second); two black kings never meet
inline constexpr int kTableSets = 4;      // 0 no castling right, 1 White's, 2 Black's, 3 both

// Castling code words by castling index (+1 white h-side, +2 white a-side,
// +4 black h-side, +8 black a-side).
extern const std::uint32_t kCastlingCodes[16];

// Pair code word of a table set, pair and symbol (bits 24..31 the length,
// at most 13; bits 0..23 the code, bit 0 written first). Built once.
std::uint32_t PairCode(int set, int pair, int symbol);

// Piece class of a board value: 0 empty, 1..6 white pawn .. king, 7..12
// black pawn .. king; -1 for anything else.
int PieceClassOfBoardValue(int value);

// True when the board holds only pieces and empty squares, at most 16
// pieces and 8 pawns a side and exactly one king a side: the positions both
// codes take.
bool IsCodablePosition(const vqchess::TBoardBlock& block);

// Castling index of a position: castling rooks (list kind 7/23) on their
// corners, counted only while the king stands on e1 (e8).
int CastlingIndexOf(const vqchess::TBoardBlock& block);

// Packs into its own 32-byte buffer.
class TPackingPosition {
public:
    TPackingPosition();
    TPackingPosition(const TPackingPosition&) = delete;
    TPackingPosition& operator=(const TPackingPosition&) = delete;

    // Length in bytes (4 * words + bits of the last word rounded up to bytes),
    // or 0 for a position that cannot be coded (see IsCodablePosition).
    int Pack(const vqchess::TGenerator& position);
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(buffer_); }
    int WholeWords() const { return words_; }
    int LastWordBits() const { return bits_; }

    // Writes the code of a codable position at the stream's position.
    static void Write(vqtrees::TBitStream& out, const vqchess::TGenerator& position);

private:
    std::uint32_t buffer_[8];
    vqtrees::TBitStream stream_;
    int words_ = 0;
    int bits_ = 0;
};

class TUnpackingPosition {
public:
    TUnpackingPosition();
    TUnpackingPosition(const TUnpackingPosition&) = delete;
    TUnpackingPosition& operator=(const TUnpackingPosition&) = delete;

    // Decodes the code at the start of the first `size` bytes (at most 32 are
    // looked at) into the position; returns the bytes it took, or 0 when the
    // bytes hold no valid code, leaving the position as it was.
    int Unpack(const std::uint8_t* bytes, std::size_t size, vqchess::TGenerator& position);
    // The length of the code in bytes without building the position; 0 when
    // the bytes hold no complete code.
    int CodeLength(const std::uint8_t* bytes, std::size_t size);

    // Decodes from the stream's position into a board block (side, en passant,
    // board and piece lists); false for a code that gives no codable position.
    static bool DecodeInto(vqtrees::TBitStream& in, vqchess::TBoardBlock& out);
    // Reads past one code; false when a castling code does not decode.
    static bool Skip(vqtrees::TBitStream& in);

private:
    std::uint32_t buffer_[8];
    vqtrees::TBitStream stream_;
};

// Sets the stream onto a zero-padded copy of up to 32 bytes; the stream's
// capacity is the number of bytes copied.
void ResetStreamOnto(vqtrees::TBitStream& stream, std::uint32_t (&buffer)[8], const std::uint8_t* bytes,
                     std::size_t size);
// Bytes taken by a code read from such a stream, or 0 when the code ran past them.
int BytesTaken(const vqtrees::TBitStream& stream);

}  // namespace arbor
