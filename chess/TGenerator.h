// TGenerator: one chess position (the board block) with legal move
// generation by make/unmake, attack and check tests, move making, move
// records and their notation bits, FEN, position comparison and the move
// index code that packs a move into a few bits among the moves of its kind.
#pragma once

#include "chess/BoardGeometry.h"
#include "chess/BoardKernels.h"
#include "chess/TBoardBlock.h"
#include "chess/TMoveCode.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace vqchess {

// Bits needed to write the values 0..n-1 (0 for n <= 1, at most 8).
constexpr int IndexBitWidth(int n) {
    int width = 0;
    for (int v = n - 1; v > 0 && width < 8; v >>= 1) ++width;
    return width;
}

class TGenerator {
public:
    // Most pseudo-legal destinations one piece type can have (16 queens).
    static constexpr int MaxIndexEntries = 16 * 27;

    TGenerator();
    TGenerator(const TGenerator&) = default;
    TGenerator& operator=(const TGenerator&) = default;
    virtual ~TGenerator() = default;

    const TBoardBlock& BoardBlock() const { return FBlock; }
    TBoardBlock& BoardBlock() { return FBlock; }
    // Board value of a square; 0 off the board.
    int PieceAt(int sq) const { return IsSquare(sq) ? FBlock.Board[sq] : 0; }
    int SideToMove() const { return FBlock.Side ? Black : White; }
    void SetSideToMove(int side) { FBlock.Side = side ? 1 : 0; }
    // Square of the side's king in its king slot; NoSquare without one.
    int KingSquare(int side) const {
        const int king = ptKing | ColourBit(side);
        const int sq = FBlock.PlacedSquare(KingSlot(side));
        return sq != NoSquare && FBlock.Kinds[KingSlot(side)] == king && FBlock.Board[sq] == king ? sq
                                                                                                  : NoSquare;
    }

    bool IsInitialPosition();
    void AssignPosition(const TGenerator& other) { FBlock = other.FBlock; }

    TMoveCode BuildMove(int type, int from, int to) const {
        if (from == 255 || !IsSquare(from) || !IsSquare(to)) return NullMove;
        const std::uint8_t* b = FBlock.Board;
        int b0 = to;
        if (b[from] == (ptPawn | (b[from] & BlackBit)) && (SquareRank(to) == 0 || SquareRank(to) == 7))
            b0 |= mbPromotion;
        int b3 = type & 7;
        if (IsPieceValue(b[to]) || ((type & 7) == ptPawn && ((from ^ to) & 1))) b3 |= mbCapture;
        return TMoveCode::FromBytes(b0, b[from + 8], from, b3);
    }
    TMoveCode RebuildMoveRecord(TMoveCode m) const;

    // Legal destinations of the piece on sq, as entries 1..TargetCount().
    void GenerateLegalTargets(int sq);
    int TargetCount() const { return FTargetCount; }
    int Target(int i) const { return FTargets[i]; }
    // Whether the piece on from may move to to: the one move is tested on
    // its own (its path, then its king's safety with the move played on the
    // board), with the answer GenerateLegalTargets(from) would give.
    bool IsLegalMove(int from, int to);
    // IsLegalMove for a move whose path the caller has found open by the
    // rules of the piece on from, neither castling nor en passant: the
    // piece is one of the side's, to is empty or holds an enemy piece.
    // Only the own king's safety is tested.
    bool IsLegalOpenMove(int from, int to);
    bool HasLegalMoveFrom(int sq);
    bool HasLegalMove(int side);

    // Attacked by a piece of the side among the types count, count-1 .. 1.
    bool IsAttacked(int sq, int side, int count) const;
    bool GivesCheck() const;
    bool IsInCheck(int side) const;
    // Whether a placed list piece of the colour (0 or BlackBit) attacks the
    // square: the sifted test IsInCheck takes, and its plain twin over every
    // piece of the colour (tests compare the two).
    bool AttackedByColour(int target, int colour) const;
    bool AttackedByColourPlain(int target, int colour) const { return AttackedBy(target, colour, ptKing); }

    void ApplyMove(TMoveCode m);
    void MakeMove(TMoveCode m);

    int GetEnPassantSquare() const;
    int WhiteCastlingRights() const;
    int BlackCastlingRights() const;

    bool SetCheckStateAfterApply(TMoveCode& m);
    void SetCheckState(TMoveCode& m);
    void SetDisambiguation(TMoveCode& m) const;

    std::uint32_t MoveIndexCode(TMoveCode m);
    int FindMoveIndex(TMoveCode m, int& total);
    int CountPieceMoves(int type);
    TMoveCode MoveFromIndex(int type, int index, bool disambiguate);
    // The parallel lists filled by CountPieceMoves, entries 0..count-1.
    int IndexSource(int i) const { return FIndexSources[i]; }
    int IndexTarget(int i) const { return FIndexTargets[i]; }

