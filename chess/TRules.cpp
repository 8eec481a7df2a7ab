// Legal move lists, the start position and board copies.
#include "chess/TRules.h"

#include "chess/InvariantCheck.h"

#include <cstring>

namespace vqchess {

// Keeps a position together with its start block and a list of legal move records. ResetStart and
// SetStartFromGenerator fill the start block, and RestoreStart turns it into the live board that
// the generators read. FMoveCount, not the vector's size, tells how many records are valid, so
// room is reserved before records are written by index.
TRules::TRules() : FMoves(InitialMoveCapacity) {}

void TRules::ResetStart() {
    static constexpr TBoardBlock initial = InitialBoardBlock();
    FStart = TStartBlock{};
    for (int slot = 0; slot < SlotCount; ++slot) {
        FStart.Kinds[slot] = initial.Kinds[slot];
        FStart.Squares[slot] = initial.Squares[slot];
    }
}

void TRules::RestoreStart() {
    // The board of a start block is kept: a game goes back to its start
    // several times while it is read and walked.
    if (FStartBoardKept && std::memcmp(&FKeptStart, &FStart, sizeof FStart) == 0) {
        // The whole block was compared, so a change of side, en-passant square or start ply alone
        // also forces a rebuild.
        FBlock = FKeptStartBoard;
        FBoardStatus = 0;
        VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
        return;
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        FBlock.Kinds[slot] = FStart.Kinds[slot];
        FBlock.Squares[slot] = FStart.Squares[slot];
    }
    FBlock.Side = FStart.Side ? 1 : 0;
    FBlock.EnPassant = FStart.EnPassant;
    RebuildBoard();
    // The copies are taken after RebuildBoard, so the kept board includes what the rebuild worked
    // out.
    FKeptStart = FStart;
    FKeptStartBoard = FBlock;
    FStartBoardKept = true;
    VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
}

void TRules::RebuildBoard() {
    TGenerator::RebuildBoard();
    FBoardStatus = 0;
}

// Appends without clearing the count, which lets GenerateMovesTo add to an existing list. A target
// of NoSquare stands for no restriction on the destination.
void TRules::AddLegalMoves(unsigned types, int target) {
    const int side = SideToMove();
    const int colour = ColourBit(side);
    const int base = SideSlotBase(side);
    const TLegalityContext ctx = LegalityContext(side);
    for (int slot = base; slot < base + 16; ++slot) {
        const int sq = FBlock.PlacedSquare(slot);
        if (sq == NoSquare) continue;
        const int type = FBlock.Board[sq] - colour;
        if (type < ptPawn || type > ptKing || !(types & PieceTypeBit(type))) continue;
        // Reserving may move the vector's storage, so it must come before the address of the next
        // free record is taken.
        ReserveMoves(MaxPieceRecords);
        FMoveCount += CollectLegalMoves(sq, ctx, target, &FMoves[static_cast<std::size_t>(FMoveCount)]);
    }
}

void TRules::GenerateMoves(unsigned types) {
    FMoveCount = 0;
    AddLegalMoves(types, NoSquare);
}

void TRules::GenerateMovesTo(unsigned types, int target) {
    if (IsSquare(target)) AddLegalMoves(types, target);
}

void TRules::GenerateCastlingMoves() {
    FMoveCount = 0;
    const int side = SideToMove();
    const int from = KingSquare(side);
    if (from == NoSquare) return;
    const int slot = KingSlot(side);
    std::uint8_t targets[32];
    const int n = CollectLegalTargets(from, LegalityContext(side), targets);
    for (int i = 0; i < n; ++i) {
        // An ordinary king step changes the file by at most one, so a difference of two marks
        // castling: e1 to g1 gives 2, e1 to c1 gives -2.
        const int files = SquareFile(targets[i]) - SquareFile(from);
        if (files == 2 || files == -2) {
            ReserveMoves(1);
            FMoves[static_cast<std::size_t>(FMoveCount++)] =
                TMoveCode::FromBytes(targets[i], slot, from, ptKing);
        }
    }
}

// The move list and its count are not copied, so they still describe the former position until
// moves are generated again.
void TRules::AssignPositionFrom(const TRules& line) {
    FBlock = line.FBlock;
    FStart = line.FStart;
    FExtraGameByte = line.FExtraGameByte;
}

void TRules::SetStartFromGenerator(const TGenerator& generator) {
    FBlock = generator.BoardBlock();
    FBlock.Side = FBlock.Side ? 1 : 0;
    FStart = TStartBlock{};
    for (int slot = 0; slot < SlotCount; ++slot) {
        FStart.Kinds[slot] = FBlock.Kinds[slot];
        FStart.Squares[slot] = FBlock.Squares[slot];
    }
    FStart.Side = FBlock.Side;
    FStart.SetUp = 1;
    // Side was reduced to 0 or 1 above, so the start ply is 0 for White and 1 for Black and its
    // parity agrees with the side.
    FStart.SetStartPly(FBlock.Side);
    FStart.EnPassant = FBlock.EnPassant;
    FExtraGameByte = 0;
}

}  // namespace vqchess
