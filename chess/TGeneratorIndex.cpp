// Move index codes: a move numbered among the moves of its piece type, with
// the pieces of that type visited in ascending square order. Pawns own fixed
// blocks of index slots by rank; other pieces one slot per pseudo-legal
// destination, a king on e1 or e8 two slots for castling first.
#include "chess/TGenerator.h"

namespace vqchess {

namespace {

// Index slots of a pawn on sq: 4 on its start rank, 3 on the middle ranks,
// 12 on the rank before promotion, 0 elsewhere.
constexpr int PawnBlockSize(int sq, int colour) {
    const int rank = colour ? 7 - SquareRank(sq) : SquareRank(sq);
    return rank == 1 ? 4 : rank == 6 ? 12 : (rank >= 2 && rank <= 5) ? 3 : 0;
}

// Step of a block entry: push, capture toward the h-file, capture toward
// the a-file, double step.
constexpr int PawnStep(int entry, int colour) {
    constexpr int steps[2][4] = {{16, 17, 15, 32}, {-16, -15, -17, -32}};
    return steps[colour ? 1 : 0][entry];
}

// Entry of a pawn move inside its block, or -1.
int PawnEntry(int block, int step, int promoted, int colour) {
    for (int k = 0; k < (block == 4 ? 4 : 3); ++k) {
        if (PawnStep(k, colour) != step) continue;
        if (block != 12) return k;
        return promoted >= ptKnight && promoted <= ptQueen ? 4 * k + (ptQueen - promoted) : -1;
    }
    return -1;
}

}  // namespace

int TGenerator::CollectPieceSquares(int type, std::uint8_t* out) const {
    const int colour = FBlock.SideColour();
    const int base = colour ? 16 : 0;
    int n = 0;
    for (int slot = base; slot < base + 16; ++slot) {
        const int sq = FBlock.PlacedSquare(slot);
        if (sq == NoSquare || FBlock.Board[sq] != (type | colour)) continue;
        int i = n++;
        for (; i > 0 && out[i - 1] > sq; --i) out[i] = out[i - 1];
        out[i] = static_cast<std::uint8_t>(sq);
    }
    return n;
}

void TGenerator::AddIndexEntry(int from, int to) {
    if (FIndexCount >= MaxIndexEntries) return;
    FIndexSources[FIndexCount] = static_cast<std::uint8_t>(from);
    FIndexTargets[FIndexCount] = static_cast<std::uint8_t>(to);
    ++FIndexCount;
}

int TGenerator::CountPieceMoves(int type) {
    std::uint8_t squares[16];
    if (type < ptPawn || type > ptKing) return 0;
    const int n = CollectPieceSquares(type, squares);
    const int colour = FBlock.SideColour();
    if (type == ptPawn) {
        int total = 0;
        for (int i = 0; i < n; ++i) total += PawnBlockSize(squares[i], colour);
        return total;
    }
    FIndexCount = 0;
    FIndexType = type;
    const std::uint8_t* b = FBlock.Board;
    const TDirectionRange range = DirectionRange[type];
    for (int i = 0; i < n; ++i) {
        const int from = squares[i];
        if (type == ptKing && (from == 0x04 || from == 0x74)) {
            AddIndexEntry(from, from - 2);
            AddIndexEntry(from, from + 2);
        }
        for (int r = range.First; r <= range.Last; ++r) {
            const int d = Directions[r];
            for (int to = from + d; IsSquare(to); to += d) {
                const int t = b[to];
                if (t == 0 || (IsPieceValue(t) && (t & BlackBit) != colour)) AddIndexEntry(from, to);
                if (t != 0 || !IsSliding[type]) break;
            }
        }
    }
    return FIndexCount;
}

int TGenerator::FindMoveIndex(TMoveCode m, int& total) {
    total = 0;
    if (MoveIsNull(m)) return -1;
    const int type = MoveMovingPieceType(m);
    const int from = MoveFromSquare(m);
    const int to = MoveToSquare(m);
    if (type == ptPawn) {
        std::uint8_t squares[16];
        const int n = CollectPieceSquares(ptPawn, squares);
        const int colour = FBlock.SideColour();
        int index = -1;
        for (int i = 0; i < n; ++i) {
            const int block = PawnBlockSize(squares[i], colour);
            if (squares[i] == from)
                if (const int entry = PawnEntry(block, to - from, MovePieceType(m), colour); entry >= 0)
                    index = total + entry;
            total += block;
        }
        return index;
    }
    total = CountPieceMoves(type);
    for (int i = 0; i < total; ++i)
        if (FIndexSources[i] == from && FIndexTargets[i] == to) return i;
    return -1;
}

TMoveCode TGenerator::MoveFromIndex(int type, int index, bool disambiguate) {
    if (index < 0 || type < ptPawn || type > ptKing) return NullMove;
    TMoveCode m = NullMove;
    if (type == ptPawn) {
        std::uint8_t squares[16];
        const int n = CollectPieceSquares(ptPawn, squares);
        const int colour = FBlock.SideColour();
        int base = 0;
        for (int i = 0; i < n; ++i) {
            const int block = PawnBlockSize(squares[i], colour);
            if (index < base + block) {
                const int entry = index - base;
                const int from = squares[i];
                if (block == 12)
                    m = BuildMove(ptQueen - entry % 4, from, from + PawnStep(entry / 4, colour));
                else
                    m = BuildMove(ptPawn, from, from + PawnStep(entry, colour));
                break;
            }
            base += block;
        }
    } else {
        if (FIndexType != type) CountPieceMoves(type);
        if (index < FIndexCount) m = BuildMove(type, FIndexSources[index], FIndexTargets[index]);
    }
    if (disambiguate && !MoveIsNull(m)) SetDisambiguation(m);
    return m;
}

std::uint32_t TGenerator::MoveIndexCode(TMoveCode m) {
    int total = 0;
    const int index = FindMoveIndex(m, total);
    if (index < 0) return 0;
    const int width = IndexBitWidth(total);
    std::uint32_t code = 0;
    int bits = 0;
    switch (MoveMovingPieceType(m)) {
        case ptPawn:
            code = index * 4, bits = width + 2;
            break;
        case ptKnight:
            code = index * 4 + 1, bits = width + 2;
            break;
        case ptBishop:
            code = index * 4 + 2, bits = width + 2;
            break;
        case ptQueen:
            code = index * 8 + 3, bits = width + 3;
            break;
        case ptRook:
            code = index * 16 + 7, bits = width + 4;
            break;
        default:
            code = index * 16 + 15, bits = width + 4;
            break;
    }
    return (code & 0xFFF) | static_cast<std::uint32_t>(bits) << 12;
}

}  // namespace vqchess
