// TRules: a position with a list of its legal moves as move records, and
// the start position from which a game is replayed.
#pragma once

#include "base/ByteOrder.h"
#include "chess/TGenerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vqchess {

// The 72-byte start-position block, stored verbatim in game blocks.
//
//   offset  size  content
//        0    32  piece kind of each list slot
//       32    32  square of each slot
//       64     1  side to move (0 White, 1 Black)
//       65     1  set-up flag: 0 initial position, 1 set-up position
//       66     2  start ply, little-endian (its parity is the start side)
//       68     1  en-passant square, 0 none
//       69     3  spare, always 0
struct TStartBlock {
    std::uint8_t Kinds[SlotCount];
    std::uint8_t Squares[SlotCount];
    std::uint8_t Side;
    std::uint8_t SetUp;
    std::uint8_t StartPlyBytes[2];
    std::uint8_t EnPassant;
    std::uint8_t Spare[3];

    constexpr int StartPly() const { return vqbytes::LoadLE16(StartPlyBytes); }
    constexpr void SetStartPly(int ply) {
        vqbytes::StoreLE16(StartPlyBytes, static_cast<std::uint16_t>(ply));
    }

    friend constexpr bool operator==(const TStartBlock&, const TStartBlock&) = default;
};
static_assert(sizeof(TStartBlock) == 72);
static_assert(offsetof(TStartBlock, Side) == 64 && offsetof(TStartBlock, StartPlyBytes) == 66);
static_assert(offsetof(TStartBlock, EnPassant) == 68 && offsetof(TStartBlock, Spare) == 69);

class TRules : public TGenerator {
public:
    // Room for every legal position (at most 218 moves); the list grows
    // beyond it for set-up positions that need more.
    static constexpr int InitialMoveCapacity = 256;

    TRules();
    // Copies only: a moved-from list would leave the count without records.
    TRules(const TRules&) = default;
    TRules& operator=(const TRules&) = default;

    void ResetStart();
    void RestoreStart();
    void RebuildBoard();

    // Appends one record, or four promotions (knight, bishop, rook, queen).
    void AddGeneratedMove(int type, int from, int to) {
        if (!IsSquare(from) || !IsSquare(to)) return;
        ReserveMoves(4);
        FMoveCount += GeneratedMoveRecords(type, from, to, &FMoves[static_cast<std::size_t>(FMoveCount)]);
    }
    // Legal moves of the side to move whose piece type is in the set
    // (bit t for type t), in slot order.
    void GenerateMoves(unsigned types = AllPieceTypes);
    void GenerateCastlingMoves();
    // Appends the legal moves of those types that end on target.
    void GenerateMovesTo(unsigned types, int target);

    int MoveCount() const { return FMoveCount; }
    TMoveCode Move(int i) const { return FMoves[static_cast<std::size_t>(i)]; }
    std::span<const TMoveCode> Moves() const { return {FMoves.data(), static_cast<std::size_t>(FMoveCount)}; }

    // Copies the board block, the start block and the extra game byte.
    void AssignPositionFrom(const TRules& line);
    void SetStartFromGenerator(const TGenerator& generator);

    // A heap copy of the board block, and back (the copy is consumed).
    std::unique_ptr<TBoardBlock> SaveBoard() const { return std::make_unique<TBoardBlock>(FBlock); }
    void RestoreBoard(std::unique_ptr<TBoardBlock> block) {
        if (block) FBlock = *block;
    }
    // The same through a caller's buffer, for search loops.
    void SaveBoard(TBoardBlock& into) const { into = FBlock; }
    void RestoreBoard(const TBoardBlock& from) { FBlock = from; }

    const TStartBlock& StartBlock() const { return FStart; }
    TStartBlock& StartBlock() { return FStart; }
    std::uint8_t ExtraGameByte() const { return FExtraGameByte; }
    void SetExtraGameByte(std::uint8_t value) { FExtraGameByte = value; }

protected:
    TStartBlock FStart{};
    std::uint8_t FEntriesStatus = 0;  // cleared when game entries change
    std::uint8_t FBoardStatus = 0;    // cleared when the board is rebuilt
    std::vector<TMoveCode> FMoves;
    int FMoveCount = 0;
    std::uint8_t FExtraGameByte = 0;

private:
    // The board RestoreStart built for the start block FKeptStart.
    TStartBlock FKeptStart{};
    TBoardBlock FKeptStartBoard{};
    bool FStartBoardKept = false;

    // Room for n more records after the count.
    void ReserveMoves(int n) {
        if (FMoveCount + n > static_cast<int>(FMoves.size()))
            FMoves.resize(std::max(FMoves.size() * 2, static_cast<std::size_t>(FMoveCount + n)));
    }
    void AddLegalMoves(unsigned types, int target);
};

}  // namespace vqchess
