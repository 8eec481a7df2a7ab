// The compact position code, the key code of version-5 trees: a position is
// reduced to a key record (pawns per file, material signatures, piece
// squares) whose fields are written with the prefix codes of the pack table
// and read back through the decoding trees of the unpack table. A leading 1
// bit marks it; a position it cannot express is written as a 0 bit and the
// simple code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "arbor/CPSTables.h"
#include "arbor/SimplePositionCode.h"
#include "chess/TGenerator.h"
#include "trees/TBitStream.h"

namespace arbor {

// The key record. The first 74 bytes are the key; the rest are working
// fields derived from them (UnpackSignatures). Little-endian.
//
//   offset size field
//        0    8 pawn structure White, Black: bits 2f..2f+1 = pawn class of file f
//        8   16 per colour and file a..h: index within the pawn class
//       24    4 minor signature: knights W (6..7), bishop flags W (4..5), N B (2..3), B B (0..1)
//       28    4 major signature: rook class W (7..9), queens W (5..6), rook class B (2..4), queens B (0..1)
//       32    8 king square index W, B
//       40    8 knights W, B: one square index, or lower * 64 + higher
//       48    8 bishops W, B: light index bits 0..4, dark index bits 5..9
//       56    8 plain rooks W, B: as knights
//       64    8 queens W, B: as knights
//       72    1 en-passant file 0..7, 8 = none
//       73    1 side to move (1 = Black)
//       74    2 unused
//       76   64 working: pawn class per colour and file
//      140   10 working: knight count, bishop flags, rook class, queen count, castling flags (W, B each)
//      150  118 unused
struct TCPSKeyRecord {
    std::uint32_t PawnStructure[2];
    std::uint8_t PawnIndex[2][8];
    std::uint32_t MinorSignature;
    std::uint32_t MajorSignature;
    std::uint32_t King[2];
    std::uint32_t Knights[2];
    std::uint32_t Bishops[2];
    std::uint32_t Rooks[2];
    std::uint32_t Queens[2];
    std::uint8_t EnPassantFile;
    std::uint8_t SideToMove;
    std::uint8_t Unused1[2];
    std::uint32_t PawnClass[2][8];
    std::uint8_t KnightCount[2];
    std::uint8_t BishopFlags[2];
    std::uint8_t RookClass[2];
    std::uint8_t QueenCount[2];
    std::uint8_t CastlingFlags[2];  // bit 0 h-side corner, bit 1 a-side corner
    std::uint8_t Unused2[118];
};
static_assert(sizeof(TCPSKeyRecord) == 268);
static_assert(offsetof(TCPSKeyRecord, MinorSignature) == 24 && offsetof(TCPSKeyRecord, King) == 32);
static_assert(offsetof(TCPSKeyRecord, Queens) == 64 && offsetof(TCPSKeyRecord, EnPassantFile) == 72);
static_assert(offsetof(TCPSKeyRecord, PawnClass) == 76 && offsetof(TCPSKeyRecord, KnightCount) == 140);

// Fills the record from the position's piece list; false when the position
// cannot be coded compactly (three knights, rooks or queens of a colour, two
// bishops on one square colour, a pawn on the first or last rank, no king, a
// rook combination without a class, a castling rook off its corner or with
// the king off e1/e8, two pieces listed on one square).
bool KeysFromPosition(TCPSKeyRecord& keys, const vqchess::TGenerator& position);
// KeysFromPosition for a board of signed piece types (white positive, 0x88
// squares), castling flags (1 K, 2 Q, 4 k, 8 q), the side to move (1 Black)
// and the en-passant square as the position would be loaded from them; false
// also where the piece lists would refuse the board or it is no codable
// position (more than 16 pieces or 8 pawns a side, not one king a side).
// With a block, that gets the position PositionFromKeys builds from the keys.
bool KeysFromBoard(TCPSKeyRecord& keys, const std::int8_t* board, int castling, int side, int enPassant,
                   vqchess::TBoardBlock* block = nullptr);
// Derives the working fields from the pawn structures and the signatures.
void UnpackSignatures(TCPSKeyRecord& keys);
// Builds the position (slots as the compact code places them) from a record
// whose working fields are derived; false, leaving the position as it was,
// for a record no position gives (values out of range, pieces on one
// square, more than 16 pieces or 8 pawns a side).
bool PositionFromKeys(const TCPSKeyRecord& keys, vqchess::TGenerator& position);

// Mode 1: compact code with the simple code as fallback, through the shared
// tables. Mode 0: the simple code alone, without the leading bit.
class TCPSPackingPosition {
public:
    // Mode 1 takes the shared pack table, read from the file on first use. A
    // missing table is no error here: Pack reports it (ETableFile).
    TCPSPackingPosition(int mode, const std::string& tableFileName);
    TCPSPackingPosition(const TCPSPackingPosition&) = delete;
    TCPSPackingPosition& operator=(const TCPSPackingPosition&) = delete;

