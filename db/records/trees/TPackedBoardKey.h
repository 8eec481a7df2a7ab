// The packed board key: a compact description of a position (pawns per
// file, material counts, the squares of the pieces) kept up to date move by
// move in every snapshot of the tree replayer. Each update marks the parts
// it changed in a change mask, so that the position packer re-encodes only
// those. A position the fields cannot hold (a third knight, rook or queen, a
// second bishop on one square colour) sets the overflow flag, after which
// the key stops following moves and the packer packs the whole board.
#pragma once

#include <cstdint>

namespace vqdb {

// The fields the packer reads, in this order (words of 32 bits):
//   words 0-1   pawn counts White, Black: 2 bits per file (a in bits 0-1),
//               0, 1, 2, 3 = three or more
//   words 2-5   16 pawn-file bytes, White's files a-h then Black's: one
//               pawn its rank index (rank - 1), two the pair code
//               b(b-1)/2 + a (a < b), three or more a mask of rank indexes
//   words 6-17  features F0-F11:
//               F0 minor counts: Black bit 0 light bishop, bit 1 dark
//                  bishop, bits 2-3 knights; White the same from bit 4
//               F1 major state: Black bits 0-1 queens, 2-4 rook state;
//                  White the same from bit 5
//               F2/F3 king square index, F4/F5 knights, F6/F7 bishops,
//               F8/F9 rooks, F10/F11 queens (White, Black); two-piece fields
//               low in bits 0-5, high in bits 6-11, low >= high; bishops
//               field 1 bits 0-4, field 2 bits 5-9 (square index / 2)
//   then the bytes en-passant code (file * 2 + 1, 0 none), side to move,
//   overflow, current side; then the change mask.
// Change mask: bits 0/1 pawn counts, 2 + side * 8 + file the file bytes,
// 18 + t feature t, 30 the en-passant code.
struct TPackedBoardData {
    static constexpr int kMinor = 0, kMajor = 1, kKing = 2, kKnights = 4, kBishops = 6, kRooks = 8,
                         kQueens = 10;

    std::uint32_t pawnCounts[2];
    std::uint8_t pawnFiles[16];
    std::uint32_t features[12];
    std::uint8_t enPassant;
    std::uint8_t side;
    std::uint8_t overflow;
    std::uint8_t currentSide;
    std::uint32_t changeMask;
};
static_assert(sizeof(TPackedBoardData) == 80);

class TPackedBoardKey {
public:
    static constexpr std::uint32_t kMaskEnPassant = 1u << 30;
    static constexpr std::uint32_t MaskOfCount(int side) { return 1u << side; }
    static constexpr std::uint32_t MaskOfFile(int group) { return 1u << (2 + group); }
    static constexpr std::uint32_t MaskOfFeature(int t) { return 1u << (18 + t); }

    // The initial position, bound to the board; the change mask is left.
    void Init(const std::int8_t* board);
    void Bind(const std::int8_t* board) { board_ = board; }

    // A piece of the side ({square, type} of its list entry) is about to
    // move by the offset (destination (square + offset) & 0x77).
    void PieceMoved(std::uint8_t square, int type, int offset, int side);
    // A piece of the side of type 1-5 leaves the board (a king is ignored).
    void PieceRemoved(int type, int square, int side);
    // A promoted piece of type 2-5 is added; false for a type outside 2-5
    // and, setting the overflow, for a piece the fields cannot hold.
    bool PiecePlaced(int type, int square, int side);
    void ToggleSide() { d_.side ^= 1; }
    // The en-passant code goes with the replayer's en-passant square, also
    // on elements that move no piece (a null move).
    void ClearEnPassant() {
        if (d_.enPassant == 0) return;
        d_.enPassant = 0;
        Mark(kMaskEnPassant);
    }
    void MarkAllChanged() { d_.changeMask = 0xFFFFFFFFu; }
    void SetOverflow() { d_.overflow = 1; }

    TPackedBoardData& Data() { return d_; }
    const TPackedBoardData& Data() const { return d_; }
    std::uint32_t& ChangeMask() { return d_.changeMask; }

    // Rook state of the side (bits 2-4 of its major state).
    int RookState(int side) const;

private:
    void Mark(std::uint32_t bits) { d_.changeMask |= bits; }
    std::uint32_t& Feature(int t) { return d_.features[t]; }
    int PawnCount(int side, int file) const;
    void SetPawnFile(int side, int file, int count, std::uint8_t value);
    void PawnMoved(int from, int to, int offset, int side);
    void PawnRemoved(int side, int file, int rank);
    void PawnAdded(int side, int file, int rank);
    void SetRookState(int side, int state);
    // The rook on the square leaves it: a corner rook with its right loses
    // the right. True when the state is then 4.
    bool RookLeaves(int square, int side);
    int MinorCount(int side, int shift, int width) const;

    TPackedBoardData d_{};
    const std::int8_t* board_ = nullptr;
};

// Square index rank * 8 + file of a 0x88 square.
constexpr int SquareIndex(int square) {
    return ((square >> 1) & 56) | (square & 7);
}

}  // namespace vqdb
