// Piece lists rebuilt from the board values of a board block, and the check
// of the block's invariants.
#include "chess/TBoardBlock.h"

namespace vqchess {

namespace {

// Derives the piece lists of a block from its board values, and checks that lists and board agree.
// BuildPieceLists gathers the slots in local arrays and writes to the block only once no refusal
// is possible, then fills the slot bytes and last marks the castling rooks. CheckBoardBlock
// compares in both directions, from slots to board and from board to slots, and words the first
// mismatch with the two text helpers.
constexpr bool IsBoardPiece(int v) {
    return (v >= 1 && v <= 6) || (v >= 17 && v <= 22);
}

std::string SquareText(int sq) {
    // SquareName masks its argument, so 136 would come out as a1; the number is printed as #136
    // instead.
    return IsSquare(sq) ? SquareName(sq) : "#" + std::to_string(sq);
}

std::string SlotText(const TBoardBlock& b, int slot) {
    return "slot " + std::to_string(slot) + " (kind " + std::to_string(b.Kinds[slot]) + ")";
}

}  // namespace

bool BuildPieceLists(TBoardBlock& block, int castlingFlags) {
    std::uint8_t kinds[SlotCount] = {};
    std::uint8_t squares[SlotCount];
    for (std::uint8_t& sq : squares) sq = NoSquare;
    int nextPawn[2] = {0, 16};
    // Knights, bishops, rooks and queens share slots 8..14 (24..30) in board order: with the
    // initial array, the rook on a1 gets slot 8 and the knight on b1 slot 9.
    int nextPiece[2] = {8, 24};
    int pieces[2] = {0, 0};
    std::uint8_t overflow[2][16];
    int overflowCount[2] = {0, 0};

    auto place = [&](int slot, int sq) {
        kinds[slot] = block.Board[sq];
        squares[slot] = static_cast<std::uint8_t>(sq);
    };

    for (int sq = 0; sq < 128; ++sq) {
        if (!IsSquare(sq)) continue;
        const int v = block.Board[sq];
        if (v == 0 || v == BlockedValue) continue;
        if (!IsBoardPiece(v)) return false;
        const int side = v & BlackBit ? 1 : 0;
        const int base = side * 16;
        // Counting before storing also keeps overflow within its 16 places.
        if (++pieces[side] > 16) return false;
        switch (v & 7) {
            case ptPawn:
                if (nextPawn[side] == base + 8) return false;
                place(nextPawn[side]++, sq);
                break;
            case ptKing:
                // Other pieces stop at base + 14 during the scan, so an occupied slot here means a
                // second king.
                if (kinds[base + 15] != 0) return false;
                place(base + 15, sq);
                break;
            default:
                // The eighth such piece has to wait, since the free pawn slots are known only
                // after the scan. With six white pawns it then lands in slot 6.
                if (nextPiece[side] < base + 15)
                    place(nextPiece[side]++, sq);
                else
                    overflow[side][overflowCount[side]++] = static_cast<std::uint8_t>(sq);
                break;
        }
    }
    // Pieces beyond their class take free pawn slots, then the free king slot.
    for (int side = 0; side < 2; ++side) {
        const int base = side * 16;
        int slot = base;
        for (int i = 0; i < overflowCount[side]; ++i) {
            while (slot < base + 16 && kinds[slot] != 0) ++slot;
            if (slot == base + 16) return false;
            place(slot, overflow[side][i]);
        }
    }

    for (int slot = 0; slot < SlotCount; ++slot) {
        block.Kinds[slot] = kinds[slot];
        block.Squares[slot] = squares[slot];
    }
    // Empty squares must name slot 0. As 0 is also a real slot, only the board value tells whether
    // a square is occupied.
    for (int sq = 0; sq < 128; ++sq)
        if (IsSquare(sq)) block.Board[sq + 8] = 0;
    for (int slot = 0; slot < SlotCount; ++slot)
        if (kinds[slot] != 0) block.Board[squares[slot] + 8] = static_cast<std::uint8_t>(slot);

    // Reads the rook's slot beside its corner, so the slot bytes must be in place. The king test
    // matters because an overflow piece may sit in the king slot. Only the list kind changes, 4 to
    // 7 or 20 to 23; the board value stays.
    auto grant = [&](int flag, int kingSlot, int rookSq) {
        const int colour = kingSlot == 31 ? BlackBit : 0;
        if ((castlingFlags & flag) && kinds[kingSlot] == (ptKing | colour) &&
            block.Board[rookSq] == (ptRook | colour))
            block.Kinds[block.Board[rookSq + 8]] = static_cast<std::uint8_t>(ptCastlingRook | colour);
    };
    grant(cfWhiteKingSide, 15, 0x07);
    grant(cfWhiteQueenSide, 15, 0x00);
    grant(cfBlackKingSide, 31, 0x77);
    grant(cfBlackQueenSide, 31, 0x70);
    return true;
}

std::string CheckBoardBlock(const TBoardBlock& b) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int kind = b.Kinds[slot];
        const int sq = b.Squares[slot];
        if (kind == 0) {
            if (sq != NoSquare)
                return "free slot " + std::to_string(slot) + " names square " + SquareText(sq);
            continue;
        }
        // Rejects 8 (a stray bit) and 16 (a colour without a type). What passes is at most 23,
        // which keeps the KindToBoardValue lookup below in range.
        if ((kind & ~(BlackBit | 7)) != 0 || KindType(kind) == ptNone)
            return SlotText(b, slot) + " holds no piece kind";
        if ((KindColour(kind) != 0) != (slot >= 16))
            return SlotText(b, slot) + " holds a piece of the other side";
        if (!IsSquare(sq)) return SlotText(b, slot) + " stands on no square: " + SquareText(sq);
        if (b.Board[sq] != KindToBoardValue[kind])
            return SlotText(b, slot) + " on " + SquareName(sq) + ": the board shows value " +
                   std::to_string(b.Board[sq]);
        // One byte names one slot, so two slots claiming the same square fail here.
        if (b.Board[sq + 8] != slot)
            return SlotText(b, slot) + " on " + SquareName(sq) + ": the board names slot " +
                   std::to_string(b.Board[sq + 8]);
    }
    for (int sq = 0; sq < 128; ++sq) {
        if (!IsSquare(sq)) continue;
        const int value = b.Board[sq];
        const int slot = b.Board[sq + 8];
        if (value == 0 || value == BlockedValue) {
            if (slot != 0) return "empty square " + SquareName(sq) + " names slot " + std::to_string(slot);
            continue;
        }
        // The slot byte can be as high as 255, so its bound is tested before it indexes the lists.
        if (slot >= SlotCount || b.Kinds[slot] == 0 || b.Squares[slot] != sq)
            return "value " + std::to_string(value) + " on " + SquareName(sq) +
                   " is listed in no slot (names slot " + std::to_string(slot) + ")";
    }
    if (b.Side > 1) return "side to move " + std::to_string(b.Side);
    // A double step passes a square of the second to seventh rank. Which side
    // may take there is not checked: damaged game records replay as given,
    // and a start block names a square only by its rank.
    const int ep = b.EnPassant;
    // 0 means none although it is also a1, which the rank test would refuse anyway. e3 (0x24)
    // passes; NoSquare does not.
    if (ep != 0 && (!IsSquare(ep) || SquareRank(ep) == 0 || SquareRank(ep) == 7))
        return "en-passant square " + SquareText(ep);
    return {};
}

}  // namespace vqchess