    std::string GetFEN() const;
    // 1 on success; 0 (position unchanged) when the placement runs past the
    // eighth file or rank.
    virtual int SetFEN(std::string_view text);

    bool SamePosition(const TGenerator& other) const;
    int FindFreeSlot(int kind, int sq) const;
    bool BuildPieceLists(int castlingFlags) { return vqchess::BuildPieceLists(FBlock, castlingFlags); }
    void RebuildBoard();

protected:
    // The pieces of one colour as the board shows them at one moment.
    struct TPieceSet {
        int Count;
        std::uint8_t Squares[16];
        std::uint8_t Values[16];
    };

    struct TLegalityContext {
        int King;         // own king square; NoSquare: nothing is tested
        int EnemyColour;  // colour bit of the opponent
        bool InCheck;
        int EnPassant;  // en-passant square usable by this side, else NoSquare
        TPieceSet Enemies;
        int PinnedCount;
        std::uint8_t Pinned[8];  // own pieces alone between the king and an enemy slider

        bool IsPinned(int sq) const {
            for (int i = 0; i < PinnedCount; ++i)
                if (Pinned[i] == sq) return true;
            return false;
        }
    };

    TLegalityContext LegalityContext(int side) const;
    // Most records one piece can produce (a queen's 27 moves).
    static constexpr int MaxPieceRecords = 28;

    // Writes the legal destinations of the piece on from (up to 27) and
    // returns their number.
    int CollectLegalTargets(int from, const TLegalityContext& ctx, std::uint8_t* out);
    // Writes the move records of the legal moves of the piece on from that
    // end on target (any square for NoSquare) and returns their number.
    int CollectLegalMoves(int from, const TLegalityContext& ctx, int target, TMoveCode* out);

    // The records of one generated move: one, or four promotions (knight,
    // bishop, rook, queen) for a pawn reaching the last rank; the capture bit
    // is set, the notation and check bits are clear.
    int GeneratedMoveRecords(int type, int from, int to, TMoveCode* out) const {
        const std::uint8_t* b = FBlock.Board;
        const int capture = IsPieceValue(b[to]) || (type == ptPawn && ((from ^ to) & 1)) ? mbCapture : 0;
        const int slot = b[from + 8];
        if (type == ptPawn && (SquareRank(to) == 0 || SquareRank(to) == 7)) {
            for (int promoted = ptKnight; promoted <= ptQueen; ++promoted)
                *out++ = TMoveCode::FromBytes(to | mbPromotion, slot, from, promoted | capture);
            return 4;
        }
        *out = TMoveCode::FromBytes(to, slot, from, type | capture);
        return 1;
    }

    TBoardBlock FBlock;

private:
    template <class Emit>
    bool WalkLegalTargets(int from, const TLegalityContext& ctx, Emit&& emit);
    bool KingSafeAfter(int from, int to, int liftedSq, const TLegalityContext& ctx);
    bool IsLegalMoveByContext(int from, int to);
    bool KingAttackedByList(int king, int enemyColour) const;
    bool KingSafeAfterOpenMove(int from, int to, int liftedSq);
    void CollectPieces(int colour, TPieceSet& set) const;
    bool AttackedBy(int target, int colour, int maxType) const;
    bool SetAttacks(int target, const TPieceSet& set, int maxType) const;
    bool Reaches(int sq, int value, int target) const;
    void FindPinnedPieces(TLegalityContext& ctx) const;
    void FreeSlot(int slot);
    void MoveCastlingRook(int rookFrom, int rookTo, int colour);
    [[gnu::noinline]] void ApplyKingMoveOnItsRow(int from, int to, int colour);
    int CollectPieceSquares(int type, std::uint8_t* out) const;
    void AddIndexEntry(int from, int to);

    std::uint8_t FTargetCount = 0;
    std::uint8_t FTargets[128] = {};
    int FIndexCount = 0;
    int FIndexType = 0;
    std::uint8_t FIndexSources[MaxIndexEntries] = {};
    std::uint8_t FIndexTargets[MaxIndexEntries] = {};
};

inline void TGenerator::FreeSlot(int slot) {
    if (slot >= SlotCount) return;
    FBlock.Kinds[slot] = 0;
    FBlock.Squares[slot] = NoSquare;
}