    // Length of the key in bytes (at most 32), the bytes in Bytes(); 0 for a
    // position no code takes (see IsCodablePosition). Throws ETableFile in
    // mode 1 when the pack table cannot be read.
    int Pack(const vqchess::TGenerator& position);
    // Pack for a board as KeysFromBoard takes it, in mode 1 without loading a
    // position: the compact code's length, or 0 when the board needs Pack.
    int PackBoard(const std::int8_t* board, int castling, int side, int enPassant);
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(buffer_); }
    const TCPSKeyRecord& Keys() const { return keys_; }
    // True when the last Pack wrote the compact code of Keys() in mode 1: its
    // bytes then decode to the position PositionFromKeys(Keys()) builds.
    bool LastWasCompact() const { return lastCompact_; }
    // The length the last Pack returned.
    int LastLength() const { return lastLength_; }
    // True when the last call was a PackBoard that wrote a compact code:
    // Block() is then the position PositionFromKeys(Keys()) builds.
    bool LastHasBlock() const { return lastBlock_; }
    const vqchess::TBoardBlock& Block() const { return block_; }

private:
    // Writes the compact code of keys_, whose pawns of each colour are given
    // as a word of file masks (byte f: bit r - 1 for a pawn on rank r), into
    // the buffer: its length in bytes, 0 when a value has no code or the code
    // does not fit.
    int WriteCompact(const TCPSTab& table, const std::uint64_t* pawnMasks);

    int mode_;
    TTableUse<TCPSTab> table_;
    TCPSKeyRecord keys_{};
    vqchess::TBoardBlock block_{};
    bool lastCompact_ = false;
    bool lastBlock_ = false;
    int lastLength_ = 0;
    std::uint32_t buffer_[8];
    vqtrees::TBitStream stream_;
};

class TCPSUnpackingPosition {
public:
    // As TCPSPackingPosition, with the shared unpack table.
    TCPSUnpackingPosition(int mode, const std::string& tableFileName);
    TCPSUnpackingPosition(const TCPSUnpackingPosition&) = delete;
    TCPSUnpackingPosition& operator=(const TCPSUnpackingPosition&) = delete;

    // Decodes the key at the start of the first `size` bytes (at most 32 are
    // looked at) into the position; returns the bytes the key took, or 0 when
    // they hold no valid key, leaving the position as it was. Throws
    // ETableFile in mode 1 when the unpack table cannot be read.
    int Unpack(const std::uint8_t* bytes, std::size_t size, vqchess::TGenerator& position);
    // The key's length in bytes without building the position; 0 when the
    // bytes hold no complete key.
    int CodeLength(const std::uint8_t* bytes, std::size_t size);
    bool LastWasCompact() const { return lastWasCompact_; }
    const TCPSKeyRecord& Keys() const { return keys_; }

private:
    // Reads a compact code after its leading bit into the key record; returns
    // the bytes the whole code took, or 0 when it is no whole valid code.
    int ReadCompact(const TCPSUnPackTab& table);

    int mode_;
    TTableUse<TCPSUnPackTab> table_;
    TCPSKeyRecord keys_{};
    bool lastWasCompact_ = false;
    std::uint32_t buffer_[8];
    vqtrees::TBitStream stream_;
};

}  // namespace arbor