// The mover is found through the board's slot byte on its from-square, so a
// record whose squares or slot point at nothing changes nothing. Inline: the
// game-text reader and the replays play every move through it.
inline void TGenerator::ApplyMove(TMoveCode m) {
    std::uint8_t* b = FBlock.Board;
    const int oldEp = FBlock.EnPassant;
    FBlock.EnPassant = 0;
    if (MoveIsNull(m)) return;
    const int from = MoveFromSquare(m);
    const int to = MoveToSquare(m);
    const int value = b[from];
    const int slot = b[from + 8];
    if (!IsPieceValue(value) || slot >= SlotCount || from == to) return;
    const int colour = value & BlackBit;
    if (IsPieceValue(b[to])) FreeSlot(b[to + 8]);
    b[from] = 0;
    b[from + 8] = 0;
    b[to] = static_cast<std::uint8_t>(value);
    b[to + 8] = static_cast<std::uint8_t>(slot);
    FBlock.Squares[slot] = static_cast<std::uint8_t>(to);

    switch (value & 7) {
        case ptPawn:
            if (to == oldEp && oldEp != 0) {
                const int taken = SquareRow(from) | SquareFile(to);
                if (b[taken] == (ptPawn | (colour ^ BlackBit))) {
                    FreeSlot(b[taken + 8]);
                    b[taken] = 0;
                    b[taken + 8] = 0;
                }
            } else if (to - from == 32 || from - to == 32) {
                FBlock.EnPassant = static_cast<std::uint8_t>((from + to) / 2);
            } else if (const int type = MovePieceType(m); type > ptPawn) {
                FBlock.Kinds[slot] = static_cast<std::uint8_t>(type | colour);
                b[to] = KindToBoardValue[type | colour];
            }
            break;
        case ptRook:
            FBlock.Kinds[slot] = static_cast<std::uint8_t>((ptRook | colour));
            break;
        case ptKing:
            if (SquareRow(from) == (colour ? 0x70 : 0x00)) ApplyKingMoveOnItsRow(from, to, colour);
            break;
        default:
            break;
    }
}

// Whether a piece of enemyColour attacks the square king on the board as it
// stands, counting the pieces the legality context would: the colour's
// placed list pieces that the board shows in that colour. The slots whose
// square holds no board value that could reach the square by the attack
// table are sifted out first (the slots whose square is not lined up with
// the king, sixteen at a time: LinedUpSquares, chess/BoardKernels.h);
// each slot left is tested whole, and only a slider that passes has its
// path walked. Inline, so that the legality and check tests and the
// move-text lookup take it whole.
__attribute__((always_inline)) inline bool TGenerator::KingAttackedByList(int king, int enemyColour) const {
    const std::uint8_t* b = FBlock.Board;
    const int base = enemyColour ? 16 : 0;
    const std::uint8_t* squares = FBlock.Squares + base;
    unsigned reach = 0;
    for (unsigned lined = LinedUpSquares(squares, king); lined != 0; lined &= lined - 1) {
        const int i = std::countr_zero(lined);
        const int sq = squares[i];
        reach |= ((AttackTable[(king - sq) & 255].Kinds >> (b[sq & 0x7F] & 31)) & 1) << i;
    }
    for (; reach != 0; reach &= reach - 1) {
        const int slot = base + std::countr_zero(reach);
        const int sq = FBlock.Squares[slot];
        const int at = sq & 0x7F;
        const int value = b[at];
        const bool candidate = (FBlock.Kinds[slot] != 0) & ((sq & 0x88) == 0) & (b[at | 8] == slot) &
                               (static_cast<unsigned>(value - enemyColour) - 1 < ptKing) &
                               ((AttackTable[(king - sq) & 255].Kinds >> (value & 31)) & 1);
        if (!candidate) continue;
        if (!IsSliding[value & 7]) return true;
        const int step = AttackTable[(king - sq) & 255].Step;
        int p = sq + step;
        while (p != king && b[p] == 0) p += step;
        if (p == king) return true;
    }
    return false;
}

// IsLegalMove's end, once the move's path is found open: whether the own
// king (the piece in its king slot) is safe with the move played on the
// board, the en-passant pawn on liftedSq (NoSquare: none) taken off.
__attribute__((always_inline)) inline bool TGenerator::KingSafeAfterOpenMove(int from, int to, int liftedSq) {
    std::uint8_t* b = FBlock.Board;
    const int value = b[from];
    const int colour = value & BlackBit;
    const int enemyColour = colour ^ BlackBit;
    const int taken = b[to];
    // The own king: KingSquare(side), read off the block once.
    const int kingSlot = KingSlot(colour ? Black : White);
    const int kingValue = ptKing | colour;
    const int king = FBlock.Squares[kingSlot];
    if (FBlock.Kinds[kingSlot] != kingValue || !IsSquare(king) || b[king + 8] != kingSlot ||
        b[king] != kingValue)
        return true;
    std::uint8_t lifted = 0;
    b[to] = static_cast<std::uint8_t>(value);
    b[from] = 0;
    if (liftedSq != NoSquare) {
        lifted = b[liftedSq];
        b[liftedSq] = 0;
    }
    const bool safe = !KingAttackedByList(from == king ? to : king, enemyColour);
    if (liftedSq != NoSquare) b[liftedSq] = lifted;
    b[from] = static_cast<std::uint8_t>(value);
    b[to] = static_cast<std::uint8_t>(taken);
    return safe;
}

inline bool TGenerator::IsLegalOpenMove(int from, int to) {
    return KingSafeAfterOpenMove(from, to, NoSquare);
}

}  // namespace vqchess
